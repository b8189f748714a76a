// What a click, a drag or a right click leaves selected in the results grid, worked out from
// the grid's row data alone (no widgets), so that the rules can be checked case by case.
//
// The results grid selects whole file entries: a click anywhere in an entry, or a drag over
// several, selects every row of the entries touched, and a click in the empty rows below the
// last entry selects that last entry. A selection dragged upward is taken as the downward one
// over the same rows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace varnick {

// A range of grid rows, first to last; empty when first is -1.
struct RowRange {
    int32_t first = -1;
    int32_t last = -1;
    bool empty() const { return first < 0; }
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

// The rows that a click or drag selects, widened to whole entries. rowData holds the row data
// of every grid row, the fixedRows header rows included; row and rowSel are the grid's current
// row and selection end row as the mouse left them. Empty when the grid shows no file.
RowRange basClickSelection(std::span<const int32_t> rowData, int32_t fixedRows, int32_t row,
                           int32_t rowSel);

// The current row and the selection end row that Shift with a key leaves in the grid.
struct KeySelection {
    int32_t row = -1;
    int32_t rowSel = -1;
    bool empty() const { return row < 0; }
    friend bool operator==(const KeySelection&, const KeySelection&) = default;
};

// Shift with a key moves the end of the selection (the grid's rowSel) and keeps its other end,
// the entry of the current row; the selection then covers whole entries from the one to the
// other, as after a drag. rawEnd is the row that the grid's own handling moves the end to (one
// row up or down, the first or last row shown for a page, the end itself for a key that moves
// no row); step is the direction of the key (-1 up, 1 down, 0 none). A step that would leave
// the selection as it is goes on to the next entry in its direction, so that in the two-line
// view every press takes or gives back a whole file. When the end lies below the current
// row's entry (or in it), the current row becomes that entry's first row and the end row the
// last row of the end's entry; above it, the current row becomes its last row and the end row
// the first row of the end's entry, so that the next press goes on from there. Empty when the
// grid shows no file.
KeySelection basKeySelection(std::span<const int32_t> rowData, int32_t fixedRows, int32_t row,
                             int32_t rowSel, int32_t rawEnd, int32_t step);

// The first rows of the entries in a range: the files that a click in the tick column
// toggles and that "Selected" deletes.
std::vector<int32_t> basFileRowsIn(std::span<const int32_t> rowData, RowRange range);

// The file (its first row in fileRow) that the selection shows when it covers exactly the rows
// of one file's entry, as a click selects it; -1 for any other selection (none, several files,
// part of an entry, rows without a file).
int32_t basSingleSelectedFile(std::span<const int32_t> rowData, int32_t fixedRows, int32_t row,
                              int32_t rowSel, int32_t& fileRow);

// The pop-up menu of a right click on a grid row.
enum class RightClickMenu {
    None,           // the pointer is on no row: nothing happens
    SingleFile,     // select the clicked row's entry and offer the one-file menu
    MultipleFiles,  // the pointer is inside a selection of several rows
};

// pointerRow is the row under the pointer, -1 for none; row and rowSel the grid's selection.
// Grid rows are counted, not files: in the two-line view one selected file spans two rows.
RightClickMenu basRightClickMenu(int32_t pointerRow, int32_t row, int32_t rowSel);

}  // namespace varnick
