// Read-ahead for the comparison pass: helper threads (helper_pool.h) work, in position order,
// on the groups from the one in hand on, while the pass compares.
//
// What they do: a group of two is compared whole, as the pass would compare the pair; of a
// larger group the files of at most 64 KiB are read whole into memory (and closed); a later
// group of three or four files too large to be read whole is compared whole, by the pass's own
// loop (group_comparison.h) with an account of the block cache that serves what the pass's cache
// would serve. A group of 16 files or more is taken only when all its files are read so (and
// fit: kReadAheadBytes); else the read-ahead stops before it, since such a group hands out its
// own reading.
//
// What the pass takes: a pair's or a group's comparisons one by one, exactly where it would
// compare them, with their counts and log lines; their status lines are shown as the helper
// reaches their steps while the pass waits, as the pass shows them while it compares. Every read
// it makes of a file read ahead is served from those bytes, counted as the read it stands for.
// Work no helper has begun when the pass comes to it is taken back and done by the pass its own
// way; work not taken is dropped, uncounted.
//
// The size pass calls basReadAheadFrom as it begins a group; basEndReadAhead drops what was not
// taken (before the helpers do other work, and at the end of the pass).
#pragma once

#include <cstdint>

namespace varnick {

// A large group is read ahead whole when it fits among the 128 files a read-ahead holds, or,
// beyond that, while the files read ahead (at most 8,192) take at most this many bytes: its
// class reads and the byte comparisons of its classes are then served from memory instead of
// being read twice, the second time on the scan's thread alone (100,000 files of 16 - 200 bytes
// in groups of 540: the scan's thread opened 10,000 files for the comparisons of their classes
// while the helpers waited). A larger group hands out its own reading.
inline constexpr int64_t kReadAheadBytes = int64_t{4} << 20;

void basReadAheadFrom(int32_t group);
void basEndReadAhead();
// Ends it and lets go of the slots kept for the next read-ahead (up to 8,192 files' worth):
// the comparison pass ends.
void basReleaseReadAhead();

// The pass, beginning a group at its first primary with no pair excluded, calls
// basUseGroupAhead(first): when a helper compares that group ahead, the pass then takes its
// comparisons (basTakeComparedAhead) in order. False (and the pass compares the group itself)
// when the group is not compared ahead; 0 ends the use of the last group.
bool basUseGroupAhead(int32_t first);

// The comparison of file1 with file2 when a helper made it ahead (the next one of the group in
// use, or a group of two): its share, the step it stopped at, the file it could not read (0:
// none), its counts and log lines made the pass's own, its status lines shown. False when it was
// not compared ahead: the pass compares the pair itself.
bool basTakeComparedAhead(int32_t file1, int32_t file2, int16_t& share, int64_t& step,
                          int32_t& unreadable);

// True when file is read ahead (or being read): the pass's reads of it are served from memory.
bool basReadAheadHolds(int32_t file);

}  // namespace varnick
