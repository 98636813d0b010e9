// The peer of `qune-ocr --find-page` for the photo sweep: OpenCV's contour recipe finds the
// paper's corners and warpPerspective straightens it (opencv_page_road.h, as the find-page tests
// and bench use it), and Tesseract reads the straightened page (--psm 3 unless told). Prints the
// text on standard output and "peer corners (x,y) (x,y) (x,y) (x,y)" (top left, top right, bottom
// right, bottom left: the form qune-ocr --verbose tells its own) on standard error.
// usage: opencv_page_peer PHOTO LANGUAGE [--psm N] [--whole-when-none]
//   LANGUAGE: Tesseract's, e.g. eng or eng+deu. --whole-when-none: where no quadrilateral of at
//   least a quarter of the photo is found (a page running off the frame), Tesseract reads the whole
//   photo, as a document scanner app falls back to it.
// Status 0 when read, 1 when no page was found, 2 on bad arguments or a picture it cannot read.
#include "opencv_page_road.h"

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    constexpr double least_page_share = 0.25; // of the photo's area, for --whole-when-none
    std::string psm = "3";
    bool whole_when_none = false;
    bool arguments_good = argc >= 3;
    for (int i = 3; i < argc && arguments_good; ++i) {
        if (std::strcmp(argv[i], "--psm") == 0 && i + 1 < argc && std::strspn(argv[i + 1], "0123456789") ==
                                                                          std::strlen(argv[i + 1]) && argv[i + 1][0])
            psm = argv[++i];
        else if (std::strcmp(argv[i], "--whole-when-none") == 0)
            whole_when_none = true;
        else
            arguments_good = false;
    }
    if (!arguments_good) {
        std::fprintf(stderr, "usage: opencv_page_peer PHOTO LANGUAGE [--psm N] [--whole-when-none]\n");
        return 2;
    }
    const cv::Mat photo = cv::imread(argv[1], cv::IMREAD_COLOR);
    if (photo.empty()) {
        std::fprintf(stderr, "opencv_page_peer: cannot read the picture %s\n", argv[1]);
        return 2;
    }
    opencv_peer::Quad q;
    const bool found = opencv_peer::page_corners(photo, q);
    std::vector<cv::Point2f> outline(q.begin(), q.end());
    const bool large = found && cv::contourArea(outline) >= least_page_share * double(photo.total());
    if (!found && !whole_when_none) {
        std::fprintf(stderr, "opencv_page_peer: no page was found in %s\n", argv[1]);
        return 1;
    }
    cv::Mat straight = photo;
    if (found && (large || !whole_when_none)) {
        std::fprintf(stderr, "peer corners (%d,%d) (%d,%d) (%d,%d) (%d,%d)\n", int(std::lround(q[0].x)),
                     int(std::lround(q[0].y)), int(std::lround(q[1].x)), int(std::lround(q[1].y)),
                     int(std::lround(q[2].x)), int(std::lround(q[2].y)), int(std::lround(q[3].x)),
                     int(std::lround(q[3].y)));
        straight = opencv_peer::straightened(photo, q);
    } else {
        std::fprintf(stderr, "opencv_page_peer: no page was found in %s, the whole photo is read\n", argv[1]);
    }
    std::string page = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                       "/opencv-page-XXXXXX.png";
    const int fd = mkstemps(page.data(), 4);
    if (fd < 0) {
        std::fprintf(stderr, "opencv_page_peer: cannot make a file for the straightened page\n");
        return 2;
    }
    close(fd);
    int status = 2;
    if (cv::imwrite(page, straight)) {
        const pid_t child = fork();
        if (child == 0) {
            execlp("tesseract", "tesseract", page.c_str(), "stdout", "--psm", psm.c_str(), "-l", argv[2], (char*)nullptr);
            _exit(127);
        }
        int wstatus = 0;
        if (child > 0 && waitpid(child, &wstatus, 0) == child && WIFEXITED(wstatus))
            status = WEXITSTATUS(wstatus) == 0 ? 0 : 2;
    }
    unlink(page.c_str());
    return status;
}
