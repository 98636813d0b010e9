// The image-geometry module against OpenCV: labelling a bi-level A4 page at 300 dpi, Canny edges
// and line segments of the grey page, and finding and straightening a page photographed in a
// 3840 x 2160 frame, the straightening warp alone on that frame against warpPerspective, and the corner search alone against OpenCV's contour recipe (findContours +
// approxPolyDP) on eight 800 x 600 and eight 1280 x 720 photographs of Pango pages on wood and
// on paper, with how far each puts the corners from the paper's. Every peer runs on one thread in the same run; the
// program ends with the ratios of CPU time (below 1: we are faster).
#include "corners/filters.h"
#include "photographed_pages.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <array>
#include <opencv2/imgcodecs.hpp>
#include <unistd.h>
#include <map>
#include <string>

namespace {

constexpr int kWidth = 2480, kHeight = 3508;
constexpr int kLow = 10, kHigh = 20; // the detector's thresholds; OpenCV measures four times larger
constexpr const char* kSerif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";

const cv::Mat& grey_page()
{
    static const cv::Mat page = imp_test::render_printed_page(kWidth, kHeight, 300, 10.0, kSerif, 11);
    return page;
}

const cv::Mat& black_page()
{
    static const cv::Mat black = [] {
        cv::Mat b;
        cv::compare(grey_page(), 128, b, cv::CMP_LT);
        return b;
    }();
    return black;
}

std::vector<unsigned char>& page_bits()
{
    static std::vector<unsigned char> bits;
    return bits;
}

ImageCApi bitonal_record()
{
    static const ImageCApi record = imp_test::bitonal_record_of(black_page(), page_bits());
    return record;
}

const imp_test::PhotographedPage& photo()
{
    static const imp_test::PhotographedPage p = [] {
        imp_test::PageOptions options;
        options.width = 3840;
        options.height = 2160;
        return imp_test::make_photographed_page(2, options);
    }();
    return p;
}

common::BasicImage& grey_image()
{
    static common::BasicImage image = [] {
        common::BasicImage i;
        i.reset({kWidth, kHeight}, common::IMAGE_TYPE_GREY, 300, 300);
        for (int y = 0; y < kHeight; ++y)
            std::copy(grey_page().ptr<uchar>(y), grey_page().ptr<uchar>(y) + kWidth, i.image() + size_t(y) * kWidth);
        return i;
    }();
    return image;
}

void Label_Ours(benchmark::State& state)
{
    ImageCApi record = bitonal_record();
    std::vector<int> labels(size_t(kWidth) * kHeight);
    void* calculator = create_blob_calculator();
    for (auto _ : state) {
        const uint32_t n = perform_blob_formulation(calculator, &record);
        std::vector<int> heights(n), widths(n);
        calculate_label_image(calculator, &record, labels.data(), 0);
        obtain_blob_dimension_histogram(calculator, &record, heights.data(), widths.data());
        benchmark::DoNotOptimize(labels.data());
    }
    delete_blob_calculator(calculator);
}

void Label_OpenCV(benchmark::State& state)
{
    cv::Mat labels, stats, centroids;
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::connectedComponentsWithStats(black_page(), labels, stats, centroids, 8, CV_32S));
}

void Edges_Ours(benchmark::State& state)
{
    common::BasicImage edges;
    for (auto _ : state)
        geometric::CannyEdgeDetector::perform_edge_detect(kLow, kHigh, grey_image(), edges);
}

void Edges_OpenCV(benchmark::State& state)
{
    cv::Mat edges;
    for (auto _ : state)
        cv::Canny(grey_page(), edges, 4.0 * kLow, 4.0 * kHigh, 3, true);
}

void Segments_Ours(benchmark::State& state)
{
    cv::Mat page = grey_page();
    ImageCApi record = imp_test::record_of(page);
    void* detector = lsd_create();
    for (auto _ : state) {
        int count = 0;
        double* lines = search_for_line_segments(detector, &record, &count);
        clean_lines(lines);
    }
    destroy_lsd(detector);
}

void Segments_OpenCV(benchmark::State& state)
{
    const cv::Ptr<cv::LineSegmentDetector> detector = cv::createLineSegmentDetector(cv::LSD_REFINE_STD);
    std::vector<cv::Vec4f> lines;
    for (auto _ : state)
        detector->detect(grey_page(), lines);
}

void PageCornersAndWarp_Ours(benchmark::State& state)
{
    cv::Mat frame = photo().rgb;
    ImageCApi record = imp_test::record_of(frame);
    void* engine = create_corner_search_enginee(6);
    std::vector<unsigned char> out;
    for (auto _ : state) {
        ControlPointCorners corners{};
        if (perform_corner_searching(engine, &record, &corners) != 1) {
            state.SkipWithError("no page found");
            break;
        }
        int w = 0, h = 0;
        obtain_output_image_dimension(&corners, &w, &h);
        out.resize(size_t(w) * size_t(h) * 3);
        ImageCApi straight{w, h, 0, 0, 3, 0, out.data()};
        perform_projective_correction(&corners, &record, &straight);
    }
    destroy_corner_search_enginee(engine);
}

void PageCornersAndWarp_OpenCV(benchmark::State& state)
{
    cv::Mat straight;
    for (auto _ : state) {
        std::array<cv::Point2f, 4> c;
        if (!imp_test::opencv_find_page(photo().rgb, c)) {
            state.SkipWithError("no page found");
            break;
        }
        const float w = float(0.5 * (cv::norm(c[1] - c[0]) + cv::norm(c[2] - c[3])));
        const float h = float(0.5 * (cv::norm(c[3] - c[0]) + cv::norm(c[2] - c[1])));
        const std::array<cv::Point2f, 4> to = {cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h), cv::Point2f(0, h)};
        cv::warpPerspective(photo().rgb, straight, cv::getPerspectiveTransform(c.data(), to.data()),
                            cv::Size(int(w), int(h)), cv::INTER_LINEAR);
    }
}

// The straightening warp alone, ours and warpPerspective (bilinear), from the same corners (the
// paper's true ones) to the same page size, of the 4K photograph in colour and in grey.
struct WarpInput {
    cv::Mat picture;
    ControlPointCorners corners{};
    int width = 0, height = 0;
};

const WarpInput& warp_input(bool grey)
{
    static const std::array<WarpInput, 2> inputs = [] {
        std::array<WarpInput, 2> in;
        for (int k = 0; k < 2; ++k) {
            WarpInput& w = in[size_t(k)];
            if (k == 1)
                cv::cvtColor(photo().rgb, w.picture, cv::COLOR_RGB2GRAY);
            else
                w.picture = photo().rgb;
            for (int i = 0; i < 4; ++i) {
                w.corners.x[i] = int(std::lround(photo().corners[size_t(i)].x));
                w.corners.y[i] = int(std::lround(photo().corners[size_t(i)].y));
            }
            obtain_output_image_dimension(&w.corners, &w.width, &w.height);
        }
        return in;
    }();
    return inputs[grey ? 1 : 0];
}

void warp_ours(benchmark::State& state, bool grey)
{
    const WarpInput& w = warp_input(grey);
    ImageCApi record = imp_test::record_of(const_cast<cv::Mat&>(w.picture));
    cv::Mat out(w.height, w.width, w.picture.type());
    ImageCApi straight = imp_test::record_of(out);
    for (auto _ : state)
        if (perform_projective_correction(&w.corners, &record, &straight) != 0) {
            state.SkipWithError("not straightened");
            break;
        }
}

void warp_opencv(benchmark::State& state, bool grey)
{
    const WarpInput& w = warp_input(grey);
    const std::array<cv::Point2f, 4> from = imp_test::corners_of(w.corners);
    const std::array<cv::Point2f, 4> to = {cv::Point2f(0, 0), cv::Point2f(float(w.width), 0),
                                           cv::Point2f(float(w.width), float(w.height)),
                                           cv::Point2f(0, float(w.height))};
    const cv::Mat m = cv::getPerspectiveTransform(from.data(), to.data());
    cv::Mat out;
    for (auto _ : state)
        cv::warpPerspective(w.picture, out, m, cv::Size(w.width, w.height), cv::INTER_LINEAR);
}

void Warp4K_Ours(benchmark::State& state) { warp_ours(state, false); }
void Warp4K_OpenCV(benchmark::State& state) { warp_opencv(state, false); }
void Warp4KGrey_Ours(benchmark::State& state) { warp_ours(state, true); }
void Warp4KGrey_OpenCV(benchmark::State& state) { warp_opencv(state, true); }

// Photographs of pages made by the Pango renderer of qune-ocr's tests (on wood and on a larger
// sheet, square and rounded paper corners), RGB, with the paper's true corners; made once.
struct DeskPhoto {
    cv::Mat rgb;
    std::array<cv::Point2f, 4> corners;
};

// The bench's sizes: the photographs of the corner tests, and a 720p camera's frame (the size of
// qune-ocr --find-page's camera bench), made from other seeds.
struct DeskSize {
    int width, height, first_seed;
};
constexpr DeskSize kTestPhotos{800, 600, 1}, kCameraPhotos{1280, 720, 41};

std::vector<DeskPhoto> make_desk_photos(const DeskSize size)
{
    std::vector<DeskPhoto> out;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("imp-bench-photos-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    int seed = size.first_seed;
    for (const char* background : {"wood", "paper"})
        for (int k = 0; k < 4; ++k, ++seed) {
            const int rounded = k % 2;
            const std::string file = (dir / ("photo-" + std::to_string(seed) + ".png")).string();
            const std::string command = std::string("/usr/bin/python3 '") + PAGE_PHOTO + "' '" + file + "' " +
                                        std::to_string(seed) + " " + background + " " + std::to_string(rounded) +
                                        " " + std::to_string(size.width) + " " + std::to_string(size.height);
            cv::Mat bgr;
            if (std::system(command.c_str()) == 0)
                bgr = cv::imread(file);
            std::ifstream truth(file + ".corners");
            DeskPhoto photo;
            for (auto& c : photo.corners)
                truth >> c.x >> c.y;
            if (!bgr.empty() && truth) {
                cv::cvtColor(bgr, photo.rgb, cv::COLOR_BGR2RGB);
                out.push_back(photo);
            }
        }
    std::filesystem::remove_all(dir);
    return out;
}

std::vector<DeskPhoto>& desk_photos(const DeskSize size = kTestPhotos)
{
    static std::vector<DeskPhoto> test = make_desk_photos(kTestPhotos), camera = make_desk_photos(kCameraPhotos);
    return size.width == kCameraPhotos.width ? camera : test;
}

// Where each search puts the corners on the bench's photographs: the largest corner distance to
// the paper's, as a share of the diagonal; a photograph without an answer counts as 100 %.
void report_corner_accuracy(const DeskSize size)
{
    std::vector<double> ours, peer;
    void* engine = create_corner_search_enginee(6);
    for (DeskPhoto& p : desk_photos(size)) {
        ImageCApi record = imp_test::record_of(p.rgb);
        ControlPointCorners c{};
        ours.push_back(perform_corner_searching(engine, &record, &c) == 1
                           ? imp_test::corner_error(imp_test::corners_of(c), p.corners)
                           : 1.0);
        std::array<cv::Point2f, 4> found;
        peer.push_back(imp_test::opencv_find_page(p.rgb, found) ? imp_test::corner_error(found, p.corners) : 1.0);
    }
    destroy_corner_search_enginee(engine);
    if (ours.empty())
        return;
    std::printf("corners on %zu photographs of %d x %d (distance to the paper's, %% of the diagonal)\n", ours.size(),
                size.width, size.height);
    std::printf("  photo    ours  OpenCV\n");
    for (size_t i = 0; i < ours.size(); ++i)
        std::printf("  %5zu  %6.2f  %6.2f\n", i + 1, 100 * ours[i], 100 * peer[i]);
    auto summary = [](std::vector<double> v, const char* name) {
        std::sort(v.begin(), v.end());
        const double median = v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
        const auto within = std::count_if(v.begin(), v.end(), [](double e) { return e <= 0.01; });
        std::printf("  %-7s median %.2f %%, within 1 %% of the diagonal %td of %zu\n", name, 100 * median, within,
                    v.size());
    };
    summary(ours, "ours");
    summary(peer, "OpenCV");
}

void page_corners_ours(benchmark::State& state, const DeskSize size)
{
    std::vector<ImageCApi> records;
    for (DeskPhoto& p : desk_photos(size))
        records.push_back(imp_test::record_of(p.rgb));
    if (records.empty()) {
        state.SkipWithError("no photographs");
        return;
    }
    void* engine = create_corner_search_enginee(6);
    for (auto _ : state)
        for (ImageCApi& r : records) {
            ControlPointCorners corners{};
            benchmark::DoNotOptimize(perform_corner_searching(engine, &r, &corners));
        }
    destroy_corner_search_enginee(engine);
}

void page_corners_opencv(benchmark::State& state, const DeskSize size)
{
    if (desk_photos(size).empty()) {
        state.SkipWithError("no photographs");
        return;
    }
    for (auto _ : state)
        for (const DeskPhoto& p : desk_photos(size)) {
            std::array<cv::Point2f, 4> c;
            benchmark::DoNotOptimize(imp_test::opencv_find_page(p.rgb, c));
        }
}

void PageCorners_Ours(benchmark::State& state) { page_corners_ours(state, kTestPhotos); }
void PageCorners_OpenCV(benchmark::State& state) { page_corners_opencv(state, kTestPhotos); }
void PageCorners720p_Ours(benchmark::State& state) { page_corners_ours(state, kCameraPhotos); }
void PageCorners720p_OpenCV(benchmark::State& state) { page_corners_opencv(state, kCameraPhotos); }

BENCHMARK(Label_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Label_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(Edges_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Edges_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(Segments_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Segments_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(PageCornersAndWarp_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(PageCornersAndWarp_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(Warp4K_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Warp4K_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(Warp4KGrey_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Warp4KGrey_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(PageCorners_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(PageCorners_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(PageCorners720p_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(PageCorners720p_OpenCV)->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    // Every input is made before any timing.
    grey_image();
    bitonal_record();
    photo();
    for (const DeskSize size : {kTestPhotos, kCameraPhotos})
        report_corner_accuracy(size);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({"Label", "Edges", "Segments", "PageCornersAndWarp", "Warp4K", "Warp4KGrey", "PageCorners", "PageCorners720p"}, {"OpenCV"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
