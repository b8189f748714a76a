// Listing and extracting the entries of ZIP archives.
#pragma once

#include <cstdint>
#include <string>

namespace varnick {

extern std::string gUzMessages;

// Lists an archive met by the walk and adds its entries below "z" records of archiveRecord.
std::string basScanThisZip(const std::string& archivePath, int32_t archiveRecord);
// Extracts one entry into the temp directory; the path of the copy, or "" when nothing was
// extracted.
std::string basExtractZipEntry(const std::string& archivePath, const std::string& folder,
                               const std::string& name, bool keepName);

}  // namespace varnick
