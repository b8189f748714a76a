// What the walk reads of one directory, on its own thread or on a reader's: the listing, each
// entry with its kind and, where the walk will use it, its status; and the rules by which a
// sub-directory is passed over before any table is looked at. Nothing here touches a table, the
// log or a setting: the walk (walk.cpp) and its readers (walk_readers.h) call it alike.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "engine/file_id_set.h"

namespace varnick::walking {

FileId fileIdOf(const struct stat& st);

// True when the extension passes the filter slots[0..count): slots are read in order up to the
// first empty one; "*" lets every file pass. Slots are in upper case; the extension in any.
bool extensionInFilter(const std::string* slots, size_t count, const std::string& extension);

// What decides, before any table is looked at, whether the walk needs an entry's status. Fixed
// for one walk, and copied so that reader threads never read the settings.
struct EntryFilter {
    bool takeHidden = false;
    bool processZip = false;
    std::vector<std::string> extensions;  // the extension filter's slots

    bool passes(const std::string& extension) const {
        return extensionInFilter(extensions.data(), extensions.size(), extension);
    }
};

enum class EntryKind : uint8_t {
    Skipped,  // ".", "..", a hidden name not taken, a link, FIFO, socket or device
    Other,    // of no listed type, found so only through its status
    Directory,
    File,
};

// Where an entry's status comes from.
enum class StatFrom : uint8_t {
    None,     // not read
    Listing,  // read to learn its type: the entry is of that type
    Fresh,    // read for its values: the entry may have changed type since it was listed
    Failed,   // could not be read (it vanished)
};

// One entry of a directory listing with what the walk needs of it.
struct ListedEntry {
    EntryKind kind = EntryKind::Skipped;
    StatFrom from = StatFrom::None;
    bool typeUnknown = false;  // the listing gave no type and the status could not be read
    bool archive = false;      // a ZIP file while archives are listed
    bool passes = false;       // a file whose extension passes the filter
    std::string name;          // empty for a skipped entry
    struct stat st {};
};

// Reads one listed entry of the directory dirFd: its kind, and its status where the walk uses
// it (a directory, an archive, a file whose extension passes the filter).
void readEntry(int dirFd, const char* name, unsigned char type, const EntryFilter& filter,
               ListedEntry& e);

enum class ChildStat { Known, Unknown, Replaced };
// The status of a listed child as the entry holds it. Replaced when the entry is no longer of
// the listed type (changed since listing); Unknown when it could not be read (it vanished).
ChildStat childStat(const ListedEntry& e, mode_t type);

// A directory read by a reader: its descriptor and its listing, published entry by entry as
// the reader reads them, so that the walk can take the entries while the rest is still read (as
// a walk without readers takes each entry as it reads it).
//
// The reader owns fd while it reads; the entries 0..ready() - 1 are the walk's to read at any
// time, through a cursor, and once complete() they all are. Entries lie in chunks that never
// move or grow beyond what they were made for, linked one after another: the walk reads what is
// published while the reader appends.
class Listing {
  public:
    UniqueFd fd;
    bool readFailed = false;  // the listing broke off with an error after its entries
    size_t directories = 0;   // entries of kind Directory (the reader's, or once complete)
    // Read whole, its descriptor closed by its reader: no entry needs it (no sub-directory) and
    // the walk knows the directory's identity. Set under the readers' lock with the request's
    // end, before the walk takes the listing.
    bool descriptorClosed = false;

    Listing() = default;
    ~Listing() { clear(); }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    // The reader's side: a new entry at the end (published later); fd is set, entries follow;
    // the entries so far are published; no more will come.
    ListedEntry& append();
    // Sequentially consistent, as are the loads below and the walk's mark that it waits: either
    // the walk sees what was published, or the reader sees the walk waiting and wakes it.
    void markOpen() { open_.store(true); }
    void publish() { ready_.store(count_); }
    void end() {
        publish();
        complete_.store(true);
    }
    size_t size() const { return count_; }  // the reader's, or once complete

    // The walk's side: fd may be used (it is not closed meanwhile), the entries it may read, and
    // whether no more will come.
    bool isOpen() const { return open_.load(); }
    size_t ready() const { return ready_.load(); }
    bool complete() const { return complete_.load(); }

    // The entries in order, from the first: next() may be called once for each entry published.
    class Cursor {
      public:
        explicit Cursor(const Listing& listing) : listing_(listing) {}
        const ListedEntry& next();

      private:
        const Listing& listing_;
        const void* chunk_ = nullptr;
        size_t at_ = 0;
    };
    Cursor begin() const { return Cursor(*this); }

    void clear();

  private:
    struct Chunk;
    std::atomic<Chunk*> first_{nullptr};
    Chunk* last_ = nullptr;
    size_t count_ = 0;
    std::atomic<bool> open_{false};
    std::atomic<size_t> ready_{0};
    std::atomic<bool> complete_{false};
};

// Opens the directory name below parentFd (never through a link) into out.fd and reads its
// listing with readEntry, publishing the open descriptor and then the entries as it goes;
// afterPublish() runs after each publication (the reader wakes a walk that waits for them).
// False when it cannot be opened. The caller ends the listing (Listing::end) either way.
template <class AfterPublish>
bool readListing(int parentFd, const char* name, const EntryFilter& filter, Listing& out,
                 AfterPublish afterPublish);

bool isSystemDirectoryName(const char* name);

// An exclude entry: a directory passed over by its path.
struct ExcludeRule {
    std::string dir;       // without a "/" at its end
    bool recurse = false;  // the directory and every one below it, else the directory alone
};

// The exclude rules reduced, for the children of one directory, to tests on the child's name.
// A child's path is the parent's path, "/" and its name. A rule with sub-directories whose
// directory contains the parent (basDirContainsPath) holds for every child; otherwise a rule
// holds for a child exactly when its directory is the child's path, since a name holds no "/".
class ChildExcluder {
  public:
    void build(const std::string& parent, const std::string& prefix,
               const std::vector<ExcludeRule>& rules);
    bool excludes(std::string_view name) const {
        if (all_) return true;
        for (const std::string_view rest : names_)
            if (name == rest) return true;
        return false;
    }

  private:
    bool all_ = false;
    std::vector<std::string_view> names_;
};

// The rules by which the walk passes over a sub-directory by its name or identity, before any
// table is looked at: the walk applies them, and readers apply them to the sub-directories they
// request (mount points are left to the walk).
struct EnterRules {
    std::vector<ExcludeRule> excludes;
    FileId tempDir;
    bool tempDirKnown = false;

    // Builds excluder for the children of the directory path (prefix: path ending in "/").
    void buildExcluder(const std::string& path, const std::string& prefix,
                       ChildExcluder& excluder) const {
        if (!excludes.empty()) excluder.build(path, prefix, excludes);
    }
    // True for a system directory's name or an excluded child (excluder built for its parent).
    bool passesOverName(const char* name, const ChildExcluder& excluder) const {
        return isSystemDirectoryName(name) || (!excludes.empty() && excluder.excludes(name));
    }
    bool isTempDir(const FileId& id) const { return tempDirKnown && id == tempDir; }
};

// ---- Template definitions ---------------------------------------------------------------------

// The entries between two publications: a walk that waits gets them in batches, and the
// reader's atomic store and wake-up are paid once per batch.
inline constexpr size_t kPublishEvery = 16;

int openListedDirectory(int parentFd, const char* name);
// One call of getdents64 into buffer; its length, 0 at the end, -1 on an error.
long readDirectoryEntries(int fd, std::vector<char>& buffer);
// The name and type of the entry at byte at of a buffer filled by readDirectoryEntries, and the
// offset of the next one.
const char* directoryEntryAt(const std::vector<char>& buffer, size_t& at, unsigned char& type);

template <class AfterPublish>
bool readListing(int parentFd, const char* name, const EntryFilter& filter, Listing& out,
                 AfterPublish afterPublish) {
    const int fd = openListedDirectory(parentFd, name);
    if (fd < 0) return false;
    out.fd.reset(fd);
    out.markOpen();
    afterPublish();
    thread_local std::vector<char> buffer(64 * 1024);
    for (;;) {
        const long n = readDirectoryEntries(fd, buffer);
        if (n < 0) {
            out.readFailed = true;
            break;
        }
        if (n == 0) break;
        for (size_t at = 0; at < static_cast<size_t>(n);) {
            unsigned char type = 0;
            const char* entry = directoryEntryAt(buffer, at, type);
            ListedEntry& e = out.append();
            readEntry(fd, entry, type, filter, e);
            if (e.kind == EntryKind::Directory) ++out.directories;
            if (out.size() % kPublishEvery == 0) {
                out.publish();
                afterPublish();
            }
        }
    }
    return true;
}

}  // namespace varnick::walking
