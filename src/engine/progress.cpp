#include "engine/progress.h"

#include "common/heap_pages.h"

#include <cmath>

#include "common/helpers.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "engine/scan_display.h"
#include "engine/scan_values.h"

namespace varnick {

void basUpdateStatusFields(const std::string& text, int32_t fileNum, bool force) {
    ScanDisplay* display = scanDisplay();
    trapErrors("basUpdateStatusFields", TrapStyle::ModMain, [&] {
        if (!display) return;
        if (!text.empty()) display->setScanStatus(text);
        if (display->isMinimized()) return;
        if (!force && !gMoreDetails) return;

        if (fileNum != -1) {
            display->setCurrentFile(basBuildFullFilePath(
                display->currentFileWidth(), basGetDirnameFromFilenum(fileNum), gFileNames[fileNum],
                [display](const std::string& s) { return display->measureText(s); }));
        }
        const DateTime now = basNow();
        display->setElapsedTime(basDateToDuration(gScanStartTime, now, 0));

        if (gRunState == rsBuildingList) {
            display->setRemainingTime("");
            display->setEstimatedTime("");
        } else if (fileNum > 9) {
            // The time per file is taken as constant: after n of N files and E seconds the
            // whole scan takes E * N / n. The remaining time is shown against the previous
            // estimate, then the estimate is renewed.
            display->setRemainingTime(basDateToDuration(now, gEstimatedFinishTime, 0));
            const double elapsed = static_cast<double>(gScanStartTime.secondsUntil(now));
            const auto total = static_cast<int64_t>(
                std::nearbyint(elapsed / fileNum * static_cast<double>(gNumFiles)));
            gEstimatedFinishTime = gScanStartTime.plusSeconds(total);
            display->setEstimatedTime(basDateToDuration(gScanStartTime, gEstimatedFinishTime, 0));
        }
        display->setBufferReads(std::to_string(gBufferReads));
        display->setLocalFileReads(std::to_string(gLocalFileReads));
        display->setRemoteFileReads(std::to_string(gRemoteFileReads));
    });
    basDoEvents();
}

void basShowScanProgress() {
    // The scan's tables grow between reports.
    heapAdviseGrowth();
    ScanDisplay* display = scanDisplay();
    if (!display) return;
    if (display->isMinimized()) {
        if (gNumFiles >= 1) {
            const int64_t percent = static_cast<int64_t>(gCurrentFileNum) * 100 / gNumFiles;
            display->setCaption("Scanning..." + std::to_string(percent) + "%");
        }
    } else {
        display->repaint();
    }
}

}  // namespace varnick
