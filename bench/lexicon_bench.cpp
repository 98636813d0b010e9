// Compiling Debian's American English word list (wamerican) into a lexicon: time and file size,
// against gzip -9 of the same list as the yardstick of size (and time), measured in one run;
// then loading the lexicon and looking every word up.
#include "lexicon.h"
#include "wordlist.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

const char* const LIST = "/usr/share/dict/american-english";

struct Files {
    fs::path dir, source, info, lexicon, gzipped;
    std::vector<std::string> words;
    Files()
    {
        dir = fs::temp_directory_path() / ("qune-lexicon-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        source = dir / "source.txt";
        info = dir / "info.txt";
        lexicon = dir / "eng.zlex";
        gzipped = dir / "list.gz";
        std::string error;
        resgen::readWordList(LIST, words, error);
        std::ofstream s(source);
        s << "$ capitalize\n$ special_char\n";
        for (const auto& w : words)
            s << w << "\n";
        std::ofstream(info) << "English *1*\n";
    }
    ~Files() { fs::remove_all(dir); }
};

Files& files()
{
    static Files f;
    return f;
}

uint64_t gzipSize()
{
    const std::string command = "gzip -9 -c " + std::string(LIST) + " > " + files().gzipped.string();
    return std::system(command.c_str()) == 0 ? fs::file_size(files().gzipped) : 0;
}

void BM_CompileWamerican(benchmark::State& state)
{
    Files& f = files();
    for (auto _ : state)
        if (!lex_build(f.source.c_str(), f.lexicon.c_str(), f.info.c_str(), 1, 0, nullptr, nullptr))
            state.SkipWithError(lex_getLastError());
    const double bytes = double(fs::file_size(f.lexicon));
    const double gz = double(gzipSize());
    state.counters["words"] = double(f.words.size());
    state.counters["lexicon_bytes"] = bytes;
    state.counters["gzip9_bytes"] = gz;
    state.counters["size_vs_gzip9"] = gz ? bytes / gz : 0;
    state.counters["list_bytes"] = double(fs::file_size(LIST));
}
BENCHMARK(BM_CompileWamerican)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_GzipWamerican(benchmark::State& state)
{
    uint64_t size = 0;
    for (auto _ : state)
        size = gzipSize();
    state.counters["gzip9_bytes"] = double(size);
}
BENCHMARK(BM_GzipWamerican)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_LoadWamerican(benchmark::State& state)
{
    Files& f = files();
    if (!fs::exists(f.lexicon))
        lex_build(f.source.c_str(), f.lexicon.c_str(), f.info.c_str(), 1, 0, nullptr, nullptr);
    for (auto _ : state) {
        lex_handle h = nullptr;
        if (!lex_load(f.lexicon.c_str(), 0, &h))
            state.SkipWithError(lex_getLastError());
        lex_close(h);
    }
}
BENCHMARK(BM_LoadWamerican)->Unit(benchmark::kMillisecond);

void BM_FindEveryWord(benchmark::State& state)
{
    Files& f = files();
    if (!fs::exists(f.lexicon))
        lex_build(f.source.c_str(), f.lexicon.c_str(), f.info.c_str(), 1, 0, nullptr, nullptr);
    lex_handle h = nullptr;
    lex_load(f.lexicon.c_str(), 0, &h);
    int64_t found = 0;
    for (auto _ : state)
        for (const auto& w : f.words)
            found += lex_find(h, w.c_str(), nullptr, nullptr);
    lex_close(h);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.words.size()));
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_FindEveryWord)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
