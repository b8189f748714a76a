/*
 * Recognises decimal number text and turns it into a 64-bit integer or a double, then checks
 * ranges on request. basParseNumber first validates the whole text by hand and only then converts
 * with from_chars, so a NumberText carries both forms when the text is a plain integer.
 */
#include "common/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/errors.h"

namespace varnick {

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

std::string_view basTrimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Accepted: an optional sign, digits, an optional fraction and an optional exponent with at least
// one digit; '5.', '.5' and '-1e3' pass, while '.', 'e5' and '1e' fail. Only spaces and tabs are
// trimmed.
bool basParseNumber(std::string_view text, NumberText& out) {
    text = basTrimBlanks(text);
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    bool plain = true;
    if (i < text.size() && text[i] == '.') {
        plain = false;
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain = false;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < text.size() && isDigit(text[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != text.size()) return false;

    std::string_view body = text;
    // from_chars takes a leading '-' but not '+', so the '+' is dropped here.
    if (body.front() == '+') body.remove_prefix(1);
    const char* first = body.data();
    const char* last = body.data() + body.size();
    if (plain) {
        // Integer text too large for 64 bits fails here and is read again as a double.
        const auto r = std::from_chars(first, last, out.whole);
        if (r.ec == std::errc() && r.ptr == last) {
            out.integral = true;
            out.real = static_cast<double>(out.whole);
            return true;
        }
    }
    const auto r = std::from_chars(first, last, out.real);
    if (r.ec == std::errc::result_out_of_range) {
        out.real = body.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    } else if (r.ec != std::errc() || r.ptr != last) {
        return false;
    }
    out.integral = false;
    return true;
}

int64_t NumberText::toInteger(int64_t low, int64_t high) const {
    if (integral) {
        if (whole < low || whole > high) raise(errOverflow);
        return whole;
    }
    // nearbyint rounds in the current mode, halves to even by default: 2.5 gives 2, 3.5 gives 4.
    // The negated test makes NaN raise Overflow too.
    const double r = std::nearbyint(real);
    if (!(r >= static_cast<double>(low) && r <= static_cast<double>(high))) raise(errOverflow);
    // The upper bound of 64 bits is not exact as a double.
    if (r >= 9223372036854775807.0) raise(errOverflow);
    return static_cast<int64_t>(r);
}

// Takes a whole string of blanks, a signed decimal without exponent and blanks, rounded: ' 12.6 '
// gives 13, '12a' gives no value. A magnitude at or above 2147483647 gives INT32_MIN.
std::optional<int32_t> basFileTypeNumber(const std::string& includeExtensions) {
    const std::string& s = includeExtensions;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    const size_t start = i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    const size_t end = i;
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (digits == 0 || i != n) return std::nullopt;
    const double number =
        std::nearbyint(std::strtod(s.substr(start, end - start).c_str(), nullptr));
    // Far outside any table: no type.
    if (!(std::fabs(number) < static_cast<double>(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(number);
}

}  // namespace varnick
