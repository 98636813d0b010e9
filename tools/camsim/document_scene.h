// camsim's document scene: a printed text page lying in perspective on a desk, under a mild
// lighting gradient. The page and its four corners in the picture are known, so a capture of
// the scene can be measured against them.
#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <string>

namespace camsim {

struct DocumentScene {
    cv::Mat picture;                    // BGR, the scene at the requested size
    cv::Mat page;                       // BGR, the flat page as printed
    std::array<cv::Point2f, 4> corners; // the page's corners in the picture: top left, top right,
                                        // bottom right, bottom left (pixels, rows from the top)
};

// The same scene for the same size every time.
DocumentScene renderDocumentScene(int width, int height);

// The words printed on the page, heading first, in reading order (one blank between words).
std::string documentSceneText();

// Writes the scene's picture as PNG; false on failure.
bool writeDocumentScene(const DocumentScene& scene, const std::string& path);

} // namespace camsim
