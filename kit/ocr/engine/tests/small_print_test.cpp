// Small print read by the engine: lines whose characters average 15 to 16 rows, just above the
// mean of the doubled reading of small text, while their small letters stay around 14 rows, in a
// builder font set with FreeType and in OpenCV's Hershey stroke font drawn large and reduced, as
// the simulated camera prints and sees its page.
#include "grey_page_reading.h"
#include "line_pages.h"

#include "glyph_templates.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using pagereading::DPI;
constexpr int MARGIN = 60;
constexpr int LINE_GAP = 14;
constexpr int PAPER = 255, INK = 0;
constexpr const char* LIBERATION_SANS = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

const std::vector<std::u16string>& prose()
{
    static const std::vector<std::u16string> lines {
        u"the camera sends a picture of the page as it lies on the desk",
        u"each line of small print is read at the size the page gives it",
        u"some letters are round and some have a stem on one side",
        u"a reader who cannot see the letters well guesses the words",
        u"pages are measured against the text that was printed on them",
        u"many small words such as an and or are read as they stand",
    };
    return lines;
}

pagereading::GreyPage builder_page(const std::string& font, double points)
{
    std::vector<std::unique_ptr<lines::LineBuilder>> rows;
    pagereading::GreyPage page;
    for (const std::u16string& text : prose()) {
        auto line = std::make_unique<lines::LineBuilder>(font, points, DPI);
        line->text(text);
        page.truth += (page.truth.empty() ? u"" : u" ") + text;
        rows.push_back(std::move(line));
    }
    page.width = page.height = 2 * MARGIN;
    for (const auto& r : rows) {
        page.width = std::max(page.width, r->columns() + 2 * MARGIN);
        page.height += r->rows() + LINE_GAP;
    }
    page.grey.assign(size_t(page.width) * size_t(page.height), PAPER);
    int top = MARGIN;
    for (const auto& r : rows) {
        for (int y = 0; y < r->rows(); ++y)
            for (int x = 0; x < r->columns(); ++x)
                if (r->inked(x, y))
                    page.grey[size_t(top + y) * size_t(page.width) + size_t(MARGIN + x)] = INK;
        top += r->rows() + LINE_GAP;
    }
    return page;
}

// The Hershey simplex font drawn with smoothed edges at `reduction` times the size, then brought
// down to it: the simulated camera prints its page large and sees it smaller.
pagereading::GreyPage hershey_page(double scale, int thickness, double reduction = 1)
{
    if (reduction > 1) {
        pagereading::GreyPage big = hershey_page(scale * reduction, thickness, 1);
        cv::Mat large(big.height, big.width, CV_8U, big.grey.data()), small;
        cv::resize(large, small, cv::Size(), 1 / reduction, 1 / reduction, cv::INTER_AREA);
        big.width = small.cols, big.height = small.rows;
        big.grey.assign(small.data, small.data + small.total());
        return big;
    }
    int base = 0;
    const cv::Size one = cv::getTextSize("Hg", cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &base);
    const int pitch = one.height + base + LINE_GAP;
    int width = 0;
    for (const std::u16string& text : prose())
        width = std::max(width,
            cv::getTextSize(std::string(text.begin(), text.end()), cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &base)
                .width);
    cv::Mat grey(2 * MARGIN + int(prose().size()) * pitch, width + 2 * MARGIN, CV_8U, cv::Scalar(PAPER));
    pagereading::GreyPage page;
    int y = MARGIN + one.height;
    for (const std::u16string& text : prose()) {
        cv::putText(grey, std::string(text.begin(), text.end()), { MARGIN, y }, cv::FONT_HERSHEY_SIMPLEX, scale,
            cv::Scalar(INK), thickness, cv::LINE_AA);
        page.truth += (page.truth.empty() ? u"" : u" ") + text;
        y += pitch;
    }
    page.width = grey.cols, page.height = grey.rows;
    page.grey.assign(grey.data, grey.data + grey.total());
    return page;
}

struct Case {
    const char* name;
    pagereading::GreyPage (*make)();
};

} // namespace

TEST(SmallPrint, LinesJustAboveTheMeanOfSmallTextAreRead)
{
    if (!fs::exists(lines::shipped_resources() + "/latin.ocr"))
        GTEST_SKIP() << "the engine's resources are not built";
    constexpr double MAX_CER = 0.02;
    constexpr double CAMERA_REDUCTION = 1.8;
    const Case cases[] = {
        { "DejaVu Sans 6.5 pt", [] { return builder_page(resgen::DEJAVU_SANS, 6.5); } },
        { "DejaVu Sans 7 pt", [] { return builder_page(resgen::DEJAVU_SANS, 7.0); } },
        { "Liberation Sans 6.75 pt", [] { return builder_page(LIBERATION_SANS, 6.75); } },
        { "Hershey simplex 0.9", [] { return hershey_page(0.9, 3, CAMERA_REDUCTION); } },
        { "Hershey simplex 1.0", [] { return hershey_page(1.0, 3, CAMERA_REDUCTION); } },
    };
    for (const Case& c : cases) {
        pagereading::GreyPage page = c.make();
        const std::u16string text = pagereading::read_page(page);
        const double cer = double(lines::edit_distance(text, page.truth)) / double(page.truth.size());
        std::printf("%s: character error rate %.2f %%\n", c.name, 100 * cer);
        EXPECT_LE(cer, MAX_CER) << c.name << ": " << std::string(text.begin(), text.end());
    }
}
