// The template classifier reading isolated characters (94 Latin letters, digits and punctuation
// of DejaVu Sans at 11 pt, 300 dpi) against Tesseract 5 reading the same characters one by one
// as single-character images, one thread each, in the same run. The container holds templates
// of three Debian fonts at 8 to 16 pt made by the resource builder's writer. Prints characters
// per second of both and the ratio of our time to Tesseract's.
//
// Beside it the word matcher: words of the three fonts at 10 and 12 pt, some with letters pushed
// together until they touch, each read whole by dynamic time warping as vek_dtw_word reads a word
// (the Latin word-pattern sets, the English lexicon), against Tesseract reading the same word
// images as single words. Prints words per second of both and the ratio.
#include "alloc/alloc_hooks.h"
#include "dec_lexenv.h"
#include "dtw.h"
#include "glyph_templates.h"
#include "lexicon.h"
#include "line_pages.h"
#include "nn_classify.h"
#include "nn_dictionary.h"
#include "ocr_container.h"
#include "peer_ratio.h"
#include "word_patterns.h"

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <unistd.h>


namespace {

constexpr int DPI = 300;
constexpr double POINTS = 11;
constexpr int MARGIN = 10; // white pixels round a character for Tesseract

stt_nn* classifier()
{
    static stt_nn* nn = [] {
        std::vector<resgen::CharRecord> templates;
        for (const char* font : {resgen::DEJAVU_SANS, resgen::LIBERATION_SERIF, resgen::LIBERATION_MONO}) {
            resgen::GlyphRenderer r(font);
            for (char16_t c : resgen::latinRepertoire())
                for (double pt : {8.0, 10.0, 12.0, 14.0, 16.0})
                    for (double phase : {0.0, 0.5}) {
                        resgen::InkBitmap g;
                        if (r.render(c, pt, DPI, phase, phase, g))
                            for (auto& t : resgen::fittingTemplates(g, c))
                                templates.push_back(std::move(t));
                    }
        }
        static resgen::MemoryContainer m{resgen::container({resgen::classifierSection(templates)})};
        return nn_init(nullptr, m.name(), resgen::MemoryContainer::open, resgen::MemoryContainer::close,
                       resgen::MemoryContainer::read);
    }();
    return nn;
}

const std::vector<resgen::InkBitmap>& characters()
{
    static const std::vector<resgen::InkBitmap> all = [] {
        std::vector<resgen::InkBitmap> v;
        resgen::GlyphRenderer r(resgen::DEJAVU_SANS);
        for (char16_t c : resgen::latinRepertoire()) {
            resgen::InkBitmap g;
            if (r.render(c, POINTS, DPI, 0.25, 0.25, g))
                v.push_back(g);
        }
        return v;
    }();
    return all;
}

void Classifier_Ours(benchmark::State& state)
{
    stt_nn* nn = classifier();
    std::vector<std::vector<uint32_t>> rows;
    for (const auto& g : characters())
        rows.push_back(resgen::toWordRows(g));
    stt_oper op;
    for (auto _ : state)
        for (size_t i = 0; i < rows.size(); ++i) {
            stt_nnblob blob;
            nn_read_char(nullptr, nn, nullptr, &op, rows[i].data(), characters()[i].height, characters()[i].width, &blob);
            benchmark::DoNotOptimize(blob.nb_sol);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rows.size()));
}
BENCHMARK(Classifier_Ours)->Unit(benchmark::kMillisecond);

void Classifier_Tesseract(benchmark::State& state)
{
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng") != 0) {
        state.SkipWithError("Tesseract's English model is missing");
        return;
    }
    api.SetPageSegMode(tesseract::PSM_SINGLE_CHAR);
    // Grey images (255 paper, 0 ink) with a white margin.
    std::vector<std::vector<uint8_t>> images;
    for (const auto& g : characters()) {
        const int w = g.width + 2 * MARGIN, h = g.height + 2 * MARGIN;
        std::vector<uint8_t> img(size_t(w) * size_t(h), 255);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                if (g.at(x, y))
                    img[size_t(y + MARGIN) * size_t(w) + size_t(x + MARGIN)] = 0;
        images.push_back(std::move(img));
    }
    for (auto _ : state)
        for (size_t i = 0; i < images.size(); ++i) {
            const auto& g = characters()[i];
            api.SetImage(images[i].data(), g.width + 2 * MARGIN, g.height + 2 * MARGIN, 1, g.width + 2 * MARGIN);
            api.SetSourceResolution(DPI);
            char* text = api.GetUTF8Text();
            benchmark::DoNotOptimize(text);
            delete[] text;
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(images.size()));
    api.End();
}
BENCHMARK(Classifier_Tesseract)->Unit(benchmark::kMillisecond);


// ---- The word matcher ------------------------------------------------------------------------

// The word matcher's bounds and parameters as vek_dtw_word passes them.
constexpr int WORD_BOUND = 90, WORD_BOUND_LARGE = 220, WORD_PARAM = 85;
constexpr int WORD_MARGIN = 10; // white pixels round a word for Tesseract

stt_nn* word_patterns()
{
    static stt_nn* nn = [] {
        static resgen::MemoryContainer m;
        m.data = resgen::container(resgen::wordPatternSections(
            resgen::latinWordPatternFonts(), resgen::latinItalicWordPatternFonts(), resgen::latinWordPatternRepertoire()));
        return nn_init(nullptr, m.name(), resgen::MemoryContainer::open, resgen::MemoryContainer::close,
                       resgen::MemoryContainer::read);
    }();
    return nn;
}

stt_lexenv* english()
{
    static stt_lexenv* env = [] {
        lex_handle h = nullptr;
        if (!lex_load(QUNE_LEXICON_DIR "/eng.zlex", 0, &h) || !h)
            return static_cast<stt_lexenv*>(nullptr);
        return vek_lex_set_env(h);
    }();
    return env;
}

// One word cut to its ink box: rows of 32-bit-aligned bytes (leftmost pixel in the top bit) and
// its x-height band, measured on an x of the same font set after it.
struct WordImage {
    std::u16string text;
    std::vector<uint8_t> rows;
    int width = 0, height = 0, stride = 0, yt = 0, yb = 0;
};

WordImage set_word(const std::string& font, double points, const std::u16string& text, int touch)
{
    lines::LineBuilder b(font, points);
    for (size_t i = 0; i < text.size(); ++i)
        b.add(text[i], int(i) == touch ? lines::Join::Touch : lines::Join::Normal);
    const int x0 = b.placed().front().x0, x1 = b.placed().back().x1;
    b.add(u'x', lines::Join::Space);
    const lines::Placed& x = b.placed().back();
    auto band = [&](int c0, int c1, int& top, int& bottom) {
        top = b.rows(), bottom = -1;
        for (int y = 0; y < b.rows(); ++y)
            for (int c = c0; c < c1; ++c)
                if (b.inked(c, y))
                    top = std::min(top, y), bottom = std::max(bottom, y);
    };
    int top = 0, bottom = 0, xt = 0, xb = 0;
    band(x0, x1, top, bottom);
    band(x.x0, x.x1, xt, xb);
    WordImage w;
    w.text = text;
    w.width = x1 - x0;
    w.height = bottom - top + 1;
    w.stride = (w.width + 31) / 32 * 4;
    w.rows.assign(size_t(w.height) * size_t(w.stride), 0);
    for (int y = top; y <= bottom; ++y)
        for (int c = x0; c < x1; ++c)
            if (b.inked(c, y))
                w.rows[size_t(y - top) * size_t(w.stride) + size_t((c - x0) / 8)] |= uint8_t(0x80 >> ((c - x0) % 8));
    w.yt = xt - top;
    w.yb = xb - top;
    return w;
}

struct WordCase {
    std::u16string text;
    int touch; // this letter is pushed onto the one before; -1 none
};

const std::vector<WordImage>& word_images()
{
    static const std::vector<WordImage> all = [] {
        const std::vector<WordCase> cases{
            {u"modern", 5},   {u"burning", 3}, {u"clear", 1},   {u"fifty", 1},   {u"learning", -1},
            {u"corner", 3},   {u"minimum", -1}, {u"office", 2}, {u"letters", 3}, {u"paper", -1},
            {u"printed", 4},  {u"morning", 1}, {u"house", -1},  {u"small", 3},   {u"turn", 3},
            {u"without", -1},
        };
        std::vector<WordImage> v;
        for (const char* font : {resgen::DEJAVU_SANS, resgen::LIBERATION_SERIF, resgen::LIBERATION_MONO})
            for (double pt : {10.0, 12.0})
                for (const WordCase& c : cases)
                    v.push_back(set_word(font, pt, c.text, c.touch));
        return v;
    }();
    return all;
}

// The word as vek_dtw_word hands it to the matcher: the small-letter set alone when the word's
// x-height is that set's, else the large set beside it.
int read_word(const WordImage& w, std::u16string* text)
{
    stt_wpat *small = nullptr, *large = nullptr;
    vek_dtw_get_dico_wpat(word_patterns(), 0, &small);
    vek_dtw_get_dico_wpat(word_patterns(), 1, &large);
    const bool big = vek_dtw_get_wpat_hsmall(small) < w.yb - w.yt;
    int language = 0, score = DTW_REJECT, lexlevel = 0;
    stt_lobjects* segments = nullptr;
    if (vek_dtw_decode(nullptr, nullptr, english(), vek_dtw_word_in_lexicon, vek_dtw_next_in_word, vek_dtw_digram,
                       vek_dtw_digrami, 0, small, big ? large : small, WORD_BOUND, big ? WORD_BOUND_LARGE : WORD_BOUND,
                       WORD_PARAM, WORD_PARAM, w.rows.data(), w.stride, w.width, w.height, w.yt, w.yb, &language,
                       &score, &lexlevel, &segments) != 0)
        return -1;
    if (text) {
        uint16_t* t = vek_dtw_segment_get_word(nullptr, segments);
        if (t)
            text->assign(reinterpret_cast<const char16_t*>(t));
        free_with_hook(t);
    }
    vek_upset_object(segments);
    return score;
}

void WordMatcher_Ours(benchmark::State& state)
{
    if (!word_patterns() || !english()) {
        state.SkipWithError("the word-pattern sets or the English lexicon are missing");
        return;
    }
    const auto& images = word_images();
    for (auto _ : state)
        for (const WordImage& w : images)
            benchmark::DoNotOptimize(read_word(w, nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(images.size()));
}
BENCHMARK(WordMatcher_Ours)->Unit(benchmark::kMillisecond);

int tesseract_right = -1; // words Tesseract read right, once it ran

void WordMatcher_Tesseract(benchmark::State& state)
{
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng") != 0) {
        state.SkipWithError("Tesseract's English model is missing");
        return;
    }
    api.SetPageSegMode(tesseract::PSM_SINGLE_WORD);
    std::vector<std::vector<uint8_t>> grey;
    for (const WordImage& w : word_images()) {
        const int gw = w.width + 2 * WORD_MARGIN, gh = w.height + 2 * WORD_MARGIN;
        std::vector<uint8_t> img(size_t(gw) * size_t(gh), 255);
        for (int y = 0; y < w.height; ++y)
            for (int x = 0; x < w.width; ++x)
                if ((w.rows[size_t(y) * size_t(w.stride) + size_t(x / 8)] >> (7 - x % 8)) & 1)
                    img[size_t(y + WORD_MARGIN) * size_t(gw) + size_t(x + WORD_MARGIN)] = 0;
        grey.push_back(std::move(img));
    }
    for (auto _ : state)
        for (size_t i = 0; i < grey.size(); ++i) {
            const WordImage& w = word_images()[i];
            const int gw = w.width + 2 * WORD_MARGIN;
            api.SetImage(grey[i].data(), gw, w.height + 2 * WORD_MARGIN, 1, gw);
            api.SetSourceResolution(DPI);
            char* text = api.GetUTF8Text();
            benchmark::DoNotOptimize(text);
            delete[] text;
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(grey.size()));
    tesseract_right = 0;
    for (size_t i = 0; i < grey.size(); ++i) {
        const WordImage& w = word_images()[i];
        const int gw = w.width + 2 * WORD_MARGIN;
        api.SetImage(grey[i].data(), gw, w.height + 2 * WORD_MARGIN, 1, gw);
        api.SetSourceResolution(DPI);
        char* text = api.GetUTF8Text();
        const std::string read = text ? text : "";
        delete[] text;
        tesseract_right += read.substr(0, read.find_last_not_of(" \n") + 1) == std::string(w.text.begin(), w.text.end());
    }
    api.End();
}
BENCHMARK(WordMatcher_Tesseract)->Unit(benchmark::kMillisecond);

// Both pairs' figures at the end: items per second of ours and of Tesseract, and the ratio of
// our time to Tesseract's.
class PairsReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (!r.error_occurred && (r.run_type == Run::RT_Iteration || r.aggregate_name == "mean"))
                rate_[r.run_name.function_name] = r.counters.count("items_per_second")
                    ? double(r.counters.at("items_per_second"))
                    : 0.0;
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        pair("Classifier", "isolated characters (DejaVu Sans 11 pt, 300 dpi)", "characters");
        pair("WordMatcher", "words (3 fonts, 10 and 12 pt, some with touching letters)", "words");
        int right = 0;
        for (const WordImage& w : word_images()) {
            std::u16string t;
            read_word(w, &t);
            right += t == w.text ? 1 : 0;
        }
        std::printf("words read right: ours %d, Tesseract %d of %zu\n", right, tesseract_right, word_images().size());
    }

private:
    void pair(const std::string& name, const char* what, const char* unit)
    {
        const auto ours = rate_.find(name + "_Ours"), theirs = rate_.find(name + "_Tesseract");
        if (ours == rate_.end() || theirs == rate_.end() || ours->second <= 0)
            return;
        std::printf("%s: ours %.1f %s/s, Tesseract %.1f %s/s on one core; time ratio %.2f (below 1: faster)\n", what,
                    ours->second, unit, theirs->second, unit, theirs->second / ours->second);
    }
    std::map<std::string, double> rate_;
};

} // namespace

int main(int argc, char** argv)
{
    if (!bench::on_one_omp_thread(argv, "classifier_bench"))
        return 1;
    classifier();
    word_images();
    benchmark::Initialize(&argc, argv);
    PairsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
