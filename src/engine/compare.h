// The pairwise comparison passes.
#pragma once

#include <cstdint>
#include <string>

namespace varnick {

// One pass ("NAME" or "SIZE") over all match groups. A stopped pass writes the restart point
// naming itself (rpNamePass / rpSizePass). In a continued scan only the pass named there resumes
// at it; the name pass compares nothing when the size pass had stopped (it had run to its end),
// and a pass not named runs whole. The pass saves the profile at its end (its restart point),
// unless saveProfile is false: the scan's last pass, whose profile the scan's end saves with the
// lists a moment later (saved twice, it cost two more flushes to disk, each a few milliseconds
// on a busy machine).
void basCompareFiles(const std::string& key, bool saveProfile = true);
// True when the profile's directory pairs keep the two files apart.
bool basCompareFilesCheckExclusion(int32_t file1, int32_t file2);

}  // namespace varnick
