// ZIP archives: listing an archive into the tables and extracting single entries into the temp
// directory, through the unzip library (platform/unzip).
//
// Entry names come from outside and are never trusted as paths: every name is cleaned (a "\"
// read as "/", empty and "." components dropped); names that are absolute or climb with ".."
// are not scanned, and neither is a second entry of a name already met in the archive, because
// an entry is extracted by its name and the second one could never be read. An extraction
// writes only below the temp directory, into a folder created for it, so it can neither
// overwrite another file nor hand back a file left there by an earlier extraction.
#include "engine/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/command_line.h"
#include "common/errors.h"
#include "common/file_calls.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/progress.h"
#include "engine/walk.h"
#include "platform/unzip/unzip.h"
#include "store/log.h"
#include "store/temp_files.h"

namespace varnick {

std::string gUzMessages;
bool gZipRefusedForSpace = false;
std::unordered_set<std::string>* gZipWalkEntries = nullptr;
int16_t gUzPromptToOverwrite = 0;
int16_t gUzList = 0;
int16_t gUzHonorDirectories = 0;
int16_t gUzOverwrite = 0;
int16_t gUzDisplayComment = 0;
int16_t gUzSkipPassword = 0;
std::string gUzZipFile;
std::string gUzExtractDir;
UzNameList gUzIncludeNames;
UzNameList gUzExcludeNames;
int32_t gUzIncludeCount = 0;
int32_t gUzExcludeCount = 0;

namespace {

constexpr TrapStyle kMain = TrapStyle::ModMain;
constexpr const char* kTempFullMessage =
    "Temp directory Full. File not extracted from Zip or compared";
constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

// The "temp directory full" box has been shown in this scan; later refusals go to the log.
bool gTempFullShown = false;

// The temp space (KB) that the current extraction may take, and whether the service callback
// refused an entry for it.
int64_t gUzSpaceLimitKB = kNoLimit;
bool gUzRefusedForSpace = false;

// Index of the "z" records: (archive record, folder path) -> first record with them. Records
// 1..gZipFoldersIndexed of the directory table are in it; records appended since are taken in
// before each look-up, so adding an archive's entries costs O(1) per entry.
struct FolderKey {
    int32_t parent;
    std::string path;
    bool operator==(const FolderKey&) const = default;
};
struct FolderKeyHash {
    size_t operator()(const FolderKey& k) const {
        return std::hash<std::string>{}(k.path) ^
               (static_cast<size_t>(static_cast<uint32_t>(k.parent)) * 0x9E3779B97F4A7C15ull);
    }
};
std::unordered_map<FolderKey, int32_t, FolderKeyHash> gZipFolders;
int32_t gZipFoldersIndexed = 0;

void forgetZipFolders() {
    gZipFolders.clear();
    gZipFoldersIndexed = 0;
}

// The first "z" record of this folder below archiveRecord, -1 when there is none.
int32_t findZipFolder(int32_t archiveRecord, const std::string& folder) {
    if (gZipFoldersIndexed > gNumDirs) forgetZipFolders();  // the table was emptied or trimmed
    for (int attempt = 0; attempt < 2; ++attempt) {
        while (gZipFoldersIndexed < gNumDirs) {
            const int32_t i = ++gZipFoldersIndexed;
            const DirRecord& r = gDirList[i];
            if (r.Kind == dkZipFolder) gZipFolders.try_emplace(FolderKey{r.Parent, r.Path}, i);
        }
        const auto it = gZipFolders.find(FolderKey{archiveRecord, folder});
        if (it == gZipFolders.end()) return -1;
        const DirRecord& r = gDirList[it->second];
        if (r.Kind == dkZipFolder && r.Parent == archiveRecord && r.Path == folder)
            return it->second;
        forgetZipFolders();  // records were rewritten in place: index the table afresh
    }
    return -1;
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when path names something strictly below the temp directory without climbing out.
bool liesBelowTempDir(const std::string& path) {
    if (gTempDir.empty() || path.size() <= gTempDir.size() + 1 ||
        path.compare(0, gTempDir.size(), gTempDir) != 0 || path[gTempDir.size()] != '/')
        return false;
    size_t start = gTempDir.size() + 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (!basIsPlainName(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

// Removes a folder made for one extraction, with whatever it still holds.
void removeExtractionDir(const std::string& dir) {
    if (!liesBelowTempDir(dir)) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// The refusal of an entry for lack of temp space. During a scan the box comes once, later
// refusals go to the log; an entry asked for to be opened always answers with the box. The
// unattended scan logs every refusal: no box may stop it. When the limit itself lies below one
// allocation unit of the temp directory, no entry can ever be extracted under it: the first
// refusal says so.
void refuseForTempSpace(const std::string& entryPath, const std::string& archivePath,
                        bool keepName) {
    gZipRefusedForSpace = true;
    const bool first = keepName || !gTempFullShown;
    if (!keepName) gTempFullShown = true;
    std::string message = kTempFullMessage;
    const int64_t unit = basTempAllocationUnit();
    if (first && gTempSpaceMaxKB * 1024 < unit)
        message += ". The temp space limit of " + std::to_string(gTempSpaceMaxKB) +
                   " KB is below one allocation unit (" + std::to_string(unit / 1024) +
                   " KB) of the temp directory: no zip file entry can be extracted under it";
    if (first && !gUnattendedScan) {
        basMsgBox(message, vbOKOnly);
    } else {
        basLogMsg(message + ": " + entryPath + " in zip file " + archivePath);
    }
}

// What the library printed, as the reason of one log line: each of its messages ends in a line
// break of its own, which the log line must not repeat; several messages are joined with "; ".
std::string reasonText(const std::string& printed) {
    std::string reason;
    reason.reserve(printed.size());
    size_t start = 0;
    while (start < printed.size()) {
        size_t end = printed.find_first_of("\r\n", start);
        if (end == std::string::npos) end = printed.size();
        if (end > start) {
            if (!reason.empty()) reason += "; ";
            reason.append(printed, start, end - start);
        }
        start = end + 1;
    }
    return reason;
}

// Sets the space limit for the service callback for the length of one extraction.
class SpaceLimit {
  public:
    explicit SpaceLimit(int64_t kb) {
        gUzSpaceLimitKB = kb;
        gUzRefusedForSpace = false;
    }
    ~SpaceLimit() { gUzSpaceLimitKB = kNoLimit; }
    SpaceLimit(const SpaceLimit&) = delete;
    SpaceLimit& operator=(const SpaceLimit&) = delete;
};

void setNameList(UzNameList& list, int32_t& count, const std::string* first) {
    list.fill(std::string());
    count = 0;
    if (first) {
        list[0] = *first;
        count = 1;
    }
}

}  // namespace

// ---- Listing ----------------------------------------------------------------------------------

std::string basScanThisZip(const std::string& archivePath, int32_t archiveRecord) {
    std::string result;
    trapErrors("basScanThisZip", kMain, [&] {
        result = basZipTOC(archivePath);
        if (gRunState == rsIdle || gRunState == rsCompleted || gRunState == rsPaused ||
            gRunState == rsAborted)
            return;
        if (result != "0")
            basLogMsg("Unable to list zip file " + archivePath +
                      ". Reason: " + reasonText(gUzMessages));

        std::unordered_set<std::string> seen;
        seen.reserve(static_cast<size_t>(gZipTOCCount));
        for (int32_t i = 1; i <= gZipTOCCount; ++i) {
            const ZipEntry& entry = gZipTOC[i];
            if (entry.Name.empty() || entry.Name.back() == '/') continue;
            std::optional<std::string> path = unzip::uzCleanEntryName(entry.Name);
            if (!path) {
                basLogMsg("Zip entry " + entry.Name + " in zip file " + archivePath +
                          " not scanned: its name leads outside the archive");
                continue;
            }
            if (!seen.insert(*path).second) {
                basLogMsg("Zip entry " + entry.Name + " in zip file " + archivePath +
                          " not scanned: the archive holds an earlier entry of this name");
                continue;
            }
            if (entry.Size < gMinSizeBytes || entry.Size > gMaxSizeBytes) continue;
            if (!basValidateExtension(basGetFileType(fileNameOf(*path)))) continue;
            if (gZipWalkEntries && !gZipWalkEntries->insert(*path).second) continue;
            basAddZipEntryToDatabase(*path, entry.Size, entry.Date, archiveRecord);
        }
    });
    return result;
}

void basAddZipEntryToDatabase(const std::string& entryPath, int64_t size, DateTime date,
                              int32_t archiveRecord) {
    trapErrors("basAddZipEntryToDatabase", kMain, [&] {
        std::string name;
        std::string folder;
        basGetFilePath(entryPath, name, folder);
        int32_t dir = findZipFolder(archiveRecord, folder);
        if (dir < 0) {
            if (gNumDirs >= gDirList.ubound()) gDirList.redim(gNumDirs + 1024, true);
            dir = gNumDirs + 1;
            gDirList.set(dir, DirRecord{folder, dkZipFolder, archiveRecord, gRunState == rsIdle});
            gNumDirs = dir;
        }
        if (!name.empty()) basAddFileToList(name, dir, size, date);
    });
}

std::string basZipTOC(const std::string& archivePath) {
    std::string result;
    trapErrors("basZipTOC", kMain, [&] {
        gUzMessages.clear();
        gZipTOCCount = 0;
        gUzPromptToOverwrite = 1;
        gUzList = 1;
        gUzHonorDirectories = 1;
        gUzOverwrite = 0;
        gUzDisplayComment = 0;
        setNameList(gUzIncludeNames, gUzIncludeCount, nullptr);
        setNameList(gUzExcludeNames, gUzExcludeCount, nullptr);
        gUzZipFile = archivePath;
        gUzExtractDir.clear();
        gZipTOC.redim(128, false);
        result = std::to_string(basRunUnzip());
    });
    return result;
}

// ---- Extraction -------------------------------------------------------------------------------

std::string basExtractZipEntry(const std::string& archivePath, const std::string& folder,
                               const std::string& name, bool keepName) {
    std::string result;
    trapErrors("basExtractZipEntry", kMain, [&] {
        if (gRunState == rsComparing)
            basUpdateStatusFields("Extracting data from Zip file " + fileNameOf(archivePath), -1,
                                  false);
        gZipRefusedForSpace = false;
        const std::string entryPath = folder.empty() ? name : folder + "/" + name;
        if (gTempSpaceUsedKB > gTempSpaceMaxKB) {
            refuseForTempSpace(entryPath, archivePath, keepName);
            return;
        }
        // The entry path as handed to the library (escaped) once it has been.
        std::string shownPath = entryPath;
        const auto fail = [&](const std::string& reason) {
            basLogMsg("Unable to extract file " + shownPath + " from zip file " + archivePath +
                      ". Reason: " + reason);
        };
        if (!basIsPlainName(name)) {
            fail("the entry's name cannot name a file");
            return;
        }

        // A fresh folder of its own: whatever lies in it afterwards was written by this call.
        std::string dir = gTempDir + "/unzip.XXXXXX";
        if (gTempDir.empty() || !::mkdtemp(dir.data())) {
            fail(gTempDir.empty() ? "no temp directory" : std::strerror(errno));
            return;
        }
        if (!liesBelowTempDir(dir)) {  // made below it; checked before anything is written
            ::rmdir(dir.c_str());
            fail("the extraction folder does not lie below the temp directory");
            return;
        }

        int16_t rc = 0;
        {
            SpaceLimit limit(gTempSpaceMaxKB - gTempSpaceUsedKB);
            rc = basZipExtract(archivePath, shownPath, dir);
        }
        const std::string extracted = dir + "/" + name;
        if (rc != 0) {
            removeExtractionDir(dir);
            if (gUzRefusedForSpace) {
                refuseForTempSpace(entryPath, archivePath, keepName);
            } else {
                fail(reasonText(gUzMessages));
            }
            return;
        }
        ::chmod(extracted.c_str(), S_IRUSR | S_IWUSR);  // an ordinary file of ours
        struct stat st {};
        if (::lstat(extracted.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            removeExtractionDir(dir);
            return;
        }

        if (keepName) {
            result = extracted;
        } else {
            for (;;) {
                const std::string candidate = gTempDir + "/TMP" + std::to_string(gTempFileCounter);
                if (basFileExists(candidate)) {
                    ++gTempFileCounter;
                    continue;
                }
                const int err = renameWithoutReplacing(AT_FDCWD, extracted.c_str(), AT_FDCWD,
                                                       candidate.c_str());
                if (err == EEXIST) {
                    ++gTempFileCounter;
                    continue;
                }
                if (err != 0) {
                    removeExtractionDir(dir);
                    fail(std::strerror(err));
                    return;
                }
                result = candidate;
                break;
            }
            ::rmdir(dir.c_str());
        }
        gTempSpaceUsedKB += basTempSpaceKB(st);
        ++gTempFileCounter;
    });
    return result;
}

int16_t basZipExtract(const std::string& archivePath, std::string& entryPath,
                      const std::string& extractDir) {
    int16_t result = -1;  // a trapped error is a failed extraction
    trapErrors("basZipExtract", kMain, [&] {
        gUzMessages.clear();
        gZipTOCCount = 0;
        gUzPromptToOverwrite = 0;
        gUzList = 0;
        gUzHonorDirectories = 0;
        gUzOverwrite = 1;
        gUzDisplayComment = 0;
        gUzSkipPassword = 1;
        // The library reads names as patterns, in which "[" and "]" must be escaped.
        std::string escaped;
        escaped.reserve(entryPath.size());
        for (const char c : entryPath) {
            if (c == '[' || c == ']') escaped += '\\';
            escaped += c;
        }
        entryPath = escaped;
        setNameList(gUzIncludeNames, gUzIncludeCount, &entryPath);
        setNameList(gUzExcludeNames, gUzExcludeCount, nullptr);
        gUzZipFile = archivePath;
        gUzExtractDir = extractDir;
        gZipTOC.redim(1024, false);
        result = basRunUnzip();
    });
    return result;
}

int16_t basRunUnzip() {
    unzip::DCL dcl;
    dcl.PromptToOverwrite = gUzPromptToOverwrite;
    dcl.nvflag = gUzList;
    dcl.ndflag = gUzHonorDirectories;
    dcl.noflag = gUzOverwrite;
    dcl.nzflag = gUzDisplayComment;
    dcl.lpszZipFN = gUzZipFile.c_str();
    dcl.lpszExtractDir = gUzExtractDir.c_str();

    unzip::USERFUNCTION uf;
    uf.print = &basUzPrintCallback;
    uf.sound = nullptr;
    uf.replace = &basUzReplaceCallback;
    uf.password = &basUzPasswordCallback;
    uf.SendApplicationMessage = &basUzMessageCallback;
    uf.ServCallBk = &basUzServiceCallback;

    unzip::UZPVER version;
    version.structlen = 64;
    std::snprintf(version.betalevel, sizeof version.betalevel, "%9s", "");
    std::snprintf(version.date, sizeof version.date, "%19s", "");
    std::snprintf(version.zlib_version, sizeof version.zlib_version, "%9s", "");
    unzip::UzpVersion2(&version);

    const auto pointers = [](const UzNameList& list, int32_t count) {
        std::vector<const char*> v;
        for (int32_t i = 0; i < count && i < static_cast<int32_t>(list.size()); ++i)
            v.push_back(list[static_cast<size_t>(i)].c_str());
        v.push_back(nullptr);
        return v;
    };
    const std::vector<const char*> include = pointers(gUzIncludeNames, gUzIncludeCount);
    const std::vector<const char*> exclude = pointers(gUzExcludeNames, gUzExcludeCount);
    const int rc = unzip::Wiz_SingleEntryUnzip(static_cast<int>(include.size() - 1), include.data(),
                                               static_cast<int>(exclude.size() - 1), exclude.data(),
                                               &dcl, &uf);
    return static_cast<int16_t>(rc);
}

// ---- Callbacks (they ignore errors) -----------------------------------------------------------

int basUzPrintCallback(const char* buffer, unsigned long size) {
    try {
        std::string text(buffer, ::strnlen(buffer, size));
        if (!text.empty() && text[0] == '\n') text.replace(0, 1, "\r\n");
        gUzMessages += text;
    } catch (...) {
    }
    return 0;
}

// Never reached with the options used (an extraction replaces without asking, a listing
// writes nothing); should it be, nothing is replaced.
int basUzReplaceCallback(const char*) {
    return 0;
}

// No password is ever given: the library skips the encrypted entry.
int basUzPasswordCallback(char*, int, const char*, const char*) {
    return 1;
}

void basUzMessageCallback(int64_t uncompressedSize, int64_t, unsigned, unsigned month, unsigned day,
                          unsigned year, unsigned hour, unsigned minute, char,
                          const char* entryName, const char*, uint32_t, char) {
    try {
        ZipEntry entry;
        entry.Name = entryName ? entryName : "";
        entry.Size = uncompressedSize;
        entry.Date = DateTime::fromCivil({static_cast<int>(year), static_cast<int>(month),
                                          static_cast<int>(day), static_cast<int>(hour),
                                          static_cast<int>(minute), 0});
        if (gZipTOCCount >= gZipTOC.ubound()) gZipTOC.redim(gZipTOC.ubound() + 1024, true);
        gZipTOC[gZipTOCCount + 1] = std::move(entry);
        ++gZipTOCCount;
    } catch (...) {
    }
}

// An entry that would take more than the temp space left is not extracted.
int basUzServiceCallback(const char*, int64_t size) {
    if (gUzSpaceLimitKB != kNoLimit && basTempSpaceKBForLength(size) > gUzSpaceLimitKB) {
        gUzRefusedForSpace = true;
        return 1;
    }
    return 0;
}

void basResetZipState() {
    gTempFullShown = false;
    gUzSpaceLimitKB = kNoLimit;
    gUzRefusedForSpace = false;
    gZipRefusedForSpace = false;
    forgetZipFolders();
    unzip::uzReleaseCachedArchive();
    gUzMessages.clear();
    gUzPromptToOverwrite = gUzList = gUzHonorDirectories = gUzOverwrite = 0;
    gUzDisplayComment = gUzSkipPassword = 0;
    gUzZipFile.clear();
    gUzExtractDir.clear();
    setNameList(gUzIncludeNames, gUzIncludeCount, nullptr);
    setNameList(gUzExcludeNames, gUzExcludeCount, nullptr);
}

}  // namespace varnick
