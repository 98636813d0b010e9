// Whole-page recognition: the pages of the end-to-end set (every look, language, family, size and
// column count of the test, at 300 dpi) read to text by our engine through its C interface in
// its default mode (the best accuracy, the page's language lexicon, as qune-ocr reads) and by
// Tesseract 5 through its library with the page's language, one thread each, in the same run.
// Each iteration reads the next page of the set, so a run of as many iterations as pages reads
// every page once. Prints pages per second of both and the ratio of our time to Tesseract's.
// Run it on one core: taskset -c N ocr_pages_bench.
#include "ocr_pages.h"
#include "peer_ratio.h"
#include "quneocr.h"

#include <tesseract/baseapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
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

struct SetPage {
    std::string language;
    ocrpages::Page page;
};

const std::vector<SetPage>& pages()
{
    static const std::vector<SetPage> all = [] {
        std::vector<SetPage> v;
        for (const ocrpages::Spec& s : ocrpages::page_set())
            v.push_back({s.language, ocrpages::as_read(s, ocrpages::render(s))});
        return v;
    }();
    return all;
}

void* open_file(const char* name) { return std::fopen(name, "rb"); }
int close_file(void* h) { return std::fclose(static_cast<FILE*>(h)); }
int read_file(void* h, void* b, int n) { return int(std::fread(b, 1, size_t(n), static_cast<FILE*>(h))); }

// The engine's lexicon file of each language of the set.
std::string lexicon_file(const std::string& language)
{
    return language == "fra" ? "frn.zlex" : language == "deu" ? "grm.zlex" : "eng.zlex";
}

struct Ours {
    stt_ocrenv* dictionary = nullptr;
    stt_zelklex* zelklex = nullptr;
    std::map<std::string, void*> lexicons;
    Ours()
    {
        const std::string folder = QUNE_RESOURCES;
        dictionary = vekD_load_ocr((folder + "/latin.ocr").c_str(), open_file, close_file, read_file, nullptr, nullptr);
        zelklex = vekD_load_zelklex();
        for (const SetPage& p : pages())
            if (zelklex && !lexicons.count(p.language))
                if (void* l = vekD_load_lex(zelklex, (folder + "/lexicons/" + lexicon_file(p.language)).c_str()))
                    lexicons[p.language] = l;
    }
    bool ready() const
    {
        for (const SetPage& p : pages())
            if (!lexicons.count(p.language))
                return false;
        return dictionary != nullptr;
    }
    size_t read(const SetPage& p) const
    {
        stt_infos* env = vekD_create_vek(nullptr, nullptr);
        vekD_set_env_ocr(env, dictionary);
        vekD_set_env_lex(env, zelklex, lexicons.at(p.language));
        vek_set_best_accuracy(env, 1);
        vek_set_resolution(env, 300);
        Grey g{&p.page};
        vek_set_image_grey(env, Grey::read, &g, uint64_t(p.page.width), uint64_t(p.page.height));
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
BENCHMARK(Pages_Ours)->Unit(benchmark::kMillisecond)->Iterations(18);

void Pages_Tesseract(benchmark::State& state)
{
    // One engine a language, made before the clock runs, as ours loads its resources once.
    std::map<std::string, std::unique_ptr<tesseract::TessBaseAPI>> apis;
    for (const SetPage& p : pages()) {
        auto& api = apis[p.language];
        if (api)
            continue;
        api = std::make_unique<tesseract::TessBaseAPI>();
        if (api->Init(nullptr, p.language.c_str()) != 0) {
            state.SkipWithError(("Tesseract's model of " + p.language + " is missing").c_str());
            return;
        }
    }
    size_t n = 0;
    for (auto _ : state) {
        const SetPage& p = pages()[n++ % pages().size()];
        tesseract::TessBaseAPI& api = *apis.at(p.language);
        api.SetImage(p.page.grey.data(), p.page.width, p.page.height, 1, p.page.width);
        api.SetSourceResolution(300);
        char* text = api.GetUTF8Text();
        benchmark::DoNotOptimize(text);
        delete[] text;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(Pages_Tesseract)->Unit(benchmark::kMillisecond)->Iterations(18);

} // namespace

int main(int argc, char** argv)
{
    if (!bench::on_one_omp_thread(argv, "ocr_pages_bench"))
        return 1;
    bench::PeerRatioReporter reporter("Pages_Ours", "Pages_Tesseract", "A5 pages of the end-to-end set", [] {
        std::printf("(pages per second: the items_per_second column)\n");
    });
    return bench::run_against_peer(argc, argv, reporter);
}
