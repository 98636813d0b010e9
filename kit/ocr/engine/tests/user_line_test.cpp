// A line the caller gives (its zone, line and box in the caller's pixels) is read where it lies
// whatever the page's resolution: pages below the engine's working resolution are enlarged
// before reading, and the caller's box must follow the page.
#include "grey_page_reading.h"
#include "line_pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{

constexpr const char* LIBERATION_SANS = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr int PAPER = 255, INK = 0;

// One line at `dpi` with `margin` inches of paper around it and `above` inches more above it:
// the caller's box is the line's own rectangle, not the page's.
struct LinePage {
    pagereading::GreyPage page;
    int x0, x1, y0, y1;
};

LinePage line_page(const std::u16string& text, double points, int dpi, double margin, double above)
{
    lines::LineBuilder line(LIBERATION_SANS, points, dpi);
    line.text(text);
    const int m = int(margin * dpi), top = m + int(above * dpi);
    LinePage out;
    pagereading::GreyPage& page = out.page;
    page.width = line.columns() + 2 * m;
    page.height = line.rows() + top + m;
    page.grey.assign(size_t(page.width) * size_t(page.height), PAPER);
    for (int y = 0; y < line.rows(); ++y)
        for (int x = 0; x < line.columns(); ++x)
            if (line.inked(x, y))
                page.grey[size_t(top + y) * size_t(page.width) + size_t(m + x)] = INK;
    page.truth = text;
    out.x0 = m / 2, out.x1 = page.width - m / 2, out.y0 = top - m / 2, out.y1 = top + line.rows() + m / 2;
    return out;
}

} // namespace

TEST(UserLine, TheCallersLineIsReadAtEveryResolution)
{
    if (!std::filesystem::exists(lines::shipped_resources() + "/latin.ocr"))
        GTEST_SKIP() << "the engine's resources are not built";
    if (!std::filesystem::exists(LIBERATION_SANS))
        GTEST_SKIP() << "Liberation Sans is not installed";
    constexpr double MAX_CER = 0.05;
    const std::u16string text = u"the camera sends a picture of the page";
    struct Case {
        int dpi;
        double above; // inches of paper above the line
    };
    // 150 dpi is enlarged to the working page; 300 and 400 dpi are read as given.
    for (const Case c : { Case { 150, 0 }, Case { 150, 0.4 }, Case { 300, 0.4 }, Case { 400, 0 }, Case { 400, 0.4 } }) {
        LinePage p = line_page(text, 12, c.dpi, 0.1, c.above);
        const std::u16string read = pagereading::read_as_one_line(p.page, c.dpi, p.x0, p.x1, p.y0, p.y1);
        const double cer = double(lines::edit_distance(read, text)) / double(text.size());
        std::printf("%d dpi, %.1f in above: character error rate %.2f %%\n", c.dpi, c.above, 100 * cer);
        EXPECT_LE(cer, MAX_CER) << c.dpi << " dpi, " << c.above << " in above: " << std::string(read.begin(), read.end());
    }
}
