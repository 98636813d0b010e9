// The document writers of the document output: each writes its whole file at a path it is given
// (a temporary name the caller renames when the writer returns) and throws CQUNEException when
// it cannot.
#pragma once

#include "page_layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Qune::detail {

// A page ready for a document: its layout and, for PDFs, its encoded picture.
struct PreparedPage {
    PageLayout layout;
    int width = 0, height = 0, dpi = 300;
    enum Picture { None, Jpeg, Jbig2, Bits } picture = None;
    bool colour = false;         // JPEG in three channels
    std::vector<uint8_t> data;   // JPEG file, JBIG2 embedded stream, or 1-bit rows (1 white)
};

struct PdfOptions {
    bool textLayer = true;
    bool bookmarks = false;
};
void writePdf(const std::vector<PreparedPage>& pages, const PdfOptions& options, const std::string& path);

void writeText(const std::vector<PreparedPage>& pages, bool mergeLines, const std::string& path);

struct DocxOptions {
    bool mergeLines = true;
    int documentSize = 10; // 0 as the page, 1 Letter, 2 Legal, 10 A4, 11 A5
};
void writeDocx(const std::vector<PreparedPage>& pages, const DocxOptions& options, const std::string& path);

struct XlsxOptions {
    bool ignoreTextOutsideTables = false;
    bool figuresAsNumbers = true;
    bool sheetPerTable = false;
};
void writeXlsx(const std::vector<PreparedPage>& pages, const XlsxOptions& options, const std::string& path);

// Text made safe for XML 1.0 character data and attribute values.
std::string xmlEscaped(const std::string& text);
// A number when the cell's text is a plain decimal figure ("1,234.5", "-7", "12%" are not).
bool plainNumber(const std::string& text, double& value);

} // namespace Qune::detail
