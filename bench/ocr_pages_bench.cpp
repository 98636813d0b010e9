// Whole-page recognition: pages of the end-to-end set (English, serif, sans and mono, clean, at
// 300 dpi) read to text by our engine through its C interface and by Tesseract 5 through its
// library, one thread each, in the same run. Prints pages per second of both and the ratio of
// our time to Tesseract's. Run it on one core: taskset -c N ocr_pages_bench.
#include "ocr_pages.h"
#include "peer_ratio.h"
#include "quneocr.h"

#include <tesseract/baseapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Grey {
    const ocrpages::Page* page;
    int row = 0;
    static int read(void* context, int next, unsigned char* out)
    {
        auto* g = static_cast<Grey*>(context);
        g->row = next ? g->row + 1 : 0;
        if (g->row >= g->page->height)
            return -1;
        std::memcpy(out, g->page->grey.data() + size_t(g->row) * size_t(g->page->width), size_t(g->page->width));
        return 0;
    }
};

const std::vector<ocrpages::Page>& pages()
{
    static const std::vector<ocrpages::Page> all = [] {
        std::vector<ocrpages::Page> v;
        int k = 0;
        for (ocrpages::Family f : {ocrpages::Family::Serif, ocrpages::Family::Sans, ocrpages::Family::Mono}) {
            ocrpages::Spec s;
            s.language = "eng";
            s.family = f;
            s.font = ocrpages::seen_fonts(f)[0];
            s.points = 10 + 2 * k++;
            v.push_back(ocrpages::render(s));
        }
        return v;
    }();
    return all;
}

void* open_file(const char* name) { return std::fopen(name, "rb"); }
int close_file(void* h) { return std::fclose(static_cast<FILE*>(h)); }
int read_file(void* h, void* b, int n) { return int(std::fread(b, 1, size_t(n), static_cast<FILE*>(h))); }

struct Ours {
    stt_ocrenv* dictionary = nullptr;
    stt_zelklex* zelklex = nullptr;
    void* lexicon = nullptr;
    Ours()
    {
        const std::string folder = QUNE_RESOURCES;
        dictionary = vekD_load_ocr((folder + "/latin.ocr").c_str(), open_file, close_file, read_file, nullptr, nullptr);
        zelklex = vekD_load_zelklex();
        lexicon = zelklex ? vekD_load_lex(zelklex, (folder + "/lexicons/eng.zlex").c_str()) : nullptr;
    }
    bool ready() const { return dictionary && lexicon; }
    size_t read(const ocrpages::Page& page) const
    {
        stt_infos* env = vekD_create_vek(nullptr, nullptr);
        vekD_set_env_ocr(env, dictionary);
        vekD_set_env_lex(env, zelklex, lexicon);
        vek_set_resolution(env, 300);
        Grey g{&page};
        vek_set_image_grey(env, Grey::read, &g, uint64_t(page.width), uint64_t(page.height));
        void* output = nullptr;
        size_t characters = 0;
        if (vekZones(env) == 0 && vekOcr(env, &output) == 0) {
            std::vector<wchar_t> buffer(1 << 16);
            for (int z = vek_get_zone_first(env); z >= 0; z = vek_get_zone_next(env, z))
                for (int l = vek_get_zone_first_child(env, z); l >= 0; l = vek_get_line_next_in_parent(env, l))
                    if (vek_get_line_solution(env, l, buffer.data(), int(buffer.size())) == 0)
                        characters += std::wcslen(buffer.data());
        }
        if (output)
            vekFreeOutput(env, output);
        vekD_destroy_vek(env);
        return characters;
    }
};

void Pages_Ours(benchmark::State& state)
{
    static Ours ours;
    if (!ours.ready()) {
        state.SkipWithError("the built resources are missing");
        return;
    }
    size_t n = 0, characters = 0;
    for (auto _ : state)
        characters += ours.read(pages()[n++ % pages().size()]);
    if (characters == 0)
        state.SkipWithError("the engine read no text");
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(Pages_Ours)->Unit(benchmark::kMillisecond)->Iterations(6);

void Pages_Tesseract(benchmark::State& state)
{
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng") != 0) {
        state.SkipWithError("Tesseract's English model is missing");
        return;
    }
    size_t n = 0;
    for (auto _ : state) {
        const ocrpages::Page& p = pages()[n++ % pages().size()];
        api.SetImage(p.grey.data(), p.width, p.height, 1, p.width);
        api.SetSourceResolution(300);
        char* text = api.GetUTF8Text();
        benchmark::DoNotOptimize(text);
        delete[] text;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(Pages_Tesseract)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

int main(int argc, char** argv)
{
    setenv("OMP_THREAD_LIMIT", "1", 1); // Tesseract on one thread, as ours
    bench::PeerRatioReporter reporter("Pages_Ours", "Pages_Tesseract", "A5 pages of English text", [] {
        std::printf("(pages per second: the items_per_second column)\n");
    });
    return bench::run_against_peer(argc, argv, reporter);
}
