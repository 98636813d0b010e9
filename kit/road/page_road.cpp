#include "page_road.h"

#include "image/byte_kernels.h"
#include "image/page_enlargement.h"
#include "road_resolution.h"

#include <algorithm>
#include <optional>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace road {

RoadError::~RoadError() = default;

void Notes::say(const std::string& text) const
{
    if (said)
        said(text);
}

void Notes::tell(const std::string& text) const
{
    if (detail)
        detail(text);
}

void Notes::reach(Stage stage) const
{
    if (reached)
        reached(stage);
}

namespace {

std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

int usable_dpi(int dpi) { return dpi >= kLeastDeclaredDpi && dpi <= kMostDeclaredDpi ? dpi : 0; }

} // namespace

void make_pixels_square(Picture& p, int x_dpi, int y_dpi, const Notes& notes)
{
    switch (common::make_pixels_square(p, x_dpi, y_dpi, kEngineLimits)) {
    case common::SquarePixels::AlreadySquare: return;
    case common::SquarePixels::TooLarge:
        throw RoadError(Fault::Picture, "the picture " + std::to_string(x_dpi) + " x " + std::to_string(y_dpi) +
                                            " dpi is larger than the engine reads once its pixels are made square");
    case common::SquarePixels::Stretched: break;
    }
    if (p.declared)
        p.declared = p.dpi;
    p.remade = true;
    notes.tell(printed("the picture is %d x %d dpi: read stretched to square pixels at %d dpi", x_dpi, y_dpi, p.dpi));
}

Picture take_picture(const PictureRows& in, int given_dpi, const Notes& notes)
{
    using Kind = PictureRows::Kind;
    Picture p;
    p.width = in.width;
    p.height = in.height;
    if (p.width <= 0 || p.height <= 0 || !in.rows)
        throw RoadError(Fault::Picture, "the picture is empty");
    p.declared = usable_dpi(in.dpi_across);
    p.dpi = given_dpi ? given_dpi : p.declared ? p.declared : kDefaultDpi;
    if (in.kind == Kind::Bits || in.kind == Kind::BlackAndWhite) {
        p.bilevel = true;
        p.bytes_per_row = common::bilevel_bytes_per_row(p.width);
        p.pixels.assign(size_t(p.bytes_per_row) * size_t(p.height), 0);
        for (int y = 0; y < p.height; ++y) {
            const uint8_t* row = in.rows + size_t(y) * in.stride;
            uint8_t* to = p.pixels.data() + size_t(y) * size_t(p.bytes_per_row);
            if (in.kind == Kind::Bits) {
                std::memcpy(to, row, size_t((p.width + 7) / 8)); // the same bit order
                if (p.width % 8) // the bits past the row's last pixel are white
                    to[p.width / 8] = uint8_t(to[p.width / 8] & (0xFF << (8 - p.width % 8)));
                continue;
            }
            for (int x = 0; x < p.width; ++x)
                if (row[x] == 0)
                    to[x / 8] = uint8_t(to[x / 8] | (0x80 >> (x % 8)));
        }
        if (!given_dpi)
            make_pixels_square(p, in.dpi_across, in.dpi_down, notes);
        if (common::dithered(p)) {
            common::smooth_dither_to_grey(p);
            p.remade = true;
            notes.tell("the picture is dithered: read as the grey of its dots");
        }
        return p;
    }
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    const int step = in.kind == Kind::Grey ? 1 : in.kind == Kind::Rgba ? 4 : 3;
    const bool bgr = in.kind == Kind::Bgr;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = in.rows + size_t(y) * in.stride;
        uint8_t* to = p.pixels.data() + size_t(y) * size_t(p.width);
        if (step == 1)
            std::memcpy(to, row, size_t(p.width));
        else // grey_of, a row at a time
            common::greys_of_colours(row, p.width, step, bgr, to);
    }
    if (!given_dpi)
        make_pixels_square(p, in.dpi_across, in.dpi_down, notes);
    // A dithered page made smaller in grey is read with its dots' pattern smoothed out.
    if (common::grey_dither_pattern(p)) {
        common::smooth_grey_pattern(p);
        p.remade = true;
        notes.tell("the picture's grey is a dither's pattern: read smoothed");
    }
    return p;
}

std::vector<uint8_t> grey_of_bits(const common::PagePixels& p)
{
    std::vector<uint8_t> grey(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            grey[size_t(y) * size_t(p.width) + size_t(x)] =
                p.pixels[size_t(y) * size_t(p.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)) ? 0 : 255;
    return grey;
}

// A page of light letters on a dark ground (a slide, a page printed in negative) is read as its
// negative: the engine finds light text on dark only in a block of a light page, and of a whole
// dark page it loses words. A page of dark type on paper has under a third of its pixels on the
// dark side of its Otsu level, a photograph of a page on a dark desk under two fifths, a negative
// page over nine tenths. A picture of one line is its letters' box: heavy ink cut tight covers a
// third of it and more, so half of it dark is a dark ground where the picture's edge, its paper,
// is mostly dark too.
bool stretch_faint_ink(common::PagePixels& p)
{
    if (p.bilevel || p.width <= 0 || p.height <= 0 || p.pixels.size() < size_t(p.width) * size_t(p.height))
        return false;
    uint64_t histogram[256] = {};
    const size_t n = size_t(p.width) * size_t(p.height);
    common::add_byte_histogram(p.pixels.data(), n, histogram);
    // The grey below which `share` of the pixels darker than `below` lie.
    const auto level_below = [&](double share, int below) {
        uint64_t total = 0;
        for (int v = 0; v < below; ++v)
            total += histogram[v];
        const double wanted = share * double(total);
        double seen = 0;
        for (int v = 0; v < below; ++v) {
            seen += double(histogram[v]);
            if (seen >= wanted && seen > 0)
                return v;
        }
        return below;
    };
    const int paper = level_below(0.5, 256);
    const int marked = paper - kInkBelowPaper;
    if (marked <= 0)
        return false;
    uint64_t ink_pixels = 0;
    for (int v = 0; v < marked; ++v)
        ink_pixels += histogram[v];
    // The ink's typical grey and its darkest (of the pixels clearly darker than the paper: a strip
    // on a larger white sheet has as little ink as a page of a few words).
    if (double(ink_pixels) < kLeastInkShare * double(n))
        return false;
    const int typical = level_below(kTypicalInk, marked);
    // Against greyer paper the faint grey is the paper's share of it, on a page of lines only: the
    // stretch keeps a pale page's lines whole for the zoning and the engine's levels, which a
    // picture of one line is not zoned by, and on a grey ground (a camera's line) it only raises
    // the ground's noise to the ink's contrast. A line is taken with margins of up to two of its
    // heights over and under it (a camera's line); a page is taller than that of its tallest band.
    constexpr int kLooseLineRuns = 5;
    if (typical < kFaintInkGrey &&
        (typical < kFaintInkGrey * std::min(paper, kWhitePaperGrey) / kWhitePaperGrey ||
         one_line_band(p.pixels.data(), p.width, p.height, p.width, marked, kLooseLineRuns) > 0))
        return false;
    const int dark = level_below(kDarkestInk, marked);
    if (paper - dark < kFaintInkContrast)
        return false;
    uint8_t map[256];
    for (int v = 0; v < 256; ++v)
        map[v] = uint8_t(std::clamp((v - dark) * 255 / (paper - dark), 0, 255));
    for (size_t i = 0; i < n; ++i)
        p.pixels[i] = map[p.pixels[i]];
    return true;
}

bool invert_dark_ground(common::PagePixels& p, bool one_line)
{
    constexpr double kDarkGroundShare = 0.7, kDarkLineGroundShare = 0.5, kDarkLineEdgeShare = 0.5;
    const int w = p.width, h = p.height;
    int64_t dark = 0;
    uint8_t level = 0;
    if (p.bilevel) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                dark += common::black_at(p.pixels, p.bytes_per_row, x, y);
    } else {
        uint32_t histogram[256] = {};
        common::add_byte_histogram(p.pixels.data(), p.pixels.size(), histogram);
        bool separable = false;
        level = common::otsu_level(histogram, &separable);
        if (!separable)
            return false;
        for (int v = 0; v <= level; ++v)
            dark += histogram[v];
    }
    if (one_line) {
        if (w <= 0 || h <= 0 || double(dark) < kDarkLineGroundShare * double(w) * double(h))
            return false;
        const auto dark_at = [&](int x, int y) {
            return p.bilevel ? common::black_at(p.pixels, p.bytes_per_row, x, y)
                             : p.pixels[size_t(y) * size_t(w) + size_t(x)] <= level;
        };
        int64_t edge = 0, edgeDark = 0;
        for (int x = 0; x < w; ++x)
            for (const int y : {0, h - 1}) {
                ++edge;
                edgeDark += dark_at(x, y);
            }
        for (int y = 1; y + 1 < h; ++y)
            for (const int x : {0, w - 1}) {
                ++edge;
                edgeDark += dark_at(x, y);
            }
        if (double(edgeDark) < kDarkLineEdgeShare * double(edge))
            return false;
    } else if (double(dark) < kDarkGroundShare * double(w) * double(h)) {
        return false;
    }
    common::invert(p);
    return true;
}

// A page scanned or photographed at a slant of several degrees is levelled before it is read:
// the engine follows a slanted line, but reads its letters as they stand, and letters leaning
// by five degrees and more it misreads. A slant under four degrees it reads well and is left.
// The levelled page is larger, its new corners white.
double large_skew_degrees(const common::PagePixels& p)
{
    const double degrees = common::page_skew_degrees(p);
    return std::abs(degrees) < kLeastLevelledDegrees ? 0.0 : degrees;
}

double level_large_skew(common::PagePixels& p, const common::PageLimits& limits)
{
    const double degrees = large_skew_degrees(p);
    return degrees != 0.0 && common::level_by(p, degrees, limits) ? degrees : 0.0;
}

bool read_bits_as_grey(bool bilevel, bool stretched, int dpi)
{
    return bilevel && !stretched && dpi > 0 && dpi < kBitsReadAsGreyBelowDpi;
}

bool read_bits_as_grey(const common::PagePixels& p)
{
    return read_bits_as_grey(p.bilevel, p.stretched, p.dpi) && p.width > 0 && p.height > 0;
}

namespace {

// The letters' resolution as the module estimates it, of the page as it lies or, where it tells
// none so (it measures none on a 720p camera's page lying on its side), turned a quarter.
int letters_resolution_either_way(const common::PagePixels& p, const EngineEntries& entries, int* as_it_lies)
{
    const int dpi = estimated_resolution(p, entries);
    if (as_it_lies)
        *as_it_lies = std::max(0, dpi);
    if (dpi > 0)
        return dpi;
    common::PagePixels turned = p;
    common::turn_clockwise(turned, 1);
    return estimated_resolution(turned, entries);
}

} // namespace

int turn_page_upright(common::PagePixels& p, const std::vector<common::LanguageE>& languages,
                      const EngineEntries& entries, const Notes& notes, int* measured, bool camera)
{
    if (measured)
        *measured = 0;
    if (entries.orientation_model.empty())
        return 0;
    // Loaded before the page is looked at, so that an unusable model is told whatever the page;
    // without it the page is read as it lies.
    std::optional<OrientationSession> engine;
    try {
        engine.emplace(entries.orientation, entries.orientation_model);
    } catch (const RoadError& e) {
        const std::string why = e.what();
        if (entries.orientation_off)
            entries.orientation_off(why);
        else
            notes.say("orientation is off: " + why + "; the page is read as it lies");
        return 0;
    }
    // The engine is asked first, on every page: the lines' plain tests weigh a line's ink over and
    // under its small letters, and a table, a table of figures or a receipt upside down, its
    // points and commas over the figures, weighs as upright (the page corpus's check part: 14 of
    // the 36 such pictures upside down were read as they lay where the tests came first, 2 with
    // the engine first). The tests judge only a turn the engine finds unsurely: in languages of
    // the Latin script by the lines, in any script by its marks over the lines.
    const ScriptOf script = script_of(languages);
    const bool latin = script.script == Script::Latin;
    const int alphabet = script.script ? classic_alphabet_of(*script.script) : 0;
    const auto plain = [&](const std::vector<uint8_t>& bits, int w, int h, int bpr) {
        return (latin && plainly_upright_latin(bits, w, h, bpr)) ||
               (alphabet != 0 && plainly_upright_by_marks(bits, w, h, bpr));
    };
    const auto find = [&](const std::vector<uint8_t>& bits, int w, int h, int bpr, FoundOrientation& found) {
        found = engine->find(bits, w, h, bpr);
        return true;
    };
    // A turn the engine finds unsurely is taken where the page turned so plainly stands upright.
    // The page is small or not by its letters' resolution, not the one it declares.
    const int quarters = turn_upright(p, find, plain, letters_resolution_either_way(p, entries, measured), camera);
    if (quarters && measured)
        *measured = 0; // of the page as it lay, no longer as it lies
    if (quarters)
        notes.say(printed("the page is turned %d degrees counter-clockwise: read turned upright", 90 * quarters));
    return quarters;
}

int estimated_resolution(const common::PagePixels& p, const EngineEntries& entries)
{
    if (!entries.estimate_resolution)
        return 0;
    // A 1-bit page is measured as grey: the module's grey analysis is the one it estimates
    // resolutions with on scans and photos alike, so both kinds of picture get one yardstick.
    std::vector<uint8_t> grey;
    if (p.bilevel)
        grey = grey_of_bits(p);
    const unsigned char* rows = p.bilevel ? grey.data() : p.pixels.data();
    int dpi = entries.estimate_resolution(rows, p.width, p.height);
    constexpr int kPiecesBelow = 2;
    // Letters measured under half the size the page's figure says may be letters in pieces;
    // elsewhere nothing more is measured (a second estimate costs a twentieth of a receipt's
    // reading, and small print measured a little under its page's figure is whole).
    if (dpi > 0 && long(kPiecesBelow) * dpi < p.dpi) {
        const std::vector<unsigned char> thick = thickened_ink(rows, p.width, p.height, p.width);
        dpi = estimate_of_letters_in_pieces(dpi, entries.estimate_resolution(thick.data(), p.width, p.height));
    }
    // A picture of one line: its letters are its band of ink, whatever specks the module measured.
    return estimate_for_line_picture(dpi, one_line_band(rows, p.width, p.height, p.width));
}

int fit_resolution(Picture& p, const EngineEntries& entries, const Notes& notes, int measured)
{
    const int declared = p.dpi;
    const int estimate = measured > 0 ? measured : estimated_resolution(p, entries);
    const int fitted = fitted_resolution(declared, estimate);
    notes.tell(printed("the letters' resolution estimate is %d dpi", estimate));
    if (fitted != declared) {
        p.dpi = std::clamp(fitted, 72, kMostDeclaredDpi);
        notes.say(printed("%s %d dpi does not fit its letters: read at %d dpi",
                          p.declared ? "the picture declares" : "the default of", declared, p.dpi));
    }
    return estimate > 0 ? estimate : p.dpi;
}

namespace {

// The picture the engine reads: the page itself (its pixels handed over from `p`, which keeps its
// size and resolution: a page is megabytes, never copied), or the page enlarged when its letters
// are small (`factor` says how much; 1 when not).
Picture picture_to_read(Picture& p, int letters, double* factor, const Notes& notes)
{
    *factor = 1.0;
    std::vector<uint8_t> grey;
    if (p.bilevel)
        grey = grey_of_bits(p);
    common::EnlargedPage enlarged;
    if (!common::enlarge_small_letters(p.bilevel ? grey.data() : p.pixels.data(), p.width, p.height, size_t(p.width),
                                       letters, enlarged, p.interpolated))
        return std::move(p);
    if (!common::fits(kEngineLimits, enlarged.width, enlarged.height))
        return std::move(p); // the engine would refuse it: the page is read at its own size
    Picture read;
    read.width = enlarged.width, read.height = enlarged.height;
    read.dpi = std::clamp(enlarged.dpi, 72, kMostDeclaredDpi), read.declared = p.declared;
    read.pixels = std::move(enlarged.pixels);
    const int camera = common::camera_picture_setting(enlarged, p.camera_picture);
    read.camera_picture = camera != 0;
    read.scanned = camera == 2;
    if (read.camera_picture)
        read.soft = std::move(enlarged.soft);
    *factor = enlarged.factor;
    notes.tell(printed("letters at %d dpi: read enlarged %.2f times, %d x %d at %d dpi", letters, enlarged.factor,
                       read.width, read.height, read.dpi));
    return read;
}

} // namespace

PreparedPage prepare_page(Picture page, const ReadingOptions& o, const EngineEntries& entries, const Notes& notes)
{
    PreparedPage p;
    p.loaded = std::move(page);
    if (o.camera)
        p.loaded.camera_picture = true; // as the program's document capture hands its pages on
    p.inverted = invert_dark_ground(p.loaded);
    if (p.inverted)
        notes.tell("the page is light on a dark ground: read as its negative");
    // Faint ink is a scan's (a faded receipt's): a camera's lamp-lit page is no such page.
    if (!p.loaded.camera_picture && stretch_faint_ink(p.loaded))
        notes.tell("the page's ink is faint: read with its grey stretched");
    // The letters' estimate the turn made of the page stands for the fit while the page's
    // pixels are the same (neither turned nor levelled): one estimate a page, not two.
    int measured = 0;
    if (o.turn)
        p.turned = turn_page_upright(p.loaded, o.languages, entries, notes, &measured, p.loaded.camera_picture);
    p.levelled = level_large_skew(p.loaded);
    if (p.levelled) {
        notes.say(printed("the page is skewed %.1f degrees: read levelled", p.levelled));
        measured = 0;
    }
    p.letters = o.given_dpi ? o.given_dpi : fit_resolution(p.loaded, entries, notes, measured);
    notes.reach(Notes::Stage::Resolution);
    notes.tell(printed("read at %d dpi", p.loaded.dpi));
    const int enlarge_by = o.given_dpi ? p.letters
                                       : letters_to_enlarge_by(p.letters, p.loaded.declared, p.loaded.dpi);
    if (enlarge_by != p.letters)
        notes.tell(printed("letters measured far under the declared %d dpi: enlarged as letters of %d dpi",
                           p.loaded.declared, enlarge_by));
    p.read = picture_to_read(p.loaded, enlarge_by, &p.factor, notes);
    notes.reach(Notes::Stage::Enlargement);
    if (p.factor == 1.0)
        p.read.camera_picture = false; // letters as large as a scan's read as a scan's
    if (read_bits_as_grey(p.read)) {
        p.bits = p.read; // read at its own size: a 1-bit page is never enlarged
        common::soften_bits_to_grey(p.read);
        notes.tell(printed("a 1-bit page at %d dpi: read as the softened grey of its bits", p.read.dpi));
    }
    return p;
}

Script one_script(const std::vector<common::LanguageE>& languages)
{
    const ScriptOf s = script_of(languages);
    if (s.script)
        return *s.script;
    const KitLanguage* first = kit_language(languages.front());
    const KitLanguage* other = kit_language(languages[s.other]);
    throw RoadError(Fault::Usage, std::string("the languages ") + (first ? first->code : "?") + " and " +
                                      (other ? other->code : "?") + " are of different alphabets");
}

EngineSettings engine_settings(const PreparedPage& page, const ReadingChoice& c, bool rereader)
{
    EngineSettings s;
    const Script script = one_script(c.languages);
    s.dictionary = dictionary_of(script);
    s.languages = engine_numbers(c.languages);
    for (const common::LanguageE l : c.languages) {
        const KitLanguage* kit = kit_language(l);
        s.lexicons.push_back(kit ? kit->lexicon : nullptr);
    }
    s.models = models_of(script);
    s.receipt_model = receipt_model_of(script);
    const Picture& read = page.read;
    s.reread = c.zones || (c.rereading_depth > 0 && rereader);
    s.rereading_depth = c.rereading_depth;
    s.rereader_searches_lexicons = s.reread && (c.rereading_searches_lexicons || read.camera_picture);
    s.camera_lines = !read.camera_picture ? 0 : read.scanned ? 2 : 1;
    s.page_alphabets = page_alphabets(c.languages, read.camera_picture);
    s.accuracy = c.zones ? Accuracy::Zones : !s.reread && c.best ? Accuracy::Lines : Accuracy::Fast;
    s.camera_picture = s.camera_lines;
    s.soft_letters = page.factor >= kSoftLettersEnlargement;
    s.dpi = read.dpi;
    s.handover = read.bilevel ? EngineSettings::Handover::Bits
                 : !read.soft.empty() ? EngineSettings::Handover::CutWithSoftGrey
                                      : EngineSettings::Handover::Grey;
    s.analyse_in_grey = !read.bilevel && !read.camera_picture;
    return s;
}

int rereading_depth_at_work_depth(int work_depth)
{
    return std::min(work_depth, kMostRereadingShare) * kDefaultRereadingDepth / kMostRereadingShare;
}

} // namespace road
