#include "engine/file_id_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace varnick {
namespace {

// Every identity is taken once and found again afterwards, whichever way it is kept: inode
// numbers of 48 bits and beyond, one device or many, through the set's growth.
TEST(FileIdSet, EachIdentityIsTakenOnceAcrossGrowthDevicesAndLargeInodes) {
    struct Case {
        const char* name;
        uint64_t devices;
        uint64_t inodeBase;
        uint64_t perDevice;
    };
    const Case cases[] = {
        {"one device, many files", 1, 2, 20000},
        {"inode numbers past 48 bits", 2, (uint64_t{1} << 48) - 50, 100},
        {"inode numbers at the top of 64 bits", 1, ~uint64_t{0} - 200, 200},
        {"more devices than are kept as an index", 300, 1, 50},
        {"device numbers of every size", 3, 7, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileIdSet set;
        std::vector<FileId> ids;
        for (uint64_t d = 0; d < c.devices; ++d) {
            const uint64_t dev = c.devices == 3 ? (d == 0 ? 0 : d == 1 ? 0xFFFFFFFFull : ~0ull) : d;
            for (uint64_t k = 0; k < c.perDevice; ++k) ids.push_back({dev, c.inodeBase + k});
        }
        for (const FileId& id : ids) EXPECT_TRUE(set.insert(id)) << id.dev << ":" << id.ino;
        for (const FileId& id : ids) EXPECT_FALSE(set.insert(id)) << id.dev << ":" << id.ino;
        // The same inode on another device is another file.
        EXPECT_TRUE(set.insert({12345678, c.inodeBase}));
    }
    // Inode numbers equal in their low 48 bits are different files.
    FileIdSet set;
    for (const uint64_t high : {uint64_t{0}, uint64_t{1} << 48, uint64_t{1} << 63})
        EXPECT_TRUE(set.insert({1, 7 | high}));
    EXPECT_FALSE(set.insert({1, 7 | uint64_t{1} << 48}));
}

}  // namespace
}  // namespace varnick
