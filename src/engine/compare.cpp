// The pairwise comparison of a scan: within every candidate group (files of equal name or equal
// size, cut by the list operations) each file in turn is the primary and is compared with the
// later files of its group that are in no set yet. Each primary that finds a partner opens a new
// set (match number); its partners join that set.
//
// Contract with the scan driver:
// - The pass stops only at its polling points (the head of the group loop and of the primary
//   loop), so a primary that has begun is always compared with all its secondaries. A stopped
//   pass leaves a restart point naming its own pass, the group and the first primary whose
//   comparisons had not begun.
// - A continued scan (gStartMode == smContinue) resumes only the pass named by the restart
//   point. The name pass runs before the size pass, so when the size pass had stopped the name
//   pass had already run to its end: it then compares nothing and keeps the restart point for
//   the size pass. A pass that the restart point does not name runs whole from its first group.
//   Together with the stable sorts that put a reloaded table into the same order, a paused and
//   continued scan finds exactly the sets of one uninterrupted scan.
#include "engine/compare.h"

#include <algorithm>
#include <climits>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/block_cache.h"
#include "engine/content.h"
#include "engine/progress.h"
#include "engine/run_state.h"
#include "engine/scan_values.h"
#include "store/log.h"
#include "store/settings.h"
#include "store/settings_vars.h"
#include "store/temp_files.h"

namespace varnick {

namespace {

constexpr TrapStyle kMain = TrapStyle::ModMain;

// The directory pairs of the profile whose files are never compared with each other. Each pair
// is a "1" entry and the "2" entry in the slot right after it; each pair is judged on its own.
//
// Whether a directory lies in a pair's directory depends only on the directory record, so the
// test is made once per directory record and kept as bits (one bit per pair for the "1" side,
// one for the "2" side); the test of a file pair is then a few word operations.
class PairExclusion {
  public:
    // Reads the pairs from the profile's directory list (up to its first free slot).
    void load() {
        pairs_.clear();
        const int32_t ub = gProfileDirs.ubound();
        for (int32_t i = 1; i <= ub && !gProfileDirs[i].Dir.empty(); ++i) {
            const ProfileDirSpec& one = gProfileDirs[i];
            if (one.IncludeExclude != iePairFirst || i + 1 > ub) continue;
            const ProfileDirSpec& two = gProfileDirs[i + 1];
            if (two.Dir.empty() || two.IncludeExclude != iePairSecond) continue;
            pairs_.push_back({basTrimDirPath(one.Dir), one.RecurseSubDirs, basTrimDirPath(two.Dir),
                              two.RecurseSubDirs});
        }
        words_ = (pairs_.size() + 63) / 64;
        bits_.clear();
        known_.clear();
    }

    bool empty() const { return pairs_.empty(); }

    // True when one file lies in the first and the other in the second directory of a pair.
    bool excluded(int32_t file1, int32_t file2) {
        if (pairs_.empty()) return false;
        const uint64_t* a = dirBits(file1, scratch1_);
        const uint64_t* b = dirBits(file2, scratch2_);
        for (size_t w = 0; w < words_; ++w) {
            // a[w]: pairs whose "1" side holds file 1; a[words_ + w]: their "2" side.
            if ((a[w] & b[words_ + w]) | (a[words_ + w] & b[w])) return true;
        }
        return false;
    }

  private:
    struct Pair {
        std::string first;
        bool firstRecursive;
        std::string second;
        bool secondRecursive;
    };

    // Where a file lies: its directory text, and for an archive entry the archive's own path
    // (the entry lies inside the archive file, so wherever the archive lies).
    struct Place {
        std::string dirText;
        std::string archive;
    };

    static Place placeOf(int32_t file) {
        Place place{basGetDirnameFromFilenum(file), {}};
        const int32_t d = gFileDirNums[file];
        if (d >= 1 && d <= gDirList.ubound() && gDirList[d].Kind == dkZipFolder) {
            const int32_t a = gDirList[d].Parent;
            if (a >= 1 && a <= gDirList.ubound()) place.archive = gDirList[a].Path;
        }
        return place;
    }

    // A file lies in an entry's directory: with sub-directories when the directory contains its
    // directory text or its archive ("/data" takes "/data/x", never "/database"), without them
    // when its directory text is the directory. Paths compare exactly.
    static bool inEntry(const Place& place, const std::string& dir, bool recursive) {
        if (!recursive) return place.dirText == dir;
        return basDirContainsPath(dir, place.dirText) ||
               (!place.archive.empty() && basDirContainsPath(dir, place.archive));
    }

    void computeBits(int32_t file, uint64_t* out) const {
        std::fill(out, out + 2 * words_, 0);
        const Place place = placeOf(file);
        for (size_t k = 0; k < pairs_.size(); ++k) {
            const uint64_t bit = uint64_t{1} << (k % 64);
            if (inEntry(place, pairs_[k].first, pairs_[k].firstRecursive)) out[k / 64] |= bit;
            if (inEntry(place, pairs_[k].second, pairs_[k].secondRecursive))
                out[words_ + k / 64] |= bit;
        }
    }

    const uint64_t* dirBits(int32_t file, std::vector<uint64_t>& scratch) {
        const int32_t dir = gFileDirNums[file];
        if (dir < 0 || dir > gDirList.ubound()) {
            // No record to remember it by: test the text each time.
            scratch.resize(2 * words_);
            computeBits(file, scratch.data());
            return scratch.data();
        }
        const size_t d = static_cast<size_t>(dir);
        if (d >= known_.size()) {
            const size_t size = std::max(d + 1, static_cast<size_t>(gDirList.ubound()) + 1);
            known_.resize(size, 0);
            bits_.resize(size * 2 * words_, 0);
        }
        uint64_t* bits = bits_.data() + d * 2 * words_;
        if (!known_[d]) {
            computeBits(file, bits);
            known_[d] = 1;
        }
        return bits;
    }

    std::vector<Pair> pairs_;
    size_t words_ = 0;
    std::vector<uint64_t> bits_;  // per directory record: 2 * words_ words
    std::vector<uint8_t> known_;  // per directory record: bits computed
    std::vector<uint64_t> scratch1_, scratch2_;
};

// The pairs in force while a pass runs; outside a pass every test reads the list afresh.
PairExclusion* gPassExclusion = nullptr;

class PassExclusionScope {
  public:
    explicit PassExclusionScope(PairExclusion& exclusion) { gPassExclusion = &exclusion; }
    ~PassExclusionScope() { gPassExclusion = nullptr; }
    PassExclusionScope(const PassExclusionScope&) = delete;
    PassExclusionScope& operator=(const PassExclusionScope&) = delete;
};

// The secondaries of the primaries of one group, in position order. Every file in a set is
// passed over as a secondary, and once in a set a file stays in one for the rest of the pass, so
// each walk jumps over such files through links that are shortened as they are followed: a
// group of many equal files costs about one step per file, not one per pair. In the name pass
// with equal sizes required, files of another size are passed over as well, so each size has a
// chain of its own.
class SecondaryChains {
  public:
    void build(int32_t first, int32_t count, bool bySize) {
        first_ = first;
        end_ = count;
        next_.resize(static_cast<size_t>(count) + 1);
        // A small group keeps one chain and filters the sizes while it walks it.
        filterSize_ = bySize && count <= kSmallGroup;
        if (!bySize || filterSize_) {
            for (int32_t i = 0; i < count; ++i) next_[static_cast<size_t>(i)] = i + 1;
        } else {
            lastOfSize_.clear();
            for (int32_t i = count - 1; i >= 0; --i) {
                auto [it, added] = lastOfSize_.try_emplace(gFileSizes[first + i], i);
                next_[static_cast<size_t>(i)] = added ? count : it->second;
                it->second = i;
            }
        }
        next_[static_cast<size_t>(count)] = count;
    }

    // The first file after position pos in its chain that is in no set (and, in a small group
    // that filters sizes, has this size); 0 when there is none.
    int32_t nextFree(int32_t pos, int64_t size) {
        const int32_t from = pos - first_;
        int32_t j = next_[static_cast<size_t>(from)];
        while (j != end_ && (gFileInfo(fiMatchNum, first_ + j) != kNoMatch ||
                             (filterSize_ && gFileSizes[first_ + j] != size))) {
            j = next_[static_cast<size_t>(j)];
        }
        // Shorten the links over the files in a set, which stay passed over for good. Where sizes
        // are filtered, the files of other sizes are still wanted by primaries of their size.
        if (!filterSize_) {
            for (int32_t k = from; k != j;) {
                const int32_t n = next_[static_cast<size_t>(k)];
                next_[static_cast<size_t>(k)] = j;
                k = n;
            }
        }
        return j == end_ ? 0 : first_ + j;
    }

  private:
    static constexpr int32_t kSmallGroup = 32;
    int32_t first_ = 0;
    int32_t end_ = 0;
    bool filterSize_ = false;
    std::vector<int32_t> next_;  // group index -> next group index of its chain; end_ = none
    std::unordered_map<int64_t, int32_t> lastOfSize_;
};

// The files of a large group sorted into content classes before its first primary: two files
// of one class may be equal as far as the percentage asks, two files of different classes are
// certainly not. A file's class is found in growing steps, each only for the files still tied
// with another: the length, the first block, the last block (when the whole content decides),
// then the fingerprint of the other deciding steps (for three or more files still tied; two are
// compared directly). A primary is then compared, byte for byte, only with the later files of
// its class, and only those it equals join its set: a fingerprint never decides a match.
class ContentClasses {
  public:
    // Sorts the files from..last into classes. False when a pause or an abort was asked for
    // meanwhile (the classes are then not used).
    bool build(int32_t from, int32_t last, int32_t remaining) {
        active_ = false;
        first_ = from;
        count_ = last - from + 1;
        const int32_t bs = gScanFileBufferSize;
        items_.assign(static_cast<size_t>(count_), Item{});
        order_.resize(static_cast<size_t>(count_));
        for (int32_t i = 0; i < count_; ++i) {
            Item& it = items_[static_cast<size_t>(i)];
            it.size = gFileSizes[from + i];
            it.steps = basContentSteps(it.size, bs);
            it.deciding = basContentDecidingSteps(it.size, bs, gScanContentMatchingPercent);
            it.readWhole = it.size <= kReadWhole;
            order_[static_cast<size_t>(i)] = i;
        }
        int32_t reads = 0;
        bool stopped = false;
        // One growing step: the files of every run of equal class that need it are read.
        const auto refine = [&](auto needs, auto read) {
            sortByClass();
            forEachRun([&](size_t begin, size_t end) {
                for (size_t k = begin; k < end && !stopped; ++k) {
                    const int32_t i = order_[k];
                    Item& it = items_[static_cast<size_t>(i)];
                    if (!needs(it, end - begin)) continue;
                    if (!read(first_ + i, it)) {
                        // An archive entry refused for lack of temp space is not known to be
                        // unreadable: it is compared without a class (see unknownAfter).
                        if (basContentNoTempSpace()) {
                            it.unknown = true;
                        } else {
                            it.unreadable = true;
                        }
                    }
                    if (++reads % 64 == 0) {
                        basDoEvents();
                        stopped = !basCheckRunState();
                    }
                }
            });
        };
        // The steps of each growing step. A file that one read takes whole anyway (all files of
        // its size do) gets all of them from that read.
        const auto lastBlock = [&](int32_t file, Item& it, FingerprintRead how) {
            const int64_t step = lastStep(it);
            return basContentFingerprint(file, step, step + 1, how, it.lastBlock, remaining);
        };
        const auto others = [&](int32_t file, Item& it, FingerprintRead how) {
            // The deciding steps after the first block, without the last block when that was
            // taken.
            const int64_t lastTaken = it.deciding == it.steps ? lastStep(it) : it.deciding;
            if (lastTaken < it.deciding - 1) {
                return basContentFingerprint(file, 1, lastTaken, how, it.whole, remaining) &&
                       basContentFingerprint(file, lastTaken + 1, it.deciding,
                                             FingerprintRead::MoreSteps, it.rest, remaining);
            }
            return basContentFingerprint(file, 1, std::min(lastTaken, it.deciding), how, it.whole,
                                         remaining);
        };
        refine([](const Item& it, size_t) { return it.deciding >= 1; },
               [&](int32_t file, Item& it) {
                   if (!it.readWhole) {
                       return basContentFingerprint(file, 0, 1, FingerprintRead::OneBlock,
                                                    it.firstBlock, remaining);
                   }
                   constexpr FingerprintRead more = FingerprintRead::MoreSteps;
                   return basContentFingerprint(file, 0, 1, FingerprintRead::Steps, it.firstBlock,
                                                remaining) &&
                          (!needsLastBlock(it) || lastBlock(file, it, more)) &&
                          (!needsOthers(it) || others(file, it, more));
               });
        if (stopped) return false;
        refine(
            [](const Item& it, size_t) { return !it.readWhole && needsLastBlock(it); },
            [&](int32_t file, Item& it) { return lastBlock(file, it, FingerprintRead::OneBlock); });
        if (stopped) return false;
        refine([](const Item& it,
                  size_t tied) { return !it.readWhole && tied >= 3 && needsOthers(it); },
               [&](int32_t file, Item& it) { return others(file, it, FingerprintRead::Steps); });
        if (stopped) return false;

        // Each class links its files in position order.
        sortByClass();
        next_.assign(static_cast<size_t>(count_) + 1, count_);
        forEachRun([&](size_t begin, size_t end) {
            for (size_t k = begin; k + 1 < end; ++k)
                next_[static_cast<size_t>(order_[k])] = order_[k + 1];
        });
        unknown_.clear();
        for (int32_t i = 0; i < count_; ++i)
            if (items_[static_cast<size_t>(i)].unknown) unknown_.push_back(first_ + i);
        active_ = true;
        return true;
    }

    void clear() { active_ = false; }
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
        int64_t steps = 0;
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
    void sortByClass() {
        std::sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
            const Item& x = items_[static_cast<size_t>(a)];
            const Item& y = items_[static_cast<size_t>(b)];
            const bool xApart = x.unreadable || x.unknown;
            const bool yApart = y.unreadable || y.unknown;
            if (xApart != yApart) return xApart < yApart;
            if (xApart) return a < b;
            return std::tie(x.size, x.firstBlock, x.lastBlock, x.whole, x.rest, a) <
                   std::tie(y.size, y.firstBlock, y.lastBlock, y.whole, y.rest, b);
        });
    }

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
};

// Groups up to this many files are compared pair by pair; larger ones through content classes.
constexpr int32_t kFewMembers = 4;

// The remaining count under which content classes read their files. Such files are read about
// once each, so the block cache and local copies, which save second reads, serve them only
// where a read is slow (local copies are made in this scan); elsewhere the cache would only
// hold a copy of what the page cache holds.
int32_t classReads(int32_t remaining) {
    return gTransferLocallyActive ? remaining : std::min(remaining, 2);
}

void compareFiles(const std::string& key) {
    const int32_t step = gNumFiles < 5000 ? 1 : gNumFiles / 1000;
    int32_t progress = 0;

    // A pause or abort requested while the pass was being prepared (its sort reports progress
    // and lets clicks in) must not be lost: the pass then stops at its first check.
    if (basCheckRunState()) gRunState = rsComparing;
    if (gNumFiles == 0) return;

    const bool namePass = key == "NAME";
    if (!namePass && key != "SIZE") return;
    const int16_t thisPass = namePass ? rpNamePass : rpSizePass;

    bool resumePending = false;
    if (gStartMode == smContinue) {
        if (gRestartPoint == thisPass) {
            resumePending = true;
        } else if (namePass && gRestartPoint == rpSizePass) {
            return;  // the name pass had run to its end before the size pass stopped
        }
    }

    basUpdateStatusFields("Searching for duplicates...", -1, false);

    // Content implies size: when sizes or contents are matched as well, files of different
    // sizes never form a set in the name pass; such a secondary is passed over like one that
    // is in a set already.
    const bool namesNeedEqualSizes = gMatchBySize || gMatchByContent;
    SecondaryChains chains;
    ContentClasses classes;
    std::vector<int32_t> candidates;
    std::vector<char> equal;

    PairExclusion exclusion;
    exclusion.load();
    const bool testExclusion = !exclusion.empty();
    PassExclusionScope exclusionScope(exclusion);

    int32_t g = resumePending ? std::max(gRestartPointMatchGroup, 1) : 1;
    // Where the pass stands: the group and the next primary whose comparisons have not begun.
    int32_t restartGroup = g;
    int32_t restartPrimary = 0;
    int32_t lastPrimary = 0;
    bool stopped = false;

    while (!stopped) {
        if (g > gNumMatchGroups) {
            restartGroup = g;
            restartPrimary = gNumFiles + 1;
            stopped = !basCheckRunState();
            break;
        }
        const int32_t first = gMatchGroupInfo(mgFirstFile, g);
        const int32_t count = gMatchGroupInfo(mgFileCount, g);
        const int32_t last = first + count - 1;

        int32_t p = first;
        int32_t firstSecondary = 0;
        // The restart primary lies in this group, or just after its last file when the group
        // was done; anything else cannot come from this table, start the group anew.
        const bool resumeInGroup = resumePending && gRestartPointPrimaryFile > first &&
                                   gRestartPointPrimaryFile <= last + 1;
        if (resumeInGroup) p = gRestartPointPrimaryFile;
        // A stop here names the primary the group would begin with, so a pass stopped again
        // before it resumed keeps its restart point.
        if (!basCheckRunState()) {
            restartGroup = g;
            restartPrimary = p;
            stopped = true;
            break;
        }
        if (resumePending) {
            // A stop comes only between primaries, so the first secondary is the one after
            // the primary; a primary is never compared with the files before it.
            if (resumeInGroup) firstSecondary = gRestartPointSecondaryFile;
            resumePending = false;
        }
        lastPrimary = p;

        // A group whose first file is already in a set (the name pass matched it) is skipped
        // whole. On a resume inside a group this was decided when the group began.
        if (count < 1 || (p == first && gFileInfo(fiMatchNum, first) != kNoMatch)) {
            ++g;
            continue;
        }

        // The group's files that have not yet finished as primary; the block cache serves them
        // only while more than two remain.
        int32_t remaining = last - p + 1;
        if (remaining > 2) basLLInitializeBuffer(first, last);
        chains.build(first, count, namePass && namesNeedEqualSizes);
        // Content classes answer which comparisons can succeed; with a percentage of 0 or less
        // (or above 100) the comparison's result does not depend on the content that way.
        const bool useClasses = gMatchByContent && gScanContentMatchingPercent >= 1 &&
                                gScanContentMatchingPercent <= 100 && last - p + 1 > kFewMembers;
        if (!useClasses || !classes.build(p, last, classReads(remaining))) classes.clear();

        while (true) {
            if (!basCheckRunState()) {
                restartGroup = g;
                restartPrimary = p;
                stopped = true;
                break;
            }
            if (p > last) break;

            if (progress < step) {
                ++progress;
            } else {
                progress = 0;
                basUpdateStatusFields("Searching for duplicates...", p, false);
                gCurrentFileNum = p;
                basShowScanProgress();
            }

            const int64_t size = gFileSizes[p];
            const std::string& name = gFileNames[p];
            const int32_t minSecondary = firstSecondary;
            firstSecondary = 0;
            bool primaryMatched = false;
            bool primaryUnreadable = false;
            const auto recordMatch = [&](int32_t s) {
                if (!primaryMatched) {
                    // A primary that is already in a set opens a new one with its first
                    // partner and leaves the earlier set.
                    if (gCurrentMatchNum == INT32_MAX) raise(errOverflow);
                    ++gCurrentMatchNum;
                    gFileInfo(fiMatchNum, p) = gCurrentMatchNum;
                    primaryMatched = true;
                }
                gFileInfo(fiMatchNum, s) = gFileInfo(fiMatchNum, p);
                if (gDuplicateCount == INT32_MAX) raise(errOverflow);
                ++gDuplicateCount;
            };

            // In the size pass an empty primary can match nothing: files of size 0 never match.
            const bool canMatch = namePass || size != 0;
            if (classes.holds(p)) {
                // Only the later files of the primary's class can match it; they are compared
                // with it byte for byte, all in one read of the primary, and join its set in
                // position order.
                candidates.clear();
                const auto offer = [&](int32_t s) {
                    if (s < minSecondary) return;
                    if (testExclusion && basCompareFilesCheckExclusion(p, s)) return;
                    if (namePass && gFileNames[s] != name) return;
                    candidates.push_back(s);
                };
                if (canMatch && classes.known(p)) {
                    for (int32_t s = classes.nextFree(p); s != 0; s = classes.nextFree(s)) offer(s);
                    const size_t ofClass = candidates.size();
                    classes.unknownAfter(p, [&](int32_t s) {
                        if (gFileInfo(fiMatchNum, s) == kNoMatch && gFileSizes[s] == size) offer(s);
                    });
                    if (candidates.size() > ofClass)
                        std::inplace_merge(candidates.begin(),
                                           candidates.begin() + static_cast<ptrdiff_t>(ofClass),
                                           candidates.end());
                } else if (canMatch) {
                    for (int32_t s = chains.nextFree(p, size); s != 0; s = chains.nextFree(s, size))
                        offer(s);
                }
                if (!candidates.empty() &&
                    basCompareContentWithMany(p, candidates, classes.deciding(p), equal,
                                              classReads(remaining))) {
                    for (size_t k = 0; k < candidates.size(); ++k) {
                        if (equal[k]) recordMatch(candidates[k]);
                    }
                }
            }
            int32_t s = canMatch && !classes.holds(p) ? chains.nextFree(p, size) : 0;

            for (; s != 0 && !primaryUnreadable; s = chains.nextFree(s, size)) {
                if (s < minSecondary) continue;
                if (testExclusion && basCompareFilesCheckExclusion(p, s)) continue;

                bool match;
                if (namePass) {
                    match = gFileNames[s] == name;
                } else {
                    match = gFileSizes[s] == size;
                }
                if (match && gMatchByContent) {
                    match = basCompareFileContent(p, s, remaining) >= gScanContentMatchingPercent;
                }
                primaryUnreadable = gFileInfo(fiStatus, p) == fsUnreadable;

                if (match) recordMatch(s);
            }

            basReleaseLocalCopy(p);
            if (remaining > 2) basLLRemoveFileFromBuffer(p, remaining);
            ++p;
            lastPrimary = p;
        }
        if (!stopped) ++g;
    }

    if (!basCheckRunState()) {
        gRestartPointMatchGroup = restartGroup;
        gRestartPointPrimaryFile = restartPrimary;
        gRestartPointSecondaryFile = restartPrimary + 1;
        gRestartPoint = thisPass;
        gRestartPointNumDuplicates = gDuplicateCount;
    } else {
        gRestartPoint = rpNone;
    }
    gMatchNum = gCurrentMatchNum;
    basSaveProfile("PROFILE");

    // The position after the last file is shown as the last file.
    gCurrentFileNum = std::min(lastPrimary, gNumFiles);
    basShowScanProgress();
}

}  // namespace

void basCompareFiles(const std::string& key) {
    trapErrors("basCompareFiles", kMain, [&] { compareFiles(key); });
    basReleaseDirHandles();
}

bool basCompareFilesCheckExclusion(int32_t file1, int32_t file2) {
    bool result = false;
    trapErrors("basCompareFilesCheckExclusion", kMain, [&] {
        if (gPassExclusion) {
            result = gPassExclusion->excluded(file1, file2);
            return;
        }
        PairExclusion exclusion;
        exclusion.load();
        result = exclusion.excluded(file1, file2);
    });
    return result;
}

}  // namespace varnick
