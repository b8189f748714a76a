// The results window's directory filters, on the tables alone (no widgets): which directory a
// file belongs to for a filter, taking a directory's files out of the results, and the
// entries that a filter or a pair of directories adds to the profile's directory list.
//
// Paths keep their case, and a directory contains a path when the path is the directory or
// lies below it (basDirContainsPath): /data/Music never takes /data/Music2 with it.
#pragma once

#include <cstdint>
#include <string>

namespace varnick {

// Slots the profile's directory list grows by when an entry finds no free slot.
inline constexpr int32_t kProfileDirsGrowth = 65;

// The directory that file f belongs to for a filter: the directory that holds it, and for an
// entry of an archive, whatever its folder inside the archive, the directory that holds the
// archive. Raises "Subscript out of range" when f or its directory is not in the tables.
std::string basFilterDirOfFile(int32_t f);

// Marks fsPruned every file of the table whose filter directory is dir (subDirs false) or lies
// in dir or below it (subDirs true). Returns the number of files marked.
int32_t basPruneFilesOfDirectory(const std::string& dir, bool subDirs);

// Takes the pruned files out of the file table and regroups what is left: sets left with one
// member disappear, and with the last scan's name or size criteria so do files whose name or
// size is now unique; gDuplicateCount is recounted. The temporary copies recorded for the
// files taken out are deleted (the window's closing no longer sees them).
void basRemovePrunedAndRegroup();

// Counts the files beyond the first of every set (files of one match number): files without a
// match number, pruned files and files deleted from the disk belong to no set.
int32_t basCountDuplicatesByMatch();

// The first free slot of the profile's directory list with count free slots from it on (1
// for an exclusion, 2 for a pair). The list grows by kProfileDirsGrowth slots, entries kept,
// when it has no free slot or no room for the whole run; an entry standing in the way of a
// pair's second slot (a list with a gap) moves up by one, so nothing is overwritten.
int32_t basFreeProfileDirSlots(int32_t count);

// Adds an exclusion ("E") of dir to the profile's directory list (in memory).
void basAddProfileExclusion(const std::string& dir, bool subDirs);

// Adds a pair of directories whose files are never compared with each other: two consecutive
// slots, "1" with dir1 then "2" with dir2, both with subDirs (in memory).
void basAddProfilePair(const std::string& dir1, const std::string& dir2, bool subDirs);

}  // namespace varnick
