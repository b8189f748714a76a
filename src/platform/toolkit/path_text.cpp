#include "platform/toolkit/path_text.h"

namespace varnick::toolkit {

namespace {

// The first and last of the lone surrogates that carry one byte each.
constexpr char16_t kEscapeFirst = 0xDC80;
constexpr char16_t kEscapeLast = 0xDCFF;

// Length of the valid UTF-8 sequence at bytes[i] and its code point; 0 when there is none
// (a stray continuation byte, an overlong form, an encoded surrogate, a value beyond U+10FFFF
// or a sequence cut short).
size_t decodeOne(std::string_view bytes, size_t i, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() - i < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

QString pathText(std::string_view bytes) {
    // Nearly every path is valid UTF-8: Qt's decoder then gives the same text, and it puts
    // U+FFFD only where the bytes are not valid (or where they spell U+FFFD itself).
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!text.contains(QChar::ReplacementCharacter)) return text;

    text.clear();
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            text += QChar(static_cast<char16_t>(byte));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t length = decodeOne(bytes, i, cp);
        if (length == 0) {
            text += QChar(static_cast<char16_t>(0xDC00 + byte));
            ++i;
        } else {
            if (cp >= 0x10000) {
                text += QChar(QChar::highSurrogate(cp));
                text += QChar(QChar::lowSurrogate(cp));
            } else {
                text += QChar(static_cast<char16_t>(cp));
            }
            i += length;
        }
    }
    return text;
}

std::string pathBytes(const QString& text) {
    const qsizetype n = text.size();
    const QChar* c = text.constData();
    bool surrogates = false;
    for (qsizetype i = 0; i < n && !surrogates; ++i) surrogates = c[i].isSurrogate();
    if (!surrogates) return text.toStdString();

    std::string out;
    out.reserve(static_cast<size_t>(n) * 3);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = c[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && c[i + 1].isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(u, c[i + 1].unicode()));
            ++i;
        } else if (u >= kEscapeFirst && u <= kEscapeLast) {
            out += static_cast<char>(u - 0xDC00);
        } else if (QChar::isSurrogate(u)) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace varnick::toolkit
