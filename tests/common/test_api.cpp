/*
 * Exercises the program's shell and system helpers against recorders and fakes, so nothing is
 * actually launched. basShellExecute is checked through a RecordingShell, and DesktopShellService
 * is built in DesktopFixture with three recording callbacks. Disk space is read from a
 * FakeDiskSpace that registers itself for its own lifetime, and the g-prefixed globals that each
 * basGetDiskSpace call sets are checked afterwards. EnvOverride points HOME and the XDG variables
 * into a TestHome for the special-folder and desktop-entry lookups, and restores them when it goes
 * out of scope. A few tests make real calls to show what happens with no desktop at all.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "common/api.h"
#include "common/locale_format.h"
#include "support/recording_shell.h"
#include "support/test_home.h"

namespace varnick {
namespace {

using test::TestHome;
namespace fs = std::filesystem;

// ---- Shell ---------------------------------------------------------------------------------

using test::RecordingShell;

// The caller always asks for show mode 10 and owner window 7. The mode that reaches the shell is 1
// when neither parameters nor a directory are given, the caller's 10 when either is given, and 0
// for a name containing ".exe" in any case that also has parameters.
TEST(ShellExecute, ShowModeAndResultTexts) {
    RecordingShell shell;
    const struct {
        const char* file;
        const char* parameters;
        const char* directory;
        int32_t showMode;
    } cases[] = {
        {"/a/b.txt", "", "", 1},           // nothing else given: a normal window
        {"/a/tool.exe", "", "", 1},        // even for a program
        {"/a/b.txt", "x", "", 10},         // the caller's value
        {"/a/b.txt", "", "/a", 10},        //
        {"/a/Tool.Exe", "x", "", 0},       // a program with parameters: hidden
        {"/a/my.exe.d/run", "", "/a", 0},  // ".EXE" anywhere in the name
    };
    for (const auto& c : cases) {
        shell.requests.clear();
        // Every case must produce exactly one request carrying the call's file, parameters,
        // directory, verb and owner unchanged, so the requests are cleared before each call.
        EXPECT_EQ(basShellExecute(c.file, 10, c.parameters, c.directory, "open", 7), "OK");
        ASSERT_EQ(shell.requests.size(), 1u);
        const ShellRequest& r = shell.requests[0];
        EXPECT_EQ(r.showMode, c.showMode) << c.file << " " << c.parameters;
        EXPECT_EQ(r.file, c.file);
        EXPECT_EQ(r.parameters, c.parameters);
        EXPECT_EQ(r.directory, c.directory);
        EXPECT_EQ(r.verb, "open");
        EXPECT_EQ(r.ownerWindow, 7u);
    }

    // Outcomes map to texts: NoAssociation gives "NOASSOC", while Failed gives an empty string, as
    // does an exception thrown inside the shell call.
    shell.outcome = ShellOutcome::NoAssociation;
    EXPECT_EQ(basShellExecute("/f", 10, "", "", "open", 0), "NOASSOC");
    shell.outcome = ShellOutcome::Failed;
    EXPECT_EQ(basShellExecute("/f", 10, "", "", "open", 0), "");
    shell.throws = true;  // an error while calling the shell is swallowed
    EXPECT_EQ(basShellExecute("/f", 10, "", "", "open", 0), "");
}

// The desktop service with its process runner, URL opener and program starter replaced by
// recorders: nothing is started.
struct DesktopFixture {
    // One recorded call, either to the process runner or to the program starter.
    struct Run {
        std::string program;
        std::vector<std::string> args;
    };
    std::vector<Run> runs;
    std::vector<std::string> opened;
    std::vector<Run> started;
    // The answer that the process runner gives to the default-application query; nullopt stands
    // for a query that could not be run at all.
    std::optional<DesktopShellService::ProcessResult> mimeAnswer =
        DesktopShellService::ProcessResult{0, "org.example.Viewer.desktop\n"};
    // What the URL opener reports back to the service.
    bool openerResult = true;

    // The callbacks are passed in this order: process runner, URL opener, program starter.
    DesktopShellService service{
        [this](const std::string& program, const std::vector<std::string>& args) {
            runs.push_back({program, args});
            return mimeAnswer;
        },
        [this](const std::string& url) {
            opened.push_back(url);
            return openerResult;
        },
        [this](const std::string& program, const std::vector<std::string>& args,
               const std::string& directory) {
            // The starter appends "in:" plus the directory to the recorded arguments, so a test
            // can see which directory was passed; an empty directory shows up as a bare "in:".
            Run r{program, args};
            r.args.push_back("in:" + directory);
            started.push_back(r);
            return true;
        }};

    // Builds a request with only the verb, file and parameters set, leaving every other field at
    // its default.
    ShellOutcome run(const std::string& verb, const std::string& file,
                     const std::string& parameters = "") {
        ShellRequest r;
        r.verb = verb;
        r.file = file;
        r.parameters = parameters;
        return service.execute(r);
    }
};

// Decodes strictly and returns the local path. Tests can then compare against the written path
// without depending on how the service percent-encoded it.
std::string localFileOf(const std::string& encodedUrl) {
    return QUrl::fromEncoded(QByteArray::fromStdString(encodedUrl), QUrl::StrictMode)
        .toLocalFile()
        .toStdString();
}

// Each name is a real file full of shell metacharacters. The service must query the MIME default
// by type alone and must pass the path, intact, inside a URL.
TEST(DesktopShell, HostileFileNamesReachTheOpenerAsOnePath) {
    TestHome home;
    for (const char* name : {"a\";rm -rf x;\".txt", "$(touch pwned).txt", "`touch pwned`.txt",
                             "sp ace & amp.txt", "100%25 #frag?q.txt", "-n.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = home.write(name, "text\n");
        DesktopFixture f;
        EXPECT_EQ(f.run("open", path), ShellOutcome::Opened);
        ASSERT_EQ(f.runs.size(), 1u);
        EXPECT_EQ(f.runs[0].program, "xdg-mime");
        // The query names the type, never the file.
        EXPECT_EQ(f.runs[0].args, (std::vector<std::string>{"query", "default", "text/plain"}));
        ASSERT_EQ(f.opened.size(), 1u);
        EXPECT_EQ(localFileOf(f.opened[0]), path);
    }
    // Had any name reached a shell, a "pwned" file would appear in the test home or in the working
    // directory.
    EXPECT_FALSE(fs::exists(home.path() + "/pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

// A name that is not UTF-8 (caf\xE9) reaches the opener with its own bytes percent-encoded, not
// with a replacement character that names no file.
TEST(DesktopShell, ANameInAnotherEncodingKeepsItsBytesInTheUrl) {
    TestHome home;
    const std::string path = home.write("caf\xE9 #1?.txt", "text\n");
    DesktopFixture f;
    EXPECT_EQ(f.run("open", path), ShellOutcome::Opened);
    ASSERT_EQ(f.opened.size(), 1u);
    // The directory is percent-encoded with '/' kept as is, which builds the expected URL the same
    // way the name's bytes are encoded.
    const std::string dir =
        QByteArray::fromStdString(home.path()).toPercentEncoding("/").toStdString();
    EXPECT_EQ(f.opened[0], "file://" + dir + "/caf%E9%20%231%3F.txt");
    // A strict decode followed by re-encoding gives back the same URL, so the URL is well formed.
    EXPECT_EQ(QUrl::fromEncoded(QByteArray::fromStdString(f.opened[0]), QUrl::StrictMode)
                  .toEncoded()
                  .toStdString(),
              f.opened[0]);
}

TEST(DesktopShell, NoApplicationMissingFilesFoldersAndAddresses) {
    TestHome home;
    const std::string file = home.write("doc.txt", "text\n");
    const std::string folder = home.path() + "/my folder";
    fs::create_directories(folder);

    {  // The MIME defaults name no application: NOASSOC, nothing opened.
        DesktopFixture f;
        // An answer that is only a newline names no application.
        f.mimeAnswer = DesktopShellService::ProcessResult{0, "\n"};
        EXPECT_EQ(f.run("open", file), ShellOutcome::NoAssociation);
        EXPECT_TRUE(f.opened.empty());
    }
    {  // The query cannot be made (no xdg-mime): the file is simply opened.
        DesktopFixture f;
        f.mimeAnswer = std::nullopt;
        // With no answer to the query at all, the file is still opened, here with an empty verb.
        EXPECT_EQ(f.run("", file), ShellOutcome::Opened);
        EXPECT_EQ(f.opened.size(), 1u);
    }
    {  // The desktop could not open it.
        DesktopFixture f;
        f.openerResult = false;
        EXPECT_EQ(f.run("open", file), ShellOutcome::Failed);
    }
    {  // A file that does not exist.
        DesktopFixture f;
        // A missing file fails before any query is made or anything is opened.
        EXPECT_EQ(f.run("open", home.path() + "/missing.txt"), ShellOutcome::Failed);
        EXPECT_TRUE(f.runs.empty());
        EXPECT_TRUE(f.opened.empty());
    }
    {  // Explore takes the folder in double quotes; it asks no MIME question.
        DesktopFixture f;
        EXPECT_EQ(f.run("explore", "\"" + folder + "\""), ShellOutcome::Opened);
        EXPECT_TRUE(f.runs.empty());
        ASSERT_EQ(f.opened.size(), 1u);
        EXPECT_EQ(localFileOf(f.opened[0]), folder);
        EXPECT_EQ(f.run("explore", file), ShellOutcome::Failed);  // not a folder
    }
    {  // A web address stays an address.
        DesktopFixture f;
        // The space in the address is percent-encoded, and the query string is kept unchanged.
        EXPECT_EQ(f.run("open", "https://example.org/a b?x=1"), ShellOutcome::Opened);
        ASSERT_EQ(f.opened.size(), 1u);
        EXPECT_EQ(f.opened[0], "https://example.org/a%20b?x=1");
        EXPECT_TRUE(f.runs.empty());
    }
    {  // A program with parameters: started directly, the parameters as one argument.
        DesktopFixture f;
        // The parameters contain a space, a quote and a semicolon. They must arrive as one single
        // argument, followed only by the starter's "in:" marker for an empty directory.
        EXPECT_EQ(f.run("open", "editor", "/r/a b\";x.csv"), ShellOutcome::Opened);
        ASSERT_EQ(f.started.size(), 1u);
        EXPECT_EQ(f.started[0].program, "editor");
        EXPECT_EQ(f.started[0].args, (std::vector<std::string>{"/r/a b\";x.csv", "in:"}));
    }
    {  // A verb the desktop does not know.
        DesktopFixture f;
        EXPECT_EQ(f.run("print", file), ShellOutcome::Failed);
        EXPECT_TRUE(f.opened.empty());
    }
}

// printf with "%s" echoes its one argument unchanged, so matching output shows the argument went
// straight to the program, not through a shell.
TEST(DesktopShell, RealProcessRunnerPassesArgumentsUnchanged) {
    const std::string hostile = "a\";rm -rf x;\" $(echo no) `echo no` 'q'";
    const auto result = DesktopShellService::runProcess("printf", {"%s", hostile});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->output, hostile);
    EXPECT_FALSE(DesktopShellService::runProcess("/nonexistent/program", {}).has_value());
}

TEST(DesktopShell, RealCallWithoutADesktopOpensNothing) {
    TestHome home;
    const std::string file = home.write("note.txt", "text\n");
    // No GUI application object in this test program: the desktop service cannot open
    // anything and says so instead of crashing.
    const std::string result = basShellExecute(file, 10, "", "", "open", 0);
    // Both outcomes are accepted because whether the query names a default application depends on
    // the machine the test runs on.
    EXPECT_TRUE(result == "" || result == "NOASSOC") << result;
    EXPECT_FALSE(DesktopShellService::openUrl(shellFileUrl(file)));
}

// ---- Special folder --------------------------------------------------------------------------

class EnvOverride {
  public:
    // Saves the variable's current value if it has one, then sets it; a null value unsets it
    // instead.
    EnvOverride(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Restores the saved value, or unsets the variable if it had none. Because overrides in one
    // scope are destroyed in reverse order, they unwind correctly.
    ~EnvOverride() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the override; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// HOME points to the test home and XDG_CONFIG_HOME is unset for the test. Selector 5 gives the
// Documents folder once it exists and home before that; selector 6 gives an empty string.
TEST(SpecialFolder, DocumentsFolderOrHome) {
    TestHome home;
    EnvOverride homeVar("HOME", home.path().c_str());
    EnvOverride config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(basGetSpecialFolder(5), home.path());  // no Documents folder yet
    fs::create_directories(home.path() + "/Documents");
    EXPECT_EQ(basGetSpecialFolder(5), home.path() + "/Documents");
    EXPECT_EQ(basGetSpecialFolder(6), "");
}

// ---- Disk space ------------------------------------------------------------------------------

class FakeDiskSpace final : public DiskSpaceProvider {
  public:
    // Registers itself as the provider on construction and unregisters on destruction, so only
    // code run inside the test sees the fake.
    FakeDiskSpace() { setDiskSpaceProvider(this); }
    ~FakeDiskSpace() override { setDiskSpaceProvider(nullptr); }
    // Records every path it is asked about and reports the fixed sizes along with the ok flag.
    bool query(const std::string& path, int64_t& freeBytes, int64_t& totalBytes) override {
        paths.push_back(path);
        freeBytes = free;
        totalBytes = total;
        return ok;
    }
    std::vector<std::string> paths;
    int64_t free = 0;
    int64_t total = 0;
    bool ok = true;
};

// Free space is 1.25e12 out of 1e13, a fraction of 0.125. That gives FREEPCNT 12.50% and USEDPCNT
// 87.50%, formatted by the system locale. Selectors match in any letter case, and "other" returns
// "1" on success.
TEST(DiskSpace, SelectorsAndVariables) {
    TestHome home;
    FakeDiskSpace disk;
    disk.free = 1'250'000'000'000;  // beyond 32 bits
    disk.total = 10'000'000'000'000;
    const struct {
        const char* selector;
        std::string result;
    } cases[] = {
        {"rootpath", "/ho"},
        {"FreeBytes", formatGrouped(1'250'000'000'000)},
        {"TOTALBYTES", formatGrouped(10'000'000'000'000)},
        {"FREEPCNT", QLocale::system().toString(12.5, 'f', 2).toStdString() + "%"},
        {"usedpcnt", QLocale::system().toString(87.5, 'f', 2).toStdString() + "%"},
        {"other", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(basGetDiskSpace("/home/user/temp", c.selector), c.result) << c.selector;
        // The whole path is measured, not its first characters.
        EXPECT_EQ(disk.paths.back(), "/home/user/temp");
        // Every call sets all five globals, whichever selector was asked for; here the root is the
        // path's first three characters.
        EXPECT_EQ(gDiskRoot, "/ho");
        EXPECT_EQ(gFreeBytes, 1'250'000'000'000);
        EXPECT_EQ(gTotalBytes, 10'000'000'000'000);
        EXPECT_FLOAT_EQ(gFreeFraction, 0.125f);
        EXPECT_FLOAT_EQ(gUsedFraction, 0.875f);
    }
    // A path shorter than three characters is padded with spaces.
    EXPECT_EQ(basGetDiskSpace("/t", "ROOTPATH"), "/t ");     // padded to three characters
    EXPECT_EQ(basGetDiskSpace("/äb/c", "ROOTPATH"), "/äb");  // characters, not bytes

    // A total of zero gives both fractions as zero, with no division performed.
    disk.total = 0;  // a file system that reports no size
    disk.free = 0;
    EXPECT_EQ(basGetDiskSpace("/x", "FREEBYTES"), formatGrouped(0));
    EXPECT_EQ(gUsedFraction, 0.0f);
    EXPECT_EQ(gFreeFraction, 0.0f);

    // When the query fails, the fake's sizes are ignored: the root becomes three spaces, both
    // sizes become zero, and "other" returns "0".
    disk.ok = false;
    disk.free = 5;
    disk.total = 10;
    EXPECT_EQ(basGetDiskSpace("/home/user/temp", "FREEBYTES"), formatGrouped(0));
    EXPECT_EQ(gDiskRoot, "   ");
    EXPECT_EQ(gFreeBytes, 0);
    EXPECT_EQ(gTotalBytes, 0);
    EXPECT_EQ(basGetDiskSpace("/home/user/temp", "other"), "0");
}

TEST(DiskSpace, RealQueryOfTheTempDirectory) {
    TestHome home;
    EXPECT_EQ(basGetDiskSpace(home.path(), "other"), "1");
    EXPECT_GT(gTotalBytes, 0);
    EXPECT_GT(gFreeBytes, 0);
    EXPECT_LE(gFreeBytes, gTotalBytes);
    const int64_t total = gTotalBytes;
    // A directory not made yet is measured on the file system that will hold it.
    EXPECT_EQ(basGetDiskSpace(home.path() + "/not/made/yet", "TOTALBYTES"), formatGrouped(total));
    // An empty path fails.
    EXPECT_EQ(basGetDiskSpace("", "other"), "0");
}

// ---- The plain-text application ---------------------------------------------------------------

TEST(DesktopEntry, CommandFromTheExecLine) {
    // The file name contains a space, a quote and a semicolon, so a case that splits or quotes it
    // wrongly shows up as a mismatch.
    const std::string file = "/r/a b\";x.csv";
    const std::string entry = "/usr/share/applications/ed.desktop";
    // In these cases %f, %F, %u and %U become the file, and a line with no file code gets the file
    // appended. %i becomes --icon plus the Icon value, %c becomes Name and %k the entry's path; %d
    // is dropped and %% becomes %. Terminal=true, or an Exec found only outside [Desktop Entry],
    // gives an empty command.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> command;
    } cases[] = {
        {"file code", "[Desktop Entry]\nName=Ed\nExec=gedit %U\n", {"gedit", file}},
        {"quoted program, spaces around =",
         "[Desktop Entry]\r\nExec = \"/opt/my ed/ed\" -n %f\r\n",
         {"/opt/my ed/ed", "-n", file}},
        {"no file code: the file goes last",
         "[Desktop Entry]\nExec=mousepad\n",
         {"mousepad", file}},
        {"icon, name and entry codes",
         "[Desktop Entry]\nName=Kate\nIcon=kate\nExec=kate %i %c %k %u\n",
         {"kate", "--icon", "kate", "Kate", entry, file}},
        {"embedded and deprecated codes, %%",
         "[Desktop Entry]\nExec=ed --file=%f %d 100%%\n",
         {"ed", "--file=" + file, "100%"}},
        // A file code inside quotes stays text: the file never becomes part of a shell command.
        {"quoted code",
         "[Desktop Entry]\nExec=sh -c \"vi %f; echo \\\"$x\\\"\"\n",
         {"sh", "-c", "vi %f; echo \"$x\"", file}},
        {"escapes of the value",
         "[Desktop Entry]\nExec=\"/opt/a\\\\\\\\b\"\\sed %f\n",
         {"/opt/a\\b", "ed", file}},
        {"other groups and translations",
         "[Desktop Action new]\nExec=other\n[Desktop Entry]\n"
         "Exec[de]=anderer\n# Exec=comment\nExec=ed %F\n",
         {"ed", file}},
        {"no Exec line", "[Desktop Entry]\nName=Ed\n", {}},
        {"a terminal program", "[Desktop Entry]\nExec=vim %F\nTerminal=true\n", {}},
        {"not a terminal program", "[Desktop Entry]\nExec=ed %F\nTerminal=false\n", {"ed", file}},
        {"Exec only elsewhere", "[Other]\nExec=ed\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shellDesktopEntryCommand(c.text, entry, file), c.command);
    }
}

TEST(DesktopEntry, FoundInTheDataDirectoriesInOrder) {
    TestHome home;
    EnvOverride dataHome("XDG_DATA_HOME", (home.path() + "/home").c_str());
    EnvOverride dataDirs("XDG_DATA_DIRS",
                         (home.path() + "/one:relative:" + home.path() + "/two").c_str());
    // The entry is first written only in the second data directory. Each later write adds a copy
    // that comes earlier in the search order: first data directory, then XDG_DATA_HOME.
    const std::string two = home.write("two/applications/ed.desktop", "[Desktop Entry]\nExec=ed\n");
    EXPECT_EQ(shellDesktopEntryPath("ed.desktop"), two);
    const std::string one = home.write("one/applications/ed.desktop", "[Desktop Entry]\nExec=ed\n");
    EXPECT_EQ(shellDesktopEntryPath("ed.desktop"), one);
    const std::string own =
        home.write("home/applications/ed.desktop", "[Desktop Entry]\nExec=ed\n");
    EXPECT_EQ(shellDesktopEntryPath("ed.desktop"), own);
    // The file lies two levels above home/applications, so "../../x.desktop" would reach it if the
    // id were joined to the directory unchecked; it must still return an empty string.
    home.write("x.desktop", "[Desktop Entry]\nExec=x\n");
    for (const char* id : {"", ".", "..", "../../x.desktop", "missing.desktop"})
        EXPECT_EQ(shellDesktopEntryPath(id), "") << id;
}

TEST(DesktopShell, PlainTextStartsTheDesktopsTextApplicationOrNothing) {
    TestHome home;
    EnvOverride dataHome("XDG_DATA_HOME", (home.path() + "/share").c_str());
    EnvOverride dataDirs("XDG_DATA_DIRS", (home.path() + "/none").c_str());
    home.write("share/applications/ed.desktop", "[Desktop Entry]\nExec=my-ed --new %f\n");
    const std::string file = home.write("r.html", "x");
    {
        DesktopFixture f;
        // Only the first line of the answer is used. ed.desktop is found under XDG_DATA_HOME and
        // its Exec line becomes the started command, with %f replaced by the file.
        f.mimeAnswer = DesktopShellService::ProcessResult{0, "ed.desktop\nother.desktop\n"};
        EXPECT_EQ(f.service.openAsPlainText(file), ShellOutcome::Opened);
        ASSERT_EQ(f.runs.size(), 1u);
        EXPECT_EQ(f.runs[0].args, (std::vector<std::string>{"query", "default", "text/plain"}));
        ASSERT_EQ(f.started.size(), 1u);
        EXPECT_EQ(f.started[0].program, "my-ed");
        EXPECT_EQ(f.started[0].args, (std::vector<std::string>{"--new", file, "in:"}));
    }
    // The failing answers are an empty name, an entry that no data directory holds, a non-zero
    // exit status, and a query that could not be run. Each one gives Failed with nothing started
    // or opened.
    for (const auto& answer :
         {std::optional<DesktopShellService::ProcessResult>{{0, "\n"}},
          std::optional<DesktopShellService::ProcessResult>{{0, "gone.desktop"}},
          std::optional<DesktopShellService::ProcessResult>{{1, "ed.desktop"}},
          std::optional<DesktopShellService::ProcessResult>{}}) {
        DesktopFixture f;  // no text application, or none that can be found: nothing starts
        f.mimeAnswer = answer;
        EXPECT_EQ(f.service.openAsPlainText(file), ShellOutcome::Failed);
        EXPECT_TRUE(f.started.empty());
        EXPECT_TRUE(f.opened.empty());
    }
    // A shell service without a text application opens nothing.
    RecordingShell shell;
    EXPECT_EQ(basShellOpenAsPlainText(file), "");
}

}  // namespace
}  // namespace varnick
