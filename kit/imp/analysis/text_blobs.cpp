#include "analysis/text_blobs.h"
#include "binarization/morphology.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace geometric {

namespace {

constexpr double kPixelExtent = 1.0 / 12.0; // variance of one pixel's own extent
constexpr float kBodyTextHeight = 22.0f;    // pixels of body text at 300 dpi
constexpr float kReferenceResolution = 300.0f;

void finish_moments(TextBlobExaminer::TextBlobFeature& f)
{
    const double n = f.count;
    const double mx = f.sum_x / n, my = f.sum_y / n;
    f.var_x = f.sum_xx / n - mx * mx + kPixelExtent;
    f.var_y = f.sum_yy / n - my * my + kPixelExtent;
    f.neg_cov_xy = -(f.sum_xy / n - mx * my);
}

void add_point(TextBlobExaminer::TextBlobFeature& f, int x, int y)
{
    ++f.count;
    f.sum_x += x;
    f.sum_y += y;
    // Products of 32-bit integers, wrapped as such.
    f.sum_xy += double(int32_t(int64_t(x) * y));
    f.sum_xx += double(int32_t(int64_t(x) * x));
    f.sum_yy += double(int32_t(int64_t(y) * y));
}

bool contains(const Geobox<int>& b, const Geocoordinate<float>& p)
{
    return float(b.x_min) <= p.x && p.x <= float(b.x_max) && float(b.y_min) <= p.y && p.y <= float(b.y_max);
}

} // namespace

// ---- moments -------------------------------------------------------------------------------

unsigned TextBlobExaminer::get_features_from_blob(const std::vector<Geocoordinate<int>>& points, TextBlobFeature& f)
{
    for (auto& p : points)
        add_point(f, p.x, p.y);
    if (f.count)
        finish_moments(f);
    return f.count;
}

unsigned TextBlobExaminer::get_features_from_blob(const TextBlob& blob, TextBlobFeature& f)
{
    if (blob.component)
        blob.component->for_each_run([&](const BinaryRun& r, int row) {
            for (int x = r.start; x <= r.end; ++x)
                add_point(f, x, row);
        });
    if (f.count)
        finish_moments(f);
    return f.count;
}

float TextBlobExaminer::get_blob_angle(const TextBlobFeature& f)
{
    const double vx = f.var_x, vy = f.var_y, c = -f.neg_cov_xy;
    const double d = vy - vx, r = std::sqrt(4 * c * c + d * d);
    double p, q;
    if (vy > vx) {
        p = r + d;
        q = -2 * c;
    } else {
        p = -2 * c;
        q = r + (vx - vy);
    }
    if (std::fabs(p) <= kDoubleEpsilon && std::fabs(q) <= kDoubleEpsilon)
        return 0.0f;
    const float a = float(std::atan(p / q) * kDegreesPerRadian);
    return a < 0 ? -a : 180.0f - a;
}

double TextBlobExaminer::get_blob_eccentricity(const TextBlobFeature& f)
{
    const double vx = f.var_x, vy = f.var_y, c = -f.neg_cov_xy;
    const double d = vy - vx, r = std::sqrt(4 * c * c + d * d), s = vx + vy;
    const double a = 2 * std::sqrt(2.0) * std::sqrt(s + r), b = 2 * std::sqrt(2.0) * std::sqrt(std::max(0.0, s - r));
    return 2 * std::sqrt(std::max(0.0, (a / 2) * (a / 2) - (b / 2) * (b / 2))) / a;
}

bool TextBlobExaminer::extract_line_from_blob(const TextBlob& blob, GeolineBasePoints<float>& line,
                                              double& eccentricity) const
{
    TextBlobFeature f;
    if (get_features_from_blob(blob, f) == 0)
        return false;
    const float angle = get_blob_angle(f);
    const double e = get_blob_eccentricity(f);
    if (min_angle > angle || angle > max_angle || min_eccentricity > e)
        return false;
    eccentricity = e;
    const float mx = float(f.sum_x / f.count), my = float(f.sum_y / f.count);
    line.a = std::tan(angle * kPi / 180.0);
    line.b = -1.0;
    line.c = double(my) - double(mx) * line.a;
    line.points.assign(1, {mx, my});
    return true;
}

// ---- the blob filter -----------------------------------------------------------------------

void TextBlobFilter::obtain_regular_text_bottom_centers(std::vector<Geocoordinate<float>>& out) const
{
    for (auto& b : regular_blobs)
        out.push_back({float((b.box.x_min + b.box.x_max) * 0.5), float(b.box.y_max)});
}

void TextBlobFilter::obtain_regular_text_bottom_left(const std::vector<Geocoordinate<float>>& points,
                                                     std::vector<Geocoordinate<float>>& out) const
{
    out.assign(points.size(), {0.0f, 0.0f});
    for (size_t i = 0; i < points.size(); ++i)
        for (auto& b : regular_blobs)
            if (contains(b.box, points[i])) {
                out[i] = {float(b.box.x_min), float(b.box.y_max)};
                break;
            }
}

void TextBlobFilter::obtain_regular_text_bottom_right(const std::vector<Geocoordinate<float>>& points,
                                                      std::vector<Geocoordinate<float>>& out, float gap) const
{
    out.assign(points.size(), {0.0f, 0.0f});
    // A gap below half a pixel would not move the search window: one pixel is the least step.
    const int g = std::max(1, int(gap + 0.5f));
    for (size_t i = 0; i < points.size(); ++i) {
        const TextBlob* first = nullptr;
        for (auto& b : regular_blobs)
            if (contains(b.box, points[i])) {
                first = &b;
                break;
            }
        if (!first)
            continue;
        int current = first->box.x_max;
        float best = 0.0f;
        int best_y = 0;
        for (bool found = true; found;) {
            found = false;
            for (auto& c : irregular_blobs)
                if (c.box.x_max >= current && c.box.x_min <= current + g && c.box.y_max >= first->box.y_min &&
                    c.box.y_min <= first->box.y_max) {
                    found = true;
                    if (float(c.box.x_max) > best) {
                        best = float(c.box.x_max);
                        best_y = c.box.y_max;
                    }
                }
            current += g;
        }
        out[i] = best > 0.1f ? Geocoordinate<float>{best, float(best_y)}
                             : Geocoordinate<float>{float(first->box.x_max), float(first->box.y_max)};
    }
}

float TextBlobFilter::obtain_text_area_mean() const
{
    float sum = 0.0f;
    int n = 0;
    for (auto& b : regular_blobs)
        if (int(b.area) > para.area_floor) {
            sum += float(b.area);
            ++n;
        }
    return sum / float(n);
}

unsigned TextBlobFilter::obtain_text_area_median() const
{
    std::vector<unsigned> areas;
    for (auto& b : regular_blobs)
        if (int(b.area) > para.area_floor)
            areas.push_back(b.area);
    if (areas.empty())
        return 0;
    const size_t mid = areas.size() / 2;
    std::nth_element(areas.begin(), areas.begin() + long(mid), areas.end());
    return areas[mid];
}

bool TextBlobFilter::near_the_border(const Geobox<int>& box) const
{
    return box.x_min == 0 || box.x_max == image_width - 1 || box.y_min == 0 || box.y_max == image_height - 1;
}

void TextBlobFilter::filter_by_proximity()
{
    regular_blobs.remove_if([&](const TextBlob& b) { return near_the_border(b.box); });
}

void TextBlobFilter::filter_by_area(float lower, float upper)
{
    irregular_blobs.clear();
    for (auto it = regular_blobs.begin(); it != regular_blobs.end();) {
        const float a = float(it->area);
        if (a < lower || a > upper) {
            auto next = std::next(it);
            irregular_blobs.splice(irregular_blobs.end(), regular_blobs, it);
            it = next;
        } else {
            ++it;
        }
    }
}

bool TextBlobFilter::select_blob_for_horizontal_vp()
{
    filter_by_proximity();
    const float typical = para.use_median_area ? float(int(obtain_text_area_median())) : obtain_text_area_mean();
    filter_by_area(para.area_lower_factor * typical, typical * para.area_upper_factor);
    return regular_blobs.size() > size_t(unsigned(para.min_blob_count));
}

int TextBlobFilter::select_blob_for_vertical_vp(std::vector<GeolineBasePoints<float>>& lines,
                                                std::vector<double>& eccentricities)
{
    constexpr double kRelaxation = 0.04;
    TextBlobExaminer examiner;
    examiner.min_eccentricity = para.min_eccentricity;
    examiner.angle_tolerance = para.angle_tolerance;
    examiner.min_angle = 90.0f - para.angle_tolerance;
    examiner.max_angle = 90.0f + para.angle_tolerance;
    auto pass = [&](const std::list<TextBlob>& blobs) {
        for (auto& b : blobs) {
            GeolineBasePoints<float> line;
            double e = 0;
            if (examiner.extract_line_from_blob(b, line, e)) {
                lines.push_back(line);
                eccentricities.push_back(e);
            }
        }
    };
    pass(regular_blobs);
    if (lines.size() > 2)
        return 1;
    lines.clear();
    eccentricities.clear();
    examiner.min_eccentricity -= kRelaxation;
    pass(regular_blobs);
    if (lines.size() > 5)
        return 2;
    examiner.min_eccentricity += kRelaxation;
    pass(irregular_blobs);
    return lines.size() >= 2 ? 3 : 0;
}

// ---- the page-analysis base ----------------------------------------------------------------

Pageanalysis::Pageanalysis(const common::Image* input, common::Image* work) : input_image(input), work_image(work)
{
    if (input) {
        blob_filter.image_width = input->width();
        blob_filter.image_height = input->height();
    }
}

void Pageanalysis::obtain_average_bounding_box(int& width, int& height) const
{
    const auto& blobs = blob_filter.regular_blobs;
    if (blobs.empty()) {
        width = height = 0;
        return;
    }
    uint32_t w = 0, h = 0;
    for (auto& b : blobs) {
        w += uint32_t(b.box.width());
        h += uint32_t(b.box.height());
    }
    width = int(w / uint32_t(blobs.size()));
    height = int(h / uint32_t(blobs.size()));
}

namespace {

// A blob at least twice as wide as it is tall lies flat: a dash, a piece of a rule, a bar of an
// equals sign, or letters run together.
bool lies_flat(const Geobox<int>& box)
{
    return box.width() >= 2 * box.height();
}

} // namespace

// A flat blob under half the height of the upright ones is a stroke lying down (a dash, a piece
// of a rule, a bar of an equals sign) and tells nothing of the letters' height: a receipt's rows
// of dashes and equals signs, a third of its blobs, measured its 10-point letters as small print.
// Letters run together (flat, but of the letters' height) vote as letters.
int Pageanalysis::obtain_spatial_resolution() const
{
    int upright = 0, uprights = 0;
    for (auto& b : blob_filter.regular_blobs)
        if (!lies_flat(b.box)) {
            upright += b.box.height();
            ++uprights;
        }
    int sum = 0, count = 0;
    for (auto& b : blob_filter.regular_blobs)
        if (!lies_flat(b.box) || 2 * b.box.height() * uprights >= upright) {
            sum += b.box.height();
            ++count;
        }
    const float h = count == 0 ? 0.0f : float(sum / count);
    return int(h / kBodyTextHeight * kReferenceResolution);
}

void Pageanalysis::draw(const std::list<TextBlob>& blobs, common::BasicImage& out) const
{
    out.reset({blob_filter.image_width, blob_filter.image_height}, common::IMAGE_TYPE_BINARY, 300, 300);
    for (auto& b : blobs)
        if (b.component)
            b.component->draw_blob_image(out);
}

int Pageanalysis::obtain_normal_text_image(common::BasicImage& out) const
{
    draw(blob_filter.regular_blobs, out);
    return 0;
}

int Pageanalysis::obtain_irregular_text_image(common::BasicImage& out) const
{
    draw(blob_filter.irregular_blobs, out);
    return 0;
}

int Pageanalysis::obtain_all_text_image(common::BasicImage& out) const
{
    draw(blob_filter.regular_blobs, out);
    common::BasicImage second;
    draw(blob_filter.irregular_blobs, second);
    GeoMorphological::or2(out, second);
    return 0;
}

} // namespace geometric
