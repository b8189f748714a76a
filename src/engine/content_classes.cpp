#include "engine/content_classes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <xxhash.h>

#include "common/errors.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "engine/content.h"
#include "engine/run_state.h"
#include "engine/scan_display.h"
#include "engine/scan_values.h"
#include "engine/zip.h"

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
    bool alive = false;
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

bool basContentFingerprint(int32_t file, int64_t fromStep, int64_t toStep, FingerprintRead how,
                           ContentFingerprint& out, int32_t remaining) {
    const int32_t bs = gScanFileBufferSize;
    const int64_t size = gFileSizes[file];
    const int64_t steps = basContentSteps(size, bs);
    FileReader& r = reader(0);
    if (how != FingerprintRead::MoreSteps || r.index != file) {
        r.reset();
        r.index = file;
    }
    if (how == FingerprintRead::OneBlock) r.file.firstChunk = static_cast<size_t>(bs);
    static XXH3_state_t* const state = XXH3_createState();
    if (state == nullptr) raise(errOutOfMemory);
    XXH3_128bits_reset(state);
    bool ok = true;
    for (int64_t step = fromStep; step < toStep && step < steps; ++step) {
        if (toStep - fromStep > 1) stepEvents(file, step, bs, size);
        std::string_view block;
        bool error = false;
        basCompareFileContentReadBlock(file, basContentStepBlock(step, steps), block, error, r.file,
                                       r.copy, remaining);
        if (error) {
            gFileInfo(fiStatus, file) = fsUnreadable;
            ok = false;
            break;
        }
        XXH3_128bits_update(state, block.data(), block.size());
    }
    const XXH128_hash_t h = XXH3_128bits_digest(state);
    // The reader stays open for more steps of the same file; the next file closes it.
    if (!ok) r.reset();
    out.low = h.low64;
    out.high = h.high64;
    return ok;
}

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
        for (size_t k = 0; k < others.size(); ++k) {
            if (gFileSizes[others[k]] != size) continue;
            FileReader& r = reader(1);
            r.reset();
            size_t at = 0;
            bool same = true;
            for (int64_t step = 0; step < steps && same; ++step) {
                std::string_view block;
                bool error = false;
                basCompareFileContentReadBlock(others[k], basContentStepBlock(step, allSteps),
                                               block, error, r.file, r.copy, remaining);
                if (error) gFileInfo(fiStatus, others[k]) = fsUnreadable;
                same = !error && at + block.size() <= mine.size() &&
                       mine.compare(at, block.size(), block) == 0;
                at += block.size();
            }
            r.reset();
            if (same) equal[k] = 1;
        }
        return true;
    }
    for (size_t begin = 0; begin < others.size() && primaryRead; begin += atOnce) {
        const size_t end = std::min(others.size(), begin + atOnce);
        FileReader& p = reader(0);
        p.reset();
        p.index = 0;
        size_t alive = 0;
        for (size_t k = begin; k < end; ++k) {
            FileReader& r = reader(1 + k - begin);
            r.reset();
            r.index = others[k];
            // Equal content needs equal length.
            r.alive = gFileSizes[others[k]] == size;
            if (r.alive) ++alive;
        }
        int64_t step = 0;
        for (; step < steps && alive > 0; ++step) {
            stepEvents(primary, step, bs, size);
            const int64_t block = basContentStepBlock(step, allSteps);
            std::string_view mine;
            bool error = false;
            basCompareFileContentReadBlock(primary, block, mine, error, p.file, p.copy, remaining);
            if (error) {
                gFileInfo(fiStatus, primary) = fsUnreadable;
                primaryRead = false;
                alive = 0;
                break;
            }
            for (size_t k = begin; k < end; ++k) {
                FileReader& r = reader(1 + k - begin);
                if (!r.alive) continue;
                std::string_view theirs;
                basCompareFileContentReadBlock(r.index, block, theirs, error, r.file, r.copy,
                                               remaining);
                if (error) gFileInfo(fiStatus, r.index) = fsUnreadable;
                if (error || theirs != mine) {
                    r.alive = false;
                    r.reset();
                    --alive;
                }
            }
        }
        for (size_t k = begin; k < end; ++k) {
            FileReader& r = reader(1 + k - begin);
            if (r.alive && primaryRead) equal[k] = 1;
            r.reset();
        }
        p.reset();
        if (step >= 10) {
            if (ScanDisplay* display = scanDisplay())
                display->setScanStatus("Scanning duplicates...");
            basDoEvents();
        }
    }
    return primaryRead;
}

int gContentThreads = 0;

int basContentThreads() {
    if (gContentThreads > 0) return gContentThreads;
    return 1;
}

void basReleaseContentReaders() {
    gReaders.clear();
    gPrimaryBytes = std::string();
}

bool ContentClasses::build(int32_t from, int32_t last, int32_t remaining) {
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
                gZipRefusedForSpace = false;
                if (!read(first_ + i, it)) {
                    // An archive entry refused for lack of temp space is not known to be
                    // unreadable: it is compared without a class (see unknownAfter).
                    if (gZipRefusedForSpace) {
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
    refine([](const Item& it, size_t) { return !it.readWhole && needsLastBlock(it); },
           [&](int32_t file, Item& it) { return lastBlock(file, it, FingerprintRead::OneBlock); });
    if (stopped) return false;
    refine(
        [](const Item& it, size_t tied) { return !it.readWhole && tied >= 3 && needsOthers(it); },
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

}  // namespace varnick
