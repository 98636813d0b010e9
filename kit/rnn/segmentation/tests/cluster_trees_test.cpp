// The cluster forests, their cut rules, the agglomerative segmentor and the word lattice, on
// small hand-made boxes whose distances and scores can be worked out on paper.
#include "nearest_neighbor_segmentor.h"
#include "one_dimension_word_segmentor.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <fstream>
#include <unistd.h>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace ocr_rnn;

namespace {

common::BasicImage ink(int w, int h, int pixels = -1)
{
    common::BasicImage img(common::ImageSize{std::max(w, 1), std::max(h, 1)}, common::IMAGE_TYPE_BINARY, 300, 300);
    img.set_all_pixels_to_white();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (pixels < 0 || n < pixels) {
                img.set_pixel(x, y, 1);
                ++n;
            }
    return img;
}

Box box(double l, double t, double r, double b) { return Box(r, b, l, t); }

template <class Tree>
typename Tree::Id add(Tree& t, const Box& b, int pixels = -1)
{
    const common::BasicImage img = ink(int(box_width(b)), int(box_height(b)), pixels);
    return t.add_atom(common::ID<BasicSegmentedAtom>(0), b, img);
}

boost::shared_ptr<const common::FastPowerFunction> power(double exponent)
{
    return boost::make_shared<common::FastPowerFunction>(exponent, 1.0, 0.001, 4096);
}

TEST(BoundingBoxTree, DistancesAreWeightedGapsThatNeverFallBelowAMerge)
{
    struct Case {
        Box a, b;
        double x_weight, expected;
    } cases[] = {
        {box(0, 0, 10, 10), box(10, 0, 20, 10), 1, 0},  // touching
        {box(0, 0, 10, 10), box(5, 5, 20, 20), 1, 0},   // overlapping
        {box(0, 0, 10, 10), box(15, 2, 25, 8), 1, 5},   // gap of 5 beside
        {box(0, 0, 10, 10), box(15, 2, 25, 8), 2, 10},  // weighted horizontally
        {box(0, 0, 10, 10), box(13, 14, 20, 20), 1, 7}, // diagonal: both gaps
    };
    for (const Case& c : cases) {
        BoundingBoxTree t(c.x_weight, 1.0, 0);
        const auto a = add(t, c.a), b = add(t, c.b);
        EXPECT_DOUBLE_EQ(t.distance(a, b), c.expected) << box_text(c.a) << " " << box_text(c.b);
        EXPECT_LE(t.lower_bound(a, c.b), c.expected);
        EXPECT_GE(t.upper_bound(a, c.b), c.expected);
    }
    BoundingBoxTree t;
    const auto a = add(t, box(0, 0, 10, 10)), b = add(t, box(17, 0, 27, 10)), c = add(t, box(5, 5, 8, 8));
    const auto m = t.add_node(a, b);
    EXPECT_DOUBLE_EQ(t.node(m).merge_distance, 7);
    EXPECT_DOUBLE_EQ(t.distance(m, c), 7); // overlapping, yet not nearer than the merge
    EXPECT_EQ(t.string_rep(common::ID<BoundingBoxTreeNode>()), "id = -1");
}

TEST(BoundingBoxTree, ALargeClusterKeepsItsBoxAndMarksAFarSpeckAsNoise)
{
    BoundingBoxTree t;
    const auto word = add(t, box(0, 0, 100, 30)), speck = add(t, box(160, 10, 162, 12));
    const auto m = t.add_node(word, speck);
    EXPECT_EQ(t.node(m).representative_box, box(0, 0, 100, 30));
    EXPECT_TRUE(t.is_noise(speck));
    EXPECT_FALSE(t.is_noise(word));
    const auto a = add(t, box(200, 0, 210, 10)), b = add(t, box(211, 0, 221, 10));
    const auto u = t.add_node(a, b);
    EXPECT_EQ(t.node(u).representative_box, box(200, 0, 221, 10));
    EXPECT_FALSE(t.is_noise(a) || t.is_noise(b));
    // The first cut question fixes the threshold at half its distance and is always cut.
    EXPECT_EQ(t.get_cut_proba(m), 1.0);
    EXPECT_EQ(t.get_cut_proba(u), 0.0); // 1 < 60 / 2
    t.remove_top_level_cluster(u);
    EXPECT_TRUE(t.is_top_level(a) && t.is_top_level(b));
}

TEST(DensityTree, AspectCorrectionAndBounds)
{
    DensityTree t;
    t.fast_power_function = power(-1);
    t.limit_tall = true;
    t.max_height_width_ratio = 0.6;
    EXPECT_EQ(t.aspect_corrected(box(0, 0, 10, 30)), box(-20, 0, 30, 30));
    EXPECT_EQ(t.aspect_corrected(box(5, 0, 5, 30)), box(5, 0, 5, 30));
    t.limit_tall = false;
    t.limit_flat = true;
    t.min_height_width_ratio = 1.0;
    EXPECT_EQ(t.aspect_corrected(box(0, 10, 40, 10)), box(0, -10, 40, 30));

    DensityTree d;
    d.fast_power_function = power(-1);
    const auto a = add(d, box(0, 0, 10, 10), 50), b = add(d, box(0, 0, 10, 10), 50);
    const auto c = add(d, box(50, 0, 60, 10), 50);
    EXPECT_LT(d.distance(a, b), d.distance(a, c));
    const Box q = box(100, 100, 140, 120);
    const auto one = add(d, q, 1);
    d.node(one).nb_pixels = 1;
    EXPECT_NEAR(d.upper_bound(a, q), 1.000001 * d.distance(a, one), 1e-12);
    // A zero-area atom makes the largest density infinite; the bound stays a number >= 0.
    add(d, box(70, 70, 70, 75), 1);
    for (const Box& cell : {q, box(0, 0, 5, 5), box(-100, -100, 200, 200)}) {
        const double lb = d.lower_bound(a, cell);
        EXPECT_TRUE(std::isfinite(lb));
        EXPECT_GE(lb, 0);
    }
    // Two equal abutting atoms: centred between them, as wide as both, as tall as one.
    DensityTree e;
    e.fast_power_function = power(-1);
    const auto l = add(e, box(0, 0, 10, 10)), r = add(e, box(10, 0, 20, 10));
    const auto m = e.add_node(l, r);
    EXPECT_NEAR(e.node(m).representative_box.min_corner.x, 0, 1e-9);
    EXPECT_NEAR(e.node(m).representative_box.max_corner.x, 20, 1e-9);
    EXPECT_NEAR(box_height(e.node(m).representative_box), 10, 1e-9);
    const DensityTree copy(e);
    EXPECT_EQ(copy.max_density, 0);
    EXPECT_EQ(copy.max_nb_pixels, 0);
}

TEST(DensityTree, DamagedWeightTablesGiveFiniteDistances)
{
    auto f = boost::make_shared<common::FastPowerFunction>(-1, 1.0, 0.001, 64);
    for (double& v : f->firstArray)
        v = 0; // a table of zeros would make every distance infinite
    DensityTree d;
    d.fast_power_function = f;
    const auto a = add(d, box(0, 0, 4, 4)), b = add(d, box(5, 0, 9, 4));
    EXPECT_TRUE(std::isfinite(d.distance(a, b)));
    EXPECT_TRUE(std::isfinite(d.upper_bound(a, box(0, 0, 8, 8))));
    DensityTree none;
    const auto x = add(none, box(0, 0, 4, 4)), y = add(none, box(5, 0, 9, 4));
    EXPECT_THROW(none.distance(x, y), common::KitError);
}

TEST(LineCuttingTree, ThresholdsFromSquareAtomsOrFromOtsu)
{
    struct Case {
        LanguageTag language;
        std::vector<double> gaps; // between atoms of a row of 10x10 squares
        double expected;
    } cases[] = {
        {0, {3, 50}, 6.0},                    // 0.6 * mean square width 10
        {KOREAN_LANGUAGE, {2, 2, 10, 10}, 3.6}, // all kept, split after the second
        {KOREAN_LANGUAGE, {1, 1, 10, 10}, 18},  // small ones dropped first
        {KOREAN_LANGUAGE, {4, 4, 4}, 7.2},      // all equal: nothing is cut
    };
    for (const Case& c : cases) {
        LineCuttingTree<BoundingBoxTree> t(c.language);
        double x = 0;
        auto prev = add(t, box(x, 0, x + 10, 10));
        x += 10;
        for (double g : c.gaps) {
            x += g;
            const auto next = add(t, box(x, 0, x + 10, 10));
            x += 10;
            prev = t.add_node(prev, next);
        }
        t.get_cut_proba(prev);
        EXPECT_NEAR(t.cut_threshold, c.expected, 1e-9) << c.language;
    }
    // Widths 10 and 20: threshold 9, and a merge exactly 9 apart is cut.
    LineCuttingTree<BoundingBoxTree> t(0);
    const auto a = add(t, box(0, 0, 10, 10)), b = add(t, box(19, 0, 39, 20));
    const auto m = t.add_node(a, b);
    EXPECT_EQ(t.get_cut_proba(m), 1.0);
    EXPECT_DOUBLE_EQ(t.cut_threshold, 9);
    // Thin atoms only: 0.4 x the widest.
    LineCuttingTree<BoundingBoxTree> thin(0);
    const auto p = add(thin, box(0, 0, 2, 20)), q = add(thin, box(10, 0, 15, 40));
    thin.get_cut_proba(thin.add_node(p, q));
    EXPECT_DOUBLE_EQ(thin.cut_threshold, 2.0);
}

TEST(WordCuttingTree, InnerDistanceAndGradedProbability)
{
    WordCuttingTree<BoundingBoxTree> t;
    const auto a = add(t, box(0, 0, 10, 10)), b = add(t, box(15, 0, 25, 10));
    const auto m = t.add_node(a, b);
    EXPECT_DOUBLE_EQ(t.inner_dist(m), 6.5);
    WordCuttingTree<BoundingBoxTree> o;
    const auto c = add(o, box(0, 0, 10, 10)), d = add(o, box(5, 0, 15, 10));
    const auto n = o.add_node(c, d);
    EXPECT_DOUBLE_EQ(o.inner_dist(n), 0.5);
    o.get_cut_proba(n);
    EXPECT_DOUBLE_EQ(o.inner_dist(n), 0.375);
    // One merge at the mean: 0.5 + 0.5 / 7.
    WordCuttingTree<BoundingBoxTree> w;
    const auto e = add(w, box(0, 0, 10, 10)), f = add(w, box(15, 0, 25, 10)), g = add(w, box(45, 0, 55, 10));
    const auto ef = w.add_node(e, f);
    const auto all = w.add_node(ef, g);
    const double p = w.get_cut_proba(ef);
    const double mean = (w.inner_distances[0] + w.inner_distances[1]) / 2;
    const double d_ef = w.inner_dist(ef);
    const double expected = d_ef >= 4 * mean ? 1.0 : d_ef >= 0.5 * mean ? 0.5 + (d_ef - 0.5 * mean) / (2 * 3.5 * mean)
                                                                       : (d_ef - 0.25 * mean) / (2 * 0.25 * mean);
    EXPECT_NEAR(p, expected, 1e-12);
    EXPECT_GE(w.get_cut_proba(all), 0.0);
    EXPECT_LE(w.get_cut_proba(all), 1.0);
}

TEST(ParagraphScoring, CriteriaOnKnownBoxes)
{
    ParagraphCuttingTree2<DensityTree> t;
    t.fast_power_function = power(-1);
    const auto n = add(t, box(0, 0, 100, 10));
    add(t, box(0, 20, 12, 32));
    EXPECT_NEAR(t.good_height_width_ratio(n), 1 / 1.3, 1e-12);
    t.line_or_column = COLUMN;
    EXPECT_NEAR(t.good_height_width_ratio(n), 1 / (1 + 3 * 1.2 * 10), 1e-12);
    t.line_or_column = LINE;
    EXPECT_EQ(t.better_height_width_ratio_than_parent(n, PageNodeId()), 1);
    EXPECT_EQ(t.far_from_brother(n, PageNodeId()), 1);
    EXPECT_EQ(t.similar_to_brother(n, PageNodeId()), 1);
    ParagraphCuttingTree2<DensityTree> s;
    s.fast_power_function = power(-1);
    const auto small = add(s, box(0, 0, 20, 5)), tall = add(s, box(0, 10, 20, 19));
    EXPECT_DOUBLE_EQ(s.height_big_enough_for_ocr(small), 0.4);
    EXPECT_DOUBLE_EQ(s.height_big_enough_for_ocr(tall), 1.0);
    // Degenerate clusters (no extent, no atom taller than 8) score 0, never NaN.
    ParagraphCuttingTree2<DensityTree> z;
    z.fast_power_function = power(-1);
    const auto flat = add(z, box(0, 0, 0, 0));
    EXPECT_EQ(z.get_score(flat, PageNodeId(), PageNodeId()), 0.0);
    EXPECT_EQ(z.get_text_orientation_score(flat, PageNodeId(), PageNodeId(), PageNodeId()), 0.0);
}

TEST(BestFirstCutTree, PicksAClusterCutsItsAncestorsAndKeepsScoresFinite)
{
    PageSegmentor single;
    single.fast_power_function = power(-1);
    const auto atom = add(single, box(0, 0, 40, 12));
    const double s = single.get_score(atom, PageNodeId(), atom);
    ASSERT_GT(s, 0);
    EXPECT_NEAR(single.compute_cut(), 1 / s, 1e-9);
    EXPECT_EQ(single.get_cut_proba(atom), 0.0);

    // Two rows of squares: each row is picked; the page node above them is cut.
    PageSegmentor page;
    page.fast_power_function = power(-0.75);
    page.limit_tall = true;
    page.max_height_width_ratio = 0.6;
    page.reading_direction = 1;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 12; ++i)
            add(page, box(i * 14, row * 40, i * 14 + 10, row * 40 + 12));
    page.clusterize();
    ASSERT_EQ(page.top_level_ids().size(), 1u);
    const double cost = page.compute_cut();
    EXPECT_TRUE(std::isfinite(cost));
    const auto root = page.top_level_ids().front();
    EXPECT_EQ(page.get_cut_proba(root), 1.0);
    page.cut();
    EXPECT_EQ(page.top_level_ids().size(), 2u);

    // Zero-area atoms everywhere: every score and cost stays a number.
    PageSegmentor dots;
    dots.fast_power_function = power(-0.75);
    for (int i = 0; i < 30; ++i)
        add(dots, box(i * 3, 0, i * 3, 0));
    dots.clusterize();
    EXPECT_TRUE(std::isfinite(dots.compute_cut()));
    dots.cut();
    dots.update_top_level_clusters();
    EXPECT_TRUE(std::isfinite(dots.cut_quality(dots.top_level_clusters)));
}

// In debug mode the cut writes its log (every cluster picked or skipped, with why) and the cut's
// quality a log of its own, <stem>_text_orientation_score<extension> beside it, each line of the
// result with the criteria of its orientation score.
TEST(BestFirstCutTree, DebugLogsOfTheCutAndOfItsQuality)
{
    const boost::filesystem::path dir =
        boost::filesystem::temp_directory_path() / ("cut-logs-" + std::to_string(::getpid()));
    boost::filesystem::remove_all(dir);
    PageSegmentor page;
    page.fast_power_function = power(-0.75);
    page.limit_tall = true;
    page.max_height_width_ratio = 0.6;
    page.reading_direction = 1;
    page.debug = true;
    page.debug_log_path = dir / "page_cut.log";
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 12; ++i)
            add(page, box(i * 14, row * 40, i * 14 + 10, row * 40 + 12));
    page.clusterize();
    page.compute_cut();
    page.cut();
    page.update_top_level_clusters();
    page.cut_quality(page.top_level_clusters);
    page.debug_log.reset();
    auto slurp = [](const boost::filesystem::path& p) {
        std::ifstream in(p.string());
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string cut = slurp(dir / "page_cut.log");
    EXPECT_NE(cut.find("starting computation of best cut\n\n"), std::string::npos);
    EXPECT_NE(cut.find("found cluster "), std::string::npos);
    EXPECT_NE(cut.find("skipping cluster "), std::string::npos) << "the rows' parts come up again and are skipped";
    const std::string quality = slurp(dir / "page_cut_text_orientation_score.log");
    EXPECT_EQ(quality.rfind("starting computation of best cut\n\n", 0), 0u);
    size_t lines = 0;
    for (size_t at = quality.find("found cluster "); at != std::string::npos; at = quality.find("found cluster ", at + 1))
        ++lines;
    EXPECT_EQ(lines, page.top_level_clusters.size());
    EXPECT_NE(quality.find("height close to expected height : result *= "), std::string::npos);
    EXPECT_NE(quality.find(" final score = 0.7 * "), std::string::npos);
    boost::filesystem::remove_all(dir);
}

// A distance whose upper bound lies (always 0) makes the quad tree answer a distance without
// an element; the segmentor must still merge every cluster.
class LyingTree : public BoundingBoxTree {
public:
    LyingTree() = default;
    explicit LyingTree(LanguageTag l) : BoundingBoxTree(l) {}
    LyingTree(const LyingTree& o, LanguageTag l) : BoundingBoxTree(o, l) {}
    double upper_bound(const Id&, const Box&) const override { return 0; }
};

TEST(OneLevelSegmentor, ClusteringEndsWithOneTreeInEveryCase)
{
    struct Case {
        const char* name;
        bool identical_points;
        bool lying_bounds;
    } cases[] = {{"scattered", false, false}, {"forty identical point boxes", true, false}, {"lying upper bounds", false, true}};
    for (const Case& c : cases) {
        auto run = [&](auto& seg) {
            for (int i = 0; i < 40; ++i) {
                const Box b = c.identical_points ? box(5, 5, 5, 5) : box((i % 8) * 30, (i / 8) * 25, (i % 8) * 30 + 8, (i / 8) * 25 + 9);
                add(seg, b);
            }
            seg.clusterize();
            EXPECT_EQ(seg.top_level_ids().size(), 1u) << c.name;
        };
        if (c.lying_bounds) {
            GenericOneLevelSegmentor<LyingTree> seg;
            run(seg);
            EXPECT_GT(seg.brute_force_fallbacks, 0) << c.name;
        } else {
            GenericOneLevelSegmentor<BoundingBoxTree> seg;
            run(seg);
        }
    }
    // The index itself stays shallow on identical point boxes.
    GenericOneLevelSegmentor<BoundingBoxTree> seg;
    std::vector<common::ID<BoundingBoxTreeNode>> ids;
    for (int i = 0; i < 50; ++i)
        ids.push_back(add(seg, box(3, 3, 3, 3)));
    common::QuadTree<GenericOneLevelSegmentor<BoundingBoxTree>, common::ID<BoundingBoxTreeNode>> index(seg, box(0, 0, 10, 10));
    for (auto id : ids)
        index.insert(id);
    EXPECT_EQ(index.size(), 50u);
    common::ID<BoundingBoxTreeNode> found;
    index.remove(ids[0]);
    EXPECT_EQ(index.find_nearest(ids[0], found, seg), 0.0);
    EXPECT_GE(found.id, 0);
}

TEST(OneLevelSegmentor, ReadingOrderPairsAndSort)
{
    GenericOneLevelSegmentor<BoundingBoxTree> seg;
    const auto left = add(seg, box(0, 0, 10, 10)), right = add(seg, box(20, 0, 30, 10));
    const auto top = add(seg, box(0, 40, 10, 50)), below = add(seg, box(0, 60, 10, 70));
    struct Case {
        int direction;
        common::ID<BoundingBoxTreeNode> a, b;
        bool expected;
    } cases[] = {{2, left, right, true}, {2, right, left, false}, {2, top, below, true},
                 {0, left, right, false}, {0, right, left, true}, {0, below, top, true}, {1, top, below, true}};
    for (const Case& c : cases) {
        seg.reading_direction = c.direction;
        EXPECT_EQ(seg.are_in_reading_order(c.a, c.b), c.expected) << c.direction << " " << c.a.id << " " << c.b.id;
        EXPECT_FALSE(seg.are_in_reading_order(c.a, c.a));
    }
    seg.reading_direction = 3;
    std::vector<common::ID<BoundingBoxTreeNode>> list{left, right, top};
    quick_sort(list.begin(), list.end(), ClusterReadingOrder<BoundingBoxTree>{seg});
    EXPECT_EQ(list, (std::vector<common::ID<BoundingBoxTreeNode>>{right, left, top}));
    NearestPair<BoundingBoxTree> near{1, 3, 4}, far{2, 1, 1}, same{1, 2, 9};
    EXPECT_TRUE(far < near);
    EXPECT_TRUE(near < same); // equal distance: the smaller cluster id comes first out of the heap
    // A chain of 20000 clusters is cut and removed without deep recursion.
    GenericOneLevelSegmentor<BoundingBoxTree> chain;
    auto prev = add(chain, box(0, 0, 1, 1));
    for (int i = 1; i < 20000; ++i)
        prev = chain.add_node(prev, add(chain, box(i * 2, 0, i * 2 + 1, 1)));
    std::vector<common::ID<BasicSegmentedAtom>> atoms;
    chain.get_atoms(prev, atoms);
    EXPECT_EQ(atoms.size(), 20000u);
    chain.recursive_remove(prev);
    EXPECT_TRUE(chain.top_level_ids().empty());
}

TEST(LineMerging, AccentsSplitLinesAndNoise)
{
    PageSegmentor page;
    page.fast_power_function = power(-0.75);
    page.reading_direction = 1;
    // A line of letters and, above its third letter, an accent as a separate cluster.
    std::vector<PageNodeId> letters;
    for (int i = 0; i < 8; ++i)
        letters.push_back(add(page, box(i * 14, 100, i * 14 + 10, 120)));
    auto line = letters[0];
    for (size_t i = 1; i < letters.size(); ++i)
        line = page.add_node(line, letters[i]);
    const auto accent = add(page, box(30, 90, 34, 94));
    page.set_cut_proba(line, 0);
    page.merge_lines_of_accents();
    ASSERT_EQ(page.top_level_ids().size(), 1u);
    EXPECT_FALSE(page.is_top_level(accent));
    // Two pieces of one text row are one line; across a column gutter (more than three line
    // heights apart) they stay two.
    struct Gap {
        double gap;
        size_t lines;
    } gaps[] = {{10, 1}, {60, 1}, {61, 2}, {500, 2}};
    for (const Gap& g : gaps) {
        PageSegmentor halves;
        halves.fast_power_function = power(-0.75);
        halves.reading_direction = 1;
        add(halves, box(0, 0, 100, 20));
        add(halves, box(100 + g.gap, 2, 200 + g.gap, 22));
        halves.merge_lines();
        EXPECT_EQ(halves.top_level_ids().size(), g.lines) << g.gap;
    }
    // A row picked over two columns is split at the gutter, each side one cluster again.
    PageSegmentor row;
    row.fast_power_function = power(-0.75);
    row.reading_direction = 1;
    auto joined = add(row, box(0, 0, 10, 20));
    for (int i = 1; i < 12; ++i) {
        const double x = i * 14 + (i >= 6 ? 200 : 0);
        joined = row.add_node(joined, add(row, box(x, 0, x + 10, 20)));
    }
    row.cut_across_gutters();
    row.update_top_level_clusters();
    ASSERT_EQ(row.top_level_clusters.size(), 2u);
    EXPECT_EQ(row.node(row.top_level_clusters[0]).box, box(0, 0, 80, 20));
    EXPECT_EQ(row.get_cut_proba(row.top_level_clusters[1]), 0.0);
    // Noise clusters go with their whole subtree.
    PageSegmentor noisy;
    noisy.fast_power_function = power(-0.75);
    const auto a = add(noisy, box(0, 0, 2, 2)), b = add(noisy, box(3, 0, 5, 2));
    const auto n = noisy.add_node(a, b);
    noisy.add_cluster_to_noise_list(n);
    add(noisy, box(0, 50, 100, 70));
    noisy.remove_noisy_top_level_clusters();
    EXPECT_EQ(noisy.top_level_ids().size(), 1u);
    EXPECT_EQ(noisy.nodes.nb_in_use(), 1u);
}

TEST(OneDimensionWordSegmentor, LatticeOfRuns)
{
    struct Case {
        int atoms, max_per_blob;
        double gap;
        size_t blobs;
    } cases[] = {
        {1, 4, 2, 1},   // one blob of the one atom
        {3, 4, 2, 6},   // {a0},{a0a1},{a0a1a2},{a1},{a1a2},{a2}
        {3, 4, 30, 5},  // three atoms too wide for one blob
        {3, 1, 2, 3},   // single chain
        {3, 0, 2, 0},   // no blob at all
    };
    for (const Case& c : cases) {
        BasicSegmentedText text;
        std::vector<common::ID<BasicSegmentedAtom>> ids;
        for (int i = c.atoms - 1; i >= 0; --i) { // given right to left: the order must not matter
            const double x = i * (6 + c.gap);
            ids.push_back(text.atoms.add(BasicSegmentedAtom(box(x, 0, x + 6, 10), ink(6, 10), 60)));
        }
        OneDimensionWordSegmentor s(text, LINE, c.max_per_blob, 2.5);
        const int w = s.create_word_and_blobs(ids, -1, -1);
        EXPECT_EQ(text.blobs.size(), c.blobs) << c.atoms << " " << c.max_per_blob << " " << c.gap;
        if (c.blobs == 0) {
            EXPECT_EQ(text.words[size_t(w)].first_blob.id, -1);
            continue;
        }
        // The first path of one-atom blobs visits the atoms left to right.
        int b = text.words[size_t(w)].first_blob.id;
        double last_left = -1;
        int count = 0;
        while (b >= 0) {
            EXPECT_EQ(text.blobs[size_t(b)].atoms.size(), 1u);
            EXPECT_GT(text.blobs[size_t(b)].box.min_corner.x, last_left);
            last_left = text.blobs[size_t(b)].box.min_corner.x;
            EXPECT_EQ(text.blobs[size_t(b)].nb_pixels, 60);
            b = text.blobs[size_t(b)].next_blob.id;
            ++count;
        }
        EXPECT_EQ(count, c.atoms);
    }
    BasicSegmentedText text;
    OneDimensionWordSegmentor s(text, LINE, 4, 2.5);
    EXPECT_THROW(s.create_word_and_blobs({}, -1, -1), common::KitError);
}

} // namespace
