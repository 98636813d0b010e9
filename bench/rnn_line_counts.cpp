// The recurrent recognizer's line preparation and lexicon beam on a fixed set of lines, the same
// work every run, to be counted in instructions under callgrind (repeatable whatever the load,
// unlike seconds on a shared machine):
//   valgrind --tool=callgrind --toggle-collect='LineNormalizer::normalize_line*'
//            --toggle-collect='ocr::ViterbiGraph::populate_slices*' rnn_line_counts [FOLDER] [LINES]
// (one command line).
// FOLDER holds line pictures (.png, searched recursively; by default the real scanned lines of
// ocr-lines-real), LINES how many of them are read, spread evenly over the sorted names (40 by
// default). Each line is read through the committed model with the beam over the English lexicon.
// It prints a digest of every normalized picture and of the texts read, so that two builds can
// be shown to do the same work.
#include "line_normalizer.h"
#include "line_recognizer.h"
#include "model_files.h"

#include "image/image_file.h"
#include "rnn_bench_lines.h"
#include "result/ocr_result.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr uint64_t kFnvOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr int kDefaultLines = 40;

void digest(uint64_t& h, const void* data, size_t n)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * kFnvPrime;
}

std::vector<boost::filesystem::path> pictures(const boost::filesystem::path& root, int wanted)
{
    std::vector<boost::filesystem::path> all;
    for (boost::filesystem::recursive_directory_iterator it(root), end; it != end; ++it)
        if (it->path().extension() == ".png")
            all.push_back(it->path());
    std::sort(all.begin(), all.end());
    std::vector<boost::filesystem::path> out;
    const size_t step = all.size() / size_t(std::max(1, wanted)) + 1;
    for (size_t i = 0; i < all.size() && int(out.size()) < wanted; i += step)
        out.push_back(all[i]);
    return out;
}

using Line = bench::BenchLine;

Line read_line(const boost::filesystem::path& file) { return bench::read_bench_line(file); }

} // namespace

int main(int argc, char** argv)
{
    const boost::filesystem::path root = argc > 1 ? argv[1] : SOLVIK_SHARED_DATA_DIR "/ocr-lines-real/data";
    const int wanted = argc > 2 ? std::atoi(argv[2]) : kDefaultLines;
    const boost::filesystem::path model = QUNE_RESOURCE_DIR "/rnn/lgc.rnn";
    const boost::filesystem::path lexicon = QUNE_RESOURCE_DIR "/lexicons/eng.zlex";
    if (!boost::filesystem::exists(root) || !boost::filesystem::exists(model) || !boost::filesystem::exists(lexicon)) {
        std::fprintf(stderr, "rnn_line_counts: needs %s, %s and %s\n", root.c_str(), model.c_str(), lexicon.c_str());
        return 1;
    }
    auto engine
        = boost::dynamic_pointer_cast<ocr::RnnLineRecognizer>(ocr::load_working_engine(model, { model.parent_path() }));
    if (!engine) {
        std::fprintf(stderr, "rnn_line_counts: %s is not a line recognizer\n", model.c_str());
        return 1;
    }
    engine->nb_threads = 1;
    engine->init(std::vector<boost::filesystem::path> { model.parent_path() });
    engine->set_lexicon_file(common::Language(1), lexicon);
    ocr::OCREngine::LanguageList english { common::Language(1) };
    engine->set_languages(english);

    uint64_t pictures_digest = kFnvOffset, texts_digest = kFnvOffset;
    int lines = 0;
    for (const auto& file : pictures(root, wanted)) {
        const Line l = read_line(file);
        LineNormalizer normalizer(32, 10000);
        if (const auto normalized = normalizer.normalize_line(l.binary, &l.grey))
            for (int y = 0; y < normalized->height(); ++y)
                digest(pictures_digest, normalized->get_nth_line(y), size_t(normalized->width()));
        const auto result = engine->read_one_line(l.binary, &l.grey);
        const std::wstring text = result ? result->get_value(result->get_first_page()) : std::wstring();
        digest(texts_digest, text.data(), text.size() * sizeof(wchar_t));
        ++lines;
    }
    std::printf("%d lines, pictures %016llx, texts %016llx\n", lines, (unsigned long long)pictures_digest,
        (unsigned long long)texts_digest);
    return 0;
}
