// Everything a caller hands the engine before a run: settings with any value, pages as bitmaps
// of any size and row pitch or as grey and colour rows from a reader, user zones, sides, lines,
// boxes and shapes with any coordinates, turns of the zones, and zoning over the result. Each
// call answers or refuses; none crashes, reads outside what it was given, or hangs. The input is
// read in order, never twice inside one expression or call's arguments (whose order compilers
// choose), so that an input means the same under every compiler.
#include "quneocr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
int vek_rotate_zones(stt_infos* env, uint64_t orientation);
int vek_set_zone_sides_sort(stt_infos* env, uint16_t zone);
int vek_set_order_zone(stt_infos* env, uint16_t zone, uint64_t order);
int vek_set_typeocr_zone(stt_infos* env, uint16_t zone, uint64_t type);
int vek_set_adjust_img(stt_infos* env, uint64_t mode, uint64_t value);
int vek_set_smoothing(stt_infos* env, uint64_t flag);
int vek_set_smooth_value(stt_infos* env, uint64_t value);
int vek_set_undithering(stt_infos* env, uint64_t flag);
int vek_set_zelkpen(stt_infos* env, uint64_t flag);
int vek_set_nb_threads_in_binarization(stt_infos* env, uint64_t count);
int vek_set_normalize_gradient_magnitude(stt_infos* env, uint64_t option, uint64_t smoothing);
int vek_set_underscore(stt_infos* env, uint64_t value);
int vek_set_box_hmax(stt_infos* env, uint64_t value);
int vek_set_line_hmax(stt_infos* env, uint64_t value);
int vek_set_spacing_w(stt_infos* env, uint64_t mode, uint64_t width);
int vek_set_text_type(stt_infos* env, uint64_t type);
int vek_set_text_type2(stt_infos* env, uint64_t type);
int vek_set_deci_ctrl(stt_infos* env, uint64_t flag);
int vek_set_inverted_text(stt_infos* env, uint64_t value);
int vek_set_orientation(stt_infos* env, uint64_t value);
int vek_set_alphabet(stt_infos* env, uint64_t value);
int vek_set_gr_filter(stt_infos* env, uint64_t value);
int vek_set_halftone(stt_infos* env, uint64_t value);
}

namespace {

constexpr int kMaxSide = 160;  // pages stay small so that each input runs quickly
constexpr int kMaxCalls = 48;  // calls per input
constexpr int kMaxCharset = 16;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int below(int n) { return n > 0 ? byte() % n : 0; }
    int word()
    {
        const int low = byte();
        return low | int(byte()) << 8;
    }
    // Mostly small values, now and then one anywhere in 64 bits.
    uint64_t value()
    {
        const uint8_t kind = byte();
        if (kind < 200)
            return kind % 16;
        if (kind < 240)
            return uint64_t(word());
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = v << 8 | byte();
        return v;
    }
    bool empty() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
};

using Setting = int (*)(stt_infos*, uint64_t);
const Setting kSettings[] = {
    vek_set_script, vek_set_contrast, vek_set_brightness, vek_set_best_accuracy, vek_set_roviv_reprocessing,
    vek_set_work_depth, vek_set_smoothing, vek_set_smooth_value, vek_set_undithering, vek_set_zelkpen,
    vek_set_nb_threads_in_binarization, vek_set_underscore, vek_set_box_hmax, vek_set_line_hmax, vek_set_text_type,
    vek_set_text_type2, vek_set_deci_ctrl, vek_set_inverted_text, vek_set_orientation, vek_set_alphabet,
    vek_set_gr_filter, vek_set_halftone, vek_set_resolution};
using PairSetting = int (*)(stt_infos*, uint64_t, uint64_t);
const PairSetting kPairSettings[] = {vek_set_spacing, vek_set_spacing_w, vek_set_adjust_img,
                                     vek_set_normalize_gradient_magnitude};

// A page the engine may read until it is replaced or the environment goes: bits, or rows of
// grey or colour pixels for the row reader, each in a block of exactly its size.
struct Page {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
    static int read(void* context, int next, unsigned char* row)
    {
        auto* p = static_cast<Page*>(context);
        const size_t rowBytes = size_t(p->width) * size_t(p->channels);
        if (next < 0 || next >= p->height || p->pixels.empty())
            return -1;
        std::memcpy(row, p->pixels.data() + size_t(next) * rowBytes, rowBytes);
        return 0;
    }
};

struct EnvDeleter {
    void operator()(stt_infos* env) const { vekD_destroy_vek(env); }
};

void fill(Reader& in, std::vector<uint8_t>& bytes)
{
    const uint8_t pattern = in.byte();
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t((i * 131 + pattern) % 251 < 120 ? 0xFF : 0x00) ^ (in.empty() ? 0 : in.byte() & 0x11);
}

void setPage(Reader& in, stt_infos* env, std::unique_ptr<Page>& page, bool small)
{
    auto p = std::make_unique<Page>();
    p->width = small ? 1 + in.below(kMaxSide) : in.word();
    p->height = small ? 1 + in.below(kMaxSide) : in.word();
    const int kind = in.below(3);
    if (kind == 0) {
        const int minimal = (p->width + 31) / 32 * 4;
        const int pitch = minimal + 4 * in.below(3) - (in.below(8) == 0 ? 1 : 0); // now and then invalid
        if (pitch <= 0 || !small) {
            // Only the size checks: no pixels, so nothing below reads the page.
            vek_set_image(env, nullptr, uint64_t(p->width), uint64_t(p->height), uint64_t(std::max(pitch, 0)));
        } else {
            p->pixels.resize(size_t(pitch) * size_t(p->height));
            fill(in, p->pixels);
            vek_set_image(env, p->pixels.data(), uint64_t(p->width), uint64_t(p->height), uint64_t(pitch));
        }
    } else {
        p->channels = kind == 1 ? 1 : 3;
        if (small) {
            p->pixels.resize(size_t(p->width) * size_t(p->height) * size_t(p->channels));
            fill(in, p->pixels);
        }
        (kind == 1 ? vek_set_image_grey : vek_set_image_color)(env, Page::read, p.get(), uint64_t(p->width),
                                                                  uint64_t(p->height));
    }
    page = std::move(p); // the old page goes only after the engine let go of it
}

void readBack(stt_infos* env)
{
    uint16_t count = 0;
    if (vek_get_nb_zones(env, &count) == 0)
        for (uint16_t z = 0; z < count; ++z) {
            uint16_t x0, x1, y0, y1, order, sides, y, s0, s1;
            uint64_t type;
            vek_get_zone(env, z, &x0, &x1, &y0, &y1, &order, &sides, &type);
            int guard = 4 * int(sides) + 4;
            for (int r = vek_get_first_side(env, z, &y, &s0, &s1); r == 0 && guard-- > 0;
                 r = vek_get_next_side(env, z, &y, &s0, &s1))
                ;
        }
    uint16_t shapes = 0;
    vek_get_nb_gshapes(env, &shapes);
    int h = 0, w = 0;
    vek_get_page_size(env, &h, &w);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    std::unique_ptr<Page> page; // outlives the environment
    std::unique_ptr<stt_infos, EnvDeleter> env(vekD_create_vek(nullptr, nullptr));
    if (!env)
        return 0;
    stt_infos* e = env.get();
    for (int call = 0; call < kMaxCalls && !in.empty(); ++call) {
        switch (in.below(13)) {
        case 0: kSettings[in.below(std::size(kSettings))](e, in.value()); break;
        case 1: {
            const PairSetting set = kPairSettings[in.below(std::size(kPairSettings))];
            const uint64_t first = in.value(), second = in.value();
            set(e, first, second);
            break;
        }
        case 2: setPage(in, e, page, in.below(8) != 0); break;
        case 3:
            if (page && page->channels)
                (in.below(2) ? vek_set_image_add_grey : vek_set_image_add_color)(e, Page::read, page.get());
            break;
        case 4: {
            uint16_t zone = 0;
            const uint64_t type = in.value(), order = in.value();
            if (vek_set_add_zone(e, type, order, &zone) == 0)
                for (int s = in.below(8); s > 0; --s) {
                    const uint64_t y = in.value(), x0 = in.value(), x1 = in.value();
                    vek_set_add_side(e, zone, y, x0, x1);
                }
            break;
        }
        case 5: {
            uint16_t line = 0;
            if (vek_set_add_line_in_zone(e, uint16_t(in.word()), &line) == 0)
                for (int b = in.below(6); b > 0; --b) {
                    const int16_t x0 = int16_t(in.word()), x1 = int16_t(in.word()), y0 = int16_t(in.word()),
                                  y1 = int16_t(in.word());
                    vek_set_add_box_in_line(e, line, x0, x1, y0, y1, in.value());
                }
            else
                vek_set_add_box_in_line(e, uint16_t(in.word()), 0, 10, 0, 10, 0);
            break;
        }
        case 6: {
            int32_t c[8];
            for (int32_t& v : c) {
                const int32_t centred = int32_t(in.word() - 0x8000);
                v = centred * (in.below(4) == 0 ? 65536 : 1);
            }
            const int type = in.below(8) - 1, flag = in.below(4);
            vek_set_add_gshape(e, type, flag, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
            break;
        }
        case 7: vek_rotate_zones(e, in.value()); break;
        case 8: {
            const uint16_t zone = uint16_t(in.below(8));
            switch (in.below(5)) {
            case 0: vek_set_clear_one_zone(e, zone); break;
            case 1: vek_set_zone_sides_sort(e, zone); break;
            case 2: vek_set_order_zone(e, zone, in.value()); break;
            case 3: vek_set_typeocr_zone(e, zone, in.value()); break;
            default: vek_set_clear_all_zones(e); break;
            }
            break;
        }
        case 9:
            if (page && !page->pixels.empty()) {
                if (in.below(2))
                    vekZones(e);
                else {
                    const uint64_t x0 = in.value(), x1 = in.value(), y0 = in.value(), y1 = in.value();
                    vekZonesRect(e, x0, x1, y0, y1);
                }
            }
            break;
        case 10: {
            uint16_t list[kMaxCharset + 1] = {};
            const int n = in.below(kMaxCharset);
            for (int i = 0; i < n; ++i)
                list[i] = uint16_t(in.word() | 1); // never the terminating zero
            if (in.below(4))
                vek_set_limit_charset(e, list);
            else
                vek_set_full_charset(e);
            break;
        }
        case 11: readBack(e); break;
        default: vek_set_resolution(e, in.value()); break;
        }
    }
    readBack(e);
    env.reset();
    return 0;
}
