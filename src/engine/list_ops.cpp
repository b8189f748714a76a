// Sorting, pruning, grouping and compacting the file table, and compacting the directory table.
//
// A comparison pass wants the files of one key side by side: the table is sorted by the key,
// files whose key occurs once are dropped (they cannot have a duplicate), and the remaining runs
// of equal key become the candidate groups that the comparison walks.
//
// Contract of the sorts: they are stable. Files of equal key keep their table order, so a
// continued scan that reloads its table and sorts it again gets exactly the order the paused
// scan had, and its restart point (group and file positions) still names the same files.
//
// Cost: a sort orders only an array of (key, file index) items; the per-file columns are then
// moved once, each column gathered through the permutation into a spare buffer and swapped in.
// Strings are moved, never copied. An order that is already in force moves nothing.
#include "engine/list_ops.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/tables.h"
#include "engine/progress.h"

namespace varnick {

namespace {

constexpr TrapStyle kMain = TrapStyle::ModMain;

enum class Key { Name, Size, MatchNum, Directory, Unknown };

Key parseKey(const std::string& key) {
    if (key == "NAME") return Key::Name;
    if (key == "SIZE") return Key::Size;
    if (key == "MATCHNUM") return Key::MatchNum;
    if (key == "DIRECTORY") return Key::Directory;
    return Key::Unknown;
}

// ---- Sorting ------------------------------------------------------------------------------

// Orders positions 1..n of ptr by keys[index], ties by index (ptr starts as the identity: the
// order of a stable sort). A least-significant-digit radix sort, a byte a pass, is stable, so
// ties keep their index order by itself; only the bytes in which the keys differ get a pass
// (sizes of small files differ in one or two bytes, match numbers in two or three). Each pass
// reads the keys in order and writes them to their place.
template <class K>
void sortIndexesByColumn(const K* keys, int32_t n, int32_t* ptr) {
    static_assert(std::is_integral_v<K>);
    using U = std::make_unsigned_t<K>;
    // A key as an unsigned number of the same order: a signed key's sign bit flipped.
    const auto order = [](K key) {
        auto u = static_cast<U>(key);
        if constexpr (std::is_signed_v<K>) u ^= U{1} << (8 * sizeof(U) - 1);
        return u;
    };
    struct Item {
        U key;
        int32_t index;
    };
    std::vector<Item> items(static_cast<size_t>(n));
    bool sorted = true;
    U ones = 0;
    U zeros = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const U key = order(keys[i]);
        items[static_cast<size_t>(i - 1)] = {key, i};
        sorted = sorted && (i == 1 || items[static_cast<size_t>(i - 2)].key <= key);
        ones |= key;
        zeros |= static_cast<U>(~key);
    }
    // Already in order (ties by index, as the identity has them): nothing to move.
    if (sorted) return;
    const U differ = ones & zeros;  // the bits that are 1 in some key and 0 in another
    std::vector<Item> other(items.size());
    for (unsigned shift = 0; shift < 8 * sizeof(U); shift += 8) {
        if (((differ >> shift) & 0xFF) == 0) continue;
        std::array<size_t, 257> at{};
        for (const Item& it : items) ++at[((it.key >> shift) & 0xFF) + 1];
        for (size_t d = 1; d < at.size(); ++d) at[d] += at[d - 1];
        for (const Item& it : items) other[at[(it.key >> shift) & 0xFF]++] = it;
        items.swap(other);
    }
    for (int32_t p = 1; p <= n; ++p) ptr[p] = items[static_cast<size_t>(p - 1)].index;
}

// Eight bytes of a name from offset on, as a big-endian number padded with zero bytes. Comparing
// the numbers for offsets 0 and 8 orders two names as comparing their first sixteen bytes would,
// so most comparisons are settled inside the sort's own array without touching the strings
// (names of one camera or one album often share their first eight bytes).
uint64_t nameBytes(const std::string& s, size_t offset) {
    unsigned char bytes[8] = {};
    if (s.size() > offset)
        std::memcpy(bytes, s.data() + offset, std::min<size_t>(s.size() - offset, 8));
    uint64_t v = 0;
    for (unsigned char b : bytes) v = (v << 8) | b;
    return v;
}

// Names compare by byte value (std::string::compare is memcmp-like): case matters.
void sortIndexesByName(const std::string* names, int32_t n, int32_t* ptr) {
    struct Item {
        uint64_t head;
        uint64_t next;
        int32_t index;
    };
    std::vector<Item> items(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
        items[static_cast<size_t>(i - 1)] = {nameBytes(names[i], 0), nameBytes(names[i], 8), i};
    }
    const auto less = [names](const Item& a, const Item& b) {
        if (a.head != b.head) return a.head < b.head;
        if (a.next != b.next) return a.next < b.next;
        const int c = names[a.index].compare(names[b.index]);
        return c != 0 ? c < 0 : a.index < b.index;
    };
    if (!std::is_sorted(items.begin(), items.end(), less)) {
        std::sort(items.begin(), items.end(), less);
    }
    for (int32_t p = 1; p <= n; ++p) ptr[p] = items[static_cast<size_t>(p - 1)].index;
}

// ---- Moving the columns -------------------------------------------------------------------

// Rebuilds col so that entry p holds the old entry ptr[p] for p = 1..n (a permutation of 1..n);
// entry 0 and the entries past n (spare capacity) stay where they are. The entries are moved in
// place along the permutation's cycles, so that no second column is needed: at a million files
// a column of names is 32 MB. A column of numbers is gathered from a copy of itself instead
// (at most 8 MB at a million files, held while it is gathered): following the cycles costs a
// jump to a far entry per entry, which made the reorder of 300,000 files three times slower.
// placed is the caller's, reused between columns.
template <class T>
void gatherColumn(std::vector<T>& col, const int32_t* ptr, int32_t n, std::vector<bool>& placed) {
    if constexpr (std::is_trivially_copyable_v<T>) {
        const std::vector<T> old(col.begin() + 1, col.begin() + n + 1);
        for (int32_t p = 1; p <= n; ++p)
            col[static_cast<size_t>(p)] = old[static_cast<size_t>(ptr[p] - 1)];
        return;
    }
    placed.assign(static_cast<size_t>(n) + 1, false);
    for (int32_t start = 1; start <= n; ++start) {
        if (placed[static_cast<size_t>(start)] || ptr[start] == start) continue;
        T held = std::move(col[static_cast<size_t>(start)]);
        for (int32_t p = start;;) {
            placed[static_cast<size_t>(p)] = true;
            const int32_t from = ptr[p];
            if (from == start) {
                col[static_cast<size_t>(p)] = std::move(held);
                break;
            }
            col[static_cast<size_t>(p)] = std::move(col[static_cast<size_t>(from)]);
            p = from;
        }
    }
}

// Moves file entry `from` to slot `to` in every per-file column.
void moveFileEntry(int32_t from, int32_t to) {
    gFileNames[to] = std::move(gFileNames[from]);
    gFileDirNums[to] = gFileDirNums[from];
    gFileSizes[to] = gFileSizes[from];
    gFileDates[to] = gFileDates[from];
    for (int r = 0; r < kFileInfoRows; ++r) gFileInfo(r, to) = gFileInfo(r, from);
    gFileLocalCopies[to] = std::move(gFileLocalCopies[from]);
    gFileLocalCopyBlocks(1, to) = gFileLocalCopyBlocks(1, from);
    gFileLocalCopyBlocks(2, to) = gFileLocalCopyBlocks(2, from);
}

// Leaves a slot that no entry uses any more as sizing the table leaves a fresh one, so nothing of
// a dropped entry (above all its local-copy path) reaches a file appended there later.
void clearFileEntry(int32_t i) {
    gFileNames[i].clear();
    gFileDirNums[i] = 0;
    gFileSizes[i] = 0;
    gFileDates[i] = DateTime();
    for (int r = 0; r < kFileInfoRows; ++r) gFileInfo(r, i) = 0;
    gFileLocalCopies[i].clear();
    gFileLocalCopyBlocks(1, i) = -1;
    gFileLocalCopyBlocks(2, i) = -1;
}

// ---- Runs of equal key --------------------------------------------------------------------

// Which files a run counts and when two files share a key, read straight from the columns.
class RunKey {
  public:
    explicit RunKey(Key key)
        : key_(key),
          names_(gFileNames.data()),
          sizes_(gFileSizes.data()),
          dirs_(gFileDirNums.data()),
          status_(gFileInfo.row(fiStatus).data()),
          match_(gFileInfo.row(fiMatchNum).data()) {}

    // Pruned files, and files without a match number when grouping by match number, take no
    // part in any run.
    bool counted(int32_t i) const {
        if (status_[i] == fsPruned) return false;
        return key_ != Key::MatchNum || match_[i] != kNoMatch;
    }

    // A file deleted from the disk keeps its place in its run, but is no duplicate any more.
    bool deleted(int32_t i) const { return status_[i] == fsDeleted; }

    bool same(int32_t a, int32_t b) const {
        switch (key_) {
            case Key::Name:
                return names_[a] == names_[b];
            case Key::Size:
                return sizes_[a] == sizes_[b];
            case Key::MatchNum:
                return match_[a] == match_[b];
            case Key::Directory:
                return sameDirectory(dirs_[a], dirs_[b]);
            case Key::Unknown:
                break;
        }
        return false;
    }

  private:
    // Directories are told apart by their path text. Folder records inside archives carry only
    // the path inside their archive ("" for each archive's root), so two such records are the
    // same directory only when they are the same record.
    static bool sameDirectory(int32_t a, int32_t b) {
        if (a == b) return true;
        const DirRecord& ra = gDirList[a];
        const DirRecord& rb = gDirList[b];
        return ra.Kind != dkZipFolder && rb.Kind != dkZipFolder && ra.Path == rb.Path;
    }

    Key key_;
    const std::string* names_;
    const int64_t* sizes_;
    const int32_t* dirs_;
    const int32_t* status_;
    const int32_t* match_;
};

// Calls onRun(first, count, deleted) for every run of counted files of equal key, in table
// order; deleted is how many of the run's files are marked deleted.
template <class F>
void forEachRun(Key key, F&& onRun) {
    if (key == Key::Unknown) return;  // an unknown key forms no runs
    const RunKey rk(key);
    int32_t first = 0;
    int32_t count = 0;
    int32_t deleted = 0;
    for (int32_t i = 1; i <= gNumFiles; ++i) {
        if (!rk.counted(i)) continue;
        if (count == 0 || !rk.same(first, i)) {
            if (count > 0) onRun(first, count, deleted);
            first = i;
            count = 0;
            deleted = 0;
        }
        ++count;
        if (rk.deleted(i)) ++deleted;
    }
    if (count > 0) onRun(first, count, deleted);
}

}  // namespace

// ---- Operations -----------------------------------------------------------------------------

void basPrepareFilesListForCompare(const std::string& key, int16_t mode) {
    trapErrors("basPrepareFilesListForCompare", kMain, [&] {
        basSortFilesList(key, true);
        if (mode == smNew || mode == smRegroup) basPruneFilesList(key);
        basSetupMatchGroupInfo(key, mode);
    });
}

void basSortFilesList(const std::string& key, bool reorder) {
    trapErrors("basSortFilesList", kMain, [&] {
        const int32_t n = gNumFiles;
        if (n == 0) return;
        // The size pass that follows a name pass sorts a table that can be large.
        if (gRunState == rsComparing) basUpdateStatusFields("Refining file list...", -1, false);

        gFilePointerArray.redim(n, false);
        int32_t* ptr = gFilePointerArray.data();
        for (int32_t p = 1; p <= n; ++p) ptr[p] = p;
        switch (parseKey(key)) {
            case Key::MatchNum:
                sortIndexesByColumn(gFileInfo.row(fiMatchNum).data(), n, ptr);
                break;
            case Key::Directory:
                sortIndexesByColumn(gFileDirNums.data(), n, ptr);
                break;
            case Key::Name:
                sortIndexesByName(gFileNames.data(), n, ptr);
                break;
            case Key::Size:
                sortIndexesByColumn(gFileSizes.data(), n, ptr);
                break;
            case Key::Unknown:
                break;
        }
        if (reorder) basReorderFilesFromPointerArray();
    });
}

void basReorderFilesFromPointerArray() {
    trapErrors("basReorderFilesFromPointerArray", kMain, [&] {
        const int32_t n = gNumFiles;
        if (gFilePointerArray.ubound() == 0 || n == 0) {
            gFilePointerArray.redim(0, false);
            return;
        }
        // The columns are moved one after the other; check the whole permutation first so that
        // a bad one cannot leave them out of step.
        if (gFilePointerArray.ubound() < n) raise(errSubscript);
        const int32_t* ptr = gFilePointerArray.data();
        std::vector<bool> seen(static_cast<size_t>(n) + 1, false);
        bool identity = true;
        for (int32_t p = 1; p <= n; ++p) {
            const int32_t i = ptr[p];
            if (i < 1 || i > n) raise(errSubscript);
            if (seen[static_cast<size_t>(i)]) raise(errInvalidCall);
            seen[static_cast<size_t>(i)] = true;
            identity = identity && i == p;
        }
        if (!identity) {
            std::vector<bool>& placed = seen;
            gatherColumn(gFileNames.vec(), ptr, n, placed);
            gatherColumn(gFileLocalCopies.vec(), ptr, n, placed);
            gatherColumn(gFileDirNums.vec(), ptr, n, placed);
            for (int r = 0; r < kFileInfoRows; ++r)
                gatherColumn(gFileInfo.row(r).vec(), ptr, n, placed);
            gatherColumn(gFileLocalCopyBlocks.row(1).vec(), ptr, n, placed);
            gatherColumn(gFileLocalCopyBlocks.row(2).vec(), ptr, n, placed);
            gatherColumn(gFileSizes.vec(), ptr, n, placed);
            gatherColumn(gFileDates.vec(), ptr, n, placed);
            basFileTableChanged();
        }
        gFilePointerArray.redim(0, false);
    });
}

void basPruneFilesList(const std::string& key) {
    trapErrors("basPruneFilesList", kMain, [&] {
        if (gNumFiles == 0) return;
        int32_t* status = gFileInfo.row(fiStatus).data();
        forEachRun(parseKey(key), [status](int32_t first, int32_t count, int32_t /*deleted*/) {
            if (count == 1) status[first] = fsPruned;
        });
        basRemoveFilesByCriteria("PRUNED");
    });
}

void basRemoveFilesByCriteria(const std::string& criterion) {
    trapErrors("basRemoveFilesByCriteria", kMain, [&] {
        const int32_t oldCount = gNumFiles;
        int row = -1;
        int32_t value = 0;
        if (criterion == "NOMATCH") {
            row = fiMatchNum;
            value = kNoMatch;
        } else if (criterion == "PRUNED") {
            row = fiStatus;
            value = fsPruned;
        } else if (criterion == "TEMPORARY") {
            row = fiTemporary;
            value = 1;
        }
        int32_t kept = oldCount;
        if (row >= 0) {
            const int32_t* test = gFileInfo.row(row).data();
            kept = 0;
            for (int32_t i = 1; i <= oldCount; ++i) {
                if (test[i] == value) continue;
                ++kept;
                if (kept != i) moveFileEntry(i, kept);
            }
            // The slots left behind go with the sizing below; only with no entry left is there
            // none, and they are emptied for the next files appended there.
            if (kept == 0)
                for (int32_t i = 1; i <= oldCount; ++i) clearFileEntry(i);
            gNumFiles = kept;
            if (kept != oldCount) basFileTableChanged();
        }
        if (gNumFiles >= 1) basRedimFilesArrays(gNumFiles, true);
    });
}

void basRemoveDirsByCriteria(const std::string& criterion) {
    trapErrors("basRemoveDirsByCriteria", kMain, [&] {
        const int32_t oldCount = gNumDirs;
        if (criterion == "TEMPORARY") {
            // New index of every old record; -1 for a dropped one.
            std::vector<int32_t> newIndex(static_cast<size_t>(oldCount) + 1, -1);
            int32_t kept = 0;
            for (int32_t i = 1; i <= oldCount; ++i) {
                if (!gDirList[i].Temporary) newIndex[static_cast<size_t>(i)] = ++kept;
            }
            // A kept record whose parent is dropped (a directory made below a temporary one)
            // gets no parent: -1, as a walk root has.
            const auto renumber = [&](int32_t parent) {
                if (parent < 1 || parent > oldCount) return parent;
                return newIndex[static_cast<size_t>(parent)];
            };
            for (int32_t i = 1; i <= oldCount; ++i) {
                const int32_t to = newIndex[static_cast<size_t>(i)];
                if (to < 0) continue;
                const int32_t parent = renumber(gDirList[i].Parent);
                if (to == i) {
                    gDirList.setParent(i, parent);
                } else {
                    DirRecord rec = gDirList[i];
                    rec.Parent = parent;
                    gDirList.set(to, std::move(rec));
                }
            }
            // Vacated slots are emptied: the path look-up must not find a dropped record there.
            for (int32_t i = kept + 1; i <= oldCount; ++i) gDirList.set(i, DirRecord{});
            gNumDirs = kept;
            // Files follow their records to the new numbers; a file whose record was dropped
            // names none (0) rather than whatever record moved into its old place.
            if (kept != oldCount) {
                int32_t* dirNums = gFileDirNums.data();
                bool renumbered = false;
                for (int32_t f = 1; f <= gNumFiles; ++f) {
                    const int32_t d = dirNums[f];
                    if (d < 1 || d > oldCount) continue;
                    const int32_t to = std::max(newIndex[static_cast<size_t>(d)], 0);
                    if (to != d) {
                        dirNums[f] = to;
                        renumbered = true;
                    }
                }
                if (renumbered) basFileTableChanged();
            }
        }
        if (gNumDirs >= 1) gDirList.redim(gNumDirs, true);
    });
}

void basSetupMatchGroupInfo(const std::string& key, int16_t mode) {
    trapErrors("basSetupMatchGroupInfo", kMain, [&] {
        const bool recount = mode == smRegroup;
        if (gNumFiles == 0) {
            // No files, no groups: the group table keeps only its empty slot 0.
            gMatchGroupInfo.redim(0, false);
            gNumMatchGroups = 0;
            if (recount) gDuplicateCount = 0;
            return;
        }
        gMatchGroupInfo.redim(2000, false);
        gNumMatchGroups = 0;
        if (recount) gDuplicateCount = 0;
        forEachRun(parseKey(key), [recount](int32_t first, int32_t count, int32_t deleted) {
            const int32_t g = gNumMatchGroups + 1;
            if (g > gMatchGroupInfo.ubound()) gMatchGroupInfo.redim(g + 2000, true);
            gMatchGroupInfo(mgFirstFile, g) = first;
            gMatchGroupInfo(mgFileCount, g) = count;
            gNumMatchGroups = g;
            // A deleted file stays in its group but is no duplicate: the files left on the disk
            // count, the first of them as the original.
            if (recount) gDuplicateCount += std::max(count - deleted - 1, 0);
        });
        gMatchGroupInfo.redim(gNumMatchGroups, true);
    });
}

// ---- Stable index sorts by a size column, for the directory match window -------------------

void basMergeSortLong(int32_t first, int32_t last, const VbArray<int64_t>& keys,
                      const VbArray<int32_t>& mapRow1, VbArray<int32_t>& index,
                      VbArray<int32_t>& work) {
    if (last - first < 10) {
        basInsertionSortLong(first, last, keys, mapRow1, index);
        return;
    }
    const int32_t mid = (first + last) / 2;
    basMergeSortLong(first, mid, keys, mapRow1, index, work);
    basMergeSortLong(mid + 1, last, keys, mapRow1, index, work);
    const auto key = [&](int32_t p) { return keys[mapRow1[index[p]]]; };
    int32_t left = first;
    int32_t right = mid + 1;
    int32_t out = first;
    while (left <= mid && right <= last) {
        // Only a strictly smaller right-hand key goes first: ties keep their order.
        if (key(left) > key(right)) {
            work[out++] = index[right++];
        } else {
            work[out++] = index[left++];
        }
    }
    while (left <= mid) work[out++] = index[left++];
    while (right <= last) work[out++] = index[right++];
    for (int32_t p = first; p <= last; ++p) index[p] = work[p];
}

void basInsertionSortLong(int32_t first, int32_t last, const VbArray<int64_t>& keys,
                          const VbArray<int32_t>& mapRow1, VbArray<int32_t>& index) {
    for (int32_t i = first + 1; i <= last; ++i) {
        const int32_t element = index[i];
        const int64_t k = keys[mapRow1[element]];
        int32_t j = i - 1;
        while (j >= first && keys[mapRow1[index[j]]] > k) {
            index[j + 1] = index[j];
            --j;
        }
        index[j + 1] = element;
    }
}

}  // namespace varnick
