// The template classifier reading isolated characters (94 Latin letters, digits and punctuation
// of DejaVu Sans at 11 pt, 300 dpi) against Tesseract 5 reading the same characters one by one
// as single-character images, one thread each, in the same run. The container holds templates
// of three Debian fonts at 8 to 16 pt made by the resource builder's writer. Prints characters
// per second of both and the ratio of our time to Tesseract's.
#include "glyph_templates.h"
#include "nn_classify.h"
#include "nn_dictionary.h"
#include "peer_ratio.h"

#include <tesseract/baseapi.h>

#include <cstdlib>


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

} // namespace

int main(int argc, char** argv)
{
    // Tesseract runs on one thread, as our classifier does.
    setenv("OMP_THREAD_LIMIT", "1", 1);
    classifier();
    bench::PeerRatioReporter reporter("Classifier_Ours", "Classifier_Tesseract",
                                      "94 isolated characters (DejaVu Sans 11 pt, 300 dpi)", nullptr);
    return bench::run_against_peer(argc, argv, reporter);
}
