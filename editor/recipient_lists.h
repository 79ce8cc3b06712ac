// The recipient lists of the notification page: the ten e-mail, SMS and network-message slots
// of INICopy in one list box, added and edited in a callout over the greyed page, deleted
// after a question.
#pragma once

#include <QObject>

class CalloutBox;
class NotificationPage;
class PictureButton;
class QLabel;
class QLineEdit;
class TListBoxItem;

class RecipientLists : public QObject {
    Q_OBJECT

  public:
    explicit RecipientLists(NotificationPage* page);

    // Rebuilds the list of a tab from INICopy and enables the test image by it.
    void Fill(int tab);
    // Removes the rows (the stored recipients stay).
    void Clear();
    void HideCallouts();
    // After a message: the open callout of the selected tab comes back in front.
    void CalloutToFront();
    // The deletion that MessageState and MessageItem name.
    void ConfirmDelete();

  private:
    struct Callout {
        CalloutBox* Panel = nullptr;
        QLineEdit* Name = nullptr;
        QLineEdit* Value = nullptr; // address or number; null for a computer
    };
    void BuildCallouts(QWidget* layer);
    Callout BuildCallout(QWidget* layer, int tab);
    void AddRow(int tab, int slot);
    void AddClick();
    // Fills the tab's callout for slot (255: a new recipient); true when the list is full.
    bool Prepare(int tab, int slot);
    void OpenCallout(int tab);
    void CloseCallout();
    void OkClick(int tab);
    // The failed check's text slot, 0 when the callout's values may be stored.
    int CheckCallout(int tab) const;
    void StoreCallout(int tab);
    void EditRow(TListBoxItem* row);
    void AskDelete(TListBoxItem* row);
    void BrowserClick();

    NotificationPage* Page;
    Callout Callouts[3];
    PictureButton* ImageBrowser = nullptr;
    QLabel* LabelComputerAddress = nullptr;
};
