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
#include "engine/content_classes.h"
#include "engine/dir_handles.h"
#include "engine/group_comparison.h"
#include "engine/progress.h"
#include "engine/read_ahead.h"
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

// The remaining count under which content classes read their files. Such files are read about
// once each, so the block cache and local copies, which save second reads, serve them only
// where a read is slow (local copies are made in this scan); elsewhere the cache would only
// hold a copy of what the page cache holds.
int32_t classReads(int32_t remaining) {
    return gTransferLocallyActive ? remaining : std::min(remaining, 2);
}

void compareFiles(const std::string& key, bool saveProfile) {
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
    if (gMatchByContent) basPrepareDirHandles();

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

        if (!namePass) {
            // Helpers read the small files of this group and the next ones ahead of the pass.
            basReadAheadFrom(g);
            // A group of three or four compared ahead whole is taken so only from its start
            // with no pair excluded: the helper compared every pair the loop below comes to.
            basUseGroupAhead(p == first && !resumeInGroup && !testExclusion ? first : 0);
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

        // The group's primaries, by the loop that helpers comparing a group ahead run too.
        struct PassGroup {
            int32_t& restartGroup;
            int32_t& restartPrimary;
            int32_t& lastPrimary;
            bool& stopped;
            int32_t& progress;
            int32_t& firstSecondary;
            int32_t& remaining;
            const int32_t g;
            const int32_t step;
            const bool namePass;
            const bool testExclusion;
            SecondaryChains& chains;
            ContentClasses& classes;
            std::vector<int32_t>& candidates;
            std::vector<char>& equal;
            // The primary in hand.
            int64_t size = 0;
            const std::string* name = nullptr;
            int32_t minSecondary = 0;
            bool primaryMatched = false;

            bool beforePrimary(int32_t p, int32_t last) {
                if (!basCheckRunState()) {
                    restartGroup = g;
                    restartPrimary = p;
                    stopped = true;
                    return false;
                }
                if (p > last) return true;
                if (progress < step) {
                    ++progress;
                } else {
                    progress = 0;
                    basUpdateStatusFields("Searching for duplicates...", p, false);
                    gCurrentFileNum = p;
                    basShowScanProgress();
                }
                size = gFileSizes[p];
                name = &gFileNames[p];
                minSecondary = firstSecondary;
                firstSecondary = 0;
                primaryMatched = false;
                return true;
            }
            // In the size pass an empty primary can match nothing: files of size 0 never match.
            bool canMatch() const { return namePass || size != 0; }
            bool byClass(int32_t p) {
                if (!classes.holds(p)) return false;
                // Only the later files of the primary's class can match it; they are compared
                // with it byte for byte, all in one read of the primary, and join its set in
                // position order.
                candidates.clear();
                const auto offer = [&](int32_t s) {
                    if (s < minSecondary) return;
                    if (testExclusion && basCompareFilesCheckExclusion(p, s)) return;
                    if (namePass && gFileNames[s] != *name) return;
                    candidates.push_back(s);
                };
                if (canMatch() && classes.known(p)) {
                    for (int32_t s = classes.nextFree(p); s != 0; s = classes.nextFree(s)) offer(s);
                    const size_t ofClass = candidates.size();
                    classes.unknownAfter(p, [&](int32_t s) {
                        if (gFileInfo(fiMatchNum, s) == kNoMatch && gFileSizes[s] == size) offer(s);
                    });
                    if (candidates.size() > ofClass)
                        std::inplace_merge(candidates.begin(),
                                           candidates.begin() + static_cast<ptrdiff_t>(ofClass),
                                           candidates.end());
                } else if (canMatch()) {
                    for (int32_t s = chains.nextFree(p, size); s != 0; s = chains.nextFree(s, size))
                        offer(s);
                }
                if (candidates.empty()) return true;
                bool primaryRead = false;
                if (!classes.takeComparedAhead(p, candidates, equal, primaryRead)) {
                    primaryRead = basCompareContentWithMany(p, candidates, classes.deciding(p),
                                                            equal, classReads(remaining));
                }
                if (primaryRead) {
                    for (size_t k = 0; k < candidates.size(); ++k) {
                        if (equal[k]) matched(p, candidates[k]);
                    }
                }
                return true;
            }
            int32_t nextFree(int32_t pos) { return canMatch() ? chains.nextFree(pos, size) : 0; }
            bool mayMatch(int32_t p, int32_t s) const {
                if (s < minSecondary) return false;
                if (testExclusion && basCompareFilesCheckExclusion(p, s)) return false;
                return namePass ? gFileNames[s] == *name : gFileSizes[s] == size;
            }
            bool matches(int32_t p, int32_t s) {
                return !gMatchByContent ||
                       basCompareFileContent(p, s, remaining) >= gScanContentMatchingPercent;
            }
            static bool unreadable(int32_t p) { return gFileInfo(fiStatus, p) == fsUnreadable; }
            void matched(int32_t p, int32_t s) {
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
            }
            void primaryDone(int32_t p) {
                basReleaseLocalCopy(p);
                if (remaining > 2) basLLRemoveFileFromBuffer(p, remaining);
                lastPrimary = p + 1;
            }
        } group{restartGroup,   restartPrimary, lastPrimary, stopped,    progress,
                firstSecondary, remaining,      g,           step,       namePass,
                testExclusion,  chains,         classes,     candidates, equal};
        // Helpers compare the classes' first files with the rest of their classes ahead of the
        // primaries: on one thread those comparisons read every duplicate again, one file after
        // another (a tenth of a scan of 300,000 small files of a dozen sizes).
        if (classes.active() && !testExclusion)
            classes.compareAhead(classReads(remaining), namePass);
        compareGroupPrimaries(group, p, last);
        classes.endComparingAhead();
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
    if (saveProfile) basSaveProfile("PROFILE");

    // The position after the last file is shown as the last file.
    gCurrentFileNum = std::min(lastPrimary, gNumFiles);
    basShowScanProgress();
}

}  // namespace

void basCompareFiles(const std::string& key, bool saveProfile) {
    trapErrors("basCompareFiles", kMain, [&] { compareFiles(key, saveProfile); });
    basReleaseDirHandles();
    basReleaseContentReaders();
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
