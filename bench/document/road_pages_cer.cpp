// camsim's document scene at the three camera sizes, straightened as the document capture
// straightens a page for recognition (straightenDocumentForReading), then read by qune-ocr
// --camera (the engine as the capture's searchable PDF reads it) and by Tesseract (--psm 3) on
// the same straightened picture in the same run. Prints the character error rate of each against
// the page's words and the seconds each took; with a folder, the straightened pages and both
// readings are kept there (scene-W.png, scene-W.ours.txt, scene-W.tesseract.txt) to look at.
// usage: document_road_pages_cer [FOLDER]
#include "document_scene.h"
#include "road_text.h"
#include "visualizer/DocumentCapture.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using road_text::character_error_rate;
using road_text::quote;
using road_text::run;
using road_text::slurp;

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    const bool keep = argc > 1;
    const fs::path dir = keep ? fs::path(argv[1]) : fs::temp_directory_path() / ("road-pages-cer-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string truth = camsim::documentSceneText();
    std::printf("%-10s %-11s %9s %9s %8s %8s\n", "camera", "page", "ours CER", "tess CER", "ours s", "tess s");
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        const camsim::DocumentScene scene = camsim::renderDocumentScene(w, h);
        visualizer::DocumentCorners corners;
        const double rows = scene.picture.rows;
        auto up = [&](cv::Point2f p) { return preview::PointD{p.x, rows - p.y}; };
        corners.topLeft = up(scene.corners[0]), corners.topRight = up(scene.corners[1]);
        corners.bottomRight = up(scene.corners[2]), corners.bottomLeft = up(scene.corners[3]);
        const cv::Mat page = visualizer::straightenDocumentForReading(scene.picture, corners);
        const std::string stem = "scene-" + std::to_string(w);
        const fs::path png = dir / (stem + ".png"), ours = dir / (stem + ".ours.txt"), tess = dir / (stem + ".tesseract.txt");
        if (page.empty() || !cv::imwrite(png.string(), page)) {
            std::fprintf(stderr, "document_road_pages_cer: the %dx%d page cannot be written\n", w, h);
            return 1;
        }
        auto t0 = std::chrono::steady_clock::now();
        const bool oursRead = run(quote(QUNE_OCR) + " --camera " + quote(png.string()), ours);
        const double oursSeconds = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        const bool tessRead = run("tesseract " + quote(png.string()) + " - --psm 3 -l eng", tess);
        const double tessSeconds = seconds_since(t0);
        std::printf("%4dx%-5d %5dx%-5d %8.2f%% %8.2f%% %8.2f %8.2f%s%s\n", w, h, page.cols, page.rows,
                    100 * character_error_rate(truth, oursRead ? slurp(ours) : ""),
                    100 * character_error_rate(truth, tessRead ? slurp(tess) : ""), oursSeconds, tessSeconds,
                    oursRead ? "" : "  (ours failed)", tessRead ? "" : "  (tesseract failed)");
        std::fflush(stdout);
    }
    if (!keep)
        fs::remove_all(dir);
    return 0;
}
