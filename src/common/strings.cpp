#include "common/strings.h"

#include "common/errors.h"

namespace varnick {

std::string basField(const std::string& text, const std::string& separator, int32_t fieldNumber) {
    std::string result;
    trapErrors("basField", TrapStyle::Other, [&] {
        // The walk moves one character on after a separator, so the later characters of a
        // separator of several characters start the next field.
        int32_t counter = 1;
        for (size_t i = 0; i < text.size() && counter <= fieldNumber; ++i) {
            if (!separator.empty() && text.compare(i, separator.size(), separator) == 0) {
                ++counter;
            } else if (counter == fieldNumber) {
                result += text[i];
            }
        }
    });
    return result;
}

}  // namespace varnick
