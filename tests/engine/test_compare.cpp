/*
 * Tests the two comparison passes that give files within a match group a set number in fiMatchNum,
 * the check that keeps files in paired directories apart, the release of a primary's local copy,
 * and stopping and continuing a pass through restart points. Helpers build a file table with
 * basAddDirToList and basAddFileToList, cut it into groups with setGroups and fill gProfileDirs.
 * Each test then calls basCompareFiles with "SIZE" or "NAME" and reads fiMatchNum,
 * gDuplicateCount, gMatchNum and the restart-point globals. All of this state is global, so
 * fresh() resets it before each test and each looped case, and PauseOnMessage turns every shown
 * box into a pause request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "common/message_service.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/compare.h"
#include "engine/scan_values.h"
#include "store/settings_vars.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"

namespace varnick {
namespace {

// A message service that requests a pause whenever a box is shown: a copy path outside the
// temp directory shows a box when its primary is done, which stands for a Pause click during
// that primary's comparisons.
class PauseOnMessage final : public MessageService {
  public:
    // Registers itself as the global message service for as long as it lives and unregisters in
    // its destructor, so each instance must be scoped inside the test that relies on it.
    PauseOnMessage() { setMessageService(this); }
    ~PauseOnMessage() override { setMessageService(nullptr); }
    // Records the prompt and sets gRunState to rsPauseRequested before returning, so the pass sees
    // a pause request right after the box that a finished primary shows.
    MsgBoxResult msgBox(const std::string& prompt, int, const std::string&) override {
        prompts.push_back(prompt);
        gRunState = rsPauseRequested;
        return vbOK;
    }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    void beep() override {}
    void doEvents(bool) override {}
    std::vector<std::string> prompts;
};

// The found flag is discarded and the directory's index is returned. Kind and parent pass through
// unchanged; the exclusion cases give an archive and its folder their own kinds and a parent.
int32_t addDir(const std::string& path, const std::string& kind = "D", int32_t parent = -1) {
    bool found = false;
    return basAddDirToList(path, kind, parent, found);
}

// Every file gets a default DateTime; the returned index is what the exclusion check takes as f1
// and f2.
int32_t addFile(const std::string& name, int32_t dir, int64_t size) {
    return basAddFileToList(name, dir, size, DateTime());
}

// Cuts the table, in its order, into consecutive groups of these sizes.
void setGroups(const std::vector<int32_t>& counts) {
    // Groups are 1-based and laid end to end, e.g. counts {2, 3, 50} give (first 1, count 2),
    // (first 3, count 3) and (first 6, count 50). The counts must add up to the files added for
    // the groups to cover the table.
    gMatchGroupInfo.redim(static_cast<int32_t>(counts.size()), false);
    int32_t first = 1;
    for (size_t g = 0; g < counts.size(); ++g) {
        gMatchGroupInfo(mgFirstFile, static_cast<int32_t>(g) + 1) = first;
        gMatchGroupInfo(mgFileCount, static_cast<int32_t>(g) + 1) = counts[g];
        first += counts[g];
    }
    gNumMatchGroups = static_cast<int32_t>(counts.size());
}

void setProfileDirs(const std::vector<ProfileDirSpec>& entries) {
    // Entries go to slots 1..n and the table holds at least 128 slots, growing past that for
    // longer lists; the remaining slots stay default, and a default slot is where the reading of
    // pairs stops.
    gProfileDirs.redim(std::max<int32_t>(128, static_cast<int32_t>(entries.size()) + 1), false);
    for (size_t i = 0; i < entries.size(); ++i)
        gProfileDirs[static_cast<int32_t>(i) + 1] = entries[i];
}

// The entry takes the directory, the entry code and the recurse flag, with its third field left
// empty.
ProfileDirSpec pairEntry(const char* code, const std::string& dir, bool recurse) {
    return ProfileDirSpec{dir, code, "", recurse};
}

// Set numbers of files 1..gNumFiles in table order, so expected vectors read in the order the
// files were added.
std::vector<int32_t> matchNums() {
    std::vector<int32_t> nums;
    for (int32_t i = 1; i <= gNumFiles; ++i) nums.push_back(gFileInfo(fiMatchNum, i));
    return nums;
}

// A fresh program state with an empty file table, ready for a new scan's pass.
class CompareTest : public ::testing::Test {
  protected:
    void SetUp() override { fresh(); }

    // The old home is destroyed before the new one is made, so two homes never exist at once;
    // gTempDir is placed inside the new home, which the local-copy cases rely on.
    void fresh() {
        home_.reset();
        home_ = std::make_unique<test::TestHome>();
        gTempDir = home_->path() + "/temp";
        gRunState = rsBuildingList;
        gStartMode = smNew;
        gDuplicateCount = 0;
        // Starting at -1 makes the first set a pass opens number 0; gMatchNum is not reset here
        // and is left to each pass or test to set.
        gCurrentMatchNum = -1;
    }

    std::unique_ptr<test::TestHome> home_;
};

// Each group of equal sizes opens the next set number: 0, 1 and 2. Duplicates count every member
// but the first, 1 + 2 + 49 = 52, and gCurrentMatchNum and gMatchNum both end on the last set, 2.
TEST_F(CompareTest, SizePassGivesEachGroupOfEqualFilesOneSet) {
    const int32_t d = addDir("/data");
    for (int i = 0; i < 2; ++i) addFile("two" + std::to_string(i), d, 10);
    for (int i = 0; i < 3; ++i) addFile("three" + std::to_string(i), d, 20);
    for (int i = 0; i < 50; ++i) addFile("many" + std::to_string(i), d, 30);
    setGroups({2, 3, 50});
    // A restart point left from an earlier run; with gStartMode smNew the pass runs whole and
    // clears it, as the checks below show.
    gRestartPoint = rpSizePass;

    basCompareFiles("SIZE");

    std::vector<int32_t> expected(2, 0);
    expected.insert(expected.end(), 3, 1);
    expected.insert(expected.end(), 50, 2);
    EXPECT_EQ(matchNums(), expected);
    EXPECT_EQ(gDuplicateCount, 1 + 2 + 49);
    EXPECT_EQ(gCurrentMatchNum, 2);
    EXPECT_EQ(gMatchNum, 2);
    EXPECT_EQ(gRestartPoint, rpNone);
    EXPECT_EQ(gRunState, rsComparing);
    EXPECT_EQ(gCurrentFileNum, gNumFiles);
}

// Three empty files of equal size stay unmatched, and so do the 7- and 8-byte files; with no set
// opened gMatchNum ends at -1, the starting gCurrentMatchNum.
TEST_F(CompareTest, SizePassNeverMatchesEmptyFilesOrOtherSizes) {
    const int32_t d = addDir("/data");
    for (int i = 0; i < 3; ++i) addFile("empty" + std::to_string(i), d, 0);
    addFile("x", d, 7);
    addFile("y", d, 8);
    setGroups({3, 2});  // a group of different sizes only comes from a hand-made table

    basCompareFiles("SIZE");

    EXPECT_EQ(matchNums(), std::vector<int32_t>(5, kNoMatch));
    EXPECT_EQ(gDuplicateCount, 0);
    EXPECT_EQ(gMatchNum, -1);
}

// The name pass compares names case-sensitively. With gMatchBySize off, sizes are ignored and even
// empty files match; with it on, each size within the group forms its own set, numbered in the
// order of its first file, and a size held once stays kNoMatch.
TEST_F(CompareTest, NamePassComparesNamesExactlyAndSizesWhenTheyAreMatchedToo) {
    struct Case {
        const char* label;
        bool bySize;
        std::vector<std::pair<std::string, int64_t>> files;  // one group
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases = {
        {"names differing in case", false, {{"A.TXT", 5}, {"a.txt", 5}}, {kNoMatch, kNoMatch}},
        {"names alone ignore sizes", false, {{"a.txt", 5}, {"a.txt", 7}}, {0, 0}},
        {"equal names, empty files", false, {{"e", 0}, {"e", 0}}, {0, 0}},
        {"name and size, sizes differ", true, {{"a.txt", 5}, {"a.txt", 7}}, {kNoMatch, kNoMatch}},
        {"name and size, one pair of equal size",
         true,
         {{"a.txt", 5}, {"a.txt", 7}, {"a.txt", 5}},
         {0, kNoMatch, 0}},
        {"name and size, sets per size",
         true,
         {{"r", 1}, {"r", 2}, {"r", 2}, {"r", 3}, {"r", 1}},
         {0, 1, 1, kNoMatch, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // fresh() does not touch gMatchBySize, so each case sets it after resetting.
        fresh();
        gMatchBySize = c.bySize;
        const int32_t d = addDir("/data");
        for (const auto& [name, size] : c.files) addFile(name, d, size);
        setGroups({static_cast<int32_t>(c.files.size())});
        basCompareFiles("NAME");
        EXPECT_EQ(matchNums(), c.expected);
    }
}

TEST_F(CompareTest, NameAndSizeInALargeGroupFormOneSetPerSize) {
    gMatchBySize = true;
    const int32_t d = addDir("/data");
    // 100 files of one name whose sizes run 1, 2, 3, 4, 1, 2, ...; size 4 is held by every
    // fourth file, the rest form three more sets.
    for (int i = 0; i < 100; ++i) addFile("index.html", d, 1 + i % 4);
    setGroups({100});

    basCompareFiles("NAME");

    // Each of the four sizes is held by 25 files, so each set adds 24 duplicates, 4 × 24 = 96, and
    // the sets are numbered 0 to 3 in the order their sizes first appear.
    for (int32_t i = 1; i <= 100; ++i) EXPECT_EQ(gFileInfo(fiMatchNum, i), (i - 1) % 4) << i;
    EXPECT_EQ(gDuplicateCount, 96);
    EXPECT_EQ(gMatchNum, 3);
}

// Starting from 32766, the three pairs get 32767, 32768 and 32769, so set numbers must not be held
// in 16 bits; the duplicate count likewise continues, 10 + 3 = 13.
TEST_F(CompareTest, SetNumbersContinueFromTheScanAndGoBeyondSixteenBits) {
    const int32_t d = addDir("/data");
    for (int i = 0; i < 6; ++i) addFile("f" + std::to_string(i), d, 100 + i / 2);
    setGroups({2, 2, 2});
    gCurrentMatchNum = 32766;
    gDuplicateCount = 10;

    basCompareFiles("SIZE");

    EXPECT_EQ(matchNums(), (std::vector<int32_t>{32767, 32767, 32768, 32768, 32769, 32769}));
    EXPECT_EQ(gDuplicateCount, 13);
    EXPECT_EQ(gMatchNum, 32769);
}

// Sizes 1 + i / 2 make 40000 pairs of equal size, one group each: sets 0..39999 and one duplicate
// per pair.
TEST_F(CompareTest, FortyThousandSetsAreANormalResult) {
    const int32_t d = addDir("/data");
    for (int i = 0; i < 80000; ++i) addFile("f", d, 1 + i / 2);
    setGroups(std::vector<int32_t>(40000, 2));

    basCompareFiles("SIZE");

    EXPECT_EQ(gFileInfo(fiMatchNum, 79999), 39999);
    EXPECT_EQ(gFileInfo(fiMatchNum, 80000), 39999);
    EXPECT_EQ(gDuplicateCount, 40000);
    EXPECT_EQ(gMatchNum, 39999);
    EXPECT_EQ(gRestartPoint, rpNone);
}

// With gCurrentMatchNum at INT32_MAX, opening the next set overflows; the scripted service lives
// in this test so it captures the error prompt the pass reports.
TEST_F(CompareTest, ANumberBeyondThirtyTwoBitsEndsThePassThroughItsTrap) {
    test::ScriptedMessageService messages;
    const int32_t d = addDir("/data");
    addFile("a", d, 5);
    addFile("b", d, 5);
    setGroups({2});
    gCurrentMatchNum = INT32_MAX;
    gMatchNum = 7;
    gRestartPoint = rpNamePass;

    basCompareFiles("SIZE");

    ASSERT_EQ(messages.prompts().size(), 1u);
    EXPECT_EQ(messages.prompts()[0], "Procedure error in 'basCompareFiles'.  Reason: Overflow(6).");
    // The pair gets no set number and the pass writes neither a restart point nor gMatchNum.
    EXPECT_EQ(matchNums(), (std::vector<int32_t>{kNoMatch, kNoMatch}));
    // No restart point and no save: the profile's values stay.
    EXPECT_EQ(gRestartPoint, rpNamePass);
    EXPECT_EQ(gMatchNum, 7);
}

// With no files in the table the pass returns after switching to rsComparing, leaving the restart
// point and gMatchNum as they were.
TEST_F(CompareTest, AnEmptyTableReturnsAtOnce) {
    gRestartPoint = rpSizePass;
    gMatchNum = 4;
    basCompareFiles("SIZE");
    EXPECT_EQ(gRestartPoint, rpSizePass);
    EXPECT_EQ(gMatchNum, 4);
    EXPECT_EQ(gRunState, rsComparing);
}

// The group's first file is already in set 5, so the pass skips the whole group even though files
// 2 and 3 have equal sizes.
TEST_F(CompareTest, AGroupWhoseFirstFileIsInASetIsSkippedWhole) {
    const int32_t d = addDir("/data");
    for (int i = 0; i < 3; ++i) addFile("f" + std::to_string(i), d, 9);
    gFileInfo(fiMatchNum, 1) = 5;
    setGroups({3});

    basCompareFiles("SIZE");

    EXPECT_EQ(matchNums(), (std::vector<int32_t>{5, kNoMatch, kNoMatch}));
    EXPECT_EQ(gDuplicateCount, 0);
}

// Files A (/a), B (/b), C and D (/c) of one size, with /a and /c kept apart: A takes B into
// set 0; B, already in set 0, then opens set 1 with C and D and leaves A alone in set 0.
void buildKeptApartGroup() {
    const int32_t a = addDir("/a");
    const int32_t b = addDir("/b");
    const int32_t c = addDir("/c");
    addFile("A", a, 100);
    addFile("B", b, 100);
    addFile("C", c, 100);
    addFile("D", c, 100);
    // /a is the recursive first and /c the recursive second of one pair, so a file under /a never
    // shares a set with one under /c; /b belongs to neither.
    setProfileDirs({pairEntry(iePairFirst, "/a", true), pairEntry(iePairSecond, "/c", true)});
}

// A and B form set 0; B then opens set 1, which takes C and D, and B itself moves to set 1. The
// count stays 3, 1 from the first set plus 2 from the second, and is not lowered when A is left
// alone.
TEST_F(CompareTest, APrimaryAlreadyInASetStartsANewSet) {
    buildKeptApartGroup();
    setGroups({4});

    basCompareFiles("SIZE");

    EXPECT_EQ(matchNums(), (std::vector<int32_t>{0, 1, 1, 1}));
    EXPECT_EQ(gDuplicateCount, 3);
    EXPECT_EQ(gMatchNum, 1);
}

// A pair is a first entry followed by a second. Two files are kept apart when one lies in each
// directory, in either order, where the recurse flag decides whether sub-directories count. A
// directory holds only what continues its path after a "/". The cases show trailing separators are
// ignored, the root holds everything, case matters and each pair is read on its own.
TEST(CompareExclusion, DirectoryPairsKeepTheirFilesApart) {
    struct Case {
        const char* label;
        std::vector<ProfileDirSpec> entries;
        std::string dir1, dir2;
        bool excluded;
    };
    const auto one = [](const std::string& d, bool r) { return pairEntry(iePairFirst, d, r); };
    const auto two = [](const std::string& d, bool r) { return pairEntry(iePairSecond, d, r); };
    const std::vector<Case> cases = {
        {"sub-directory of a recursive first",
         {one("/A", true), two("/B", false)},
         "/A/X",
         "/B",
         true},
        {"either order", {one("/A", true), two("/B", false)}, "/B", "/A/X", true},
        {"sub-directory of a non-recursive second",
         {one("/A", true), two("/B", false)},
         "/B/Y",
         "/A",
         false},
        // A directory holds what continues its path after a "/", not every longer text.
        {"a longer name is another directory",
         {one("/data", true), two("/other", true)},
         "/database",
         "/other",
         false},
        {"below the directory",
         {one("/data", true), two("/other", true)},
         "/data/x",
         "/other",
         true},
        {"a trailing separator does not count",
         {one("/data/", true), two("/other/", false)},
         "/data/x",
         "/other",
         true},
        {"a longer name is not the second directory either",
         {one("/data", true), two("/other", true)},
         "/data",
         "/others/x",
         false},
        {"the root holds every directory",
         {one("/", true), two("/other", true)},
         "/data",
         "/other/x",
         true},
        {"case matters", {one("/A", true), two("/B", true)}, "/a", "/B", false},
        {"both in one directory", {one("/A", true), two("/B", true)}, "/A", "/A/X", false},
        {"the same directory twice", {one("/A", false), two("/A", false)}, "/A", "/A", true},
        {"each pair on its own",
         {one("/A", true), two("/B", true), one("/C", true), two("/D", true)},
         "/A",
         "/D",
         false},
        {"the second pair",
         {one("/A", true), two("/B", true), one("/C", true), two("/D", true)},
         "/D/x",
         "/C",
         true},
        {"nested pair and an outside file",
         {one("/data", true), two("/data/sub", true)},
         "/data/sub",
         "/elsewhere",
         false},
        {"nested pair", {one("/data", true), two("/data/sub", true)}, "/data/sub", "/data/x", true},
        {"a first entry without its second",
         {one("/A", true), pairEntry(ieExclude, "/B", true)},
         "/A",
         "/B",
         false},
        {"pairs after a free slot are not read",
         {one("/X", true), two("/Y", true), ProfileDirSpec{}, one("/A", true), two("/B", true)},
         "/A",
         "/B",
         false},
        {"include and exclude entries",
         {pairEntry(ieInclude, "/A", true), pairEntry(ieExclude, "/B", true)},
         "/A",
         "/B",
         false},
        {"archive contents by the archive's path",
         {one("/arc.zip", true), two("/B", true)},
         "zip:folder",
         "/B",
         true},
        {"archive contents below a directory",
         {one("/", true), two("/B", true)},
         "zip:folder",
         "/B",
         true},
        {"archive contents by a folder inside it",
         {one("/arc.zip >> folder", true), two("/B", true)},
         "zip:folder/sub",
         "/B",
         true},
        {"archive contents and a longer archive name",
         {one("/arc", true), two("/B", true)},
         "zip:folder",
         "/B",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TestHome home;
        gRunState = rsBuildingList;
        // A text starting with "zip:" becomes a folder of kind "z" inside an archive "/arc.zip" of
        // kind "Z" under "/", so archive contents are placed by the archive's path or a "/arc.zip
        // >> folder" entry; any other text is added as a plain directory.
        const auto dirOf = [](const std::string& text) {
            if (text.rfind("zip:", 0) != 0) return addDir(text);
            const int32_t archive = addDir("/arc.zip", "Z", addDir("/"));
            return addDir(text.substr(4), "z", archive);
        };
        const int32_t f1 = addFile("f1", dirOf(c.dir1), 1);
        const int32_t f2 = addFile("f2", dirOf(c.dir2), 1);
        setProfileDirs(c.entries);
        EXPECT_EQ(basCompareFilesCheckExclusion(f1, f2), c.excluded);
    }
}

// 70 pairs make 140 entries, more than the 128 slots setProfileDirs starts with; the last pair
// must still be read, while files in different pairs' directories stay free to match.
TEST(CompareExclusion, ManyPairsAreAllRead) {
    test::TestHome home;
    gRunState = rsBuildingList;
    std::vector<ProfileDirSpec> entries;
    for (int k = 1; k <= 70; ++k) {
        entries.push_back(pairEntry(iePairFirst, "/p" + std::to_string(k) + "a", true));
        entries.push_back(pairEntry(iePairSecond, "/p" + std::to_string(k) + "b", true));
    }
    setProfileDirs(entries);
    const int32_t f1 = addFile("f1", addDir("/p70a"), 1);
    const int32_t f2 = addFile("f2", addDir("/p70b"), 1);
    const int32_t f3 = addFile("f3", addDir("/p69b"), 1);
    EXPECT_TRUE(basCompareFilesCheckExclusion(f1, f2));
    EXPECT_FALSE(basCompareFilesCheckExclusion(f1, f3));
}

// When a primary is done, its local copy is deleted if it lies inside gTempDir. A copy that is
// already gone is still released after a message, while a copy elsewhere, including a sibling
// directory whose name only starts like the temp directory, is kept with an internal error.
// Matching is unaffected either way.
TEST_F(CompareTest, APrimarysLocalCopyIsReleasedWhenItIsDone) {
    struct Case {
        const char* label;
        std::string copy;  // relative to the home; "<temp>/" = the temp directory
        bool create;
        std::string message;
        bool released;
    };
    const std::vector<Case> cases = {
        {"copy in the temp directory", "temp/TMP1", true, "", true},
        {"copy gone", "temp/TMP2", false,
         "Unable to delete temp file<path>because the file is missing", true},
        {"copy elsewhere", "other/TMP3", true,
         "Internal error. Local file buffer not in expected temp dir", false},
        {"copy in a directory beside the temp directory", "temp2/TMP4", true,
         "Internal error. Local file buffer not in expected temp dir", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fresh();
        test::ScriptedMessageService messages;
        const std::string path = home_->path() + "/" + c.copy;
        if (c.create) home_->write(c.copy, "x");
        const int32_t d = addDir("/data");
        addFile("a", d, 5);
        addFile("b", d, 5);
        setGroups({2});
        gFileLocalCopies[1] = path;
        // Both rows for file 1 get distinct values so the checks can tell that a release resets
        // each row to -1 and that a kept copy leaves them as they were.
        gFileLocalCopyBlocks(1, 1) = 0;
        gFileLocalCopyBlocks(2, 1) = 3;

        basCompareFiles("SIZE");

        if (c.message.empty()) {
            EXPECT_TRUE(messages.prompts().empty());
        } else {
            std::string expected = c.message;
            // The message names the copy's full path, which is known only once the home exists.
            if (const auto at = expected.find("<path>"); at != std::string::npos)
                expected.replace(at, 6, path);
            EXPECT_EQ(messages.prompts(), std::vector<std::string>{expected});
        }
        EXPECT_EQ(gFileLocalCopies[1], c.released ? "" : path);
        EXPECT_EQ(gFileLocalCopyBlocks(1, 1), c.released ? -1 : 0);
        EXPECT_EQ(gFileLocalCopyBlocks(2, 1), c.released ? -1 : 3);
        EXPECT_EQ(matchNums(), (std::vector<int32_t>{0, 0}));
    }
}

// A pause requested before the pass compares nothing but leaves a restart point at the start:
// group 1, primary 1, secondary 2 and the current duplicate count, 6, for either pass.
TEST_F(CompareTest, AStopRequestedBeforeThePassLeavesARestartPointAtItsBeginning) {
    for (const std::string key : {"NAME", "SIZE"}) {
        SCOPED_TRACE(key);
        fresh();
        const int32_t d = addDir("/data");
        for (int i = 0; i < 4; ++i) addFile("f", d, 5);
        setGroups({4});
        gDuplicateCount = 6;
        gRunState = rsPauseRequested;

        basCompareFiles(key);

        EXPECT_EQ(gRunState, rsPauseRequested);  // the request is kept for the driver
        EXPECT_EQ(matchNums(), std::vector<int32_t>(4, kNoMatch));
        EXPECT_EQ(gRestartPoint, key == "NAME" ? rpNamePass : rpSizePass);
        EXPECT_EQ(gRestartPointMatchGroup, 1);
        EXPECT_EQ(gRestartPointPrimaryFile, 1);
        EXPECT_EQ(gRestartPointSecondaryFile, 2);
        EXPECT_EQ(gRestartPointNumDuplicates, 6);
    }
}

// File 5's copy lies outside the temp directory, so its box appears when file 5 finishes as a
// primary and the pass stops there. Both groups are matched by then, 2 + 2 duplicates with last
// set 1, and the restart names file 6 as the next primary and 7 as its secondary, one past the six
// files.
TEST_F(CompareTest, AStopAfterAPrimaryNamesTheNextPrimary) {
    PauseOnMessage pause;
    const int32_t d = addDir("/data");
    for (int i = 0; i < 6; ++i) addFile("f", d, 10 + i / 3);
    setGroups({3, 3});
    gFileLocalCopies[5] = "/elsewhere/TMP1";  // the fifth file, second of group 2

    basCompareFiles("SIZE");

    EXPECT_EQ(gRunState, rsPauseRequested);
    EXPECT_EQ(gRestartPoint, rpSizePass);
    EXPECT_EQ(gRestartPointMatchGroup, 2);
    EXPECT_EQ(gRestartPointPrimaryFile, 6);
    EXPECT_EQ(gRestartPointSecondaryFile, 7);
    EXPECT_EQ(gRestartPointNumDuplicates, 4);
    EXPECT_EQ(gMatchNum, 1);
}

// Continues a stopped pass as the scan driver does.
void continuePass(const std::string& key) {
    // Mirrors the driver: the duplicate count comes back from the restart point and numbering
    // continues from gMatchNum, so sets opened before the stop are not reused.
    gRunState = rsBuildingList;
    gStartMode = smContinue;
    gDuplicateCount = gRestartPointNumDuplicates;
    gCurrentMatchNum = gMatchNum;
    basCompareFiles(key);
}

// The kept-apart group of four as a size pass stopped after A leaves it: A and B in set 0, B the
// next primary.
void stoppedAfterFirstPrimary() {
    buildKeptApartGroup();
    setGroups({4});
    // A and B are already in set 0 with one duplicate counted, and the restart names B as primary
    // with C as its secondary.
    gFileInfo(fiMatchNum, 1) = 0;
    gFileInfo(fiMatchNum, 2) = 0;
    gMatchNum = 0;
    gRestartPoint = rpSizePass;
    gRestartPointMatchGroup = 1;
    gRestartPointPrimaryFile = 2;
    gRestartPointSecondaryFile = 3;
    gRestartPointNumDuplicates = 1;
}

// The group's first file is in a set, yet the continued pass does not skip the group; it resumes
// at B and reaches the same sets and count as an uninterrupted run.
TEST_F(CompareTest, AContinuedGroupGoesOnAfterItsRestartPrimaryEvenWhenThatIsInASet) {
    stoppedAfterFirstPrimary();

    continuePass("SIZE");

    EXPECT_EQ(matchNums(), (std::vector<int32_t>{0, 1, 1, 1}));
    EXPECT_EQ(gDuplicateCount, 3);
    EXPECT_EQ(gRestartPoint, rpNone);
}

// A pause clicked while a continued scan prepares the pass (its sort reports progress) stops the
// pass before it resumes: the restart point must stay where it was, not fall back to the start
// of the group, whose first file is in a set and would make the next run skip the group.
TEST_F(CompareTest, AContinuedPassStoppedBeforeItResumesKeepsItsRestartPoint) {
    // Stopping again before the pass resumes must leave the stored restart point unchanged, and a
    // later continue still reaches the full result.
    stoppedAfterFirstPrimary();

    gStartMode = smContinue;
    gDuplicateCount = gRestartPointNumDuplicates;
    gCurrentMatchNum = gMatchNum;
    gRunState = rsPauseRequested;
    basCompareFiles("SIZE");

    EXPECT_EQ(gRestartPoint, rpSizePass);
    EXPECT_EQ(gRestartPointMatchGroup, 1);
    EXPECT_EQ(gRestartPointPrimaryFile, 2);
    EXPECT_EQ(gRestartPointSecondaryFile, 3);
    EXPECT_EQ(gRestartPointNumDuplicates, 1);

    continuePass("SIZE");
    EXPECT_EQ(matchNums(), (std::vector<int32_t>{0, 1, 1, 1}));
    EXPECT_EQ(gDuplicateCount, 3);
    EXPECT_EQ(gRestartPoint, rpNone);
}

TEST_F(CompareTest, OnlyThePassThatStoppedResumes) {
    const int32_t d = addDir("/data");
    // Files f0, f0 of size 10 and f1, f1 of size 11 form two groups of one name and one size each.
    for (int i = 0; i < 4; ++i) addFile("f" + std::to_string(i / 2), d, 10 + i / 2);
    setGroups({2, 2});
    gRestartPointMatchGroup = 2;
    gRestartPointPrimaryFile = 3;
    gRestartPointSecondaryFile = 4;
    gRestartPointNumDuplicates = 0;
    gMatchNum = -1;

    // The size pass stopped: the name pass had run to its end and compares nothing.
    gRestartPoint = rpSizePass;
    // With the restart point naming the size pass, continuing the name pass compares nothing and
    // leaves the restart point as stored.
    continuePass("NAME");
    EXPECT_EQ(matchNums(), std::vector<int32_t>(4, kNoMatch));
    EXPECT_EQ(gRestartPoint, rpSizePass);
    EXPECT_EQ(gRestartPointMatchGroup, 2);
    EXPECT_EQ(gRestartPointPrimaryFile, 3);

    // The size pass resumes at its own group.
    continuePass("SIZE");
    EXPECT_EQ(matchNums(), (std::vector<int32_t>{kNoMatch, kNoMatch, 0, 0}));
    EXPECT_EQ(gRestartPoint, rpNone);

    // A pass that the restart point does not name runs whole, whatever the stored group.
    for (const int16_t stoppedPass : {rpNone, rpNamePass}) {
        SCOPED_TRACE(stoppedPass);
        for (int32_t i = 1; i <= 4; ++i) gFileInfo(fiMatchNum, i) = kNoMatch;
        gRestartPoint = stoppedPass;
        gMatchNum = -1;
        gRestartPointNumDuplicates = 0;
        continuePass("SIZE");
        EXPECT_EQ(matchNums(), (std::vector<int32_t>{0, 0, 1, 1}));
    }
}

// A table with a kept-apart group, identical files, a group whose first file is already in a
// set, a pair, a single file, empty files and a larger kept-apart group; for the name pass a large
// group of one name and mixed sizes, spread over the kept-apart directories, and names differing in
// case.
void buildMixedTable(bool namePass) {
    const int32_t a = addDir("/a");
    const int32_t b = addDir("/b");
    const int32_t c = addDir("/c");
    setProfileDirs({pairEntry(iePairFirst, "/a", true), pairEntry(iePairSecond, "/c", true)});
    std::vector<int32_t> counts;
    const auto group = [&](const std::string& name, const std::vector<int64_t>& sizes,
                           const std::vector<int32_t>& dirs) {
        for (size_t i = 0; i < sizes.size(); ++i) addFile(name, dirs[i % dirs.size()], sizes[i]);
        counts.push_back(static_cast<int32_t>(sizes.size()));
    };
    if (namePass) {
        std::vector<int64_t> sizes;
        for (int i = 0; i < 45; ++i) sizes.push_back(1 + (i * 7) % 3);
        // Sizes 1 + (i * 7) % 3 cycle through three values over seven directories, so one name
        // yields several size sets whose members fall on both sides of the /a and /c pair.
        group("index.html", sizes, {a, b, c, b, a, c, c});
    }
    group("k", {100, 100, 100, 100}, {a, b, c, c});
    group("i", {200, 200, 200}, {b});
    group("s", {300, 300, 300}, {b});
    // Marks the first "s" file, two before the table's end, as already in set 500 so that group is
    // skipped.
    gFileInfo(fiMatchNum, gNumFiles - 2) = 500;
    group("p", {400, 400}, {a, b});
    group("o", {450}, {b});
    group("e", {0, 0, 0}, {b});
    group("m", std::vector<int64_t>(20, 600), {a, b, c, b, c});
    if (namePass) {
        addFile("A.TXT", b, 5);
        addFile("a.txt", b, 5);
        counts.push_back(2);
    }
    setGroups(counts);
}

// A straight run fixes the expected sets, count and last set number. A second run gives every file
// a local copy outside the temp directory, so each finished primary shows a box and stops the
// pass, and the loop continues it until no restart point remains.
TEST_F(CompareTest, APassStoppedAfterEveryPrimaryAndContinuedFindsTheSameSets) {
    for (const std::string key : {"NAME", "SIZE"}) {
        SCOPED_TRACE(key);
        const bool namePass = key == "NAME";
        fresh();
        gMatchBySize = true;
        buildMixedTable(namePass);
        basCompareFiles(key);
        const std::vector<int32_t> expected = matchNums();
        const int32_t expectedDuplicates = gDuplicateCount;
        const int32_t expectedMatchNum = gMatchNum;
        ASSERT_GT(expectedDuplicates, 10);

        fresh();
        gMatchBySize = true;
        buildMixedTable(namePass);
        // Every primary shows a box when it is done, and every box requests a pause.
        PauseOnMessage pause;
        for (int32_t i = 1; i <= gNumFiles; ++i) gFileLocalCopies[i] = "/elsewhere/TMP";
        basCompareFiles(key);
        int stops = 0;
        int32_t lastPrimary = 0;
        // The bound of gNumFiles stops makes a pass that never clears its restart point fail
        // rather than loop forever.
        while (gRestartPoint != rpNone && stops <= gNumFiles) {
            ++stops;
            EXPECT_EQ(gRestartPoint, namePass ? rpNamePass : rpSizePass);
            // Each stop must name a later primary than the one before, so no primary is compared
            // twice.
            EXPECT_GT(gRestartPointPrimaryFile, lastPrimary);
            lastPrimary = gRestartPointPrimaryFile;
            continuePass(key);
        }
        // Every box produced exactly one stop, and the pieced-together run must match the straight
        // one.
        EXPECT_EQ(stops, static_cast<int>(pause.prompts.size()));
        EXPECT_GT(stops, 20);
        EXPECT_EQ(matchNums(), expected);
        EXPECT_EQ(gDuplicateCount, expectedDuplicates);
        EXPECT_EQ(gMatchNum, expectedMatchNum);
    }
}

}  // namespace
}  // namespace varnick
