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
        const QSignalBlocker block(combo);
        combo->clear();
        for (int i = 1; i <= 10; ++i) {
            const std::string& description = gFileTypeDescriptions[i];
            if (!description.empty()) combo->addItem(QString::fromStdString(description), i);
        }
        combo->setCurrentIndex(-1);  // a refill leaves nothing selected
    });
}

int16_t basGetSetFileTypePos(const QComboBox* combo, int16_t typeNumber) {
    int16_t position = 0;
    trapErrors("basGetSetFileTypePos", TrapStyle::ModMain, [&] {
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

std::optional<int32_t> basFileTypeNumber(const std::string& includeExtensions) {
    const std::string& s = includeExtensions;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    const size_t start = i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    const size_t end = i;
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (digits == 0 || i != n) return std::nullopt;
    const double number =
        std::nearbyint(std::strtod(s.substr(start, end - start).c_str(), nullptr));
    // Far outside any table: no type.
    if (!(std::fabs(number) < static_cast<double>(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(number);
}

}  // namespace varnick
