/*
 * Asks before each move or delete of files listed in the directory match window and passes each
 * confirmed file to the engine, collecting those it reports done. Each loop runs inside trapErrors
 * under the window's click-handler names. Directory records are read through record(), which
 * raises errSubscript for a number outside 1..gNumDirs.
 */
#include "ui/results/dir_match_actions.h"

#include <string>
#include <vector>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "engine/file_actions.h"
#include "ui/results/dir_match_model.h"

namespace varnick {

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;
const char* const kCrLf = "\r\n";

// A directory and a path below it joined by one "/".
std::string joinPath(const std::string& dir, const std::string& below) {
    // "/a/" and "b" give "/a/b", as do "/a" and "b"; an empty dir gives "/b".
    return !dir.empty() && dir.back() == '/' ? dir + below : dir + "/" + below;
}

// The question for a file in a sub-directory of its half's directory.
std::string subDirQuestion(const std::string& sub, const std::string& dstBase) {
    // The destination shown is the one a Yes moves to: the sub-directory joined onto the
    // destination directory.
    return std::string("The file is being moved from the sub-directory:") + kCrLf + "  " + sub +
           kCrLf +
           "Do you want to move it to the same sub-directory in the destination directory:" +
           kCrLf + "  " + joinPath(dstBase, sub) + kCrLf +
           "(Answering 'No' will move it to the parent directory.)";
}

// The question for a file directly in its half's directory.
std::string fileQuestion(const std::string& name, const std::string& srcBase,
                         const std::string& dstBase) {
    return std::string("Are you sure you want to move the file ") + kCrLf + "  " + name + kCrLf +
           "From directory:" + kCrLf + "  " + srcBase + kCrLf + "To directory: " + kCrLf + "  " +
           dstBase;
}

const DirRecord& record(int32_t d) {
    if (d < 1 || d > gNumDirs) raise(errSubscript);
    return gDirList[d];
}

}  // namespace

std::vector<int32_t> basMoveDirMatchFiles(const std::vector<int32_t>& files, int32_t fromRecord,
                                          int32_t toRecord, const std::string& halfDir) {
    std::vector<int32_t> moved;
    SweptDirectories swept;
    trapErrors("cmdMove_Click", kTrap, [&] {
        // The answer about sub-directories, asked once for the whole call.
        MsgBoxResult subAnswer = static_cast<MsgBoxResult>(0);
        // A file number outside 1..gNumFiles raises errSubscript and ends the loop.
        for (const int32_t f : files) {
            if (f < 1 || f > gNumFiles) raise(errSubscript);
            // Copies, read again for each file, since a file's move can add a record to the
            // directory table.
            const std::string srcBase = record(fromRecord).Path;
            const std::string dstBase = record(toRecord).Path;
            // Measured from the file's own directory record, so a file directly in halfDir gets ""
            // and takes the else branch.
            const std::string sub = basDirMatchSubDir(record(gFileDirNums[f]).Path, halfDir);
            int32_t newDir = toRecord;

            if (!sub.empty()) {
                // Zero stands for "not asked yet": the first file in a sub-directory asks, and
                // every later one reuses that answer, No included.
                if (subAnswer == 0)
                    subAnswer = basMsgBox(subDirQuestion(sub, dstBase), vbYesNoCancel);
                // Cancel stops the whole call; files moved before it stay in the result.
                if (subAnswer == vbCancel) break;
                // No leaves newDir at toRecord, so the file goes into the destination directory
                // itself.
                if (subAnswer == vbYes) {
                    const std::string target = joinPath(dstBase, sub);
                    if (!basDirExists(target)) {
                        std::string reason;
                        int32_t made = toRecord;
                        // A true result is taken as failure: this file is reported and skipped,
                        // and the next file still follows the same answer.
                        if (basCreateDirectories(dstBase, sub, true, toRecord, made, &reason)) {
                            basReportMoveFailure(gFileNames[f],
                                                 "the directory could not be created: " + reason);
                            continue;
                        }
                    }
                    newDir = basDirRecordFor(target, toRecord);
                }
            } else {
                // Each file directly in the half's directory gets its own question; No skips only
                // that file.
                const MsgBoxResult answer = basMsgBox(fileQuestion(gFileNames[f], srcBase, dstBase),
                                                      vbYesNoCancel, "Move file");
                if (answer == vbCancel) break;
                if (answer != vbYes) continue;
            }
            // swept is shared by every move of the call; only files the engine reports moved are
            // returned.
            if (basMoveListedFile(f, newDir, swept)) moved.push_back(f);
        }
    });
    return moved;
}

std::vector<int32_t> basDeleteDirMatchFiles(const std::vector<int32_t>& files) {
    std::vector<int32_t> deleted;
    trapErrors("cmdDelete_Click", kTrap, [&] {
        for (const int32_t f : files) {
            if (f < 1 || f > gNumFiles) raise(errSubscript);
            const std::string question = std::string("Are you sure you want to delete the file: ") +
                                         kCrLf + "  " + basGetFilePathFromFilenum(f);
            // Anything but Yes skips the file.
            if (basMsgBox(question, vbYesNo, "Delete file") != vbYes) continue;
            bool done = false;
            basDeleteFileFromGrid(f, done);
            // The engine sets done; a failed delete leaves the file out of the result.
            if (done) deleted.push_back(f);
        }
    });
    return deleted;
}

}  // namespace varnick
