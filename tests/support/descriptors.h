// Counting the descriptors and threads the test process holds.
#pragma once

#include <dirent.h>

namespace varnick::test {

// The number of entries of a directory of /proc, its "." and ".." left out.
inline int procEntries(const char* directory) {
    int n = 0;
    if (DIR* d = ::opendir(directory)) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

// The number of descriptors the process holds open (the listing's own left out).
inline int openDescriptors() {
    return procEntries("/proc/self/fd") - 1;
}

// The number of threads of the process.
inline int processThreads() {
    return procEntries("/proc/self/task");
}

}  // namespace varnick::test
