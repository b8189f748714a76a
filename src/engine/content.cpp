#include "engine/content.h"

#include <string_view>

#include "common/errors.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "engine/block_cache.h"
#include "engine/dir_handles.h"
#include "engine/pair_steps.h"
#include "engine/progress.h"
#include "engine/read_ahead.h"
#include "engine/scan_values.h"

namespace varnick {

namespace {

constexpr TrapStyle kMain = TrapStyle::ModMain;

// The handles of a comparison, kept between comparisons for their buffers: file 1, its copy,
// file 2, its copy.
ContentHandle gHandles[4];

}  // namespace

int16_t basCompareFileContent(int32_t file1, int32_t file2, int32_t& remaining) {
    int16_t result = 0;
    ContentHandle& h1 = gHandles[0];
    ContentHandle& c1 = gHandles[1];
    ContentHandle& h2 = gHandles[2];
    ContentHandle& c2 = gHandles[3];
    const auto closeAll = [&] {
        for (ContentHandle& h : gHandles) h.reset();
    };
    const bool ok = trapErrors("basCompareFileContent", kMain, [&] {
        closeAll();
        const int32_t bs = gScanFileBufferSize;
        if (bs <= 0) raise(errInvalidCall);
        const int64_t size1 = gFileSizes[file1];
        // Equal content needs equal length: an empty file matches only an empty file, and a
        // file is never the duplicate of a longer one that merely begins with it.
        if (size1 != gFileSizes[file2]) return;

        int64_t step = 0;
        int32_t unreadable = 0;
        if (!basTakeComparedAhead(file1, file2, result, step, unreadable)) {
            result = comparePairSteps(
                file1, file2, bs, step, unreadable,
                [&](int which, int64_t block, std::string_view& out) {
                    bool error = false;
                    basCompareFileContentReadBlock(which == 1 ? file1 : file2, block, out, error,
                                                   which == 1 ? h1 : h2, which == 1 ? c1 : c2,
                                                   remaining);
                    return !error;
                },
                [&](int64_t s) { basShowContentStepStatus(file1, s, bs, size1); });
        }
        if (unreadable != 0) gFileInfo(fiStatus, unreadable) = fsUnreadable;
        closeAll();
        basShowLongReadEnded(step);
    });
    if (!ok) {
        closeAll();
        result = 0;
    }
    return result;
}

void basReleaseDirHandles() {
    basEndReadAhead();  // its helpers open files through the handles
    basCloseDirHandles();
    basForgetKeptEntries();
}

void basResetContentState() {
    basEndReadAhead();
    for (ContentHandle& h : gHandles) h.reset();
    basCloseDirHandles();
    basForgetKeptEntries();
    basSizeBlockCache(0);
}

}  // namespace varnick
