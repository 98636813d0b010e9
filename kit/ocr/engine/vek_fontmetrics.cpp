// Font metrics for the host and the formatter: catalogue handles, an environment's
// catalogue, and glyph and font queries on a handle or on the process-wide catalogue.
#include "vek_env.h"
#include "vek_export.h"

#include "base/resource_paths.h"
#include "text/AllFontMetrics.h"
#include "text/FontMetrics.h"
#include "base/Utf8.h"

#include <boost/filesystem.hpp>

#include <memory>
#include <mutex>
#include <string>

struct stt_fontmetrics {
    std::shared_ptr<common::AllFontMetrics> metrics;
};

struct stt_glyph_metric {
    int16_t advance, left, right, descent, top;
};

struct stt_font_metric {
    int16_t italic_angle, underline_position, underline_thickness, bbox_xmin, bbox_ymin, bbox_xmax, bbox_ymax,
        cap_height, X_height, ascender, descender;
};

namespace {

std::mutex m;
std::shared_ptr<common::AllFontMetrics> sp_font_metrics;

using Script = common::AllFontMetrics::E_Script;

const char* default_file(int script)
{
    switch (script) {
    case 1: return "korean_fontmetrics.bin";
    case 2: return "japanese_fontmetrics.bin";
    case 3: return "chinese_fontmetrics.bin";
    case 4: return "chinese_traditional_fontmetrics.bin";
    default: return "fontmetrics.bin";
    }
}

void load_script(common::AllFontMetrics& c, int script)
{
    switch (script) {
    case 1: c.loadKoreanFontMetricsMap(); break;
    case 2: c.loadJapaneseFontMetricsMap(); break;
    case 3: c.loadSChineseFontMetricsMap(); break;
    case 4: c.loadTChineseFontMetricsMap(); break;
    default: c.loadDefaultFontMetricsMap(); break;
    }
}

} // namespace

std::shared_ptr<common::AllFontMetrics> all_font_metrics_instance()
{
    std::lock_guard lock(m);
    if (!sp_font_metrics)
        sp_font_metrics = std::make_shared<common::AllFontMetrics>();
    return sp_font_metrics;
}

std::wstring decoded_family_name(const char* utf8)
{
    std::string name = utf8 ? utf8 : "";
    auto has = [&](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (name.find(w) != std::string::npos)
                return true;
        return false;
    };
    if (has({"Arial", "Helvetica", "Helvetica CY", "Geneva", "FreeSans"}))
        return L"Arial";
    if (has({"Times New Roman", "Times", "Times CY", "FreeSerif"}))
        return L"Times New Roman";
    if (has({"Courier New", "Courier", "FreeMono"}))
        return L"Courier New";
    return common::decode_utf8(name);
}

void load_required_font_metrics(common::AllFontMetrics& c, const std::wstring& family)
{
    auto in = [&](std::initializer_list<const wchar_t*> names) {
        for (const wchar_t* n : names)
            if (family == n)
                return true;
        return false;
    };
    if (in({L"Arial", L"Times New Roman", L"Courier New", L"Tahoma"}))
        c.loadDefaultFontMetricsMap();
    else if (in({L"Batang", L"AppleMyungjo"}))
        c.loadKoreanFontMetricsMap();
    else if (in({L"MS PMincho", L"Hiragino Mincho Pro W3"}))
        c.loadJapaneseFontMetricsMap();
    else if (in({L"SimSun", L"Kai"}))
        c.loadSChineseFontMetricsMap();
    else if (in({L"PMingLiU", L"BiauKai"}))
        c.loadTChineseFontMetricsMap();
}

VEK_EXPORT stt_fontmetrics* vek_create_font_metrics()
{
    try {
        auto* h = new stt_fontmetrics;
        h->metrics = std::make_shared<common::AllFontMetrics>();
        return h;
    } catch (...) {
        return nullptr;
    }
}

VEK_EXPORT void vek_release_font_metrics(stt_fontmetrics* handle) { delete handle; }

VEK_EXPORT int vek_load_font_metrics(stt_fontmetrics* handle, int64_t script, const char* folder, const char* file)
{
    if (!handle || !folder || !handle->metrics)
        return VEK_NO_FONT_METRICS;
    try {
        int s = script >= 1 && script <= 4 ? int(script) : 0;
        auto path = common::string_to_path(common::encode_utf8(common::decode_utf8(folder))) /
                    std::string(file ? file : default_file(s));
        boost::system::error_code ec;
        if (!boost::filesystem::exists(path, ec) || ec)
            return -1;
        if (!handle->metrics->resourceFilePath(Script(s)).empty())
            return -2;
        handle->metrics->setResourceFilePath(Script(s), path);
        load_script(*handle->metrics, s);
        return 0;
    } catch (...) {
        return -1;
    }
}

VEK_EXPORT int vek_set_env_font_metrics(stt_infos* env, stt_fontmetrics* handle)
{
    if (!env || !handle || !handle->metrics)
        return VEK_NO_FONT_METRICS;
    env->font_metrics = handle->metrics;
    return 0;
}

namespace {

int glyph(common::AllFontMetrics& c, const char* name, int bold, int italic, uint16_t code, stt_glyph_metric* out)
{
    if (!name || !out)
        return -1;
    const common::FontMetrics* font = c.fontMetrics(decoded_family_name(name), bold != 0, italic != 0);
    if (!font)
        return -1;
    const common::GlyphMetrics* g = font->glyph_metrics.find(wchar_t(code));
    if (!g) {
        *out = stt_glyph_metric{0, 0, 0, 0, 0};
        return 0;
    }
    auto scale = [](int v) { return int16_t(v * 244 / 250); };
    *out = stt_glyph_metric{scale(g->horizontal_advance), scale(g->horizontal_bearing),
                            scale(g->horizontal_bearing + g->width), scale(g->descender), scale(g->vertical_bearing)};
    return 0;
}

int font(common::AllFontMetrics& c, const char* name, int bold, int italic, stt_font_metric* out)
{
    if (!name || !out)
        return -1;
    const common::FontMetrics* f = c.fontMetrics(decoded_family_name(name), bold != 0, italic != 0);
    if (!f)
        return -1;
    *out = stt_font_metric{f->italic_angle, f->underline_position, f->underline_thickness, f->bbox_xmin, f->bbox_ymin,
                           f->bbox_xmax, f->bbox_ymax, f->cap_height, f->X_height, f->ascender, f->descender};
    return 0;
}

} // namespace

VEK_EXPORT int vek_glyphmetric_from_metrics(stt_fontmetrics* handle, const char* name, int bold, int italic, uint16_t code,
                                            stt_glyph_metric* out)
{
    if (!handle || !handle->metrics)
        return -1;
    try {
        return glyph(*handle->metrics, name, bold, italic, code, out);
    } catch (...) {
        return -1;
    }
}

VEK_EXPORT int vek_fontmetric_from_metrics(stt_fontmetrics* handle, const char* name, int bold, int italic,
                                           stt_font_metric* out)
{
    if (!handle || !handle->metrics)
        return -1;
    try {
        return font(*handle->metrics, name, bold, italic, out);
    } catch (...) {
        return -1;
    }
}

VEK_EXPORT int vek_glyphmetric(const char* name, int bold, int italic, uint16_t code, stt_glyph_metric* out)
{
    try {
        auto c = all_font_metrics_instance();
        load_required_font_metrics(*c, decoded_family_name(name));
        return glyph(*c, name, bold, italic, code, out);
    } catch (...) {
        return -1;
    }
}

VEK_EXPORT int vek_fontmetric(const char* name, int bold, int italic, stt_font_metric* out)
{
    try {
        auto c = all_font_metrics_instance();
        load_required_font_metrics(*c, decoded_family_name(name));
        return font(*c, name, bold, italic, out);
    } catch (...) {
        return -1;
    }
}
