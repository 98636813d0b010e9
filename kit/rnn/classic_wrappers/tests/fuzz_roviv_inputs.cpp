// The classic engine's calls into a recurrent-network engine with untrusted pictures, rectangles
// and settings: page, zone and line reads through the wrappers (with their rectangles brought
// inside the page), character sets and language lists, then every walker and getter of the
// result with identifiers and buffer sizes from the input, and a zone read into the classic
// engine's lists at an origin from the input. The engine is the tiny line model,
// written once per process. Input: one operation byte, then the operation's fields (see
// below), then pixel bytes. Any failure must come back as a status: a crash, an exit, a read
// outside the buffers handed over or a hang is a finding.
#include "vek_rnnocr.h"
#include "sg_subengines.h"

#include "single_line_segmentor.h"
#include "tiny_model.h"

#include <boost/filesystem.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t byte()
    {
        if (!size)
            return 0;
        --size;
        return *data++;
    }
    int16_t word()
    {
        const uint16_t low = byte();
        return int16_t(low | uint16_t(byte()) << 8);
    }
};

roviv_engine* engine()
{
    static roviv_engine* made = [] {
        const auto folder = boost::filesystem::temp_directory_path() / ("fuzz-roviv-inputs-" + std::to_string(::getpid()));
        const tiny::Files files = tiny::write_model(folder, "tiny", [](ocr::DUVIZAZivezo& s) {
            s.segmentor.reset(new ocr::SingleLineSegmentor());
            s.remove_horizontal_lines = true;
            s.remove_vertical_lines = true;
        });
        const std::string text = folder.string(), model = files.model.string();
        const char* paths[] = { text.c_str() };
        roviv_engine* e = nullptr;
        if (vek_rnnocr_load(&e, model.c_str(), paths, paths + 1, nullptr) != 0) {
            vek_rnnocr_close(e);
            e = nullptr;
        }
        boost::filesystem::remove_all(folder);
        return e;
    }();
    return made;
}

// A buffer of `bytes` (at least one), filled from the rest of the input and then zeros.
std::vector<unsigned char> pixels(Input& in, int64_t bytes)
{
    std::vector<unsigned char> out(size_t(std::max<int64_t>(1, bytes)), 0);
    const size_t n = std::min(out.size(), in.size);
    std::memcpy(out.data(), in.data, n);
    return out;
}

void walk(roviv_ocr_result* result, Input& in)
{
    const int capacity = int(in.byte() % 40); // 0 and 1 included: no room for the text
    std::vector<wchar_t> text(size_t(std::max(1, capacity)));
    const int page = roviv_get_first_page(result);
    int visited = 0;
    for (int z = roviv_get_first_text_zone(result, page); z >= 0 && visited < 4096; z = roviv_get_next_text_zone(result, z))
        for (int l = roviv_get_first_line(result, z); l >= 0 && visited < 4096; l = roviv_get_next_line(result, l)) {
            int x0, x1, y0, y1;
            vek_rnnocr_get_bbox_line(result, l, &x0, &x1, &y0, &y1);
            for (int w = roviv_get_first_word(result, l); w >= 0 && visited < 4096; w = roviv_get_next_word(result, w)) {
                vek_rnnocr_get_bbox_word(result, w, &x0, &x1, &y0, &y1);
                roviv_is_word_in_dictionary(result, w);
                for (int b = roviv_get_first_blob(result, w); b >= 0 && visited < 4096; b = roviv_get_next_blob(result, b)) {
                    ++visited;
                    roviv_get_blob_value(result, b, capacity ? text.data() : nullptr, capacity);
                    vek_rnnocr_get_bbox_blob(result, b, &x0, &x1, &y0, &y1);
                    double p = 0;
                    roviv_get_blob_local_proba(result, b, &p);
                    roviv_get_blob_global_proba(result, b, &p);
                    roviv_get_blob_point_size(result, b);
                    roviv_get_blob_text_direction(result, b);
                    roviv_get_next_alternate_blob(result, b);
                }
            }
        }
    // Identifiers the result may not hold.
    for (int k = 0; k < 4; ++k) {
        const int id = in.word();
        int x0, x1, y0, y1;
        vek_rnnocr_get_bbox_blob(result, id, &x0, &x1, &y0, &y1);
        vek_rnnocr_get_bbox_line(result, id, &x0, &x1, &y0, &y1);
        roviv_get_blob_value(result, id, capacity ? text.data() : nullptr, capacity);
        roviv_get_next_blob(result, id);
        roviv_get_next_word(result, id);
        roviv_get_first_blob(result, id);
        roviv_is_blob_italic(result, id);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    roviv_engine* e = engine();
    if (!e)
        return 0;
    Input in { data, size };
    const uint8_t op = in.byte();
    // Settings start from the model's own for every input.
    vek_rnnocr_set_character_set(e, nullptr);
    roviv_set_languages(e, nullptr, 0);
    const int width = 1 + in.byte() % 120, height = 1 + in.byte() % 72;
    const int slack = int(int8_t(in.byte()));
    const int type = in.byte() % 5;
    const int left = in.word(), right = in.word(), top = in.word(), bottom = in.word();
    const int dpi = 50 + in.byte() * 4;
    roviv_ocr_result* result = roviv_create_ocr_result();
    switch (op % 7) {
    case 0: { // one buffer of any type and a rectangle
        const int natural = type == 1 ? (width + 7) / 8 : width * (type == 3 ? 3 : 1);
        const int row_bytes = natural + slack;
        std::vector<unsigned char> page = pixels(in, int64_t(std::max(0, row_bytes)) * height);
        vek_rnnocr_read(e, result, page.data(), width, height, row_bytes, type, dpi, dpi, left, right, top, bottom,
            nullptr);
        break;
    }
    case 1: { // the whole page, black and white and grey
        const int row_bytes = std::max(0, (width + 7) / 8 + slack);
        std::vector<unsigned char> bits = pixels(in, int64_t(row_bytes) * height);
        std::vector<unsigned char> grey = pixels(in, int64_t(width) * height);
        vek_rnnocr_read(e, result, (type & 1) ? grey.data() : nullptr, (type & 2) ? nullptr : bits.data(), width,
            height, row_bytes, dpi, dpi, nullptr);
        break;
    }
    case 2: { // one line, with or without a rectangle and a grey line
        const int row_bytes = std::max(0, (width + 7) / 8 + slack);
        std::vector<unsigned char> bits = pixels(in, int64_t(row_bytes) * height);
        std::vector<unsigned char> grey = pixels(in, int64_t(width) * height);
        if (type & 1)
            vek_rnnocr_read_one_line_with_box(e, result, bits.data(), (type & 2) ? grey.data() : nullptr, width,
                height, row_bytes, dpi, dpi, left, right, top, bottom, nullptr);
        else
            vek_rnnocr_read_one_line(
                e, result, bits.data(), (type & 2) ? grey.data() : nullptr, width, height, row_bytes, dpi, dpi, nullptr);
        break;
    }
    case 3: { // a character set of 16-bit units, then a line
        std::vector<char16_t> set;
        for (int k = 0, n = in.byte() % 32; k < n; ++k)
            set.push_back(char16_t(uint16_t(in.word())));
        set.push_back(0);
        vek_rnnocr_set_character_set(e, set.data());
        const int row_bytes = (width + 7) / 8;
        std::vector<unsigned char> bits = pixels(in, int64_t(row_bytes) * height);
        vek_rnnocr_read_one_line(e, result, bits.data(), nullptr, width, height, row_bytes, dpi, dpi, nullptr);
        break;
    }
    case 4: { // a language list, then a line
        std::vector<int> languages;
        for (int k = 0, n = in.byte() % 8; k < n; ++k)
            languages.push_back(in.word());
        vek_rnnocr_set_languages(e, languages.data(), int(languages.size()));
        vek_rnnocr_is_this_language_set(e, left);
        const int row_bytes = (width + 7) / 8;
        std::vector<unsigned char> bits = pixels(in, int64_t(row_bytes) * height);
        vek_rnnocr_read_one_line(e, result, bits.data(), nullptr, width, height, row_bytes, dpi, dpi, nullptr);
        break;
    }
    case 6: { // a zone into the classic engine's lists at its place on the page, walked back
        const int row_bytes = std::max(1, (width + 7) / 8 + std::max(0, slack));
        std::vector<unsigned char> bits = pixels(in, int64_t(row_bytes) * height);
        ZoneList zones;
        LineList lines;
        WordList words;
        BlobList blobs;
        const int z = zones.insert(-2);
        zones[z].skew = int16_t(in.word()); // a turned zone is straightened before it is read
        if (vek_sg_roviv_zone(nullptr, nullptr, nullptr, bits.data(), height, width, row_bytes, left, top, z, zones,
                lines, words, blobs, e)
            == 0) {
            int seen = 0;
            for (int l = zones[z].first_child; l >= 0 && seen < 4096; l = lines[l].next_in_parent)
                for (int w = lines[l].leftmost_word(); w >= 0 && seen < 4096; w = words[w].right_in_line)
                    for (int b = words[w].leftmost_blob; b >= 0 && seen < 4096; b = blobs[b].right_in_word)
                        seen += blobs[b].alternatives[0] != 0;
        }
        break;
    }
    default: { // the despeckle and a grey zone of the page
        roviv_set_despeckle_parameters(e, left, right);
        std::vector<unsigned char> grey = pixels(in, int64_t(width) * height);
        vek_rnnocr_read(e, result, grey.data(), width, height, width, 2, dpi, dpi, left, right, top, bottom, nullptr);
        break;
    }
    }
    walk(result, in);
    roviv_delete_ocr_result(result);
    return 0;
}
