/*
 * Adds one entry to gProfileDirs or edits one, through a dialog built in twips. formLoad reads
 * gDialogValue1 into mNewEntry and mEditIndex, fills the file-type list, and then calls
 * basUpdateControls, which copies an existing entry into the controls and locks its kind. The two
 * browse buttons and the type editor are modal child windows; values pass to them and back through
 * gDialogText or gDialogValue1. cmdOK_Click checks the directories and any typed patterns before
 * basSaveValues writes the entry, and the second slot of a pair, using the slot chosen in
 * formLoad.
 */
#include "ui/setup/frmGetDirName.h"

#include <QSignalBlocker>
#include <algorithm>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/twips.h"
#include "store/settings.h"
#include "store/settings_vars.h"
#include "ui/common/dialog_exchange.h"
#include "ui/common/filetype_combo.h"
#include "ui/setup/frmAddFileType.h"
#include "ui/setup/frmDirTree.h"

namespace varnick {

using toolkit::place;

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;

// Space between two option buttons that had to be widened.
constexpr int kOptionGap = 45;

// Slots the directory list grows by beyond a slot that it needs.
constexpr int32_t kDirListGrowth = 64;

// With autoDefault off, a focused "..." button does not take over Enter, so Enter still goes to
// the default OK button.
QPushButton* boldButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    toolkit::setBold(button);
    button->setAutoDefault(false);
    return button;
}

// Reads a box with pathBytes, the inverse of the pathText used to fill the boxes, so a directory
// read back matches the one written.
std::string textOf(const QLineEdit* box) {
    return toolkit::pathBytes(box->text());
}

// Makes sure the directory list has the slot, growing it, entries kept, to the slot + 64.
void ensureSlot(int32_t slot) {
    // Example: with ubound 10, slot 11 grows the list to 75 and slot 10 leaves it unchanged.
    if (slot > gProfileDirs.ubound()) gProfileDirs.redim(slot + kDirListGrowth, true);
}

}  // namespace

frmGetDirName::frmGetDirName() : Form(QStringLiteral("frmGetDirName")) {
    setBorder(toolkit::Border::FixedDialog);
    setCaption(QStringLiteral("Enter directory name"));
    setClientSize(7305, 3045);

    Frame1 = new QGroupBox(this);
    place(Frame1, 120, 120, 6975, 855);
    optIncludeExclude = new toolkit::OptionGroup(this);
    const std::array<const char*, 3> optionTexts = {"Include this directory",
                                                    "Exclude this directory",
                                                    "Exclude comparisons\nbetween two directories"};
    const std::array<std::array<int, 4>, 3> optionPlaces = {
        {{180, 300, 1935, 375}, {2340, 300, 1935, 375}, {4440, 180, 2415, 555}}};
    std::array<QRadioButton*, 3> options{};
    // This holds the right edge of the option placed before, in twips. Example: option 0 keeps
    // 1935 and ends at 2115, so option 1 stays at 2340; if option 0 widens to 2400 it ends at
    // 2580, and option 1 moves to 2625.
    int previousRight = 0;
    for (size_t i = 0; i < options.size(); ++i) {
        options[i] = new QRadioButton(QString::fromLatin1(optionTexts[i]), Frame1);
        const auto& at = optionPlaces[i];
        // This font draws the captions wider than the layout allows: an option takes the
        // width its caption needs and moves right of the option before it.
        const int width = std::max(at[2], toolkit::twips(options[i]->sizeHint().width()));
        const int left = std::max(at[0], previousRight + kOptionGap);
        place(options[i], left, at[1], width, at[3]);
        previousRight = left + width;
        optIncludeExclude->add(options[i]);
    }
    // The default kind is set before the click is connected, so no handler runs yet. formLoad
    // shows the controls for that kind.
    optIncludeExclude->setSelected(kInclude);
    connect(optIncludeExclude, &toolkit::OptionGroup::click, this,
            [this](int index) { optIncludeExclude_Click(index); });

    labDirectory[0] = new QLabel(QStringLiteral("Directory:"), this);
    place(labDirectory[0], 180, 1275, 975, 255);
    txtDirectory[0] = new QLineEdit(this);
    place(txtDirectory[0], 1260, 1260, 4215, 285);
    cmdBrowse[0] = boldButton(QStringLiteral("..."), this);
    place(cmdBrowse[0], 5580, 1260, 375, 315);

    // The second directory row sits in its own hidden container, so that one setVisible in
    // basUpdateControls shows or hides the whole row for the pair kind.
    fraDir2 = new QWidget(this);
    place(fraDir2, 180, 1680, 5835, 375);
    labDirectory[1] = new QLabel(QStringLiteral("Directory:"), fraDir2);
    place(labDirectory[1], 0, 0, 975, 255);
    txtDirectory[1] = new QLineEdit(fraDir2);
    place(txtDirectory[1], 1080, 0, 4215, 285);
    cmdBrowse[1] = boldButton(QStringLiteral("..."), fraDir2);
    place(cmdBrowse[1], 5400, 0, 375, 315);
    fraDir2->hide();
    // i is captured by value, so each button passes its own index and cmdBrowse_Click fills the
    // matching box.
    for (int i = 0; i < 2; ++i)
        connect(cmdBrowse[static_cast<size_t>(i)], &QPushButton::clicked, this,
                [this, i] { cmdBrowse_Click(i); });

    chkScanSubdir = new QCheckBox(QStringLiteral("Scan Sub directories"), this);
    place(chkScanSubdir, 1260, 2040, 1995, 315);
    // A new entry starts with subdirectories on. basUpdateControls overwrites this for an entry
    // being edited.
    chkScanSubdir->setChecked(true);

    labFileTypes = new QLabel(QStringLiteral("File Types:"), this);
    place(labFileTypes, 180, 2520, 855, 255);
    cboFileTypeList = new toolkit::ComboBox(this);
    // The field stays editable so that patterns can be typed. NoInsert keeps typed text out of the
    // item list, and with no completer, typing is not completed to a type name.
    cboFileTypeList->setEditable(true);
    cboFileTypeList->setInsertPolicy(QComboBox::NoInsert);
    cboFileTypeList->setCompleter(nullptr);
    place(cboFileTypeList, 1260, 2520, 4155, 315);
    // Typing into the field leaves no item selected: the text typed is a list of patterns.
    connect(cboFileTypeList->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // The handler acts only while an item is selected. The blocker keeps the index change from
        // raising the combo's handlers. Setting the index rewrites the field, so the text and
        // cursor the user typed are put back afterwards.
        if (cboFileTypeList->currentIndex() < 0) return;
        const int cursor = cboFileTypeList->lineEdit()->cursorPosition();
        const QSignalBlocker block(cboFileTypeList);
        cboFileTypeList->setCurrentIndex(-1);
        cboFileTypeList->setEditText(text);
        cboFileTypeList->lineEdit()->setCursorPosition(cursor);
    });
    cmdEditTypes = boldButton(QStringLiteral("..."), this);
    place(cmdEditTypes, 5580, 2520, 375, 285);
    connect(cmdEditTypes, &QPushButton::clicked, this, [this] { cmdEditTypes_Click(); });

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    place(cmdOK, 6240, 2040, 855, 435);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(cmdCancel, 6240, 1380, 855, 435);
    for (QPushButton* b : {cmdOK, cmdCancel}) b->setAutoDefault(false);
    setDefaultButton(cmdOK);
    setCancelButton(cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // Each widget is chained to the next in this order. Focus starts on the first directory box,
    // which heads the chain.
    const std::array<QWidget*, 12> tabOrder = {
        txtDirectory[0], cmdOK,      chkScanSubdir, cboFileTypeList, cmdEditTypes, cmdBrowse[0],
        cmdCancel,       options[1], options[0],    options[2],      cmdBrowse[1], txtDirectory[1]};
    for (size_t i = 0; i + 1 < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i], tabOrder[i + 1]);
    txtDirectory[0]->setFocus();
}

// Life ----------------------------------------------------------------------------------------

void frmGetDirName::formLoad() {
    trapErrors("Form_Load", kTrap, [&] {
        // A value that names no slot of the list (slot 0 is never an entry) adds an entry.
        mNewEntry = gDialogValue1 < 1 || gDialogValue1 > gProfileDirs.ubound();
        mEditIndex = mNewEntry ? -1 : gDialogValue1;
        // The second member of a pair is edited from its first.
        if (!mNewEntry && gProfileDirs[mEditIndex].IncludeExclude == iePairSecond && mEditIndex > 1)
            --mEditIndex;
        // The list is filled first so that basUpdateControls can find the stored type number in
        // it.
        basBuildFileTypesList(cboFileTypeList);
        basUpdateControls();
        centreOnScreen();
    });
}

// Handlers ------------------------------------------------------------------------------------

void frmGetDirName::optIncludeExclude_Click(int index) {
    (void)index;
    trapErrors("optIncludeExclude_Click", kTrap, [&] { basUpdateControls(); });
}

void frmGetDirName::basUpdateControls() {
    trapErrors("basUpdateControls", kTrap, [&] {
        const bool include = optIncludeExclude->selected() == kInclude;
        cboFileTypeList->setVisible(include);
        labFileTypes->setVisible(include);
        cmdEditTypes->setVisible(include);
        fraDir2->setVisible(optIncludeExclude->selected() == kPair);

        // A new entry leaves every kind selectable and starts on the first listed type.
        if (mNewEntry) {
            for (int i = 0; i < optIncludeExclude->count(); ++i)
                optIncludeExclude->option(i)->setEnabled(true);
            if (cboFileTypeList->count() > 0) cboFileTypeList->setListIndex(0);
            return;
        }

        const ProfileDirSpec entry = gProfileDirs[mEditIndex];
        txtDirectory[0]->setText(toolkit::pathText(entry.Dir));
        // A pair's second directory always lives in the next slot.
        if (entry.IncludeExclude == iePairFirst)
            txtDirectory[1]->setText(toolkit::pathText(gProfileDirs[mEditIndex + 1].Dir));
        chkScanSubdir->setChecked(entry.RecurseSubDirs);
        // Selecting another option raises its click, which shows that kind's controls.
        if (entry.IncludeExclude == ieInclude) optIncludeExclude->setSelected(kInclude);
        if (entry.IncludeExclude == ieExclude) optIncludeExclude->setSelected(kExclude);
        if (entry.IncludeExclude == iePairFirst) optIncludeExclude->setSelected(kPair);
        // A stored number selects that type. Example: "3" selects the item that carries type 3.
        // Any other text, such as typed patterns, goes into the field with no item selected.
        if (const std::optional<int32_t> type = basFileTypeNumber(entry.IncludeExtensions)) {
            int position = 0;  // the first item when no item carries the number
            // The range test keeps the narrowing cast to int16_t from wrapping. A number outside
            // that range selects the first item.
            if (*type >= INT16_MIN && *type <= INT16_MAX)
                position = basGetSetFileTypePos(cboFileTypeList, static_cast<int16_t>(*type));
            // On an empty list no item index exists, so nothing is selected.
            if (cboFileTypeList->count() > 0) cboFileTypeList->setListIndex(position);
        } else {
            cboFileTypeList->setListIndex(-1);
            cboFileTypeList->setEditText(QString::fromStdString(entry.IncludeExtensions));
        }
        // The kind of an existing entry cannot be changed.
        for (int i = 0; i < optIncludeExclude->count(); ++i)
            optIncludeExclude->option(i)->setEnabled(false);
    });
}

void frmGetDirName::cmdBrowse_Click(int index) {
    trapErrors("cmdBrowse_Click", kTrap, [&] {
        QLineEdit* box = txtDirectory.at(static_cast<size_t>(index));
        // The box's text is where the tree opens. A chosen directory replaces it, while an empty
        // result from Cancel leaves the box as it was.
        gDialogText = textOf(box);
        toolkit::Windows::load<frmDirTree>()->showModal();
        if (!gDialogText.empty()) box->setText(toolkit::pathText(gDialogText));
    });
}

void frmGetDirName::cmdEditTypes_Click() {
    trapErrors("cmdEditTypes_Click", kTrap, [&] {
        const int selected = cboFileTypeList->listIndex();
        // The selected item's type is passed as the one to preselect, or -1 when patterns are
        // typed.
        gDialogValue1 = selected >= 0 ? cboFileTypeList->listItemData(selected) : -1;
        toolkit::Windows::load<frmAddFileType>()->showModal();
        // The list is rebuilt because types may have been added, renamed or deleted. If the
        // returned type is no longer listed, findData gives -1 and no item is selected.
        basBuildFileTypesList(cboFileTypeList);
        if (gDialogValue1 != -1) {
            cboFileTypeList->setListIndex(cboFileTypeList->findData(gDialogValue1));
        } else if (cboFileTypeList->count() > 0) {
            cboFileTypeList->setListIndex(0);
        }
    });
}

void frmGetDirName::cmdOK_Click() {
    trapErrors("cmdOK_Click", kTrap, [&] {
        const std::string first = textOf(txtDirectory[0]);
        // An empty first directory ends the dialog as if Cancel had been pressed.
        if (first.empty()) {
            gDialogValue1 = -1;
            toolkit::Windows::unload(this);
            return;
        }
        // Storability is checked before existence, so a path the settings file cannot hold gets
        // its own message.
        if (!basPathIsStorable(first)) {
            basMsgBox(basUnstorablePathMessage(first));
            txtDirectory[0]->setFocus();
            return;
        }
        // Entries are absolute: a relative one would be resolved against wherever the
        // program was started.
        if (!basIsAbsolutePath(first) || !basDirExists(first)) {
            basMsgBox("Directory " + first + " doesn't exist");
            txtDirectory[0]->setFocus();
            return;
        }
        // The second directory is checked only for a pair; for other kinds its hidden box is
        // ignored.
        if (optIncludeExclude->selected() == kPair) {
            const std::string second = textOf(txtDirectory[1]);
            if (!basPathIsStorable(second)) {
                basMsgBox(basUnstorablePathMessage(second));
                txtDirectory[1]->setFocus();
                return;
            }
            if (!basIsAbsolutePath(second) || !basDirExists(second)) {
                basMsgBox("Directory " + second + " doesn't exist");
                txtDirectory[1]->setFocus();
                return;
            }
        }
        // Typed patterns are stored as they are; the profile file could not hold a tab or a
        // line break in them.
        if (optIncludeExclude->selected() == kInclude && cboFileTypeList->listIndex() < 0) {
            const std::string typed = cboFileTypeList->currentText().toStdString();
            if (!basTextIsStorable(typed)) {
                basMsgBox(basUnstorableTextMessage("File types", typed));
                cboFileTypeList->setFocus();
                return;
            }
        }
        basSaveValues();
        toolkit::Windows::unload(this);
    });
}

void frmGetDirName::basSaveValues() {
    trapErrors("basSaveValues", kTrap, [&] {
        int32_t slot = mEditIndex;
        if (mNewEntry) {
            // A new entry takes the first slot from 1 with an empty Dir, growing the list as
            // needed. Example: slots 1–3 used and slot 4 empty gives slot 4.
            slot = 1;
            for (;; ++slot) {
                ensureSlot(slot);
                if (gProfileDirs[slot].Dir.empty()) break;
            }
        }
        const int kind = optIncludeExclude->selected();
        // The entry starts from the slot's current contents, so any field not set below keeps its
        // value.
        ProfileDirSpec entry = gProfileDirs[slot];
        entry.Dir = textOf(txtDirectory[0]);
        entry.RecurseSubDirs = chkScanSubdir->isChecked();
        if (kind == kPair) {
            ensureSlot(slot + 1);
            entry.IncludeExclude = iePairFirst;
            ProfileDirSpec& second = gProfileDirs[slot + 1];
            second.IncludeExclude = iePairSecond;
            second.Dir = textOf(txtDirectory[1]);
            // Both halves of a pair share one subdirectory setting.
            second.RecurseSubDirs = entry.RecurseSubDirs;
        } else {
            entry.IncludeExclude = kind == kInclude ? ieInclude : ieExclude;
        }

        if (kind != kInclude) {
            entry.IncludeExtensions.clear();
        } else {
            // The bounds test keeps an item's data from indexing outside gFileTypesList.
            if (cboFileTypeList->listIndex() < 0) {
                // Patterns typed exactly as a listed type's patterns store that type.
                const std::string typed = cboFileTypeList->currentText().toStdString();
                for (int i = 0; i < cboFileTypeList->count(); ++i) {
                    const int32_t type = cboFileTypeList->listItemData(i);
                    if (type >= 0 && type <= gFileTypesList.ubound() &&
                        gFileTypesList[type] == typed) {
                        cboFileTypeList->setListIndex(i);
                        break;
                    }
                }
            }
            const int selected = cboFileTypeList->listIndex();
            // A type is stored as its decimal number (type 3 as "3"), which basFileTypeNumber
            // reads back on the next edit. Typed patterns are stored as text.
            entry.IncludeExtensions = selected >= 0
                                          ? std::to_string(cboFileTypeList->listItemData(selected))
                                          : cboFileTypeList->currentText().toStdString();
        }
        // The whole entry is written back at once.
        gProfileDirs[slot] = std::move(entry);
    });
}

void frmGetDirName::cmdCancel_Click() {
    // The -1 tells the caller that nothing was added or changed.
    gDialogValue1 = -1;
    toolkit::Windows::unload(this);
}

}  // namespace varnick
