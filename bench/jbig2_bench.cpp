// Bytes per page and encode time of the JBIG2 encoder, generic and symbol mode, on rendered
// text pages at 300 dpi, against CCITT G4 (tiffcp -c g4) and JBIG1 (pbmtojbg) of the same page.
#include "bilevel.h"
#include "jbig2_parts.h"
#include "test_host.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>

using namespace jbig2test;
namespace fs = std::filesystem;

namespace {

std::string pageText(unsigned seed)
{
    static const char* WORDS[] = {"the",       "document", "camera",   "recognition", "page",     "of",      "and",
                                  "character", "quality",  "scanning", "with",        "a",        "resolution",
                                  "binary",    "image",    "symbols",  "is",          "text",     "JBIG2",
                                  "compress",  "lossless", "Qune",     "kit",         "2026",     "encoder",
                                  "dictionary", "region",  "pixels",   "typical",     "office",   "letter"};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> pick(0, std::size(WORDS) - 1);
    std::string text;
    for (int i = 0; i < 1400; ++i) {
        text += WORDS[pick(rng)];
        text += (i % 13 == 12) ? ". " : " ";
        if (i % 120 == 119)
            text += "\n\n";
    }
    return text;
}

const Bitmap& page(int index)
{
    static const Bitmap pages[2] = {renderTextPage(2480, 3508, 300, 10, pageText(1)),
                                    renderTextPage(2480, 3508, 300, 12, pageText(2))};
    return pages[index];
}

uint64_t fileSize(const fs::path& p)
{
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

struct PeerSizes {
    uint64_t g4 = 0, jbig1 = 0;
};

PeerSizes peers(int index)
{
    static PeerSizes cache[2];
    if (cache[index].g4)
        return cache[index];
    const fs::path dir = tempDir("qunejbig2-bench");
    writePbm(dir / "page.pbm", page(index));
    const std::string d = std::string("'").append(dir.string()).append("/");
    run("pnmtotiff " + d + "page.pbm' > " + d + "page.tif' 2>/dev/null");
    run("tiffcp -c g4 " + d + "page.tif' " + d + "g4.tif'");
    run("pbmtojbg " + d + "page.pbm' " + d + "page.jbg'");
    cache[index] = {fileSize(dir / "g4.tif"), fileSize(dir / "page.jbg")};
    fs::remove_all(dir);
    return cache[index];
}

void encode(benchmark::State& state, uint8_t mode)
{
    const int index = int(state.range(0));
    const Bitmap& p = page(index);
    EncoderFixture f;
    zelk_jbig2_enc_set_compression_mode(f.encoder, mode);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (f.compress(p, out) != 0) {
            state.SkipWithError("compression failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    const PeerSizes s = peers(index);
    state.counters["bytes_per_page"] = double(out.size());
    state.counters["g4_bytes"] = double(s.g4);
    state.counters["jbig1_bytes"] = double(s.jbig1);
    state.counters["ratio_to_g4"] = s.g4 ? double(out.size()) / double(s.g4) : 0;
    state.counters["ratio_to_jbig1"] = s.jbig1 ? double(out.size()) / double(s.jbig1) : 0;
}

void BM_Jbig2Generic(benchmark::State& state) { encode(state, 0); }
void BM_Jbig2Symbol(benchmark::State& state) { encode(state, 1); }

// The peers' own time on the same page, command start-up included.
void peerCommand(benchmark::State& state, const std::string& command)
{
    const fs::path dir = tempDir("qunejbig2-bench");
    writePbm(dir / "page.pbm", page(int(state.range(0))));
    const std::string d = std::string("'").append(dir.string()).append("/");
    run("pnmtotiff " + d + "page.pbm' > " + d + "page.tif' 2>/dev/null");
    std::string c = command;
    for (size_t at; (at = c.find("DIR/")) != std::string::npos;)
        c.replace(at, 4, d);
    for (auto _ : state)
        run(c);
    fs::remove_all(dir);
}
void BM_PeerTiffcpG4(benchmark::State& state) { peerCommand(state, "tiffcp -c g4 DIR/page.tif' DIR/g4.tif'"); }
void BM_PeerPbmtojbg(benchmark::State& state) { peerCommand(state, "pbmtojbg DIR/page.pbm' DIR/page.jbg'"); }

} // namespace

BENCHMARK(BM_Jbig2Generic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jbig2Symbol)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerTiffcpG4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPbmtojbg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
