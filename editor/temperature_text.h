// Sensor temperatures as the pages show and read them: whole tenths of a degree, never through
// floating point, so a stored value shows exactly and saves back unchanged.
#pragma once

#include <QChar>
#include <QString>
#include <optional>

// Tenths of a degree of a text with an optional sign, digits and one '.' or ',' whatever the
// locale; a finer fraction is dropped toward zero. None for anything else.
std::optional<int> ReadTenths(const QString& text);
// The shortest text of tenths with separator before the tenth: "25.5", "-19.9", "100".
QString TenthsText(int tenths, QChar separator);
