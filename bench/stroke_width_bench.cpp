// The line finder's stroke widths by erosion against the same measure made with OpenCV's erode
// and countNonZero, on every ink component of scanned receipts (the shared receipts, or the
// pictures given on the command line), binarized by Otsu's threshold. Both measure each
// component's box from its runs: 3 x 3 erosions with paper outside the box until nothing is left,
// one row in two and half the columns kept every third step. Ours includes making each
// component's candidate (its line statistics); OpenCV's is handed the runs and boxes made
// beforehand; StrokeWidths_CandidatesAlone times making the candidates alone. Prints the ratio
// of CPU times (below 1: ours is faster) and how many components'
// measures differ between the two (0: the same to the bit).
//   stroke_width_bench [PICTURE ...] [--benchmark_repetitions=N]
#include "line_statistics.h"
#include "text_element_candidate.h"
#include "ratio_reporter.h"

#include "image/connected_components.h"
#include "image/image.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

namespace {

constexpr int kDefaultPictures = 12; // of the shared receipts, in name order
constexpr int kHalvingStep = 3;      // every third erosion halves the grid

struct Page {
    common::BasicImage ink{common::ImageSize{1, 1}, common::IMAGE_TYPE_BINARY, 300, 300};
    std::unique_ptr<common::ConnectedComponentsOfImage> components;
};

struct Prepared {
    const common::ConnectedComponent* component;
    common::BasicBox<double> box;
    std::vector<ocr_rnn::RunAndLineCoord> runs;
};

std::vector<Page>& pages()
{
    static std::vector<Page> all;
    return all;
}
std::vector<Prepared>& prepared()
{
    static std::vector<Prepared> all;
    return all;
}

bool load(const std::string& path)
{
    const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (grey.empty())
        return false;
    cv::Mat bits;
    cv::threshold(grey, bits, 0, 1, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    Page p;
    p.ink = common::BasicImage(common::ImageSize{grey.cols, grey.rows}, common::IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x)
            p.ink.set_pixel(x, y, bits.at<uint8_t>(y, x));
    p.components = std::make_unique<common::ConnectedComponentsOfImage>(p.ink, true);
    pages().push_back(std::move(p));
    for (common::ConnectedComponent* c : pages().back().components->components()) {
        ocr_rnn::TextElementCandidate e(*c, 0);
        prepared().push_back({c, e.get_local_bounding_box(), ocr_rnn::runs_in_reading_order(*c)});
    }
    return true;
}

struct Measure {
    float width = 0, variance = 0;
};

// One row in two (the odd ones), a pixel set where either of its two columns is.
cv::Mat halved(const cv::Mat& g)
{
    const int w = std::max(1, (g.cols + 1) / 2), h = std::max(1, g.rows / 2);
    cv::Mat out = cv::Mat::zeros(h, w, CV_8U);
    for (int y = 0; y < h && 2 * y + 1 < g.rows; ++y) {
        cv::Mat padded = cv::Mat::zeros(1, 2 * w, CV_8U);
        g.row(2 * y + 1).copyTo(padded.colRange(0, g.cols));
        cv::Mat pairs;
        cv::reduce(padded.reshape(1, w), pairs, 1, cv::REDUCE_MAX);
        cv::Mat(pairs.t()).copyTo(out.row(y));
    }
    return out;
}

Measure opencv_measure(const Prepared& p)
{
    const int left = int(p.box.min_corner.x), top = int(p.box.min_corner.y);
    const int w = int(p.box.max_corner.x - p.box.min_corner.x), h = int(p.box.max_corner.y - p.box.min_corner.y);
    if (w <= 0 || h <= 0)
        return {};
    cv::Mat g = cv::Mat::zeros(h, w, CV_8U);
    for (const auto& r : p.runs) {
        const int gy = r.line_coord - top, from = std::max(0, r.run.start - left), to = std::min(w - 1, r.run.end - left);
        if (gy >= 0 && gy < h && from <= to)
            g.row(gy).colRange(from, to + 1).setTo(1);
    }
    static const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
    int black = cv::countNonZero(g), zoom = 1, previous = 0;
    int64_t d = 0, weight_total = 0, depth_sum = 0, square_sum = 0;
    cv::Mat eroded;
    for (int step = 1; black > 0; ++step) {
        cv::erode(g, eroded, kernel, {-1, -1}, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        std::swap(g, eroded);
        const int nb = black - cv::countNonZero(g);
        black -= nb;
        const int z = zoom, zn = z * z * nb;
        const int64_t weight = std::max<int64_t>(0, int64_t(previous - zn) * d);
        depth_sum += weight * d;
        square_sum += d * weight * d;
        previous = zn;
        if (step % kHalvingStep == 0) {
            zoom *= 2;
            g = halved(g);
            black = cv::countNonZero(g);
        }
        d += z;
        weight_total += weight;
    }
    const int64_t last = int64_t(previous) * d;
    depth_sum += last * d;
    square_sum += d * last * d;
    const float denom = float(weight_total + last);
    Measure m;
    m.width = 2 * float(depth_sum) / denom;
    m.variance = 4 * float(square_sum) / denom - m.width * m.width;
    return m;
}

Measure our_measure(const Prepared& p)
{
    ocr_rnn::TextElementCandidate e(*const_cast<common::ConnectedComponent*>(p.component), 0);
    return {e.get_local__average_stroke_width(), e.get_stroke_width_variance()};
}

void StrokeWidths_Ours(benchmark::State& state)
{
    for (auto _ : state)
        for (const Prepared& p : prepared())
            benchmark::DoNotOptimize(our_measure(p));
}
void StrokeWidths_OpenCV(benchmark::State& state)
{
    for (auto _ : state)
        for (const Prepared& p : prepared())
            benchmark::DoNotOptimize(opencv_measure(p));
}
// Ours less the measure: the candidates made alone, to tell what the erosions themselves take.
void StrokeWidths_CandidatesAlone(benchmark::State& state)
{
    for (auto _ : state)
        for (const Prepared& p : prepared()) {
            ocr_rnn::TextElementCandidate e(*const_cast<common::ConnectedComponent*>(p.component), 0);
            benchmark::DoNotOptimize(e.get_local_bounding_box());
        }
}
BENCHMARK(StrokeWidths_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(StrokeWidths_CandidatesAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(StrokeWidths_OpenCV)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> paths(argv + 1, argv + argc);
    if (paths.empty()) {
        const boost::filesystem::path folder = SOLVIK_SHARED_DATA_DIR "/receipts-scanned";
        if (boost::filesystem::is_directory(folder))
            for (const auto& entry : boost::filesystem::directory_iterator(folder))
                if (entry.path().extension() == ".jpg")
                    paths.push_back(entry.path().string());
        std::sort(paths.begin(), paths.end());
        if (paths.size() > size_t(kDefaultPictures))
            paths.resize(size_t(kDefaultPictures));
    }
    for (const std::string& path : paths)
        if (!load(path)) {
            std::fprintf(stderr, "stroke_width_bench: cannot read %s\n", path.c_str());
            return 1;
        }
    if (prepared().empty()) {
        std::fprintf(stderr, "stroke_width_bench: no picture given and no shared receipts found\n");
        return 1;
    }
    int differ = 0;
    for (const Prepared& p : prepared()) {
        const Measure a = our_measure(p), b = opencv_measure(p);
        differ += a.width != b.width || a.variance != b.variance;
    }
    std::printf("%zu pictures, %zu components; measures that differ from OpenCV's: %d\n", paths.size(),
                prepared().size(), differ);
    RatioReporter reporter({"StrokeWidths"}, {"OpenCV"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return differ == 0 ? 0 : 2;
}
