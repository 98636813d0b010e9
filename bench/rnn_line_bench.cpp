// The recurrent recognizer on two sets of lines, against Tesseract 5's LSTM reading the same
// lines (--psm 7, --oem 1, eng, in process through its C++ interface) in the same run, one core:
// set 0 the real scanned lines of ocr-lines-real, set 1 held-back rendered lines (a make_lines.py
// test folder named by $QUNE_BENCH_RENDERED_LINES; the set is skipped without it). Prints ms per
// line of each phase (normalize, features, forward, decode: the engine's own phase timers of
// read_one_line, best path and lexicon beam) and their ratio to Tesseract.
// The model: $QUNE_RNN_MODEL, else the committed latin or lgc model of the build resources, else
// a bidirectional Lstm line net of the shipped size with filler weights.
// Also: the stages alone (normalize, features, forward, best path, lexicon beam on activations
// of the line's length), lines per second of page reads at nb_threads 1, 2 and 4 (the real lines
// stacked into pages), model load time and the memory one clone adds.
// Run it on one core with Tesseract's OpenMP held to one thread, as the recognizer reads a line:
//   OMP_THREAD_LIMIT=1 taskset -c N rnn_line_bench
#include "peer_ratio.h"
#include "rnn_bench_lines.h"
#include "scratch_folder.h"

#include "line_recognizer.h"
#include "model_files.h"
#include "segmented_text.h"
#include "text_segmentor.h"

#include "decoding.h"
#include "engines.h"
#include "line_normalizer.h"
#include "viterbi.h"

#include "image/boxed_image.h"
#include "image/image_file.h"

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

struct Line {
    common::BasicImage grey;
    common::BasicImage binary;
};

std::vector<Line> read_lines(int set)
{
    std::vector<Line> out;
    std::vector<boost::filesystem::path> files;
    if (set == 0) {
        const boost::filesystem::path root = SOLVIK_SHARED_DATA_DIR "/ocr-lines-real/data";
        if (boost::filesystem::exists(root))
            for (boost::filesystem::recursive_directory_iterator it(root), end; it != end; ++it)
                if (it->path().extension() == ".png" && it->path().parent_path().filename() == "GT-pairs")
                    files.push_back(it->path());
    } else if (const char* dir = std::getenv("QUNE_BENCH_RENDERED_LINES"); dir && *dir) {
        for (boost::filesystem::directory_iterator it(dir), end; it != end; ++it)
            if (it->path().extension() == ".png")
                files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i < files.size(); i += files.size() / 40 + 1) {
        bench::BenchLine read = bench::read_bench_line(files[i]);
        out.push_back({std::move(read.grey), std::move(read.binary)});
    }
    return out;
}

// Set 0: real scanned lines; set 1: held-back rendered lines.
const std::vector<Line>& lines(int set = 0)
{
    static const std::vector<Line> all[2] = { read_lines(0), read_lines(1) };
    return all[set];
}

const char* set_name(int set) { return set == 0 ? "real scanned" : "held-back rendered"; }

// Skips a run whose set has no line.
bool has_lines(benchmark::State& state, int set)
{
    if (!lines(set).empty())
        return true;
    state.SkipWithError("no lines in this set");
    return false;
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
    const int set = int(state.range(0));
    if (!has_lines(state, set))
        return;
    for (auto _ : state)
        for (const auto& l : lines(set)) {
            LineNormalizer n(32, 10000);
            benchmark::DoNotOptimize(n.normalize_line(l.binary, &l.grey));
        }
    state.counters["lines"] = double(lines(set).size());
}

void BM_Features(benchmark::State& state)
{
    const int set = int(state.range(0));
    if (!has_lines(state, set))
        return;
    std::vector<boost::shared_ptr<common::BasicImage>> normalized;
    for (const auto& l : lines(set)) {
        LineNormalizer n(32, 10000);
        normalized.push_back(n.normalize_line(l.binary, &l.grey));
    }
    const SimpleFeatureExtractor3 extractor(32);
    for (auto _ : state)
        for (const auto& img : normalized) {
            if (!img)
                continue;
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
    const ScratchFolder scratch("rnnbench");
    const boost::filesystem::path dir(scratch.path().string());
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
}

void BM_Tesseract(benchmark::State& state)
{
    const int set = int(state.range(0));
    if (!has_lines(state, set))
        return;
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        state.SkipWithError("Tesseract has no eng data");
        return;
    }
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    for (auto _ : state)
        for (const auto& l : lines(set)) {
            api.SetImage(l.grey.image(), l.grey.width(), l.grey.height(), 1, l.grey.byte_width());
            api.SetSourceResolution(300);
            char* text = api.GetUTF8Text();
            benchmark::DoNotOptimize(text);
            delete[] text;
        }
}

// ---- the whole recognizer ---------------------------------------------------------------------

const char* kBenchNet = R"(name: "bench"
layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 1 dim: 1 dim: 32 dim: 8 } } }
layer { name: "flat" type: "Reshape" bottom: "x" top: "f" reshape_param { shape { dim: 1 dim: 32 dim: -1 } } }
layer { name: "tr" type: "Transpose" bottom: "f" top: "t" transpose_param { dim: 2 dim: 0 dim: 1 } }
layer { name: "fw" type: "Lstm" bottom: "t" top: "hf" lstm_param { num_output: 100
  weight_filler { type: "uniform" min: -0.1 max: 0.1 } bias_filler { type: "constant" } } }
layer { name: "bw" type: "Lstm" bottom: "t" top: "hb" lstm_param { num_output: 100 direction: -1
  weight_filler { type: "uniform" min: -0.1 max: 0.1 } bias_filler { type: "constant" } } }
layer { name: "cat" type: "Concat" bottom: "hf" bottom: "hb" top: "h" concat_param { axis: 1 } }
layer { name: "ip" type: "InnerProduct" bottom: "h" top: "s" inner_product_param { num_output: LABELS
  weight_filler { type: "uniform" min: -0.1 max: 0.1 } } }
layer { name: "sm" type: "Softmax" bottom: "s" top: "p" softmax_param { axis: 1 } }
)";

struct Model {
    boost::filesystem::path folder, document;
    std::string kind;
};

const Model& model()
{
    static const Model m = [] {
        if (const char* env = std::getenv("QUNE_RNN_MODEL"); env && *env)
            return Model{boost::filesystem::path(env).parent_path(), env, std::string("model ") + env};
        for (const char* name : { "latin", "lgc" }) {
            const boost::filesystem::path shipped = QUNE_RESOURCE_DIR "/rnn/" + std::string(name) + ".rnn";
            if (boost::filesystem::exists(shipped))
                return Model{shipped.parent_path(), shipped, std::string("committed ") + name + " model"};
        }
        static const ScratchFolder scratch("rnnbench-model");
        const boost::filesystem::path dir(scratch.path().string());
        std::string net = kBenchNet;
        net.replace(net.find("LABELS"), 6, std::to_string(alphabet().size() + 1));
        std::ofstream(dir / "bench_net.prototxt") << net;
        ocr::DUVIZAZivezo settings;
        settings.extractor.reset(new SimpleFeatureExtractor3(32));
        settings.defaultWalphabet = alphabet();
        settings.net_file_name = "bench_net.prototxt";
        settings.network_offset = 0;
        settings.network_stride = 1;
        ocr::save_rnn(settings, dir / "bench.xml");
        return Model{dir, dir / "bench.xml", "2 x 100 Lstm stand-in, filler weights"};
    }();
    return m;
}

boost::shared_ptr<ocr::RnnLineRecognizer> make_engine(int threads)
{
    auto engine = boost::dynamic_pointer_cast<ocr::RnnLineRecognizer>(
        ocr::load_working_engine(model().document, {model().folder}));
    if (!engine)
        throw std::runtime_error("the model is not a line recognizer");
    engine->nb_threads = threads;
    engine->init(std::vector<boost::filesystem::path>{model().folder});
    return engine;
}

void BM_ModelLoad(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(make_engine(1).get());
}

// The forward pass alone, on the features of every line.
void BM_Forward(benchmark::State& state)
{
    const int set = int(state.range(0));
    if (!has_lines(state, set))
        return;
    const auto engine = make_engine(1);
    const int F = engine->extractor->nb_features();
    std::vector<std::vector<double>> features;
    for (const auto& l : lines(set)) {
        LineNormalizer n(32, 10000);
        const auto img = n.normalize_line(l.binary, &l.grey);
        std::vector<double> f;
        if (img)
            engine->extractor->extract(*img, f, nullptr);
        if (!f.empty())
            features.push_back(std::move(f));
    }
    const auto net = engine->get_net();
    for (auto _ : state)
        for (const auto& f : features) {
            const int T = int(f.size() / size_t(F));
            caffe::Blob<float> input(std::vector<int>{1, 1, F, T});
            float* in = input.mutable_cpu_data();
            for (int t = 0; t < T; ++t)
                for (int k = 0; k < F; ++k)
                    in[int64_t(k) * T + t] = float(f[size_t(t) * size_t(F) + size_t(k)]);
            net->Reshape({&input});
            std::copy_n(input.cpu_data(), input.count(), net->input_blobs()[0]->mutable_cpu_data());
            benchmark::DoNotOptimize(net->Forward());
        }
    engine->release_net(net);
}

// The English lexicon of the build resources for the beam; empty when it is not built.
boost::filesystem::path english_lexicon()
{
    const boost::filesystem::path lexicon = QUNE_RESOURCE_DIR "/lexicons/eng.zlex";
    return boost::filesystem::exists(lexicon) ? lexicon : boost::filesystem::path();
}

// Every line through read_one_line (normalize, features, forward, decode and the result), the
// time of each phase taken from the engine's own timers in the reading metadata. Range 1 picks
// the decoder: 0 the best path, 1 the beam through the English lexicon.
void BM_WholeLine(benchmark::State& state)
{
    const int set = int(state.range(0));
    if (!has_lines(state, set))
        return;
    const auto engine = make_engine(1);
    if (state.range(1) == 1) {
        if (english_lexicon().empty()) {
            state.SkipWithError("no English lexicon in the build resources");
            return;
        }
        engine->set_lexicon_file(common::Language(1), english_lexicon());
        ocr::OCREngine::LanguageList english { common::Language(1) };
        engine->set_languages(english);
    }
    std::map<std::string, int64_t> us;
    int64_t reads = 0;
    for (auto _ : state)
        for (const auto& l : lines(set)) {
            ocr::MetaData metadata;
            benchmark::DoNotOptimize(engine->read_one_line(l.binary, &l.grey, metadata).get());
            for (const auto& t : metadata.time_results().back())
                us[t.name] += t.duration.total_microseconds();
            ++reads;
        }
    for (const char* phase : { "normalize", "features", "forward", "decode" })
        state.counters[std::string(phase) + "_ms"] = double(us[phase]) / 1000.0 / double(std::max<int64_t>(1, reads));
}

// The real lines stacked into one page, with the boxes a segmentor would give.
class StackSegmentor : public ocr_rnn::TextSegmentor {
public:
    explicit StackSegmentor(std::vector<ocr::Box> boxes) : boxes_(std::move(boxes)) {}
    boost::shared_ptr<ocr_rnn::TextSegmentor> clone(bool) const override
    {
        return boost::make_shared<StackSegmentor>(boxes_);
    }
    void init(const boost::filesystem::path*, const boost::filesystem::path*, common::RessourcesManager&) override {}
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() const override
    {
        return boost::make_shared<common::RessourcesManager>();
    }
    ocr_rnn::SegmentedText* segment(const common::Image&, const common::Image& binary, const common::Language&,
                                    common::ProgressMonitor&, ocr::MetaData&) const override
    {
        text_ = std::make_shared<ocr_rnn::BasicSegmentedText>();
        for (const auto& box : boxes_) {
            ocr_rnn::BasicSegmentedLine line;
            line.bounding_box = line.statistical_box = box;
            common::BoxedImage view(const_cast<common::Image&>(binary), box);
            line.image = boost::make_shared<common::BasicImage>(static_cast<const common::Image&>(view));
            line.next_line = -1;
            if (!text_->lines.empty())
                text_->lines.back().next_line = int(text_->lines.size());
            text_->lines.push_back(line);
        }
        return text_.get();
    }
    std::string name() const override { return "StackSegmentor"; }
    void set_debug_log_directory(const boost::filesystem::path&) override {}
    void set_despeckle(int, int) override {}
    void set_lines_removal(bool, bool) override {}

private:
    std::vector<ocr::Box> boxes_;
    mutable std::shared_ptr<ocr_rnn::BasicSegmentedText> text_;
};

struct StackedPage {
    common::BasicImage grey, binary;
    std::vector<ocr::Box> boxes;
};

const StackedPage& stacked_page()
{
    static const StackedPage page = [] {
        StackedPage p;
        int width = 0, height = 0;
        for (const auto& l : lines()) {
            width = std::max(width, l.grey.width());
            height += l.grey.height() + 10;
        }
        p.grey = common::BasicImage(common::ImageSize{width, height}, common::IMAGE_TYPE_GREY, 300, 300);
        p.binary = common::BasicImage(common::ImageSize{width, height}, common::IMAGE_TYPE_BINARY, 300, 300);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                p.grey.set_pixel(x, y, 255);
        int top = 0;
        for (const auto& l : lines()) {
            for (int y = 0; y < l.grey.height(); ++y)
                for (int x = 0; x < l.grey.width(); ++x) {
                    p.grey.set_pixel(x, top + y, l.grey.get_pixel(x, y));
                    p.binary.set_pixel(x, top + y, l.binary.get_pixel(x, y));
                }
            p.boxes.emplace_back(l.grey.width(), top + l.grey.height(), 0, top);
            top += l.grey.height() + 10;
        }
        return p;
    }();
    return page;
}

void BM_PageThreads(benchmark::State& state)
{
    const auto engine = make_engine(int(state.range(0)));
    engine->segmentor = boost::make_shared<StackSegmentor>(stacked_page().boxes);
    common::DummyProgressMonitor progress;
    for (auto _ : state) {
        ocr::MetaData metadata;
        benchmark::DoNotOptimize(engine->read(stacked_page().grey, stacked_page().binary, progress, metadata).get());
    }
    state.counters["lines_per_s"] =
        benchmark::Counter(double(lines().size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

long resident_kib()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_CloneMemory(benchmark::State& state)
{
    const auto engine = make_engine(1);
    // One line read warms the source's buffers, so that the clones' share is what remains.
    engine->read_one_line(lines().front().binary, &lines().front().grey);
    double per_clone = 0;
    for (auto _ : state) {
        std::vector<boost::shared_ptr<ocr::OCREngine>> clones;
        const long before = resident_kib();
        for (int i = 0; i < 8; ++i) {
            clones.push_back(engine->clone(true));
            clones.back()->read_one_line(lines().front().binary, &lines().front().grey);
        }
        per_clone = double(resident_kib() - before) / 8.0;
    }
    state.counters["KiB_per_clone"] = per_clone;
}

BENCHMARK(BM_Normalize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Features)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexiconBeam)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Forward)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeLine)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageThreads)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloneMemory)->Iterations(1);
BENCHMARK(BM_Tesseract)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

class StageReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (!r.error_occurred) {
                const std::string name
                    = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
                cpu_[name] = r.GetAdjustedCPUTime();
                for (const auto& [counter, value] : r.counters)
                    counters_[name][counter] = value.value;
            }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nmodel: %s\n", model().kind.c_str());
        for (int set : { 0, 1 }) {
            const double n = double(std::max<size_t>(1, lines(set).size()));
            const std::string arg = "/" + std::to_string(set);
            const std::string tess = "BM_Tesseract" + arg;
            if (lines(set).empty() || !cpu_.count(tess))
                continue;
            const double peer = cpu_[tess] / n;
            std::printf("\n%zu %s lines, ms per line (CPU), ratio to Tesseract LSTM --psm 7 (%.3f ms):\n",
                lines(set).size(), set_name(set), peer);
            for (const char* s : { "BM_Normalize", "BM_Features", "BM_Forward" })
                if (cpu_.count(s + arg))
                    std::printf("  %-22s %8.3f ms  ratio %.3f\n", s, cpu_[s + arg] / n, cpu_[s + arg] / n / peer);
            for (const char* decoder : { "0", "1" }) {
                const std::string whole = "BM_WholeLine" + arg + "/" + decoder;
                if (!cpu_.count(whole))
                    continue;
                std::printf("  read_one_line, %s:\n", decoder[0] == '0' ? "best path" : "lexicon beam (eng)");
                for (const char* phase : { "normalize", "features", "forward", "decode" }) {
                    const double ms = counters_[whole][std::string(phase) + "_ms"];
                    std::printf("    %-20s %8.3f ms  ratio %.3f\n", phase, ms, ms / peer);
                }
                std::printf("    %-20s %8.3f ms  ratio %.3f\n", "whole line", cpu_[whole] / n, cpu_[whole] / n / peer);
            }
        }
        for (const char* s : { "BM_BestPath", "BM_LexiconBeam" })
            if (cpu_.count(s))
                std::printf("  %-22s %8.3f ms per real line (made-up activations)\n", s,
                    cpu_[s] / double(std::max<size_t>(1, lines(0).size())));
    }

private:
    std::map<std::string, double> cpu_;
    std::map<std::string, std::map<std::string, double>> counters_;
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
