// The corner search on generated photographed pages against the obvious OpenCV approach, the
// straightening warp against OpenCV's warpPerspective, the corrector's pipeline end to end, the
// image-quality ordering and the quadrangles no page can have.
#include "photographed_pages.h"
#include "fuzz/fuzz_records.h"
#include "corners/corner_preprocessing.h"
#include "registration/bounding_edge.h"
#include "registration/projective_registration.h"
#include "image/wide_paths.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr double kTolerance = 0.01; // of the page diagonal

struct Outcome {
    int code = 0;
    double error = 1.0, peer_error = 1.0;
};

Outcome search(const imp_test::PageOptions& options, uint32_t seed)
{
    imp_test::PhotographedPage page = imp_test::make_photographed_page(seed, options);
    ImageCApi record = imp_test::record_of(page.rgb);
    void* engine = create_corner_search_enginee(6);
    ControlPointCorners corners{};
    Outcome o;
    o.code = perform_corner_searching(engine, &record, &corners);
    destroy_corner_search_enginee(engine);
    if (o.code == 1)
        o.error = imp_test::corner_error(imp_test::corners_of(corners), page.corners);
    std::array<cv::Point2f, 4> found;
    if (imp_test::opencv_find_page(page.rgb, found))
        o.peer_error = imp_test::corner_error(found, page.corners);
    return o;
}

// The corner search of mode 6 (the tool's and the program's) on a grey picture: its code.
int search_grey(const cv::Mat& picture, ControlPointCorners& corners)
{
    ImageCApi record{picture.cols, picture.rows, 72, 72, 1, 0, const_cast<unsigned char*>(picture.data)};
    void* engine = create_corner_search_enginee(6);
    corners = ControlPointCorners{};
    const int code = perform_corner_searching(engine, &record, &corners);
    destroy_corner_search_enginee(engine);
    return code;
}

TEST(CornerSearch, PhotographedPagesAgainstTheOpenCvApproach)
{
    imp_test::PageOptions options;
    options.width = 960;
    options.height = 540;
    int ours = 0, peer = 0, pages = 0;
    for (uint32_t seed = 1; seed <= 10; ++seed, ++pages) {
        const Outcome o = search(options, seed);
        std::printf("page %2u  code %2d  error %.4f  opencv %.4f\n", seed, o.code, o.error, o.peer_error);
        ours += o.error <= kTolerance;
        peer += o.peer_error <= kTolerance;
    }
    EXPECT_GE(ours, int(std::ceil(0.95 * pages)));
    EXPECT_GE(ours, peer);
}

TEST(CornerSearch, FullHdAndUltraHdFrames)
{
    for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        imp_test::PageOptions options;
        options.width = w;
        options.height = h;
        const Outcome o = search(options, 7);
        EXPECT_EQ(o.code, 1) << w << "x" << h;
        EXPECT_LE(o.error, kTolerance) << w << "x" << h;
    }
}

TEST(CornerSearch, EveryModeRunsAndBlankFramesHaveNoPage)
{
    imp_test::PageOptions options;
    options.width = 640;
    options.height = 360;
    imp_test::PhotographedPage page = imp_test::make_photographed_page(2, options);
    ImageCApi record = imp_test::record_of(page.rgb);
    cv::Mat blank(360, 640, CV_8UC3, cv::Scalar(90, 90, 90));
    ImageCApi blank_record = imp_test::record_of(blank);
    for (int mode = 0; mode <= 7; ++mode) {
        void* engine = create_corner_search_enginee(mode);
        ASSERT_NE(engine, nullptr);
        ControlPointCorners corners{};
        const int code = perform_corner_searching(engine, &record, &corners);
        EXPECT_TRUE(code == 1 || code < 0) << "mode " << mode;
        if (code == 1) {
            EXPECT_LE(imp_test::corner_error(imp_test::corners_of(corners), page.corners), 0.05) << "mode " << mode;
        }
        EXPECT_NE(perform_corner_searching(engine, &blank_record, &corners), 1) << "mode " << mode;
        destroy_corner_search_enginee(engine);
    }
}

TEST(CornerSearch, RegistrationCornersOfNoNumberAreNoneFound)
{
    // A noisy frame on which the projective registration's sides never meet: its corners have no
    // number, so none is found and the corners stay those of the whole frame.
    static const uint8_t bytes[] = {
        0x02, 0x01, 0xbe, 0xfd, 0x77, 0x00, 0x0a, 0xf0, 0xfa, 0x05, 0x05, 0x2d, 0xfa, 0xfa, 0x3f, 0x70,
        0x64, 0xab, 0x0c, 0xa6, 0x6e, 0x22, 0xbc, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xb9, 0x2c, 0xb8, 0x92, 0xb4, 0x7a, 0xcf, 0x86, 0x47, 0xfa,
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x73, 0x99, 0x08, 0x4e, 0x88, 0x2a, 0xa8, 0x03, 0xf4,
        0xf4, 0x25, 0x4f, 0x84, 0x84, 0xf9, 0x69, 0x52, 0x8e, 0x11, 0x45, 0xfe, 0x89, 0x88, 0x04, 0x38,
        0xfd, 0xf0, 0x94, 0xe4, 0x25, 0x57, 0xfe, 0x42, 0x9b, 0x87, 0x38, 0xcc, 0x0a, 0x24, 0x82, 0x7f,
        0x10, 0x63, 0xee, 0xcd, 0xa5, 0x55,
    };
    const uint8_t* data = bytes;
    size_t size = sizeof bytes;
    imp_fuzz::FuzzRecord r = imp_fuzz::make_record(data, size, 320, 240);
    void* engine = create_corner_search_enginee(6);
    set_corner_detection_within_image(engine);
    ControlPointCorners corners{};
    EXPECT_EQ(perform_corner_searching(engine, &r.record, &corners), -1);
    destroy_corner_search_enginee(engine);
    const int32_t right = r.record.width - 1, bottom = r.record.height - 1;
    const std::array<int32_t, 4> xs = {0, right, right, 0}, ys = {0, 0, bottom, bottom};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(corners.x[i], xs[size_t(i)]) << i;
        EXPECT_EQ(corners.y[i], ys[size_t(i)]) << i;
    }
}

// The corrector finds the page, straightens it, and the result is the flat page.
// A desk of wood grain with no paper on it: no step finds a side of a paper there, and the line
// step, whose segments would all be the grain's, is not tried. It answered an implausible
// quadrilateral of the grain before (and took seventy milliseconds on it); now none is found and
// the caller's corners stay those of the whole frame.
TEST(CornerSearch, GrainWithoutAPaperHasNoCorners)
{
    struct Grain {
        double period, degrees, amplitude, noise;
    };
    for (const Grain& g : {Grain{14, 120, 30, 6}, Grain{20, 10, 35, 5}}) {
        cv::Mat desk(540, 960, CV_8UC3);
        cv::RNG rng(7);
        const double a = g.degrees * M_PI / 180;
        for (int y = 0; y < desk.rows; ++y)
            for (int x = 0; x < desk.cols; ++x) {
                const double wave = std::sin(2 * M_PI * (x * std::cos(a) + y * std::sin(a)) / g.period);
                const double v = 140 + 0.5 * g.amplitude * ((wave > 0) - (wave < 0)) + 0.5 * g.amplitude * wave +
                                 rng.gaussian(g.noise);
                desk.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uint8_t>(0.45 * v), cv::saturate_cast<uint8_t>(0.8 * v),
                                                     cv::saturate_cast<uint8_t>(v));
            }
        ImageCApi record = imp_test::record_of(desk);
        void* engine = create_corner_search_enginee(6);
        ControlPointCorners corners{};
        EXPECT_EQ(perform_corner_searching(engine, &record, &corners), -1) << "period " << g.period;
        destroy_corner_search_enginee(engine);
        const std::array<int32_t, 4> xs = {0, desk.cols - 1, desk.cols - 1, 0}, ys = {0, 0, desk.rows - 1, desk.rows - 1};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(corners.x[i], xs[size_t(i)]) << "period " << g.period << " corner " << i;
            EXPECT_EQ(corners.y[i], ys[size_t(i)]) << "period " << g.period << " corner " << i;
        }
    }
}

TEST(Corrector, StraightensAPhotographedPage)
{
    imp_test::PageOptions options;
    options.width = 960;
    options.height = 540;
    imp_test::PhotographedPage page = imp_test::make_photographed_page(4, options);
    ImageCApi record = imp_test::record_of(page.rgb);
    void* corrector = corrector_create();
    const int code = run_projective_correction(corrector, &record);
    EXPECT_TRUE(code == 1 || code == 2) << code;
    ControlPointCorners corners{};
    obtain_four_corners(corrector, &corners);
    EXPECT_LE(imp_test::corner_error(imp_test::corners_of(corners), page.corners), kTolerance);
    int w = 0, h = 0;
    obtain_corrected_img_dimension(corrector, &w, &h);
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);
    EXPECT_NEAR(double(h) / w, std::sqrt(2.0), 0.2);
    cv::Mat straight(h, w, CV_8UC3, cv::Scalar(1, 2, 3));
    ImageCApi out = imp_test::record_of(straight);
    obtain_corrected_image(corrector, &out);
    destroy_corrector(corrector);
    // The straightened page is paper: light, apart from the text.
    cv::Mat grey;
    cv::cvtColor(straight, grey, cv::COLOR_RGB2GRAY);
    EXPECT_GT(cv::mean(grey)[0], 150.0);
}

// The straightening warp maps the output rectangle onto the four corners as OpenCV's
// warpPerspective does with bilinear sampling.
TEST(Warp, MatchesOpenCvWarpPerspective)
{
    imp_test::PageOptions options;
    options.width = 960;
    options.height = 540;
    imp_test::PhotographedPage page = imp_test::make_photographed_page(5, options);
    ControlPointCorners corners{};
    for (int i = 0; i < 4; ++i) {
        corners.x[i] = int(std::lround(page.corners[size_t(i)].x));
        corners.y[i] = int(std::lround(page.corners[size_t(i)].y));
    }
    int w = 0, h = 0;
    ASSERT_EQ(obtain_output_image_dimension(&corners, &w, &h), 0);
    const std::array<cv::Point2f, 4> from = imp_test::corners_of(corners);
    const std::array<cv::Point2f, 4> to = {cv::Point2f(0, 0), cv::Point2f(float(w), 0), cv::Point2f(float(w), float(h)),
                                           cv::Point2f(0, float(h))};
    const cv::Mat m = cv::getPerspectiveTransform(from.data(), to.data());
    cv::Mat grey;
    cv::cvtColor(page.rgb, grey, cv::COLOR_RGB2GRAY);
    for (cv::Mat* input : {&page.rgb, &grey}) {
        cv::Mat ours(h, w, input->type(), cv::Scalar::all(0)), theirs;
        ImageCApi in = imp_test::record_of(*input), out = imp_test::record_of(ours);
        ASSERT_EQ(perform_projective_correction(&corners, &in, &out), 0);
        cv::warpPerspective(*input, theirs, m, cv::Size(w, h), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        cv::Mat difference;
        cv::absdiff(ours, theirs, difference);
        const cv::Rect inner(2, 2, w - 4, h - 4);
        double largest = 0;
        cv::minMaxLoc(difference(inner).reshape(1), nullptr, &largest);
        const double mean = cv::mean(difference(inner).reshape(1))[0];
        std::printf("%d band(s) %dx%d: mean difference %.3f, largest %.0f\n", input->channels(), w, h, mean, largest);
        EXPECT_LE(mean, 1.0);
        EXPECT_LE(largest, 24.0);
    }
}

// The warp's 256-bit path and its plain path give the same bytes, in colour and in grey, over
// the picture's inside, its rim and (corners beyond the picture) the filling colour.
TEST(Warp, WideAndPlainPathsGiveTheSameBytes)
{
    imp_test::PageOptions options;
    options.width = 640;
    options.height = 480;
    imp_test::PhotographedPage page = imp_test::make_photographed_page(7, options);
    cv::Mat grey;
    cv::cvtColor(page.rgb, grey, cv::COLOR_RGB2GRAY);
    const ControlPointCorners inside{{101, 540, 560, 80}, {40, 62, 430, 410}};
    const ControlPointCorners beyond{{-40, 700, 620, 10}, {-25, 20, 520, 470}};
    for (const ControlPointCorners& corners : {inside, beyond})
        for (cv::Mat* input : {&page.rgb, &grey}) {
            int w = 0, h = 0;
            ASSERT_EQ(obtain_output_image_dimension(&corners, &w, &h), 0);
            std::array<cv::Mat, 2> out;
            for (int wide = 0; wide < 2; ++wide) {
                common::use_wide_paths(wide == 1);
                out[size_t(wide)] = cv::Mat(h, w, input->type(), cv::Scalar::all(0));
                ImageCApi in = imp_test::record_of(*input), straight = imp_test::record_of(out[size_t(wide)]);
                ASSERT_EQ(perform_projective_correction(&corners, &in, &straight), 0);
            }
            common::use_wide_paths(true);
            EXPECT_EQ(cv::norm(out[0], out[1], cv::NORM_INF), 0.0)
                << input->channels() << " band(s), corner x " << corners.x[0];
        }
}

TEST(QualityEvaluator, SharperPagesRateHigher)
{
    cv::Mat page = imp_test::render_printed_page(700, 500, 200, 10.0,
                                                 "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", 9);
    ASSERT_FALSE(page.empty());
    void* evaluator = create_image_quality_evaluator();
    double previous = std::numeric_limits<double>::max();
    for (double sigma : {0.0, 1.2, 1.8, 3.0}) {
        cv::Mat blurred = page.clone();
        if (sigma > 0)
            cv::GaussianBlur(page, blurred, cv::Size(0, 0), sigma);
        ImageCApi record = imp_test::record_of(blurred);
        const double rating = evaluate_image_quality(evaluator, &record);
        std::printf("blur %.1f: rating %.3f\n", sigma, rating);
        EXPECT_GE(rating, 0.0);
        EXPECT_LE(rating, 1.0);
        // Ratings fall with blur until they reach 0.
        EXPECT_TRUE(rating < previous || rating == 0.0) << "blur " << sigma << ": " << rating;
        if (sigma == 0.0) {
            EXPECT_GT(rating, 0.5);
        }
        previous = rating;
    }
    EXPECT_EQ(previous, 0.0);
    destroy_image_quality_evaluator(evaluator);
}

std::vector<geometric::Geocoordinate<float>> quad(std::initializer_list<std::pair<float, float>> points)
{
    std::vector<geometric::Geocoordinate<float>> c;
    for (const auto& [x, y] : points)
        c.push_back({x, y});
    return c;
}

TEST(Quadrangle, ShapesNoPageCanHaveAreDegenerate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<geometric::Geocoordinate<float>> corners;
        bool degenerate;
    };
    const std::vector<Case> cases = {
        {"page", quad({{100, 50}, {500, 60}, {520, 400}, {90, 390}}), false},
        {"strong keystone", quad({{250, 50}, {350, 50}, {600, 400}, {0, 400}}), false},
        {"corner slightly outside", quad({{-30, -10}, {630, 0}, {640, 470}, {0, 480}}), false},
        {"three corners on a line", quad({{0, 0}, {100, 100}, {200, 200}, {0, 300}}), true},
        {"one point", quad({{5, 5}, {5, 5}, {5, 5}, {5, 5}}), true},
        {"not a number", quad({{0, 0}, {nan, 0}, {100, 100}, {0, 100}}), true},
        {"corner far outside", quad({{0, 0}, {100, 0}, {100, 100}, {-900, 100}}), true},
        {"sliver", quad({{626, 455}, {1078, 390}, {1080, 391}, {628, 457}}), true},
        {"three corners", quad({{0, 0}, {100, 0}, {100, 100}}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometric::is_degenerate_quadrangle(c.corners, 640, 480), c.degenerate) << c.name;
}

} // namespace

namespace {

// A grey paper quadrilateral (200) on a darker ground (60) with noise, drawn by OpenCV.
// The picture with Gaussian sensor noise of the given deviation added, saturated.
cv::Mat with_noise(const cv::Mat& picture, double sigma)
{
    cv::Mat noise(picture.size(), CV_8UC1);
    cv::randn(noise, cv::Scalar(0), cv::Scalar(sigma));
    cv::Mat noisy;
    cv::add(picture, noise, noisy, cv::noArray(), CV_8U);
    return noisy;
}

cv::Mat paper_on_ground(const std::array<cv::Point2f, 4>& quad, int width, int height)
{
    cv::Mat picture(height, width, CV_8UC1, cv::Scalar(60));
    std::array<cv::Point, 4> points;
    // Eight sub-pixel bits: the paper's edge lies where the quadrilateral says.
    for (size_t k = 0; k < 4; ++k)
        points[k] = cv::Point(int(std::lround(quad[k].x * 256)), int(std::lround(quad[k].y * 256)));
    cv::fillConvexPoly(picture, points.data(), 4, cv::Scalar(200), cv::LINE_AA, 8);
    return with_noise(picture, 4);
}

} // namespace

// Corners a reduced search put a few pixels off come back onto the paper's sides at full size;
// a side with no clear step across it (the paper as dark as the ground) keeps its corners, and a
// corner further than the reach from the sides' meeting is not moved there.
TEST(CornerRefinement, CornersComeBackOntoThePapersSides)
{
    const std::array<cv::Point2f, 4> paper = {cv::Point2f(210.3f, 95.6f), cv::Point2f(1010.8f, 60.2f),
                                              cv::Point2f(1080.4f, 650.7f), cv::Point2f(180.9f, 610.1f)};
    struct Case {
        const char* what;
        std::array<cv::Point2f, 4> offset;
        float reach;
        double within; // pixels from the paper's corners (the anti-aliased drawing's edge is itself
                       // a fraction of a pixel out)
    };
    const Case cases[] = {
        {"a reduced pixel off", {cv::Point2f(2, -1), cv::Point2f(-2, 1), cv::Point2f(1, 2), cv::Point2f(-1, -2)}, 8, 1.2},
        {"four pixels off", {cv::Point2f(4, 3), cv::Point2f(-3, 4), cv::Point2f(-4, -3), cv::Point2f(3, -4)}, 8, 1.2},
        {"beyond the reach", {cv::Point2f(12, 0), cv::Point2f(0, 12), cv::Point2f(-12, 0), cv::Point2f(0, -12)}, 4,
         12.0},
    };
    const cv::Mat picture = paper_on_ground(paper, 1280, 720);
    common::BasicImage grey(picture.data, {picture.cols, picture.rows}, common::IMAGE_TYPE_GREY, 300, 300);
    for (const Case& c : cases) {
        geometric_test::Corners corners;
        for (size_t k = 0; k < 4; ++k)
            corners.push_back({paper[k].x + c.offset[k].x, paper[k].y + c.offset[k].y});
        const geometric_test::Corners before = corners;
        geometric_test::refine_corners_at_full_size(grey, corners, c.reach);
        for (size_t k = 0; k < 4; ++k) {
            const double error = std::hypot(corners[k].x - paper[k].x, corners[k].y - paper[k].y);
            EXPECT_LE(error, c.within) << c.what << ", corner " << k;
            if (c.within > c.reach) {
                EXPECT_EQ(corners[k].x, before[k].x) << c.what << ", corner " << k << " moved";
            }
        }
    }
    // Set outward, each corner moves away from the middle by about the outward distance over the
    // sine of its half angle (the corners here are near right angles).
    {
        geometric_test::Corners exact, out;
        for (size_t k = 0; k < 4; ++k)
            exact.push_back({paper[k].x + 2, paper[k].y - 1});
        out = exact;
        geometric_test::refine_corners_at_full_size(grey, exact, 8);
        geometric_test::refine_corners_at_full_size(grey, out, 8, 1.5f);
        double mx = 0, my = 0;
        for (const auto& p : paper)
            mx += p.x / 4.0, my += p.y / 4.0;
        for (size_t k = 0; k < 4; ++k) {
            const double moved = std::hypot(out[k].x - mx, out[k].y - my) - std::hypot(exact[k].x - mx, exact[k].y - my);
            EXPECT_GT(moved, 1.5) << "corner " << k;
            EXPECT_LT(moved, 3.0) << "corner " << k;
        }
    }
    // No step anywhere: every corner stays.
    const cv::Mat flat(720, 1280, CV_8UC1, cv::Scalar(128));
    common::BasicImage plain(flat.data, {flat.cols, flat.rows}, common::IMAGE_TYPE_GREY, 300, 300);
    geometric_test::Corners corners;
    for (const auto& p : paper)
        corners.push_back({p.x + 3, p.y + 3});
    const geometric_test::Corners before = corners;
    geometric_test::refine_corners_at_full_size(plain, corners, 8);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_TRUE(corners[k].x == before[k].x && corners[k].y == before[k].y) << "corner " << k;
}

namespace {

// The corners refined as the search refines a photo's (reach 8 % of the picture's geometric mean
// side) each within 2.5 pixels of the paper's.
void expect_corners_refined_onto(const cv::Mat& picture, geometric_test::Corners corners,
                                 const std::array<cv::Point2f, 4>& paper, const char* what)
{
    common::BasicImage grey(picture.data, {picture.cols, picture.rows}, common::IMAGE_TYPE_GREY, 300, 300);
    geometric_test::refine_corners_near_them(grey, corners, 0.08f * std::sqrt(float(picture.cols) * float(picture.rows)));
    for (size_t k = 0; k < 4; ++k)
        EXPECT_LE(std::hypot(corners[k].x - paper[k].x, corners[k].y - paper[k].y), 2.5)
            << what << ", corner " << k << " at " << corners[k].x << " " << corners[k].y;
}

} // namespace

// A corner a few steps from the picture's border: the edge followed along a side toward it runs
// past the paper's end and out of the picture, where the border row repeats. Whatever that row
// holds (a cable's bright end lined up with the side), the corner is where the sides end, not
// left where the search's straight sides met (a curled receipt's end flares beyond them).
TEST(CornerRefinement, ACornerNearThePicturesBorderIsWhereItsEdgesEnd)
{
    const std::array<cv::Point2f, 4> paper = {cv::Point2f(215.2f, 64.4f), cv::Point2f(812.3f, 49.1f),
                                              cv::Point2f(845.6f, 1864.2f), cv::Point2f(270.4f, 1876.3f)};
    // The search's corners: the bottom left one on the bottom side, inside the flared end.
    const std::array<cv::Point2f, 4> searched = {cv::Point2f(216.0f, 65.0f), cv::Point2f(811.0f, 50.0f),
                                                 cv::Point2f(844.0f, 1862.0f), cv::Point2f(297.0f, 1868.0f)};
    struct Case {
        const char* what;
        int bright_rows; // of a bright patch at the bottom border, from the left side's line on
    };
    const Case cases[] = {{"plain desk below", 0}, {"a bright cable's end in the border rows", 2},
                          {"a bright patch in the last six rows", 6}};
    constexpr int kWidth = 1080, kHeight = 1920;
    for (const Case& c : cases) {
        cv::Mat picture = paper_on_ground(paper, kWidth, kHeight);
        if (c.bright_rows > 0) {
            // The left side's line carried on to the bottom border.
            const double t = (double(kHeight - 1) - paper[3].y) / (paper[3].y - paper[0].y);
            const int x = int(std::lround(paper[3].x + t * (paper[3].x - paper[0].x)));
            picture(cv::Rect(x, kHeight - c.bright_rows, 60, c.bright_rows)).setTo(cv::Scalar(200));
        }
        geometric_test::Corners corners;
        for (const auto& p : searched)
            corners.push_back({p.x, p.y});
        expect_corners_refined_onto(picture, corners, paper, c.what);
    }
}

// Where the search's straight sides put the corners inside a receipt's ends, each corner comes to
// where the paper's edges run: also on a desk of nearly the paper's grey, where the blurred edge
// steps by a few grey levels a pixel, and where a finger holding the receipt down lies across the
// middle of a side, where the edge is first looked for.
TEST(CornerRefinement, CornersOfAFaintOrHeldReceiptComeToItsEdges)
{
    const std::array<cv::Point2f, 4> paper = {cv::Point2f(300.4f, 180.2f), cv::Point2f(760.6f, 200.7f),
                                              cv::Point2f(730.3f, 1650.5f), cv::Point2f(270.8f, 1620.4f)};
    struct Case {
        const char* what;
        int desk;     // grey level; the paper's is 200
        double blur;  // the lens's, sigma in pixels
        bool finger;  // across the middle of the right side
    };
    const Case cases[] = {{"a dark desk", 60, 0.8, false},
                          {"a desk 25 levels under the paper, blurred", 175, 1.5, false},
                          {"a finger across a side's middle", 60, 0.8, true},
                          {"a finger on a faint receipt", 175, 1.5, true}};
    constexpr int kWidth = 1080, kHeight = 1920;
    cv::Point2f middle(0, 0);
    for (const auto& p : paper)
        middle += 0.25f * p;
    for (const Case& c : cases) {
        cv::Mat picture(kHeight, kWidth, CV_8UC1, cv::Scalar(c.desk));
        std::array<cv::Point, 4> points;
        for (size_t k = 0; k < 4; ++k)
            points[k] = cv::Point(int(std::lround(paper[k].x * 256)), int(std::lround(paper[k].y * 256)));
        cv::fillConvexPoly(picture, points.data(), 4, cv::Scalar(200), cv::LINE_AA, 8);
        if (c.finger) {
            const cv::Point2f side_middle = 0.5f * (paper[1] + paper[2]);
            // Two fingers side by side, their tips a little inside the paper.
            cv::line(picture, cv::Point(side_middle - cv::Point2f(12, 0)), cv::Point(side_middle + cv::Point2f(320, 40)),
                     cv::Scalar(150), 64);
        }
        cv::GaussianBlur(picture, picture, {0, 0}, c.blur);
        picture = with_noise(picture, 1.5);
        // The search's corners, a hundredth of the diagonal inside the paper.
        geometric_test::Corners corners;
        for (const auto& p : paper) {
            const cv::Point2f in = middle - p;
            corners.push_back({p.x + 22.0f * in.x / float(cv::norm(in)), p.y + 22.0f * in.y / float(cv::norm(in))});
        }
        expect_corners_refined_onto(picture, corners, paper, c.what);
    }
}

// How much of a quadrilateral's weakest side lies on the paper's edge: all of it for the paper's
// own outline, little for one with a side moved onto the paper's inside or out onto the ground,
// and a side along the picture's border (the paper running off the photo) counts as held.
TEST(CornerSearch, WeakestSideOnEdgesTellsASideOffThePaper)
{
    const std::array<cv::Point2f, 4> paper = {cv::Point2f(210.3f, 95.6f), cv::Point2f(1010.8f, 60.2f),
                                              cv::Point2f(1080.4f, 650.7f), cv::Point2f(180.9f, 610.1f)};
    const cv::Mat picture = paper_on_ground(paper, 1280, 720);
    common::BasicImage grey(picture.data, {picture.cols, picture.rows}, common::IMAGE_TYPE_GREY, 300, 300);
    const std::array<cv::Point2f, 4> off_frame = {cv::Point2f(-150.f, 95.6f), cv::Point2f(1010.8f, 60.2f),
                                                  cv::Point2f(1080.4f, 650.7f), cv::Point2f(-150.f, 610.1f)};
    const cv::Mat running_off = paper_on_ground(off_frame, 1280, 720);
    common::BasicImage grey_off(running_off.data, {running_off.cols, running_off.rows}, common::IMAGE_TYPE_GREY,
                                300, 300);
    struct Case {
        const char* what;
        const common::BasicImage* picture;
        std::array<cv::Point2f, 4> quad;
        double least, most;
    };
    const Case cases[] = {
        {"the paper's outline", &grey, paper, 0.9, 1.0},
        {"the right side 30 pixels inside", &grey,
         {paper[0], cv::Point2f(980.8f, 60.2f), cv::Point2f(1050.4f, 650.7f), paper[3]}, 0.0, 0.3},
        {"the top side 40 pixels out on the ground", &grey,
         {cv::Point2f(210.3f, 55.6f), cv::Point2f(1010.8f, 20.2f), paper[2], paper[3]}, 0.0, 0.3},
        {"the left side along the picture's border", &grey_off,
         {cv::Point2f(0, 88.4f), paper[1], paper[2], cv::Point2f(0, 617.4f)}, 0.9, 1.0},
    };
    for (const Case& c : cases) {
        geometric_test::Corners corners;
        for (const cv::Point2f& p : c.quad)
            corners.push_back({p.x, p.y});
        const double held = geometric_test::weakest_side_on_edges(*c.picture, corners);
        EXPECT_GE(held, c.least) << c.what;
        EXPECT_LE(held, c.most) << c.what;
    }
}

// The outline step finds a receipt whose inside a soft crease shades across (strong edges only:
// the crease does not cut it in two) beside a dark laptop's corner running off the frame, and
// nothing on a blank ground.
TEST(CornerSearch, OutlineStepFindsACreasedReceiptBesideALaptop)
{
    const std::array<cv::Point2f, 4> strip = {cv::Point2f(300.4f, 120.2f), cv::Point2f(520.7f, 131.5f),
                                              cv::Point2f(490.3f, 470.9f), cv::Point2f(270.1f, 455.6f)};
    cv::Mat picture = paper_on_ground(strip, 960, 540);
    // A crease: a soft darker band across the strip's middle.
    cv::Mat crease(picture.size(), CV_8UC1, cv::Scalar(0));
    cv::line(crease, {250, 300}, {540, 310}, cv::Scalar(45), 14, cv::LINE_AA);
    cv::GaussianBlur(crease, crease, {0, 0}, 5);
    cv::Mat inside(picture.size(), CV_8UC1, cv::Scalar(0));
    std::array<cv::Point, 4> points;
    for (size_t k = 0; k < 4; ++k)
        points[k] = cv::Point(int(strip[k].x), int(strip[k].y));
    cv::fillConvexPoly(inside, points.data(), 4, cv::Scalar(255));
    cv::subtract(picture, crease, picture, inside);
    // Print on it, and the laptop's dark corner at the right.
    for (int row = 0; row < 9; ++row)
        cv::rectangle(picture, cv::Rect(320, 160 + 30 * row, 120 + 7 * (row % 3), 8), cv::Scalar(40), cv::FILLED);
    const std::array<cv::Point, 4> laptop = {cv::Point(700, 60), cv::Point(960, 40), cv::Point(960, 540),
                                             cv::Point(760, 540)};
    cv::fillConvexPoly(picture, laptop.data(), 4, cv::Scalar(30));
    common::BasicImage grey(picture.data, {picture.cols, picture.rows}, common::IMAGE_TYPE_GREY, 300, 300);
    geometric_test::Corners corners;
    ASSERT_EQ(geometric_test::OperationalBoundingEdgeRegistration::implement_outline(grey, corners), 1);
    ASSERT_EQ(corners.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        double nearest = 1e9;
        for (const cv::Point2f& p : strip)
            nearest = std::min(nearest, double(std::hypot(corners[k].x - p.x, corners[k].y - p.y)));
        EXPECT_LE(nearest, 4.0) << "corner " << k;
    }
    const cv::Mat blank = paper_on_ground({cv::Point2f(-5, -5), cv::Point2f(-4, -5), cv::Point2f(-4, -4),
                                           cv::Point2f(-5, -4)},
                                          960, 540);
    common::BasicImage empty(blank.data, {blank.cols, blank.rows}, common::IMAGE_TYPE_GREY, 300, 300);
    geometric_test::Corners none;
    EXPECT_EQ(geometric_test::OperationalBoundingEdgeRegistration::implement_outline(empty, none), -1);
}

// A thin cable as white as the paper, touching its side and running off the frame, joins the
// paper's inside to the desk: the outline step still finds the paper (its edges thickened cut the
// cable off), whichever side the cable touches.
TEST(CornerSearch, OutlineStepFindsAPaperACableOfItsWhiteTouches)
{
    const std::array<cv::Point2f, 4> paper = {cv::Point2f(300.4f, 120.2f), cv::Point2f(620.7f, 131.5f),
                                              cv::Point2f(590.3f, 470.9f), cv::Point2f(270.1f, 455.6f)};
    struct Case {
        const char* what;
        cv::Point from, to;
    };
    const Case cases[] = {
        {"from the top side up", {460, 126}, {420, 0}},
        {"from the right side out", {605, 300}, {959, 260}},
        {"from the bottom side down", {430, 463}, {520, 539}},
    };
    for (const Case& c : cases) {
        cv::Mat picture = paper_on_ground(paper, 960, 540);
        cv::line(picture, c.from, c.to, cv::Scalar(200), 4, cv::LINE_8);
        for (int row = 0; row < 9; ++row)
            cv::rectangle(picture, cv::Rect(340, 170 + 30 * row, 160 + 9 * (row % 3), 8), cv::Scalar(40), cv::FILLED);
        common::BasicImage grey(picture.data, {picture.cols, picture.rows}, common::IMAGE_TYPE_GREY, 300, 300);
        geometric_test::Corners corners;
        ASSERT_EQ(geometric_test::OperationalBoundingEdgeRegistration::implement_outline(grey, corners), 1) << c.what;
        ASSERT_EQ(corners.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            double nearest = 1e9;
            for (const cv::Point2f& p : paper)
                nearest = std::min(nearest, double(std::hypot(corners[k].x - p.x, corners[k].y - p.y)));
            EXPECT_LE(nearest, 5.0) << c.what << ", corner " << k;
        }
    }
}

namespace {

// A receipt with its print on a desk of the grey `desk` (a cutting mat's grid of grey `lines`
// when they differ), its sides bowed outward by `bow` pixels at their middles as a curled
// receipt's are, in a 1920 x 1080 frame.
cv::Mat bowed_receipt_on_a_desk(const std::array<cv::Point2f, 4>& strip, int desk, int lines, float bow, bool print)
{
    constexpr int kWidth = 1920, kHeight = 1080, kPitch = 46, kSteps = 24;
    cv::Mat picture(kHeight, kWidth, CV_8UC1, cv::Scalar(desk));
    if (lines != desk) {
        for (int x = 13; x < kWidth; x += kPitch)
            cv::line(picture, {x, 0}, {x + 140, kHeight - 1}, cv::Scalar(lines), 3, cv::LINE_AA);
        for (int y = 7; y < kHeight; y += kPitch)
            cv::line(picture, {0, y}, {kWidth - 1, y - 120}, cv::Scalar(lines), 3, cv::LINE_AA);
    }
    cv::Point2f middle(0, 0);
    for (const cv::Point2f& p : strip)
        middle += 0.25f * p;
    std::vector<cv::Point> outline;
    for (size_t s = 0; s < 4; ++s) {
        const cv::Point2f p = strip[s], q = strip[(s + 1) % 4], along = q - p;
        cv::Point2f out(along.y, -along.x);
        out *= 1.0f / float(cv::norm(out));
        if (out.dot(p - middle) < 0)
            out = -out;
        for (int k = 0; k < kSteps; ++k) {
            const float t = float(k) / kSteps;
            const cv::Point2f v = p + t * along + 4.0f * t * (1 - t) * bow * out;
            outline.push_back(cv::Point(int(std::lround(v.x * 256)), int(std::lround(v.y * 256))));
        }
    }
    cv::fillPoly(picture, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(214), cv::LINE_AA, 8);
    if (print) {
        static const char* const kItems[] = {"COFFEE 2.40", "BREAD 1.95", "MILK 1L 0.89", "SOAP 3.10", "TOTAL 8.34"};
        for (int row = 0; row < 16; ++row) {
            const float t = (row + 1.5f) / 18.0f;
            const cv::Point2f left = strip[0] + t * (strip[3] - strip[0]), right = strip[1] + t * (strip[2] - strip[1]);
            const cv::Point2f at = left + 0.12f * (right - left);
            cv::putText(picture, kItems[row % 5], cv::Point(int(at.x), int(at.y)), cv::FONT_HERSHEY_SIMPLEX, 0.9,
                        cv::Scalar(50), 2, cv::LINE_AA);
        }
    }
    cv::GaussianBlur(picture, picture, {0, 0}, 1.2);
    return with_noise(picture, 3);
}

} // namespace

// Where the other steps find no quadrilateral on edges (a curled receipt's bowed sides, a mat's
// grid beside them), the outline closed all round the printed receipt is the answer; the share of
// its quadrilateral a region fills tells a printed paper from a blank patch.
TEST(CornerSearch, ClosedOutlineOfAPrintedReceiptOnAGridMat)
{
    const std::array<cv::Point2f, 4> strip = {cv::Point2f(802.4f, 180.2f), cv::Point2f(1101.7f, 201.5f),
                                              cv::Point2f(1060.3f, 930.9f), cv::Point2f(760.1f, 905.6f)};
    struct Case {
        const char* what;
        int desk, lines;
        float bow;
    };
    const Case cases[] = {
        {"bowed 6 on a dark desk", 80, 80, 6},
        {"bowed 10 on a dark desk", 80, 80, 10},
        {"bowed 6 on a dark mat", 80, 170, 6},
        {"bowed 10 on a dark mat", 80, 170, 10},
        {"bowed 6 on a grey mat", 150, 110, 6},
        {"bowed 10 on a grey mat", 150, 110, 10},
    };
    for (const Case& c : cases) {
        const cv::Mat picture = bowed_receipt_on_a_desk(strip, c.desk, c.lines, c.bow, true);
        ImageCApi record{picture.cols, picture.rows, 72, 72, 1, 0, picture.data};
        void* engine = create_corner_search_enginee(6);
        ControlPointCorners corners{};
        EXPECT_EQ(perform_corner_searching(engine, &record, &corners), 1) << c.what;
        destroy_corner_search_enginee(engine);
        // Within a hundredth of the frame's diagonal, as a photo's corners are judged.
        const std::array<cv::Point2f, 4> found = imp_test::corners_of(corners);
        const double diagonal = std::hypot(double(picture.cols), double(picture.rows));
        const double own = std::max(cv::norm(strip[0] - strip[2]), cv::norm(strip[1] - strip[3]));
        EXPECT_LE(imp_test::corner_error(found, strip) * own, kTolerance * diagonal)
            << c.what;
    }
    struct Fill {
        const char* what;
        bool print;
        double least, most;
    };
    const Fill fills[] = {{"the printed receipt", true, 0.5, 0.94}, {"a blank paper", false, 0.95, 1.1}};
    for (const Fill& f : fills) {
        const cv::Mat picture = bowed_receipt_on_a_desk(strip, 80, 80, 0, f.print);
        cv::Mat working;
        cv::resize(picture, working, {960, 540}, 0, 0, cv::INTER_AREA);
        common::BasicImage grey(working.data, {working.cols, working.rows}, common::IMAGE_TYPE_GREY, 300, 300);
        geometric_test::Corners corners;
        double filled = 0;
        ASSERT_EQ(geometric_test::OperationalBoundingEdgeRegistration::implement_outline(grey, corners, &filled), 1)
            << f.what;
        EXPECT_GE(filled, f.least) << f.what;
        EXPECT_LE(filled, f.most) << f.what;
    }
}

// A small receipt far from the camera whose print runs out to its sides (the edges of the print
// and of the paper's side one): its inside region's outline is bitten by the print, and the
// outline step takes the region's convex hull, the paper's four corners.
TEST(CornerSearch, OutlineStepFindsAFarReceiptWhosePrintTouchesItsSides)
{
    const std::array<cv::Point2f, 4> strip = {cv::Point2f(400.4f, 200.2f), cv::Point2f(500.7f, 206.5f),
                                              cv::Point2f(488.3f, 420.9f), cv::Point2f(388.1f, 414.6f)};
    cv::Mat picture = paper_on_ground(strip, 960, 540);
    // Lines of print, some from the left side, some out to the right side.
    for (int row = 0; row < 12; ++row) {
        const float t = (row + 1.0f) / 13.0f;
        const cv::Point2f left = strip[0] + t * (strip[3] - strip[0]), right = strip[1] + t * (strip[2] - strip[1]);
        const float from = row % 3 == 0 ? 0.0f : 0.2f, to = row % 3 == 1 ? 1.0f : 0.75f;
        cv::line(picture, left + from * (right - left), left + to * (right - left), cv::Scalar(40), 4, cv::LINE_8);
    }
    common::BasicImage grey(picture.data, {picture.cols, picture.rows}, common::IMAGE_TYPE_GREY, 300, 300);
    geometric_test::Corners corners;
    double filled = 1;
    ASSERT_EQ(geometric_test::OperationalBoundingEdgeRegistration::implement_outline(grey, corners, &filled), 1);
    ASSERT_EQ(corners.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        double nearest = 1e9;
        for (const cv::Point2f& p : strip)
            nearest = std::min(nearest, double(std::hypot(corners[k].x - p.x, corners[k].y - p.y)));
        EXPECT_LE(nearest, 5.0) << "corner " << k;
    }
    EXPECT_LT(filled, 0.95);
}

namespace {

// The picture with a sensor's noise of its own seed: the same picture whichever test ran before.
cv::Mat with_sensor_noise(const cv::Mat& picture, uint64_t seed)
{
    cv::Mat noise(picture.size(), CV_16SC1);
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0, 3);
    cv::Mat noisy;
    cv::add(picture, noise, noisy, cv::noArray(), CV_8U);
    return noisy;
}

// A printed page photographed so close that it runs off the frame's top, right and bottom: lines
// of words in a serif face of the given scale, stroke and ink, `pitch` pixels apart and turned a
// little, the desk showing at the left, in a 1080 x 1920 frame.
cv::Mat page_running_off_the_frame(double letters, double pitch, int stroke, int ink, double degrees)
{
    constexpr int kWidth = 1080, kHeight = 1920;
    static const char* const kWords[] = {"each", "FILE", "to", "the", "current", "time.", "A", "argument",
                                         "that", "does", "not", "exist", "is", "created", "empty,", "unless",
                                         "string", "of", "handled", "specially", "and", "causes", "touch"};
    cv::Mat page(2 * kHeight, 2 * kWidth, CV_8UC1, cv::Scalar(208));
    uint32_t word = 7;
    for (double y = 60; y < page.rows; y += pitch) {
        for (int x = 40; x < page.cols - 40;) {
            const char* w = kWords[word % (sizeof kWords / sizeof *kWords)];
            word = word * 1103515245u + 12345u;
            int base = 0;
            const cv::Size size = cv::getTextSize(w, cv::FONT_HERSHEY_COMPLEX, letters, stroke, &base);
            cv::putText(page, w, cv::Point(x, int(y)), cv::FONT_HERSHEY_COMPLEX, letters, cv::Scalar(ink), stroke, cv::LINE_AA);
            x += size.width + int(0.5 * size.height);
        }
    }
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(float(kWidth), float(kHeight)), degrees, 1.0);
    cv::Mat turned;
    cv::warpAffine(page, turned, turn, page.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::Mat picture = turned(cv::Rect(kWidth / 2, kHeight / 2, kWidth, kHeight)).clone();
    // The desk at the left, beyond the paper's one side in the frame.
    const std::array<cv::Point, 4> desk = {cv::Point(0, 0), cv::Point(70, 0), cv::Point(40, kHeight),
                                           cv::Point(0, kHeight)};
    cv::fillConvexPoly(picture, desk.data(), 4, cv::Scalar(90), cv::LINE_AA);
    cv::GaussianBlur(picture, picture, {0, 0}, 1.0);
    return with_sensor_noise(picture, uint64_t(1000 * letters + pitch));
}

} // namespace

// The page fills the frame and runs off it: the paper's inside reaches the border, and the gaps
// between its words and lines, closed into regions by their letters' edges, are no paper of their
// own. The search finds no page (the photograph is then read whole) or the page's part in the frame,
// never a scrap of print.
TEST(CornerSearch, GapsBetweenTheLinesOfAPageRunningOffTheFrameAreNoPaper)
{
    struct Case {
        const char* what;
        double letters, pitch;
        int stroke, ink;
        double degrees;
    };
    const Case cases[] = {
        {"small thin print, dark", 0.6, 23.4, 1, 60, -5},
        {"small thin print, grey, turned the other way", 0.6, 23.4, 1, 100, 3},
        {"smaller bold print", 0.5, 19.5, 2, 100, -5},
        {"larger bold print", 0.8, 31.2, 2, 60, -5},
    };
    for (const Case& c : cases) {
        const cv::Mat picture = page_running_off_the_frame(c.letters, c.pitch, c.stroke, c.ink, c.degrees);
        ControlPointCorners corners{};
        if (search_grey(picture, corners) != 1)
            continue;
        double area = 0;
        for (int k = 0; k < 4; ++k)
            area += 0.5 * (double(corners.x[k]) * corners.y[(k + 1) % 4] - double(corners.x[(k + 1) % 4]) * corners.y[k]);
        EXPECT_GE(std::fabs(area), 0.25 * picture.cols * picture.rows)
            << c.what << ": corners (" << corners.x[0] << "," << corners.y[0] << ") (" << corners.x[1] << ","
            << corners.y[1] << ") (" << corners.x[2] << "," << corners.y[2] << ") (" << corners.x[3] << ","
            << corners.y[3] << ")";
    }
}


namespace {

// A printed page photographed close, running off the frame's top: its left, right and bottom
// sides on a desk of the given grey, lines of words `pitch` pixels apart in paragraphs, the page
// turned a little, in a 1080 x 1920 frame.
cv::Mat page_running_off_the_top(int desk, double letters, double pitch, double degrees, int paragraph, int far_desk = -1, double top_at = -200, double curl = 0)
{
    constexpr int kWidth = 1080, kHeight = 1920;
    static const char* const kWords[] = {"Print", "group", "memberships", "for", "each", "USERNAME", "or,", "if",
                                         "no", "is", "specified,", "the", "current", "process", "(which", "may",
                                         "differ", "groups", "database", "has", "changed).", "As", "a", "special"};
    cv::Mat picture(kHeight, kWidth, CV_8UC1, cv::Scalar(desk));
    if (far_desk >= 0)
        for (int y = 0; y < kHeight; ++y)
            picture.row(y).setTo(cv::Scalar(far_desk + (desk - far_desk) * double(y) / kHeight));
    const cv::Point2f centre(kWidth / 2.0f, kHeight / 2.0f);
    const double t = degrees * 3.14159265358979 / 180.0;
    const auto turned = [&](double x, double y) {
        return cv::Point(int(std::lround(centre.x + (x - centre.x) * std::cos(t) - (y - centre.y) * std::sin(t))),
                         int(std::lround(centre.y + (x - centre.x) * std::sin(t) + (y - centre.y) * std::cos(t))));
    };
    const double kLeft = 70, kRight = kWidth - 70, kTop = top_at, kBottom = kHeight - 140;
    const std::array<cv::Point, 4> paper = {turned(kLeft, kTop), turned(kRight, kTop), turned(kRight, kBottom),
                                            turned(kLeft, kBottom)};
    cv::Mat sheet(kHeight, kWidth, CV_8UC1, cv::Scalar(0));
    cv::fillConvexPoly(sheet, paper.data(), 4, cv::Scalar(255), cv::LINE_AA);
    // The paper's grey, shaded towards its curled left and right sides when `curl` is set.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double from_side = std::min(x - kLeft, kRight - x) / 260.0;
            const double shade = curl > 0 ? curl * std::max(0.0, 1.0 - std::max(0.0, from_side)) : 0.0;
            const double g = 205 - shade;
            const double a = sheet.at<uint8_t>(y, x) / 255.0;
            picture.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(a * g + (1 - a) * picture.at<uint8_t>(y, x));
        }
    // The print, drawn upright on a page of its own and laid on the paper turned.
    cv::Mat print(kHeight, kWidth, CV_8UC1, cv::Scalar(0));
    uint32_t word = 11;
    int line = 0;
    for (double y = std::max(60.0, kTop + 200); y < kBottom - 300; y += pitch, ++line) {
        if (paragraph > 0 && line % paragraph == paragraph - 1)
            continue;
        for (int x = int(kLeft) + 60; x < int(kRight) - 160;) {
            const char* w = kWords[word % (sizeof kWords / sizeof *kWords)];
            word = word * 1103515245u + 12345u;
            int base = 0;
            const cv::Size size = cv::getTextSize(w, cv::FONT_HERSHEY_COMPLEX, letters, 1, &base);
            cv::putText(print, w, cv::Point(x, int(y)), cv::FONT_HERSHEY_COMPLEX, letters, cv::Scalar(150), 1, cv::LINE_AA);
            x += size.width + int(0.5 * size.height);
        }
    }
    const cv::Mat turn = cv::getRotationMatrix2D(centre, -degrees, 1.0);
    cv::Mat laid;
    cv::warpAffine(print, laid, turn, print.size());
    cv::subtract(picture, laid, picture);
    cv::GaussianBlur(picture, picture, {0, 0}, 1.2);
    return with_sensor_noise(picture, uint64_t(desk * 1000 + pitch));
}

} // namespace

// A page running off the frame's top shows its left, right and bottom sides, and a page on a
// light desk its faint top: the search finds the page's part in the frame or no page (the
// photograph is then read whole), not a band of it under a line of print.
TEST(CornerSearch, APageRunningOffTheTopIsFoundToTheFrame)
{
    struct Case {
        const char* what;
        int desk;
        double letters, pitch, degrees;
        int paragraph;
        int far_desk = -1;
        double top_at = -200;
        double curl = 0;
    };
    const Case cases[] = {
        {"light desk, small print in paragraphs", 150, 0.6, 24.0, 2.0, 6},
        {"pale desk, larger print turned the other way", 170, 0.8, 31.0, -2.0, 5},
        {"the top in the frame on a desk paler beyond it", 130, 0.6, 24.0, 1.0, 6, 196, 80},
        {"shaded towards curled sides", 140, 0.6, 24.0, 1.0, 6, 190, 100, 70},
    };
    for (const Case& c : cases) {
        const cv::Mat picture = page_running_off_the_top(c.desk, c.letters, c.pitch, c.degrees, c.paragraph,
                                                         c.far_desk, c.top_at, c.curl);
        ControlPointCorners corners{};
        if (search_grey(picture, corners) != 1)
            continue;
        const int top = std::min({corners.y[0], corners.y[1], corners.y[2], corners.y[3]});
        EXPECT_LE(top, std::max(0.0, c.top_at) + 40)
            << c.what << ": corners (" << corners.x[0] << "," << corners.y[0] << ") (" << corners.x[1] << ","
            << corners.y[1] << ") (" << corners.x[2] << "," << corners.y[2] << ") (" << corners.x[3] << ","
            << corners.y[3] << ")";
    }
}

// A side along a line of print lies within the paper: its paper and print run on beyond it, where
// beyond a paper's side lies the desk, even a desk of the paper's grey (without print), and where a
// straight side over a curled paper's print in its middle reaches the desk at its ends.
TEST(CornerSearch, ASideAlongALineOfPrintLiesWithinThePaper)
{
    // The searches' working size: half the drawn frame.
    const auto working = [](const cv::Mat& frame) {
        cv::Mat half;
        cv::resize(frame, half, {frame.cols / 2, frame.rows / 2}, 0, 0, cv::INTER_AREA);
        return half;
    };
    const cv::Mat light_desk = working(page_running_off_the_top(130, 0.6, 24.0, 0.0, 6, -1, 80));
    const cv::Mat pale_desk = working(page_running_off_the_top(200, 0.6, 24.0, 0.0, 6, -1, 80));
    // A paper curled so that its left side bows out 45 pixels beyond the straight line between its
    // corners along the middle of its length, its print running over that line there.
    cv::Mat curled(960, 540, CV_8UC1, cv::Scalar(130));
    {
        std::vector<cv::Point> outline;
        for (int y = 40; y <= 890; y += 10) {
            const double from_middle = std::fabs((y - 40) / 850.0 - 0.5);
            outline.push_back({int(std::lround(100 - 45 * std::clamp((0.3 - from_middle) / 0.1, 0.0, 1.0))), y});
        }
        outline.push_back({505, 890});
        outline.push_back({505, 40});
        cv::fillPoly(curled, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(205), cv::LINE_AA);
        for (int y = 140; y < 740; y += 16)
            cv::putText(curled, "Print group memberships for each USERNAME or, if none", cv::Point(65, y),
                        cv::FONT_HERSHEY_COMPLEX, 0.3, cv::Scalar(60), 1, cv::LINE_AA);
        cv::GaussianBlur(curled, curled, {0, 0}, 0.6);
    }
    // The page's sides at half size, the first line of print's middle (baselines from 140, 12 apart).
    constexpr float kLeft = 35, kRight = 505, kTop = 40, kBottom = 890, kOnPrint = 140 + 5 * 12 - 3;
    struct Case {
        const char* what;
        const cv::Mat* picture;
        geometric::Corners quad;
        bool within;
    };
    const Case cases[] = {
        {"the page's sides on a light desk", &light_desk, {{kLeft, kTop}, {kRight, kTop}, {kRight, kBottom}, {kLeft, kBottom}}, false},
        {"the top along a line of print", &light_desk, {{kLeft, kOnPrint}, {kRight, kOnPrint}, {kRight, kBottom}, {kLeft, kBottom}}, true},
        {"the top along a line of print, turned a little", &light_desk,
         {{kLeft, kOnPrint - 1}, {kRight, kOnPrint + 1}, {kRight, kBottom}, {kLeft, kBottom}}, true},
        {"the page's sides on a desk of its grey", &pale_desk, {{kLeft, kTop}, {kRight, kTop}, {kRight, kBottom}, {kLeft, kBottom}}, false},
        {"a curled paper's straight side, over its print in its middle only", &curled,
         {{100, kTop}, {kRight, kTop}, {kRight, kBottom}, {100, kBottom}}, false},
    };
    for (const Case& c : cases) {
        common::BasicImage grey({c.picture->cols, c.picture->rows}, common::IMAGE_TYPE_GREY, 72, 72);
        for (int y = 0; y < c.picture->rows; ++y)
            std::memcpy(grey.get_nth_line(y), c.picture->ptr(y), size_t(c.picture->cols));
        EXPECT_EQ(geometric_test::OperationalBoundingEdgeRegistration::side_within_the_paper(grey, c.quad), c.within)
            << c.what;
    }
}

namespace {

// A page (grey 214, its print 50) on a desk of grey `desk` whose bottom end bows in by `bow` pixels
// at its middle (a curled end seen from above), lines of print down to a little above the bow's
// deepest point; 1920 x 1080, blurred, with noise.
cv::Mat page_with_a_bowed_end(const std::array<cv::Point2f, 4>& page, float bow, int desk)
{
    constexpr int kSteps = 48;
    cv::Mat picture(1080, 1920, CV_8UC1, cv::Scalar(desk));
    std::vector<cv::Point> outline;
    const auto at = [](const cv::Point2f& v) {
        return cv::Point(int(std::lround(v.x * 256)), int(std::lround(v.y * 256)));
    };
    outline.push_back(at(page[0]));
    outline.push_back(at(page[1]));
    const cv::Point2f along = page[3] - page[2];
    cv::Point2f in(-along.y, along.x);
    in *= 1.0f / float(cv::norm(in));
    if (in.dot(page[0] - page[3]) < 0)
        in = -in;
    for (int k = 0; k <= kSteps; ++k) {
        const float t = float(k) / kSteps;
        outline.push_back(at(page[2] + t * along + 4.0f * t * (1 - t) * bow * in));
    }
    cv::fillPoly(picture, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(214), cv::LINE_AA, 8);
    const float deepest = bow / float(cv::norm(page[3] - page[0]));
    const int rows = 22;
    for (int row = 0; row < rows; ++row) {
        const float t = 0.06f + (0.94f - deepest - 0.08f) * float(row) / float(rows - 1);
        const cv::Point2f left = page[0] + t * (page[3] - page[0]), right = page[1] + t * (page[2] - page[1]);
        cv::line(picture, left + 0.08f * (right - left), left + (row % 4 == 3 ? 0.5f : 0.92f) * (right - left),
                 cv::Scalar(50), 5, cv::LINE_AA);
    }
    cv::GaussianBlur(picture, picture, {0, 0}, 1.2);
    return with_noise(picture, 3);
}

} // namespace

// A page whose bottom end bows in: the steps that follow grey steps lay its bottom side from the
// bow's middle to a corner, across the print above it, whose lines give that side its grey steps;
// the outline closed all round the page, straight between its four corners, is the answer.
TEST(CornerSearch, APageWithABowedEndIsItsClosedOutline)
{
    const std::array<cv::Point2f, 4> page = {cv::Point2f(560.4f, 120.2f), cv::Point2f(1290.7f, 140.5f),
                                             cv::Point2f(1270.3f, 990.9f), cv::Point2f(590.1f, 960.6f)};
    for (float bow : {60.0f, 80.0f, 110.0f})
        for (int desk : {80, 120}) {
            const cv::Mat picture = page_with_a_bowed_end(page, bow, desk);
            ControlPointCorners corners{};
            EXPECT_EQ(search_grey(picture, corners), 1);
            const std::array<cv::Point2f, 4> found = imp_test::corners_of(corners);
            const double diagonal = std::hypot(double(picture.cols), double(picture.rows));
            const double own = std::max(cv::norm(page[0] - page[2]), cv::norm(page[1] - page[3]));
            EXPECT_LE(imp_test::corner_error(found, page) * own, kTolerance * diagonal)
                << "bowed " << bow << " on " << desk << ": " << found[0] << found[1] << found[2] << found[3];
        }
}

// A receipt on a desk of its own grey at one side, where its outline does not close: the outline
// step's largest closed region is then a stamp's frame printed on it, a small part of the receipt
// the other steps found; the answer is the receipt, not the frame.
TEST(CornerSearch, AStampsFrameOnAReceiptIsNoPaper)
{
    const std::array<cv::Point2f, 4> strip = {cv::Point2f(700.4f, 110.2f), cv::Point2f(1180.7f, 131.5f),
                                              cv::Point2f(1150.3f, 1000.9f), cv::Point2f(690.1f, 985.6f)};
    cv::Mat picture(1080, 1920, CV_8UC1);
    // The desk brightens toward the left, to the paper's grey at the receipt's left side.
    for (int x = 0; x < picture.cols; ++x)
        picture.col(x).setTo(cv::Scalar(std::clamp(int(222 + (130 - 222) * (x - 690) / 490.0), 0, 255)));
    std::array<cv::Point, 4> points;
    for (size_t k = 0; k < 4; ++k)
        points[k] = cv::Point(int(std::lround(strip[k].x * 256)), int(std::lround(strip[k].y * 256)));
    cv::fillConvexPoly(picture, points.data(), 4, cv::Scalar(222), cv::LINE_AA, 8);
    for (int row = 0; row < 30; ++row) {
        const float t = 0.05f + 0.6f * float(row) / 29.0f;
        const cv::Point2f left = strip[0] + t * (strip[3] - strip[0]), right = strip[1] + t * (strip[2] - strip[1]);
        cv::line(picture, left + 0.1f * (right - left), left + (row % 3 == 2 ? 0.45f : 0.9f) * (right - left),
                 cv::Scalar(60), 4, cv::LINE_AA);
    }
    cv::rectangle(picture, cv::Rect(820, 760, 230, 120), cv::Scalar(70), 6, cv::LINE_AA);
    cv::GaussianBlur(picture, picture, {0, 0}, 1.2);
    picture = with_noise(picture, 3);
    ControlPointCorners corners{};
    ASSERT_EQ(search_grey(picture, corners), 1);
    const std::array<cv::Point2f, 4> found = imp_test::corners_of(corners);
    // The frame's corners are two thirds of the receipt's size from its corners; the receipt's,
    // its left side on a desk of its grey, a few hundredths.
    EXPECT_LT(imp_test::corner_error(found, strip), 0.05)
        << found[0] << found[1] << found[2] << found[3];
}
