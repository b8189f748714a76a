// The block cache: a fixed pool of block-sized nodes shared by the files of one candidate group.
//
// Files of a group are compared with each other many times (every primary against every later
// file), so a block read once from a slow medium is kept here and served again from memory.
// The chains have no index of their own; to keep sequential reads and appends O(1) instead of
// walking a whole chain per block, the module remembers where the last walks of the two files
// being compared ended. Such a cursor is only a shortcut: it is dropped whenever the chain it
// points into can change other than by an append (release, initialization, table reorder).
#include "engine/block_cache.h"

#include <algorithm>

#include "common/errors.h"
#include "common/tables.h"
#include "engine/scan_values.h"

namespace varnick {

VbArray<std::string> gFileBuffers;
VbArray<int32_t> gFileBufferNext;

namespace {

constexpr TrapStyle kMain = TrapStyle::ModMain;

// Block `block` of `file` is held by `node`; valid while the file's head is still `head`.
struct ChainCursor {
    int32_t file = 0;
    int32_t head = -1;
    int32_t block = -1;
    int32_t node = -1;
    uint64_t generation = 0;
};

// A comparison reads two files at a time; one cursor each.
ChainCursor gCursors[2];
int gNextCursor = 0;

int32_t freeHeadSlot() {
    return gFileBufferNext.ubound();
}

const ChainCursor* findCursor(int32_t file, int32_t head) {
    for (const ChainCursor& c : gCursors) {
        if (c.file == file && c.head == head && c.generation == gFileTableGeneration) return &c;
    }
    return nullptr;
}

void rememberCursor(int32_t file, int32_t head, int32_t block, int32_t node) {
    ChainCursor* slot = nullptr;
    for (ChainCursor& c : gCursors) {
        if (c.file == file) slot = &c;
    }
    if (!slot) {
        slot = &gCursors[gNextCursor];
        gNextCursor = (gNextCursor + 1) % 2;
    }
    *slot = ChainCursor{file, head, block, node, gFileTableGeneration};
}

void forgetCursor(int32_t file) {
    for (ChainCursor& c : gCursors) {
        if (c.file == file) c = ChainCursor{};
    }
}

void forgetAllCursors() {
    for (ChainCursor& c : gCursors) c = ChainCursor{};
}

// Walks the file's chain towards block `block` (or its tail when block is -1). Leaves the last
// node reached and its block number; returns false for an empty chain.
bool walkChain(int32_t file, int32_t block, int32_t& node, int32_t& reached) {
    const int32_t head = gFileInfo(fiBufferHead, file);
    if (head == -1) return false;
    node = head;
    reached = 0;
    if (const ChainCursor* c = findCursor(file, head); c && (block < 0 || c->block <= block)) {
        node = c->node;
        reached = c->block;
    }
    while (block < 0 || reached < block) {
        const int32_t next = gFileBufferNext[node];
        if (next == -1) break;
        node = next;
        ++reached;
    }
    rememberCursor(file, head, reached, node);
    return true;
}

// The node holding block `block` of the file's chain, -1 when the chain is shorter.
int32_t findNode(int32_t file, int32_t block) {
    if (block < 0) return -1;
    int32_t node = -1;
    int32_t reached = 0;
    return walkChain(file, block, node, reached) && reached == block ? node : -1;
}

}  // namespace

void basSizeBlockCache(int32_t nodes) {
    trapErrors("basSizeBlockCache", kMain, [&] {
        if (nodes < 0) raise(errInvalidCall);
        gFileBuffers.redim(nodes, false);
        gFileBufferNext.redim(nodes + 1, false);
        forgetAllCursors();
        // Every node starts free, so a pool that is used before its first initialization never
        // hands out node 0.
        for (int32_t k = 1; k < nodes; ++k) gFileBufferNext[k] = k + 1;
        if (nodes > 0) gFileBufferNext[nodes] = -1;
        gFileBufferNext[freeHeadSlot()] = nodes > 0 ? 1 : -1;
    });
}

void basLLInitializeBuffer(int32_t firstFile, int32_t lastFile) {
    trapErrors("basLLInitializeBuffer", kMain, [&] {
        for (int32_t f = firstFile; f <= lastFile; ++f) gFileInfo(fiBufferHead, f) = -1;
        forgetAllCursors();
        const int32_t n = freeHeadSlot() - 1;
        for (int32_t k = 1; k < n; ++k) gFileBufferNext[k] = k + 1;
        if (n > 0) gFileBufferNext[n] = -1;
        gFileBufferNext[freeHeadSlot()] = n > 0 ? 1 : -1;
    });
}

int32_t basLLFindBlock(int32_t file, int32_t block) {
    int32_t result = -1;
    trapErrors("basLLFindBlock", kMain, [&] { result = findNode(file, block); });
    return result;
}

int32_t basLLReadData(int32_t file, int32_t block, std::string& buffer) {
    int32_t result = -1;
    trapErrors("basLLReadData", kMain, [&] {
        const int32_t node = findNode(file, block);
        if (node != -1) buffer.assign(gFileBuffers[node]);
        result = node;
    });
    return result;
}

int32_t basLLWriteBuffer(int32_t file, int32_t block, std::string_view data) {
    int32_t result = -1;
    trapErrors("basLLWriteBuffer", kMain, [&] {
        const int32_t freeHead = gFileBufferNext[freeHeadSlot()];
        int32_t tail = -1;
        int32_t tailBlock = -1;
        const bool hasChain = freeHead != -1 && walkChain(file, -1, tail, tailBlock);
        const int32_t count = hasChain ? tailBlock + 1 : 0;
        if (!basBlockCacheKeeps(count, block, freeHead != -1)) return;

        const int32_t n = freeHead;
        gFileBufferNext[freeHeadSlot()] = gFileBufferNext[n];
        if (hasChain) {
            gFileBufferNext[tail] = n;
        } else {
            gFileInfo(fiBufferHead, file) = n;
        }
        gFileBufferNext[n] = -1;
        // A node's storage is allocated once, a whole block, and reused when the node is handed
        // out again (a file's short last block does not make it smaller).
        std::string& slot = gFileBuffers[n];
        const size_t blockSize = std::max<size_t>(data.size(), std::max(gScanFileBufferSize, 0));
        if (slot.capacity() < blockSize) slot.reserve(blockSize);
        slot.assign(data);
        rememberCursor(file, gFileInfo(fiBufferHead, file), block, n);
        result = n;
    });
    return result;
}

void basLLRemoveFileFromBuffer(int32_t file, int32_t& remaining) {
    trapErrors("basLLRemoveFileFromBuffer", kMain, [&] {
        int32_t node = gFileInfo(fiBufferHead, file);
        gFileInfo(fiBufferHead, file) = -1;
        forgetCursor(file);
        const int32_t headSlot = freeHeadSlot();
        while (node != -1) {
            const int32_t next = gFileBufferNext[node];
            gFileBufferNext[node] = gFileBufferNext[headSlot];
            gFileBufferNext[headSlot] = node;
            node = next;
        }
        --remaining;
    });
}

}  // namespace varnick
