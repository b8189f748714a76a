// TEMPORARY while the engine is built in parallel: weak placeholders for operations whose real
// definitions land in other files. Each real definition overrides its placeholder; this file is
// deleted once all of them exist.
#include <string>

#include "common/vbarray.h"
#include "engine/block_cache.h"
#include "engine/compare.h"
#include "engine/content.h"
#include "engine/list_ops.h"
#include "engine/progress.h"
#include "engine/walk.h"
#include "engine/zip.h"
#include "store/lists_files.h"
#include "store/settings.h"
#include "store/temp_files.h"

#define WEAK __attribute__((weak))

namespace varnick {
WEAK int16_t basCompareFileContent(int32_t, int32_t, int32_t&) { return 0; }
WEAK void basSizeBlockCache(int32_t) {}
WEAK void basLLInitializeBuffer(int32_t, int32_t) {}
WEAK int32_t basLLReadData(int32_t, int32_t, std::string&) { return -1; }
WEAK int32_t basLLWriteBuffer(int32_t, int32_t, const std::string&) { return -1; }
WEAK void basLLRemoveFileFromBuffer(int32_t, int32_t& remaining) { --remaining; }
WEAK int16_t basOpenTempFile(std::string&) { return -1; }
WEAK void basDeleteTempFile(const std::string&) {}
}  // namespace varnick
