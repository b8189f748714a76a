// The results grid's mouse, delete and open actions, on the grid itself: the bodies of the
// results window's handlers, kept apart from the window so that they work on any results grid
// (row data as the grid helpers describe it, the tick column 0, the name in column 1).
#pragma once

#include <cstdint>

#include "ui/results/results_selection.h"

namespace varnick {

namespace toolkit {
class FlexGrid;
class ImageList;
}  // namespace toolkit

// After a click or drag: widens the selection to whole entries (current row the first row of
// the first entry, selection end the last row of the last entry, columns 1 to the last), and
// when the click was in the tick column toggles the tick of every file selected.
void basGridClickSelect(toolkit::FlexGrid* grid, const toolkit::ImageList& images);

// The grid row whose rows span y (twips within the grid); -1 for none.
int32_t basGridRowAt(const toolkit::FlexGrid* grid, int y);

// A right click at y: which pop-up menu to show. For the one-file menu the clicked file's
// entry becomes the selection (a row without a file just becomes current), so that the menu
// acts on the clicked file in both views; a click inside a selection of several rows keeps it.
RightClickMenu basGridRightClick(toolkit::FlexGrid* grid, int y);

// Shift with a key (Qt's key code: an arrow, PageUp or PageDown) moves the end of the
// selection among the entries shown and widens it to whole entries (basKeySelection). False
// for any other key, which changes nothing.
bool basGridKeySelect(toolkit::FlexGrid* grid, int qtKey);

// Deletes the selected files (iMode 0, no question) or every ticked file (iMode 1, after the
// question). The selected files are deleted only when the user made the selection
// (userSelection: a click, a drag, a right click on the file or Shift with the keys since the
// grid was last filled) and it covers more than a lone cell; otherwise the system beeps. A
// deleted file that the grid shows gets its name struck through and the untick picture; the
// current cell ends on the name of the last file deleted in the grid.
void basGridDeleteFiles(toolkit::FlexGrid* grid, const toolkit::ImageList& images, int16_t iMode,
                        bool userSelection);

// Opens the selected file, or the folder that holds it (ownerWindow for the shell). Exactly one
// file's entry must be selected; otherwise the system beeps and nothing else happens.
void basGridOpenFile(toolkit::FlexGrid* grid);
void basGridOpenDir(toolkit::FlexGrid* grid, uintptr_t ownerWindow);

}  // namespace varnick
