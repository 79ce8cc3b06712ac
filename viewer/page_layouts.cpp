#include "viewer/page_layouts.h"

namespace {

using K = CONTROL_KIND;

// One command: its panel, its label, the track and the slide button on it.
#define COMMAND(PANEL, LABEL, TRACK, BUTTON, Y)                                                    \
    {PANEL, K::Panel, "PanelCommandToDevice", 60, Y, 680, 72, 0, true},                            \
        {TRACK, K::Block, PANEL, 20, 10, 150, 52},                                                 \
        {BUTTON, K::Picture, PANEL, SLIDE_REST_X, 15, 42, 42}, {                                   \
        LABEL, K::Label, PANEL, 200, 0, 300, 72, 18                                                \
    }

constexpr LAYOUT_ROW COMMAND_PAGE[] = {
    {"ComboBoxCommandToDevice", K::Combo, "PanelCommandToDevice", 60, 30, 420, 36},
    {"ImageReturnCommandToDevice", K::Picture, "PanelCommandToDevice", 700, 16, 64, 64},
    COMMAND("PanelShutdownDevice", "LabelShutdownDevice", "RectangleShutdownDevice",
            "ImageButtonShutdownDevice", 100),
    COMMAND("PanelRebootDevice", "LabelRebootDevice", "RectangleRebootDevice",
            "ImageButtonRebootDevice", 184),
    {"LabelSpinBoxReboot", K::Label, "PanelRebootDevice", 420, 0, 170, 72, 14},
    {"SpinBoxReboot", K::SpinBox, "PanelRebootDevice", 590, 18, 80, 36},
    COMMAND("PanelTestBattery", "LabelTestBattery", "RectangleTestBattery",
            "ImageButtonTestBattery", 268),
    COMMAND("PanelCancelCommand", "LabelCancelCommand", "RectangleCancelCommand",
            "ImageButtonCancelCommand", 352),
    COMMAND("PanelOnBypass", "LabelOnBypass", "RectangleOnBypass", "ImageButtonOnBypass", 436),
    COMMAND("PanelOnInverter", "LabelOnInverter", "RectangleOnInverter", "ImageButtonOnInverter",
            520),
};
#undef COMMAND

constexpr LAYOUT_ROW LOG_PAGES[] = {
    {"LabelEventlog", K::Label, "PanelEventlog", 20, 16, 300, 40, 22},
    {"StringGridEventlog", K::Grid, "PanelEventlog", 20, 90, 760, 560},
    {"ImageClearEventlog", K::Picture, "PanelEventlog", 488, 16, 64, 64},
    {"ImageExportEventlog", K::Picture, "PanelEventlog", 564, 16, 64, 64},
    {"ImagePrintEventlog", K::Picture, "PanelEventlog", 640, 16, 64, 64},
    {"ImageReturnEventlog", K::Picture, "PanelEventlog", 716, 16, 64, 64},
    {"LabelDatalog", K::Label, "PanelDatalog", 20, 16, 150, 40, 22},
    {"ComboBoxSelectedDevice", K::Combo, "PanelDatalog", 180, 20, 290, 36},
    {"StringGridDatalog", K::Grid, "PanelDatalog", 20, 90, 760, 560, 0, true},
    {"ImageCancelDatalog", K::Picture, "PanelDatalog", 488, 16, 64, 64},
    {"ImageExportDatalog", K::Picture, "PanelDatalog", 564, 16, 64, 64},
    {"ImagePrintDatalog", K::Picture, "PanelDatalog", 640, 16, 64, 64},
    {"ImageReturnDatalog", K::Picture, "PanelDatalog", 716, 16, 64, 64},
};

} // namespace

std::span<const LAYOUT_ROW> CommandPageLayout() {
    return COMMAND_PAGE;
}
std::span<const LAYOUT_ROW> LogPagesLayout() {
    return LOG_PAGES;
}
