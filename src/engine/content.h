// Content comparison of two files, block by block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varnick {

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

// The share (0..100) of file1 found equal to file2. remaining: the group's files not yet
// finished as primary (the cache and new local copies are used only while it is above 2).
int16_t basCompareFileContent(int32_t file1, int32_t file2, int32_t& remaining);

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

// True when the block reader would read the file from its own location only: no archive
// entry, no local copy. Such a file can be read on a helper thread with basReadPlainBlock while
// the group's cache and local copies are not used (remaining at most 2).
bool basReadsFromFileOnly(int32_t file);
// Reads a block of such a file exactly as basCompareFileContentReadBlock does then, on any
// thread: only the file tables' names, sizes and directories are looked at. False when it
// cannot be read (the caller marks the file unreadable).
bool basReadPlainBlock(int32_t file, int64_t block, std::string_view& out, ContentHandle& h);

// Read-ahead for the comparison pass. Helper threads work, in position order, on the groups
// from the one in hand on: a group of two is compared whole, as the pass would compare the pair;
// of a larger group the files of at most 64 KiB are read whole into memory (and closed). A group
// of 16 files or more is taken only when all its files are read so (and fit); else the
// read-ahead stops before it, since such a group hands out its own reading. The pass then takes
// the pair's result, or serves every read it makes of a file read ahead from those bytes (the
// whole read of its content class, of the confirmation of its class, the reads of a pair
// comparison), instead of doing that work itself; everything else about it (checks, status
// lines, counts, log lines, unreadable marks) is as if the pass had done it then, each read
// counted as the read it stands for. Unused work is dropped, uncounted. The size pass calls
// basReadAheadFrom as it begins a group; basEndReadAhead drops what was not taken (before the
// helpers do other work, and at the end of the pass).
void basReadAheadFrom(int32_t group);
void basEndReadAhead();
// Groups up to this many files are compared pair by pair; larger ones through content classes.
inline constexpr int32_t kFewMembers = 4;
// A group of three or four files (of one size, each read where it lies, each too large to be
// read whole ahead) that is not the first of a read-ahead is compared ahead whole on a helper:
// the pass's loop over its primaries and free secondaries, with a cache that serves (reading
// them again) the blocks the pass's cache would serve. The pass, beginning such a group at its first primary
// with no pair excluded, calls basUseGroupAhead(first): basCompareFileContent then takes each
// comparison's result, status lines and counts (cache reads included) in the pass's order.
// False (and the pass compares the group itself) when the group was not compared ahead; 0 ends
// the use of the last group.
bool basUseGroupAhead(int32_t first);
// True when file is read ahead (or being read): the pass's reads of it are served from memory.
bool basReadAheadHolds(int32_t file);

// Deletes the local copy of a file (a copy of a file on slow media, or an extracted archive
// entry) and forgets it; the space it took is given back.
void basReleaseLocalCopy(int32_t file);

// Opens a file for reading; its descriptor, or -1 when it cannot be opened.
int basCompareFileContentOpenFile(const std::string& path);

// The step at which a comparison reads the tail blocks (the last block-size bytes of both
// files) of files longer than this many blocks.
inline constexpr int64_t kContentTailStep = 50;

// Writes the status line of a long read of file at a step, as a pair comparison does (now and
// then, letting pending window events run).
void basShowContentStepStatus(int32_t file, int64_t step, int32_t bs, int64_t size);

// Closes the directory descriptors the comparison keeps for opening files and forgets which
// archive entries' copies may be deleted to make room; called when a comparison pass ends.
void basReleaseDirHandles();

// Back to the state of a fresh program: no handles open, an empty block cache.
void basResetContentState();

}  // namespace varnick
