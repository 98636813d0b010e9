// Pages of running text set with FreeType from Debian fonts at a known resolution, with the
// truth of every line, word and character box: several fonts, sizes from 8 to 16 points,
// optionally turned by a small angle and sprinkled with specks. Characters whose ink touches
// another character's are marked. Also the scoring of found boxes against the truth (IoU) and
// Tesseract's line and word boxes of the same page, as the yardstick.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct stt_infos;
class VekLogger;

namespace sgpage {

struct Box {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0; // right and bottom exclusive
    long area() const { return long(std::max(0, x1 - x0)) * std::max(0, y1 - y0); }
};
double iou(const Box& a, const Box& b);

struct Char {
    Box box;
    bool touching = false;
};
struct Word {
    Box box;
    std::vector<Char> chars;
};
struct Line {
    Box box;
    std::vector<Word> words;
};

struct Options {
    int dpi = 300;
    double width_inches = 5.83, height_inches = 8.27; // A5; A4 is 8.27 x 11.69
    double angle_degrees = 0;                          // positive turns the text counter-clockwise
    double noise = 0;                                  // specks per million pixels
    unsigned seed = 1;
    std::vector<double> sizes = {8, 10, 12, 14, 16};  // points, one paragraph each, cycling
};

struct Page {
    int width = 0, height = 0, bytes_per_row = 0, dpi = 0;
    std::vector<uint8_t> bitmap; // 1 bit a pixel, most significant bit first, 1 = ink
    std::vector<Line> lines;     // the truth
    double angle_degrees = 0;
};

Page render(const Options& options);
bool write_pbm(const Page& page, const std::string& path);

struct Barcode {
    Box box;
    std::u16string text;
};

struct Found {
    std::vector<Box> lines, words, chars;
    std::vector<Barcode> barcodes;
};

struct Score {
    int truth = 0, found = 0, matched = 0; // matched truth boxes (IoU >= the threshold)
    double recall() const { return truth ? double(matched) / truth : 1; }
    double precision() const { return found ? double(matched) / found : 1; }
    double f1() const
    {
        const double p = precision(), r = recall();
        return p + r > 0 ? 2 * p * r / (p + r) : 0;
    }
};
constexpr double MATCH_IOU = 0.8;
// Every truth box matched to the found box of best IoU (each found box once).
Score score(const std::vector<Box>& truth, const std::vector<Box>& found, double threshold = MATCH_IOU);
// The truth boxes no found box matches, at most `most` of them, each with its nearest found box.
std::string misses(const std::vector<Box>& truth, const std::vector<Box>& found, size_t most = 12,
                   double threshold = MATCH_IOU);
std::vector<Box> truth_lines(const Page& page);
std::vector<Box> truth_words(const Page& page);
// Characters that touch no other character.
std::vector<Box> truth_chars(const Page& page);

// A 1-bit page (most significant bit first, 1 = ink) that the caller keeps alive.
struct Bits {
    const uint8_t* data = nullptr;
    int width = 0, height = 0, bytes_per_row = 0, dpi = 0;
};

// An engine environment with a logger that gathers its messages; the page is copied in. Zones
// come from zoning or from the caller (through the engine's user-zone entries on get()).
class Environment {
public:
    explicit Environment(std::string* messages = nullptr);
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    stt_infos* get() const { return env_; }
    void set_page(const Bits& bits);
    int zone();
    // Segmentation of the zones held; the boxes found in `found`. 0, or the driver's status.
    int segment(Found* found, std::string* messages = nullptr);
    // The skew (1/512 units) of the zone with the most lines.
    int skew() const;

private:
    std::unique_ptr<std::string> own_;
    VekLogger* logger_ = nullptr;
    stt_infos* env_ = nullptr;
    std::vector<uint8_t> bitmap_;
    Bits bits_;
};

// Our engine: zoning and segmentation of the page; the skew it found (1/512 units) in `skew`.
Found segment_bits(const Bits& bits, int* skew = nullptr, std::string* messages = nullptr);
Found segment(const Page& page, int* skew = nullptr, std::string* messages = nullptr);

// Tesseract's text lines and words of the page (its automatic page layout).
class Tesseract {
public:
    Tesseract();
    ~Tesseract();
    bool ready() const;
    Found boxes(const Page& page);
    // Its layout analysis alone (blocks and lines), for timing.
    int layout(const Page& page);

private:
    struct Api;
    std::unique_ptr<Api> api_;
};

} // namespace sgpage
