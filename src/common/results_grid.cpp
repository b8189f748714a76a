/*
 * Computes how the results grid's window over the file table moves: files per screen, the scroll
 * bar's range and large step, the window after a move, and which move a scroll-bar change means.
 * Apart from defining gResultsGroupBy, these functions read only their arguments.
 */
#include "common/results_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace varnick {

int16_t gResultsGroupBy = rgMatch;

namespace {

// To the nearest integer, halves to even (the default rounding mode).
int32_t nearest(double value) {
    return static_cast<int32_t>(std::nearbyint(value));
}

}  // namespace

double basFilesPerScreen(int16_t visibleRows, int16_t rowsPerFile) {
    return static_cast<double>(visibleRows) / std::max<int16_t>(rowsPerFile, 1);
}

int32_t basScrollMaximum(int32_t numFiles) {
    // For 100 files the maximum is 101; for 50000 files it stays at 32000.
    return numFiles > kScrollRangeMax ? kScrollRangeMax : numFiles + 1;
}

int32_t basScrollLargeChange(int16_t visibleRows, int16_t rowsPerFile) {
    if (visibleRows <= 1) return 1;
    // With 21 visible rows and 2 rows per file there are 10.5 files per screen, so the step is
    // nearbyint(9.5) = 10, rounding half to even.
    return nearest(basFilesPerScreen(visibleRows, rowsPerFile) - 1);
}

ScrollClamp basMoveGridWindow(std::string_view mode, int32_t& first, int32_t& last,
                              double filesPerScreen, int32_t pos, int32_t numFiles) {
    const double f = filesPerScreen;
    if (mode == "POS") {
        first = pos;
        last = nearest(f + first);
    } else if (mode == "PGDN") {
        first = last;
        last = nearest(f + first - 1);
    } else if (mode == "PGUP") {
        last = first;
        first = nearest(last - f);
    } else if (mode == "SINGLEDOWN") {
        first = first + 1;
        last = nearest(f + first);
    } else if (mode == "SINGLEUP") {
        first = first - 1;
        last = last - 1;
    }

    ScrollClamp clamp = ScrollClamp::None;
    if (last > numFiles) {
        last = numFiles;
        clamp = ScrollClamp::ToMaximum;
        // Past the end, the window is pinned to the last screenful. With 100 files and 10.5 per
        // screen, first = nearbyint(90.5) = 90.
        first = std::max(nearest(last - f + 1), 1);
    }
    // This runs after the end clamp, so a table shorter than one screen ends pinned to the start,
    // with last no more than numFiles.
    if (first < 2) {
        clamp = ScrollClamp::ToMinimum;
        first = 1;
        last = std::min(nearest(f + 1), numFiles);
    }
    return clamp;
}

ScrollMove basClassifyScrollChange(int32_t value, int32_t lastValue, int32_t largeChange,
                                   int32_t numFiles) {
    const int32_t d = value - lastValue;
    if (d == -1) return {"SINGLEUP", -1};
    if (d < 0 && std::abs(d) == largeChange) return {"PGUP", -1};
    if (d == 1) return {"SINGLEDOWN", -1};
    if (d > 0 && d == largeChange) return {"PGDN", -1};
    if (d == 0) return {"", 0};
    if (numFiles > kScrollRangeMax)
        return {"POS", nearest(static_cast<double>(value) / kScrollRangeMax * numFiles)};
    return {"POS", value};
}

}  // namespace varnick
