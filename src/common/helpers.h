// Small helpers shared by the engine and the windows: file types, path splitting, sizes,
// durations, existence tests, path shortening, ceilings, nested directory creation and the
// directory look-up. Paths use "/" as their separator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/datetime.h"

namespace varnick {

// The extension after the last "." of a file name, upper-cased (at most 99 characters); empty
// when there is none or the name ends in ".".
std::string basGetFileType(const std::string& fileName);
// The same for a name that is not empty, with no error handling of its own: safe on any thread.
std::string fileTypeOf(std::string_view fileName);

// Splits a path at its last "/" into directory and name.
void basGetFilePath(const std::string& path, std::string& name, std::string& directory);

// An amount in the unit "B", "KB", "MB" or "GB" (exact case) as bytes; any other unit is bytes.
int64_t basConvertSize(int32_t amount, const std::string& unit);

// A duration as "1d 2h 3m 4s" without leading zero units. With seconds 0 it is measured from
// start to end.
std::string basDateToDuration(DateTime start, DateTime end, int64_t seconds);

// Creates one directory; an existing entry of that name is accepted. Raises the file error.
void basMakeDirectory(const std::string& path);

// True for a name that can be used as one component of a path: not empty, not "." or "..",
// without "/" or NUL.
bool basIsPlainName(const std::string& name);

// True for a directory that the process may enter.
bool basDirExists(const std::string& path);

// The number of cores this process may run on (its CPU affinity), at least 1.
int basUsableCores();
// True for a path that names its place from "/", whatever the working directory. Directory
// entries and the temp path must be such paths.
inline bool basIsAbsolutePath(std::string_view path) {
    return !path.empty() && path.front() == '/';
}
// True for an existing entry that is not a directory, hidden and read-only files included.
bool basFileExists(const std::string& path);

// Measures the width of a text in the unit of the target's width.
using TextMeasure = std::function<double(const std::string&)>;

// directory + "/" + name (or the directory alone), shortened with "..." in the middle until it
// fits targetWidth as measured; the first and last components always stay.
std::string basBuildFullFilePath(double targetWidth, const std::string& directory,
                                 const std::string& name, const TextMeasure& measure);

// The ceiling of a value as a 16-bit integer (Overflow outside its range).
int16_t basRoundUp(float value);

// Creates base/relative level by level. With addToTable every created level is recorded in the
// directory table below its parent (the record of the level above when the table has one, else
// parent) and the last new record is left in newRecord. A level that exists as a directory is
// accepted. Returns true when a level could not be created, with the level and the system's
// reason in reason when one is given. A relative path that would leave the base is refused
// (true).
bool basCreateDirectories(const std::string& base, const std::string& relative, bool addToTable,
                          int32_t parent, int32_t& newRecord, std::string* reason = nullptr);

// True when path is dir itself or lies below it: path equals dir or continues it after a "/".
// "/" contains every path; a "/" at the end of dir does not count ("/data/" is "/data"); an
// empty dir contains nothing. Exact, case-sensitive comparison.
bool basDirContainsPath(const std::string& dir, const std::string& path);

// A directory path without the "/" at its end ("/" itself stays "/").
std::string basTrimDirPath(std::string dir);

// A directory path as it is stored: absolute (a relative path is taken from the current
// directory), without empty or "." components and without a "/" at its end. ".." components
// stay, since a link before them decides where they lead. An empty path stays empty.
std::string basAbsoluteDirPath(const std::string& path);

// Index of the directory record with exactly this path, -1 when there is none.
int32_t basFindDirInList(const std::string& path);

}  // namespace varnick
