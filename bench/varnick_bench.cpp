// Headless scan driver for the benchmark: runs one new scan of a profile through the engine, with
// no windows, and prints one line of figures. The scan writes its lists files as a scan from the
// program does, so the benchmark reads the sets it found from them.
//
//   varnick_bench [--walk-threads N] [--content-threads N] [--idle-first S] PROGRAM_DIR PROFILE
//       Scans PROFILE of the program directory PROGRAM_DIR and prints
//       "files=N dirs=N sets=N duplicates=N bytes_read=N seconds=S".
//       --walk-threads: the threads the walk reads directories with (1: none of its own; from
//       2 up, two of them while they only watch for work, ReaderCount in walk_readers.h);
//       --content-threads: the threads that read the files of a large group (1: the scan's
//       own only); by default as many as the program takes; --idle-first: the process starts
//       and loads the profile, then sleeps S seconds before it scans, as the windowed program's
//       scan follows its splash (a scan that follows seconds of idle runs slower on some
//       machines: the benchmark compares the windowed program with a driver in that state).
//   varnick_bench [--walk-threads N] --walk-only PROGRAM_DIR PROFILE
//       Only the walk of PROFILE's directories, as a new scan starts it: "files=N dirs=N
//       seconds=S"; nothing is written.
//   varnick_bench --start-only PROGRAM_DIR
//       Runs the program's start-up and ends: what the process holds before any scan (the
//       loaded libraries above all), the base line of the benchmark's memory figures.
//   varnick_bench --make-profile PROGRAM_DIR PROFILE TREE
//       Writes PROFILE: every file below TREE (sub-directories, no hidden files), matched by
//       content, files of at least 1 byte. The global settings keep their defaults.
//
// files: files the walk listed; dirs: directory records; sets and duplicates: what the scan
// found (a set of n files counts n - 1 duplicates); bytes_read: bytes the content comparison
// read from the files and their local copies (blocks served from the block cache are not
// counted); seconds: wall time of the scan, from its start to its lists files being written.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "common/heap_pages.h"
#include "common/helpers.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/content_classes.h"
#include "engine/helper_pool.h"
#include "engine/scan_driver.h"
#include "engine/scan_values.h"
#include "engine/startup.h"
#include "engine/walk.h"
#include "store/settings.h"
#include "store/settings_vars.h"

using namespace varnick;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: varnick_bench [--walk-threads N] [--content-threads N] [--idle-first S] "
                 "PROGRAM_DIR PROFILE\n"
                 "       varnick_bench [--walk-threads N] --walk-only PROGRAM_DIR PROFILE\n"
                 "       varnick_bench --start-only PROGRAM_DIR\n"
                 "       varnick_bench --make-profile PROGRAM_DIR PROFILE TREE\n");
    return 2;
}

bool start(const char* programDir) {
    ::setenv("VARNICK_HOME", programDir, 1);
    return Main();
}

int makeProfile(const char* programDir, const std::string& name, const std::string& tree) {
    if (!start(programDir)) return 1;
    if (!basProfileNameIsSafe(name)) {
        std::fprintf(stderr, "bad profile name: %s\n", name.c_str());
        return 1;
    }
    bool listed = false;
    for (int32_t i = 1; i <= kMaxProfiles; ++i) listed = listed || gProfileNameList[i] == name;
    gProfileName = name;
    if (!listed) basSaveProfile(ssNewProfile);
    basDefaultProfile(ssProfile, name);
    gProfileDesc = "benchmark tree";
    gProfileDirs[1] = ProfileDirSpec{tree, "I", "*.*", true};
    gMatchingCriteria = "C";
    gContentMatchingPercent = 100;
    gMinimumSize = 1;
    gMinimumSizeMeasure = "B";
    gScanHiddenFiles = false;
    gProcessZip = false;
    basSaveProfile(ssBoth);
    return 0;
}

// Starts the program and loads the settings of PROFILE.
bool startWithProfile(const char* programDir, const std::string& name) {
    if (!start(programDir)) return false;
    gProfileName = name;
    if (basLoadProfile(ssProfile)) return true;
    std::fprintf(stderr, "no profile %s in %s\n", name.c_str(), programDir);
    return false;
}

int scan(const char* programDir, const std::string& name, double idleFirst) {
    if (!startWithProfile(programDir, name)) return 1;
    if (idleFirst > 0) std::this_thread::sleep_for(std::chrono::duration<double>(idleFirst));
    gStartMode = smNew;
    const auto t0 = std::chrono::steady_clock::now();
    basStartScan();
    const auto t1 = std::chrono::steady_clock::now();
    if (gRunState != rsCompleted) {
        std::fprintf(stderr, "scan did not complete (state %d)\n", gRunState);
        return 1;
    }
    std::set<int32_t> sets;
    for (int32_t i = 1; i <= gNumFiles; ++i) {
        const int32_t m = gFileInfo(fiMatchNum, i);
        if (m >= 0) sets.insert(m);
    }
    std::printf("files=%d dirs=%d sets=%zu duplicates=%d bytes_read=%lld seconds=%.3f\n",
                gWalkFileCount, gNumDirs, sets.size(), gDuplicateCount,
                static_cast<long long>(gContentBytesRead),
                std::chrono::duration<double>(t1 - t0).count());
    return 0;
}

int walkOnly(const char* programDir, const std::string& name) {
    if (!startWithProfile(programDir, name)) return 1;
    // The walk's settings as a new scan sets them.
    gRunState = rsBuildingList;
    gMinSizeBytes = basConvertSize(gMinimumSize, gMinimumSizeMeasure);
    gMaxSizeBytes = basConvertSize(gMaximumSize, gMaximumSizeMeasure);
    gScanAttributes =
        static_cast<int16_t>(49 + (gScanHiddenFiles ? 2 : 0) + (gScanSystemFiles ? 4 : 0));
    gTempDir = basAbsoluteDirPath(gTempPath);
    heapUseLargePages();
    basRedimFilesArrays(1000, false);
    gDirList.redim(1024, false);
    gNumFiles = gNumDirs = 0;
    const auto t0 = std::chrono::steady_clock::now();
    basBuildDirectoryList();
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("files=%d dirs=%d seconds=%.3f\n", gNumFiles, gNumDirs,
                std::chrono::duration<double>(t1 - t0).count());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (const auto& [option, threads] : {std::pair{"--walk-threads", &gWalkThreads},
                                          std::pair{"--content-threads", &gContentThreads}}) {
        if (argc >= 5 && std::strcmp(argv[1], option) == 0) {
            *threads = std::atoi(argv[2]);
            if (*threads < 1) return usage();
            argc -= 2;
            argv += 2;
        }
    }
    if (argc == 5 && std::strcmp(argv[1], "--make-profile") == 0)
        return makeProfile(argv[2], argv[3], argv[4]);
    if (argc == 3 && std::strcmp(argv[1], "--start-only") == 0) return start(argv[2]) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "--walk-only") == 0) return walkOnly(argv[2], argv[3]);
    // An unknown option is never taken for a program directory (nor created as one).
    double idleFirst = 0;
    if (argc == 5 && std::strcmp(argv[1], "--idle-first") == 0) {
        char* end = nullptr;
        idleFirst = std::strtod(argv[2], &end);
        if (end == argv[2] || *end != '\0' || !(idleFirst >= 0 && idleFirst <= 60)) return usage();
        argc -= 2;
        argv += 2;
    }
    if (argc == 3 && argv[1][0] != '-') return scan(argv[1], argv[2], idleFirst);
    return usage();
}
