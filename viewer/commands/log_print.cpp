/*
 * Draws a log file onto printer pages: PrintLog counts page numbers from 1, and DrawPage reads the
 * file forward 35 lines at a time. The file position is the only link between pages, so those
 * before the range are read and dropped through SkipPage. The file must therefore stand at its
 * first line when PrintLog is called.
 */
#include "viewer/commands/log_print.h"

#include "viewer/commands/log_files.h"

#include <QDateTime>
#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <cmath>

namespace {

// The layout's numbers are pixels of a 600-dpi page; other resolutions scale them.
constexpr double LAYOUT_DPI = 600.0;
constexpr double MARGIN = 5.0 / 71.0;
constexpr int TITLE_BOTTOM = 270, LINE_2 = 280, HEADER_BOTTOM = 540;
constexpr int ROWS_TOP = 560, ROW_HEIGHT = 150;

struct PAGE_FRAME {
    double L, T, R, Scale;
    double Y(int offset) const { return T + offset * Scale; }
    QRectF Box(const PRINT_COLUMN& c, int top, int bottom) const {
        double right = c.To < 0 ? R : L + c.To * Scale;
        return QRectF(QPointF(L + c.From * Scale, Y(top)), QPointF(right, Y(bottom)));
    }
};

// Margins follow the paper size, not the layout scale: a page 4960 pixels wide gives L = 349 and R
// = 4610. At 300 dpi Scale is 0.5.
PAGE_FRAME Frame(const QPrinter& printer) {
    QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
    int w = page.width(), h = page.height();
    return {std::floor(w * MARGIN), std::floor(h * MARGIN), std::floor(w - w * MARGIN),
            printer.resolution() / LAYOUT_DPI};
}

void Text(QPainter& p, const QRectF& box, const QString& text, int points,
          Qt::Alignment align = Qt::AlignLeft) {
    // Point sizes already follow the printer's resolution, so they are not multiplied by Scale.
    p.setFont(QFont("Arial", points));
    p.drawText(box, int(align | Qt::AlignVCenter | Qt::TextSingleLine), text);
}

void DrawPage(QPainter& p, const PAGE_FRAME& f, std::FILE* file, const LOG_PRINT_STYLE& style,
              int page, const QString& time) {
    Text(p, QRectF(QPointF(f.L, f.T), QPointF(f.R, f.Y(TITLE_BOTTOM))), style.Title(page, time), 18,
         Qt::AlignRight);
    for (int y : {TITLE_BOTTOM, LINE_2, HEADER_BOTTOM})
        p.drawLine(QPointF(f.L, f.Y(y)), QPointF(f.R, f.Y(y)));
    for (std::size_t c = 0; c < style.Columns.size(); ++c)
        Text(p, f.Box(style.Columns[c], LINE_2, HEADER_BOTTOM), style.ColumnTitles[c], 14);
    std::string line;
    for (int i = 0; i < PRINT_LINES_PER_PAGE && ReadLogLine(file, line); ++i) {
        std::vector<QString> row = style.Row(line);
        // The last row of a full page, i = 34, spans offsets 5660 to 5810.
        int top = ROWS_TOP + ROW_HEIGHT * i;
        for (std::size_t c = 0; c < style.Columns.size() && c < row.size(); ++c)
            Text(p, f.Box(style.Columns[c], top, top + ROW_HEIGHT), row[c], 10);
    }
}

void SkipPage(std::FILE* file) {
    std::string line;
    for (int i = 0; i < PRINT_LINES_PER_PAGE && ReadLogLine(file, line); ++i) {
    }
}

} // namespace

bool PrintLog(QPrinter& printer, std::FILE* file, int pages, const LOG_PRINT_STYLE& style) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const PAGE_FRAME frame = Frame(printer);
    const QString time = QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss");
    const bool range = printer.printRange() == QPrinter::PageRange;
    for (int page = 1; page <= pages; ++page) {
        if (range && page < printer.fromPage()) {
            SkipPage(file);
            continue;
        }
        DrawPage(painter, frame, file, style, page, time);
        // feof is set only once a read has hit the end, so a file that ends on a full page may
        // need the page count to stop. Leaving before newPage avoids a blank last sheet.
        if ((range && page + 1 > printer.toPage()) || std::feof(file) || page == pages) break;
        if (!printer.newPage()) {
            painter.end();
            return false;
        }
    }
    return painter.end();
}
