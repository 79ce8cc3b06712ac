/*
 * Checks the form of a text with a pattern, then its range by converting it.
 */
#include "gui/number_reader.h"

#include <QRegularExpression>

std::optional<qint64> ReadWholeNumber(const QString& text) {
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Digits alone can still overflow: 9223372036854775808 is one too large.
    if (!ok) return std::nullopt;
    return value;
}

QString ConversionErrorMessage(const QString& text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}
