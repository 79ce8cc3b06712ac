/*
 * Maps control names to language text numbers in three constant tables: captions of labels and
 * other controls, hover hints of pictures, and accessible names for pictures without a hint. The
 * tables hold numbers and no wording, so the same rows serve whichever language is loaded. Each
 * accessor returns a view of one table. A text used in two tables has its number written in both,
 * so a renumbering has to visit each of them.
 */
#include "viewer/window_texts.h"

namespace {

// A sensor's input and output rows: caption, then the words at either end of the switch.
#define SENSOR_TEXTS(N)                                                                            \
    {"LabelSensor" #N "Input", 307}, {"LabelSensor" #N "InputOpen", 624},                          \
        {"LabelSensor" #N "InputClose", 625}, {"LabelSensor" #N "Output", 309},                    \
        {"LabelSensor" #N "OutputOpen", 624}, {                                                    \
        "LabelSensor" #N "OutputClose", 625                                                        \
    }

// Several controls may share one number: 110 serves LabelDetailVin, LabelDetailVbat and
// LabelCBXVout alike, so a new wording of that text shows on all of them. Each SENSOR_TEXTS line
// expands to six rows by joining the literals around N: SENSOR_TEXTS(2) yields LabelSensor2Input
// with 307, LabelSensor2InputOpen with 624 and LabelSensor2InputClose with 625, then the output's
// three with 309, 624 and 625. The macro leaves out the comma after its last row, so each use must
// supply it.
constexpr TEXT_ROW TEXTS[] = {
    {"ExpanderLocal", 130},
    {"ExpanderRemote", 131},
    {"LabelTempSystem", 371},
    {"LabelTempSystemOffLine", 371},
    {"LabelStandardSystem", 616},
    {"LabelAlarmDesc1", 383},
    {"LabelAlarmDesc2", 871},
    {"LabelCloseMain", 711},
    {"LabelConfirmMain", 1},
    {"LabelAbortMain", 2},
    {"LabelDevicesList", 699},
    {"LabelInsertUDPPassword", 700},
    {"LabelInsertIpAddress", 169},
    {"LabelInsertIpDevice", 174},
    // Detail screen: column headers and gauge captions.
    {"LabelDetailVin", 110},
    {"LabelDetailIin", 111},
    {"LabelDetailHzInput", 109},
    {"LabelDetailVbypass", 110},
    {"LabelDetailHzBypass", 109},
    {"LabelDetailVbat", 110},
    {"LabelDetailIbat", 111},
    {"LabelDetailTbat", 372},
    {"LabelDetailChargebat", 382},
    {"LabelDetailAutonomybat", 381},
    {"LabelDetailVout", 110},
    {"LabelDetailIout", 111},
    {"LabelDetailIoutpk", 112},
    {"LabelDetailHzOutput", 109},
    // Info screen.
    {"LabelInfoInfoSystem", 770},
    {"LabelName", 158},
    {"LabelPRTKCode", 161},
    {"LabelSerialNumber", 163},
    {"LabelConnType", 165},
    {"LabelIPAddress", 169},
    {"LabelUpsIPAddress", 171},
    {"LabelOSVersion", 173},
    {"LabelUpsDeviceNumber", 174},
    {"LabelFirmVersion", 176},
    {"LabelInfoNominalSystem", 838},
    {"LabelModel", 180},
    {"LabelIdCode", 182},
    {"LabelSoftwareVersion", 184},
    {"LabelIOConf", 185},
    {"LabelUpsType", 186},
    {"LabelBattBenches", 188},
    {"LabelNumBatt", 189},
    {"LabelNomVBatt", 117},
    {"LabelNomAhBatt", 118},
    // CBX screen.
    {"LabelCBXSystem", 617},
    {"LabelCBXStatein", 307},
    {"LabelCBXStatebat", 308},
    {"LabelCBXStateout", 309},
    {"LabelCBXStatebypass", 310},
    {"LabelCBXFinHz", 109},
    {"LabelCBXFbypassHz", 109},
    {"LabelCBXFoutHz", 109},
    {"LabelCBXVin", 110},
    {"LabelCBXVbypass", 110},
    {"LabelCBXVout", 110},
    {"LabelCBXVbat", 110},
    {"LabelCBXIin", 111},
    {"LabelCBXIout", 111},
    {"LabelCBXIbat", 111},
    {"LabelCBXIoutpk", 112},
    {"LabelCBXAutonomybat", 381},
    {"LabelCBXChargebat", 382},
    {"LabelCBXTbat", 372},
    {"LabelCBXAlarmDesc", 544},
    // STS and DBX screens.
    {"LabelSTSCurrentLoad1", 111},
    {"LabelSTSCurrentLoad2", 111},
    {"LabelSTSCurrentLoad3", 111},
    {"LabelSTSTemperature", 628},
    {"LabelSTSSynchAngle", 629},
    {"LabelSTSVersion", 630},
    {"LabelDBXTempSystem", 371},
    {"GroupBoxOutputCurrent", 815},
    // System screen: tab captions, the sensors' switches, the group page.
    {"LabelSystemSensor", 623},
    {"LabelSystemSensorPlus", 623},
    {"LabelSystemParallel", 626},
    SENSOR_TEXTS(1),
    SENSOR_TEXTS(2),
    SENSOR_TEXTS(3),
    SENSOR_TEXTS(4),
    SENSOR_TEXTS(5),
    SENSOR_TEXTS(6),
    {"LabelParallelInfo", 626},
    {"LabelParallelGroup", 627},
    {"LabelParallelBattCharge", 382},
    {"LabelParallelAutonomyCaption", 381},
    {"LabelParallelLoad1", 724},
    {"LabelParallelLoad2", 725},
    {"LabelParallelLoad3", 726},
};
#undef SENSOR_TEXTS

// Twin controls for two states carry the same hint, so ImageDataLog and ImageDatalogNoSelect both
// have 841 and must be changed together. The command image uses HINT_COMMAND in place of a bare
// 849, because that number also tells which hint keeps its box at the right edge; a renumbering
// then needs a change in one place.
constexpr TEXT_ROW HINTS[] = {
    {"ImageBrowse", 839},
    {"ImageBrowseNoSelect", 839},
    {"ImageDirectIP", 840},
    {"ImageDirectIpNoSelect", 840},
    {"ImageDataLog", 841},
    {"ImageDatalogNoSelect", 841},
    {"ImageEventLog", 842},
    {"ImageEventlogNoSelect", 842},
    {"ImageRefreshCommLost", 848},
    {"ImageCommand", HINT_COMMAND},
    {"ImageSetup", 850},
    {"ImageStandardGraphOnLine", 852},
    {"ImageStandardGraphOffLine", 852},
    {"ImageStandardDetailOnLine", 853},
    {"ImageStandardDetailOffLine", 853},
    {"ImageCBXHome", 851},
    {"ImageCBXInput", 307},
    {"ImageCBXBattery", 308},
    {"ImageCBXOutput", 309},
    {"ImageCBXBypass", 310},
    {"ImageCBXCabinetInfo", 770},
    {"ImageSystemSensor", 623},
    {"ImageSystemSensorPlus", 623},
    {"ImageSystemParallel", 626},
};

// No control listed here has a row in HINTS; a picture that gets a hint later should move there,
// so that it is not listed in both. Some rows reuse the number of a visible text: 711 names
// ImageCloseMain here and captions LabelCloseMain in TEXTS.
constexpr TEXT_ROW PICTURE_NAMES[] = {
    {"ImageStandardInput", 307},
    {"ImageStandardInputOffLine", 307},
    {"ImageStandardBattery", 308},
    {"ImageStandardBatteryOffLine", 308},
    {"ImageStandardOutput", 309},
    {"ImageStandardOutputOffLine", 309},
    {"ImageStandardBypass", 310},
    {"ImageStandardSystem", 616},
    {"ImageStandardSystemOffLine", 616},
    {"ImageDetailInput", 307},
    {"ImageDetailBypass", 310},
    {"ImageDetailBattery", 308},
    {"ImageDetailOutput", 309},
    {"ImageDetailHome", 851},
    {"ImageInfoProperty", 770},
    {"ImageInfoNominal", 838},
    {"ImageInfoHome", 848},
    {"ImageSystemInfo", 770},
    {"ImageSystemHome", 851},
    {"ImageStandardAlarm", 871},
    {"ImageCloseMain", 711},
    {"ImageConfirmMain", 1},
    {"ImageAbortMain", 2},
    {"ImageSelectNetwork", 699},
    {"ImageCBXAlarm", 871},
    {"ImageSTSSource1", 307},
    {"ImageSTSSource2", 307},
    {"ImageLanboxSensor", 623},
    {"ImageDBXInput", 307},
    {"ImageDBXSystem", 623},
    {"ImageSTSOutput", 309},
    {"ImageCBXCabinet", 617},
};

} // namespace

// The view points into static storage, so callers may keep it without copying the rows.
std::span<const TEXT_ROW> WindowPictureNames() {
    return PICTURE_NAMES;
}
std::span<const TEXT_ROW> WindowTexts() {
    return TEXTS;
}
std::span<const TEXT_ROW> WindowHints() {
    return HINTS;
}
