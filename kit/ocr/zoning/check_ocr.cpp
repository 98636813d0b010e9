// Verification of text zones: zones that are pictures are found from their geometry against the
// graphic elements, from the share of graphics-mask pixels inside them, and for doubtful zones from
// a trial recognition; such zones become graphics. The graphics mask is then tidied around the
// remaining text zones. Also the line scorer of the reversed-text pass.
#include "zn_sides.h"

#include "base/median.h"

#include "graphics.h"
#include "masks.h"
#include "nontext.h"
#include "zn_boxes.h"
#include "zn_codes.h"
#include "zn_lines.h"
#include "zn_recognize.h"
#include "zn_zones.h"
#include "zn_records.h"
#include "graphic_blocks.h"
#include "zones.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <ostream>

namespace {

constexpr int MIX_OF_TEXT_AND_GRAPHICS = 3;
constexpr int SIGNIFICANT_PIXELS = 8;
constexpr int FEW_BOXES = 16, FEW_BOXES_INVERTED = 64;
constexpr int TIGHT_SPACING = 80, SPACING_SCALE = 256;
constexpr double GRAPHIC_SHARE = 1.4, GRAPHIC_SHARE_FAVOUR = 20.0;
constexpr int COST_FAVOUR = 128, COST = 200, SYMBOL_COST = 50, MISSING_BOX_COST = 100;
constexpr int NOT_READ = 255;
constexpr int HALF_SCALE_ROWS = 129;
constexpr int ENOUGH_RATIO = 128;
constexpr int ZONES_SWALLOWED = 4;
// A printed row: at least this many letter-sized boxes, three in four of its shapes letters
// (marks and punctuation are the rest), three in four of those on the baseline (descenders are
// the rest); round letters overshoot the baseline, and letters of one height differ, by up to an
// eighth of the letter height.
constexpr int ROW_LETTERS = 8;
// A shorter row (a running head's short title, a word in italics) is one only when its letters
// come in both heights, small and tall, as a word's do and a row of like marks' do not.
constexpr int SHORT_ROW_LETTERS = 5;
// A barcode's row: twelve boxes at least, nine in ten of them bars (a quarter of their height
// wide at most) of one height (within an eighth of the row's middle height). Letters are wider
// and come in two heights; an "l" or "I" stands among letters.
constexpr int BAR_ROW_BARS = 12, BAR_SLENDER = 4, BAR_HEIGHT_SLACK = 8;
constexpr long BAR_SHARE_NUM = 9, BAR_SHARE_DEN = 10;
// A row of fewer boxes, all of the printed rows' letter height and at least as wide as high (a
// paragraph's short last line, its words run together in heavy print), neither makes the zone a
// picture nor counts as text once this many rows of it are printed.
constexpr long SHORT_LINE_ROWS = 3;
constexpr int ROW_SHARE_NUM = 3, ROW_SHARE_DEN = 4;
constexpr int RUN_WIDTH = 6; // letters run together: up to this many letter heights wide
constexpr long WORDS_RUN_TOGETHER = 2; // letters a box on the whole where a row's letters run into words
constexpr int BASELINE_SLACK = 8;
// A toned cell of the grey picture: three in four of its pixels darker than paper.
constexpr int TONE_CELL = 8, TONED_GREY = 224, TONED_SHARE_NUM = 3, TONED_SHARE_DEN = 4;
// A word shows its second letter height (ascenders, descenders) at least this often.
constexpr size_t LETTERED_SECOND = 3;
// A row of figures (a scale, years) or capitals: five boxes at least (a short word of small
// letters is one height too), nine in ten of them of one height.
constexpr long FIGURE_ROW_NUM = 9, FIGURE_ROW_DEN = 10;
constexpr int TALL_LETTER_NUM = 7, TALL_LETTER_DEN = 6; // a capital over small letters: a sixth taller
// A figure's labels: zones of up to two lines, within three of their line heights of a painted
// region and not on it (over half their area on it: text printed on a tint is the tint's; a row
// of years may only graze the bars' feet). Beside a figure, its scale reaches above or below it
// by up to half the figure's height.
constexpr int LABEL_LINES = 2, LABEL_REACH = 3, ON_TINT_DEN = 2, SCALE_ABOVE = 2;
// Rows running on past a figure's side by this many of their heights are no labels of it.
constexpr long LABEL_RUN_PAST = 4;
constexpr int DRAWING_SIDE = 128;
// Print under a stamp: lines reaching into the painted region or up to it and running on four
// letter heights out of it, or lines of three heights or more standing in its rows nine tenths
// inside it (a stamp over a rule spans the strip); two lines or more.
constexpr int MARK_RUN = 4, MARK_LINES = 2, MARK_HELD = 3;
constexpr long MARK_ROWS_UNDER_ART = 1; // line art holds the letters it covers: one row running out
constexpr long MARK_INSIDE_NUM = 9, MARK_INSIDE_DEN = 10;
// A legend's swatch: a filled box (nine in ten of its pixels ink), at least half its row's height
// both ways and at most twice as long one way as the other, before the words it names.
constexpr long SWATCH_FILL_NUM = 9, SWATCH_FILL_DEN = 10, SWATCH_ASPECT = 2;
// Line art among a zone's letters: both ways this many letter heights, ink in at most one in
// LINE_ART_FILL_DEN of its pixels (a curve, not a letter or a bar), holding fewer than a word's
// letters. A zone of up to LINE_ART_LINES lines round it is the drawing with its scale and labels.
constexpr int LINE_ART_SIDE = 4, LINE_ART_WORD = 3, LINE_ART_LINES = 6;
constexpr long LINE_ART_FILL_DEN = 5;
// An axis's title is one word: no gap between its letters this share of its line's height.
constexpr int AXIS_TITLE_GAP = 3;
// A tint's edge: a run at least EDGE_ASPECT times as long as it is thick, its grey within
// EDGE_INK_MARGIN of the tone's (or lighter), the paper side no darker than TONED_GREY.
constexpr int EDGE_ASPECT = 8, EDGE_INK_MARGIN = 24;
constexpr int AXIS_GAP = 3; // a copied page's specks break a rule by a pixel or two
constexpr int SKEW_UNIT = 512; // a zone's skew: rows per this many columns
// A row joined from pieces (an item and its price, a heading over two blocks of a table) parts
// where two letter heights of paper or more stand between its ink: a cell's space, wider than a
// word's.
constexpr int PIECE_SPACE = 2;
constexpr long PART_LETTERS = 3; // a part read alone is text with three letters or figures at least
constexpr int PART_WEIGHT = 2;    // and its reading's cost counted twice

int page_box_pixels(const BoxList& boxes, int b) { return boxes[b].stats[2]; }

// The smallest box covering a and b.
vek_rect cover(const vek_rect& a, const vek_rect& b)
{
    return {std::min(a.x0, b.x0), std::max(a.x1, b.x1), std::min(a.y0, b.y0), std::max(a.y1, b.y1)};
}

// The longest run of the sorted `values` that lie within `slack` of one value, as [first, last).
std::pair<size_t, size_t> widest_cluster(const std::vector<int>& values, int slack)
{
    std::pair<size_t, size_t> best { 0, 0 };
    for (size_t i = 0, j = 0; i < values.size(); ++i) {
        while (values[i] - values[j] > 2 * slack)
            ++j;
        if (i + 1 - j > best.second - best.first)
            best = { j, i + 1 };
    }
    return best;
}

// Leaders: a run of this many like dots at least, each under half the row's tallest box each
// way, at one pitch and on one bottom (within an eighth of that height): the dots that lead a
// table of contents' entry to its page number, which are no letters and no marks of the words.
constexpr size_t LEADER_DOTS = 6;

} // namespace

std::vector<bool> zn_leader_dots(const std::vector<vek_rect>& boxes)
{
    std::vector<bool> leader(boxes.size(), false);
    if (boxes.size() < LEADER_DOTS)
        return leader;
    std::vector<size_t> order(boxes.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[a].x0 < boxes[b].x0; });
    int tallest = 0;
    for (const vek_rect& r : boxes)
        tallest = std::max(tallest, r.y1 - r.y0);
    const int slack = std::max(1, tallest / BASELINE_SLACK);
    const auto dot = [&](size_t k) {
        const vek_rect& r = boxes[order[k]];
        return 2 * (r.y1 - r.y0) <= tallest && 2 * (r.x1 - r.x0) <= tallest;
    };
    const auto like = [&](size_t i, size_t j) {
        const vek_rect &a = boxes[order[i]], &b = boxes[order[j]];
        return std::abs((a.x1 - a.x0) - (b.x1 - b.x0)) <= slack && std::abs((a.y1 - a.y0) - (b.y1 - b.y0)) <= slack
            && std::abs(a.y1 - b.y1) <= slack;
    };
    const auto x0 = [&](size_t k) { return boxes[order[k]].x0; };
    for (size_t i = 0; i < order.size();) {
        size_t j = i + 1;
        if (dot(i) && j < order.size() && dot(j) && like(i, j)) {
            const int pitch = x0(j) - x0(i);
            while (j + 1 < order.size() && dot(j + 1) && like(i, j + 1) && std::abs(x0(j + 1) - x0(j) - pitch) <= slack)
                ++j;
            ++j;
        }
        if (j - i >= LEADER_DOTS)
            for (size_t k = i; k < j; ++k)
                leader[order[k]] = true;
        i = j;
    }
    return leader;
}

namespace {

// The boxes without the leaders among them, left to right.
std::vector<vek_rect> without_leaders(const std::vector<vek_rect>& boxes)
{
    const std::vector<bool> leader = zn_leader_dots(boxes);
    std::vector<vek_rect> kept;
    for (size_t k = 0; k < boxes.size(); ++k)
        if (!leader[k])
            kept.push_back(boxes[k]);
    std::sort(kept.begin(), kept.end(), [](const vek_rect& a, const vek_rect& b) { return a.x0 < b.x0; });
    return kept;
}

long rect_area(const vek_rect& r) { return long(r.x1 - r.x0) * (r.y1 - r.y0); }

long rect_overlap(const vek_rect& a, const vek_rect& b)
{
    const int x0 = std::max(a.x0, b.x0), x1 = std::min(a.x1, b.x1);
    const int y0 = std::max(a.y0, b.y0), y1 = std::min(a.y1, b.y1);
    return x0 < x1 && y0 < y1 ? long(x1 - x0) * (y1 - y0) : 0L;
}

// A page's figures, and each framed by its axes: the scale stands beside the axis, not the
// strokes, so distances count from the axes.
struct FigureFrames {
    std::vector<vek_rect> figures, framed;

    // Whether a figure's tint lies under most of r.
    bool toned(const vek_rect& r) const
    {
        long n = 0;
        for (const vek_rect& f : figures)
            n += rect_overlap(r, f);
        return n * ON_TINT_DEN > rect_area(r);
    }

    // Beside a figure a scale runs up its axis, above the tallest bar as far as the axis goes.
    bool near(const vek_rect& r, int lines) const
    {
        for (size_t k = 0; k < framed.size(); ++k)
            if (near_frame(r, lines, k))
                return true;
        return false;
    }

    bool near_frame(const vek_rect& r, int lines, size_t k) const { return zn_near_frame(r, lines, framed[k]); }

    bool runs_past(const vek_rect& r, int lines) const { return zn_runs_past_figures(r, lines, figures, framed); }
};

class CheckOcr {
public:
    CheckOcr(const VekError* e, stt_param* param, int inverted, ZoneList& zones, SideList& sides, CellList& cells,
             SquareList& squares, LineList& lines, BoxList& boxes, const stt_image* page, const stt_image* cleaned,
             const uint8_t* grey, stt_image* mask, BlockList& graphics)
        : e_(e), param_(param), inverted_(inverted), zones_(zones), sides_(sides), cells_(cells), squares_(squares),
          lines_(lines), boxes_(boxes), page_(page), cleaned_(cleaned), grey_(grey), mask_(mask), graphics_(graphics),
          log_(param, "filter_zones_with_ocr.log")
    {
        favour_ = param && param->context && param->context->favour_images;
        camera_ = param && param->context && param->context->camera_picture == 1;
        soft_ = param && param->context && param->context->soft_letters;
    }
    int run();

private:
    int to_graphic(int z);
    std::vector<int> text_zones() const;
    std::vector<vek_rect> text_lines(const std::vector<int>& texts) const;
    int significant_boxes(int l) const;
    int geometry();
    int doubtful(std::vector<int>& listed);
    int trial(const std::vector<int>& listed);
    // Whether the zone's lines are printed rows; the lines set aside as slivers beside them added
    // to `slivers`.
    bool printed_rows(int z, std::vector<int>* slivers = nullptr) const;
    // Keeps a zone of printed rows as text, without the slivers set aside beside its rows.
    int keep_rows(int z);
    // Keeps as text the lines of a zone read badly that are printed rows or read as text alone,
    // and the pieces of its rows that do, without the others.
    int keep_printed_lines(int z);
    // A line of a zone, or a piece of it ([x0, x1) of its columns), judged apart.
    struct Part {
        int line;
        int x0, x1;
    };
    // The lines `chain` parted at a cell's space into their pieces, left to right.
    std::vector<Part> zone_parts(const std::vector<int>& chain) const;
    // The trial reading of `zones`, each zone read after the ones before it with the shapes they
    // taught a library of its own; a score each.
    int read_trial(ZoneList& zones, LineList& lines, BoxList& boxes, std::vector<stt_score>& scores);
    // Whether a zone's trial score (its lines from `first`) is a text's rather than a picture's.
    bool reads_as_text(const stt_score& s, int first, const LineList& lines) const;
    // Reads each part of zone z as a zone of its own; whether each reads as text.
    int read_parts(int z, const std::vector<Part>& parts, std::vector<bool>& text);
    int drop_piece(int z, const Part& p);
    // Takes out of the text the lines that are a barcode's bars (zn_bar_row), a zone of them whole.
    int barcodes();
    bool lettered(int z) const;
    // The boxes of the line that hold more than specks.
    std::vector<vek_rect> line_ink(int l) const;
    // A line's ink boxes as they stand along the rows of zone z, its skew taken back.
    std::vector<vek_rect> level_ink(int z, std::vector<vek_rect> ink) const
    {
        return zn_levelled(std::move(ink), zones_[z].skew, zones_[z].rect.x0);
    }
    // Whether line l of zone z is a printed row as it lies or along the zone's skew: a long row
    // (one the rows' joins made of a label and its value) laid askew stands on no one baseline,
    // and the skew measured for the page may miss a row (a strip curled or laid apart on the glass).
    bool printed_line(int z, int l) const
    {
        const std::vector<vek_rect> ink = line_ink(l);
        return zn_printed_row(ink) || (zones_[z].skew != 0 && zn_printed_row(level_ink(z, ink)));
    }
    bool legend_line(int l) const;
    bool lettered_line(int l) const;
    bool figure_row(int l) const;
    int drop_line(int z, int l);
    // Print given up at r: the graphics mask filled there, a graphic of it made.
    int give_up(const vek_rect& r);
    int figure_labels();
    // The steps of figure_labels.
    std::vector<vek_rect> painted_figures(int W, int H, const std::vector<int>& texts,
                                          const std::vector<vek_rect>& drawn) const;
    int label_zones(const FigureFrames& frames, const std::vector<int>& texts, int W, int H,
                    std::vector<vek_rect>& label_rects);
    int drop_label_lines(const FigureFrames& frames, std::vector<vek_rect>& label_rects);
    int axis_titles(const std::vector<vek_rect>& label_rects, const std::vector<vek_rect>& framed);
    int line_art(std::vector<vek_rect>& drawn);
    int tidy_mask();
    int hgap(const vek_rect& a, const stt_block& b) const
    {
        return std::max(0, std::max(a.x0 - b.x1, b.x0 - a.x1));
    }
    bool meets_vertically(const vek_rect& a, const stt_block& b) const { return std::max(a.y0 - b.y1, b.y0 - a.y1) <= 0; }

    const VekError* e_;
    stt_param* param_;
    int inverted_;
    ZoneList& zones_;
    SideList& sides_;
    CellList& cells_;
    SquareList& squares_;
    LineList& lines_;
    BoxList& boxes_;
    const stt_image* page_;
    const stt_image* cleaned_;
    const uint8_t* grey_;
    stt_image* mask_;
    BlockList& graphics_;
    zn::TextLog log_;
    bool favour_ = false;
    bool camera_ = false; // a camera's picture of small soft letters (vek_set_camera_picture 1)
    bool soft_ = false;   // letters enlarged from a low resolution (vek_set_soft_letters)
    std::vector<vek_rect> barcodes_; // the barcodes taken out of the text: pictures, no figures
    // The graphics this check made of text zones and lines it gave up: print read badly, a zone
    // round line art, a figure's labels. They are no drawings whose neighbours are labels.
    std::vector<int> given_up_;
};

int CheckOcr::to_graphic(int z)
{
    const vek_rect r = zones_[z].rect;
    if (vek_gr_fill_one(zn::mut(e_), param_, &zones_[z], sides_, mask_->data, mask_->height, mask_->bytes_per_row) < 0 ||
        vek_zn_sides_clear_one(&zones_, z, &sides_, &cells_, &squares_, &lines_, &boxes_) != 0)
        return zn::fail(e_, zn::CODE_ZONE_DELETE);
    const int k = graphics_.insert(-2);
    if (k < 0)
        return zn::no_memory(e_, zn::CODE_NO_ELEMENT);
    graphics_[k] = stt_block{};
    graphics_[k].x0 = r.x0, graphics_[k].x1 = r.x1, graphics_[k].y0 = r.y0, graphics_[k].y1 = r.y1;
    given_up_.push_back(k);
    return 0;
}

std::vector<int> CheckOcr::text_zones() const
{
    std::vector<int> out;
    for (int z : zn::members(zones_))
        if (zones_[z].type == ZONE_TEXT)
            out.push_back(z);
    return out;
}

int CheckOcr::significant_boxes(int l) const
{
    int n = 0, guard = boxes_.slots();
    for (int b = lines_[l].first_box; boxes_.live(b) && guard-- > 0; b = boxes_[b].next_in_line)
        n += page_box_pixels(boxes_, b) > SIGNIFICANT_PIXELS;
    return n;
}

// Steps 3 to 5: inverted regions with few boxes, and tall single lines or narrow tall zones near graphics.
int CheckOcr::geometry()
{
    if (inverted_ == 1 && zn::settings(param_).inverted_text == MIX_OF_TEXT_AND_GRAPHICS) {
        log_.line("inverted text : removing zones with less than 4 boxes");
        const int m = favour_ ? 4 : 3;
        for (int z : text_zones()) {
            if (zones_[z].nb_lines > m)
                continue;
            log_.line("fond zone ", z, " with less than ", m, " children");
            const int n = lines_.live(zones_[z].first_child) ? significant_boxes(zones_[z].first_child) : 0;
            if (n <= m) {
                log_.line("fond zone ", z, " with less than  ", m, " boxes of more than 8 pixels");
                log_.line("changing zone ", z, " to graphic");
                if (to_graphic(z) < 0)
                    return -1;
            }
        }
    }
    const int u192 = zn::U(param_, 192), u64 = zn::U(param_, 64), u32 = zn::U(param_, 32), u12 = zn::U(param_, 12);
    for (int z : text_zones()) {
        if (!zones_.live(z))
            continue;
        const vek_rect r = zones_[z].rect;
        if (zones_[z].nb_lines != 1 || r.y1 - r.y0 <= u192 || significant_boxes(zones_[z].first_child) > 2)
            continue;
        bool crowded = false;
        for (int o : text_zones())
            if (o != z && zones_.live(o)) {
                const vek_rect& q = zones_[o].rect;
                if (std::max(r.y0 - q.y1, q.y0 - r.y1) <= 0 && std::max(0, std::max(r.x0 - q.x1, q.x0 - r.x1)) < u64)
                    crowded = true;
            }
        if (crowded)
            continue;
        for (int g : zn::members(graphics_))
            if (meets_vertically(r, graphics_[g]) && hgap(r, graphics_[g]) < u64) {
                log_.line("changing zone ", z, " to graphic because it is big and close to gaphical element");
                if (to_graphic(z) < 0)
                    return -1;
                break;
            }
    }
    for (int z : text_zones()) {
        if (!zones_.live(z))
            continue;
        const vek_rect r = zones_[z].rect;
        const int w = r.x1 - r.x0, h = r.y1 - r.y0;
        if (!(w < u32 && 12 * w < h))
            continue;
        for (int g : zn::members(graphics_))
            if (meets_vertically(r, graphics_[g]) && hgap(r, graphics_[g]) < u12) {
                log_.line("changing zone ", z, " to graphic because it is vertical and close to gaphical element");
                if (to_graphic(z) < 0)
                    return -1;
                break;
            }
    }
    return 0;
}

int CheckOcr::doubtful(std::vector<int>& listed)
{
    const int u64 = zn::U(param_, 64), scale = zn::mask_scale(param_);
    for (int z : text_zones()) {
        const std::vector<int> chain = zn_chain_lines(zones_[z].first_child, lines_);
        if (chain.empty())
            return -1;
        long N = 0, S = 0;
        for (int l : chain)
            N += lines_[l].nb_items;
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
            const line &a = lines_[chain[i]], &b = lines_[chain[i + 1]];
            const int heights = (a.band_bottom - a.band_top) + (b.band_bottom - b.band_top);
            S += heights ? SPACING_SCALE * (b.band_top - a.band_bottom) / heights : 0;
        }
        if (chain.size() > 1)
            S /= long(chain.size() - 1);
        const vek_rect& r = zones_[z].rect;
        const bool doubt = r.x1 - r.x0 < u64 || N < (inverted_ ? FEW_BOXES_INVERTED : FEW_BOXES) || S < TIGHT_SPACING;
        if (!doubt)
            continue;
        int area = 0, npixels = 0;
        if (vek_gr_npixels_scale(zn::mut(e_), param_, scale, z, zones_, sides_, mask_->data, mask_->height,
                                 mask_->width, mask_->bytes_per_row, &area, &npixels) < 0)
            return -1;
        const double share = favour_ ? GRAPHIC_SHARE_FAVOUR : GRAPHIC_SHARE;
        if (npixels * share > area) {
            log_.line("changing zone ", z, " to graphic because its area is more than 1/", share,
                      " times the number of graphical pixels");
            log_.line("(npixels  =", npixels, " iil_area = ", area, ")");
            if (to_graphic(z) < 0)
                return -1;
            continue;
        }
        listed.push_back(z);
    }
    return 0;
}

bool CheckOcr::printed_rows(int z, std::vector<int>* slivers) const
{
    const std::vector<int> chain = zn_chain_lines(zones_[z].first_child, lines_);
    if (chain.empty())
        return false;
    std::vector<std::vector<vek_rect>> inks;
    for (int l : chain)
        inks.push_back(line_ink(l));
    std::vector<size_t> aside;
    if (!zn_printed_rows(inks, &aside)) {
        if (zones_[z].skew == 0)
            return false;
        std::vector<std::vector<vek_rect>> level;
        for (const std::vector<vek_rect>& ink : inks)
            level.push_back(level_ink(z, ink));
        if (!zn_printed_rows(level, &aside))
            return false;
    }
    if (slivers)
        for (size_t i : aside)
            slivers->push_back(chain[i]);
    return true;
}

// A pen's scribble or a stamp's strokes zoned with the print they cross make the trial read the
// zone badly; its printed rows are text all the same (zn_print_kept). So is a line or a row's
// piece that reads as text alone: the zoning joins a block of print to its neighbours on a page of
// noise (a stamp, a barcode's digits, a dot-matrix print's specks), and a row's pieces across a
// cell's space, and read whole the noise makes the zone a picture's reading. Those stay, and the
// zone's other lines and pieces leave it as pictures; a zone of which none stays is a picture
// whole. 1 when the zone was kept, 0, or -1.
int CheckOcr::keep_printed_lines(int z)
{
    const std::vector<int> chain = zn_chain_lines(zones_[z].first_child, lines_);
    std::vector<bool> printed;
    for (int l : chain)
        printed.push_back(printed_line(z, l));
    const std::vector<size_t> kept = zn_print_kept(printed);
    std::vector<bool> keep(chain.size(), false);
    for (size_t i : kept)
        keep[i] = true;
    std::vector<int> others;
    for (size_t i = 0; i < chain.size(); ++i)
        if (!keep[i])
            others.push_back(chain[i]);
    // The parts of the lines not kept as print; one part alone is what the trial read already.
    const std::vector<Part> parts = zone_parts(others);
    std::vector<bool> text(parts.size(), false);
    if (parts.size() >= 2 || (!kept.empty() && !parts.empty()))
        if (read_parts(z, parts, text) < 0)
            return -1;
    const long read_well = long(std::count(text.begin(), text.end(), true));
    if (kept.empty() && read_well == 0)
        return 0;
    log_.line("keeping zone ", z, " as text: ", kept.size(), " of its lines are printed rows, ", read_well, " of ",
              parts.size(), " other lines and pieces read as text alone");
    // A line none of whose pieces reads as text goes whole.
    for (size_t i = 0; i < parts.size();) {
        size_t j = i;
        bool any = false;
        while (j < parts.size() && parts[j].line == parts[i].line)
            any = any || text[j], ++j;
        const int l = parts[i].line;
        if (!any) {
            log_.line("taking line ", l, " (rows ", lines_[l].rect.y0, "..", lines_[l].rect.y1, ") out of zone ", z,
                      ": no printed row among the zone's rows, read as a picture's");
            if (drop_line(z, l) < 0)
                return -1;
        } else {
            for (size_t k = i; k < j; ++k)
                if (!text[k]) {
                    log_.line("taking columns ", parts[k].x0, "..", parts[k].x1, " of line ", l, " out of zone ", z,
                              ": read as a picture's");
                    if (drop_piece(z, parts[k]) < 0)
                        return -1;
                }
        }
        i = j;
    }
    return 1;
}

int CheckOcr::keep_rows(int z)
{
    std::vector<int> slivers;
    if (!printed_rows(z, &slivers))
        return 0;
    for (int l : slivers) {
        log_.line("dropping line ", l, " (rows ", lines_[l].rect.y0, "..", lines_[l].rect.y1, ") of zone ", z,
                  ": a sliver beside its rows");
        if (drop_line(z, l) < 0)
            return -1;
    }
    return 0;
}

// A barcode's bars stand on one baseline at one height, so they pass for a printed row, and the
// engine reads them as a line of l's and I's. They are a picture.
int CheckOcr::barcodes()
{
    for (int z : text_zones()) {
        const std::vector<int> chain = zn_chain_lines(zones_[z].first_child, lines_);
        std::vector<int> bars;
        for (int l : chain)
            if (zn_bar_row(line_ink(l)))
                bars.push_back(l);
        if (bars.empty())
            continue;
        for (int l : bars)
            barcodes_.push_back(lines_[l].rect);
        if (bars.size() == chain.size()) {
            log_.line("changing zone ", z, " to graphic: its lines are a barcode's bars");
            if (to_graphic(z) < 0)
                return -1;
            continue;
        }
        for (int l : bars) {
            log_.line("taking line ", l, " out of zone ", z, ": a barcode's bars");
            if (drop_line(z, l) < 0)
                return -1;
        }
    }
    return 0;
}

int CheckOcr::read_trial(ZoneList& zones, LineList& lines, BoxList& boxes, std::vector<stt_score>& scores)
{
    const VekStages& st = vek_stages();
    stt_al* library = st.alarinit ? st.alarinit(e_) : nullptr;
    if (!library)
        return zn::fail(e_, zn::CODE_RECOGNIZER);
    stt_segocr copy = param_ && param_->context ? *param_->context : stt_segocr{};
    copy.shapes = library;
    stt_param own{&copy, param_ ? param_->settings : nullptr, nullptr, param_ ? param_->tuning : 0};
    CellList no_cells;
    BlobList blobs;
    const int r = vek_recognize_all_zones(e_, &own, page_->data, nullptr, page_->bytes_per_row, zones, no_cells, lines,
                                          boxes, blobs, scores);
    if (st.alarquit)
        st.alarquit(e_, library);
    return r < 0 ? zn::fail(e_, zn::CODE_RECOGNITION) : 0;
}

bool CheckOcr::reads_as_text(const stt_score& s, int first, const LineList& lines) const
{
    long b = 0;
    for (int l : zn_chain_lines(first, lines))
        b += lines[l].nb_items;
    const long A = favour_ ? COST_FAVOUR : COST;
    const long P = favour_ ? 0 : MISSING_BOX_COST * (s.nb_chars - b);
    return b == 0 || (s.nb_chars - s.nb_symbols) * A + SYMBOL_COST * s.nb_symbols >= s.weight + P;
}

std::vector<CheckOcr::Part> CheckOcr::zone_parts(const std::vector<int>& chain) const
{
    std::vector<Part> parts;
    for (int l : chain) {
        const vek_rect& r = lines_[l].rect;
        const std::vector<vek_rect> ink = line_ink(l);
        std::vector<int> heights;
        for (const vek_rect& b : ink)
            heights.push_back(b.y1 - b.y0);
        std::vector<std::pair<int, int>> pieces;
        if (!heights.empty())
            pieces = zn_line_pieces(ink, PIECE_SPACE * std::max(1, common::upper_median(heights)));
        if (pieces.size() < 2) {
            parts.push_back({l, r.x0, r.x1});
            continue;
        }
        // Each piece reaches halfway to the next, so that the specks between them go with one.
        for (size_t k = 0; k < pieces.size(); ++k) {
            const int x0 = k == 0 ? r.x0 : (pieces[k - 1].second + pieces[k].first) / 2;
            const int x1 = k + 1 == pieces.size() ? r.x1 : (pieces[k].second + pieces[k + 1].first) / 2;
            parts.push_back({l, x0, x1});
        }
    }
    return parts;
}

int CheckOcr::read_parts(int z, const std::vector<Part>& parts, std::vector<bool>& text)
{
    ZoneList trial_zones;
    LineList trial_lines;
    BoxList trial_boxes;
    stt_zone whole = zones_[z];
    whole.first_child = -1;
    if (vek_sg_zone_speckle(e_, page_->data, cleaned_ ? cleaned_->data : nullptr, page_->bytes_per_row,
                            cleaned_ ? std::min(page_->height, cleaned_->height) : page_->height, whole, sides_) < 0)
        return -1;
    for (const Part& p : parts) {
        const int t = trial_zones.insert(-2), n = trial_lines.insert(-2);
        if (t < 0 || n < 0)
            return zn::no_memory(e_, zn::CODE_NO_ELEMENT);
        trial_lines[n] = lines_[p.line];
        line& L = trial_lines[n];
        L.parent = t, L.prev_in_parent = L.next_in_parent = -1, L.first_box = L.last_box = -1, L.nb_items = 0;
        bool any = false;
        int guard = boxes_.slots();
        for (int b = lines_[p.line].first_box; boxes_.live(b) && guard-- > 0; b = boxes_[b].next_in_line) {
            const vek_rect& r = boxes_[b].rect;
            const int mid = (r.x0 + r.x1) / 2;
            if (mid < p.x0 || mid >= p.x1)
                continue;
            const int c = trial_boxes.insert(-2);
            if (c < 0)
                return zn::no_memory(e_, zn::CODE_NO_ELEMENT);
            trial_boxes[c] = boxes_[b];
            trial_boxes[c].line = n, trial_boxes[c].next_in_line = -1;
            if (L.last_box >= 0)
                trial_boxes[L.last_box].next_in_line = c;
            else
                L.first_box = c;
            L.last_box = c;
            ++L.nb_items;
            L.rect = any ? cover(L.rect, r) : r;
            any = true;
        }
        trial_zones[t] = whole;
        trial_zones[t].first_child = n, trial_zones[t].nb_lines = 1;
        if (any)
            trial_zones[t].rect = L.rect;
    }
    std::vector<stt_score> scores;
    if (read_trial(trial_zones, trial_lines, trial_boxes, scores) < 0)
        return -1;
    const std::vector<int> trials = zn::members(trial_zones);
    text.assign(parts.size(), false);
    for (size_t i = 0; i < parts.size() && i < scores.size() && i < trials.size(); ++i) {
        const int first = trial_zones[trials[i]].first_child;
        // Read alone, a few specks read as a letter or a mark or two at little cost, and a line
        // of print read badly passes a zone's bar that its neighbours' good reading carried: a
        // part is text where its reading holds a word's letters or figures, more of them than
        // marks, at twice the zone's bar.
        const stt_score& sc = scores[i];
        const long letters = long(sc.nb_chars) - long(sc.nb_symbols);
        stt_score held = sc;
        held.weight *= PART_WEIGHT;
        text[i] = trial_lines[first].nb_items > 0 && letters >= PART_LETTERS && letters > long(sc.nb_symbols)
            && reads_as_text(held, first, trial_lines);
        log_.line("score of zone ", z, "'s line ", parts[i].line, " at ", parts[i].x0, "..", parts[i].x1, " : ",
                  scores[i], text[i] ? " (text)" : "");
    }
    return 0;
}

int CheckOcr::drop_piece(int z, const Part& p)
{
    line& L = lines_[p.line];
    bool any = false, kept = false;
    vek_rect gone{}, rest{};
    int previous = -1, guard = boxes_.slots();
    for (int b = L.first_box; boxes_.live(b) && guard-- > 0;) {
        const int next = boxes_[b].next_in_line;
        const vek_rect r = boxes_[b].rect;
        const int mid = (r.x0 + r.x1) / 2;
        if (mid >= p.x0 && mid < p.x1) {
            gone = any ? cover(gone, r) : r;
            any = true;
            for (int k = 0; k < 4; ++k)
                L.stats[k] -= boxes_[b].stats[k];
            --L.nb_items;
            if (previous >= 0)
                boxes_[previous].next_in_line = next;
            else
                L.first_box = next;
            boxes_.remove(b);
        } else {
            rest = kept ? cover(rest, r) : r;
            kept = true;
            previous = b;
        }
        b = next;
    }
    L.last_box = previous;
    if (!kept)
        return drop_line(z, p.line);
    if (!any)
        return 0;
    L.rect.x0 = rest.x0, L.rect.x1 = rest.x1;
    return give_up(gone);
}

int CheckOcr::trial(const std::vector<int>& doubtfulZones)
{
    // A zone whose lines are printed rows stays text whatever its score. The zones are read one
    // after another, each with the shapes its predecessors taught the library, so the zones after
    // the last one whose score decides are left out of the reading: the scores before them are
    // the same, and theirs would be thrown away.
    std::vector<int> listed = doubtfulZones;
    while (!listed.empty() && !favour_ && printed_rows(listed.back())) {
        log_.line("keeping zone ", listed.back(), " as text: its lines are printed rows");
        if (keep_rows(listed.back()) < 0)
            return -1;
        listed.pop_back();
    }
    if (listed.empty())
        return 0;
    // A camera's picture of small soft letters: the trial's templates read its lines as fragments
    // and marks whatever they hold (the re-reading reads them again), so a bad score says nothing
    // of text or picture there (dropped as pictures, a page's zones took its whole text with them),
    // and its zones are not read for a score at all.
    if (camera_) {
        log_.line("keeping ", listed.size(), " dubious zones as text unread: a camera's soft letters");
        return 0;
    }
    // So are a low-resolution scan's letters enlarged for reading (a receipt at 72 dpi): soft,
    // they run together into words, and the trial dropped whole zones of print as pictures. A
    // zone of a few boxes, or of boxes much lower than its lines (specks of a faded page's
    // ground, a dot-matrix print's dots, a mark's pieces), is no such print: the trial still
    // reads it.
    if (soft_) {
        const auto soft_print = [&](int z) {
            std::vector<int> boxes, rows;
            for (int l : zn_chain_lines(zones_[z].first_child, lines_)) {
                for (const vek_rect& r : line_ink(l))
                    boxes.push_back(r.y1 - r.y0);
                rows.push_back(lines_[l].rect.y1 - lines_[l].rect.y0);
            }
            if (long(boxes.size()) < SHORT_ROW_LETTERS)
                return false;
            std::nth_element(boxes.begin(), boxes.begin() + ptrdiff_t(boxes.size() / 2), boxes.end());
            std::nth_element(rows.begin(), rows.begin() + ptrdiff_t(rows.size() / 2), rows.end());
            return 2 * boxes[boxes.size() / 2] >= rows[rows.size() / 2];
        };
        const size_t before = listed.size();
        listed.erase(std::remove_if(listed.begin(), listed.end(), soft_print), listed.end());
        log_.line("keeping ", before - listed.size(), " dubious zones as text unread: letters enlarged from a low resolution");
        if (listed.empty())
            return 0;
    }
    log_.line("checking score of ", listed.size(), "dubious zones ");
    ZoneList trial_zones;
    LineList trial_lines;
    BoxList trial_boxes;
    std::vector<int> order;
    for (int z : listed) {
        const int t = trial_zones.insert(-2);
        if (t < 0)
            return zn::no_memory(e_, zn::CODE_NO_ELEMENT);
        trial_zones[t] = zones_[z];
        int first = -1;
        if (vek_zn_lines_boxes_copy(e_, zones_[z].first_child, lines_, boxes_, t, &first, trial_lines, trial_boxes) < 0)
            return -1;
        trial_zones[t].first_child = first;
        if (vek_sg_zone_speckle(e_, page_->data, cleaned_ ? cleaned_->data : nullptr, page_->bytes_per_row,
                                cleaned_ ? std::min(page_->height, cleaned_->height) : page_->height, trial_zones[t],
                                sides_) < 0)
            return -1;
        order.push_back(z);
    }
    std::vector<stt_score> scores;
    if (read_trial(trial_zones, trial_lines, trial_boxes, scores) < 0)
        return -1;
    std::vector<int> bad;
    const std::vector<int> trials = zn::members(trial_zones);
    for (size_t i = 0; i < scores.size() && i < trials.size(); ++i) {
        const stt_score& s = scores[i];
        log_.line("score of zone ", order[i], " : ", s);
        if (reads_as_text(s, trial_zones[trials[i]].first_child, trial_lines))
            continue;
        // A trial reads an unknown face badly, a heading's face more so; rows of letters on a
        // baseline are text all the same, so that they are read rather than dropped as a picture.
        if (!favour_ && printed_rows(order[i])) {
            log_.line("keeping zone ", order[i], " as text: its lines are printed rows");
            if (keep_rows(order[i]) < 0)
                return -1;
            continue;
        }
        if (!favour_) {
            const int kept = keep_printed_lines(order[i]);
            if (kept < 0)
                return -1;
            if (kept > 0)
                continue;
        }
        bad.push_back(order[i]);
    }
    for (int z : bad) {
        log_.line("changing zone ", z, " at ", zones_[z].rect.x0, "..", zones_[z].rect.x1, " x ", zones_[z].rect.y0, "..",
                  zones_[z].rect.y1, " to graphic because it has bad OCR score");
        if (to_graphic(z) < 0)
            return -1;
    }
    return 0;
}

bool CheckOcr::legend_line(int l) const
{
    std::vector<vek_rect> ink;
    std::vector<int> pixels;
    int guard = boxes_.slots();
    for (int b = lines_[l].first_box; boxes_.live(b) && guard-- > 0; b = boxes_[b].next_in_line)
        if (page_box_pixels(boxes_, b) > SIGNIFICANT_PIXELS) {
            ink.push_back(boxes_[b].rect);
            pixels.push_back(page_box_pixels(boxes_, b));
        }
    return zn_legend_row(ink, pixels);
}

std::vector<vek_rect> CheckOcr::line_ink(int l) const
{
    std::vector<vek_rect> ink;
    int guard = boxes_.slots();
    for (int b = lines_[l].first_box; boxes_.live(b) && guard-- > 0; b = boxes_[b].next_in_line)
        if (page_box_pixels(boxes_, b) > SIGNIFICANT_PIXELS)
            ink.push_back(boxes_[b].rect);
    return ink;
}

bool CheckOcr::lettered_line(int l) const
{
    return zn_lettered_row(line_ink(l));
}

bool CheckOcr::figure_row(int l) const
{
    return zn_figure_row(line_ink(l));
}

bool CheckOcr::lettered(int z) const
{
    for (int l : zn_chain_lines(zones_[z].first_child, lines_))
        if (lettered_line(l))
            return true;
    return false;
}

// A line chart's curves are thin strokes the graphics filter may leave among the letters when the
// page is read at a low resolution; a short zone round such a stroke is the drawing, its scale and
// its labels, and the stroke is a figure whose labels zoned apart are the figure's.
int CheckOcr::line_art(std::vector<vek_rect>& drawn)
{
    for (int z : text_zones()) {
        const stt_zone& Z = zones_[z];
        if (Z.nb_lines < 1 || Z.nb_lines > LINE_ART_LINES)
            continue;
        std::vector<vek_rect> ink;
        std::vector<int> pixels;
        std::vector<size_t> line_starts;
        for (int l : zn_chain_lines(Z.first_child, lines_)) {
            line_starts.push_back(ink.size());
            int guard = boxes_.slots();
            for (int b = lines_[l].first_box; boxes_.live(b) && guard-- > 0; b = boxes_[b].next_in_line)
                if (page_box_pixels(boxes_, b) > SIGNIFICANT_PIXELS) {
                    ink.push_back(boxes_[b].rect);
                    pixels.push_back(page_box_pixels(boxes_, b));
                }
        }
        const std::vector<size_t> art = zn_line_art(ink, pixels);
        if (art.empty())
            continue;
        if (zn_mark_over_rows(ink, line_starts, art)) {
            log_.line("keeping zone ", z, " as text: its rows run through the line art among its letters");
            continue;
        }
        for (size_t i : art)
            drawn.push_back(ink[i]);
        log_.line("changing zone ", z, " to graphic because line art stands among its letters");
        if (to_graphic(z) < 0)
            return -1;
    }
    return 0;
}

// The lines of the text zones `texts`.
std::vector<vek_rect> CheckOcr::text_lines(const std::vector<int>& texts) const
{
    std::vector<vek_rect> out;
    for (int z : texts)
        for (int l : zn_chain_lines(zones_[z].first_child, lines_))
            out.push_back(lines_[l].rect);
    return out;
}

// The painted regions of a W x H page about its text zones, the drawings the graphics filter took
// out of the text, and the line art `drawn`; without the tints with words printed on them.
std::vector<vek_rect> CheckOcr::painted_figures(int W, int H, const std::vector<int>& texts,
                                                const std::vector<vek_rect>& drawn) const
{
    // A barcode's bars are black, not a tone, as letters are: its rows count as text's here, and
    // what stands beside it (the shop's footer) is no figure's label.
    std::vector<vek_rect> text_rects = barcodes_;
    for (int z : texts)
        text_rects.push_back(zones_[z].rect);
    std::vector<vek_rect> figures = zn_painted_regions(grey_, W, H, page_->data, page_->bytes_per_row, text_rects,
                                                       zn::U(param_, 24), zn::U(param_, 64), zn::U(param_, 128));
    // A drawing the graphics filter took out of the text (a line chart's strokes) is a figure
    // too when it is figure-sized both ways; rules and underlines are not.
    const int drawing = zn::U(param_, DRAWING_SIDE);
    for (int g : zn::members(graphics_)) {
        if (std::count(given_up_.begin(), given_up_.end(), g))
            continue;
        const stt_block& b = graphics_[g];
        const vek_rect r{b.x0, b.x1, b.y0, b.y1};
        const bool barcode = std::any_of(barcodes_.begin(), barcodes_.end(),
                                         [&](const vek_rect& c) { return 2 * rect_overlap(c, r) >= rect_area(r); });
        if (!barcode && zn_drawing_figure(r, drawing))
            figures.push_back(r);
    }
    figures.insert(figures.end(), drawn.begin(), drawn.end());
    // A figure reaching the picture's edge is the scanner's dark ground about the paper (a torn or
    // narrow receipt's), not a printed one: the prices beside it are no labels.
    figures.erase(std::remove_if(figures.begin(), figures.end(),
                                 [&](const vek_rect& f) { return zn_scan_ground(f, W, H); }),
                  figures.end());
    // A stamp or a pen stroke laid over the print (a receipt's) is painted too, but lines of print
    // run through it or up to it and on out of it, where a chart's labels stand beside it a few
    // figures wide. What stands beside it is the page's.
    const std::vector<vek_rect> lines = text_lines(texts);
    figures.erase(std::remove_if(figures.begin(), figures.end(), [&](const vek_rect& f) { return zn_over_print(f, lines); }),
                  figures.end());
    // A tint with words printed on it is a box of text (a sidebar's, a form's shaded field): what
    // stands beside it is the page's, not a figure's.
    figures.erase(std::remove_if(figures.begin(), figures.end(),
                                 [&](const vek_rect& f) {
                                     for (int z : texts)
                                         if (2 * rect_overlap(zones_[z].rect, f) > rect_area(zones_[z].rect) &&
                                             lettered(z))
                                             return true;
                                     return false;
                                 }),
                  figures.end());
    return figures;
}

// The text zones that label a figure made graphic, their boxes added to `label_rects`: a few rows
// near a figure and off its tint, of marks or of a legend's words; or one line whose ink is the
// edge of a tint the threshold blackened. 0, or -1.
int CheckOcr::label_zones(const FigureFrames& frames, const std::vector<int>& texts, int W, int H,
                          std::vector<vek_rect>& label_rects)
{
    const auto label_rows = [&](int z) {
        std::vector<vek_rect> rows;
        for (int l : zn_chain_lines(zones_[z].first_child, lines_))
            rows.push_back(lines_[l].rect);
        return zn_label_rows(rows, frames.framed);
    };
    std::vector<int> labels;
    for (int z : texts) {
        const stt_zone& Z = zones_[z];
        // One mark of the scale may stand with the rows; a zone of more is a list.
        if (Z.nb_lines < 1 || Z.nb_lines > LABEL_LINES + 1 || (Z.nb_lines > LABEL_LINES && label_rows(z) > LABEL_LINES))
            continue;
        if (Z.nb_lines == 1 && grey_) {
            const std::vector<int> rows = zn_chain_lines(Z.first_child, lines_);
            const std::vector<vek_rect> ink = rows.size() == 1 ? line_ink(rows[0]) : std::vector<vek_rect>{};
            if (ink.size() == 1 && zn_tint_edge(grey_, W, H, ink[0])) {
                labels.push_back(z);
                continue;
            }
        }
        if (!frames.near(Z.rect, Z.nb_lines) || frames.toned(Z.rect) || frames.runs_past(Z.rect, Z.nb_lines))
            continue;
        if (lettered(z)) {
            const std::vector<int> rows = zn_chain_lines(Z.first_child, lines_);
            if (rows.empty() || !std::all_of(rows.begin(), rows.end(), [&](int l) { return legend_line(l); }))
                continue;
        }
        labels.push_back(z);
    }
    for (int z : labels) {
        label_rects.push_back(zones_[z].rect);
        log_.line("changing zone ", z, " at ", zones_[z].rect.x0, "..", zones_[z].rect.x1, " x ", zones_[z].rect.y0, "..",
                  zones_[z].rect.y1, " to graphic because it labels a painted figure");
        if (to_graphic(z) < 0)
            return -1;
    }
    return 0;
}

// A zone of words that took in a figure's labels (the years under a chart over its caption, in a
// column that runs round the figure): runs of up to two rows of figures leave it, their boxes
// added to `label_rects`, and its rows of words stay (a short word ending a caption shows only one
// letter height). A longer run of rows of figures is a list, not labels. 0, or -1.
int CheckOcr::drop_label_lines(const FigureFrames& frames, std::vector<vek_rect>& label_rects)
{
    for (int z : text_zones()) {
        if (!lettered(z))
            continue;
        const std::vector<int> chain = zn_chain_lines(zones_[z].first_child, lines_);
        std::vector<int> run, out;
        for (size_t i = 0; i <= chain.size(); ++i) {
            const bool label = i < chain.size() && frames.near(lines_[chain[i]].rect, 1) &&
                               !frames.runs_past(lines_[chain[i]].rect, 1) &&
                               !frames.toned(lines_[chain[i]].rect) && figure_row(chain[i]);
            if (label) {
                run.push_back(chain[i]);
                continue;
            }
            if (!run.empty() && run.size() <= size_t(LABEL_LINES))
                out.insert(out.end(), run.begin(), run.end());
            run.clear();
        }
        for (int l : out) {
            label_rects.push_back(lines_[l].rect);
            log_.line("taking line ", l, " (rows ", lines_[l].rect.y0, "..", lines_[l].rect.y1, ") out of zone ", z,
                      ": it labels a painted figure");
            if (drop_line(z, l) < 0)
                return -1;
        }
    }
    return 0;
}

// The word under the labels that names what they count is the axis's title, not the page's. 0,
// or -1.
int CheckOcr::axis_titles(const std::vector<vek_rect>& label_rects, const std::vector<vek_rect>& framed)
{
    for (int z : text_zones()) {
        const std::vector<int> chain = zn_chain_lines(zones_[z].first_child, lines_);
        if (chain.size() != 1 || !zn_axis_title(lines_[chain[0]].rect, line_ink(chain[0]), label_rects, framed))
            continue;
        log_.line("changing zone ", z, " to graphic because it titles a figure's axis");
        if (to_graphic(z) < 0)
            return -1;
    }
    return 0;
}

// A chart's bars and a photograph's tones are grey that the black-and-white page leaves white, so
// the numbers and marks around them (an axis's scale, the years under the bars) come out as small
// zones of their own. Those zones are the figure's, not the page's text; words (two letter
// heights) are kept, as a caption is read, but for a legend's: each after its swatch.
int CheckOcr::figure_labels()
{
    // On a reversed pass the page's dark ground is the text's, not a figure's.
    if (inverted_)
        return 0;
    const int W = std::min<int>(page_->width, 8 * page_->bytes_per_row), H = page_->height;
    std::vector<vek_rect> drawn;
    if (line_art(drawn) < 0)
        return -1;
    const std::vector<int> texts = text_zones();
    FigureFrames frames{painted_figures(W, H, texts, drawn), {}};
    if (frames.figures.empty())
        return 0;
    for (const vek_rect& f : frames.figures)
        log_.line("a painted figure at ", f.x0, "..", f.x1, " x ", f.y0, "..", f.y1);
    for (const vek_rect& f : frames.figures) {
        frames.framed.push_back(zn_with_axes(page_->data, W, H, page_->bytes_per_row, f, zn::U(param_, AXIS_GAP)));
        const vek_rect& a = frames.framed.back();
        log_.line("with its axes at ", a.x0, "..", a.x1, " x ", a.y0, "..", a.y1);
    }
    std::vector<vek_rect> label_rects;
    if (label_zones(frames, texts, W, H, label_rects) < 0 || drop_label_lines(frames, label_rects) < 0)
        return -1;
    if (label_rects.empty())
        return 0;
    return axis_titles(label_rects, frames.framed);
}

int CheckOcr::drop_line(int z, int l)
{
    const vek_rect r = lines_[l].rect;
    int guard = boxes_.slots();
    for (int b = lines_[l].first_box; boxes_.live(b) && guard-- > 0;) {
        const int next = boxes_[b].next_in_line;
        boxes_.remove(b);
        b = next;
    }
    lines_[l].first_box = lines_[l].last_box = -1;
    zn_drop_zone_lines(zones_[z], cells_, lines_, [&](const line& x) { return &x == &lines_[l]; });
    return give_up(r);
}

int CheckOcr::give_up(const vek_rect& r)
{
    const int W = std::min<int>(mask_->width, 8 * mask_->bytes_per_row);
    if (vek_gr_fill_rect(zn::mask_scale(param_), r.x0, r.x1, r.y0, r.y1, mask_->data, mask_->height, W,
                         mask_->bytes_per_row) < 0)
        return zn::fail(e_, zn::CODE_ZONE_DELETE);
    const int k = graphics_.insert(-2);
    if (k < 0)
        return zn::no_memory(e_, zn::CODE_NO_ELEMENT);
    graphics_[k] = stt_block{};
    graphics_[k].x0 = r.x0, graphics_[k].x1 = r.x1, graphics_[k].y0 = r.y0, graphics_[k].y1 = r.y1;
    given_up_.push_back(k);
    return 0;
}

int CheckOcr::tidy_mask()
{
    const int scale = zn::mask_scale(param_);
    const int W = std::min<int>(mask_->width, 8 * mask_->bytes_per_row), H = mask_->height;
    if (vek_gr_filter_close(zn::mut(e_), param_, mask_, 0, W, 0, H) < 0)
        return -1;
    CBoxList parts;
    stt_segmset neutral{};
    neutral.box_height_limit = 32767;
    stt_param none{nullptr, &neutral, nullptr, 0};
    if (vek_zn_boxes_rect(e_, &none, 0, 0, mask_->data, mask_->bytes_per_row, 0, W, 0, H, parts, nullptr) < 0)
        return zn::fail(e_, zn::CODE_MASK_BOXES);
    std::vector<zn::Rect> rects;
    for (int p : zn::members(parts))
        rects.push_back({parts[p].x0 * scale, parts[p].x1 * scale, parts[p].y0 * scale, parts[p].y1 * scale});
    const long u64 = zn::U(param_, 64), big = u64 * u64;
    auto meets = [](const zn::Rect& a, const vek_rect& b) { return zn::gx(a, b) <= 0 && zn::gy(a, b) <= 0; };
    for (const zn::Rect& r : rects) {
        long sum = 0;
        bool left_alone = false;
        for (int z : text_zones())
            if (zones_.live(z) && meets(r, zones_[z].rect)) {
                const long a = long(zones_[z].rect.x1 - zones_[z].rect.x0) * (zones_[z].rect.y1 - zones_[z].rect.y0);
                sum += a;
                if (a >= big || sum >= ZONES_SWALLOWED * big) {
                    left_alone = true;
                    break;
                }
            }
        if (left_alone || sum <= 0)
            continue;
        for (int z : text_zones()) {
            if (!zones_.live(z) || !meets(r, zones_[z].rect))
                continue;
            const long a = long(zones_[z].rect.x1 - zones_[z].rect.x0) * (zones_[z].rect.y1 - zones_[z].rect.y0);
            if (a < big && to_graphic(z) < 0)
                return -1;
        }
    }
    // The mask boxes give way to the text zones, along the axis that loses less.
    for (zn::Rect& r : rects)
        for (int z : text_zones()) {
            const vek_rect& t = zones_[z].rect;
            if (!meets(r, t))
                continue;
            int hl = r.x1 - r.x0, vl = r.y1 - r.y0;
            zn::Rect h = r, v = r;
            if (r.x0 < t.x0 && r.x1 > t.x0 && r.x1 <= t.x1)
                h.x1 = t.x0, hl = r.x1 - t.x0;
            else if (t.x0 <= r.x0 && t.x1 > r.x0 && t.x1 < r.x1)
                h.x0 = t.x1, hl = t.x1 - r.x0;
            if (r.y0 < t.y0 && r.y1 > t.y0 && r.y1 <= t.y1)
                v.y1 = t.y0, vl = r.y1 - t.y0;
            else if (t.y0 <= r.y0 && t.y1 > r.y0 && t.y1 < r.y1)
                v.y0 = t.y1, vl = t.y1 - r.y0;
            r = hl < vl ? h : v;
        }
    const int u32 = zn::U(param_, 32);
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < rects.size() && !joined; ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                if (zn::clamped(zn::gx(rects[i], rects[j])) >= u32 || zn::clamped(zn::gy(rects[i], rects[j])) >= u32)
                    continue;
                zn::Rect u = rects[i];
                u.grow(rects[j]);
                bool over_text = false;
                for (int z : text_zones())
                    if (zn::gx(u, zones_[z].rect) < 0 && zn::gy(u, zones_[z].rect) < 0)
                        over_text = true;
                if (over_text)
                    continue;
                vek_gr_fill_rect(scale, u.x0, u.x1, u.y0, u.y1, mask_->data, mask_->height, W, mask_->bytes_per_row);
                rects[i] = u;
                rects.erase(rects.begin() + long(j));
                joined = true;
                break;
            }
    }
    return 0;
}

int CheckOcr::run()
{
    const stt_segmset& s = zn::settings(param_);
    if (s.asian || s.right_to_left || !mask_ || !mask_->data || !page_ || !page_->data)
        return 0;
    if (geometry() < 0 || barcodes() < 0)
        return -1;
    std::vector<int> listed;
    if (doubtful(listed) < 0 || trial(listed) < 0 || figure_labels() < 0)
        return -1;
    return tidy_mask();
}

} // namespace

bool zn_bar_row(const std::vector<vek_rect>& boxes)
{
    if (long(boxes.size()) < BAR_ROW_BARS)
        return false;
    std::vector<int> heights;
    for (const vek_rect& r : boxes)
        heights.push_back(r.y1 - r.y0);
    std::nth_element(heights.begin(), heights.begin() + ptrdiff_t(heights.size() / 2), heights.end());
    const int h = heights[heights.size() / 2];
    if (h <= 0)
        return false;
    const long bars = long(std::count_if(boxes.begin(), boxes.end(), [&](const vek_rect& r) {
        return BAR_SLENDER * (r.x1 - r.x0) <= h && BAR_HEIGHT_SLACK * std::abs(r.y1 - r.y0 - h) <= h;
    }));
    return bars * BAR_SHARE_DEN >= long(boxes.size()) * BAR_SHARE_NUM;
}

std::vector<vek_rect> zn_levelled(std::vector<vek_rect> boxes, int skew, int x0)
{
    for (vek_rect& r : boxes) {
        const int dy = int(long(skew) * ((r.x0 + r.x1) / 2 - x0) / SKEW_UNIT);
        r.y0 = zn::s16(r.y0 + dy), r.y1 = zn::s16(r.y1 + dy);
    }
    return boxes;
}

bool zn_printed_row(const std::vector<vek_rect>& all)
{
    const std::vector<vek_rect> boxes = without_leaders(all);
    auto height = [](const vek_rect& r) { return r.y1 - r.y0; };
    auto median = [](std::vector<int> v) {
        std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    if (long(boxes.size()) < SHORT_ROW_LETTERS)
        return false;
    std::vector<int> heights;
    for (const vek_rect& r : boxes)
        heights.push_back(height(r));
    const int h = median(heights);
    if (h <= 0)
        return false;
    // The letters: boxes of about the median height, up to a few letters wide (letters of a heavy
    // or bold print run together into one box, standing on the baseline all the same).
    // A box of letters run together counts as the letters it holds, about one a letter height
    // wide, against the marks, which stay boxes of their own however heavy the print.
    std::vector<int> bottoms, tops, sizes;
    std::vector<vek_rect> lettersSeen, small;
    long held = 0;
    for (const vek_rect& r : boxes)
        if (2 * height(r) >= h && height(r) <= 2 * h && r.x1 - r.x0 <= RUN_WIDTH * h) {
            bottoms.push_back(r.y1), tops.push_back(r.y0), sizes.push_back(height(r));
            held += std::max(1, (r.x1 - r.x0 + h / 2) / h);
            lettersSeen.push_back(r);
        } else if (2 * height(r) < h) {
            small.push_back(r);
        }
    // A small box standing mostly within a letter's columns is a piece of it (an i's dot, a
    // thin face's terminal or bowl cut off at a hairline by the bits' threshold), not a mark
    // of its own: punctuation stands between the letters.
    const long pieces = long(std::count_if(small.begin(), small.end(), [&](const vek_rect& r) {
        return std::any_of(lettersSeen.begin(), lettersSeen.end(), [&](const vek_rect& l) {
            return 2 * (std::min(r.x1, l.x1) - std::max(r.x0, l.x0)) >= r.x1 - r.x0;
        });
    }));
    const long n = long(boxes.size()), letters = long(bottoms.size()), marks = n - letters - pieces;
    if (letters < SHORT_ROW_LETTERS || held * ROW_SHARE_DEN < (held + marks) * ROW_SHARE_NUM)
        return false;
    const int slack = std::max(1, h / BASELINE_SLACK);
    // A letter stands on the baseline; one run together with a descender ends below it, by less
    // than half a letter height, and rises above it as far as the letters do.
    const auto standing_on = [&](int base) {
        long standing = 0;
        for (size_t i = 0; i < bottoms.size(); ++i)
            standing += std::abs(bottoms[i] - base) <= slack
                || (bottoms[i] > base && 2 * (bottoms[i] - base) <= h && 2 * (base - tops[i]) >= h);
        return standing;
    };
    // The baseline is the median foot, or where letters run together into words (a soft or small
    // print; boxes of two letters and more on the whole) the foot most of them stand on: half the
    // words may hold a descender, and the median foot is then a descender's.
    long standing = standing_on(median(bottoms));
    if (held >= WORDS_RUN_TOGETHER * letters)
        for (int base : bottoms)
            standing = std::max(standing, standing_on(base));
    if (standing * ROW_SHARE_DEN < letters * ROW_SHARE_NUM)
        return false;
    // Letters come in two heights, small and tall (bars of a chart on an axis come in many).
    std::sort(sizes.begin(), sizes.end());
    const auto most = widest_cluster(sizes, slack);
    const long first = long(most.second - most.first);
    sizes.erase(sizes.begin() + ptrdiff_t(most.first), sizes.begin() + ptrdiff_t(most.second));
    const auto next = widest_cluster(sizes, slack);
    const long second = long(next.second - next.first);
    if (letters < ROW_LETTERS && second == 0)
        return false;
    return (first + second) * ROW_SHARE_DEN >= letters * ROW_SHARE_NUM;
}

std::vector<size_t> zn_print_kept(const std::vector<bool>& printed)
{
    const size_t count = size_t(std::count(printed.begin(), printed.end(), true));
    std::vector<size_t> kept;
    for (size_t i = 0; i < printed.size(); ++i) {
        const bool run = (i > 0 && printed[i - 1]) || (i + 1 < printed.size() && printed[i + 1]);
        if (printed[i] && (2 * count >= printed.size() || run))
            kept.push_back(i);
    }
    return kept;
}

std::vector<std::pair<int, int>> zn_line_pieces(const std::vector<vek_rect>& boxes, int gap)
{
    std::vector<vek_rect> sorted = boxes;
    std::sort(sorted.begin(), sorted.end(), [](const vek_rect& a, const vek_rect& b) { return a.x0 < b.x0; });
    std::vector<std::pair<int, int>> pieces;
    for (const vek_rect& r : sorted) {
        if (!pieces.empty() && r.x0 - pieces.back().second < gap)
            pieces.back().second = std::max<int>(pieces.back().second, r.x1);
        else
            pieces.push_back({r.x0, r.x1});
    }
    return pieces;
}

namespace
{

// Two text lines the line finder took for one where heavy print joins them (a descender into the
// next line's capitals): the row's boxes part at the widest gap between their middles into two
// printed rows.
bool two_printed_rows(const std::vector<vek_rect>& row)
{
    if (long(row.size()) < 2 * SHORT_ROW_LETTERS)
        return false;
    std::vector<vek_rect> boxes = row;
    std::sort(boxes.begin(), boxes.end(), [](const vek_rect& a, const vek_rect& b) { return a.y0 + a.y1 < b.y0 + b.y1; });
    size_t cut = 0;
    int widest = 0;
    for (size_t i = 1; i < boxes.size(); ++i) {
        const int gap = (boxes[i].y0 + boxes[i].y1) - (boxes[i - 1].y0 + boxes[i - 1].y1);
        if (gap > widest)
            widest = gap, cut = i;
    }
    if (cut == 0)
        return false;
    const std::vector<vek_rect> upper(boxes.begin(), boxes.begin() + ptrdiff_t(cut)), lower(boxes.begin() + ptrdiff_t(cut), boxes.end());
    return zn_printed_row(upper) && zn_printed_row(lower);
}

} // namespace

bool zn_printed_rows(const std::vector<std::vector<vek_rect>>& rows, std::vector<size_t>* slivers)
{
    // A line of one slender box that stands within the height of a printed row beside it, and is
    // no taller, is a sliver (the ground of a dark bar showing through where the binarization cut
    // it), no row of its own: it neither makes the zone a picture nor counts as text. A drop
    // capital beside the rows is taller than they are, a mark of its own wider.
    constexpr int SLENDER = 4;
    std::vector<bool> printed(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        printed[i] = zn_printed_row(rows[i]) || two_printed_rows(rows[i]);
    // The height of the printed rows' letters: a paragraph's short last line, its few words run
    // together in heavy print into a box or two, stands among them as letters of that height.
    std::vector<int> heights;
    for (size_t i = 0; i < rows.size(); ++i)
        if (printed[i])
            for (const vek_rect& r : rows[i])
                heights.push_back(r.y1 - r.y0);
    int letter = 0;
    if (!heights.empty()) {
        std::nth_element(heights.begin(), heights.begin() + ptrdiff_t(heights.size() / 2), heights.end());
        letter = heights[heights.size() / 2];
    }
    const auto short_line = [&](const std::vector<vek_rect>& row) {
        if (letter <= 0 || row.empty() || long(row.size()) >= SHORT_ROW_LETTERS)
            return false;
        for (const vek_rect& r : row)
            if (2 * (r.y1 - r.y0) < letter || r.y1 - r.y0 > 2 * letter || r.x1 - r.x0 < r.y1 - r.y0)
                return false;
        return true;
    };
    std::vector<size_t> aside;
    long held = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (printed[i]) {
            ++held;
            continue;
        }
        if (held >= SHORT_LINE_ROWS && short_line(rows[i]))
            continue;
        if (rows[i].size() != 1)
            return false;
        const vek_rect& s = rows[i].front();
        if (SLENDER * (s.x1 - s.x0) > s.y1 - s.y0)
            return false;
        bool beside = false;
        for (size_t j = 0; j < rows.size() && !beside; ++j) {
            if (j == i || !printed[j])
                continue;
            int top = rows[j].front().y0, foot = rows[j].front().y1;
            for (const vek_rect& r : rows[j])
                top = std::min<int>(top, r.y0), foot = std::max<int>(foot, r.y1);
            beside = s.y1 > top && s.y0 < foot && s.y1 - s.y0 <= foot - top;
        }
        if (!beside)
            return false;
        aside.push_back(i);
    }
    if (slivers)
        *slivers = aside;
    return held > 0;
}

bool zn_lettered_row(const std::vector<vek_rect>& boxes)
{
    std::vector<int> sizes;
    for (const vek_rect& r : boxes)
        sizes.push_back(r.y1 - r.y0);
    if (sizes.size() < 3)
        return false;
    std::sort(sizes.begin(), sizes.end());
    const int h = sizes[sizes.size() / 2], slack = std::max(1, h / BASELINE_SLACK);
    const auto most = widest_cluster(sizes, slack);
    sizes.erase(sizes.begin() + ptrdiff_t(most.first), sizes.begin() + ptrdiff_t(most.second));
    const auto next = widest_cluster(sizes, slack);
    return next.second - next.first >= LETTERED_SECOND;
}

bool zn_figure_row(const std::vector<vek_rect>& boxes)
{
    std::vector<int> sizes;
    for (const vek_rect& r : boxes)
        sizes.push_back(r.y1 - r.y0);
    if (long(sizes.size()) < SHORT_ROW_LETTERS)
        return false;
    std::sort(sizes.begin(), sizes.end());
    const int h = sizes[sizes.size() / 2], slack = std::max(1, h / BASELINE_SLACK);
    const auto most = widest_cluster(sizes, slack);
    const long n = long(sizes.size()), held = long(most.second - most.first);
    if (held * FIGURE_ROW_DEN < n * FIGURE_ROW_NUM || zn_lettered_row(boxes))
        return false;
    // Small letters are of one height too, as figures are; a capital or an ascender standing on
    // their baseline, taller than they are, makes them words ("Have a nice day").
    std::vector<int> bottoms;
    for (const vek_rect& r : boxes)
        if (std::abs(r.y1 - r.y0 - h) <= slack)
            bottoms.push_back(r.y1);
    std::nth_element(bottoms.begin(), bottoms.begin() + ptrdiff_t(bottoms.size() / 2), bottoms.end());
    const int base = bottoms[bottoms.size() / 2];
    return std::none_of(boxes.begin(), boxes.end(), [&](const vek_rect& r) {
        const int t = r.y1 - r.y0;
        return std::abs(r.y1 - base) <= slack && t - h > slack && TALL_LETTER_DEN * t >= TALL_LETTER_NUM * h
            && t <= 2 * h;
    });
}

bool zn_drawing_figure(const vek_rect& drawing, int side)
{
    const int w = drawing.x1 - drawing.x0, h = drawing.y1 - drawing.y0;
    return std::max(w, h) >= side && 2 * std::min(w, h) >= side;
}

std::vector<size_t> zn_line_art(const std::vector<vek_rect>& boxes, const std::vector<int>& pixels)
{
    std::vector<size_t> out;
    if (pixels.size() != boxes.size() || boxes.size() < 2)
        return out;
    std::vector<int> heights;
    for (const vek_rect& r : boxes)
        heights.push_back(r.y1 - r.y0);
    std::nth_element(heights.begin(), heights.begin() + ptrdiff_t(heights.size() / 2), heights.end());
    const long letter = std::max(1, heights[heights.size() / 2]);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const vek_rect& a = boxes[i];
        const long w = a.x1 - a.x0, h = a.y1 - a.y0;
        if (w < LINE_ART_SIDE * letter || h < LINE_ART_SIDE * letter || long(pixels[i]) * LINE_ART_FILL_DEN > w * h)
            continue;
        int held = 0;
        for (size_t j = 0; j < boxes.size(); ++j) {
            const int cx = (boxes[j].x0 + boxes[j].x1) / 2, cy = (boxes[j].y0 + boxes[j].y1) / 2;
            held += j != i && cx > a.x0 && cx < a.x1 && cy > a.y0 && cy < a.y1;
        }
        if (held < LINE_ART_WORD)
            out.push_back(i);
    }
    return out;
}

bool zn_axis_title(const vek_rect& line, std::vector<vek_rect> ink, const std::vector<vek_rect>& labels,
                   const std::vector<vek_rect>& frames)
{
    const int h = line.y1 - line.y0;
    if (ink.empty() || h <= 0)
        return false;
    std::sort(ink.begin(), ink.end(), [](const vek_rect& a, const vek_rect& b) { return a.x0 < b.x0; });
    int reach = ink[0].x1;
    for (const vek_rect& r : ink) {
        if (AXIS_TITLE_GAP * (r.x0 - reach) >= h)
            return false;
        reach = std::max<int>(reach, r.x1);
    }
    const bool under_labels = std::any_of(labels.begin(), labels.end(), [&](const vek_rect& l) {
        return l.y1 <= line.y0 + h / 2 && line.y0 - l.y1 <= h && l.x0 < line.x1 && line.x0 < l.x1;
    });
    const bool centred = std::any_of(frames.begin(), frames.end(), [&](const vek_rect& f) {
        const long mid = long(line.x0) + line.x1 - f.x0 - f.x1; // twice the offset from the frame's middle
        return line.y0 >= f.y1 && line.x0 >= f.x0 && line.x1 <= f.x1 && 2 * std::labs(mid) <= f.x1 - f.x0;
    });
    return under_labels && centred;
}

bool zn_tint_edge(const uint8_t* grey, int width, int height, const vek_rect& box)
{
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    if (!grey || w <= 0 || h <= 0 || box.x0 < 0 || box.y0 < 0 || box.x1 > width || box.y1 > height)
        return false;
    const bool across = w >= EDGE_ASPECT * h, down = h >= EDGE_ASPECT * w;
    if (!across && !down)
        return false;
    // Mean grey of a rectangle clipped to the picture; -1 when nothing of it is inside.
    const auto mean = [&](int x0, int x1, int y0, int y1) {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
        if (x0 >= x1 || y0 >= y1)
            return -1L;
        long sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                sum += grey[size_t(y) * width + x];
        return sum / (long(x1 - x0) * (y1 - y0));
    };
    const int t = std::max(2, across ? h : w); // the bands beside the run are as thick as it
    const long run = mean(box.x0, box.x1, box.y0, box.y1);
    const long a = across ? mean(box.x0, box.x1, box.y0 - t, box.y0) : mean(box.x0 - t, box.x0, box.y0, box.y1);
    const long b = across ? mean(box.x0, box.x1, box.y1, box.y1 + t) : mean(box.x1, box.x1 + t, box.y0, box.y1);
    if (a < 0 || b < 0)
        return false;
    const long paper = std::max(a, b), tone = std::min(a, b);
    return paper >= TONED_GREY && tone < TONED_GREY && run + EDGE_INK_MARGIN >= tone;
}

bool zn_legend_row(const std::vector<vek_rect>& boxes, const std::vector<int>& pixels)
{
    if (boxes.size() < 2 || pixels.size() != boxes.size())
        return false;
    int top = boxes[0].y0, foot = boxes[0].y1;
    size_t first = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        top = std::min<int>(top, boxes[i].y0), foot = std::max<int>(foot, boxes[i].y1);
        if (boxes[i].x0 < boxes[first].x0)
            first = i;
    }
    const vek_rect& s = boxes[first];
    const long w = s.x1 - s.x0, h = s.y1 - s.y0, row = foot - top;
    const bool filled = long(pixels[first]) * SWATCH_FILL_DEN >= w * h * SWATCH_FILL_NUM;
    return filled && 2 * w >= row && 2 * h >= row && w <= SWATCH_ASPECT * h && h <= SWATCH_ASPECT * w;
}

namespace {

// How many of the lines run through the mark f or stand held in its rows (zn_over_print).
long rows_over_mark(const vek_rect& f, const std::vector<vek_rect>& lines)
{
    return std::count_if(lines.begin(), lines.end(), [&](const vek_rect& r) {
        const int h = std::max(1, r.y1 - r.y0), middle = (r.y0 + r.y1) / 2;
        if (middle >= f.y0 - h && middle <= f.y1 + h && zn::gx(r, f) <= h
            && std::max(f.x0 - r.x0, r.x1 - f.x1) >= MARK_RUN * h)
            return true;
        const long length = r.x1 - r.x0, inside = std::min(r.x1, f.x1) - std::max(r.x0, f.x0);
        return middle > f.y0 && middle < f.y1 && length >= MARK_HELD * h
            && inside * MARK_INSIDE_DEN >= length * MARK_INSIDE_NUM;
    });
}

} // namespace

bool zn_over_print(const vek_rect& f, const std::vector<vek_rect>& lines) { return rows_over_mark(f, lines) >= MARK_LINES; }

bool zn_mark_over_rows(const std::vector<vek_rect>& ink, const std::vector<size_t>& line_starts,
                       const std::vector<size_t>& art)
{
    if (art.empty())
        return false;
    vek_rect mark = ink[art.front()];
    for (size_t i : art)
        mark = cover(mark, ink[i]);
    // Each line's letters without the art: the art is as tall as a few rows and would make its
    // own line seem one tall row.
    std::vector<vek_rect> rows;
    for (size_t k = 0; k < line_starts.size(); ++k) {
        const size_t end = k + 1 < line_starts.size() ? line_starts[k + 1] : ink.size();
        bool any = false;
        vek_rect r{};
        for (size_t i = line_starts[k]; i < end; ++i) {
            if (std::count(art.begin(), art.end(), i))
                continue;
            const vek_rect& b = ink[i];
            r = any ? cover(r, b) : b;
            any = true;
        }
        if (any)
            rows.push_back(r);
    }
    // The art is one box with the letters it covers, so a row is seen under it only where it runs
    // on out of it: one such row is enough.
    return rows_over_mark(mark, rows) >= MARK_ROWS_UNDER_ART;
}

bool zn_near_frame(const vek_rect& r, int lines, const vek_rect& f)
{
    const int reach = LABEL_REACH * (r.y1 - r.y0) / std::max(1, lines);
    const int gx = zn::gx(r, f), gy = zn::gy(r, f);
    return gx <= reach && (gy <= reach || (gx > 0 && SCALE_ABOVE * gy <= f.y1 - f.y0));
}

bool zn_runs_past_figures(const vek_rect& r, int lines, const std::vector<vek_rect>& figures,
                          const std::vector<vek_rect>& framed)
{
    const long h = std::max(1, (r.y1 - r.y0) / std::max(1, lines));
    bool any = false;
    for (size_t k = 0; k < framed.size() && k < figures.size(); ++k) {
        if (!zn_near_frame(r, lines, framed[k]))
            continue;
        const vek_rect& f = figures[k];
        if (r.x1 <= f.x0 || f.x1 <= r.x0 || std::max(f.x0 - r.x0, r.x1 - f.x1) < LABEL_RUN_PAST * h)
            return false;
        any = true;
    }
    return any;
}

int zn_label_rows(const std::vector<vek_rect>& rows, const std::vector<vek_rect>& figures)
{
    const auto level_with_frame = [&](const vek_rect& r) {
        const int reach = LABEL_REACH * (r.y1 - r.y0);
        for (const vek_rect& f : figures)
            if (r.y0 < f.y1 && f.y0 < r.y1 && zn::gx(r, f) <= reach)
                return true;
        return false;
    };
    return int(std::count_if(rows.begin(), rows.end(), [&](const vek_rect& r) { return !level_with_frame(r); }));
}

vek_rect zn_with_axes(const uint8_t* bitmap, int width, int height, int bytes_per_row, const vek_rect& f, int gap)
{
    const int w = f.x1 - f.x0, h = f.y1 - f.y0;
    if (!bitmap || w <= 0 || h <= 0)
        return f;
    const int x0 = std::max(0, f.x0 - w / 4), x1 = std::min(width, f.x1 + w / 4);
    const int y0 = std::max(0, f.y0 - h), y1 = std::min(height, f.y1 + h);
    const auto ink = [&](int x, int y) { return (bitmap[size_t(y) * bytes_per_row + x / 8] & (0x80 >> (x % 8))) != 0; };
    // The longest run of ink along one row or column from `from` to `to`, as [first, last + 1).
    const auto longest = [gap](int from, int to, const auto& at) {
        std::pair<int, int> best{0, 0};
        int start = -1, last = -1;
        for (int i = from; i < to; ++i) {
            if (!at(i))
                continue;
            if (start < 0 || i - last > gap + 1)
                start = i;
            last = i;
            if (last + 1 - start > best.second - best.first)
                best = {start, last + 1};
        }
        return best;
    };
    vek_rect out = f;
    const auto grow = [&out](int ax0, int ax1, int ay0, int ay1) {
        out.x0 = int16_t(std::min<int>(out.x0, ax0)), out.x1 = int16_t(std::max<int>(out.x1, ax1));
        out.y0 = int16_t(std::min<int>(out.y0, ay0)), out.y1 = int16_t(std::max<int>(out.y1, ay1));
    };
    for (int x = x0; x < x1; ++x) {
        const auto [a, b] = longest(y0, y1, [&](int y) { return ink(x, y); });
        if (2 * (b - a) >= h && a < f.y1 && b > f.y0)
            grow(x, x + 1, a, b);
    }
    for (int y = y0; y < y1; ++y) {
        const auto [a, b] = longest(x0, x1, [&](int x) { return ink(x, y); });
        if (2 * (b - a) >= w && a < f.x1 && b > f.x0)
            grow(a, b, y, y + 1);
    }
    return out;
}

bool zn_scan_ground(const vek_rect& r, int width, int height)
{
    // (The regions are made of whole cells: a side's last cell may fall short of it.)
    return r.x0 <= 0 || r.y0 <= 0 || r.x1 + TONE_CELL > width || r.y1 + TONE_CELL > height;
}

namespace {
// The bits set in each byte: a table, as the kit is built for processors without a count of bits.
constexpr std::array<uint8_t, 256> BITS_SET = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[size_t(v)] = uint8_t(std::popcount(unsigned(v)));
    return t;
}();
static_assert(BITS_SET.size() == 256);
} // namespace

std::vector<uint8_t> zn_toned_cells(const uint8_t* grey, int width, int height, const uint8_t* bitmap,
                                    int bytes_per_row, const std::vector<vek_rect>& text)
{
    // A cell's row is one byte of the black-and-white page: its tone is taken eight pixels at a
    // time as a byte of bits in the page's order, its white the tone's bits the byte leaves clear.
    static_assert(TONE_CELL == 8);
    const int cw = width / TONE_CELL, ch = height / TONE_CELL;
    if (!grey || !bitmap || cw <= 0 || ch <= 0 || bytes_per_row * 8 < width)
        return {};
    std::vector<uint8_t> toned(size_t(cw) * size_t(ch), 0);
    std::vector<int> n(static_cast<size_t>(cw)), white(static_cast<size_t>(cw));
    const int need = TONE_CELL * TONE_CELL * TONED_SHARE_NUM;
    for (int cy = 0; cy < ch; ++cy) {
        std::fill(n.begin(), n.end(), 0);
        std::fill(white.begin(), white.end(), 0);
        for (int y = cy * TONE_CELL; y < (cy + 1) * TONE_CELL; ++y) {
            const uint8_t* g = grey + size_t(y) * size_t(width);
            const uint8_t* b = bitmap + size_t(y) * size_t(bytes_per_row);
            for (int cx = 0; cx < cw; ++cx, g += TONE_CELL) {
                unsigned tone = 0;
                for (int k = 0; k < TONE_CELL; ++k)
                    tone = tone << 1 | unsigned(g[k] < TONED_GREY);
                n[size_t(cx)] += BITS_SET[tone];
                white[size_t(cx)] += BITS_SET[tone & ~unsigned(b[cx]) & 0xFFu];
            }
        }
        // Inside a text zone only the tone the page left white counts: there the page's black is
        // letters.
        const int my = cy * TONE_CELL + TONE_CELL / 2;
        for (int cx = 0; cx < cw; ++cx) {
            const int mx = cx * TONE_CELL + TONE_CELL / 2;
            const bool in_text = std::any_of(text.begin(), text.end(), [&](const vek_rect& t) {
                return mx >= t.x0 && mx < t.x1 && my >= t.y0 && my < t.y1;
            });
            toned[size_t(cy) * size_t(cw) + size_t(cx)] =
                (in_text ? white[size_t(cx)] : n[size_t(cx)]) * TONED_SHARE_DEN >= need;
        }
    }
    return toned;
}

std::vector<vek_rect> zn_painted_regions(const uint8_t* grey, int width, int height, const uint8_t* bitmap,
                                         int bytes_per_row, const std::vector<vek_rect>& text, int part_side,
                                         int min_side, int join)
{
    std::vector<vek_rect> out;
    if (!grey || !bitmap || width <= 0 || height <= 0 || bytes_per_row * 8 < width)
        return out;
    const int cw = width / TONE_CELL, ch = height / TONE_CELL;
    if (cw <= 0 || ch <= 0)
        return out;
    std::vector<uint8_t> toned = zn_toned_cells(grey, width, height, bitmap, bytes_per_row, text);
    // The toned cells' connected parts, each as its bounding rectangle in page pixels.
    std::vector<vek_rect> parts;
    std::vector<int> stack;
    for (int start = 0; start < cw * ch; ++start) {
        if (toned[size_t(start)] != 1)
            continue;
        int x0 = cw, x1 = 0, y0 = ch, y1 = 0;
        long cells = 0;
        stack.assign(1, start);
        toned[size_t(start)] = 2;
        while (!stack.empty()) {
            const int c = stack.back();
            stack.pop_back();
            const int x = c % cw, y = c / cw;
            ++cells;
            x0 = std::min(x0, x), x1 = std::max(x1, x + 1), y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
            const int next[4] = {x > 0 ? c - 1 : -1, x + 1 < cw ? c + 1 : -1, y > 0 ? c - cw : -1,
                                 y + 1 < ch ? c + cw : -1};
            for (int k : next)
                if (k >= 0 && toned[size_t(k)] == 1)
                    toned[size_t(k)] = 2, stack.push_back(k);
        }
        // A part counts when it is an area, not a rule or an outline: wide and tall, and mostly toned.
        const vek_rect r{zn::s16(x0 * TONE_CELL), zn::s16(x1 * TONE_CELL), zn::s16(y0 * TONE_CELL),
                         zn::s16(y1 * TONE_CELL)};
        if (r.x1 - r.x0 >= part_side && r.y1 - r.y0 >= part_side && 2 * cells >= long(x1 - x0) * (y1 - y0))
            parts.push_back(r);
    }
    // Parts of one figure (the bars of a chart) stand apart; they are joined before their size counts.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < parts.size() && !joined; ++i)
            for (size_t j = i + 1; j < parts.size(); ++j)
                if (zn::gx(parts[i], parts[j]) <= join && zn::gy(parts[i], parts[j]) <= join) {
                    vek_rect& a = parts[i];
                    const vek_rect& b = parts[j];
                    a = cover(a, b);
                    parts.erase(parts.begin() + ptrdiff_t(j));
                    joined = true;
                    break;
                }
    }
    for (const vek_rect& r : parts)
        if (r.x1 - r.x0 >= min_side && r.y1 - r.y0 >= min_side)
            out.push_back(r);
    return out;
}

std::ostream& operator<<(std::ostream& out, const stt_score& s)
{
    out << "weight = " << s.weight;
    if (s.nb_chars)
        out << " nb_chars = " << s.nb_chars;
    if (s.nb_digits)
        out << " nb_digits = " << s.nb_digits;
    if (s.nb_symbols)
        out << " nb_symbols = " << s.nb_symbols;
    return out;
}

int vek_zn_check_ocr(const VekError* e, stt_param* param, int inverted, int orientation, ZoneList& zones,
                     SideList& sides, CellList& cells, SquareList& squares, LineList& lines, BoxList& boxes,
                     const stt_image* page, const stt_image* cleaned, const uint8_t* grey, stt_image* mask,
                     BlockList& graphics)
{
    if (orientation != 0)
        return 0;
    try {
        CheckOcr c(e, param, inverted, zones, sides, cells, squares, lines, boxes, page, cleaned, grey, mask, graphics);
        return c.run();
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
}

int vek_zn_line_boxes_rotate(const VekError*, int orientation, line& l, BoxList& boxes, int b, int c)
{
    auto turn = [&](vek_rect& r) {
        const vek_rect o = r;
        switch (orientation) {
        case 1: r = {zn::s16(c - o.y1), zn::s16(c - o.y0), o.x0, o.x1}; break;
        case 2: r = {zn::s16(c - o.x1), zn::s16(c - o.x0), zn::s16(b - o.y1), zn::s16(b - o.y0)}; break;
        case 3: r = {o.y0, o.y1, zn::s16(b - o.x1), zn::s16(b - o.x0)}; break;
        default: break;
        }
    };
    turn(l.rect);
    int guard = boxes.slots();
    for (int k = l.first_box; boxes.live(k) && guard-- > 0; k = boxes[k].next_in_line)
        turn(boxes[k].rect);
    return 0;
}

int vek_zn_check_ocr_lines(const VekError* e, stt_param* param, int orientation, const uint8_t* bitmap, int first,
                           int second, int bpl, LineList& lines, BoxList& boxes, stt_score* score)
{
    *score = stt_score{};
    const VekStages& st = vek_stages();
    stt_al* library = st.alarinit ? st.alarinit(e) : nullptr;
    if (!library)
        return zn::fail(e, zn::CODE_RECOGNIZER);
    struct Quit {
        const VekError* e;
        stt_al* a;
        ~Quit()
        {
            if (vek_stages().alarquit)
                vek_stages().alarquit(e, a);
        }
    } quit{e, library};
    const stt_segmset& s = zn::settings(param);
    stt_segocr copy = param && param->context ? *param->context : stt_segocr{};
    copy.shapes = library;
    long ratio = 0;
    const int back = orientation == 1 ? 3 : orientation == 3 ? 1 : orientation;
    for (int l : zn::members(lines)) {
        line& L = lines[l];
        if (L.nb_items <= 0 || !boxes.live(L.first_box))
            continue;
        const int height = L.rect.y1 - L.rect.y0;
        if (s.arabic || (!s.asian && height >= zn::max_char_height(param))) {
            score->weight += NOT_READ, ++score->nb_chars, ++score->nb_symbols;
        } else {
            vek_zn_line_boxes_rotate(e, orientation, L, boxes, first, second);
            // The line's boxes as components for the bitmap cut.
            CBoxList comps;
            int head = -1, last = -1, guard = boxes.slots();
            for (int b = L.first_box; boxes.live(b) && guard-- > 0; b = boxes[b].next_in_line) {
                const int c = comps.insert(-2);
                if (c < 0)
                    return zn::no_memory(e, zn::CODE_NO_ELEMENT);
                stt_cbox k;
                k.x0 = boxes[b].rect.x0, k.x1 = boxes[b].rect.x1, k.y0 = boxes[b].rect.y0, k.y1 = boxes[b].rect.y1;
                comps[c] = k;
                if (last == -1)
                    head = c;
                else
                    comps[last].next_in_block = c;
                last = c;
            }
            boost::shared_ptr<stt_image> image;
            const int scale = height >= HALF_SCALE_ROWS && !s.asian ? 2 : 1;
            const int cut = st.vek_sg_blobs_bitmap
                                ? st.vek_sg_blobs_bitmap(e, L.inverted, scale, bitmap, bpl, L.rect.x0, L.rect.x1,
                                                         L.rect.y0, L.rect.y1, head, comps, image)
                                : -1;
            vek_zn_line_boxes_rotate(e, back, L, boxes, first, second);
            if (cut < 0 || !image)
                return zn::fail(e, zn::CODE_SAMPLE);
            boost::shared_ptr<stt_image> turned = image;
            if (orientation != 0 && !vek_gr_rotate(zn::mut(e), back, image.get(), turned))
                return -1;
            stt_score line_score{};
            if (!st.vek_sg_blobs_ocr_score || st.vek_sg_blobs_ocr_score(e, param, &copy, turned.get(), &line_score) < 0)
                return zn::fail(e, zn::CODE_SCORE);
            score->weight += line_score.weight, score->nb_chars += line_score.nb_chars;
            score->nb_digits += line_score.nb_digits, score->nb_symbols += line_score.nb_symbols;
        }
        ratio += height > 0 ? (L.rect.x1 - L.rect.x0) / height : 0;
        if (ratio > ENOUGH_RATIO)
            break;
    }
    return 0;
}
