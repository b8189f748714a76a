/*
 * Makes selections made from code raise the same click signal that a user's choice raises, while
 * filling, removing and clearing raise nothing. Each list method changes the control behind a
 * QSignalBlocker and then emits click itself when an item ends up selected. OptionGroup turns off
 * Qt's exclusivity for its radio buttons and enforces one selection itself; changing_ makes the
 * toggle handlers ignore the unchecks that the group causes. The rest of the file reports mouse
 * moves in twips and holds small look helpers.
 */
#include "platform/toolkit/controls.h"

#include <QCheckBox>
#include <QEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QWheelEvent>

#include "platform/toolkit/twips.h"

namespace varnick::toolkit {

int checkValue(const QCheckBox* box) {
    return box->isChecked() ? 1 : 0;
}

void setCheckValue(QCheckBox* box, int value) {
    // Any non-zero value ticks the box, so -1 ticks it just as 1 does.
    box->setChecked(value != 0);
}

// ComboBox ------------------------------------------------------------------------------------

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
    // NoInsert stops an editable combo from adding typed text as a new item.
    setInsertPolicy(QComboBox::NoInsert);
    // Without StrongFocus a wheel turn could give the combo the focus, and wheelEvent's hasFocus
    // test would then let the turn change the choice.
    setFocusPolicy(Qt::StrongFocus);  // the wheel does not take the focus
    // activated fires only for a user's choice and not for setCurrentIndex, so code selections
    // raise click through setListIndex instead.
    connect(this, &QComboBox::activated, this, [this](int) { emit click(); });
}

void ComboBox::setListIndex(int index) {
    {
        // The blocker also blocks this object's own click signal, so click is emitted only after
        // this scope ends.
        const QSignalBlocker block(this);
        setCurrentIndex(index);
    }
    // click is raised even when index was already selected.
    if (index >= 0) emit click();
}

void ComboBox::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        // The ignored event goes on to the parent, so the form scrolls instead.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void ComboBox::addListItem(const QString& text, int itemData) {
    const QSignalBlocker block(this);
    const int selectedBefore = currentIndex();
    addItem(text, itemData);
    // Qt makes the first item current when it is added to an empty combo; resetting to -1 keeps a
    // fill from selecting anything.
    if (selectedBefore < 0) setCurrentIndex(-1);
}

int ComboBox::listItemData(int index) const {
    // An index with no item yields an invalid QVariant, which toInt turns into 0.
    return itemData(index).toInt();
}

void ComboBox::clearList() {
    const QSignalBlocker block(this);
    clear();
    setCurrentIndex(-1);
}

// ListBox -------------------------------------------------------------------------------------

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // currentRowChanged fires for a user's choice and for setCurrentRow; row -1 (cleared or
    // emptied list) raises nothing.
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) emit click();
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit dblClick(); });
}

void ListBox::setListIndex(int index) {
    {
        const QSignalBlocker block(this);
        setCurrentRow(index);
        // clearSelection makes sure no line stays highlighted once there is no current row.
        if (index < 0) clearSelection();
    }
    if (index >= 0) emit click();
}

void ListBox::addListItem(const QString& text, int itemData) {
    const QSignalBlocker block(this);
    auto* item = new QListWidgetItem(text, this);
    item->setData(Qt::UserRole, itemData);
}

int ListBox::listItemData(int index) const {
    // index must name an existing line, because item returns null for any other index.
    return item(index)->data(Qt::UserRole).toInt();
}

void ListBox::removeListItem(int index) {
    const QSignalBlocker block(this);
    // takeItem hands the item's ownership to the caller, so it is deleted here.
    delete takeItem(index);
    setCurrentRow(-1);
    clearSelection();
}

void ListBox::clearList() {
    const QSignalBlocker block(this);
    clear();
}

// OptionGroup ---------------------------------------------------------------------------------

void OptionGroup::add(QRadioButton* option) {
    // Without auto-exclusivity every option can be unchecked; choose does the exclusion instead.
    option->setAutoExclusive(false);
    // The index is the option's position before it is pushed, so the first option added gets 0.
    const int index = count();
    options_.push_back(option);
    connect(option, &QRadioButton::toggled, this, [this, index](bool on) {
        // These are the toggles caused by choose or setSelected(-1) unchecking the other options.
        if (changing_) return;
        if (on) {
            choose(index);
        } else {
            // A click on the selected option keeps it selected, as option buttons do.
            const QSignalBlocker block(options_[static_cast<size_t>(index)]);
            options_[static_cast<size_t>(index)]->setChecked(true);
        }
    });
}

int OptionGroup::selected() const {
    // choose leaves at most one option checked, so the first checked option is the selection.
    for (int i = 0; i < count(); ++i)
        if (options_[static_cast<size_t>(i)]->isChecked()) return i;
    return -1;
}

void OptionGroup::setSelected(int index) {
    if (index >= 0) {
        // An option that is already selected raises no click.
        if (selected() == index) return;
        options_[static_cast<size_t>(index)]->setChecked(true);  // toggled -> choose
        return;
    }
    // Without the flag, each handler would take the uncheck for a click on a selected option and
    // check it again.
    changing_ = true;
    for (QRadioButton* o : options_) o->setChecked(false);
    changing_ = false;
}

void OptionGroup::choose(int index) {
    changing_ = true;
    for (int i = 0; i < count(); ++i)
        if (i != index) options_[static_cast<size_t>(i)]->setChecked(false);
    changing_ = false;
    emit click(index);
}

// Mouse moves ---------------------------------------------------------------------------------

namespace {

// Parented to the control, so the filter is deleted with it; one filter serves the control and all
// its children.
class MouseMoveFilter : public QObject {
  public:
    MouseMoveFilter(QWidget* control, std::function<void(int, int)> handler)
        : QObject(control), control_(control), handler_(std::move(handler)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseMove) return false;
        auto* move = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        // Positions over an inner child are mapped into the control's coordinates, so the handler
        // sees one coordinate system.
        const QPoint p = widget->mapTo(control_, move->position().toPoint());
        handler_(twips(p.x()), twips(p.y()));
        // A move without a button held ends here, so that it does not also reach the
        // window's own surface; a drag goes on to the control.
        return move->buttons() == Qt::NoButton;
    }

  private:
    QWidget* control_;
    std::function<void(int, int)> handler_;
};

}  // namespace

void onMouseMove(QWidget* control, std::function<void(int x, int y)> handler) {
    auto* filter = new MouseMoveFilter(control, std::move(handler));
    control->setMouseTracking(true);
    control->installEventFilter(filter);
    // findChildren searches recursively but finds only the children that exist at this call.
    for (QWidget* inner : control->findChildren<QWidget*>()) {
        inner->setMouseTracking(true);
        inner->installEventFilter(filter);
    }
}

// Looks ---------------------------------------------------------------------------------------

void setSingleBorder(QLabel* label) {
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setLineWidth(1);
}

void setBackColor(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    control->setPalette(palette);
    // Without auto-fill the Window colour is not painted behind the control; Base colours the
    // inside of inputs and lists.
    control->setAutoFillBackground(true);
}

void setBold(QWidget* control, bool bold) {
    QFont font = control->font();
    font.setBold(bold);
    control->setFont(font);
}

QProgressBar* makeProgressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

}  // namespace varnick::toolkit
