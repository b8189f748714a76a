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

// Closes a descriptor when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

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

void basDeleteFileFromGrid(int32_t lFile, bool& bDeleted) {
    bDeleted = false;
    trapErrors("basDeleteFileFromGrid", kForm, [&] {
        const DirRecord& dir = dirOf(lFile);
        if (dir.Kind == dkZipFolder) {
            basMsgBox("Unable to delete from a zip file", vbOKOnly);
            return;
        }
        const std::string path = basGetFilePathFromFilenum(lFile);
        const std::string& name = gFileNames[lFile];
        const auto refuse = [&] {
            reportDeleteFailure(path,
                                "it is no longer the file that was scanned (a link, a directory "
                                "or another special file stands in its place)");
        };
        if (!basIsPlainName(name)) {
            refuse();
            return;
        }

        // The name is looked at and unlinked relative to one handle of its directory, so that
        // the entry checked is the entry deleted.
        const Fd dirFd(::open(dir.Path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (dirFd.get() < 0) {
            const int err = errno;
            if (!isGone(err)) reportDeleteFailure(path, std::strerror(err));
            return;
        }
        struct stat st {};
        if (::fstatat(dirFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            if (!isGone(err)) reportDeleteFailure(path, std::strerror(err));
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            refuse();
            return;
        }
        if (::unlinkat(dirFd.get(), name.c_str(), 0) != 0) {
            const int err = errno;
            if (!isGone(err)) reportDeleteFailure(path, std::strerror(err));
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
