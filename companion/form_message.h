// The message dialog: a device message with its date, time and number, and the user's
// acknowledgement, after which the agent sends the next one.
#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class TFormShutdown;
struct DEVICE_MESSAGE;

class TFormMessage : public QWidget {
    Q_OBJECT

  public:
    explicit TFormMessage(TFormShutdown& owner);

    void SetMessage(const DEVICE_MESSAGE& message);
    void ImageNotSaveClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    TFormShutdown& Owner;
    QLabel* LabelTitle = nullptr;
    QGroupBox* GroupBoxMessage = nullptr;
    QLabel* LabelDateAndTime = nullptr;
    QLineEdit* EditDateAndTime = nullptr;
    QLabel* LabelMessageNumber = nullptr;
    QLineEdit* EditMessageNumber = nullptr;
    QLabel* LabelMessage = nullptr;
    QLabel* LabelMessageText = nullptr;
};
