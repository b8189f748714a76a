// The block cache shared by the files of one candidate group.
//
// A fixed pool of N nodes, each holding one block. The blocks of a file form a singly linked
// chain (block 0, 1, 2, ... without gaps) starting at gFileInfo(fiBufferHead, file); the free
// nodes form the free list. Nodes are handed out in the order blocks are read, never evicted,
// and come back when a file has finished as primary or the pool is initialized for a new group.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/vbarray.h"

namespace varnick {

extern VbArray<std::string> gFileBuffers;  // node data 0..N
extern VbArray<int32_t> gFileBufferNext;   // links 0..N+1; N+1 = head of the free list

// Sizes the pool for nodes nodes (gFileBuffers 0..N, gFileBufferNext 0..N+1), every node free.
void basSizeBlockCache(int32_t nodes);
// Makes every node free and empties the chains of the files firstFile..lastFile.
void basLLInitializeBuffer(int32_t firstFile, int32_t lastFile);
// Copies block `block` of the file's chain into buffer; the node, or -1 when the chain does not
// hold the block.
int32_t basLLReadData(int32_t file, int32_t block, std::string& buffer);
// The node holding block `block` of the file's chain, -1 when the chain does not hold it. The
// block's bytes are gFileBuffers[node]; nothing is copied.
int32_t basLLFindBlock(int32_t file, int32_t block);
// The cache's one rule for keeping a block: it is kept when it is the next block of its file's
// chain (chainLength blocks so far) and a node is free. Nothing is ever evicted. The cache below
// and a helper's account of it (read_ahead.cpp) both keep blocks by this rule.
inline bool basBlockCacheKeeps(int32_t chainLength, int32_t block, bool nodeFree) {
    return nodeFree && block == chainLength;
}

// Appends data as block `block` of the file's chain; the node taken, or -1 when the pool is
// empty or the block is not the next one of the chain.
int32_t basLLWriteBuffer(int32_t file, int32_t block, std::string_view data);
// Returns the file's nodes to the free list and lowers remaining by 1.
void basLLRemoveFileFromBuffer(int32_t file, int32_t& remaining);

}  // namespace varnick
