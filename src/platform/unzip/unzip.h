// A small unzip library of our own over libzip: it lists the entries of a ZIP archive and
// extracts single entries, through an option record, a record of application callbacks and one
// call, Wiz_SingleEntryUnzip. The engine's archive module is its only user.
//
// What the library does:
// - Listing (nvflag 1): every selected entry is reported once, in archive order, through the
//   message callback: its path with "/" separators (a "\" in a stored name is read as "/"; a
//   directory entry ends in "/"), its uncompressed size and its date and time to the minute.
//   Nothing is written.
// - Extraction (nvflag 0): each selected file entry is written into the extraction directory
//   under its bare name (the last component of its path; stored folders are never recreated).
//   A file of that name is replaced when noflag is 1; otherwise the replace callback decides
//   (no callback: the entry is skipped). The bytes go to a fresh file that is renamed over the
//   target only when the whole entry was read and checked, so a failed extraction leaves no
//   partial file behind and never follows a symbolic link at the target's name. An entry whose
//   data is longer or shorter than its stored size is a data error: no more than the stored size
//   is ever written.
// - Before an entry is written, the service callback receives its path and stored size; a
//   non-zero answer skips the entry.
// - An encrypted entry asks the password callback; when it gives no password (a non-zero
//   answer) or a wrong one, the entry is skipped and a message containing
//   "incorrect password" is printed.
// - Messages about failures go to the print callback; nothing is printed for work that succeeds.
// - The result is 0 when every selected entry was listed or extracted, otherwise the first
//   non-zero code of UzResult.
//
// Name selection: an include or exclude name selects the entry whose cleaned path (see
// uzCleanEntryName; a directory entry keeps its final "/") equals the name exactly, after
// "\[" and "\]" in the name have been read as "[" and "]". No other wildcard is understood:
// "*" and "?" are ordinary characters. Each include name selects the first entry of that name in
// archive order. No include names select every entry. An entry whose path is unsafe (absolute or
// with a ".." component) is never selected by name.
//
// Fields of DCL that this library does not use: ExtractOnlyNewer, SpaceToUnderscore,
// PromptToOverwrite, fQuiet, ncflag, ntflag, nfflag, nzflag, ndflag (entries always land under
// their bare names), naflag, nZIflag, C_flag, fPrivilege. The sound callback is never called.
//
// The four archives used last stay open between calls while their files are unchanged (same
// device, inode, size and modification time), so that many single-entry extractions from large
// archives do not read their central directories again each time; uzReleaseCachedArchive()
// closes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnick::unzip {

// The options of one call. Flags are 0 or 1.
struct DCL {
    int32_t ExtractOnlyNewer = 0;
    int32_t SpaceToUnderscore = 0;
    int32_t PromptToOverwrite = 0;
    int32_t fQuiet = 0;
    int32_t ncflag = 0;
    int32_t ntflag = 0;
    int32_t nvflag = 0;  // 1 = list, 0 = extract
    int32_t nfflag = 0;
    int32_t nzflag = 0;
    int32_t ndflag = 0;
    int32_t noflag = 0;  // 1 = replace an existing file without asking
    int32_t naflag = 0;
    int32_t nZIflag = 0;
    int32_t C_flag = 0;
    int32_t fPrivilege = 0;
    const char* lpszZipFN = nullptr;       // the archive
    const char* lpszExtractDir = nullptr;  // where extracted entries go
};

// Text for the application; returns 0.
using UzPrintFn = int (*)(const char* buffer, unsigned long size);
using UzSoundFn = void (*)();
// The target exists and noflag is 0: non-zero = replace it, 0 = skip the entry.
using UzReplaceFn = int (*)(const char* fileName);
// An entry needs a password: writes it (NUL-terminated) into buffer and returns 0, or returns
// non-zero to give none.
using UzPasswordFn = int (*)(char* buffer, int size, const char* prompt, const char* entryName);
// One listed entry. ratio is the space saved in percent; year has four digits; flag is 'd'
// for a directory entry and ' ' otherwise; encrypted is 1 for an encrypted entry.
using UzMessageFn = void (*)(int64_t uncompressedSize, int64_t compressedSize, unsigned ratio,
                             unsigned month, unsigned day, unsigned year, unsigned hour,
                             unsigned minute, char flag, const char* entryName, const char* method,
                             uint32_t crc, char encrypted);
// An entry is about to be extracted: 0 = go on, non-zero = skip it.
using UzServiceFn = int (*)(const char* entryName, int64_t size);

struct USERFUNCTION {
    UzPrintFn print = nullptr;
    UzSoundFn sound = nullptr;
    UzReplaceFn replace = nullptr;
    UzPasswordFn password = nullptr;
    UzMessageFn SendApplicationMessage = nullptr;
    UzServiceFn ServCallBk = nullptr;
    // Written by a listing: the totals of the entries listed.
    int64_t TotalSizeComp = 0;
    int64_t TotalSize = 0;
    unsigned CompFactor = 0;
    unsigned NumMembers = 0;
};

// Version information, filled by UzpVersion2.
struct UZPVER {
    uint32_t structlen = 0;  // set by the caller to the size it reserved
    uint32_t flag = 0;
    char betalevel[10] = {};
    char date[20] = {};
    char zlib_version[10] = {};  // the version of libzip underneath
    uint8_t version[4] = {};     // this library's major, minor, patch
    uint8_t reserved[12] = {};
};

enum UzResult : int {
    uzOk = 0,
    uzBadArguments = 1,  // missing archive or extraction directory
    uzNotAnArchive = 2,  // cannot be opened or read as a ZIP archive
    uzNoMatch = 3,       // an include name matched no entry
    uzBadPassword = 4,   // an encrypted entry was skipped
    uzSkipped = 5,       // skipped at the application's request (service or replace callback)
    uzDataError = 6,     // an entry's data could not be read or does not match its header
    uzWriteError = 7,    // the extracted file could not be written
};

// Fills the version record (when structlen covers it). Returns 0, or 1 for a record too small.
int UzpVersion2(UZPVER* version);

// One call: list or extract the selected entries of dcl->lpszZipFN. includeNames and
// excludeNames are arrays of includeCount and excludeCount names (a null pointer also ends a
// list).
int Wiz_SingleEntryUnzip(int includeCount, const char* const* includeNames, int excludeCount,
                         const char* const* excludeNames, const DCL* dcl,
                         USERFUNCTION* userFunctions);

// The path of an entry as it may be used to name files: "\" read as "/", empty and "."
// components dropped, no final "/". No value for a name that is absolute, has a ".."
// component, or has no component left.
std::optional<std::string> uzCleanEntryName(std::string_view raw);

// Closes the archives kept open between calls.
void uzReleaseCachedArchive();

}  // namespace varnick::unzip
