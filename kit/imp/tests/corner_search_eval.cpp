// Measures the corner search on generated photographed pages against the OpenCV approach:
// corner_search_eval [pages] [width] [height] [mode ...] [-v] [-any].
// -v prints one line a page; -any lifts the limit on how far opposite sides converge.
#include "photographed_pages.h"

#include <opencv2/core/utility.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 40;
    imp_test::PageOptions options;
    options.width = argc > 2 ? std::atoi(argv[2]) : 1920;
    options.height = argc > 3 ? std::atoi(argv[3]) : 1080;
    std::vector<int> modes;
    bool verbose = false;
    for (int i = 4; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-v"))
            verbose = true;
        else if (!std::strcmp(argv[i], "-any"))
            options.max_side_convergence_degrees = 180.0;
        else
            modes.push_back(std::atoi(argv[i]));
    }
    if (modes.empty())
        modes.push_back(6);
    constexpr double kTolerance = 0.01;
    for (int mode : modes) {
        int ours = 0, peer = 0;
        double ours_time = 0, peer_time = 0;
        void* engine = create_corner_search_enginee(mode);
        for (int s = 0; s < pages; ++s) {
            imp_test::PhotographedPage page = imp_test::make_photographed_page(uint32_t(s + 1), options);
            ImageCApi record = imp_test::record_of(page.rgb);
            ControlPointCorners c{};
            auto t0 = std::chrono::steady_clock::now();
            const int r = perform_corner_searching(engine, &record, &c);
            auto t1 = std::chrono::steady_clock::now();
            std::array<cv::Point2f, 4> found;
            const bool peer_found = imp_test::opencv_find_page(page.rgb, found);
            auto t2 = std::chrono::steady_clock::now();
            ours_time += std::chrono::duration<double, std::milli>(t1 - t0).count();
            peer_time += std::chrono::duration<double, std::milli>(t2 - t1).count();
            const double e = r == 1 ? imp_test::corner_error(imp_test::corners_of(c), page.corners) : 1.0;
            const double pe = peer_found ? imp_test::corner_error(found, page.corners) : 1.0;
            ours += e <= kTolerance;
            peer += pe <= kTolerance;
            if (verbose)
                std::printf("page %3d bg %d  code %2d error %.4f   opencv %.4f   corners (%d,%d) (%d,%d) (%d,%d) (%d,%d)\n",
                            s + 1, page.background_kind, r, e, pe, c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2],
                            c.x[3], c.y[3]);
        }
        destroy_corner_search_enginee(engine);
        std::printf("mode %d  %dx%d  pages %d  ours %d (%.1f%%, %.1f ms)  opencv %d (%.1f%%, %.1f ms)\n", mode,
                    options.width, options.height, pages, ours, 100.0 * ours / pages, ours_time / pages, peer,
                    100.0 * peer / pages, peer_time / pages);
    }
    return 0;
}
