// Date-times as the program keeps them: local civil time in whole seconds, counted from the
// zero date 1899-12-30 00:00:00 (so the date part of a time-only value is the zero date), plus
// an empty value that stands for "no date".
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace varnick {

struct CivilTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

class DateTime {
  public:
    static constexpr int64_t kEmpty = INT64_MIN;
    static constexpr int64_t kSecondsPerDay = 86400;

    constexpr DateTime() = default;
    static constexpr DateTime fromSerial(int64_t seconds) { return DateTime(seconds); }
    static DateTime fromCivil(const CivilTime& c);
    // A file-system time (seconds since the Unix epoch) in the local time zone.
    static DateTime fromUnixLocal(std::time_t t);
    // Makes the calling thread's next conversions ask the C library for the zone's offsets
    // again (fromUnixLocal remembers them): a walk starts with it, so that a change of the
    // system's time zone while the program runs holds from the next scan on.
    static void forgetLocalOffsets();

    bool isEmpty() const { return serial_ == kEmpty; }
    int64_t serial() const { return serial_; }
    CivilTime civil() const;  // the zero date for an empty value
    bool hasZeroDate() const { return !isEmpty() && floorDiv(serial_, kSecondsPerDay) == 0; }
    bool isMidnight() const { return !isEmpty() && floorMod(serial_, kSecondsPerDay) == 0; }

    DateTime plusSeconds(int64_t s) const { return DateTime(isEmpty() ? s : serial_ + s); }
    // Whole seconds from this to later (later - this); empty values count as the zero date.
    int64_t secondsUntil(const DateTime& later) const {
        return later.serialOrZero() - serialOrZero();
    }

    // "yyyy-mm-dd hh:mm:ss", for logs and tests.
    std::string isoText() const;

    friend bool operator==(const DateTime&, const DateTime&) = default;

  private:
    constexpr explicit DateTime(int64_t serial) : serial_(serial) {}
    int64_t serialOrZero() const { return isEmpty() ? 0 : serial_; }
    static int64_t floorDiv(int64_t a, int64_t b) {
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
    }
    static int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }
    int64_t serial_ = kEmpty;
};

// The clock of the program. Tests set the time; everything that asks for "now" goes here.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual DateTime now() = 0;
};

DateTime basNow();
// Installs a clock (not owned); nullptr restores the system clock.
void setClock(Clock* clock);

// A clock that stands still until it is moved, for tests.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(DateTime t) : t_(t) {}
    DateTime now() override { return t_; }
    void set(DateTime t) { t_ = t; }
    void advance(int64_t seconds) { t_ = t_.plusSeconds(seconds); }

  private:
    DateTime t_;
};

}  // namespace varnick
