// Pictures of barcodes as a camera sees them, made from real encoders (zint, qrencode) with
// OpenCV: symbols printed on grey paper, turned through any angle, seen in perspective or
// wrapped round a bottle, under uneven light and glare, blurred, noised and JPEG-compressed;
// and pictures without any barcode (text pages, desks, noise). Everything is drawn from a
// seeded generator, so a seed always gives the same picture.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace photo {

// A seed that names a picture (part, kind, number): adding pictures never moves another's.
inline uint32_t seed_of(const std::string& part, const std::string& what, int index)
{
    uint32_t h = 2166136261u; // FNV-1a
    for (char c : part + "/" + what + "/" + std::to_string(index))
        h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}

// ---- symbols -----------------------------------------------------------------------------

// What a symbol holds and how the encoder is asked for it. `family` names the symbology in
// reports; `kind` the variant (dense PDF417, Kanji QR Code ...).
struct SymbolSpec {
    std::string family, kind;
    std::string encoder; // zint arguments, or "qrencode <arguments>"
    std::string data;    // as handed to the encoder (UTF-8)
    std::string expected;
};

inline int ean_check(const std::string& digits) // the mod-10 check of EAN and UPC
{
    int sum = 0;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i)
        sum += (digits[size_t(n - 1 - i)] - '0') * (i % 2 == 0 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

// The UPC-A digits a UPC-E body (number system 0, six digits) stands for.
inline std::string upce_to_upca(const std::string& six)
{
    const char d6 = six[5];
    std::string m;
    if (d6 <= '2')
        m = six.substr(0, 2) + d6 + "0000" + six.substr(2, 3);
    else if (d6 == '3')
        m = six.substr(0, 3) + "00000" + six.substr(3, 2);
    else if (d6 == '4')
        m = six.substr(0, 4) + "00000" + six.substr(4, 1);
    else
        m = six.substr(0, 5) + "0000" + d6;
    return "0" + m;
}

class Rng {
public:
    explicit Rng(uint32_t seed) : g_(seed) {}
    double uniform(double a, double b) { return a + (b - a) * double(g_() >> 8) / double(1u << 24); }
    int integer(int a, int b) { return a + int(g_() % uint32_t(b - a + 1)); } // a..b
    bool chance(double p) { return uniform(0, 1) < p; }
    double normal() // Box-Muller, for noise
    {
        const double u = std::max(uniform(0, 1), 1e-12), v = uniform(0, 1);
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
    }
    std::string pick(const std::string& alphabet, int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += alphabet[size_t(integer(0, int(alphabet.size()) - 1))];
        return s;
    }
    uint32_t next() { return g_(); }

private:
    std::mt19937 g_;
};

// UTF-8 of a code point.
inline std::string utf8(uint32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | c >> 6), s += char(0x80 | (c & 63));
    } else if (c < 0x10000) {
        s += char(0xE0 | c >> 12), s += char(0x80 | (c >> 6 & 63)), s += char(0x80 | (c & 63));
    } else {
        s += char(0xF0 | c >> 18), s += char(0x80 | (c >> 12 & 63)), s += char(0x80 | (c >> 6 & 63)),
            s += char(0x80 | (c & 63));
    }
    return s;
}

// Families of the corpus, in report order.
inline const std::vector<std::string>& families()
{
    static const std::vector<std::string> f = {"ean13", "ean8",    "upca",    "upce",   "code128", "code39",
                                               "code93", "itf",    "codabar", "pdf417", "qr"};
    return f;
}

// A random symbol of a family; `variant` steers the sub-kinds of PDF417 and QR Code.
inline SymbolSpec random_symbol(const std::string& family, Rng& r)
{
    SymbolSpec s;
    s.family = family;
    s.kind = family;
    const std::string digits = "0123456789";
    if (family == "ean13") {
        s.data = r.pick(digits, 12);
        s.encoder = "-b EANX";
        s.expected = s.data + char('0' + ean_check(s.data));
    } else if (family == "ean8") {
        s.data = r.pick(digits, 7);
        s.encoder = "-b EANX";
        s.expected = s.data + char('0' + ean_check(s.data));
    } else if (family == "upca") {
        s.data = r.pick(digits, 11);
        s.encoder = "-b UPCA";
        s.expected = s.data + char('0' + ean_check(s.data));
    } else if (family == "upce") {
        std::string six = r.pick(digits, 6);
        if (six[5] == '3' && six[2] > '2') // UPC-E cannot say every UPC-A
            six[2] = '1';
        if (six[5] == '4' && six[3] == '0')
            six[3] = '5';
        if (six[5] >= '5' && six[4] == '0')
            six[4] = '7';
        s.data = "0" + six;
        s.encoder = "-b UPCE";
        s.expected = "0" + six + char('0' + ean_check(upce_to_upca(six)));
    } else if (family == "code128") {
        s.data = r.pick("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-./:+=#", r.integer(6, 18));
        if (r.chance(0.3))
            s.data = r.pick(digits, 2 * r.integer(4, 10));
        s.encoder = "-b CODE128";
        s.expected = s.data;
    } else if (family == "code39") {
        s.data = r.pick("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-. $/+%", r.integer(4, 12));
        if (s.data.front() == ' ')
            s.data.front() = 'Q';
        if (s.data.back() == ' ')
            s.data.back() = '7';
        s.encoder = "-b CODE39";
        s.expected = s.data;
    } else if (family == "code93") {
        s.data = r.pick("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-.", r.integer(4, 14));
        s.encoder = "-b CODE93";
        s.expected = s.data;
    } else if (family == "itf") {
        s.data = r.pick(digits, 2 * r.integer(3, 8));
        s.encoder = "-b C25INTER";
        s.expected = s.data;
    } else if (family == "codabar") {
        const std::string ends = "ABCD";
        s.data = std::string(1, ends[size_t(r.integer(0, 3))]) + r.pick("0123456789-$:/.+", r.integer(4, 12)) +
                 ends[size_t(r.integer(0, 3))];
        s.encoder = "-b CODABAR";
        s.expected = s.data;
    } else if (family == "pdf417") {
        const int v = r.integer(0, 9);
        const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ,.-:/";
        if (v <= 3) {
            s.data = r.pick(text, r.integer(15, 90));
            s.encoder = "-b PDF417 --cols=" + std::to_string(r.integer(2, 6));
        } else if (v <= 5) {
            s.kind = "pdf417_dense";
            s.data = r.pick(text, r.integer(250, 500));
            s.encoder = "-b PDF417 --cols=" + std::to_string(r.integer(8, 14));
        } else if (v <= 7) {
            s.kind = "pdf417_compact";
            s.data = r.pick(text, r.integer(6, 16));
            s.encoder = "-b PDF417COMP --rows=3";
        } else {
            s.kind = "pdf417_eci";
            static const uint32_t greek[] = {0x391, 0x392, 0x393, 0x394, 0x3B1, 0x3B2, 0x3B3, 0x3B4, 0x3C9};
            std::string t = r.pick(text, r.integer(4, 12));
            for (int i = 0; i < 6; ++i)
                t += utf8(greek[r.integer(0, 8)]);
            s.data = t;
            s.encoder = "-b PDF417 --eci=" + std::string(r.chance(0.5) ? "26" : "9") + " --cols=4";
        }
        s.expected = s.data;
    } else {
        const int v = r.integer(0, 9);
        const char* levels[] = {"L", "M", "Q", "H"};
        const std::string level = levels[r.integer(0, 3)];
        if (v <= 1) {
            s.kind = "qr_numeric";
            s.data = r.pick(digits, r.integer(10, 80));
        } else if (v <= 3) {
            s.kind = "qr_alnum";
            s.data = r.pick("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 $%*+-./:", r.integer(8, 60));
            if (s.data.front() == ' ')
                s.data.front() = 'X';
            if (s.data.back() == ' ')
                s.data.back() = 'Y';
        } else if (v <= 6) {
            s.kind = "qr_byte";
            s.data = "https://example.org/" + r.pick("abcdefghijklmnopqrstuvwxyz0123456789", r.integer(4, 60));
        } else if (v <= 7) {
            s.kind = "qr_kanji";
            static const uint32_t kanji[] = {0x6F22, 0x5B57, 0x65E5, 0x672C, 0x8A9E, 0x6771, 0x4EAC, 0x5927,
                                             0x962A, 0x5C71, 0x5DDD, 0x6728, 0x706B, 0x6C34, 0x91D1, 0x571F};
            for (int i = r.integer(3, 14); i > 0; --i)
                s.data += utf8(kanji[r.integer(0, 15)]);
        } else {
            s.kind = "qr_eci";
            static const uint32_t cyr[] = {0x416, 0x414, 0x42F, 0x444, 0x431, 0x44E, 0x439, 0x446};
            std::string t = r.pick("abcdefghijklmnopqrstuvwxyz ", r.integer(3, 10));
            for (int i = r.integer(3, 10); i > 0; --i)
                t += utf8(cyr[r.integer(0, 7)]);
            s.data = t;
            const char* ecis[] = {"26", "7", "22"}; // UTF-8, ISO 8859-5, Windows-1251
            s.encoder = "--eci=" + std::string(ecis[r.integer(0, 2)]) + " ";
        }
        s.encoder = "-b QRCODE " + s.encoder + "--secure=" + std::to_string(1 + (level[0] == 'L'   ? 0
                                                                                 : level[0] == 'M' ? 1
                                                                                 : level[0] == 'Q' ? 2
                                                                                                   : 3));
        s.expected = s.data;
    }
    return s;
}

// The encoder's picture of a symbol: 8-bit, white 255, `ppm` pixels a module; empty on failure.
inline cv::Mat encode(const SymbolSpec& s, int ppm, const std::filesystem::path& scratch)
{
    std::filesystem::create_directories(scratch);
    const auto data = scratch / "data.txt";
    const auto png = scratch / "symbol.png";
    {
        std::ofstream out(data, std::ios::binary);
        out << s.data;
    }
    std::filesystem::remove(png);
    std::string cmd;
    if (s.encoder.rfind("qrencode ", 0) == 0) {
        // qrencode's Kanji mode (-k) reads Shift_JIS.
        std::string input = "'" + data.string() + "'";
        if (s.encoder.find(" -k") != std::string::npos)
            input = "<(iconv -f UTF-8 -t SJIS " + input + ")";
        cmd = "bash -c \"" + s.encoder + " -s " + std::to_string(ppm) + " -m 0 -o '" + png.string() + "' -r " + input +
              "\" >/dev/null 2>&1";
    } else {
        cmd = "zint " + s.encoder + " --scale=" + std::to_string(ppm / 2.0) + " -i '" + data.string() + "' -o '" +
              png.string() + "' >/dev/null 2>&1";
    }
    if (std::system(cmd.c_str()) != 0)
        return {};
    cv::Mat m = cv::imread(png.string(), cv::IMREAD_GRAYSCALE);
    return m;
}

// ---- the camera ----------------------------------------------------------------------------

struct Look {
    double module = 3;      // pixels a module in the picture
    double angle = 0;       // degrees, counter-clockwise
    double keystone = 0;    // 0 .. 0.25: the far side this much shorter
    double keystone_dir = 0;
    double curve = 0;       // 0 flat, else the bottle's radius in symbol widths
    double blur = 1;        // Gaussian sigma in pixels
    double noise = 2;       // grey levels
    int paper = 230, ink = 30;
    double gradient = 0, gradient_dir = 0;
    double glare = 0;       // grey levels added at the glare's centre
    double glare_x = 0.5, glare_y = 0.5, glare_size = 0.2;
    int jpeg = 75;
    double margin = -1;     // tight crop: modules of paper kept around the symbol, -1 none
    double spread = 0;      // pixels the print widens each dark element by (negative: thins it)
    bool stroke = false;    // a pen stroke across the first symbol
    int frame = 0;          // the picture's width in pixels, 0: 800 or 1024 as the generator draws
    // Parts of the first symbol worn off, rubbed out or covered with paper: rectangles in its
    // modules (x, y, width, height), a negative x or y counted from its right or bottom edge.
    std::vector<std::array<double, 4>> wipe;
};

inline Look random_look(Rng& r, const std::string& family)
{
    Look l;
    const bool two_d = family == "qr" || family == "pdf417";
    l.module = family == "qr" ? r.uniform(2.0, 5.0) : r.uniform(1.5, 4.0);
    if (!two_d && r.chance(0.3))
        l.module = r.uniform(1.5, 2.2);
    l.angle = r.uniform(0, 360);
    if (r.chance(0.5)) {
        l.keystone = r.uniform(0.03, 0.25);
        l.keystone_dir = r.uniform(0, 360);
    }
    if (r.chance(0.25))
        l.curve = r.uniform(0.7, 1.5);
    l.blur = r.uniform(0.5, 2.0);
    l.noise = r.uniform(1, 6);
    l.paper = r.integer(140, 245);
    l.ink = r.integer(5, 70);
    if (r.chance(0.6)) {
        l.gradient = r.uniform(0.1, 0.5);
        l.gradient_dir = r.uniform(0, 360);
    }
    if (r.chance(0.3)) {
        l.glare = r.uniform(40, 150);
        l.glare_x = r.uniform(0.1, 0.9), l.glare_y = r.uniform(0.1, 0.9), l.glare_size = r.uniform(0.08, 0.3);
    }
    l.jpeg = r.integer(30, 80);
    return l;
}

// The picture being drawn, at twice its final resolution: 0 black .. 1 white before lighting.
struct Canvas {
    cv::Mat v; // CV_32F
};

// Where a point of the symbol (pixels of its encoder picture) lands on the canvas.
struct Placement {
    double cx = 0, cy = 0;  // canvas centre of the symbol
    double scale = 1;       // canvas pixels per encoder pixel
    double angle = 0;       // radians
    double radius = 0;      // of the bottle in canvas pixels, 0 flat
    cv::Matx33d keystone = cv::Matx33d::eye();
    int sw = 0, sh = 0;     // encoder picture size

    cv::Point2d forward(double x, double y) const
    {
        double u = (x - sw / 2.0) * scale, v = (y - sh / 2.0) * scale;
        if (radius > 0) {
            const double a = std::clamp(u / radius, -M_PI / 2, M_PI / 2);
            u = radius * std::sin(a);
        }
        const double c = std::cos(angle), s = std::sin(angle);
        const double px = cx + c * u + s * v, py = cy - s * u + c * v;
        const cv::Vec3d q = keystone * cv::Vec3d(px, py, 1);
        return {q[0] / q[2], q[1] / q[2]};
    }
    // The encoder pixel under a canvas point; false outside the bottle's visible half.
    bool inverse(double px, double py, double* x, double* y, double* shade) const
    {
        const cv::Vec3d q = keystone.inv() * cv::Vec3d(px, py, 1);
        const double qx = q[0] / q[2] - cx, qy = q[1] / q[2] - cy;
        const double c = std::cos(angle), s = std::sin(angle);
        double u = c * qx - s * qy, v = s * qx + c * qy;
        *shade = 1;
        if (radius > 0) {
            if (std::fabs(u) >= radius)
                return false;
            const double a = std::asin(u / radius);
            u = radius * a;
            *shade = 0.7 + 0.3 * std::cos(a);
        }
        *x = u / scale + sw / 2.0, *y = v / scale + sh / 2.0;
        return true;
    }
};

// A keystone about (cx, cy): the side of the picture towards `dir` is `k` shorter.
inline cv::Matx33d keystone_about(double cx, double cy, double extent, double k, double dir_deg)
{
    if (k <= 0)
        return cv::Matx33d::eye();
    const double a = dir_deg * M_PI / 180, dx = std::cos(a), dy = std::sin(a);
    // h(p) = p / (1 + t (p - c) . d): points towards d come closer together.
    const double t = k / extent;
    const cv::Matx33d to = {1, 0, -cx, 0, 1, -cy, 0, 0, 1};
    const cv::Matx33d back = {1, 0, cx, 0, 1, cy, 0, 0, 1};
    const cv::Matx33d h = {1, 0, 0, 0, 1, 0, t * dx, t * dy, 1};
    return back * h * to;
}

// The canvas box the symbol covers.
inline cv::Rect2d footprint(const Placement& p)
{
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const cv::Point2d q = p.forward(p.sw * i / 8.0, p.sh * j / 8.0);
            x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
        }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Prints the symbol onto the canvas: ink darkens the paper by the symbol's darkness; the
// bottle's label is shaded towards its edges.
inline void print(Canvas& c, const cv::Mat& symbol, const Placement& p, double ink)
{
    cv::Mat src;
    symbol.convertTo(src, CV_32F, 1 / 255.0);
    // The optics average over the canvas pixel: blur the encoder picture to that scale first.
    const double shrink = 1 / p.scale;
    if (shrink > 1.2)
        cv::GaussianBlur(src, src, cv::Size(), 0.45 * shrink);
    const cv::Rect2d f = footprint(p);
    const int pad = int(4 + 2 * p.scale);
    const int x0 = std::max(0, int(f.x) - pad), y0 = std::max(0, int(f.y) - pad);
    const int x1 = std::min(c.v.cols, int(f.x + f.width) + pad), y1 = std::min(c.v.rows, int(f.y + f.height) + pad);
    for (int y = y0; y < y1; ++y) {
        float* row = c.v.ptr<float>(y);
        for (int x = x0; x < x1; ++x) {
            double sx, sy, shade;
            if (!p.inverse(x + 0.5, y + 0.5, &sx, &sy, &shade))
                continue;
            sx -= 0.5, sy -= 0.5;
            const int ix = int(std::floor(sx)), iy = int(std::floor(sy));
            const double fx = sx - ix, fy = sy - iy;
            auto at = [&](int xx, int yy) {
                return (xx < 0 || yy < 0 || xx >= src.cols || yy >= src.rows) ? 1.0 : double(src.at<float>(yy, xx));
            };
            const double v = (1 - fx) * (1 - fy) * at(ix, iy) + fx * (1 - fy) * at(ix + 1, iy) +
                             (1 - fx) * fy * at(ix, iy + 1) + fx * fy * at(ix + 1, iy + 1);
            const bool on_label = sx >= -10 * p.scale && sy >= -10 * p.scale && sx < src.cols + 10 * p.scale &&
                                  sy < src.rows + 10 * p.scale;
            double value = row[x] * (ink + (1 - ink) * v);
            if (p.radius > 0 && on_label)
                value *= shade;
            row[x] = float(value);
        }
    }
}

// Light, glare, optics, sensor and compression: the canvas becomes the camera's JPEG bytes.
inline std::vector<uint8_t> develop(const Canvas& c, const Look& l, Rng& r, cv::Mat* grey_out = nullptr)
{
    cv::Mat v;
    cv::resize(c.v, v, cv::Size(c.v.cols / 2, c.v.rows / 2), 0, 0, cv::INTER_AREA);
    const double diag = std::hypot(v.cols, v.rows);
    const double ga = l.gradient_dir * M_PI / 180;
    for (int y = 0; y < v.rows; ++y) {
        float* row = v.ptr<float>(y);
        for (int x = 0; x < v.cols; ++x) {
            double light = 1;
            if (l.gradient > 0)
                light -= l.gradient * (0.5 + ((x - v.cols / 2.0) * std::cos(ga) + (y - v.rows / 2.0) * std::sin(ga)) / diag);
            double g = row[x] * l.paper * light;
            if (l.glare > 0) {
                const double dx = (x - l.glare_x * v.cols) / (l.glare_size * diag);
                const double dy = (y - l.glare_y * v.rows) / (l.glare_size * diag);
                g += l.glare * std::exp(-(dx * dx + dy * dy));
            }
            row[x] = float(g);
        }
    }
    cv::GaussianBlur(v, v, cv::Size(), l.blur);
    for (int y = 0; y < v.rows; ++y) {
        float* row = v.ptr<float>(y);
        for (int x = 0; x < v.cols; ++x)
            row[x] = float(row[x] + l.noise * r.normal());
    }
    cv::Mat grey;
    v.convertTo(grey, CV_8U); // saturates at 0 and 255
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", grey, jpeg, {cv::IMWRITE_JPEG_QUALITY, l.jpeg});
    if (grey_out)
        *grey_out = grey;
    return jpeg;
}

// ---- pictures with symbols -----------------------------------------------------------------

struct Picture {
    std::vector<uint8_t> jpeg;
    std::vector<SymbolSpec> symbols;
    Look look;
};

// One picture of the given symbols (one to three), seen as `l` says; false when an encoder
// failed or the symbols would not fit.
inline bool make_picture(const std::vector<SymbolSpec>& specs, Look l, Rng& r, const std::filesystem::path& scratch,
                         Picture& out)
{
    constexpr int kEncoderPpm = 8;
    std::vector<cv::Mat> symbols;
    for (const SymbolSpec& s : specs) {
        cv::Mat m = encode(s, kEncoderPpm, scratch);
        if (m.empty())
            return false;
        // Ink spread: dark elements grow (or shrink) by the spread, half on each side.
        const int k = int(std::lround(std::fabs(l.spread) / 2 * kEncoderPpm / l.module));
        if (k > 0) {
            const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * k + 1, 2 * k + 1));
            if (l.spread > 0)
                cv::erode(m, m, kernel); // the white shrinks
            else
                cv::dilate(m, m, kernel);
        }
        if (symbols.empty())
            for (const auto& [x, y, w, h] : l.wipe) {
                const double mw = double(m.cols) / kEncoderPpm, mh = double(m.rows) / kEncoderPpm;
                const double x0 = x < 0 ? mw + x : x, y0 = y < 0 ? mh + y : y;
                cv::rectangle(m, cv::Rect(int(std::lround(x0 * kEncoderPpm)), int(std::lround(y0 * kEncoderPpm)),
                                          int(std::lround(w * kEncoderPpm)), int(std::lround(h * kEncoderPpm))),
                              cv::Scalar(255), cv::FILLED);
            }
        symbols.push_back(m);
    }
    // The canvas: a document camera's frame, or the symbol alone when cropped tight.
    const bool tight = specs.size() == 1 && l.margin >= 0;
    const bool big = r.chance(0.5);
    int W = 2 * (l.frame > 0 ? l.frame : big ? 1024 : 800), H = W * 3 / 4;
    std::vector<Placement> places(symbols.size());
    for (size_t i = 0; i < symbols.size(); ++i) {
        Placement& p = places[i];
        p.sw = symbols[i].cols, p.sh = symbols[i].rows;
        p.scale = 2 * l.module / kEncoderPpm;
        p.angle = (l.angle + 37.0 * double(i)) * M_PI / 180;
        if (l.curve > 0)
            p.radius = l.curve * p.sw * p.scale;
    }
    // Make room for big symbols.
    for (size_t i = 0; i < symbols.size(); ++i) {
        places[i].cx = places[i].cy = 0;
        const cv::Rect2d f = footprint(places[i]);
        const double need = std::max(f.width, f.height) * (symbols.size() > 1 ? 2.2 : 1.3);
        while (W < need || H < need)
            W = W * 5 / 4, H = H * 5 / 4;
    }
    if (W > 2 * 4000)
        return false;
    // Positions: inside the frame, not overlapping.
    std::vector<cv::Rect2d> taken;
    for (size_t i = 0; i < symbols.size(); ++i) {
        Placement& p = places[i];
        p.cx = p.cy = 0;
        p.keystone = cv::Matx33d::eye();
        const cv::Rect2d flat = footprint(p);
        const double extent = std::max(flat.width, flat.height);
        bool placed = false;
        for (int attempt = 0; attempt < 200 && !placed; ++attempt) {
            p.cx = r.uniform(0.2, 0.8) * W, p.cy = r.uniform(0.2, 0.8) * H;
            // The perspective of the symbol itself: its far side up to `keystone` shorter.
            p.keystone = keystone_about(p.cx, p.cy, extent, l.keystone, l.keystone_dir);
            cv::Rect2d f = footprint(p);
            const double m = 12 * 2 * l.module;
            cv::Rect2d g(f.x - m, f.y - m, f.width + 2 * m, f.height + 2 * m);
            if (g.x < 0 || g.y < 0 || g.x + g.width > W || g.y + g.height > H)
                continue;
            placed = std::none_of(taken.begin(), taken.end(), [&](const cv::Rect2d& t) { return (t & g).area() > 0; });
            if (placed)
                taken.push_back(g);
        }
        if (!placed)
            return false;
    }
    Canvas c;
    c.v = cv::Mat(H, W, CV_32F, cv::Scalar(1.0));
    // Some frames show a darker desk beyond the page's edge.
    if (!tight && r.chance(0.3)) {
        const int edge = r.integer(0, 3);
        const double at = r.uniform(0.02, 0.12);
        const float desk = float(r.uniform(0.25, 0.6));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double t = edge == 0 ? double(x) / W : edge == 1 ? double(y) / H : edge == 2 ? 1 - double(x) / W : 1 - double(y) / H;
                if (t < at)
                    c.v.at<float>(y, x) = desk;
            }
    }
    const double ink = l.ink / double(std::max(l.paper, 1));
    for (size_t i = 0; i < symbols.size(); ++i)
        print(c, symbols[i], places[i], ink);
    if (l.stroke) { // a pen line through the first symbol, across its rows
        const cv::Rect2d f = footprint(places[0]);
        const double a = places[0].angle + 1.2;
        const cv::Point2d centre(f.x + f.width / 2, f.y + f.height / 2), d(std::cos(a), -std::sin(a));
        const double reach = std::max(f.width, f.height);
        cv::line(c.v, centre - reach * d, centre + reach * d, cv::Scalar(ink), std::max(1, int(2 * l.module)),
                 cv::LINE_AA);
    }
    if (tight) {
        const cv::Rect2d f = footprint(places[0]);
        const double m = l.margin * 2 * l.module;
        cv::Rect box(int(std::floor(f.x - m)), int(std::floor(f.y - m)), int(std::ceil(f.width + 2 * m)),
                     int(std::ceil(f.height + 2 * m)));
        box &= cv::Rect(0, 0, W, H);
        box.width &= ~1, box.height &= ~1;
        c.v = c.v(box).clone();
    }
    out.symbols = specs;
    out.look = l;
    out.jpeg = develop(c, l, r);
    return true;
}

// The picture of one symbol of `family` that `seed` stands for (tight crops one time in five),
// as the corpus makes it; false when the encoder failed five times.
inline bool family_picture(const std::string& family, uint32_t seed, const std::filesystem::path& scratch,
                           Picture& pic)
{
    Rng r(seed);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const SymbolSpec s = random_symbol(family, r);
        Look l = random_look(r, family);
        if (r.chance(0.2))
            l.margin = r.uniform(1, 4);
        if (make_picture({s}, l, r, scratch, pic))
            return true;
    }
    return false;
}

// ---- pictures without symbols --------------------------------------------------------------

// Packaging without a symbol: printed stripes of many widths (the nearest thing to bars),
// ruled tables, large print and corrugated board.
inline void draw_packaging(cv::Mat& c, Rng& r)
{
    const int W = c.cols, H = c.rows;
    c.setTo(cv::Scalar(r.uniform(0.6, 1.0)));
    for (int i = r.integer(2, 5); i > 0; --i) {
        const double angle = r.uniform(0, 180), shade = r.uniform(0.0, 0.5);
        const cv::Point2f centre(float(r.uniform(0, W)), float(r.uniform(0, H)));
        const int kind = r.integer(0, 3);
        cv::Mat layer(H, W, CV_32F, cv::Scalar(-1));
        if (kind == 0) { // a band of stripes of random widths
            const int h = r.integer(60, 400);
            for (int x = int(centre.x) - r.integer(100, 600), end = x + r.integer(200, 1200); x < end;) {
                const int bar = r.integer(1, 12), gap = r.integer(1, 14);
                cv::rectangle(layer, cv::Rect(x, int(centre.y) - h / 2, bar, h), cv::Scalar(shade), -1);
                x += bar + gap;
            }
        } else if (kind == 1) { // a ruled table of figures
            const int rows = r.integer(4, 14), cols = r.integer(2, 5), cw = r.integer(60, 160), ch = r.integer(20, 40);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < cols; ++x) {
                    const cv::Rect cell(int(centre.x) + x * cw, int(centre.y) + y * ch, cw, ch);
                    cv::rectangle(layer, cell, cv::Scalar(shade), 1 + r.integer(0, 1));
                    cv::putText(layer, std::to_string(r.integer(1, 999)) + (r.chance(0.5) ? " g" : " %"),
                                cell.tl() + cv::Point(6, ch - 8), cv::FONT_HERSHEY_SIMPLEX, ch / 40.0, cv::Scalar(shade), 1,
                                cv::LINE_AA);
                }
        } else if (kind == 2) { // large print
            static const char* words[] = {"ORGANIC", "NET WT 500 g", "FRAGILE", "THIS SIDE UP", "1111 IIII llll",
                                          "MADE IN EU", "BEST BEFORE"};
            cv::putText(layer, words[r.integer(0, 6)], centre, cv::FONT_HERSHEY_DUPLEX, r.uniform(1.5, 5.0),
                        cv::Scalar(shade), r.integer(2, 10), cv::LINE_AA);
        } else { // corrugated board: soft regular ridges
            const double period = r.uniform(6, 20);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    layer.at<float>(y, x) = float(0.55 + 0.15 * std::sin(2 * M_PI * x / period));
        }
        const cv::Mat rot = cv::getRotationMatrix2D(centre, angle, 1.0);
        cv::warpAffine(layer, layer, rot, layer.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(-1));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (layer.at<float>(y, x) >= 0)
                    c.at<float>(y, x) = layer.at<float>(y, x);
    }
}

// A page of text lines (Hershey fonts), a desk with objects, textures and noise, or packaging;
// kind 0, 1, 2, 3.
inline std::vector<uint8_t> make_nocode_picture(int kind, Rng& r)
{
    const int W = 2 * (r.chance(0.5) ? 1024 : 800), H = W * 3 / 4;
    cv::Mat c(H, W, CV_32F, cv::Scalar(1.0));
    if (kind == 0) {
        const int fonts[] = {cv::FONT_HERSHEY_SIMPLEX, cv::FONT_HERSHEY_DUPLEX, cv::FONT_HERSHEY_COMPLEX,
                             cv::FONT_HERSHEY_TRIPLEX, cv::FONT_HERSHEY_PLAIN};
        const double size = r.uniform(0.6, 1.6);
        const int font = fonts[r.integer(0, 4)];
        const std::string letters = "abcdefghijklmnopqrstuvwxyz eeeeaaaiiioo ttnnss ABCDEFGHIJ 0123456789 ,.;:-|Il1";
        const int step = int(40 * size) + r.integer(6, 30);
        for (int y = step; y < H - 10; y += step) {
            std::string line = r.pick(letters, r.integer(20, 90));
            cv::putText(c, line, cv::Point(r.integer(10, 120), y), font, size, cv::Scalar(0.1), r.integer(1, 3),
                        cv::LINE_AA);
            if (r.chance(0.08)) // a rule or a table border
                cv::line(c, cv::Point(20, y + 8), cv::Point(W - 20, y + 8), cv::Scalar(0.1), r.integer(1, 4));
        }
        if (r.chance(0.3)) // a table: vertical rules
            for (int x = r.integer(50, 200); x < W - 20; x += r.integer(100, 400))
                cv::line(c, cv::Point(x, 20), cv::Point(x, H - 20), cv::Scalar(0.1), r.integer(1, 3));
        const cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(W / 2.f, H / 2.f), r.uniform(-180, 180), 1.0);
        cv::warpAffine(c, c, rot, c.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(1.0));
    } else if (kind == 1) {
        c.setTo(cv::Scalar(r.uniform(0.3, 0.7)));
        // wood-like grain: stretched low-frequency noise
        cv::Mat grain(H / 16, W / 64, CV_32F);
        for (int y = 0; y < grain.rows; ++y)
            for (int x = 0; x < grain.cols; ++x)
                grain.at<float>(y, x) = float(r.uniform(-0.15, 0.15));
        cv::resize(grain, grain, c.size(), 0, 0, cv::INTER_CUBIC);
        c += grain;
        for (int i = r.integer(3, 12); i > 0; --i) {
            const cv::Point2f centre(float(r.uniform(0, W)), float(r.uniform(0, H)));
            const cv::RotatedRect box(centre, cv::Size2f(float(r.uniform(60, 700)), float(r.uniform(60, 500))),
                                      float(r.uniform(0, 180)));
            cv::Point2f pts[4];
            box.points(pts);
            std::vector<cv::Point> poly(pts, pts + 4);
            const double shade = r.uniform(0.05, 1.0);
            if (r.chance(0.7))
                cv::fillConvexPoly(c, poly, cv::Scalar(shade), cv::LINE_AA);
            else
                cv::circle(c, centre, r.integer(20, 200), cv::Scalar(shade), -1, cv::LINE_AA);
            if (r.chance(0.3)) // a keyboard: rows of small keys
                for (int k = 0; k < 40; ++k)
                    cv::rectangle(c, cv::Rect(int(centre.x) + (k % 10) * 30, int(centre.y) + (k / 10) * 30, 24, 24),
                                  cv::Scalar(r.uniform(0.1, 0.9)), -1);
        }
    } else if (kind == 3) {
        draw_packaging(c, r);
    } else {
        const int scale = 1 << r.integer(0, 5);
        cv::Mat n(std::max(1, H / scale), std::max(1, W / scale), CV_32F);
        for (int y = 0; y < n.rows; ++y)
            for (int x = 0; x < n.cols; ++x)
                n.at<float>(y, x) = float(r.uniform(0, 1));
        cv::resize(n, c, c.size(), 0, 0, r.chance(0.5) ? cv::INTER_NEAREST : cv::INTER_CUBIC);
        if (r.chance(0.3)) { // fabric: a regular weave
            const int p = r.integer(4, 14);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    c.at<float>(y, x) = 0.5f * c.at<float>(y, x) + (((x / p) + (y / p)) % 2 ? 0.4f : 0.1f);
        }
    }
    Look l = random_look(r, "qr");
    l.paper = r.integer(160, 250);
    if (kind == 0 || kind == 3) // print is read sharp enough to look like bars
        l.blur = r.uniform(0.5, 1.2);
    Canvas canvas{c};
    return develop(canvas, l, r);
}

} // namespace photo
