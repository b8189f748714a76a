#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/datetime.h"

namespace varnick {
namespace {

// Runs body with the process's time zone set to zone (a rule in the form TZ takes, which needs
// no zone files), then puts the zone back.
template <class Body>
void inZone(const char* zone, Body body) {
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    ::setenv("TZ", zone, 1);
    ::tzset();
    body();
    if (saved) {
        ::setenv("TZ", before.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

std::tm library(std::time_t t) {
    std::tm tm{};
    EXPECT_NE(localtime_r(&t, &tm), nullptr) << t;
    return tm;
}

// Local time less the moment, by the library.
int64_t offsetAt(std::time_t t) {
    const std::tm tm = library(t);
    return DateTime::fromCivil(
               {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec})
               .serial() -
           t;
}

// Converts the moments in their order on a thread of their own (which starts knowing nothing of
// earlier conversions) and counts those whose local time is not the library's.
int mismatches(const std::vector<std::time_t>& moments, std::string& first) {
    int wrong = 0;
    std::thread([&] {
        for (const std::time_t t : moments) {
            const CivilTime c = DateTime::fromUnixLocal(t).civil();
            const std::tm tm = library(t);
            if (c.year != tm.tm_year + 1900 || c.month != tm.tm_mon + 1 || c.day != tm.tm_mday ||
                c.hour != tm.tm_hour || c.minute != tm.tm_min || c.second != tm.tm_sec) {
                if (wrong++ == 0) first = std::to_string(t);
            }
        }
    }).join();
    return wrong;
}

// Every moment of a year an hour and a second apart, and every second of the half hour around
// each change of the zone's offset (found to the second), converted in rising, falling and
// shuffled order: each gives the library's local time, whatever was converted before it.
TEST(LocalTime, EveryMomentGetsTheLibrarysLocalTimeAroundEachChangeOfOffset) {
    const struct {
        const char* zone;
        int changes;  // in 2025
    } zones[] = {
        {"UTC0", 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 2},
        {"<+0545>-5:45", 0},
        // Half an hour of summer time, changed at 2:00 local time.
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 2},
        // Offsets and changes at odd seconds.
        {"XST-1:00:30XDT-2:00:30,M3.5.0/2:07:13,M10.5.0/3:00:01", 2},
        {"NST3:30NDT,M3.2.0,M11.1.0", 2},
    };
    const std::time_t yearStart = 1735689600;  // 2025-01-01 00:00:00 UTC
    const std::time_t yearEnd = 1767225600;
    for (const auto& z : zones) {
        inZone(z.zone, [&] {
            std::vector<std::time_t> moments;
            int changes = 0;
            for (std::time_t t = yearStart; t < yearEnd; t += 3601) {
                moments.push_back(t);
                if (offsetAt(t) == offsetAt(t + 3601)) continue;
                ++changes;
                // The first second of the new offset.
                std::time_t lo = t, hi = t + 3601;
                while (hi - lo > 1) {
                    const std::time_t mid = lo + (hi - lo) / 2;
                    (offsetAt(mid) == offsetAt(lo) ? lo : hi) = mid;
                }
                for (std::time_t s = hi - 900; s <= hi + 900; ++s) moments.push_back(s);
            }
            ASSERT_EQ(changes, z.changes) << z.zone;

            std::string first;
            EXPECT_EQ(mismatches(moments, first), 0) << z.zone << " rising, first at " << first;
            std::reverse(moments.begin(), moments.end());
            EXPECT_EQ(mismatches(moments, first), 0) << z.zone << " falling, first at " << first;
            std::shuffle(moments.begin(), moments.end(), std::mt19937(7));
            EXPECT_EQ(mismatches(moments, first), 0) << z.zone << " shuffled, first at " << first;
        });
    }
}

// Moments before 1970 and far from now, each converted twice (the second time from what the
// first left known), give the library's local time.
TEST(LocalTime, MomentsLongBeforeAndAfterNowGetTheLibrarysLocalTime) {
    inZone("CET-1CEST,M3.5.0,M10.5.0/3", [] {
        std::vector<std::time_t> moments;
        for (const std::time_t t :
             {-(std::time_t{1} << 50), -(std::time_t{1} << 40), std::time_t{-2208988800},
              std::time_t{-1}, std::time_t{0}, std::time_t{1}, std::time_t{253402300799},
              (std::time_t{1} << 50) - 1, std::time_t{1} << 50}) {
            moments.insert(moments.end(), {t, t, t + 1, t});
        }
        std::string first;
        EXPECT_EQ(mismatches(moments, first), 0) << "first at " << first;
    });
}

// A thread that converted moments under one zone, and then sees the zone change (as a walk of a
// later scan may), converts them under the new zone once it has forgotten the offsets.
TEST(LocalTime, ForgottenOffsetsFollowAChangeOfZone) {
    std::vector<std::time_t> moments;
    for (std::time_t t = 1750000000; t < 1750000000 + 3 * 3600; t += 7) moments.push_back(t);
    std::thread([&] {
        inZone("CET-1CEST,M3.5.0,M10.5.0/3", [&] {
            for (const std::time_t t : moments) DateTime::fromUnixLocal(t);
        });
        inZone("<+0545>-5:45", [&] {
            DateTime::forgetLocalOffsets();
            int wrong = 0;
            for (const std::time_t t : moments) {
                const std::tm tm = library(t);
                const CivilTime c = DateTime::fromUnixLocal(t).civil();
                wrong += c.hour != tm.tm_hour || c.minute != tm.tm_min || c.day != tm.tm_mday;
            }
            EXPECT_EQ(wrong, 0);
        });
    }).join();
}

}  // namespace
}  // namespace varnick
