/*
 * Limits a line edit to whole numbers from 0 to a maximum; ReadBoundedNumber decides both which
 * keys are taken and which value is read.
 */
#include "editor/number_edit.h"

#include "gui/number_reader.h"

#include <QLineEdit>
#include <QValidator>

namespace {

class BoundedNumberValidator : public QValidator {
  public:
    BoundedNumberValidator(int max, QObject* parent) : QValidator(parent), Max(max) {}
    State validate(QString& input, int&) const override {
        // Without this the last digit could not be deleted.
        if (input.isEmpty()) return Intermediate;
        return ReadBoundedNumber(input, Max) ? Acceptable : Invalid;
    }

  private:
    int Max;
};

} // namespace

void LimitNumberEdit(QLineEdit* edit, int max) {
    edit->setValidator(new BoundedNumberValidator(max, edit));
}

std::optional<int> ReadBoundedNumber(const QString& text, int max) {
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return std::nullopt;
    const std::optional<qint64> value = ReadWholeNumber(text);
    // The digit test has ruled out a sign, so only the top is checked: with max 255, "256" gives
    // none.
    if (!value || *value > max) return std::nullopt;
    return static_cast<int>(*value);
}

QString NumberRangeMessage(const QString& text, int max) {
    return QStringLiteral("'%1' is not a whole number from 0 to %2").arg(text).arg(max);
}
