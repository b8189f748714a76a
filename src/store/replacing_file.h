// Saving a file whole or not at all: the one way the settings files and the lists files are
// written.
//
// The new content goes to a temporary file beside the file it replaces and is renamed over it
// only once everything was written and flushed to disk; until then, and after any failure, the
// old file stays as it was. What a user set up around the file is kept:
// - A symbolic link in the file's place is followed to the file it names (through any number
//   of links); that file is replaced, in its own directory, and the link stays a link.
// - The new file takes the mode of the file it replaces (a new file: 0666 less the umask).
// Only a regular file that the process could open for writing is replaced (for root a
// read-only file too, as root can write it); a directory, FIFO, device or socket in the file's
// place, or a file the user may not write, is refused before anything is written, and checked
// again just before the rename.
// Temporary files that an earlier save of the same file left behind (the program ended during
// the save) are removed when the file is saved next. Temporary names are the file's name,
// ".tmp", the process number, "-" and a number, so a save never removes the temporary file of
// a save that another running copy of the program is making; only regular files of this user
// are removed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace varnick {

class ReplacingFile {
  public:
    ReplacingFile() = default;
    ~ReplacingFile() { discard(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Prepares the replacement of path. False, with errno set, when it cannot be made: EISDIR
    // for a directory in the file's place, EOPNOTSUPP for another file that is not a regular
    // one, EACCES (or EROFS, EPERM) for a file the user may not write.
    bool open(const std::string& path);
    // Appends to the new content; false, with errno set, when a write failed.
    bool write(std::string_view bytes) {
        buf_.append(bytes);
        return writeIfFull();
    }
    // For writers that build records in place: append to buffer(), then call writeIfFull().
    std::string& buffer() { return buf_; }
    bool writeIfFull() { return buf_.size() < kChunk || flush(); }
    // Puts the new file in place of the old one. False, with errno set, when it could not; the
    // old file is then untouched and the temporary file removed.
    bool commit();
    // Gives up: the temporary file is removed, the old file stays.
    void discard();
    bool isOpen() const { return fd_ >= 0; }

    // The file that is replaced: the path given to open() with its links followed.
    const std::string& target() const { return target_; }

  private:
    static constexpr size_t kChunk = size_t{1} << 20;
    bool flush();

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    std::string buf_;
};

// The process number in a temporary name "<name>.tmp<pid>-<n>" of the file name, or -1 when
// entry is no such name.
long replacingTempOwner(std::string_view entry, std::string_view name);

// Removes from directory what saves that ended with their process left behind: the regular
// files of this user whose name ownerOf takes for a temporary name (it returns the process
// number in the name, or -1 for any other name) of a process that is no longer running; with
// ownToo also those of this process.
void removeReplacingTemps(const std::string& directory,
                          const std::function<long(std::string_view entry)>& ownerOf, bool ownToo);
// The same in the directory open as dirFd (which stays open and is not moved).
void removeReplacingTempsAt(int dirFd, const std::function<long(std::string_view entry)>& ownerOf,
                            bool ownToo);

}  // namespace varnick
