// The values that the main window's settings boxes accept, with the messages that refuse a
// typed value, and the default that replaces a value read from a settings file outside them.
//
// The settings reader and the main window's checks both take the ranges from here, so that
// they can never disagree: a value that the window refuses is never used from a file either.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/number_text.h"
#include "common/tables.h"

namespace varnick {

// A whole-number setting: accepted from low to high, both included. A typed text is checked
// as a whole number (rounded half to even); the messages refuse a text that is not a number,
// one below low and one above high.
struct NumberRange {
    const char* key;  // the key of the settings file
    int64_t low;
    int64_t high;
    int64_t defaultValue;
    // The messages of a box; none for a number that no box edits.
    const char* notNumeric = nullptr;
    const char* tooLow = nullptr;
    const char* tooHigh = nullptr;
};

inline constexpr const char* kPercentMessage =
    "Content matching percent must be between 50 and 100";

// Profile settings.
inline constexpr NumberRange kContentMatchingPercentRange{
    "ContentMatchingPercent", 50, 100, 100, kPercentMessage, kPercentMessage, kPercentMessage};
inline constexpr NumberRange kMinimumSizeRange{"MinimumSize",
                                               0,
                                               INT32_MAX,
                                               32,
                                               "Minimum size must be numeric",
                                               "Minimum size must not be less than 0",
                                               "Minimum size must not be greater than 2147483647"};
inline constexpr NumberRange kMaximumSizeRange{"MaximumSize",
                                               1,
                                               INT32_MAX,
                                               2,
                                               "Maximum size must be numeric",
                                               "Maximum size must be greater then 0",
                                               "Maximum size must not be greater than 2147483647"};

// Global settings. The top values 32768 and 100000 are accepted.
inline constexpr NumberRange kNumberOfFileBuffersRange{"NumberOfFileBuffers",
                                                       1,
                                                       100000,
                                                       500,
                                                       "Number of buffers must be numeric",
                                                       "You must have a file buffer > 0",
                                                       "You must have a file buffer <  100000"};
inline constexpr NumberRange kFileBufferSizeRange{"FileBufferSize",
                                                  256,
                                                  32768,
                                                  8192,
                                                  "File buffer size must be numeric",
                                                  "You must have a file buffer >= 256",
                                                  "You must have a file buffer <  32768"};
// Any number that the setting can hold.
inline constexpr NumberRange kTransferMaxDiskSpaceRange{
    "TransferMaxDiskSpace",
    INT32_MIN,
    INT32_MAX,
    50,
    "Maximum disk space size must be numeric",
    "Maximum disk space size must not be less than -2147483648",
    "Maximum disk space size must not be greater than 2147483647"};

// Numbers that no box edits: what the program itself keeps in the profile. Their ranges hold
// every value the program writes; a file holding another one (a hand edit) is read with the
// default, so that no value beyond the variable's width or meaning is ever used.
inline constexpr NumberRange kRunModeRange{"RunMode", rsIdle, rsBuildingList, rsIdle};
inline constexpr NumberRange kRestartPointMatchGroupRange{"RestartPointMatchGroup", 0, INT32_MAX,
                                                          0};
inline constexpr NumberRange kRestartPointPrimaryFileRange{"RestartPointPrimaryFile", 0, INT32_MAX,
                                                           0};
inline constexpr NumberRange kRestartPointSecondaryFileRange{"RestartPointSecondaryFile", 0,
                                                             INT32_MAX, 0};
inline constexpr NumberRange kRestartPointNumDuplicatesRange{"RestartPointNumDuplicates", 0,
                                                             INT32_MAX, 0};
inline constexpr NumberRange kRestartPointRange{"RestartPoint", rpNone, rpSizePass, rpNone};
// Seconds; a continued scan counts its start back by them, which must stay a date.
inline constexpr NumberRange kElapsedTimeRange{"ElapsedTime", 0, INT64_MAX / 2, 0};
// -1: no set given yet, or no count.
inline constexpr NumberRange kMatchNumRange{"MatchNum", -1, INT32_MAX, -1};
inline constexpr NumberRange kNumDuplicatesRange{"NumDuplicates", -1, INT32_MAX, -1};

// A size measure: one of the four codes, which the drop-down lists hold in this order.
inline constexpr const char* kSizeMeasures[4] = {"B", "KB", "MB", "GB"};
inline constexpr const char* kNoSizeMeasureMessage = "Must specify a Size measure";

struct MeasureSetting {
    const char* key;
    const char* defaultValue;
};
inline constexpr MeasureSetting kMinimumSizeMeasureSetting{"MinimumSizeMeasure", "B"};
inline constexpr MeasureSetting kMaximumSizeMeasureSetting{"MaximumSizeMeasure", "GB"};
inline constexpr MeasureSetting kTransferMaxDiskSpaceMeasureSetting{"TransferMaxDiskSpaceMeasure",
                                                                    "MB"};

// The message that refuses a typed value, or nullptr when the value is accepted. isNumber
// false: the text is not a number; otherwise whole is its value as a whole number.
const char* basNumberRefusal(const NumberRange& range, bool isNumber, double whole);

// Whether a number read from a file lies in the range (fractions rounded half to even).
bool basNumberInRange(const NumberRange& range, const NumberText& number);

// The list position of a size measure (exact comparison), -1 for any other text.
int basSizeMeasureIndex(std::string_view measure);

// The range of a number key (every key of type "N" has one), the setting of a measure key;
// nullptr for other keys.
const NumberRange* basNumberRangeOf(std::string_view key);
const MeasureSetting* basMeasureSettingOf(std::string_view key);

}  // namespace varnick
