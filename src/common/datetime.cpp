#include "common/datetime.h"

#include <array>
#include <cstdio>

namespace varnick {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

const int64_t kZeroDateDays = daysFromCivil(1899, 12, 30);

class SystemClock final : public Clock {
  public:
    DateTime now() override { return DateTime::fromUnixLocal(std::time(nullptr)); }
};

SystemClock gSystemClock;
Clock* gClock = &gSystemClock;

}  // namespace

DateTime DateTime::fromCivil(const CivilTime& c) {
    const int64_t days =
        daysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)) -
        kZeroDateDays;
    return DateTime(days * kSecondsPerDay + c.hour * 3600 + c.minute * 60 + c.second);
}

namespace {

// The local time of a moment by the C library, which takes a lock and looks through the zone's
// rules at every call.
int64_t librarySerial(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return DateTime::fromCivil(
               {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec})
        .serial();
}

// What a thread knows of the quarter hours it converted moments of: the difference between the
// local time and the moment (the zone's offset from UTC, plus the zero date), and whether that
// difference holds for the whole quarter.
struct Quarter {
    enum class State : uint8_t { Seen, Whole, Mixed };
    int64_t number = INT64_MIN;
    int64_t offset = 0;
    State state = State::Seen;
};
constexpr int64_t kQuarterSeconds = 900;
constexpr size_t kQuarters = 64;
// Moments far beyond any file's time are left to the library (and the arithmetic stays in range).
constexpr int64_t kFarMoment = int64_t{1} << 50;

thread_local std::array<Quarter, kQuarters> tQuarters;

}  // namespace

// A walk converts the modification times of many files, mostly close together. The zone's offset
// holds over long stretches: once a second moment of a quarter hour is converted, the quarter's
// first and last second are converted too, and when all have one offset, every later moment of
// the quarter is converted by adding it. Zones change their offset on quarter hours, or rarely at
// other seconds, and never twice within one: a quarter whose moments differ is left to the
// library. A moment of a quarter seen once costs one call into the library, as without this.
DateTime DateTime::fromUnixLocal(std::time_t t) {
    const int64_t moment = t;
    if (moment <= -kFarMoment || moment >= kFarMoment) return DateTime(librarySerial(t));
    const int64_t number = floorDiv(moment, kQuarterSeconds);
    Quarter& q = tQuarters[static_cast<size_t>(number) % kQuarters];
    if (q.number == number && q.state == Quarter::State::Whole) return DateTime(moment + q.offset);
    const int64_t serial = librarySerial(t);
    const int64_t offset = serial - moment;
    if (q.number != number) {
        q = {number, offset, Quarter::State::Seen};
    } else if (q.state == Quarter::State::Seen) {
        const int64_t first = number * kQuarterSeconds;
        const int64_t last = first + kQuarterSeconds - 1;
        const bool whole = q.offset == offset && librarySerial(first) - first == offset &&
                           librarySerial(last) - last == offset;
        q.state = whole ? Quarter::State::Whole : Quarter::State::Mixed;
        q.offset = offset;
    }
    return DateTime(serial);
}

void DateTime::forgetLocalOffsets() {
    tQuarters.fill(Quarter{});
}

CivilTime DateTime::civil() const {
    const int64_t s = serialOrZero();
    const int64_t days = floorDiv(s, kSecondsPerDay);
    const int64_t secs = floorMod(s, kSecondsPerDay);
    CivilTime c;
    civilFromDays(days + kZeroDateDays, c.year, c.month, c.day);
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

std::string DateTime::isoText() const {
    const CivilTime c = civil();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return buf;
}

DateTime basNow() {
    return gClock->now();
}

void setClock(Clock* clock) {
    gClock = clock ? clock : &gSystemClock;
}

}  // namespace varnick
