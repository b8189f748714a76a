/*
 * Checks and looks up numeric settings by key: two tables point to range and measure descriptions
 * kept elsewhere, each searched in order, and a parsed number is checked against a range's
 * inclusive low and high bounds.
 */
#include "store/setting_ranges.h"

#include <cmath>

namespace varnick {

namespace {

// A range is found by basNumberRangeOf only if it is listed here, and the first one with a
// matching key wins.
constexpr const NumberRange* kNumberRanges[] = {
    &kContentMatchingPercentRange,
    &kMinimumSizeRange,
    &kMaximumSizeRange,
    &kNumberOfFileBuffersRange,
    &kFileBufferSizeRange,
    &kTransferMaxDiskSpaceRange,
    &kRunModeRange,
    &kRestartPointMatchGroupRange,
    &kRestartPointPrimaryFileRange,
    &kRestartPointSecondaryFileRange,
    &kRestartPointNumDuplicatesRange,
    &kRestartPointRange,
    &kElapsedTimeRange,
    &kMatchNumRange,
    &kNumDuplicatesRange,
};

constexpr const MeasureSetting* kMeasureSettings[] = {
    &kMinimumSizeMeasureSetting,
    &kMaximumSizeMeasureSetting,
    &kTransferMaxDiskSpaceMeasureSetting,
};

}  // namespace

// Returns the first refusal that applies (not a number, then too low, then too high), or nullptr
// when whole lies within [low, high].
const char* basNumberRefusal(const NumberRange& range, bool isNumber, double whole) {
    if (!isNumber) return range.notNumeric;
    if (whole < static_cast<double>(range.low)) return range.tooLow;
    if (whole > static_cast<double>(range.high)) return range.tooHigh;
    return nullptr;
}

bool basNumberInRange(const NumberRange& range, const NumberText& number) {
    if (number.integral) return number.whole >= range.low && number.whole <= range.high;
    // A real number is rounded before the check, to even on ties under the default rounding mode:
    // with high 10, 10.5 becomes 10 and passes.
    const double whole = std::nearbyint(number.real);
    return whole >= static_cast<double>(range.low) && whole <= static_cast<double>(range.high);
}

int basSizeMeasureIndex(std::string_view measure) {
    // Only the first four entries of kSizeMeasures are compared; -1 means measure equals none of
    // them.
    for (int i = 0; i < 4; ++i)
        if (measure == kSizeMeasures[i]) return i;
    return -1;
}

const NumberRange* basNumberRangeOf(std::string_view key) {
    for (const NumberRange* range : kNumberRanges)
        if (key == range->key) return range;
    return nullptr;
}

const MeasureSetting* basMeasureSettingOf(std::string_view key) {
    for (const MeasureSetting* setting : kMeasureSettings)
        if (key == setting->key) return setting;
    return nullptr;
}

}  // namespace varnick
