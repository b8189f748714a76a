// A tree of real files listed in the file table as a scan leaves it, a temp directory, a
// scripted message service and a fake desktop (the desktop shell service with a fake URL
// opener and a fake MIME query), for the delete and open actions of the results window.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/api.h"
#include "common/paths.h"
#include "common/tables.h"
#include "store/log.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"

namespace varnick::test {

// The desktop as the program reaches it, with nothing started: every URL handed to the opener
// is recorded, and the MIME query names an application unless noApplication is set.
class FakeDesktop {
  public:
    FakeDesktop()
        : service_(
              [this](const std::string& program, const std::vector<std::string>& args)
                  -> std::optional<DesktopShellService::ProcessResult> {
                  queries.push_back(program + " " + (args.empty() ? "" : args[0]));
                  return DesktopShellService::ProcessResult{
                      0, noApplication ? "\n" : "org.example.Viewer.desktop\n"};
              },
              [this](const std::string& url) {
                  urls.push_back(url);
                  return true;
              },
              [](const std::string&, const std::vector<std::string>&, const std::string&) {
                  return false;
              }) {
        setShellService(&service_);
    }
    ~FakeDesktop() { setShellService(nullptr); }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    std::vector<std::string> urls;
    std::vector<std::string> queries;
    bool noApplication = false;

  private:
    DesktopShellService service_;
};

// One entry of an archive written by writeZip; encrypted with AES-256 when password is set.
struct ZipItem {
    ZipItem(std::string n, std::string d, std::string pw = {})
        : name(std::move(n)), data(std::move(d)), password(std::move(pw)) {}
    std::string name;
    std::string data;
    std::string password;
};

inline void writeZip(const std::string& path, const std::vector<ZipItem>& items) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr) << err;
    for (const ZipItem& item : items) {
        // libzip reads the data at zip_close: it must live until then (items does).
        zip_source_t* src = zip_source_buffer(za, item.data.data(), item.data.size(), 0);
        const zip_int64_t idx = zip_file_add(za, item.name.c_str(), src, 0);
        ASSERT_GE(idx, 0) << item.name << ": " << zip_strerror(za);
        if (!item.password.empty()) {
            ASSERT_EQ(zip_file_set_encryption(za, static_cast<zip_uint64_t>(idx), ZIP_EM_AES_256,
                                              item.password.c_str()),
                      0);
        }
    }
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// A modification time in the past, to see that a move keeps it.
constexpr time_t kOldTime = 1600000000;

inline time_t modifiedAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : 0;
}

// The message of a delete refused because something else stands in the file's place.
inline std::string deleteRefusal(const std::string& path, const std::string& change) {
    return "Unable to delete file " + path +
           "\r\nReason: it is no longer the file that was scanned (" + change + ")";
}

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Every path below a directory (links not followed), relative to it.
inline std::vector<std::string> pathsBelow(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        out.push_back(std::filesystem::relative(it->path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// Builds a tree below treeRoot and lists its files in the file table as a scan leaves them.
class ResultsTree {
  protected:
    std::string tree() const { return treeRoot; }

    // A directory record of a directory below the tree (made on disk). As in a walk, it is
    // the child of the record of the directory above it when there is one.
    int32_t dir(const std::string& relative) {
        const std::string path = relative.empty() ? tree() : tree() + "/" + relative;
        std::filesystem::create_directories(path);
        const int32_t above = gDirList.find(std::filesystem::path(path).parent_path().string());
        bool found = false;
        return basAddDirToList(path, "D", above > 0 ? above : -1, found);
    }
    // A file of the table in a directory record, written on disk with its content and listed
    // with its size and modification time as a scan lists them.
    int32_t file(int32_t dirNum, const std::string& name, const std::string& content = "data",
                 int32_t ticked = 0, int32_t match = 1) {
        const std::string at = gDirList[dirNum].Path + "/" + name;
        writeFile(at, content);
        const int32_t f =
            basAddFileToList(name, dirNum, static_cast<int64_t>(content.size()), listedTime(at));
        gFileInfo(fiMatchNum, f) = match;
        gFileInfo(fiTicked, f) = ticked;
        return f;
    }
    // An archive below the tree and the records of one folder inside it.
    int32_t archiveFolder(int32_t dirNum, const std::string& archiveName,
                          const std::vector<ZipItem>& items, const std::string& folder) {
        const std::string path = gDirList[dirNum].Path + "/" + archiveName;
        writeZip(path, items);
        bool found = false;
        const int32_t archive = basAddDirToList(path, "Z", dirNum, found);
        if (gNumDirs >= gDirList.ubound()) gDirList.redim(gNumDirs + 16, true);
        gDirList.setPath(++gNumDirs, folder);
        gDirList.setKind(gNumDirs, dkZipFolder);
        gDirList.setParent(gNumDirs, archive);
        return gNumDirs;
    }
    // An archive entry of the table.
    static int32_t entry(int32_t folderNum, const std::string& name, int64_t size,
                         int32_t ticked = 0, int32_t match = 1) {
        const int32_t f =
            basAddFileToList(name, folderNum, size, DateTime::fromCivil({2026, 3, 14, 10, 0, 0}));
        gFileInfo(fiMatchNum, f) = match;
        gFileInfo(fiTicked, f) = ticked;
        return f;
    }

    // A file's modification time as the lists keep it.
    static DateTime listedTime(const std::string& at) {
        struct stat st {};
        return ::lstat(at.c_str(), &st) == 0 ? DateTime::fromUnixLocal(st.st_mtime) : DateTime();
    }
    // Gives file f another modification time on disk and in the table, as a scan would list it.
    static void setModified(int32_t f, time_t when) {
        const std::string at = basGetFilePathFromFilenum(f);
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, at.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        gFileDates[f] = listedTime(at);
    }

    static std::string path(int32_t f) { return basGetFilePathFromFilenum(f); }
    static bool onDisk(const std::string& p) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
    }

    std::string treeRoot;
};

class ResultsFilesFixture : public ::testing::Test, protected ResultsTree {
  protected:
    void SetUp() override {
        gProgramDir = home.path();
        basOpenLog();  // failed extractions are logged, not shown
        gTempDir = home.path() + "/temp";
        std::filesystem::create_directories(gTempDir);
        gTempSpaceMaxKB = 1024 * 1024;
        gTempSpaceUsedKB = 0;
        treeRoot = home.path() + "/tree";
        std::filesystem::create_directories(treeRoot);
    }

    TestHome home;
    ScriptedMessageService messages;
    FakeDesktop desktop;
};

}  // namespace varnick::test
