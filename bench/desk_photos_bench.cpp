// The corner search and the straightening warp of the image-geometry module against OpenCV's
// contour recipe (blur, Canny, dilate, findContours, approxPolyDP's largest convex quadrilateral)
// and warpPerspective, on the photographs of tools/ocrpages/desk_photos.py (receipts and pages
// on desks, with their true corners), one thread each, in the same run:
//
//   desk_photos_bench PHOTOS_DIR [--repeat N] [-v] [--ours-only] [--grey]
//
// (--ours-only runs the corner search alone, for a profiler: no OpenCV, no warp, no tables;
// --grey hands the corner search the photo's grey, as qune-ocr --find-page and the program's
// document road hand it, instead of its colours.)
// Corners count as found when every corner lies within 1 % of the photo's diagonal of the true
// one (the quadrilaterals matched over their four turns and both directions); photos of pages
// running off the frame have no four corners to find and are told apart. Times are processor
// seconds of the calling thread, the median of N runs of each photo; the warp maps the true
// corners to the page size of obtain_output_image_dimension, in colour and in grey.
#include "include/quneimp.h"
#include "opencv_page_road.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kWithin = 0.01;   // of the photo's diagonal
constexpr int kCornerSearchMode = 6; // binary, edge, then line steps: the tool's and the program's mode

using Quad = std::array<cv::Point2f, 4>;

struct Photo {
    std::string file, part, kind;
    int width = 0, height = 0;
    Quad truth{};
    std::vector<std::string> tags;
    bool runs_off = false;
};

double thread_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The median processor time of `repeat` runs of `f`, in milliseconds.
double timed(int repeat, const std::function<void()>& f)
{
    std::vector<double> t;
    for (int i = 0; i < repeat; ++i) {
        const double t0 = thread_seconds();
        f();
        t.push_back(1e3 * (thread_seconds() - t0));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The largest distance of a found corner from its true one over the best matching of the two
// quadrilaterals (four turns, both directions), in shares of the diagonal.
double corner_error(const Quad& found, const Quad& truth, double diagonal)
{
    double best = 1e30;
    for (int dir = 0; dir < 2; ++dir)
        for (int turn = 0; turn < 4; ++turn) {
            double worst = 0;
            for (int i = 0; i < 4; ++i) {
                const int j = dir ? (turn - i + 8) % 4 : (turn + i) % 4;
                worst = std::max(worst, double(cv::norm(found[size_t(i)] - truth[size_t(j)])));
            }
            best = std::min(best, worst);
        }
    return best / diagonal;
}

std::vector<Photo> read_photos(const std::string& dir)
{
    std::ifstream in(dir + "/photos.tsv");
    std::vector<Photo> photos;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t'))
            f.push_back(cell);
        if (f.size() < 7)
            continue;
        Photo p;
        p.file = dir + "/" + f[0];
        p.part = f[1];
        p.kind = f[2];
        p.width = std::stoi(f[3]);
        p.height = std::stoi(f[4]);
        std::stringstream cs(f[5]);
        for (auto& c : p.truth)
            cs >> c.x >> c.y;
        std::stringstream ts(f[6]);
        while (std::getline(ts, cell, ','))
            if (!cell.empty()) {
                p.tags.push_back(cell);
                if (cell == "runs off")
                    p.runs_off = true;
            }
        photos.push_back(p);
    }
    return photos;
}

struct Tally {
    int photos = 0, ours = 0, peer = 0, ours_answered = 0, peer_answered = 0;
    std::vector<double> ours_errors, peer_errors;
    double ours_ms = 0, peer_ms = 0;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: desk_photos_bench PHOTOS_DIR [--repeat N] [-v] [--ours-only] [--grey]\n");
        return 2;
    }
    int repeat = 3;
    bool verbose = false, ours_only = false, grey_search = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "-v"))
            verbose = true;
        else if (!std::strcmp(argv[i], "--ours-only"))
            ours_only = true;
        else if (!std::strcmp(argv[i], "--grey"))
            grey_search = true;
    }
    cv::setNumThreads(1);
    const std::vector<Photo> photos = read_photos(argv[1]);
    if (photos.empty()) {
        std::fprintf(stderr, "no photos in %s/photos.tsv\n", argv[1]);
        return 1;
    }
    std::map<std::string, Tally> groups;
    std::map<std::string, std::array<double, 4>> warp; // size: ours colour, OpenCV colour, ours grey, OpenCV grey
    std::map<std::string, int> warp_count;
    int fill_ours = 0, fill_peer = 0, fills = 0;
    void* engine = create_corner_search_enginee(kCornerSearchMode);
    for (const Photo& p : photos) {
        const cv::Mat bgr = cv::imread(p.file, cv::IMREAD_COLOR);
        if (bgr.empty()) {
            std::fprintf(stderr, "cannot read %s\n", p.file.c_str());
            continue;
        }
        cv::Mat rgb, luma;
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        if (grey_search)
            luma = cv::imread(p.file, cv::IMREAD_GRAYSCALE);
        const cv::Mat& searched = grey_search ? luma : rgb;
        ImageCApi record{searched.cols, searched.rows, 72, 72, searched.channels(), 0, searched.data};
        ControlPointCorners c{};
        int code = 0;
        const double ours_ms = timed(repeat, [&] { code = perform_corner_searching(engine, &record, &c); });
        if (ours_only) {
            std::printf("%s code %d ms %.1f\n", p.file.c_str(), code, ours_ms);
            continue;
        }
        opencv_peer::Quad quad{};
        bool found = false;
        const double peer_ms = timed(repeat, [&] { found = opencv_peer::page_corners(bgr, quad); });
        const double diagonal = std::hypot(double(rgb.cols), double(rgb.rows));
        Quad ours_quad{};
        for (int i = 0; i < 4; ++i)
            ours_quad[size_t(i)] = cv::Point2f(float(c.x[i]), float(c.y[i]));
        const double e = code == 1 ? corner_error(ours_quad, p.truth, diagonal) : 1.0;
        const double pe = found ? corner_error(quad, p.truth, diagonal) : 1.0;
        const std::string size = std::to_string(rgb.cols > rgb.rows ? rgb.cols : rgb.rows) == "3840" ? "4K" : "1080p";
        if (verbose) {
            std::printf("%-28s %-6s code %2d error %6.2f %%  OpenCV %6.2f %%  ms %7.1f %7.1f  %s",
                        p.file.substr(p.file.rfind('/') + 1).c_str(), size.c_str(), code, 100 * e, 100 * pe,
                        ours_ms, peer_ms, p.runs_off ? "runs off" : "");
            // The corners found, ours then OpenCV's, for drawing them over the photo.
            for (const Quad* q : {&ours_quad, &quad})
                for (const cv::Point2f& v : *q)
                    std::printf(" %.1f %.1f", double(v.x), double(v.y));
            std::printf("\n");
        }
        if (p.runs_off) {
            ++fills;
            fill_ours += code == 1;
            fill_peer += found;
        } else {
            std::vector<std::string> keys = {p.part + "/all", p.part + "/" + p.kind, p.part + "/size:" + size};
            for (const std::string& t : p.tags)
                if (t.rfind("words:", 0) != 0)
                    keys.push_back(p.part + "/" + p.kind + "/" + t);
            for (const std::string& k : keys) {
                Tally& g = groups[k];
                ++g.photos;
                g.ours += e <= kWithin;
                g.peer += pe <= kWithin;
                g.ours_answered += code == 1;
                g.peer_answered += found;
                g.ours_errors.push_back(e);
                g.peer_errors.push_back(pe);
            }
        }
        for (const std::string& k : {std::string("time/all"), "time/" + size}) {
            groups[k].ours_ms += ours_ms;
            groups[k].peer_ms += peer_ms;
            ++groups[k].photos;
        }
        // The warp of the true corners (clamped into the frame for the pages running off it).
        ControlPointCorners t{};
        for (int i = 0; i < 4; ++i) {
            t.x[i] = std::clamp(int(std::lround(p.truth[size_t(i)].x)), 0, rgb.cols - 1);
            t.y[i] = std::clamp(int(std::lround(p.truth[size_t(i)].y)), 0, rgb.rows - 1);
        }
        int w = 0, h = 0;
        obtain_output_image_dimension(&t, &w, &h);
        if (w < 2 || h < 2)
            continue;
        Quad from{};
        for (int i = 0; i < 4; ++i)
            from[size_t(i)] = cv::Point2f(float(t.x[i]), float(t.y[i]));
        const Quad to = {cv::Point2f(0, 0), cv::Point2f(float(w), 0), cv::Point2f(float(w), float(h)),
                         cv::Point2f(0, float(h))};
        const cv::Mat m = cv::getPerspectiveTransform(from.data(), to.data());
        cv::Mat grey;
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        std::array<double, 4>& row = warp[size];
        int k = 0;
        for (cv::Mat* input : {&rgb, &grey}) {
            cv::Mat ours(h, w, input->type()), theirs;
            ImageCApi in{input->cols, input->rows, 72, 72, input->channels(), 0, input->data};
            ImageCApi out{w, h, 72, 72, input->channels(), 0, ours.data};
            row[size_t(k++)] += timed(repeat, [&] { perform_projective_correction(&t, &in, &out); });
            row[size_t(k++)] += timed(repeat, [&] {
                cv::warpPerspective(*input, theirs, m, cv::Size(w, h), cv::INTER_LINEAR);
            });
        }
        ++warp_count[size];
    }
    destroy_corner_search_enginee(engine);

    std::printf("\nCorners within 1 %% of the photo's diagonal (mode %d against OpenCV's contour recipe)\n\n",
                kCornerSearchMode);
    std::printf("| group | photos | ours | OpenCV | ours answered | OpenCV answered | median error ours | median error "
                "OpenCV |\n|---|---|---|---|---|---|---|---|\n");
    for (auto& [name, g] : groups) {
        if (name.rfind("time/", 0) == 0)
            continue;
        std::printf("| %s%s | %d | %d | %d | %d | %d | %.2f %% | %.2f %% |\n", name.c_str(),
                    g.ours < g.peer ? " **" : "", g.photos, g.ours, g.peer, g.ours_answered, g.peer_answered,
                    100 * median(g.ours_errors), 100 * median(g.peer_errors));
    }
    if (fills)
        std::printf("\nPages running off the frame: %d photos; a quadrilateral answered by ours %d, by OpenCV %d\n",
                    fills, fill_ours, fill_peer);
    std::printf("\nCorner search, processor ms a photo (median of %d runs), one thread each\n\n", repeat);
    std::printf("| photos | n | ours | OpenCV | ratio |\n|---|---|---|---|---|\n");
    for (auto& [name, g] : groups)
        if (name.rfind("time/", 0) == 0)
            std::printf("| %s | %d | %.1f | %.1f | %.2f |\n", name.substr(5).c_str(), g.photos, g.ours_ms / g.photos,
                        g.peer_ms / g.photos, g.peer_ms > 0 ? g.ours_ms / g.peer_ms : 0.0);
    std::printf("\nperform_projective_correction against warpPerspective (true corners), processor ms a photo\n\n");
    std::printf("| photos | n | ours colour | OpenCV colour | ratio | ours grey | OpenCV grey | ratio |\n"
                "|---|---|---|---|---|---|---|---|\n");
    for (auto& [size, r] : warp) {
        const double n = warp_count[size];
        std::printf("| %s | %.0f | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f |\n", size.c_str(), n, r[0] / n, r[1] / n,
                    r[0] / r[1], r[2] / n, r[3] / n, r[2] / r[3]);
    }
    return 0;
}
