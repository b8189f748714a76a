// Contents for comparison tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnick::test {

// Bytes that differ from block to block, so a block read from the wrong place never passes.
inline std::string pattern(size_t size, uint32_t seed = 1) {
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 12345u;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// text with the byte at offset changed.
inline std::string changedAt(std::string text, size_t offset) {
    text[offset] = static_cast<char>(text[offset] ^ 0x5A);
    return text;
}

}  // namespace varnick::test
