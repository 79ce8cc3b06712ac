// The input card's bar chart: one horizontal bar per voltage on a fixed 0-300 scale, the value
// written on each bar; no legend, title, zoom or panning.
#pragma once

#include "viewer/screens/ups_values.h"

#include <QChartView>
#include <vector>

class QHorizontalBarSeries;

class TInputChart : public QChartView {
    Q_OBJECT

  public:
    explicit TInputChart(QWidget* parent = nullptr);

    // Bars bottom-up. The same labels as before only change the values, so a refresh does not
    // build the chart again.
    void SetBars(const std::vector<CHART_BAR>& bars);
    std::vector<CHART_BAR> Bars() const;

  private:
    QHorizontalBarSeries* Series;
};
