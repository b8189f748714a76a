// Deleting every ticked file of the file table after the question, on a real tree, with
// scripted answers.
#include <filesystem>

#include "support/results_files_fixture.h"
#include "ui/results/results_files.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::deleteRefusal;
using test::ResultsFilesFixture;

// ---- Delete all ticked files --------------------------------------------------------------

using DeleteTicked = ResultsFilesFixture;

// The one file gets no tick, so the call stops at the "Nothing selected" notice, asks no question
// and deletes nothing.
TEST_F(DeleteTicked, NothingTickedSaysSo) {
    const int32_t d = dir("a");
    const int32_t f = file(d, "x.txt");
    EXPECT_TRUE(basDeleteTickedFiles().empty());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].prompt, "Nothing selected");
    EXPECT_EQ(messages.messages()[0].style, vbOKOnly);
    EXPECT_TRUE(onDisk(path(f)));
}

TEST_F(DeleteTicked, NoDeletesNothing) {
    const int32_t d = dir("a");
    // The fourth argument is the tick: three of the four files are ticked, which is where the "3"
    // in the question comes from.
    const std::vector<int32_t> files{file(d, "1", "x", 1), file(d, "2", "x", 1),
                                     file(d, "3", "x", 0), file(d, "4", "x", 1)};
    messages.answer(vbNo);
    EXPECT_TRUE(basDeleteTickedFiles().empty());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].prompt, "Delete all 3 selected files?");
    EXPECT_EQ(messages.messages()[0].style, vbYesNo);
    EXPECT_EQ(messages.messages()[0].title, "Delete warning");
    // Answering No leaves every file on disk with its status unchanged, whether it was ticked or
    // not.
    for (const int32_t f : files) {
        EXPECT_TRUE(onDisk(path(f)));
        EXPECT_EQ(gFileInfo(fiStatus, f), fsNormal);
    }
}

// Yes goes through every ticked file; one that cannot be deleted gets its own refusal message
// after the question and does not stop the files after it.
TEST_F(DeleteTicked, YesDeletesEveryTickedFileAndReportsTheOnesThatFail) {
    const int32_t d = dir("a");
    const int32_t first = file(d, "1", "x", 1);
    const int32_t unticked = file(d, "2", "x", 0);
    const int32_t replaced = file(d, "3", "x", 1);
    const int32_t last = file(d, "4", "x", 1);
    // A directory now stands where the ticked file was found by the scan, so the delete of that
    // file is refused.
    fs::remove(path(replaced));
    fs::create_directory(path(replaced));  // put in its place since the scan

    messages.answer(vbYes);
    // Only the numbers of the files actually deleted come back, in table order, so the refused
    // file is missing here.
    EXPECT_EQ(basDeleteTickedFiles(), (std::vector<int32_t>{first, last}));
    EXPECT_EQ(messages.prompts(),
              (std::vector<std::string>{
                  "Delete all 3 selected files?",
                  deleteRefusal(path(replaced), "a directory stands in its place")}));
    EXPECT_FALSE(onDisk(path(first)));
    EXPECT_FALSE(onDisk(path(last)));
    EXPECT_TRUE(onDisk(path(unticked)));
    EXPECT_TRUE(fs::is_directory(path(replaced)));
    // The refused file keeps its normal status and its tick, and it is the only ticked file left,
    // so the deleted files are no longer counted as ticked.
    EXPECT_EQ(gFileInfo(fiStatus, replaced), fsNormal);
    EXPECT_EQ(gFileInfo(fiTicked, replaced), 1);
    EXPECT_EQ(basCountTickedFiles(), 1);
}

}  // namespace
}  // namespace varnick
