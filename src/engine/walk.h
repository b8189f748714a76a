// The directory walk: the profile's include entries into the file and directory tables.
#pragma once

#include <cstdint>
#include <string>

#include "common/vbarray.h"

namespace varnick {

void basBuildDirectoryList();
// Fills list (slots 1..) with the upper-case extensions of an entry's file types: a file-type
// number or a ";" list of patterns.
void basBuildExtensionList(const std::string& fileTypes, VbArray<std::string>& list);
bool basValidateExtension(const std::string& extension);
// Lists one directory into the tables, then walks its sub-directories and archives.
// dirNum -1 = the directory has no record yet.
void basScanThisDirectory(const std::string& path, int32_t dirNum);

}  // namespace varnick
