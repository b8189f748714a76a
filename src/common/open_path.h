// Opening paths longer than the kernel takes whole.
#pragma once

#include <string>

namespace varnick {

// Opens a path of any length with open(2)'s flags. A path the kernel takes whole (below PATH_MAX
// bytes) is opened at once; a longer one piece by piece, each piece (ending at a "/") relative to
// the directory descriptor of the pieces before it. Flags such as O_NOFOLLOW apply to the last
// component only, as with open(2). The descriptor, or -1 with errno set.
int basOpenAnyLength(const std::string& path, int flags);

}  // namespace varnick
