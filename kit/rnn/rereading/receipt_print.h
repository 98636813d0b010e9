// Whether a page's lines look like a receipt printer's (thermal or dot-matrix) print rather than a
// book's: a small logistic model over measures of each line picture's ink (its pieces against its
// letters, the spread of its letters' widths and gaps, its wide gaps, the ink down its rows, its
// length), learned from drawn receipt lines and book lines (tools/ocrpages/receipt_print.py makes
// the weights of receipt_print_weights.h). It needs no reading, so a page is told before any line
// model reads it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace rereading
{

constexpr int RECEIPT_PRINT_FEATURES = 20;
using ReceiptPrintFeatures = std::array<double, RECEIPT_PRINT_FEATURES>;

// The measures of one line picture: `bits` one bit a pixel, most significant first, 1 = ink,
// `bytesPerRow` a row. False (the measures unset) where the picture holds too little ink to tell.
bool receipt_print_features(const uint8_t* bits, int width, int height, int bytesPerRow, ReceiptPrintFeatures& out);

// The model's log-odds that a line of these measures is receipt print.
double receipt_print_log_odds(const ReceiptPrintFeatures& f);

// A line measured on its page: its picture's columns [x0, x1) and its height, in the page's pixels.
struct PrintLookLine {
    int x0 = 0, x1 = 0, height = 0;
};
// The page width the lines span together, in their median height: a receipt's strip is narrow
// for its print, a book page's lines (or its columns side by side) wide.
double page_span_in_line_heights(const std::vector<PrintLookLine>& lines);

// The look of a page's lines together: the mean of their log-odds from the median to the top
// eighth. A receipt's rows of items and prices look its print's best while its headings and
// codes may not; and no few lines (a row joined or split by zoning, a barcode's digits) move it
// much.
double lines_print_look(const std::vector<double>& lineLogOdds);

// Of a page's lines' log-odds and the width they span: the log-odds that the page is receipt
// print, and whether it is told so. Fewer than `LEAST_RECEIPT_PRINT_LINES` lines measured tell
// nothing: a form's few doubtful lines (a label, a wide gap, a field) look like a receipt's rows.
constexpr int LEAST_RECEIPT_PRINT_LINES = 5;
double page_receipt_print_log_odds(const std::vector<double>& lineLogOdds, double spanInLineHeights);
bool page_is_receipt_print(const std::vector<double>& lineLogOdds, double spanInLineHeights);

} // namespace rereading
