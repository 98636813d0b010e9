// Page recognition through the OCR engine module: one engine environment per recognition, on the
// engine's shared resources, fed with the page's grey picture; the result walkers' zones, lines
// and words become the page's layout. Orientation is found from the picture itself.
#include "engine.h"
#include "image/page_enlargement.h"
#include "image/page_pixels.h"
#include "page_road.h"
#include "road_resolution.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <cstring>
#include <cwchar>
#include <numeric>
#include <string_view>

namespace Qune {

using namespace detail;

namespace {

constexpr int kZoneText = 0, kZoneTable = 2; // the engine's zone kinds
constexpr int kWalkEnd = -1;
constexpr int kEngineStopped = 1; // a status of the engine: its status callback asked it to stop
constexpr int kTextCapacity = 4096;
constexpr int kRereadingDepth = 40; // percent of the lines re-read at the context's full work depth

struct Recognizer : Object {
    CQUNE engine;
    COcrContext context;
    CBinarizeOptions binarize;
    std::atomic<bool> languageDetection{false};
    std::atomic<bool> orientationDetection{false};
    std::atomic<bool> turnPage{false};
    std::atomic<bool> cameraPicture{false};
};

std::string utf8(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text) {
        uint32_t c = uint32_t(*text);
        // The engine's reject mark and other control characters are no text of the page: an
        // Excel cell would show them escaped ("_x001F_") and a text file would carry them raw.
        if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            continue;
        if (c > 0x10ffff || (c >= 0xd800 && c < 0xe000))
            c = 0xfffd;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xc0 | c >> 6), out += char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += char(0xe0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3f)), out += char(0x80 | (c & 0x3f));
        } else {
            out += char(0xf0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3f)), out += char(0x80 | (c >> 6 & 0x3f));
            out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}

struct GreyRows {
    const cv::Mat* grey;
    int row = 0;
    static int read(void* context, int next, unsigned char* out)
    {
        auto* r = static_cast<GreyRows*>(context);
        r->row = next ? r->row + 1 : 0;
        if (r->row >= r->grey->rows)
            return -1;
        std::memcpy(out, r->grey->ptr(r->row), size_t(r->grey->cols));
        return 0;
    }
};

// An engine environment for one recognition, destroyed on every path.
class Environment {
public:
    Environment(const OcrFunctions& f) : f_(f), env_(f.create_vek(nullptr, nullptr))
    {
        if (!env_)
            fail(QUNE_ERR_MEMORY, "The OCR engine cannot create an environment");
    }
    ~Environment()
    {
        if (output_)
            f_.free_output(env_, output_);
        f_.destroy_vek(env_);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    stt_infos* get() const { return env_; }
    void** output() { return &output_; }

private:
    const OcrFunctions& f_;
    stt_infos* env_;
    void* output_ = nullptr;
};

void check(int status, const char* step)
{
    // A stopped run is no failure of the engine, and what it left is no recognized page.
    if (status == kEngineStopped)
        fail(QUNE_ERR_RECOGNITION, std::string("The OCR engine was stopped before it could ") + step);
    if (status != 0)
        fail(QUNE_ERR_RECOGNITION, std::string("The OCR engine failed to ") + step + " (status " + std::to_string(status) + ")");
}

Box boxOf(int x0, int x1, int y0, int y1) { return Box{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1}; }

std::vector<Line> linesFrom(const OcrFunctions& f, stt_infos* env, int first)
{
    std::vector<Line> lines;
    std::vector<wchar_t> buffer(kTextCapacity);
    int guard = 0;
    for (int l = first; l != kWalkEnd && l >= 0 && ++guard < 100000; l = f.line_next_in_parent(env, l)) {
        Line line;
        int x0, x1, y0, y1;
        if (f.line_coordinates(env, l, &x0, &x1, &y0, &y1) == 0)
            line.box = boxOf(x0, x1, y0, y1);
        int wordGuard = 0;
        for (int w = f.line_first_word(env, l); w != kWalkEnd && w >= 0 && ++wordGuard < 100000; w = f.word_next_in_line(env, w)) {
            Word word;
            buffer[0] = 0;
            if (f.word_solution(env, w, buffer.data(), kTextCapacity) == 0) {
                buffer.back() = 0;
                word.text = utf8(buffer.data());
            }
            // Spaces inside a word's answer would split it for every reader downstream.
            word.text.erase(std::remove_if(word.text.begin(), word.text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }),
                            word.text.end());
            if (word.text.empty())
                continue;
            if (f.word_coordinates(env, w, &x0, &x1, &y0, &y1) == 0)
                word.box = boxOf(x0, x1, y0, y1);
            else
                word.box = line.box;
            line.words.push_back(std::move(word));
        }
        if (!line.words.empty()) {
            if (line.box.empty())
                for (const Word& w : line.words)
                    line.box.add(w.box);
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

PageLayout walkResults(const OcrFunctions& f, stt_infos* env, int width, int height, int dpi)
{
    PageLayout page;
    page.width = width, page.height = height, page.dpi = dpi;
    struct Zone {
        int id, order, type;
    };
    std::vector<Zone> zones;
    int guard = 0;
    for (int z = f.zone_first(env); z != kWalkEnd && z >= 0 && ++guard < 100000; z = f.zone_next(env, z)) {
        int type = -1, order = int(zones.size());
        f.zone_type(env, z, &type);
        f.zone_order(env, z, &order);
        zones.push_back({z, order, type});
    }
    std::stable_sort(zones.begin(), zones.end(), [](const Zone& a, const Zone& b) { return a.order < b.order; });
    for (const Zone& z : zones) {
        Block block;
        int x0, x1, y0, y1;
        if (f.zone_coordinates(env, z.id, &x0, &x1, &y0, &y1) == 0)
            block.box = boxOf(x0, x1, y0, y1);
        if (z.type == kZoneText) {
            block.paragraphs = paragraphsOf(linesFrom(f, env, f.zone_first_child(env, z.id)));
            if (!block.paragraphs.empty())
                page.blocks.push_back(std::move(block));
        } else if (z.type == kZoneTable) {
            block.kind = Block::Table;
            int cellGuard = 0;
            for (int c = f.zone_topleft_cell(env, z.id); c != kWalkEnd && c >= 0 && ++cellGuard < 100000;
                 c = f.cell_next_in_zone(env, c)) {
                Cell cell;
                int first = 0, extra = 0;
                if (f.cell_rows(env, c, &first, &extra) == 0)
                    cell.row = std::max(0, first), block.rows = std::max(block.rows, first + std::max(0, extra) + 1);
                if (f.cell_cols(env, c, &first, &extra) == 0)
                    cell.column = std::max(0, first), block.columns = std::max(block.columns, first + std::max(0, extra) + 1);
                if (f.cell_coordinates(env, c, &x0, &x1, &y0, &y1) == 0)
                    cell.box = boxOf(x0, x1, y0, y1);
                std::vector<Line> lines = linesFrom(f, env, f.cell_first_line(env, c));
                if (!lines.empty())
                    cell.paragraphs.push_back({std::move(lines)});
                block.cells.push_back(std::move(cell));
            }
            std::stable_sort(block.cells.begin(), block.cells.end(),
                             [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
            block.rows = std::min(block.rows, 4096), block.columns = std::min(block.columns, 4096);
            if (!block.cells.empty())
                page.blocks.push_back(std::move(block));
        }
    }
    return page;
}


// The image-geometry module's estimate of the page's resolution from its letters; 0 without one
// (the module missing, no text found).
int estimatedResolution(const Modules& modules, const cv::Mat& grey)
{
    const ImpFunctions* f = modules.impIfLoaded();
    if (!f || !grey.isContinuous() || grey.type() != CV_8UC1)
        return 0;
    ImpFunctions::Image record{grey.cols, grey.rows, 0, 0, 1, 0, const_cast<unsigned char*>(grey.ptr<unsigned char>())};
    void* corrector = f->corrector_create();
    if (!corrector)
        return 0;
    int dpi = 0;
    f->estimate_resolution(corrector, &record, &dpi);
    f->destroy_corrector(corrector);
    // A picture of one line: its letters are its band of ink, whatever specks the module measured.
    return road::estimate_for_line_picture(
        dpi, road::one_line_band(grey.ptr<unsigned char>(), grey.cols, grey.rows, long(grey.step)));
}

void scaleBox(Box& b, double s)
{
    b.left = int32_t(std::floor(b.left * s)), b.top = int32_t(std::floor(b.top * s));
    b.right = int32_t(std::ceil(b.right * s)), b.bottom = int32_t(std::ceil(b.bottom * s));
}

void scaleParagraphs(std::vector<Paragraph>& paragraphs, double s)
{
    for (Paragraph& p : paragraphs)
        for (Line& l : p.lines) {
            scaleBox(l.box, s);
            for (Word& w : l.words)
                scaleBox(w.box, s);
        }
}

// The layout of an enlarged reading brought back to the page's own pixels.
void scaleLayout(PageLayout& layout, double s, int width, int height, int dpi)
{
    layout.width = width, layout.height = height, layout.dpi = dpi;
    for (Block& b : layout.blocks) {
        scaleBox(b.box, s);
        scaleParagraphs(b.paragraphs, s);
        for (Cell& c : b.cells) {
            scaleBox(c.box, s);
            scaleParagraphs(c.paragraphs, s);
        }
    }
}

void preparePage(const Recognizer& r, Page& page);
bool greekPage(const Recognizer& r);
bool blackAndWhiteOnly(const cv::Mat& grey);

void recognize(Recognizer& r, Page& page, const QUNE_RECT* zone)
{
    Engine& engine = Access::get<Engine>(r.engine, "RecognizePage");
    if (r.context.IsNull())
        fail(QUNE_ERR_INVALID_ARGUMENT, "RecognizePage: the recognizer has no OCR context");
    const auto& context = Access::get<OcrContext>(r.context, "RecognizePage");
    std::vector<QUNE_LANGUAGE> languages;
    uint8_t depth;
    {
        std::lock_guard lock(context.mutex);
        languages = context.languages;
        depth = context.workDepth;
    }
    preparePage(r, page);
    const OcrFunctions& f = engine.modules->ocr();
    stt_ocrenv* dictionary = engine.dictionary(languages);
    Environment env(f);
    check(f.set_env_ocr(env.get(), dictionary), "take its dictionary");
    const std::vector<int64_t> numbers = engineLanguages(languages);
    check(f.limit_charset_langs(env.get(), numbers.data(), int64_t(numbers.size())), "take the languages' characters");
    for (QUNE_LANGUAGE language : languages) {
        stt_zelklex* owner = nullptr;
        if (void* lexicon = engine.lexicon(language, &owner)) {
            check(f.set_env_lex(env.get(), owner, lexicon), "take the lexicon");
            break; // the first language's lexicon decides the words
        }
    }
    const cv::Mat grey = toGrey(page.pixels);
    // A declared resolution that does not fit the page's letters (a 300-dpi scan marked 72 dpi)
    // is replaced by the estimate: the page is read at it, and GetResolution reports it.
    const int letters = estimatedResolution(*engine.modules, grey);
    page.dpi = road::fitted_resolution(page.dpi, letters);
    // The enlargement follows the letters' own size, whatever the file declares: a camera's
    // straightened page declares a scanner's figure.
    common::EnlargedPage enlarged;
    const bool enlarge =
        common::enlarge_small_letters(grey.ptr<uint8_t>(), grey.cols, grey.rows, grey.step, letters > 0 ? letters : page.dpi,
                                      enlarged, page.interpolated);
    // Small soft letters (a sheet a 720p camera sees whole): the engine reads the page as a
    // camera's picture, where the recurrent re-reading of its lines is taken more readily and
    // searches its readings through the lexicons.
    const int cameraSetting = enlarge ? common::camera_picture_setting(enlarged, r.cameraPicture) : 0;
    const bool cameraPicture = cameraSetting != 0;
    // After the classic reading, its doubtful lines are re-read by the recurrent recognizer (in
    // place of the best-accuracy pass): the context's work depth scales the default share.
    // (A depth above 100, as the word-processor outputs ask, is the full share.)
    const int rereadDepth = std::min<int>(depth, 100) * kRereadingDepth / 100;
    if (rereadDepth > 0 && engine.attachRereader(env.get(), languages, cameraSetting) && f.set_best_accuracy(env.get(), 0) == 0 &&
        f.set_rereading(env.get(), 1) == 0)
        check(f.set_work_depth(env.get(), uint64_t(rereadDepth)), "take the re-reading's work depth");
    else
        f.set_work_depth(env.get(), depth);
    const cv::Mat read = enlarge ? cv::Mat(enlarged.height, enlarged.width, CV_8UC1, enlarged.pixels.data()) : grey;
    const int readDpi = enlarge ? enlarged.dpi : page.dpi;
    const double sx = double(read.cols) / grey.cols, sy = double(read.rows) / grey.rows;
    if (cameraPicture && f.set_camera_picture)
        check(f.set_camera_picture(env.get(), uint64_t(cameraSetting)), "take the camera picture setting");
    check(f.set_resolution(env.get(), uint64_t(readDpi)), "take the resolution");
    // A black and white page below the engine's working resolution is read as the softened grey
    // of its bits, as the command-line reader reads it: the engine then enlarges it as it does a
    // grey page, where at its own size one-pixel strokes and gaps zone otherwise.
    const bool blackAndWhite = !enlarge && read.isContinuous() && blackAndWhiteOnly(read);
    std::vector<uint8_t> softGrey;
    if (road::read_bits_as_grey(blackAndWhite, page.stretched, readDpi))
        softGrey = common::softened_black_and_white(read.data, read.cols, read.rows, read.step);
    const cv::Mat softened = softGrey.empty() ? read : cv::Mat(read.rows, read.cols, CV_8UC1, softGrey.data());
    GreyRows rows{&softened};
    // A camera's faint page: the engine takes the cut picture as its black and white page and
    // the soft grey beside it, which the re-reading's line images are drawn from.
    const cv::Mat soft = cameraPicture && enlarge && !enlarged.soft.empty()
                             ? cv::Mat(enlarged.height, enlarged.width, CV_8UC1, enlarged.soft.data())
                             : cv::Mat();
    GreyRows softRows{&soft};
    std::vector<uint8_t> cut;
    if (!soft.empty() && f.set_image && f.set_image_add_grey)
        cut = common::bits_of_cut_page(read.data, read.cols, read.rows);
    // A black and white page (a fax, a 1-bit scan) is handed over as its bits, as the
    // command-line reader hands it: the engine's own cut of it as grey zones it otherwise and
    // reads a fax's columns across.
    const bool bits = cut.empty() && softGrey.empty() && blackAndWhite && f.set_image;
    if (bits)
        cut = common::bits_of_cut_page(read.data, read.cols, read.rows);
    if (!cut.empty()) {
        check(f.set_image(env.get(), cut.data(), uint64_t(read.cols), uint64_t(read.rows),
                          uint64_t(common::cut_page_bytes_per_row(read.cols))),
              "take the page");
        if (!bits)
            check(f.set_image_add_grey(env.get(), GreyRows::read, &softRows), "take the page's grey");
    } else {
        check(f.set_image_grey(env.get(), GreyRows::read, &rows, uint64_t(read.cols), uint64_t(read.rows)), "take the page");
    }
    // A grey page is analysed in its grey as well: a photograph's soft edges and shadows, cut
    // into marks by the binarization, are dropped rather than read as rows of punctuation. Not a
    // camera's picture: its small soft letters stand out no more than such marks, and lose strokes.
    if (!bits && !cameraPicture && f.set_page_analysis_color)
        check(f.set_page_analysis_color(env.get(), 1), "analyse the page in grey");
    if (zone) {
        const int x0 = std::clamp(zone->left, 0, grey.cols), x1 = std::clamp(zone->right, 0, grey.cols);
        const int y0 = std::clamp(zone->top, 0, grey.rows), y1 = std::clamp(zone->bottom, 0, grey.rows);
        if (x1 <= x0 || y1 <= y0)
            fail(QUNE_ERR_INVALID_ARGUMENT, "RecognizePage: the zone lies outside the page");
        check(f.zones_rect(env.get(), uint64_t(std::lround(x0 * sx)), uint64_t(std::lround(x1 * sx)), uint64_t(std::lround(y0 * sy)),
                           uint64_t(std::lround(y1 * sy))),
              "find the zone's text");
    } else {
        check(f.zones(env.get()), "find the page's zones");
    }
    check(f.ocr(env.get(), env.output()), "recognize the page");
    page.layout = walkResults(f, env.get(), read.cols, read.rows, readDpi);
    if (enlarge)
        scaleLayout(*page.layout, 1.0 / enlarged.factor, grey.cols, grey.rows, page.dpi);
}

} // namespace

CPageRecognition CPageRecognition::Create(const CQUNE& engine)
{
    Access::get<Engine>(engine, "CPageRecognition::Create");
    CPageRecognition recognition = Access::make<CPageRecognition, Recognizer>();
    Access::get<Recognizer>(recognition, "").engine = engine;
    return recognition;
}

void CPageRecognition::SetContext(const COcrContext& context)
{
    Access::get<OcrContext>(context, "SetContext");
    Access::get<Recognizer>(*this, "SetContext").context = context;
}

void CPageRecognition::SetBinarizationOptions(const CBinarizeOptions& options)
{
    Access::get<BinarizeOptions>(options, "SetBinarizationOptions");
    Access::get<Recognizer>(*this, "SetBinarizationOptions").binarize = options;
}

void CPageRecognition::SetLanguageDetection(int on) { Access::get<Recognizer>(*this, "SetLanguageDetection").languageDetection = on != 0; }

void CPageRecognition::SetOrientationDetection(int on, int turnPage)
{
    auto& r = Access::get<Recognizer>(*this, "SetOrientationDetection");
    r.orientationDetection = on != 0;
    r.turnPage = turnPage != 0;
}

void CPageRecognition::SetCameraPicture(int on) { Access::get<Recognizer>(*this, "SetCameraPicture").cameraPicture = on != 0; }

void CPageRecognition::RecognizePage(CPage& page, QUNE_ENGINE, const QUNE_RECT* zone, int)
{
    recognize(Access::get<Recognizer>(*this, "RecognizePage"), pageOf(page, "RecognizePage"), zone);
}

CLayoutAnalysisResult CPageRecognition::RecognizePageEx(CPage& page, QUNE_ENGINE engine, const QUNE_RECT* zone, int keep)
{
    RecognizePage(page, engine, zone, keep);
    CLayoutAnalysisResult result = Access::make<CLayoutAnalysisResult, LayoutResult>();
    return result; // the page stands as recognized: angle 0
}

CLayoutAnalysisResultEx CPageRecognition::AnalyzeLayoutEx(CPage& page, QUNE_ENGINE, const QUNE_RECT*)
{
    const Recognizer& r = Access::get<Recognizer>(*this, "AnalyzeLayoutEx");
    const Page& p = pageOf(page, "AnalyzeLayoutEx");
    CLayoutAnalysisResult result = Access::make<CLayoutAnalysisResult, LayoutResult>();
    Access::get<LayoutResult>(result, "").angle = detectOrientation(p, greekPage(r));
    return result;
}

// ---- Orientation -----------------------------------------------------------------------------

namespace {

// Ink of the page brought to about this many pixels on its longer side: text lines stay several
// pixels high at any usual resolution. A small page (a sheet straightened from a 720p camera
// picture) is enlarged to it, up to four times: at its own size its ascenders and descenders are
// a pixel or two and the page can be taken for upside down.
constexpr int kAnalysisSide = 1600;
constexpr double kMostAnalysisEnlargement = 4.0;

cv::Mat inkOf(const cv::Mat& pixels)
{
    const cv::Mat grey = toGrey(pixels);
    const double scale = std::min(kMostAnalysisEnlargement, double(kAnalysisSide) / std::max(grey.cols, grey.rows));
    cv::Mat small;
    if (scale < 1.0)
        cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
    else if (scale > 1.25)
        cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_CUBIC);
    else
        small = grey;
    cv::Mat ink;
    cv::threshold(small, ink, 0, 1, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    // Dark borders (the desk around a page) are not text: clear components touching the edge.
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    std::vector<uint8_t> keep(size_t(n), 1);
    keep[0] = 0;
    for (int i = 1; i < n; ++i) {
        const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const bool edge = x == 0 || y == 0 || x + w >= ink.cols || y + h >= ink.rows;
        const bool huge = w > ink.cols / 4 || h > ink.rows / 8; // pictures and rules
        if (edge || huge)
            keep[size_t(i)] = 0;
    }
    for (int y = 0; y < ink.rows; ++y) {
        uint8_t* row = ink.ptr<uint8_t>(y);
        const int* l = labels.ptr<int>(y);
        for (int x = 0; x < ink.cols; ++x)
            row[x] = keep[size_t(l[x])];
    }
    return ink;
}

std::vector<double> profile(const cv::Mat& ink, bool rows)
{
    cv::Mat sums;
    cv::reduce(ink, sums, rows ? 1 : 0, cv::REDUCE_SUM, CV_64F);
    return std::vector<double>(sums.begin<double>(), sums.end<double>());
}

// How strongly the profile alternates between ink and gaps: text lines across it give a
// profile that jumps at every line.
double alternation(const std::vector<double>& p)
{
    double total = 0, jumps = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        total += p[i];
        if (i)
            jumps += std::abs(p[i] - p[i - 1]);
    }
    return total > 0 ? jumps / total : 0;
}

// Ascender ink minus descender ink over the page's text lines: positive when the lines stand
// upright. Latin text reaches above its x-height (capitals, b d f h k l t) far more often than
// below its baseline (g j p q y).
double uprightness(const cv::Mat& ink, int* lines)
{
    const std::vector<double> p = profile(ink, true);
    const double peak = p.empty() ? 0 : *std::max_element(p.begin(), p.end());
    double score = 0;
    *lines = 0;
    const double floor = std::max(1.0, peak * 0.02);
    for (size_t y = 0; y < p.size();) {
        if (p[y] < floor) {
            ++y;
            continue;
        }
        size_t end = y;
        while (end < p.size() && p[end] >= floor)
            ++end;
        const size_t height = end - y;
        if (height >= 5 && height <= p.size() / 10) {
            const double top = *std::max_element(p.begin() + long(y), p.begin() + long(end));
            size_t coreTop = y, coreBottom = end - 1;
            while (coreTop < end && p[coreTop] < top * 0.4)
                ++coreTop;
            while (coreBottom > coreTop && p[coreBottom] < top * 0.4)
                --coreBottom;
            double above = 0, below = 0;
            for (size_t i = y; i < coreTop; ++i)
                above += p[i];
            for (size_t i = coreBottom + 1; i < end; ++i)
                below += p[i];
            const double all = std::accumulate(p.begin() + long(y), p.begin() + long(end), 0.0);
            if (all > 0) {
                score += (above - below) / all;
                ++*lines;
            }
        }
        y = end;
    }
    return score;
}

// The turn of the last picture measured: the road asks for the turn of a page and then
// recognizes a page of the same pixels, which turns the same way. Known by a hash of its pixels.
struct MeasuredTurn {
    uint64_t hash = 0;
    int rows = -1, cols = -1, type = -1;
    uint32_t angle = 0;
};
std::mutex measuredMutex;
MeasuredTurn measured;

uint64_t hashOf(const cv::Mat& pixels)
{
    uint64_t h = 0xcbf29ce484222325ull;
    const size_t row = size_t(pixels.cols) * pixels.elemSize();
    for (int y = 0; y < pixels.rows; ++y) {
        const auto* p = reinterpret_cast<const char*>(pixels.ptr(y));
        h = (h ^ std::hash<std::string_view>{}(std::string_view(p, row))) * 0x100000001b3ull;
    }
    return h;
}

// sure: the profiles saw at least two text lines to judge by.
uint32_t measureOrientation(const cv::Mat& pixels, bool& sure)
{
    sure = false;
    const cv::Mat ink = inkOf(pixels);
    if (cv::countNonZero(ink) < 200)
        return 0;
    const bool horizontal = alternation(profile(ink, true)) >= alternation(profile(ink, false));
    int lines = 0;
    if (horizontal) {
        const double s = uprightness(ink, &lines);
        sure = lines >= 2;
        return lines >= 2 && s < 0 ? 180 : 0;
    }
    cv::Mat turned;
    cv::rotate(ink, turned, cv::ROTATE_90_CLOCKWISE);
    const double s = uprightness(turned, &lines);
    sure = lines >= 2;
    return lines >= 2 && s < 0 ? 270 : 90;
}

// What the OCR module's script-and-orientation engine says of a black and white page.
enum class EngineAnswer { Unavailable, NoText, Answered };

// The engine with the model rnn/orientation.xml of the resources, on the page's 1-bit rows:
// Unavailable (said once on standard error) when the module or the model is missing.
EngineAnswer askOrientationEngine(const std::vector<uint8_t>& bits, int width, int height, int bytesPerRow,
                                  OcrFunctions::OrientationRecord& best)
{
    static std::once_flag told;
    auto fallBack = [&](const std::string& why) {
        std::call_once(told, [&] {
            std::fprintf(stderr, "Qune15: %s: the page's orientation comes from its line profiles\n", why.c_str());
        });
        return EngineAnswer::Unavailable;
    };
    std::shared_ptr<Modules> modules;
    try {
        modules = acquireModules();
    } catch (...) {
        return fallBack("the OCR module cannot be loaded");
    }
    const OcrFunctions* f = nullptr;
    try {
        f = &modules->ocr();
    } catch (...) {
        return fallBack("the OCR module cannot be used");
    }
    if (!f->rnn_library || !f->free_rnn_library || !f->load_orientation_engine || !f->attach_orientation_engine ||
        !f->destroy_orientation_engine || !f->recognize_orientation || !f->set_image)
        return fallBack("the OCR module has no script-and-orientation engine");
    const std::string model = findResource("rnn/orientation.xml");
    if (model.empty())
        return fallBack("no script-and-orientation model rnn/orientation.xml in " + resourceFoldersText());
    if (width > 32767 || height > 32767)
        return EngineAnswer::NoText;
    void* library = f->rnn_library(nullptr, nullptr, nullptr);
    void* engine = library ? f->load_orientation_engine(library, model.c_str()) : nullptr;
    stt_infos* env = engine ? f->create_vek(nullptr, nullptr) : nullptr;
    best = {};
    const bool ok = env &&
                    f->set_image(env, const_cast<uint8_t*>(bits.data()), uint64_t(width), uint64_t(height), uint64_t(bytesPerRow)) == 0 &&
                    f->attach_orientation_engine(env, 1, engine) == 0 && f->recognize_orientation(env, &best, 1) == 0;
    if (env)
        f->destroy_vek(env);
    if (engine)
        f->destroy_orientation_engine(engine);
    if (library)
        f->free_rnn_library(library);
    if (!library || !engine)
        return fallBack("the script-and-orientation model " + model + " cannot be loaded");
    if (!ok || best.alphabet == 0 || best.orientation < 0 || best.orientation > 3)
        return EngineAnswer::NoText;
    return EngineAnswer::Answered;
}

} // namespace


namespace {

common::PagePixels pagePixelsOf(const cv::Mat& grey, int dpi);
bool makeReadable(common::PagePixels& p, int& dpiAcross, int& dpiDown);
int turnUpright(common::PagePixels& p, const cv::Mat& grey, bool changed, bool greek);
bool greekPage(const Recognizer& r);

} // namespace

uint32_t detail::detectOrientation(const Page& page, bool greek)
{
    const cv::Mat& pixels = page.pixels;
    if (pixels.empty())
        return 0;
    const uint64_t hash = hashOf(pixels);
    {
        std::lock_guard lock(measuredMutex);
        if (measured.hash == hash && measured.rows == pixels.rows && measured.cols == pixels.cols &&
            measured.type == pixels.type())
            return measured.angle;
    }
    // The turn the recognition takes: judged on the picture it reads (square, grey, dark on
    // light), by the engine where it answers and the line profiles only without it.
    const cv::Mat grey = toGrey(pixels);
    common::PagePixels p = pagePixelsOf(grey, page.dpi);
    int dpiAcross = page.dpiAcross, dpiDown = page.dpiDown;
    bool changed = false;
    try {
        changed = makeReadable(p, dpiAcross, dpiDown);
    } catch (const CQUNEException&) {
        // Too large once square: judged as it lies, as the recognition would refuse it anyway.
    }
    const uint32_t angle = uint32_t(90 * turnUpright(p, grey, changed, greek));
    std::lock_guard lock(measuredMutex);
    measured = {hash, pixels.rows, pixels.cols, pixels.type(), angle};
    return angle;
}

namespace {

// The largest picture the engine reads.
constexpr common::PageLimits kEngineLimits{32767, 75000000};

// A grey page of black and white only: a 1-bit picture as the file held it.
bool blackAndWhiteOnly(const cv::Mat& grey)
{
    for (int y = 0; y < grey.rows; ++y) {
        const uint8_t* row = grey.ptr<uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x)
            if (row[x] != 0 && row[x] != 255)
                return false;
    }
    return true;
}

// Whether the recognizer reads Greek (its context's languages choose the Greek alphabet).
bool greekPage(const Recognizer& r)
{
    constexpr int64_t kEngineGreek = 17;
    if (r.context.IsNull())
        return false;
    std::vector<QUNE_LANGUAGE> languages;
    {
        const auto& context = Access::get<OcrContext>(r.context, "greekPage");
        std::lock_guard lock(context.mutex);
        languages = context.languages;
    }
    const std::vector<int64_t> numbers = engineLanguages(languages);
    return std::find(numbers.begin(), numbers.end(), kEngineGreek) != numbers.end();
}

common::PagePixels pagePixelsOf(const cv::Mat& grey, int dpi)
{
    common::PagePixels p;
    p.width = grey.cols, p.height = grey.rows, p.dpi = dpi;
    p.bilevel = blackAndWhiteOnly(grey);
    if (p.bilevel) {
        p.bytes_per_row = common::bilevel_bytes_per_row(p.width);
        p.pixels.assign(size_t(p.bytes_per_row) * size_t(p.height), 0);
        for (int y = 0; y < p.height; ++y) {
            const uint8_t* row = grey.ptr<uint8_t>(y);
            for (int x = 0; x < p.width; ++x)
                if (row[x] == 0)
                    common::set_black(p.pixels, p.bytes_per_row, x, y);
        }
    } else {
        p.pixels.resize(size_t(p.width) * size_t(p.height));
        for (int y = 0; y < p.height; ++y)
            std::memcpy(p.pixels.data() + size_t(y) * size_t(p.width), grey.ptr<uint8_t>(y), size_t(p.width));
    }
    return p;
}

// A fax's rows stretched to square pixels (its resolutions across and down then 0), a dithered
// 1-bit page smoothed to grey (a dithered page made smaller in grey, its pattern), a dark page
// read as its negative: true when the pixels changed.
bool makeReadable(common::PagePixels& p, int& dpiAcross, int& dpiDown)
{
    bool changed = false;
    switch (common::make_pixels_square(p, dpiAcross, dpiDown, kEngineLimits)) {
    case common::SquarePixels::AlreadySquare: break;
    case common::SquarePixels::TooLarge:
        fail(QUNE_ERR_IMAGE, "RecognizePage: the page " + std::to_string(dpiAcross) + " x " + std::to_string(dpiDown) +
                                 " dpi is larger than the engine reads once its pixels are made square");
    case common::SquarePixels::Stretched:
        changed = true;
        dpiAcross = dpiDown = 0;
        break;
    }
    if (common::dithered(p)) {
        common::smooth_dither_to_grey(p);
        changed = true;
    } else if (common::grey_dither_pattern(p)) {
        common::smooth_grey_pattern(p);
        changed = true;
    }
    return road::invert_dark_ground(p) || changed;
}

// The quarter turns clockwise that set the page upright, the page turned so: the
// script-and-orientation engine's guarded finding, the line profiles where the engine is missing
// or has no finding to trust (measured on `grey`, the page as loaded, where the pixels are
// otherwise unchanged).
int turnUpright(common::PagePixels& p, const cv::Mat& grey, bool changed, bool greek)
{
    bool unavailable = false, asked = false, trusted = false;
    const auto find = [&](const std::vector<uint8_t>& bits, int w, int h, int bpr, road::FoundOrientation& found) {
        OcrFunctions::OrientationRecord best;
        const EngineAnswer answer = askOrientationEngine(bits, w, h, bpr, best);
        unavailable = answer == EngineAnswer::Unavailable;
        if (answer == EngineAnswer::Answered)
            found = {best.alphabet >= 0 && best.alphabet <= 9 ? best.alphabet : 0, best.orientation, best.first_confidence};
        else
            found = {};
        // The finding on the page as it lies; a Greek page found in another script, or another
        // page found Greek, is no finding (the engine's present model takes small Latin
        // letters turned upside down for upright Greek ones).
        constexpr int kGreekScript = 2;
        if (!asked)
            trusted = road::trusted_orientation(found) && (found.alphabet == kGreekScript) == greek;
        asked = true;
        return !unavailable;
    };
    // A small page (straightened from an ordinary camera's picture) is judged enlarged as for the
    // line profiles: the engine's line finder needs letters of scanner size.
    const double scale = std::min(kMostAnalysisEnlargement, double(kAnalysisSide) / std::max(p.width, p.height));
    int quarters = 0;
    if (scale > 1.25 && !p.bilevel) {
        common::PagePixels judged;
        judged.width = int(std::lround(p.width * scale)), judged.height = int(std::lround(p.height * scale));
        judged.dpi = int(std::lround(p.dpi * scale));
        judged.pixels.resize(size_t(judged.width) * size_t(judged.height));
        cv::resize(cv::Mat(p.height, p.width, CV_8UC1, p.pixels.data()),
                   cv::Mat(judged.height, judged.width, CV_8UC1, judged.pixels.data()), cv::Size(judged.width, judged.height), 0, 0,
                   cv::INTER_CUBIC);
        if ((quarters = road::turn_upright(judged, find)))
            common::turn_clockwise(p, quarters);
    } else {
        quarters = road::turn_upright(p, find);
    }
    // Where the engine is missing, or finds no script of the kit's on the page with any
    // confidence (its present model on small soft letters), the line profiles judge.
    if (quarters || (!unavailable && (!asked || trusted)))
        return quarters;
    bool sure = false;
    cv::Mat now(p.height, p.width, CV_8UC1, cv::Scalar(255));
    if (!changed) {
        now = grey;
    } else if (p.bilevel) {
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (common::black_at(p.pixels, p.bytes_per_row, x, y))
                    now.at<uint8_t>(y, x) = 0;
    } else {
        now = cv::Mat(p.height, p.width, CV_8UC1, p.pixels.data());
    }
    uint32_t angle = measureOrientation(now, sure);
    // Beside an engine that answered, only profiles that saw text lines to judge by turn the page
    // (a page skewed by several degrees shows them none).
    if (!unavailable && !sure)
        angle = 0;
    if (angle)
        common::turn_clockwise(p, int(angle / 90));
    return int(angle / 90);
}

// The page made readable as the command-line reader makes it: a fax's rows stretched to square
// pixels, a dithered 1-bit page smoothed to grey, a dark page read as its negative, a page fed
// sideways or upside down turned upright (only with orientation detection and turning on: the
// script-and-orientation engine's road, its line profiles where the engine is missing) and a
// page skewed by four degrees or more levelled. A page so changed stands as prepared: its
// picture is the one read, and the layout's boxes are in its pixels (as a turned page's were).
void preparePage(const Recognizer& r, Page& page)
{
    const cv::Mat grey = toGrey(page.pixels);
    common::PagePixels p = pagePixelsOf(grey, page.dpi);
    bool changed = makeReadable(p, page.dpiAcross, page.dpiDown); // the pixels changed otherwise than by a turn
    page.stretched = page.stretched || p.stretched;
    const int turned = r.orientationDetection && r.turnPage ? turnUpright(p, grey, changed, greekPage(r)) : 0; // quarter turns clockwise
    changed = road::level_large_skew(p, kEngineLimits) != 0 || changed;
    if (!changed && turned) {
        // Only turned: a colour page stays in colour, as the program keeps its picture.
        page.pixels = turnedClockwise(page.pixels, uint32_t(90 * turned));
        return;
    }
    if (!changed)
        return;
    cv::Mat prepared(p.height, p.width, CV_8UC1, cv::Scalar(255));
    if (p.bilevel) {
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (common::black_at(p.pixels, p.bytes_per_row, x, y))
                    prepared.at<uint8_t>(y, x) = 0;
    } else {
        cv::Mat(p.height, p.width, CV_8UC1, p.pixels.data()).copyTo(prepared);
    }
    page.pixels = prepared;
    page.dpi = p.dpi;
}

} // namespace

} // namespace Qune
