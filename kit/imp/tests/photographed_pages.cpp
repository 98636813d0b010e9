#include "photographed_pages.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace imp_test {

namespace {

constexpr double kPageAspect = 1.4142;
constexpr double kMinimumAngle = 50.0;

double uniform(std::mt19937& rng, double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
int uniform_int(std::mt19937& rng, int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }

// Zero-mean Gaussian noise added to a byte picture, drawn from the page's own generator, never
// from OpenCV's process-wide one, so that a seed gives the same page whatever ran before.
void add_noise(std::mt19937& rng, cv::Mat& picture, double deviation)
{
    cv::Mat noise(picture.size(), CV_MAKETYPE(CV_16S, picture.channels()));
    cv::RNG local(uint64_t(rng()) << 32 | rng());
    local.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(deviation));
    cv::add(picture, noise, picture, cv::noArray(), picture.type());
}

std::string random_word(std::mt19937& rng)
{
    static const char* const kLetters = "abcdefghijklmnopqrstuvwxyzeeaaiioonnttss";
    std::string w;
    const int n = uniform_int(rng, 2, 9);
    for (int i = 0; i < n; ++i)
        w += kLetters[uniform_int(rng, 0, 39)];
    return w;
}

// Words of ordinary prose, so that the mix of short, tall and descending letters, capitals and
// punctuation is that of a printed page.
const char* const kProse[] = {
    "The", "report", "describes", "how", "the", "committee", "reviewed", "each", "of", "the", "proposals,", "and",
    "why", "it", "agreed", "to", "fund", "only", "three", "of", "them", "this", "year.", "In", "July", "we",
    "visited", "eight", "schools", "and", "spoke", "with", "teachers", "about", "their", "needs;", "most", "asked",
    "for", "books,", "quiet", "rooms", "and", "better", "lighting.", "Payments", "are", "made", "quarterly",
    "by", "bank", "transfer", "(see", "page", "4),", "unless", "the", "applicant", "requests", "otherwise.",
    "Questions", "may", "be", "sent", "to", "the", "office", "in", "writing", "before", "the", "deadline.",
    "A", "summary", "of", "the", "budget", "follows", "in", "the", "next", "section,", "together", "with",
    "figures", "for", "2023", "and", "the", "expected", "growth", "in", "demand."};

double interior_angle(const cv::Point2f& a, const cv::Point2f& b, const cv::Point2f& c)
{
    const cv::Point2f u = a - b, v = c - b;
    const double cosine = (u.x * v.x + u.y * v.y) / (std::hypot(u.x, u.y) * std::hypot(v.x, v.y));
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / CV_PI;
}

// Angle between the directions of two sides, 0 to 90 degrees.
double convergence(const cv::Point2f& a0, const cv::Point2f& a1, const cv::Point2f& b0, const cv::Point2f& b1)
{
    const double d = std::fabs(std::atan2(a1.y - a0.y, a1.x - a0.x) - std::atan2(b1.y - b0.y, b1.x - b0.x)) * 180.0 / CV_PI;
    const double m = std::fmod(d, 180.0);
    return std::min(m, 180.0 - m);
}

bool plausible_quad(const std::array<cv::Point2f, 4>& q, int w, int h, double max_convergence)
{
    // Opposite sides that converge by more than this need a camera turned by roughly 45 degrees or
    // more away from the page.
    if (convergence(q[0], q[1], q[3], q[2]) > max_convergence || convergence(q[0], q[3], q[1], q[2]) > max_convergence)
        return false;
    const float margin_x = 0.02f * float(w), margin_y = 0.02f * float(h);
    for (auto& p : q)
        if (p.x < margin_x || p.y < margin_y || p.x > float(w) - margin_x || p.y > float(h) - margin_y)
            return false;
    double sign = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2f &a = q[size_t(i)], &b = q[size_t((i + 1) % 4)], &c = q[size_t((i + 2) % 4)];
        const double z = double(b.x - a.x) * (c.y - b.y) - double(b.y - a.y) * (c.x - b.x);
        if (sign == 0)
            sign = z;
        else if (sign * z <= 0)
            return false;
        const double angle = interior_angle(a, b, c);
        if (angle < kMinimumAngle || angle > 180.0 - kMinimumAngle)
            return false;
    }
    return true;
}

cv::Mat make_background(std::mt19937& rng, int w, int h, int kind)
{
    cv::Mat bg(h, w, CV_8UC3);
    switch (kind) {
    case 0: { // plain desk, mid tone
        const cv::Scalar c(uniform(rng, 60, 140), uniform(rng, 60, 140), uniform(rng, 60, 140));
        bg.setTo(c);
        break;
    }
    case 1: { // wood-like grain
        const double base_r = uniform(rng, 120, 170), base_g = uniform(rng, 75, 115), base_b = uniform(rng, 40, 80);
        const double f = uniform(rng, 0.02, 0.06), wobble = uniform(rng, 5, 25), phase = uniform(rng, 0, 6.28);
        for (int y = 0; y < h; ++y) {
            auto* row = bg.ptr<cv::Vec3b>(y);
            for (int x = 0; x < w; ++x) {
                const double grain = 0.75 + 0.25 * std::sin(f * y + wobble * std::sin(0.004 * x + phase) * 0.1 +
                                                             0.6 * std::sin(0.013 * x));
                row[x] = cv::Vec3b(cv::saturate_cast<uchar>(base_r * grain), cv::saturate_cast<uchar>(base_g * grain),
                                   cv::saturate_cast<uchar>(base_b * grain));
            }
        }
        break;
    }
    case 2: { // dark desk
        const double v = uniform(rng, 25, 70);
        bg.setTo(cv::Scalar(v + uniform(rng, -10, 10), v, v + uniform(rng, -10, 10)));
        break;
    }
    default: { // light desk
        const double v = uniform(rng, 150, 190);
        bg.setTo(cv::Scalar(v, v + uniform(rng, -8, 8), v + uniform(rng, -12, 4)));
        break;
    }
    }
    // Clutter: a few objects on the desk.
    const int objects = uniform_int(rng, 0, 4);
    for (int i = 0; i < objects; ++i) {
        const cv::Point c(uniform_int(rng, 0, w - 1), uniform_int(rng, 0, h - 1));
        const cv::Scalar colour(uniform(rng, 0, 255), uniform(rng, 0, 255), uniform(rng, 0, 255));
        if (uniform_int(rng, 0, 1))
            cv::ellipse(bg, c, cv::Size(uniform_int(rng, 10, w / 12), uniform_int(rng, 5, h / 20)), uniform(rng, 0, 180),
                        0, 360, colour, cv::FILLED, cv::LINE_AA);
        else
            cv::line(bg, c, c + cv::Point(uniform_int(rng, -w / 6, w / 6), uniform_int(rng, -h / 6, h / 6)), colour,
                     uniform_int(rng, 3, 12), cv::LINE_AA);
    }
    add_noise(rng, bg, 6);
    return bg;
}

} // namespace

cv::Mat render_text_page(int w, int h, uint32_t seed, double text_height)
{
    std::mt19937 rng(seed);
    cv::Mat page(h, w, CV_8UC1, cv::Scalar(255));
    const int margin_x = w / 12, margin_y = h / 14;
    const double letter = text_height > 0 ? text_height : h / 70.0; // pixels of a lower-case letter
    const double scale = letter / 22.0;                             // Hershey simplex letters are ~22 units
    const int thickness = std::max(1, int(std::lround(letter / 8.0)));
    int y = margin_y + int(letter * 2.5);
    cv::putText(page, random_word(rng) + " " + random_word(rng), {margin_x, y}, cv::FONT_HERSHEY_SIMPLEX,
                scale * 2.0, cv::Scalar(0), thickness * 2, cv::LINE_AA);
    y += int(letter * 3.0);
    while (y < h - margin_y) {
        int x = margin_x;
        const int end = w - margin_x - (uniform_int(rng, 0, 5) == 0 ? w / 3 : 0);
        for (;;) {
            const std::string word = random_word(rng);
            int base = 0;
            const cv::Size size = cv::getTextSize(word, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &base);
            if (x + size.width > end)
                break;
            cv::putText(page, word, {x, y}, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(0), thickness, cv::LINE_AA);
            x += size.width + int(letter * 0.8);
        }
        y += int(letter * (uniform_int(rng, 0, 8) == 0 ? 3.5 : 2.0));
    }
    return page;
}

PhotographedPage make_photographed_page(uint32_t seed, const PageOptions& o)
{
    std::mt19937 rng(seed * 2654435761u + 17u);
    PhotographedPage out;
    const int w = o.width, h = o.height;
    out.background_kind = int(seed % 4);
    cv::Mat frame = make_background(rng, w, h, out.background_kind);
    // Page quadrilateral: a centred rectangle, turned, each corner moved.
    std::array<cv::Point2f, 4> quad;
    for (int attempt = 0;; ++attempt) {
        const double ph = uniform(rng, 0.55, 0.8) * h, pw = ph / kPageAspect;
        const double cx = w * 0.5 + uniform(rng, -0.1, 0.1) * w, cy = h * 0.5 + uniform(rng, -0.05, 0.05) * h;
        const double turn = uniform(rng, -o.max_turn_degrees, o.max_turn_degrees) * CV_PI / 180.0;
        const double dx[4] = {-pw / 2, pw / 2, pw / 2, -pw / 2}, dy[4] = {-ph / 2, -ph / 2, ph / 2, ph / 2};
        for (int i = 0; i < 4; ++i) {
            const double rx = dx[i] * std::cos(turn) - dy[i] * std::sin(turn);
            const double ry = dx[i] * std::sin(turn) + dy[i] * std::cos(turn);
            quad[size_t(i)] = cv::Point2f(float(cx + rx + uniform(rng, -1, 1) * o.max_corner_shift * w * 0.5),
                                          float(cy + ry + uniform(rng, -1, 1) * o.max_corner_shift * h * 0.5));
        }
        if (plausible_quad(quad, w, h, o.max_side_convergence_degrees) || attempt > 1000)
            break;
    }
    out.corners = quad;
    // The page, drawn at about the size it appears in the frame.
    const double side = std::max(cv::norm(quad[0] - quad[3]), cv::norm(quad[1] - quad[2]));
    const int page_h = std::max(200, int(side * 1.1)), page_w = int(page_h / kPageAspect);
    out.page = render_text_page(page_w, page_h, seed);
    const double paper = uniform(rng, 225, 250);
    cv::Mat page_rgb;
    cv::Mat tinted;
    out.page.convertTo(tinted, CV_8U, paper / 255.0);
    cv::cvtColor(tinted, page_rgb, cv::COLOR_GRAY2BGR);
    const std::array<cv::Point2f, 4> source = {cv::Point2f(0, 0), cv::Point2f(float(page_w - 1), 0),
                                               cv::Point2f(float(page_w - 1), float(page_h - 1)),
                                               cv::Point2f(0, float(page_h - 1))};
    const cv::Mat m = cv::getPerspectiveTransform(source.data(), quad.data());
    cv::warpPerspective(page_rgb, frame, m, frame.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    // Lighting gradient across the frame.
    const double g0 = uniform(rng, 0.75, 1.0), g1 = uniform(rng, 0.95, 1.1), direction = uniform(rng, 0, CV_PI);
    cv::Mat lit;
    frame.convertTo(lit, CV_32FC3);
    for (int y = 0; y < h; ++y) {
        auto* row = lit.ptr<cv::Vec3f>(y);
        for (int x = 0; x < w; ++x) {
            const double t = ((x - w / 2.0) * std::cos(direction) + (y - h / 2.0) * std::sin(direction)) /
                                 std::hypot(double(w), double(h)) +
                             0.5;
            row[x] *= float(g0 + (g1 - g0) * t);
        }
    }
    lit.convertTo(frame, CV_8UC3);
    cv::GaussianBlur(frame, frame, cv::Size(0, 0), uniform(rng, 0.4, 1.3));
    add_noise(rng, frame, 3);
    if (o.jpeg) {
        std::vector<uchar> bytes;
        cv::imencode(".jpg", frame, bytes, {cv::IMWRITE_JPEG_QUALITY, uniform_int(rng, 60, 90)});
        frame = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }
    cv::cvtColor(frame, out.rgb, cv::COLOR_BGR2RGB);
    return out;
}

bool opencv_find_page(const cv::Mat& rgb, std::array<cv::Point2f, 4>& corners)
{
    cv::Mat grey, edges;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
    cv::Canny(grey, edges, 75, 200);
    cv::dilate(edges, edges, cv::Mat());
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    std::sort(contours.begin(), contours.end(), [](const std::vector<cv::Point>& a, const std::vector<cv::Point>& b) {
        return cv::contourArea(a) > cv::contourArea(b);
    });
    for (size_t i = 0; i < contours.size() && i < 5; ++i) {
        std::vector<cv::Point> approx;
        cv::approxPolyDP(contours[i], approx, 0.02 * cv::arcLength(contours[i], true), true);
        if (approx.size() != 4)
            continue;
        // Top-left has the smallest x + y, bottom-right the largest; top-right the smallest y - x.
        std::array<cv::Point2f, 4> p;
        for (int k = 0; k < 4; ++k)
            p[size_t(k)] = approx[size_t(k)];
        auto by = [&](auto key, bool smallest) {
            return *std::min_element(p.begin(), p.end(), [&](const cv::Point2f& a, const cv::Point2f& b) {
                return smallest ? key(a) < key(b) : key(a) > key(b);
            });
        };
        corners[0] = by([](const cv::Point2f& q) { return q.x + q.y; }, true);
        corners[2] = by([](const cv::Point2f& q) { return q.x + q.y; }, false);
        corners[1] = by([](const cv::Point2f& q) { return q.y - q.x; }, true);
        corners[3] = by([](const cv::Point2f& q) { return q.y - q.x; }, false);
        return true;
    }
    return false;
}

double corner_error(const std::array<cv::Point2f, 4>& found, const std::array<cv::Point2f, 4>& truth)
{
    const double diagonal = std::max(cv::norm(truth[0] - truth[2]), cv::norm(truth[1] - truth[3]));
    double best = 1e30;
    for (int direction = 0; direction < 2; ++direction)
        for (int shift = 0; shift < 4; ++shift) {
            double worst = 0;
            for (int i = 0; i < 4; ++i) {
                const int j = direction == 0 ? (i + shift) % 4 : (shift - i + 4) % 4;
                worst = std::max(worst, cv::norm(found[size_t(j)] - truth[size_t(i)]));
            }
            best = std::min(best, worst);
        }
    return best / diagonal;
}

std::array<cv::Point2f, 4> corners_of(const ControlPointCorners& c)
{
    std::array<cv::Point2f, 4> out;
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = cv::Point2f(float(c.x[i]), float(c.y[i]));
    return out;
}

ImageCApi record_of(cv::Mat& m)
{
    ImageCApi r{};
    r.width = m.cols;
    r.height = m.rows;
    r.number_of_bands = m.channels();
    r.bitonal = 0;
    r.pixels = m.data;
    return r;
}

cv::Mat render_printed_page(int width, int height, int dpi, double point_size, const char* font_file, uint32_t seed)
{
    std::mt19937 rng(seed);
    cv::Mat ink(height, width, CV_8UC1, cv::Scalar(0)); // coverage 0..255
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, font_file, 0, &face)) {
        if (library)
            FT_Done_FreeType(library);
        return cv::Mat();
    }
    FT_Set_Char_Size(face, 0, FT_F26Dot6(point_size * 64.0), FT_UInt(dpi), FT_UInt(dpi));
    const int line = int(std::lround(point_size * 1.2 * dpi / 72.0)), margin = dpi / 4;
    const int space = int(face->size->metrics.max_advance >> 6) / 3;
    int baseline = margin + line;
    while (baseline < height - margin) {
        int pen = margin + (uniform_int(rng, 0, 5) == 0 ? 3 * space : 0);
        const int end = width - margin - (uniform_int(rng, 0, 7) == 0 ? width / 3 : 0);
        for (;;) {
            const std::string word = kProse[uniform_int(rng, 0, int(std::size(kProse)) - 1)];
            int advance = 0;
            for (char ch : word)
                if (!FT_Load_Char(face, FT_ULong(uint8_t(ch)), FT_LOAD_DEFAULT))
                    advance += int(face->glyph->advance.x >> 6);
            if (pen + advance > end)
                break;
            for (char ch : word) {
                if (FT_Load_Char(face, FT_ULong(uint8_t(ch)), FT_LOAD_RENDER))
                    continue;
                const FT_GlyphSlot g = face->glyph;
                for (unsigned r = 0; r < g->bitmap.rows; ++r)
                    for (unsigned c = 0; c < g->bitmap.width; ++c) {
                        const int x = pen + g->bitmap_left + int(c), y = baseline - g->bitmap_top + int(r);
                        if (x >= 0 && y >= 0 && x < width && y < height)
                            ink.at<uchar>(y, x) = std::max(ink.at<uchar>(y, x),
                                                           g->bitmap.buffer[r * unsigned(g->bitmap.pitch) + c]);
                    }
                pen += int(g->advance.x >> 6);
            }
            pen += space;
        }
        baseline += uniform_int(rng, 0, 9) == 0 ? 2 * line : line;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    constexpr double kPaper = 235.0, kInk = 30.0;
    cv::Mat page;
    ink.convertTo(page, CV_8U, -(kPaper - kInk) / 255.0, kPaper);
    add_noise(rng, page, 3.0);
    return page;
}

ImageCApi bitonal_record_of(const cv::Mat& black, std::vector<unsigned char>& bits)
{
    const int stride = (black.cols + 31) / 32 * 4;
    bits.assign(size_t(stride) * size_t(black.rows), 0);
    for (int y = 0; y < black.rows; ++y)
        for (int x = 0; x < black.cols; ++x)
            if (black.at<uchar>(y, x))
                bits[size_t(y) * size_t(stride) + size_t(x / 8)] |= uchar(0x80 >> (x % 8));
    ImageCApi r{};
    r.width = black.cols;
    r.height = black.rows;
    r.number_of_bands = 1;
    r.bitonal = 1;
    r.pixels = bits.data();
    return r;
}

cv::Mat render_table_page(int width, int height, uint32_t seed)
{
    std::mt19937 rng(seed);
    cv::Mat grey = render_text_page(width, height / 4, seed);
    cv::Mat page(height, width, CV_8UC1, cv::Scalar(255));
    grey.copyTo(page(cv::Rect(0, 0, width, height / 4)));
    const int left = width / 10, right = width - width / 10, top = height / 4 + 10, bottom = height - height / 12;
    const int columns = uniform_int(rng, 3, 6), rows = uniform_int(rng, 6, 14);
    const int rule = uniform_int(rng, 1, 3);
    for (int c = 0; c <= columns; ++c) {
        const int x = left + (right - left) * c / columns;
        cv::line(page, {x, top}, {x, bottom}, cv::Scalar(0), rule);
    }
    for (int r = 0; r <= rows; ++r) {
        const int y = top + (bottom - top) * r / rows;
        cv::line(page, {left, y}, {right, y}, cv::Scalar(0), rule);
    }
    const double letter = double(bottom - top) / rows / 3.0, scale = letter / 22.0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (uniform_int(rng, 0, 2) == 0)
                continue;
            const int x = left + (right - left) * c / columns + int(letter * 0.6);
            const int y = top + (bottom - top) * (r + 1) / rows - int(letter);
            cv::putText(page, random_word(rng), {x, y}, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(0),
                        std::max(1, int(letter / 8.0)), cv::LINE_8);
        }
    cv::Mat black;
    cv::compare(page, 128, black, cv::CMP_LT);
    return black;
}

} // namespace imp_test
