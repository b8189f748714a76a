#include "engine/file_ring.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_fd.h"
#include "engine/dir_handles.h"
#include "support/test_home.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;

class FileRing : public ::testing::Test {
  protected:
    test::TestHome home;
    UniqueFd dir;

    void SetUp() override {
        home.write("d/small.txt", "twelve bytes");
        home.write("d/empty", "");
        home.write("d/long.bin", std::string(70000, 'q'));
        fs::create_directory(home.path() + "/d/sub");
        fs::create_symlink(home.path() + "/d/small.txt", home.path() + "/d/link");
        dir.reset(::open((home.path() + "/d").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(dir.get(), 0);
    }
    void TearDown() override { basRefuseRingsForTests(false); }

    RingRead read(const char* name, std::string& out, size_t want) {
        out.assign(want, '\0');
        const RingRead r = basRingReadFile(dir.get(), name, kContentReadFlags, out.data(), want);
        out.resize(r.got >= 0 ? static_cast<size_t>(r.got) : 0);
        return r;
    }
};

// What one request gives, as the open and read it stands for would: the bytes up to the end of
// the file (one more than a file holds asked for, as the comparison asks), the open's error (no
// link followed) or the read's.
TEST_F(FileRing, OneRequestOpensReadsAndClosesAFile) {
    struct Case {
        const char* name;
        size_t want;
        int openError;
        ssize_t got;
        std::string bytes;
    };
    const Case cases[] = {
        {"small.txt", 13, 0, 12, "twelve bytes"},
        {"small.txt", 5, 0, 5, "twelv"},
        {"empty", 1, 0, 0, ""},
        {"long.bin", 65537, 0, 65537, std::string(65537, 'q')},
        {"missing", 10, ENOENT, -EBADF, ""},
        {"link", 13, ELOOP, -EBADF, ""},
        {"sub", 10, 0, -EISDIR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.want) + " bytes asked");
        std::string out;
        const RingRead r = read(c.name, out, c.want);
        ASSERT_TRUE(r.done) << "this kernel gives no ring";
        EXPECT_EQ(r.openError, c.openError);
        if (c.openError != 0) {
            EXPECT_LT(r.got, 0);
        } else {
            EXPECT_EQ(r.got, c.got);
            EXPECT_EQ(out, c.bytes);
        }
    }
}

// Every request opens its file into the ring's one slot and closes it: thousands in a row, also
// after failures, on several threads at once, each read what its file holds, and the process
// holds no descriptor more afterwards.
TEST_F(FileRing, ThousandsOfRequestsOnSeveralThreadsLeaveNothingOpen) {
    for (int k = 0; k < 200; ++k) home.write("d/f" + std::to_string(k), std::to_string(k * 7919));
    const auto descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = descriptors();
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&, t] {
            char buffer[32];
            for (int round = 0; round < 5; ++round) {
                for (int k = 0; k < 200; ++k) {
                    const std::string name = "d/f" + std::to_string(k);
                    const RingRead r = basRingReadFile(dir.get(), name.c_str() + 2,
                                                       kContentReadFlags, buffer, sizeof buffer);
                    const std::string expected = std::to_string(k * 7919);
                    if (!r.done || r.got != static_cast<ssize_t>(expected.size()) ||
                        std::string(buffer, expected.size()) != expected)
                        ++wrong[t];
                    // A failed open between two reads.
                    if (k % 50 == 0 && basRingReadFile(dir.get(), "missing", kContentReadFlags,
                                                       buffer, sizeof buffer)
                                               .openError != ENOENT)
                        ++wrong[t];
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_EQ(descriptors(), before);
}

// Refused, as by a kernel without rings: nothing is done, and the caller reads as before.
TEST_F(FileRing, ARefusedRingDoesNothing) {
    basRefuseRingsForTests(true);
    std::string out;
    EXPECT_FALSE(read("small.txt", out, 13).done);
    basRefuseRingsForTests(false);
    EXPECT_TRUE(read("small.txt", out, 13).done);
    EXPECT_EQ(out, "twelve bytes");
}

}  // namespace
}  // namespace varnick
