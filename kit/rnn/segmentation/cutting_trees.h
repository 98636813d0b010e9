// Cut rules layered over the cluster forests: the line cutting tree splits a line into words at
// a gap learned from the line's atoms, the word cutting tree grades cuts inside a word, the
// paragraph scoring rates how much a density cluster looks like one line or column, and the
// best-first cut tree picks the page's lines greedily by that score.
#pragma once

#include "cluster_trees.h"

#include "base/basic_exception.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace ocr_rnn {

namespace detail {
inline double population_sd(const std::vector<double>& v)
{
    if (v.empty())
        return 0;
    double s = 0, s2 = 0;
    for (double x : v) {
        s += x;
        s2 += x * x;
    }
    const double m = s / double(v.size());
    return std::sqrt(std::max(0.0, s2 / double(v.size()) - m * m));
}

inline void open_log(bool debug, const boost::filesystem::path& path, std::shared_ptr<std::ofstream>& log)
{
    if (!debug || log || path.empty())
        return;
    if (!path.parent_path().empty())
        boost::filesystem::create_directories(path.parent_path());
    log = std::make_shared<std::ofstream>(path.string());
    if (!*log)
        throw common::KitError("cannot write the debug log " + path.string());
}
} // namespace detail

// ---- line cutting tree ------------------------------------------------------------------------

template <class Base>
class LineCuttingTree : public Base {
public:
    using Id = typename Base::Id;

    bool debug = false;
    boost::filesystem::path debug_log_path;
    double cut_threshold = 0;
    bool cut_threshold_set = false;
    std::vector<double> space_distances;
    std::vector<double> square_atom_widths;
    double max_atom_width = 0;
    LanguageTag language = 0;
    std::shared_ptr<std::ofstream> debug_log;

    LineCuttingTree() = default;
    explicit LineCuttingTree(LanguageTag lang) : language(lang) {}
    LineCuttingTree(const Base& tree, LanguageTag lang) : Base(tree), language(lang) {}

    double get_cut_proba(Id n)
    {
        if (!cut_threshold_set) {
            compute_cut_threshold();
            cut_threshold_set = true;
        }
        const double d = this->distance(this->get_first_child(n), this->get_second_child(n));
        return cut_threshold <= d ? 1.0 : 0.0;
    }

    void compute_stats(double threshold)
    {
        space_distances.clear();
        max_atom_width = 0;
        for (Id top : this->top_level_ids())
            compute_stats(top, threshold);
    }

    void compute_stats(Id root, double threshold)
    {
        this->for_each_preorder(root, [&](Id n) {
            if (this->is_atomic(n)) {
                const Box& b = this->node(n).box;
                const double w = box_width(b), h = box_height(b);
                const double r = h / w;
                if (r > 0.6 && r < 1.6)
                    square_atom_widths.push_back(w);
                if (w > max_atom_width)
                    max_atom_width = w;
            } else {
                const double d = this->distance(this->get_first_child(n), this->get_second_child(n));
                if (!(d < threshold))
                    space_distances.push_back(d);
            }
        });
    }

    void compute_cut_threshold()
    {
        detail::open_log(debug, debug_log_path, debug_log);
        compute_stats(0.0);
        if (space_distances.empty())
            return;
        const double m = *std::max_element(space_distances.begin(), space_distances.end());
        const double f = language == KOREAN_LANGUAGE ? 0.125 : 0.25;
        std::vector<double> kept;
        for (double d : space_distances)
            if (!(d < f * m))
                kept.push_back(d);
        if (debug_log) {
            *debug_log << "distance histogram afer small values have been removed: " << kept.size() << " values" << std::endl;
            *debug_log << "std dev = " << detail::population_sd(kept) << std::endl;
            *debug_log << "mean = " << range_mean(kept.begin(), kept.end()) << std::endl;
        }
        if (language == KOREAN_LANGUAGE) {
            std::sort(kept.begin(), kept.end());
            const double n = double(kept.size());
            double best = kept.front(), best_var = 0;
            double sum_a = 0, total = 0;
            for (double x : kept)
                total += x;
            for (size_t k = 1; k <= kept.size(); ++k) {
                sum_a += kept[k - 1];
                const double wa = double(k) / n, wb = 1 - wa;
                const double ma = sum_a / double(k);
                const double mb = (total - sum_a) / (n - double(k));
                const double var = wa * wb * (ma - mb) * (ma - mb);
                if (var > best_var) {
                    best_var = var;
                    best = kept[k - 1];
                }
            }
            cut_threshold = 1.8 * best;
            if (debug_log)
                *debug_log << "threshold (otsu) for korean = " << cut_threshold << std::endl;
        } else {
            cut_threshold = square_atom_widths.empty() ? 0.4 * max_atom_width
                                                       : 0.6 * range_mean(square_atom_widths.begin(), square_atom_widths.end());
            if (debug_log)
                *debug_log << "threshold (otsu) = " << cut_threshold << std::endl;
        }
    }
};

// ---- word cutting tree ------------------------------------------------------------------------

template <class Base>
class WordCuttingTree : public Base {
public:
    using Id = typename Base::Id;

    bool debug = false;
    boost::filesystem::path debug_log_path;
    double min_cut_threshold = 0;
    double mid_cut_threshold = 0;
    double max_cut_threshold = 0;
    bool cut_threshold_set = false;
    std::vector<double> inner_distances;
    double weighted_distance_sum = 0;
    double atom_area_sum = 0;
    LanguageTag language = 0;
    std::shared_ptr<std::ofstream> debug_log;

    WordCuttingTree() = default;
    explicit WordCuttingTree(LanguageTag lang) : language(lang) {}
    WordCuttingTree(const Base& tree, LanguageTag lang) : Base(tree), language(lang) {}

    double inner_dist(Id n) const
    {
        if (this->is_atomic(n))
            return 0;
        Box a = this->node(this->get_first_child(n)).representative_box;
        Box b = this->node(this->get_second_child(n)).representative_box;
        double t = 1;
        if (cut_threshold_set && a.max_corner.y > b.min_corner.y && a.max_corner.x > b.min_corner.x &&
            b.max_corner.y > a.min_corner.y && b.max_corner.x > a.min_corner.x) {
            const double pa = 2 * (box_width(a) + box_height(a)), pb = 2 * (box_width(b) + box_height(b));
            const Box& s = pb < pa ? b : a;
            if (box_area(s) != 0) {
                const double iw = std::min(a.max_corner.x, b.max_corner.x) - std::max(a.min_corner.x, b.min_corner.x);
                const double ih = std::min(a.max_corner.y, b.max_corner.y) - std::max(a.min_corner.y, b.min_corner.y);
                t = 1 - 0.5 * (iw * ih) / box_area(s);
            }
        }
        a = this->weightedBox(a);
        b = this->weightedBox(b);
        const double gx = std::max({b.min_corner.x - a.max_corner.x, a.min_corner.x - b.max_corner.x, 0.0});
        const double gy = std::max({b.min_corner.y - a.max_corner.y, a.min_corner.y - b.max_corner.y, 0.0});
        const Box& l = box_area(b) > box_area(a) ? b : a;
        const Box& s = box_area(b) > box_area(a) ? a : b;
        const double px = std::max({l.min_corner.x - s.min_corner.x, s.max_corner.x - l.max_corner.x, 0.0});
        const double py = std::max({l.min_corner.y - s.min_corner.y, s.max_corner.y - l.max_corner.y, 0.0});
        return gx + gy + t * 0.1 * (px + py);
    }

    void compute_stats()
    {
        inner_distances.clear();
        weighted_distance_sum = 0;
        atom_area_sum = 0;
        for (Id top : this->top_level_ids())
            compute_stats(top);
    }

    void compute_stats(Id root)
    {
        this->for_each_preorder(root, [&](Id n) {
            if (this->is_atomic(n))
                return;
            const double d = inner_dist(n);
            inner_distances.push_back(d);
            for (Id c : {this->get_first_child(n), this->get_second_child(n)})
                if (this->is_atomic(c)) {
                    const double area = box_area(this->node(c).box);
                    weighted_distance_sum += d * area;
                    atom_area_sum += area;
                }
        });
    }

    void compute_cut_threshold()
    {
        detail::open_log(debug, debug_log_path, debug_log);
        compute_stats();
        if (inner_distances.empty())
            return;
        if (debug_log)
            *debug_log << "average atom size: " << weighted_distance_sum / atom_area_sum << std::endl;
        const double mean = range_mean(inner_distances.begin(), inner_distances.end());
        min_cut_threshold = 0.25 * mean;
        mid_cut_threshold = 0.5 * mean;
        max_cut_threshold = 4 * mean;
        if (debug_log)
            *debug_log << "\naverage inner dist =" << mean << "\ninner dist std dev =" << detail::population_sd(inner_distances)
                       << "\nmax threshold=" << max_cut_threshold << "\nmin threshold=" << min_cut_threshold << "\n------"
                       << std::endl;
    }

    double get_cut_proba(Id n)
    {
        if (!cut_threshold_set) {
            compute_cut_threshold();
            cut_threshold_set = true;
        }
        const double d = inner_dist(n);
        double p;
        if (std::isnan(d) || d >= max_cut_threshold)
            p = 1.0;
        else if (d >= mid_cut_threshold)
            p = 0.5 + (d - mid_cut_threshold) / (2 * (max_cut_threshold - mid_cut_threshold));
        else if (d >= min_cut_threshold)
            p = (d - min_cut_threshold) / (2 * (mid_cut_threshold - min_cut_threshold));
        else
            p = 0.0;
        if (debug_log)
            *debug_log << "id= " << n.id << " distance while cutting =" << d << " " << "cutting proba= " << p << std::endl;
        return p;
    }
};

// ---- paragraph cut scoring --------------------------------------------------------------------

constexpr double defaultExpectedMinDensityCoef = 0.3;
constexpr double defaultExpectedMaxDensityCoef = 0.8;
constexpr double defaultBetterHeightWidthRatioThanParentCoef = 1.5;
constexpr double defaultBetterHeightWidthRatioThanChildrenCoef = 5;
constexpr double defaultGoodHeightWidthRatioCoef = 5;
constexpr double defaultWidthCloseToMaxWidthCoef = 0.8;
constexpr double defaultHeightCloseToBestHeightCoef = 2;
constexpr double defaultGoodDensityCoef = 2;
constexpr double defaultFarFromBrotherCoef = 2;
constexpr double defaultSimilarToBrotherCoef = 1;
constexpr double defaultMumfordShahPerimeterCoef = 0.02;
constexpr double defaultMumfordShahEnergyCoef = 16;
constexpr double defaultMumfordShahBlurCoef = 8;
constexpr double defaultScoreTolerance = 0.01;

enum LineOrColumn : int32_t { LINE = 0, COLUMN = 1 };

template <class Base>
class ParagraphCuttingTree2 : public Base {
public:
    using Id = typename Base::Id;

    LineOrColumn line_or_column = LINE;
    LanguageTag language = 0;
    double max_length = 0;
    double max_thickness = 0;
    double max_area = 0;
    double sum_atom_height = 0;
    double sum_atom_area = 0;
    int32_t atom_count = 0;
    int32_t sum_atom_pixels = 0;
    double expectedMinDensityCoef = defaultExpectedMinDensityCoef;
    double expectedMaxDensityCoef = defaultExpectedMaxDensityCoef;
    double betterHeightWidthRatioThanParentCoef = defaultBetterHeightWidthRatioThanParentCoef;
    double betterHeightWidthRatioThanChildrenCoef = defaultBetterHeightWidthRatioThanChildrenCoef;
    double goodHeightWidthRatioCoef = defaultGoodHeightWidthRatioCoef;
    double widthCloseToMaxWidthCoef = defaultWidthCloseToMaxWidthCoef;
    double heightCloseToBestHeightCoef = defaultHeightCloseToBestHeightCoef;
    double goodDensityCoef = defaultGoodDensityCoef;
    double farFromBrotherCoef = defaultFarFromBrotherCoef;
    double similarToBrotherCoef = defaultSimilarToBrotherCoef;
    double mumfordShahPerimeterCoef = defaultMumfordShahPerimeterCoef;
    double mumfordShahEnergyCoef = defaultMumfordShahEnergyCoef;
    double mumfordShahBlurCoef = defaultMumfordShahBlurCoef;

    ParagraphCuttingTree2() = default;
    explicit ParagraphCuttingTree2(const Base& tree) : Base(tree) {}

    const Box& rbox(Id n) const { return this->node(n).representative_box; }
    double w(Id n) const { return box_width(rbox(n)); }
    double h(Id n) const { return box_height(rbox(n)); }
    double width(Id n) const { return line_or_column == LINE ? w(n) : line_or_column == COLUMN ? h(n) : 0; }
    double height(Id n) const { return line_or_column == LINE ? h(n) : line_or_column == COLUMN ? w(n) : 0; }
    double height_width_ratio(Id n) const
    {
        const double t = height(n);
        return t == 0 ? 0 : width(n) / t;
    }
    double low(Id n) const { return line_or_column == LINE ? rbox(n).min_corner.y : rbox(n).min_corner.x; }
    double high(Id n) const { return line_or_column == LINE ? rbox(n).max_corner.y : rbox(n).max_corner.x; }
    double mid(Id n) const { return (low(n) + high(n)) / 2; }
    double expected_height() const
    {
        return sum_atom_height / atom_count * (language == KOREAN_LANGUAGE ? 1.4 : 1.2);
    }
    Id brother(Id n, Id p) const { return this->get_first_child(p) == n ? this->get_second_child(p) : this->get_first_child(p); }

    void compute_sum_atom_height()
    {
        sum_atom_height = sum_atom_area = 0;
        atom_count = sum_atom_pixels = 0;
        for (Id top : this->top_level_ids())
            compute_sum_atom_height(top);
    }
    void compute_sum_atom_height(Id root)
    {
        this->for_each_preorder(root, [&](Id n) {
            if (!this->is_atomic(n))
                return;
            const double hh = h(n);
            if (hh > 8) {
                sum_atom_height += hh;
                ++atom_count;
            }
            sum_atom_area += w(n) * hh;
            sum_atom_pixels += int32_t(this->node(n).nb_pixels);
        });
    }
    void compute_max_length_and_max_area()
    {
        for (Id top : this->top_level_ids())
            compute_max_length_and_max_area(top);
    }
    void compute_max_length_and_max_area(Id root)
    {
        this->for_each_preorder(root, [&](Id n) {
            max_length = std::max(max_length, width(n));
            max_thickness = std::max(max_thickness, height(n));
            max_area = std::max(max_area, w(n) * h(n));
        });
    }
    void ensure_atom_sums()
    {
        if (atom_count == 0)
            compute_sum_atom_height();
    }
    double average_atom_density()
    {
        ensure_atom_sums();
        return atom_count == 0 ? 0 : double(sum_atom_pixels) / sum_atom_area;
    }
    double average_atom_area()
    {
        ensure_atom_sums();
        return atom_count == 0 ? 0 : sum_atom_area / atom_count;
    }

    double better_height_width_ratio_than_parent(Id n, Id p)
    {
        if (p.id < 0)
            return 1;
        if (height(n) == 0)
            return 0;
        if ((height(p) - height(n)) / height(n) > 0.2)
            return 1;
        const double ep = height_width_ratio(p), en = height_width_ratio(n);
        return ep > en ? 2 / (1 + ep / en) : 1;
    }
    double better_height_width_ratio_than_children(Id n)
    {
        if (this->is_atomic(n))
            return 1;
        const double e1 = height_width_ratio(this->get_first_child(n)), e2 = height_width_ratio(this->get_second_child(n));
        const double m = std::min(e1, e2), en = height_width_ratio(n);
        return m > en && e1 > 3 && e2 > 3 ? 2 / (1 + m / en) : 1;
    }
    double good_height_width_ratio(Id n)
    {
        const double t = height(n), l = width(n);
        if (t == 0 || l == 0)
            return 0;
        const double k = line_or_column == LINE ? 3 : 3 * 1.2;
        return 1 / (1 + k * t / l);
    }
    double width_close_to_max_width(Id n)
    {
        if (max_length == 0)
            compute_max_length_and_max_area();
        return width(n) / max_length;
    }
    double height_close_to_best_cluster_height(Id n, Id r)
    {
        double b;
        if (r.id >= 0) {
            b = h(r);
        } else {
            ensure_atom_sums();
            if (atom_count == 0)
                return 0;
            b = expected_height();
        }
        const double q = h(n) / b;
        return q <= 1 ? q : b / h(n);
    }
    double good_density(Id n)
    {
        const double a = average_atom_density();
        const double lo = expectedMinDensityCoef * a, hi = expectedMaxDensityCoef * a, d = this->density(n);
        if (d > hi)
            return 1;
        if (d < lo)
            return 0;
        return (d - lo) / (hi - lo);
    }
    double far_from_brother(Id n, Id p)
    {
        if (p.id < 0)
            return 1;
        const Id b = brother(n, p);
        const double gap = std::max({0.0, low(n) - high(b), low(b) - high(n)});
        const double offset = std::abs(mid(n) - mid(b));
        return std::min(1.0, (4 * gap + offset) / height(n));
    }
    double similar_to_brother(Id n, Id p)
    {
        if (p.id < 0)
            return 1;
        const Id b = brother(n, p);
        return 1 - std::abs(height(n) - height(b)) / (height(n) + height(b));
    }
    double mumford_shah_energy_part_1(Id n)
    {
        const double a = w(n) * h(n) + mumfordShahBlurCoef * average_atom_area();
        const double p = double(this->node(n).nb_pixels);
        return (a - p) * p / a;
    }
    double mumford_shah_energy_part_2(Id n) { return 2 * (w(n) + h(n)) * std::sqrt(average_atom_area()); }
    double mumford_shah_energy(Id n)
    {
        return mumford_shah_energy_part_1(n) + mumfordShahPerimeterCoef * mumford_shah_energy_part_2(n);
    }
    double height_close_to_expected_height(Id n)
    {
        ensure_atom_sums();
        if (atom_count == 0)
            return 0;
        if (max_area == 0)
            compute_max_length_and_max_area();
        const double t = height(n), limit = 4 * expected_height();
        return t > limit ? 0.5 * (1 - 0.05 * t / max_thickness) : 1 - 0.15 * t / limit;
    }
    double height_big_enough_for_ocr(Id n)
    {
        static const double factors[] = {0.0001, 0.001, 0.01, 0.1, 0.2, 0.4, 0.5, 0.6, 0.7};
        const double hh = h(n);
        if (!(hh >= 0 && hh < 9))
            return 1;
        return factors[int(hh)];
    }
    double far_from_previous_line(Id n, Id q)
    {
        if (q.id < 0)
            return 1;
        const double gap = std::max({0.0, low(n) - high(q), low(q) - high(n)});
        const double m = std::max(height(n), height(q));
        return gap > m ? m / gap : 1;
    }
    double similar_to_previous_line(Id n, Id q)
    {
        if (q.id < 0)
            return 1;
        return 1 - std::abs(height(n) - height(q)) / (height(n) + height(q));
    }

    // Scores rank clusters in a max-heap and average into a cost: a degenerate cluster (zero
    // extent, no ink) that makes a criterion undefined scores 0, the worst, instead of NaN.
    double get_score(Id n, Id p, Id r)
    {
        if (max_length == 0)
            compute_max_length_and_max_area();
        const double energy = mumford_shah_energy(n);
        const double s = betterHeightWidthRatioThanParentCoef * better_height_width_ratio_than_parent(n, p) +
            betterHeightWidthRatioThanChildrenCoef * better_height_width_ratio_than_children(n) +
            goodHeightWidthRatioCoef * good_height_width_ratio(n) + widthCloseToMaxWidthCoef * width_close_to_max_width(n) +
            heightCloseToBestHeightCoef * height_close_to_best_cluster_height(n, r) + goodDensityCoef * good_density(n) +
            farFromBrotherCoef * far_from_brother(n, p) + similarToBrotherCoef * similar_to_brother(n, p) +
            mumfordShahEnergyCoef * double(this->node(n).nb_pixels) / energy;
        const double score = height_close_to_expected_height(n) * s * height_big_enough_for_ocr(n);
        return std::isfinite(score) ? score : 0.0;
    }

    double get_text_orientation_score(Id n, Id p, Id r, Id q)
    {
        if (max_length == 0)
            compute_max_length_and_max_area();
        const double energy = mumford_shah_energy(n);
        double s = betterHeightWidthRatioThanParentCoef * better_height_width_ratio_than_parent(n, p) +
            betterHeightWidthRatioThanChildrenCoef * better_height_width_ratio_than_children(n) +
            goodHeightWidthRatioCoef * good_height_width_ratio(n) + widthCloseToMaxWidthCoef * width_close_to_max_width(n) +
            heightCloseToBestHeightCoef * height_close_to_best_cluster_height(n, r) + 3 * goodDensityCoef * good_density(n) +
            2 * farFromBrotherCoef * far_from_previous_line(n, q) + 3 * similarToBrotherCoef * similar_to_previous_line(n, q) +
            mumfordShahEnergyCoef * double(this->node(n).nb_pixels) / energy;
        const double rho = height(n) / width(n);
        if (rho > 0.85)
            s /= std::sqrt(rho + 0.15);
        double score = height_close_to_expected_height(n) * s * height_big_enough_for_ocr(n);
        if (this->is_atomic(n) && !this->node(n).kept_apart)
            score *= 0.75;
        return std::isfinite(score) ? score : 0.0;
    }

    std::string explain_score(Id n, Id p, Id r)
    {
        return explain(n, p, r, 3 * good_density(n), far_from_brother(n, p), similar_to_brother(n, p),
                       " height close to expected height: result *= ");
    }

    // The criteria of get_text_orientation_score: the density as it counts there, the previous
    // line in place of the brother.
    std::string explain_text_orientation_score(Id n, Id p, Id r, Id q)
    {
        return explain(n, p, r, good_density(n), far_from_previous_line(n, q), similar_to_previous_line(n, q),
                       " height close to expected height : result *= ");
    }

private:
    std::string explain(Id n, Id p, Id r, double density_term, double far, double similar, const char* height_text)
    {
        std::ostringstream o;
        const double energy = mumford_shah_energy(n);
        o << "cluster box = " << this->node(n).box << " betterHeightWidthRatioThanParent = "
          << better_height_width_ratio_than_parent(n, p)
          << " betterHeightWidthRatioThanChildren = " << better_height_width_ratio_than_children(n)
          << " goodHeightWidthRatio = " << good_height_width_ratio(n) << " widthCloseToMaxWidth = " << width_close_to_max_width(n)
          << " heightCloseToBestHeight = " << height_close_to_best_cluster_height(n, r) << " goodDensity = " << density_term
          << " (density =" << this->density(n) << " atom density = " << average_atom_density() << ") "
          << " farFromBrother = " << far << " similarToBrother = " << similar
          << " mumfordhahEnergyPart1 = " << mumford_shah_energy_part_1(n)
          << " mumfordShahEnergyPart2 = " << mumford_shah_energy_part_2(n)
          << " mumfordShahEnergyScore " << double(this->node(n).nb_pixels) / energy
          << " mumfordShahEnergyPerPixel = " << energy / double(this->node(n).nb_pixels) << height_text
          << height_close_to_expected_height(n);
        const double hh = h(n);
        if (hh >= 0 && hh < 9)
            o << " height big enough for ocr : result *= " << height_big_enough_for_ocr(n);
        return o.str();
    }
};

// ---- best-first cut tree ----------------------------------------------------------------------

template <class Base>
class BestFirstCutTree : public Base {
public:
    using Id = typename Base::Id;
    using Entry = std::pair<double, Id>;

    bool debug = false;
    LanguageTag language = 0;
    boost::filesystem::path debug_log_path;
    std::unordered_map<Id, double> cut_probas;
    double scoreTolerance = defaultScoreTolerance;
    std::unordered_set<Id> noise_clusters;
    double best_nb_pixels = 0;
    std::shared_ptr<std::ofstream> debug_log;

    BestFirstCutTree() { init_tables(); }
    explicit BestFirstCutTree(LanguageTag lang) : language(lang) { init_tables(); }
    BestFirstCutTree(const Base& tree, LanguageTag lang) : Base(tree), language(lang) { init_tables(); }

    // Nodes never decided read as kept whole.
    double get_cut_proba(Id n) const
    {
        const auto it = cut_probas.find(n);
        return it == cut_probas.end() ? 0.0 : it->second;
    }
    void set_cut_proba(Id n, double p) { cut_probas[n] = p; }
    bool is_noise(Id n) const { return noise_clusters.count(n) != 0; }
    void add_cluster_to_noise_list(Id n) { noise_clusters.insert(n); }
    void remove_top_level_cluster(Id n)
    {
        noise_clusters.erase(n);
        cut_probas.erase(n); // the id may be handed out again to an unrelated node
        Base::remove_top_level_cluster(n);
    }

    void memorize_parents(std::unordered_map<Id, Id>& parents) const
    {
        for (Id top : this->top_level_ids()) {
            parents[top] = Id();
            this->for_each_preorder(top, [&](Id n) {
                if (!this->is_atomic(n)) {
                    parents[this->get_first_child(n)] = n;
                    parents[this->get_second_child(n)] = n;
                }
            });
        }
    }

    void push_all_clusters(std::vector<Entry>& heap, Id reference, const std::unordered_map<Id, Id>& parents)
    {
        for (Id top : this->top_level_ids())
            this->for_each_preorder(top, [&](Id n) { heap.emplace_back(this->get_score(n, parents.at(n), reference), n); });
    }

    void set_cut_proba_of_children(Id n)
    {
        if (this->is_atomic(n))
            return;
        this->for_each_preorder(n, [&](Id c) {
            if (c != n)
                cut_probas[c] = 0.0;
        });
    }

    void set_cut_proba_of_parents(Id n, Id reference, std::unordered_map<Id, Id>& parents, std::vector<Entry>& heap)
    {
        // The chain of undecided ancestors is cut, highest first; each brother freed on the way
        // becomes a candidate of its own. Iterative: the chain may be as long as the page.
        std::vector<Id> chain{n};
        for (Id cur = n;;) {
            const auto it = parents.find(cur);
            if (it == parents.end() || it->second.id < 0)
                break;
            const Id p = it->second;
            if (cut_probas.count(p))
                break;
            cut_probas[p] = 1.0;
            chain.push_back(p);
            cur = p;
        }
        for (auto e = chain.rbegin(); e != chain.rend(); ++e) {
            const auto it = parents.find(*e);
            if (it == parents.end() || it->second.id < 0)
                continue;
            const Id p = it->second;
            const Id b = this->brother(*e, p);
            heap.emplace_back(this->get_score(b, Id(), reference), b);
            std::push_heap(heap.begin(), heap.end());
            parents[*e] = Id();
            parents[b] = Id();
        }
    }

    double compute_cut()
    {
        detail::open_log(debug, debug_log_path, debug_log);
        if (debug_log)
            *debug_log << "starting computation of best cut" << std::endl << std::endl;
        std::unordered_map<Id, Id> parents;
        memorize_parents(parents);
        std::vector<Entry> heap;
        push_all_clusters(heap, Id(), parents);
        if (heap.empty())
            return 0.0;
        std::make_heap(heap.begin(), heap.end());
        const Id best = heap.front().second;
        heap.clear();
        push_all_clusters(heap, best, parents);
        std::make_heap(heap.begin(), heap.end());
        const double s_best = heap.front().first;
        best_nb_pixels = double(this->node(heap.front().second).nb_pixels);
        double weighted = 0, total = 0;
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end());
            const Entry top = heap.back();
            heap.pop_back();
            const Id n = top.second;
            const auto pit = parents.find(n);
            const Id parent = pit == parents.end() ? Id() : pit->second;
            if (cut_probas.count(n)) {
                if (debug_log)
                    *debug_log << "skipping cluster " << n.id << " with score: " << this->get_score(n, parent, best) << " ("
                               << this->explain_score(n, parent, best) << ")" << std::endl;
                continue;
            }
            const double now = this->get_score(n, parent, best);
            if (std::abs(top.first - now) > 1e-6) {
                if (debug_log)
                    *debug_log << "skipping cluster " << n.id << " with score: " << top.first
                               << " because the score is not up to date, (real score is:" << now << ")" << std::endl
                               << " (" << this->explain_score(n, parent, best) << ")" << std::endl;
                continue;
            }
            const double p = double(this->node(n).nb_pixels);
            if (debug_log)
                *debug_log << "found cluster " << n.id << " with score: " << top.first << " (" << this->explain_score(n, parent, best)
                           << ")" << std::endl;
            if (scoreTolerance * best_nb_pixels > p) {
                noise_clusters.insert(n);
                if (debug_log)
                    *debug_log << " -- cluster is noise (nb pixels = " << p << " best nb pixles = " << best_nb_pixels << " )" << std::endl;
            } else {
                weighted += top.first * p;
                total += p;
                if (debug_log && p < 2 * scoreTolerance * best_nb_pixels)
                    *debug_log << "(nb pixels = " << p << " best nb pixles = " << best_nb_pixels << " )" << std::endl;
            }
            cut_probas[n] = 0.0;
            set_cut_proba_of_children(n);
            set_cut_proba_of_parents(n, best, parents, heap);
        }
        if (weighted == 0)
            return 1.0;
        if (debug_log)
            *debug_log << " average score = " << weighted / total << std::endl << " best    score = " << s_best << std::endl;
        const double cost = 1 / (0.9 * weighted / total + 0.1 * s_best);
        return std::isfinite(cost) ? cost : max_finite_distance;
    }

    double cut_quality(const std::vector<Id>& lines)
    {
        if (debug && !debug_log_path.empty()) {
            // A log of its own beside the cut's: <stem>_text_orientation_score<extension>.
            const boost::filesystem::path own = debug_log_path.parent_path() /
                (debug_log_path.stem().string() + "_text_orientation_score" + debug_log_path.extension().string());
            debug_log.reset();
            detail::open_log(debug, own, debug_log);
            *debug_log << "starting computation of best cut" << std::endl << std::endl;
        }
        if (lines.empty())
            return 1.0;
        const Id first = lines.front();
        Id previous;
        double sum = 0, wsum = 0, wtotal = 0;
        int count = 0;
        for (Id l : lines) {
            const double s = this->get_text_orientation_score(l, Id(), first, previous);
            const double p = double(this->node(l).nb_pixels);
            if (debug_log)
                *debug_log << "found cluster " << l.id << " with score: " << s << " ("
                           << this->explain_text_orientation_score(l, Id(), first, previous) << ")" << std::endl;
            if (best_nb_pixels > 0 && p > 5 * scoreTolerance * best_nb_pixels && this->height(l) > 6) {
                sum += s;
                wsum += s * p;
                ++count;
                wtotal += p;
            }
            previous = l;
        }
        if (sum == 0)
            return 1.0;
        const double average = sum / count, weighted = wsum / wtotal;
        const double final_score = 0.7 * weighted + 0.3 * average;
        if (debug_log)
            *debug_log << " average score = " << average << std::endl
                       << " weighted average score = " << weighted << std::endl
                       << " final score = 0.7 * " << weighted << " + 0.3 * " << average << " = " << final_score << std::endl;
        const double cost = 1 / final_score;
        return std::isfinite(cost) ? cost : max_finite_distance;
    }

private:
    void init_tables()
    {
        cut_probas.max_load_factor(1.0);
        noise_clusters.max_load_factor(1.0);
    }
};

using PageTree = BestFirstCutTree<ParagraphCuttingTree2<DensityTree>>;
using LineTree = LineCuttingTree<BoundingBoxTree>;
using WordTree = WordCuttingTree<BoundingBoxTree>;

} // namespace ocr_rnn
