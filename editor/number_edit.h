// The number edits of the event pages: whole numbers from 0 to the field's largest value,
// typed digits only, and the check a store runs before it writes anything.
#pragma once

#include <QString>
#include <optional>

class QLineEdit;

inline constexpr int WORD_NUMBER_MAX = 65535;
inline constexpr int BYTE_NUMBER_MAX = 255;

// Makes the edit take digits only and no number above max: a key that would break it is not
// taken.
void LimitNumberEdit(QLineEdit* edit, int max);
// The number of a text of digits from 0 to max; none for anything else (empty included).
std::optional<int> ReadBoundedNumber(const QString& text, int max);
// The message for a text that ReadBoundedNumber refuses.
QString NumberRangeMessage(const QString& text, int max);
