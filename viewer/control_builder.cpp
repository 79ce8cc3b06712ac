/*
 * Turns layout rows into Qt widgets. BuildControls takes the rows in order, finds a row's parent
 * in the name map, lets MakeControl create the widget for its kind, then applies name, rectangle
 * and visibility and records the result. Row order counts twice: a parent must be in the map
 * before its children, and among siblings Qt stacks later widgets above earlier ones. The Qt
 * parents own the widgets; the map holds plain pointers.
 */
#include "viewer/control_builder.h"

#include "gui/arc_gauge.h"
#include "gui/flow_block.h"
#include "gui/fonts.h"
#include "gui/level_bar.h"
#include "gui/picture_button.h"
#include "gui/spinner.h"
#include "gui/state_colors.h"
#include "viewer/devices/device_list_model.h"
#include "viewer/devices/list_expander.h"
#include "viewer/screens/input_chart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>

namespace {

QWidget* MakeList(QWidget* parent) {
    auto* view = new QListView(parent);
    // A view does not own its delegate, so the delegate gets the view as its parent and is deleted
    // with it.
    view->setItemDelegate(new TDeviceItemDelegate(view));
    view->setFrameShape(QFrame::NoFrame);
    view->setMouseTracking(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return view;
}

QWidget* MakeLabel(QWidget* parent, const LAYOUT_ROW& row) {
    auto* label = new QLabel(parent);
    // A zero Font in the row selects the default for the kind: 14 here, 12 in a grid.
    label->setFont(PixelFont("Tahoma", row.Font ? row.Font : 14));
    // A value inside a gauge sits in its middle.
    bool inGauge = qobject_cast<ArcGauge*>(parent) != nullptr;
    label->setAlignment(inGauge ? Qt::AlignCenter : Qt::AlignVCenter | Qt::AlignLeft);
    return label;
}

QWidget* MakeGrid(QWidget* parent, const LAYOUT_ROW& row) {
    auto* grid = new QTableWidget(parent);
    grid->setFont(PixelFont("Tahoma", row.Font ? row.Font : 12));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    return grid;
}

QWidget* MakeControl(QWidget* parent, const LAYOUT_ROW& row) {
    switch (row.Kind) {
    case CONTROL_KIND::Panel: {
        auto* panel = new QWidget(parent);
        // Panels paint their own background so layers above others hide what is below.
        panel->setAutoFillBackground(true);
        return panel;
    }
    case CONTROL_KIND::Label:
        return MakeLabel(parent, row);
    case CONTROL_KIND::Picture:
        return new PictureButton(parent);
    case CONTROL_KIND::Block: {
        auto* block = new FlowBlock(parent);
        block->SetColor(ArgbColor(COLOR_NORMAL));
        return block;
    }
    case CONTROL_KIND::Gauge:
        return new ArcGauge(parent);
    case CONTROL_KIND::Bar:
        return new LevelBar(parent);
    case CONTROL_KIND::List:
        return MakeList(parent);
    case CONTROL_KIND::Expander:
        return new TListExpander(parent);
    case CONTROL_KIND::Spinner:
        return new Spinner(parent);
    case CONTROL_KIND::Chart:
        return new TInputChart(parent);
    case CONTROL_KIND::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setFont(PixelFont("Tahoma", row.Font ? row.Font : 14));
        return edit;
    }
    case CONTROL_KIND::ListBox: {
        auto* box = new QListWidget(parent);
        box->setFont(PixelFont("Tahoma", row.Font ? row.Font : 14));
        return box;
    }
    case CONTROL_KIND::Combo: {
        auto* combo = new QComboBox(parent);
        combo->setFont(PixelFont("Tahoma", row.Font ? row.Font : 14));
        return combo;
    }
    case CONTROL_KIND::SpinBox: {
        auto* spin = new QSpinBox(parent);
        spin->setFont(PixelFont("Tahoma", row.Font ? row.Font : 14));
        return spin;
    }
    case CONTROL_KIND::Grid:
        return MakeGrid(parent, row);
    case CONTROL_KIND::Switch:
        return new QCheckBox(parent);
    }
    // Reached only for a Kind outside the cases above. The plain widget keeps the result non-null,
    // which BuildControls relies on when it sets the name and geometry.
    return new QWidget(parent);
}

} // namespace

void BuildControls(QWidget* root, std::span<const LAYOUT_ROW> rows,
                   QHash<QString, QWidget*>& controls) {
    for (const LAYOUT_ROW& row : rows) {
        QWidget* parent = row.Parent ? controls.value(QString::fromLatin1(row.Parent)) : root;
        // The assert stops a debug build on a missing parent. A release build goes on and puts the
        // control under root, so its X and Y then count from root.
        Q_ASSERT_X(parent, row.Name, "the parent row must come first");
        if (!parent) parent = root;
        QWidget* control = MakeControl(parent, row);
        control->setObjectName(QString::fromLatin1(row.Name));
        control->setGeometry(row.X, row.Y, row.W, row.H);
        // An explicit hide outlasts the parent being shown later, whereas the other children
        // appear together with their parent.
        if (row.Hidden) control->hide();
        // A repeated name replaces the earlier map entry although both widgets stay alive, and
        // later rows then attach to the newer one.
        controls.insert(control->objectName(), control);
    }
}
