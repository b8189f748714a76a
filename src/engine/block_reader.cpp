#include "engine/block_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "common/open_path.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/block_cache.h"
#include "engine/dir_handles.h"
#include "engine/scan_values.h"
#include "engine/zip.h"
#include "store/log.h"
#include "store/temp_files.h"

namespace varnick {

namespace {

constexpr TrapStyle kMain = TrapStyle::ModMain;

// The first read of a file fetches kFirstChunk; every further read of the same file four times
// as much, up to the largest chunk. Pairs that differ early stay cheap, equal pairs are read in
// large pieces. The largest chunk is kept small enough that the chunks of both files of a pair
// stay in a core's cache while their blocks are compared: with larger chunks every block was
// compared from main memory right after the kernel had copied it there, which cost more than
// the extra reads save.
constexpr size_t kLargestChunk = 256 * 1024;

// Set on a helper thread that reads for the scan: its reads are counted there, and a read error
// is noted there for the scan's own thread to log, in order.
thread_local ContentReadCounts* tCounts = nullptr;

void countBytes(ssize_t n) {
    if (tCounts != nullptr) {
        tCounts->bytes += n;
    } else {
        gContentBytesRead += n;
    }
}

void countFileRead() {
    if (tCounts != nullptr) {
        ++tCounts->fileReads;
    } else {
        ++gRemoteFileReads;
    }
}

std::string filePath(int32_t file) {
    return basGetFilePathFromFilenum(file);
}

void logReadError(int32_t file) {
    if (tCounts != nullptr) {
        tCounts->readError = true;
    } else {
        basLogMsg("Error reading from file " + filePath(file));
    }
}

// The read-ahead's bytes, while one lasts.
const ReadAheadSource* gReadAhead = nullptr;

}  // namespace

size_t basBlockLength(int64_t size, int64_t offset, int32_t bs) {
    const int64_t rest = size - offset;
    return rest <= 0 ? 0 : static_cast<size_t>(std::min<int64_t>(rest, bs));
}

namespace {

bool hasCopy(int32_t file) {
    return !gFileLocalCopies[file].empty() && gFileLocalCopyBlocks(1, file) != -1;
}

// Opens the file in its own location into h for readFromFile; false (h failed, the error
// logged) when it cannot be opened or is no longer the regular file of the recorded length.
bool openToRead(int32_t file, bool tail, size_t len, ContentHandle& h) {
    const int64_t size = gFileSizes[file];
    const int fd = basOpenComparedFile(file, tCounts != nullptr);
    struct stat st {};
    // A reader of one block of a longer file (a first look that decides no match) leaves the
    // length to be checked when the file is compared: a directory, pipe or device fails the
    // read, and a shorter file ends before the block does.
    const bool lookOnly = h.firstChunk != 0 && !tail && len < static_cast<size_t>(size);
    if (fd < 0 ||
        (!lookOnly && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != size))) {
        if (fd >= 0) ::close(fd);
        h.failed = true;
        logReadError(file);
        return false;
    }
    // A file that one read takes whole gains nothing from read-ahead advice.
    if (size > static_cast<int64_t>(kFirstChunk)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    h.attach(fd, false);
    h.openedHere = true;
    return true;
}

enum class RingWhole { NotTried, Read, Failed };

// The files a helper read through its ring for the items it took together (basPrefetchWhole),
// each taken once by the read of that file whole.
struct Prefetched {
    int32_t file = 0;
    RingRead read;
};
thread_local std::vector<Prefetched> tPrefetched;

// A helper's read of a whole file through its thread's ring, counted as the open and the read
// of ContentHandle::readWhole: one byte more than the file should hold is asked for, and getting
// exactly the recorded length tells that it is still the file the walk listed. NotTried: the
// caller opens the file itself.
RingWhole readWholeOnRing(int32_t file, ContentHandle& h, std::string_view& out) {
    const auto size = static_cast<size_t>(gFileSizes[file]);
    RingRead r;
    const auto ahead = std::find_if(tPrefetched.begin(), tPrefetched.end(),
                                    [&](const Prefetched& p) { return p.file == file; });
    if (ahead != tPrefetched.end()) {
        r = std::move(ahead->read);
        tPrefetched.erase(ahead);
    } else {
        const size_t want = size + 1;
        basRingReadComparedFiles(&file, &want, 1, &r);
    }
    if (!r.done) return RingWhole::NotTried;
    if (r.openError != 0) return RingWhole::Failed;
    h.openedHere = true;
    countFileRead();
    if (r.got > 0) countBytes(r.got);
    if (r.got != static_cast<ssize_t>(size)) return RingWhole::Failed;
    h.holdWhole(std::move(r.bytes), size);
    out = std::string_view(h.wholeBytes(), size);
    return RingWhole::Read;
}

}  // namespace

void basPrefetchWhole(const int32_t* files, size_t count) {
    tPrefetched.clear();
    count = std::min(count, kRingFiles);
    if (count == 0) return;
    size_t wants[kRingFiles];
    for (size_t k = 0; k < count; ++k) wants[k] = static_cast<size_t>(gFileSizes[files[k]]) + 1;
    RingRead read[kRingFiles];
    basRingReadComparedFiles(files, wants, count, read);
    for (size_t k = 0; k < count; ++k) {
        if (read[k].done) tPrefetched.push_back({files[k], std::move(read[k])});
    }
}

namespace {

// Reads a block of the file in its own location, opening the file at its first use. The file
// must still have the length the walk recorded: anything else means it changed since and its
// content cannot be trusted.
bool readFromFile(int32_t file, bool tail, int64_t offset, size_t len, int32_t bs, ContentHandle& h,
                  std::string_view& out) {
    const int64_t size = gFileSizes[file];
    if (!h.isOpen() && !h.failed && !tail && offset == 0 &&
        (static_cast<int64_t>(len) == size ||
         (h.firstChunk == 0 && size <= static_cast<int64_t>(kFirstChunk)))) {
        // The block is the whole file, or the file fits in the first read anyway: one read
        // that must end exactly at the recorded length tells that it is still the file the
        // walk listed (a directory, pipe or device fails the read), without asking for its
        // status. Later blocks come from that read.
        // The bytes read ahead are the whole file: the block is served from them.
        if (tCounts == nullptr && gReadAhead != nullptr && gReadAhead->takeWhole(file, h))
            return h.read(0, len, out);
        // On a helper the open, the read and the close go to the kernel as one request where
        // the thread has a ring (file_ring.h); the file is then held in memory.
        if (tCounts != nullptr) {
            const RingWhole r = readWholeOnRing(file, h, out);
            if (r == RingWhole::Read) {
                out = out.substr(0, len);
                return true;
            }
            if (r == RingWhole::Failed) {
                h.close();
                h.failed = true;
                logReadError(file);
                return false;
            }
        }
        const int fd = basOpenComparedFile(file, tCounts != nullptr);
        if (fd >= 0) {
            h.attach(fd, false);
            h.openedHere = true;
            countFileRead();
            if (h.readWhole(static_cast<size_t>(size), out)) {
                out = out.substr(0, len);
                return true;
            }
        }
        h.close();
        h.failed = true;
        logReadError(file);
        return false;
    }
    if (!h.isOpen()) {
        if (h.failed) return false;
        // A file read whole ahead: its bytes stand for the open file (that read checked its
        // length).
        const bool ahead =
            tCounts == nullptr && gReadAhead != nullptr && gReadAhead->takeOpen(file, h);
        if (!ahead && !openToRead(file, tail, len, h)) return false;
    }
    countFileRead();
    const bool ok = tail ? h.readApart(std::max<int64_t>(0, size - bs),
                                       static_cast<size_t>(std::min<int64_t>(size, bs)), out)
                         : h.read(offset, len, out);
    if (!ok) logReadError(file);
    return ok;
}

// True when the file's local copy holds its last block-size bytes (an extracted archive entry
// always does), so that the tail block can be read from there.
bool tailInCopy(int32_t file, int32_t bs) {
    if (!hasCopy(file)) return false;
    const int64_t size = gFileSizes[file];
    const int64_t lastBlock = size > 0 ? (size - 1) / bs : 0;
    const int64_t tailStart = std::max<int64_t>(0, size - bs);
    return gFileLocalCopyBlocks(1, file) <= tailStart / bs &&
           gFileLocalCopyBlocks(2, file) == lastBlock;
}

bool readFromCopy(int32_t file, bool tail, int64_t block, size_t len, int32_t bs, ContentHandle& h,
                  std::string_view& out) {
    if (!h.isOpen()) {
        if (h.failed) return false;
        const int fd = basCompareFileContentOpenFile(gFileLocalCopies[file]);
        if (fd < 0) {
            h.failed = true;
            basLogMsg("Error reading from file " + gFileLocalCopies[file]);
            return false;
        }
        h.attach(fd, false);
        h.holdCopyOf(file);
    }
    ++gLocalFileReads;
    const int64_t first = gFileLocalCopyBlocks(1, file);
    bool ok;
    if (tail) {
        const int64_t size = gFileSizes[file];
        ok = h.readApart(std::max<int64_t>(0, size - bs) - first * bs,
                         static_cast<size_t>(std::min<int64_t>(size, bs)), out);
    } else {
        ok = h.read((block - first) * bs, len, out);
    }
    if (!ok) {
        basLogMsg("Error reading from file " + gFileLocalCopies[file]);
        return false;
    }
    return true;
}

// Archive entries are compared through copies of the whole entry in the temp directory. A copy
// is kept after its comparison, for the next comparisons of the same entry, but only while the
// temp space allows: when an entry does not fit, the copies kept longest are deleted (an entry is
// simply extracted again when it is needed again) until it fits. Copies open in the comparison
// under way are never deleted. So the limit bounds the copies held at once, not the entries a
// group can compare; an entry is refused only when it does not fit beside the copies in use.
struct KeptEntry {
    int32_t file;
    std::string copy;
};
std::deque<KeptEntry> gKeptEntries;  // oldest first

// The files whose local copies are open for reading or writing (a file once per handle).
std::vector<int32_t>& openCopies() {
    static auto* const files = new std::vector<int32_t>();  // never destroyed: handles may
    return *files;                                          // close during exit
}

// True when a handle of the comparison under way reads the file's copy.
bool copyInUse(int32_t file) {
    const std::vector<int32_t>& files = openCopies();
    return std::find(files.begin(), files.end(), file) != files.end();
}

void makeRoomForEntry(int32_t file) {
    const int64_t need = basTempSpaceKBForLength(gFileSizes[file]);
    for (auto it = gKeptEntries.begin();
         gTempSpaceUsedKB + need > gTempSpaceMaxKB && it != gKeptEntries.end();) {
        if (gFileLocalCopies[it->file] != it->copy) {
            it = gKeptEntries.erase(it);  // released since, with its file
        } else if (copyInUse(it->file)) {
            ++it;
        } else {
            basReleaseLocalCopy(it->file);
            it = gKeptEntries.erase(it);
        }
    }
}

bool extractEntry(int32_t file, int32_t bs) {
    const DirRecord& folder = gDirList[gFileDirNums[file]];
    const std::string archive = gDirList[folder.Parent].Path;
    makeRoomForEntry(file);
    const std::string copy = basExtractZipEntry(archive, folder.Path, gFileNames[file], false);
    if (copy.empty()) return false;
    const int64_t size = gFileSizes[file];
    // Like a file in its own location, an entry must still have the length the walk listed:
    // an archive rewritten since holds another entry of that name, whose copy is not kept.
    struct stat st {};
    if (::stat(copy.c_str(), &st) != 0 || st.st_size != size) {
        basLogMsg("Error reading from file " + archive + "/" +
                  (folder.Path.empty() ? "" : folder.Path + "/") + gFileNames[file]);
        basDeleteTempFile(copy);
        return false;
    }
    gFileLocalCopies[file] = copy;
    const int64_t lastBlock = size > 0 ? (size - 1) / bs : 0;
    gFileLocalCopyBlocks(1, file) = 0;
    gFileLocalCopyBlocks(2, file) = static_cast<int32_t>(std::min<int64_t>(lastBlock, INT32_MAX));
    gKeptEntries.push_back({file, copy});
    return true;
}

// A write to the temp area failed: it is logged once, this comparison stops appending to the
// copy, and when the temp area itself is the cause (no space, or no new file can be made) the
// limit drops to what is in use, so that copying stops for every file until space is freed
// (deleting a copy lowers the counter below the limit again; the next scan sets a new limit).
void copyWriteFailed(const std::string& path, ContentHandle& copy, bool tempAreaFull) {
    basLogMsg("Error writting to temp file " + path);
    copy.writeFailed = true;
    if (tempAreaFull) gTempSpaceMaxKB = std::min(gTempSpaceMaxKB, gTempSpaceUsedKB);
}

bool isNoSpace(int err) {
    return err == ENOSPC || err == EDQUOT;
}

// What a local copy takes on disk, in KB (0 when it cannot be looked at).
int64_t copySpaceKB(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? basTempSpaceKB(st) : 0;
}

// Appends block `block` to the file's local copy. A copy holds the blocks first..last one
// after the other; only the block after last is appended, so the range always says exactly
// what the copy holds.
void appendToCopy(int32_t file, int32_t block, std::string_view data, int32_t bs,
                  ContentHandle& copy) {
    if (gFileLocalCopies[file].empty()) {
        gFileLocalCopyBlocks(1, file) = -1;
        gFileLocalCopyBlocks(2, file) = -1;
    }
    const int32_t first = gFileLocalCopyBlocks(1, file);
    const int32_t last = gFileLocalCopyBlocks(2, file);
    if (first != -1 && block != last + 1) return;
    const int64_t offset = first == -1 ? 0 : static_cast<int64_t>(block - first) * bs;
    // The copy grows only while what it is then expected to take stays below the limit.
    if (!copy.writable && !gFileLocalCopies[file].empty()) {
        struct stat st {};
        copy.countedKB = ::stat(gFileLocalCopies[file].c_str(), &st) == 0 ? basTempSpaceKB(st) : 0;
    } else if (!copy.writable) {
        copy.countedKB = 0;
    }
    const int64_t growth = std::max<int64_t>(
        0, basTempSpaceKBForLength(offset + static_cast<int64_t>(data.size())) - copy.countedKB);
    if (gTempSpaceUsedKB + growth >= gTempSpaceMaxKB) return;

    if (!copy.writable) {
        copy.close();
        std::string path = gFileLocalCopies[file];
        const bool creating = path.empty();
        const int16_t fd = basOpenTempFile(path);
        if (fd < 0) {
            copyWriteFailed(creating ? gTempDir : path, copy, creating);
            return;
        }
        gFileLocalCopies[file] = path;
        copy.attach(fd, true);
        copy.holdCopyOf(file);
        // Appending continues exactly where the blocks of the range end.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_size != offset) {
            copyWriteFailed(path, copy, false);
            return;
        }
        copy.countedKB = basTempSpaceKB(st);
    }
    if (!copy.write(offset, data)) {
        const int err = errno;
        // Whatever part of the block reached the disk is cut off again.
        if (::ftruncate(copy.fd(), offset) != 0) copy.close();
        copyWriteFailed(gFileLocalCopies[file], copy, isNoSpace(err));
        return;
    }
    // Counted as what the copy now takes on disk, which is what deleting it gives back.
    const int64_t taken = copySpaceKB(copy.fd());
    gTempSpaceUsedKB += taken - copy.countedKB;
    copy.countedKB = taken;
    if (first == -1) gFileLocalCopyBlocks(1, file) = block;
    gFileLocalCopyBlocks(2, file) = block;
}

}  // namespace

// ---- ContentHandle -------------------------------------------------------------------------

void ContentHandle::attach(int fd, bool writable) {
    close();
    fd_ = fd;
    this->writable = writable;
}

void ContentHandle::holdCopyOf(int32_t file) {
    if (copyOf_ == file) return;
    forgetCopy();
    copyOf_ = file;
    openCopies().push_back(file);
}

void ContentHandle::forgetCopy() {
    if (copyOf_ == 0) return;
    std::vector<int32_t>& files = openCopies();
    const auto it = std::find(files.begin(), files.end(), copyOf_);
    if (it != files.end()) files.erase(it);
    copyOf_ = 0;
}

void ContentHandle::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    inMemory_ = false;
    whole_.reset();
    wholeSize_ = 0;
    writable = false;
    forgetCopy();
    chunkStart_ = 0;
    chunkLen_ = 0;
    nextChunk_ = 0;
}

void ContentHandle::reset() {
    close();
    failed = openedHere = writable = writeFailed = lengthChecked = keepWhole = false;
    firstChunk = 0;
}

bool ContentHandle::inChunk(int64_t offset, size_t len) const {
    return offset >= chunkStart_ && static_cast<uint64_t>(offset - chunkStart_) + len <= chunkLen_;
}

size_t ContentHandle::nextReadLength(size_t len) {
    const size_t want =
        std::max(len, nextChunk_ == 0 ? (firstChunk == 0 ? kFirstChunk : firstChunk) : nextChunk_);
    nextChunk_ = std::min(want * 4, kLargestChunk);
    return want;
}

bool ContentHandle::read(int64_t offset, size_t len, std::string_view& out) {
    if (inMemory_) return readInMemory(offset, len, out);
    if (inChunk(offset, len)) {
        out = std::string_view(chunk_.data() + (offset - chunkStart_), len);
        return true;
    }
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    const size_t want = nextReadLength(len);
    if (chunk_.size() < want) chunk_.resize(want);
    chunkStart_ = offset;
    chunkLen_ = 0;
    while (chunkLen_ < len) {
        const ssize_t n = ::pread(fd_, chunk_.data() + chunkLen_, want - chunkLen_,
                                  offset + static_cast<int64_t>(chunkLen_));
        if (n < 0) {
            if (errno == EINTR) continue;
            chunkLen_ = 0;
            return false;
        }
        if (n == 0) {
            errno = 0;  // the file ends before the block does
            return false;
        }
        chunkLen_ += static_cast<size_t>(n);
        countBytes(n);
    }
    out = std::string_view(chunk_.data(), len);
    return true;
}

void ContentHandle::handOver(ContentHandle& to) {
    to.close();
    to.fd_ = fd_;
    fd_ = -1;
    to.inMemory_ = inMemory_;
    to.whole_ = std::move(whole_);
    to.wholeSize_ = wholeSize_;
    to.writable = writable;
    // Moved, not swapped: a handle that hands over keeps no buffer, so handles that wait with
    // what they read hold no more than that.
    to.chunk_ = std::move(chunk_);
    chunk_ = std::vector<char>();
    to.chunkStart_ = chunkStart_;
    to.chunkLen_ = chunkLen_;
    to.nextChunk_ = nextChunk_;
    close();
}

bool ContentHandle::readWhole(size_t size, std::string_view& out) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    // One byte more than the file should hold: getting it means the file has grown.
    const size_t want = size + 1;
    // True when buffer got exactly size bytes (errno 0 when the file holds more or fewer).
    const auto readInto = [&](char* buffer) {
        size_t got = 0;
        while (got < want) {
            const ssize_t n = ::pread(fd_, buffer + got, want - got, static_cast<int64_t>(got));
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
            countBytes(n);
            // A regular file gives less than asked only at its end.
            if (got < want) break;
        }
        if (got != size) errno = 0;
        return got == size;
    };
    if (keepWhole) {
        // Into memory of its own (not zeroed first: every byte handed out is read), to be
        // shared; the descriptor is closed at once.
        std::shared_ptr<char[]> bytes = std::make_shared_for_overwrite<char[]>(want);
        if (!readInto(bytes.get())) return false;
        holdWhole(std::move(bytes), size);
        out = std::string_view(whole_.get(), size);
        return true;
    }
    if (chunk_.size() < want) chunk_.resize(want);
    chunkStart_ = 0;
    chunkLen_ = 0;
    if (!readInto(chunk_.data())) return false;
    chunkLen_ = size;
    out = std::string_view(chunk_.data(), size);
    return true;
}

void ContentHandle::holdWhole(std::shared_ptr<const char[]> bytes, size_t size) {
    close();
    whole_ = std::move(bytes);
    wholeSize_ = size;
    inMemory_ = true;
    chunkStart_ = 0;
    chunkLen_ = size;
    nextChunk_ = 0;
}

void ContentHandle::shareBytesWith(ContentHandle& to, bool asReadWhole) const {
    to.close();
    to.whole_ = whole_;
    to.wholeSize_ = wholeSize_;
    to.inMemory_ = true;
    to.chunkStart_ = 0;
    to.chunkLen_ = asReadWhole ? wholeSize_ : 0;
    to.nextChunk_ = 0;
}

bool ContentHandle::readInMemory(int64_t offset, size_t len, std::string_view& out) {
    const int64_t size = static_cast<int64_t>(wholeSize_);
    if (offset < 0 || offset > size) {
        errno = EINVAL;
        return false;
    }
    if (!inChunk(offset, len)) {
        // What the descriptor's read-ahead would read now, and count.
        const size_t want = nextReadLength(len);
        const size_t n = std::min<size_t>(want, static_cast<size_t>(size - offset));
        countBytes(static_cast<ssize_t>(n));
        chunkStart_ = offset;
        chunkLen_ = n;
        if (n < len) {
            chunkLen_ = 0;
            errno = 0;  // the file ends before the block does
            return false;
        }
    }
    out = std::string_view(whole_.get() + offset, len);
    return true;
}

bool ContentHandle::readApart(int64_t offset, size_t len, std::string_view& out) {
    if (inMemory_) {
        // Counted as the read from the file it stands for.
        if (offset < 0 || static_cast<uint64_t>(offset) + len > wholeSize_) {
            errno = 0;
            return false;
        }
        out = std::string_view(whole_.get() + offset, len);
        countBytes(static_cast<ssize_t>(len));
        return true;
    }
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (apart_.size() < len) apart_.resize(len);
    size_t got = 0;
    while (got < len) {
        const ssize_t n =
            ::pread(fd_, apart_.data() + got, len - got, offset + static_cast<int64_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = 0;
            return false;
        }
        got += static_cast<size_t>(n);
        countBytes(n);
    }
    out = std::string_view(apart_.data(), len);
    return true;
}

bool ContentHandle::write(int64_t offset, std::string_view data) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    chunkLen_ = 0;
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                                   offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

namespace {

// The group's block cache as the comparison pass uses it: blocks kept as bytes, and a block it
// has no room for appended to the file's local copy (when it was read from the file, the scan
// makes local copies, and appending has not failed in this comparison).
struct PassCache {
    ContentHandle& copy;
    int32_t bs;
    bool serve(int32_t file, int64_t block, std::string_view& out) {
        const int32_t node = basLLFindBlock(file, static_cast<int32_t>(block));
        if (node == -1) return false;
        out = gFileBuffers[node];
        ++gBufferReads;
        return true;
    }
    void keep(int32_t file, int64_t block, std::string_view data, BlockSource source) {
        const auto number = static_cast<int32_t>(block);
        if (basLLWriteBuffer(file, number, data) != -1) return;
        if (source != BlockSource::File || !gTransferLocallyActive || copy.writeFailed) return;
        appendToCopy(file, number, data, bs, copy);
    }
};

}  // namespace

void basCompareFileContentReadBlock(int32_t file, int64_t block, std::string_view& buffer,
                                    bool& error, ContentHandle& fileHandle,
                                    ContentHandle& copyHandle, int32_t remaining) {
    const bool trapped = !trapErrors("basCompareFileContentReadBlock", kMain, [&] {
        const int32_t bs = gScanFileBufferSize;
        if (bs <= 0) raise(errInvalidCall);
        const bool tail = block < 0;
        const int64_t number = tail ? -block : block;
        const int64_t offset = number * bs;
        const size_t len = basBlockLength(gFileSizes[file], offset, bs);

        if (!copyHandle.lengthChecked && !gFileLocalCopies[file].empty()) {
            copyHandle.lengthChecked = true;
            struct stat st {};
            if (::stat(gFileLocalCopies[file].c_str(), &st) != 0)
                basLogMsg("Error getting file length from file " + gFileLocalCopies[file]);
        }

        const auto readElsewhere = [&](std::string_view& out, BlockSource& source) {
            if (fileHandle.isOpen())
                return readFromFile(file, tail, offset, len, bs, fileHandle, out);
            if (gDirList[gFileDirNums[file]].Kind == dkZipFolder &&
                gFileLocalCopies[file].empty() && !extractEntry(file, bs))
                return false;
            const bool inCopy = tail ? tailInCopy(file, bs)
                                     : hasCopy(file) && gFileLocalCopyBlocks(1, file) <= number &&
                                           number <= gFileLocalCopyBlocks(2, file);
            if (!inCopy) return readFromFile(file, tail, offset, len, bs, fileHandle, out);
            source = BlockSource::Copy;
            return readFromCopy(file, tail, number, len, bs, copyHandle, out);
        };
        PassCache cache{copyHandle, bs};
        if (!readGroupBlock(file, block, remaining, fileHandle.isOpen(), cache, readElsewhere,
                            buffer))
            error = true;
    });
    if (trapped) error = true;
}

void basCountReadsOnThisThread(ContentReadCounts* counts) {
    tCounts = counts;
}

void basTakeReadCounts(const ContentReadCounts& counts, int32_t file) {
    gRemoteFileReads += counts.fileReads;
    gContentBytesRead += counts.bytes;
    if (counts.readError) logReadError(file);
}

bool basReadsFromFileOnly(int32_t file) {
    return gDirList[gFileDirNums[file]].Kind != dkZipFolder && gFileLocalCopies[file].empty();
}

bool basReadPlainBlock(int32_t file, int64_t block, std::string_view& out, ContentHandle& h) {
    const int32_t bs = gScanFileBufferSize;
    if (bs <= 0) return false;
    const bool tail = block < 0;
    const int64_t offset = (tail ? -block : block) * bs;
    return readFromFile(file, tail, offset, basBlockLength(gFileSizes[file], offset, bs), bs, h,
                        out);
}

void basSetReadAheadSource(const ReadAheadSource* source) {
    gReadAhead = source;
}

void basReleaseLocalCopy(int32_t file) {
    std::string& copy = gFileLocalCopies[file];
    if (copy.empty()) return;
    // A copy lies in the temp directory only when its path continues with a separator after
    // the directory's name.
    const bool inTempDir = !gTempDir.empty() && copy.size() > gTempDir.size() &&
                           copy.compare(0, gTempDir.size(), gTempDir) == 0 &&
                           copy[gTempDir.size()] == '/';
    if (!inTempDir) {
        basMsgBox("Internal error. Local file buffer not in expected temp dir");
        return;
    }
    if (basFileExists(copy)) {
        basDeleteTempFile(copy);
    } else {
        basLogMsg("Unable to delete temp file" + copy + "because the file is missing");
    }
    copy.clear();
    gFileLocalCopyBlocks(1, file) = -1;
    gFileLocalCopyBlocks(2, file) = -1;
}

void basForgetKeptEntries() {
    gKeptEntries.clear();
}

}  // namespace varnick
