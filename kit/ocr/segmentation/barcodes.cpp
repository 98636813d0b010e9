// Barcode zones: the zone's pixels inside its outline are copied into a word-padded bitmap and
// read by the kit's barcode engine, bound at run time by absolute path from the barcode folder
// (the current folder when none is set); every barcode zone gets one barcode element with the
// rectangle and the text of the first barcode read.
#include "sg_segment.h"

#include "sg_base.h"
#include "sg_bitmaps.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr const char* ENGINE_FILE = "libqunebarcode.so";
constexpr int SLOTS = 17;
constexpr int WORK_DEPTH = 28;
constexpr int CODE_MEMORY = 0x00A5, CODE_LIBRARY = 0x00A6, CODE_HANDLE = 0x00A7, CODE_CONTEXT = 0x00A8,
              CODE_SEARCH = 0x00A9;
constexpr int QR_CODE = 28;
constexpr int QR_SLOT = 8; // the slot the symbology table leaves free

// Mask bit (= decoder type) of each slot; -1 an empty slot.
constexpr int SLOT_TYPES[SLOTS] = {1, 2, 5, 6, 7, 8, 9, 10, QR_CODE, 12, 15, 16, 17, 23, 22, 13, 14};
static_assert(SLOT_TYPES[QR_SLOT] == QR_CODE);

struct Library {
    void* (*handle_new)(int32_t) = nullptr;
    void (*handle_destroy)(void*) = nullptr;
    void (*set_global)(void*, int32_t) = nullptr;
    void (*set_work_depth)(void*, int32_t) = nullptr;
    int32_t (*set_type)(void*, int32_t, int32_t) = nullptr;
    int32_t (*set_checksum)(void*, int32_t, int32_t, int32_t) = nullptr;
    void* (*initialize)() = nullptr;
    void (*destroy_context)(void*) = nullptr;
    int32_t (*set_image)(void*, const void*, int32_t, int32_t, int32_t, int32_t) = nullptr;
    using callback_t = int32_t (*)(void*, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    int32_t (*find)(void*, callback_t, void*, void*) = nullptr;
};

std::string folder_of(const char* directory)
{
    std::string dir = directory && *directory ? directory : "";
    if (dir.empty() || dir[0] != '/') {
        char cwd[PATH_MAX];
        const std::string base = getcwd(cwd, sizeof cwd) ? cwd : "/";
        dir = dir.empty() ? base : base + "/" + dir;
    }
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

template <class F> bool bind(void* module, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(module, name));
    return out != nullptr;
}

// The library table of one zone; the module stays loaded for the rest of the process.
std::unique_ptr<Library> barcode_load_library(const char* directory)
{
    const std::string path = folder_of(directory) + ENGINE_FILE;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    auto lib = std::make_unique<Library>();
    const bool all = bind(module, "find_ha_barcode_handle_new", lib->handle_new) &&
                     bind(module, "find_ha_barcode_handle_destroy", lib->handle_destroy) &&
                     bind(module, "find_ha_barcode_set_global", lib->set_global) &&
                     bind(module, "find_ha_barcode_set_work_depth", lib->set_work_depth) &&
                     bind(module, "find_ha_barcode_set_type", lib->set_type) &&
                     bind(module, "find_ha_barcode_set_checksum", lib->set_checksum) &&
                     bind(module, "dtct_initialize", lib->initialize) &&
                     bind(module, "dtct_destroy_handle", lib->destroy_context) &&
                     bind(module, "dtct_set_image", lib->set_image) && bind(module, "dtct_fbc_img_2", lib->find);
    if (!all) {
        dlclose(module);
        return nullptr;
    }
    return lib;
}

struct Reading {
    std::shared_ptr<std::u16string> text;
    int x0, x1, y0, y1;
    int kind = -1;
};

// Decoded bytes as UTF-16: UTF-8 when it is valid, else one unit a byte.
std::u16string decode(const char* bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    const size_t n = std::strlen(bytes);
    std::u16string out;
    for (size_t i = 0; i < n;) {
        const uint32_t lead = s[i];
        const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
        bool valid = extra >= 0;
        uint32_t c = extra > 0 ? lead & (0x3Fu >> extra) : lead;
        for (int k = 1; valid && k <= extra; ++k) {
            valid = i + size_t(k) < n && (s[i + size_t(k)] & 0xC0) == 0x80;
            if (valid)
                c = c << 6 | (s[i + size_t(k)] & 0x3F);
        }
        if (!valid) {
            out.clear();
            for (size_t k = 0; k < n; ++k)
                out += char16_t(s[k]);
            return out;
        }
        if (c >= 0x10000)
            c -= 0x10000, out += char16_t(0xD800 + (c >> 10)), out += char16_t(0xDC00 + (c & 0x3FF));
        else
            out += char16_t(c);
        i += size_t(extra) + 1;
    }
    return out;
}

int32_t on_barcode(void* context, const char* text, int32_t, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t)
{
    auto* r = static_cast<Reading*>(context);
    if (r->text)
        return 0; // the first barcode read names the element
    r->text = std::make_shared<std::u16string>(decode(text ? text : ""));
    r->x0 = x0, r->x1 = x1, r->y0 = y0, r->y1 = y1;
    return 0;
}

// The zone's pixels inside its outline (scan-line fill of its sorted sides).
bool copy_zone(const stt_zone& zone, const SideList& sides, const uint8_t* page, int page_rows, int page_bpl,
               std::vector<uint8_t>& out, int W, int H, int B)
{
    std::vector<int> spans;
    int next = zone.first_side_sorted, guard = sides.slots();
    for (int y = zone.rect.y0; y < zone.rect.y1; ++y) {
        bool changed = false;
        while (sides.live(next) && sides[next].y == y && guard-- > 0) {
            spans.push_back(std::min(sides[next].x0, sides[next].x1));
            spans.push_back(std::max(sides[next].x0, sides[next].x1));
            next = sides[next].next_sorted;
            changed = true;
        }
        if (changed) {
            std::sort(spans.begin(), spans.end());
            std::vector<int> kept;
            for (size_t i = 0; i < spans.size(); ++i) {
                if (i + 1 < spans.size() && spans[i] == spans[i + 1]) {
                    ++i;
                    continue;
                }
                kept.push_back(spans[i]);
            }
            spans.swap(kept);
        }
        if (y < 0 || y >= page_rows)
            continue;
        const uint8_t* row = page + size_t(y) * page_bpl;
        uint8_t* to = out.data() + size_t(y - zone.rect.y0) * B;
        for (size_t i = 0; i + 1 < spans.size(); i += 2)
            for (int x = std::max<int>(spans[i], zone.rect.x0); x < spans[i + 1] && x < zone.rect.x1; ++x)
                if (x >= 0 && x < 8 * page_bpl && sg_pixel(row, x) && x - zone.rect.x0 < W)
                    sg_set_pixel(to, x - zone.rect.x0);
    }
    (void)H;
    return true;
}

std::mutex& loader_lock()
{
    static std::mutex m;
    return m;
}

} // namespace

int vek_sg_bcode(const VekError* e, const char* directory, uint32_t symbologies, uint32_t checksum1, uint32_t checksum2,
                 stt_zone& zone, SideList& sides, const uint8_t* page, int height, int, int bpl, int resolution,
                 BarcodeList& barcodes, int)
{
    const int W = zone.rect.x1 - zone.rect.x0, H = zone.rect.y1 - zone.rect.y0, B = 4 * ((W + 31) / 32);
    if (W <= 0 || H <= 0 || !page)
        return sg::fail(e, CODE_LIBRARY);
    std::vector<uint8_t> bitmap;
    try {
        bitmap.assign(size_t(B) * size_t(H), 0);
        copy_zone(zone, sides, page, height, bpl, bitmap, W, H, B);
    } catch (const std::bad_alloc&) {
        sg::no_memory(e);
        return sg::fail(e, CODE_MEMORY);
    }
    const int k = barcodes.insert(-2);
    if (k < 0) {
        sg::no_memory(e, sg::CODE_NO_ELEMENT);
        return 1;
    }
    std::unique_ptr<Library> lib;
    {
        std::lock_guard<std::mutex> hold(loader_lock());
        lib = barcode_load_library(directory);
    }
    if (!lib)
        return sg::fail(e, CODE_LIBRARY);
    void* handle = lib->handle_new(SLOTS);
    if (!handle) {
        sg::fail(e, CODE_HANDLE);
        return sg::fail(e, CODE_LIBRARY);
    }
    lib->set_global(handle, 1);
    lib->set_work_depth(handle, WORK_DEPTH);
    for (int slot = 0; slot < SLOTS; ++slot) {
        const int type = SLOT_TYPES[slot];
        if (!(symbologies >> type & 1u))
            continue;
        lib->set_type(handle, slot, type);
        lib->set_checksum(handle, slot, int(checksum1 >> type & 1u), int(checksum2 >> type & 1u));
    }
    void* context = lib->initialize();
    if (!context) {
        lib->handle_destroy(handle);
        sg::fail(e, CODE_CONTEXT);
        return sg::fail(e, CODE_LIBRARY);
    }
    lib->set_image(context, bitmap.data(), W, H, B, resolution);
    Reading reading{nullptr, 0, W, 0, H, -1};
    const int status = lib->find(context, on_barcode, &reading, handle);
    lib->destroy_context(context);
    lib->handle_destroy(handle);
    if (status < 0) {
        sg::fail(e, CODE_SEARCH);
        return sg::fail(e, CODE_LIBRARY);
    }
    barcode& out = barcodes[k];
    out.rect = {sg::s16(reading.x0 + zone.rect.x0), sg::s16(reading.x1 + zone.rect.x0),
                sg::s16(reading.y0 + zone.rect.y0), sg::s16(reading.y1 + zone.rect.y0)};
    out.kind = int16_t(reading.kind);
    out.font = -1;
    out.text = reading.text;
    zone.first_child = k;
    return 0;
}

void vek_sg_bcode_free(BarcodeList* barcodes)
{
    if (!barcodes)
        return;
    for (int b : sg::members(*barcodes))
        (*barcodes)[b].text.reset();
}
