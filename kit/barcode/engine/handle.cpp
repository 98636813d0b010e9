// Decoder handle: type slots, per-slot checks, handle-wide settings, result fields.
#include "decoders.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qbc {
namespace {

constexpr int kWorkParams[15][4] = {{1, 1, 1, 1}, {1, 2, 1, 1}, {1, 1, 2, 1}, {1, 2, 2, 1}, {1, 3, 2, 1},
                                    {3, 1, 2, 1}, {3, 2, 2, 1}, {3, 2, 3, 1}, {3, 3, 3, 1}, {4, 3, 2, 1},
                                    {4, 3, 3, 1}, {5, 3, 3, 1}, {6, 3, 3, 1}, {7, 3, 3, 1}, {8, 3, 3, 1}};

bool bad_slot(find_ha_barcode_handle* h, int slot)
{
    return !h || slot < 0 || slot >= h->h.cardinal;
}

const find_ha_type_slot* query_slot(find_ha_barcode_handle* h, int slot)
{
    if (h->h.snapshot)
        return &h->h.snapshot->slot;
    return &h->slots[slot];
}

void refresh_mask(find_ha_barcode_handle* h)
{
    if (h->h.mask_orientation_valid)
        return;
    int mask = 0;
    for (int i = 0; i < h->h.cardinal; ++i)
        mask |= h->slots[i].orientation;
    h->h.mask_orientation = mask;
    h->h.mask_orientation_valid = 1;
}

} // namespace

find_ha_type_slot* slot_of(find_ha_barcode_handle* handle, int slot)
{
    return bad_slot(handle, slot) ? nullptr : &handle->slots[slot];
}

int confidence_of_work_count(int w)
{
    for (int i = 0; i < 15; ++i) {
        const int* p = kWorkParams[i];
        const int total = p[0] * (p[0] + 1) / 2 * p[1] * p[2] * p[3];
        if (total > w)
            return 100 * i / 15;
    }
    return 100;
}

void work_params(int work_level, int* windows, int* merges, int* thresholds)
{
    const int* p = kWorkParams[std::clamp(work_level, 0, 14)];
    *windows = p[0], *merges = p[1], *thresholds = p[2];
}

int min_number_of_bars(const find_ha_type_slot* s)
{
    const int m = std::max(s->min_length, 0);
    const int h = (m + 1) / 2;
    const bool p = s->partial != 0;
    switch (s->type) {
    case kTypeEan13:
    case kTypeUpcA: return 30;
    case kTypeEan8: return 22;
    case kTypeMsi:
    case kTypeMsi2: return p ? 4 * m + 1 : 4 * m + 7;
    case kTypeUpcE:
    case 24: return p ? 2 * m + 3 : 17; // 24: no slot binds it
    case kTypeCodabar: return p ? 4 * m + 4 : 4 * m + 8;
    case kTypeI2of5: return p ? 5 * h + 2 : 5 * h + 4;
    case 11: return p ? 5 * m + 3 : 5 * m + 6; // no slot binds it
    case kTypeCode39:
    case kTypeCode39Ascii: return p ? 5 * m + 5 : 5 * m + 10;
    case kTypeCode39Hibc: return p ? 5 * m + 5 : 5 * m + 15;
    case kTypeCode93: return p ? 3 * m + 3 : 3 * m + 13;
    case kTypeCode128: return p ? 3 * h + 3 : 3 * h + 10;
    case kTypePdf417:
    case kTypePostnet:
    case kTypePostnet5:
    case kTypePostnet9:
    case kTypePostnet11:
    case kTypePatch: return p ? 10 : 3 * h + 13;
    case kTypeGs1_128: return p ? 3 * h + 6 : 3 * h + 13;
    default: return 10;
    }
}

} // namespace qbc

using namespace qbc;

extern "C" {

find_ha_idescr* find_ha_idescr_new(const void* pixels, int32_t width, int32_t pitch, int32_t height, int32_t resolution)
{
    auto* d = new (std::nothrow) find_ha_idescr;
    if (!d)
        return nullptr;
    d->pixels = static_cast<const uint8_t*>(pixels);
    d->width = int16_t(width);
    d->pitch = int16_t(pitch);
    d->height = int16_t(height);
    d->resolution = resolution;
    return d;
}

void find_ha_idescr_destroy(find_ha_idescr* descr)
{
    delete descr;
}

find_ha_barcode_handle* find_ha_barcode_handle_new(int32_t slots)
{
    if (slots < 0 || slots > 1 << 20)
        return nullptr;
    try {
        // Header and slots in one allocation.
        const size_t bytes = sizeof(find_ha_barcode_handle) + sizeof(find_ha_type_slot) * size_t(slots);
        void* block = ::operator new(bytes, std::nothrow);
        if (!block)
            return nullptr;
        auto* h = new (block) find_ha_barcode_handle;
        h->slots = reinterpret_cast<find_ha_type_slot*>(static_cast<char*>(block) + sizeof(find_ha_barcode_handle));
        for (int i = 0; i < slots; ++i) {
            new (&h->slots[i]) find_ha_type_slot;
            h->slots[i].handle = h;
        }
        h->h.cardinal = slots;
        return h;
    } catch (...) {
        return nullptr;
    }
}

void find_ha_barcode_handle_destroy(find_ha_barcode_handle* handle)
{
    if (handle)
        ::operator delete(static_cast<void*>(handle));
}

find_ha_barcode_snapshot* find_ha_barcode_snapshot_new(find_ha_barcode_handle* handle, int32_t slot)
{
    if (bad_slot(handle, slot))
        return nullptr;
    auto* s = new (std::nothrow) find_ha_barcode_snapshot;
    if (!s)
        return nullptr;
    s->h = handle->h;
    s->h.cardinal = 1;
    s->slot = handle->slots[slot];
    return s;
}

int32_t find_ha_barcode_snapshot_set(find_ha_barcode_handle* handle, find_ha_barcode_snapshot* snapshot)
{
    if (!handle)
        return -1;
    handle->h.snapshot = snapshot;
    return 0;
}

void find_ha_barcode_snapshot_destroy(find_ha_barcode_snapshot* snapshot)
{
    delete snapshot;
}

int32_t find_ha_barcode_set_type(find_ha_barcode_handle* handle, int32_t slot, int32_t type)
{
    if (bad_slot(handle, slot))
        return -1;
    find_ha_type_slot& s = handle->slots[slot];
    s.index = slot;
    s.type = type;
    auto bind = [&](find_ha_decoder fwd, find_ha_decoder rev, int checksum) {
        if (fwd)
            s.decoder = fwd;
        if (rev)
            s.reverse_decoder = rev;
        s.checksum = checksum;
        s.checksum_strip = checksum;
        return 0;
    };
    switch (type) {
    case kTypeEan13: return bind(upca_ean12_code, nullptr, 0);
    case kTypeEan8: return bind(ean8_code, nullptr, 0);
    case kTypeMsi:
    case kTypeMsi2: return bind(msi_code, msi_code, 1);
    case kTypeUpcA: return bind(upca_ean12_code, nullptr, 1);
    case kTypeUpcE: return bind(upce_code, upce_code, 1);
    case kTypeCodabar: return bind(codabar_code, codabar_code, 1);
    case kTypeI2of5: return bind(i2of5_code, i2of5_code, 1);
    case kTypeCode39:
    case kTypeCode39Ascii:
    case kTypeCode39Hibc:
        bind(c39_code, c39_code, type == kTypeCode39Hibc ? 1 : 0);
        if (s.relaxed_structural_checks)
            s.decider = c39_decide;
        return 0;
    case kTypeCode93: return bind(c93_code, c93_code, 1);
    case kTypeCode128:
    case kTypeGs1_128: return bind(ean_128_code, ean_128_code, 1);
    case kTypePdf417:
    case kTypePostnet:
    case kTypePostnet5:
    case kTypePostnet9:
    case kTypePostnet11:
    case kTypePatch:
    case kTypeQr: return bind(nullptr, nullptr, 1);
    default: return kUnsupported;
    }
}

int32_t find_ha_barcode_set_checksum(find_ha_barcode_handle* handle, int32_t slot, int32_t checksum, int32_t strip)
{
    if (bad_slot(handle, slot))
        return -1;
    if (checksum >= 0)
        handle->slots[slot].checksum = checksum;
    if (strip >= 0)
        handle->slots[slot].checksum_strip = strip;
    return 0;
}

int32_t find_ha_barcode_set_lengths(find_ha_barcode_handle* handle, int32_t slot, int32_t min_length, int32_t max_length)
{
    if (bad_slot(handle, slot))
        return -1;
    if (min_length >= 0)
        handle->slots[slot].min_length = min_length;
    if (max_length > 0)
        handle->slots[slot].max_length = max_length;
    else if (max_length == 0)
        handle->slots[slot].max_length = 1073741823;
    return 0;
}

int32_t find_ha_barcode_set_partial(find_ha_barcode_handle* handle, int32_t slot, int32_t value)
{
    if (bad_slot(handle, slot))
        return -1;
    if (value >= 0)
        handle->slots[slot].partial = value;
    return 0;
}

int32_t find_ha_barcode_set_relaxed_structural_checks(find_ha_barcode_handle* handle, int32_t slot, int32_t value)
{
    if (bad_slot(handle, slot))
        return -1;
    find_ha_type_slot& s = handle->slots[slot];
    if (value >= 0)
        s.relaxed_structural_checks = value;
    if ((s.type == kTypeCode39 || s.type == kTypeCode39Ascii || s.type == kTypeCode39Hibc) && s.relaxed_structural_checks)
        s.decider = c39_decide;
    return 0;
}

int32_t find_ha_barcode_set_orientation(find_ha_barcode_handle* handle, int32_t slot, int32_t mask)
{
    if (bad_slot(handle, slot))
        return -1;
    handle->slots[slot].orientation = mask;
    handle->h.mask_orientation_valid = 0;
    return 0;
}

int32_t find_ha_barcode_set_direction(find_ha_barcode_handle* handle, int32_t slot, int32_t mask)
{
    if (bad_slot(handle, slot))
        return -1;
    handle->slots[slot].direction = mask;
    return 0;
}

int32_t find_ha_barcode_set_option(find_ha_barcode_handle* handle, int32_t id, int32_t value)
{
    if (handle && id == 1)
        handle->h.option = value;
    return 0;
}

int32_t find_ha_barcode_get_option(find_ha_barcode_handle* handle, int32_t id)
{
    return handle && id == 1 ? handle->h.option : 0;
}

void find_ha_barcode_set_global(find_ha_barcode_handle* handle, int32_t value)
{
    if (handle)
        handle->h.global = value ? 1 : 0;
}

void find_ha_barcode_set_work_depth(find_ha_barcode_handle* handle, int32_t depth)
{
    if (!handle)
        return;
    handle->h.work_depth = depth;
    handle->h.work_level = depth > 104 ? 14 : depth < -6 ? 0 : depth / 7;
}

int32_t find_ha_barcode_get_work_depth(find_ha_barcode_handle* handle)
{
    return handle ? handle->h.work_depth : 0;
}

int32_t find_ha_barcode_get_cardinal(find_ha_barcode_handle* handle)
{
    return handle ? handle->h.cardinal : 0;
}

int32_t find_ha_barcode_get_type(find_ha_barcode_handle* handle, int32_t slot)
{
    if (bad_slot(handle, slot))
        return 0;
    return int32_t(query_slot(handle, slot)->type);
}

int32_t find_ha_barcode_get_structural_check(find_ha_barcode_handle* handle, int32_t slot)
{
    return bad_slot(handle, slot) ? 0 : query_slot(handle, slot)->structural_check;
}

int32_t find_ha_barcode_get_partial_detection(find_ha_barcode_handle* handle, int32_t slot)
{
    return bad_slot(handle, slot) ? 0 : query_slot(handle, slot)->partial_detection;
}

int32_t find_ha_barcode_get_observed_length(find_ha_barcode_handle* handle, int32_t slot)
{
    return bad_slot(handle, slot) ? 0 : query_slot(handle, slot)->observed_length;
}

// The slot is not validated by the original contract; an index outside reads 0 here.
int32_t find_ha_barcode_get_orientation(find_ha_barcode_handle* handle, int32_t slot)
{
    if (!handle)
        return 0;
    if (handle->h.snapshot)
        return handle->h.snapshot->slot.orientation_found;
    return bad_slot(handle, slot) ? 0 : handle->slots[slot].orientation_found;
}

int32_t find_ha_barcode_get_confidence(find_ha_barcode_handle* handle)
{
    if (!handle)
        return 0;
    const int w = handle->h.snapshot ? handle->h.snapshot->h.work_count : handle->h.work_count;
    return confidence_of_work_count(w);
}

int32_t find_ha_barcode_reset_flags(find_ha_barcode_handle* handle, int32_t slot)
{
    if (!handle || slot >= handle->h.cardinal || (slot < 0 && handle->h.cardinal == 0))
        return -1;
    const int first = slot < 0 ? 0 : slot;
    const int last = slot < 0 ? handle->h.cardinal - 1 : slot;
    for (int i = first; i <= last; ++i) {
        find_ha_type_slot& s = handle->slots[i];
        s.orientation_found = s.partial_detection = s.observed_length = s.structural_check = 0;
    }
    return 0;
}

int32_t find_ha_barcode_any_horizontal(find_ha_barcode_handle* handle)
{
    if (!handle)
        return 0;
    refresh_mask(handle);
    return handle->h.mask_orientation == 0 || (handle->h.mask_orientation & 1) ? 1 : 0;
}

int32_t find_ha_barcode_any_vertical(find_ha_barcode_handle* handle)
{
    if (!handle)
        return 0;
    refresh_mask(handle);
    return handle->h.mask_orientation == 0 || (handle->h.mask_orientation & 2) ? 1 : 0;
}

int32_t find_ha_barcode_any_slanted_horizontal(find_ha_barcode_handle* handle)
{
    if (!handle)
        return 0;
    refresh_mask(handle);
    return handle->h.mask_orientation & 4;
}

int32_t find_ha_barcode_any_slanted_vertical(find_ha_barcode_handle* handle)
{
    if (!handle)
        return 0;
    refresh_mask(handle);
    return handle->h.mask_orientation & 8;
}

int32_t find_ha_barcode_get_min_number_of_bars(find_ha_barcode_handle* handle)
{
    if (!handle)
        return 32767;
    int best = 32767;
    for (int i = 0; i < handle->h.cardinal; ++i)
        best = std::min(best, min_number_of_bars(&handle->slots[i]));
    return best;
}

} // extern "C"
