// The file-type list of a combo box and the position of a file type in a combo or list.
#pragma once

#include <cstdint>

#include <optional>
#include <string>
#include "common/number_text.h"

class QComboBox;
class QListWidget;

namespace varnick {

// Refills the combo with the descriptions of file types 1 to 10; each item's data is its number.
void basBuildFileTypesList(QComboBox* combo);

// The last position whose item data equals the type number; 0 when none does.
int16_t basGetSetFileTypePos(const QComboBox* combo, int16_t typeNumber);
int16_t basGetSetFileTypePos(const QListWidget* list, int16_t typeNumber);

}  // namespace varnick
