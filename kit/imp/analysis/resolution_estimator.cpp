#include "analysis/resolution_estimator.h"
#include "analysis/page_analyses2.h"
#include "binarization/morphology.h"
#include "binarization/pixel_tools.h"
#include "components/image_capi.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace geometric {

namespace {

int make_odd(int v) { return v % 2 == 0 ? v + 1 : v; }

std::vector<int> slice(const std::vector<int>& v, int from, int to_inclusive)
{
    from = std::max(from, 0);
    to_inclusive = std::min(to_inclusive, int(v.size()) - 1);
    if (from > to_inclusive)
        return {};
    return std::vector<int>(v.begin() + from, v.begin() + to_inclusive + 1);
}

float share_threshold(int level)
{
    static constexpr float kByLevel[4] = {0.15f, 0.16f, 0.17f, 0.18f};
    return level >= 0 && level <= 3 ? kByLevel[level] : 0.2f;
}

} // namespace

int ResolutionEstimator::retrieve_blob_dimension_histogram(const common::Image& image, std::vector<int>& heights,
                                                           std::vector<int>& widths, bool dilate)
{
    common::BasicImage dilated;
    const common::Image* measured = &image;
    if (dilate) {
        GeoMorphological::dilate_xy(image, dilated);
        measured = &dilated;
    }
    ImageCApi record{};
    zelkimp::ImageCApiTransformer::transform_image_to_c_api_image(*measured, record);
    void* calculator = create_blob_calculator();
    const int n = int(perform_blob_formulation(calculator, &record));
    heights.assign(size_t(n), 0);
    widths.assign(size_t(n), 0);
    if (n > 0)
        obtain_blob_dimension_histogram(calculator, &record, heights.data(), widths.data());
    delete_blob_calculator(calculator);
    return n;
}

void ResolutionEstimator::create_inferring_histograms(const std::vector<int>& values, std::vector<int>& low,
                                                      std::vector<int>& main, bool smooth)
{
    const int lo = int(low.size());
    for (int v : values) {
        if (v < 0)
            continue;
        if (v < lo)
            ++low[size_t(v)];
        else if (size_t(v - lo) < main.size())
            ++main[size_t(v - lo)];
    }
    if (lo >= 2)
        low[0] = low[1];
    if (!smooth || main.empty() || low.empty())
        return;
    const size_t m = main.size();
    if (m >= 3)
        for (size_t i = 1; i + 1 < m; ++i)
            main[i] = (main[i - 1] + main[i] + main[i + 1]) / 3;
    main[0] = (main[0] + low[size_t(lo - 1)] + (m > 1 ? main[1] : 0)) / 3;
    if (m > 1)
        main[m - 1] = (2 * main[m - 1] + main[m - 2]) / 3;
    if (lo >= 3)
        for (int i = 1; i + 1 < lo; ++i)
            low[size_t(i)] = (low[size_t(i - 1)] + low[size_t(i)] + low[size_t(i + 1)]) / 3;
    if (lo >= 2) {
        low[0] = (2 * low[0] + low[1]) / 3;
        low[size_t(lo - 1)] = (low[size_t(lo - 1)] + low[size_t(lo - 2)] + main[0]) / 3;
    }
}

int ResolutionEstimator::search_bodytext_peak_in_histogram(const std::vector<int>& h, int o, bool dilated,
                                                           CharacterInfo& info)
{
    const int n = int(h.size());
    if (n < 3)
        return 0;
    int best = 0, second = 0;
    double best_score = std::numeric_limits<double>::max(), second_score = best_score;
    for (int i = 1; i <= n - 2; ++i) {
        if (h[size_t(i)] <= 0)
            continue;
        int d1 = h[size_t(i)] - h[size_t(i - 1)], d2 = h[size_t(i)] - h[size_t(i + 1)];
        if (d1 < 0 || d2 < 0)
            continue;
        if (d1 == 0 && i >= 2)
            d1 = h[size_t(i)] > h[size_t(i - 2)] ? h[size_t(i)] - h[size_t(i - 2)] : h[size_t(i)];
        if (d2 == 0)
            d2 = i + 2 < n ? (h[size_t(i)] > h[size_t(i + 2)] ? h[size_t(i)] - h[size_t(i + 2)] : h[size_t(i)]) : 0;
        const int v = o + i;
        const double score = (std::log(double(d1 + 1 + v)) + 1.0 + std::log(double(d2 + 1 + v))) /
                             double(h[size_t(i - 1)] + h[size_t(i)] + h[size_t(i + 1)] + 1);
        if (score < best_score) {
            if (best != 0) {
                second = best;
                second_score = best_score;
            }
            best = v;
            best_score = score;
        } else if (score < second_score) {
            second = v;
            second_score = score;
        }
    }
    if (best == 0)
        return 0;
    const int u = determine_level_units(info.level);
    const int hb = h[size_t(best - o)];
    info.weight = info.peak_count = hb;
    if (second != 0) {
        const int hs = h[size_t(second - o)];
        info.second_peak_count = hs;
        if (std::abs(best - second) <= 2) {
            info.weight = hb + hs;
            float s = float(double(hb * best + hs * second) / double(hb + hs) + 0.5);
            if (dilated)
                s -= 2.0f;
            info.character_size = make_odd(int(float(u) * s));
            if (best > second)
                return second;
        }
    }
    info.character_size = make_odd(u * (dilated ? best - 2 : best));
    return best;
}

bool ResolutionEstimator::search_scenders_peak_in_histogram(const std::vector<int>& h, CharacterInfo& info)
{
    const int n = int(h.size());
    bool found = false;
    for (int i = 1; i <= n - 2 && !found; ++i)
        found = h[size_t(i)] >= 1 && h[size_t(i)] > h[size_t(i - 1)] && h[size_t(i)] > h[size_t(i + 1)];
    for (int i = 2; i <= n - 2 && !found; ++i)
        found = h[size_t(i)] <= h[size_t(i - 1)] && h[size_t(i)] <= h[size_t(i + 1)] &&
                std::abs(info.peak_count - h[size_t(i)]) >= 0.2 * info.peak_count;
    info.scenders_found = found;
    return found;
}

void ResolutionEstimator::estimate_character_size_via_histogram(const std::vector<int>& values, CharacterInfo& info,
                                                                int minimum, int maximum, bool dilated,
                                                                bool smooth) const
{
    const int u = determine_level_units(info.level);
    const int lo = std::max(2, minimum / u), hi = maximum / u;
    if (hi < lo)
        return;
    std::vector<int> low(size_t(lo), 0), main(size_t(hi - lo + 1), 0);
    create_inferring_histograms(values, low, main, smooth);
    const int measured = info.total_count;
    const int p1 = search_bodytext_peak_in_histogram(main, lo, dilated, info);
    if (p1 < 1)
        return;
    info.total_count = std::accumulate(main.begin(), main.end(), 0);
    for (int v = lo; v <= p1; ++v)
        low.push_back(main[size_t(v - lo)]);
    search_scenders_peak_in_histogram(low, info);
    if ((info.level != 0 && info.level == top_level) || !info.scenders_found ||
        float(info.weight) / float(measured) >= peak_share_threshold)
        return;
    const int c = int(double(minimum) * 0.5 / u);
    const std::vector<int> part = slice(low, c, p1);
    CharacterInfo candidate = info;
    candidate.total_count = std::accumulate(part.begin(), part.end(), 0);
    const int p2 = search_bodytext_peak_in_histogram(part, c, dilated, candidate);
    if (p2 < 1)
        return;
    CharacterInfo structure = candidate;
    if (!search_scenders_peak_in_histogram(slice(low, 0, p2), structure))
        return;
    if (float(candidate.weight) / float(measured) >= peak_share_threshold ||
        float(candidate.weight) / float(info.weight) > 5.0f) {
        info = candidate;
        info.scenders_found = true;
    }
}

int calculate_weighted_character_size(const ResolutionEstimator::CharacterInfo& a,
                                      const ResolutionEstimator::CharacterInfo& b, int& size)
{
    const int total = a.weight + b.weight;
    const int v = total ? (b.character_size * b.weight + a.character_size * a.weight) / total : 0;
    size = make_odd(v);
    return v;
}

int compare_characters(const ResolutionEstimator::CharacterInfo& a, const ResolutionEstimator::CharacterInfo& b,
                       int top, int& size)
{
    using C = ResolutionEstimator;
    if (!a.scenders_found && !b.scenders_found)
        return C::NO_ESTIMATE;
    if (a.scenders_found != b.scenders_found) {
        const auto& s = a.scenders_found ? a : b;
        const float r = float(s.peak_count + s.second_peak_count) / float(s.total_count);
        if (r < share_threshold(s.level)) {
            if (s.level == top && s.level > 0)
                return C::NO_ESTIMATE;
            if (size == 0)
                size = s.character_size;
            return C::WEAK;
        }
        size = s.character_size;
        return s.dimension == 1 ? C::FROM_WIDTHS : C::FROM_HEIGHTS;
    }
    const auto& p = b.weight > a.weight ? b : a;
    const auto& q = b.weight > a.weight ? a : b;
    const float r = float(p.peak_count + p.second_peak_count) / float(p.total_count);
    const int total = p.weight + q.weight;
    const int w = make_odd(total ? (q.character_size * q.weight + p.character_size * p.weight) / total : 0);
    if (r < share_threshold(p.level)) {
        if (p.level == top && p.level > 0) {
            size = w;
            return C::NO_ESTIMATE;
        }
        if (size == 0)
            size = w;
        return C::WEAK;
    }
    size = p.character_size;
    const float ratio = float(p.weight) / float(q.weight);
    if (ratio < 1.5f)
        return C::BOTH_ALIKE;
    if (ratio <= 10.0f || p.level != top)
        return p.dimension == 1 ? C::FROM_WIDTHS : C::FROM_HEIGHTS;
    return C::NO_ESTIMATE;
}

int ResolutionEstimator::estimate_from_dimensions(const std::vector<int>& heights, const std::vector<int>& widths,
                                                  int level, EstimatedCharacter& result) const
{
    const int n = int(heights.size());
    if (n == 0)
        return 0;
    CharacterInfo height_info, width_info;
    height_info.total_count = width_info.total_count = n;
    height_info.dimension = 0;
    width_info.dimension = 1;
    height_info.level = width_info.level = level;
    estimate_character_size_via_histogram(heights, height_info, min_character_size, max_character_size, false, false);
    estimate_character_size_via_histogram(widths, width_info, min_character_size, max_character_size, false, false);
    result.size_class = compare_characters(height_info, width_info, top_level, result.window_size);
    return result.size_class;
}

int ResolutionEstimator::estimate_character_size(const common::Image& image, int level,
                                                 EstimatedCharacter& result) const
{
    geometric_test::UlvoPageAnalysis analysis;
    analysis.factory.reset(new geometric_test::PageAnalysisComponentFactory(geometric_test::PAGE_ANALYSIS_MULTISCALE));
    const boost::shared_ptr<geometric_test::TextBlobCollector> collector = analysis.perform_page_analysis(image);
    common::BasicImage text;
    collector->formulate_regular_image(image.width(), image.height(), text);
    std::vector<int> heights, widths;
    retrieve_blob_dimension_histogram(text, heights, widths, false);
    return estimate_from_dimensions(heights, widths, level, result);
}

int ResolutionEstimator::estimate_character_size(Pageanalysis* analysis, int level, EstimatedCharacter& result) const
{
    std::vector<int> heights, widths;
    for (auto& b : analysis->blob_filter.regular_blobs) {
        heights.push_back(b.box.height());
        widths.push_back(b.box.width());
    }
    return estimate_from_dimensions(heights, widths, level, result);
}

int ResolutionEstimator::estimate_character_size(const common::Image& page,
                                                 const std::vector<boost::shared_ptr<common::BasicImage>>& pyramid,
                                                 EstimatedCharacter& result) const
{
    const int k = int(pyramid.size());
    int code = 0;
    if (k >= 2) {
        code = estimate_character_size(*pyramid[size_t(k - 1)], k, result);
        if (code)
            return code;
        code = estimate_character_size(*pyramid[size_t(k - 2)], k - 1, result);
        result.size_class = code;
    } else if (k == 1) {
        code = estimate_character_size(*pyramid[0], 1, result);
        if (!code) {
            code = estimate_character_size(page, 0, result);
            result.size_class = code;
        }
    } else {
        code = estimate_character_size(page, 0, result);
        result.size_class = code;
    }
    if (code)
        return code;
    const int d = std::max(page.height(), page.width());
    result.window_size = d < 2000 ? 25 : d < 2500 ? 35 : d < 3000 ? 45 : d <= 3999 ? 55 : 65;
    return 0;
}

} // namespace geometric
