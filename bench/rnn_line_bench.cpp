// The recurrent recognizer's stages around the network (line normalization, feature
// extraction, best-path and lexicon-beam decoding of activations of the line's length) on
// real scanned lines, against Tesseract 5's LSTM reading the same lines (--psm 7, --oem 1,
// eng) in the same run, one core. Prints ms per line of each stage and the ratio to Tesseract.
// The network's forward pass is not part of this measure.
#include "peer_ratio.h"

#include "decoding.h"
#include "engines.h"
#include "line_normalizer.h"
#include "viterbi.h"

#include "image/image_file.h"

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

struct Line {
    common::BasicImage grey;
    common::BasicImage binary;
};

std::vector<Line>& lines()
{
    static std::vector<Line> all = [] {
        std::vector<Line> out;
        const boost::filesystem::path root = SOLVIK_SHARED_DATA_DIR "/ocr-lines-real/data";
        std::vector<boost::filesystem::path> files;
        if (boost::filesystem::exists(root))
            for (boost::filesystem::recursive_directory_iterator it(root), end; it != end; ++it)
                if (it->path().extension() == ".png" && it->path().parent_path().filename() == "GT-pairs")
                    files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (size_t i = 0; i < files.size(); i += files.size() / 40 + 1) {
            const common::BasicImage picture = common::read_image(files[i]);
            Line l;
            if (picture.type() == common::IMAGE_TYPE_RGB)
                l.grey.create_grey_level_from_rgb(picture);
            else if (picture.type() == common::IMAGE_TYPE_BINARY)
                l.grey.create_grey_level_from_binary(picture);
            else
                l.grey = common::BasicImage(static_cast<const common::Image&>(picture));
            l.binary = l.grey.copy();
            l.binary.from_grey_to_binary(128);
            out.push_back(std::move(l));
        }
        return out;
    }();
    return all;
}

// Latin label alphabet of a model and softmax-like activations with one strong label a frame.
const std::wstring& alphabet()
{
    static const std::wstring a = L"\uFFFD !\"'(),-.0123456789:;?ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    return a;
}

std::vector<float> activations_for(int frames, unsigned seed)
{
    const int L = int(alphabet().size()) + 1;
    std::mt19937 gen(seed);
    std::vector<float> m(size_t(frames) * size_t(L), 0.0005f);
    for (int t = 0; t < frames; ++t) {
        const int strong = t % 3 == 0 ? int(gen() % unsigned(L - 1)) : L - 1;
        m[size_t(t) * size_t(L) + size_t(strong)] = 0.8f;
        m[size_t(t) * size_t(L) + size_t(gen() % unsigned(L))] += 0.15f;
    }
    return m;
}

void BM_Normalize(benchmark::State& state)
{
    for (auto _ : state)
        for (const auto& l : lines()) {
            LineNormalizer n(32, 10000);
            benchmark::DoNotOptimize(n.normalize_line(l.binary, &l.grey));
        }
    state.counters["lines"] = double(lines().size());
}

void BM_Features(benchmark::State& state)
{
    std::vector<boost::shared_ptr<common::BasicImage>> normalized;
    for (const auto& l : lines()) {
        LineNormalizer n(32, 10000);
        normalized.push_back(n.normalize_line(l.binary, &l.grey));
    }
    const SimpleFeatureExtractor3 extractor(32);
    for (auto _ : state)
        for (const auto& img : normalized) {
            std::vector<double> f;
            extractor.extract(*img, f, nullptr);
            benchmark::DoNotOptimize(f.data());
        }
}

std::vector<std::vector<float>>& line_activations()
{
    static std::vector<std::vector<float>> all = [] {
        std::vector<std::vector<float>> out;
        unsigned seed = 1;
        for (const auto& l : lines()) {
            LineNormalizer n(32, 10000);
            const auto img = n.normalize_line(l.binary, &l.grey);
            // Two normalized columns a frame, as the default network stride.
            out.push_back(activations_for(std::max(1, img->width() / 2), seed++));
        }
        return out;
    }();
    return all;
}

void BM_BestPath(benchmark::State& state)
{
    const int L = int(alphabet().size()) + 1;
    for (auto _ : state)
        for (const auto& m : line_activations()) {
            std::vector<ocr::LabelAndDico> path;
            ocr::create_best_path_from_activations_no_decision(
                ocr::ActivationMatrix::from_count(m.data(), int64_t(m.size()), L), path, -1);
            benchmark::DoNotOptimize(ocr::collapse_label_path(path, alphabet()));
        }
}

void BM_LexiconBeam(benchmark::State& state)
{
    const auto dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("rnnbench-%%%%%%");
    boost::filesystem::create_directories(dir);
    {
        boost::filesystem::ofstream out(dir / "words.txt");
        for (const char* w : {"the", "and", "of", "to", "in", "that", "is", "was", "he", "for", "it", "with", "as",
                              "his", "on", "be", "at", "by", "which", "this", "from", "der", "die", "und", "est"})
            out << w << "\n";
    }
    lex_handle lexicon = nullptr;
    if (lex_buildAndLoad(&lexicon, (dir / "words.txt").string().c_str(), 0, nullptr, nullptr) != 1) {
        state.SkipWithError("lexicon not built");
        return;
    }
    const int L = int(alphabet().size()) + 1;
    for (auto _ : state)
        for (const auto& m : line_activations()) {
            ocr::ViterbiGraph graph(ocr::ActivationMatrix::from_count(m.data(), int64_t(m.size()), L), 30, alphabet(),
                                    {lexicon});
            graph.populate_slices();
            benchmark::DoNotOptimize(graph.get_best_label_seq());
        }
    lex_close(lexicon);
    boost::filesystem::remove_all(dir);
}

void BM_Tesseract(benchmark::State& state)
{
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        state.SkipWithError("Tesseract has no eng data");
        return;
    }
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    for (auto _ : state)
        for (const auto& l : lines()) {
            api.SetImage(l.grey.image(), l.grey.width(), l.grey.height(), 1, l.grey.byte_width());
            api.SetSourceResolution(300);
            char* text = api.GetUTF8Text();
            benchmark::DoNotOptimize(text);
            delete[] text;
        }
}

BENCHMARK(BM_Normalize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Features)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexiconBeam)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tesseract)->Unit(benchmark::kMillisecond)->Iterations(2);

class StageReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (!r.error_occurred)
                cpu_[r.run_name.function_name] = r.GetAdjustedCPUTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double n = double(std::max<size_t>(1, lines().size()));
        const double peer = cpu_.count("BM_Tesseract") ? cpu_["BM_Tesseract"] / n : 0;
        std::printf("\n%zu real scanned lines, ms per line (CPU), ratio to Tesseract LSTM --psm 7:\n", lines().size());
        for (const char* s : {"BM_Normalize", "BM_Features", "BM_BestPath", "BM_LexiconBeam", "BM_Tesseract"})
            if (cpu_.count(s))
                std::printf("  %-16s %8.3f ms  ratio %.3f\n", s, cpu_[s] / n, peer > 0 ? cpu_[s] / n / peer : 0.0);
    }

private:
    std::map<std::string, double> cpu_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (lines().empty()) {
        std::fprintf(stderr, "no real lines found\n");
        return 1;
    }
    StageReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
