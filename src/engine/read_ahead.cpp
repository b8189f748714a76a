#include "engine/read_ahead.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "common/tables.h"
#include "engine/block_cache.h"
#include "engine/block_reader.h"
#include "engine/content.h"
#include "engine/file_ring.h"
#include "engine/group_comparison.h"
#include "engine/helper_pool.h"
#include "engine/pair_steps.h"
#include "engine/progress.h"
#include "engine/scan_values.h"

namespace varnick {

namespace {

// One comparison of a group compared ahead: what basCompareFileContent(file1, file2) found,
// with the reads it counted, the blocks the group's cache served, and its steps as it goes.
struct GroupComparison {
    int32_t file1 = 0;
    int32_t file2 = 0;
    int16_t share = 0;
    int64_t step = 0;
    int32_t unreadable = 0;
    ContentReadCounts counts;
    int64_t cacheReads = 0;
    StepProgress progress;
};
// The file2 of a slot that holds a group.
constexpr int32_t kGroupSlot = -1;
// The comparisons of a group of kFewMembers files at most.
constexpr size_t kGroupComparisons = kFewMembers * (kFewMembers - 1) / 2;

// What a slot of a group compared ahead holds beside a slot's own fields. Held apart: a
// read-ahead may make thousands of slots of files read whole, and with these fields in every
// slot (three quarters of its size) the scan's thread took a page fault every few slots it made
// (half of a scan's page faults on 10,000 small files).
struct GroupAhead {
    int32_t cacheNodes = 0;                       // the block cache's size
    std::array<bool, kFewMembers> matched{};      // in a set as the group begins
    std::array<bool, kFewMembers> unreadable0{};  // marked unreadable as the group begins
    std::array<GroupComparison, kGroupComparisons> comparisons;  // in the pass's order
};

// The files read ahead by helpers, in position order, with what each read.
// A slot is a file read whole, a pair (file and file2) compared whole, or a group compared.
struct AheadSlot {
    int32_t file = 0;
    int32_t file2 = 0;  // 0: a file read whole
    bool ok = false;
    bool spent = false;    // serves the pass no more (a pair's result taken, a failed read)
    size_t index = 0;      // its item in the helpers' job
    ContentHandle handle;  // the whole file's bytes (no descriptor), when ok
    ContentReadCounts counts;
    // A pair's comparison: its result, the step it stopped at, the file it could not read (0:
    // none), and its steps as it goes.
    int16_t share = 0;
    int64_t step = 0;
    int32_t unreadable = 0;
    StepProgress progress;
    // A group of three or four files compared ahead (file2 kGroupSlot): its files are
    // file..file + count - 1, compared as the pass compares them (group_comparison.h).
    int32_t count = 0;
    std::unique_ptr<GroupAhead> group;  // made for the first group the slot holds, then kept
    std::atomic<uint32_t> finished{0};  // the comparisons published so far
};
struct FilesAhead {
    std::vector<std::unique_ptr<AheadSlot>> slots;
    size_t used = 0;         // slots of the current read-ahead
    int32_t lastGroup = -1;  // the last group it covers; -1: none under way
    HelperItems* pool = nullptr;
};
FilesAhead gAhead;
// The group compared ahead whose comparisons the pass takes now, and how many it has taken.
AheadSlot* gGroupAhead = nullptr;
size_t gGroupTaken = 0;

// Files (and pairs) read ahead at once: a file holds up to 64 KiB until the read-ahead ends.
constexpr size_t kReadAheadFiles = 128;
// Beyond that, the read-ahead goes on to later groups (and takes a large group of small files
// whole) while the files read ahead stay within kMostReadAheadFiles and kReadAheadBytes
// (read_ahead.h). Why: each read-ahead is a burst of work for the helpers, who then watch for
// more and sleep while the pass takes it; with 128 files a read-ahead, a scan of 100,000 files of
// 16 - 200 bytes made 800 of them and woke sleeping helpers 1,400 times, and took 10% more
// processor time (10,000 such files: 15% more) than with read-aheads of up to 8,192 files.
constexpr size_t kMostReadAheadFiles = 8192;
// A pair of files larger than this, compared whole, is long work for a helper.
constexpr int64_t kLongPair = int64_t{1} << 20;

AheadSlot* findSlot(int32_t file, int32_t file2) {
    if (gAhead.lastGroup < 0) return nullptr;
    const auto end = gAhead.slots.begin() + static_cast<ptrdiff_t>(gAhead.used);
    const auto it = std::lower_bound(gAhead.slots.begin(), end, file,
                                     [](const auto& slot, int32_t f) { return slot->file < f; });
    if (it == end || (*it)->file != file || (*it)->file2 != file2) return nullptr;
    return it->get();
}

// The slot of a file read whole ahead, waited for; nullptr when there is none, when the helper
// could not read it (the pass then reads it itself). Its bytes serve every read of it the pass
// makes while the read-ahead lasts (for its content class, the byte confirmation of its class,
// each comparison of a small group).
AheadSlot* takeFileSlot(int32_t file) {
    AheadSlot* found = findSlot(file, 0);
    if (found == nullptr || found->spent) return nullptr;
    if (!gAhead.pool->await(found->index) || !found->ok) {
        found->spent = true;
        return nullptr;
    }
    return found;
}

// A file of at most 64 KiB read ahead, taken where the pass would open it and read it whole:
// counted as that read, each time.
bool takeWhole(int32_t file, ContentHandle& h) {
    AheadSlot* slot = takeFileSlot(file);
    if (slot == nullptr) return false;  // read here, as if nothing had been read ahead
    basTakeReadCounts(slot->counts, file);
    slot->handle.shareBytesWith(h, true);
    h.openedHere = true;
    return true;
}

// A file read ahead, taken where the pass would open it: its bytes then serve the reads the pass
// makes through h, each counted as the read from the file it stands for.
bool takeOpen(int32_t file, ContentHandle& h) {
    AheadSlot* slot = takeFileSlot(file);
    if (slot == nullptr) return false;
    slot->handle.shareBytesWith(h, false);
    h.openedHere = true;
    return true;
}

constexpr ReadAheadSource kServeFromAhead{takeWhole, takeOpen};

// Shows the status lines of the steps of a comparison of file1 that progress has published and
// the pass has not shown yet.
void showSteps(StepProgress& progress, int32_t file1) {
    const int32_t bs = gScanFileBufferSize;
    const int64_t size1 = gFileSizes[file1];
    progress.showNew([&](int64_t s) { basShowContentStepStatus(file1, s, bs, size1); });
    basRunEventsWhenDue();
}

// The comparison of a pair compared ahead, made the pass's own: waited for while its status
// lines are shown as the helper reaches their steps, then its counts and the log line of a file
// it could not read. False when it was not compared ahead, or nobody has begun it yet (the pass
// compares it itself).
bool takePairAhead(int32_t file1, int32_t file2, int16_t& share, int64_t& step,
                   int32_t& unreadable) {
    AheadSlot* found = findSlot(file1, file2);
    if (found == nullptr || found->spent) return false;
    AheadSlot& slot = *found;
    slot.spent = true;
    if (gAhead.pool->claim(slot.index)) return false;
    if (!gAhead.pool->await(slot.index, [&] { showSteps(slot.progress, file1); }) || !slot.ok)
        return false;
    basTakeReadCounts(slot.counts, slot.unreadable);
    share = slot.share;
    step = slot.step;
    unreadable = slot.unreadable;
    return true;
}

// The next comparison of the group compared ahead, made the pass's own as takePairAhead makes a
// pair's, with the blocks the group's cache served. False when there is no such group, when the
// helper could not make it, or when the pass asks for another pair than the helper compared next
// (the pass then compares the rest of the group itself).
bool takeGroupComparison(int32_t file1, int32_t file2, int16_t& share, int64_t& step,
                         int32_t& unreadable) {
    if (gGroupAhead == nullptr) return false;
    AheadSlot& slot = *gGroupAhead;
    const size_t k = gGroupTaken;
    if (k >= kGroupComparisons) {
        gGroupAhead = nullptr;
        return false;
    }
    GroupComparison& c = slot.group->comparisons[k];
    const auto reached = [&] { return slot.finished.load() > k; };
    if (!gAhead.pool->awaitUntil(slot.index, reached, [&] { showSteps(c.progress, file1); }) ||
        !reached() || c.file1 != file1 || c.file2 != file2) {
        gGroupAhead = nullptr;
        return false;
    }
    showSteps(c.progress, file1);
    ++gGroupTaken;
    basTakeReadCounts(c.counts, c.unreadable);
    gBufferReads += c.cacheReads;
    share = c.share;
    step = c.step;
    unreadable = c.unreadable;
    return true;
}

// The block cache as one group's comparisons on a helper see it: which blocks the group's cache
// would hold, kept by the cache's own rule (basBlockCacheKeeps: a file's chain holds its blocks
// from 0 on without gaps, a block is kept only as the next of its chain and while a node is
// free, nothing is evicted, a file's nodes come back when it has finished as primary), so that it
// serves exactly the blocks the group's cache would serve. It keeps no bytes: a block it serves
// is read again from the file, uncounted (the page cache holds it), so that the helpers need no
// block cache of their own.
class GroupCache {
  public:
    void start(int32_t nodes, int32_t first) {
        first_ = first;
        free_ = nodes;
        kept_.fill(0);
        cacheReads_ = nullptr;
        counts_ = nullptr;
    }
    // Where the comparison under way counts its reads and the blocks served.
    void countInto(ContentReadCounts* counts, int64_t* cacheReads) {
        counts_ = counts;
        cacheReads_ = cacheReads;
    }
    bool serve(int32_t file, int64_t block, std::string_view& out) {
        if (block < 0 || block >= kept_[index(file)]) return false;
        if (!readAgain(file, block, out)) throw Changed{};
        ++*cacheReads_;
        return true;
    }
    void keep(int32_t file, int64_t block, std::string_view, BlockSource) {
        int32_t& kept = kept_[index(file)];
        if (!basBlockCacheKeeps(kept, static_cast<int32_t>(block), free_ > 0)) return;
        ++kept;
        --free_;
    }
    void remove(int32_t file) {
        free_ += std::exchange(kept_[index(file)], 0);
        again_[index(file)].reset();
    }
    // Closes the files read again, as the group's comparisons end.
    void end() {
        for (ContentHandle& h : again_) h.reset();
    }
    // The group's bytes changed while a helper compared it: the pass compares it itself.
    struct Changed {};

  private:
    size_t index(int32_t file) const { return static_cast<size_t>(file - first_); }
    // A block the cache holds, read again from the file, uncounted. False when it cannot be
    // read any more: the file changed while its group was compared.
    bool readAgain(int32_t file, int64_t block, std::string_view& out) {
        ContentReadCounts uncounted;
        basCountReadsOnThisThread(&uncounted);
        const bool ok = basReadPlainBlock(file, block, out, again_[index(file)]);
        basCountReadsOnThisThread(counts_);
        return ok;
    }

    int32_t first_ = 0;
    int32_t free_ = 0;
    std::array<int32_t, kFewMembers> kept_{};
    std::array<ContentHandle, kFewMembers> again_;
    ContentReadCounts* counts_ = nullptr;
    int64_t* cacheReads_ = nullptr;
};

// A helper's part of the read-ahead for a group of three or four: the pass's loop over its
// primaries and free secondaries (group_comparison.h), each pair compared by the steps the pass
// compares it by, its blocks read by the pass's rule with the group's cache as a helper sees it;
// each comparison's results, counts and steps are published in order for the pass to take.
struct HelperGroup {
    AheadSlot& slot;
    GroupCache& cache;
    ContentHandle (&handles)[2];
    HelperItems& pool;
    int32_t first;
    int32_t last;
    int32_t remaining;
    std::array<bool, kFewMembers> inSet;
    std::array<bool, kFewMembers> unreadableNow;
    size_t made = 0;

    size_t at(int32_t f) const { return static_cast<size_t>(f - first); }
    static bool beforePrimary(int32_t, int32_t) { return true; }
    static bool byClass(int32_t) { return false; }
    int32_t nextFree(int32_t pos) const {
        for (++pos; pos <= last; ++pos)
            if (!inSet[at(pos)]) return pos;
        return 0;
    }
    // One size, read where it lies, no pair excluded: every free secondary is compared.
    static bool mayMatch(int32_t, int32_t) { return true; }
    bool matches(int32_t p, int32_t s) {
        if (made >= kGroupComparisons) throw GroupCache::Changed{};
        GroupComparison& c = slot.group->comparisons[made];
        c.file1 = p;
        c.file2 = s;
        c.counts = ContentReadCounts{};
        c.cacheReads = 0;
        c.progress.begin(0);
        cache.countInto(&c.counts, &c.cacheReads);
        basCountReadsOnThisThread(&c.counts);
        handles[0].reset();
        handles[1].reset();
        const int32_t bs = gScanFileBufferSize;
        c.share = comparePairSteps(
            p, s, bs, c.step, c.unreadable,
            [&](int which, int64_t block, std::string_view& out) {
                const int32_t file = which == 1 ? p : s;
                ContentHandle& h = handles[which - 1];
                return readGroupBlock(
                    file, block, remaining, h.isOpen(), cache,
                    [&](std::string_view& read, BlockSource&) {
                        return basReadPlainBlock(file, block, read, h);
                    },
                    out);
            },
            [&](int64_t) { c.progress.step(); });
        basCountReadsOnThisThread(nullptr);
        if (c.unreadable != 0) unreadableNow[at(c.unreadable)] = true;
        // Published whole: the pass may take it now.
        slot.finished.store(static_cast<uint32_t>(++made));
        pool.wakeWaiter(slot.index);
        return c.share >= gScanContentMatchingPercent;
    }
    bool unreadable(int32_t p) const { return unreadableNow[at(p)]; }
    void matched(int32_t, int32_t s) { inSet[at(s)] = true; }
    void primaryDone(int32_t p) {
        if (remaining <= 2) return;
        cache.remove(p);
        --remaining;
    }
};

void compareGroupOnHelper(AheadSlot& slot) {
    thread_local GroupCache cache;
    thread_local ContentHandle handles[2];
    struct Closer {
        ~Closer() {
            basCountReadsOnThisThread(nullptr);
            handles[0].reset();
            handles[1].reset();
            cache.end();
        }
    } closer;
    const int32_t first = slot.file;
    const int32_t last = first + slot.count - 1;
    const GroupAhead& ahead = *slot.group;
    HelperGroup group{slot, cache,      handles,       *gAhead.pool,     first,
                      last, slot.count, ahead.matched, ahead.unreadable0};
    cache.start(slot.count > 2 ? ahead.cacheNodes : 0, first);
    int32_t p = first;
    compareGroupPrimaries(group, p, last);
}

// A helper's part of the read-ahead: a file read whole, a pair or a group compared.
void readAheadOnHelper(AheadSlot& slot) {
    const int32_t bs = gScanFileBufferSize;
    if (slot.file2 == kGroupSlot) {
        try {
            compareGroupOnHelper(slot);
            slot.ok = true;
        } catch (...) {
            slot.ok = false;
        }
        return;
    }
    basCountReadsOnThisThread(&slot.counts);
    try {
        slot.handle.reset();
        if (slot.file2 == 0) {
            // Read whole into memory of its own, closed here: the pass shares the bytes.
            slot.handle.keepWhole = true;
            std::string_view out;
            slot.ok = basReadPlainBlock(slot.file, 0, out, slot.handle);
        } else {
            thread_local ContentHandle handles[2];
            handles[0].reset();
            handles[1].reset();
            slot.progress.begin(0);
            slot.share = comparePairSteps(
                slot.file, slot.file2, bs, slot.step, slot.unreadable,
                [&](int which, int64_t block, std::string_view& out) {
                    return basReadPlainBlock(which == 1 ? slot.file : slot.file2, block, out,
                                             handles[which - 1]);
                },
                [&](int64_t) { slot.progress.step(); });
            handles[0].reset();
            handles[1].reset();
            slot.ok = true;
        }
    } catch (...) {
        slot.ok = false;
    }
    basCountReadsOnThisThread(nullptr);
    if (!slot.ok) slot.handle.reset();
}

}  // namespace

bool basReadAheadHolds(int32_t file) {
    return findSlot(file, 0) != nullptr;
}

void basEndReadAhead() {
    gGroupAhead = nullptr;
    if (gAhead.lastGroup < 0) return;
    gAhead.pool->finish();
    basSetReadAheadSource(nullptr);
    for (size_t k = 0; k < gAhead.used; ++k) gAhead.slots[k]->handle.reset();
    gAhead.used = 0;
    gAhead.lastGroup = -1;
}

void basReleaseReadAhead() {
    basEndReadAhead();
    gAhead.slots = std::vector<std::unique_ptr<AheadSlot>>();
}

bool basUseGroupAhead(int32_t first) {
    gGroupAhead = nullptr;
    gGroupTaken = 0;
    if (first <= 0) return false;
    AheadSlot* slot = findSlot(first, kGroupSlot);
    if (slot == nullptr || slot->spent) return false;
    slot->spent = true;
    // Nobody has begun it: the pass compares the group itself, its status lines as it goes.
    if (gAhead.pool->claim(slot->index)) return false;
    gGroupAhead = slot;
    return true;
}

bool basTakeComparedAhead(int32_t file1, int32_t file2, int16_t& share, int64_t& step,
                          int32_t& unreadable) {
    return takeGroupComparison(file1, file2, share, step, unreadable) ||
           takePairAhead(file1, file2, share, step, unreadable);
}

void basReadAheadFrom(int32_t group) {
    if (gAhead.lastGroup >= group) return;  // still under way
    basEndReadAhead();
    const int32_t bs = gScanFileBufferSize;
    if (bs <= 0 || !gMatchByContent || gTransferLocallyActive) return;
    if (group < 1 || group > gNumMatchGroups) return;
    const auto readWhole = [](int32_t f) {
        const int64_t size = gFileSizes[f];
        return size > 0 && size <= static_cast<int64_t>(kFirstChunk) && basReadsFromFileOnly(f);
    };
    // Files of one size, each read where it lies and too large to be read whole ahead.
    const auto comparedAsGroup = [](int32_t first, int32_t count) {
        const int64_t size = gFileSizes[first];
        if (size <= static_cast<int64_t>(kFirstChunk)) return false;
        for (int32_t f = first; f < first + count; ++f)
            if (gFileSizes[f] != size || !basReadsFromFileOnly(f)) return false;
        return true;
    };
    HelperItems* pool = nullptr;
    size_t used = 0;        // slots
    size_t held = 0;        // files the slots hold
    int64_t heldBytes = 0;  // of the files read whole
    int32_t g = group;
    for (; g <= gNumMatchGroups &&
           (held < kReadAheadFiles || (held < kMostReadAheadFiles && heldBytes < kReadAheadBytes));
         ++g) {
        const int32_t first = gMatchGroupInfo(mgFirstFile, g);
        const int32_t count = gMatchGroupInfo(mgFileCount, g);
        if (count >= static_cast<int32_t>(kContentHelpersFrom)) {
            // A large group is read ahead only whole (its reads are then served from memory);
            // else its own reading is handed out, which ends the read-ahead: it stops before.
            const size_t files = held + static_cast<size_t>(count);
            if (files > kMostReadAheadFiles) break;
            bool whole = true;
            int64_t bytes = heldBytes;
            for (int32_t f = first; f < first + count && whole; ++f) {
                whole = gFileSizes[f] == 0 || readWhole(f);
                bytes += gFileSizes[f];
            }
            if (!whole || (files > kReadAheadFiles && bytes > kReadAheadBytes)) break;
        }
        if (pool == nullptr && (pool = basContentHelpers()) == nullptr) return;
        if (count < 2) continue;
        const auto add = [&](int32_t file, int32_t file2) {
            if (used == gAhead.slots.size()) gAhead.slots.push_back(std::make_unique<AheadSlot>());
            AheadSlot& slot = *gAhead.slots[used];
            slot.index = used++;
            ++held;
            slot.file = file;
            slot.file2 = file2;
            slot.ok = slot.spent = false;
            slot.counts = ContentReadCounts{};
            slot.progress.reset();
            slot.finished.store(0, std::memory_order_relaxed);
            if (slot.group)
                for (GroupComparison& c : slot.group->comparisons) c.progress.reset();
        };
        // A group of two is one comparison, made whole ahead: its files may be of any size.
        const int32_t second = first + 1;
        if (count == 2 && gFileSizes[first] > 0 && gFileSizes[first] == gFileSizes[second] &&
            basReadsFromFileOnly(first) && basReadsFromFileOnly(second)) {
            add(first, second);
            continue;
        }
        // A later group of three or four files too large to be read whole is compared whole
        // ahead, as the pass compares it from its first primary on (whether the pass takes it
        // so is the pass's to tell: basUseGroupAhead).
        if (g > group && count >= 3 && count <= kFewMembers &&
            gFileInfo(fiMatchNum, first) == kNoMatch && comparedAsGroup(first, count)) {
            add(first, kGroupSlot);
            AheadSlot& slot = *gAhead.slots[used - 1];
            slot.count = count;
            if (!slot.group) slot.group = std::make_unique<GroupAhead>();
            GroupAhead& ahead = *slot.group;
            ahead.cacheNodes = std::max(gFileBuffers.ubound(), 0);
            for (int32_t i = 0; i < count; ++i) {
                ahead.matched[static_cast<size_t>(i)] =
                    gFileInfo(fiMatchNum, first + i) != kNoMatch;
                ahead.unreadable0[static_cast<size_t>(i)] =
                    gFileInfo(fiStatus, first + i) == fsUnreadable;
            }
            held += static_cast<size_t>(count) - 1;
            continue;
        }
        for (int32_t f = first; f < first + count; ++f) {
            if (!readWhole(f)) continue;
            add(f, 0);
            heldBytes += gFileSizes[f];
        }
    }
    if (used == 0) return;
    gAhead.used = used;
    gAhead.lastGroup = g - 1;
    gAhead.pool = pool;
    // A pair of large files compared whole is long work: every helper may be needed for it.
    const bool longItems = std::any_of(
        gAhead.slots.begin(), gAhead.slots.begin() + static_cast<ptrdiff_t>(used),
        [](const auto& slot) { return slot->file2 != 0 && gFileSizes[slot->file] > kLongPair; });
    basSetReadAheadSource(&kServeFromAhead);
    const auto item = [](size_t k, int) { readAheadOnHelper(*gAhead.slots[k]); };
    if (longItems) {
        pool->start(used, item, true);
        return;
    }
    // Files read whole are read a few at a time in one request by the helper that takes them
    // (basPrefetchWhole).
    pool->start(used, item, kRingFiles, [](size_t from, size_t n, int) {
        int32_t files[kRingFiles];
        size_t count = 0;
        for (size_t k = from; k < from + n; ++k) {
            const AheadSlot& slot = *gAhead.slots[k];
            if (slot.file2 == 0) files[count++] = slot.file;
        }
        basPrefetchWhole(files, count);
    });
}

}  // namespace varnick
