// Find-barcodes entry points and the search driver: postal, patch, QR and linear/PDF417
// passes over the bound page, duplicate removal and delivery through the result callback.
#include "finders.h"
#include "grey_search.h"
#include "progress.h"
#include "rotate.h"
#include "zone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace qbc {
namespace {

// Weight of each progress phase of the linear and PDF417 pass.
constexpr double kPhaseWeight = 4;

struct SlotClasses {
    int pdf417 = -1, postal = -1, postal19 = -1, postal20 = -1, postal21 = -1, patch = -1, qr = -1;
    int linear = 0;
};

SlotClasses classify(find_ha_barcode_handle* h)
{
    SlotClasses c;
    for (int i = 0; i < h->h.cardinal; ++i) {
        const int64_t t = h->slots[i].type;
        if (t == kTypePdf417)
            c.pdf417 = i;
        else if (t >= kTypePostnet && t <= kTypePostnet11) {
            c.postal = i;
            if (t == kTypePostnet5)
                c.postal19 = i;
            if (t == kTypePostnet9)
                c.postal20 = i;
            if (t == kTypePostnet11)
                c.postal21 = i;
        } else if (t == kTypePatch)
            c.patch = i;
        else if (t == kTypeQr)
            c.qr = i;
        else if (t != -1)
            c.linear++;
    }
    return c;
}

int deliver_bytes(dtct_handle* ctx, const std::string& text, int text_form, int slot, int x0, int y0, int x1, int y1,
                  int orientation)
{
    if (text_form == 2) {
        std::vector<uint32_t> units(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            units[i] = uint8_t(text[i]);
        return call_cb(ctx, units.data(), int(units.size()), 2, slot, x0, y0, x1, y1, orientation);
    }
    return call_cb(ctx, text.c_str(), int(text.size()), 1, slot, x0, y0, x1, y1, orientation);
}

struct MonitorGuard {
    common_zbcode::SubProgressMonitor* m;
    ~MonitorGuard() { delete_progress_monitor(m); }
};

int whole_image_entry(dtct_handle* ctx)
{
    const int e = new_entry(ctx, 300);
    if (e < 0)
        return e;
    set_zone(ctx, e, ctx->width / 2, ctx->height / 2, ctx->width, ctx->height);
    set_asym_zone(ctx, e, ctx->width / 2, ctx->height / 2, ctx->width / 2 + 1, ctx->width / 2 + 1,
                  ctx->height / 2 + 1, ctx->height / 2 + 1);
    set_zone_property(ctx, e, 1, 0);
    return e;
}

int normalise(int o)
{
    if (o < 0)
        o += 360;
    if (o >= 360)
        o %= 360;
    return o;
}

int area_overlap(const LinearResult& a, const LinearResult& b)
{
    const int ix = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    const int iy = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return ix > 0 && iy > 0 ? ix * iy : 0;
}

// A copy of the page rectangle [x0, x1) x [y0, y1), clipped to the page.
BitView crop_view(const BitView& page, int x0, int y0, int x1, int y1, std::vector<uint8_t>& store)
{
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, page.width), y1 = std::min(y1, page.height);
    BitView v;
    if (x1 <= x0 || y1 <= y0)
        return v;
    v.width = x1 - x0, v.height = y1 - y0, v.stride = (v.width + 7) / 8;
    // Rows are written in order, eight bytes at a time of which seven stay, so a chunk may
    // spill up to seven bytes into the next row (written over later) or into the slack after
    // the last one.
    store.assign(size_t(v.stride) * size_t(v.height) + 8, 0);
    const int shift = x0 & 7;
    const int src_bytes = (page.width + 7) / 8 - (x0 >> 3);
    for (int y = 0; y < v.height; ++y) {
        const uint8_t* src = page.pixels + size_t(y0 + y) * size_t(page.stride) + size_t(x0 >> 3);
        uint8_t* dst = store.data() + size_t(y) * size_t(v.stride);
        if (shift == 0) {
            std::memcpy(dst, src, size_t(v.stride));
        } else {
            // seven bytes at a time from a word shifted into place, stored as one word: its
            // eighth byte, short of the next byte's bits, is written over by the next chunk
            for (int b = 0; b < v.stride; b += 7) {
                const uint64_t w = __builtin_bswap64(load_row_bits(src, b, src_bytes) << shift);
                std::memcpy(dst + b, &w, 8);
            }
        }
        if (v.width & 7) // pixels beyond the crop are white
            dst[v.stride - 1] &= uint8_t(0xFF << (8 - (v.width & 7)));
    }
    store.resize(size_t(v.stride) * size_t(v.height) + 1);
    v.pixels = store.data();
    return v;
}

struct CandidateStats {
    int status = 0;
    int unread_linear = 0, unread_pdf = 0, linear_read = 0, pdf_read = 0;
    int pdf_attempts = 0; // PDF417 decoder calls
};

// Zone processing of a whole-image zone, then every barcode candidate read inside its box;
// each result goes to `take` (with true for a linear result) in the context's coordinates.
template <class Take>
CandidateStats read_candidates(dtct_handle* ctx, find_ha_barcode_handle* handle, const SlotClasses& sc, bool slanted,
                               Take take)
{
    CandidateStats st;
    const int e = whole_image_entry(ctx);
    if (e < 0) {
        st.status = kMemoryShort;
        return st;
    }
    ZoneEntry* entry = entry_at(ctx, e);
    do_single_zone_processing(ctx, entry);
    const BitView page = page_view(ctx);
    std::vector<uint8_t> crop;
    for (int i = 0; entry->results && i < entry->results->used; ++i) {
        const ZoneResult r = entry->results->records[i];
        if (r.kind != 13 && r.kind != 14)
            continue;
        const int m = 6;
        const BitView v = crop_view(page, r.a - m, r.b - m, r.c + m, r.d + m, crop);
        if (v.width <= 0 || v.height <= 0)
            continue;
        const int dx = std::max(r.a - m, 0), dy = std::max(r.b - m, 0);
        std::vector<LinearResult> got;
        if (sc.linear > 0) {
            scan_linear(handle, v, r.kind == 14, r.kind == 13, slanted, got);
            (got.empty() ? st.unread_linear : st.linear_read)++;
        }
        const size_t nlin = got.size();
        // The PDF417 decoder tries only a box the linear decoders did not read.
        if (sc.pdf417 >= 0 && nlin == 0) {
            st.pdf_attempts += scan_pdf417(handle, sc.pdf417, v, r.kind == 14, r.kind == 13, got);
            if (got.size() == nlin) {
                st.unread_pdf++;
                log(ctx, 5, "PDF417 not recognized\n");
            } else {
                st.pdf_read++;
                log(ctx, 5, "Found PDF417 barcode code %s\n", got.back().text.c_str());
            }
        }
        for (size_t k = 0; k < got.size(); ++k) {
            LinearResult& g = got[k];
            g.x0 += dx, g.x1 += dx, g.y0 += dy, g.y1 += dy;
            take(g, k < nlin);
        }
    }
    destroy_later_entries(ctx, 0);
    return st;
}

// Slanted search: the candidates of copies resampled along slanted lines, whose linear
// results are mapped back onto the page; the first copy that reads anything ends it.
int read_slanted_copies(dtct_handle* ctx, find_ha_barcode_handle* handle, const SlotClasses& sc, bool slanted,
                        std::vector<LinearResult>& found, int& linear_read)
{
    const BitView page = page_view(ctx);
    ZoneEntry zone; // the page itself
    zone.cx = int16_t(page.width / 2), zone.cy = int16_t(page.height / 2);
    zone.left = int16_t(page.width / 2), zone.right = int16_t(page.width - page.width / 2);
    zone.up = int16_t(page.height / 2), zone.down = int16_t(page.height - page.height / 2);
    // Only linear results are taken from the copies: no PDF417 attempts there.
    SlotClasses linear_only = sc;
    linear_only.pdf417 = -1;
    for (Walk walk : {Walk::pidifo, Walk::pidisi, Walk::mpidisi}) {
        CopyMap map;
        dtct_handle* copy = rotate_copy(ctx, &zone, walk, &map);
        if (!copy)
            return kMemoryShort;
        copy->current = handle;
        const int before = linear_read;
        read_candidates(copy, handle, linear_only, slanted, [&](LinearResult& g, bool linear_result) {
            int xs[4], ys[4];
            const int us[4] = {g.x0, g.x1, g.x0, g.x1}, rs[4] = {g.y0, g.y0, g.y1 - 1, g.y1 - 1};
            for (int k = 0; k < 4; ++k)
                if (!map.to_page(us[k], rs[k], &xs[k], &ys[k]))
                    return;
            g.x0 = *std::min_element(xs, xs + 4), g.x1 = *std::max_element(xs, xs + 4) + 1;
            g.y0 = *std::min_element(ys, ys + 4), g.y1 = *std::max_element(ys, ys + 4) + 1;
            if (linear_result) {
                ++linear_read;
                found.push_back(std::move(g));
            }
        });
        copy->current = nullptr;
        dtct_destroy_handle(copy);
        log(ctx, 5, "# of candidates read in a slanted copy %d\n", linear_read - before);
        if (linear_read > before)
            break;
    }
    return 0;
}

// What one search looks for and how, fixed at its start.
struct Search {
    dtct_handle* ctx;
    find_ha_barcode_handle* handle;
    common_zbcode::SubProgressMonitor* monitor;
    SlotClasses sc;
    int min_height = 0, max_height = 0;
    int min_bar_length = 0; // option 2 of every pass
    bool slanted = false;
    int text_form = 1;
};

// Options, directions and the minimum bar length of a search.
void set_up(Search& s)
{
    dtct_handle* ctx = s.ctx;
    find_ha_barcode_handle* handle = s.handle;
    find_ha_barcode_reset_flags(handle, -1);
    ctx->current = handle;
    set_option(ctx, kOptionRunFilter, 1);
    set_option(ctx, kOptionMinRun, 8);
    s.min_height = int(ctx->options[kOptionMinHeight]);
    s.max_height = int(ctx->options[kOptionMaxHeight]);
    set_option(ctx, kOptionCandidates, 0);

    const bool H = find_ha_barcode_any_horizontal(handle), V = find_ha_barcode_any_vertical(handle);
    const bool SH = find_ha_barcode_any_slanted_horizontal(handle), SV = find_ha_barcode_any_slanted_vertical(handle);
    if (H && V)
        ctx->options[kOptionDirections] = SH && SV ? 15 : SH ? 5 : SV ? 10 : ctx->options[kOptionDirections];
    else if (H)
        ctx->options[kOptionDirections] = SH ? 5 : 1;
    else if (V)
        ctx->options[kOptionDirections] = SV ? 10 : 2;
    s.slanted = SH || SV;
    s.min_bar_length = s.slanted ? 18 : (s.min_height <= 0 ? 20 : s.min_height / 3 + 1);
    set_option(ctx, kOptionMinBar, s.min_bar_length);
    ctx->api_installed = true;
    s.sc = classify(handle);
    for (uint32_t i = kOptionHorizontalGap; i <= kOptionVerticalGap; ++i)
        ctx->options[size_t(i)] = 0;
    for (uint32_t i = kOptionColumnTolerance; i <= kOptionCrossingMargin; ++i)
        ctx->options[size_t(i)] = 6;
    s.text_form = find_ha_barcode_get_option(handle, 1) == 2 ? 2 : 1;
}

void postal_pass(Search& s)
{
    dtct_handle* ctx = s.ctx;
    const BitView page = page_view(ctx);
    std::string text;
    int orientation = 0, box[4] = {0, 0, page.width, page.height};
    int n = read_postnet(s.handle, page, int(ctx->options[kOptionImageResolution]), 0, text, &orientation, box);
    if (n < 1)
        n = read_postnet(s.handle, page, int(ctx->options[kOptionImageResolution]), 1, text, &orientation, box);
    if (n < 1) {
        log(ctx, 5, "Postnet not recognized\n");
        return;
    }
    int slot = s.sc.postal;
    if (s.sc.postal19 >= 0 && (n == 5 || n == 6))
        slot = s.sc.postal19;
    else if (s.sc.postal20 >= 0 && (n == 9 || n == 10))
        slot = s.sc.postal20;
    else if (s.sc.postal21 >= 0 && (n == 11 || n == 12))
        slot = s.sc.postal21;
    log(ctx, 5, "Found postnet type %08x code %s ori %d\n", n, text.c_str(), 0);
    deliver_bytes(ctx, text, s.text_form, slot, 0, 0, page.width, page.height, orientation);
}

// A whole-image zone searched for one class of symbols only; null when memory is short.
ZoneEntry* class_entry(Search& s, int classes)
{
    set_option(s.ctx, kOptionMinBar, s.min_bar_length);
    set_option(s.ctx, kOptionClasses, classes);
    const int e = whole_image_entry(s.ctx);
    return e < 0 ? nullptr : entry_at(s.ctx, e);
}

// Patch mark kinds and the patch values 1 to 6 they stand for.
constexpr std::array<std::pair<int, int>, 6> kPatchValues = {{{80, 1}, {65, 2}, {68, 3}, {20, 4}, {17, 5}, {5, 6}}};

int patch_pass(Search& s)
{
    dtct_handle* ctx = s.ctx;
    ZoneEntry* entry = class_entry(s, kClassPatch);
    if (!entry)
        return kMemoryShort;
    find_patch_marks(ctx, entry);
    for (int i = 0; entry->results && i < entry->results->used; ++i) {
        const ZoneResult& r = entry->results->records[i];
        const auto* row = std::find_if(kPatchValues.begin(), kPatchValues.end(),
                                       [&](const std::pair<int, int>& p) { return p.first == r.kind; });
        if (row == kPatchValues.end())
            continue;
        const char text[2] = {char(row->second), 0};
        call_cb(ctx, text, 1, 1, s.sc.patch, r.a, r.b, r.c, r.d, 0);
    }
    destroy_later_entries(ctx, 0);
    return 0;
}

int qr_pass(Search& s)
{
    dtct_handle* ctx = s.ctx;
    ZoneEntry* entry = class_entry(s, kClassQr);
    if (!entry)
        return kMemoryShort;
    find_qr_codes(ctx, entry);
    for (int i = 0; entry->results && i < entry->results->used; ++i) {
        const ZoneResult& r = entry->results->records[i];
        if (r.kind != 21 || !r.text)
            continue;
        call_cb(ctx, r.text, std::min(r.text_length, kMaxDeliveredUnits), 2, s.sc.qr, r.a, r.b, r.c, r.d, 0);
    }
    destroy_later_entries(ctx, 0);
    return 0;
}

// QR Code symbols read on a grey picture, structured-append parts merged, to the callback.
int deliver_grey_qr(Search& s, std::vector<GreyQrResult>& found)
{
    if (found.empty())
        return 0;
    ZoneResultBlock block;
    std::vector<ZoneResult> records(found.size());
    block.capacity = block.used = uint16_t(std::min<size_t>(found.size(), 65535));
    block.records = records.data();
    for (size_t i = 0; i < block.used; ++i) {
        ZoneResult& r = records[i];
        r.kind = 21;
        r.a = int16_t(found[i].x0), r.b = int16_t(found[i].y0), r.c = int16_t(found[i].x1), r.d = int16_t(found[i].y1);
        r.f = int32_t(found[i].append_word);
        r.text_length = int32_t(found[i].text.size());
        r.text = new uint32_t[std::max<size_t>(1, found[i].text.size())];
        std::copy(found[i].text.begin(), found[i].text.end(), r.text);
    }
    merge_structured_append(&block);
    for (int i = 0; i < block.used; ++i) {
        const ZoneResult& r = records[size_t(i)];
        if (r.text)
            call_cb(s.ctx, r.text, std::min(r.text_length, kMaxDeliveredUnits), 2, s.sc.qr, r.a, r.b, r.c, r.d, 0);
    }
    for (ZoneResult& r : records)
        delete[] r.text;
    return 0;
}

struct LinearPassStats {
    int pdf_attempts = 0;
    size_t linear_count = 0;
};

// Linear and PDF417 symbols of the one-bit page: the bar suites' candidate boxes, the slanted
// copies when nothing straight was read, then the page-wide scans.
int bit_linear_pass(Search& s, std::vector<LinearResult>& found, LinearPassStats& stats)
{
    dtct_handle* ctx = s.ctx;
    find_ha_barcode_handle* handle = s.handle;
    const SlotClasses& sc = s.sc;
    const BitView page = page_view(ctx);
    const intptr_t directions = ctx->options[kOptionDirections];
    const bool horizontal = directions == 0 || (directions & kDirectionsHorizontal);
    const bool vertical = directions == 0 || (directions & kDirectionsVertical);
    // Bar suites of the page's zone first: each candidate box is read on its own. The
    // scan of the whole page follows when a candidate reads nothing or none was found.
    int unread_linear = 0, unread_pdf = 0, linear_read = 0, pdf_read = 0;
    {
        auto candidates = read_candidates(ctx, handle, sc, s.slanted, [&](LinearResult& g, bool) {
            found.push_back(std::move(g));
        });
        if (candidates.status < 0)
            return candidates.status;
        unread_linear = candidates.unread_linear, unread_pdf = candidates.unread_pdf;
        linear_read = candidates.linear_read, pdf_read = candidates.pdf_read;
        stats.pdf_attempts = candidates.pdf_attempts;
    }
    // Slanted search: the same on copies resampled along slanted lines, whose results
    // are mapped back onto the page.
    if (s.slanted && sc.linear > 0 && linear_read == 0) {
        const int status = read_slanted_copies(ctx, handle, sc, s.slanted, found, linear_read);
        if (status < 0)
            return status;
    }
    log(ctx, 5, "# of candidates read %d, unread %d\n", linear_read + pdf_read, unread_linear + unread_pdf);
    if (sc.linear > 0 && (unread_linear > 0 || linear_read == 0))
        scan_linear(handle, page, horizontal, vertical, s.slanted, found);
    if (s.monitor->start_new_phase(kPhaseWeight) == kRefused)
        return kRefused;
    stats.linear_count = found.size();
    // The page-wide search reads one symbol, as the decoder does: it is made only when no
    // candidate box gave a PDF417 symbol.
    if (sc.pdf417 >= 0 && pdf_read == 0)
        stats.pdf_attempts += scan_pdf417(handle, sc.pdf417, page, horizontal, vertical, found);
    return 0;
}

// The regions no result covers a third of (a linear symbol's box leaves out the print and paper
// of its label): where other symbols may still be.
template <class Box>
std::vector<GreyRegion> regions_left(const std::vector<GreyRegion>& regions, const std::vector<Box>& read)
{
    std::vector<GreyRegion> left;
    for (const GreyRegion& r : regions) {
        const int area = (r.x1 - r.x0) * (r.y1 - r.y0);
        const bool covered = std::any_of(read.begin(), read.end(), [&](const Box& o) {
            const int ix = std::min(r.x1, o.x1) - std::max(r.x0, o.x0), iy = std::min(r.y1, o.y1) - std::max(r.y0, o.y0);
            return ix > 0 && iy > 0 && 10 * ix * iy > 3 * area;
        });
        if (!covered)
            left.push_back(r);
    }
    return left;
}

// The symbols of a grey picture's busy regions: linear ones first (most regions are theirs),
// then PDF417 and QR Code in the regions those left. QR Code symbols are delivered at once;
// the linear and PDF417 ones in `found`.
int grey_search(Search& s, const GreyView& grey, const std::vector<GreyRegion>& regions,
                std::vector<LinearResult>& found, LinearPassStats& stats)
{
    if (s.sc.linear > 0)
        read_grey_linear(s.ctx, s.handle, grey, regions, s.slanted, found);
    stats.linear_count = found.size();
    std::vector<GreyRegion> left = regions_left(regions, found);
    if (s.sc.pdf417 >= 0) {
        stats.pdf_attempts += read_grey_pdf417(s.ctx, s.handle, s.sc.pdf417, grey, left, found);
        left = regions_left(left, found);
    }
    if (s.monitor->start_new_phase(kPhaseWeight) == kRefused)
        return kRefused;
    if (s.sc.qr >= 0) {
        std::vector<GreyQrResult> qr;
        read_grey_qr(s.ctx, grey, left, qr);
        const int status = deliver_grey_qr(s, qr);
        if (status < 0)
            return status;
    }
    return 0;
}

// Results whose bars are longer or shorter than the height limits ask are dropped.
std::vector<LinearResult> within_heights(const Search& s, std::vector<LinearResult>& found)
{
    std::vector<LinearResult> kept;
    for (auto& r : found) {
        const int bar_length = r.vertical ? r.x1 - r.x0 : r.y1 - r.y0;
        if ((s.max_height > 0 && s.max_height < bar_length) || (s.min_height > 0 && s.min_height > bar_length))
            continue;
        kept.push_back(std::move(r));
    }
    return kept;
}

// Duplicate texts: a reading inside another, or the same text at the same place.
std::vector<char> duplicate_texts(std::vector<LinearResult>& kept)
{
    std::vector<char> removed(kept.size(), 0);
    for (size_t m = 0; m < kept.size(); ++m) {
        if (removed[m])
            continue;
        for (size_t k = m + 1; k < kept.size() && !removed[m]; ++k) {
            if (removed[k])
                continue;
            LinearResult& a = kept[m];
            LinearResult& b = kept[k];
            const int area_a = std::max(1, (a.x1 - a.x0) * (a.y1 - a.y0));
            const int area_b = std::max(1, (b.x1 - b.x0) * (b.y1 - b.y0));
            const int inter = area_overlap(a, b);
            if (a.structural == 1 && b.structural == 1) {
                if (inter * 4 > area_a || inter * 4 > area_b)
                    (a.text.size() < b.text.size() ? removed[m] : removed[k]) = 1;
            } else if (a.structural || b.structural) {
                if (inter * 3 > area_a || inter * 3 > area_b)
                    (a.structural ? removed[m] : removed[k]) = 1;
            } else if (a.text == b.text && a.slot == b.slot) {
                const int ux = std::max(a.x1, b.x1) - std::min(a.x0, b.x0);
                const int uy = std::max(a.y1, b.y1) - std::min(a.y0, b.y0);
                const int dx = std::abs((a.x0 + a.x1) - (b.x0 + b.x1)) / 2;
                const int dy = std::abs((a.y0 + a.y1) - (b.y0 + b.y1)) / 2;
                if (4 * dx < ux && 4 * dy < uy)
                    removed[k] = 1;
            }
        }
    }
    return removed;
}

// Each kept result through the result callback, with its slot's snapshot attached meanwhile.
void deliver_linear(Search& s, std::vector<LinearResult>& kept, const std::vector<char>& removed)
{
    find_ha_barcode_handle* handle = s.handle;
    const int width = s.ctx->width, height = s.ctx->height;
    for (size_t i = 0; i < kept.size(); ++i) {
        LinearResult& r = kept[i];
        if (removed[i])
            continue;
        find_ha_type_slot& slot = handle->slots[r.slot];
        slot.orientation_found = normalise(r.orientation);
        slot.structural_check = r.structural;
        slot.partial_detection = r.partial;
        slot.observed_length = int(r.text.size());
        handle->h.work_count = std::min(324, r.votes * 25);
        find_ha_barcode_snapshot* snap = find_ha_barcode_snapshot_new(handle, r.slot);
        find_ha_barcode_snapshot_set(handle, snap);
        const int x0 = std::max(r.x0, 0), y0 = std::max(r.y0, 0), x1 = std::min(r.x1, width), y1 = std::min(r.y1, height);
        if (!r.units.empty() && s.text_form == 2) // characters an ECI made of bytes
            call_cb(s.ctx, r.units.data(), std::min(int(r.units.size()), kMaxDeliveredUnits), 2, r.slot, x0, y0, x1, y1,
                    normalise(r.orientation));
        else
            deliver_bytes(s.ctx, r.text, s.text_form, r.slot, x0, y0, x1, y1, normalise(r.orientation));
        find_ha_barcode_snapshot_set(handle, nullptr);
        find_ha_barcode_snapshot_destroy(snap);
    }
}

int linear_and_pdf417_pass(Search& s, const GreyView& grey, const std::vector<GreyRegion>& regions)
{
    dtct_handle* ctx = s.ctx;
    set_option(ctx, kOptionClasses, (s.sc.linear > 0 ? kClassLinear : 0) | (s.sc.pdf417 >= 0 ? kClassPdf417 : 0));
    set_option(ctx, kOptionMinBar, s.min_bar_length);
    if (s.monitor->start_new_phase(kPhaseWeight) == kRefused)
        return kRefused;
    std::vector<LinearResult> found;
    LinearPassStats stats;
    const int status = grey.pixels ? grey_search(s, grey, regions, found, stats) : bit_linear_pass(s, found, stats);
    if (status < 0) {
        for (auto& r : found)
            find_ha_barcode_snapshot_destroy(r.snapshot);
        return status;
    }
    log(ctx, 5, "# of bc zones is %d\n", int(found.size()));
    std::vector<LinearResult> kept = within_heights(s, found);
    const std::vector<char> removed = duplicate_texts(kept);
    deliver_linear(s, kept, removed);
    log(ctx, 5, "# of linear recognition calls is %d\n", int(stats.linear_count));
    log(ctx, 5, "# of PDF417 recognition calls is %d\n", stats.pdf_attempts);
    destroy_later_entries(ctx, 0);
    return 0;
}

int run_driver(dtct_handle* ctx, find_ha_barcode_handle* handle, dtct_progress_callback progress, void* user)
{
    MonitorGuard monitor{new_sub_progress_monitor(progress, user)};
    Search s{ctx, handle, monitor.m, {}};
    set_up(s);
    const GreyView grey = grey_view(ctx);
    // A grey picture gets its whole one-bit page only for the passes that read one.
    if (grey.pixels && (s.sc.postal >= 0 || s.sc.patch >= 0)) {
        const int status = bind_page_bits(ctx);
        if (status < 0)
            return status;
    }
    const BitView page = page_view(ctx);
    if (!grey.pixels && (!page.pixels || page.width <= 0 || page.height <= 0))
        return 0;
    const std::vector<GreyRegion> regions = grey.pixels ? find_grey_regions(grey) : std::vector<GreyRegion>{};
    for (const GreyRegion& r : regions)
        log(ctx, 5, "Grey region (%d, %d) (%d, %d): %d blocks, coherence %.2f, contrast %.1f, facing %.1f degrees\n",
            r.x0, r.y0, r.x1, r.y1, r.blocks, r.coherence, r.contrast,
            r.directions.empty() ? -1.0 : r.directions.front() * 180 / M_PI);
    if (s.sc.postal >= 0 && page.pixels)
        postal_pass(s);
    if (s.sc.patch >= 0 && page.pixels) {
        const int status = patch_pass(s);
        if (status < 0)
            return status;
    }
    if (grey.pixels) // every symbology of the regions in one search
        return s.sc.linear > 0 || s.sc.pdf417 >= 0 || s.sc.qr >= 0 ? linear_and_pdf417_pass(s, grey, regions) : 0;
    if (s.sc.qr >= 0) {
        const int status = qr_pass(s);
        if (status < 0)
            return status;
    }
    if (s.sc.linear > 0 || s.sc.pdf417 >= 0)
        return linear_and_pdf417_pass(s, grey, regions);
    return 0;
}

// dtct_fbc_img_1's symbology bits: (bit, decoder type, checksum).
constexpr int kBitTable[20][3] = {{0, 1, 0},   {1, 1, 1},   {2, 2, 0},   {3, 2, 1},   {4, 4, 1},
                                  {5, 3, 1},   {6, 6, 1},   {7, 5, 1},   {8, 7, 0},   {9, 7, 1},
                                  {11, 8, 1},  {16, 9, 0},  {17, 10, 0}, {18, 10, 1}, {19, 11, 1},
                                  {20, 12, 0}, {21, 13, 1}, {22, 15, 1}, {24, 16, 1}, {27, 14, 1}};

} // namespace

int fbc_img_internal(dtct_handle* ctx, find_ha_barcode_handle* handle, dtct_progress_callback progress, void* user)
{
    const int status = run_driver(ctx, handle, progress, user);
    destroy_later_entries(ctx, 0);
    find_ha_barcode_snapshot_set(handle, nullptr);
    return status;
}

} // namespace qbc

using namespace qbc;

extern "C" {

int32_t dtct_fbc_img_3(dtct_handle* ctx, find_ha_barcode_handle* handle, dtct_progress_callback progress,
                       void* progress_user)
{
    if (!ctx || ctx->kind != kContextKind || !handle)
        return kRefused;
    try {
        log(ctx, 5, "Entering dtct_fbc_img_3\n");
        find_ha_barcode_set_option(handle, 1, 2);
        return fbc_img_internal(ctx, handle, progress, progress_user);
    } catch (const std::bad_alloc&) {
        destroy_later_entries(ctx, 0);
        return kMemoryShort;
    } catch (...) {
        destroy_later_entries(ctx, 0);
        return kMemoryShort;
    }
}

int32_t dtct_fbc_img_2(dtct_handle* ctx, dtct_result_callback callback, void* user, find_ha_barcode_handle* handle)
{
    if (!ctx || ctx->kind != kContextKind || !handle)
        return kRefused;
    try {
        ctx->options[kOptionDelivery] = 2;
        ctx->options[kOptionResultCallback] = reinterpret_cast<intptr_t>(callback);
        ctx->options[kOptionResultUser] = reinterpret_cast<intptr_t>(user);
        ctx->options[kOptionTextForm] = 1;
        find_ha_barcode_set_option(handle, 1, 2);
        std::unique_ptr<common_zbcode::ProgressMonitor> dummy(new_dummy_progress_monitor());
        return fbc_img_internal(ctx, handle, call_progress_monitor, dummy.get());
    } catch (...) {
        destroy_later_entries(ctx, 0);
        return kMemoryShort;
    }
}

int32_t dtct_fbc_img_1(dtct_handle* ctx, dtct_result_callback callback, void* user, uint32_t bits,
                       int32_t min_height, int32_t max_height)
{
    if (!ctx || ctx->kind != kContextKind)
        return kRefused;
    int n = 0;
    for (const auto& row : kBitTable)
        if (bits & (1u << row[0]))
            ++n;
    find_ha_barcode_handle* handle = find_ha_barcode_handle_new(n);
    if (!handle)
        return kMemoryShort;
    int slot = 0;
    for (const auto& row : kBitTable) {
        if (!(bits & (1u << row[0])))
            continue;
        find_ha_barcode_set_type(handle, slot, row[1]);
        find_ha_barcode_set_checksum(handle, slot, row[2], row[2]);
        ++slot;
    }
    ctx->options[kOptionMinHeight] = min_height;
    ctx->options[kOptionMaxHeight] = max_height;
    const int status = dtct_fbc_img_2(ctx, callback, user, handle);
    find_ha_barcode_handle_destroy(handle);
    return status;
}

} // extern "C"
