/*
 * Feeds a device record with chosen type, phase configuration and missing values to the viewer and
 * checks which parts of the detail screen remain. A rig builds the window on a simulated record
 * that a callback edits first, and the tests then look controls up by name. Row and header checks
 * read each control's own hidden flag, so the detail page need not be open. The navigation checks
 * click through the pages first and ask for real visibility.
 */
#include "viewer_rig.h"

#include "gui/picture_button.h"
#include "gui/pictures.h"

#include <QLabel>

namespace viewer_test {
namespace {

// Reads the control's own hidden flag, not isVisible(), which is false while a parent is hidden;
// so a tab that is not open can be checked too. An unknown name fails the test and counts as not
// shown, without ending the test.
bool Shown(TMainVantor& w, const QString& name) {
    QWidget* c = w.Control(qPrintable(name));
    EXPECT_NE(c, nullptr) << name.toStdString();
    return c && !c->isHidden();
}
// How many phase rows of quantity q are shown (all parts of a row go together).
int Rows(TMainVantor& w, const char* q) {
    int rows = 0;
    // The separating line has a number one higher than its row: row 1 of Vin is LabelDetailVin1,
    // LabelDetailVinL1 and LineDetailVin2.
    for (int n = 1; n <= 3; ++n) {
        bool value = Shown(w, QString("LabelDetail%1%2").arg(q).arg(n));
        EXPECT_EQ(Shown(w, QString("LabelDetail%1L%2").arg(q).arg(n)), value) << q << n;
        EXPECT_EQ(Shown(w, QString("LineDetail%1%2").arg(q).arg(n + 1)), value) << q << n;
        rows += value;
    }
    return rows;
}

// One record and what the screen must make of it. The fields up to nominalCode go into the record;
// the integers after it are expected row counts from 0 to 3, and the flags are expected
// visibility.
struct DETAIL_CASE {
    const char* what;
    BYTE type;
    char upsType, ioConf;
    WORD nominalCode;
    int vin, iin, vbypass, vout, iout, ioutpk;
    bool loads23, inputTab, ibat, mono;
};

TEST(DetailScreen, RowsGaugesAndTabsPerTypeAndPhases) {
    // IOConf '2' gives type 21 one input row and three output rows, while type 14 keeps three on
    // both sides. With '3' type 14 drops to one output row, but nominal code 3100 brings back
    // three.
    const DETAIL_CASE cases[] = {
        {"type 21, 1/3", 21, '3', '2', 0, 1, 1, 3, 3, 3, 3, true, true, false, true},
        {"type 21, 3/1", 21, '3', '3', 0, 3, 3, 1, 1, 1, 1, false, true, false, false},
        {"type 14 ignores 1/3 for the input", 14, 0, '2', 1000, 3, 3, 3, 3, 3, 3, true, true, true,
         false},
        {"type 14, 3/1", 14, 0, '3', 1000, 3, 3, 1, 1, 1, 1, false, true, true, false},
        {"type 14, 3/1, three-phase code", 14, 0, '3', 3100, 3, 3, 3, 3, 3, 3, true, true, true,
         false},
        {"type 17 mono", 17, 0, '4', 0, 1, 1, 1, 1, 1, 0, false, true, false, true},
        {"type 21 off line", 21, '1', '4', 0, 1, 0, 3, 1, 0, 0, false, true, false, false},
        {"type 25 bypass only", 25, 0, '3', 0, 3, 3, 1, 1, 1, 1, false, false, true, false},
    };
    for (const DETAIL_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so no visibility is left over from the case before.
        ViewerRig rig;
        TMainVantor& w = rig.ShowDevice(c.type, [&](SM_DEV& d) {
            d.UPSType = c.upsType;
            d.IOConf = c.ioConf;
            d.NominalCode = c.nominalCode;
        });
        EXPECT_EQ(Rows(w, "Vin"), c.vin);
        EXPECT_EQ(Rows(w, "Iin"), c.iin);
        EXPECT_EQ(Rows(w, "Vbypass"), c.vbypass);
        EXPECT_EQ(Rows(w, "Vout"), c.vout);
        EXPECT_EQ(Rows(w, "Iout"), c.iout);
        EXPECT_EQ(Rows(w, "Ioutpk"), c.ioutpk);
        // The header of the peak current goes with its rows: at count 0 it must be hidden too.
        EXPECT_EQ(Shown(w, "LabelDetailIoutpk"), c.ioutpk > 0);
        EXPECT_EQ(Shown(w, "PanelDetailLoad2"), c.loads23);
        EXPECT_EQ(Shown(w, "PieStandardValueLoad3"), c.loads23);
        EXPECT_EQ(Shown(w, "PanelDetailTabInput"), c.inputTab);
        EXPECT_EQ(Shown(w, "PanelDetailTabBattery"), c.inputTab);
        EXPECT_EQ(Shown(w, "LabelDetailIbat1"), c.ibat);
        // For UPSType '1' the mono field is not compared, so its value in that case says nothing.
        if (c.upsType != '1') {
            EXPECT_EQ(Shown(w, "LabelChartVin1Mono"), c.mono);
        }
    }
}

// A WORD of 0xFFFF or a temperature of 255 means that the device does not give the value.
TEST(DetailScreen, AbsentValuesLoseTheirRowsAndHeaders) {
    ViewerRig rig;
    TMainVantor& w = rig.ShowDevice(21, [](SM_DEV& d) {
        d.UPSType = '3';
        d.IOConf = '4';
        d.Iin1 = 0xFFFF;
        d.Iout2 = 0xFFFF;
        d.UPSShutStatus.Battime = 0xFFFF;
        d.Temperature = 255;
    });
    EXPECT_FALSE(Shown(w, "LabelDetailIin1"));
    EXPECT_FALSE(Shown(w, "LineDetailIin1"));
    EXPECT_TRUE(Shown(w, "LabelDetailIin2"));
    // One missing phase takes away its own row, but the header stays for the other two.
    EXPECT_TRUE(Shown(w, "LabelDetailIin"));
    EXPECT_EQ(Rows(w, "Iout"), 2);
    for (const char* name :
         {"PanelDetailAutonomy", "PanelDetailBattCharge", "LabelStandardAutonomy",
          "PieStandardValueBattCharge", "PieTSystemValue", "LabelTempSystem"})
        EXPECT_FALSE(Shown(w, name)) << name;

    // With the three currents missing the header has no row left and goes as well. Temperature 254
    // is the highest value that still counts as a reading, one below the absent mark.
    ViewerRig all;
    TMainVantor& wa = all.ShowDevice(21, [](SM_DEV& a) {
        a.UPSType = '3';
        a.IOConf = '4';
        a.Iin1 = a.Iin2 = a.Iin3 = 0xFFFF;
        a.Temperature = 254;
    });
    EXPECT_FALSE(Shown(wa, "LabelDetailIin"));
    EXPECT_TRUE(Shown(wa, "PieTSystemValue"));
}

TEST(DetailScreen, BlockClicksSelectTheirTabAndHomeReturns) {
    ViewerRig rig;
    TMainVantor& w = rig.ShowDevice(14);
    rig.Click("ImageStandardOutput");
    EXPECT_EQ(w.Page(), PAGE_DETAIL);
    EXPECT_TRUE(w.Control("PanelDetail")->isVisible());
    EXPECT_FALSE(w.Control("PanelStandardOnLine")->isVisible());
    EXPECT_TRUE(w.Control("PanelDetailOutput")->isVisible());
    auto* output = w.Control<PictureButton>("ImageDetailOutput");
    // Rendered at the control's own size, so the two images can be compared pixel by pixel.
    QImage active = RenderPicture("tab_detail_output_active", output->size()).toImage();
    EXPECT_EQ(output->Picture().toImage(), active);
    rig.Click("ImageDetailBattery");
    EXPECT_TRUE(w.Control("PanelDetailBattery")->isVisible());
    EXPECT_FALSE(w.Control("PanelDetailOutput")->isVisible());
    EXPECT_NE(output->Picture().toImage(), active);
    rig.Click("ImageDetailBattery"); // already selected: nothing changes
    EXPECT_TRUE(w.Control("PanelDetailBattery")->isVisible());
    rig.Click("ImageDetailHome");
    EXPECT_EQ(w.Page(), PAGE_STANDARD);
    EXPECT_FALSE(w.Control("PanelDetail")->isVisible());
    EXPECT_TRUE(w.Control("PanelStandardOnLine")->isVisible());
    // PanelDetail is hidden by now, so isVisible() would be false for any tab. isHidden() shows
    // that the Battery tab itself was closed, and the next click must open Input instead.
    EXPECT_TRUE(w.Control("PanelDetailBattery")->isHidden());
    rig.Click("ImageStandardInput");
    EXPECT_TRUE(w.Control("PanelDetailInput")->isVisible());
}

// Three equal readings must stay three rows, each with its own text. The page is opened first
// because isVisible() needs the parents shown.
TEST(DetailScreen, ThreeRowsOfOneVoltage) {
    ViewerRig rig;
    TMainVantor& w = rig.ShowDevice(14, [](SM_DEV& d) {
        d.IOConf = '4';
        d.Vout1 = d.Vout2 = d.Vout3 = 232;
    });
    rig.Click("ImageStandardOutput");
    for (const char* name : {"LabelDetailVout1", "LabelDetailVout2", "LabelDetailVout3"}) {
        EXPECT_TRUE(w.Control(name)->isVisible()) << name;
        EXPECT_EQ(Text(w, name), "232") << name;
    }
}

} // namespace
} // namespace viewer_test
