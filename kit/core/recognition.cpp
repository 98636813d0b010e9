// Page recognition through the OCR engine module: one engine environment per recognition, on the
// engine's shared resources, fed with the page's grey picture; the result walkers' zones, lines
// and words become the page's layout. Orientation is found from the picture itself.
#include "engine.h"
#include "base/Utf8.h"
#include "image/page_enlargement.h"
#include "image/page_pixels.h"
#include "page_road.h"
#include "road_resolution.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <memory>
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
// A picture of one line read whole: its text has no limit of the walkers' words.
constexpr int kLineTextCapacity = 1 << 16;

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
        const auto c = uint32_t(*text);
        // The engine's reject mark and other control characters are no text of the page: an
        // Excel cell would show them escaped ("_x001F_") and a text file would carry them raw.
        if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            continue;
        common::append_utf8(c, out);
    }
    return out;
}

// A page's grey rows as the engine asks for them, one after the other.
struct GreyRows {
    const std::vector<uint8_t>* grey;
    int width = 0, height = 0, row = 0;
    static int read(void* context, int next, unsigned char* out)
    {
        auto* r = static_cast<GreyRows*>(context);
        r->row = next ? r->row + 1 : 0;
        if (r->row >= r->height || r->grey->size() < size_t(r->row + 1) * size_t(r->width))
            return -1;
        std::memcpy(out, r->grey->data() + size_t(r->row) * size_t(r->width), size_t(r->width));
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

// The words of a text the engine answered for one box (a word's answer may hold several words, a
// picture of one line read whole holds all of them): each word a share of the box as wide as
// its share of the characters.
std::vector<Word> wordsOf(const std::string& text, const Box& box)
{
    std::vector<std::string> parts;
    size_t characters = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t end = text.find_first_of(" \n\r\t", i);
        if (end != i)
            parts.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
        if (end == std::string::npos)
            break;
        i = end + 1;
    }
    const auto count = [](const std::string& s) { // characters, not the bytes that continue one
        return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
    };
    for (const std::string& p : parts)
        characters += count(p) + 1;
    std::vector<Word> words;
    size_t before = 0;
    for (const std::string& p : parts) {
        Word w;
        w.text = p;
        w.box = box;
        if (parts.size() > 1) {
            const size_t after = before + count(p);
            w.box.left = box.left + int32_t(int64_t(box.width()) * int64_t(before) / int64_t(characters));
            w.box.right = std::max(w.box.left + 1, box.left + int32_t(int64_t(box.width()) * int64_t(after) / int64_t(characters)));
            before = after + 1;
        }
        words.push_back(std::move(w));
    }
    return words;
}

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
            std::string text;
            buffer[0] = 0;
            if (f.word_solution(env, w, buffer.data(), kTextCapacity) == 0) {
                buffer.back() = 0;
                text = utf8(buffer.data());
            }
            const Box box = f.word_coordinates(env, w, &x0, &x1, &y0, &y1) == 0 ? boxOf(x0, x1, y0, y1) : line.box;
            // Spaces inside a word's answer ("– 3 –") part it into words: one word with spaces
            // would split for every reader downstream, and one without them joins what the
            // engine read apart.
            for (Word& word : wordsOf(text, box))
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
// ---- The page road's entries: the modules as the framework loaded them ----------------------

// The script-and-orientation model of the resources, empty (said once) when the module or the
// resources lack the engine: the page is then read as it lies.
std::string orientationModel(const OcrFunctions& f)
{
    static std::once_flag told;
    const auto without = [&](const std::string& why) {
        std::call_once(told, [&] { std::fprintf(stderr, "Qune15: %s: pages are read as they lie\n", why.c_str()); });
        return std::string();
    };
    if (!f.rnn_library || !f.free_rnn_library || !f.load_orientation_engine || !f.attach_orientation_engine ||
        !f.destroy_orientation_engine || !f.recognize_orientation || !f.set_image)
        return without("the OCR module has no script-and-orientation engine");
    const std::string model = findResource("rnn/orientation.xml");
    if (model.empty())
        return without("no script-and-orientation model rnn/orientation.xml in " + resourceFoldersText());
    return model;
}

road::EngineEntries roadEntries(const Modules& modules)
{
    road::EngineEntries e;
    e.estimate_resolution = [&modules](const uint8_t* grey, int width, int height) {
        const ImpFunctions* f = modules.impIfLoaded();
        if (!f)
            return 0;
        ImpFunctions::Image record{width, height, 0, 0, 1, 0, const_cast<unsigned char*>(grey)};
        void* corrector = f->corrector_create();
        if (!corrector)
            return 0;
        int dpi = 0;
        f->estimate_resolution(corrector, &record, &dpi);
        f->destroy_corrector(corrector);
        return dpi;
    };
    const OcrFunctions* f = nullptr;
    try {
        f = &modules.ocr();
    } catch (const CQUNEException&) {
        return e; // no turn without the module: recognition says what is wrong with it
    }
    e.orientation_model = orientationModel(*f);
    e.orientation_off = [](const std::string& why) {
        static std::once_flag told;
        std::call_once(told, [&] { std::fprintf(stderr, "Qune15: %s: pages are read as they lie\n", why.c_str()); });
    };
    road::OrientationEntries& o = e.orientation;
    // The engine's last error of one question (why a model is refused), kept by a logger made with
    // the library and let go of after it.
    struct Said {
        const OcrFunctions* f = nullptr;
        void* logger = nullptr;
        std::string last;
        static int keep(void* context, int, int severity, int, const char* text)
        {
            constexpr int kErrorSeverity = 192;
            if (severity >= kErrorSeverity && text)
                static_cast<Said*>(context)->last = text;
            return 0;
        }
        void release()
        {
            if (logger)
                f->destroy_logger(logger);
            logger = nullptr;
        }
        ~Said() { release(); }
    };
    auto said = std::make_shared<Said>();
    said->f = f;
    o.open_library = [f, said] {
        said->release();
        said->last.clear();
        if (f->create_logger && f->destroy_logger)
            said->logger = f->create_logger(&Said::keep, said.get());
        return f->rnn_library(nullptr, nullptr, said->logger);
    };
    o.close_library = [f, said](void* library) {
        f->free_rnn_library(library);
        said->release();
    };
    o.last_message = [said] { return said->last.empty() ? std::string() : ": " + said->last; };
    o.load_engine = [f](void* library, const char* model) { return f->load_orientation_engine(library, model); };
    o.destroy_engine = [f](void* engine) { f->destroy_orientation_engine(engine); };
    o.create_environment = [f] { return f->create_vek(nullptr, nullptr); };
    o.destroy_environment = [f](stt_infos* env) { f->destroy_vek(env); };
    o.set_image = [f](stt_infos* env, uint8_t* bits, uint64_t w, uint64_t h, uint64_t bpr) { return f->set_image(env, bits, w, h, bpr); };
    o.attach = [f](stt_infos* env, void* engine) { return f->attach_orientation_engine(env, 1, engine); };
    o.recognize = [f](stt_infos* env, road::OrientationRecord* records, int count) {
        static_assert(sizeof(road::OrientationRecord) == sizeof(OcrFunctions::OrientationRecord));
        return f->recognize_orientation(env, reinterpret_cast<OcrFunctions::OrientationRecord*>(records), count);
    };
    return e;
}

// The page's picture as the road takes it: grey, colour, or a 1-bit file's black and white.
road::PictureRows rowsOf(const Page& page)
{
    using Kind = road::PictureRows::Kind;
    const cv::Mat& m = page.readGrey.empty() ? page.pixels : page.readGrey;
    road::PictureRows rows;
    rows.kind = m.channels() == 3 ? Kind::Bgr : page.bilevel && page.readGrey.empty() ? Kind::BlackAndWhite : Kind::Grey;
    rows.width = m.cols, rows.height = m.rows;
    rows.rows = m.ptr<uint8_t>(0);
    rows.stride = m.step;
    rows.dpi_across = page.dpiAcross ? page.dpiAcross : page.dpi;
    rows.dpi_down = page.dpiDown ? page.dpiDown : page.dpi;
    return rows;
}

} // namespace

road::Picture detail::roadGreyOf(const Page& page)
{
    try {
        road::Picture p = road::take_picture(rowsOf(page), 0, road::Notes{});
        if (!p.stretched)
            p.dpi = page.dpi; // as the page declares it (a fax's finer resolution once square)
        p.declared = p.dpi;
        p.interpolated = page.interpolated;
        return p;
    } catch (const road::RoadError& e) {
        fail(QUNE_ERR_IMAGE, std::string("RecognizePage: ") + e.what());
    }
}

namespace {

// A road's picture as the page's grey picture (a 1-bit one black 0 and white 255).
cv::Mat pixelsOf(const road::Picture& p)
{
    if (!p.bilevel)
        return cv::Mat(p.height, p.width, CV_8UC1, const_cast<uint8_t*>(p.pixels.data())).clone();
    std::vector<uint8_t> grey = road::grey_of_bits(p);
    return cv::Mat(p.height, p.width, CV_8UC1, grey.data()).clone();
}

// The recognizer's languages, as the kit's.
std::vector<common::LanguageE> languagesOf(const Recognizer& r)
{
    if (r.context.IsNull())
        return {common::ENGLISH};
    const auto& context = Access::get<OcrContext>(r.context, "RecognizePage");
    std::lock_guard lock(context.mutex);
    return kitLanguages(context.languages);
}

// The page prepared by the road for the recognition, and the page's picture made the one read
// where the road changed it: a page only turned keeps its colour, as the program keeps its
// picture; the layout's boxes are then in the prepared pixels. A turn the engine cannot be asked
// about (its model damaged) is told once, and the page read as it lies.
road::PreparedPage preparePage(const Recognizer& r, Page& page, const std::vector<common::LanguageE>& languages)
{
    Engine& engine = Access::get<Engine>(r.engine, "RecognizePage");
    road::ReadingOptions options;
    options.languages = languages;
    options.camera = r.cameraPicture || page.photographed;
    options.turn = r.orientationDetection && r.turnPage;
    road::EngineEntries entries = roadEntries(*engine.modules);
    road::PreparedPage prepared;
    bool remade = false;
    try {
        road::Picture picture = roadGreyOf(page);
        remade = picture.remade;
        prepared = road::prepare_page(std::move(picture), options, entries, road::Notes{});
    } catch (const road::RoadError& e) {
        static std::once_flag told;
        std::call_once(told, [&] { std::fprintf(stderr, "Qune15: %s: pages are read as they lie\n", e.what()); });
        options.turn = false;
        road::Picture picture = roadGreyOf(page);
        prepared = road::prepare_page(std::move(picture), options, entries, road::Notes{});
    }
    const road::Picture& loaded = prepared.page();
    if (!remade && !prepared.inverted && !prepared.levelled && prepared.turned && page.pixels.channels() == 3) {
        page.pixels = turnedClockwise(page.pixels, uint32_t(90 * prepared.turned));
        if (!page.readGrey.empty())
            page.readGrey = turnedClockwise(page.readGrey, uint32_t(90 * prepared.turned));
    } else if (remade || prepared.inverted || prepared.levelled || prepared.turned) {
        page.pixels = pixelsOf(loaded);
        page.readGrey.release();
    }
    page.bilevel = loaded.bilevel;
    page.stretched = page.stretched || loaded.stretched;
    if (loaded.stretched)
        page.dpiAcross = page.dpiDown = 0;
    page.dpi = loaded.dpi;
    return prepared;
}

// The re-reader the environment is given (its own clone): the one that searches the lexicons as
// the settings say, else the plain one; null without a model.
roviv_engine* attachRereader(const OcrFunctions& f, Engine& engine, stt_infos* env, road::EngineSettings& settings,
                             const std::vector<common::LanguageE>& languages)
{
    roviv_engine* rnn = engine.rereader(settings, languages);
    if (!rnn && settings.rereader_searches_lexicons) {
        // The lexicons could not be searched: the plain reader reads.
        settings.rereader_searches_lexicons = false;
        settings.camera_lines = 0;
        settings.page_alphabets = road::page_alphabets(languages, false);
        rnn = engine.rereader(settings, languages);
    }
    if (rnn && f.attach_rnn_engine(env, 1, rnn) == 0) {
        // Receipt print's model beside it, with the same lexicons and alphabets; the re-reading
        // reads a page with it where the page's sample reads surer with it.
        if (f.attach_receipt_engine)
            if (roviv_engine* receipt = engine.receiptReader(settings, languages))
                f.attach_receipt_engine(env, receipt);
        return rnn;
    }
    settings.reread = false;
    settings.accuracy = road::Accuracy::Lines;
    return nullptr;
}

// The environment given every language's lexicon, the first set and the others added to it.
void takeLexicons(const OcrFunctions& f, Engine& engine, stt_infos* env, const std::vector<common::LanguageE>& languages)
{
    bool first = true;
    for (const common::LanguageE language : languages) {
        stt_zelklex* owner = nullptr;
        if (void* lexicon = engine.lexicon(language, &owner)) {
            check(first ? f.set_env_lex(env, owner, lexicon) : f.add_env_lex(env, lexicon), "take the lexicon");
            first = false;
        }
    }
}

// The environment told the rest of the road's settings for the page read, in the command-line
// reader's order: the dictionary and the languages' characters, the accuracy, the re-reader (the
// environment's lexicons and languages known by then), the camera's picture, the resolution.
void configure(const OcrFunctions& f, Engine& engine, stt_infos* env, road::EngineSettings& settings,
               const std::vector<common::LanguageE>& languages, int workDepth)
{
    check(f.set_env_ocr(env, engine.dictionary(settings)), "take its dictionary");
    check(f.limit_charset_langs(env, settings.languages.data(), int64_t(settings.languages.size())),
          "take the languages' characters");
    if (f.set_best_accuracy)
        check(f.set_best_accuracy(env, uint64_t(settings.accuracy)), "take the accuracy");
    if (settings.reread && !attachRereader(f, engine, env, settings, languages) && f.set_best_accuracy)
        check(f.set_best_accuracy(env, uint64_t(settings.accuracy)), "take the accuracy"); // none after all
    if (settings.reread) {
        check(f.set_rereading(env, 1), "take the re-reading");
        check(f.set_work_depth(env, uint64_t(settings.rereading_depth)), "take the re-reading's work depth");
    } else {
        f.set_work_depth(env, uint64_t(workDepth));
    }
    if (settings.camera_picture && f.set_camera_picture)
        check(f.set_camera_picture(env, uint64_t(settings.camera_picture)), "take the camera picture setting");
    if (settings.soft_letters && f.set_soft_letters)
        check(f.set_soft_letters(env, 1), "take the soft letters setting");
    check(f.set_resolution(env, uint64_t(settings.dpi)), "take the resolution");
}

// A picture of one text line read whole by the recurrent reader, before the classic engine, as
// the command-line reader reads it: the layout of its one line, its words sharing the page's
// width; nothing when it is no such line or its reading does not stand alone.
std::optional<PageLayout> lineReadFirst(const OcrFunctions& f, Engine& engine, stt_infos* env,
                                        const road::EngineSettings& settings, const std::vector<common::LanguageE>& languages,
                                        const road::Picture& p)
{
    if (!f.may_be_line_picture || !f.read_line_picture_first || !f.rnn_clone_engine)
        return std::nullopt;
    std::vector<uint8_t> grey;
    if (p.bilevel)
        grey = road::grey_of_bits(p);
    const unsigned char* pixels = p.bilevel ? grey.data() : p.pixels.data();
    if (f.may_be_line_picture(pixels, uint64_t(p.width), uint64_t(p.height)) == 0)
        return std::nullopt;
    // Its reader: a clone of the plain re-reader made to search through the lexicons as a scan's
    // lines are searched, as the command-line reader makes it.
    road::EngineSettings plain = settings;
    plain.rereader_searches_lexicons = false;
    plain.camera_lines = 0;
    plain.page_alphabets = road::page_alphabets(languages, false);
    road::EngineSettings search = plain;
    search.rereader_searches_lexicons = true;
    roviv_engine* clone = engine.searchingClone(plain, search, languages);
    if (!clone)
        return std::nullopt;
    std::vector<wchar_t> text(kLineTextCapacity);
    const int status = f.read_line_picture_first(env, clone, pixels, uint64_t(p.width), uint64_t(p.height),
                                                 uint64_t(p.dpi), text.data(), int64_t(text.size()));
    f.close_rnn_engine(clone);
    if (status != 1)
        return std::nullopt;
    PageLayout page;
    page.width = p.width, page.height = p.height, page.dpi = p.dpi;
    Line line;
    line.box = Box{0, 0, p.width, p.height};
    line.words = wordsOf(utf8(text.data()), line.box);
    if (!line.words.empty()) {
        Block block;
        block.box = line.box;
        block.paragraphs.push_back(Paragraph{{std::move(line)}});
        page.blocks.push_back(std::move(block));
    }
    return page;
}

// The page handed to the environment as the road says: its bits, its grey rows, or a camera's
// faint page as the cut picture's bits and its soft grey beside it.
struct Handover {
    std::vector<uint8_t> bits;
    GreyRows rows, softRows;
};

void handOver(const OcrFunctions& f, stt_infos* env, const road::Picture& read, const road::EngineSettings& s, Handover& h)
{
    using Kind = road::EngineSettings::Handover;
    h.rows = {&read.pixels, read.width, read.height};
    h.softRows = {&read.soft, read.width, read.height};
    const bool bits = s.handover != Kind::Grey && f.set_image && (s.handover == Kind::Bits || f.set_image_add_grey);
    if (!bits) {
        check(f.set_image_grey(env, GreyRows::read, &h.rows, uint64_t(read.width), uint64_t(read.height)), "take the page");
    } else if (s.handover == Kind::Bits) {
        h.bits = read.pixels;
        check(f.set_image(env, h.bits.data(), uint64_t(read.width), uint64_t(read.height), uint64_t(read.bytes_per_row)),
              "take the page");
    } else {
        h.bits = common::bits_of_cut_page(read.pixels.data(), read.width, read.height);
        check(f.set_image(env, h.bits.data(), uint64_t(read.width), uint64_t(read.height),
                          uint64_t(common::cut_page_bytes_per_row(read.width))),
              "take the page");
        check(f.set_image_add_grey(env, GreyRows::read, &h.softRows), "take the page's grey");
    }
    if (s.analyse_in_grey && f.set_page_analysis_color)
        check(f.set_page_analysis_color(env, 1), "analyse the page in grey");
}

void recognize(Recognizer& r, Page& page, const QUNE_RECT* zone)
{
    Engine& engine = Access::get<Engine>(r.engine, "RecognizePage");
    if (r.context.IsNull())
        fail(QUNE_ERR_INVALID_ARGUMENT, "RecognizePage: the recognizer has no OCR context");
    const auto& context = Access::get<OcrContext>(r.context, "RecognizePage");
    std::vector<QUNE_LANGUAGE> codes;
    uint8_t depth;
    {
        std::lock_guard lock(context.mutex);
        codes = context.languages;
        depth = context.workDepth;
    }
    const std::vector<common::LanguageE> languages = kitLanguages(codes);
    road::ReadingChoice choice;
    choice.languages = languages;
    // The context's work depth scales the re-reading's default share (a depth above 100, as the
    // word-processor outputs ask, is the full share).
    choice.rereading_depth = road::rereading_depth_at_work_depth(depth);
    const OcrFunctions& f = engine.modules->ocr();
    road::PreparedPage prepared = preparePage(r, page, languages);
    if (const road::ScriptOf script = road::script_of(languages); !script.script) {
        // The languages at fault named by the framework's codes, among the kit's own languages.
        std::vector<QUNE_LANGUAGE> known;
        for (QUNE_LANGUAGE code : codes)
            if (kitLanguageOf(code))
                known.push_back(code);
        const QUNE_LANGUAGE first = known.front(), other = known[std::min(script.other, known.size() - 1)];
        fail(QUNE_ERR_INVALID_ARGUMENT, "RecognizePage: the languages " + std::to_string(first) + " and " +
                                            std::to_string(other) +
                                            " are written in different alphabets; one context reads one alphabet");
    }
    road::EngineSettings settings = road::engine_settings(prepared, choice, true);
    if (settings.reread && !engine.hasRereader(settings))
        settings = road::engine_settings(prepared, choice, false);
    Environment env(f);
    takeLexicons(f, engine, env.get(), languages);
    if (settings.reread && !zone)
        if (std::optional<PageLayout> line =
                lineReadFirst(f, engine, env.get(), settings, languages, prepared.loaded_with_pixels())) {
            page.layout = std::move(*line);
            return;
        }
    configure(f, engine, env.get(), settings, languages, depth);
    const road::Picture& read = prepared.read;
    const int width = page.pixels.cols, height = page.pixels.rows;
    const double sx = double(read.width) / width, sy = double(read.height) / height;
    Handover handover;
    handOver(f, env.get(), read, settings, handover);
    if (zone) {
        const int x0 = std::clamp(zone->left, 0, width), x1 = std::clamp(zone->right, 0, width);
        const int y0 = std::clamp(zone->top, 0, height), y1 = std::clamp(zone->bottom, 0, height);
        if (x1 <= x0 || y1 <= y0)
            fail(QUNE_ERR_INVALID_ARGUMENT, "RecognizePage: the zone lies outside the page");
        check(f.zones_rect(env.get(), uint64_t(std::lround(x0 * sx)), uint64_t(std::lround(x1 * sx)), uint64_t(std::lround(y0 * sy)),
                           uint64_t(std::lround(y1 * sy))),
              "find the zone's text");
    } else {
        check(f.zones(env.get()), "find the page's zones");
    }
    check(f.ocr(env.get(), env.output()), "recognize the page");
    page.layout = walkResults(f, env.get(), read.width, read.height, read.dpi);
    if (prepared.factor != 1.0)
        scaleLayout(*page.layout, 1.0 / prepared.factor, width, height, page.dpi);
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
    Access::get<LayoutResult>(result, "").angle = detectOrientation(p, languagesOf(r));
    return result;
}

// ---- Orientation -----------------------------------------------------------------------------

namespace {

// The turn of the last picture measured: the road asks for the turn of a page and then
// recognizes a page of the same pixels, which turns the same way. Known by a hash of its pixels.
struct MeasuredTurn {
    uint64_t hash = 0;
    int rows = -1, cols = -1, type = -1;
    std::vector<common::LanguageE> languages;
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

} // namespace

uint32_t detail::detectOrientation(const Page& page, const std::vector<common::LanguageE>& languages)
{
    const cv::Mat& pixels = page.pixels;
    if (pixels.empty())
        return 0;
    const uint64_t hash = hashOf(pixels);
    {
        std::lock_guard lock(measuredMutex);
        if (measured.hash == hash && measured.rows == pixels.rows && measured.cols == pixels.cols &&
            measured.type == pixels.type() && measured.languages == languages)
            return measured.angle;
    }
    // The turn the recognition takes: the road's, judged on the picture it reads (square, grey,
    // dark on light).
    uint32_t angle = 0;
    try {
        road::Picture p = road::take_picture(rowsOf(page), 0, road::Notes{});
        p.dpi = page.dpi;
        road::invert_dark_ground(p);
        road::stretch_faint_ink(p); // the turn of a faint page is judged stretched
        angle = uint32_t(90 * road::turn_page_upright(p, languages, roadEntries(*page.core().modules), road::Notes{},
                                                      nullptr, page.photographed));
    } catch (const road::RoadError&) {
        // Too large once square, or the engine cannot be asked: judged to stand as it lies.
    }
    std::lock_guard lock(measuredMutex);
    measured = {hash, pixels.rows, pixels.cols, pixels.type(), languages, angle};
    return angle;
}

int detail::levelLargeSkew(Page& page)
{
    constexpr double kSkewDenominator = 512; // the skew in 512ths of its tangent
    road::Picture grey;
    try {
        grey = road::take_picture(rowsOf(page), 0, road::Notes{});
    } catch (const road::RoadError&) {
        return 0; // beyond what the engine reads: the page stays as it is
    }
    grey.dpi = page.dpi;
    const double degrees = common::page_skew_degrees(grey);
    if (std::abs(degrees) < road::kLeastLevelledDegrees)
        return 0;
    // Each plane of the picture levelled alike: a colour page stays in colour.
    std::vector<cv::Mat> planes;
    cv::split(page.pixels, planes);
    for (cv::Mat& plane : planes) {
        common::PagePixels p;
        p.width = plane.cols, p.height = plane.rows, p.dpi = page.dpi;
        p.bilevel = page.bilevel;
        if (p.bilevel) {
            p.bytes_per_row = common::bilevel_bytes_per_row(p.width);
            p.pixels.assign(size_t(p.bytes_per_row) * size_t(p.height), 0);
        } else {
            p.pixels.resize(size_t(p.width) * size_t(p.height));
        }
        for (int y = 0; y < plane.rows; ++y) {
            const uint8_t* row = plane.ptr<uint8_t>(y);
            for (int x = 0; x < plane.cols; ++x)
                if (!p.bilevel)
                    p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = row[x];
                else if (row[x] == 0)
                    common::set_black(p.pixels, p.bytes_per_row, x, y);
        }
        if (!common::level_by(p, degrees, road::kEngineLimits))
            return 0;
        road::Picture levelled;
        static_cast<common::PagePixels&>(levelled) = std::move(p);
        plane = pixelsOf(levelled);
    }
    cv::merge(planes, page.pixels);
    page.readGrey.release();
    page.layout.reset();
    return int(std::lround(std::tan(degrees * M_PI / 180) * kSkewDenominator));
}

} // namespace Qune
