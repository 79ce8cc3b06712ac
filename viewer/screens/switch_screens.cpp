// The STS and DBX screens in TMainVantor's refresh: their set-up once per selection, their
// refresh, the page they take over from the start page, the card flips and the way to the
// system screen's sensors.
#include "common/config/device_type.h"
#include "gui/animations.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/spinner.h"
#include "gui/widget_hint.h"
#include "viewer/devices/device_list_model.h"
#include "viewer/item_bindings.h"
#include "viewer/main_window.h"
#include "viewer/viewer_state.h"

#include <QLabel>
#include <QListWidget>

namespace {
constexpr int FLIP_MS = 200;
constexpr int TEXT_INPUT = 307;
} // namespace

void TMainVantor::ConnectSwitchScreens() {
    // Pictures are rendered at the control's size at this moment, so the controls must have their
    // final size before this runs. A null hover name leaves the hover picture unset.
    auto picture = [this](const char* name, const char* file, const char* hover) {
        auto* image = Control<PictureButton>(name);
        image->SetPicture(RenderPicture(file, image->size()));
        if (hover) image->SetHoverPicture(RenderPicture(hover, image->size()));
        return image;
    };
    // The returned handler keeps the two name pointers, not copies of the text, so callers must
    // pass strings that live as long as the connection, such as literals.
    auto flip = [this](const char* graph, const char* detail) {
        return [this, graph, detail] { FlipCard(graph, detail); };
    };
    connect(picture("ImageSTSSource1", "block_input", "block_input_hover"), &PictureButton::clicked,
            this, flip("Layer3DSTSSource1Graph", "Layer3DSTSSource1Detail"));
    connect(picture("ImageSTSSource2", "block_input", "block_input_hover"), &PictureButton::clicked,
            this, flip("Layer3DSTSSource2Graph", "Layer3DSTSSource2Detail"));
    connect(picture("ImageDBXInput", "block_input", "block_input_hover"), &PictureButton::clicked,
            this, flip("Layer3DDBXGraph", "Layer3DDBXDetail"));
    connect(picture("ImageLanboxSensor", "block_sensor", "block_sensor_hover"),
            &PictureButton::clicked, this, [this] { ShowSystemScreen(SYSTEM_TAB_SENSOR); });
    connect(picture("ImageDBXSystem", "device_0", "device_1"), &PictureButton::clicked, this,
            [this] { ShowSystemScreen(SYSTEM_TAB_SENSOR); });
    // Takes no click handler: the output block is a plain picture.
    picture("ImageSTSOutput", "block_output", nullptr);
    // The hint is the language text followed by the source number, which tells the two otherwise
    // identical marks apart.
    for (int s = 1; s <= 2; ++s)
        SetWidgetHint(picture(s == 1 ? "ImageSTSPreferredSource1" : "ImageSTSPreferredSource2",
                              "sts_preferred", nullptr),
                      UiText(TEXT_INPUT) + " " + QString::number(s));
    const struct {
        const char* Label;
        const char* Text;
    } captions[] = {{"LabelDBXVin1Graph", "Vin1"},
                    {"LabelDBXVin1", "Vin(V)"},
                    {"LabelDBXIin1", "Iin(A)"},
                    {"LabelDBXFin", "Fin(Hz)"}};
    for (const auto& c : captions) Control<QLabel>(c.Label)->setText(c.Text);
    for (int k = 1; k <= 8; ++k) {
        auto* number = Control<QLabel>(QByteArray("LabelDBXOutput") + QByteArray::number(k));
        number->setText(QString::number(k));
        number->setAlignment(Qt::AlignCenter);
        SetFontColor(number, 0xFFFFFFFF);
        Control<QLabel>(QByteArray("LabelCurrentOut") + QByteArray::number(k))
            ->setAlignment(Qt::AlignCenter);
    }
    Control<QLabel>("GroupBoxOutputCurrent")->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// One refresh of an STS or DBX; the first valid record of a selection sets the screen up.
void TMainVantor::RefreshSwitchScreen(SM_DEV& dev) {
    // Anything that is not an STS takes the DBX path below.
    bool sts = dev.DeviceType == DEVTYPE_STS;
    // Holds the one-time work back until a record arrives, since the set-up needs the record's
    // type and configuration. The flag is cleared at the end of the block, so later records go
    // straight to the refresh.
    if (LayoutPending) {
        if (DirectMode) ShowDirectItemIcon(ICON_STS);
        if (sts) {
            SetupStsScreen(dev);
        } else {
            // The DBX has no set-up method of its own; these steps match the end of
            // SetupStsScreen.
            if (QWidget* parallel = Control("PanelSystemTabParallel")) {
                parallel->hide();
                parallel->setEnabled(false);
            }
            Control<QListWidget>("ListBoxStandardAlarm")->clear();
        }
        // Clears the previous device's values before RefreshInfo writes the new ones at the end of
        // this same pass.
        ClearInfoValues();
        // The sensor panels must be set up for this record before RefreshSensors fills them.
        SetupSensorPanels(dev);
        LayoutPending = false;
    }
    if (sts)
        RefreshSts(dev);
    else
        RefreshDbx(dev);
    UpdateAlarmList(dev);
    if (sts)
        UpdateStsStateLabels(dev);
    else
        UpdateDbxStateLabel(dev);
    RefreshSensors(dev);
    RefreshInfo(dev);
}

// The direct-address item shows what it turned out to be.
void TMainVantor::ShowDirectItemIcon(int icon) {
    TUPSData* item = CurrentItem();
    // With no current item there is nothing to mark, and the model is not refreshed.
    if (!item) return;
    item->UPSImage = icon;
    Model->Refresh();
}

// The screen takes over from the start or communication-lost page.
void TMainVantor::ShowSwitchPage(const char* page, int pageValue) {
    // Called on every refresh, but acts only when no page or the communication-lost page is up.
    // Any other open page therefore stays in front while its values go on being updated.
    if (CurrentPage != PAGE_NONE && CurrentPage != PAGE_COMMLOST) return;
    // Every candidate is hidden first, the wanted page included, so just one is left after the
    // show below.
    for (const char* name : {"PanelIndicator", "PanelNoSelect", "PanelCommLost",
                             "PanelStandardOnLine", "PanelStandardOffLine", "PanelSTS", "PanelDBX"})
        Control(name)->hide();
    Control<Spinner>("AniIndicatorCommLost")->Stop();
    Control(page)->show();
    Control("PanelUps")->show();
    // Makes the next refresh return at the top of this method.
    CurrentPage = pageValue;
}

void TMainVantor::FlipCard(const char* graph, const char* detail) {
    QWidget* values = Control(detail);
    QWidget* chart = Control(graph);
    // isHidden looks at the card's own flag, not at whether its parents are on screen, so the
    // right side is picked even while the page itself is not visible.
    if (!values->isHidden())
        Flip(values, chart, FLIP_MS);
    else
        Flip(chart, values, FLIP_MS);
}
