// The block cache shared by the files of one candidate group.
#pragma once

#include <cstdint>
#include <string>

#include "common/vbarray.h"

namespace varnick {

extern VbArray<std::string> gFileBuffers;  // node data 0..N
extern VbArray<int32_t> gFileBufferNext;   // links 0..N+1; N+1 = head of the free list

// Sizes the pool for nodes nodes (gFileBuffers 0..N, gFileBufferNext 0..N+1).
void basSizeBlockCache(int32_t nodes);
void basLLInitializeBuffer(int32_t firstFile, int32_t lastFile);
int32_t basLLReadData(int32_t file, int32_t block, std::string& buffer);
int32_t basLLWriteBuffer(int32_t file, int32_t block, const std::string& data);
void basLLRemoveFileFromBuffer(int32_t file, int32_t& remaining);

}  // namespace varnick
