/*
 * Tests the path, size, duration and text helpers, and the records basCreateDirectories adds to
 * gDirList. Errors these helpers trap appear as prompts on a ScriptedMessageService, so a test
 * checks both the returned value and whether a box was shown. Tests that touch the disk work under
 * a TestHome path. Where directory records are made, basInitTables and gRunState are set first,
 * because the run state decides whether new records are temporary.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

#include "common/helpers.h"
#include "common/strings.h"
#include "common/tables.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"
#include "support/unprivileged.h"

namespace varnick {
namespace {

using test::ScriptedMessageService;
using test::TestHome;

TEST(GetFileType, ExtensionAfterLastDot) {
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"archive.tar.gz", "GZ"}, {".profile", "PROFILE"}, {"README", ""}, {"file.", ""},
        {"Song.Mp3", "MP3"},      {"a.b/c", "B/C"},
    };
    ScriptedMessageService messages;
    // The text after the last dot comes back in upper case; no dot or a final dot gives empty
    // text, and the dot need not be in the last path component, so "a.b/c" gives "B/C".
    for (const auto& c : cases) EXPECT_EQ(basGetFileType(c.name), c.type) << c.name;
    // An extension of 150 characters is cut to 99, and the cut raises no box.
    EXPECT_EQ(basGetFileType("x." + std::string(150, 'e')).size(), 99u);
    EXPECT_TRUE(messages.messages().empty());
}

TEST(GetFileType, EmptyNameIsReportedAndGivesEmptyText) {
    ScriptedMessageService messages;
    // Empty input is reported as an invalid call (5) instead of being treated as a name without an
    // extension.
    EXPECT_EQ(basGetFileType(""), "");
    ASSERT_EQ(messages.prompts().size(), 1u);
    EXPECT_EQ(messages.prompts()[0],
              "Procedure error in 'basGetFileType'.  Reason: Invalid procedure call or "
              "argument(5).");
}

TEST(GetFilePath, SplitsAtLastSlash) {
    const struct {
        const char* path;
        const char* name;
        const char* dir;
    } cases[] = {
        {"/home/u/c.txt", "c.txt", "/home/u"},
        {"/c.txt", "c.txt", ""},
        {"c.txt", "c.txt", ""},
        {"a/b/", "", "a/b"},
        // A backslash is an ordinary character of a name here.
        {"a/b\\c.txt", "b\\c.txt", "a"},
    };
    // name and dir start as "old" so every case proves both outputs are overwritten, even with
    // empty text; "/c.txt" shows that the root slash is not kept as the directory.
    for (const auto& c : cases) {
        std::string name = "old", dir = "old";
        basGetFilePath(c.path, name, dir);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(dir, c.dir) << c.path;
    }
}

TEST(GetFilePath, EmptyPathIsReported) {
    ScriptedMessageService messages;
    std::string name = "x", dir = "y";
    // An empty path clears name and shows one error box.
    basGetFilePath("", name, dir);
    EXPECT_EQ(name, "");
    EXPECT_EQ(messages.messages().size(), 1u);
}

TEST(ConvertSize, UnitsAreExactAnd64Bit) {
    const struct {
        int32_t amount;
        const char* unit;
        int64_t bytes;
    } cases[] = {
        {3, "KB", 3072},
        {2, "GB", 2147483648LL},
        {2097152, "KB", 2147483648LL},
        {7, "kb", 7},
        {4096, "MB", 4294967296LL},
        {2147483647, "GB", 2147483647LL * 1073741824LL},
        {5, "B", 5},
        {5, "", 5},
    };
    // KB, MB and GB are powers of 1024 matched in upper case only, so "kb", "B" and "" leave the
    // amount as bytes; 2147483647 GB needs the 64-bit product 2147483647 × 1073741824, about
    // 2.3e18, which still fits int64_t.
    for (const auto& c : cases) EXPECT_EQ(basConvertSize(c.amount, c.unit), c.bytes) << c.unit;
}

TEST(DateToDuration, LeavesOutLeadingZeroUnits) {
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {4, "4s"},
        {59, "59s"},
        {60, "1m 0s"},
        {3600, "1h 0m 0s"},
        {7205, "2h 0m 5s"},
        {86400, "1d 0h 0m 0s"},
        {90061, "1d 1h 1m 1s"},
        {-5, "-5s"},
        {-65, "-1m -5s"},
    };
    const DateTime t = DateTime::fromCivil({2026, 1, 1, 0, 0, 0});
    // With equal dates the seconds argument is used directly; a negative count puts its sign on
    // every shown unit, so -65 gives "-1m -5s".
    for (const auto& c : cases) EXPECT_EQ(basDateToDuration(t, t, c.seconds), c.text);
}

TEST(DateToDuration, ZeroSecondsMeasuresBetweenTheDates) {
    const DateTime start = DateTime::fromCivil({2026, 3, 1, 23, 59, 0});
    EXPECT_EQ(basDateToDuration(start, start, 0), "0s");
    // 23:59:00 to 01:00:30 of the next day is 3690 seconds = 3600 + 60 + 30, so the measure runs
    // across the change of date.
    EXPECT_EQ(basDateToDuration(start, DateTime::fromCivil({2026, 3, 2, 1, 0, 30}), 0),
              "1h 1m 30s");
}

TEST(RoundUp, CeilingAsShort) {
    const struct {
        float value;
        int16_t result;
    } cases[] = {{2.0f, 2}, {2.1f, 3}, {-1.5f, -1}, {0.0f, 0}, {32767.0f, 32767}};
    // The ceiling goes toward positive infinity, so -1.5 gives -1 and 2.1 gives 3, and 32767 is
    // the largest result.
    for (const auto& c : cases) EXPECT_EQ(basRoundUp(c.value), c.result) << c.value;
}

TEST(RoundUp, OutOfRangeIsReportedWithZero) {
    // Not a number has no ceiling at all: it is reported like a value out of range.
    const float cases[] = {32767.5f, -32769.0f, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    // 32767.5 rounds up to 32768 and -32769 lies below the int16_t range; each pass has its own
    // message service so exactly one prompt is expected per value.
    for (const float value : cases) {
        ScriptedMessageService messages;
        EXPECT_EQ(basRoundUp(value), 0) << value;
        ASSERT_EQ(messages.prompts().size(), 1u) << value;
        EXPECT_EQ(messages.prompts()[0], "Procedure error in 'basRoundUp'.  Reason: Overflow(6).");
    }
}

TEST(Field, FieldsBetweenSeparators) {
    const struct {
        const char* text;
        const char* sep;
        int n;
        const char* field;
    } cases[] = {
        {"a;b;;c", ";", 4, "c"},
        {"a;b;;c", ";", 3, ""},
        {"a;b;;c", ";", 5, ""},
        {"a;b;;c", ";", 0, ""},
        {"a;b;;c", ";", 1, "a"},
        {"*.mp3;*.wma", ";", 2, "*.wma"},
        {"", ";", 1, ""},
        // The later characters of a long separator start the next field.
        {"a::b", "::", 2, ":b"},
    };
    // Fields count from 1; an empty field between adjacent separators, a number past the last
    // field and field 0 all give empty text.
    for (const auto& c : cases) EXPECT_EQ(basField(c.text, c.sep, c.n), c.field) << c.text << c.n;
}

// Every character is one unit wide.
double charWidth(const std::string& s) {
    return static_cast<double>(s.size());
}

TEST(BuildFullFilePath, FittingPathComesBackUnchanged) {
    // The joined path of 19 characters fits width 100; with an empty name the directory comes back
    // without a slash added.
    EXPECT_EQ(basBuildFullFilePath(100, "/home/user", "file.txt", charWidth),
              "/home/user/file.txt");
    EXPECT_EQ(basBuildFullFilePath(100, "/home/user", "", charWidth), "/home/user");
}

TEST(BuildFullFilePath, ShortensFromTheMiddle) {
    const struct {
        double width;
        const char* dir;
        const char* name;
        const char* result;
    } cases[] = {
        // Too wide with two components: nothing can go.
        {5, "averylongdirectory", "file.txt", "averylongdirectory/file.txt"},
        // Four components: at most component 1 goes.
        {10, "aaaa/bbbb/cccc", "dddd", "aaaa/.../cccc/dddd"},
        // Six components go in the order 2, 3, 1.
        {40, "c0xxxx/c1xxxx/c2xxxx/c3xxxx/c4xxxx", "c5xxxx",
         "c0xxxx/c1xxxx/.../c3xxxx/c4xxxx/c5xxxx"},
        {36, "c0xxxx/c1xxxx/c2xxxx/c3xxxx/c4xxxx", "c5xxxx", "c0xxxx/c1xxxx/.../c4xxxx/c5xxxx"},
        {30, "c0xxxx/c1xxxx/c2xxxx/c3xxxx/c4xxxx", "c5xxxx", "c0xxxx/.../c4xxxx/c5xxxx"},
        // Two leading slashes keep their two empty components.
        {22, "//server/share/dir", "file", "//.../share/dir/file"},
        // A trailing separator stays with the last component.
        {12, "aaaa/bbbb/cccc/", "", "aaaa/.../cccc/"},
    };
    // With charWidth the width is the number of characters allowed: "aaaa/bbbb/cccc/dddd" is 19,
    // over 10, and dropping component 1 gives 18, the most four components allow. For six
    // components the full path is 41 wide; dropping 2 gives 38 (fits 40), dropping 3 too gives 31
    // (fits 36), and dropping 1 as well gives 24 (fits 30).
    for (const auto& c : cases)
        EXPECT_EQ(basBuildFullFilePath(c.width, c.dir, c.name, charWidth), c.result)
            << c.dir << " " << c.width;
}

TEST(BuildFullFilePath, PathsOfAnyDepthAreShortenedWithoutAnError) {
    ScriptedMessageService messages;
    // Every middle component goes; the empty first one and the name stay, and with an even
    // number of components the one before the name too.
    const struct {
        int depth;
        const char* result;
    } cases[] = {{33, "/.../f"}, {34, "/.../d/f"}, {40, "/.../d/f"}, {3000, "/.../d/f"}};
    for (const auto& [depth, result] : cases) {
        SCOPED_TRACE(depth);
        std::string dir;
        for (int i = 0; i < depth; ++i) dir += "/d";
        // Depth 33 makes 35 components counting the empty first and the name, an odd count, so
        // only "/.../f" is left; depth 34 makes 36, which keeps the "d" before the name.
        EXPECT_EQ(basBuildFullFilePath(10, dir, "f", charWidth), result);
        // The same path fits a wide label and needs no splitting.
        EXPECT_EQ(basBuildFullFilePath(1e9, dir, "f", charWidth), dir + "/f");
    }
    // Shortened only as far as needed.
    std::string dir = "/home";
    for (int i = 0; i < 50; ++i) dir += "/directory" + std::to_string(i % 10);
    // The full path is 5 + 50 × 11 + 9 = 569 characters, so some middle levels must go, but the
    // result stays above 300 with both ends intact.
    const std::string shortened = basBuildFullFilePath(400, dir, "file.txt", charWidth);
    EXPECT_TRUE(shortened.starts_with("/home/directory0/directory1/")) << shortened;
    EXPECT_TRUE(shortened.ends_with("/directory8/directory9/file.txt")) << shortened;
    EXPECT_NE(shortened.find("/.../"), std::string::npos) << shortened;
    EXPECT_LE(shortened.size(), 400u);
    EXPECT_GT(shortened.size(), 300u);
    // No depth up to 3000 levels raises an error box.
    EXPECT_TRUE(messages.prompts().empty());
}

TEST(Exists, FilesAndDirectories) {
    TestHome home;
    const std::string file = home.write("dir/.hidden", "x");
    const std::string readOnly = home.write("dir/ro.txt", "x");
    ::chmod(readOnly.c_str(), 0444);
    // A hidden name and a file made read-only with mode 0444 both count as files; a directory
    // counts only for basDirExists, and empty text is neither.
    EXPECT_TRUE(basFileExists(file));
    EXPECT_TRUE(basFileExists(readOnly));
    EXPECT_FALSE(basFileExists(home.path() + "/dir"));
    EXPECT_FALSE(basFileExists(home.path() + "/missing"));
    EXPECT_FALSE(basFileExists(""));

    EXPECT_TRUE(basDirExists(home.path() + "/dir"));
    // A trailing slash on the directory is accepted.
    EXPECT_TRUE(basDirExists(home.path() + "/dir/"));
    EXPECT_FALSE(basDirExists(file));
    EXPECT_FALSE(basDirExists(home.path() + "/missing"));
    EXPECT_FALSE(basDirExists(""));
}

// Looked at by a user without privileges (root enters every directory).
TEST(Exists, DirectoryThatCannotBeEnteredDoesNotCount) {
    TestHome home;
    home.write("locked/f", "x");
    const std::string locked = home.path() + "/locked";
    // The home and the locked directory are handed to the unprivileged user before the mode
    // change, so the check runs as their owner.
    test::giveToUnprivileged(home.path(), locked);
    // Mode 0600 leaves that owner without search permission on the directory.
    ASSERT_EQ(::chmod(locked.c_str(), 0600), 0);
    // The answer comes back from the unprivileged run as text, and a directory that cannot be
    // entered reads as not existing.
    EXPECT_EQ(test::runUnprivileged(
                  [&] { return std::string(basDirExists(locked) ? "exists" : "does not exist"); }),
              "does not exist");
}

TEST(CreateDirectories, CreatesEveryLevelAndRecordsThem) {
    TestHome home;
    home.write("target/keep", "");
    // The tables are reset and rsBuildingList is set so the new records are not marked Temporary.
    basInitTables();
    gRunState = rsBuildingList;
    int32_t newRecord = 99;
    // The call returns false on success. Only the new levels get 'D' records: sub takes the given
    // parent 7, deeper takes sub's record 1, and newRecord ends at the deepest level's record, 2.
    EXPECT_FALSE(basCreateDirectories(home.path() + "/target/", "sub/deeper", true, 7, newRecord));
    EXPECT_TRUE(basDirExists(home.path() + "/target/sub/deeper"));
    ASSERT_EQ(gNumDirs, 2);
    EXPECT_EQ(gDirList[1], (DirRecord{home.path() + "/target/sub", 'D', 7, false}));
    EXPECT_EQ(gDirList[2], (DirRecord{home.path() + "/target/sub/deeper", 'D', 1, false}));
    EXPECT_EQ(newRecord, 2);

    // Levels that exist are accepted without a record; the output keeps the caller's value.
    newRecord = 99;
    // The base lacks the trailing slash and the relative part has a leading one; the join names
    // the same levels, all of which exist.
    EXPECT_FALSE(basCreateDirectories(home.path() + "/target", "/sub/deeper", true, 7, newRecord));
    EXPECT_EQ(newRecord, 99);
    EXPECT_EQ(gNumDirs, 2);

    // A new level below one that exists takes that level's record as its parent.
    EXPECT_FALSE(basCreateDirectories(home.path() + "/target", "sub/third", true, 7, newRecord));
    EXPECT_EQ(gDirList[newRecord], (DirRecord{home.path() + "/target/sub/third", 'D', 1, false}));
}

// A level that cannot be made fails with the level and the system's reason; a file of the
// level's name is no directory.
TEST(CreateDirectories, AFailureGivesItsReason) {
    TestHome home;
    home.write("base/file", "");
    basInitTables();
    const struct {
        const char* relative;
        std::string reason;
    } cases[] = {
        {"file", home.path() + "/base/file: Not a directory"},
        {"file/below", home.path() + "/base/file: Not a directory"},
        {"a/../..", "the sub-directory a/../.. leads out of " + home.path() + "/base"},
    };
    for (const auto& c : cases) {
        std::string reason;
        int32_t rec = 0;
        // A failure returns true and writes the reason: a file met where a level should be gives
        // the system's "Not a directory" on that file's path, also when more levels follow it, and
        // ".." that climbs above the base is refused with its own text.
        EXPECT_TRUE(
            basCreateDirectories(home.path() + "/base", c.relative, true, -1, rec, &reason));
        EXPECT_EQ(reason, c.reason) << c.relative;
    }
    // No failing case leaves a record in the table.
    EXPECT_EQ(gNumDirs, 0);
}

TEST(CreateDirectories, MarksRecordsTemporaryWhileIdle) {
    TestHome home;
    basInitTables();
    gRunState = rsIdle;
    int32_t rec = 0;
    EXPECT_FALSE(basCreateDirectories(home.path(), "x", true, -1, rec));
    // A record made while rsIdle is marked Temporary.
    EXPECT_TRUE(gDirList[rec].Temporary);
}

TEST(CreateDirectories, NeverLeavesTheBase) {
    TestHome home;
    basInitTables();
    home.write("base/keep", "");
    const struct {
        const char* base;
        const char* relative;
        bool fails;
    } cases[] = {
        {"/base", "../escape", true},
        {"/base", "a/../../escape", true},
        {"/base", "a/./b", false},
        {"/base", "with\\backslash*star", false},
        {"/base", "", false},
        {"/base/keep", "x", true},  // a file where a directory should be
    };
    for (const auto& c : cases) {
        int32_t rec = 0;
        // ".." that climbs out of the base fails, "." components are passed over, a backslash or
        // star is an ordinary name character, and an empty relative part succeeds.
        EXPECT_EQ(basCreateDirectories(home.path() + c.base, c.relative, false, -1, rec), c.fails)
            << c.relative;
    }
    // Neither escape made a directory, while "a/./b" made a/b below the base.
    EXPECT_FALSE(basDirExists(home.path() + "/escape"));
    EXPECT_TRUE(basDirExists(home.path() + "/base/a/b"));
    EXPECT_TRUE(basDirExists(home.path() + "/base/with\\backslash*star"));
    int32_t rec = 0;
    // An empty base fails even for a single level.
    EXPECT_TRUE(basCreateDirectories("", "rootlevel", false, -1, rec));
}

TEST(DirContainsPath, TheDirectoryItselfAndWhatContinuesItAfterASeparator) {
    const struct {
        const char* dir;
        const char* path;
        bool contains;
    } cases[] = {
        {"/data/Music", "/data/Music", true},
        {"/data/Music", "/data/Music/a", true},
        {"/data/Music", "/data/Music/a/b", true},
        {"/data/Music", "/data/Music2", false},
        {"/data/Music", "/data/MusicBox/a", false},
        {"/data/Music", "/data", false},
        {"/data/Music", "/data/Mus", false},
        {"/data", "/database", false},
        {"/data", "/data/base", true},
        // A "/" at the end of the directory does not count.
        {"/data/", "/data", true},
        {"/data/", "/data/x", true},
        {"/data/", "/database", false},
        {"/data", "/data/", true},
        // The root contains every path.
        {"/", "/", true},
        {"/", "/data", true},
        {"/", "/a/b/c", true},
        {"//", "/x", true},
        // Exact comparison: case matters.
        {"/data/music", "/data/Music/a", false},
        // An archive folder below a directory.
        {"/data", "/data/z.zip >> doc", true},
        {"/data/z.zip >> doc", "/data/z.zip >> doc/sub", true},
        {"/data/z.zip >> doc", "/data/z.zip >> docs", false},
        // An empty directory (a free slot) contains nothing.
        {"", "/data", false},
        {"", "", false},
    };
    // A path is inside when it equals the directory or goes on with a '/' right after it, so
    // "/data/Music2" and "/database" are outside; the " >> " of an archive folder is only more
    // name text.
    for (const auto& c : cases)
        EXPECT_EQ(basDirContainsPath(c.dir, c.path), c.contains) << c.dir << " | " << c.path;
}

TEST(DirContainsPath, TrimmingKeepsTheRoot) {
    // Every trailing slash goes, except that a path made only of slashes keeps one, the root.
    EXPECT_EQ(basTrimDirPath("/data/"), "/data");
    EXPECT_EQ(basTrimDirPath("/data//"), "/data");
    EXPECT_EQ(basTrimDirPath("/data"), "/data");
    EXPECT_EQ(basTrimDirPath("/"), "/");
    EXPECT_EQ(basTrimDirPath("//"), "/");
    EXPECT_EQ(basTrimDirPath(""), "");
}

TEST(AbsoluteDirPath, AbsoluteWithoutEmptyOrDotComponentsOrAFinalSeparator) {
    // Relative cases are resolved against the process's current directory, read once here.
    const std::string cwd = std::filesystem::current_path().string();
    const struct {
        std::string path, stored;
    } cases[] = {
        {"/var/tmp", "/var/tmp"},
        {"/var/tmp/", "/var/tmp"},
        {"/var//tmp///", "/var/tmp"},
        {"/var/./tmp/.", "/var/tmp"},
        {"/var/../tmp", "/var/../tmp"},
        {"/", "/"},
        {"//", "/"},
        {"temp", cwd + "/temp"},
        {"./temp/", cwd + "/temp"},
        {".", cwd},
        {"", ""},
    };
    // ".." is kept as written, while empty and "." components and a final slash are removed; empty
    // input stays empty.
    for (const auto& c : cases) EXPECT_EQ(basAbsoluteDirPath(c.path), c.stored) << c.path;
}

TEST(FindDirInList, ExactPathOnly) {
    TestHome home;
    bool found = false;
    // Records are numbered from 1 in the order added; paths differing only in case get separate
    // records, and any path not stored exactly gives -1.
    basAddDirToList("/data/Music", "D", -1, found);
    basAddDirToList("/data/music", "D", -1, found);
    EXPECT_EQ(basFindDirInList("/data/Music"), 1);
    EXPECT_EQ(basFindDirInList("/data/music"), 2);
    EXPECT_EQ(basFindDirInList("/data/MUSIC"), -1);
    EXPECT_EQ(basFindDirInList("/data"), -1);
}

}  // namespace
}  // namespace varnick
