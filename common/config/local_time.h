// Local dates and times typed by the user, turned into the scheduler's seconds since 1970.
#pragma once

// The date and time (year - 1900, month 0-11, day of the month counted from 0) counted as if
// local time were UTC, less an hour while daylight-saving time is in force now. Seconds carry
// into minutes, minutes into hours, hours into days, months above 11 into years, and a day
// beyond its month's length into the next month. -1 for a year before 1970 or after 2038, a
// negative month, or a result that is not above 0 or does not fit an int.
int TotalSeconds(int year, int month, int day, int hour, int minute, int second);

// The moment at which the local clock shows the given time (day of the month 1-31, month
// 0-11, year - 1900), fields carrying over as in TotalSeconds. 0 for a negative field, hour
// 24 or more, minute 60 or more, day 32 or more, month 12 or more, and for a local time the
// clock skips at a daylight-saving change; a local time that occurs twice gives its first
// occurrence. -1 for a year outside 1970-2038 or a moment that does not fit an int (after
// 2038-01-19 03:14:07 UTC).
int MakeTime(int second, int minute, int hour, int day, int month, int year);

// "dd.mm.yyyy hh:mm" (its first 49 characters) to seconds since 1970 (a year below 256
// counts from 1900); 0 for a missing separator, a time MakeTime refuses, or a moment in the
// past.
int ParseDateTime(const char* text);

// "hh:mm" today to seconds since 1970; 0 without the ':' or for a time MakeTime refuses.
int ParseTime(const char* text);
