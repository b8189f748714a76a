// Headless measurement of the results window on a large result: a generated lists file of a
// profile (by default 1,000,000 files in 300,000 sets in 10,000 directories), opened as "View
// previous results" opens it, then paged, sent to its end and regrouped by directory. Not part
// of the product and not a test.
//
//   varnick_results_bench --generate PROGRAM_DIR [FILES SETS]
//       Writes the profile "Results Bench" with its lists files into PROGRAM_DIR (a scratch
//       directory): sets of 2, 3 and 5 files in equal numbers, each file in a random directory,
//       the table in the order of its sizes as a scan's last pass leaves it.
//   varnick_results_bench --lists PROGRAM_DIR
//       Measures, in a process of its own, the lists alone: the profile is read first (not
//       timed), then both lists files are read into the tables as choosing the profile reads
//       them (the files list, the directory list, the tables trimmed to them):
//         lists_load_seconds  wall time;  lists_cpu_ms   user + system CPU time of the process;
//         lists_minflt        page faults (minor) taken during the load.
//   varnick_results_bench PROGRAM_DIR
//       Measures, in a process of its own, each step with the grid painted once:
//         lists_load_seconds  the lists alone, as --lists measures them, in a process it starts
//                 first (so that neither load finds the other's memory);
//         load    reading the profile and its lists files (as choosing the profile does);
//         open    loading and laying out the window: sort, group and the first fill;
//         pagedown, pageup, end, home, scroll   one move of the window (the keys, and a drag of
//                 the scroll bar's box to a random place), over many repetitions: median, max;
//         regroup choosing "Directory" in "Group by" (sort, group, fill), and back to "Match".
//       Peak memory is the process's maximum resident set; "after start-up" is the resident set
//       before the lists are read.
#include <spawn.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/results_grid.h"
#include "common/tables.h"
#include "engine/startup.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/twips.h"
#include "store/lists_files.h"
#include "store/log.h"
#include "store/settings.h"
#include "store/settings_vars.h"
#include "ui/common/results_grid_state.h"
#include "ui/results/frmResults.h"
#include "ui/setup/frmMain.h"

using namespace varnick;
using Steady = std::chrono::steady_clock;

namespace {

const std::string kProfile = "Results Bench";

double msSince(Steady::time_point t0) {
    return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

double peakMiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

rusage usage() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u;
}

double cpuMs(const rusage& u) {
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// The lists alone, as basProcessProfileSelection (src/ui/setup/frmMain_profiles.cpp) reads
// them once the profile is read: the table emptied to its first room, the files list, the
// directory list, the tables trimmed to what was read.
int measureLists() {
    gProfileName = kProfile;
    if (!basLoadProfile(ssProfile)) {
        std::fprintf(stderr, "the profile was not read\n");
        return 1;
    }
    const LogLoadLines keep(LogLoadLines::Profile);
    const rusage u0 = usage();
    const auto t0 = Steady::now();
    basRedimFilesArrays(5000, false);
    gNumFiles = 0;
    basLoadFilesList();
    basLoadDirsList();
    if (gNumDirs > 0) gDirList.redim(gNumDirs, true);
    if (gNumFiles > 0) basRedimFilesArrays(gNumFiles, true);
    const double wall = msSince(t0);
    const rusage u1 = usage();
    if (gNumFiles == 0 || !gListsLoadedWhole) {
        std::fprintf(stderr, "the lists were not read back whole (%d files)\n", gNumFiles);
        return 1;
    }
    std::printf("files=%d dirs=%d lists_load_seconds=%.3f lists_cpu_ms=%.0f lists_minflt=%ld\n",
                gNumFiles, gNumDirs, wall / 1000.0, cpuMs(u1) - cpuMs(u0),
                u1.ru_minflt - u0.ru_minflt);
    return 0;
}

// The lists alone, as this driver measures them with --lists in a process of its own: their
// lists_load_seconds, negative when that process failed.
double listsAloneSeconds(const char* home) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, out[0]);
    ::posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string self = "varnick_results_bench", option = "--lists", dir = home;
    char* args[] = {self.data(), option.data(), dir.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, args, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[512];
    while (spawned == 0) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    const char* key = "lists_load_seconds=";
    const size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + std::strlen(key));
}

// A small deterministic generator (the same lists on every run).
struct Lcg {
    uint64_t s = 20261213;
    uint32_t next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(s >> 33);
    }
};

// Sets of 2, 3 and 5 files in equal numbers, rounded to the requested file count; every file
// in a random directory, the table in the order of its sizes as a scan's last pass leaves it.
void writeResult(int32_t files, int32_t sets) {
    gProfileName = kProfile;
    bool listed = false;
    for (int32_t i = 1; i <= kMaxProfiles; ++i) listed = listed || gProfileNameList[i] == kProfile;
    if (!listed) basSaveProfile(ssNewProfile);
    gRunMode = rsCompleted;
    gMatchingCriteria = "C";
    gContentMatchingPercent = 100;
    gNumDuplicates = files - sets;
    gElapsedTime = 600;
    constexpr int32_t kDirs = 10000;
    gDirList.redim(kDirs, false);
    for (int32_t d = 1; d <= kDirs; ++d)
        gDirList.set(d, DirRecord{"/home/user/data/folder" + std::to_string(d / 100) + "/sub" +
                                      std::to_string(d),
                                  dkDirectory, -1, false});
    gNumDirs = kDirs;

    struct Set {
        int64_t size;
        int32_t count;
    };
    Lcg rng;
    std::vector<Set> all;
    int32_t total = 0;
    for (int32_t s = 0; s < sets; ++s) {
        const int32_t count = s == sets - 1 ? std::max(2, files - total)
                                            : (s % 3 == 0   ? 2
                                               : s % 3 == 1 ? 3
                                                            : 5);
        all.push_back({1000 + static_cast<int64_t>(rng.next()) * 64, count});
        total += count;
    }
    std::vector<int32_t> order(all.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    std::sort(order.begin(), order.end(),
              [&](int32_t a, int32_t b) { return all[a].size < all[b].size; });

    basRedimFilesArrays(total, false);
    int32_t f = 0;
    for (int32_t s : order) {
        for (int32_t k = 0; k < all[static_cast<size_t>(s)].count; ++k) {
            ++f;
            gFileNames[f] = "IMG_" + std::to_string(rng.next() % 100000) + ".jpg";
            gFileDirNums[f] = 1 + static_cast<int32_t>(rng.next() % kDirs);
            gFileSizes[f] = all[static_cast<size_t>(s)].size;
            gFileDates[f] = DateTime::fromCivil({2025, 1 + static_cast<int>(rng.next() % 12),
                                                 1 + static_cast<int>(rng.next() % 28), 12, 0, 0});
            gFileInfo(fiMatchNum, f) = s;
        }
    }
    gNumFiles = total;

    // As a scan saves them: the lists, then the profile with their generation stamp.
    basSaveFilesList();
    basSaveDirsList();
    basSaveProfile(ssBoth);
    basRedimFilesArrays(0, false);
    gNumFiles = 0;
    gDirList.redim(0, false);
    gNumDirs = 0;
}

struct Stats {
    double median = 0, p95 = 0, max = 0;
};

Stats repeat(int times, const std::function<void()>& before, const std::function<void()>& step) {
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        before();
        const auto t0 = Steady::now();
        step();
        ms.push_back(msSince(t0));
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const bool generate = argc >= 3 && std::string(argv[1]) == "--generate";
    const bool lists = argc == 3 && std::string(argv[1]) == "--lists";
    // A lone argument is a program directory unless it looks like an option (--help, -h).
    const bool measure = argc == 2 && argv[1][0] != '-';
    if (!(measure || lists || (generate && (argc == 3 || argc == 5)))) {
        std::fprintf(stderr,
                     "usage: varnick_results_bench --generate PROGRAM_DIR [FILES SETS]\n"
                     "       varnick_results_bench --lists PROGRAM_DIR\n"
                     "       varnick_results_bench PROGRAM_DIR\n");
        return 2;
    }
    // Before this process holds any of the lists, the lists alone in a process of their own.
    const double listsAlone = measure ? listsAloneSeconds(argv[1]) : 0;
    if (listsAlone < 0) {
        std::fprintf(stderr, "the lists alone were not measured\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    toolkit::applyProgramFont();
    ::setenv("VARNICK_HOME", argv[generate || lists ? 2 : 1], 1);
    if (!Main()) return 1;
    if (lists) return measureLists();
    if (generate) {
        writeResult(argc == 5 ? std::atoi(argv[3]) : 1000000,
                    argc == 5 ? std::atoi(argv[4]) : 300000);
        return 0;
    }
    const double before = peakMiB();

    // Load, as choosing the profile does.
    auto t0 = Steady::now();
    gProfileName = kProfile;
    if (!basProcessProfileSelection() || gNumFiles == 0) {
        std::fprintf(stderr, "the lists were not read back (%d files)\n", gNumFiles);
        return 1;
    }
    const double load = msSince(t0);

    // Open: the window as the main window's "View previous results" shows it.
    t0 = Steady::now();
    auto* w = toolkit::Windows::load<frmResults>();
    w->show();
    w->Form_Activate();  // the first activation lays out and builds
    w->repaint();
    const double open = msSince(t0);
    QApplication::processEvents();
    toolkit::FlexGrid* grid = w->gridMatches;
    const auto paint = [grid] { grid->viewport()->repaint(); };
    const auto key = [&](int code) {
        w->gridMatches_KeyUp(code, 0);
        paint();
    };
    const auto nothing = [] {};

    const Stats pageDown = repeat(500, nothing, [&] { key(34); });
    const Stats pageUp = repeat(500, nothing, [&] { key(33); });
    const Stats end = repeat(
        50, [&] { key(36); }, [&] { key(35); });
    const Stats home = repeat(
        50, [&] { key(35); }, [&] { key(36); });
    Lcg rng;
    const Stats scroll = repeat(200, nothing, [&] {
        w->vscrGridMatches->setValue(1 + static_cast<int>(rng.next() % 32000));
        paint();
    });
    const int shown = static_cast<int>(grid->rows());
    // Where a move's time goes: the refill of the same window, and the painting alone.
    const Stats refill =
        repeat(200, nothing, [&] { w->basFillGrid(grid, w->vscrGridMatches, "", 0); });
    const Stats painting = repeat(200, nothing, paint);

    t0 = Steady::now();
    w->cboGroup->setListIndex(1);
    paint();
    const double regroup = msSince(t0);
    const Stats pageDownByDir = repeat(200, nothing, [&] { key(34); });
    t0 = Steady::now();
    w->cboGroup->setListIndex(0);
    paint();
    const double regroupBack = msSince(t0);

    std::printf(
        "files=%d sets=%d duplicates=%d grid_rows=%d visible_rows=%d\n"
        "lists_load_seconds=%.3f load_ms=%.0f open_ms=%.0f\n"
        "pagedown_ms median=%.2f p95=%.2f max=%.2f\npageup_ms median=%.2f p95=%.2f max=%.2f\n"
        "end_ms median=%.2f p95=%.2f max=%.2f\nhome_ms median=%.2f p95=%.2f max=%.2f\n"
        "scroll_ms median=%.2f p95=%.2f max=%.2f\n"
        "refill_only_ms median=%.2f p95=%.2f max=%.2f paint_only_ms median=%.2f p95=%.2f max=%.2f\n"
        "regroup_directory_ms=%.0f pagedown_by_directory_ms median=%.2f p95=%.2f max=%.2f "
        "regroup_match_ms=%.0f\n"
        "rss_after_startup_mib=%.1f peak_rss_mib=%.1f\n",
        gNumFiles, gNumMatchGroups, gDuplicateCount, shown, gVisibleRows, listsAlone, load, open,
        pageDown.median, pageDown.p95, pageDown.max, pageUp.median, pageUp.p95, pageUp.max,
        end.median, end.p95, end.max, home.median, home.p95, home.max, scroll.median, scroll.p95,
        scroll.max, refill.median, refill.p95, refill.max, painting.median, painting.p95,
        painting.max, regroup, pageDownByDir.median, pageDownByDir.p95, pageDownByDir.max,
        regroupBack, before, peakMiB());
    w->mSampleOnly = true;  // nothing more to write
    toolkit::Windows::unload(w);
    return 0;
}
