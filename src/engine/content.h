// Content comparison: two files of a pair are read block by block and compared byte for byte.
//
// Contract: the result is the share (0..100) of the first file found equal; 100 only when every
// compared block was equal. Files of different lengths never compare equal (an empty file matches
// only an empty one), so a pair of unequal sizes costs no read at all. A file whose length is no
// longer the one the walk recorded, that a symbolic link has replaced, or that cannot be opened
// or read, is marked unreadable.
//
// Why blocks and not hashes: a pair that differs is usually told apart by its first block, and
// a pair that is equal is read exactly once. The tail check (the last block at step 50) finds
// files that share a long beginning, such as media with equal headers, without reading them
// whole. The block size is what is compared and counted; under it the files are read in large
// sequential chunks.
//
// The blocks are read by the block reader (block_reader.h); the steps of the comparison are the
// same on every thread (pair_steps.h). A pair that a helper compared ahead (read_ahead.h) is
// taken from there, with the status lines, counts and log lines the pass owes for it.
#pragma once

#include <cstdint>

#include "engine/block_reader.h"

namespace varnick {

// The share (0..100) of file1 found equal to file2. remaining: the group's files not yet
// finished as primary (the cache and new local copies are used only while it is above 2).
int16_t basCompareFileContent(int32_t file1, int32_t file2, int32_t& remaining);

// Groups up to this many files are compared pair by pair; larger ones through content classes.
inline constexpr int32_t kFewMembers = 4;

// Closes the directory descriptors the comparison keeps for opening files and forgets which
// archive entries' copies may be deleted to make room; called when a comparison pass ends.
void basReleaseDirHandles();

// Back to the state of a fresh program: no handles open, an empty block cache.
void basResetContentState();

}  // namespace varnick
