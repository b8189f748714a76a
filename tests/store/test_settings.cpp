/*
 * Tests for the settings store: one-record reads and writes, profile-name checks, saving and
 * loading the profile and global files by selector, fallback to defaults for refused, missing or
 * damaged records, and saves refused when a text would not read back. Each test builds a fresh
 * program directory with SettingsHome, which points the global paths at a temporary home. Most
 * tests also install a ScriptedMessageService so that message boxes become recorded prompts. Loads
 * and saves work on global variables, so a test sets globals, saves, resets or overwrites them,
 * loads, and compares. Log checks open the log before a load, close it after, then read the log
 * file from the home.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>

#include "common/api.h"
#include "common/helpers.h"
#include "common/paths.h"
#include "common/tables.h"
#include "store/lists_files.h"
#include "store/log.h"
#include "store/setting_ranges.h"
#include "store/settings.h"
#include "support/scripted_messages.h"
#include "support/settings_records.h"
#include "support/test_home.h"

namespace varnick {
namespace {

using test::completeGlobalFile;
using test::completeProfileFile;
using test::ScriptedMessageService;
using test::TestHome;
namespace fs = std::filesystem;

// A program directory with its "Profiles" directory and the default file types, as after
// start-up.
struct SettingsHome {
    // Owns the temporary directory that becomes the program directory; every helper below reads or
    // writes relative to its path.
    TestHome home;
    // Sets the global program and profiles paths to the home and creates "Profiles", so the paths
    // the settings code builds from these globals lie inside it.
    SettingsHome() {
        gProgramDir = home.path();
        gProfilesDir = home.path() + "/Profiles";
        fs::create_directories(gProfilesDir);
        // Slots 1 to 5 get distinct text (slot 3: "Type 3" and "*.t3"), so a test can tell whether
        // a default or a file overwrote a slot.
        for (int32_t i = 1; i <= 5; ++i) {
            gFileTypeDescriptions[i] = "Type " + std::to_string(i);
            gFileTypesList[i] = "*.t" + std::to_string(i);
        }
    }
    // Returns the raw bytes of Profiles/<name>.profile under the home; for "Gaps" that is
    // Profiles/Gaps.profile.
    std::string profile(const std::string& name) const {
        return home.read("Profiles/" + name + ".profile");
    }
    // Writes the bytes as given, with no record formatting, so tests can plant damaged or partial
    // files.
    void writeProfile(const std::string& name, const std::string& bytes) const {
        home.write("Profiles/" + name + ".profile", bytes);
    }
    // Gives bare file names, not paths. They are sorted because directory iteration order is
    // unspecified, which lets tests compare whole vectors.
    std::vector<std::string> profilesDirEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(gProfilesDir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Builds one record as key, index, value and type separated by TABs and ended by a lone CR with no
// LF. For example, rec("MinimumSize", 0, "32", "N") gives "MinimumSize\t0\t32\tN\r".
std::string rec(const std::string& key, int index, const std::string& value,
                const std::string& type) {
    return key + "\t" + std::to_string(index) + "\t" + value + "\t" + type + "\r";
}

// The list records of the directory slots in a profile file, as "index:Key" in file order.
std::vector<std::string> listRecords(const std::string& bytes) {
    std::vector<std::string> out;
    size_t pos = 0;
    // Each pass takes one CR-ended record and moves pos past its CR; the input is a file this
    // program wrote, so every record has one.
    while (pos < bytes.size()) {
        const size_t end = bytes.find('\r', pos);
        const std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        // t1 ends the key and t2 ends the index: "Dir\t5\t/c d\tS" gives key "Dir" and index "5".
        const size_t t1 = line.find('\t');
        const size_t t2 = line.find('\t', t1 + 1);
        const std::string index = line.substr(t1 + 1, t2 - t1 - 1);
        // Single-value settings are written with index 0, so dropping them leaves only list slots,
        // such as "5:Dir".
        if (index != "0") out.push_back(index + ":" + line.substr(0, t1));
    }
    return out;
}

// Checks the record format at its lowest level: basConfigWrite fills a SettingsFile opened for
// writing, and basConfigRead walks one opened for reading.
TEST(SettingsRecords, WriteAndReadOneRecordAtATime) {
    SettingsHome h;
    const std::string path = gProfilesDir + "/records";
    {
        SettingsFile f;
        f.createForWriting(path);
        std::string empty;
        // An empty value under type N goes out as "0", as the expected bytes further down show.
        basConfigWrite(f, "Count", 0, empty, "N");
        EXPECT_EQ(empty, "0");  // the caller's variable is changed too
        std::string text;
        basConfigWrite(f, "Name", 7, text, "S");
        EXPECT_EQ(text, "");
        std::string negative = "-12";
        basConfigWrite(f, "Neg", -3, negative, "N");
        // The file is compared only after commit and after the writer leaves its scope.
        f.commit();
    }
    // Each record ends in a bare CR. A negative index is written in decimal as "-3", and the empty
    // text value of "Name" leaves two TABs side by side.
    EXPECT_EQ(h.home.read("Profiles/records"), "Count\t0\t0\tN\rName\t7\t\tS\rNeg\t-3\t-12\tN\r");

    // Written by hand: an empty index counts as 0, an empty number as "0", a LF after a CR
    // starts the next key, and a record cut off by the end of the file reports the end.
    test::writeFile(path, "A\t\t\tN\r\nB\t2\tx\ty\tS\rC\t1\tv");
    // The read side returns false after a complete record and true once the end of the file is
    // reached.
    SettingsFile f;
    f.openForReading(path);
    std::string key, value, type;
    int16_t index = -1;
    // "A\t\t\tN\r": the empty index reads as 0 and the empty number as "0", and the type is "N".
    EXPECT_FALSE(basConfigRead(f, key, index, value, type));
    EXPECT_EQ(key, "A");
    EXPECT_EQ(index, 0);
    EXPECT_EQ(value, "0");
    EXPECT_EQ(type, "N");
    // The LF after the first CR is not skipped; it becomes the first byte of the next key, giving
    // "\nB".
    EXPECT_FALSE(basConfigRead(f, key, index, value, type));
    EXPECT_EQ(key, "\nB");
    EXPECT_EQ(index, 2);
    EXPECT_EQ(value, "x");
    EXPECT_EQ(type, "y\tS");  // a fourth TAB belongs to the type
    // "C\t1\tv" has no type field and no CR: the read reports the end, with the type left empty.
    EXPECT_TRUE(basConfigRead(f, key, index, value, type));
    EXPECT_EQ(type, "");
    // A further read past the end keeps reporting the end rather than failing.
    EXPECT_TRUE(basConfigRead(f, key, index, value, type));
}

// The index field must parse as a signed 16-bit number. "x1" is not numeric, and 40000 is above
// 32767.
TEST(SettingsRecords, IndexMustBeA16BitNumber) {
    SettingsHome h;
    const std::string path = gProfilesDir + "/records";
    // Three records: a non-numeric index, an index too large for 16 bits, and a valid one that
    // must still be readable afterwards.
    test::writeFile(path, "A\tx1\tv\tS\rB\t40000\tv\tS\rC\t2\tv\tS\r");
    SettingsFile f;
    f.openForReading(path);
    std::string key, value, type;
    int16_t index = 0;
    // Expected error numbers in record order: the first record raises the type mismatch and the
    // second the overflow.
    const int32_t expected[] = {errTypeMismatch, errOverflow};
    for (const int32_t number : expected) {
        try {
            basConfigRead(f, key, index, value, type);
            // Reached only if the read returned without throwing a VbError for a bad index.
            ADD_FAILURE() << "no error for " << key;
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), number);
        }
    }
    // The failed records were read to their end: the next one follows.
    EXPECT_FALSE(basConfigRead(f, key, index, value, type));
    EXPECT_EQ(key, "C");
    EXPECT_EQ(index, 2);
}

// Names stay inside the profiles directory. Empty, "." and "..", any slash or backslash, and
// control bytes such as TAB, CR and DEL are refused; dots within a longer name, non-ASCII letters
// and a leading hyphen are accepted.
TEST(ProfileNames, OnlyNamesThatStayInTheProfilesDirectory) {
    for (const char* good : {"MyDocs", "My Docs", "..x", "x..", "ä-ö", "-n"})
        EXPECT_TRUE(basProfileNameIsSafe(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "/abs", "a\\b", "a\tb", "a\rb", "a\x7f"})
        EXPECT_FALSE(basProfileNameIsSafe(bad)) << bad;
}

// A new profile's name leaves room for the longest name of its files (temporary names of a
// save included) within the file system's limit; one byte more is refused before the name
// takes a slot of the profile list or anything is written.
TEST(ProfileNames, ANewProfileNameLeavesRoomForItsFileNames) {
    SettingsHome h;
    ScriptedMessageService messages;
    // The file system's longest file name for the profiles directory; the accepted profile name
    // length is derived from it.
    const long nameMax = ::pathconf(gProfilesDir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 0);
    const size_t longest = basMaxProfileNameBytes();
    // The reserve covers the suffixes and temporary names added to a profile name. With a limit of
    // N bytes, names up to N minus kProfileFileSuffixReserve bytes fit.
    EXPECT_EQ(longest, static_cast<size_t>(nameMax) - kProfileFileSuffixReserve);
    EXPECT_TRUE(basProfileNameFits(std::string(longest, 'n')));
    // Bytes count, not letters: 2-byte letters reach the limit at half as many.
    EXPECT_FALSE(basProfileNameFits(std::string(longest + 1, 'n')));
    std::string letters;
    while (letters.size() + 2 <= longest) letters += "\xC3\xA4";
    EXPECT_TRUE(basProfileNameFits(letters));
    EXPECT_FALSE(basProfileNameFits(letters + "\xC3\xA4"));

    // The longest name: the profile, its lists and the global settings are all written.
    gProfileName = std::string(longest, 'n');
    // NEWPROFILE writes the profile file and takes a profile-list slot. GLOBAL and the two list
    // saves then write the remaining files named after the same long name.
    basSaveProfile("NEWPROFILE");
    basSaveProfile("GLOBAL");
    basSaveFilesList();
    basSaveDirsList();
    // The streamed first prompt is only evaluated when the expectation fails, which is exactly
    // when there is a prompt to show.
    EXPECT_TRUE(messages.messages().empty()) << messages.prompts()[0];
    EXPECT_EQ(gProfileNameList[1], gProfileName);
    // Four files in sorted order: the global file and the profile's directory-list, files-list and
    // profile files, each within the name limit.
    EXPECT_EQ(h.profilesDirEntries(),
              (std::vector<std::string>{"global.settings", gProfileName + ".dir",
                                        gProfileName + ".files", gProfileName + ".profile"}));
    // The longest accepted name can also be read back, not only written.
    ASSERT_TRUE(basLoadProfile("PROFILE"));

    // One byte longer: refused before the list or the disk changes.
    const std::vector<std::string> before = h.profilesDirEntries();
    // One byte over the limit, so the name no longer fits.
    gProfileName = std::string(longest + 1, 'n');
    basSaveProfile("NEWPROFILE");
    // One box with error 52, raised from basSaveProfile.
    ASSERT_EQ(messages.prompts().size(), 1u);
    EXPECT_EQ(messages.prompts()[0],
              "Procedure error in 'basSaveProfile'.  Reason: Bad file name or number(52).");
    // Slot 1 holds the previous name, and slot 2 stays empty: the refused name took no slot.
    EXPECT_EQ(gProfileNameList[2], "");
    // The directory listing matches the one taken before the save, so no file or temporary file
    // was created.
    EXPECT_EQ(h.profilesDirEntries(), before);
}

TEST(ProfileNames, UnsafeNameIsNeverMadeIntoAPath) {
    SettingsHome h;
    ScriptedMessageService messages;
    // A profile one level above "Profiles", which the name "../outside" would reach if it were
    // joined to the profiles path.
    h.home.write("outside.profile", "Desc\t0\toutside\tS\r");
    gProfileDesc = "kept";
    gProfileName = "../outside";
    EXPECT_FALSE(basLoadProfile("PROFILE"));  // as a missing profile
    // The empty selector, which loads global and profile together, also fails for this name
    // without reading anything.
    EXPECT_FALSE(basLoadProfile(""));
    EXPECT_EQ(gProfileDesc, "kept");
    EXPECT_TRUE(messages.messages().empty());

    // Both save selectors are refused with error 52, one prompt each.
    basSaveProfile("PROFILE");
    basSaveProfile("NEWPROFILE");
    ASSERT_EQ(messages.prompts().size(), 2u);
    for (const auto& p : messages.prompts())
        EXPECT_EQ(p, "Procedure error in 'basSaveProfile'.  Reason: Bad file name or number(52).");
    // The file outside the profiles directory keeps its bytes.
    EXPECT_EQ(h.home.read("outside.profile"), "Desc\t0\toutside\tS\r");
    EXPECT_EQ(gProfileNameList[1], "");
    EXPECT_EQ(gProfileDesc, "kept");  // refused before the defaults
    // Nothing at all was written in "Profiles", not even the global file.
    EXPECT_TRUE(h.profilesDirEntries().empty());
}

// With no global file present, loading GLOBAL counts as a first start.
TEST(FirstStart, WritesDefaultsAndMyDocsAndLeavesNoProfileCurrent) {
    SettingsHome h;
    ScriptedMessageService messages;
    // A leftover directory entry, to show that the first start empties the list.
    gProfileDirs[7].Dir = "/left/over";
    // The temp directory must not exist yet, so the check after the load proves the load created
    // it.
    ASSERT_FALSE(basDirExists(gProgramDir + "/temp"));

    // On a first start the load returns true. It creates the temp directory, writes
    // global.settings and a MyDocs profile, and reads the global file back.
    EXPECT_TRUE(basLoadProfile("GLOBAL"));

    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(basDirExists(gProgramDir + "/temp"));
    EXPECT_EQ(h.profilesDirEntries(),
              (std::vector<std::string>{"MyDocs.profile", "global.settings"}));
    // MyDocs is listed in slot 1 but is not made the current profile.
    EXPECT_EQ(gProfileName, "");
    EXPECT_EQ(gProfileNameList[1], "MyDocs");
    EXPECT_EQ(gProfileNameList[2], "");
    // The plain profile defaults are in memory, with an empty directory list.
    EXPECT_EQ(gProfileDesc, "");
    // The default directory list has 128 slots, all empty here.
    EXPECT_EQ(gProfileDirs.ubound(), 128);
    EXPECT_EQ(gProfileDirs[1].Dir, "");
    EXPECT_EQ(gProfileDirs[7].Dir, "");
    EXPECT_EQ(gMatchingCriteria, "C");
    // What was read back from the new file.
    EXPECT_EQ(gResultsOutputFile, "Results.html");
    EXPECT_EQ(gTempPath, gProgramDir + "/temp");
    // Slot 5 had "*.t5" from SettingsHome. The default list here was written by the first start
    // and read back from the new file.
    EXPECT_EQ(gFileTypesList[5], "*.gif;*.tif;*.tiff;*.pcx;*.jpg;*.jpeg;*.bmp");
    // The MyDocs file holds slot 1 as the folder that basGetSpecialFolder returns for 5, written
    // as a type S record.
    EXPECT_NE(h.profile("MyDocs").find(rec("Dir", 1, basGetSpecialFolder(5), "S")),
              std::string::npos);
}

TEST(ProfileRoundTrip, DirectorySlotsKeepTheirGaps) {
    SettingsHome h;
    ScriptedMessageService messages;
    gProfileName = "Gaps";
    // Resets the profile settings to the defaults for a non-MyDocs name, which gives an empty
    // directory list.
    basDefaultProfile("PROFILE", "Gaps");
    gProfileDirs[1] = {"/a", "I", "1", true};
    gProfileDirs[2] = {"/b", "E", "", false};
    gProfileDirs[5] = {"/c d", "I", "*.mp3;*.ogg", true};
    gProfileDirs[6] = {"", "I", "1", true};  // no directory: a free slot
    basSaveProfile("PROFILE");
    // Each used slot writes four records in the order Dir, IncludeExclude, IncludeExtensions,
    // RecurseSubDirs. Free slots 3, 4 and 6 write none, so slot 5 keeps its own index rather than
    // moving up.
    EXPECT_EQ(listRecords(h.profile("Gaps")),
              (std::vector<std::string>{
                  "1:Dir", "1:IncludeExclude", "1:IncludeExtensions", "1:RecurseSubDirs", "2:Dir",
                  "2:IncludeExclude", "2:IncludeExtensions", "2:RecurseSubDirs", "5:Dir",
                  "5:IncludeExclude", "5:IncludeExtensions", "5:RecurseSubDirs"}));

    // Keeps a copy to compare after the load. Slot 3 is then dirtied, so the check shows that the
    // load clears slots absent from the file.
    const VbArray<ProfileDirSpec> saved = gProfileDirs;
    gProfileDirs[3].Dir = "/stale";
    ASSERT_TRUE(basLoadProfile("PROFILE"));
    EXPECT_EQ(gProfileDirs.ubound(), 128);
    // Slots 3 and 4 compare equal to the saved empty entries, so the gaps survive the round trip.
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(gProfileDirs[i], saved[i]) << i;
    // Slot 6 had no Dir, so none of its four records were written; it reads back as a
    // default-constructed entry.
    EXPECT_EQ(gProfileDirs[6], ProfileDirSpec{});
    EXPECT_TRUE(messages.messages().empty());
}

TEST(ProfileRoundTrip, AllValuesAnd130DirectoryEntries) {
    SettingsHome h;
    ScriptedMessageService messages;
    gProfileName = "Big";
    // Spaces, commas, semicolons and double quotes need no escaping in a TAB-separated record and
    // must come back unchanged.
    gProfileDesc = "Desc with spaces, commas; and \"quotes\"";
    gMatchingCriteria = "NCS";
    gProcessZip = true;
    gScanHiddenFiles = true;
    gScanSystemFiles = false;
    gSlowNetwork = true;
    gMinimumSize = 0;
    gMinimumSizeMeasure = "KB";
    // The largest 32-bit signed value, which is also the top of the MaximumSize range in the
    // OutOfRange cases.
    gMaximumSize = 2147483647;
    gMaximumSizeMeasure = "MB";
    gContentMatchingPercent = 95;
    gRunMode = 4;
    gRestartPointMatchGroup = 12;
    gRestartPointPrimaryFile = 345;
    gRestartPointSecondaryFile = 678;
    gRestartPointNumDuplicates = 9;
    gRestartPoint = 2;
    gRestartPointSettings = "0123456789abcdef";
    // Above 32 bits, so ElapsedTime must be carried as a 64-bit number on both the write and the
    // read.
    gElapsedTime = 5000000000;
    gMatchNum = 100000;   // beyond 16 bits
    gNumDuplicates = -1;  // no count
    // Grows the list beyond its default of 128 without keeping the old entries.
    gProfileDirs.redim(130, false);
    // Odd slots include and even slots exclude, the extensions cycle "1" to "5", and every third
    // slot recurses. Slot 3, for example, is "/dir/3", "I", "4", true.
    for (int32_t i = 1; i <= 130; ++i)
        gProfileDirs[i] = {"/dir/" + std::to_string(i), i % 2 ? "I" : "E",
                           std::to_string(i % 5 + 1), i % 3 == 0};
    basSaveProfile("PROFILE");
    const std::string bytes = h.profile("Big");
    EXPECT_NE(bytes.find(rec("Dir", 130, "/dir/130", "S")), std::string::npos);

    const VbArray<ProfileDirSpec> dirs = gProfileDirs;
    basDefaultProfile("PROFILE", "Other");  // everything back to the defaults
    // These are zeroed by hand because the profile defaults leave the restart point and elapsed
    // time alone, as NewProfile and Defaults show.
    gRestartPointMatchGroup = gRestartPointPrimaryFile = gRestartPointSecondaryFile = 0;
    gRestartPointNumDuplicates = gRestartPoint = 0;
    gElapsedTime = 0;
    ASSERT_TRUE(basLoadProfile("PROFILE"));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(gProfileDesc, "Desc with spaces, commas; and \"quotes\"");
    EXPECT_EQ(gMatchingCriteria, "NCS");
    EXPECT_TRUE(gProcessZip);
    EXPECT_TRUE(gScanHiddenFiles);
    EXPECT_FALSE(gScanSystemFiles);
    EXPECT_TRUE(gSlowNetwork);
    EXPECT_EQ(gMinimumSize, 0);
    EXPECT_EQ(gMinimumSizeMeasure, "KB");
    EXPECT_EQ(gMaximumSize, 2147483647);
    EXPECT_EQ(gMaximumSizeMeasure, "MB");
    EXPECT_EQ(gContentMatchingPercent, 95);
    EXPECT_EQ(gRunMode, 4);
    EXPECT_EQ(gRestartPointMatchGroup, 12);
    EXPECT_EQ(gRestartPointPrimaryFile, 345);
    EXPECT_EQ(gRestartPointSecondaryFile, 678);
    EXPECT_EQ(gRestartPointNumDuplicates, 9);
    EXPECT_EQ(gRestartPoint, 2);
    EXPECT_EQ(gRestartPointSettings, "0123456789abcdef");
    EXPECT_EQ(gElapsedTime, 5000000000);
    EXPECT_EQ(gMatchNum, 100000);
    EXPECT_EQ(gNumDuplicates, -1);
    ASSERT_EQ(gProfileDirs.ubound(), 130);  // grown to the highest index read
    for (int32_t i = 1; i <= 130; ++i) EXPECT_EQ(gProfileDirs[i], dirs[i]) << i;

    // Written again unchanged, the file is the same byte for byte.
    basSaveProfile("PROFILE");
    // A second save produces identical bytes, so the write order and number formatting are stable.
    EXPECT_EQ(h.profile("Big"), bytes);
}

// The settings of a paused scan are recorded only by files that carry the key: a file without
// it never takes over the record of the profile read before, and nor do a new profile's
// defaults.
TEST(ProfileRoundTrip, AFileWithoutThePausedScanSettingsHasNone) {
    SettingsHome h;
    ScriptedMessageService messages;
    gProfileName = "Old";
    // The planted file has RunMode 3 and RestartPoint 1 but, as the test expects, no
    // RestartPointSettings record.
    h.writeProfile(
        "Old", completeProfileFile(rec("RunMode", 0, "3", "N") + rec("RestartPoint", 0, "1", "N")));
    // A value in memory that the load must not keep.
    gRestartPointSettings = "0123456789abcdef";
    ASSERT_TRUE(basLoadProfile("PROFILE"));
    EXPECT_EQ(gRunMode, 3);
    EXPECT_EQ(gRestartPointSettings, "");
    EXPECT_TRUE(messages.messages().empty());

    gRestartPointSettings = "0123456789abcdef";
    // Taking a new profile's defaults also empties the paused-scan settings, unlike the restart
    // point fields.
    basDefaultProfile("PROFILE", "New");
    EXPECT_EQ(gRestartPointSettings, "");
}

TEST(GlobalRoundTrip, ValuesFileTypesAndProfileList) {
    SettingsHome h;
    ScriptedMessageService messages;
    // Starts from the global defaults, then changes one value of each kind so the reload can be
    // told apart from them.
    basDefaultProfile("GLOBAL", "");
    gNumberOfFileBuffers = 1234;
    gHelpPanel = true;
    gResultsBlockIndicator[1] = "<hr>";
    gResultsLaunch = false;
    gFileTypeDescriptions[7] = "Seventh";
    gFileTypesList[7] = "*.sev";
    // A description with empty patterns. The test expects no record for slot 8, so the description
    // is lost on reload.
    gFileTypeDescriptions[8] = "No patterns: not written";
    // Both tables grow to 60 with their contents kept, so slot 60 gets records at an index above
    // the default size.
    gFileTypesList.redim(60, true);
    gFileTypeDescriptions.redim(60, true);
    gFileTypeDescriptions[60] = "Last";
    gFileTypesList[60] = "*.last";
    for (int32_t i = 1; i <= kMaxProfiles; ++i) {
        gProfileNameList[i] = "P" + std::to_string(i);
        // Odd slots have empty dates, so a date record is written only when one is set.
        gProfileDateList[i] = i % 2 ? "" : "13.12.2026 10:00:00";
    }
    // Slot 3 now has neither name nor date, so no ProfileNameList record exists for it.
    gProfileNameList[3].clear();
    basSaveProfile("GLOBAL");
    const std::string bytes = h.home.read("Profiles/global.settings");
    EXPECT_EQ(bytes.find("FileTypeDescription\t8\t"), std::string::npos);
    EXPECT_EQ(bytes.find("ProfileNameList\t3\t"), std::string::npos);

    gNumberOfFileBuffers = 0;
    gHelpPanel = false;
    gResultsBlockIndicator[1].clear();
    gResultsLaunch = true;
    // The tables are reset before the load, so the checks below see only what the file restores.
    basInitSettingsTables();
    ASSERT_TRUE(basLoadProfile("GLOBAL"));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(gNumberOfFileBuffers, 1234);
    EXPECT_TRUE(gHelpPanel);
    EXPECT_EQ(gResultsBlockIndicator[1], "<hr>");
    // Slot 2 was never changed. Its "#" comes back from the file, while slot 1 returns "<hr>".
    EXPECT_EQ(gResultsBlockIndicator[2], "#");
    EXPECT_FALSE(gResultsLaunch);
    EXPECT_EQ(gFileTypesList[1], "*.*");
    EXPECT_EQ(gFileTypeDescriptions[7], "Seventh");
    // Slot 8 had no record, so its description is empty after the reset.
    EXPECT_EQ(gFileTypeDescriptions[8], "");
    // Both tables are grown back to the highest slot index found in the file.
    ASSERT_EQ(gFileTypesList.ubound(), 60);
    ASSERT_EQ(gFileTypeDescriptions.ubound(), 60);
    EXPECT_EQ(gFileTypesList[60], "*.last");
    EXPECT_EQ(gProfileNameList[3], "");
    EXPECT_EQ(gProfileNameList[32], "P32");
    EXPECT_EQ(gProfileDateList[32], "13.12.2026 10:00:00");
    basSaveProfile("GLOBAL");
    // The reloaded settings are saved to identical bytes, with the unwritten slot 8 and empty slot
    // 3 still absent.
    EXPECT_EQ(h.home.read("Profiles/global.settings"), bytes);
}

TEST(NewProfile, TakesTheFirstFreeSlotAndIsStillWrittenWhenTheListIsFull) {
    SettingsHome h;
    ScriptedMessageService messages;
    gProfileNameList[1] = "A";
    gProfileNameList[3] = "C";
    // A stale date in the free slot. Taking the slot clears it, so the new profile shows no date.
    gProfileDateList[2] = "stale date";
    gProfileName = "New";
    // NEWPROFILE applies the profile defaults before writing, so 999 becomes the default 32 both
    // in memory and in the file.
    gMinimumSize = 999;
    gRestartPoint = 2;  // the defaults do not touch the restart point
    basSaveProfile("NEWPROFILE");
    EXPECT_EQ(gProfileNameList[2], "New");
    EXPECT_EQ(gProfileDateList[2], "");
    EXPECT_EQ(gMinimumSize, 32);
    const std::string bytes = h.profile("New");
    EXPECT_NE(bytes.find(rec("MinimumSize", 0, "32", "N")), std::string::npos);
    EXPECT_NE(bytes.find(rec("RestartPoint", 0, "2", "N")), std::string::npos);
    EXPECT_FALSE(fs::exists(gProfilesDir + "/global.settings"));  // not written by this save

    // Fills all kMaxProfiles slots; the slot message in DamagedFiles gives that count as 32.
    for (int32_t i = 1; i <= kMaxProfiles; ++i) gProfileNameList[i] = "P" + std::to_string(i);
    gProfileName = "Extra";
    // With no free slot the profile file is still written, but the name appears in no slot, and no
    // box is shown.
    basSaveProfile("NEWPROFILE");
    EXPECT_TRUE(fs::exists(gProfilesDir + "/Extra.profile"));
    for (int32_t i = 1; i <= kMaxProfiles; ++i) EXPECT_NE(gProfileNameList[i], "Extra");
    EXPECT_TRUE(messages.messages().empty());
}

TEST(Selectors, WhatEachSelectorReadsAndWrites) {
    SettingsHome h;
    ScriptedMessageService messages;
    basDefaultProfile("GLOBAL", "");
    gProfileName = "";
    basSaveProfile("PROFILE");  // no current profile: nothing
    basSaveProfile("OTHER");    // unknown selector: nothing
    EXPECT_TRUE(h.profilesDirEntries().empty());
    basSaveProfile("");  // no current profile: only the global file
    EXPECT_EQ(h.profilesDirEntries(), (std::vector<std::string>{"global.settings"}));

    // Once a current profile exists, the empty selector writes both the profile and the global
    // file.
    gProfileName = "Both";
    basDefaultProfile("PROFILE", "Both");
    gProfileDesc = "both";
    basSaveProfile("");
    EXPECT_EQ(h.profilesDirEntries(),
              (std::vector<std::string>{"Both.profile", "global.settings"}));

    gProfileDesc = "memory";
    gFileBufferSize = 1;
    EXPECT_TRUE(basLoadProfile("NEWPROFILE"));  // not a load selector
    // An unknown selector loads nothing and still returns true.
    EXPECT_TRUE(basLoadProfile("OTHER"));
    EXPECT_EQ(gProfileDesc, "memory");
    // The empty selector reads both files. The description comes back as "both" and the buffer
    // size as the global file's default 8192.
    EXPECT_TRUE(basLoadProfile(""));
    EXPECT_EQ(gProfileDesc, "both");
    EXPECT_EQ(gFileBufferSize, 8192);

    // A missing profile file: False before the global file is read.
    gProfileName = "Missing";
    gFileBufferSize = 1;
    // The profile file is missing. The empty selector returns false before touching the global
    // file, so the buffer size keeps the 1 set above.
    EXPECT_FALSE(basLoadProfile(""));
    EXPECT_FALSE(basLoadProfile("PROFILE"));
    EXPECT_EQ(gFileBufferSize, 1);
    EXPECT_TRUE(messages.messages().empty());
}

// Values outside what the settings boxes accept are never used from a file: each takes its
// default, and a log line names the key. The edges of each range are kept.
TEST(OutOfRange, ValuesTheBoxesRefuseFallBackToTheirDefaults) {
    // One row per value as written in a file, marked as global or profile. It gives the key, value
    // and type, the setting expected after the load, whether a log line is due, and the problem
    // phrase that line should carry.
    const struct {
        bool global;
        const char* key;
        const char* value;
        const char* type;
        const char* expected;  // the setting after loading, as text
        // False for accepted values and for edge values, which are kept as read with an empty log.
        bool logged;
        // The default member initializer lets most rows omit the phrase; only the "is not numeric"
        // rows give one.
        const char* problem = "is out of range";
    } cases[] = {
        {true, "NumberOfFileBuffers", "0", "N", "500", true},
        {true, "NumberOfFileBuffers", "1", "N", "1", false},
        {true, "NumberOfFileBuffers", "100000", "N", "100000", false},
        {true, "NumberOfFileBuffers", "100001", "N", "500", true},
        {true, "FileBufferSize", "0", "N", "8192", true},
        {true, "FileBufferSize", "255", "N", "8192", true},
        {true, "FileBufferSize", "256", "N", "256", false},
        {true, "FileBufferSize", "32768", "N", "32768", false},
        {true, "FileBufferSize", "40000", "N", "8192", true},
        {true, "FileBufferSize", "99999999999", "N", "8192", true},  // beyond 32 bits
        {true, "FileBufferSize", "8192", "S", "8192", true},         // not a number record: 0
        {true, "TransferMaxDiskSpace", "-5", "N", "-5", false},
        {true, "TransferMaxDiskSpace", "3000000000", "N", "50", true},
        {true, "TransferMaxDiskSpaceMeasure", "TB", "S", "MB", true},
        {true, "TransferMaxDiskSpaceMeasure", "GB", "S", "GB", false},
        {false, "ContentMatchingPercent", "497", "N", "100", true},
        {false, "ContentMatchingPercent", "0", "N", "100", true},
        {false, "ContentMatchingPercent", "-5", "N", "100", true},
        {false, "ContentMatchingPercent", "49.5", "N", "50", false},  // halves to even: 50
        {false, "ContentMatchingPercent", "100.5", "N", "100", false},
        {false, "ContentMatchingPercent", "50", "N", "50", false},
        {false, "MinimumSize", "-5", "N", "32", true},
        {false, "MinimumSize", "0", "N", "0", false},
        {false, "MaximumSize", "0", "N", "2", true},
        {false, "MaximumSize", "2147483647", "N", "2147483647", false},
        {false, "MinimumSizeMeasure", "kb", "S", "B", true},
        {false, "MaximumSizeMeasure", "", "S", "GB", true},
        {false, "MaximumSizeMeasure", "KB", "S", "KB", false},
        // One line per bad value, naming it as written.
        {false, "ContentMatchingPercent", "abc", "N", "100", true, "is not numeric"},
        {false, "ContentMatchingPercent", "", "N", "100", true},  // empty reads as 0
        {false, "MinimumSize", "12a", "N", "32", true, "is not numeric"},
        {false, "MinimumSize", "", "N", "0", false},
        {true, "FileBufferSize", " 1e99 ", "N", "8192", true},
        // The numbers that no box edits have ranges too.
        {false, "MatchNum", "99999999999", "N", "-1", true},
        {false, "MatchNum", "-2", "N", "-1", true},
        {false, "MatchNum", "-1", "N", "-1", false},
        {false, "MatchNum", "2147483647", "N", "2147483647", false},
        {false, "NumDuplicates", "-7", "N", "-1", true},
        {false, "NumDuplicates", "12", "N", "12", false},
        {false, "RestartPointPrimaryFile", "99999999999", "N", "0", true},
        {false, "RestartPointSecondaryFile", "-1", "N", "0", true},
        {false, "RestartPointMatchGroup", "3000000000", "N", "0", true},
        {false, "RestartPointNumDuplicates", "x", "N", "0", true, "is not numeric"},
        {false, "RestartPoint", "3", "N", "0", true},
        {false, "RestartPoint", "2", "N", "2", false},
        {false, "RunMode", "99", "N", "0", true},
        {false, "RunMode", "-1", "N", "0", true},
        {false, "RunMode", "7", "N", "7", false},
        {false, "RunMode", "6", "N", "6", false},
        {false, "ElapsedTime", "-5", "N", "0", true},
        {false, "ElapsedTime", "99999999999999999999", "N", "0", true},
        {false, "ElapsedTime", "5000000000", "N", "5000000000", false},
        {false, "ElapsedTime", "3600", "N", "3600", false},
    };
    // Reads the global matching a key as text, so one comparison serves numbers and unit strings.
    // "?" for an unlisted key makes a misspelt row fail.
    const auto settingText = [](const std::string& key) -> std::string {
        if (key == "NumberOfFileBuffers") return std::to_string(gNumberOfFileBuffers);
        if (key == "FileBufferSize") return std::to_string(gFileBufferSize);
        if (key == "TransferMaxDiskSpace") return std::to_string(gTransferMaxDiskSpace);
        if (key == "TransferMaxDiskSpaceMeasure") return gTransferMaxDiskSpaceMeasure;
        if (key == "ContentMatchingPercent") return std::to_string(gContentMatchingPercent);
        if (key == "MinimumSize") return std::to_string(gMinimumSize);
        if (key == "MaximumSize") return std::to_string(gMaximumSize);
        if (key == "MinimumSizeMeasure") return gMinimumSizeMeasure;
        if (key == "MaximumSizeMeasure") return gMaximumSizeMeasure;
        if (key == "MatchNum") return std::to_string(gMatchNum);
        if (key == "NumDuplicates") return std::to_string(gNumDuplicates);
        if (key == "RestartPointPrimaryFile") return std::to_string(gRestartPointPrimaryFile);
        if (key == "RestartPointSecondaryFile") return std::to_string(gRestartPointSecondaryFile);
        if (key == "RestartPointMatchGroup") return std::to_string(gRestartPointMatchGroup);
        if (key == "RestartPointNumDuplicates") return std::to_string(gRestartPointNumDuplicates);
        if (key == "RestartPoint") return std::to_string(gRestartPoint);
        if (key == "RunMode") return std::to_string(gRunMode);
        if (key == "ElapsedTime") return std::to_string(gElapsedTime);
        return "?";
    };
    // Each row gets a fresh home, message recorder and log, so lines and boxes from one row cannot
    // leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        SettingsHome h;
        ScriptedMessageService messages;
        // Both kinds of defaults first, then every setting under test is overwritten. A default
        // seen afterwards can therefore only have come from the reader.
        basDefaultProfile("GLOBAL", "");
        basDefaultProfile("PROFILE", "");
        // Another value in memory first, so that a default can only come from the reader.
        gNumberOfFileBuffers = gFileBufferSize = gTransferMaxDiskSpace = 7;
        gContentMatchingPercent = 77;
        gMinimumSize = gMaximumSize = 7;
        gTransferMaxDiskSpaceMeasure = gMinimumSizeMeasure = gMaximumSizeMeasure = "KB";
        gMatchNum = gNumDuplicates = gRestartPointPrimaryFile = gRestartPointSecondaryFile =
            gRestartPointMatchGroup = gRestartPointNumDuplicates = 5;
        gRestartPoint = 1;
        gRunMode = 5;
        gElapsedTime = 5;
        // For the row that expects "KB" to be kept, memory holds "MB" instead, so a match proves
        // the file value was used.
        if (c.key == std::string("MaximumSizeMeasure") && c.value == std::string("KB"))
            gMaximumSizeMeasure = "MB";
        basOpenLog();  // as at start-up
        // Each row writes one record into an otherwise complete file, so only that record is
        // judged.
        if (c.global) {
            h.home.write("Profiles/global.settings",
                         completeGlobalFile(rec(c.key, 0, c.value, c.type)));
            ASSERT_TRUE(basLoadProfile("GLOBAL"));
        } else {
            gProfileName = "Read";
            h.writeProfile("Read", completeProfileFile(rec(c.key, 0, c.value, c.type)));
            ASSERT_TRUE(basLoadProfile("PROFILE"));
        }
        basCloseLog();
        EXPECT_EQ(settingText(c.key), c.expected);
        const std::string log = h.home.read("varnick.log");
        // For NumberOfFileBuffers "0", the expected line is ` - Config setting NumberOfFileBuffers
        // value "0" is out of range, default 500 used` followed by CR LF.
        if (c.logged) {
            // One line, and no message box besides it.
            const std::string line = std::string(" - Config setting ") + c.key + " value \"" +
                                     c.value + "\" " + c.problem + ", default " + c.expected +
                                     " used\r\n";
            EXPECT_NE(log.find(line), std::string::npos) << log;
            // The first CR LF is the last two bytes of the log, so the log holds exactly one line.
            EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;
        } else {
            // A value kept as read must leave the log completely empty.
            EXPECT_EQ(log, "");
        }
        // front() is only evaluated when a box was shown, that is, when the expectation has
        // failed.
        EXPECT_TRUE(messages.messages().empty()) << messages.prompts().front();
    }
}

// The defaults that replace refused values are the defaults of a new installation and profile.
TEST(OutOfRange, DefaultsAreTheDefaultsOfTheSettings) {
    SettingsHome h;
    basDefaultProfile("GLOBAL", "");
    basDefaultProfile("PROFILE", "Other");
    // The range constants supply the defaults that the OutOfRange rows expect, so a change to a
    // default is made in one place.
    EXPECT_EQ(gNumberOfFileBuffers, kNumberOfFileBuffersRange.defaultValue);
    EXPECT_EQ(gFileBufferSize, kFileBufferSizeRange.defaultValue);
    EXPECT_EQ(gTransferMaxDiskSpace, kTransferMaxDiskSpaceRange.defaultValue);
    EXPECT_EQ(gTransferMaxDiskSpaceMeasure, kTransferMaxDiskSpaceMeasureSetting.defaultValue);
    EXPECT_EQ(gContentMatchingPercent, kContentMatchingPercentRange.defaultValue);
    EXPECT_EQ(gMinimumSize, kMinimumSizeRange.defaultValue);
    EXPECT_EQ(gMinimumSizeMeasure, kMinimumSizeMeasureSetting.defaultValue);
    EXPECT_EQ(gMaximumSize, kMaximumSizeRange.defaultValue);
    EXPECT_EQ(gMaximumSizeMeasure, kMaximumSizeMeasureSetting.defaultValue);
}

TEST(Defaults, WhatEachKindSetsAndLeaves) {
    SettingsHome h;
    ScriptedMessageService messages;
    gHelpPanel = true;
    gProfileNameList[4] = "Kept";
    gFileTypesList[6] = "*.six";
    gFileTypesList[2] = "*.changed";
    // The global defaults keep the help panel, the profile list and file type slot 6. They reset
    // slots 2 and 4 and the results output settings.
    basDefaultProfile("GLOBAL", "");
    EXPECT_TRUE(gHelpPanel);
    EXPECT_EQ(gProfileNameList[4], "Kept");
    EXPECT_EQ(gFileTypesList[6], "*.six");
    EXPECT_EQ(gFileTypesList[2], "*.mp3;*.wma;*.ogg;*.aac");
    EXPECT_EQ(gFileTypeDescriptions[4], "Documents");
    EXPECT_EQ(gResultsOutputDirectory, gProgramDir);
    EXPECT_EQ(gResultsOutputFile, "Results.html");

    // Another name: file table and directory list emptied, restart point and time kept.
    basRedimFilesArrays(10, false);
    gNumFiles = 3;
    gProfileDirs[2].Dir = "/x";
    gProfileDesc = "old";
    gRestartPointPrimaryFile = 17;
    gElapsedTime = 60;
    // A plain profile name empties the file table and directory list and resets the matching
    // settings. The restart point and elapsed time keep their values.
    basDefaultProfile("PROFILE", "Other");
    EXPECT_EQ(gFileNames.ubound(), 0);
    EXPECT_EQ(gNumFiles, 0);
    EXPECT_EQ(gProfileDirs[2].Dir, "");
    EXPECT_EQ(gProfileDesc, "");
    EXPECT_EQ(gRestartPointPrimaryFile, 17);
    EXPECT_EQ(gElapsedTime, 60);
    EXPECT_EQ(gMatchNum, -1);
    EXPECT_EQ(gNumDuplicates, -1);
    EXPECT_EQ(gContentMatchingPercent, 100);

    // "MyDocs": slot 1 is the documents folder, the other slots stay.
    gProfileDirs[2].Dir = "/y";
    // For "MyDocs", only slot 1 and the description are set. Slot 2 keeps "/y" because this reset
    // does not empty the list.
    basDefaultProfile("PROFILE", "MyDocs");
    EXPECT_EQ(gProfileDesc, "My Documents");
    EXPECT_EQ(gProfileDirs[1], (ProfileDirSpec{basGetSpecialFolder(5), "I", "1", true}));
    EXPECT_EQ(gProfileDirs[2].Dir, "/y");
    EXPECT_TRUE(messages.messages().empty());
}

// A hand-edited file may hold the temp path in any spelling; it is used absolute and without
// a "/" at its end. A relative path lies below the program's directory (where the default temp
// directory is), wherever the program was started from.
TEST(GlobalFile, TheTempPathIsReadAbsoluteWithoutItsLastSlash) {
    const struct {
        const char* written;
        // The expected path, where a leading "~" is replaced by the home path before comparing.
        std::string read;  // "~" stands for the program's directory
    } cases[] = {
        {"/data/temp/", "/data/temp"}, {"/data//temp", "/data/temp"},  {"/", "/"},
        {"temp/", "~/temp"},           {"./cache/tmp", "~/cache/tmp"}, {"temp", "~/temp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        SettingsHome h;
        ScriptedMessageService messages;
        fs::create_directories(h.home.path() + "/elsewhere");
        // The program is run from another directory for this scope, so a relative temp path
        // resolved against the working directory would fail the check.
        const test::WorkingDirectory started(h.home.path() + "/elsewhere");
        h.home.write("Profiles/global.settings",
                     completeGlobalFile(rec("TempPath", 0, c.written, "S")));
        ASSERT_TRUE(basLoadProfile("GLOBAL"));
        // Worked example: "./cache/tmp" becomes home + "/cache/tmp", and "/data//temp" loses its
        // doubled slash.
        EXPECT_EQ(gTempPath, c.read[0] == '~' ? h.home.path() + c.read.substr(1) : c.read);
        EXPECT_TRUE(messages.messages().empty());
    }
}

TEST(GlobalFile, AnOldFileWithoutTheResultsKeysGetsThePresets) {
    SettingsHome h;
    ScriptedMessageService messages;
    gResultsOutputFile = "x";
    gResultsLaunch = false;
    gResultsBlockIndicator[1] = "x";
    std::string older;
    // Drops every default global record whose key starts with "Results", which gives a file as it
    // looked without the results keys.
    for (const auto& [key, record] : test::defaultGlobalRecords())
        if (!std::string(key).starts_with("Results")) older += record;
    // Appends a few non-default records, so the check shows the rest of the file is still used.
    h.home.write("Profiles/global.settings",
                 older + rec("NumberOfFileBuffers", 0, "300", "N") + rec("TempPath", 0, "/t", "S") +
                     rec("ProfileNameList", 1, "Old", "S") + rec("ProfileDateList", 1, "", "S"));
    basOpenLog();
    ASSERT_TRUE(basLoadProfile("GLOBAL"));
    basCloseLog();
    // The Booleans among them are missing keys: each takes its default with a log line.
    const std::string log = h.home.read("varnick.log");
    for (const char* key : {"ResultsNumberEachBlock", "ResultsBlockMarkers", "ResultsLaunch"})
        EXPECT_NE(
            log.find(std::string(" - Config setting ") + key + " missing, default True used\r\n"),
            std::string::npos)
            << log;
    // Exactly three LF bytes, one per missing Boolean. The missing text results keys take their
    // presets without a log line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
    EXPECT_EQ(gNumberOfFileBuffers, 300);
    EXPECT_EQ(gTempPath, "/t");
    EXPECT_EQ(gProfileNameList[1], "Old");
    // The preset here is lower-case "results.html", unlike the "Results.html" that a first start
    // writes.
    EXPECT_EQ(gResultsOutputFile, "results.html");
    EXPECT_EQ(gResultsOutputFormat, "HTML");
    EXPECT_EQ(gResultsOutputDirectory, gProgramDir);
    EXPECT_TRUE(gResultsLaunch);
    EXPECT_TRUE(gResultsNumberEachBlock);
    EXPECT_TRUE(gResultsBlockMarkers);
    EXPECT_EQ(gResultsBlockIndicator[1], "");
    EXPECT_EQ(gResultsBlockIndicator[2], "#");
    EXPECT_FALSE(fs::exists(gProfilesDir + "/MyDocs.profile"));  // not a first start
    EXPECT_TRUE(messages.messages().empty());
}

// Each damaged file: the messages it gives, and whether the good record after the damage is
// applied. The good record before it always is.
TEST(DamagedFiles, EachGetsItsMessageAndTheOtherRecordsApply) {
    // 768 bytes: three passes over all 256 byte values, scrambled by an odd multiplier so each
    // pass holds each value once. TAB, CR, LF and NUL all occur.
    const std::string binary = [] {
        std::string b;
        for (int round = 0; round < 3; ++round)
            for (int c = 0; c < 256; ++c) b.push_back(static_cast<char>((c * 37 + round) & 0xFF));
        return b;
    }();
    // Builds the prompt for a slot index that its list refuses, naming the index as written and
    // the list's last slot.
    const auto notASlot = [](const std::string& key, const std::string& slot, int last) {
        return "Config setting " + key + " slot \"" + slot + "\" is not a slot of its list (1 to " +
               std::to_string(last) + "), ignored";
    };
    struct Case {
        const char* name;
        bool global;
        std::string damage;  // between the good records ("" = none)
        std::string whole;   // the whole file instead, when set
        std::vector<std::string> messages;
        // Whether the good record after the damage is still applied. It is false when the damage
        // swallows that record, as CR LF or a cut-off last record do.
        bool afterApplied;
    };
    // Profile: before = Desc "before", after = MaximumSize 77. Global: before = TempPath
    // "before", after = FileBufferSize 4096.
    const std::string pBefore = rec("Desc", 0, "before", "S");
    const std::string pAfter = rec("MaximumSize", 0, "77", "N");
    // Profile rows are checked against Desc and MaximumSize, global rows against TempPath and
    // FileBufferSize. messages holds the exact prompts expected, and an empty vector means no box
    // at all.
    const Case cases[] = {
        {"non-numeric number",
         false,
         rec("MinimumSize", 0, "12a", "N"),
         "",
         {"Config setting MinimumSize value \"12a\" is not numeric, default 32 used"},
         true},
        {"unknown profile key",
         false,
         rec("Colour", 0, "red", "S"),
         "",
         {"Invalid config setting Colour data ignored"},
         true},
        {"global key in a profile",
         false,
         rec("TempPath", 0, "/x", "S"),
         "",
         {"Invalid config setting TempPath data ignored"},
         true},
        {"unknown global key", true, rec("Colour", 0, "red", "S"), "", {}, true},
        {"empty key", false, rec("", 0, "v", "S"), "", {}, true},
        {"CR LF profile",
         false,
         "",
         pBefore + "\n" + pAfter + "\n",
         {"Invalid config setting \nMaximumSize data ignored"},
         false},
        {"CR LF global",
         true,
         "",
         rec("TempPath", 0, "before", "S") + "\n" + rec("FileBufferSize", 0, "4096", "N") + "\n",
         {},
         false},
        {"last record without CR",
         false,
         "",
         pBefore + pAfter.substr(0, pAfter.size() - 1),
         {"Config setting MaximumSize missing, default 2 used"},
         false},
        {"Boolean that is no Boolean",
         false,
         rec("ProcessZip", 0, "Yes", "B"),
         "",
         {"Config setting ProcessZip value \"Yes\" is not True or False, default False used"},
         true},
        {"16-bit value out of range",
         false,
         rec("RunMode", 0, "40000", "N"),
         "",
         {"Config setting RunMode value \"40000\" is out of range, default 0 used"},
         true},
        {"32-bit value out of range",
         false,
         rec("RestartPointMatchGroup", 0, "3000000000", "N"),
         "",
         {"Config setting RestartPointMatchGroup value \"3000000000\" is out of range, "
          "default 0 used"},
         true},
        {"index that is no number",
         false,
         "Dir\tone\t/x\tS\r",
         "",
         {notASlot("Dir", "one", 10000)},
         true},
        {"index far beyond any list",
         false,
         "Dir\t2000000000\t/x\tS\r",
         "",
         {notASlot("Dir", "2000000000", 10000)},
         true},
        {"index above the list limit",
         false,
         rec("Dir", 10001, "/x", "S"),
         "",
         {notASlot("Dir", "10001", 10000)},
         true},
        {"index 0 of a list",
         false,
         rec("Dir", 0, "/x", "S"),
         "",
         {notASlot("Dir", "0", 10000)},
         true},
        {"profile list slot 33",
         true,
         rec("ProfileNameList", 33, "P", "S"),
         "",
         {notASlot("ProfileNameList", "33", 32)},
         true},
        {"block marker 3",
         true,
         rec("ResultsBlockIndicator", 3, "x", "S"),
         "",
         {notASlot("ResultsBlockIndicator", "3", 2)},
         true},
        {"index of a single value that is no number",
         false,
         "MinimumSize\tx\t40\tN\r",
         "",
         {"Config setting MinimumSize index \"x\" is not a number, 0 used"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsHome h;
        ScriptedMessageService messages;
        // Every other key is there, valid: only the case's records are looked at.
        std::string bytes = c.whole;
        // Without a whole file, the damage sits between the good record before and the good record
        // after.
        if (c.whole.empty()) {
            bytes = c.global ? rec("TempPath", 0, "before", "S") + c.damage +
                                   rec("FileBufferSize", 0, "4096", "N")
                             : pBefore + c.damage + pAfter;
        }
        // Wrapped into a complete file, so every other key is present and valid and only the
        // case's records produce messages.
        bytes = c.global ? completeGlobalFile(bytes) : completeProfileFile(bytes);
        if (c.global) {
            h.home.write("Profiles/global.settings", bytes);
            EXPECT_TRUE(basLoadProfile("GLOBAL"));
            // "before" is a relative temp path, so it is read below the program directory.
            EXPECT_EQ(gTempPath, gProgramDir + "/before");
            // 8192 is the buffer-size default, taken when the record after the damage was lost.
            EXPECT_EQ(gFileBufferSize, c.afterApplied ? 4096 : 8192);
        } else {
            gProfileName = "Damaged";
            h.writeProfile("Damaged", bytes);
            EXPECT_TRUE(basLoadProfile("PROFILE"));
            EXPECT_EQ(gProfileDesc, "before");
            // 2 is the MaximumSize default, taken when the record after the damage was lost.
            EXPECT_EQ(gMaximumSize, c.afterApplied ? 77 : 2);
            // A refused index must not grow the directory list beyond its 128 slots.
            EXPECT_EQ(gProfileDirs.ubound(), 128);  // nothing grown by a refused index
        }
        EXPECT_EQ(messages.prompts(), c.messages);
        // Every box shown for damaged data offers only OK.
        for (const auto& m : messages.messages()) EXPECT_EQ(m.style, vbOKOnly);
    }

    // A non-numeric number is replaced by the default.
    {
        SettingsHome h;
        ScriptedMessageService messages;
        gMinimumSize = 5;
        gProfileName = "Zero";
        // A file holding just the bad record: the default 32 replaces both the "12a" and the 5 in
        // memory.
        h.writeProfile("Zero", rec("MinimumSize", 0, "12a", "N"));
        basLoadProfile("PROFILE");
        EXPECT_EQ(gMinimumSize, 32);
    }

    // A binary file: reported record by record, nothing crashes, and a good record after the
    // damage still applies.
    for (const bool global : {false, true}) {
        SettingsHome h;
        ScriptedMessageService messages;
        if (global) {
            // A CR after the binary bytes ends the last damaged record, so the good record that
            // follows stands on its own.
            h.home.write("Profiles/global.settings",
                         binary + "\r" + rec("FileBufferSize", 0, "4096", "N"));
            EXPECT_TRUE(basLoadProfile("GLOBAL"));
            EXPECT_EQ(gFileBufferSize, 4096);
        } else {
            gProfileName = "Binary";
            h.writeProfile("Binary", binary + "\r" + pAfter);
            EXPECT_TRUE(basLoadProfile("PROFILE"));
            EXPECT_EQ(gMaximumSize, 77);
        }
        EXPECT_FALSE(messages.prompts().empty());
        // Each prompt must be one of the per-record report forms, which shows that the damage was
        // reported record by record.
        for (const auto& p : messages.prompts()) {
            EXPECT_TRUE(
                p.rfind("Invalid config setting ", 0) == 0 || p.rfind("Config setting ", 0) == 0 ||
                p.rfind("A record without a key ", 0) == 0 || p.rfind("An empty record ", 0) == 0)
                << p;
        }
    }
}

// A record holding a TAB or a line break (a hand edit, or a profile written before such paths
// were refused) is dropped with one log line naming its key and slot; the rest of the file is
// used, no box stops the load, and the settings can be saved and read again without a word.
TEST(DamagedFiles, ARecordHoldingATabOrALineBreakIsDropped) {
    // A TAB or LF inside the value is reported as holding a tab or a line break.
    const std::string dirLine = "Config setting Dir slot 2 holds a tab or a line break, ignored";
    // A CR inside the value ends the record early, so the rest is reported as an incomplete
    // record.
    const std::string cutDirLine = "Config setting Dir slot 2 is not a complete record, ignored";
    const struct {
        const char* name;
        bool global;
        std::string damage;
        std::string logged;
        int64_t minimumSize;  // what the profile's MinimumSize (32 in the file) is afterwards
        std::string maximumMeasure;  // its MaximumSizeMeasure, empty before the load
    } cases[] = {
        {"TAB in a directory", false, "Dir\t2\t/data/a\tb\tS\r", dirLine, 32, ""},
        {"LF in a directory", false, rec("Dir", 2, "/data/a\nb", "S"), dirLine, 32, ""},
        {"CR in a directory", false, "Dir\t2\t/data/a\rb\tS\r", cutDirLine, 32, ""},
        {"two CRs in a directory", false, "Dir\t2\t/data/a\rb\rc\tS\r", cutDirLine, 32, ""},
        // A text with a default takes it: left as it was it would be another profile's.
        {"LF in the description", false, rec("Desc", 0, "two\nlines", "S"),
         "Config setting Desc holds a tab or a line break, default \"\" used", 32, ""},
        // A number or a size unit takes its default: left empty it would stop the next scan.
        {"TAB in a number", false, "MinimumSize\t0\t1\t2\tN\r",
         "Config setting MinimumSize holds a tab or a line break, default 32 used", 32, ""},
        {"TAB in a size unit", false, "MaximumSizeMeasure\t0\tG\tB\tS\r",
         "Config setting MaximumSizeMeasure holds a tab or a line break, default GB used", 32,
         "GB"},
        {"TAB in a file type", true, "FileTypeDescription\t3\tVid\teo\tS\r",
         "Config setting FileTypeDescription slot 3 holds a tab or a line break, ignored", 32, ""},
        {"LF in a profile name", true, rec("ProfileNameList", 2, "Two\nLines", "S"),
         "Config setting ProfileNameList slot 2 holds a tab or a line break, ignored", 32, ""},
        {"CR in the temp path", true, "TempPath\t0\t/t\rx\tS\r",
         "Config setting TempPath is not a complete record, default ~/temp used", 32, ""},
        // A path holding a NUL byte would be acted on cut short at it.
        {"NUL in a directory", false, rec("Dir", 2, std::string("/data/one\0/b", 12), "S"),
         "Config setting Dir slot 2 holds a NUL byte, ignored", 32, ""},
        {"NUL in a number", false,
         rec("MinimumSize", 0,
             std::string("1\0"
                         "2",
                         3),
             "N"),
         "Config setting MinimumSize holds a NUL byte, default 32 used", 32, ""},
        {"NUL in the temp path", true, rec("TempPath", 0, std::string("/t\0x", 4), "S"),
         "Config setting TempPath holds a NUL byte, default ~/temp used", 32, ""},
    };
    // The four records of an exclude entry.
    const auto entry = [](int slot, const std::string& dir) {
        // Slot entries are exclude entries with recursion on and no extensions, written in the
        // four-record order a save uses.
        return rec("Dir", slot, dir, "S") + rec("IncludeExclude", slot, "E", "S") +
               rec("IncludeExtensions", slot, "", "S") + rec("RecurseSubDirs", slot, "True", "B");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsHome h;
        ScriptedMessageService messages;
        basDefaultProfile("GLOBAL", "");
        basDefaultProfile("PROFILE", "");
        gProfileDesc = "before";
        gMinimumSize = 7;
        if (!c.maximumMeasure.empty()) gMaximumSizeMeasure = "";  // as at start-up
        gProfileName = "Edited";
        // An empty profile file, listed in slot 1. Global cases keep it, and the later save and
        // reload of both files start from it.
        h.writeProfile("Edited", "");
        gProfileNameList[1] = "Edited";
        // Sets the expected temp path, so a refused TempPath record leaves this value or the
        // default at the same place.
        gTempPath = h.home.path() + "/temp";
        if (c.global) {
            // The damage sits between a file-type record and a NumberOfFileBuffers record, both of
            // which must still apply.
            h.home.write("Profiles/global.settings",
                         completeGlobalFile(rec("FileTypesList", 3, "*.avi", "S") + c.damage +
                                            rec("NumberOfFileBuffers", 0, "300", "N")));
        } else {
            // The damage sits between directory entries 1 and 3, which must both survive, with
            // Desc before them and MaximumSize after.
            h.writeProfile("Edited", completeProfileFile(rec("Desc", 0, "before", "S") +
                                                         entry(1, "/data/one") + c.damage +
                                                         entry(3, "/data/three") +
                                                         rec("MaximumSize", 0, "77", "N")));
        }
        basOpenLog();
        ASSERT_TRUE(basLoadProfile(c.global ? "GLOBAL" : "PROFILE"));
        basCloseLog();
        EXPECT_TRUE(messages.messages().empty()) << messages.prompts().front();
        const std::string log = h.home.read("varnick.log");
        std::string logged = c.logged;
        // "~" in the expected line stands for the program directory, as in the TempPath default.
        if (const size_t home = logged.find('~'); home != std::string::npos)
            logged.replace(home, 1, gProgramDir);
        EXPECT_TRUE(log.ends_with(" - " + logged + "\r\n")) << log;
        // One LF in the whole log: the damage costs exactly one line and nothing else is reported.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        if (c.global) {
            EXPECT_EQ(gNumberOfFileBuffers, 300);  // the record after the damage applies
            EXPECT_EQ(gFileTypesList[3], "*.avi");
            EXPECT_EQ(gFileTypeDescriptions[3], "Video");  // the value before stays
            EXPECT_EQ(gProfileNameList[2], "");
            EXPECT_EQ(gTempPath, h.home.path() + "/temp");
        } else {
            EXPECT_EQ(gMaximumSize, 77);
            EXPECT_EQ(gProfileDirs[1].Dir, "/data/one");
            // The damaged slot 2 stays empty while slot 3 keeps its place, so the gap is kept
            // rather than closed.
            EXPECT_EQ(gProfileDirs[2].Dir, "");
            EXPECT_EQ(gProfileDirs[3].Dir, "/data/three");
            // Only the Desc case loses the description, which then takes its default "".
            EXPECT_EQ(gProfileDesc, c.damage.starts_with("Desc") ? "" : "before");
            EXPECT_EQ(gMinimumSize, c.minimumSize);
            if (!c.maximumMeasure.empty()) {
                EXPECT_EQ(gMaximumSizeMeasure, c.maximumMeasure);
            }
        }
        // Storable again: saved and read back without a message.
        ASSERT_TRUE(basSaveProfile(""));
        ASSERT_TRUE(basLoadProfile(""));
        EXPECT_TRUE(messages.messages().empty()) << messages.prompts().front();
    }
}

TEST(DamagedFiles, BooleansAndNumbersInTheirAcceptedForms) {
    SettingsHome h;
    ScriptedMessageService messages;
    gProfileName = "Forms";
    // Accepted forms: "true" and "-1" read as True and "0" as False. " 2.5 " and "3.5" round half
    // to even, giving 2 and 4. " 6.0 " reads as 6. An empty number reads as 0, and so does a
    // number record typed "S".
    h.writeProfile("Forms",
                   completeProfileFile(
                       rec("ProcessZip", 0, "true", "B") + rec("ScanHiddenFiles", 0, "-1", "B") +
                       rec("SlowNetwork", 0, "0", "B") + rec("MinimumSize", 0, " 2.5 ", "N") +
                       rec("MaximumSize", 0, "3.5", "N") + rec("RunMode", 0, " 6.0 ", "N") +
                       rec("NumDuplicates", 0, "", "N") +
                       rec("MatchNum", 0, "7", "S")));  // not a number record: 0
    // These values differ from what the file yields, so each check below proves the file was read.
    gSlowNetwork = true;
    gNumDuplicates = 9;
    gMatchNum = 9;
    ASSERT_TRUE(basLoadProfile("PROFILE"));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(gProcessZip);
    EXPECT_TRUE(gScanHiddenFiles);
    EXPECT_FALSE(gSlowNetwork);
    EXPECT_EQ(gMinimumSize, 2);  // halves round to even
    EXPECT_EQ(gMaximumSize, 4);
    EXPECT_EQ(gRunMode, 6);
    EXPECT_EQ(gNumDuplicates, 0);
    EXPECT_EQ(gMatchNum, 0);
}

// ---- Every record of a valid pair of files, removed, damaged or after a stray CR ------------

// Every single-value setting that the reader sets, as text, by key.
std::map<std::string, std::string> singleSettings(bool global) {
    // Booleans are shown as "True"/"False" and numbers in decimal, the same text that lostSettings
    // uses.
    const auto b = [](bool v) { return std::string(v ? "True" : "False"); };
    const auto n = [](int64_t v) { return std::to_string(v); };
    // The two block indicators are keyed "ResultsBlockIndicator 1" and "ResultsBlockIndicator 2",
    // matching the name the damage test builds from key and index.
    if (global)
        return {
            {"NumberOfFileBuffers", n(gNumberOfFileBuffers)},
            {"FileBufferSize", n(gFileBufferSize)},
            {"TransferMaxDiskSpace", n(gTransferMaxDiskSpace)},
            {"TransferMaxDiskSpaceMeasure", gTransferMaxDiskSpaceMeasure},
            {"TransferFileLocally", b(gTransferFileLocally)},
            {"TempPath", gTempPath},
            {"HelpPanel", b(gHelpPanel)},
            {"ResultsOutputFormat", gResultsOutputFormat},
            {"ResultsOutputDirectory", gResultsOutputDirectory},
            {"ResultsOutputFile", gResultsOutputFile},
            {"ResultsNumberEachBlock", b(gResultsNumberEachBlock)},
            {"ResultsBlockMarkers", b(gResultsBlockMarkers)},
            {"ResultsBlockIndicator 1", gResultsBlockIndicator[1]},
            {"ResultsBlockIndicator 2", gResultsBlockIndicator[2]},
            {"ResultsLaunch", b(gResultsLaunch)},
        };
    return {
        {"Desc", gProfileDesc},
        {"MatchingCriteria", gMatchingCriteria},
        {"ProcessZip", b(gProcessZip)},
        {"ScanHiddenFiles", b(gScanHiddenFiles)},
        {"ScanSystemFiles", b(gScanSystemFiles)},
        {"SlowNetwork", b(gSlowNetwork)},
        {"MinimumSize", n(gMinimumSize)},
        {"MinimumSizeMeasure", gMinimumSizeMeasure},
        {"MaximumSize", n(gMaximumSize)},
        {"MaximumSizeMeasure", gMaximumSizeMeasure},
        {"ContentMatchingPercent", n(gContentMatchingPercent)},
        {"RunMode", n(gRunMode)},
        {"RestartPointMatchGroup", n(gRestartPointMatchGroup)},
        {"RestartPointPrimaryFile", n(gRestartPointPrimaryFile)},
        {"RestartPointSecondaryFile", n(gRestartPointSecondaryFile)},
        {"RestartPointNumDuplicates", n(gRestartPointNumDuplicates)},
        {"RestartPoint", n(gRestartPoint)},
        {"RestartPointSettings", gRestartPointSettings},
        {"ElapsedTime", n(gElapsedTime)},
        {"MatchNum", n(gMatchNum)},
        {"NumDuplicates", n(gNumDuplicates)},
        {"ListsGeneration", gListsGeneration},
    };
}

// What a setting is when its record is lost: its default, or what the load presets.
std::map<std::string, std::string> lostSettings(bool global) {
    // Mostly the defaults. For the global file, the results keys are the presets a load gives when
    // a record is missing, such as lower-case "results.html".
    if (global)
        return {
            {"NumberOfFileBuffers", "500"},
            {"FileBufferSize", "8192"},
            {"TransferMaxDiskSpace", "50"},
            {"TransferMaxDiskSpaceMeasure", "MB"},
            {"TransferFileLocally", "True"},
            {"TempPath", gProgramDir + "/temp"},
            {"HelpPanel", "False"},
            {"ResultsOutputFormat", "HTML"},
            {"ResultsOutputDirectory", gProgramDir},
            {"ResultsOutputFile", "results.html"},
            {"ResultsNumberEachBlock", "True"},
            {"ResultsBlockMarkers", "True"},
            {"ResultsBlockIndicator 1", ""},
            {"ResultsBlockIndicator 2", "#"},
            {"ResultsLaunch", "True"},
        };
    return {
        {"Desc", ""},
        {"MatchingCriteria", "C"},
        {"ProcessZip", "False"},
        {"ScanHiddenFiles", "False"},
        {"ScanSystemFiles", "False"},
        {"SlowNetwork", "False"},
        {"MinimumSize", "32"},
        {"MinimumSizeMeasure", "B"},
        {"MaximumSize", "2"},
        {"MaximumSizeMeasure", "GB"},
        {"ContentMatchingPercent", "100"},
        {"RunMode", "0"},
        {"RestartPointMatchGroup", "0"},
        {"RestartPointPrimaryFile", "0"},
        {"RestartPointSecondaryFile", "0"},
        {"RestartPointNumDuplicates", "0"},
        {"RestartPoint", "0"},
        {"RestartPointSettings", ""},
        {"ElapsedTime", "0"},
        {"MatchNum", "-1"},
        {"NumDuplicates", "-1"},
        {"ListsGeneration", ""},
    };
}

// The list settings as text, a line a used slot: the profile's directory entries in their order
// (the walk ends at the first free slot), the file types, the profile list.
std::vector<std::string> listSettings(bool global) {
    // Global lines look like "type 3 Video|*.avi" or "profile 1 Mine|<date>". Slots with both
    // fields empty are skipped.
    std::vector<std::string> out;
    if (global) {
        for (int32_t i = 1; i <= gFileTypesList.ubound(); ++i)
            if (!gFileTypesList[i].empty() || !gFileTypeDescriptions[i].empty())
                out.push_back("type " + std::to_string(i) + " " + gFileTypeDescriptions[i] + "|" +
                              gFileTypesList[i]);
        for (int32_t i = 1; i <= kMaxProfiles; ++i)
            if (!gProfileNameList[i].empty() || !gProfileDateList[i].empty())
                out.push_back("profile " + std::to_string(i) + " " + gProfileNameList[i] + "|" +
                              gProfileDateList[i]);
        return out;
    }
    // Profile lines look like "/data/music|I|2|False". The loop stops at the first empty Dir, so
    // entries after a gap are not listed.
    for (int32_t i = 1; i <= gProfileDirs.ubound() && !gProfileDirs[i].Dir.empty(); ++i) {
        const ProfileDirSpec& d = gProfileDirs[i];
        out.push_back(d.Dir + "|" + d.IncludeExclude + "|" + d.IncludeExtensions + "|" +
                      (d.RecurseSubDirs ? "True" : "False"));
    }
    return out;
}

// A valid profile and global file, every value other than its default, read back; each record
// in turn is removed, given a damaged value, or follows a stray CR. After each load (into memory
// that holds neither the file's values nor the defaults) every setting a scan uses is in range,
// every setting is the file's value but for the one whose record was lost, which takes its
// default (a directory entry goes whole, a flag takes its default), and no box was shown.
TEST(DamagedSettings, EachRecordRemovedDamagedOrAfterAStrayCRCostsThatRecordAlone) {
    SettingsHome h;
    ScriptedMessageService messages;
    basDefaultProfile("GLOBAL", "");
    // Every value below differs from its default, so a record that falls back to its default is
    // always visible.
    gNumberOfFileBuffers = 60;
    gFileBufferSize = 4096;
    gTransferMaxDiskSpace = 7;
    gTransferMaxDiskSpaceMeasure = "GB";
    gTransferFileLocally = false;
    gTempPath = "/var/tmp/varnick";
    gHelpPanel = true;
    gResultsOutputFormat = "CSV";
    gResultsOutputDirectory = "/exports";
    gResultsOutputFile = "dups.csv";
    gResultsNumberEachBlock = gResultsBlockMarkers = gResultsLaunch = false;
    gResultsBlockIndicator[1] = "<";
    gResultsBlockIndicator[2] = ">";
    gProfileNameList[1] = "Mine";
    gProfileDateList[1] = "1 Dec 2026 10:00:00";
    gProfileNameList[2] = "Yours";
    gProfileName = "Mine";
    gProfileDesc = "my files";
    gMatchingCriteria = "NS";
    gProcessZip = gScanHiddenFiles = gScanSystemFiles = gSlowNetwork = true;
    gMinimumSize = 600;
    gMinimumSizeMeasure = "KB";
    gMaximumSize = 5;
    gMaximumSizeMeasure = "MB";
    gContentMatchingPercent = 90;
    gRunMode = rsPaused;
    gRestartPointMatchGroup = 4;
    gRestartPointPrimaryFile = 5;
    gRestartPointSecondaryFile = 6;
    gRestartPointNumDuplicates = 7;
    gRestartPoint = rpSizePass;
    gRestartPointSettings = "0123456789abcdef";
    gElapsedTime = 77;
    gMatchNum = 8;
    gNumDuplicates = 9;
    gListsGeneration = "g1";
    gProfileDirs.redim(128, false);
    gProfileDirs[1] = {"/data/music", "I", "2", false};
    gProfileDirs[2] = {"/data/photos", "I", "*.jpg;*.png", true};
    gProfileDirs[3] = {"/data/music/old", "E", "", false};
    // IncludeExclude holds "1" and "2" here, values that a file accepts and a save writes as they
    // are.
    gProfileDirs[4] = {"/data/a", "1", "", false};
    gProfileDirs[5] = {"/data/b", "2", "", false};
    ASSERT_TRUE(basSaveProfile(""));
    // An empty refusal means these settings are fit for a scan; every damaged load below must keep
    // it empty.
    ASSERT_EQ(basScanSettingsRefusal(), "");
    const std::string validProfile = test::readFile(basProfileFilePath("Mine"));
    const std::string validGlobal = test::readFile(basGlobalSettingsPath());
    // As at start-up: the global settings first, then the profile the scan runs with.
    const auto load = [&](const std::string& profile, const std::string& global) {
        // Writes both files, calls test::poisonSettings, restores the file-type defaults, then
        // loads GLOBAL before PROFILE. An ASSERT failure inside the lambda returns only from the
        // lambda, not from the test.
        test::writeFile(basProfileFilePath("Mine"), profile);
        test::writeFile(basGlobalSettingsPath(), global);
        test::poisonSettings();
        basDefaultProfile("GLOBAL", "");  // the file types, as before any load
        messages.clear();
        ASSERT_TRUE(basLoadProfile("GLOBAL"));
        ASSERT_TRUE(basLoadProfile("PROFILE"));
    };
    load(validProfile, validGlobal);
    ASSERT_TRUE(messages.messages().empty()) << messages.prompts().front();

    for (const bool global : {false, true}) {
        SCOPED_TRACE(global ? "global.settings" : "Mine.profile");
        const std::string& valid = global ? validGlobal : validProfile;
        // Snapshots taken right after the valid load are what every later load is compared
        // against.
        const std::map<std::string, std::string> fileValues = singleSettings(global);
        const std::vector<std::string> fileLists = listSettings(global);
        const std::map<std::string, std::string> lost = lostSettings(global);
        std::vector<std::string> records;
        // Splits the valid file into records, each keeping its CR, so a record can be dropped,
        // replaced or preceded without touching the others.
        for (size_t at = 0; at < valid.size();) {
            const size_t end = valid.find('\r', at);
            records.push_back(valid.substr(at, end + 1 - at));
            at = end + 1;
        }
        // Lower bounds on the record counts, so a file that lost most of its records cannot pass
        // the loops by having little to check.
        ASSERT_GE(records.size(), global ? 25u : 40u);

        for (size_t r = 0; r < records.size(); ++r) {
            const std::string& record = records[r];
            const size_t t1 = record.find('\t'), t2 = record.find('\t', t1 + 1);
            const size_t t3 = record.find('\t', t2 + 1);
            const std::string key = record.substr(0, t1);
            const std::string index = record.substr(t1 + 1, t2 - t1 - 1);
            const std::string value = record.substr(t2 + 1, t3 - t2 - 1);
            // The type runs from after the third TAB up to, but not including, the record's
            // closing CR.
            const std::string type = record.substr(t3 + 1, record.size() - t3 - 2);
            // A value that the reader refuses, by what the key holds.
            std::string damaged = value + "\tx";  // any text: a TAB damages the record
            // Replacement values the reader refuses: "12a" for numbers, "yes" for Booleans, "XB"
            // for units, "X" for the criteria, an empty temp path, "i" for include/exclude, and
            // "99" for an extensions value of "2". Other texts get a TAB.
            if (type == "N") damaged = "12a";
            if (type == "B") damaged = "yes";
            if (key.ends_with("Measure")) damaged = "XB";
            if (key == "MatchingCriteria") damaged = "X";
            if (key == "TempPath") damaged = "";
            if (key == "IncludeExclude") damaged = "i";
            if (key == "IncludeExtensions" && value == "2") damaged = "99";
            const std::string name = key == "ResultsBlockIndicator" ? key + " " + index : key;
            // A single-value setting is one that singleSettings lists. Any other record belongs to
            // a list slot.
            const bool single = fileValues.count(name) != 0;
            // The line of listSettings that the record belongs to.
            const auto ofRecord = [&](const std::string& line) {
                if (global)
                    return line.starts_with((key.starts_with("FileType") ? "type " : "profile ") +
                                            index + " ");
                // In the profile file the index is the entry's position in fileLists. Index "3"
                // selects "/data/music/old|E||False".
                return line == fileLists[static_cast<size_t>(std::stoi(index)) - 1];
            };
            const auto without = [&](const std::vector<std::string>& lines) {
                std::vector<std::string> out;
                for (const std::string& line : lines)
                    if (!ofRecord(line)) out.push_back(line);
                return out;
            };

            for (const char* form : {"removed", "damaged", "after a stray CR"}) {
                SCOPED_TRACE(record.substr(0, record.size() - 1) + " " + form);
                std::string bytes;
                for (size_t o = 0; o < records.size(); ++o) {
                    if (o != r) {
                        bytes += records[o];
                    } else if (form[0] == 'd') {
                        bytes += key + "\t" + index + "\t" + damaged + "\t" + type + "\r";
                    } else if (form[0] == 'a') {
                        // A lone CR before an intact record is read as an empty record. It is
                        // reported once, and the record itself still applies.
                        bytes += "\r" + record;
                    }
                }
                // Only the file under test is altered; the other file is loaded in its valid form.
                load(global ? validProfile : bytes, global ? bytes : validGlobal);
                // Log lines only: no box stops an unattended scan.
                for (const std::string& p : messages.prompts())
                    EXPECT_TRUE(p.starts_with("Config setting ") || p.starts_with("Directory ") ||
                                p.starts_with("A record ") || p.starts_with("An empty record "))
                        << p;
                EXPECT_EQ(basScanSettingsRefusal(), "");

                const bool recordLost = form[0] != 'a';
                if (!recordLost) {
                    EXPECT_EQ(messages.prompts(),
                              std::vector<std::string>{
                                  "An empty record is not a complete record, ignored"});
                }
                for (const auto& [setting, now] : singleSettings(global)) {
                    // Only the lost record's setting may move, and only to its lost value. Every
                    // other setting keeps the file's value.
                    const std::string& want =
                        recordLost && setting == name ? lost.at(setting) : fileValues.at(setting);
                    EXPECT_EQ(now, want) << setting;
                }
                const std::vector<std::string> lists = listSettings(global);
                // A stray CR or a single-value record leaves every list as it was.
                if (!recordLost || single) {
                    EXPECT_EQ(lists, fileLists);
                } else if (key == "RecurseSubDirs") {
                    // The entry stays, with the flag the directory-entry dialog starts with.
                    std::vector<std::string> want = fileLists;
                    // The lost flag of slot 1 turns "/data/music|I|2|False" into
                    // "/data/music|I|2|True".
                    std::string& entry = want[static_cast<size_t>(std::stoi(index)) - 1];
                    entry = entry.substr(0, entry.rfind('|')) + "|True";
                    EXPECT_EQ(lists, want);
                } else if (global) {
                    // The record's slot may change; every other one stays.
                    EXPECT_EQ(without(lists), without(fileLists));
                } else if (lists != fileLists) {
                    // The record's entry goes whole; every other one stays, in its order.
                    EXPECT_EQ(lists, without(fileLists));
                }
            }
        }
    }
}

// A file that lacks keys (an empty one lacks all): each single setting takes its default with
// one log line naming it, "Config setting K missing, default D used".
TEST(DamagedSettings, EveryMissingKeyTakesItsDefaultWithALogLine) {
    for (const bool global : {false, true}) {
        SCOPED_TRACE(global ? "global.settings" : "profile");
        SettingsHome h;
        ScriptedMessageService messages;
        // Memory is overwritten before the empty file is read, so each default seen afterwards
        // comes from this load.
        test::poisonSettings();
        basOpenLog();
        if (global) {
            h.home.write("Profiles/global.settings", "");
            ASSERT_TRUE(basLoadProfile("GLOBAL"));
        } else {
            gProfileName = "Empty";
            h.writeProfile("Empty", "");
            ASSERT_TRUE(basLoadProfile("PROFILE"));
        }
        basCloseLog();
        const std::string log = h.home.read("varnick.log");
        const std::map<std::string, std::string> lost = lostSettings(global);
        for (const auto& [setting, now] : singleSettings(global))
            EXPECT_EQ(now, lost.at(setting)) << setting;
        const auto& keys = global ? test::defaultGlobalRecords() : test::newProfileRecords();
        for (const auto& [key, record] : keys) {
            std::string shown = lost.at(key);
            // An empty description is shown in the log as "" in quotes, unlike other defaults,
            // which appear bare.
            if (std::string(key) == "Desc") shown = "\"\"";
            EXPECT_NE(log.find(std::string(" - Config setting ") + key + " missing, default " +
                               shown + " used\r\n"),
                      std::string::npos)
                << key << "\n"
                << log;
        }
        // One LF per key of the record set, so no key is logged twice and nothing else is logged.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), static_cast<long>(keys.size())) << log;
        EXPECT_TRUE(messages.messages().empty());
    }
}

// Lets writes beyond a few bytes fail with EFBIG for one scope (works for root as well).
class FileSizeLimit {
  public:
    // Ignores SIGXFSZ so that a write past the limit fails with EFBIG instead of ending the
    // process. Only the soft limit is lowered.
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the limit before the handler, so no write between the two can raise the signal with
    // the default action.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

  private:
    // The limits in force before construction, put back by the destructor.
    rlimit old_{};
    // The SIGXFSZ handler in force before construction.
    void (*old_handler_)(int) = nullptr;
};

// A directory path that would not read back as written (a TAB, CR or LF in it) is never
// written: the save fails with a message naming it and the old file stays. Other texts are
// written as they are.
TEST(SaveFailure, ADirectoryPathWithATabOrALineBreakIsNeverWritten) {
    SettingsHome h;
    ScriptedMessageService messages;
    gProfileName = "Keep";
    basDefaultProfile("GLOBAL", "");
    basDefaultProfile("PROFILE", "Keep");
    const struct {
        const char* what;
        const char* selector;
        // Points at the global under test, so one loop body can damage a directory entry, the temp
        // path or the export directory.
        std::string* path;
    } cases[] = {
        {"directory entry", "PROFILE", &gProfileDirs[2].Dir},
        {"temp path", "GLOBAL", &gTempPath},
        {"export directory", "GLOBAL", &gResultsOutputDirectory},
    };
    for (const auto& c : cases) {
        for (const char* odd : {"/a\tb", "/a\rb", "/a\nb"}) {
            SCOPED_TRACE(std::string(c.what) + " " + odd);
            // Valid values are restored and saved before each case, so the bytes captured next are
            // a good baseline.
            gProfileDirs[1] = {"/fine", "I", "1", true};
            gProfileDirs[2] = {"/fine/too", "E", "", true};
            gTempPath = "/t";
            gResultsOutputDirectory = "/r";
            basSaveProfile("");
            const std::string profileBefore = h.profile("Keep");
            const std::string globalBefore = h.home.read("Profiles/global.settings");
            messages.clear();

            *c.path = odd;
            // One box with error 5, naming the path as given.
            basSaveProfile(c.selector);
            ASSERT_EQ(messages.prompts().size(), 1u);
            EXPECT_EQ(messages.prompts()[0],
                      "Procedure error in 'basSaveProfile'.  Reason: Directory " +
                          std::string(odd) +
                          " cannot be stored: its path holds a tab or a line break(5).");
            EXPECT_EQ(h.profile("Keep"), profileBefore);
            EXPECT_EQ(h.home.read("Profiles/global.settings"), globalBefore);
            // No temporary or half-written file is left next to the two files.
            EXPECT_EQ(h.profilesDirEntries(),
                      (std::vector<std::string>{"Keep.profile", "global.settings"}));
        }
    }
}

// No other text that would split its record is written either: the save fails with a message
// naming the setting and the value, and the old files stay.
TEST(SaveFailure, NoTextWithATabOrALineBreakIsWritten) {
    SettingsHome h;
    ScriptedMessageService messages;
    gProfileName = "Keep";
    basDefaultProfile("GLOBAL", "");
    basDefaultProfile("PROFILE", "Keep");
    // The profile list gets a name in slot 1, so slot 2 can be damaged while the list still has a
    // used slot.
    gProfileNameList[1] = "Keep";
    const struct {
        const char* key;
        const char* selector;
        std::string* text;
    } cases[] = {
        {"Desc", "PROFILE", &gProfileDesc},
        {"MatchingCriteria", "PROFILE", &gMatchingCriteria},
        {"IncludeExtensions", "PROFILE", &gProfileDirs[1].IncludeExtensions},
        {"ResultsOutputFile", "GLOBAL", &gResultsOutputFile},
        {"ResultsBlockIndicator", "GLOBAL", &gResultsBlockIndicator[2]},
        {"FileTypeDescription", "GLOBAL", &gFileTypeDescriptions[3]},
        {"FileTypesList", "GLOBAL", &gFileTypesList[3]},
        {"ProfileNameList", "GLOBAL", &gProfileNameList[2]},
    };
    for (const auto& c : cases) {
        for (const char* odd : {"A\tB", "A\rB", "A\nB"}) {
            SCOPED_TRACE(std::string(c.key) + " " + odd);
            gProfileDirs[1] = {"/fine", "I", "1", true};
            gProfileDesc = "desc";
            gMatchingCriteria = "C";
            gResultsOutputFile = "out.html";
            gResultsBlockIndicator[2] = "#";
            gFileTypeDescriptions[3] = "Video";
            gFileTypesList[3] = "*.avi";
            gProfileNameList[2] = "Other";
            // This save must succeed, so the damage made afterwards is the only cause of the
            // failure checked below.
            ASSERT_TRUE(basSaveProfile(""));
            const std::string profileBefore = h.profile("Keep");
            const std::string globalBefore = h.home.read("Profiles/global.settings");
            messages.clear();

            *c.text = odd;
            // The refused save returns false and shows one box naming the key and the value.
            EXPECT_FALSE(basSaveProfile(c.selector));
            EXPECT_EQ(messages.prompts(),
                      (std::vector<std::string>{"Procedure error in 'basSaveProfile'.  Reason: "
                                                "Setting " +
                                                std::string(c.key) + " value " + odd +
                                                " cannot be stored: it holds a tab or a line "
                                                "break(5)."}));
            EXPECT_EQ(h.profile("Keep"), profileBefore);
            EXPECT_EQ(h.home.read("Profiles/global.settings"), globalBefore);
        }
    }
}

TEST(SaveFailure, KeepsTheOldFileAndReportsTheError) {
    SettingsHome h;
    ScriptedMessageService messages;
    gProfileName = "Keep";
    h.writeProfile("Keep", "old bytes");
    h.home.write("Profiles/global.settings", "old global");
    // A description long enough that writing the profile exceeds the 16-byte limit.
    gProfileDesc = "a new description long enough to pass the limit";
    {
        // The limit applies only inside this scope, and its destructor restores the limit before
        // the files are checked.
        FileSizeLimit limit(16);
        basSaveProfile("");
    }
    ASSERT_EQ(messages.prompts().size(), 1u);
    // Error 75, Path/File access error, for the failed write.
    EXPECT_EQ(messages.prompts()[0],
              "Procedure error in 'basSaveProfile'.  Reason: Path/File access error(75).");
    EXPECT_EQ(h.profile("Keep"), "old bytes");
    EXPECT_EQ(h.home.read("Profiles/global.settings"), "old global");  // the save ended there
    // No temporary file from the failed write is left behind.
    EXPECT_EQ(h.profilesDirEntries(),
              (std::vector<std::string>{"Keep.profile", "global.settings"}));

    // A profile file that cannot be read is reported by the load.
    messages.clear();
    fs::remove(gProfilesDir + "/Keep.profile");
    // A directory put where the profile file should be, so neither a read nor a write can treat it
    // as a file.
    fs::create_directory(gProfilesDir + "/Keep.profile");
    EXPECT_FALSE(basLoadProfile("PROFILE"));  // a directory is no profile file
    EXPECT_TRUE(messages.messages().empty());
    // The save to that path is refused with one box. Only its prefix is checked, and the listing
    // still shows just the two entries.
    basSaveProfile("PROFILE");
    ASSERT_EQ(messages.prompts().size(), 1u);
    EXPECT_EQ(messages.prompts()[0].rfind("Procedure error in 'basSaveProfile'.  Reason: ", 0), 0u);
    EXPECT_EQ(h.profilesDirEntries(),
              (std::vector<std::string>{"Keep.profile", "global.settings"}));
}

}  // namespace
}  // namespace varnick
