#include "engine/content_classes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include <xxhash.h>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/tables.h"
#include "engine/block_reader.h"
#include "engine/content.h"
#include "engine/file_ring.h"
#include "engine/helper_pool.h"
#include "engine/pair_steps.h"
#include "engine/progress.h"
#include "engine/read_ahead.h"
#include "engine/run_state.h"
#include "engine/scan_values.h"
#include "engine/zip.h"
#include "store/settings_vars.h"

namespace varnick {

int64_t basContentSteps(int64_t size, int32_t bs) {
    if (size <= 0 || bs <= 0) return 0;
    return (size - 1) / bs + 1;
}

int64_t basContentStepBlock(int64_t step, int64_t steps) {
    if (step < kContentTailStep || steps <= kContentTailStep) return step;
    return step == kContentTailStep ? -kContentTailStep : step - 1;
}

int64_t basContentDecidingSteps(int64_t size, int32_t bs, int32_t percent) {
    const int64_t steps = basContentSteps(size, bs);
    if (steps == 0 || percent >= 100) return steps;
    // The share after step k, as the pair comparison forms it.
    const auto share = [&](int64_t k) {
        return std::floor(static_cast<double>(k) * bs / static_cast<double>(size) * 100);
    };
    // The first step whose share exceeds the percentage; the shares grow with k.
    int64_t k =
        std::max<int64_t>(0, static_cast<int64_t>(static_cast<double>(percent) *
                                                  static_cast<double>(size) / (100.0 * bs)) -
                                 2);
    while (k < steps && !(share(k) > percent)) ++k;
    while (k > 0 && share(k - 1) > percent) --k;
    // Equal steps 0..k decide the match; when no step reaches the share, all steps must be
    // equal.
    return std::min(k + 1, steps);
}

namespace {

// The handles of one file read apart from the pair comparison.
struct FileReader {
    ContentHandle file;
    ContentHandle copy;
    int32_t index = 0;
    void reset() {
        file.reset();
        copy.reset();
    }
};

// Readers kept between calls for their buffers: one for the primary, the rest for the files it
// is compared with at once.
std::vector<std::unique_ptr<FileReader>> gReaders;

FileReader& reader(size_t k) {
    while (gReaders.size() <= k) gReaders.push_back(std::make_unique<FileReader>());
    return *gReaders[k];
}

// The files compared with one primary at a time: their descriptors stay well inside the
// open-file limit.
constexpr size_t kManyAtOnce = 32;
// A primary whose deciding bytes take at most this much is read once into memory when it has
// more files to be compared with than kManyAtOnce.
constexpr size_t kPrimaryInMemory = 4 << 20;
std::string gPrimaryBytes;

// Lets pending window events run now and then during a long read, as a pair comparison does.
void stepEvents(int32_t file, int64_t step, int32_t bs, int64_t size) {
    if (step == 0) return;
    basShowContentStepStatus(file, step, bs, size);
}

}  // namespace

namespace {

// Takes fingerprints of files: on the scan's own thread through the block reader (the group's
// cache, local copies, archive entries); on a helper thread (helper_pool.h) from the files in their
// own location, counting its reads and publishing the steps of its long reads, whose status lines
// the scan's thread shows while it waits for the result (pair_steps.h).
struct Fingerprinter {
    explicit Fingerprinter(bool onHelper) : helper(onHelper), state(XXH3_createState()) {
        if (state == nullptr) raise(errOutOfMemory);
    }
    ~Fingerprinter() { XXH3_freeState(state); }
    Fingerprinter(const Fingerprinter&) = delete;
    Fingerprinter& operator=(const Fingerprinter&) = delete;

    // A result's read counts start afresh; its steps go to progress.
    void begin(StepProgress* resultProgress) {
        counts = ContentReadCounts{};
        progress = resultProgress;
    }

    const bool helper;
    XXH3_state_t* const state;
    FileReader r;
    // The files of a class compared ahead (the primary first), each read once whole.
    std::vector<std::unique_ptr<ContentHandle>> handles;
    ContentReadCounts counts;
    // Where a helper publishes the steps of its long reads (a file's classes take at most four
    // fingerprints).
    StepProgress* progress = nullptr;
};

Fingerprinter& mainFingerprinter() {
    static Fingerprinter* const f = new Fingerprinter(false);  // never destroyed: kept for the
    return *f;                                                 // program's life
}

// The fingerprint of steps fromStep..toStep - 1 of a file. False (on the scan's thread the file
// is marked unreadable) when the file cannot be read.
bool fingerprint(Fingerprinter& f, int32_t file, int64_t fromStep, int64_t toStep,
                 FingerprintRead how, ContentFingerprint& out, int32_t remaining) {
    const int32_t bs = gScanFileBufferSize;
    const int64_t size = gFileSizes[file];
    const int64_t steps = basContentSteps(size, bs);
    FileReader& r = f.r;
    if (how != FingerprintRead::MoreSteps || r.index != file) {
        r.reset();
        r.index = file;
    }
    if (how == FingerprintRead::OneBlock) r.file.firstChunk = static_cast<size_t>(bs);
    XXH3_128bits_reset(f.state);
    const bool status = toStep - fromStep > 1;
    if (status && f.helper && f.progress != nullptr && fromStep < std::min(toStep, steps))
        f.progress->begin(fromStep);
    bool ok = true;
    int64_t step = fromStep;
    for (; step < toStep && step < steps; ++step) {
        if (status && !f.helper) stepEvents(file, step, bs, size);
        if (status && f.helper && f.progress != nullptr) f.progress->step();
        std::string_view block;
        bool error = false;
        if (f.helper) {
            error = !basReadPlainBlock(file, basContentStepBlock(step, steps), block, r.file);
        } else {
            basCompareFileContentReadBlock(file, basContentStepBlock(step, steps), block, error,
                                           r.file, r.copy, remaining);
        }
        if (error) {
            if (!f.helper) gFileInfo(fiStatus, file) = fsUnreadable;
            ok = false;
            ++step;  // its status line came before the read
            break;
        }
        XXH3_128bits_update(f.state, block.data(), block.size());
    }
    const XXH128_hash_t h = XXH3_128bits_digest(f.state);
    // The reader stays open for more steps of the same file; the next file closes it.
    if (!ok) r.reset();
    out.low = h.low64;
    out.high = h.high64;
    return ok;
}

// The fingerprinters of the helpers, one for each helper and one for the scan's thread when it
// does an item no helper has begun; made with the helpers, dropped with the pass's readers.
std::vector<std::unique_ptr<Fingerprinter>> gHelperFingerprinters;

Fingerprinter& helperFingerprinter(int helper) {
    return *gHelperFingerprinters[static_cast<size_t>(helper)];
}

// True while the helpers compare classes ahead of the pass (ContentClasses::compareAhead): the
// pass's own comparisons meanwhile are read on the scan's thread.
bool gComparingAhead = false;

// The helpers when the files of a group may be read by them (a scan reading the files where
// they are, several threads); nullptr when the scan's thread reads them all. remaining above 2
// means the group's cache or local copies take part, which only the scan's thread keeps. Files
// read ahead already (file is the first of them) are read by the scan's thread from memory.
HelperItems* helpersFor(size_t items, int32_t remaining, int32_t file) {
    if (items < kContentHelpersFrom || remaining > 2 || gScanFileBufferSize <= 0 || gComparingAhead)
        return nullptr;
    if (basReadAheadHolds(file)) return nullptr;
    basEndReadAhead();
    HelperItems* helpers = basContentHelpers();
    if (helpers == nullptr) return nullptr;
    try {
        while (gHelperFingerprinters.size() <= static_cast<size_t>(helpers->threads()))
            gHelperFingerprinters.push_back(std::make_unique<Fingerprinter>(true));
    } catch (const std::exception&) {
        return nullptr;  // no memory for them: the scan's thread reads
    }
    return helpers;
}

}  // namespace

namespace {

// What a helper did with one item of work.
struct HelperResult {
    ContentReadCounts counts;
    bool ok = false;
    bool again = false;     // an error the helper does not report: the scan's thread does it anew
    StepProgress progress;  // the steps of its long reads
};
// The results of the helpers' reads: of the files of a refining step, of the files compared
// with one primary.
std::vector<HelperResult> gStepResults;
std::vector<HelperResult> gOthersResults;

// Waits for a helper's read of a file, showing the status lines of its long reads as the
// helper reaches their steps (as the single-threaded read shows them while it reads); true when
// it is done.
bool awaitHelperResult(HelperItems& pool, size_t item, int32_t file, HelperResult& result) {
    const int32_t bs = gScanFileBufferSize;
    const int64_t size = gFileSizes[file];
    return pool.await(item, [&] {
        result.progress.showNew([&](int64_t step) { stepEvents(file, step, bs, size); });
        basRunEventsWhenDue();
    });
}

// Applies on the scan's thread what a helper's read of a file did: its counts, the log line of a
// failed read and the file's unreadable mark, where the single-threaded read would have made
// them.
void takeHelperResult(int32_t file, const HelperResult& result) {
    basTakeReadCounts(result.counts, file);
    if (!result.ok) gFileInfo(fiStatus, file) = fsUnreadable;
}

// Runs read(fingerprinter) for one file on a helper thread into result.
template <class Read>
void readOnHelper(int helper, HelperResult& result, Read read) {
    Fingerprinter& f = helperFingerprinter(helper);
    f.begin(&result.progress);
    basCountReadsOnThisThread(&f.counts);
    try {
        result.ok = read(f);
    } catch (...) {
        result.again = true;
    }
    basCountReadsOnThisThread(nullptr);
    f.r.reset();
    result.counts = f.counts;
}

}  // namespace

namespace {

// A primary compared with n others at once, step by step, on whichever thread: each step reads
// the primary's block, then the same block of every other still alive; an other drops out
// (drop(k)) at its first difference or failed read, and a failed read of the primary ends the
// comparison. read(k, block, out) reads block of the primary (k 0) or of other k - 1, false when
// it cannot; onStep(step) comes before each step's reads. alive[k] is left 1 for the others equal
// in the first steps steps, 0 for the rest. Gives the step it stopped at; primaryRead false when
// the primary could not be read (no other is then equal).
template <class Read, class OnStep, class Drop>
int64_t compareInSteps(int32_t primary, const int32_t* others, size_t n, int64_t steps, char* alive,
                       bool& primaryRead, Read read, OnStep onStep, Drop drop) {
    const int64_t size = gFileSizes[primary];
    const int64_t allSteps = basContentSteps(size, gScanFileBufferSize);
    steps = std::min(steps, allSteps);
    size_t living = 0;
    for (size_t k = 0; k < n; ++k) {
        // Equal content needs equal length.
        alive[k] = gFileSizes[others[k]] == size;
        if (alive[k]) ++living;
    }
    primaryRead = true;
    int64_t step = 0;
    for (; step < steps && living > 0; ++step) {
        onStep(step);
        const int64_t block = basContentStepBlock(step, allSteps);
        std::string_view mine;
        if (!read(0, block, mine)) {
            primaryRead = false;
            break;
        }
        for (size_t k = 0; k < n; ++k) {
            if (!alive[k]) continue;
            std::string_view theirs;
            if (!read(k + 1, block, theirs) || theirs != mine) {
                alive[k] = 0;
                drop(k);
                --living;
            }
        }
    }
    if (!primaryRead) std::fill(alive, alive + n, 0);
    return step;
}

}  // namespace

bool basCompareContentWithMany(int32_t primary, const std::vector<int32_t>& others, int64_t steps,
                               std::vector<char>& equal, int32_t remaining) {
    equal.assign(others.size(), 0);
    const int32_t bs = gScanFileBufferSize;
    const int64_t size = gFileSizes[primary];
    const int64_t allSteps = basContentSteps(size, bs);
    steps = std::min(steps, allSteps);
    bool primaryRead = true;
    // Archive entries are read through extracted copies, which the temp space must hold at once
    // for the files read side by side: they are compared one at a time.
    const auto isEntry = [](int32_t f) { return gDirList[gFileDirNums[f]].Kind == dkZipFolder; };
    const size_t atOnce =
        isEntry(primary) || std::any_of(others.begin(), others.end(), isEntry) ? 1 : kManyAtOnce;
    if ((others.size() > atOnce || atOnce == 1) &&
        steps * bs <= static_cast<int64_t>(kPrimaryInMemory)) {
        // Many files to compare with a small primary: its deciding bytes are read once and
        // kept, and each other file is read once against them. With archive entries this holds
        // for a single other file too: only one extracted copy is then needed at a time.
        std::string& mine = gPrimaryBytes;
        mine.clear();
        FileReader& p = reader(0);
        p.reset();
        p.index = 0;
        for (int64_t step = 0; step < steps; ++step) {
            stepEvents(primary, step, bs, size);
            std::string_view block;
            bool error = false;
            basCompareFileContentReadBlock(primary, basContentStepBlock(step, allSteps), block,
                                           error, p.file, p.copy, remaining);
            if (error) {
                gFileInfo(fiStatus, primary) = fsUnreadable;
                p.reset();
                return false;
            }
            mine.append(block);
        }
        p.reset();
        // Each other file read once against the primary's bytes: 1 when equal, 2 when it
        // differs. Through the block reader on the scan's thread, or from the file where it lies
        // on a helper.
        const auto compareOther = [&](size_t k, auto readBlock) {
            size_t at = 0;
            for (int64_t step = 0; step < steps; ++step) {
                std::string_view block;
                if (!readBlock(basContentStepBlock(step, allSteps), block)) return false;
                if (at + block.size() > mine.size() || mine.compare(at, block.size(), block) != 0) {
                    equal[k] = 2;
                    return true;
                }
                at += block.size();
            }
            equal[k] = 1;
            return true;
        };
        const auto compareHere = [&](size_t k) {
            FileReader& r = reader(1);
            r.reset();
            const bool read = compareOther(k, [&](int64_t block, std::string_view& out) {
                bool error = false;
                basCompareFileContentReadBlock(others[k], block, out, error, r.file, r.copy,
                                               remaining);
                return !error;
            });
            if (!read) gFileInfo(fiStatus, others[k]) = fsUnreadable;
            r.reset();
        };
        // Many others that are all read where they lie are read on helpers.
        HelperItems* pool =
            atOnce == 1 || !std::all_of(others.begin(), others.end(), basReadsFromFileOnly)
                ? nullptr
                : helpersFor(others.size(), remaining, others.front());
        size_t k = 0;
        if (pool != nullptr) {
            const FinishWork finish(pool);
            std::vector<HelperResult>& results = gOthersResults;
            results.assign(others.size(), HelperResult{});
            pool->start(others.size(), [&](size_t j, int helper) {
                if (gFileSizes[others[j]] != size) return;
                readOnHelper(helper, results[j], [&](Fingerprinter& f) {
                    return compareOther(j, [&](int64_t block, std::string_view& out) {
                        return basReadPlainBlock(others[j], block, out, f.r.file);
                    });
                });
            });
            for (; k < others.size(); ++k) {
                if (!awaitHelperResult(*pool, k, others[k], results[k]) || results[k].again) break;
                if (gFileSizes[others[k]] == size) takeHelperResult(others[k], results[k]);
            }
            pool->finish();
            // What a helper could not do, the scan's thread does from there on.
            for (size_t j = k; j < others.size(); ++j) equal[j] = 0;
        }
        for (; k < others.size(); ++k) {
            if (gFileSizes[others[k]] == size) compareHere(k);
        }
        for (char& e : equal) e = e == 1;
        return true;
    }
    for (size_t begin = 0; begin < others.size() && primaryRead; begin += atOnce) {
        const size_t end = std::min(others.size(), begin + atOnce);
        FileReader& p = reader(0);
        p.reset();
        p.index = 0;
        for (size_t k = begin; k < end; ++k) {
            FileReader& r = reader(1 + k - begin);
            r.reset();
            r.index = others[k];
        }
        const int64_t step = compareInSteps(
            primary, others.data() + begin, end - begin, steps, equal.data() + begin, primaryRead,
            [&](size_t k, int64_t block, std::string_view& out) {
                FileReader& r = reader(k);
                const int32_t file = k == 0 ? primary : r.index;
                // A flag of its own: the read only ever sets it, so a shared one would make
                // every file after one that cannot be read look unreadable too.
                bool unreadable = false;
                basCompareFileContentReadBlock(file, block, out, unreadable, r.file, r.copy,
                                               remaining);
                if (unreadable) gFileInfo(fiStatus, file) = fsUnreadable;
                return !unreadable;
            },
            [&](int64_t at) { stepEvents(primary, at, bs, size); },
            [&](size_t k) { reader(1 + k).reset(); });
        for (size_t k = begin; k < end; ++k) reader(1 + k - begin).reset();
        p.reset();
        basShowLongReadEnded(step);
    }
    return primaryRead;
}

void basReleaseContentReaders() {
    basReleaseReadAhead();
    basReleaseHelpers();
    basCloseThreadRing();
    gHelperFingerprinters.clear();
    gStepResults = std::vector<HelperResult>();
    gOthersResults = std::vector<HelperResult>();
    mainFingerprinter().r.reset();
    gReaders.clear();
    gPrimaryBytes = std::string();
}

void ContentClasses::sortByClass() {
    const auto less = [&](int32_t a, int32_t b) {
        const Item& x = items_[static_cast<size_t>(a)];
        const Item& y = items_[static_cast<size_t>(b)];
        const bool xApart = x.unreadable || x.unknown;
        const bool yApart = y.unreadable || y.unknown;
        if (xApart != yApart) return xApart < yApart;
        if (xApart) return a < b;
        return std::tie(x.size, x.firstBlock, x.lastBlock, x.whole, x.rest, a) <
               std::tie(y.size, y.firstBlock, y.lastBlock, y.whole, y.rest, b);
    };
    if (sorted_) return;
    sorted_ = true;
    // Before any read the files are in position order, which is often their order (files of
    // one size): a look at it spares the sort.
    if (std::is_sorted(order_.begin(), order_.end(), less)) return;
    // The keys order as less does as far as they go (lengths are never negative; a file apart
    // comes after every other, by position).
    keys_.resize(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) {
        const Item& it = items_[i];
        SortKey& k = keys_[i];
        k.index = static_cast<int32_t>(i);
        if (it.unreadable || it.unknown) {
            k.first = UINT64_MAX;
            k.second = i;
        } else {
            k.first = static_cast<uint64_t>(it.size);
            k.second = it.firstBlock.low;
        }
    }
    std::sort(keys_.begin(), keys_.end(), [&](const SortKey& x, const SortKey& y) {
        if (x.first != y.first) return x.first < y.first;
        if (x.second != y.second) return x.second < y.second;
        return less(x.index, y.index);
    });
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = keys_[i].index;
}

bool ContentClasses::build(int32_t from, int32_t last, int32_t remaining) {
    endComparingAhead();
    active_ = false;
    first_ = from;
    count_ = last - from + 1;
    const int32_t bs = gScanFileBufferSize;
    items_.assign(static_cast<size_t>(count_), Item{});
    order_.resize(static_cast<size_t>(count_));
    sorted_ = false;
    for (int32_t i = 0; i < count_; ++i) {
        Item& it = items_[static_cast<size_t>(i)];
        it.size = gFileSizes[from + i];
        it.steps = basContentSteps(it.size, bs);
        it.deciding = basContentDecidingSteps(it.size, bs, gScanContentMatchingPercent);
        it.readWhole = it.size <= kReadWhole;
        order_[static_cast<size_t>(i)] = i;
    }
    Fingerprinter& here = mainFingerprinter();
    int32_t reads = 0;
    bool stopped = false;
    // One growing step: the files of every run of equal class that need it are read, in the
    // order of the runs. Reading a file changes only its own class, so the runs, and the files
    // that need reading, are known before the first read. Helpers read the files that lie where
    // they are, ahead of the scan's thread, which takes their results in this order and reads the
    // others (archive entries, files with local copies) itself: the log, the marks and the checks
    // for pause and abort come where the scan's thread alone would make them.
    std::vector<int32_t>& work = work_;
    const auto refine = [&](auto needs, auto read) {
        sortByClass();
        work.clear();
        forEachRun([&](size_t begin, size_t end) {
            for (size_t k = begin; k < end; ++k) {
                if (needs(items_[static_cast<size_t>(order_[k])], end - begin))
                    work.push_back(order_[k]);
            }
        });
        // Reading a file may move it to another class.
        if (!work.empty()) sorted_ = false;
        HelperItems* pool =
            helpersFor(work.size(), remaining, work.empty() ? 0 : first_ + work.front());
        std::vector<HelperResult>& results = gStepResults;
        std::vector<char>& onHelper = onHelper_;
        const FinishWork finish(pool);
        if (pool != nullptr) {
            results.assign(work.size(), HelperResult{});
            onHelper.resize(work.size());
            for (size_t j = 0; j < work.size(); ++j)
                onHelper[j] = basReadsFromFileOnly(first_ + work[j]);
            // Files read whole, each in one read, are read a few at a time in one request by
            // the helper that takes them (basPrefetchWhole).
            const auto wholeInOneRead = [&](size_t j) {
                const Item& it = items_[static_cast<size_t>(work[j])];
                return onHelper[j] && it.readWhole && it.size > 0 &&
                       it.size <= static_cast<int64_t>(kFirstChunk);
            };
            pool->start(
                work.size(),
                [&](size_t j, int helper) {
                    const int32_t i = work[j];
                    if (!onHelper[j]) return;
                    readOnHelper(helper, results[j], [&](Fingerprinter& f) {
                        return read(f, first_ + i, items_[static_cast<size_t>(i)]);
                    });
                },
                kRingFiles,
                // By value: the helpers call it until the work finishes, after this block.
                [&, wholeInOneRead](size_t from, size_t n, int) {
                    int32_t files[kRingFiles];
                    size_t count = 0;
                    for (size_t j = from; j < from + n; ++j) {
                        if (wholeInOneRead(j)) files[count++] = first_ + work[j];
                    }
                    basPrefetchWhole(files, count);
                });
        }
        for (size_t j = 0; j < work.size() && !stopped; ++j) {
            const int32_t i = work[j];
            Item& it = items_[static_cast<size_t>(i)];
            const int32_t file = first_ + i;
            // A result stands once its helper is done (it stops only when told to).
            if (pool != nullptr && onHelper[j] && awaitHelperResult(*pool, j, file, results[j]) &&
                !results[j].again) {
                takeHelperResult(file, results[j]);
                if (!results[j].ok) it.unreadable = true;
            } else {
                gZipRefusedForSpace = false;
                if (!read(here, file, it)) {
                    // An archive entry refused for lack of temp space is not known to be
                    // unreadable: it is compared without a class (see unknownAfter).
                    if (gZipRefusedForSpace) {
                        it.unknown = true;
                    } else {
                        it.unreadable = true;
                    }
                }
            }
            if (++reads % 64 == 0) {
                // Window events at the pace set, as the status lines and the waits for helpers
                // let them run: at every 64th file they ran some 500 times in a scan of 30,000
                // small files.
                basLetEventsRun();
                stopped = !basCheckRunState();
            }
        }
        // Helpers finish the file in hand (when finish goes); what they read beyond a stop is not
        // used.
    };
    // The steps of each growing step. A file that one read takes whole anyway (all files of
    // its size do) gets all of them from that read.
    const auto lastBlock = [&](Fingerprinter& f, int32_t file, Item& it, FingerprintRead how) {
        const int64_t step = lastStep(it);
        return fingerprint(f, file, step, step + 1, how, it.lastBlock, remaining);
    };
    const auto others = [&](Fingerprinter& f, int32_t file, Item& it, FingerprintRead how) {
        // The deciding steps after the first block, without the last block when that was
        // taken.
        const int64_t lastTaken = it.deciding == it.steps ? lastStep(it) : it.deciding;
        if (lastTaken < it.deciding - 1) {
            return fingerprint(f, file, 1, lastTaken, how, it.whole, remaining) &&
                   fingerprint(f, file, lastTaken + 1, it.deciding, FingerprintRead::MoreSteps,
                               it.rest, remaining);
        }
        return fingerprint(f, file, 1, std::min(lastTaken, it.deciding), how, it.whole, remaining);
    };
    refine([](const Item& it, size_t) { return it.deciding >= 1; },
           [&](Fingerprinter& f, int32_t file, Item& it) {
               if (!it.readWhole) {
                   return fingerprint(f, file, 0, 1, FingerprintRead::OneBlock, it.firstBlock,
                                      remaining);
               }
               constexpr FingerprintRead more = FingerprintRead::MoreSteps;
               return fingerprint(f, file, 0, 1, FingerprintRead::Steps, it.firstBlock,
                                  remaining) &&
                      (!needsLastBlock(it) || lastBlock(f, file, it, more)) &&
                      (!needsOthers(it) || others(f, file, it, more));
           });
    here.r.reset();
    if (stopped) return false;
    // Files read whole have all their steps from the first read: the growing steps after it
    // read only larger ones (a look through the classes each, passed over when there are none).
    if (std::any_of(items_.begin(), items_.end(), [](const Item& it) { return !it.readWhole; })) {
        refine([](const Item& it, size_t) { return !it.readWhole && needsLastBlock(it); },
               [&](Fingerprinter& f, int32_t file, Item& it) {
                   return lastBlock(f, file, it, FingerprintRead::OneBlock);
               });
        here.r.reset();
        if (stopped) return false;
        refine([](const Item& it,
                  size_t tied) { return !it.readWhole && tied >= 3 && needsOthers(it); },
               [&](Fingerprinter& f, int32_t file, Item& it) {
                   return others(f, file, it, FingerprintRead::Steps);
               });
        here.r.reset();
        if (stopped) return false;
    }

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

namespace {

// Compares a class's first file with the later files of its class on a helper, in the steps
// basCompareContentWithMany takes for up to kManyAtOnce others (compareInSteps), keeping what
// the pass would count, log and mark.
void compareClassAhead(Fingerprinter& f, int32_t primary, std::span<const int32_t> others,
                       int64_t steps, ContentClasses::Ahead& a) {
    const size_t n = others.size();
    while (f.handles.size() < n + 1) f.handles.push_back(std::make_unique<ContentHandle>());
    a.equal.assign(n, 0);
    a.progress.begin(0);
    a.stoppedAt = compareInSteps(
        primary, others.data(), n, steps, a.equal.data(), a.primaryRead,
        [&](size_t k, int64_t block, std::string_view& out) {
            const int32_t file = k == 0 ? primary : others[k - 1];
            ContentReadCounts counts;
            basCountReadsOnThisThread(&counts);
            const bool ok = basReadPlainBlock(file, block, out, *f.handles[k]);
            basCountReadsOnThisThread(nullptr);
            a.counts.fileReads += counts.fileReads;
            a.counts.bytes += counts.bytes;
            if (!ok || counts.readError) a.failed.push_back({file, counts.readError, !ok});
            return ok;
        },
        [&](int64_t) { a.progress.step(); }, [&](size_t k) { f.handles[k + 1]->reset(); });
    for (size_t k = 0; k <= n; ++k) f.handles[k]->reset();
}

constexpr size_t kClassesAheadAtOnce = 8192;
size_t gClassesAheadAtOnce = kClassesAheadAtOnce;

}  // namespace

size_t basClassesAheadAtOnce() {
    return gClassesAheadAtOnce;
}

void basSetClassesAheadAtOnceForTests(size_t classes) {
    gClassesAheadAtOnce = classes == 0 ? kClassesAheadAtOnce : classes;
}

void ContentClasses::compareAhead(int32_t remaining, bool sameNames) {
    endComparingAhead();
    if (!active_ || !unknown_.empty()) return;
    const int32_t bs = gScanFileBufferSize;
    forEachRun([&](size_t begin, size_t end) {
        const int32_t primary = first_ + order_[begin];
        const Item& it = items_[static_cast<size_t>(order_[begin])];
        if (it.size <= 0 || !it.readWhole || it.size > static_cast<int64_t>(kFirstChunk) ||
            bs <= 0 || !basReadsFromFileOnly(primary))
            return;
        const size_t from = planOthers_.size();
        for (size_t k = begin + 1; k < end; ++k) {
            const int32_t s = first_ + order_[k];
            if (gFileInfo(fiMatchNum, s) != kNoMatch) continue;
            if (sameNames && gFileNames[s] != gFileNames[primary]) continue;
            if (!basReadsFromFileOnly(s) || planOthers_.size() - from == kManyAtOnce) {
                planOthers_.resize(from);
                return;
            }
            planOthers_.push_back(s);
        }
        if (planOthers_.size() == from) return;
        plan_.push_back({primary, from, planOthers_.size(), it.deciding});
    });
    std::sort(plan_.begin(), plan_.end(),
              [](const Planned& x, const Planned& y) { return x.primary < y.primary; });
    aheadRemaining_ = remaining;
    startComparingAhead(0);
}

void ContentClasses::startComparingAhead(size_t from) {
    ahead_.clear();
    windowFrom_ = from;
    const size_t n = std::min(basClassesAheadAtOnce(), plan_.size() - std::min(from, plan_.size()));
    if (n == 0) return;
    HelperItems* pool = helpersFor(n, aheadRemaining_, plan_[from].primary);
    if (pool == nullptr) return;
    ahead_.resize(n);
    aheadPool_ = pool;
    gComparingAhead = true;
    // The files of a few classes are read in one request by the helper that takes them
    // (basPrefetchWhole).
    pool->start(
        n,
        [this, from](size_t j, int helper) {
            const Planned& planned = plan_[from + j];
            Ahead& a = ahead_[j];
            Fingerprinter& f = helperFingerprinter(helper);
            try {
                compareClassAhead(f, planned.primary, othersOf(planned), planned.steps, a);
            } catch (...) {
                basCountReadsOnThisThread(nullptr);
                for (const auto& h : f.handles) h->reset();
                a.again = true;
            }
        },
        kRingFiles / 2,
        [this, from](size_t first, size_t count, int) {
            int32_t files[kRingFiles];
            size_t read = 0;
            for (size_t j = first; j < first + count; ++j) {
                const Planned& planned = plan_[from + j];
                const std::span<const int32_t> others = othersOf(planned);
                if (read + 1 + others.size() > kRingFiles) break;
                files[read++] = planned.primary;
                for (const int32_t s : others) files[read++] = s;
            }
            basPrefetchWhole(files, read);
        });
}

void ContentClasses::stopComparingAhead() {
    if (aheadPool_ == nullptr) return;
    aheadPool_->finish();
    aheadPool_ = nullptr;
    gComparingAhead = false;
}

bool ContentClasses::takeComparedAhead(int32_t primary, const std::vector<int32_t>& others,
                                       std::vector<char>& equal, bool& primaryRead) {
    // Classes passed over (never expected: every file comes as a primary) are not compared.
    const auto inWindow = [&](size_t j) {
        return j >= windowFrom_ && j - windowFrom_ < ahead_.size();
    };
    while (planNext_ < plan_.size() && plan_[planNext_].primary < primary) {
        if (aheadPool_ != nullptr && inWindow(planNext_))
            aheadPool_->claim(planNext_ - windowFrom_);
        ++planNext_;
    }
    if (planNext_ == plan_.size() || plan_[planNext_].primary != primary) return false;
    const size_t j = planNext_++;
    if (!inWindow(j)) {
        // The helpers are done with the classes before: the next ones are handed out.
        stopComparingAhead();
        startComparingAhead(j);
    }
    if (aheadPool_ == nullptr) return false;
    HelperItems& pool = *aheadPool_;
    const size_t item = j - windowFrom_;
    Ahead& a = ahead_[item];
    const std::span<const int32_t> planned = othersOf(plan_[j]);
    if (!std::equal(planned.begin(), planned.end(), others.begin(), others.end())) {
        // The pass compares other files with it (a file of the class in a set meanwhile).
        pool.claim(item);
        return false;
    }
    const int32_t bs = gScanFileBufferSize;
    const int64_t size = gFileSizes[primary];
    const auto showSteps = [&] {
        a.progress.showNew([&](int64_t step) { stepEvents(primary, step, bs, size); });
    };
    const bool done = pool.await(item, [&] {
        showSteps();
        basRunEventsWhenDue();
    });
    if (!done || a.again) return false;
    showSteps();
    for (const Ahead::Failed& failed : a.failed) {
        if (failed.logged) basTakeReadCounts(ContentReadCounts{0, 0, true}, failed.file);
        if (failed.unreadable) gFileInfo(fiStatus, failed.file) = fsUnreadable;
    }
    basTakeReadCounts(ContentReadCounts{a.counts.fileReads, a.counts.bytes, false}, primary);
    equal = a.equal;
    primaryRead = a.primaryRead;
    basShowLongReadEnded(a.stoppedAt);
    return true;
}

void ContentClasses::endComparingAhead() {
    stopComparingAhead();
    ahead_.clear();
    plan_.clear();
    planOthers_.clear();
    planNext_ = 0;
    windowFrom_ = 0;
}

}  // namespace varnick
