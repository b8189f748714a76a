#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tables.h"
#include "engine/block_cache.h"
#include "engine/startup.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"

namespace varnick {
namespace {

// A pool of `nodes` nodes and `files` files with empty chains, as a group's start leaves them.
class BlockCache : public ::testing::Test {
  protected:
    void setUp(int32_t nodes, int32_t files) {
        basRedimFilesArrays(files, false);
        gNumFiles = files;
        basSizeBlockCache(nodes);
        basLLInitializeBuffer(1, files);
    }
    static std::string data(int32_t file, int32_t block) {
        return "file" + std::to_string(file) + "-block" + std::to_string(block);
    }
    // Appends blocks 0..count-1 of a file; the nodes taken.
    static std::vector<int32_t> fill(int32_t file, int32_t count) {
        std::vector<int32_t> nodes;
        for (int32_t b = 0; b < count; ++b)
            nodes.push_back(basLLWriteBuffer(file, b, data(file, b)));
        return nodes;
    }
    // The free list from its head.
    static std::vector<int32_t> freeList() {
        std::vector<int32_t> out;
        for (int32_t n = gFileBufferNext[gFileBufferNext.ubound()]; n != -1; n = gFileBufferNext[n])
            out.push_back(n);
        return out;
    }
    test::TestHome home_;
    test::ScriptedMessageService messages_;
};

TEST_F(BlockCache, SizingMakesEveryNodeFree) {
    ASSERT_TRUE(Main());
    EXPECT_EQ(gFileBuffers.ubound(), 0);
    EXPECT_EQ(gFileBufferNext.ubound(), 1);
    EXPECT_EQ(gFileBufferNext[1], -1);  // an empty pool has no free node

    setUp(4, 1);
    EXPECT_EQ(gFileBuffers.ubound(), 4);
    EXPECT_EQ(gFileBufferNext.ubound(), 5);
    EXPECT_EQ(freeList(), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(BlockCache, ChainHoldsItsBlocksInOrder) {
    setUp(10, 2);
    const std::vector<int32_t> nodes = fill(1, 4);
    EXPECT_EQ(nodes, (std::vector<int32_t>{1, 2, 3, 4}));

    std::string buffer;
    EXPECT_EQ(basLLReadData(1, 2, buffer), nodes[2]);
    EXPECT_EQ(buffer, data(1, 2));
    EXPECT_EQ(basLLFindBlock(1, 0), nodes[0]);
    buffer = "unchanged";
    EXPECT_EQ(basLLReadData(1, 5, buffer), -1);  // beyond the chain: a miss, not an error
    EXPECT_EQ(basLLReadData(1, 4, buffer), -1);
    EXPECT_EQ(basLLReadData(2, 0, buffer), -1);  // empty chain
    EXPECT_EQ(buffer, "unchanged");
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(BlockCache, OnlyTheNextBlockOfAChainIsTaken) {
    setUp(10, 2);
    fill(1, 4);
    EXPECT_EQ(basLLWriteBuffer(1, 6, "x"), -1);
    EXPECT_EQ(basLLWriteBuffer(1, 3, "x"), -1);
    EXPECT_EQ(basLLWriteBuffer(1, 4, data(1, 4)), 5);
    EXPECT_EQ(basLLWriteBuffer(2, 2, "x"), -1);  // an empty chain takes only block 0
    EXPECT_EQ(basLLWriteBuffer(2, 0, data(2, 0)), 6);
    EXPECT_EQ(gFileInfo(fiBufferHead, 2), 6);

    std::string buffer;
    for (int32_t b = 0; b <= 4; ++b) {
        ASSERT_NE(basLLReadData(1, b, buffer), -1);
        EXPECT_EQ(buffer, data(1, b));
    }
}

TEST_F(BlockCache, AFullPoolRefusesFurtherBlocks) {
    setUp(10, 2);
    int taken[3] = {0, 0, 0};
    for (int32_t b = 0; b < 8; ++b) {
        for (int32_t f = 1; f <= 2; ++f) {
            const int32_t node = basLLWriteBuffer(f, b, data(f, b));
            if (node != -1) ++taken[f];
            EXPECT_EQ(node != -1, b < 5) << "file " << f << " block " << b;
        }
    }
    EXPECT_EQ(taken[1], 5);
    EXPECT_EQ(taken[2], 5);
    EXPECT_TRUE(freeList().empty());
    // Later blocks of a full pool stay refused even when they would be next in the chain.
    EXPECT_EQ(basLLWriteBuffer(1, 5, data(1, 5)), -1);
}

TEST_F(BlockCache, ReleasedNodesAreHandedOutLastFirst) {
    setUp(6, 3);
    const std::vector<int32_t> a = fill(1, 3);  // nodes 1, 2, 3
    fill(2, 1);                                 // node 4; 5 and 6 stay free
    int32_t remaining = 3;
    basLLRemoveFileFromBuffer(1, remaining);
    EXPECT_EQ(remaining, 2);
    EXPECT_EQ(gFileInfo(fiBufferHead, 1), -1);
    EXPECT_EQ(freeList(), (std::vector<int32_t>{a[2], a[1], a[0], 5, 6}));
    EXPECT_EQ(basLLWriteBuffer(3, 0, data(3, 0)), a[2]);

    // The released file's chain is gone; a new one is built from scratch and read correctly.
    std::string buffer;
    EXPECT_EQ(basLLReadData(1, 0, buffer), -1);
    EXPECT_EQ(basLLWriteBuffer(1, 0, "again"), a[1]);
    EXPECT_EQ(basLLReadData(1, 0, buffer), a[1]);
    EXPECT_EQ(buffer, "again");
    EXPECT_EQ(basLLReadData(1, 1, buffer), -1);
    EXPECT_EQ(basLLReadData(2, 0, buffer), 4);
    EXPECT_EQ(buffer, data(2, 0));
}

TEST_F(BlockCache, InitializingForANewGroupFreesEveryNode) {
    setUp(5, 4);
    fill(1, 2);
    fill(2, 3);
    basLLInitializeBuffer(3, 4);  // the next group: files 3 and 4
    EXPECT_EQ(freeList(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(gFileInfo(fiBufferHead, 3), -1);
    EXPECT_EQ(gFileInfo(fiBufferHead, 4), -1);
    const std::vector<int32_t> nodes = fill(3, 5);
    EXPECT_EQ(nodes, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    std::string buffer;
    EXPECT_EQ(basLLReadData(3, 4, buffer), 5);
    EXPECT_EQ(buffer, data(3, 4));
}

TEST_F(BlockCache, ChainsMoveWithTheirFilesWhenTheTableIsReordered) {
    setUp(10, 2);
    fill(1, 3);
    fill(2, 2);
    std::string buffer;
    ASSERT_NE(basLLReadData(1, 2, buffer), -1);
    ASSERT_NE(basLLReadData(2, 1, buffer), -1);
    // A sort moves every column of the table, the chain heads included.
    std::swap(gFileInfo(fiBufferHead, 1), gFileInfo(fiBufferHead, 2));
    basFileTableChanged();
    EXPECT_EQ(basLLReadData(1, 1, buffer), 5);
    EXPECT_EQ(buffer, data(2, 1));
    EXPECT_EQ(basLLReadData(1, 2, buffer), -1);
    EXPECT_EQ(basLLWriteBuffer(2, 3, data(1, 3)), 6);
    EXPECT_EQ(basLLReadData(2, 3, buffer), 6);
    EXPECT_EQ(buffer, data(1, 3));
}

TEST_F(BlockCache, LongChainsAreReadAndExtendedBlockByBlock) {
    // Two files filling a large pool alternately, then read back in order: the data of every
    // block is the one written for it.
    constexpr int32_t kBlocks = 20000;
    setUp(2 * kBlocks, 2);
    for (int32_t b = 0; b < kBlocks; ++b) {
        ASSERT_NE(basLLWriteBuffer(1, b, data(1, b)), -1);
        ASSERT_NE(basLLWriteBuffer(2, b, data(2, b)), -1);
    }
    std::string buffer;
    for (int32_t b = 0; b < kBlocks; ++b) {
        ASSERT_NE(basLLReadData(1, b, buffer), -1);
        ASSERT_EQ(buffer, data(1, b));
        ASSERT_NE(basLLReadData(2, b, buffer), -1);
        ASSERT_EQ(buffer, data(2, b));
    }
    // Going back to an earlier block after reading the end: node 15 holds block 7 of file 1.
    EXPECT_EQ(basLLReadData(1, 7, buffer), 15);
    EXPECT_EQ(buffer, data(1, 7));
}

TEST_F(BlockCache, AnUnexpectedErrorIsReportedByTheOperation) {
    setUp(3, 1);
    std::string buffer;
    EXPECT_EQ(basLLReadData(7, 0, buffer), -1);  // no such file
    EXPECT_EQ(basLLWriteBuffer(7, 0, "x"), -1);
    ASSERT_EQ(messages_.prompts().size(), 2u);
    EXPECT_EQ(messages_.prompts()[0],
              "Procedure error in 'basLLReadData'.  Reason: Subscript out of range(9).");
    EXPECT_EQ(messages_.prompts()[1],
              "Procedure error in 'basLLWriteBuffer'.  Reason: Subscript out of range(9).");
}

}  // namespace
}  // namespace varnick
