// Dates and numbers as the system's locale shows them.
#pragma once

#include <cstdint>
#include <string>

#include "common/datetime.h"

namespace varnick {

// The locale's short date followed by the time with seconds ("general date").
std::string formatGeneralDate(DateTime t);
// The locale's short date alone.
std::string formatShortDate(DateTime t);
// A whole number with the locale's digit grouping ("#,###,###,##0").
std::string formatGrouped(int64_t value);

}  // namespace varnick
