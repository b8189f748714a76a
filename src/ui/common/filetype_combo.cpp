/*
 * Fills a combo with the file-type descriptions and finds a type number's position by item data;
 * each body runs inside trapErrors under its function's name.
 */
#include "ui/common/filetype_combo.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/errors.h"
#include "store/settings_vars.h"

namespace varnick {

void basBuildFileTypesList(QComboBox* combo) {
    trapErrors("basBuildFileTypesList", TrapStyle::ModMain, [&] {
        // Blocking signals keeps clear and addItem from firing the combo's change handlers halfway
        // through the refill.
        const QSignalBlocker block(combo);
        combo->clear();
        for (int i = 1; i <= 10; ++i) {
            // Empty descriptions are skipped, so positions need not match type numbers.
            const std::string& description = gFileTypeDescriptions[i];
            if (!description.empty()) combo->addItem(QString::fromStdString(description), i);
        }
        combo->setCurrentIndex(-1);  // a refill leaves nothing selected
    });
}

int16_t basGetSetFileTypePos(const QComboBox* combo, int16_t typeNumber) {
    int16_t position = 0;
    trapErrors("basGetSetFileTypePos", TrapStyle::ModMain, [&] {
        // No early exit: later matches overwrite earlier ones, so the last wins; a miss also gives
        // 0.
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i).toInt() == typeNumber) position = static_cast<int16_t>(i);
    });
    return position;
}

int16_t basGetSetFileTypePos(const QListWidget* list, int16_t typeNumber) {
    int16_t position = 0;
    trapErrors("basGetSetFileTypePos", TrapStyle::ModMain, [&] {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toInt() == typeNumber)
                position = static_cast<int16_t>(i);
    });
    return position;
}

}  // namespace varnick
