// Controls whose handlers are raised by changes made from code, as the windows expect.
//
// - QCheckBox: connect the click handler to `toggled`; it runs for a user's click and for a
//   change from code (setChecked / setCheckValue), and only when the tick really changes.
// - QLineEdit: connect the change handler to `textChanged`; it runs for typing and setText.
// - ComboBox, ListBox: `click` is raised when the user chooses an item and when code selects
//   one; a list refilled or cleared from code has no item selected and raises nothing.
// - OptionGroup: option buttons that can also have none selected; `click(index)` is raised when
//   an option becomes selected, by the user or by code.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QObject>
#include <QProgressBar>
#include <QRadioButton>
#include <functional>
#include <vector>

class QCheckBox;

namespace varnick::toolkit {

// A check box's value: 1 ticked, 0 not ticked.
int checkValue(const QCheckBox* box);
void setCheckValue(QCheckBox* box, int value);

class ComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit ComboBox(QWidget* parent = nullptr);
    // The selected item, -1 for none.
    int listIndex() const { return currentIndex(); }
    // Selects an item from code and raises click, as a user's choice of it does; -1 clears the
    // selection and raises nothing.
    void setListIndex(int index);
    // Adds an item without selecting anything (Qt would select the first item by itself).
    void addListItem(const QString& text, int itemData = 0);
    int listItemData(int index) const;
    // Removes every item; no item is selected afterwards.
    void clearList();

  signals:
    void click();

  protected:
    // The wheel changes the selection only while the list has the focus; otherwise it goes to
    // the container (a wheel over a form never changes a choice by passing over it).
    void wheelEvent(QWheelEvent* event) override;
};

class ListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit ListBox(QWidget* parent = nullptr);
    int listIndex() const { return currentRow(); }
    // Selects a line from code and raises click; -1 clears the selection and raises nothing.
    void setListIndex(int index);
    void addListItem(const QString& text, int itemData = 0);
    int listItemData(int index) const;
    // Removes a line; no line is selected afterwards (Qt would move to a neighbour).
    void removeListItem(int index);
    void clearList();

  signals:
    void click();
    void dblClick();
};

// Option buttons of one group, indexed from 0. Unlike Qt's exclusive buttons the group can
// return to "none selected".
class OptionGroup : public QObject {
    Q_OBJECT
  public:
    explicit OptionGroup(QObject* parent = nullptr) : QObject(parent) {}
    void add(QRadioButton* option);
    QRadioButton* option(int index) const { return options_.at(static_cast<size_t>(index)); }
    int count() const { return static_cast<int>(options_.size()); }
    // The selected option, -1 for none.
    int selected() const;
    // Selects an option (raising click when it was not selected) or, with -1, none.
    void setSelected(int index);

  signals:
    void click(int index);

  private:
    void choose(int index);
    std::vector<QRadioButton*> options_;
    bool changing_ = false;
};

// Mouse moves over a control reach the handler with the position in twips, whether or not a
// button is held; the move stops there (it does not also reach the window's surface). Composite
// controls (a table's viewport, a combo's line edit) are covered by their inner parts too.
void onMouseMove(QWidget* control, std::function<void(int x, int y)> handler);

// A label with a single border, as the windows draw value labels.
void setSingleBorder(QLabel* label);
void setBackColor(QWidget* control, const QColor& colour);

// The two yellows of the windows: status lines and the profile list, and the help panels.
inline const QColor kLightYellow(255, 255, 192);
inline const QColor kPaleYellow(255, 255, 225);
void setBold(QWidget* control, bool bold = true);

// A progress bar of blocks without a percentage text, range 0 to 100.
QProgressBar* makeProgressBar(QWidget* parent);

}  // namespace varnick::toolkit
