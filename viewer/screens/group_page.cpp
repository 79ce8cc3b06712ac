// TMainVantor's group page of the system screen.
#include "viewer/screens/group_page.h"

#include "common/config/device_type.h"
#include "gui/arc_gauge.h"
#include "gui/pictures.h"
#include "viewer/devices/record_text.h"
#include "viewer/item_bindings.h"
#include "viewer/main_window.h"
#include "viewer/screens/ups_values.h"
#include "viewer/viewer_block.h"
#include "viewer/viewer_state.h"

#include <QCheckBox>
#include <QLabel>

namespace {

// Marks an absent runtime or charge, and also fills the unused places of the sorted lists in
// GroupAutonomy.
constexpr WORD NONE = 0xFFFF;
constexpr WORD MEMBER_FAULTS =
    ST_OVERLOAD | ST_FAULT | ST_TEMPERATURE | ST_OUTPUT_BAD | ST_BATTERY_BAD | ST_BYPASS_BAD;
constexpr int AUTONOMY_ALARM_MINUTES = 5;

} // namespace

// Reduces a status word to one picture state. Several bits may be set at once and the first test
// that matches wins: a member with a fault that is also on battery shows as a fault, and lost
// communication hides everything else.
int MemberState(WORD sw, SCREEN_LAYOUT layout) {
    if (sw & ST_COMM_LOST) return MODULE_COMMLOST;
    if (sw & MEMBER_FAULTS) return MODULE_FAULT;
    if (sw & ST_ON_BATTERY) return MODULE_ACFAIL;
    if (sw & ST_LOW_BATTERY) return MODULE_WARNING;
    // Bypass feed counts outside the offline layout and while the output is on. ST_ON_BYPASS needs
    // neither condition, so with the output off it still gives bypass rather than standby.
    bool bypassFeed = layout != LAYOUT_OFFLINE && (sw & ST_BYPASS_FEED) && !(sw & ST_OUTPUT_OFF);
    if ((sw & ST_ON_BYPASS) || bypassFeed) return MODULE_BYPASS;
    if (sw & ST_OUTPUT_OFF) return MODULE_STANDBY;
    return MODULE_OK;
}

// Member numbers count from one, with 0 for an empty place, while the lookup counts from zero:
// member 3 is device(2). The result may be null for a valid number too, so callers test it.
const SM_DEV* MemberRecord(WORD number, const DEVICE_LOOKUP& device) {
    if (number == 0 || number > MAX_UPS) return nullptr;
    return device(number - 1);
}

// Finds how long the group lasts once the members it may lose have run out. Runtimes are sorted
// upwards and the redundancy level is the index: with 20, 5 and 12 minutes, level 0 gives 5 and
// level 1 gives 12. The charge returned is that same member's, not the group's lowest.
void GroupAutonomy(const INI_GROUP& group, const DEVICE_LOOKUP& device, WORD& minutes,
                   WORD& charge) {
    WORD runtime[MAX_GROUP_UPS], charges[MAX_GROUP_UPS];
    std::fill(std::begin(runtime), std::end(runtime), NONE);
    std::fill(std::begin(charges), std::end(charges), NONE);
    int count = 0;
    for (WORD number : group.UPS) {
        const SM_DEV* m = MemberRecord(number, device);
        if (!m || !m->Name[0] || m->DeviceType == DEVTYPE_MORVA_LONG) continue;
        WORD battime = m->UPSShutStatus.Battime, batcap = m->UPSShutStatus.Batcap;
        // A member lacking either value is left out, so it cannot shift the positions of the
        // others.
        if (battime == NONE || batcap == NONE) continue;
        // Equal runtimes go after those already listed. Unused places hold NONE, which is above
        // any runtime that gets this far, so the scan stops at the end of the filled part.
        int i = 0;
        while (i < MAX_GROUP_UPS && runtime[i] <= battime) ++i;
        // A sorted list of count entries always has room for one more below eight.
        for (int j = count; j > i; --j) {
            runtime[j] = runtime[j - 1];
            charges[j] = charges[j - 1];
        }
        // Both lists change at the same index, which keeps each charge beside its own runtime.
        runtime[i] = battime;
        charges[i] = batcap;
        ++count;
    }
    // The list has eight places: a level of eight or more asks for a member it cannot hold.
    bool inList = group.RedundancyLevel < MAX_GROUP_UPS;
    // A level with no entry of its own, such as level 2 with two usable members, reads the NONE
    // filling and so also reports no value.
    minutes = inList ? runtime[group.RedundancyLevel] : NONE;
    charge = inList ? charges[group.RedundancyLevel] : NONE;
}

// Averages the load per phase over the members that have to carry it. Loads of 40, 50 and 60 give
// 50; with redundancy at level 1 the same total of 150 falls on two members and gives 75. The
// result has one entry for mono and three otherwise.
std::optional<std::vector<int>> GroupLoads(const INI_GROUP& group, const DEVICE_LOOKUP& device,
                                           bool redundancy, bool mono) {
    // 32-bit sums: eight members of a few hundred percent pass 16 bits' room.
    std::vector<std::uint32_t> sums(mono ? 1 : 3, 0);
    int count = 0;
    for (WORD number : group.UPS) {
        const SM_DEV* m = MemberRecord(number, device);
        if (!m) break;
        const WORD loads[] = {m->Load1, m->Load2, m->Load3};
        for (std::size_t n = 0; n < sums.size(); ++n) sums[n] += loads[n];
        ++count;
    }
    // Signed arithmetic, so a level at or above the count gives zero or less and ends in nullopt
    // instead of a division by zero or a wrapped divisor.
    int divisor = redundancy ? count - group.RedundancyLevel : count;
    if (divisor < 1) return std::nullopt;
    std::vector<int> averages;
    for (std::uint32_t sum : sums)
        averages.push_back(static_cast<int>(sum / std::uint32_t(divisor)));
    return averages;
}

void TMainVantor::RefreshParallelGroup() {
    // An index outside the table means there is no group to draw, and the page keeps its contents.
    if (SelectedGroup >= MAX_GROUP) return;
    const INI_GROUP& group = INI.Group[SelectedGroup];
    DEVICE_LOOKUP device = [](int i) -> const SM_DEV* { return ViewerDevice(i); };
    Control<QLabel>("LabelParallelGroupName")->setText(FieldString(group.Name, sizeof group.Name));
    // The switch counts the members the group may lose: its words are the level, as the
    // editor names levels.
    Control<QCheckBox>("SwitchRedundancy")->setText(QString("N+%1").arg(group.RedundancyLevel));
    for (int n = 1; n <= MAX_GROUP_UPS; ++n) {
        WORD number = group.UPS[n - 1];
        const SM_DEV* m = MemberRecord(number, device);
        QWidget* panel = Controls.value(QString("PanelUpsParallel%1").arg(n));
        panel->setVisible(number != 0 && number <= MAX_UPS);
        // Reads back the visibility just set, so the one test also keeps number - 1 within INI.UPS
        // below.
        if (panel->isHidden()) continue;
        const INI_UPS& ups = INI.UPS[number - 1];
        // The name comes from the configuration, not the record, so a member without a record is
        // still labelled.
        qobject_cast<QLabel*>(Controls.value(QString("LabelUpsParallel%1").arg(n)))
            ->setText(FieldString(ups.Name, sizeof ups.Name));
        // A member without a record is given the lost-communication status and so gets that
        // picture.
        WORD sw = m ? m->UPSShutStatus.StatusWord : ST_COMM_LOST;
        qobject_cast<QLabel*>(Controls.value(QString("ImageUpsParallel%1State").arg(n)))
            ->setPixmap(ModuleStatePicture(MemberState(sw, ScreenLayout)));
    }
    ShowGroupAutonomy(group, device);
    ShowGroupLoads(group, device);
}

void TMainVantor::ShowGroupAutonomy(const INI_GROUP& group, const DEVICE_LOOKUP& device) {
    WORD minutes = NONE, charge = NONE;
    GroupAutonomy(group, device, minutes, charge);
    bool shown = minutes != NONE && charge != NONE;
    Control("PanelParallelBattCharge")->setVisible(shown);
    Control("PanelParallelAutonomy")->setVisible(shown);
    // The old texts stay in the hidden panels and are rewritten before they next matter, when both
    // values are present.
    if (!shown) return;
    auto* autonomy = Control<QLabel>("LabelParallelAutonomy");
    // 125 minutes reads "2h 5m". The colour below is alarm up to and including 5 minutes and
    // normal from 6.
    autonomy->setText(QString::asprintf("%dh %dm", minutes / 60, minutes % 60));
    SetFontColor(autonomy, minutes > AUTONOMY_ALARM_MINUTES ? COLOR_NORMAL : COLOR_ALARM);
    auto* pie = Control<ArcGauge>("PieParallelBattChargeValue");
    pie->SetColor(ArgbColor(COLOR_NORMAL));
    pie->SetEndAngle(BoundedAngle(charge * 2 + GAUGE_EMPTY));
    Control<QLabel>("LabelParallelBattChargeValue")->setText(QString::asprintf("%d%%", charge));
}

void TMainVantor::ShowGroupLoads(const INI_GROUP& group, const DEVICE_LOOKUP& device) {
    bool mono = ScreenLayout == LAYOUT_ONLINE_MONO;
    // The switch position is read afresh on each call, so it decides whether the average is taken
    // over all members or without the spare ones.
    bool redundancy = Control<QCheckBox>("SwitchRedundancy")->isChecked();
    std::optional<std::vector<int>> averages = GroupLoads(group, device, redundancy, mono);
    for (int n = 1; n <= 3; ++n) {
        Controls.value(QString("PanelParallelLoad%1").arg(n))->setVisible(n == 1 || !mono);
        // In mono the averages hold one entry, so going on with n = 2 would index past the end.
        if (n > 1 && mono) continue;
        auto* pie =
            qobject_cast<ArcGauge*>(Controls.value(QString("PieParallelLoad%1Value").arg(n)));
        auto* label =
            qobject_cast<QLabel*>(Controls.value(QString("LabelParallelLoad%1Value").arg(n)));
        // Without members to share the load there is no average: an empty gauge.
        GAUGE g = averages ? LoadGauge((*averages)[n - 1]) : GAUGE{};
        pie->SetColor(ArgbColor(g.Color));
        pie->SetEndAngle(g.Angle);
        label->setText(averages ? QString::asprintf("%d%%", (*averages)[n - 1]) : QString("-"));
    }
}
