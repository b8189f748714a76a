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
// The new content is written under a temporary name of the program's own (see
// createTemporaryFile); what saves, exports and moves of ended processes left in the
// directory is removed when a file is saved there next.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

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
    // Writes what is buffered, flushes the new content to disk and closes it: the first half of
    // commit(), for saves whose files are flushed together (flushTogether). Nothing may be
    // written after it. False, with errno set, when it could not; commit() then fails the same
    // way. Touches nothing but this file, so files may be flushed on threads of their own.
    bool flushToDisk();
    // Puts the new file in place of the old one (flushing it first unless flushToDisk() did).
    // False, with errno set, when it could not; the old file is then untouched and the temporary
    // file removed.
    bool commit();
    // Gives up: the temporary file is removed, the old file stays.
    void discard();
    // Opened and neither put in place nor given up yet.
    bool isOpen() const { return !temp_.empty(); }

    // The file that is replaced: the path given to open() with its links followed.
    const std::string& target() const { return target_; }

  private:
    static constexpr size_t kChunk = size_t{1} << 20;
    bool flush();

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    std::string buf_;
    bool flushed_ = false;  // flushToDisk() ran: fd_ is closed,
    int flushError_ = 0;    // and this is how it failed (0: it did not)
};

// Flushes the files to disk at once, each one's flushToDisk() on a thread of its own but the
// last, which the calling thread flushes, and returns when all are done. Each flush waits for
// the disk several times (the file's data, its inode, the disk's cache): flushed one after
// another, three small files cost a save three times those waits, and on a busy machine each
// wait is followed by one for a processor. Each file's outcome is its own; its commit() reports
// it. Where no thread can be made, the rest are flushed on the calling thread.
void flushTogether(const std::vector<ReplacingFile*>& files);

// Saves made one after another whose renames are made durable together: while one lives on a
// thread, the files that thread replaces are flushed to disk before their renames as always, but
// the directories that hold them are flushed once, when the outermost batch ends, instead of
// after each rename (each such flush waits for a commit of the file system's journal: a few
// milliseconds each on a busy machine). For saves whose files are read together (the lists files
// and their profile, which all carry one generation stamp): until the batch ends, a crash of the
// whole machine may bring back older names of some of them, never a file that is not whole.
class DirectorySyncBatch {
  public:
    DirectorySyncBatch();
    ~DirectorySyncBatch();
    DirectorySyncBatch(const DirectorySyncBatch&) = delete;
    DirectorySyncBatch& operator=(const DirectorySyncBatch&) = delete;
};

// Temporary files of the program's own. Whatever the program writes into a place of the
// user's (a settings or lists file, an export, a file moved to another file system) is written
// under the name ".varnick-tmp-<pid>-<n>" (the process number, "-" and a number) in the
// directory it goes to, and given its real name only when whole. The prefix is one that no
// user's file has by chance, and it is the only name ever removed as a leftover: a user's
// "budget.csv.tmp2024-12" is the user's.
inline constexpr std::string_view kTemporaryPrefix = ".varnick-tmp-";

// Creates a new file (O_EXCL) of a temporary name of this process in the directory open as
// dirFd, at dirFd's prefix + the name (AT_FDCWD with a directory path ending in "/" works
// too), with the mode (less the umask), open for writing. Returns the descriptor and sets
// name to prefix + the name; -1 with errno set when it cannot be made.
int createTemporaryFile(int dirFd, const std::string& prefix, mode_t mode, std::string& name);

// The process number in a temporary name of the program's, or -1 when entry is no such name.
long temporaryNameOwner(std::string_view entry);

// Removes from directory what saves, exports and moves of processes that have ended left
// behind (the program ended while it wrote): the regular files of this user of a temporary
// name whose process no longer runs. Those of running processes (this one included) stay, as
// does every other name.
void removeEndedTemporaries(const std::string& directory);
// The same in the directory open as dirFd (which stays open and is not moved).
void removeEndedTemporariesAt(int dirFd);

}  // namespace varnick
