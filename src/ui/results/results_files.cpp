/*
 * Counts the files whose tick flag is 1 and, after a Yes through the message service, deletes each
 * in table order, returning those whose delete succeeded.
 */
#include "ui/results/results_files.h"

#include <string>

#include "common/errors.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "engine/file_actions.h"

namespace varnick {

namespace {

constexpr TrapStyle kForm = TrapStyle::Other;

}  // namespace

int32_t basCountTickedFiles() {
    int32_t count = 0;
    for (int32_t f = 1; f <= gNumFiles; ++f)
        if (gFileInfo(fiTicked, f) == 1) ++count;
    return count;
}

std::vector<int32_t> basDeleteTickedFiles() {
    std::vector<int32_t> deleted;
    trapErrors("basDeleteFile", kForm, [&] {
        const int32_t count = basCountTickedFiles();
        if (count == 0) {
            basMsgBox("Nothing selected", vbOKOnly);
            return;
        }
        // Any answer but Yes deletes nothing and returns an empty list.
        if (basMsgBox("Delete all " + std::to_string(count) + " selected files?", vbYesNo,
                      "Delete warning") != vbYes)
            return;
        for (int32_t f = 1; f <= gNumFiles; ++f) {
            if (gFileInfo(fiTicked, f) != 1) continue;
            bool done = false;
            // A file joins the result only when this call sets done.
            basDeleteFileFromGrid(f, done);
            if (done) deleted.push_back(f);
        }
    });
    return deleted;
}

}  // namespace varnick
