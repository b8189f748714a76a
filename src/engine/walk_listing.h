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
    bool typeUnknown = false;      // the listing gave no type and the status could not be read
    bool archive = false;          // a ZIP file while archives are listed
    bool passes = false;           // a file whose extension passes the filter
    unsigned char listedType = 0;  // the type the listing gave (DT_...)
    std::string name;
    struct stat st {};
};

// Reads one listed entry of the directory dirFd: its kind, and its status where the walk uses
// it (a directory, an archive, a file whose extension passes the filter).
void readEntry(int dirFd, const char* name, unsigned char type, const EntryFilter& filter,
               ListedEntry& e);
// The same for an entry that holds the name and the type the listing gave, and nothing else.
void readListedEntry(int dirFd, const EntryFilter& filter, ListedEntry& e);

enum class ChildStat { Known, Unknown, Replaced };
// The status of a listed child as the entry holds it. Replaced when the entry is no longer of
// the listed type (changed since listing); Unknown when it could not be read (it vanished).
ChildStat childStat(const ListedEntry& e, mode_t type);

// A directory read by a reader: its descriptor and its listing, published as the reader lists
// it, so that the walk can take the entries while the rest is still read (as a walk without
// readers takes each entry as it reads it).
//
// The reader owns fd while it reads. It publishes the entries of each part of the listing by
// name and type, and then reads their status (readListedEntry), from the last to the first; a
// walk that takes them meanwhile reads the status of the first ones itself (Cursor::nextRead),
// instead of waiting for the reader. Each entry's status is read once, by whoever claims it
// first. The entries 0..ready() - 1 are the walk's to take at any time, through a cursor, and
// once complete() they all are. Entries lie in chunks that never move or grow beyond what they
// were made for, linked one after another: the walk reads what is published while the reader
// appends.
class Listing {
  public:
    UniqueFd fd;
    bool readFailed = false;  // the listing broke off with an error after its entries
    // Entries of kind Directory whose status the reader read: every one in a listing the walk
    // did not take while it was read.
    size_t directories = 0;
    // Read whole, its descriptor closed by its reader: no entry needs it (no sub-directory) and
    // the walk knows the directory's identity. Set under the readers' lock with the request's
    // end, before the walk takes the listing.
    bool descriptorClosed = false;

    Listing() = default;
    ~Listing() { clear(); }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    // An entry as the reader appends it, and the claim on reading its status.
    struct Appended {
        ListedEntry* entry;
        std::atomic<uint8_t>* state;
    };

    // The reader's side: a new entry at the end, with the name and type listed (published
    // later); fd is set, entries follow; the entries so far are published; no more will come.
    Appended append(const char* name, unsigned char type);
    // Reads the status of the entry unless the walk has claimed it; true when it did.
    static bool readIfUnclaimed(int dirFd, const EntryFilter& filter, const Appended& a);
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

    // The entries in order, from the first: next() or nextRead() may be called once for each
    // entry published. next() only once the listing is complete and its reader read it alone.
    class Cursor {
      public:
        explicit Cursor(const Listing& listing) : listing_(listing) {}
        const ListedEntry& next();
        // The next entry with its status: read here (through dirFd, the directory's descriptor)
        // when the reader has not claimed it; when the reader is reading it, waited for a
        // moment, then read into own.
        const ListedEntry& nextRead(int dirFd, const EntryFilter& filter, ListedEntry& own);

      private:
        const Listing& listing_;
        const void* chunk_ = nullptr;
        size_t at_ = 0;
        size_t step();  // to the next entry: its place in its chunk
    };
    Cursor begin() const { return Cursor(*this); }

    void clear();

    struct Chunk;

  private:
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

// Frees the chunks that ended listings left for the next ones (walk_listing.cpp), once no
// listing is alive: at the end of a walk.
void releaseListingChunks();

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
    thread_local std::vector<Listing::Appended> part;
    for (;;) {
        const long n = readDirectoryEntries(fd, buffer);
        if (n < 0) {
            out.readFailed = true;
            break;
        }
        if (n == 0) break;
        part.clear();
        for (size_t at = 0; at < static_cast<size_t>(n);) {
            unsigned char type = 0;
            const char* entry = directoryEntryAt(buffer, at, type);
            part.push_back(out.append(entry, type));
        }
        out.publish();
        afterPublish();
        // From the last entry, so that a walk taking the first ones meanwhile meets this reader
        // only once.
        for (auto a = part.rbegin(); a != part.rend(); ++a) {
            if (Listing::readIfUnclaimed(fd, filter, *a) && a->entry->kind == EntryKind::Directory)
                ++out.directories;
        }
    }
    return true;
}

}  // namespace varnick::walking
