#include "ui/results/results_selection.h"

#include <algorithm>

#include "common/results_grid.h"

namespace varnick {

namespace {

struct Rows {
    std::span<const int32_t> data;
    int32_t operator()(int32_t r) const { return data[static_cast<size_t>(r)]; }
    int32_t count() const { return static_cast<int32_t>(data.size()); }
};

RowRange entryAt(const Rows& rows, int32_t fixedRows, int32_t row) {
    int32_t top = -1, bottom = -1;
    entryRowsOf(rows, rows.count(), fixedRows, row, top, bottom);
    return top < 0 ? RowRange{} : RowRange{top, bottom};
}

// The last entry that the grid shows: rows without a file come only after it.
RowRange lastEntry(const Rows& rows, int32_t fixedRows) {
    for (int32_t r = rows.count() - 1; r >= fixedRows; --r)
        if (rows(r) != rdNoFile) return entryAt(rows, fixedRows, r);
    return {};
}

}  // namespace

RowRange basClickSelection(std::span<const int32_t> rowData, int32_t fixedRows, int32_t row,
                           int32_t rowSel) {
    const Rows rows{rowData};
    if (rows.count() <= fixedRows) return {};
    // A drag upward covers the same rows as the drag downward; the header rows hold no file.
    const int32_t lo = std::clamp(std::min(row, rowSel), fixedRows, rows.count() - 1);
    const int32_t hi = std::clamp(std::max(row, rowSel), fixedRows, rows.count() - 1);

    if (lo != hi) {
        const RowRange top = entryAt(rows, fixedRows, lo);
        const RowRange bottom = entryAt(rows, fixedRows, hi);
        const int32_t first = top.empty() ? lo : top.first;
        int32_t last = bottom.last;
        if (bottom.empty()) {
            // Into the empty rows below the last entry: up to that entry's last row.
            last = hi;
            while (last >= fixedRows && rows(last) == rdNoFile) --last;
        }
        if (first <= last) return {first, last};
        // Only rows without a file were dragged over: as a click on one of them.
    }
    const RowRange entry = entryAt(rows, fixedRows, lo);
    return entry.empty() ? lastEntry(rows, fixedRows) : entry;
}

KeySelection basKeySelection(std::span<const int32_t> rowData, int32_t fixedRows, int32_t row,
                             int32_t rowSel, int32_t rawEnd, int32_t step) {
    const Rows rows{rowData};
    // The entries shown, top to bottom: a screenful, a few dozen rows at most.
    std::vector<RowRange> entries;
    for (int32_t r = std::max(fixedRows, 0); r < rows.count();) {
        const RowRange entry = entryAt(rows, fixedRows, r);
        if (entry.empty()) {
            ++r;
            continue;
        }
        entries.push_back(entry);
        r = entry.last + 1;
    }
    if (entries.empty()) return {};
    const auto last = static_cast<int32_t>(entries.size()) - 1;
    // The entry of a row; the header counts as the first entry, a row without a file below
    // them all as the last (as a click there selects it).
    const auto entryOf = [&](int32_t r) -> int32_t {
        if (r < entries.front().first) return 0;
        for (int32_t i = 0; i <= last; ++i)
            if (r <= entries[static_cast<size_t>(i)].last) return i;
        return last;
    };
    const auto selection = [&](int32_t anchor, int32_t end) -> KeySelection {
        const RowRange& a = entries[static_cast<size_t>(anchor)];
        const RowRange& e = entries[static_cast<size_t>(end)];
        return end >= anchor ? KeySelection{a.first, e.last} : KeySelection{a.last, e.first};
    };
    const int32_t anchor = entryOf(row);
    KeySelection moved = selection(anchor, entryOf(rawEnd));
    if (step != 0 && moved == KeySelection{row, rowSel})
        moved = selection(anchor, std::clamp(entryOf(rowSel) + (step < 0 ? -1 : 1), 0, last));
    return moved;
}

std::vector<int32_t> basFileRowsIn(std::span<const int32_t> rowData, RowRange range) {
    std::vector<int32_t> out;
    if (range.empty()) return out;
    const int32_t end = std::min(range.last, static_cast<int32_t>(rowData.size()) - 1);
    for (int32_t r = range.first; r <= end; ++r)
        if (rowData[static_cast<size_t>(r)] >= 0) out.push_back(r);
    return out;
}

int32_t basSingleSelectedFile(std::span<const int32_t> rowData, int32_t fixedRows, int32_t row,
                              int32_t rowSel, int32_t& fileRow) {
    fileRow = -1;
    const Rows rows{rowData};
    const int32_t lo = std::min(row, rowSel), hi = std::max(row, rowSel);
    const RowRange entry = entryAt(rows, fixedRows, lo);
    if (entry.empty() || entry.first != lo || entry.last != hi) return -1;
    fileRow = lo;
    return rows(lo);
}

RightClickMenu basRightClickMenu(int32_t pointerRow, int32_t row, int32_t rowSel) {
    if (pointerRow < 0) return RightClickMenu::None;
    const int32_t lo = std::min(row, rowSel), hi = std::max(row, rowSel);
    if (lo == hi || pointerRow < lo || pointerRow > hi) return RightClickMenu::SingleFile;
    return RightClickMenu::MultipleFiles;
}

}  // namespace varnick
