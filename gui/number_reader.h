// Whole decimal numbers typed into the edits of the editing programs.
#pragma once

#include <QString>
#include <optional>

// The number of a text with an optional sign and decimal digits only; none for anything else
// (empty, fractions, letters, beyond 64 bits).
std::optional<qint64> ReadWholeNumber(const QString& text);
// The message a page shows for a text that is no whole number.
QString ConversionErrorMessage(const QString& text);
