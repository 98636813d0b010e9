// The classic-engine segmentor over untrusted input: a settings document (an engine document
// holding the segmentor, XML) followed by a page picture. Layout: 2 bytes little-endian document
// length, the document, then the picture: width and height (2 bytes each, at most 384), a kind
// byte (even: grey, odd: colour) and the pixels, repeated to fill the page. Pages stay small: the
// engine's zoning of a patterned 1024-pixel page takes seconds in a sanitizer build, which would
// hide the findings of this layer. A refusal is a common::BasicException; anything else (a crash,
// another exception) is a finding.
#include "engines.h"
#include "model_files.h"
#include "vek_segmentor.h"

#include "base/basic_exception.h"
#include "lexicon.h"
#include "result/meta_data.h"
#include "text/ProgressMonitor.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{

struct Engine {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("fuzz-vek-" + std::to_string(::getpid()));
    ocr_rnn::VEKSegmentorRessourceManager manager;
    ocr_rnn::VekSegmentor segmentor;
    Engine()
    {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::filesystem::path(QUNE_RESOURCE_DIR) / "latin.ocr", folder / "latin.ocr",
            std::filesystem::copy_options::overwrite_existing);
        std::ofstream(folder / "words.txt") << "the\nof\n";
        std::ofstream(folder / "info.txt") << "Neutral *0*\n";
        if (lex_build((folder / "words.txt").c_str(), (folder / "nop.zlex").c_str(), (folder / "info.txt").c_str(), 1,
                0, nullptr, nullptr)
            != 1)
            std::abort();
        const std::vector<boost::filesystem::path> dirs { folder.string() };
        segmentor.init(dirs.data(), dirs.data() + 1, manager);
    }
    ~Engine() { std::filesystem::remove_all(folder); }
};

Engine& engine()
{
    static Engine e;
    return e;
}

void apply_settings(const uint8_t* data, size_t size, ocr_rnn::VekSegmentor& segmentor)
{
    try {
        auto read = ocr::parse_registered_rnn<ocr::OCREngine>("ocr_engine", data, size, true, "fuzz");
        auto* rnn = dynamic_cast<ocr::DUVIZAZivezo*>(read.get());
        auto* vek = rnn ? dynamic_cast<ocr_rnn::VekSegmentor*>(rnn->segmentor.get()) : nullptr;
        if (vek) {
            // Debug pictures go where a document says: never from fuzzed documents.
            segmentor.print_debug_infos = false;
            segmentor.set_debug_log_directory(vek->debug_directory);
        }
    } catch (const common::BasicException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Engine& e = engine();
    if (size < 2)
        return 0;
    const size_t doc = std::min(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
    apply_settings(data + 2, doc, e.segmentor);
    const uint8_t* p = data + 2 + doc;
    size_t left = size - 2 - doc;
    if (left < 6)
        return 0;
    const int width = std::min(384, int(p[0] | p[1] << 8)), height = std::min(384, int(p[2] | p[3] << 8));
    const bool colour = p[4] & 1;
    p += 5, left -= 5;
    if (width == 0 || height == 0)
        return 0;
    common::BasicImage grey(
        common::ImageSize { width, height }, colour ? common::IMAGE_TYPE_RGB : common::IMAGE_TYPE_GREY, 300, 300);
    common::BasicImage binary(common::ImageSize { width, height }, common::IMAGE_TYPE_BINARY, 300, 300);
    size_t at = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned v = p[at++ % left];
            grey.set_pixel(x, y, colour ? (v << 16) | (p[at % left] << 8) | v : v);
            binary.set_pixel(x, y, v < 128 ? 1 : 0);
        }
    common::DummyProgressMonitor progress;
    ocr::MetaData metadata;
    try {
        ocr_rnn::SegmentedText* text = e.segmentor.segment(grey, binary, common::Language(1), progress, metadata);
        // Every line's image matches its box.
        for (ocr_rnn::LineId l = text->get_first_line(); !l.is_null(); l = text->get_next_line(l)) {
            const auto& box = text->get_bounding_box(l);
            const auto image = text->get_binarized_image_with_line_removal(l);
            if (!image || image->width() != int(box.right() - box.left())
                || image->height() != int(box.bottom() - box.top()))
                std::abort();
        }
    } catch (const common::BasicException&) {
    }
    return 0;
}
