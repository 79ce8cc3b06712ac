#include "common/config/local_time.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// Runs a test body under a time zone and puts the previous one back afterwards.
class ZoneGuard {
  public:
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};

} // namespace

TEST(ParseDateTime, FindsTheLocalMomentInEveryZone) {
    struct Case {
        const char* zone;
        const char* text;
        int expected; // seconds since 1970 (UTC), 0 refused
    };
    const Case cases[] = {
        {"UTC", "15.06.2030 12:00", 1907755200},
        {"Europe/Berlin", "15.06.2030 12:00", 1907748000},    // CEST, 10:00 UTC
        {"Europe/Berlin", "31.03.2030 01:30", 1901147400},    // CET just before the change
        {"Europe/Berlin", "31.03.2030 02:30", 0},             // skipped hour
        {"Europe/Berlin", "31.03.2030 03:00", 1901149200},    // CEST just after it
        {"Europe/Berlin", "27.10.2030 02:30", 1919291400},    // repeated hour: the first
        {"Asia/Kolkata", "15.06.2030 12:00", 1907735400},     // +5:30
        {"America/St_Johns", "15.06.2030 13:00", 1907767800}, // -2:30 in summer
        {"America/St_Johns", "10.03.2030 02:30", 0},          // skipped hour
        {"America/St_Johns", "10.03.2030 03:00", 1899351000},
        {"Pacific/Kiritimati", "01.01.2031 00:30", 1924943400}, // +14, the UTC day before
        {"Pacific/Auckland", "15.06.2030 11:30", 1907710200},   // +12
        {"Pacific/Auckland", "29.09.2030 02:30", 0},            // skipped hour
        {"Pacific/Auckland", "29.09.2030 03:00", 1916834400},   // +13
        {"Pacific/Auckland", "07.04.2030 02:30", 1901712600},   // repeated hour: the first
        {"UTC", "31.04.2030 10:00", 1903860000},                // rolls into 1 May
        {"UTC", "30.02.2032 10:00", 1961748000},                // leap year: 1 March
        {"UTC", "00.05.2030 10:00", 1903773600},                // day 0: 30 April
        {"UTC", "15.06.130 12:00", 1907755200},                 // year counted from 1900
        {"UTC", "19.01.2038 03:14", 2147483640},
        {"UTC", "19.01.2038 03:15", 0}, // beyond a 32-bit int
        {"UTC", "01.01.2039 10:00", 0},
        {"UTC", "01.01.2020 10:00", 0}, // in the past
        {"UTC", "15.06.2030 24:00", 0},
        {"UTC", "15.06.2030 12:60", 0},
        {"UTC", "32.06.2030 12:00", 0},
        {"UTC", "15.13.2030 12:00", 0},
        {"UTC", "15.00.2030 12:00", 0},
        {"UTC", "15.06.2030 -1:30", 0},
        {"UTC", "15.06.2030 12:-5", 0},
        {"UTC", "15.06.2030", 0}, // two dots, no blank
        {"UTC", "15.06.2030 12", 0},
        {"UTC", "15062030 12:00", 0},
        {"UTC", "", 0},
    };
    for (const auto& c : cases) {
        ZoneGuard zone(c.zone);
        EXPECT_EQ(ParseDateTime(c.text), c.expected) << c.zone << " " << c.text;
    }
    EXPECT_EQ(ParseDateTime(nullptr), 0);
}

TEST(ParseDateTime, ReadsOnlyTheFirst49Characters) {
    ZoneGuard zone("UTC");
    // The ':' at index 48 is still read; at index 49 it is cut off.
    EXPECT_EQ(ParseDateTime(("15.06.2030" + std::string(36, ' ') + "12:00").c_str()), 1907755200);
    EXPECT_EQ(ParseDateTime(("15.06.2030" + std::string(37, ' ') + "12:00").c_str()), 0);
}

TEST(MakeTime, RefusesFieldsAndYearsOutOfRange) {
    ZoneGuard zone("UTC");
    EXPECT_EQ(MakeTime(0, 0, 12, 15, 5, 130), 1907755200);
    EXPECT_EQ(MakeTime(75, 0, 12, 15, 5, 130), 1907755275); // seconds carry into the minute
    EXPECT_EQ(MakeTime(7, 14, 3, 19, 0, 138), INT_MAX);
    EXPECT_EQ(MakeTime(8, 14, 3, 19, 0, 138), -1);
    EXPECT_EQ(MakeTime(0, 0, 12, 15, 5, 69), -1);
    EXPECT_EQ(MakeTime(0, 0, 12, 15, 5, 139), -1);
    EXPECT_EQ(MakeTime(0, 0, 12, 1, 0, 70), 43200);
    EXPECT_EQ(MakeTime(0, 0, 0, 1, 0, 70), -1); // the very start of 1970 is not above 0
    EXPECT_EQ(MakeTime(0, 0, 24, 15, 5, 130), 0);
    EXPECT_EQ(MakeTime(0, 60, 12, 15, 5, 130), 0);
    EXPECT_EQ(MakeTime(0, 0, 12, 32, 5, 130), 0);
    EXPECT_EQ(MakeTime(0, 0, 12, 15, 12, 130), 0);
    EXPECT_EQ(MakeTime(0, 0, 12, 15, -1, 130), 0);
    EXPECT_EQ(MakeTime(-1, 0, 12, 15, 5, 130), 0);
}

TEST(MakeTime, LeavesNoMomentBeforeMidnightOf1970InAZoneAheadOfUtc) {
    ZoneGuard zone("Asia/Kolkata");
    EXPECT_EQ(MakeTime(0, 0, 5, 1, 0, 70), -1); // 23:30 UTC the day before
    EXPECT_EQ(MakeTime(0, 0, 6, 1, 0, 70), 1800);
}

TEST(TotalSeconds, CountsLocalFieldsAsIfUtcWithCarries) {
    // Zones without daylight-saving time, so "now" takes no hour off.
    for (const char* name : {"UTC", "Asia/Kolkata"}) {
        ZoneGuard zone(name);
        EXPECT_EQ(TotalSeconds(130, 5, 14, 12, 0, 0), 1907755200) << name;
        EXPECT_EQ(TotalSeconds(130, 5, 14, 0, 0, 43200), 1907755200) << name;
        EXPECT_EQ(TotalSeconds(130, 5, 13, 36, 0, 0), 1907755200) << name;
        EXPECT_EQ(TotalSeconds(129, 17, 14, 12, 0, 0), 1907755200) << name; // month 17
        EXPECT_EQ(TotalSeconds(130, 4, 45, 12, 0, 0), 1907755200) << name;  // 31 May + 14
        EXPECT_EQ(TotalSeconds(132, 1, 28, 10, 0, 0), 1961661600) << name;  // 29 Feb 2032
        EXPECT_EQ(TotalSeconds(69, 5, 14, 12, 0, 0), -1) << name;
        EXPECT_EQ(TotalSeconds(139, 5, 14, 12, 0, 0), -1) << name;
        EXPECT_EQ(TotalSeconds(138, 11, 30, 23, 59, 59), -1) << name; // beyond a 32-bit int
        EXPECT_EQ(TotalSeconds(70, 0, 0, 0, 0, 0), -1) << name;
        EXPECT_EQ(TotalSeconds(130, -1, 14, 12, 0, 0), -1) << name;
    }
}

TEST(ParseTime, GivesTodayAtThatTimeInEveryZone) {
    for (const char* name :
         {"UTC", "Europe/Berlin", "Asia/Kolkata", "Pacific/Kiritimati", "America/St_Johns"}) {
        ZoneGuard zone(name);
        std::time_t before = std::time(nullptr);
        std::time_t when = ParseTime("12:34");
        std::time_t after = std::time(nullptr);
        std::tm shown{}, first{}, last{};
        ASSERT_NE(when, 0) << name;
        localtime_r(&when, &shown);
        localtime_r(&before, &first);
        localtime_r(&after, &last);
        EXPECT_EQ(shown.tm_hour, 12) << name;
        EXPECT_EQ(shown.tm_min, 34) << name;
        EXPECT_EQ(shown.tm_sec, 0) << name;
        // Today, read on either side of the call in case midnight passed in between.
        EXPECT_TRUE(shown.tm_mday == first.tm_mday || shown.tm_mday == last.tm_mday) << name;
    }
}

TEST(ParseTime, RefusesBadTexts) {
    ZoneGuard zone("UTC");
    for (const char* text : {"24:00", "12:60", "1234", "", "-1:00"})
        EXPECT_EQ(ParseTime(text), 0) << text;
    EXPECT_EQ(ParseTime(nullptr), 0);
}
