// Internal records of the barcode engine: context, options, zone entries, decoder handle.
#pragma once

#include "qunebarcode.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qbc {

// Decoder types a type slot is bound to (find_ha_barcode_set_type).
enum DecoderType : int {
    kTypeEan13 = 1,        // EAN-13, and UPC-A read as EAN-13
    kTypeEan8 = 2,
    kTypeMsi = 5,          // one check digit
    kTypeMsi2 = 6,         // two check digits
    kTypeUpcA = 7,
    kTypeUpcE = 8,
    kTypeCodabar = 9,
    kTypeI2of5 = 10,       // Interleaved 2 of 5
    kTypeCode39 = 12,
    kTypeCode39Ascii = 13, // Full ASCII
    kTypeCode39Hibc = 14,  // a leading plus sign and a check character
    kTypeCode93 = 15,
    kTypeCode128 = 16,
    kTypePdf417 = 17,
    kTypePostnet = 18,     // the postal family: any length
    kTypePostnet5 = 19,    // 5 or 6 digits
    kTypePostnet9 = 20,    // 9 or 10 digits
    kTypePostnet11 = 21,   // 11 or 12 digits
    kTypePatch = 22,
    kTypeGs1_128 = 23,     // Code 128 with a leading FNC1
    kTypeQr = 28,
};

// Status codes shared by the engine's stages (negative results of functions that otherwise
// return a count, a slot or a character).
enum Status : int {
    kOk = 0,
    kTextTooLong = -1,         // a result text longer than delivery takes
    kRefused = -2,             // option or property refused; search interrupted
    kMemoryShort = -3,         // an entry block or a rotated context
    kRunLimit = -5,            // the run cache limit; rotation too steep to correct
    kDecoderMemoryShort = -10, // working storage of a finder
    kNothingRead = -11,
    kNotInTable = -12,         // a character pattern no table holds
    kGuardNotRead = -13,       // a start or stop pattern not read
    kRejected = -14,           // a candidate rejected, nothing decoded
    kConflict = -16,           // slots read different texts
    kOrientationExcluded = -17,
    kWidthsImpossible = -30,   // width classification impossible
    kWidthsAmbiguous = -31,
    kUnsupported = -32,        // decoder type or reading code not supported
};

// Option ids of an engine context that the search driver sets or reads.
enum OptionId : uint32_t {
    kOptionMinRun = 1,          // shortest run kept, pixels
    kOptionMinBar = 2,          // shortest bar used, pixels
    kOptionImageResolution = 4,
    kOptionRunFilter = 7,
    kOptionHorizontalGap = 16,  // gap bridging of horizontal runs
    kOptionVerticalGap = 17,
    kOptionColumnTolerance = 18, // 18 to 22: pairing tolerances
    kOptionCrossingMargin = 22,
    kOptionClasses = 28,        // symbology classes (bit set)
    kOptionMinHeight = 29,      // barcode height limits, pixels
    kOptionMaxHeight = 30,
    kOptionCandidates = 31,
    kOptionDirections = 34,     // search directions (bit set)
    kOptionDelivery = 37,       // result delivery mode
    kOptionResultCallback = 38,
    kOptionResultUser = 39,
    kOptionTextForm = 40,
};
// Option 28's classes and option 34's directions.
enum ClassBits : int { kClassLinear = 4, kClassPdf417 = 8, kClassPatch = 16, kClassQr = 64 };
enum DirectionBits : int {
    kDirectionsHorizontal = 1 | 4, // straight and slanted
    kDirectionsVertical = 2 | 8,
};

constexpr uint32_t kContextKind = 407;
constexpr uint32_t kDataMatchKind = 408;
constexpr int kMaxDeliveredUnits = 7089;

// A one-bit page: most significant bit first, 1 is black.
// Eight bytes of a bit row from byte b as a big-endian word (the leftmost pixel in the top
// bit); bytes from `valid` on read as white.
inline uint64_t load_row_bits(const uint8_t* row, int b, int valid)
{
    uint64_t w = 0;
    if (b + 8 <= valid) {
        __builtin_memcpy(&w, row + b, 8);
        return __builtin_bswap64(w);
    }
    for (int k = 0; k < 8; ++k)
        w = (w << 8) | (b + k < valid ? row[b + k] : 0u);
    return w;
}

struct BitView {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool black(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        return (pixels[size_t(y) * size_t(stride) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
    }
};

// ---- zone entries ----
struct ZoneResult {
    uint16_t kind = 0;
    int16_t a = 0, b = 0, c = 0, d = 0, e = 0;
    int32_t f = 0;
    int32_t text_length = 0;
    uint32_t* text = nullptr; // kind 21 only, owned
};

struct ZoneResultBlock {
    uint16_t capacity = 0;
    uint16_t used = 0;
    int16_t status1 = 0;
    int16_t status2 = 0;
    ZoneResult* records = nullptr;
};

// A long thin bar kept for the bar diagnostics: position A, first line, position B, last line,
// thickness.
struct MainBar {
    int32_t pos_a = 0, first_line = 0, pos_b = 0, last_line = 0, thickness = 0;
};

struct ZoneEntry {
    int16_t cx = 0, cy = 0, left = 0, right = 0, up = 0, down = 0;
    int32_t kind = 0;
    int32_t property = 0;
    uint16_t fit_status = 0;
    ZoneResultBlock* results = nullptr;
    int32_t remembered_capacity = -1;
    std::vector<MainBar> hmain, vmain; // filled by bar forming under option 11
};

struct EntryDirectory {
    int32_t count = 0;
    // Blocks are raw storage: entries [0, built) are constructed, each when first handed out,
    // so that a search with one zone does not construct a whole block.
    int32_t built = 0;
    std::array<ZoneEntry*, 256> blocks{};
};

constexpr int kEntriesPerBlock = 1024;
constexpr int kMaxEntries = 256 * kEntriesPerBlock;

} // namespace qbc

// ---- engine context ----
struct dtct_handle {
    uint32_t kind = qbc::kContextKind;
    const uint8_t* pixels = nullptr;
    int32_t owns_pixels = 0;
    int16_t width = 0, height = 0, line_bytes = 0;
    uint32_t resolution = 0;
    std::array<intptr_t, 41> options{}; // ids 1..40
    int32_t option201 = 0;
    qbc::EntryDirectory* entries = nullptr;
    int32_t transform_mode = 0;
    int32_t fit_points = 0;
    std::array<double, 10> t{};
    double affine_residual = 0;
    dtct_plain_result_callback plain_callback = nullptr;
    void* plain_user = nullptr;
    find_ha_barcode_handle* current = nullptr;
    bool api_installed = false;
    FILE* log = nullptr;
    std::string diagnostics_folder; // empty: nothing is ever written to files
    // Row run cache of the whole page (option 25 bounds it); built once per context.
    std::vector<std::vector<uint16_t>> run_cache;
    bool run_cache_built = false;
    std::vector<uint16_t> run_row; // scratch: one coded row
    // The grey picture the page was made from (dtct_set_grey_image), null for a page bound as
    // bits: 0 black, 255 white, rows `grey_stride` bytes apart; the caller's, read only.
    const uint8_t* grey = nullptr;
    int32_t grey_stride = 0;
};

// ---- decoder handle ----
struct find_ha_type_slot;
struct find_ha_bar {
    int32_t start;
    int32_t width;
};
using find_ha_decoder = int (*)(const find_ha_bar* bars, int count, char* text, int* text_length, int16_t* profile,
                                int profile_size, int* angle, find_ha_type_slot* slot);
using find_ha_decider = int (*)(char** texts, const int* lengths, find_ha_type_slot** slots);

struct find_ha_type_slot {
    int32_t index = 0;
    int64_t type = -1;
    int32_t orientation = 0;
    int32_t direction = 0;
    int32_t checksum = 0;
    int32_t checksum_strip = 0;
    int32_t min_length = 0;
    int32_t max_length = 1073741823;
    int32_t partial = 0;
    int32_t relaxed_structural_checks = 0;
    int32_t orientation_found = 0;
    int32_t partial_detection = 0;
    int32_t observed_length = 0;
    int32_t structural_check = 0;
    find_ha_barcode_handle* handle = nullptr;
    find_ha_decoder decoder = nullptr;
    find_ha_decoder reverse_decoder = nullptr;
    find_ha_decider decider = nullptr;
};

struct find_ha_handle_header {
    int32_t cardinal = 0;
    int32_t work_count = 0;
    int32_t search_marker = 0;
    int32_t work_depth = 100;
    int32_t work_level = 14;
    int32_t global = 0;
    int32_t mask_orientation = 0;
    int32_t mask_orientation_valid = 0;
    int32_t option = 1;
    find_ha_barcode_snapshot* snapshot = nullptr;
};

struct find_ha_barcode_handle {
    find_ha_handle_header h;
    find_ha_type_slot* slots = nullptr; // cardinal slots, same allocation
};

struct find_ha_barcode_snapshot {
    find_ha_handle_header h;
    find_ha_type_slot slot;
};

struct find_ha_idescr {
    const uint8_t* pixels = nullptr;
    int16_t width = 0;
    int16_t height = 0;
    int16_t pitch = 0;
    int32_t resolution = 0;
};

namespace qbc {

// context helpers
int set_option(dtct_handle* ctx, uint32_t id, intptr_t value);
int get_option(dtct_handle* ctx, uint32_t id);
intptr_t get_pointer_option(dtct_handle* ctx, uint32_t id);
void log(dtct_handle* ctx, int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
BitView page_view(const dtct_handle* ctx);

// zone entries
int new_entry(dtct_handle* ctx, int capacity, int kind = 1);
ZoneEntry* entry_at(dtct_handle* ctx, int index);
ZoneEntry* fresh_zone(dtct_handle* ctx, int* index);
void set_zone(dtct_handle* ctx, int index, int cx, int cy, int width, int height);
void set_asym_zone(dtct_handle* ctx, int index, int cx, int cy, int left, int right, int up, int down);
int set_zone_property(dtct_handle* ctx, int index, int kind, int value);
int destroy_later_entries(dtct_handle* ctx, int first);
void destroy_zone_result(ZoneResultBlock* block);
int zone_number_of_results(dtct_handle* ctx, int index);
int preload_detection_zone_results(dtct_handle* ctx, int index, int n, int kind, int column, int row);
void get_detection_zone_results(dtct_handle* ctx, int index, int n, int* kind, int* column, int* row);
// Appends a record when the block has room; returns false when full.
bool push_zone_result(ZoneEntry* entry, const ZoneResult& result);
int get_barcode_zone_results_4(dtct_handle* ctx, int index, int n, int* kind, uint32_t* text, int* length, int* x0,
                               int* y0, int* x1, int* y1, int* e, int* f);

// result delivery
int call_cb(dtct_handle* ctx, const void* text, int length, int inner_form, int slot, int x0, int y0, int x1, int y1,
            int orientation);
int ucs4_to_utf8(const uint32_t* units, int count, uint8_t* out);
int ucs4_to_utf16(const uint32_t* units, int count, uint16_t* out);

// decoder handle
int min_number_of_bars(const find_ha_type_slot* slot);
find_ha_type_slot* slot_of(find_ha_barcode_handle* handle, int slot);
int confidence_of_work_count(int work_count);
// Windows W, merge passes J, threshold passes K and factor F of a work level (0 to 14).
void work_params(int work_level, int* windows, int* merges, int* thresholds);

} // namespace qbc
