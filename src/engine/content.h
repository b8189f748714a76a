// Content comparison of two files, block by block.
#pragma once

#include <cstdint>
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

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Takes over an open descriptor; writable tells whether it was opened for writing.
    void attach(int fd, bool writable);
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

    // What the comparison has already done with this handle.
    bool failed = false;         // an open was tried and failed
    bool openedHere = false;     // the file was opened in its own location
    bool writable = false;       // open for writing (a local copy opened for appending)
    bool writeFailed = false;    // appending failed; no further attempt in this comparison
    bool lengthChecked = false;  // the local copy's length was looked at
    int32_t copyOf = 0;          // the file whose local copy is open here (0: none)
    int64_t countedKB = 0;       // what the local copy opened for appending counts now
    // The size of the first read from the descriptor (0: the default read-ahead); a reader that
    // wants only one block of a file sets it to the block size, and the file's length is then
    // left to a later comparison that reads more of it.
    size_t firstChunk = 0;

  private:
    int fd_ = -1;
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

// Comparisons of many files of one group. A pair comparison reads its files in steps: step b
// reads block b, except that a file of more than 50 blocks has its tail block (its last
// block-size bytes) read at step 50 and block b - 1 at every later step.

// The number of steps of a file of size bytes.
int64_t basContentSteps(int64_t size, int32_t bs);
// The block read at a step of a file of steps steps (negative: the tail block, as the block
// reader takes it).
int64_t basContentStepBlock(int64_t step, int64_t steps);
// The steps that decide whether two files of size bytes match at the percentage: the pair
// matches exactly when these first steps are all equal (every step for 100).
int64_t basContentDecidingSteps(int64_t size, int32_t bs, int32_t percent);

// A 128-bit fingerprint (XXH3) of some steps of a file.
struct ContentFingerprint {
    uint64_t low = 0;
    uint64_t high = 0;
    bool operator==(const ContentFingerprint&) const = default;
    auto operator<=>(const ContentFingerprint&) const = default;
};
// How a fingerprint reads its file: one block of it and no more; steps of a file opened
// afresh; more steps of the file the last fingerprint read (kept open for them).
enum class FingerprintRead { OneBlock, Steps, MoreSteps };
// The fingerprint of steps fromStep..toStep - 1 of a file, read through the block reader. False
// (the file marked unreadable) when the file cannot be read.
bool basContentFingerprint(int32_t file, int64_t fromStep, int64_t toStep, FingerprintRead how,
                           ContentFingerprint& out, int32_t remaining);
// Compares the first steps steps of primary with those of each of others byte for byte, the
// primary read once for up to 32 others (for one at a time when archive entries take part, whose
// copies the temp space must hold side by side; once for all when its deciding bytes fit in
// 4 MiB);
// equal[k] is set when others[k] is equal. A file that cannot be read is marked unreadable; false
// when that is the primary (nothing is equal then).
bool basCompareContentWithMany(int32_t primary, const std::vector<int32_t>& others, int64_t steps,
                               std::vector<char>& equal, int32_t remaining);

// True when the last fingerprint that failed could not extract an archive entry for lack of temp
// space: the entry itself may be readable once space is free.
bool basContentNoTempSpace();

// Deletes the local copy of a file (a copy of a file on slow media, or an extracted archive
// entry) and forgets it; the space it took is given back.
void basReleaseLocalCopy(int32_t file);

// Opens a file for reading; its descriptor, or -1 when it cannot be opened.
int basCompareFileContentOpenFile(const std::string& path);

// Closes the directory descriptors the comparison keeps for opening files and forgets which
// archive entries' copies may be deleted to make room; called when a comparison pass ends.
void basReleaseDirHandles();

// Back to the state of a fresh program: no handles open, an empty block cache.
void basResetContentState();

}  // namespace varnick
