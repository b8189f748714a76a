#include "ui/results/results_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/api.h"
#include "common/errors.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "engine/zip.h"

namespace varnick {

namespace {

constexpr TrapStyle kForm = TrapStyle::Other;

// The show value every open of the results window passes: the system's default way of showing.
constexpr int32_t kShowDefault = 10;

bool isGone(int err) {
    return err == ENOENT || err == ENOTDIR;
}

void reportDeleteFailure(const std::string& path, const std::string& reason) {
    basMsgBox("Unable to delete file " + path + "\r\nReason: " + reason, vbOKOnly);
}

bool containsNoCase(const std::string& text, const std::string& lowerNeedle) {
    std::string lowered = text;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered.find(lowerNeedle) != std::string::npos;
}

// The record of a file's directory; raises the subscript error for a number outside the table.
const DirRecord& dirOf(int32_t f) {
    return gDirList[gFileDirNums[f]];
}

}  // namespace

ListedFilePlace::ListedFilePlace(int32_t f) {
    const DirRecord& dir = dirOf(f);
    name_ = gFileNames[f];
    path_ = basGetFilePathFromFilenum(f);
    if (dir.Kind == dkZipFolder) {
        error_ = EINVAL;
        return;
    }
    if (!basIsPlainName(name_)) {
        state_ = State::NotTheScannedFile;
        return;
    }
    dirFd_ = ::open(dir.Path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0 || ::fstatat(dirFd_, name_.c_str(), &st_, AT_SYMLINK_NOFOLLOW) != 0) {
        error_ = errno;
        state_ = isGone(error_) ? State::Gone : State::Failed;
        return;
    }
    state_ = S_ISREG(st_.st_mode) ? State::Regular : State::NotTheScannedFile;
}

ListedFilePlace::~ListedFilePlace() {
    if (dirFd_ >= 0) ::close(dirFd_);
}

const std::string& notTheScannedFileReason() {
    static const std::string reason =
        "it is no longer the file that was scanned (a link, a directory or another special file "
        "stands in its place)";
    return reason;
}

void basDeleteFileFromGrid(int32_t lFile, bool& bDeleted) {
    bDeleted = false;
    trapErrors("basDeleteFileFromGrid", kForm, [&] {
        if (dirOf(lFile).Kind == dkZipFolder) {
            basMsgBox("Unable to delete from a zip file", vbOKOnly);
            return;
        }
        // The name is looked at and unlinked relative to one handle of its directory, so that
        // the entry checked is the entry deleted.
        const ListedFilePlace place(lFile);
        switch (place.state()) {
            case ListedFilePlace::State::Gone:
                return;
            case ListedFilePlace::State::Failed:
                reportDeleteFailure(place.path(), std::strerror(place.error()));
                return;
            case ListedFilePlace::State::NotTheScannedFile:
                reportDeleteFailure(place.path(), notTheScannedFileReason());
                return;
            case ListedFilePlace::State::Regular:
                break;
        }
        if (::unlinkat(place.dirFd(), place.name().c_str(), 0) != 0) {
            const int err = errno;
            if (!isGone(err)) reportDeleteFailure(place.path(), std::strerror(err));
            return;
        }
        gFileInfo(fiStatus, lFile) = fsDeleted;
        gFileInfo(fiTicked, lFile) = 0;
        bDeleted = true;
    });
}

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
        if (basMsgBox("Delete all " + std::to_string(count) + " selected files?", vbYesNo,
                      "Delete warning") != vbYes)
            return;
        for (int32_t f = 1; f <= gNumFiles; ++f) {
            if (gFileInfo(fiTicked, f) != 1) continue;
            bool done = false;
            basDeleteFileFromGrid(f, done);
            if (done) deleted.push_back(f);
        }
    });
    return deleted;
}

void basOpenListedFile(int32_t f) {
    trapErrors("basOpenFile", kForm, [&] {
        const DirRecord& dir = dirOf(f);
        std::string path;
        if (dir.Kind != dkZipFolder) {
            path = basGetFilePathFromFilenum(f);
        } else if (!gFileLocalCopies[f].empty() && basFileExists(gFileLocalCopies[f])) {
            path = gFileLocalCopies[f];
        } else {
            // No copy yet, or the one recorded is gone (the window's closing deletes it but
            // keeps its path, which the lists file carries into the next session).
            const DirRecord& archive = gDirList[dir.Parent];
            gUzMessages.clear();  // a refusal before the library runs must not find old text
            path = basExtractZipEntry(archive.Path, dir.Path, gFileNames[f], true);
            if (path.empty() && containsNoCase(gUzMessages, "incorrect password"))
                basMsgBox("Can not launch file as the Zip file requires a password", vbOKOnly);
            gFileLocalCopies[f] = path;
        }
        if (path.empty()) return;

        if (basFileExists(path)) {
            if (basShellExecute(path, kShowDefault, "", "", "open", 0) == "NOASSOC")
                basMsgBox("This file has no associated application", vbOKOnly);
        } else {
            basMsgBox("Can't open file '" + path + "'", vbOKOnly);
        }
    });
}

void basOpenListedFolder(int32_t f, uintptr_t ownerWindow) {
    trapErrors("basOpenDir", kForm, [&] {
        const DirRecord& dir = dirOf(f);
        std::string folder = dir.Path;
        if (dir.Kind == dkZipFolder) {
            // Two levels up: the archive's record, then the directory that holds the archive.
            const DirRecord& archive = gDirList[dir.Parent];
            if (archive.Parent >= 1 && archive.Parent <= gNumDirs) {
                folder = gDirList[archive.Parent].Path;
            } else {
                std::string name;
                basGetFilePath(archive.Path, name, folder);
            }
        }
        basShellExecute("\"" + folder + "\"", kShowDefault, "", "", "explore", ownerWindow);
    });
}

}  // namespace varnick
