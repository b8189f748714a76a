#include "engine/walk_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "common/helpers.h"
#include "common/paths.h"
#include "engine/spin_wait.h"

namespace varnick::walking {

namespace {

char upperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool statAt(int dirFd, const char* name, struct stat& st) {
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

FileId fileIdOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool extensionInFilter(const std::string* slots, size_t count, const std::string& extension) {
    for (size_t i = 0; i < count; ++i) {
        const std::string& slot = slots[i];
        if (slot.empty()) return false;
        if (slot == "*") return true;
        if (slot.size() == extension.size()) {
            size_t j = 0;
            while (j < slot.size() && slot[j] == upperChar(extension[j])) ++j;
            if (j == slot.size()) return true;
        }
    }
    return false;
}

void readEntry(int dirFd, const char* name, unsigned char type, const EntryFilter& filter,
               ListedEntry& e) {
    // Cleared to a new entry's values, but the name keeps its memory from one entry to the next.
    std::string kept = std::move(e.name);
    e = ListedEntry{};
    e.name = std::move(kept);
    e.name.assign(name);
    e.listedType = type;
    readListedEntry(dirFd, filter, e);
}

void readListedEntry(int dirFd, const EntryFilter& filter, ListedEntry& e) {
    const char* const name = e.name.c_str();
    unsigned char type = e.listedType;
    const bool skipped =
        (name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0') || !filter.takeHidden)) ||
        // Links, FIFOs, sockets and devices are not part of the listing.
        (type != DT_REG && type != DT_DIR && type != DT_UNKNOWN);
    if (skipped) return;
    if (type == DT_UNKNOWN) {
        if (statAt(dirFd, name, e.st)) {
            e.from = StatFrom::Listing;
            if (S_ISDIR(e.st.st_mode)) {
                type = DT_DIR;
            } else if (S_ISREG(e.st.st_mode)) {
                type = DT_REG;
            } else {
                e.kind = EntryKind::Other;
                return;
            }
        } else {
            // Without its attributes the entry is taken as a file.
            e.typeUnknown = true;
            type = DT_REG;
        }
    }
    const auto fresh = [&] {
        e.from = statAt(dirFd, name, e.st) ? StatFrom::Fresh : StatFrom::Failed;
    };
    if (type == DT_DIR) {
        e.kind = EntryKind::Directory;
        if (e.from == StatFrom::None) fresh();
        return;
    }
    e.kind = EntryKind::File;
    const std::string extension = fileTypeOf(e.name);
    e.archive = filter.processZip && extension == "ZIP";
    if (e.archive) {
        if (e.from != StatFrom::Listing) fresh();
        return;
    }
    e.passes = filter.passes(extension);
    // A file whose length cannot be read is passed over without a word.
    if (e.passes && !e.typeUnknown && e.from == StatFrom::None) fresh();
}

ChildStat childStat(const ListedEntry& e, mode_t type) {
    switch (e.from) {
        case StatFrom::Listing:
            return ChildStat::Known;
        case StatFrom::Fresh:
            return (e.st.st_mode & S_IFMT) == type ? ChildStat::Known : ChildStat::Replaced;
        default:
            return ChildStat::Unknown;
    }
}

int openListedDirectory(int parentFd, const char* name) {
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

long readDirectoryEntries(int fd, std::vector<char>& buffer) {
    return static_cast<long>(::getdents64(fd, buffer.data(), buffer.size()));
}

const char* directoryEntryAt(const std::vector<char>& buffer, size_t& at, unsigned char& type) {
    const auto* d = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
    at += d->d_reclen;
    type = d->d_type;
    return d->d_name;
}

// A chunk of a listing's entries: made with room for a number of entries that it never exceeds,
// so that entries already in it never move; the next one is linked once this one is full.
struct Listing::Chunk {
    explicit Chunk(size_t room) : states(new std::atomic<uint8_t>[room]()) {
        entries.reserve(room);
    }
    std::vector<ListedEntry> entries;
    // Each entry's claim: whether its status is to be read, being read, or read.
    std::unique_ptr<std::atomic<uint8_t>[]> states;
    std::atomic<Chunk*> next{nullptr};
};

namespace {

// The room of a listing's chunks: small directories, the most common, take a small one; large
// ones grow to larger chunks.
constexpr size_t kFirstChunkRoom = 32;
constexpr size_t kLargestChunkRoom = 1024;

// First chunks of listings given up, for the next listings to use again. A reader makes a
// listing and the walk's thread ends it, so the allocator would hand each chunk (several KiB) to
// one thread and get it back from another, through its slow paths: 8% of a walk's
// processor time in trees of many small directories. Bounded: the listings alive at once are
// the walk's requests and the directories it is in. Its lock on a cache line of its own
// (kCacheLine).
class alignas(kCacheLine) ChunkShelf {
  public:
    using Chunk = Listing::Chunk;
    static constexpr size_t kMost = 128;

    ~ChunkShelf() { release(); }

    Chunk* take() {
        Chunk* c = nullptr;
        {
            const std::lock_guard<SpinLock> lock(lock_);
            if (!chunks_.empty()) {
                c = chunks_.back();
                chunks_.pop_back();
            }
        }
        return c != nullptr ? c : new Chunk(kFirstChunkRoom);
    }

    void give(Chunk* c) {
        // A chunk's room is its entries' capacity, which clearing them keeps.
        if (c->entries.capacity() == kFirstChunkRoom) {
            c->entries.clear();
            for (size_t k = 0; k < kFirstChunkRoom; ++k)
                c->states[k].store(0, std::memory_order_relaxed);
            c->next.store(nullptr, std::memory_order_relaxed);
            const std::lock_guard<SpinLock> lock(lock_);
            if (chunks_.size() < kMost) {
                // Room reserved when the shelf was first used: pushing never allocates.
                if (chunks_.capacity() < kMost) chunks_.reserve(kMost);
                chunks_.push_back(c);
                return;
            }
        }
        delete c;
    }

    void release() {
        std::vector<Chunk*> chunks;
        {
            const std::lock_guard<SpinLock> lock(lock_);
            chunks.swap(chunks_);
        }
        for (Chunk* c : chunks) delete c;
    }

  private:
    SpinLock lock_;
    std::vector<Chunk*> chunks_;
};

ChunkShelf gChunkShelf;

// How long the walk waits for an entry the reader reads.
constexpr std::chrono::microseconds kReadingWait{20};

// An entry's claim.
constexpr uint8_t kToRead = 0;
constexpr uint8_t kReading = 1;
constexpr uint8_t kRead = 2;

// Claims the entry for this thread; false when another thread has.
bool claim(std::atomic<uint8_t>& state) {
    uint8_t expected = kToRead;
    return state.load(std::memory_order_relaxed) == kToRead &&
           state.compare_exchange_strong(expected, kReading, std::memory_order_acquire);
}

}  // namespace

bool Listing::readIfUnclaimed(int dirFd, const EntryFilter& filter, const Appended& a) {
    if (!claim(*a.state)) return false;
    readListedEntry(dirFd, filter, *a.entry);
    a.state->store(kRead, std::memory_order_release);
    return true;
}

Listing::Appended Listing::append(const char* name, unsigned char type) {
    if (last_ == nullptr || last_->entries.size() == last_->entries.capacity()) {
        const size_t room = last_ == nullptr
                                ? kFirstChunkRoom
                                : std::min(last_->entries.capacity() * 4, kLargestChunkRoom);
        auto* chunk = last_ == nullptr ? gChunkShelf.take() : new Chunk(room);
        if (last_ == nullptr) {
            first_.store(chunk, std::memory_order_release);
        } else {
            last_->next.store(chunk, std::memory_order_release);
        }
        last_ = chunk;
    }
    ++count_;
    std::atomic<uint8_t>* const state = &last_->states[last_->entries.size()];
    ListedEntry& e = last_->entries.emplace_back();
    e.name = name;
    e.listedType = type;
    return {&e, state};
}

size_t Listing::Cursor::step() {
    const auto* chunk = static_cast<const Chunk*>(chunk_);
    if (chunk == nullptr || at_ == chunk->entries.capacity()) {
        chunk = chunk == nullptr ? listing_.first_.load(std::memory_order_acquire)
                                 : chunk->next.load(std::memory_order_acquire);
        chunk_ = chunk;
        at_ = 0;
    }
    return at_++;
}

const ListedEntry& Listing::Cursor::next() {
    const size_t at = step();
    return static_cast<const Chunk*>(chunk_)->entries.data()[at];
}

const ListedEntry& Listing::Cursor::nextRead(int dirFd, const EntryFilter& filter,
                                             ListedEntry& own) {
    const size_t at = step();
    // The entries the walk claims are its to write; the listing is the walk's, handed over as
    // a whole or entry by entry.
    auto* chunk = const_cast<Chunk*>(static_cast<const Chunk*>(chunk_));
    ListedEntry& e = chunk->entries.data()[at];
    std::atomic<uint8_t>& state = chunk->states[at];
    if (state.load(std::memory_order_acquire) == kRead) return e;
    if (readIfUnclaimed(dirFd, filter, {&e, &state})) return e;
    // The reader reads it: a status takes microseconds, unless the reader lost its processor;
    // then the walk reads the entry itself rather than wait for it.
    if (spinUntil([&] { return state.load(std::memory_order_acquire) == kRead; }, kReadingWait,
                  Yields::Never))
        return e;
    readEntry(dirFd, e.name.c_str(), e.listedType, filter, own);
    return own;
}

void Listing::clear() {
    fd.reset();
    directories = 0;
    descriptorClosed = false;
    for (Chunk* c = first_.load(std::memory_order_relaxed); c != nullptr;) {
        Chunk* next = c->next.load(std::memory_order_relaxed);
        gChunkShelf.give(c);
        c = next;
    }
    first_.store(nullptr, std::memory_order_relaxed);
    last_ = nullptr;
    count_ = 0;
}

void releaseListingChunks() {
    gChunkShelf.release();
}

bool isSystemDirectoryName(const char* name) {
    return strcasecmp(name, "system volume information") == 0 || strcasecmp(name, "Recycled") == 0;
}

void ChildExcluder::build(const std::string& parent, const std::string& prefix,
                          const std::vector<ExcludeRule>& rules) {
    all_ = false;
    names_.clear();
    for (const ExcludeRule& r : rules) {
        if (r.recurse && basDirContainsPath(r.dir, parent)) {
            all_ = true;
            return;
        }
        if (r.dir.size() > prefix.size() && r.dir.compare(0, prefix.size(), prefix) == 0 &&
            r.dir.find('/', prefix.size()) == std::string::npos)
            names_.push_back(std::string_view(r.dir).substr(prefix.size()));
    }
}

}  // namespace varnick::walking
