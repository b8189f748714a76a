// Sorting, pruning, grouping and compacting the file table (and the directory table).
// Keys: "NAME", "SIZE", "MATCHNUM", "DIRECTORY". Criteria: "NOMATCH", "PRUNED", "TEMPORARY".
#pragma once

#include <cstdint>
#include <string>

#include "common/vbarray.h"

namespace varnick {

void basPrepareFilesListForCompare(const std::string& key, int16_t mode);
void basSortFilesList(const std::string& key, bool reorder);
void basReorderFilesFromPointerArray();
void basPruneFilesList(const std::string& key);
void basRemoveFilesByCriteria(const std::string& criterion);
// "TEMPORARY" drops the temporary directory records; the kept records, their parents and the
// files' directory numbers are renumbered (a file of a dropped record gets 0, no record).
void basRemoveDirsByCriteria(const std::string& criterion);
// Groups the runs of equal key; with smRegroup also recounts gDuplicateCount: every group adds
// its files beyond the first, not counting the files deleted from the disk (which keep their
// place in the group).
void basSetupMatchGroupInfo(const std::string& key, int16_t mode);

// Stable merge sort of index[first..last] by keys[map(1, index[e])] (insertion sort for short
// ranges); work must have room for last.
void basMergeSortLong(int32_t first, int32_t last, const VbArray<int64_t>& keys,
                      const VbArray<int32_t>& mapRow1, VbArray<int32_t>& index,
                      VbArray<int32_t>& work);
void basInsertionSortLong(int32_t first, int32_t last, const VbArray<int64_t>& keys,
                          const VbArray<int32_t>& mapRow1, VbArray<int32_t>& index);

}  // namespace varnick
