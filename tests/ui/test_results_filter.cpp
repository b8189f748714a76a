// The directory filters on the tables: the directory a file belongs to, which files a filter
// takes out, the regrouping after it, and the slots that an exclusion or a pair takes in the
// profile's directory list.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/tables.h"
#include "engine/scan_values.h"
#include "support/test_home.h"
#include "ui/results/results_filter.h"

namespace varnick {
namespace {

// Directories of a small table; a file of each is named after its directory.
enum Dir : int32_t {
    kTop = 1,     // /t
    kMusic,       // /t/Music
    kRock,        // /t/Music/Rock
    kMusic2,      // /t/Music2 (shares a prefix with /t/Music)
    kArchive,     // /t/Music/songs.zip
    kZipFolder,   // inner/deep, a folder inside songs.zip
    kLoneZip,     // /u/lone.zip, an archive whose record has no parent
    kLoneFolder,  // a folder inside lone.zip
};

class ResultsFilter : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::vector<DirRecord> dirs = {
            {"/t", dkDirectory, -1, false},
            {"/t/Music", dkDirectory, kTop, false},
            {"/t/Music/Rock", dkDirectory, kMusic, false},
            {"/t/Music2", dkDirectory, kTop, false},
            {"/t/Music/songs.zip", dkZipFile, kMusic, false},
            {"inner/deep", dkZipFolder, kArchive, false},
            {"/u/lone.zip", dkZipFile, -1, false},
            {"", dkZipFolder, kLoneZip, false},
        };
        gDirList.redim(static_cast<int32_t>(dirs.size()), false);
        for (size_t i = 0; i < dirs.size(); ++i) gDirList.set(static_cast<int32_t>(i + 1), dirs[i]);
        gNumDirs = static_cast<int32_t>(dirs.size());
    }

    // One file in each of the directories given, match number m for all.
    static void files(const std::vector<std::pair<std::string, int32_t>>& namesAndDirs,
                      const std::vector<int32_t>& matches = {}) {
        const auto n = static_cast<int32_t>(namesAndDirs.size());
        basRedimFilesArrays(n, false);
        for (int32_t i = 1; i <= n; ++i) {
            const auto& [name, d] = namesAndDirs[static_cast<size_t>(i - 1)];
            gFileNames[i] = name;
            gFileDirNums[i] = d;
            gFileSizes[i] = 10;
            gFileInfo(fiMatchNum, i) = matches.empty() ? 1 : matches[static_cast<size_t>(i - 1)];
        }
        gNumFiles = n;
    }
    static std::set<std::string> pruned() {
        std::set<std::string> out;
        for (int32_t f = 1; f <= gNumFiles; ++f)
            if (gFileInfo(fiStatus, f) == fsPruned) out.insert(gFileNames[f]);
        return out;
    }
    static std::set<std::string> names() {
        std::set<std::string> out;
        for (int32_t f = 1; f <= gNumFiles; ++f) out.insert(gFileNames[f]);
        return out;
    }
    static void useSlots(int32_t count) {
        gProfileDirs.redim(128, false);
        for (int32_t i = 1; i <= count; ++i)
            gProfileDirs[i] = ProfileDirSpec{"/d" + std::to_string(i), ieInclude, "1", true};
    }

    test::TestHome home;
};

TEST_F(ResultsFilter, AFileBelongsToItsDirectoryAndAnArchiveEntryToTheArchivesDirectory) {
    files({{"top", kTop}, {"rock", kRock}, {"entry", kZipFolder}, {"lone", kLoneFolder}});
    EXPECT_EQ(basFilterDirOfFile(1), "/t");
    EXPECT_EQ(basFilterDirOfFile(2), "/t/Music/Rock");
    EXPECT_EQ(basFilterDirOfFile(3), "/t/Music");  // not the folder inside the archive
    EXPECT_EQ(basFilterDirOfFile(4), "/u");        // the archive's record has no parent
    EXPECT_THROW(basFilterDirOfFile(5), VbError);
    EXPECT_THROW(basFilterDirOfFile(0), VbError);
}

// Which files a filter takes, with and without sub-directories. Paths keep their case, and a
// sibling that only shares a prefix of the name stays.
TEST_F(ResultsFilter, AFilterTakesTheFilesOfItsDirectoryAndOptionallyBelowIt) {
    const struct {
        const char* dir;
        bool subDirs;
        std::set<std::string> taken;
    } cases[] = {
        {"/t/Music", true, {"music", "rock", "entry"}},
        {"/t/Music/", true, {"music", "rock", "entry"}},
        {"/t/Music", false, {"music", "entry"}},
        {"/t/Music/Rock", true, {"rock"}},
        {"/t", false, {"top"}},
        {"/t", true, {"top", "music", "rock", "music2", "entry"}},
        {"/", true, {"top", "music", "rock", "music2", "entry", "lone"}},
        {"/", false, {}},
        {"/t/music", true, {}},
        {"/t/Mus", true, {}},
        {"/t/Music/songs.zip", true, {}},
    };
    for (const auto& c : cases) {
        files({{"top", kTop},
               {"music", kMusic},
               {"rock", kRock},
               {"music2", kMusic2},
               {"entry", kZipFolder},
               {"lone", kLoneFolder}});
        EXPECT_EQ(basPruneFilesOfDirectory(c.dir, c.subDirs), static_cast<int32_t>(c.taken.size()))
            << c.dir << " " << c.subDirs;
        EXPECT_EQ(pruned(), c.taken) << c.dir << " " << c.subDirs;
    }
}

// A set left with one member disappears with the filtered files; the others stay whole.
TEST_F(ResultsFilter, RegroupingDropsSetsLeftWithOneMember) {
    gMatchByName = false;
    gMatchByContent = true;
    gMatchBySize = true;
    files({{"a", kMusic}, {"b", kTop}, {"c", kMusic2}, {"d", kMusic2}, {"e", kMusic}, {"f", kRock}},
          {1, 1, 2, 2, 3, 3});
    basPruneFilesOfDirectory("/t/Music", true);
    basRemovePrunedAndRegroup();
    EXPECT_EQ(names(), (std::set<std::string>{"c", "d"}));
    EXPECT_EQ(gDuplicateCount, 1);

    basPruneFilesOfDirectory("/t/Music2", false);
    basRemovePrunedAndRegroup();
    EXPECT_EQ(gNumFiles, 0);
    EXPECT_EQ(gDuplicateCount, 0);
}

// The copies extracted to open archive entries are deleted with the entries that leave the
// table; the copies of the entries that stay are kept for the window's closing.
TEST_F(ResultsFilter, CopiesOfTheFilesTakenOutAreDeleted) {
    gTempDir = home.path() + "/temp";
    const std::string taken = home.write("temp/open-1/entry", "e");
    const std::string kept = home.write("temp/open-2/entry", "e");
    files({{"entry", kZipFolder}, {"music2", kMusic2}, {"rock", kRock}, {"top", kTop}},
          {1, 1, 2, 2});
    gFileLocalCopies[1] = taken;
    gFileLocalCopies[2] = kept;
    basPruneFilesOfDirectory("/t/Music", true);
    basRemovePrunedAndRegroup();
    EXPECT_FALSE(std::filesystem::exists(taken));
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(gNumFiles, 0);
}

TEST_F(ResultsFilter, AnExclusionTakesTheFirstFreeSlotAndAFullListGrows) {
    useSlots(3);
    basAddProfileExclusion("/x", false);
    EXPECT_EQ(gProfileDirs[4], (ProfileDirSpec{"/x", ieExclude, "", false}));
    EXPECT_EQ(gProfileDirs.ubound(), 128);

    useSlots(128);
    basAddProfileExclusion("/y", true);
    EXPECT_EQ(gProfileDirs.ubound(), 193);
    EXPECT_EQ(gProfileDirs[129], (ProfileDirSpec{"/y", ieExclude, "", true}));
    EXPECT_EQ(gProfileDirs[128].Dir, "/d128");
    EXPECT_EQ(gProfileDirs[1].Dir, "/d1");
}

// A pair is always written whole: the list grows when only its last slot is free, and an
// entry after a gap moves up rather than being overwritten.
TEST_F(ResultsFilter, APairTakesTwoConsecutiveSlots) {
    const ProfileDirSpec first{"/p1", iePairFirst, "", true};
    const ProfileDirSpec second{"/p2", iePairSecond, "", true};

    useSlots(3);
    basAddProfilePair("/p1", "/p2", true);
    EXPECT_EQ(gProfileDirs[4], first);
    EXPECT_EQ(gProfileDirs[5], second);

    useSlots(127);
    basAddProfilePair("/p1", "/p2", true);
    EXPECT_EQ(gProfileDirs.ubound(), 193);
    EXPECT_EQ(gProfileDirs[128], first);
    EXPECT_EQ(gProfileDirs[129], second);

    useSlots(128);
    basAddProfilePair("/p1", "/p2", false);
    EXPECT_EQ(gProfileDirs[129].IncludeExclude, iePairFirst);
    EXPECT_EQ(gProfileDirs[130].IncludeExclude, iePairSecond);
    EXPECT_FALSE(gProfileDirs[130].RecurseSubDirs);

    useSlots(2);
    gProfileDirs[4] = ProfileDirSpec{"/after-gap", ieExclude, "", false};
    basAddProfilePair("/p1", "/p2", true);
    EXPECT_EQ(gProfileDirs[3], first);
    EXPECT_EQ(gProfileDirs[4], second);
    EXPECT_EQ(gProfileDirs[5].Dir, "/after-gap");
}

}  // namespace
}  // namespace varnick
