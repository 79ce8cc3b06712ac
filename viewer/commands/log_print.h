// The printout of a log: 35 lines a page under a title and the column titles, on the pages
// the printer's range asks for.
#pragma once

#include <QString>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

class QPainter;
class QPrinter;
class QRectF;

inline constexpr int PRINT_LINES_PER_PAGE = 35;

struct PRINT_COLUMN {
    int From, To; // 600-dpi pixels from the left edge; To < 0: up to the right edge
};

struct LOG_PRINT_STYLE {
    // The title with the page number and the print time filled in.
    std::function<QString(int page, const QString& time)> Title;
    std::vector<PRINT_COLUMN> Columns;
    std::vector<QString> ColumnTitles;
    // A line's texts, one per column.
    std::function<std::vector<QString>(std::string_view line)> Row;
};

// Prints the open file's lines on the pages of the printer's range (pages in all); false
// when the print could not start or finish.
bool PrintLog(QPrinter& printer, std::FILE* file, int pages, const LOG_PRINT_STYLE& style);
