// Paths between the windows' text and the engine's bytes: every byte string comes back as it
// was, valid UTF-8 reads as the text it spells, and each other byte is one lone surrogate.
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "platform/toolkit/path_text.h"

namespace varnick {
namespace {

using toolkit::pathBytes;
using toolkit::pathText;

// Counts the lone surrogates U+DC80..U+DCFF that stand for single bytes.
int escapedBytes(const QString& text) {
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const bool pairedLow = i > 0 && QChar::isHighSurrogate(text[i - 1].unicode());
        if (u >= 0xDC80 && u <= 0xDCFF && !pairedLow) ++n;
    }
    return n;
}

TEST(PathText, EveryByteStringComesBackAsItWas) {
    const struct {
        std::string bytes;
        int escaped;  // bytes carried as lone surrogates
    } cases[] = {
        {"/home/user/plain", 0},
        {"/m\xC3\xBAsica/caf\xC3\xA9", 0},  // valid UTF-8
        {"/emoji/\xF0\x9F\x98\x80", 0},     // four bytes: a surrogate pair
        {"/replacement/\xEF\xBF\xBD", 0},   // U+FFFD spelt in the name itself
        {"/bom/\xEF\xBB\xBFx", 0},          // U+FEFF kept as a letter
        {"/tmp/caf\xE9", 1},                // Latin-1
        {"/tmp/\xFF\xFE", 2},               // never in UTF-8
        {"/tmp/\xC0\xAF", 2},               // overlong "/"
        {"/tmp/\xED\xA0\x80", 3},           // an encoded surrogate
        {"/tmp/\xF4\x90\x80\x80", 4},       // beyond U+10FFFF
        {"/tmp/\xE2\x82", 2},               // cut short at the end
        {"/tmp/\xE2\x82x", 2},              // cut short before a letter
        {"/tmp/\x80\xC3\xA9", 1},           // stray continuation, then a letter
        {"a\xE9\xF0\x9F\x98\x80\xDC"
         "b\xC3",
         3},  // mixed
        {"", 0},
    };
    for (const auto& c : cases) {
        const QString text = pathText(c.bytes);
        EXPECT_EQ(pathBytes(text), c.bytes) << c.bytes;
        EXPECT_EQ(escapedBytes(text), c.escaped) << c.bytes;
        if (c.escaped == 0) {
            EXPECT_EQ(text, QString::fromUtf8(c.bytes.data(), c.bytes.size()));
        }
    }
    // Every single byte and every pair of bytes.
    for (int a = 1; a < 256; ++a) {
        const std::string one(1, static_cast<char>(a));
        ASSERT_EQ(pathBytes(pathText(one)), one) << a;
        for (int b = 1; b < 256; ++b) {
            const std::string two = one + static_cast<char>(b);
            ASSERT_EQ(pathBytes(pathText(two)), two) << a << " " << b;
        }
    }
}

TEST(PathText, TheEscapeOfAByteIsItsLoneSurrogate) {
    const QString text = pathText("caf\xE9");
    ASSERT_EQ(text.size(), 4);
    EXPECT_EQ(text.left(3), QStringLiteral("caf"));
    EXPECT_EQ(text[3].unicode(), 0xDCE9);
    // Text typed around an escaped byte keeps it.
    EXPECT_EQ(pathBytes(QStringLiteral("/x/") + text + QStringLiteral("/\u00E9")),
              "/x/caf\xE9/\xC3\xA9");
    // A lone surrogate that no path gives cannot be a byte: it becomes U+FFFD.
    EXPECT_EQ(pathBytes(QString(QChar(char16_t{0xD800})) + QStringLiteral("x")), "\xEF\xBF\xBDx");
    EXPECT_EQ(pathBytes(QString(QChar(char16_t{0xDC10}))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace varnick
