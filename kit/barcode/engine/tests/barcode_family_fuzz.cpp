// One decoder family of the engine (chosen at build time by BARCODE_FAMILY) on small random
// pages, so that each input costs little and the fuzzer explores that family's decoder rather
// than the whole search: the linear, postal and PDF417 families through their zone finders (and
// PDF417 from run lines too), QR Code and patch marks through a search of the small page. The first bytes choose the page size, the family's types and slot
// settings; the rest are the page's pixels, repeated over the page.
#include "engine.h"
#include "qunebarcode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#define FAMILY_LINEAR 1
#define FAMILY_PDF417 2
#define FAMILY_QR 3
#define FAMILY_POSTAL 4
#define FAMILY_PATCH 5

namespace {

using namespace qbc;

#if BARCODE_FAMILY == FAMILY_LINEAR
constexpr std::array kTypes = {kTypeEan13, kTypeEan8, kTypeMsi, kTypeMsi2, kTypeUpcA, kTypeUpcE, kTypeCodabar,
                               kTypeI2of5, kTypeCode39, kTypeCode39Ascii, kTypeCode39Hibc, kTypeCode93,
                               kTypeCode128, kTypeGs1_128};
constexpr int kMaxWidth = 240, kMaxHeight = 24; // bars are wide and need few rows
#elif BARCODE_FAMILY == FAMILY_PDF417
constexpr std::array kTypes = {kTypePdf417};
constexpr int kMaxWidth = 96, kMaxHeight = 48;
#elif BARCODE_FAMILY == FAMILY_QR
constexpr std::array kTypes = {kTypeQr};
constexpr int kMaxWidth = 64, kMaxHeight = 64; // version 1 to 10 at one or two pixels a module
#elif BARCODE_FAMILY == FAMILY_POSTAL
constexpr std::array kTypes = {kTypePostnet, kTypePostnet5, kTypePostnet9, kTypePostnet11};
constexpr int kMaxWidth = 200, kMaxHeight = 24;
#elif BARCODE_FAMILY == FAMILY_PATCH
constexpr std::array kTypes = {kTypePatch};
constexpr int kMaxWidth = 64, kMaxHeight = 96;
#else
#error "BARCODE_FAMILY names no decoder family"
#endif

#if BARCODE_FAMILY == FAMILY_QR || BARCODE_FAMILY == FAMILY_PATCH
int32_t ignore(void*, const void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

int32_t stop_sometimes(void* user, int32_t) { return (*static_cast<int*>(user))-- == 0 ? kRefused : 0; }

// The whole find-barcodes search on the page, as one-bit page or grey picture.
void search(find_ha_barcode_handle* h, const std::vector<uint8_t>& pixels, int width, int height, int stride,
            bool grey, int stop_after)
{
    dtct_handle* ctx = dtct_initialize();
    if (grey)
        dtct_set_grey_image(ctx, pixels.data(), width, height, stride, 300);
    else
        dtct_set_image(ctx, pixels.data(), width, height, stride, 300);
    dtct_set_barcode_callback(ctx, reinterpret_cast<void*>(ignore));
    dtct_set_option(ctx, kOptionDelivery, 3);
    dtct_fbc_img_3(ctx, h, stop_sometimes, &stop_after);
    dtct_destroy_handle(ctx);
}
#endif

#if BARCODE_FAMILY == FAMILY_PDF417
// Run lines straight from the bytes: a line count, then per line a run count and its runs.
void pdf417FromRuns(find_ha_barcode_handle* h, const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint16_t>> lines;
    size_t at = 0;
    const int line_count = size ? 1 + data[at++] % 24 : 0;
    int line_length = 0;
    for (int l = 0; l < line_count && at < size; ++l) {
        const int runs = 1 + data[at++] % 80;
        std::vector<uint16_t> line;
        int length = 0;
        for (int r = 0; r < runs && at < size; ++r) {
            line.push_back(uint16_t(data[at++] % 32));
            length += line.back();
        }
        line_length = std::max(line_length, length);
        lines.push_back(std::move(line));
    }
    std::vector<const uint16_t*> pointers;
    std::vector<int32_t> counts;
    for (const auto& line : lines) {
        pointers.push_back(line.data());
        counts.push_back(int32_t(line.size()));
    }
    std::vector<uint32_t> text(2048);
    if (!lines.empty())
        find_ha_pdf417_from_runs(h, &h->slots[0], pointers.data(), counts.data(), line_length,
                                 int32_t(lines.size()), text.data(), int32_t(text.size()));
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    const int width = 8 + data[0] % (kMaxWidth - 7);
    const int height = 4 + data[1] % (kMaxHeight - 3);
    const uint32_t kinds = uint32_t(data[2]) | uint32_t(data[3]) << 8;
    const int flags = data[4];
    const int orientation = data[5] & 15;
    // Half the inputs take the light work levels (one window, up to four passes); the others
    // reach any level, up to 36 windows of nine passes.
    const int depth = data[6] & 0x80 ? data[6] % 101 : data[6] % 28;
    const int stop_after = data[7] % 8;
    data += 8;
    size -= 8;

    std::vector<int> types;
    for (size_t k = 0; k < kTypes.size(); ++k)
        if (kTypes.size() == 1 || (kinds & (1u << k)))
            types.push_back(kTypes[k]);
    if (types.empty())
        types.push_back(kTypes[kinds % kTypes.size()]);
    find_ha_barcode_handle* h = find_ha_barcode_handle_new(int(types.size()));
    for (size_t s = 0; s < types.size(); ++s) {
        find_ha_barcode_set_type(h, int(s), types[s]);
        find_ha_barcode_set_orientation(h, int(s), orientation);
        find_ha_barcode_set_partial(h, int(s), (flags >> 1) & 1);
        find_ha_barcode_set_relaxed_structural_checks(h, int(s), (flags >> 2) & 1);
        find_ha_barcode_set_checksum(h, int(s), (flags >> 3) & 1, (flags >> 4) & 1);
        find_ha_barcode_set_lengths(h, int(s), (flags >> 5) & 3, 0);
    }
    find_ha_barcode_set_work_depth(h, depth);

    const bool grey = (BARCODE_FAMILY == FAMILY_QR || BARCODE_FAMILY == FAMILY_PATCH) && (flags & 0x80);
    const int stride = grey ? width + (flags & 1) : (width + 7) / 8 + (flags & 1);
    // The page is made to its exact size for every input, so a read past it is caught.
    std::vector<uint8_t> page(size_t(stride) * size_t(height), 0);
    for (size_t i = 0; i < page.size() && size; ++i)
        page[i] = data[i % size];

#if BARCODE_FAMILY == FAMILY_LINEAR || BARCODE_FAMILY == FAMILY_POSTAL || BARCODE_FAMILY == FAMILY_PDF417
    // The family's zone finder on the page as one zone: cheaper than a search, and the only way
    // to reach the reading codes (directions) that a search picks itself.
    if (!grey) {
        find_ha_idescr* d = find_ha_idescr_new(page.data(), width, stride, height, 300);
        static std::vector<uint32_t> text(1024); // made once, never resized: its end stays guarded
        int32_t o = 0;
        const int reading_code = int8_t(kinds >> 8) % 40;
#if BARCODE_FAMILY == FAMILY_LINEAR
        find_ha_oriented_barcode(h, d, text.data(), int32_t(text.size()), reading_code);
#elif BARCODE_FAMILY == FAMILY_POSTAL
        find_ha_oriented_postnet(h, d, text.data(), int32_t(text.size()), reading_code & 1, &o);
        char postnet[16];
        find_oriented_postnet(nullptr, page.data(), width, stride, height, postnet, reading_code & 1);
#else
        find_ha_oriented_pdf417(h, d, text.data(), int32_t(text.size()), reading_code & 1, &o);
#endif
        (void)o;
        find_ha_idescr_destroy(d);
    }
#endif
#if BARCODE_FAMILY == FAMILY_PDF417
    if (flags & 0x20)
        pdf417FromRuns(h, data, size);
#endif
    // QR Code and patch marks have no zone finder of their own: the search over the small page
    // reaches them. The other families' search (and the grey path) is qunebarcode_fuzz's.
#if BARCODE_FAMILY == FAMILY_QR || BARCODE_FAMILY == FAMILY_PATCH
    search(h, page, width, height, stride, grey, stop_after);
#else
    (void)stop_after;
#endif
    find_ha_barcode_handle_destroy(h);
    return 0;
}
