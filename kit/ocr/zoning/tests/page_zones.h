// Zoning a rendered page through the engine's interface and reading the zones back as areas in
// reading order, for the page tests and the benchmark.
#pragma once

#include "layout_pages.h"

#include <memory>
#include <string>
#include <vector>

namespace layout {

// Every design at 200, 300 and 400 dpi, and a name for each (letters, digits and underscores).
struct PageCase {
    Design design;
    int dpi;
};
const std::vector<PageCase>& page_cases();
std::string case_name(const PageCase& c);

struct Zoning {
    int status = 0;           // vekZones' status
    std::vector<Area> areas;  // in reading order
    std::string messages;     // what the engine reported
};

// Zones the page with the engine's settings that need no classifier.
Zoning zone_page(const Page& page);

// Tesseract finds tables but not their cells; its table areas are credited with every cell.
constexpr int TESSERACT_TABLE_CELLS = 1 << 20;

// Tesseract's page layout (page segmentation mode 1: automatic layout with orientation and script
// detection, no recognition), with its English model loaded once.
class TesseractLayout {
public:
    TesseractLayout();
    ~TesseractLayout();
    bool ready() const;
    // Its text blocks, pictures and tables in its reading order (rules and noise left out).
    std::vector<Area> layout(const Page& page);

private:
    struct Api;
    std::unique_ptr<Api> api_;
};

} // namespace layout
