#include "common/datetime.h"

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

DateTime DateTime::fromUnixLocal(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return fromCivil(
        {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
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
