// The main window: choosing, creating and deleting profiles, and loading the chosen one.
#include <unistd.h>

#include <QPointer>
#include <cerrno>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "common/paths.h"
#include "common/tables.h"
#include "platform/toolkit/status_bar.h"
#include "platform/toolkit/tag.h"
#include "store/lists_files.h"
#include "store/log.h"
#include "store/settings.h"
#include "ui/setup/frmMain.h"

namespace varnick {

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;

const QString kNewProfileItem = QStringLiteral("<New Profile>");

// Room made for the file table before the lists of a profile are read.
constexpr int32_t kInitialFileRoom = 5000;

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Characters that a profile name loses before it is used as a file name.
void stripNameCharacters(std::string& name) {
    std::erase_if(name, [](char c) {
        switch (c) {
            case '/':
            case '\\':
            case ':':
            case '*':
            case '?':
            case '<':
            case '>':
            case '|':
            case '"':
                return true;
            default:
                return false;
        }
    });
}

bool profileListIsFull() {
    for (int32_t i = 1; i <= kMaxProfiles; ++i)
        if (gProfileNameList[i].empty()) return false;
    return true;
}

bool profileNameListed(const std::string& name) {
    for (int32_t i = 1; i <= kMaxProfiles; ++i)
        if (!gProfileNameList[i].empty() && sameNameIgnoringCase(gProfileNameList[i], name))
            return true;
    return false;
}

}  // namespace

void frmMain::basUpdateProfileCombo() {
    trapErrors("basUpdateProfileCombo", kTrap, [&] {
        cboProfile->clearList();
        cboProfile->addListItem(kNewProfileItem);
        for (int32_t i = 1; i <= kMaxProfiles; ++i)
            if (!gProfileNameList[i].empty())
                cboProfile->addListItem(QString::fromStdString(gProfileNameList[i]));
        toolkit::setTag(cboProfile, QString());
    });
}

void frmMain::selectCurrentProfileItem() {
    const QString name = QString::fromStdString(gProfileName);
    int item = cboProfile->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item < 0) item = cboProfile->findText(name, Qt::MatchFixedString);  // any case
    // The marker is cleared again when no item is listed under the name (nothing is raised).
    const toolkit::IgnoreNext ignore(cboProfile);
    cboProfile->setListIndex(item);
}

void frmMain::cboProfile_Click() {
    if (toolkit::takeIgnore(cboProfile)) return;
    trapErrors("cboProfile_Click", kTrap, [&] {
        // Every setting shown must pass its checks before the profile changes; a refusal
        // leaves the current profile selected.
        if (!checkSettingControls(ssBoth)) {
            selectCurrentProfileItem();
            return;
        }
        // The profile being left is written first, also when it is chosen again.
        if (!gProfileName.empty()) {
            if (!basSaveControlValues(ssBoth)) {
                selectCurrentProfileItem();  // the profile stays current
                return;
            }
            basSaveProfile(ssProfile);
        }

        const QString chosen = cboProfile->currentText();
        if (chosen != kNewProfileItem) {
            gProfileName = chosen.toStdString();
            basProcessProfileSelection();
        } else if (!createProfile()) {
            sbarStatus->setVisible(false);  // no profile is current now
            return;
        }
        refreshHelpState();
    });
}

bool frmMain::createProfile() {
    // A new profile needs a free slot of the profile list; refuse before anything is written.
    if (profileListIsFull()) {
        gProfileName.clear();
        basMsgBox("No more profiles can be created: the profile list is full (" +
                      std::to_string(kMaxProfiles) + " profiles)",
                  vbOKOnly);
        return false;
    }
    for (;;) {
        gProfileName = basInputBox("Enter new profile name", "Profile Name", "Untitled");
        if (gProfileName.empty()) return false;  // cancelled: no profile is current
        stripNameCharacters(gProfileName);
        // A name that cannot be a file name in the profiles directory, or whose files'
        // names would be too long for the file system, is asked again.
        if (!basProfileNameIsSafe(gProfileName) || !basProfileNameFits(gProfileName)) {
            basMsgBox("Invalid profile name", vbOKOnly, "Error");
            continue;
        }
        if (profileNameListed(gProfileName)) {
            basMsgBox("List already exists", vbOKOnly, "Error");
            continue;
        }
        break;
    }
    const std::string name = gProfileName;
    basSaveProfile(ssNewProfile);
    basSaveProfile(ssGlobal);
    basUpdateProfileCombo();
    basUpdateProfileObjects(name);

    // Selecting the new item processes it at once (the profile is written from the controls
    // and loaded again).
    for (int i = 0; i < cboProfile->count(); ++i)
        if (sameNameIgnoringCase(cboProfile->itemText(i).toStdString(), name))
            cboProfile->setListIndex(i);

    txtDescription->setText(QString::fromStdString(name));
    txtDescription->setSelection(0, 999);
    txtDescription->setFocus();
    return true;
}

void frmMain::cmdDeleteProfile_Click() {
    trapErrors("cmdDeleteProfile_Click", kTrap, [&] {
        if (gProfileName.empty()) return;
        if (basMsgBox("Delete profile '" + gProfileName + "'", vbOKCancel) != vbOK) return;

        // A name that cannot be a file name in the profiles directory has no files.
        if (basProfileNameIsSafe(gProfileName)) {
            // Its three files, and the damaged lists kept beside them (store/lists_files.h).
            for (const char* extension :
                 {".profile", ".dir", ".files", ".dir.damaged", ".files.damaged"}) {
                const std::string path = gProfilesDir + "/" + gProfileName + extension;
                if (basFileExists(path) && ::unlink(path.c_str()) != 0 && errno != ENOENT)
                    raiseErrno(errno);
            }
        }
        for (int32_t i = 0; i <= kMaxProfiles; ++i) {
            if (sameNameIgnoringCase(gProfileNameList[i], gProfileName)) {
                gProfileNameList[i].clear();
                gProfileDateList[i].clear();
            }
        }
        gProfileName.clear();
        basUpdateProfileCombo();
        basUpdateProfileObjects("");
        sbarStatus->setVisible(false);  // its contents stay until another profile is chosen
    });
}

bool basProcessProfileSelection() {
    bool result = false;
    trapErrors("basProcessProfileSelection", kTrap, [&] {
        if (gProfileName.empty()) return;
        // What the load of the profile and its lists reports stays in the log of its scan.
        const LogLoadLines keep(LogLoadLines::Profile);
        QPointer<frmMain> window = toolkit::Windows::find<frmMain>();
        if (!basLoadProfile(ssProfile)) {
            // No settings file: the tables must not keep another profile's lists, which a later
            // save would write under this name.
            basRedimFilesArrays(0, false);
            gNumFiles = 0;
            gDirList.redim(0, false);
            gNumDirs = 0;
            if (window) window->basUpdateStatusBar();
            return;
        }
        if (window) window->basUpdateProfileObjects(gProfileName);
        gDuplicateCount = gNumDuplicates;
        // The window shows the profile before its lists load; a minimized one (the unattended
        // scan's) shows nothing, and painting it would only delay the scan.
        if (!window || !window->isMinimized()) basDoEvents(/*excludeUserInput=*/true);

        basRedimFilesArrays(kInitialFileRoom, false);
        gNumFiles = 0;
        basLoadFilesList();
        basLoadDirsList();
        if (gNumDirs > 0) gDirList.redim(gNumDirs, true);
        if (gNumFiles > 0) basRedimFilesArrays(gNumFiles, true);

        window = toolkit::Windows::find<frmMain>();
        if (window) window->basUpdateStatusBar();
        result = true;
    });
    return result;
}

}  // namespace varnick
