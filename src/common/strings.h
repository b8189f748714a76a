// Text fields.
#pragma once

#include <cstdint>
#include <string>

namespace varnick {

// Field n (1-based) of a text cut by a separator; empty for an empty field, a field number
// above the number of fields or below 1.
std::string basField(const std::string& text, const std::string& separator, int32_t fieldNumber);

}  // namespace varnick
