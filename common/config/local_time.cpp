/*
 * Turns calendar fields and typed date texts into seconds since 1970. NaiveSeconds carries the
 * fields over and counts them as if local time were UTC; TotalSeconds merely takes the present
 * daylight-saving hour off that count, while MakeTime reads the carried fields back and has
 * LocalMoment find the real moment with that clock reading. The two parsers split their text and
 * go through MakeTime, folding its -1 into 0. The results depend on the process's time zone and,
 * except in MakeTime, on the current time.
 */
#include "common/config/local_time.h"

#include "common/number_text.h"

#include <climits>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>

namespace {

constexpr int MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int DAYS_BEFORE_MONTH[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int FIRST_YEAR = 70; // 1970
constexpr int LAST_YEAR = 138; // 2038
constexpr int DAYS_TO_1970 = 25550;
constexpr std::size_t DATE_TEXT_LIMIT = 49;

// Every year of 1970-2038 divisible by 4 is a leap year, 2000 included.
bool LeapYear(long long year) {
    return year % 4 == 0;
}

long long MonthLength(long long year, long long month) {
    return MONTH_DAYS[month] + (month == 1 && LeapYear(year) ? 1 : 0);
}

// Seconds of the date and time counted as if local time were UTC, with every carry.
std::optional<long long> NaiveSeconds(long long year, long long month, long long day,
                                      long long hour, long long minute, long long second) {
    // The year is tested before any carry, and a negative month has to go here because month
    // indexes the tables below.
    if (year < FIRST_YEAR || year > LAST_YEAR || month < 0) return std::nullopt;
    minute += second / 60;
    hour += minute / 60;
    day += hour / 24;
    year += month / 12;
    month %= 12;
    // Day counts from 0, so 31 April arrives as day 30 of month 3; 30 >= 30 moves it to day 0 of
    // month 4, 1 May.
    while (day >= MonthLength(year, month)) {
        day -= MonthLength(year, month);
        if (++month == 12) {
            month = 0;
            ++year;
        }
    }
    // The leap-day term already counts the current year's own, so January and February of a leap
    // year give it back below. 1 January 1972: 26280 + 1 + 0 + 0 - 25550 = 731, less 1 is 730, two
    // years of 365 days.
    long long days = year * 365 + (year - 68) / 4 + DAYS_BEFORE_MONTH[month] + day - DAYS_TO_1970;
    if (LeapYear(year) && month < 2) --days;
    return days * 86400 + (hour % 24) * 3600 + (minute % 60) * 60 + second % 60;
}

bool FitsResult(long long seconds) {
    return seconds > 0 && seconds <= INT_MAX;
}

bool DaylightSavingNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    return localtime_r(&now, &local) && local.tm_isdst > 0;
}

// Leaves tm_isdst out: the wanted time comes from gmtime_r, which sets it to 0, while the local
// reading may carry 1.
bool SameClock(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
           a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The earliest moment whose local time is wanted; nothing when the clock skips it. mktime is
// asked with every daylight-saving hint and each answer checked, because for a skipped time
// it answers a shifted one and for a repeated time only one of the two.
std::optional<std::time_t> LocalMoment(const std::tm& wanted) {
    std::optional<std::time_t> first;
    for (int hint : {-1, 0, 1}) {
        // mktime rewrites its argument, so each hint needs a fresh copy.
        std::tm guess = wanted;
        guess.tm_isdst = hint;
        std::time_t moment = std::mktime(&guess);
        std::tm shown{};
        if (!localtime_r(&moment, &shown) || !SameClock(shown, wanted)) continue;
        if (!first || moment < *first) first = moment;
    }
    return first;
}

} // namespace

int TotalSeconds(int year, int month, int day, int hour, int minute, int second) {
    auto naive = NaiveSeconds(year, month, day, hour, minute, second);
    if (!naive) return -1;
    long long seconds = *naive - (DaylightSavingNow() ? 3600 : 0);
    return FitsResult(seconds) ? static_cast<int>(seconds) : -1;
}

int MakeTime(int second, int minute, int hour, int day, int month, int year) {
    // These limits apply before the carry, so only the seconds may run over: 90 seconds become one
    // minute and 30 seconds.
    if (hour >= 24 || minute >= 60 || day >= 32 || month >= 12) return 0;
    if (second < 0 || minute < 0 || hour < 0 || day < 0 || month < 0) return 0;
    auto naive = NaiveSeconds(year, month, day - 1, hour, minute, second);
    if (!naive) return -1;
    // The carried fields, read back through UTC, are the local clock reading wanted.
    std::time_t carried = static_cast<std::time_t>(*naive);
    std::tm wanted{};
    if (!gmtime_r(&carried, &wanted)) return -1;
    auto moment = LocalMoment(wanted);
    if (!moment) return 0;
    return FitsResult(*moment) ? static_cast<int>(*moment) : -1;
}

int ParseDateTime(const char* text) {
    if (!text) return 0;
    std::string copy(text, strnlen(text, DATE_TEXT_LIMIT));
    const char* start = copy.c_str();
    const char* dot1 = std::strchr(start, '.');
    const char* dot2 = dot1 ? std::strchr(dot1 + 1, '.') : nullptr;
    const char* blank = dot2 ? std::strchr(dot2 + 1, ' ') : nullptr;
    const char* colon = blank ? std::strchr(blank + 1, ':') : nullptr;
    if (!colon) return 0;
    int month = TextToLong32(dot1 + 1);
    int year = TextToLong32(dot2 + 1);
    // 2030 becomes 130 and a typed 130 means the same year; 30 stands for 1930 and ends up
    // refused.
    if (year >= 256) year -= 1900;
    int when = MakeTime(0, TextToLong32(colon + 1), TextToLong32(blank + 1), TextToLong32(start),
                        month > 0 ? month - 1 : -1, year);
    // The seconds are taken as 0, so at 14:05:30 the text for 14:05 today already counts as past.
    return (when > 0 && when >= std::time(nullptr)) ? when : 0;
}

int ParseTime(const char* text) {
    const char* colon = text ? std::strchr(text, ':') : nullptr;
    if (!colon) return 0;
    std::time_t now = std::time(nullptr);
    std::tm today{};
    if (!localtime_r(&now, &today)) return 0;
    // localtime_r's day, month and year already have the ranges MakeTime expects. Unlike
    // ParseDateTime, a time earlier today is returned.
    int when = MakeTime(0, TextToLong32(colon + 1), TextToLong32(text), today.tm_mday, today.tm_mon,
                        today.tm_year);
    return when < 0 ? 0 : when;
}
