#include "text_element_candidate.h"
#include "math/PopCount.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <unordered_set>

namespace ocr_rnn {

namespace {
LineStatistics levelled(const common::ConnectedComponent& c, float slope)
{
    LineStatistics s(c, true);
    s.level(slope);
    return s;
}
} // namespace

TextElementCandidate::TextElementCandidate(common::ConnectedComponent& c, int id_, float slope)
    : id(id_), component(&c), slope_(slope), local_statistics(levelled(c, slope)), line_statistics(local_statistics)
{
}

TextElementCandidate::TextElementCandidate(const TextElementCandidate& o)
    : id(o.id), component(o.component), slope_(o.slope_), local_statistics(o.local_statistics), line_statistics(o.line_statistics),
      line_statistics_up_to_date(o.line_statistics_up_to_date), average_stroke_width_(o.average_stroke_width_),
      stroke_width_variance_(o.stroke_width_variance_), total_eroded(o.total_eroded),
      weighted_depth_sum(o.weighted_depth_sum), weighted_square_depth_sum(o.weighted_square_depth_sum)
{
}

void TextElementCandidate::replace_component(common::ConnectedComponent& replacement)
{
    component = &replacement;
    local_statistics = levelled(replacement, slope_);
    average_stroke_width_ = 0;
    invalidate_from();
}

void TextElementCandidate::set_slope(float slope)
{
    // Shears add up: levelling by the difference turns the old levelling into the new one.
    const float k = slope - slope_;
    slope_ = slope;
    local_statistics.level(k);
    line_statistics.level(k);
    invalidate_from();
}

// ---- chain ----

TextElementCandidate* TextElementCandidate::get_first_in_line() const
{
    auto* e = const_cast<TextElementCandidate*>(this);
    while (e->previous)
        e = e->previous;
    return e;
}

TextElementCandidate* TextElementCandidate::get_last_in_line() const
{
    auto* e = const_cast<TextElementCandidate*>(this);
    while (e->next)
        e = e->next;
    return e;
}

int TextElementCandidate::nb_elems_in_line() const
{
    int n = 0;
    for (const TextElementCandidate* e = get_first_in_line(); e; e = e->next)
        ++n;
    return n;
}

bool TextElementCandidate::contains_element(const TextElementCandidate* other) const
{
    for (const TextElementCandidate* e = this; e; e = e->next)
        if (e == other)
            return true;
    return false;
}

void TextElementCandidate::invalidate_from()
{
    for (TextElementCandidate* e = this; e && e->line_statistics_up_to_date; e = e->previous)
        e->line_statistics_up_to_date = false;
}

void TextElementCandidate::set_line_stats_not_up_to_date() { invalidate_from(); }

void TextElementCandidate::relink(const std::vector<TextElementCandidate*>& order)
{
    for (size_t i = 0; i < order.size(); ++i) {
        order[i]->previous = i ? order[i - 1] : nullptr;
        order[i]->next = i + 1 < order.size() ? order[i + 1] : nullptr;
        order[i]->line_statistics_up_to_date = false;
    }
}

void TextElementCandidate::connect(TextElementCandidate* other)
{
    invalidate_from();
    next = other;
    other->previous = this;
    other->invalidate_from();
}

namespace {
std::vector<TextElementCandidate*> chain_of(TextElementCandidate* head)
{
    std::vector<TextElementCandidate*> v;
    for (TextElementCandidate* e = head; e; e = e->next)
        v.push_back(e);
    return v;
}
} // namespace

TextElementCandidate* TextElementCandidate::merge_in_reading_order(TextElementCandidate* other, int direction)
{
    TextElementCandidate* a = this;
    TextElementCandidate* o = other;
    if (a->local_statistics.is_on_the_right_of(o->local_statistics, direction))
        std::swap(a, o);
    // Merge of two sorted chains; the survivor's head stays first and, at equal positions, the
    // other chain's element goes first.
    const auto ca = chain_of(a), co = chain_of(o);
    std::vector<TextElementCandidate*> out{ca[0]};
    size_t i = 1, j = 0;
    while (i < ca.size() && j < co.size()) {
        if (co[j]->local_statistics.is_on_the_right_of(ca[i]->local_statistics, direction))
            out.push_back(ca[i++]);
        else
            out.push_back(co[j++]);
    }
    out.insert(out.end(), ca.begin() + long(i), ca.end());
    out.insert(out.end(), co.begin() + long(j), co.end());
    relink(out);
    return a;
}

TextElementCandidate* TextElementCandidate::sort_in_reading_order(int direction)
{
    auto v = chain_of(this);
    std::stable_sort(v.begin(), v.end(), [direction](const TextElementCandidate* x, const TextElementCandidate* y) {
        return y->local_statistics.is_on_the_right_of(x->local_statistics, direction);
    });
    relink(v);
    return v.front();
}

bool TextElementCandidate::is_in_reading_order(int direction) const
{
    for (const TextElementCandidate* e = this; e->next; e = e->next)
        if (e->local_statistics.is_on_the_right_of(e->next->local_statistics, direction))
            return false;
    return true;
}

TextElementCandidate* TextElementCandidate::disconnect_from_line(TextElementCandidate* first)
{
    invalidate_from();
    TextElementCandidate* p = previous;
    TextElementCandidate* n = next;
    if (n)
        n->previous = p;
    if (p) {
        p->next = n;
        p->invalidate_from();
    }
    previous = next = nullptr;
    line_statistics = local_statistics;
    line_statistics_up_to_date = true;
    return this == first ? n : first;
}

const LineStatistics& TextElementCandidate::get_line_stats() const
{
    if (line_statistics_up_to_date)
        return line_statistics;
    std::vector<const TextElementCandidate*> path;
    const TextElementCandidate* e = this;
    for (; e && !e->line_statistics_up_to_date; e = e->next)
        path.push_back(e);
    if (!e) {
        const TextElementCandidate* last = path.back();
        last->line_statistics = last->local_statistics;
        last->line_statistics_up_to_date = true;
        path.pop_back();
    }
    for (size_t k = path.size(); k-- > 0;) {
        const TextElementCandidate* r = path[k];
        r->line_statistics = r->local_statistics;
        r->line_statistics.add(r->next->line_statistics);
        r->line_statistics_up_to_date = true;
    }
    return line_statistics;
}

bool TextElementCandidate::has_loop() const
{
    std::unordered_set<const TextElementCandidate*> seen{this};
    for (const TextElementCandidate* e = this; e->next; e = e->next) {
        if (e->next->previous != e || !seen.insert(e->next).second)
            return true;
    }
    for (const TextElementCandidate* e = this; e->previous; e = e->previous) {
        if (e->previous->next != e || !seen.insert(e->previous).second)
            return true;
    }
    return false;
}

bool TextElementCandidate::check_line_stats() const
{
    if (has_loop())
        return false;
    LineStatistics sum;
    for (const TextElementCandidate* e = this; e; e = e->next)
        sum.add(e->local_statistics);
    const LineStatistics& cached = get_line_stats();
    const auto close = [](float a, float b) { return std::fabs(a - b) <= 1e-3f * std::max(1.0f, std::fabs(a) + std::fabs(b)); };
    return cached.nb_pixels == sum.nb_pixels && cached.box == sum.box && close(cached.mean.x, sum.mean.x) &&
           close(cached.mean.y, sum.mean.y) && close(cached.syy, sum.syy) && close(cached.sxx, sum.sxx);
}

// ---- stroke width by erosion ----

namespace {
// A component's box, a bit a pixel: bit i of word k of a row is the pixel at x = 32 k + i. Bits
// past the width stay clear, so that a shift brings paper in at both ends of a row. A byte a
// pixel, the erosions of a receipt's dotted letters took a line finder's whole time.
struct Grid {
    int w = 0, h = 0, stride = 0;
    std::vector<uint32_t> bits;

    void reset(int width, int height)
    {
        w = std::max(0, width), h = std::max(0, height), stride = (w + 31) / 32;
        bits.assign(size_t(stride) * size_t(h), 0);
    }
    uint32_t* row(int y) { return bits.data() + size_t(y) * size_t(stride); }
    const uint32_t* row(int y) const { return bits.data() + size_t(y) * size_t(stride); }
    int count() const { return common::popcount_words(bits.data(), bits.size()); }
    // Pixels from..to of row y, both included.
    void set_run(int y, int from, int to)
    {
        uint32_t* r = row(y);
        for (int k = from / 32; k <= to / 32; ++k) {
            const int lo = std::max(from, 32 * k) - 32 * k, hi = std::min(to, 32 * k + 31) - 32 * k;
            r[k] |= (hi == 31 ? ~uint32_t(0) : (uint32_t(1) << (hi + 1)) - 1) & ~((uint32_t(1) << lo) - 1);
        }
    }
};

// One 3 x 3 erosion step, done as a 3-wide pass along rows into `across` then a 3-high pass
// along columns into `out`; the number of pixels left. Both passes write every word, the
// borders included, so the two buffers serve every step of a measure without being cleared.
int erode(Grid& g, std::vector<uint32_t>& across, std::vector<uint32_t>& out)
{
    const size_t n = g.bits.size();
    across.resize(n);
    out.resize(n);
    if (g.w == 0 || g.h == 0)
        return 0;
    const int s = g.stride;
    for (int y = 0; y < g.h; ++y) {
        const uint32_t* r = g.row(y);
        uint32_t* o = across.data() + size_t(y) * size_t(s);
        for (int k = 0; k < s; ++k) {
            const uint32_t before = (r[k] << 1) | (k > 0 ? r[k - 1] >> 31 : 0);       // the pixel at x - 1
            const uint32_t after = (r[k] >> 1) | (k + 1 < s ? r[k + 1] << 31 : 0);    // the pixel at x + 1
            o[k] = r[k] & before & after;
        }
    }
    std::fill_n(out.begin(), s, 0u);
    std::fill_n(out.begin() + ptrdiff_t(g.h - 1) * s, s, 0u);
    for (int y = 1; y + 1 < g.h; ++y) {
        const uint32_t* a = across.data() + size_t(y - 1) * size_t(s);
        uint32_t* o = out.data() + size_t(y) * size_t(s);
        for (int k = 0; k < s; ++k)
            o[k] = a[k] & a[k + s] & a[k + 2 * s];
    }
    g.bits.swap(out);
    return g.count();
}

// The even bits of a word, packed into its low half.
uint32_t even_bits(uint32_t x)
{
    x &= 0x55555555u;
    x = (x | (x >> 1)) & 0x33333333u;
    x = (x | (x >> 2)) & 0x0F0F0F0Fu;
    x = (x | (x >> 4)) & 0x00FF00FFu;
    return (x | (x >> 8)) & 0x0000FFFFu;
}

// Keeps one row in two (the odd ones) and halves the columns (a pixel set where either of its
// two is), so that deep erosions stay cheap.
void zoom_by_factor_2(Grid& g)
{
    Grid out;
    out.reset(std::max(1, (g.w + 1) / 2), std::max(1, g.h / 2));
    for (int y = 0; y < out.h && 2 * y + 1 < g.h; ++y) {
        const uint32_t* r = g.row(2 * y + 1);
        uint32_t* o = out.row(y);
        // A pair of pixels lies in one word: its first at an even bit.
        for (int k = 0; k < g.stride; ++k)
            o[k / 2] |= even_bits(r[k] | (r[k] >> 1)) << (16 * (k % 2));
    }
    g = std::move(out);
}
} // namespace

void TextElementCandidate::compute_average_stroke_width() const
{
    const auto& b = local_statistics.box;
    Grid g;
    g.reset(int(b.max_corner.x - b.min_corner.x), int(b.max_corner.y - b.min_corner.y));
    const int left = int(b.min_corner.x), top = int(b.min_corner.y);
    // The runs are or-ed into the grid: in the order the strokes hold them, unsorted.
    for (const common::ConnectedComponent* c = component; c; c = c->next)
        for (const auto& [run, line] : c->runs) {
            const int gy = line - top;
            const int from = std::max(0, run->start - left), to = std::min(g.w - 1, run->end - left);
            if (gy >= 0 && gy < g.h && from <= to)
                g.set_run(gy, from, to);
        }
    int black = g.count();
    int zoom = 1, previous = 0;
    int64_t d = 0, weight_total = 0;
    total_eroded = 0, weighted_depth_sum = 0, weighted_square_depth_sum = 0;
    std::vector<uint32_t> across, eroded;
    for (int step = 1; black > 0; ++step) {
        // `black` is the grid's count of pixels set: what the step took is what it left less.
        const int nb = black - erode(g, across, eroded);
        black -= nb;
        const int z = zoom;
        const int zn = z * z * nb;
        total_eroded += zn;
        const int64_t w = std::max<int64_t>(0, int64_t(previous - zn) * d);
        const int64_t t = w * d;
        weighted_depth_sum += t;
        weighted_square_depth_sum += d * t;
        previous = zn;
        if (step % 3 == 0) {
            zoom *= 2;
            zoom_by_factor_2(g);
            black = g.count();
        }
        d += z;
        weight_total += w;
    }
    const int64_t last = int64_t(previous) * d;
    weighted_depth_sum += last * d;
    weighted_square_depth_sum += d * last * d;
    const float denom = float(weight_total + last);
    average_stroke_width_ = 2 * float(weighted_depth_sum) / denom;
    stroke_width_variance_ = 4 * float(weighted_square_depth_sum) / denom - average_stroke_width_ * average_stroke_width_;
}

void TextElementCandidate::measure_if_needed() const
{
    if (average_stroke_width_ == 0)
        compute_average_stroke_width();
}

float TextElementCandidate::get_local__average_stroke_width() const
{
    measure_if_needed();
    return average_stroke_width_;
}

float TextElementCandidate::get_stroke_width_variance() const
{
    measure_if_needed();
    return stroke_width_variance_;
}

float TextElementCandidate::compute_average_stroke_width_of_full_line() const
{
    float sum = 0;
    int n = 0;
    for (const TextElementCandidate* e = this; e; e = e->next, ++n)
        sum += e->get_local__average_stroke_width();
    return sum / float(n);
}

float TextElementCandidate::compute_stroke_width_variance_of_full_line(float& mean, int& count) const
{
    count = 0;
    float s1 = 0, s2 = 0;
    for (const TextElementCandidate* e = this; e; e = e->next) {
        count += e->total_eroded;
        s1 += float(e->weighted_depth_sum);
        s2 += float(e->weighted_square_depth_sum);
    }
    mean = 2 * s1 / float(count);
    const float v = 4 * s2 / float(count) - mean * mean;
    return v < 0 ? 0 : v;
}

// ---- shape tests ----

namespace {
float height(const common::BasicBox<double>& b) { return float(b.max_corner.y - b.min_corner.y); }
float width(const common::BasicBox<double>& b) { return float(b.max_corner.x - b.min_corner.x); }
} // namespace

bool TextElementCandidate::is_not_too_big_or_too_small() const
{
    const float h = height(local_statistics.box), w = width(local_statistics.box);
    return h >= 6 && h * w >= 8;
}

bool TextElementCandidate::has_acceptable_width_height_ratio() const
{
    const float r = height(local_statistics.box) / width(local_statistics.box);
    return r >= 0.1f && r <= 10;
}

bool TextElementCandidate::has_acceptable_width_height_ratio_strict() const
{
    const float r = height(local_statistics.box) / width(local_statistics.box);
    return r >= 0.2f && r <= 5;
}

bool TextElementCandidate::has_acceptable_stoke_width_variance() const
{
    const float s = get_local__average_stroke_width(), r = get_stroke_width_variance() / (s * s);
    return r <= 0.25f || (r <= 0.3f && s * s / float(total_eroded) <= 0.2f);
}

bool TextElementCandidate::has_acceptable_stoke_width_variance_strict() const
{
    const float s = get_local__average_stroke_width(), r = get_stroke_width_variance() / (s * s);
    return r <= 0.2f || (r <= 0.25f && s * s / float(total_eroded) <= 0.2f);
}

bool TextElementCandidate::is_likely_text_element() const
{
    return is_not_too_big_or_too_small() && has_acceptable_width_height_ratio() && has_acceptable_stoke_width_variance();
}

bool TextElementCandidate::is_not_too_big_or_too_small_strict(float reference_height) const
{
    const float h = height(local_statistics.box), w = width(local_statistics.box);
    // Not taller than twice the text around it.
    return h >= 8 && h * w >= 10 && h <= 2 * reference_height;
}

bool TextElementCandidate::is_likely_text_element_strict(float reference_height) const
{
    return is_not_too_big_or_too_small_strict(reference_height) && has_acceptable_width_height_ratio_strict() &&
           has_acceptable_stoke_width_variance_strict();
}

// ---- compatibility ----

bool TextElementCandidate::is_likely_next_in_line(const TextElementCandidate& o, int direction) const
{
    const float q = get_local__average_stroke_width() / o.get_local__average_stroke_width();
    if (q > 2 || q < 0.5f)
        return false;
    const bool horizontal = direction == 0 || direction == 2;
    if (!horizontal && direction != 1)
        return false;
    const auto& a = local_statistics.box;
    const auto& b = o.local_statistics.box;
    const auto lo = [&](const common::BasicBox<double>& x, bool reading) { return reading == horizontal ? x.min_corner.x : x.min_corner.y; };
    const auto hi = [&](const common::BasicBox<double>& x, bool reading) { return reading == horizontal ? x.max_corner.x : x.max_corner.y; };
    const float extent = float(hi(a, false) - lo(a, false)) / float(hi(b, false) - lo(b, false));
    if (extent > 2 || extent < 0.5f)
        return false;
    const int gap = int(std::max({0.0, lo(b, true) - hi(a, true), lo(a, true) - hi(b, true)}));
    const int d1 = int(hi(a, false) - hi(b, false)), d2 = int(lo(a, false) - lo(b, false));
    const int shift = std::max(0, std::min(d1, d2)) + std::max(0, -std::max(d1, d2));
    const double longest = std::max(hi(a, true) - lo(a, true), hi(b, true) - lo(b, true));
    if (shift + gap > 2 * longest)
        return false;
    return (lo(a, true) + hi(a, true)) / 2 < (lo(b, true) + hi(b, true)) / 2;
}

bool TextElementCandidate::has_compatible_stroke_width(const TextElementCandidate& o, std::ostream* log) const
{
    const float st = get_local__average_stroke_width(), so = o.get_local__average_stroke_width();
    const float vt = get_stroke_width_variance(), vo = o.get_stroke_width_variance();
    if (st > 1.5 * so && compute_average_stroke_width_of_full_line() > 2 * o.compute_average_stroke_width_of_full_line()) {
        if (log)
            *log << "average stroke of other is too small to be compatible. This=" << st << " other=" << so << std::endl;
        return false;
    }
    if (1.5 * st < so && 2 * compute_average_stroke_width_of_full_line() < o.compute_average_stroke_width_of_full_line()) {
        if (log)
            *log << "average stroke of other is too big to be compatible. This=" << compute_average_stroke_width_of_full_line()
                 << " other=" << o.compute_average_stroke_width_of_full_line() << std::endl;
        return false;
    }
    if (vt > (vo + 1) * 5 || vo > (vt + 1) * 4) {
        if (log)
            *log << "average stroke width variance of other is not compatible. This=" << vt << " other=" << vo << std::endl;
        return false;
    }
    return true;
}

bool TextElementCandidate::has_compatible_stroke_width_or_smaller(const TextElementCandidate& o, std::ostream* log) const
{
    const float st = get_local__average_stroke_width(), so = o.get_local__average_stroke_width();
    const float vt = get_stroke_width_variance(), vo = o.get_stroke_width_variance();
    if (so > 2 * st) {
        if (log)
            *log << "average stroke of other is too big to be compatible" << std::endl;
        return false;
    }
    if (vo > (vt + 1) * 4) {
        if (log)
            *log << "average stroke variance of other is too big to be compatible : this = " << vt << " other = " << vo << std::endl;
        return false;
    }
    return true;
}

bool TextElementCandidate::contains_fully_compatible(const TextElementCandidate& o, std::ostream* log, bool one_way) const
{
    const LineStatistics& lt = get_line_stats();
    const LineStatistics& lo = o.get_line_stats();
    float score = 0;
    if (!lt.is_likely_inside_line(lo.mean, score)) {
        if (log)
            *log << "other (" << o.id << ") center of gravity not in this (" << id << ") ==> not same line (log proba= " << score << ")" << std::endl;
        return false;
    }
    if (!one_way) {
        if (!lo.is_likely_inside_line(lt.mean, score)) {
            if (log)
                *log << "this (" << id << ") center of gravity not in other (" << o.id << ") ==> not same line (log proba= " << score << ")" << std::endl;
        } else if (!has_compatible_stroke_width(o, log)) {
            if (log)
                *log << "stroke width are not fully compatible" << std::endl;
        } else {
            if (log)
                *log << "both are inside each other ==> same line (log proba= " << score << ")" << std::endl;
            const float ht = lt.line_height_estimation(), ho = lo.line_height_estimation();
            if (ht <= 2 * ho && ho <= 2 * ht)
                return true;
            if (log)
                *log << "this has line height that is too big compared to other (this= " << ht << " other= " << ho << ")" << std::endl;
        }
    }
    const int no = o.nb_elems_in_line(), nt = nb_elems_in_line();
    if (no > 20 || nt < 4 * no)
        return false;
    const auto area = [](const common::BasicBox<double>& b) { return (b.max_corner.x - b.min_corner.x) * (b.max_corner.y - b.min_corner.y); };
    if (area(lt.box) / area(lo.box) < 3)
        return false;
    if (!has_compatible_stroke_width_or_smaller(o, log))
        return false;
    const float ht = lt.line_height_estimation();
    if (lo.box.max_corner.x > lt.box.max_corner.x + ht || lo.box.min_corner.x < lt.box.min_corner.x - ht)
        return false;
    return true;
}

} // namespace ocr_rnn
