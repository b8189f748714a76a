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

    RingRead read(const char* name, size_t want) {
        const RingFile f{dir.get(), name, kContentReadFlags, want};
        RingRead r;
        basRingReadFiles(&f, 1, &r);
        return r;
    }
    static std::string bytes(const RingRead& r) {
        return r.got > 0 ? std::string(r.bytes.get(), static_cast<size_t>(r.got)) : "";
    }
};

// What one request for several files gives, each as the open and read it stands for would: the
// bytes up to the end of the file (one more than a file holds asked for, as the comparison
// asks), the open's error (no link followed) or the read's, whatever the others gave.
TEST_F(FileRing, OneRequestOpensReadsAndClosesEachFile) {
    struct Case {
        const char* name;
        size_t want;
        int openError;
        ssize_t got;
        std::string bytes;
    };
    const Case cases[] = {
        {"small.txt", 13, 0, 12, "twelve bytes"},
        {"missing", 10, ENOENT, -EBADF, ""},
        {"small.txt", 5, 0, 5, "twelv"},
        {"empty", 1, 0, 0, ""},
        {"link", 13, ELOOP, -EBADF, ""},
        {"long.bin", 65537, 0, 65537, std::string(65537, 'q')},
        {"sub", 10, 0, -EISDIR, ""},
    };
    constexpr size_t kCount = std::size(cases);
    static_assert(kCount <= kRingFiles);
    for (const size_t alone : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(alone != 0 ? "a request a file" : "one request");
        RingFile files[kCount];
        RingRead results[kCount];
        for (size_t k = 0; k < kCount; ++k)
            files[k] = RingFile{dir.get(), cases[k].name, kContentReadFlags, cases[k].want};
        if (alone != 0) {
            for (size_t k = 0; k < kCount; ++k) basRingReadFiles(&files[k], 1, &results[k]);
        } else {
            basRingReadFiles(files, kCount, results);
        }
        for (size_t k = 0; k < kCount; ++k) {
            const Case& c = cases[k];
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.want) + " bytes asked");
            ASSERT_TRUE(results[k].done) << "this kernel gives no ring";
            EXPECT_EQ(results[k].openError, c.openError);
            if (c.openError != 0) {
                EXPECT_LT(results[k].got, 0);
            } else {
                EXPECT_EQ(results[k].got, c.got);
                EXPECT_EQ(bytes(results[k]), c.bytes);
            }
        }
    }
}

// Every request opens its files into the ring's slots and closes them: thousands of files in a
// row, failures among them, on several threads at once, each read what it holds, and the process
// holds no descriptor more afterwards.
TEST_F(FileRing, ThousandsOfRequestsOnSeveralThreadsLeaveNothingOpen) {
    std::vector<std::string> names;
    for (int k = 0; k < 200; ++k) {
        names.push_back("f" + std::to_string(k));
        home.write("d/" + names.back(), std::to_string(k * 7919));
    }
    // Every 50th a name that is not there.
    for (size_t k = 0; k < names.size(); k += 50) names[k] = "missing";
    const auto descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = descriptors();
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                // Requests of 1 to kRingFiles files, as the round has it.
                const size_t per = 1 + (static_cast<size_t>(round) * 3 + t) % kRingFiles;
                for (size_t first = 0; first < names.size(); first += per) {
                    const size_t n = std::min(per, names.size() - first);
                    RingFile files[kRingFiles];
                    RingRead results[kRingFiles];
                    for (size_t k = 0; k < n; ++k)
                        files[k] =
                            RingFile{dir.get(), names[first + k].c_str(), kContentReadFlags, 32};
                    basRingReadFiles(files, n, results);
                    for (size_t k = 0; k < n; ++k) {
                        const size_t i = first + k;
                        const bool ok = names[i] == "missing"
                                            ? results[k].openError == ENOENT
                                            : bytes(results[k]) == std::to_string(i * 7919);
                        if (!results[k].done || !ok) ++wrong[t];
                    }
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
    EXPECT_FALSE(read("small.txt", 13).done);
    basRefuseRingsForTests(false);
    const RingRead r = read("small.txt", 13);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(bytes(r), "twelve bytes");
}

}  // namespace
}  // namespace varnick
