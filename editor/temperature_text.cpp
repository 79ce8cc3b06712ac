/*
 * Converts between typed temperatures and whole tenths with integer arithmetic alone, ReadTenths
 * scanning the text by hand and TenthsText building it from sign, whole part and tenth.
 */
#include "editor/temperature_text.h"

#include <cstdlib>

std::optional<int> ReadTenths(const QString& text) {
    const QString t = text.trimmed();
    int at = 0;
    // The sign is kept apart because the whole part of "-0.5" is 0 and cannot carry it.
    const bool negative = at < t.size() && t[at] == u'-';
    if (at < t.size() && (t[at] == u'-' || t[at] == u'+')) ++at;
    long whole = 0;
    int digits = 0;
    for (; at < t.size() && t[at].isDigit() && t[at].unicode() < 128; ++at, ++digits) {
        whole = whole * 10 + (t[at].unicode() - u'0');
        // Stopping here keeps the result within int: at most 100000 * 10 + 9 = 1000009.
        if (whole > 100000) return std::nullopt;
    }
    int tenth = 0;
    if (at < t.size() && (t[at] == u'.' || t[at] == u',')) {
        ++at;
        for (int place = 0; at < t.size() && t[at].isDigit() && t[at].unicode() < 128;
             ++at, ++place, ++digits)
            if (place == 0) tenth = t[at].unicode() - u'0';
    }
    if (digits == 0 || at != t.size()) return std::nullopt;
    const int tenths = static_cast<int>(whole * 10 + tenth);
    return negative ? -tenths : tenths;
}

QString TenthsText(int tenths, QChar separator) {
    const QString sign = tenths < 0 ? QStringLiteral("-") : QString();
    const int magnitude = std::abs(tenths);
    QString text = sign + QString::number(magnitude / 10);
    if (magnitude % 10) text += separator + QString::number(magnitude % 10);
    return text;
}
