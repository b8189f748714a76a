/*
 * Checks how a trapped error becomes message text, and how trapErrors reports a raised error
 * through the message service and stops the guarded code. A ScriptedMessageService made in a test
 * records each box and supplies scripted answers, so the tests read back prompts, styles and
 * titles. Standard exceptions and errno values are checked against the numbers their reasons show,
 * and defaultAnswer, basMsgBox and basInputBox against the scripted answers.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "common/errors.h"
#include "common/message_service.h"
#include "support/scripted_messages.h"

namespace varnick {
namespace {

TEST(ProcedureError, MessageTextOfEachModuleStyle) {
    // The two layouts differ only in spacing: ModMain has two spaces before "Reason:" and one
    // after it, while Other has one before and none after.
    EXPECT_EQ(procedureErrorMessage("basDoScan", TrapStyle::ModMain, "Overflow", 6),
              "Procedure error in 'basDoScan'.  Reason: Overflow(6).");
    EXPECT_EQ(procedureErrorMessage("basField", TrapStyle::Other, "Overflow", 6),
              "Procedure error in 'basField'. Reason:Overflow(6).");
}

TEST(ProcedureError, TrapShowsTheMessageAndAbandonsTheOperation) {
    test::ScriptedMessageService messages;
    bool after = false;
    // trapErrors returns false when the body raised and true when it ran to its end; the raise
    // leaves the lambda before after is set.
    EXPECT_FALSE(trapErrors("basThing", TrapStyle::ModMain, [&] {
        raise(errFileNotFound);
        after = true;
    }));
    EXPECT_FALSE(after);
    // A body that raises nothing shows no box, so only the first call's message is recorded.
    EXPECT_TRUE(trapErrors("basThing", TrapStyle::ModMain, [] {}));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].prompt,
              "Procedure error in 'basThing'.  Reason: File not found(53).");
    EXPECT_EQ(messages.messages()[0].style, vbOKOnly);
    EXPECT_EQ(messages.messages()[0].title, "Varnick");
}

TEST(ProcedureError, StandardExceptionsMapToTheirNumbers) {
    test::ScriptedMessageService messages;
    // bad_alloc maps to 7 and out_of_range to 9, both shown in the Other layout.
    trapErrors("a", TrapStyle::Other, [] { throw std::bad_alloc(); });
    trapErrors("b", TrapStyle::Other, [] { throw std::out_of_range("x"); });
    EXPECT_EQ(messages.prompts()[0], "Procedure error in 'a'. Reason:Out of memory(7).");
    EXPECT_EQ(messages.prompts()[1], "Procedure error in 'b'. Reason:Subscript out of range(9).");
}

TEST(ProcedureError, ErrnoMapsToTheNearestNumber) {
    const struct {
        int err;
        int32_t number;
    } cases[] = {{ENOENT, 53}, {EEXIST, 58}, {ENOSPC, 61},  {EACCES, 70},
                 {EROFS, 70},  {EIO, 57},    {ENOTDIR, 76}, {ELOOP, 75}};
    // The errno value is streamed on failure to name the failing row.
    for (const auto& c : cases) EXPECT_EQ(errorNumberFromErrno(c.err), c.number) << c.err;
}

TEST(MessageService, DefaultAnswersFollowTheDefaultButton) {
    // With no vbDefaultButton flag the first button of the style is the answer; vbDefaultButton2
    // and vbDefaultButton3 pick the second and third, and icon flags do not change the choice.
    EXPECT_EQ(defaultAnswer(vbOKOnly), vbOK);
    EXPECT_EQ(defaultAnswer(vbYesNo), vbYes);
    EXPECT_EQ(defaultAnswer(vbYesNo | vbDefaultButton2), vbNo);
    EXPECT_EQ(defaultAnswer(vbYesNoCancel | vbQuestion | vbDefaultButton3), vbCancel);
    EXPECT_EQ(defaultAnswer(vbOKCancel | vbExclamation), vbOK);
}

TEST(MessageService, ScriptedAnswersComeInOrder) {
    test::ScriptedMessageService messages;
    // One scripted answer and one scripted input are used in order: the first box gets vbNo, later
    // boxes fall back to their default, and the second input box gets empty text.
    messages.answer(vbNo);
    messages.input("typed");
    EXPECT_EQ(basMsgBox("q?", vbYesNo), vbNo);
    EXPECT_EQ(basMsgBox("q2?", vbYesNo), vbYes);
    EXPECT_EQ(basMsgBox("own title", vbOKOnly, "Other"), vbOK);
    EXPECT_EQ(basInputBox("name?"), "typed");
    EXPECT_EQ(basInputBox("again?"), "");
    EXPECT_EQ(messages.messages()[2].title, "Other");
    EXPECT_EQ(messages.inputPrompts().size(), 2u);
}

}  // namespace
}  // namespace varnick
