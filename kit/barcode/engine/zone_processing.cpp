// Zone processing: runs of the zone in both directions, bars, then features, bar suites,
// QR symbols, patch marks and symmetric marks as the classes of option 28 ask.
#include "finders.h"
#include "windows.h"
#include "zone.h"

#include <algorithm>

namespace qbc {

int do_zone_processing(dtct_handle* ctx)
{
    if (!ctx || !ctx->entries)
        return 0;
    for (int i = 0; ctx->entries && i < ctx->entries->count; ++i) {
        ZoneEntry* e = entry_at(ctx, i);
        if (e && e->kind == 1)
            do_single_zone_processing(ctx, e);
    }
    return 0;
}

int do_single_zone_processing(dtct_handle* ctx, ZoneEntry* entry, ZoneWork* out)
{
    compute_image_runs(ctx);
    if (entry->results)
        entry->results->used = 0;
    const int x = entry->cx, y = entry->cy;
    log(ctx, 5, "Zone is (%d, %d), (%d, %d)\n", x - entry->left, y - entry->up, x + entry->right, y + entry->down);
    const int32_t r4 = int32_t(ctx->options[4]), r3 = int32_t(ctx->options[3]) ? int32_t(ctx->options[3]) : 1;
    const int top = (y - entry->up) * r4 / r3;
    const int bottom = top + (entry->up + entry->down) * r4 / r3;
    const int left = r4 * (x - entry->left) / r3;
    const int right = left + r4 * (entry->left + entry->right) / r3;
    log(ctx, 5, "Scaled zone is (%d, %d), (%d, %d)\n", left, top, right, bottom);
    if (bottom < 0 || top >= ctx->height || right < 0 || left >= ctx->width || !ctx->pixels)
        return 0;

    ZoneWork local;
    ZoneWork& w = out ? *out : local;
    w.top = std::max(top, 0), w.bottom = std::min(bottom, ctx->height - 1);
    w.left = std::max(left, 0), w.right = std::min(right, ctx->width - 1);

    const int classes = int(ctx->options[28]);
    const int d = int(ctx->options[34]);
    const bool features = classes & 1, marks = classes & 2, linear = classes & 4, pdf = classes & 8;
    const bool any_runs = features || marks || linear || pdf;
    bool made_v = false, made_h = false;
    if (any_runs) {
        made_v = features || marks || ((linear || pdf) && (d == 0 || (d & 1)));
        made_h = features || marks || ((linear || pdf) && (d == 0 || (d & 2)));
        // Each set's line index goes from pass to pass (the passes change the set's lines only
        // by removing runs, and then make it again).
        RunLines hlines, vlines;
        if (made_v) {
            w.nv = compute_vruns(ctx, w.top, w.bottom, w.left, w.right, w.vruns);
            sort_extrun_top_down(w.vruns, w.nv);
            if (ctx->options[7])
                w.nv = filter_2_runs(ctx, w.vruns, filter_1_runs(ctx, w.vruns, w.nv, &vlines), &vlines);
        }
        if (made_h) {
            w.nh = compute_hruns(ctx, w.top, w.bottom, w.left, w.right, w.hruns);
            if (ctx->options[7])
                w.nh = filter_2_runs(ctx, w.hruns, filter_1_runs(ctx, w.hruns, w.nh, &hlines), &hlines);
        }
        if (made_h) {
            const int n = form_bars(ctx, w.hruns, w.nh, w.hbars, &entry->hmain, &hlines);
            log(ctx, 5, " %d horizontal bars\n", n);
        }
        if (made_v) {
            const int n = form_bars(ctx, w.vruns, w.nv, w.vbars, &entry->vmain, &vlines);
            log(ctx, 5, " %d vertical bars\n", n);
        }
        if (ctx->options[11])
            bar_diagnostics(ctx, entry);
    }
    if (features) {
        find_features(ctx, w);
        for (int i = 0; i < w.features.size(); ++i)
            offer_feature(ctx, entry, w.features[i], w.left);
    }
    if (linear || pdf) {
        // Vertical bars' lines and horizontal bars' positions are columns relative to the
        // clipped left edge: candidate boxes are moved into image columns.
        auto shift = [&](int from) {
            if (!entry->results)
                return;
            for (int i = from; i < entry->results->used; ++i)
                entry->results->records[i].a = int16_t(entry->results->records[i].a + w.left),
                entry->results->records[i].c = int16_t(entry->results->records[i].c + w.left);
        };
        if (d == 0 || (d & 1)) {
            const int from = entry->results ? entry->results->used : 0;
            find_barcodes(ctx, entry, w.vbars, w.vbars.size(), 14);
            shift(from);
        }
        if (d == 0 || (d & 2)) {
            const int from = entry->results ? entry->results->used : 0;
            find_barcodes(ctx, entry, w.hbars, w.hbars.size(), 13);
            shift(from);
        }
    }
    if (classes & 64)
        find_qr_codes(ctx, entry);
    if (classes & 16)
        find_patch_marks(ctx, entry);
    if (marks && w.hbars.size() > 0)
        find_symmetric_marks(ctx, w, entry);
    log(ctx, 5, "%d features, %d entries\n", w.features.size(), entry->results ? entry->results->used : 0);
    if (ctx->options[8] || ctx->options[13]) {
        link_features(ctx, w);
        if (ctx->options[5] >= 5)
            for (int i = 0; i < w.features.size(); ++i) {
                const Feature& f = w.features[i];
                log(ctx, 5, "%d type %d : hbar %d vbar %d left %d right %d top %d bottom %d\n", i, f.type, f.hbar,
                    f.vbar, f.left, f.right, f.top, f.bottom);
            }
    }
    if (ctx->options[11])
        reference_diagnostics(ctx, entry, w);
    if (ctx->options[13])
        report_boxes(ctx, w);
    if (ctx->options[8])
        report_windows(ctx, w);
    return 0;
}

} // namespace qbc
