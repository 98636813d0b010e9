// The line-segment detector through its C interface: on pictures with known straight edges it
// finds them end to end and little else, and on photographed pages it finds every page border
// that OpenCV's line-segment detector finds in the same picture.
#include "photographed_pages.h"
#include "corners/line_segments.h"
#include "image/wide_paths.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

namespace {

struct Segment {
    cv::Point2d a, b;
    double length() const { return cv::norm(b - a); }
};

std::vector<Segment> our_segments(cv::Mat& grey)
{
    ImageCApi record = imp_test::record_of(grey);
    void* detector = lsd_create();
    int count = 0;
    double* lines = search_for_line_segments(detector, &record, &count);
    std::vector<Segment> out;
    for (int i = 0; i < count; ++i) {
        const double* l = lines + 7 * i;
        out.push_back({{l[0], l[1]}, {l[2], l[3]}});
    }
    clean_lines(lines);
    destroy_lsd(detector);
    return out;
}

std::vector<Segment> opencv_segments(const cv::Mat& grey)
{
    std::vector<cv::Vec4f> lines;
    cv::createLineSegmentDetector(cv::LSD_REFINE_STD)->detect(grey, lines);
    std::vector<Segment> out;
    for (const auto& l : lines)
        out.push_back({{l[0], l[1]}, {l[2], l[3]}});
    return out;
}

double point_to_line(const cv::Point2d& p, const Segment& s)
{
    const cv::Point2d d = s.b - s.a;
    return std::fabs(d.x * (p.y - s.a.y) - d.y * (p.x - s.a.x)) / std::max(1e-9, cv::norm(d));
}

double angle_between(const Segment& s, const Segment& t)
{
    const double a = std::atan2(s.b.y - s.a.y, s.b.x - s.a.x) - std::atan2(t.b.y - t.a.y, t.b.x - t.a.x);
    const double d = std::fmod(std::fabs(a) * 180.0 / CV_PI, 180.0);
    return std::min(d, 180.0 - d);
}

bool ends_match(const Segment& found, const Segment& truth, double tolerance)
{
    return (cv::norm(found.a - truth.a) <= tolerance && cv::norm(found.b - truth.b) <= tolerance) ||
           (cv::norm(found.a - truth.b) <= tolerance && cv::norm(found.b - truth.a) <= tolerance);
}

// Dark bars on a light ground: each bar's long sides are known step edges.
struct BarPicture {
    cv::Mat grey;
    std::vector<Segment> long_sides, all_sides;
};

BarPicture make_bars(uint32_t seed)
{
    std::mt19937 rng(seed);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    BarPicture p;
    const int w = 480, h = 360;
    cv::Mat grey(h, w, CV_8UC1, cv::Scalar(210));
    cv::Mat taken(h, w, CV_8UC1, cv::Scalar(0));
    for (int tries = 0; tries < 400 && p.long_sides.size() < 16; ++tries) {
        const double length = uniform(60, 260), thickness = uniform(8, 16), turn = uniform(0, CV_PI);
        const cv::Point2d c(uniform(30, w - 30), uniform(30, h - 30));
        const cv::Point2d u(std::cos(turn), std::sin(turn)), v(-u.y, u.x);
        std::array<cv::Point2d, 4> q = {c - u * (length / 2) - v * (thickness / 2), c + u * (length / 2) - v * (thickness / 2),
                                        c + u * (length / 2) + v * (thickness / 2), c - u * (length / 2) + v * (thickness / 2)};
        bool inside = true;
        for (const auto& k : q)
            inside = inside && k.x > 8 && k.y > 8 && k.x < w - 8 && k.y < h - 8;
        if (!inside)
            continue;
        // Bars stay apart so that every edge is a clean step.
        std::vector<cv::Point> poly, halo;
        for (const auto& k : q)
            poly.emplace_back(int(std::lround(k.x)), int(std::lround(k.y)));
        cv::Mat mask(h, w, CV_8UC1, cv::Scalar(0));
        cv::fillConvexPoly(mask, poly, cv::Scalar(255));
        cv::dilate(mask, mask, cv::getStructuringElement(cv::MORPH_RECT, {15, 15}));
        if (cv::countNonZero(mask & taken) > 0)
            continue;
        taken |= mask;
        // Sub-pixel corners: draw at 16x precision.
        std::vector<cv::Point> fine;
        for (const auto& k : q)
            fine.emplace_back(int(std::lround(k.x * 16)), int(std::lround(k.y * 16)));
        cv::fillConvexPoly(grey, fine, cv::Scalar(uniform(30, 90)), cv::LINE_AA, 4);
        // Pixel centres are at integer coordinates; the polygon was drawn in that frame.
        p.long_sides.push_back({q[0], q[1]});
        p.long_sides.push_back({q[2], q[3]});
        for (int i = 0; i < 4; ++i)
            p.all_sides.push_back({q[size_t(i)], q[size_t((i + 1) % 4)]});
    }
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 0.7);
    cv::Mat noise(h, w, CV_8SC1);
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0, 2);
    cv::add(grey, noise, grey, cv::noArray(), CV_8U);
    p.grey = grey;
    return p;
}

struct Score {
    int sides = 0, found = 0, found_loose = 0, segments = 0, spurious = 0;
};

// End points are whole pixels of the detector's working picture (steps of 1.25 input pixels at
// its default scale), so besides the 2-pixel test a looser one takes in that step.
Score score(const std::vector<Segment>& detected, const BarPicture& p)
{
    constexpr double kEndTolerance = 2.0, kLooseEndTolerance = 2.5, kOnSide = 2.0, kAngle = 3.0;
    Score s;
    s.sides = int(p.long_sides.size());
    for (const Segment& side : p.long_sides) {
        bool found = false, loose = false;
        for (const Segment& d : detected) {
            found = found || ends_match(d, side, kEndTolerance);
            loose = loose || ends_match(d, side, kLooseEndTolerance);
        }
        s.found += found;
        s.found_loose += loose;
    }
    for (const Segment& d : detected) {
        ++s.segments;
        bool on_side = false;
        for (const Segment& side : p.all_sides)
            on_side = on_side || (point_to_line(d.a, side) <= kOnSide && point_to_line(d.b, side) <= kOnSide &&
                                  angle_between(d, side) <= kAngle);
        s.spurious += !on_side;
    }
    return s;
}

TEST(LineSegments, KnownEdgesAreFoundEndToEndWithFewSpuriousSegments)
{
    Score total;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        BarPicture p = make_bars(seed);
        const Score ours = score(our_segments(p.grey), p), peer = score(opencv_segments(p.grey), p);
        std::printf("picture %u  long sides %2d  ends within 2 px %2d, 2.5 px %2d (opencv %2d, %2d)  segments %3d "
                    "spurious %2d (opencv %3d, %2d)\n",
                    seed, ours.sides, ours.found, ours.found_loose, peer.found, peer.found_loose, ours.segments,
                    ours.spurious, peer.segments, peer.spurious);
        total.sides += ours.sides, total.found += ours.found, total.found_loose += ours.found_loose;
        total.segments += ours.segments, total.spurious += ours.spurious;
    }
    EXPECT_EQ(total.found_loose, total.sides);
    EXPECT_GE(total.found, 0.9 * total.sides);
    EXPECT_LE(total.spurious, 0.05 * total.segments);
}

// A page border counts as found when one segment covers a quarter of it, lying along it.
bool border_found(const std::vector<Segment>& detected, const Segment& side)
{
    constexpr double kOffLine = 3.0, kAngle = 2.0, kCover = 0.25;
    for (const Segment& d : detected)
        if (d.length() >= kCover * side.length() && point_to_line(d.a, side) <= kOffLine &&
            point_to_line(d.b, side) <= kOffLine && angle_between(d, side) <= kAngle)
            return true;
    return false;
}

TEST(LineSegments, PhotographedPageBordersFoundByOpenCvAreFound)
{
    imp_test::PageOptions options;
    options.width = 960;
    options.height = 540;
    int ours_found = 0, peer_found = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        imp_test::PhotographedPage page = imp_test::make_photographed_page(seed, options);
        cv::Mat grey;
        cv::cvtColor(page.rgb, grey, cv::COLOR_RGB2GRAY);
        const std::vector<Segment> ours = our_segments(grey), peer = opencv_segments(grey);
        for (int i = 0; i < 4; ++i) {
            const Segment side{page.corners[size_t(i)], page.corners[size_t((i + 1) % 4)]};
            const bool o = border_found(ours, side), p = border_found(peer, side);
            ours_found += o, peer_found += p;
            EXPECT_TRUE(o || !p) << "page " << seed << " side " << i;
        }
    }
    std::printf("page borders found: ours %d, opencv %d of 24\n", ours_found, peer_found);
}

// Uniting looks for partners near each segment's ends only; the groups must be those of trying
// every segment in turn.
TEST(LineSegments, UnitingNearbyEndsEqualsTryingEverySegment)
{
    imp_test::PageOptions options;
    options.width = 640;
    options.height = 360;
    cv::Mat grey;
    cv::cvtColor(imp_test::make_photographed_page(3, options).rgb, grey, cv::COLOR_RGB2GRAY);
    // Dashed lines: pieces that uniting joins across their gaps.
    cv::Mat dashes(300, 400, CV_8UC1, cv::Scalar(220));
    for (int k = 0; k < 8; ++k) {
        const double turn = 0.4 * k, c = std::cos(turn), s = std::sin(turn);
        const cv::Point2d start(200 - 150 * c + 3 * k, 150 - 110 * s);
        for (double t = 0; t < 300; t += 15)
            cv::line(dashes, start + cv::Point2d(c, s) * t, start + cv::Point2d(c, s) * (t + 12), cv::Scalar(40), 3,
                     cv::LINE_AA);
    }
    for (cv::Mat* picture : {&grey, &dashes}) {
        geometric::LineSegmentGenerator detector;
        detector.unite_segments = false;
        const geometric::ImageObject<unsigned char> input(picture->data, uint32_t(picture->cols),
                                                          uint32_t(picture->rows));
        std::vector<geometric::LineSegmentRect> raw;
        detector.generate_line_segments(input, raw);
        ASSERT_GT(raw.size(), 30u);
        for (double gap : {5.0, 12.0, 0.5}) {
            const geometric::LineSegmentUnion union_(7.0, false, 0.0, 5.0, gap, nullptr);
            std::vector<geometric::LineSegmentRect> sorted = raw, united;
            union_.unite_seperated_line_segment(sorted, united);
            std::vector<bool> visited(sorted.size(), false);
            std::vector<geometric::LineSegmentRect> expected;
            for (int s = 0; s < int(sorted.size()); ++s) {
                if (visited[size_t(s)])
                    continue;
                std::vector<int> group;
                double angle = 0;
                union_.link_segment(s, group, angle, sorted, visited);
                geometric::LineSegmentRect rect;
                union_.generate_combined_rect(sorted, group, angle, rect);
                expected.push_back(rect);
            }
            ASSERT_EQ(united.size(), expected.size()) << "gap " << gap;
            if (picture == &dashes && gap >= 5.0) {
                EXPECT_LT(united.size(), sorted.size()) << "gap " << gap;
            }
            for (size_t i = 0; i < united.size(); ++i) {
                EXPECT_EQ(united[i].x1, expected[i].x1);
                EXPECT_EQ(united[i].y2, expected[i].y2);
                EXPECT_EQ(united[i].width, expected[i].width);
            }
        }
    }
}

// Strokes side by side that uniting joins span a segment along their common direction from their
// centre, which reaches past their ends; at the picture's edge that is past the picture. Whatever
// the picture, every segment lies in it.
TEST(LineSegments, EverySegmentLiesInThePicture)
{
    struct Case {
        const char* what;
        int width, height;
        std::function<void(cv::Mat&, std::mt19937&)> draw;
    };
    const auto hatching = [](cv::Mat& m, std::mt19937& random) {
        // Short strokes in rows, each row a little turned, packed up to the picture's sides.
        std::uniform_real_distribution<double> turn(-0.12, 0.12), shift(-2.0, 2.0);
        for (int row = -2; row * 4 < m.rows + 8; ++row) {
            const double a = turn(random);
            for (int x = -10; x < m.cols + 10; x += 9) {
                const cv::Point2d p(x + shift(random), row * 4 + shift(random));
                cv::line(m, p, p + cv::Point2d(7 * std::cos(a), 7 * std::sin(a)), cv::Scalar(20), 1, cv::LINE_AA);
            }
        }
    };
    const auto crossing = [](cv::Mat& m, std::mt19937& random) {
        // Lines that start and end outside the picture.
        std::uniform_real_distribution<double> x(-60.0, m.cols + 60.0), y(-60.0, m.rows + 60.0);
        for (int k = 0; k < 12; ++k)
            cv::line(m, cv::Point2d(x(random), -30.0), cv::Point2d(x(random), m.rows + 30.0), cv::Scalar(10), 2,
                cv::LINE_AA);
        for (int k = 0; k < 12; ++k)
            cv::line(m, cv::Point2d(-30.0, y(random)), cv::Point2d(m.cols + 30.0, y(random)), cv::Scalar(240), 2,
                cv::LINE_AA);
    };
    const auto noise = [](cv::Mat& m, std::mt19937& random) {
        std::uniform_int_distribution<int> grey(0, 255);
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x)
                m.at<uint8_t>(y, x) = uint8_t(grey(random) / 64 * 64);
    };
    const Case cases[] = {
        { "hatching", 160, 120, hatching },
        { "hatching", 53, 301, hatching },
        { "crossing lines", 200, 150, crossing },
        { "crossing lines", 31, 400, crossing },
        { "noise", 120, 90, noise },
    };
    for (const Case& c : cases) {
        // How far the worst end lies past the picture, over all seeds.
        double past = 0.0;
        std::string where;
        for (unsigned seed = 1; seed <= 8; ++seed) {
            std::mt19937 random(seed);
            cv::Mat picture(c.height, c.width, CV_8UC1, cv::Scalar(128));
            c.draw(picture, random);
            for (const Segment& s : our_segments(picture))
                for (const cv::Point2d& p : { s.a, s.b }) {
                    const double out = std::max({ -p.x, -p.y, p.x - c.width, p.y - c.height, 0.0 });
                    if (!(out <= past)) {
                        past = std::isfinite(out) ? out : HUGE_VAL;
                        where = "seed " + std::to_string(seed) + ": (" + std::to_string(s.a.x) + ", "
                            + std::to_string(s.a.y) + ")-(" + std::to_string(s.b.x) + ", " + std::to_string(s.b.y)
                            + ")";
                    }
                }
        }
        EXPECT_EQ(past, 0.0) << c.what << " " << c.width << "x" << c.height << ", " << where;
    }
}

TEST(LineSegments, FlatPictureHasNoSegments)
{
    cv::Mat flat(50, 70, CV_8UC1, cv::Scalar(90));
    EXPECT_TRUE(our_segments(flat).empty());
    cv::Mat tiny(1, 1, CV_8UC1, cv::Scalar(0));
    EXPECT_TRUE(our_segments(tiny).empty());
}

// A limit on the share of pixels with a level-line angle leaves a picture of a few strong edges
// searched as before, segment for segment, and finds nothing in wood grain, where without it the
// grain's segments are found by the hundred.
TEST(LineSegments, TextureBeyondTheDefinedShareHasNoSegments)
{
    cv::Mat edges(400, 600, CV_8UC1, cv::Scalar(70));
    cv::rectangle(edges, cv::Point(120, 80), cv::Point(470, 330), cv::Scalar(200), cv::FILLED);
    cv::line(edges, cv::Point(20, 370), cv::Point(580, 350), cv::Scalar(10), 3);
    cv::Mat grain(400, 600, CV_8UC1);
    cv::RNG rng(5);
    for (int y = 0; y < grain.rows; ++y)
        for (int x = 0; x < grain.cols; ++x)
            grain.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(
                120 + 30 * std::sin(2 * M_PI * (0.8 * x + 0.6 * y) / 11.0) + rng.gaussian(5));
    const auto find = [](cv::Mat& m, double share) {
        geometric::LineSegmentGenerator detector;
        detector.largest_defined_share = share;
        std::vector<geometric::LineSegmentRect> found;
        detector.generate_line_segments(geometric::ImageObject<unsigned char>(m.data, uint32_t(m.cols), uint32_t(m.rows)),
                                        found);
        return found;
    };
    const auto all = find(edges, 1.0), limited = find(edges, 1.0 / 3);
    ASSERT_GE(all.size(), 5u);
    ASSERT_EQ(limited.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(limited[i].x1, all[i].x1) << i;
        EXPECT_EQ(limited[i].y2, all[i].y2) << i;
    }
    EXPECT_GT(find(grain, 1.0).size(), 100u);
    EXPECT_TRUE(find(grain, 1.0 / 3).empty());
}

// The widest path the processor has finds the same segments, to the last bit, as the narrow one:
// on photographed pages of odd and even widths, sampled down by the default scale and by one with
// a wider kernel.
TEST(LineSegments, WideAndNarrowPathsFindTheSameSegments)
{
    for (const auto& [width, scale] : {std::pair{640, 0.8}, std::pair{963, 0.8}, std::pair{963, 0.55}}) {
        imp_test::PageOptions options;
        options.width = width;
        options.height = 481;
        cv::Mat grey;
        cv::cvtColor(imp_test::make_photographed_page(5, options).rgb, grey, cv::COLOR_RGB2GRAY);
        std::vector<geometric::LineSegmentRect> found[2];
        for (int wide = 0; wide < 2; ++wide) {
            common::use_wide_paths(wide == 1);
            geometric::LineSegmentGenerator detector;
            detector.scale = scale;
            detector.generate_line_segments(
                geometric::ImageObject<unsigned char>(grey.data, uint32_t(grey.cols), uint32_t(grey.rows)), found[wide]);
        }
        common::use_wide_paths(true);
        ASSERT_GE(found[0].size(), 4u) << width << " " << scale;
        ASSERT_EQ(found[0].size(), found[1].size()) << width << " " << scale;
        for (size_t i = 0; i < found[0].size(); ++i) {
            const auto &a = found[0][i], &b = found[1][i];
            EXPECT_TRUE(a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.width == b.width &&
                        a.log_nfa == b.log_nfa)
                << width << " at " << scale << " wide, segment " << i;
        }
    }
}

} // namespace
