// qune-ocr --find-page on photographed pages against OpenCV's contour recipe (findContours +
// approxPolyDP) + warpPerspective + Tesseract, on the same photographs in the same run: camsim's
// document scene at three camera sizes, and pages set by Pango/Cairo in fonts the kit was not
// built from, photographed in perspective on wood or on a larger sheet under uneven light
// (tools/qune-ocr/tests/page_photo.py). Prints, per photograph and per group, the character error
// rate of the text against the page's words and the processor seconds each road took (both on
// one thread: Tesseract with OMP_THREAD_LIMIT=1), and their ratio.
// usage: document_find_page_cer [photo seeds per background, default 4] [size of the Pango photos,
//        WIDTHxHEIGHT, default 2400x1800; 1280x720 and 1920x1080 are ordinary camera sizes]
//        [first seed, default 41: another keeps the photographs a change was tuned on apart]
#include "document_scene.h"
#include "opencv_page_road.h"
#include "road_text.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using road_text::character_error_rate;
using road_text::quote;
using road_text::run;
using road_text::slurp;

struct Photo {
    std::string group, name;
    fs::path picture;
    std::string text;
};

struct Outcome {
    double ours_cer = 1, peer_cer = 1, ours_seconds = 0, peer_seconds = 0;
    bool ours_found = false, peer_found = false;
};

// The processor seconds (user and system) of this process and its ended children: a run's share
// of a shared machine, which wall time is not.
double processor_seconds()
{
    double s = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        s += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    }
    return s;
}

Outcome read_both(const Photo& p, const fs::path& dir)
{
    Outcome o;
    const fs::path ours_text = dir / "ours.txt";
    double t0 = processor_seconds();
    o.ours_found = run(quote(QUNE_OCR) + " --find-page " + quote(p.picture.string()), ours_text);
    o.ours_seconds = processor_seconds() - t0;
    o.ours_cer = character_error_rate(p.text, o.ours_found ? slurp(ours_text) : "");

    t0 = processor_seconds();
    const cv::Mat picture = cv::imread(p.picture.string());
    opencv_peer::Quad q;
    std::string peer_text;
    if (opencv_peer::page_corners(picture, q)) {
        const cv::Mat page = opencv_peer::straightened(picture, q);
        const fs::path straight = dir / "opencv-page.png", out = dir / "peer.txt";
        cv::imwrite(straight.string(), page);
        o.peer_found = run("OMP_THREAD_LIMIT=1 tesseract " + quote(straight.string()) + " - --psm 3", out);
        peer_text = slurp(out);
    }
    o.peer_seconds = processor_seconds() - t0;
    o.peer_cer = character_error_rate(p.text, peer_text);
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    int photo_width = 2400, photo_height = 1800;
    if (argc > 2 && (std::sscanf(argv[2], "%dx%d", &photo_width, &photo_height) != 2 || photo_width < 320 ||
                     photo_height < 240 || photo_width > 8000 || photo_height > 8000)) {
        std::fprintf(stderr, "document_find_page_cer: the photo size is WIDTHxHEIGHT, 320x240 to 8000x8000\n");
        return 2;
    }
    const std::string photo_size = std::to_string(photo_width) + " " + std::to_string(photo_height);
    const fs::path dir = fs::temp_directory_path() / ("find-page-cer-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<Photo> photos;
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        Photo p{"camsim scene", std::to_string(w) + "x" + std::to_string(h),
                dir / ("scene-" + std::to_string(w) + ".png"), camsim::documentSceneText()};
        if (camsim::writeDocumentScene(camsim::renderDocumentScene(w, h), p.picture.string()))
            photos.push_back(p);
    }
    int seed = argc > 3 ? std::max(1, std::atoi(argv[3])) : 41;
    for (const char* background : {"wood", "paper"})
        for (int k = 0; k < seeds; ++k, ++seed) {
            const int rounded = k % 2;
            Photo p{"Pango " + std::to_string(photo_width) + ", " + background,
                    "seed " + std::to_string(seed) + (rounded ? " rounded" : ""),
                    dir / ("photo-" + std::to_string(seed) + ".png"), ""};
            const std::string command = "/usr/bin/python3 " + quote(PAGE_PHOTO) + " " + quote(p.picture.string()) +
                                        " " + std::to_string(seed) + " " + background + " " +
                                        std::to_string(rounded) + " " + photo_size;
            if (std::system(command.c_str()) != 0)
                continue;
            p.text = slurp(p.picture.string() + ".txt");
            photos.push_back(p);
        }

    std::printf("%-22s %-16s %9s %9s %8s %8s\n", "photographs", "photo", "ours CER", "peer CER", "ours s",
                "peer s");
    struct Sum {
        double ours = 0, peer = 0, ours_s = 0, peer_s = 0;
        int n = 0, ours_missed = 0, peer_missed = 0;
    };
    std::map<std::string, Sum> groups;
    Sum all;
    for (const Photo& p : photos) {
        const Outcome o = read_both(p, dir);
        std::printf("%-22s %-16s %8.2f%% %8.2f%% %8.2f %8.2f%s%s\n", p.group.c_str(), p.name.c_str(), 100 * o.ours_cer,
                    100 * o.peer_cer, o.ours_seconds, o.peer_seconds, o.ours_found ? "" : "  (ours: no page)",
                    o.peer_found ? "" : "  (peer: no page)");
        std::fflush(stdout);
        for (Sum* s : {&groups[p.group], &all}) {
            s->ours += o.ours_cer, s->peer += o.peer_cer, s->ours_s += o.ours_seconds, s->peer_s += o.peer_seconds;
            ++s->n;
            s->ours_missed += !o.ours_found;
            s->peer_missed += !o.peer_found;
        }
    }
    std::printf("\nmean per group (ours = qune-ocr --find-page; peer = OpenCV findContours + warpPerspective + "
                "tesseract --psm 3; processor seconds a photograph, ratio ours / peer, below 1: we are faster)\n");
    std::printf("%-22s %6s %9s %9s %8s %8s %6s %12s\n", "group", "photos", "ours CER", "peer CER", "ours s", "peer s",
                "ratio", "no page o/p");
    groups["all"] = all;
    for (const auto& [name, s] : groups)
        if (s.n > 0)
            std::printf("%-22s %6d %8.2f%% %8.2f%% %8.2f %8.2f %6.2f %6d/%d\n", name.c_str(), s.n, 100 * s.ours / s.n,
                        100 * s.peer / s.n, s.ours_s / s.n, s.peer_s / s.n, s.peer_s > 0 ? s.ours_s / s.peer_s : 0.0,
                        s.ours_missed, s.peer_missed);
    fs::remove_all(dir);
    return 0;
}
