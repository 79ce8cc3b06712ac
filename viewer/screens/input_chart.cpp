/*
 * Draws a horizontal bar chart in which each bar is a set of its own holding one value. The
 * constructor builds the series and both axes once. SetBars then changes the values in place while
 * the labels match, and otherwise replaces the sets. Bars reads the sets back, so the series is
 * the one store of what is shown.
 */
#include "viewer/screens/input_chart.h"

#include "gui/state_colors.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QHorizontalBarSeries>
#include <QValueAxis>

namespace {
constexpr int SCALE_END = 300;
constexpr int SCALE_STEP = 100;
} // namespace

TInputChart::TInputChart(QWidget* parent) : QChartView(parent), Series(new QHorizontalBarSeries) {
    setRenderHint(QPainter::Antialiasing);
    setInteractive(false);
    setRubberBand(QChartView::NoRubberBand);
    QChart* c = chart();
    c->legend()->hide();
    c->setAnimationOptions(QChart::NoAnimation);
    c->setBackgroundVisible(false);
    c->setMargins(QMargins(0, 0, 0, 0));
    // The series must belong to the chart before an axis can be attached to it; the chart also
    // takes over its ownership.
    c->addSeries(Series);
    Series->setLabelsVisible(true);
    Series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    Series->setBarWidth(0.7);
    auto* values = new QValueAxis;
    values->setRange(0, SCALE_END);
    // The ticks include both ends of the scale: 300 / 100 + 1 gives four, at 0, 100, 200 and 300.
    values->setTickCount(SCALE_END / SCALE_STEP + 1);
    values->setLabelFormat("%d");
    values->setLineVisible(false);
    c->addAxis(values, Qt::AlignBottom);
    Series->attachAxis(values);
    auto* names = new QBarCategoryAxis;
    names->setVisible(false);
    c->addAxis(names, Qt::AlignLeft);
    Series->attachAxis(names);
}

std::vector<CHART_BAR> TInputChart::Bars() const {
    std::vector<CHART_BAR> bars;
    for (QBarSet* set : Series->barSets())
        if (set->count()) bars.push_back({set->label(), int(set->at(0))});
    return bars;
}

void TInputChart::SetBars(const std::vector<CHART_BAR>& bars) {
    QList<QBarSet*> sets = Series->barSets();
    bool same = sets.size() == qsizetype(bars.size());
    for (qsizetype i = 0; same && i < sets.size(); ++i) same = sets[i]->label() == bars[i].Label;
    if (same) {
        for (qsizetype i = 0; i < sets.size(); ++i)
            if (sets[i]->at(0) != bars[i].Value) sets[i]->replace(0, bars[i].Value);
        return;
    }
    // Clearing deletes the old sets, so the pointers in the list above must not be used from here
    // on.
    Series->clear();
    for (const CHART_BAR& bar : bars) {
        auto* set = new QBarSet(bar.Label);
        set->append(bar.Value);
        set->setColor(ArgbColor(COLOR_NORMAL));
        set->setBorderColor(ArgbColor(COLOR_NORMAL));
        set->setLabelColor(Qt::white);
        Series->append(set);
    }
}
