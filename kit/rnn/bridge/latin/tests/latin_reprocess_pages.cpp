// Measures what Latin re-processing changes on the lines it re-reads, over page pictures beside
// their truth (NAME.png and NAME.txt, one truth line a line): each page's lines are found as
// qune-ocr finds them, read by the recurrent line model, then re-processed with the renormalized
// classic engine over a classic environment; every line is matched to the truth line closest to
// both of its readings, and the character error rates before and after are printed, for the
// lines whose text changed and for all lines.
//
// usage: latin_reprocess_pages RESOURCES_DIR PICTURE...
#include "engines.h"
#include "latin_reprocessing.h"
#include "line_finder.h"
#include "line_recognizer.h"
#include "vek_resources.h"

#include "base/Utf8.h"
#include "binarize.h"
#include "image/boxed_image.h"
#include "image/image_file.h"
#include "text/EditDistance.h"
#include "text/ProgressMonitor.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include <cstdio>
#include <fstream>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace
{

std::wstring text_of(const ocr::OCRResult& r)
{
    std::wstring text;
    for (auto z = r.get_first_text_zone(r.get_first_page()); !z.is_null(); z = r.get_next_text_zone(z))
        for (auto l = r.get_first_line(z); !l.is_null(); l = r.get_next_line(l))
            for (auto w = r.get_first_word(l); !w.is_null(); w = r.get_next_word(w)) {
                if (!text.empty())
                    text += L' ';
                for (auto b = r.get_first_blob(w); !b.is_null(); b = r.get_next_blob(b))
                    text += r.get_value(b);
            }
    return text;
}


std::vector<std::wstring> truth_lines(const fs::path& file)
{
    std::ifstream in(file.string(), std::ios::binary);
    std::vector<std::wstring> lines;
    for (std::string line; std::getline(in, line);) {
        std::wstring wide;
        common::decode_utf8(line, wide);
        if (!wide.empty())
            lines.push_back(wide);
    }
    return lines;
}

common::BasicImage binary_of(const common::BasicImage& grey)
{
    const int w = grey.width(), h = grey.height();
    uint32_t histogram[256] = {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ++histogram[grey.get_pixel(x, y) & 255];
    bool separable = false;
    const uint8_t level = bi_otsu_level(histogram, &separable);
    common::BasicImage page(common::ImageSize { w, h }, common::IMAGE_TYPE_BINARY, grey.x_resolution(),
        grey.y_resolution());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            page.set_pixel(x, y, separable && (grey.get_pixel(x, y) & 255) <= level ? 1 : 0);
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: latin_reprocess_pages RESOURCES_DIR PICTURE...\n");
        return 2;
    }
    const fs::path resources = argv[1];
    const std::vector<fs::path> classic_dirs { resources, resources / "lexicons" };
    ocr::OCREngineFromVEK adapter;
    adapter.load_english_decision = true;
    boost::shared_ptr<common::RessourcesManager> classic_manager;
    adapter.init(classic_dirs.data(), classic_dirs.data() + classic_dirs.size(), classic_manager);
    const auto latin = boost::make_shared<ocr::RenormalizedOCREngineFromVEK>(
        adapter.get_environment(), adapter.get_latin_resources()->functions);

    const std::vector<fs::path> rnn_dirs { resources / "rnn" };
    const boost::shared_ptr<ocr::OCREngine> rnn = ocr::load_working_engine("lgc.rnn", rnn_dirs);
    rnn->init(rnn_dirs);

    size_t lines = 0, changed = 0, truth_chars = 0, before_edits = 0, after_edits = 0;
    size_t changed_chars = 0, changed_before = 0, changed_after = 0, better = 0, worse = 0;
    int counter = 0;
    std::printf("| page | lines | changed | CER before (changed) | CER after (changed) | CER before (all) | CER after (all) |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (int i = 2; i < argc; ++i) {
        const fs::path picture = argv[i];
        common::BasicImage image = common::read_image(picture);
        if (image.type() != common::IMAGE_TYPE_GREY) {
            std::fprintf(stderr, "%s: not a grey picture, skipped\n", argv[i]);
            continue;
        }
        const std::vector<std::wstring> truth = truth_lines(fs::path(picture).replace_extension(".txt"));
        const common::BasicImage binary = binary_of(image);
        ocr_rnn::BasicSegmentedText horizontal, vertical;
        std::shared_mutex mutex;
        ocr_rnn::LineFinderSettings settings;
        settings.nb_threads = 1;
        ocr_rnn::LineFinder(settings, mutex).segment(binary, binary, horizontal, vertical);
        size_t p_lines = 0, p_changed = 0, p_chars = 0, p_before = 0, p_after = 0, pc_chars = 0, pc_before = 0,
               pc_after = 0;
        for (const auto& line : horizontal.lines) {
            const auto& b = line.bounding_box;
            const ocr::Box box(std::min<double>(binary.width(), b.max_corner.x),
                std::min<double>(binary.height(), b.max_corner.y), std::max(0.0, b.min_corner.x),
                std::max(0.0, b.min_corner.y));
            if (!(box.right() > box.left() && box.bottom() > box.top()))
                continue;
            common::BoxedImage bw_view(const_cast<common::BasicImage&>(binary), box);
            common::BoxedImage grey_view(image, box);
            const common::BasicImage bw_line(bw_view), grey_line(grey_view);
            boost::shared_ptr<ocr::OCRResult> read;
            try {
                read = rnn->read_one_line(bw_line, &grey_line);
            } catch (...) {
                continue;
            }
            const auto first = boost::dynamic_pointer_cast<ocr::BasicOCRResult>(read);
            if (!first)
                continue;
            const std::wstring before = text_of(*first);
            const auto second = boost::make_shared<ocr::BasicOCRResult>(*first);
            try {
                ocr::ReprocessLatinFromBasicOcrResult::reprocess_latin_zones(
                    second, latin, &grey_line, false, {}, false, counter);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: re-processing failed: %s\n", argv[i], e.what());
            }
            const std::wstring after = text_of(*second);
            if (truth.empty())
                continue;
            size_t best = 0, best_cost = SIZE_MAX;
            for (size_t k = 0; k < truth.size(); ++k) {
                const size_t cost = common::edit_distance(before, truth[k]) + common::edit_distance(after, truth[k]);
                if (cost < best_cost)
                    best_cost = cost, best = k;
            }
            const size_t db = common::edit_distance(before, truth[best]), da = common::edit_distance(after, truth[best]);
            ++p_lines;
            p_chars += truth[best].size(), p_before += db, p_after += da;
            if (before != after) {
                ++p_changed;
                pc_chars += truth[best].size(), pc_before += db, pc_after += da;
                better += da < db, worse += da > db;
                if (std::getenv("LATIN_PAGES_VERBOSE"))
                    std::fprintf(stderr, "truth:  %ls\nbefore: %ls\nafter:  %ls\n\n", truth[best].c_str(),
                        before.c_str(), after.c_str());
            }
        }
        lines += p_lines, changed += p_changed, truth_chars += p_chars, before_edits += p_before,
            after_edits += p_after;
        changed_chars += pc_chars, changed_before += pc_before, changed_after += pc_after;
        const auto ratio = [](size_t a, size_t b) { return b ? double(a) / double(b) : 0.0; };
        std::printf("| %s | %zu | %zu | %.4f | %.4f | %.4f | %.4f |\n", picture.filename().string().c_str(), p_lines,
            p_changed, ratio(pc_before, pc_chars), ratio(pc_after, pc_chars), ratio(p_before, p_chars),
            ratio(p_after, p_chars));
        std::fflush(stdout);
    }
    const auto ratio = [](size_t a, size_t b) { return b ? double(a) / double(b) : 0.0; };
    std::printf("\nlines %zu, changed %zu (better %zu, worse %zu); changed lines: CER %.4f before, %.4f after; "
                "all lines: CER %.4f before, %.4f after\n",
        lines, changed, better, worse, ratio(changed_before, changed_chars), ratio(changed_after, changed_chars),
        ratio(before_edits, truth_chars), ratio(after_edits, truth_chars));
    return 0;
}
