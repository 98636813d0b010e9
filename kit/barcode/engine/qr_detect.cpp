// QR Code reader of a zone: finder triads from the row runs, then per triad up to three
// attempts (two rectified grids, the run-based sampling) until one decodes; structured-append
// parts found together are merged.
#include "finders.h"
#include "qr_decode.h"
#include "qr_reader.h"
#include "gf.h"
#include "runs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <string>

namespace qbc {

uint32_t dtct_dbcs2uni(int codepage, int code)
{
#include "cp932.inc"
    if (codepage != 932 || code < 0 || code > 0xFFFF)
        return 0;
    const int lead = code >> 8, trail = code & 0xFF;
    int row;
    if (lead == 0)
        row = 0;
    else if (lead >= 0x81 && lead <= 0x9F)
        row = lead - 0x80;
    else if (lead >= 0xE0 && lead <= 0xFC)
        row = 32 + lead - 0xE0;
    else
        return 0;
    return kCp932[row][trail];
}

namespace {

// Analysis window of a triad: the three finder patterns with a margin of two modules.
void analysis_window(const std::vector<QrBlock>& blocks, int apex, const BitView& page, int* l, int* t, int* r, int* b)
{
    const QrBlock& a = blocks[size_t(apex)];
    const QrBlock& h = blocks[size_t(a.hmatch)];
    const QrBlock& v = blocks[size_t(a.vmatch)];
    const int pad = (2 * a.width) / 7;
    int left = a.cx - a.width / 2, right = a.cx + a.width / 2;
    int top = a.top - (2 * a.height) / 7, bottom = a.top + (5 * a.height) / 7;
    for (const QrBlock* p : {&h, &v}) {
        left = std::min(left, p->cx - p->width / 2);
        right = std::max(right, p->cx + p->width / 2);
        top = std::min(top, p->top - (2 * p->width) / 7);
        bottom = std::max(bottom, p->top + (5 * p->width) / 7);
    }
    // The corner opposite the apex: on a turned symbol it lies outside the box of the three
    // finders, and modules outside the window would read as light.
    const int fx = h.cx + v.cx - a.cx, fy = h.cy() + v.cy() - a.cy(), fw = a.width;
    left = std::min(left, fx - fw / 2);
    right = std::max(right, fx + fw / 2);
    top = std::min(top, fy - fw / 2);
    bottom = std::max(bottom, fy + fw / 2);
    *l = std::max(0, left - pad);
    *r = std::min(page.width, right + pad);
    *t = std::max(0, top - pad);
    *b = std::min(page.height, bottom + pad);
}

// The version a triad's finder distances imply.
int triad_version(const std::vector<QrBlock>& blocks, int apex, const QrGeometry& g)
{
    const QrBlock& a = blocks[size_t(apex)];
    const int W = a.width + blocks[size_t(a.hmatch)].width + blocks[size_t(a.vmatch)].width;
    const int L = g.lu + g.lv;
    if (W <= 0)
        return 0;
    return ((7 * (2 * W + 3 * L)) / (2 * W) - 15) / 4;
}

struct Decoded {
    std::vector<uint32_t> text;
    uint32_t append_word = 0;
};

void log_matrix(dtct_handle* ctx, const char* title, const std::vector<int32_t>& m, int n)
{
    if (!ctx || !ctx->log || ctx->options[5] < 6)
        return;
    log(ctx, 6, "%s\n", title);
    std::string line;
    for (int i = 0; i < n; ++i) {
        line.clear();
        for (int j = 0; j < n; ++j)
            line += m[size_t(i) * size_t(n) + size_t(j)] > 0 ? '1' : '0';
        log(ctx, 6, "%s\n", line.c_str());
    }
}

bool decode_matrix(dtct_handle* ctx, std::vector<int32_t>& matrix, int version, int level, int mask, int model,
                   Decoded& out)
{
    log_matrix(ctx, "matrix :", matrix, 4 * version + 17);
    QrCodewords cw;
    std::vector<int> data;
    const bool read = model == 1 ? qr_extract_codewords_model1(matrix, version, level, mask, cw)
                                 : qr_extract_codewords(matrix, version, level, mask, cw);
    if (!read || !qr_correct_blocks(cw, data))
        return false;
    QrDecoded d;
    log(ctx, 5, "QR decoding:\n");
    if (!qr_parse_segments(data, version, d, model))
        return false;
    if (d.append_word)
        log(ctx, 5, "Append mode, serial %d, total %d, parity 0x%02x\n", int(d.append_word >> 12 & 15),
            int(d.append_word >> 8 & 15), int(d.append_word & 0xFF));
    out.text = std::move(d.text);
    out.append_word = d.append_word;
    return true;
}

// One attempt on a triad: the grid of the given kind (-1: none), then the run-based reading.
bool attempt(dtct_handle* ctx, const BitView& page, const std::vector<QrBlock>& blocks, int apex, const QrWindow& win,
             int kind, Decoded& out)
{
    QrGeometry g;
    if (!qr_geometry(blocks, apex, win, g))
        return false;
    qr_refine_centres(QrImage{ctx, page}, blocks, apex, win, g);
    log(ctx, 5, "Finder centres (%.2f, %.2f), (%.2f, %.2f), (%.2f, %.2f)\n", g.fox + win.left, g.foy + win.top,
        g.fox + g.fux + win.left, g.foy + g.fuy + win.top, g.fox + g.fvx + win.left, g.foy + g.fvy + win.top);
    QrGrid grid;
    if (kind >= 0)
        qr_build_grid(ctx, page, blocks, apex, win, g, kind, grid);
    static const int kLevelIndex[4] = {1, 0, 3, 2};
    // Format: the grid's copies, then the copies sampled from the runs.
    QrFormatInfo grid_copy[2], grid_format;
    if (grid.side > 0) {
        grid_copy[0] = qr_format_info(grid.format[0]);
        grid_copy[1] = qr_format_info(grid.format[1]);
        grid_format = qr_combine_grid_format(grid_copy[0], grid_copy[1]);
    }
    const int raw[2] = {qr_sample_format(g, win, 0), qr_sample_format(g, win, 1)};
    const QrFormatInfo run[2] = {qr_format_info(raw[0]), qr_format_info(raw[1])};
    for (int c = 0; c < 2; ++c) {
        const int corrected = run[c].model < 0 ? -1 : dtct_bch_1(raw[c] ^ (run[c].model == 2 ? 0x5412 : 0x2825));
        log(ctx, 5, "pattern%d 0x%08x, bch%d 0x%04x, mask 0x%02x, level 0x%02x model %d\n", c, raw[c], c,
            corrected < 0 ? 0x3FF : corrected & 0x3FF, run[c].mask, run[c].level, run[c].model);
    }
    const QrFormatInfo f = qr_combine_format(grid_copy, grid_format, run);
    if (grid_format.mask >= 0)
        log(ctx, 5, "Grid mask available (%d), setting mask to %d nongrid [%d,%d]\n", grid_format.mask, f.mask,
            run[0].mask, run[1].mask);
    else
        log(ctx, 5, "Grid mask unavailable, setting mask to %d from [%d,%d]\n", f.mask, run[0].mask, run[1].mask);
    if (f.level < 0 || f.mask < 0 || f.model < 1)
        return false;
    const int model = f.model;
    const int level = kLevelIndex[f.level], mask = f.mask;
    log(ctx, 5, "mask %d, level %d\n", mask, level);

    // Version: the timing patterns' estimate, confirmed by the version words; the grid's wins.
    int versions[2] = {grid.version, 0};
    {
        int v = qr_estimate_version(ctx, g, win);
        if (v >= 6 && model == 2) { // Model 1 symbols carry no version words
            const int w2 = qr_sample_version(g, win, 2), w3 = qr_sample_version(g, win, 3);
            const int v2 = qr_decode_version(w2), v3 = qr_decode_version(w3);
            log(ctx, 5, "pattern2 0x%05x, bch2 0x%04x, version 0x%02x\n", w2, w2 & 0xFFF, v2);
            log(ctx, 5, "pattern3 0x%05x bch3 0x%04x, version 0x%02x\n", w3, w3 & 0xFFF, v3);
            v = qr_combine_version(v, v2, v3);
        }
        if (grid.version >= 1) {
            if (v != grid.version)
                log(ctx, 5, "Regular version %d does not correspond to grid version %d\n", v, grid.version);
        } else {
            // Without a timing estimate the finder distances give the version.
            const int t = triad_version(blocks, apex, g);
            versions[0] = v >= 1 ? v : t;
            versions[1] = t != versions[0] && t >= 1 && t <= 40 ? t : 0;
        }
    }
    log(ctx, 5, "Done\n");
    std::vector<int32_t> matrix;
    for (int version : versions) {
        if (version < 1 || version > (model == 1 ? 14 : 40))
            continue;
        const int n = 4 * version + 17;
        qr_log_alignment_patterns(ctx, g, win, version);
        if (grid.version == version && grid.side == n) {
            matrix.assign(grid.modules.begin(), grid.modules.end());
            if (decode_matrix(ctx, matrix, version, level, mask, model, out))
                return true;
            continue;
        }
        // The finder centres first; when no pass reads, the centres refitted to the modules
        // every symbol shares (noise in a finder moves its centre by a pixel or so).
        QrGeometry fitted = g;
        for (int fit = 0; fit < 2; ++fit) {
            // (the refit looks for Model 2's alignment patterns)
            if (fit == 1 && (model == 1 || !qr_fit_function_patterns(win, version, fitted)))
                break;
            for (int t = g.pass_start; t < g.pass_end; t += g.pass_step) {
                qr_sample_modules(fitted, win, version, t, matrix);
                if (decode_matrix(ctx, matrix, version, level, mask, model, out))
                    return true;
            }
            // Single pixels of two or three pixel modules give way to noise: a window of one
            // module, voted by majority, is tried last.
            if (g.side == 1 && g.w >= 11) {
                const int side = (g.w + 3) / 7, area = side * side;
                for (int t = std::max(1, (area - 1) / 2 - 1); t <= (area - 1) / 2 + 1 && t < area; ++t) {
                    qr_sample_modules(fitted, win, version, side, side / 2, t, matrix);
                    if (decode_matrix(ctx, matrix, version, level, mask, model, out))
                        return true;
                }
            }
        }
    }
    return false;
}

} // namespace

void find_qr_codes(dtct_handle* ctx, ZoneEntry* entry)
{
    if (!entry || !entry->results)
        return;
    entry->results->used = 0;
    if (!ctx->run_cache_built) {
        set_option(ctx, 25, -1);
        compute_image_runs(ctx);
    }
    const BitView page = page_view(ctx);
    QrScanWindow sw;
    sw.x0 = std::max(0, entry->cx - entry->left), sw.x1 = std::min(page.width, entry->cx + entry->right);
    sw.y0 = std::max(0, entry->cy - entry->up), sw.y1 = std::min(page.height, entry->cy + entry->down);
    sw.left_edge = entry->cx - entry->left <= 0;
    sw.right_edge = sw.x1 >= page.width;
    if (sw.x1 <= sw.x0 || sw.y1 <= sw.y0)
        return;
    const QrImage img{ctx, page};
    std::vector<QrCandidate> candidates;
    std::vector<QrBlock> blocks;
    qr_find_blocks(img, sw, candidates, blocks);
    QrWindow win;
    for (int i = 0; i < int(blocks.size()); ++i) {
        const QrBlock& a = blocks[size_t(i)];
        if (a.role < 0 || a.hmatch < 0 || a.vmatch < 0)
            continue;
        // Finders further apart than a version 40 symbol allows are not one symbol; the
        // window's counts grow with its area.
        if (std::max(a.hdist, a.vdist) > 32 * std::max(a.width, 1))
            continue;
        int l, t, r, b;
        analysis_window(blocks, i, page, &l, &t, &r, &b);
        log(ctx, 5, "QR code analysis in block (%d, %d), (%d, %d)\n", l, t, r, b);
        win.load(img, l, t, r, b);
        // Rectified grids only where modules are about three pixels or more.
        for (int kind = a.width > 21 ? 0 : 2; kind <= 2; ++kind) {
            Decoded d;
            if (!attempt(ctx, page, blocks, i, win, kind < 2 ? kind : -1, d))
                continue;
            ZoneResult rec;
            rec.kind = 21;
            rec.a = int16_t(l), rec.b = int16_t(t), rec.c = int16_t(r), rec.d = int16_t(b);
            rec.f = int32_t(d.append_word);
            rec.text_length = int32_t(d.text.size());
            rec.text = new uint32_t[std::max<size_t>(1, d.text.size())];
            std::copy(d.text.begin(), d.text.end(), rec.text);
            if (push_zone_result(entry, rec))
                break;
            delete[] rec.text; // no room: the next attempts run as if this one had failed
        }
    }

    merge_structured_append(entry->results);
}

// Structured append: parts of one sequence (same parity and total) merge in position order.
void merge_structured_append(ZoneResultBlock* blk)
{
    for (int i = 0; i < blk->used; ++i) {
        ZoneResult& ri = blk->records[i];
        if (!ri.f || !ri.text)
            continue;
        const int total = ((ri.f >> 8) & 15) + 1;
        std::vector<int> slot(size_t(total), -1);
        slot[size_t((ri.f >> 12) & 15) % size_t(total)] = i;
        int count = 1;
        for (int k = i + 1; k < blk->used; ++k) {
            const ZoneResult& rk = blk->records[k];
            if (rk.f && rk.text && (rk.f & 0x10FFF) == (ri.f & 0x10FFF)) {
                const size_t p = size_t((rk.f >> 12) & 15);
                if (p < slot.size()) {
                    if (slot[p] < 0)
                        ++count;
                    slot[p] = k;
                }
            }
        }
        if (count != total || std::count(slot.begin(), slot.end(), -1))
            continue;
        std::vector<uint32_t> merged;
        int bx0 = ri.a, by0 = ri.b, bx1 = ri.c, by1 = ri.d;
        for (int k : slot) {
            const ZoneResult& rk = blk->records[k];
            merged.insert(merged.end(), rk.text, rk.text + rk.text_length);
            bx0 = std::min<int>(bx0, rk.a), by0 = std::min<int>(by0, rk.b);
            bx1 = std::max<int>(bx1, rk.c), by1 = std::max<int>(by1, rk.d);
        }
        for (int k : slot)
            if (k != i) {
                delete[] blk->records[k].text;
                blk->records[k].text = nullptr;
            }
        delete[] ri.text;
        ri.text = new uint32_t[std::max<size_t>(1, merged.size())];
        std::copy(merged.begin(), merged.end(), ri.text);
        ri.text_length = int32_t(merged.size());
        ri.a = int16_t(bx0), ri.b = int16_t(by0), ri.c = int16_t(bx1), ri.d = int16_t(by1);
        ri.f = total;
        int w = i + 1;
        for (int k = i + 1; k < blk->used; ++k)
            if (blk->records[k].text) {
                if (w != k) {
                    blk->records[w] = blk->records[k];
                    blk->records[k] = ZoneResult{};
                }
                ++w;
            }
        blk->used = uint16_t(w);
    }
}

} // namespace qbc
