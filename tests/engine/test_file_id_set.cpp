#include "engine/file_id_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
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

// Against a plain set, over identities as walks meet them: runs of neighbouring inode numbers
// (a directory's files, sharing their groups of 64), numbers far apart (a group each), the
// edges of a group and of 48 bits, several devices interleaved, and identities met again (hard
// links, a directory reached twice).
TEST(FileIdSet, AgreesWithAPlainSetOnNeighbouringAndScatteredInodes) {
    std::mt19937_64 random(20261216);
    FileIdSet set;
    std::set<FileId> plain;
    std::vector<FileId> met;
    const uint64_t devices[] = {2049, 64768, 0, 2050};
    const auto check = [&](FileId id) {
        SCOPED_TRACE(std::to_string(id.dev) + ":" + std::to_string(id.ino));
        ASSERT_EQ(set.insert(id), plain.insert(id).second);
        met.push_back(id);
    };
    for (int round = 0; round < 4000; ++round) {
        const uint64_t dev = devices[random() % 4];
        switch (random() % 5) {
            case 0: {  // a directory's files: a run of neighbours, across group edges
                const uint64_t first = random() % 100000;
                const uint64_t count = 1 + random() % 150;
                for (uint64_t k = 0; k < count; ++k) check({dev, first + k});
                break;
            }
            case 1:  // scattered
                check({dev, random() % (uint64_t{1} << 40)});
                break;
            case 2:  // the first and last numbers of a group, and the last below 48 bits
                check({dev, (random() % 1000) * 64});
                check({dev, (random() % 1000) * 64 + 63});
                check({dev, (uint64_t{1} << 48) - 1 - random() % 3});
                break;
            case 3:  // met again
                if (!met.empty()) check(met[random() % met.size()]);
                break;
            default:  // every other number of a run: the gaps are not in the set
                for (uint64_t k = 0, first = random() % 5000; k < 40; k += 2)
                    check({dev, first + k});
                break;
        }
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(plain.size(), 50000u);  // the set grew many times over
    for (const FileId& id : plain) EXPECT_FALSE(set.insert(id));
}

}  // namespace
}  // namespace varnick
