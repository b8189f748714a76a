// The comparison of one candidate group, primary by primary: each primary with the later files
// of its group that are in no set yet, in position order, until the primary cannot be read.
//
// One loop for every place a group is compared: the comparison pass runs it on the scan's own
// thread for every group (compare.cpp), and a helper runs it ahead for a group of three or four
// large files (read_ahead.cpp), with its reads and counts kept apart for the pass to take. Both
// compare the same pairs in the same order, so the pass can take the helper's results one by
// one exactly where it would have compared.
//
// What differs is the Group:
//   bool beforePrimary(int32_t p, int32_t last): true to go on with primary p (p may be
//       last + 1, the group's end; the pass checks Pause and Abort here); false stops the group.
//   bool byClass(int32_t p): p was compared through its content class (the pass's large
//       groups); its secondaries are then not walked.
//   int32_t nextFree(int32_t pos): the next file after pos in the chain of the primary, in no
//       set; 0 when there is none.
//   bool mayMatch(int32_t p, int32_t s): s is to be compared with p at all (restart point, pair
//       exclusions, the pass's key: name or size).
//   bool matches(int32_t p, int32_t s): the pair matches (the content compared, when it counts).
//   bool unreadable(int32_t p): the primary could not be read: its remaining secondaries go.
//   void matched(int32_t p, int32_t s): s joins p's set.
//   void primaryDone(int32_t p): p has finished as primary (its cache nodes and local copy go).
#pragma once

#include <cstdint>

namespace varnick {

// Compares the group's primaries from p to last; p is where it stands afterwards. False when
// beforePrimary stopped it.
template <class Group>
bool compareGroupPrimaries(Group& g, int32_t& p, int32_t last) {
    for (;; ++p) {
        if (!g.beforePrimary(p, last)) return false;
        if (p > last) return true;
        if (!g.byClass(p)) {
            bool primaryUnreadable = false;
            for (int32_t s = g.nextFree(p); s != 0 && !primaryUnreadable; s = g.nextFree(s)) {
                if (!g.mayMatch(p, s)) continue;
                const bool match = g.matches(p, s);
                primaryUnreadable = g.unreadable(p);
                if (match) g.matched(p, s);
            }
        }
        g.primaryDone(p);
    }
}

}  // namespace varnick
