#include "document_scene.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sstream>
#include <vector>

namespace camsim {

namespace {

// Several paragraphs of plain prose, wrapped on the page.
constexpr const char* kText[] = {
    "Document cameras show a sheet of paper to a class or a meeting as it lies on the desk. "
    "The picture they send is taken from above and a little to the side, so the page appears "
    "as a slanted four-sided shape rather than as the rectangle it is.",
    "To keep a copy of the page, the program finds its four corners in the live picture and "
    "maps them back onto a rectangle. The straightened page can then be stored as a picture, "
    "gathered with other pages into one document, or cleaned up so that the paper turns white "
    "and the ink stays dark.",
    "Uneven light is the common trouble: a lamp on one side leaves the far edge of the sheet in "
    "shadow and gives the paper a yellow or blue cast. The colour modes take out the cast, "
    "lift the shadow and stretch the contrast, while the grey and black and white modes keep "
    "only what a photocopier would.",
    "This page is drawn by the camera simulator with a known position, so that every capture of "
    "it can be measured against the truth.",
};

cv::Mat renderPage(int width, int height)
{
    cv::Mat page(height, width, CV_8UC3, cv::Scalar(238, 243, 246)); // slightly warm paper
    const int margin = width / 12;
    const double scale = width / 1400.0;
    const int lineHeight = int(34 * scale * 1.0) + 4;
    int y = margin + lineHeight;
    cv::putText(page, "Capturing a page", {margin, y}, cv::FONT_HERSHEY_DUPLEX, 1.6 * scale, cv::Scalar(30, 30, 30),
                std::max(1, int(3 * scale)), cv::LINE_AA);
    y += lineHeight * 2;
    for (const char* paragraph : kText) {
        std::istringstream words(paragraph);
        std::string line, word;
        auto flush = [&] {
            cv::putText(page, line, {margin, y}, cv::FONT_HERSHEY_SIMPLEX, 0.9 * scale, cv::Scalar(35, 35, 40),
                        std::max(1, int(2 * scale)), cv::LINE_AA);
            y += lineHeight;
            line.clear();
        };
        while (words >> word) {
            const std::string tried = line.empty() ? word : line + " " + word;
            int base = 0;
            if (cv::getTextSize(tried, cv::FONT_HERSHEY_SIMPLEX, 0.9 * scale, std::max(1, int(2 * scale)), &base).width >
                    width - 2 * margin &&
                !line.empty())
                flush();
            line = line.empty() ? word : line + " " + word;
        }
        if (!line.empty())
            flush();
        y += lineHeight / 2;
    }
    // A figure and a rule, as pages have.
    cv::rectangle(page, {margin, y + lineHeight}, {width / 2, y + lineHeight + height / 8}, cv::Scalar(120, 80, 40), -1);
    cv::line(page, {margin, height - margin}, {width - margin, height - margin}, cv::Scalar(60, 60, 60), std::max(1, int(2 * scale)));
    return page;
}

} // namespace

std::string documentSceneText()
{
    std::string text = "Capturing a page";
    for (const char* paragraph : kText)
        text += std::string(" ") + paragraph;
    return text;
}

DocumentScene renderDocumentScene(int width, int height)
{
    DocumentScene s;
    // A portrait page of A4 proportions at a resolution that keeps the print legible.
    const int pageW = std::max(280, int(height * 1.2)), pageH = int(pageW * 297 / 210);
    s.page = renderPage(pageW, pageH);

    // A wooden desk: a brown ground with grain.
    cv::Mat desk(height, width, CV_8UC3, cv::Scalar(60, 95, 135));
    cv::RNG rng(20261218);
    cv::Mat grain(height / 4 + 1, 2, CV_32F);
    rng.fill(grain, cv::RNG::NORMAL, 0, 10);
    cv::resize(grain, grain, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    std::vector<cv::Mat> planes;
    cv::split(desk, planes);
    for (auto& p : planes) {
        cv::Mat f;
        p.convertTo(f, CV_32F);
        f += grain;
        f.convertTo(p, CV_8U);
    }
    cv::merge(planes, desk);

    // The page, seen from above and to the side.
    const float W = float(width), H = float(height);
    s.corners = {cv::Point2f(0.335f * W, 0.10f * H), cv::Point2f(0.655f * W, 0.13f * H), cv::Point2f(0.68f * W, 0.90f * H),
                 cv::Point2f(0.31f * W, 0.87f * H)};
    const cv::Point2f flat[4] = {{0, 0}, {float(pageW), 0}, {float(pageW), float(pageH)}, {0, float(pageH)}};
    const cv::Mat m = cv::getPerspectiveTransform(flat, s.corners.data());
    cv::Mat warped;
    cv::warpPerspective(s.page, warped, m, desk.size(), cv::INTER_AREA);
    cv::Mat mask(s.page.size(), CV_8U, cv::Scalar(255)), warpedMask;
    cv::warpPerspective(mask, warpedMask, m, desk.size(), cv::INTER_LINEAR);
    s.picture = desk.clone();
    warped.copyTo(s.picture, warpedMask > 127);

    // A lamp on the left: the light falls off by about 15 % towards the right.
    cv::Mat light(1, width, CV_32F);
    for (int x = 0; x < width; ++x)
        light.at<float>(x) = 1.02f - 0.15f * float(x) / W;
    cv::Mat lit;
    s.picture.convertTo(lit, CV_32FC3);
    for (int y = 0; y < height; ++y) {
        auto* row = lit.ptr<cv::Vec3f>(y);
        for (int x = 0; x < width; ++x)
            row[x] *= light.at<float>(x);
    }
    lit.convertTo(s.picture, CV_8UC3);
    return s;
}

bool writeDocumentScene(const DocumentScene& scene, const std::string& path)
{
    try {
        return cv::imwrite(path, scene.picture);
    } catch (const cv::Exception&) {
        return false;
    }
}

} // namespace camsim
