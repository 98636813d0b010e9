// Measures what the classic engine adapter keeps of the classic engine's reading, over a folder of
// page pictures (the Pango page set): each page is read as qune-ocr reads it (grey rows, page
// analysis, recognition, line texts from the engine), then (1) the same engine result is walked
// through the result view and copied as the adapter copies it, and (2) every line the engine found
// is cut out and read by the adapter alone. Prints one row a page and the totals.
//
// usage: vek_adapter_pages RESOURCES_DIR PICTURE...
#include "engines.h"
#include "vek_resources.h"
#include "vek_result.h"

#include "image/boxed_image.h"
#include "image/image_file.h"
#include "quneocr.h"
#include "result/meta_data.h"
#include "text/ProgressMonitor.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{

std::vector<std::wstring> words_of(const std::wstring& text)
{
    std::wistringstream in(text);
    std::vector<std::wstring> out;
    for (std::wstring w; in >> w;)
        out.push_back(w);
    return out;
}

std::wstring line_text(const ocr::OCRResult& r, common::ID<ocr::Line> l)
{
    std::wstring text;
    for (auto w = r.get_first_word(l); !w.is_null(); w = r.get_next_word(w)) {
        if (!text.empty())
            text += L' ';
        for (auto b = r.get_first_blob(w); !b.is_null(); b = r.get_next_blob(b))
            text += r.get_value(b);
    }
    return text;
}

struct Rows {
    const common::Image* image;
    int row = 0;
    static int read(void* context, int next, unsigned char* out)
    {
        auto* r = static_cast<Rows*>(context);
        r->row = next ? r->row + 1 : 0;
        if (r->row >= r->image->height())
            return -1;
        std::memcpy(out, r->image->get_nth_line(r->row), size_t(r->image->width()));
        return 0;
    }
};

// Word-level agreement: matched words (longest common subsequence) over the reference's words.
size_t common_words(const std::vector<std::wstring>& a, const std::vector<std::wstring>& b)
{
    std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
            t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    return t[a.size()][b.size()];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: vek_adapter_pages RESOURCES_DIR PICTURE...\n");
        return 2;
    }
    const std::vector<boost::filesystem::path> dirs { argv[1], std::string(argv[1]) + "/lexicons" };
    ocr::OCREngineFromVEK adapter;
    adapter.load_english_decision = true;
    boost::shared_ptr<common::RessourcesManager> manager;
    adapter.init(dirs.data(), dirs.data() + dirs.size(), manager);
    const common::VEKRessources& r = *adapter.get_latin_resources();
    common::DummyProgressMonitor progress;
    ocr::MetaData metadata;
    size_t pages = 0, same_pages = 0, ref_words = 0, view_words = 0, view_common = 0;
    size_t lines = 0, same_lines = 0, line_ref_words = 0, line_common = 0;
    std::printf("| page | engine words | view identical | adapter lines identical | adapter word agreement |\n");
    std::printf("|---|---|---|---|---|\n");
    for (int i = 2; i < argc; ++i) {
        common::BasicImage picture = common::read_image(argv[i]);
        if (picture.type() != common::IMAGE_TYPE_GREY) {
            std::fprintf(stderr, "%s: not a grey picture, skipped\n", argv[i]);
            continue;
        }
        std::string error;
        stt_infos* env = vekD_create_vek(ocr::errfnct_for_vek, &error);
        vekD_set_env_ocr(env, static_cast<stt_ocrenv*>(r.ocr_resource));
        vekD_set_env_lex(env, static_cast<stt_zelklex*>(common::VEKRessources::zelklex()), r.first_lexicon);
        vek_set_best_accuracy(env, 1);
        vek_set_resolution(env, uint64_t(picture.x_resolution() > 0 ? picture.x_resolution() : 300));
        Rows rows { &picture };
        void* output = nullptr;
        if (vek_set_image_grey(env, Rows::read, &rows, uint64_t(picture.width()), uint64_t(picture.height())) != 0
            || vekZones(env) != 0 || vekOcr(env, &output) != 0) {
            std::fprintf(stderr, "%s: the engine failed: %s\n", argv[i], error.c_str());
            vekD_destroy_vek(env);
            continue;
        }
        // The engine's own line texts, as qune-ocr prints them.
        std::vector<std::wstring> reference;
        std::vector<ocr::Box> boxes;
        std::vector<wchar_t> buffer(8192);
        for (int z = vek_get_zone_first(env); z >= 0; z = vek_get_zone_next(env, z)) {
            int type = 0;
            vek_get_zone_type(env, z, &type);
            if (type != 0)
                continue;
            for (int l = vek_get_zone_first_child(env, z); l >= 0; l = vek_get_line_next_in_parent(env, l)) {
                buffer[0] = 0;
                vek_get_line_solution(env, l, buffer.data(), int(buffer.size()));
                std::wstring t;
                for (const std::wstring& w : words_of(buffer.data()))
                    t += (t.empty() ? L"" : L" ") + w;
                reference.push_back(t);
                int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
                vek_get_line_coordinates(env, l, &x0, &x1, &y0, &y1);
                boxes.emplace_back(x1, y1, x0, y0);
            }
        }
        // (1) The same result through the view, copied as the adapter copies it.
        std::vector<std::wstring> copied;
        {
            ocr::OCRResultFromVEK view(env, r.functions, adapter.get_shapes_map());
            ocr::BasicOCRResult copy(static_cast<const ocr::OCRResult&>(view));
            for (auto z = copy.get_first_text_zone(copy.get_first_page()); !z.is_null(); z = copy.get_next_text_zone(z))
                for (auto l = copy.get_first_line(z); !l.is_null(); l = copy.get_next_line(l))
                    copied.push_back(line_text(copy, l));
        }
        vekFreeOutput(env, output);
        vekD_destroy_vek(env);
        std::vector<std::wstring> all_ref, all_copy;
        for (const auto& t : reference)
            for (const auto& w : words_of(t))
                all_ref.push_back(w);
        for (const auto& t : copied)
            for (const auto& w : words_of(t))
                all_copy.push_back(w);
        const bool same = all_ref == all_copy;
        ++pages, same_pages += same, ref_words += all_ref.size(), view_words += all_copy.size();
        view_common += common_words(all_ref, all_copy);
        // (2) Each line cut out and read by the adapter alone.
        size_t page_same_lines = 0, page_ref = 0, page_common = 0;
        for (size_t k = 0; k < boxes.size(); ++k) {
            if (reference[k].empty())
                continue;
            common::BoxedImage cut(picture, boxes[k], true);
            std::wstring text;
            try {
                const auto result = adapter.read(cut, progress, metadata);
                for (auto l = result->get_first_line(result->get_first_page()); !l.is_null();
                     l = result->get_next_line(l))
                    text += (text.empty() ? L"" : L" ") + line_text(*result, l);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s line %zu: %s\n", argv[i], k, e.what());
            }
            const auto ref = words_of(reference[k]), got = words_of(text);
            if (std::getenv("VEK_ADAPTER_PAGES_VERBOSE") && ref != got)
                std::fprintf(stderr, "%s line %zu:\n  engine:  %ls\n  adapter: %ls\n", argv[i], k, reference[k].c_str(),
                    text.c_str());
            ++lines, page_same_lines += ref == got;
            page_ref += ref.size(), page_common += common_words(ref, got);
        }
        same_lines += page_same_lines, line_ref_words += page_ref, line_common += page_common;
        const std::string name = boost::filesystem::path(argv[i]).filename().string();
        std::printf("| %s | %zu | %s | %zu/%zu | %.4f |\n", name.c_str(), all_ref.size(), same ? "yes" : "NO",
            page_same_lines, boxes.size(), page_ref ? double(page_common) / double(page_ref) : 1.0);
        std::fflush(stdout);
    }
    std::printf("\npages %zu, view identical on %zu; engine words %zu, view words %zu, view word agreement %.4f\n",
        pages, same_pages, ref_words, view_words, ref_words ? double(view_common) / double(ref_words) : 1.0);
    std::printf("lines %zu, adapter identical on %zu (%.4f); adapter word agreement %.4f\n", lines, same_lines,
        lines ? double(same_lines) / double(lines) : 1.0,
        line_ref_words ? double(line_common) / double(line_ref_words) : 1.0);
    return same_pages == pages ? 0 : 1;
}
