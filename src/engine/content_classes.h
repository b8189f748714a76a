// Content classes: the files of a large candidate group sorted, before its first primary, into
// classes of files that may be equal, so that a primary is compared byte for byte only with the
// later files of its own class.
//
// Contract with the comparison pass: the classes never decide a match. Two files of different
// classes certainly differ in the steps that decide a match at the scan's percentage; two files
// of one class may or may not be equal, and the pass compares them byte for byte
// (basCompareContentWithMany) exactly as far as a pair comparison would decide. So the pass
// finds the sets, match numbers and duplicate counts that comparing every pair on its own finds.
// A file that cannot be read is a class of its own (it equals nothing); an archive entry whose
// extraction was refused for lack of temp space has no class and is compared with every file of
// its size instead (reading it again retries the extraction).
//
// Why: comparing each primary with every later file of a group costs a read of both per pair,
// quadratic in a group of many files of one size (small files of a common size are the usual
// case). A file's class is found in growing steps, each only for the files still tied with
// another: the length, the first block (which tells most files apart), the last block (files
// with equal headers differ at their end), then a 128-bit fingerprint of the other deciding
// steps. Each file is read about once for its class, and a group of many distinct files costs
// one read per file instead of one per pair.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "common/tables.h"
#include "engine/block_reader.h"
#include "engine/pair_steps.h"

namespace varnick {

class HelperItems;

// Steps: a pair comparison reads its files in steps; step b reads block b, except that a file of
// more than 50 blocks has its tail block (its last block-size bytes) read at step 50 and block
// b - 1 at every later step. Fingerprints and comparisons here read the same steps.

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
// 4 MiB); equal[k] is set when others[k] is equal. A file that cannot be read is marked unreadable;
// false when that is the primary (nothing is equal then).
bool basCompareContentWithMany(int32_t primary, const std::vector<int32_t>& others, int64_t steps,
                               std::vector<char>& equal, int32_t remaining);

// Closes the readers of the classes and drops their buffers; called when a comparison pass ends.
void basReleaseContentReaders();

// The classes of a group the helpers compare ahead at a time (ContentClasses::compareAhead):
// 8,192; tests set fewer (0: back to 8,192).
size_t basClassesAheadAtOnce();
void basSetClassesAheadAtOnceForTests(size_t classes);

// The files of a large group sorted into content classes before its first primary: two files
// of one class may be equal as far as the percentage asks, two files of different classes are
// certainly not. A file's class is found in growing steps, each only for the files still tied
// with another: the length, the first block, the last block (when the whole content decides),
// then the fingerprint of the other deciding steps (for three or more files still tied; two are
// compared directly). A primary is then compared, byte for byte, only with the later files of
// its class, and only those it equals join its set: a fingerprint never decides a match.
class ContentClasses {
  public:
    ContentClasses() = default;
    ~ContentClasses() { endComparingAhead(); }
    ContentClasses(const ContentClasses&) = delete;
    ContentClasses& operator=(const ContentClasses&) = delete;

    // Sorts the files from..last into classes. False when a pause or an abort was asked for
    // meanwhile (the classes are then not used).
    bool build(int32_t from, int32_t last, int32_t remaining);

    void clear() {
        endComparingAhead();
        active_ = false;
    }

    // Has the helpers compare, ahead of the pass, each class's first file with the later files
    // of its class that are in no set, as the pass will compare them (basCompareContentWithMany
    // with the class's deciding steps): classes of small files read where they lie (at most
    // kReadWhole bytes each, one read a file) with at most 32 such later files. sameNames: the
    // pass compares only files of the primary's name (the name pass). Nothing is handed out
    // when the helpers would not read the group's files (too few such classes, the group read
    // ahead whole, the block cache or local copies in use), or a class's file is unknown.
    void compareAhead(int32_t remaining, bool sameNames);
    // The comparison of primary with others (the pass's candidates) when it was compared ahead
    // with exactly these files: its reads counted, its log lines and marks of unreadable files
    // made, its status lines shown, as basCompareContentWithMany makes them on this thread;
    // equal and the result (false: the primary could not be read) as it gives them. False when
    // it was not: the caller compares.
    bool takeComparedAhead(int32_t primary, const std::vector<int32_t>& others,
                           std::vector<char>& equal, bool& primaryRead);
    // Stops the comparisons ahead: the helpers finish those in hand; those not taken are
    // dropped, uncounted.
    void endComparingAhead();

    // What the comparison ahead of a class's first file with the later files of its class gave
    // and would have done on this thread, written by the helper that compares.
    struct Ahead {
        std::vector<char> equal;
        bool primaryRead = false;
        bool again = false;     // an error the helper does not report: the pass compares anew
        int64_t stoppedAt = 0;  // the step the comparison stopped at
        ContentReadCounts counts;
        // The reads that failed or owe a log line, in their order.
        struct Failed {
            int32_t file = 0;
            bool logged = false;      // "Error reading from file" is owed
            bool unreadable = false;  // the file is marked unreadable
        };
        std::vector<Failed> failed;
        StepProgress progress;  // its steps, for their status lines
    };

    bool active() const { return active_; }
    bool holds(int32_t file) const { return active_ && file >= first_ && file < first_ + count_; }

    // False for a file whose class could not be found (an archive entry refused for lack of
    // temp space): it may equal any file of its size, so as a primary it is compared with every
    // later file of its size.
    bool known(int32_t file) const { return !items_[static_cast<size_t>(file - first_)].unknown; }

    // The files after pos whose class could not be found, in position order: a primary is
    // compared with them as with the later files of its class. Reading them again retries their
    // extraction, which succeeds once space has been freed.
    template <class F>
    void unknownAfter(int32_t pos, F onFile) const {
        for (auto it = std::upper_bound(unknown_.begin(), unknown_.end(), pos);
             it != unknown_.end(); ++it)
            onFile(*it);
    }

    // The steps of the file that decide a match.
    int64_t deciding(int32_t file) const {
        return items_[static_cast<size_t>(file - first_)].deciding;
    }

    // The first file after pos in its class that is in no set; 0 when there is none. Links
    // over files in a set are shortened as they are followed: such files stay in a set.
    int32_t nextFree(int32_t pos) {
        const int32_t from = pos - first_;
        int32_t j = next_[static_cast<size_t>(from)];
        while (j != count_ && gFileInfo(fiMatchNum, first_ + j) != kNoMatch)
            j = next_[static_cast<size_t>(j)];
        for (int32_t k = from; k != j;) {
            const int32_t n = next_[static_cast<size_t>(k)];
            next_[static_cast<size_t>(k)] = j;
            k = n;
        }
        return j == count_ ? 0 : first_ + j;
    }

  private:
    struct Item;
    // The step that reads the end of the file: the tail check, or the last block.
    static int64_t lastStep(const Item& it) { return it.steps > 50 ? 50 : it.steps - 1; }
    // The last block is looked at when the whole content decides.
    static bool needsLastBlock(const Item& it) { return it.deciding == it.steps && it.steps >= 2; }
    // The other deciding steps, when the first and last block do not cover them.
    static bool needsOthers(const Item& it) {
        return !(it.deciding <= 1 || (it.deciding == it.steps && it.steps == 2));
    }
    // Files up to this size fit in the reader's first read: they are read whole at once.
    static constexpr int64_t kReadWhole = 64 * 1024;

    struct Item {
        int64_t size = 0;
        int64_t steps = 0;  // the deciding steps
        int64_t deciding = 0;
        bool unreadable = false;
        bool unknown = false;  // not read for lack of temp space
        bool readWhole = false;
        ContentFingerprint firstBlock;
        ContentFingerprint lastBlock;
        ContentFingerprint whole;
        ContentFingerprint rest;
    };

    // Sorts the files by class, each class in position order. A file that could not be read
    // is a class of its own: it equals nothing. A file whose class is unknown is in none.
    // Often nothing changed since the last sort (a step that read no file, the first step of
    // files of one size): the sort is then spared.
    void sortByClass();
    bool sorted_ = false;  // no file was read since the last sort
    // What the sort orders by first: the file's length and the first half of its first block's
    // fingerprint (a file apart: the largest length, then its position), in place of the
    // items themselves, which lie all over memory; only files that tie in both are compared
    // whole. The sort of a group of 83,000 files read their items 30 times each.
    struct SortKey {
        uint64_t first = 0;
        uint64_t second = 0;
        int32_t index = 0;
    };
    std::vector<SortKey> keys_;

    bool sameClass(int32_t a, int32_t b) const {
        const Item& x = items_[static_cast<size_t>(a)];
        const Item& y = items_[static_cast<size_t>(b)];
        return !x.unreadable && !y.unreadable && !x.unknown && !y.unknown && x.size == y.size &&
               x.firstBlock == y.firstBlock && x.lastBlock == y.lastBlock && x.whole == y.whole;
    }

    // Calls onRun(begin, end) for every run of two or more files of one class in order_.
    template <class F>
    void forEachRun(F onRun) {
        size_t begin = 0;
        while (begin < order_.size()) {
            size_t end = begin + 1;
            while (end < order_.size() && sameClass(order_[begin], order_[end])) ++end;
            if (end - begin >= 2) onRun(begin, end);
            begin = end;
        }
    }

    bool active_ = false;
    int32_t first_ = 0;
    int32_t count_ = 0;
    std::vector<Item> items_;
    std::vector<int32_t> order_;
    std::vector<int32_t> next_;     // group index -> next index of its class; count_ = none
    std::vector<int32_t> unknown_;  // positions of the files whose class is unknown
    std::vector<int32_t> work_;     // the files one growing step reads
    std::vector<char> onHelper_;    // which of them helper threads read

    // The classes to compare ahead, by primary (their later files in planOthers_), handed to
    // the helpers basClassesAheadAtOnce() at a time, so that what their results hold stays
    // small however many classes a group has (a group of a million files in pairs has 500,000).
    // Each hand-over waits for the helpers to finish the classes before: 1,024 at a time made a
    // scan of 1,000,000 small files (3,200 classes a group) 0.1-0.2 s slower.
    struct Planned {
        int32_t primary = 0;
        size_t othersFrom = 0;
        size_t othersTo = 0;
        int64_t steps = 0;  // the deciding steps
    };
    void startComparingAhead(size_t from);
    void stopComparingAhead();
    std::vector<Planned> plan_;
    std::vector<int32_t> planOthers_;
    size_t planNext_ = 0;         // the first neither taken nor passed over
    int32_t aheadRemaining_ = 0;  // the group's reads, as the pass gave them
    std::span<const int32_t> othersOf(const Planned& planned) const {
        return std::span(planOthers_)
            .subspan(planned.othersFrom, planned.othersTo - planned.othersFrom);
    }
    std::vector<Ahead> ahead_;  // of plan_[windowFrom_...]; not resized while they compare
    size_t windowFrom_ = 0;
    HelperItems* aheadPool_ = nullptr;  // while the helpers compare
};

}  // namespace varnick
