// Reading the blocks of compared files: from the file where it lies, from its local copy on
// fast disk, from the group's block cache, from an archive entry's extracted copy; and keeping
// what was read for the group's next comparisons.
//
// Where a block comes from: the file itself once it is open (sequential reading is never
// interrupted), else the group's block cache, else the file's local copy on fast disk, else the
// file. While at least three files of the group remain, what was read from a slow place is kept
// for the next comparisons of the same file: in the cache while it has free nodes, else appended
// to the local copy when the scan makes local copies and the temp space allows it. One rule
// (readGroupBlock) decides this for the comparison pass and for a helper that compares a group
// ahead (read_ahead.h), which keeps no bytes of its own but the same account of the cache.
//
// On a helper thread (helper_pool.h) a read goes to the file in its own location only (never a
// local copy or an archive), counts into the helper's own counters and logs nothing; the scan's
// thread applies counts and log lines when it takes the result, where it would have read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/block_cache.h"
#include "engine/file_ring.h"

namespace varnick {

// The first read of a file fetches this much: files up to this size are read whole at once.
inline constexpr size_t kFirstChunk = 64 * 1024;

// An open file (a compared file in its own location, or its local copy) during one comparison.
// Reads go through a read-ahead buffer that grows while the file is read on sequentially, so
// that blocks of any size cost one large read per chunk; blocks are handed out as views into
// that buffer. The buffers keep their storage when the handle is closed, for the next
// comparison.
class ContentHandle {
  public:
    ContentHandle() = default;
    ContentHandle(const ContentHandle&) = delete;
    ContentHandle& operator=(const ContentHandle&) = delete;
    ~ContentHandle() { close(); }

    // Open on a descriptor, or holding a whole file's bytes (see keepWhole).
    bool isOpen() const { return fd_ >= 0 || inMemory_; }
    int fd() const { return fd_; }
    // Takes over an open descriptor; writable tells whether it was opened for writing.
    void attach(int fd, bool writable);
    // The open descriptor is the local copy of this file: while it is open the copy is in use
    // and is not deleted to make room for another.
    void holdCopyOf(int32_t file);
    // Closes the descriptor; the flags below stay.
    void close();
    // Closes the descriptor and clears the flags, ready for the next comparison.
    void reset();

    // The len bytes at offset, valid until the next read through this handle. Returns false
    // (errno set; 0 for a file that ends early) when they cannot all be read.
    bool read(int64_t offset, size_t len, std::string_view& out);
    // Reads a file of size bytes whole from its start; false when it holds more or fewer.
    bool readWhole(size_t size, std::string_view& out);
    // Reads the bytes at offset into a buffer of its own, leaving the read-ahead untouched.
    bool readApart(int64_t offset, size_t len, std::string_view& out);
    // Writes data at offset (anything cached from there on is dropped).
    bool write(int64_t offset, std::string_view data);
    // Hands the open descriptor, what was read from it and the flags over to to (closing what
    // to had); this handle is left closed.
    void handOver(ContentHandle& to);
    // Holds a whole file's size bytes, read without a descriptor of its own, as if it had
    // opened the file and read it whole (closing what it had): every later read of the file is
    // served from them, counted as readWhole's bytes would be.
    void holdWhole(std::shared_ptr<const char[]> bytes, size_t size);
    const char* wholeBytes() const { return whole_.get(); }
    // Gives to (closing what it had) the whole file's bytes this handle keeps, as if to had
    // opened the file and (asReadWhole) read it whole: to serves every later read of the file
    // from them, and counts the bytes each read would have read from the descriptor.
    void shareBytesWith(ContentHandle& to, bool asReadWhole) const;

    // What the comparison has already done with this handle.
    bool failed = false;         // an open was tried and failed
    bool openedHere = false;     // the file was opened in its own location
    bool writable = false;       // open for writing (a local copy opened for appending)
    bool writeFailed = false;    // appending failed; no further attempt in this comparison
    bool lengthChecked = false;  // the local copy's length was looked at
    int64_t countedKB = 0;       // what the local copy opened for appending counts now
    // The size of the first read from the descriptor (0: the default read-ahead); a reader that
    // wants only one block of a file sets it to the block size, and the file's length is then
    // left to a later comparison that reads more of it.
    size_t firstChunk = 0;
    // readWhole reads into memory of its own, to be shared (shareBytesWith), and closes the
    // descriptor at once: every later read of the file is served from that memory.
    bool keepWhole = false;

  private:
    void forgetCopy();
    bool readInMemory(int64_t offset, size_t len, std::string_view& out);
    // True when the read-ahead holds the len bytes at offset.
    bool inChunk(int64_t offset, size_t len) const;
    // How much the descriptor's next read for len bytes asks for (the read-ahead grows while a
    // file is read on sequentially); the one after it asks for more.
    size_t nextReadLength(size_t len);

    int fd_ = -1;
    // Without a descriptor: the whole file's bytes, shared with the handle that read them.
    // chunkStart_ and chunkLen_ then tell what a descriptor's read-ahead would hold.
    bool inMemory_ = false;
    std::shared_ptr<const char[]> whole_;
    size_t wholeSize_ = 0;
    int32_t copyOf_ = 0;
    std::vector<char> chunk_;
    std::vector<char> apart_;
    int64_t chunkStart_ = 0;
    size_t chunkLen_ = 0;
    size_t nextChunk_ = 0;
};

// The step at which a comparison reads the tail blocks (the last block-size bytes of both
// files) of files longer than this many blocks.
inline constexpr int64_t kContentTailStep = 50;

// Reads one block of a file into buffer (a view valid until the next read through the same
// handles). block < 0 asks for the tail block (the file's last block-size bytes) in the step
// -block. Takes the block from the file when it is already open, else from the block cache,
// else from its local copy, else from the file; keeps what it read in the cache or the local
// copy while remaining is above 2. Sets error when the block cannot be read.
void basCompareFileContentReadBlock(int32_t file, int64_t block, std::string_view& buffer,
                                    bool& error, ContentHandle& fileHandle,
                                    ContentHandle& copyHandle, int32_t remaining);

// What the reads of a helper thread (one reading files for the scan beside its own thread)
// counted, for the scan's own thread to add to its counters and log, in the order of its work.
struct ContentReadCounts {
    int64_t fileReads = 0;   // reads from files in their own location
    int64_t bytes = 0;       // bytes read
    bool readError = false;  // "Error reading from file" is owed for the file read
};
// While counts is set, reads on the calling thread are counted there and log nothing; nullptr
// counts them in the scan's counters again.
void basCountReadsOnThisThread(ContentReadCounts* counts);
// On the scan's thread: adds what a helper's reads counted to the scan's counters and logs the
// read error it owes for file.
void basTakeReadCounts(const ContentReadCounts& counts, int32_t file);

// On a helper about to read files whole (each of at most kFirstChunk bytes, read where it lies):
// reads up to kRingFiles of them in one request through the thread's ring (file_ring.h), for the
// reads of those files whole on this thread to take, once each, until the next call. With
// count 0 it drops what it holds.
void basPrefetchWhole(const int32_t* files, size_t count);

// True when the block reader would read the file from its own location only: no archive
// entry, no local copy. Such a file can be read on a helper thread with basReadPlainBlock while
// the group's cache and local copies are not used (remaining at most 2).
bool basReadsFromFileOnly(int32_t file);
// Reads a block of such a file exactly as basCompareFileContentReadBlock does then, on any
// thread: only the file tables' names, sizes and directories are looked at. False when it
// cannot be read (the caller marks the file unreadable).
bool basReadPlainBlock(int32_t file, int64_t block, std::string_view& out, ContentHandle& h);

// Deletes the local copy of a file (a copy of a file on slow media, or an extracted archive
// entry) and forgets it; the space it took is given back.
void basReleaseLocalCopy(int32_t file);

// The length of the block at offset of a file of size bytes: a block size, less for the last
// block, 0 past the end.
size_t basBlockLength(int64_t size, int64_t offset, int32_t bs);

// Whether the group's block cache serves and keeps a block (and, where it has no room, the
// file's local copy takes it): not a tail block, nor one past the 32 bits that cache chains and
// copy ranges count blocks in, and only while more than two of the group's files have yet to
// finish as primary.
inline bool basKeptForGroup(int64_t block, int32_t remaining) {
    return block >= 0 && block <= INT32_MAX && remaining > 2;
}

// Where a block read for a group came from.
enum class BlockSource { File, Cache, Copy };

// One rule for a block of a group's file, wherever the comparison runs: served by the cache
// while the comparison has not opened the file and the cache holds the block; else read
// elsewhere (readElsewhere(out, source): the file, its copy, its archive entry); and, while the
// group keeps blocks (basKeptForGroup), a block read elsewhere is offered to the cache, which
// takes it by the cache's own rule (block_cache.h: the next block of the file's chain, while a
// node is free) or leaves it to the local copy.
// Cache: bool serve(file, block, out) (counts a cache read when it serves); void keep(file,
// block, data, source).
template <class Cache, class ReadElsewhere>
bool readGroupBlock(int32_t file, int64_t block, int32_t remaining, bool fileOpen, Cache& cache,
                    ReadElsewhere readElsewhere, std::string_view& out) {
    const bool kept = basKeptForGroup(block, remaining);
    if (!fileOpen && kept && cache.serve(file, block, out)) return true;
    BlockSource source = BlockSource::File;
    if (!readElsewhere(out, source)) return false;
    if (kept) cache.keep(file, block, out, source);
    return true;
}

// The file's bytes read ahead, offered to the reader before it opens a file on the scan's
// thread: takeWhole(file, h) gives h the file read whole (a read of the whole file),
// takeOpen(file, h) the file's bytes standing for the open file; false when not read ahead.
// Set while a read-ahead lasts (read_ahead.cpp); nullptr: none.
struct ReadAheadSource {
    bool (*takeWhole)(int32_t file, ContentHandle& h) = nullptr;
    bool (*takeOpen)(int32_t file, ContentHandle& h) = nullptr;
};
void basSetReadAheadSource(const ReadAheadSource* source);

// Forgets which archive entries' copies the reader keeps for later comparisons (the pass ends).
void basForgetKeptEntries();

}  // namespace varnick
