#include "page_zones.h"

#include "quneocr.h"

#include <tesseract/baseapi.h>
#include <tesseract/publictypes.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

extern "C" {
int vek_set_gr_filter(stt_infos* env, uint64_t value);
int vek_set_halftone(stt_infos* env, uint64_t value);
int vek_set_debug_segmentation(stt_infos* env, uint64_t value);
int vek_set_underscore(stt_infos* env, uint64_t value);
int vek_get_table_ncols(stt_infos* env, int zone, int* count);
int vek_get_table_nrows(stt_infos* env, int zone, int* count);
}

namespace layout {

namespace {

// The settings that need no classifier: the graphics filter without recognition checks and no
// halftone search.
constexpr int GRAPHICS_FILTER_WITHOUT_RECOGNITION = 1;
constexpr int HALFTONE_OFF = 0;

struct EnvDeleter {
    void operator()(stt_infos* env) const { vekD_destroy_vek(env); }
};
struct LoggerDeleter {
    void operator()(VekLogger* logger) const { vekE_logger_destroy(logger); }
};

int keep_message(void* context, int, int, int code, const char* text)
{
    auto* messages = static_cast<std::string*>(context);
    *messages += std::to_string(code) + ": " + (text ? text : "") + "\n";
    return 0;
}

struct ZoneEntry {
    int order = 0;
    Area area;
};

Area read_zone(stt_infos* env, uint16_t z, int* order)
{
    Area a;
    uint16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0, ord = 0, count = 0;
    uint64_t type = 0;
    if (vek_get_zone(env, z, &x0, &x1, &y0, &y1, &ord, &count, &type) != 0)
        return a;
    *order = ord;
    a.type = int(type);
    a.rect = {x0, x1 + 1, y0, y1 + 1};
    uint16_t y = 0, s0 = 0, s1 = 0;
    for (int r = vek_get_first_side(env, z, &y, &s0, &s1); r == 0 && a.sides.size() < count;
         r = vek_get_next_side(env, z, &y, &s0, &s1))
        a.sides.push_back({int(y), int(s0), int(s1)});
    int cols = 0, rows = 0;
    if (a.type == 2 && vek_get_table_ncols(env, z, &cols) == 0 && vek_get_table_nrows(env, z, &rows) == 0)
        a.cells = cols * rows;
    return a;
}

} // namespace

const std::vector<PageCase>& page_cases()
{
    static const std::vector<PageCase> cases = [] {
        std::vector<PageCase> all;
        for (Design d : all_designs())
            for (int dpi : {200, 300, 400})
                all.push_back({d, dpi});
        return all;
    }();
    return cases;
}

std::string case_name(const PageCase& c)
{
    std::string n = name(c.design);
    std::replace(n.begin(), n.end(), ' ', '_');
    return n + "_" + std::to_string(c.dpi) + "dpi";
}

Zoning zone_page(const Page& page)
{
    Zoning out;
    std::unique_ptr<VekLogger, LoggerDeleter> logger(vekE_logger_create(keep_message, &out.messages));
    std::unique_ptr<stt_infos, EnvDeleter> env(vekE_create_vek(logger.get()));
    std::vector<uint8_t> bitmap = page.bitmap; // the engine may work on the page in place
    vek_set_image(env.get(), bitmap.data(), uint64_t(page.width), uint64_t(page.height), uint64_t(page.bytes_per_row));
    vek_set_resolution(env.get(), uint64_t(page.dpi));
    vek_set_gr_filter(env.get(), GRAPHICS_FILTER_WITHOUT_RECOGNITION);
    vek_set_halftone(env.get(), HALFTONE_OFF);
    // With ZONING_DEBUG_DIR set, the zoning writes its logs there (for looking into a failing page).
    if (const char* debug = std::getenv("ZONING_DEBUG_DIR")) {
        vek_set_debug_directory(env.get(), debug);
        vek_set_debug_segmentation(env.get(), 1);
    }
    out.status = vekZones(env.get());
    uint16_t count = 0;
    if (out.status != 0 || vek_get_nb_zones(env.get(), &count) != 0)
        return out;
    std::vector<ZoneEntry> zones;
    for (uint16_t z = 0; z < count; ++z) {
        ZoneEntry e;
        e.area = read_zone(env.get(), z, &e.order);
        zones.push_back(e);
    }
    std::stable_sort(zones.begin(), zones.end(), [](const ZoneEntry& a, const ZoneEntry& b) { return a.order < b.order; });
    for (const ZoneEntry& e : zones)
        out.areas.push_back(e.area);
    return out;
}

struct TesseractLayout::Api {
    tesseract::TessBaseAPI api;
    bool ready = false;
};

TesseractLayout::TesseractLayout() : api_(std::make_unique<Api>())
{
    api_->ready = api_->api.Init(nullptr, "eng") == 0;
    if (api_->ready)
        api_->api.SetPageSegMode(tesseract::PSM_AUTO_OSD);
}

TesseractLayout::~TesseractLayout()
{
    if (api_->ready)
        api_->api.End();
}

bool TesseractLayout::ready() const { return api_->ready; }

std::vector<Area> TesseractLayout::layout(const Page& page)
{
    std::vector<Area> areas;
    if (!api_->ready)
        return areas;
    // Tesseract's 1-bit images are packed like ours but with 1 for white.
    std::vector<uint8_t> white_ones(page.bitmap.size());
    std::transform(page.bitmap.begin(), page.bitmap.end(), white_ones.begin(), [](uint8_t b) { return uint8_t(~b); });
    api_->api.SetImage(white_ones.data(), page.width, page.height, 0, page.bytes_per_row);
    api_->api.SetSourceResolution(page.dpi);
    std::unique_ptr<tesseract::PageIterator> it(api_->api.AnalyseLayout());
    if (!it)
        return areas;
    do {
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!it->BoundingBox(tesseract::RIL_BLOCK, &left, &top, &right, &bottom))
            continue;
        Area a;
        a.rect = {left, right, top, bottom};
        switch (it->BlockType()) {
        case tesseract::PT_FLOWING_IMAGE:
        case tesseract::PT_HEADING_IMAGE:
        case tesseract::PT_PULLOUT_IMAGE:
            a.type = 1;
            break;
        case tesseract::PT_TABLE:
            a.type = 2;
            a.cells = TESSERACT_TABLE_CELLS;
            break;
        case tesseract::PT_HORZ_LINE:
        case tesseract::PT_VERT_LINE:
        case tesseract::PT_NOISE:
        case tesseract::PT_UNKNOWN:
            continue;
        default:
            a.type = 0;
        }
        areas.push_back(a);
    } while (it->Next(tesseract::RIL_BLOCK));
    api_->api.Clear();
    return areas;
}

} // namespace layout
