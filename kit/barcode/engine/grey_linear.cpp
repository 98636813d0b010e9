// Linear symbols of a grey picture: reading lines across each busy region in the directions
// its edges face (and a little either side, for perspective), their bars from the grey levels,
// every stretch between quiet zones decoded by the handle's slots, and the readings of one
// symbol gathered. A reading stands only when several lines agree on it and no other reading
// of the same place rivals it.
#include "grey_search.h"
#include "decoders.h"
#include "linear_read.h"
#include "linear_verify.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qbc {
namespace {

// Lines across a region: at least kCoarseLines, no further apart than kCoarseSpacing pixels;
// beside each line that read something, kFineLines more each side kFineSpacing apart, for
// the votes.
constexpr int kCoarseLines = 10;
constexpr double kCoarseSpacing = 12.0;
constexpr int kFineLines = 3;
constexpr double kFineSpacing = 2.5;
constexpr int kEnoughCoarseVotes = 4;
// Lines start and end this share of the region's length beyond it (at least kMinMargin
// pixels), so that the quiet zones are on them.
constexpr double kMarginShare = 0.25;
constexpr double kMinMargin = 20.0;
constexpr double kQuietMarginElements = 40;
// Sampling steps along a line, in pixels: half pixels for modules narrower than kWideModule
// pixels, whole ones above.
constexpr double kFineStep = 0.5;
constexpr double kCoarseStep = 1.0;
constexpr double kWideModule = 5.0;
// Turns of the reading direction tried when the region's own direction reads nothing:
// perspective and curvature turn the bars of one symbol against each other.
constexpr double kTurns[] = {0.0, 5.0, -5.0, 10.0, -10.0};
// Regions whose edges face every way (print, modules) are not read with lines: a QR Code's
// region (coherence 0.5 to 0.7) cost more lines than its own reading; the turned directions
// are tried only where the edges are nearly all parallel, as bars are.
constexpr double kMinCoherence = 0.55;
constexpr double kTurnCoherence = 0.8;
// The smoothing (Gaussian deviation, pixels) of a region's lines read once more when it read
// nothing: the gaps between a display's pixels; only where the smoothed narrow element is
// kScreenMinNarrow pixels or wider, which the smoothing leaves standing.
constexpr double kScreenSmooth = 1.0;
constexpr double kScreenMinNarrow = 2.0;
// A line within this many degrees of an axis is read as straight.
constexpr double kStraightDegrees = 2.0;
// Without slanted search only directions this close to an axis are read.
constexpr double kNearAxisDegrees = 12.0;

struct Hit {
    int slot;
    std::string text;
    int orientation; // degrees as read
    double ax, ay, bx, by;
    int structural, partial;
    double residual; // of the drawn symbol's edges, in modules; -1 without a drawing
    bool part = false; // read in a part of its stretch
};

constexpr int kPartGapElements = 4;
constexpr double kPartEndShare = 0.3;
constexpr int kPartEndBars = 4;

// A bar beside a candidate this much fainter than the candidate's own bars (a speck, shade or
// the picture's cut edge) does not end its quiet zone.
constexpr double kFaintShare = 0.35;
constexpr int kDepthBars = 4;

// A rival reading of the same place with more than a third of the votes cancels a reading.
constexpr int kRivalShare = 3;
// A line whose edges lie further than this from the drawn symbol's (EAN and UPC) misread it.
constexpr double kMaxLineResidual = 0.4;

bool ean_or_upc(const find_ha_type_slot& s)
{
    return s.type == kTypeEan13 || s.type == kTypeEan8 || s.type == kTypeUpcA || s.type == kTypeUpcE;
}

// The slots that read parts of a stretch: those with a check that catches a misread bar, but
// EAN and UPC (the half of an EAN or UPC-A between its guards reads as a UPC-E). A symbology
// without such a check reads bars of stripes cut at a gap into long texts.
bool reads_parts(const find_ha_type_slot& s)
{
    return strong_check(s) && !ean_or_upc(s);
}

double wrap_degrees(double a)
{
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360 : a;
}

// The frame of a line facing `degrees` (counter-clockwise, y up).
ReadFrame frame_of(double degrees)
{
    ReadFrame f;
    f.base = int(std::lround(wrap_degrees(degrees))) % 360;
    const double m = std::fmod(wrap_degrees(degrees), 180.0);
    f.vertical = m > 45 && m < 135;
    const double off = std::fmod(m, 90.0);
    f.slanted = std::min(off, 90 - off) > kStraightDegrees;
    return f;
}

class LineReader {
public:
    LineReader(find_ha_barcode_handle* handle, const GreyView& grey) : handle_(handle), grey_(grey)
    {
        min_bars_ = 32767;
        for (int i = 0; i < handle->h.cardinal; ++i)
            if (handle->slots[i].decoder || handle->slots[i].reverse_decoder)
                min_bars_ = std::min(min_bars_, min_number_of_bars(&handle->slots[i]));
        min_bars_ = std::max(min_bars_, 7);
        buf0_.resize(kDecoderTextSize + 1), buf1_.resize(kDecoderTextSize + 1);
    }
    bool any_decoder() const { return min_bars_ < 32767; }
    // Readings made of parts of stretches since the count was reset.
    int part_hits() const { return part_hits_; }
    void reset_part_hits() { part_hits_ = 0; }
    void set_step(double step) { step_ = step; }
    // Profiles smoothed by a Gaussian of this deviation in pixels (0: as sampled).
    void set_smooth(double smooth) { smooth_ = smooth; }

    // The narrow element width along a line (the fifth of its elements from the narrowest),
    // in pixels; 0 without elements enough.
    double narrow_width(const GreyLine& line)
    {
        grey_line_bars(grey_, line, kFineStep, bars_, profile_, smooth_);
        std::vector<int>& w = widths_;
        w.clear();
        for (size_t i = 0; i < bars_.size(); ++i) {
            w.push_back(bars_[i].width);
            if (i + 1 < bars_.size())
                w.push_back(bars_[i + 1].start - bars_[i].start - bars_[i].width);
        }
        if (w.size() < 8)
            return 0;
        std::nth_element(w.begin(), w.begin() + long(w.size() / 5), w.end());
        return w[w.size() / 5] / 16.0;
    }

    // Reads one line; each reading becomes a hit. The number of stretches between quiet zones
    // that were tried.
    // With `parts`, the stretches that read nothing are read in parts (read_parts).
    int read(const GreyLine& line, std::vector<Hit>& hits, bool parts = false)
    {
        grey_line_bars(grey_, line, step_, bars_, profile_, smooth_);
        depths_.assign(bars_.size(), kUnknownDepth);
        candidates_of(bars_, min_bars_, cands_, marks_);
        if (cands_.empty())
            return 0;
        const double degrees = std::atan2(-line.dy, line.dx) * 180 / M_PI;
        // A stretch without gaps to cut it at near its ends: its variants one bar shorter have
        // none either.
        Candidate uncut{-1, -1};
        for (const Candidate& c : cands_)
            if (!read_candidate(c.first, c.last, line, degrees, hits) && parts &&
                !(c.first >= uncut.first && c.last <= uncut.last) && !read_parts(c, line, degrees, hits))
                uncut = c;
        return int(cands_.size());
    }

private:
    // Decodes bars first..last of the line; whether it gave a hit.
    bool read_candidate(int first, int last, const GreyLine& line, double degrees, std::vector<Hit>& hits)
    {
        const int line_end = int(line.length * 16);
        const int n = last - first + 1;
        const find_ha_bar* fwd = &bars_[size_t(first)];
        const int end = fwd[n - 1].start + fwd[n - 1].width;
        ReadFrame frame = frame_of(degrees);
        // The quiet zones reach past faint bars to the next bar as dark as the symbol's.
        float depth = 0;
        for (int k = 0; k < std::min(n, kDepthBars); ++k)
            depth = std::max({depth, bar_depth(size_t(first + k)), bar_depth(size_t(last - k))});
        int b = first - 1;
        while (b >= 0 && bar_depth(size_t(b)) < kFaintShare * depth)
            --b;
        int a = last + 1;
        while (a < int(bars_.size()) && bar_depth(size_t(a)) < kFaintShare * depth)
            ++a;
        frame.quiet_before = b >= 0 ? fwd[0].start - bars_[size_t(b)].start - bars_[size_t(b)].width : fwd[0].start;
        frame.quiet_after = a < int(bars_.size()) ? bars_[size_t(a)].start - end : line_end - end;
        mirrored_.resize(size_t(n));
        for (int k = 0; k < n; ++k)
            mirrored_[size_t(k)] = {end - fwd[n - 1 - k].start - fwd[n - 1 - k].width, fwd[n - 1 - k].width};
        Decoded d;
        if (!decode_both_ways(fwd, n, frame, d))
            return false;
        // The bars in the order the symbol was read.
        const bool mirrored = ((d.orientation - frame.base) % 360 + 360) % 360 == 180;
        const double residual =
            edge_fit_residual(handle_->slots[d.slot].type, d.text.c_str(), mirrored ? mirrored_.data() : fwd, n);
        // EAN and UPC readings must match their drawing (-1: the bars do not fit it at all).
        if (residual > kMaxLineResidual || (residual < 0 && ean_or_upc(handle_->slots[d.slot])))
            return false;
        const double p0 = fwd[0].start / 16.0, p1 = end / 16.0;
        hits.push_back({d.slot, d.text, d.orientation, line.x0 + p0 * line.dx, line.y0 + p0 * line.dy,
                        line.x0 + p1 * line.dx, line.y0 + p1 * line.dy, d.state.structural_check,
                        d.state.partial_detection, residual, parts_});
        return true;
    }

    // A stretch that reads nothing may hold a symbol between gaps narrower than a quiet zone:
    // a frame printed round the label, a word printed beside the bars, a few modules of paper
    // away. The stretch is cut at the widest gap of kPartGapElements of its narrow elements or
    // more among its first and last kPartEndBars bars (a frame's line, a word's letters; at most
    // kPartEndShare of them), and the parts read by the slots reads_parts names.
    // Whether the stretch had a gap to cut it at.
    bool read_parts(const Candidate& c, const GreyLine& line, double degrees, std::vector<Hit>& hits)
    {
        const int n = c.last - c.first + 1;
        if (n < min_bars_ + 2)
            return false;
        std::vector<int>& elements = widths_;
        elements.clear();
        for (int i = c.first; i <= c.last; ++i) {
            elements.push_back(bars_[size_t(i)].width);
            if (i < c.last)
                elements.push_back(bars_[size_t(i) + 1].start - bars_[size_t(i)].start - bars_[size_t(i)].width);
        }
        std::nth_element(elements.begin(), elements.begin() + long(elements.size() / 5), elements.end());
        const int narrow = std::max(1, elements[elements.size() / 5]);
        // The widest qualifying gap after bar i for i in [from, to): that bar, or -1.
        auto widest_gap = [&](int from, int to) {
            int best = -1, widest = kPartGapElements * narrow - 1;
            for (int i = from; i < to; ++i) {
                const int g = bars_[size_t(i) + 1].start - bars_[size_t(i)].start - bars_[size_t(i)].width;
                if (g > widest)
                    widest = g, best = i;
            }
            return best;
        };
        const int reach = std::min(kPartEndBars, std::max(1, int(kPartEndShare * n)));
        const int left = widest_gap(c.first, c.first + reach), right = widest_gap(c.last - reach, c.last);
        if (left < 0 && right < 0)
            return false;
        parts_ = true;
        const int first = left >= 0 ? left + 1 : c.first, last = right >= 0 ? right : c.last;
        for (const auto& [a, b] : {std::pair{first, c.last}, std::pair{c.first, last}, std::pair{first, last}})
            if ((a != c.first || b != c.last) && b - a + 1 >= min_bars_ && read_candidate(a, b, line, degrees, hits)) {
                ++part_hits_;
                break;
            }
        parts_ = false;
        return true;
    }

    // How much darker bar i is than the light either side of it (up to the next bars), from the
    // line's profile; once per bar and line (the candidates of a line share their bars).
    float bar_depth(size_t i)
    {
        float& known = depths_[i];
        if (known == kUnknownDepth)
            known = measure_depth(i);
        return known;
    }

    float measure_depth(size_t i) const
    {
        const std::vector<float>& p = profile_.profile;
        const int n = int(p.size());
        auto sample = [&](int sixteenths) { return std::clamp(int(sixteenths / (16 * step_)), 0, n - 1); };
        const find_ha_bar& b = bars_[i];
        const int s0 = sample(b.start), s1 = sample(b.start + b.width);
        const int l0 = sample(i > 0 ? bars_[i - 1].start + bars_[i - 1].width : b.start - 2 * b.width);
        const int l1 = sample(i + 1 < bars_.size() ? bars_[i + 1].start : b.start + 3 * b.width);
        float dark = 255, light = 0;
        for (int k = s0; k <= s1; ++k)
            dark = std::min(dark, p[size_t(k)]);
        for (int k = l0; k <= l1; ++k)
            light = std::max(light, p[size_t(k)]);
        return light - dark;
    }

    // Decodes a candidate with each character's own widths and, for EAN and UPC unless the
    // caller asked for one way only, with edge distances against the whole symbol's module:
    // blur shifts edges but not their distances, perspective changes the module along the
    // symbol. A reading of one way stands; two different readings of one candidate cancel
    // each other.
    bool decode_both_ways(const find_ha_bar* fwd, int n, const ReadFrame& frame, Decoded& d)
    {
        const int32_t asked = handle_->h.global;
        handle_->h.work_count++;
        const int local = decode_candidate(handle_, fwd, mirrored_.data(), n, frame, d, buf0_.data(), buf1_.data(),
                                           parts_ ? reads_parts : nullptr);
        if (parts_)
            return local >= 0;
        if (asked || (local >= 0 && !ean_or_upc(handle_->slots[d.slot])))
            return local >= 0;
        Decoded g;
        handle_->h.global = 1;
        const int global = decode_candidate(handle_, fwd, mirrored_.data(), n, frame, g, buf0_.data(), buf1_.data(),
                                            ean_or_upc);
        handle_->h.global = asked;
        if (local >= 0 && global >= 0)
            return d.slot == g.slot && d.text == g.text;
        if (global >= 0)
            d = std::move(g);
        return local >= 0 || global >= 0;
    }

    find_ha_barcode_handle* handle_;
    GreyView grey_;
    int min_bars_ = 7;
    double step_ = kFineStep;
    double smooth_ = 0;
    // Parts of a stretch are being read: only the slots reads_parts names count there.
    bool parts_ = false;
    int part_hits_ = 0;
    std::vector<int> widths_;
    std::vector<find_ha_bar> bars_, mirrored_;
    static constexpr float kUnknownDepth = -1;
    std::vector<float> depths_; // bar_depth of the line's bars, kUnknownDepth until asked
    GreyLineScratch profile_;
    std::vector<Candidate> cands_;
    std::vector<uint8_t> marks_;
    std::vector<char> buf0_, buf1_;
};

// The reading lines of a region in one direction: across it at offsets v from its centre.
class RegionLines {
public:
    // `narrow`, when known, bounds the lines' margins: kQuietMarginElements narrow elements
    // beyond the region hold any symbol's quiet zone.
    RegionLines(const GreyRegion& r, double theta, double narrow = 0)
    {
        ux_ = std::cos(theta), uy_ = std::sin(theta);
        const double vx = -uy_, vy = ux_;
        cx_ = (r.x0 + r.x1) / 2.0, cy_ = (r.y0 + r.y1) / 2.0;
        double u0 = 1e18, u1 = -1e18;
        v0_ = 1e18, v1_ = -1e18;
        for (int k = 0; k < 4; ++k) {
            const double x = (k & 1 ? r.x1 : r.x0) - cx_, y = (k & 2 ? r.y1 : r.y0) - cy_;
            const double u = x * ux_ + y * uy_, v = x * vx + y * vy;
            u0 = std::min(u0, u), u1 = std::max(u1, u), v0_ = std::min(v0_, v), v1_ = std::max(v1_, v);
        }
        margin_ = std::max(kMinMargin, kMarginShare * (u1 - u0));
        if (narrow > 0)
            margin_ = std::clamp(kQuietMarginElements * narrow, kMinMargin, margin_);
        u0_ = u0, length_ = u1 - u0 + 2 * margin_;
    }
    double v0() const { return v0_; }
    double v1() const { return v1_; }
    GreyLine at(double v) const
    {
        GreyLine line;
        line.x0 = cx_ + (u0_ - margin_) * ux_ - v * uy_, line.y0 = cy_ + (u0_ - margin_) * uy_ + v * ux_;
        line.dx = ux_, line.dy = uy_;
        line.length = length_;
        return line;
    }

private:
    double ux_, uy_, cx_, cy_, u0_, v0_, v1_, margin_, length_;
};

// The region's lines facing `theta` (radians, picture coordinates): the coarse ones, then the
// fine ones beside each coarse line that read something. The number of stretches between
// quiet zones the coarse lines held.
// `narrow` (pixels, from LineReader::narrow_width across the region) sets the sampling step
// and the lines' margins.
// With `parts`, stretches that read nothing may be read in parts (LineReader::read).
int read_region(LineReader& reader, const GreyRegion& r, double theta, double narrow, bool parts_allowed,
                std::vector<Hit>& hits)
{
    // Wide modules are read with whole-pixel steps.
    reader.set_step(narrow >= kWideModule ? kCoarseStep : kFineStep);
    const RegionLines lines(r, theta, narrow);
    const double extent = lines.v1() - lines.v0();
    const int count = std::max(kCoarseLines, int(std::ceil(extent / kCoarseSpacing)));
    const double spacing = extent / count;
    int stretches = 0;
    struct Read {
        double v;
        size_t hit;
    };
    std::vector<Read> read_at;
    const size_t first = hits.size();
    // Parts of stretches only while the region has read nothing whole: lines through a symbol
    // read whole elsewhere on it fail for blur or glare, not for a frame beside its bars.
    reader.reset_part_hits();
    auto parts = [&] { return parts_allowed && hits.size() == first + size_t(reader.part_hits()); };
    for (int k = 0; k < count; ++k) {
        const double v = lines.v0() + (k + 0.5) * spacing;
        const size_t before = hits.size();
        stretches += reader.read(lines.at(v), hits, parts());
        for (size_t h = before; h < hits.size(); ++h)
            read_at.push_back({v, h});
    }
    // Fine lines only beside readings that too few coarse lines share.
    for (const Read& r : read_at) {
        const Hit& h = hits[r.hit];
        const auto same = std::count_if(hits.begin() + long(first), hits.end(),
                                        [&](const Hit& o) { return o.slot == h.slot && o.text == h.text; });
        if (same >= kEnoughCoarseVotes)
            continue;
        for (int k = 1; k <= kFineLines; ++k)
            for (int side : {-1, 1})
                reader.read(lines.at(r.v + side * k * kFineSpacing), hits, parts());
    }
    return stretches;
}

// Readings needed for a symbol: one for an EAN/UPC reading whose edges lie close to its
// drawing; two for other symbologies with a check (a misread passes the check of Code 128 one
// time in a hundred, and a picture gives hundreds of candidates); three for symbologies
// without a check that catches a misread bar.
constexpr double kCloseResidual = 0.2;

int votes_needed(const find_ha_type_slot& s, double residual)
{
    if (!strong_check(s))
        return 3;
    if (ean_or_upc(s) && residual >= 0 && residual <= kCloseResidual)
        return 1;
    return 2;
}

struct Cluster {
    std::vector<size_t> hits;
    double x0, y0, x1, y1;
    int votes = 0;
    bool parts_only = true; // every hit read in a part of its stretch
    double residual = -1; // the median of its lines', -1 without a drawing
};

// Boxes of readings along one line have no height: each is taken this much larger all round.
constexpr double kBoxPadding = 3.0;

bool overlaps(const Cluster& a, const Cluster& b, double share)
{
    const double p = 2 * kBoxPadding;
    const double ix = std::min(a.x1, b.x1) - std::max(a.x0, b.x0) + p, iy = std::min(a.y1, b.y1) - std::max(a.y0, b.y0) + p;
    if (ix <= 0 || iy <= 0)
        return false;
    const double area_a = (a.x1 - a.x0 + p) * (a.y1 - a.y0 + p), area_b = (b.x1 - b.x0 + p) * (b.y1 - b.y0 + p);
    return ix * iy > share * std::min(area_a, area_b);
}

// The symbol a hit read, whole: its bars reach as far either side of the reading line as
// lines parallel to it still cross bars like the reading line's (as many edges within a
// share, the first and last bar where the reading line has them); the box of that rectangle.
constexpr double kExtentStep = 2.0;
constexpr double kExtentShare = 0.3;

void symbol_box(const GreyView& grey, const Hit& h, double box[4])
{
    const double len = std::hypot(h.bx - h.ax, h.by - h.ay);
    box[0] = std::min(h.ax, h.bx), box[1] = std::min(h.ay, h.by), box[2] = std::max(h.ax, h.bx),
    box[3] = std::max(h.ay, h.by);
    if (len < 1)
        return;
    const double ux = (h.bx - h.ax) / len, uy = (h.by - h.ay) / len;
    // The lines run a little beyond the symbol, so that its first and last bars are whole.
    const double pad = std::max(4.0, 0.05 * len);
    std::vector<find_ha_bar> bars;
    GreyLineScratch scratch;
    struct Profile {
        size_t edges;
        double first, last; // pixels along the line
    };
    auto profile_at = [&](double v) {
        GreyLine line;
        line.x0 = h.ax - pad * ux - v * uy, line.y0 = h.ay - pad * uy + v * ux;
        line.dx = ux, line.dy = uy, line.length = len + 2 * pad;
        grey_line_bars(grey, line, 0.5, bars, scratch);
        if (bars.empty())
            return Profile{0, 0, 0};
        return Profile{2 * bars.size(), bars.front().start / 16.0, (bars.back().start + bars.back().width) / 16.0};
    };
    const Profile centre = profile_at(0);
    if (centre.edges == 0)
        return;
    const double slack = std::max(2.0, 0.03 * len);
    auto alike = [&](const Profile& p) {
        return std::fabs(double(p.edges) - double(centre.edges)) <= kExtentShare * double(centre.edges) &&
               std::fabs(p.first - centre.first) <= slack && std::fabs(p.last - centre.last) <= slack;
    };
    // How far each side the lines stay alike: steps doubling until one is not, then halving
    // back to within kExtentStep.
    double reach[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        const double dir = side ? 1 : -1;
        double inside = 0, outside = kExtentStep;
        while (outside < 2 * len && alike(profile_at(dir * outside)))
            inside = outside, outside *= 2;
        outside = std::min(outside, 2 * len);
        while (outside - inside > kExtentStep) {
            const double mid = (inside + outside) / 2;
            (alike(profile_at(dir * mid)) ? inside : outside) = mid;
        }
        reach[side] = dir * inside;
    }
    for (double v : reach)
        for (int end = 0; end < 2; ++end) {
            const double x = (end ? h.bx : h.ax) - v * uy, y = (end ? h.by : h.ay) + v * ux;
            box[0] = std::min(box[0], x), box[1] = std::min(box[1], y), box[2] = std::max(box[2], x),
            box[3] = std::max(box[3], y);
        }
}

// Gathers the hits of one symbol: same slot and text, within a symbol's length of each other.
std::vector<Cluster> cluster_hits(const std::vector<Hit>& hits)
{
    std::vector<Cluster> clusters;
    for (size_t i = 0; i < hits.size(); ++i) {
        const Hit& h = hits[i];
        const double mx = (h.ax + h.bx) / 2, my = (h.ay + h.by) / 2, len = std::hypot(h.bx - h.ax, h.by - h.ay);
        Cluster* found = nullptr;
        for (Cluster& c : clusters) {
            const Hit& f = hits[c.hits.front()];
            if (f.slot != h.slot || f.text != h.text)
                continue;
            const double fx = (f.ax + f.bx) / 2, fy = (f.ay + f.by) / 2;
            if (std::hypot(fx - mx, fy - my) < 0.75 * std::max(len, 1.0)) {
                found = &c;
                break;
            }
        }
        if (!found) {
            clusters.push_back({{}, 1e18, 1e18, -1e18, -1e18, 0});
            found = &clusters.back();
        }
        found->hits.push_back(i);
        found->votes++;
        found->parts_only = found->parts_only && h.part;
        found->x0 = std::min({found->x0, h.ax, h.bx}), found->x1 = std::max({found->x1, h.ax, h.bx});
        found->y0 = std::min({found->y0, h.ay, h.by}), found->y1 = std::max({found->y1, h.ay, h.by});
    }
    // Readings of one symbol along lines turned against each other fall apart above: clusters
    // of one text that overlap are one.
    for (size_t i = 0; i < clusters.size(); ++i)
        for (size_t k = i + 1; k < clusters.size();) {
            const Hit &a = hits[clusters[i].hits.front()], &b = hits[clusters[k].hits.front()];
            if (a.slot != b.slot || a.text != b.text || !overlaps(clusters[i], clusters[k], 0.0)) {
                ++k;
                continue;
            }
            Cluster& c = clusters[i];
            const Cluster& o = clusters[k];
            c.hits.insert(c.hits.end(), o.hits.begin(), o.hits.end());
            c.votes += o.votes;
            c.parts_only = c.parts_only && o.parts_only;
            c.x0 = std::min(c.x0, o.x0), c.y0 = std::min(c.y0, o.y0), c.x1 = std::max(c.x1, o.x1), c.y1 = std::max(c.y1, o.y1);
            clusters.erase(clusters.begin() + long(k));
        }
    for (Cluster& c : clusters) {
        std::vector<double> r;
        for (size_t i : c.hits)
            if (hits[i].residual >= 0)
                r.push_back(hits[i].residual);
        if (!r.empty()) {
            std::nth_element(r.begin(), r.begin() + long(r.size() / 2), r.end());
            c.residual = r[r.size() / 2];
        }
    }
    return clusters;
}

} // namespace

void read_grey_linear(dtct_handle* ctx, find_ha_barcode_handle* handle, const GreyView& grey,
                      const std::vector<GreyRegion>& regions, bool any_angle, std::vector<LinearResult>& results)
{
    LineReader reader(handle, grey);
    if (!reader.any_decoder())
        return;
    std::vector<Hit> hits;
    for (const GreyRegion& r : regions) {
        if (r.coherence < kMinCoherence)
            continue;
        const size_t region_first = hits.size();
        for (size_t d = 0; d < r.directions.size(); ++d) {
            const double direction = r.directions[d];
            const double degrees = direction * 180 / M_PI;
            const double off = std::fmod(degrees, 90.0), snap = std::min(off, 90 - off);
            if (!any_angle && snap > kNearAxisDegrees)
                continue;
            // The narrow element across the region, once for the direction and its turns.
            const RegionLines across(r, direction);
            const double narrow = reader.narrow_width(across.at((across.v0() + across.v1()) / 2));
            // Turned lines where the region's own direction found stretches between quiet zones
            // but read none of them.
            for (double turn : kTurns) {
                double theta = direction + turn * M_PI / 180;
                if (!any_angle) // straight rows or columns only
                    theta = std::round(direction / (M_PI / 2)) * (M_PI / 2);
                const size_t before = hits.size();
                // Parts of stretches along the region's strongest direction only, and not turned:
                // a frame or a word beside the bars cuts the turned lines' stretches where it cut
                // the region's own.
                const int stretches = read_region(reader, r, theta, narrow, d == 0 && turn == 0, hits);
                log(ctx, 6, "Linear lines of region (%d, %d) (%d, %d) facing %.1f degrees: %d stretches, %d readings\n",
                    r.x0, r.y0, r.x1, r.y1, theta * 180 / M_PI, stretches, int(hits.size() - before));
                if (hits.size() > before)
                    break;
                if (stretches == 0 || !any_angle || r.coherence < kTurnCoherence)
                    break;
            }
        }
        // A symbol on a display: the dark gaps between its pixels cut the light modules into
        // bars narrower than any element. The region's strongest direction once more, its
        // profiles smoothed over the gaps.
        if (hits.size() == region_first && !r.directions.empty()) {
            reader.set_smooth(kScreenSmooth);
            const double direction = r.directions.front();
            const RegionLines across(r, direction);
            const double narrow = reader.narrow_width(across.at((across.v0() + across.v1()) / 2));
            double theta = direction;
            if (!any_angle)
                theta = std::round(direction / (M_PI / 2)) * (M_PI / 2);
            if (narrow >= kScreenMinNarrow) {
                const int stretches = read_region(reader, r, theta, narrow, false, hits);
                log(ctx, 6, "Smoothed linear lines of region (%d, %d) (%d, %d): %d stretches, %d readings\n", r.x0,
                    r.y0, r.x1, r.y1, stretches, int(hits.size() - region_first));
            }
            reader.set_smooth(0);
        }
    }
    std::vector<Cluster> clusters = cluster_hits(hits);
    std::sort(clusters.begin(), clusters.end(), [](const Cluster& a, const Cluster& b) { return a.votes > b.votes; });
    for (const Cluster& c : clusters)
        log(ctx, 5, "Linear reading %s (slot %d): %d lines, residual %.2f, (%.0f, %.0f) (%.0f, %.0f)\n",
            hits[c.hits.front()].text.c_str(), hits[c.hits.front()].slot, c.votes, c.residual, c.x0, c.y0, c.x1,
            c.y1);
    std::vector<char> dropped(clusters.size(), 0);
    // The boxes of the symbols the clusters read, made when asked: readings of one symbol along
    // lines far apart across its bars have boxes of their lines that do not meet.
    std::vector<Cluster> extents(clusters.size());
    std::vector<char> extent_made(clusters.size(), 0);
    auto extent = [&](size_t i) -> const Cluster& {
        if (!extent_made[i]) {
            double box[4];
            symbol_box(grey, hits[clusters[i].hits.front()], box);
            extents[i] = clusters[i];
            Cluster& e = extents[i];
            e.x0 = std::min(e.x0, box[0]), e.y0 = std::min(e.y0, box[1]);
            e.x1 = std::max(e.x1, box[2]), e.y1 = std::max(e.y1, box[3]);
            extent_made[i] = 1;
        }
        return extents[i];
    };
    // Readings whose lines lie within a reading's length of each other: only those can be of
    // one symbol.
    auto near = [](const Cluster& a, const Cluster& b) {
        const double reach = std::max({a.x1 - a.x0, a.y1 - a.y0, b.x1 - b.x0, b.y1 - b.y0});
        return std::fabs((a.x0 + a.x1) - (b.x0 + b.x1)) / 2 < reach && std::fabs((a.y0 + a.y1) - (b.y0 + b.y1)) / 2 < reach;
    };
    for (size_t i = 0; i < clusters.size(); ++i) {
        if (dropped[i])
            continue;
        const Hit& h = hits[clusters[i].hits.front()];
        // A reading only parts of stretches gave wants a vote more: those are more tries at
        // bars (of stripes, of print) that pass a check by chance.
        if (clusters[i].votes < votes_needed(handle->slots[h.slot], clusters[i].residual) + clusters[i].parts_only) {
            dropped[i] = 1;
            continue;
        }
        // A different reading of the same place: the weaker one is a misread. When it is
        // nearly as strong, or fits its drawing better, neither can be trusted.
        for (size_t k = 0; k < clusters.size(); ++k) {
            const Hit& o = hits[clusters[k].hits.front()];
            if (k == i || (o.slot == h.slot && o.text == h.text)) // the same reading on lines apart
                continue;
            const bool lines_meet = overlaps(clusters[i], clusters[k], 0.3);
            // Only a rival that would stand on its own counts by its votes; one read on other
            // lines of the same symbol counts only then.
            const bool qualified = clusters[k].votes >= votes_needed(handle->slots[hits[clusters[k].hits.front()].slot],
                                                                     clusters[k].residual);
            if (!lines_meet && (!qualified || !near(clusters[i], clusters[k]) || !overlaps(extent(i), extent(k), 0.3)))
                continue;
            const bool better_fit = clusters[k].residual >= 0 && clusters[i].residual >= 0 &&
                                    clusters[k].residual < clusters[i].residual;
            if (k > i)
                dropped[k] = 1;
            if ((qualified && kRivalShare * clusters[k].votes > clusters[i].votes) || better_fit)
                dropped[i] = 1;
        }
    }
    for (size_t i = 0; i < clusters.size(); ++i) {
        if (dropped[i])
            continue;
        const Cluster& c = clusters[i];
        const Hit& h = hits[c.hits.front()];
        LinearResult r;
        r.slot = h.slot;
        r.text = h.text;
        r.orientation = int(std::lround(wrap_degrees(h.orientation) / 90.0)) % 4 * 90;
        double box[4];
        symbol_box(grey, h, box);
        r.x0 = int(std::floor(std::min(box[0], c.x0))), r.y0 = int(std::floor(std::min(box[1], c.y0)));
        r.x1 = int(std::ceil(std::max(box[2], c.x1))) + 1, r.y1 = int(std::ceil(std::max(box[3], c.y1))) + 1;
        r.votes = c.votes;
        r.structural = h.structural;
        r.partial = h.partial;
        r.vertical = r.orientation == 90 || r.orientation == 270;
        r.observed_length = int(h.text.size());
        results.push_back(std::move(r));
    }
}

} // namespace qbc
