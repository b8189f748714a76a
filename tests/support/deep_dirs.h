// Directory trees deeper than the kernel takes as one path (4096 bytes), made and removed
// relative to directory descriptors.
#pragma once

#include <string>

namespace varnick::test {

// Makes levels nested directories named component below base; returns the deepest one's path
// and leaves an open descriptor of it in fd (the caller closes it).
std::string makeDeepDirs(const std::string& base, const std::string& component, int levels,
                         int& fd);
// Writes a file relative to a directory descriptor.
void writeFileAt(int dirFd, const std::string& name, const std::string& content);
// Removes a directory tree of any depth, relative to descriptors.
void removeDeep(int parent, const char* name);

}  // namespace varnick::test
