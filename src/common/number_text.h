// Numbers written as text, read the way settings files and the settings boxes take them:
// blanks around it, a sign, digits with an optional fraction and exponent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnick {

struct NumberText {
    bool integral = true;  // whole digits only, within 64 bits: in whole
    int64_t whole = 0;
    double real = 0;  // the value in every case

    // As an integer of [low, high], fractions rounded half to even; raises Overflow outside it.
    int64_t toInteger(int64_t low, int64_t high) const;
};

// The text without the blanks and tabs around it.
std::string_view basTrimBlanks(std::string_view text);

// False when the text is not a number. Blanks and tabs around it are ignored.
bool basParseNumber(std::string_view text, NumberText& out);

// The file-type number that a directory entry's file types name: blanks around it, a sign,
// digits with a decimal part, rounded half to even; none when the text is not such a number
// (a list of patterns); INT32_MIN when it lies far outside any table.
std::optional<int32_t> basFileTypeNumber(const std::string& includeExtensions);

}  // namespace varnick
