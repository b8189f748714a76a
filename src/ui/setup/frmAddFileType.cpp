/*
 * Edits the file types: each type has a description in gFileTypeDescriptions and a ';'-joined
 * pattern text in gFileTypesList, both at the same slot number, which each description line keeps
 * as its item data. formLoad lists the descriptions and preselects the type passed in
 * gDialogValue1. A click on a description fills the pattern list from its slot, and each pattern
 * edit or delete writes the whole list back through basRebuildExtensionList. Adds, edits and
 * deletes change the global tables at once. Close hands the selected slot back in gDialogValue1,
 * -1 when none is selected.
 */
#include "ui/setup/frmAddFileType.h"

#include "common/errors.h"
#include "common/message_service.h"
#include "common/vbarray.h"
#include "engine/walk.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/twips.h"
#include "store/settings.h"
#include "store/settings_vars.h"
#include "ui/common/dialog_exchange.h"
#include "ui/common/filetype_combo.h"

namespace varnick {

using toolkit::place;

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;

// The most patterns a type's list shows.
constexpr int32_t kMaxPatterns = 256;
// Slots the file-type table grows by when it is full.
constexpr int32_t kFileTypeGrowth = 50;
// Types listed: 1 to 10.
constexpr int32_t kListedTypes = 10;

constexpr const char* kAllFilesRefusal = "Can't delete the 'All files' file type";

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    toolkit::setBold(label);
    return label;
}

// A text that the settings file could not hold (a tab or a line break in it) is refused with
// its message, as a directory path is; the setting keeps its value.
bool refusedAsUnstorable(const char* what, const std::string& text) {
    // True only when the message has been shown, so the caller returns at once and stores nothing.
    if (basTextIsStorable(text)) return false;
    basMsgBox(basUnstorableTextMessage(what, text));
    return true;
}

}  // namespace

// Builds the controls and wires their signals: a click on a description fills the pattern list,
// and a double-click on either list opens its edit prompt.
frmAddFileType::frmAddFileType() : Form(QStringLiteral("frmAddFileType")) {
    setBorder(toolkit::Border::FixedDialog);
    setCaption(QStringLiteral("File Types"));
    setClientSize(6120, 4770);

    Label1 = new QLabel(
        QStringLiteral("To change the description or extension double-click the item. "), this);
    Label1->setWordWrap(true);
    place(Label1, 120, 120, 5835, 375);
    Label13 = boldLabel(QStringLiteral("Description:"), this);
    place(Label13, 180, 1080, 1875, 255);
    Label14 = boldLabel(QStringLiteral("File type list:"), this);
    place(Label14, 2820, 1080, 1875, 255);

    lstDescription = new toolkit::ListBox(this);
    place(lstDescription, 180, 1380, 1935, 2595);
    connect(lstDescription, &toolkit::ListBox::click, this, [this] { lstDescription_Click(); });
    connect(lstDescription, &toolkit::ListBox::dblClick, this,
            [this] { lstDescription_DblClick(); });
    lstFileExtensions = new toolkit::ListBox(this);
    place(lstFileExtensions, 2820, 1380, 1935, 2595);
    connect(lstFileExtensions, &toolkit::ListBox::dblClick, this,
            [this] { lstFileExtensions_DblClick(); });

    // The four buttons share one handler and are told apart by the index i that
    // cmdAddorDelete_Click switches on; the first Add and Delete pair sits under the description
    // list, the second under the pattern list.
    const std::array<const char*, 4> captions = {"Add", "Delete", "Add", "Delete"};
    const std::array<int, 4> lefts = {180, 1200, 2760, 3780};
    for (int i = 0; i < 4; ++i) {
        QPushButton*& button = cmdAddorDelete[static_cast<size_t>(i)];
        button = new QPushButton(QString::fromLatin1(captions[static_cast<size_t>(i)]), this);
        toolkit::setBold(button);
        // Without this a focused push button in a dialog becomes the default button, and Enter
        // would press Add or Delete.
        button->setAutoDefault(false);
        place(button, lefts[static_cast<size_t>(i)], 4020, 915, 255);
        connect(button, &QPushButton::clicked, this, [this, i] { cmdAddorDelete_Click(i); });
    }

    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setAutoDefault(false);
    place(cmdClose, 5100, 2340, 855, 495);
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    // Esc closes the dialog as Close does (the close box leaves the exchange value alone).
    setCancelButton(cmdClose);

    // The tab order starts at Close, which also gets the first focus below.
    QWidget::setTabOrder(cmdClose, lstDescription);
    QWidget::setTabOrder(lstDescription, lstFileExtensions);
    QWidget::setTabOrder(lstFileExtensions, cmdAddorDelete[0]);
    for (size_t i = 0; i + 1 < cmdAddorDelete.size(); ++i)
        QWidget::setTabOrder(cmdAddorDelete[i], cmdAddorDelete[i + 1]);
    cmdClose->setFocus();
}

// Life ----------------------------------------------------------------------------------------

void frmAddFileType::formLoad() {
    trapErrors("Form_Load", kTrap, [&] {
        // The caller passes a slot number in gDialogValue1; -1 means no type to preselect.
        mSelectedType = gDialogValue1;
        basBuildFileTypesList();
        if (mSelectedType != -1 && lstDescription->count() > 0) {
            // Clamped into the 16-bit range that basGetSetFileTypePos takes, so a larger slot
            // number cannot wrap when narrowed.
            const int16_t type =
                static_cast<int16_t>(std::clamp<int32_t>(mSelectedType, INT16_MIN, INT16_MAX));
            lstDescription->setListIndex(basGetSetFileTypePos(lstDescription, type));
        }
        centreOnScreen();
    });
}

void frmAddFileType::basBuildFileTypesList() {
    trapErrors("basBuildFileTypesList", kTrap, [&] {
        lstDescription->clearList();
        // Slot 0 is never listed, and an empty description marks a free slot and is skipped. Each
        // line keeps its slot number, so a line index and a slot can differ after a gap.
        const int32_t last = std::min(kListedTypes, gFileTypeDescriptions.ubound());
        for (int32_t i = 1; i <= last; ++i) {
            const std::string& description = gFileTypeDescriptions[i];
            if (!description.empty())
                lstDescription->addListItem(QString::fromStdString(description), i);
        }
    });
}

int32_t frmAddFileType::selectedType() const {
    // listIndex is negative when no line is selected, and that gives -1.
    const int line = lstDescription->listIndex();
    return line >= 0 ? lstDescription->listItemData(line) : -1;
}

// Types ---------------------------------------------------------------------------------------

void frmAddFileType::lstDescription_Click() {
    trapErrors("lstDescription_Click", kTrap, [&] {
        lstFileExtensions->clearList();
        const int32_t type = selectedType();
        if (type < 0) return;
        // The patterns are read into slots 1 to kMaxPatterns; empty ones are skipped and each
        // pattern shown gets a "*." prefix.
        VbArray<std::string> extensions(kMaxPatterns);
        basBuildExtensionList(gFileTypesList[type], extensions);
        for (int32_t k = 1; k <= kMaxPatterns; ++k)
            if (!extensions[k].empty())
                lstFileExtensions->addListItem(QStringLiteral("*.") +
                                               QString::fromStdString(extensions[k]));
    });
}

void frmAddFileType::lstDescription_DblClick() {
    trapErrors("lstDescription_DblClick", kTrap, [&] {
        const int line = lstDescription->listIndex();
        if (line >= 0) basEditDescription(line);
    });
}

void frmAddFileType::basEditDescription(int index) {
    trapErrors("basEditDescription", kTrap, [&] {
        QListWidgetItem* line = lstDescription->item(index);
        // A missing line raises errSubscript, which trapErrors then handles.
        if (!line) varnick::raise(errSubscript);
        const std::string answer =
            basInputBox("Enter new Description", {}, line->text().toStdString());
        // An empty answer counts as Cancel and leaves the description as it was.
        if (answer.empty()) return;
        if (refusedAsUnstorable("File type description", answer)) return;
        // Stored at the slot held as the line's item data, not at the line index, because the
        // lines skip free slots.
        gFileTypeDescriptions[lstDescription->listItemData(index)] = answer;
        line->setText(QString::fromStdString(answer));
    });
}

// Patterns ------------------------------------------------------------------------------------

void frmAddFileType::lstFileExtensions_DblClick() {
    trapErrors("lstFileExtensions_DblClick", kTrap, [&] {
        const int line = lstFileExtensions->listIndex();
        if (line >= 0) basEditFileExtension(line);
    });
}

void frmAddFileType::basEditFileExtension(int index) {
    trapErrors("basEditFileExtension", kTrap, [&] {
        // Patterns belong to the selected type; with none selected there is nothing to edit.
        if (selectedType() < 0) return;
        QListWidgetItem* line = lstFileExtensions->item(index);
        if (!line) varnick::raise(errSubscript);
        std::string answer = basInputBox("Enter new file type", {}, line->text().toStdString());
        // One leading '*' and then one leading '.' are removed, so "*.txt", ".txt" and "txt" all
        // become "txt" and are shown as "*.txt".
        if (answer.starts_with('*')) answer.erase(0, 1);
        if (answer.starts_with('.')) answer.erase(0, 1);
        // Nothing left (also "*" or "." alone) acts as Cancel: an empty pattern would end the
        // type's list there and cut off the patterns after it.
        if (answer.empty()) return;
        // Checked with the "*." prefix, in the form in which it will be stored.
        if (refusedAsUnstorable("File type", "*." + answer)) return;
        line->setText(QStringLiteral("*.") + QString::fromStdString(answer));
        basRebuildExtensionList();
    });
}

void frmAddFileType::basRebuildExtensionList() {
    trapErrors("basRebuildExtensionList", kTrap, [&] {
        const int32_t type = selectedType();
        if (type < 0) return;
        // The lines are joined in list order: "*.c" and "*.h" give "*.c;*.h", and an empty list
        // stores an empty text.
        std::string patterns;
        for (int i = 0; i < lstFileExtensions->count(); ++i) {
            if (i > 0) patterns += ';';
            patterns += lstFileExtensions->item(i)->text().toStdString();
        }
        gFileTypesList[type] = std::move(patterns);
    });
}

// Buttons -------------------------------------------------------------------------------------

std::string frmAddFileType::profileUsingType(int32_t type) const {
    // Reads the settings file of each named profile and returns the first profile whose
    // IncludeExtensions record names this type; it returns an empty name when none does.
    const int32_t last = std::min(kMaxProfiles, gProfileNameList.ubound());
    for (int32_t i = 1; i <= last; ++i) {
        const std::string& name = gProfileNameList[i];
        if (name.empty()) continue;
        SettingsFile file;
        file.openForReading(basProfileFilePath(name));
        std::string key, value, recordType;
        int16_t index = 0;
        // Reads records until basConfigRead returns true.
        while (!basConfigRead(file, key, index, value, recordType)) {
            // The number as the walk reads it, so that the type a scan would use is kept.
            if (key == "IncludeExtensions" && basFileTypeNumber(value) == type) return name;
        }
    }
    return {};
}

void frmAddFileType::cmdAddorDelete_Click(int index) {
    trapErrors("cmdAddorDelete_Click", kTrap, [&] {
        switch (index) {
            case kAddType: {
                // Takes the first slot from 1 up whose description is empty. When none is free,
                // both tables grow by kFileTypeGrowth and keep their contents. For example, with
                // ubound 10 and every slot in use, the bound becomes 60 and the slot is 11.
                int32_t slot = 1;
                while (slot <= gFileTypeDescriptions.ubound() &&
                       !gFileTypeDescriptions[slot].empty())
                    ++slot;
                if (slot > gFileTypeDescriptions.ubound()) {
                    const int32_t bound = gFileTypeDescriptions.ubound() + kFileTypeGrowth;
                    gFileTypeDescriptions.redim(bound, true);
                    gFileTypesList.redim(bound, true);
                }
                // "New Item" claims the slot before the prompt, so a cancelled prompt leaves that
                // name in place.
                gFileTypeDescriptions[slot] = "New Item";
                gFileTypesList[slot].clear();  // a free slot may keep old patterns
                lstDescription->addListItem(QStringLiteral("New Item"), slot);
                const int line = lstDescription->count() - 1;
                lstDescription->setListIndex(line);
                basEditDescription(line);
                break;
            }
            case kDeleteType: {
                const int line = lstDescription->listIndex();
                if (line < 0) return;
                const int32_t type = lstDescription->listItemData(line);
                // Slot 1 is the 'All files' type, which is never deleted.
                if (type == 1) {
                    basMsgBox(kAllFilesRefusal);
                    return;
                }
                // The delete is refused while any profile's settings still include the type.
                const std::string profile = profileUsingType(type);
                if (!profile.empty()) {
                    basMsgBox("Can't delete file type as it's linked to profile '" + profile + "'");
                    return;
                }
                // Clearing both entries frees the slot, so a later Add can use it again.
                gFileTypeDescriptions[type].clear();
                gFileTypesList[type].clear();
                lstDescription->removeListItem(line);
                break;
            }
            case kAddPattern: {
                if (selectedType() < 0) return;
                lstFileExtensions->addListItem(QStringLiteral("*.???"));
                basEditFileExtension(lstFileExtensions->count() - 1);
                break;
            }
            case kDeletePattern: {
                const int line = lstFileExtensions->listIndex();
                const int32_t type = selectedType();
                if (line < 0 || type < 0) return;
                if (type == 1) {
                    basMsgBox(kAllFilesRefusal);
                    return;
                }
                lstFileExtensions->removeListItem(line);
                basRebuildExtensionList();
                break;
            }
            default:
                // Any other index raises errSubscript.
                varnick::raise(errSubscript);
        }
    });
}

void frmAddFileType::cmdClose_Click() {
    trapErrors("cmdClose_Click", kTrap, [&] {
        // The slot of the selected type, or -1, is handed back before the form unloads.
        gDialogValue1 = selectedType();
        toolkit::Windows::unload(this);
    });
}

}  // namespace varnick
