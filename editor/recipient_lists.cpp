/*
 * Shows the stored e-mail, SMS and network-message recipients as rows and edits them through one
 * callout per tab, with Fields giving the same access to all three kinds of slot. Adding or
 * editing runs Prepare, which chooses Form->EditSlot and fills the callout, then OpenCallout;
 * OkClick checks the input, stores it in that slot and rebuilds the list. Deleting takes two
 * steps: AskDelete leaves the row and a state number in the form, and ConfirmDelete later acts on
 * them. INICopy holds the recipients, and the rows are rebuilt from it after each change.
 */
#include "editor/recipient_lists.h"

#include "common/config/ini_structure.h"
#include "common/messages/gsm_modem.h"
#include "configui/address_check.h"
#include "editor/form_setup.h"
#include "editor/list_rows.h"
#include "editor/notification_page.h"
#include "editor/page_controls.h"
#include "editor/test_messages.h"
#include "gui/callout_box.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/text_rule.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <cstring>
#include <string>

namespace {

// What differs between the three callouts: object names, text slots, picture and message numbers.
// A null ValueLabel tells BuildCallout to make no second edit, and the other methods then see a
// null Value.
struct ListLook {
    const char* Panel;
    const char* NameLabel;
    int NameSlot;
    const char* NameEdit;
    const char* ValueLabel; // none for a computer
    int ValueSlot;
    const char* ValueEdit;
    const char* Ok;
    const char* Cancel;
    const char* Picture;
    int FullText;    // all ten slots in use
    int MissingText; // the required edit is empty
    int DeleteState; // MessageState of the deletion question
};
// Indexed by tab: mail, SMS, computers. The last number of a row has to match the case in
// ConfirmDelete that deletes from that list.
constexpr ListLook Looks[MAILTAB_COUNT] = {
    {"CalloutPanelEmail", "LabelEmailName", 220, "EditEmailName", "LabelRecipientName", 56,
     "EditRecipientAddress", "ImageAddEmail", "ImageCancelEmail", "cmd_mail", 259, 265, 8},
    {"CalloutPanelSMS", "LabelSMSName", 190, "EditSMSName", "LabelSMSNumber", 183, "EditSMSNumber",
     "ImageAddSMS", "ImageCancelSMS", "cmd_sms", 260, 264, 10},
    {"CalloutPanelMessages", "LabelComputerName", 202, "EditComputerName", nullptr, 0, nullptr,
     "ImageAddMessages", "ImageCancelMessages", "cmd_message", 269, 263, 12},
};

// Text slot for a computer name that is filled in but is neither "*" nor a host address.
constexpr int NAME_REFUSED = 556;
constexpr int SLOTS = 10;
constexpr int ROW_WIDTH = 326;
// Width kept free at the right end of a row for its two images.
constexpr int ROW_BUTTONS = 128;

// The slot's name and its address or number (null for a computer), with their sizes.
struct SlotFields {
    char* Name;
    std::size_t NameSize;
    char* Value;
    std::size_t ValueSize;
};
// The pointers lead into INICopy, so writing through them changes the configuration. Any tab other
// than mail and SMS is taken as the computers, whose Value is null and must be tested before use.
SlotFields Fields(int tab, int slot) {
    switch (tab) {
    case MAILTAB_MAIL: {
        INI_EMAIL& e = INICopy.Email[slot];
        return {e.Name, sizeof e.Name, e.EmailAddress, sizeof e.EmailAddress};
    }
    case MAILTAB_SMS: {
        INI_SMS& s = INICopy.SMS[slot];
        return {s.Name, sizeof s.Name, s.TelNumber, sizeof s.TelNumber};
    }
    default:
        return {INICopy.Mess[slot].Name, sizeof INICopy.Mess[slot].Name, nullptr, 0};
    }
}

// Later slots move up by one whole slot; the last one's name is cleared, which frees it.
template <typename T, std::size_t N> void CloseSlot(T (&entries)[N], int index) {
    // With ten slots and index 7, slot 8 moves to 7 and slot 9 to 8; with index 9 nothing moves.
    // Closing the gap keeps the used slots together at the front.
    for (std::size_t j = static_cast<std::size_t>(index); j + 1 < N; ++j)
        entries[j] = entries[j + 1];
    // After a move the last slot still holds a copy of its neighbour. Clearing the first character
    // is enough, since Fill and Prepare look at nothing else to tell a used slot.
    entries[N - 1].Name[0] = 0;
}

} // namespace

// Uses the page's form and its add image at once, so the page must have set both before it creates
// this object.
RecipientLists::RecipientLists(NotificationPage* page) : QObject(page), Page(page) {
    BuildCallouts(page->Form->Page(PAGE_MAIL).Layer);
    page->Form->OnClick(page->ImageAddRecipients, [this] { AddClick(); });
}

void RecipientLists::BuildCallouts(QWidget* layer) {
    for (int tab = 0; tab < MAILTAB_COUNT; ++tab) Callouts[tab] = BuildCallout(layer, tab);
    // The panels must exist by now, as the browse image and the address label are children of the
    // computers' callout. The label takes the place at height 84 where the other callouts have
    // their second edit.
    CalloutBox* computers = Callouts[MAILTAB_MESSAGE].Panel;
    ImageBrowser = MakeCommandImage(computers, "ImageBrowser", "cmd_browse", {284, 28});
    Page->Form->Texts.AddHint(ImageBrowser, 523);
    Page->Form->OnClick(ImageBrowser, [this] { BrowserClick(); });
    LabelComputerAddress =
        MakeControl<QLabel>(computers, "LabelComputerAddress", {12, 84, 320, 40});
    LabelComputerAddress->setWordWrap(true);
}

RecipientLists::Callout RecipientLists::BuildCallout(QWidget* layer, int tab) {
    const ListLook& look = Looks[tab];
    TextTable& texts = Page->Form->Texts;
    Callout c;
    c.Panel = MakeControl<CalloutBox>(layer, look.Panel, {440, 96, 344, 200});
    c.Panel->SetColor(QColor(245, 245, 220));
    c.Panel->SetCalloutPosition(CalloutBox::Side::Bottom);
    c.Panel->SetCalloutOffset(240);
    texts.AddText(MakeControl<QLabel>(c.Panel, look.NameLabel, {12, 8, 260, 20}), look.NameSlot);
    c.Name = MakeControl<QLineEdit>(c.Panel, look.NameEdit, {12, 30, 264, 26});
    if (look.ValueLabel) {
        texts.AddText(MakeControl<QLabel>(c.Panel, look.ValueLabel, {12, 62, 260, 20}),
                      look.ValueSlot);
        c.Value = MakeControl<QLineEdit>(c.Panel, look.ValueEdit, {12, 84, 320, 26});
    }
    PictureButton* ok = MakeCommandImage(c.Panel, look.Ok, "cmd_confirm", {228, 128});
    PictureButton* cancel = MakeCommandImage(c.Panel, look.Cancel, "cmd_close", {284, 128});
    texts.AddHint(ok, 520);
    texts.AddHint(cancel, 521);
    // The tab is captured, so OK stores into the list its callout was built for, whichever tab is
    // selected.
    Page->Form->OnClick(ok, [this, tab] { OkClick(tab); });
    Page->Form->OnClick(cancel, [this] { CloseCallout(); });
    c.Panel->hide();
    return c;
}

void RecipientLists::Clear() {
    // The row widgets are deleted directly rather than later; clear then removes the list items
    // themselves.
    QListWidget* list = Page->ListBoxRecipients;
    // The rows go at once: none of them may take a click meanwhile.
    for (int i = 0; i < list->count(); ++i) delete list->itemWidget(list->item(i));
    list->clear();
}

void RecipientLists::Fill(int tab) {
    Clear();
    Page->ListBoxRecipients->setFocus();
    for (int slot = 0; slot < SLOTS; ++slot)
        if (Fields(tab, slot).Name[0]) AddRow(tab, slot);
    const bool rows = Page->ListBoxRecipients->count() > 0;
    // The test image needs a row to work on, except on the computers' tab, where choosing all
    // computers is enough.
    Page->ImageTestEmail->setEnabled(rows ||
                                     (tab == MAILTAB_MESSAGE && Page->AllComputersChosen()));
}

void RecipientLists::AddRow(int tab, int slot) {
    const SlotFields f = Fields(tab, slot);
    // The middle line is a fixed dash, and a computer shows a dash for the missing value too.
    const QString lines[3] = {FieldText(f.Name, f.NameSize), QStringLiteral("-"),
                              f.Value ? FieldText(f.Value, f.ValueSize) : QStringLiteral("-")};
    TFormSetup* form = Page->Form;
    QListWidget* list = Page->ListBoxRecipients;
    TListBoxItem* row = MakeListRow(
        list, slot, RenderPicture(QString::fromLatin1(Looks[tab].Picture), {40, 40}, Qt::white),
        lines, ROW_BUTTONS, ROW_WIDTH);
    // The images start at 326 - 128 + 9 = 207 and, 64 further, at 271.
    const int x = ROW_WIDTH - ROW_BUTTONS + 9;
    PictureButton* modify =
        AddRowImage(form, row, "image_modify", QStringLiteral("cmd_setup"), x, 522);
    PictureButton* cancel =
        AddRowImage(form, row, "image_cancel", QStringLiteral("cmd_close"), x + 64, 521);
    // The handlers keep the image and look up its row at the click, which gives EditRow and
    // AskDelete the slot through the row's UPSIndex.
    form->OnClick(modify, [this, modify] { EditRow(RowOf(modify)); });
    form->OnClick(cancel, [this, cancel] { AskDelete(RowOf(cancel)); });
    row->PutInto(list);
}

// Hides all three callouts whatever the tab, together with the background that greys the page, so
// neither can be left behind without the other.
void RecipientLists::HideCallouts() {
    for (const Callout& c : Callouts) c.Panel->hide();
    Page->ImageBackgroundDisableEmail->hide();
}

// Sets Form->EditSlot, which StoreCallout later writes to, so it has to run before the callout
// opens. The slot itself is not touched here, and cancelling therefore leaves the recipients as
// they were.
bool RecipientLists::Prepare(int tab, int slot) {
    const Callout& c = Callouts[tab];
    if (slot == 255) {
        int free = 0;
        while (free < SLOTS && Fields(tab, free).Name[0]) ++free;
        // A full list returns before EditSlot or the edits are changed.
        if (free == SLOTS) return true;
        Page->Form->EditSlot = static_cast<WORD>(free);
        c.Name->clear();
        if (c.Value) c.Value->clear();
    } else {
        Page->Form->EditSlot = static_cast<WORD>(slot);
        const SlotFields f = Fields(tab, slot);
        c.Name->setText(FieldText(f.Name, f.NameSize));
        if (c.Value) c.Value->setText(FieldText(f.Value, f.ValueSize));
    }
    // An address looked up for an earlier computer would otherwise stand beside the new name.
    if (tab == MAILTAB_MESSAGE) LabelComputerAddress->clear();
    return false;
}

void RecipientLists::OpenCallout(int tab) {
    Page->ImageBackgroundDisableEmail->show();
    Callouts[tab].Panel->show();
    // Raised after the background is shown, so that the callout lies above it and can be used.
    Callouts[tab].Panel->raise();
}

void RecipientLists::CloseCallout() {
    HideCallouts();
}

void RecipientLists::CalloutToFront() {
    const int tab = Page->SelectedTab();
    if (tab != NO_MAILTAB && Callouts[tab].Panel->isVisible()) Callouts[tab].Panel->raise();
}

void RecipientLists::AddClick() {
    const int tab = Page->SelectedTab();
    if (tab == NO_MAILTAB) return;
    if (Prepare(tab, 255)) {
        Page->ShowEmailMessage(UiText(Looks[tab].FullText), true);
        return;
    }
    OpenCallout(tab);
}

void RecipientLists::EditRow(TListBoxItem* row) {
    const int tab = Page->SelectedTab();
    if (!row || tab == NO_MAILTAB) return;
    Page->ListBoxRecipients->setCurrentItem(row->Item);
    // The result can be ignored: a full list is reported just for slot 255, and a row carries a
    // real slot.
    Prepare(tab, row->UPSIndex);
    OpenCallout(tab);
}

int RecipientLists::CheckCallout(int tab) const {
    const Callout& c = Callouts[tab];
    // Mail and SMS need the address or number and may leave the name empty; a computer has nothing
    // but its name.
    const QLineEdit* required = c.Value ? c.Value : c.Name;
    if (required->text().isEmpty()) return Looks[tab].MissingText;
    if (!StorableText(c.Name->text()) || (c.Value && !StorableText(c.Value->text())))
        return TEXT_RULE_MESSAGE;
    const std::string value = required->text().toStdString();
    // Slot 0 serves for the field sizes alone, which are the same for all slots of a tab. One is
    // taken off below to leave room for the closing zero.
    const SlotFields f = Fields(tab, 0);
    switch (tab) {
    case MAILTAB_MAIL:
        // A malformed address gets the same message as an empty one, and so does a malformed
        // number.
        return IsEmailAddress(value, f.ValueSize - 1) ? 0 : Looks[tab].MissingText;
    case MAILTAB_SMS:
        return IsInternationalNumber(value.c_str()) ? 0 : Looks[tab].MissingText;
    default:
        return value == "*" || IsHostAddress(value, f.NameSize - 1) ? 0 : NAME_REFUSED;
    }
}

void RecipientLists::OkClick(int tab) {
    if (const int refusal = CheckCallout(tab)) {
        // Lowered so that it does not cover the message; CalloutToFront raises it again
        // afterwards. The typed text and EditSlot stay, so the user can correct the input and
        // press OK again.
        Callouts[tab].Panel->lower();
        Page->ShowEmailMessage(UiText(refusal), true);
        return;
    }
    StoreCallout(tab);
    HideCallouts();
    Fill(tab);
}

void RecipientLists::StoreCallout(int tab) {
    const Callout& c = Callouts[tab];
    const SlotFields f = Fields(tab, Page->Form->EditSlot);
    // A slot without a name is free: a recipient left without one goes by its address.
    const QString name = c.Name->text().isEmpty() && c.Value ? c.Value->text() : c.Name->text();
    StoreTextField(f.Name, f.NameSize, name);
    if (c.Value) StoreTextField(f.Value, f.ValueSize, c.Value->text());
}

void RecipientLists::AskDelete(TListBoxItem* row) {
    const int tab = Page->SelectedTab();
    if (!row || tab == NO_MAILTAB) return;
    Page->ListBoxRecipients->setCurrentItem(row->Item);
    // State and row are both left for ConfirmDelete: the state selects the list, the row gives the
    // slot. Nothing is deleted yet.
    Page->Form->MessageState = Looks[tab].DeleteState;
    Page->Form->MessageItem = row;
    Page->ShowEmailMessage(UiText(247), false);
}

void RecipientLists::ConfirmDelete() {
    // The cast gives null when no item is set or it is not a list row, and nothing is deleted
    // then.
    auto* row = qobject_cast<TListBoxItem*>(Page->Form->MessageItem.data());
    if (!row) return;
    const int slot = row->UPSIndex;
    switch (Page->Form->MessageState) {
    case 8:
        // The slot is closed before Fill, which reads INICopy again and deletes the old rows,
        // including the one that was asked about. The list comes from the state number and not
        // from the selected tab.
        CloseSlot(INICopy.Email, slot);
        Fill(MAILTAB_MAIL);
        break;
    case 10:
        CloseSlot(INICopy.SMS, slot);
        Fill(MAILTAB_SMS);
        break;
    case 12:
        CloseSlot(INICopy.Mess, slot);
        Fill(MAILTAB_MESSAGE);
        break;
    default:
        break;
    }
}

void RecipientLists::BrowserClick() {
    // Looks up the name as typed, before any check, and shows the answer in the callout without
    // storing it.
    LabelComputerAddress->setText(ComputerAddressText(Callouts[MAILTAB_MESSAGE].Name->text()));
}
