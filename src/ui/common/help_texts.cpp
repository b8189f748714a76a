/*
 * Looks up numbered help texts in a constant table and shows them in a help panel. basHelpText
 * does a binary search, so lookups find a text only while the table stays sorted by number;
 * basHelpTextNumbers lists the numbers in table order. basDisplayHelp picks a number either from a
 * control's help id or, for ids below 1, from the panel's tag and gHelpState. It then turns
 * NEWLINE markers into line breaks, loads the text and records the number in the panel's tag. That
 * tag, one per panel, is the only state kept between calls.
 */
#include "ui/common/help_texts.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <iterator>

#include "common/errors.h"
#include "platform/toolkit/tag.h"
#include "ui/common/help_state.h"

namespace varnick {

namespace {

// One table row: a help id and its text, a pointer to a string literal that is never owned or
// freed.
struct HelpText {
    // Kept unique; with a duplicate, lower_bound would only ever reach the first of the two rows.
    int32_t number;
    const char* text;
};

// The table, ascending by number. The texts are the program's own, kept exactly as written.
constexpr HelpText kHelpTexts[] = {
    {101, "Match option: This option will match on all files with the same name as another file"},
    {102,
     "Match option: This option will match on all files with the same content as another "
     "file. It will first match files with the same size and then scan the file content."},
    {103,
     "Match option: This option will match on all files with the same size. As a size "
     "comparison is faster than a content comparison you should use this option on a "
     "large collection of files that reside on slow media like CD, DVD or file servers."},
    {104,
     "If this option is enabled and the 'Transfer files locally' option (Global Settings "
     "area) is also enabled then any files that require a content match (actual disk "
     "access) are stored temporarily on the local hard drive so that subsequent reads are "
     "much faster. Only the part of the file that is read is stored locally and not the "
     "whole file. See the 'Performance' area in 'Global Settings' for more options. "
     "NEWLINENEWLINEUse for CD's, 10Megabit networks."},
    {105,
     "In these fields enter your desired Minimum and Maximum file size limits and also "
     "set the size measure in the adjacent drop-down list (B for Bytes, KB for Kilobytes, "
     "MB for megabtyes, GB for Gigibytes."},
    {106,
     "NEW - Start a fresh scan of the directories selected. NEWLINENEWLINECONTINUE - A "
     "previous scan was paused or aborted for some reason. This option will continue "
     "scanning from the last file scanned. The duplicate files information at the "
     "conclusion of this scan, will include information from both sessions."},
    {107,
     "Enable this option if you wish to scan files within ZIP files. You do not need to "
     "have additional zip/unzip software on your PC."},
    {108,
     "Enter the percentage of the file you wish to scan before assuming it's a duplicate. "
     "The default is 100%."},
    {110, "Enter the description of your profile (optional)."},
    {111, "Use this button to add a new directory  to the profile. "},
    {112, "Use this button to edit an existing directory specification in your profile."},
    {113, "Use this button to delete an existing directory specification from your profile."},
    {114, "Use this button to delete the currently selected profile."},
    {115, "Display previous scan results"},
    {116, "Exit Varnick.NEWLINENEWLINEPreviously PAUSED scans can still be resumed later."},
    {118, "Use this button to add or edit the file types list."},
    {119,
     "If this option is enabled and the 'Slow Media' option (Profile Settings area) is "
     "also enabled then any files that require a content match (actual disk access) are "
     "stored temporarily on the local hard drive so that subsequent reads are much "
     "faster. Only the part of the file that is read is stored locally and not the whole "
     "file. NEWLINENEWLINEUse for CD's, 10Megabit networks."},
    {120,
     "Enter the maximum disk space to be used for temporary storage during the scanning "
     "process."},
    {121, "Use this field to specify the location for storing temporary files. "},
    {122,
     "The beginning of each file read is stored in a buffer so that subsequent reads are "
     "faster. This field specifies the number of file buffers allocated. Al files with "
     "the same size are grouped together during scanning and the buffer is split between "
     "just that group. So if 500 is specified and every file has 10 matches then each "
     "file has 50 buffers each."},
    {123, "Enter the buffer size in bytes. For local hard drives 8192 is the most efficient."},
    {124, "Use this button to open the selected file."},
    {125, "Use this button to open the directory where the selected file resides."},
    {126,
     "Use this button to delete the currently selected file or files. Files that are "
     "ticked are not deleted."},
    {127,
     "Use this button to delete all ticked files.The currently selected (highlighed) file "
     "is not deleted."},
    {128,
     "Use this button to filter (remove) entries from the grid. The files are not "
     "actually deleted. To add the files to the grid again you have to rescan for "
     "duplicate files."},
    {129, "Use this button to set options for the results list."},
    {133,
     "Use this button to start the scanning process. The scan can be paused at any time "
     "and resumed at a later date."},
    {140, "Enable this option if you wish to include hidden files in your scan."},
    {141, "Enable this option if you wish to include system files in your scan."},
    {142,
     "This list shows which directories have been included or excluded for "
     "scanning.NEWLINENEWLINEA '+' symbol indicates a directory included. NEWLINENEWLINEA "
     "'-' indicates a directory excluded.NEWLINENEWLINEA '-' with arrows above and below "
     "indicate two directories that are not compared with each other but are compared "
     "with other directories."},
    {143,
     "Dir Match: This function will compare the contents of two directories side by side "
     "and highlight which files are the same. Press the \"1\" or \"2\" buttons to set the "
     "directories once you have selected a file from the right results grid that belongs "
     "to that directory. Once you have selected both directories press the play "
     "(triangle) button."},
    {150, "The current profile name."},
    {151,
     "Total number of files being scanned, excluding some files that do not meet the "
     "criteria."},
    {152, "Total number of directories scanned."},
    {153, "Total number of duplicate files found."},
    {154, "Current profile state."},
    {161, "Total number of files scanned."},
    {162, "Percentage of scan completed."},
    {163, "Total number of directories scanned."},
    {164, "Total number of duplicates found so far."},
    {165, "Percentage of temp space area used for unzipping files for comparison."},
    {1000,
     "Welcome to:NEWLINEVarnickNEWLINENEWLINEThis utility will scan selected "
     "drives/folders for duplicate files.NEWLINENEWLINEGetting started tip:NEWLINEIn the "
     "\"profiles\" area select an existing profile from the drop-down list or choose 'New "
     "Profile'"},
    {1001,
     "Select your directories.NEWLINENEWLINEIn the 'What to scan' area add the "
     "directories and file types you wish to scan or exclude from the scan"},
    {1002,
     "Choose your scan options.NEWLINENEWLINEIn the 'Scan Options' area choose your scan "
     "options. Firstly choose either Name, Content, Size or a combination of these "
     "options. Secondly choose the file size limits and lastly select 'Optimize for Slow "
     "Media' if you are scanning a PC or device slower then your own hard drive (only for "
     "the Content matching option)."},
    {1003,
     "Starting the scan.NEWLINENEWLINEWhile the scan is running you can click the pause "
     "button to temporarily stop the scanning. The scan can be resumed at any stage as "
     "long as that profile is not deleted.NEWLINENEWLINEYou can click on the \"More\" "
     "button to display more details about the scanning process."},
    {1004,
     "Previous scan results are available.NEWLINENEWLINEClick on the magnifying glass "
     "next to the profile description to see the results from a previous scan."},
};

}  // namespace

// Binary search over the sorted table, returning a new std::string built from the literal, so
// callers may change it freely.
std::string basHelpText(int32_t number) {
    const auto* end = std::end(kHelpTexts);
    // lower_bound yields the first row whose number is not less than the one asked. For example,
    // asking for 109 lands on row 110, which fails the equality test below, so a number missing
    // between two entries gives the empty string.
    const auto* it = std::lower_bound(std::begin(kHelpTexts), end, number,
                                      [](const HelpText& h, int32_t n) { return h.number < n; });
    // Testing against end first keeps a number above the last entry, such as 2000, from reading
    // past the table.
    return it != end && it->number == number ? std::string(it->text) : std::string();
}

// Built anew on each call in table order, so the result is ascending exactly as long as the table
// is.
std::vector<int32_t> basHelpTextNumbers() {
    std::vector<int32_t> numbers;
    for (const HelpText& h : kHelpTexts) numbers.push_back(h.number);
    return numbers;
}

// The panel's tag is its memory of the number shown. A txtHelp should therefore always be passed
// with the same fraHelp; otherwise the already-shown test compares against another panel's number.
void basDisplayHelp(int /*reserved*/, int16_t helpId, QWidget* fraHelp, QPlainTextEdit* txtHelp) {
    trapErrors("basDisplayHelp", TrapStyle::ModMain, [&] {
        // A fresh panel has an empty tag, and toInt of an empty string gives 0. Seeding the tag
        // with -1 lets the line below read it as nothing shown yet.
        if (toolkit::tagOf(fraHelp).isEmpty()) toolkit::setTag(fraHelp, QStringLiteral("-1"));
        // A tag that is not a number also reads as 0 here, which matches no text number in the
        // table.
        const int shown = toolkit::tagOf(fraHelp).toInt();

        int32_t n = 0;
        // A specific help id always wins over the general text, whatever the panel showed before.
        if (helpId >= 1) {
            n = helpId;
        } else if (shown == -1) {
            n = 1000;  // the first general text a panel shows is always the welcome text
        } else if (gHelpState >= hsWelcome && gHelpState <= hsResultsAvailable) {
            n = 1000 + gHelpState;
        } else {
            // A gHelpState outside 0 to 4 leaves the panel untouched rather than loading an empty
            // text.
            return;
        }
        // For example, with tag "1003" and gHelpState still 3, n is 1003 and the text is not
        // reloaded; switching to a control's id 124 replaces it.
        if (shown != -1 && shown == n) return;  // already shown: keep its scroll position

        // Built once as a function-level static on first use. The match is case-insensitive, so a
        // lower-case "newline" would also break a line, though the table spells it in capitals.
        static const QRegularExpression kNewLine(QStringLiteral("NEWLINE"),
                                                 QRegularExpression::CaseInsensitiveOption);
        // A number missing from the table gives an empty text, which clears the panel and is still
        // recorded in the tag below.
        QString text = QString::fromStdString(basHelpText(n));
        // Each marker becomes CR LF, so "NEWLINENEWLINE" leaves an empty line between two
        // paragraphs.
        text.replace(kNewLine, QStringLiteral("\r\n"));
        txtHelp->setPlainText(text);
        // Recorded only after the text is set, so the next call asking for the same number returns
        // early.
        toolkit::setTag(fraHelp, QString::number(n));
    });
}

}  // namespace varnick
