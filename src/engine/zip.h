// Listing and extracting the entries of ZIP archives.
//
// During a scan the walk hands every archive to basScanThisZip, which lists it and adds its
// entries to the file table below directory records of kind "z" (one per folder inside the
// archive). When the content of an entry is needed, basExtractZipEntry writes it into the temp
// directory. All archive work goes through the unzip library in platform/unzip.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "common/datetime.h"

namespace varnick {

// Everything the unzip library printed during its last call.
extern std::string gUzMessages;

// The options of the next unzip call; each front end sets those that differ between listing and
// extraction, basRunUnzip hands them to the library.
using UzNameList = std::array<std::string, 100>;
extern int16_t gUzPromptToOverwrite;
extern int16_t gUzList;
extern int16_t gUzHonorDirectories;
extern int16_t gUzOverwrite;
extern int16_t gUzDisplayComment;
extern int16_t gUzSkipPassword;
extern std::string gUzZipFile;
extern std::string gUzExtractDir;
extern UzNameList gUzIncludeNames;
extern UzNameList gUzExcludeNames;
extern int32_t gUzIncludeCount;
extern int32_t gUzExcludeCount;

// Set by the walk while it hands one archive to basScanThisZip: the entries (cleaned paths) of
// that archive that the walk has added already, under whatever path or filter it reached the
// archive. basScanThisZip adds no entry that is in the set and puts every entry it adds into it,
// so an entry is listed once per walk. Null outside the walk.
extern std::unordered_set<std::string>* gZipWalkEntries;

// Lists an archive met by the walk and, while a scan is running, adds its entries below "z"
// records of archiveRecord. Returns the library's result code as text.
std::string basScanThisZip(const std::string& archivePath, int32_t archiveRecord);
// Adds one entry (its cleaned path inside the archive) to the file table.
void basAddZipEntryToDatabase(const std::string& entryPath, int64_t size, DateTime date,
                              int32_t archiveRecord);
// Extracts one entry into the temp directory; the path of the copy, or "" when nothing was
// extracted. Without keepName the copy is a "TMP<n>" file directly in the temp directory; with
// it the entry keeps its own name in a folder of its own below the temp directory.
std::string basExtractZipEntry(const std::string& archivePath, const std::string& folder,
                               const std::string& name, bool keepName);
// Set by every basExtractZipEntry: true when it extracted nothing because the entry does not fit
// in the temp space left (the same entry may be extracted once space has been freed).
extern bool gZipRefusedForSpace;
// Fills gZipTOC with the archive's entries; the library's result code as text.
std::string basZipTOC(const std::string& archivePath);
// Extracts entryPath (escaped in place for the library's name matching) into extractDir;
// the library's result code, 0 = success.
int16_t basZipExtract(const std::string& archivePath, std::string& entryPath,
                      const std::string& extractDir);
// One library call with the options set by the caller.
int16_t basRunUnzip();

// Callbacks handed to the library.
int basUzPrintCallback(const char* buffer, unsigned long size);
int basUzReplaceCallback(const char* fileName);
int basUzPasswordCallback(char* buffer, int size, const char* prompt, const char* entryName);
void basUzMessageCallback(int64_t uncompressedSize, int64_t compressedSize, unsigned ratio,
                          unsigned month, unsigned day, unsigned year, unsigned hour,
                          unsigned minute, char flag, const char* entryName, const char* method,
                          uint32_t crc, char encrypted);
int basUzServiceCallback(const char* entryName, int64_t size);

// Back to the state of a fresh scan: the "temp directory full" message may show again, the
// folder index and the archive kept open by the library are dropped. Called at every scan
// start and by the program's state reset.
void basResetZipState();

}  // namespace varnick
