/*
 * Tests the two file-type helpers. One fills a combo box with the described types in slots 1 to
 * 10, using each type number as item data. The other finds the index of a type by item data in a
 * combo box or a list widget.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>

#include "store/settings_vars.h"
#include "support/test_home.h"
#include "ui/common/filetype_combo.h"

namespace varnick {
namespace {

// Only slots 1 to 10 with a description are listed, here 1, 2, 4 and 10. The stale item is dropped
// and nothing is left selected.
TEST(FileTypeCombo, ListsTypesOneToTenWithTheirNumbers) {
    test::TestHome home;
    gFileTypeDescriptions[1] = "All files";
    gFileTypeDescriptions[2] = "Music";
    gFileTypeDescriptions[4] = "Documents";
    gFileTypeDescriptions[10] = "Tenth";
    gFileTypeDescriptions[11] = "Never listed";
    QComboBox combo;
    combo.addItem("stale");
    basBuildFileTypesList(&combo);
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemText(2), "Documents");
    EXPECT_EQ(combo.itemData(2).toInt(), 4);
    EXPECT_EQ(combo.itemData(3).toInt(), 10);
    EXPECT_EQ(combo.currentIndex(), -1);
}

// The last item whose data equals the type wins, so 5 gives 2; a type that is not found gives 0.
TEST(FileTypeCombo, PositionOfATypeIsTheLastMatchOrZero) {
    QComboBox combo;
    combo.addItem("a", 1);
    combo.addItem("b", 5);
    combo.addItem("c", 5);
    EXPECT_EQ(basGetSetFileTypePos(&combo, 5), 2);
    EXPECT_EQ(basGetSetFileTypePos(&combo, 1), 0);
    EXPECT_EQ(basGetSetFileTypePos(&combo, 7), 0);

    QListWidget list;
    // List items carry the type number under Qt::UserRole.
    for (int n : {3, 7, 3}) {
        auto* item = new QListWidgetItem("x", &list);
        item->setData(Qt::UserRole, n);
    }
    EXPECT_EQ(basGetSetFileTypePos(&list, 7), 1);
    EXPECT_EQ(basGetSetFileTypePos(&list, 3), 2);
    EXPECT_EQ(basGetSetFileTypePos(&list, 9), 0);
}

}  // namespace
}  // namespace varnick
