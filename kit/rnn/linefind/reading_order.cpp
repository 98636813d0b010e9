#include "reading_order.h"

#include "base/median.h"
#include "line_finder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ocr_rnn {
namespace {

struct Gap {
    double x0, x1;
};

// The free stretches between the x extents of `members`, at least `min_width` wide.
std::vector<Gap> gutters(const std::vector<LineBox>& lines, const std::vector<size_t>& members, double min_width)
{
    std::vector<size_t> by_x = members;
    std::sort(by_x.begin(), by_x.end(), [&](size_t a, size_t b) { return lines[a].x0 < lines[b].x0; });
    std::vector<Gap> out;
    double reach = -1e300;
    for (size_t i : by_x) {
        if (reach > -1e300 && lines[i].x0 - reach >= min_width)
            out.push_back({reach, lines[i].x0});
        reach = std::max(reach, lines[i].x1);
    }
    return out;
}

std::vector<size_t> joined(const std::vector<size_t>& a, const std::vector<size_t>& b)
{
    std::vector<size_t> out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// How far a page's margins lean: the drift in x per row down the page of the left ends of
// runs of lines that start one under the other (each within half a line height in x of the
// one above, at most two and a half line heights below it), the median of the runs of five
// lines or more. A page scanned a degree or two askew shifts a column by more than its gutter
// from top to bottom; the letters' own side bearings shift a line's start by a pixel or two,
// so a lean below a quarter of a degree is none.
double margin_lean(const std::vector<LineBox>& lines, double h)
{
    auto next_below = [&](size_t i) {
        size_t best = lines.size();
        for (size_t j = 0; j < lines.size(); ++j) {
            const double dy = lines[j].y0 - lines[i].y0;
            if (j == i || dy < 0.5 * h || dy > 2.5 * h || std::abs(lines[j].x0 - lines[i].x0) > 0.5 * h)
                continue;
            if (best == lines.size() || dy < lines[best].y0 - lines[i].y0)
                best = j;
        }
        return best;
    };
    std::vector<size_t> below(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        below[i] = next_below(i);
    std::vector<double> leans;
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t end = i;
        int steps = 0;
        for (; steps < 12 && below[end] < lines.size(); ++steps)
            end = below[end];
        if (steps >= 4)
            leans.push_back((lines[end].x0 - lines[i].x0) / (lines[end].y0 - lines[i].y0));
    }
    if (leans.size() < 3)
        return 0;
    const double lean = common::upper_median(std::move(leans));
    return std::abs(lean) < 0.0044 ? 0 : lean;
}

// A white stripe running down between two columns: the lines of its right column begin at
// `right`, those of its left column end before `left`, from y0 to y1.
struct Stripe {
    double left, right, y0, y1;
};

double median_width(std::vector<double> widths) { return common::upper_median(std::move(widths)); }

// Stripes that columns of unlike widths leave free: four lines or more begin at one margin, four
// or more end left of the stripe beside them, hardly a line runs across it (a title, a line the
// line finder ran across the gutter), and the lines on each side are of steady widths, those of
// running text (a list's terms beside their descriptions are short and ragged).
std::vector<Stripe> stripes(const std::vector<LineBox>& lines, double h, double min_gutter)
{
    std::vector<Stripe> out;
    std::vector<double> margins;
    for (const LineBox& l : lines) {
        if (std::any_of(margins.begin(), margins.end(), [&](double m) { return std::abs(m - l.x0) <= 0.5 * h; }))
            continue;
        margins.push_back(l.x0);
        std::vector<size_t> right;
        for (size_t j = 0; j < lines.size(); ++j)
            if (std::abs(lines[j].x0 - l.x0) <= 0.5 * h)
                right.push_back(j);
        if (right.size() < 4)
            continue;
        const double m = l.x0;
        double y0 = 1e300, y1 = -1e300;
        for (size_t j : right)
            y0 = std::min(y0, lines[j].y0), y1 = std::max(y1, lines[j].y1);
        std::vector<double> left_widths, right_widths;
        size_t across = 0;
        for (const LineBox& o : lines) {
            const double middle = (o.y0 + o.y1) / 2;
            if (middle < y0 || middle > y1)
                continue;
            if (o.x1 <= m - min_gutter)
                left_widths.push_back(o.x1 - o.x0);
            else if (o.x0 < m - 0.5 * h)
                ++across;
            else if (std::abs(o.x0 - m) <= 0.5 * h)
                right_widths.push_back(o.x1 - o.x0);
        }
        if (left_widths.size() < 4 || across * 4 > right_widths.size())
            continue;
        auto running_text = [&](const std::vector<double>& w) {
            const double median = median_width(w);
            return median >= 7 * h && median >= 0.6 * *std::max_element(w.begin(), w.end());
        };
        // Columns of like widths are found by their widths alone; a stripe speaks only for
        // columns of unlike widths (a column's short lines beside the next one's are no column).
        if (running_text(left_widths) && running_text(right_widths) &&
            std::min(median_width(left_widths), median_width(right_widths)) <
                0.75 * std::max(median_width(left_widths), median_width(right_widths)))
            out.push_back({m - min_gutter, m, y0, y1});
    }
    return out;
}

double median_height(const std::vector<LineBox>& boxes)
{
    std::vector<double> heights;
    for (const LineBox& l : boxes)
        heights.push_back(std::max(1.0, l.y1 - l.y0));
    return common::upper_median(std::move(heights));
}

// The boxes as on the page set straight, so that a column's lines keep its gutter free: a
// turned line's box is also taller than its letters by its slope across its width.
std::vector<LineBox> set_straight(const std::vector<LineBox>& given)
{
    std::vector<LineBox> lines = given;
    if (const double lean = margin_lean(given, median_height(given)); lean != 0)
        for (LineBox& l : lines) {
            const double middle = (l.y0 + l.y1) / 2, shift = lean * middle;
            const double half = std::max(0.5, (l.y1 - l.y0 - std::abs(lean) * (l.x1 - l.x0)) / 2);
            l.x0 -= shift, l.x1 -= shift;
            l.y0 = std::max(l.y0, middle - half), l.y1 = std::min(l.y1, middle + half);
        }
    return lines;
}

// Bands: lines chained by a real overlap in y (more than a tenth of a line height), top to bottom.
std::vector<std::vector<size_t>> bands_of(const std::vector<LineBox>& lines, double h)
{
    std::vector<size_t> by_y(lines.size());
    std::iota(by_y.begin(), by_y.end(), size_t(0));
    std::stable_sort(by_y.begin(), by_y.end(), [&](size_t a, size_t b) {
        return lines[a].y0 < lines[b].y0 || (lines[a].y0 == lines[b].y0 && lines[a].x0 < lines[b].x0);
    });
    std::vector<std::vector<size_t>> bands;
    double band_bottom = 0;
    for (size_t i : by_y) {
        if (bands.empty() || lines[i].y0 > band_bottom - 0.1 * h) {
            bands.push_back({});
            band_bottom = lines[i].y1;
        } else
            band_bottom = std::max(band_bottom, lines[i].y1);
        bands.back().push_back(i);
    }
    return bands;
}

// Where a set of the page's lines stands in columns.
class Columns {
public:
    Columns(const std::vector<LineBox>& lines, double h)
        // A gutter is wider than a line is high; a column is wide enough to hold running text
        // (a table's narrow cells side by side stay rows).
        : lines_(lines), h_(h), min_gutter_(0.8 * h), min_column_(5.0 * h), stripes_(stripes(lines, h, min_gutter_))
    {
    }

    std::vector<Gap> free_stretches(const std::vector<size_t>& members) const
    {
        return gutters(lines_, members, min_gutter_);
    }

    // Columns exist when the stretches between gutters each hold a line of running text's width.
    std::vector<Gap> of(const std::vector<size_t>& members, bool* by_stripes = nullptr) const
    {
        std::vector<Gap> g = free_stretches(members);
        if (by_stripes)
            *by_stripes = false;
        if (g.empty())
            return g;
        std::vector<double> widest(g.size() + 1, 0.0);
        for (size_t i : members) {
            size_t c = 0;
            while (c < g.size() && lines_[i].x0 >= g[c].x1)
                ++c;
            widest[c] = std::max(widest[c], lines_[i].x1 - lines_[i].x0);
        }
        // Columns of one page are of like widths; a short label beside its long description (a
        // list of terms) is a row.
        const double most = *std::max_element(widest.begin(), widest.end());
        for (double w : widest)
            if (w < min_column_ || w < 0.6 * most) {
                if (stripes_.empty() || !on_stripes(members, g))
                    return std::vector<Gap>{};
                if (by_stripes)
                    *by_stripes = true;
                return g;
            }
        return g;
    }

private:
    // Gutters that lie on the page's stripes, no line of `members` running across one of them:
    // columns however unlike their widths (a sidebar beside the text).
    bool on_stripes(const std::vector<size_t>& members, const std::vector<Gap>& g) const
    {
        double top = 1e300, bottom = -1e300;
        for (size_t i : members)
            top = std::min(top, lines_[i].y0), bottom = std::max(bottom, lines_[i].y1);
        for (const Gap& gap : g)
            if (std::none_of(stripes_.begin(), stripes_.end(), [&](const Stripe& s) {
                    return std::abs(gap.x1 - s.right) <= 0.5 * h_ && s.y0 < bottom && s.y1 > top;
                }))
                return false;
        for (size_t i : members)
            for (const Stripe& s : stripes_) {
                const double middle = (lines_[i].y0 + lines_[i].y1) / 2;
                if (middle >= s.y0 - h_ && middle <= s.y1 + h_ && lines_[i].x0 < s.right - 0.5 * h_ &&
                    lines_[i].x1 > s.left)
                    return false;
            }
        return true;
    }

    const std::vector<LineBox>& lines_;
    const double h_, min_gutter_, min_column_;
    const std::vector<Stripe> stripes_;
};

struct Block {
    std::vector<size_t> members;
    bool columns;
};

// Blocks: consecutive bands that share their gutters. A band with lines on both sides of a
// gutter shows the columns; bands of one column's lines join such a block, a band that
// crosses the gutters (a title, a full-width paragraph) starts a new one.
std::vector<Block> blocks_of(const std::vector<std::vector<size_t>>& bands, const Columns& columns)
{
    std::vector<Block> blocks;
    for (const std::vector<size_t>& band : bands) {
        const bool band_columns = !columns.of(band).empty();
        if (!blocks.empty()) {
            Block& last = blocks.back();
            std::vector<size_t> both = joined(last.members, band);
            bool by_stripes = false;
            const bool shared = !columns.of(both, &by_stripes).empty();
            // A band of lines side by side whose widths show no columns yet (a column's short
            // last line beside the next column's first) waits for the bands below it rather
            // than joining a full-width block above.
            if ((shared && (last.columns || band_columns || by_stripes)) ||
                (!shared && !last.columns && !band_columns && columns.free_stretches(both).empty() &&
                 columns.free_stretches(band).empty())) {
                last.members = std::move(both);
                last.columns = last.columns || band_columns || by_stripes;
                continue;
            }
        }
        blocks.push_back({band, band_columns});
    }
    return blocks;
}

// A block of side-by-side lines too short to show columns (a column's opening words beside
// the next column's first lines) that waited in vain for the band below: the column block
// under it measures the columns by all their lines, and takes it when it keeps its gutters.
void join_column_openings(std::vector<Block>& blocks, const std::vector<LineBox>& lines, double h,
                          const Columns& columns)
{
    for (size_t k = blocks.size(); k-- > 1;) {
        Block& above = blocks[k - 1];
        Block& below = blocks[k];
        if (above.columns || !below.columns || columns.free_stretches(above.members).empty())
            continue;
        // One row of lines side by side, lying in the columns below: the columns keep their
        // gutters where they were.
        double lowest_top = -1e300, highest_bottom = 1e300;
        for (size_t i : above.members)
            lowest_top = std::max(lowest_top, lines[i].y0), highest_bottom = std::min(highest_bottom, lines[i].y1);
        if (lowest_top >= highest_bottom)
            continue;
        std::vector<size_t> both = joined(above.members, below.members);
        const std::vector<Gap> kept = columns.of(both), under = columns.of(below.members);
        if (kept.size() != under.size() || !std::equal(kept.begin(), kept.end(), under.begin(), [&](const Gap& a, const Gap& b) {
                return std::abs(a.x0 - b.x0) <= 0.5 * h && std::abs(a.x1 - b.x1) <= 0.5 * h;
            }))
            continue;
        above.members = std::move(both);
        above.columns = true;
        blocks.erase(blocks.begin() + long(k));
    }
}

// A block's lines column by column. A column right of a gutter starts its lines at one margin:
// two lines one above the other begin within half a line height, twice at least. The pieces of
// lines that the line finder cut at wide word spaces begin wherever the space fell; they stay rows.
void append_in_order(Block& b, const std::vector<LineBox>& lines, const std::vector<size_t>& band_of, double h,
                     const Columns& columns, std::vector<size_t>& order)
{
    std::vector<Gap> g = b.columns ? columns.of(b.members) : std::vector<Gap>{};
    auto column = [&](size_t i) {
        size_t c = 0;
        while (c < g.size() && lines[i].x0 >= g[c].x1)
            ++c;
        return c;
    };
    for (size_t c = 1; c <= g.size(); ++c) {
        std::vector<size_t> in;
        for (size_t i : b.members)
            if (column(i) == c)
                in.push_back(i);
        std::sort(in.begin(), in.end(), [&](size_t x, size_t y) { return lines[x].y0 < lines[y].y0; });
        int aligned = 0;
        for (size_t k = 1; k < in.size(); ++k)
            aligned += std::abs(lines[in[k]].x0 - lines[in[k - 1]].x0) <= 0.5 * h;
        // two such pairs at least: two cut lines of the same words begin at one place too
        if (aligned < 2) {
            g.clear();
            break;
        }
    }
    // Within a block or a column the lines go band by band, and within a band keep the order they
    // came in (the line finder's own: side-by-side lines left to right). The lines the line finder
    // found on the paper of cells and boxes come after all its others: they take their band's place.
    std::sort(b.members.begin(), b.members.end(),
              [&](size_t x, size_t y) { return band_of[x] != band_of[y] ? band_of[x] < band_of[y] : x < y; });
    std::stable_sort(b.members.begin(), b.members.end(), [&](size_t x, size_t y) { return column(x) < column(y); });
    order.insert(order.end(), b.members.begin(), b.members.end());
}

} // namespace

std::vector<size_t> reading_order(const std::vector<LineBox>& given)
{
    if (given.empty())
        return {};
    const std::vector<LineBox> lines = set_straight(given);
    const double h = median_height(lines);
    const Columns columns(lines, h);
    const std::vector<std::vector<size_t>> bands = bands_of(lines, h);
    std::vector<size_t> band_of(lines.size());
    for (size_t k = 0; k < bands.size(); ++k)
        for (size_t i : bands[k])
            band_of[i] = k;
    std::vector<Block> blocks = blocks_of(bands, columns);
    join_column_openings(blocks, lines, h, columns);
    std::vector<size_t> order;
    for (Block& b : blocks)
        append_in_order(b, lines, band_of, h, columns, order);
    return order;
}

std::vector<std::vector<size_t>> ruled_rows(const std::vector<LineBox>& lines, const common::Image& binarized)
{
    const size_t n = lines.size();
    auto side_by_side = [&](size_t a, size_t b) {
        const double overlap = std::min(lines[a].y1, lines[b].y1) - std::max(lines[a].y0, lines[b].y0);
        return overlap >= 0.5 * std::min(lines[a].y1 - lines[a].y0, lines[b].y1 - lines[b].y0);
    };
    // Each line's nearest neighbours on its rows, left and right (n for none).
    std::vector<size_t> left(n, n), right(n, n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            if (j == i || !side_by_side(i, j))
                continue;
            if (lines[j].x1 <= lines[i].x0 && (left[i] == n || lines[j].x1 > lines[left[i]].x1))
                left[i] = j;
            if (lines[j].x0 >= lines[i].x1 && (right[i] == n || lines[j].x0 < lines[right[i]].x0))
                right[i] = j;
        }
    // A rule standing in the white between x0 and x1 through the line's middle rows, at least as
    // long as the line is high.
    auto rule_between = [&](size_t i, double x0, double x1) {
        const double h = lines[i].y1 - lines[i].y0;
        const int top = int(std::floor(lines[i].y0 + 0.25 * h)), bottom = int(std::ceil(lines[i].y1 - 0.25 * h));
        for (int x = std::max(0, int(std::ceil(x0))); x <= std::min(binarized.width() - 1, int(std::floor(x1))); ++x)
            if (rule_at(binarized, x, top, bottom, int(std::ceil(h))))
                return true;
        return false;
    };
    auto rule_left = [&](size_t i) { return rule_between(i, left[i] < n ? lines[left[i]].x1 : 0, lines[i].x0 - 1); };
    auto rule_right = [&](size_t i) {
        return rule_between(i, lines[i].x1 + 1, right[i] < n ? lines[right[i]].x0 : binarized.width() - 1);
    };
    // A rule along the line, over all its width, within a line height above it (`step` -1) or
    // below it (1): a ruled row's own. Lines of columns framed and ruled apart have none between
    // them.
    auto rule_along = [&](size_t i, int step) {
        const double h = lines[i].y1 - lines[i].y0;
        const int x0 = std::max(0, int(std::floor(lines[i].x0))), x1 = std::min(binarized.width() - 1, int(std::ceil(lines[i].x1)));
        const int from = step < 0 ? int(std::floor(lines[i].y0)) - 1 : int(std::ceil(lines[i].y1)) + 1;
        for (int k = 0, y = from; k < int(std::ceil(h)) && y >= 0 && y < binarized.height(); ++k, y += step) {
            int black = 0;
            for (int x = x0; x <= x1; ++x)
                black += binarized.get_pixel(x, y) != 0;
            if (10 * black >= 9 * (x1 - x0 + 1))
                return true;
        }
        return false;
    };
    std::vector<char> cell(n);
    for (size_t i = 0; i < n; ++i)
        cell[i] = rule_along(i, -1) && rule_along(i, 1) && rule_left(i) && rule_right(i);
    std::vector<std::vector<size_t>> units;
    std::vector<char> placed(n);
    for (size_t i = 0; i < n; ++i) {
        if (placed[i])
            continue;
        // a row starts at its leftmost cell: the one whose left neighbour is no cell of it
        if (cell[i] && left[i] < n && cell[left[i]] && right[left[i]] == i)
            continue;
        std::vector<size_t> unit{i};
        placed[i] = 1;
        for (size_t k = i; cell[k] && right[k] < n && cell[right[k]] && left[right[k]] == k && !placed[right[k]];) {
            k = right[k];
            unit.push_back(k);
            placed[k] = 1;
        }
        units.push_back(std::move(unit));
    }
    for (size_t i = 0; i < n; ++i)
        if (!placed[i])
            units.push_back({i});
    std::sort(units.begin(), units.end());
    return units;
}

std::vector<size_t> reading_order(const std::vector<LineBox>& lines, const std::vector<std::vector<size_t>>& units)
{
    std::vector<LineBox> unions;
    for (const std::vector<size_t>& u : units) {
        LineBox b = lines[u.front()];
        for (size_t i : u)
            b = {std::min(b.x0, lines[i].x0), std::min(b.y0, lines[i].y0), std::max(b.x1, lines[i].x1),
                 std::max(b.y1, lines[i].y1)};
        unions.push_back(b);
    }
    std::vector<size_t> order;
    for (size_t k : reading_order(unions))
        order.insert(order.end(), units[k].begin(), units[k].end());
    return order;
}

std::vector<LineId> lines_in_reading_order(const SegmentedText& text, size_t max_lines)
{
    std::vector<LineId> chain;
    for (LineId id = text.get_first_line(); !id.is_null() && chain.size() < max_lines; id = text.get_next_line(id))
        chain.push_back(id);
    if (text.get_global_text_direction() != common::LEFT_TO_RIGTH || chain.size() < 2)
        return chain;
    std::vector<size_t> placed; // chain indices of the lines that take part in the order
    std::vector<LineBox> boxes;
    for (size_t i = 0; i < chain.size(); ++i) {
        if (text.is_dropcap(chain[i]))
            continue;
        const Box& b = text.get_bounding_box(chain[i]);
        placed.push_back(i);
        boxes.push_back({b.left(), b.top(), b.right(), b.bottom()});
    }
    std::vector<LineId> out;
    out.reserve(chain.size());
    // Drop capitals in front of the chain's first line that is no drop capital after them.
    std::vector<std::vector<size_t>> capitals_before(chain.size() + 1);
    for (size_t i = 0, pending = 0; i <= chain.size(); ++i) {
        if (i < chain.size() && text.is_dropcap(chain[i]))
            continue;
        for (size_t k = pending; k < i; ++k)
            capitals_before[i].push_back(k);
        pending = i + 1;
    }
    auto put = [&](size_t i) {
        for (size_t k : capitals_before[i])
            out.push_back(chain[k]);
        if (i < chain.size())
            out.push_back(chain[i]);
    };
    for (size_t k : reading_order(boxes))
        put(placed[k]);
    put(chain.size());
    return out;
}

bool is_edge_border_piece(const LineBox& line, const common::Image& binarized)
{
    const int w = binarized.width(), h = binarized.height();
    if (w <= 0 || h <= 0)
        return false;
    const double width = line.x1 - line.x0, height = line.y1 - line.y0;
    if (height <= 0 || width >= height)
        return false;
    // Within two pixels of the edge: the box may stop short of the last column or two.
    constexpr double REACH = 2;
    const bool left = line.x0 <= REACH, right = line.x1 >= w - 1 - REACH;
    if (!left && !right)
        return false;
    const int y0 = std::max(0, int(std::floor(line.y0))), y1 = std::min(h - 1, int(std::ceil(line.y1)));
    if (y1 < y0)
        return false;
    for (const int x : {left ? 0 : -1, right ? w - 1 : -1}) {
        if (x < 0)
            continue;
        int black = 0;
        for (int y = y0; y <= y1; ++y)
            black += binarized.get_pixel(x, y) != 0;
        if (black * 2 >= y1 - y0 + 1)
            return true;
    }
    return false;
}

} // namespace ocr_rnn
