// Fit references (the marks of a form, with decision boxes), their files, and matching a
// page against a set of them.
#include "fit.h"
#include "zone.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qbc {
namespace {

bool point_less(const FitPoint& a, const FitPoint& b)
{
    return a.y != b.y ? a.y < b.y : a.x < b.x;
}

bool extent_less(const FitPoint* a, const FitPoint* b)
{
    const int ea = std::min(a->sx, a->sy), eb = std::min(b->sx, b->sy);
    if (ea != eb)
        return ea > eb;
    return point_less(*a, *b);
}

} // namespace

FitReference* create_fit_any(dtct_handle* ctx, bool boxes)
{
    if (!ctx)
        return nullptr;
    auto ref = std::make_unique<FitReference>();
    const int e = new_entry(ctx, 1024);
    if (e < 0)
        return nullptr;
    set_zone(ctx, e, ctx->width / 2, ctx->height / 2, ctx->width, ctx->height);
    do_zone_processing(ctx);
    if (ZoneEntry* entry = entry_at(ctx, e); entry && entry->results)
        for (int i = 0; i < entry->results->used; ++i) {
            const ZoneResult& r = entry->results->records[i];
            ref->points.push_back({r.kind, r.a, r.b, 0, 0});
        }
    std::stable_sort(ref->points.begin(), ref->points.end(), point_less);
    if (boxes)
        find_point_decision_box(ref.get());
    ref->threshold = uint32_t(ctx->options[1]);
    ref->bar_dimension = uint32_t(ctx->options[2]);
    ref->resolution = uint32_t(ctx->options[4]);
    destroy_later_entries(ctx, e);
    return ref.release();
}

void find_point_decision_box(FitReference* ref)
{
    auto& p = ref->points;
    const int n = int(p.size());
    for (int i = 0; i < n; ++i) {
        int h = 32767, v = 32767;
        for (int dir = -1; dir <= 1; dir += 2)
            for (int j = i + dir; j >= 0 && j < n; j += dir) {
                const int dy = std::abs(p[size_t(j)].y - p[size_t(i)].y);
                if (dy > 450 || (v < dy && h < dy))
                    break;
                if (p[size_t(j)].kind != p[size_t(i)].kind)
                    continue;
                const int dx = std::abs(p[size_t(j)].x - p[size_t(i)].x);
                if (3 * dy < 2 * dx) {
                    h = std::min(h, dx);
                } else {
                    v = std::min(v, dy);
                    if (3 * dx >= 2 * dy)
                        h = std::min(h, dx);
                }
            }
        p[size_t(i)].sx = h == 32767 ? 300 : 3 * h / 4;
        p[size_t(i)].sy = v == 32767 ? 300 : 3 * v / 4;
    }
    ref->separation_count = 2 * n;
}

void points_form_extent_index(FitReference* ref)
{
    if (!ref->extent.empty() || ref->points.empty())
        return;
    for (FitPoint& p : ref->points)
        ref->extent.push_back(&p);
    std::stable_sort(ref->extent.begin(), ref->extent.end(), extent_less);
}

DataMatch* data_match_initialize(FitReference** refs, int count)
{
    if (!refs || count < 0)
        return nullptr;
    auto* m = new DataMatch;
    m->count = count;
    m->references = refs;
    for (int i = 0; i < count; ++i) {
        if (!refs[i])
            continue;
        refs[i]->engine = dtct_initialize();
        if (refs[i]->separation_count == 0)
            find_point_decision_box(refs[i]);
    }
    return m;
}

int match_get_matching_points(const DataMatch* m, int i)
{
    if (!m || i < 0 || i >= m->count || !m->references[i])
        return 0;
    return m->references[i]->matching;
}

dtct_handle* match_get_handle(const DataMatch* m, int i)
{
    if (!m || i < 0 || i >= m->count || !m->references[i])
        return nullptr;
    return m->references[i]->engine;
}

int match_get_fit_residual(const DataMatch* m, int i)
{
    dtct_handle* h = match_get_handle(m, i);
    return h ? int(get_fit_residual(h)) : 0;
}

void single_data_match_destroy(FitReference* ref)
{
    if (!ref)
        return;
    dtct_destroy_handle(ref->engine);
    delete ref;
}

void data_match_destroy(DataMatch* m)
{
    if (!m)
        return;
    for (int i = 0; i < m->count; ++i)
        single_data_match_destroy(m->references[i]);
    single_data_match_destroy(m->target);
    delete m;
}

int match(DataMatch* m, dtct_handle* page)
{
    if (!m || !page)
        return 0;
    single_data_match_destroy(m->target);
    m->target = create_fit_target(page);
    if (!m->target)
        return 0;
    const auto& target = m->target->points;
    const int T = int(target.size());
    const int passes = m->count >= 16 ? 2 : 1;
    int result = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const int limit = passes == 2 && pass == 0 ? 15 : -1;
        double best = 0;
        result = 0;
        for (int i = 0; i < m->count; ++i) {
            FitReference* ref = m->references[i];
            if (!ref || !ref->engine)
                continue;
            std::vector<FitPoint> chosen;
            if (limit < 0 || int(ref->points.size()) == limit) {
                chosen = ref->points;
            } else {
                points_form_extent_index(ref);
                for (size_t k = 0; k < ref->extent.size() && int(k) < limit; ++k)
                    chosen.push_back(*ref->extent[k]);
                std::stable_sort(chosen.begin(), chosen.end(), point_less);
            }
            dtct_handle* eng = ref->engine;
            dtct_set_image(eng, page->pixels, page->width, page->height, page->line_bytes, int32_t(page->resolution));
            eng->options = page->options;
            eng->option201 = page->option201;
            set_option(eng, 7, 1);
            set_option(eng, 12, page->transform_mode);
            size_t from = 0;
            for (const FitPoint& r : chosen) {
                while (from < target.size() && target[from].y < r.y - r.sy)
                    ++from;
                int candidates = 0;
                const FitPoint* c = nullptr;
                for (size_t k = from; k < target.size() && target[k].y <= r.y + r.sy; ++k) {
                    const FitPoint& tp = target[k];
                    if (tp.kind == r.kind && std::abs(tp.x - r.x) < r.sx && std::abs(tp.y - r.y) < r.sy)
                        ++candidates, c = &tp;
                }
                if (candidates != 1)
                    continue;
                const int e = new_entry(eng, 1);
                if (e < 0)
                    break;
                set_zone(eng, e, r.x, r.y, 2 * r.sx, 2 * r.sy);
                set_zone_property(eng, e, 1, r.kind);
                ZoneResult zr;
                zr.kind = uint16_t(c->kind), zr.a = int16_t(c->x), zr.b = int16_t(c->y);
                push_zone_result(entry_at(eng, e), zr);
            }
            const int cnt = optional_find_and_fit(eng, 0);
            const double res = get_fit_residual(eng);
            double score = 0;
            if (cnt >= 4) {
                double weighted = res + 100.0 * (T - cnt);
                if (cnt < 12)
                    weighted += 9.0 * (12 - cnt);
                score = 10000.0 * (cnt - 3) * (cnt - 3) / weighted;
            }
            ref->matching = std::max(cnt, 0);
            ref->score = score;
            log(page, 5, "File %d, %d matching points on %d, residual %f, weighted %f\n", i, cnt, T, res, score);
            if (score > best)
                best = score, result = i;
            destroy_later_entries(eng, 0);
        }
    }
    single_data_match_destroy(m->target);
    m->target = nullptr;
    return result;
}

// ---- bar-list matching ----

void build_matches(MatchEntry* table, const MainBar* first, int first_count, const MainBar* second, int second_count)
{
    for (int j = 0; j < second_count; ++j) {
        const MainBar& b = second[j];
        if (b.first_line == 0)
            break;
        const int c = std::abs(b.pos_b - b.pos_a), d = c / 3, s = b.first_line + b.last_line;
        MatchEntry& t = table[j];
        for (int i = 0; i < first_count; ++i) {
            const MainBar& a = first[i];
            if (a.first_line + a.last_line == 0)
                break;
            const int g = std::abs(a.pos_b - a.pos_a);
            if (!(c - d < g && g < c + d))
                continue;
            const int cost = std::abs(g - c) + std::abs(a.first_line + a.last_line - s);
            if (cost < t.best_cost) {
                t.third = t.second, t.third_cost = t.second_cost;
                t.second = t.best, t.second_cost = t.best_cost;
                t.best = i, t.best_cost = cost;
            } else if (cost < t.second_cost) {
                t.third = t.second, t.third_cost = t.second_cost;
                t.second = i, t.second_cost = cost;
            } else if (cost < t.third_cost) {
                t.third = i, t.third_cost = cost;
            }
        }
    }
}

// ---- files ----

void write_file_4b(FILE* f, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    std::fwrite(b, 1, 4, f);
}

void write_file_2b(FILE* f, uint32_t v)
{
    const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    std::fwrite(b, 1, 2, f);
}

uint32_t read_file_4b(FILE* f)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | uint32_t(std::fgetc(f) & 0xFF);
    return v;
}

uint32_t read_file_2b(FILE* f)
{
    uint32_t v = 0;
    for (int i = 0; i < 2; ++i)
        v = v << 8 | uint32_t(std::fgetc(f) & 0xFF);
    return v;
}

namespace {
constexpr uint8_t kSignature[12] = {0x44, 0x54, 0xC4, 0xD4, 'a', 'l', 'l', 'p', 0, 0, 0, 101};
constexpr size_t kHeader = 28;
constexpr size_t kPointBytes = 10;

uint32_t be4(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
} // namespace

int save_fit_reference(const FitReference* ref, const char* path)
{
    if (!ref || !path)
        return -1;
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return -1;
    std::fwrite(kSignature, 1, sizeof kSignature, f);
    write_file_4b(f, uint32_t(ref->points.size()));
    write_file_4b(f, ref->threshold);
    write_file_4b(f, ref->bar_dimension);
    write_file_4b(f, ref->resolution);
    for (const FitPoint& p : ref->points) {
        write_file_2b(f, uint32_t(p.kind));
        write_file_2b(f, uint32_t(p.x));
        write_file_2b(f, uint32_t(p.y));
        write_file_2b(f, uint32_t(p.sx));
        write_file_2b(f, uint32_t(p.sy));
    }
    std::fclose(f);
    return 0;
}

// Every count is checked against the bytes present: a point count that is negative or
// larger than the file holds refuses the file (no read past its end, no huge allocation).
FitReference* parse_fit_reference(const uint8_t* data, size_t size)
{
    if (!data || size < kHeader || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return nullptr;
    const int32_t n = int32_t(be4(data + 12));
    if (n < 0 || size_t(n) > (size - kHeader) / kPointBytes)
        return nullptr;
    auto ref = std::make_unique<FitReference>();
    ref->threshold = be4(data + 16);
    ref->bar_dimension = be4(data + 20);
    ref->resolution = be4(data + 24);
    ref->points.resize(size_t(n));
    int sx_count = 0, sy_count = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = data + kHeader + kPointBytes * size_t(i);
        auto u16 = [&](int k) { return int32_t(uint32_t(p[2 * k]) << 8 | p[2 * k + 1]); };
        FitPoint& fp = ref->points[size_t(i)];
        fp = {u16(0), u16(1), u16(2), u16(3), u16(4)};
        sx_count += fp.sx != 0;
        sy_count += fp.sy != 0;
    }
    // Boxes are computed again unless every point has both separations.
    ref->separation_count = sx_count + sy_count;
    if (ref->separation_count < 2 * n)
        ref->separation_count = 0;
    return ref.release();
}

FitReference* load_fit_reference(const char* path)
{
    if (!path)
        return nullptr;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    bool error = false;
    for (;;) {
        const size_t got = std::fread(buf, 1, sizeof buf, f);
        bytes.insert(bytes.end(), buf, buf + got);
        if (got < sizeof buf) {
            error = std::ferror(f) != 0;
            break;
        }
        if (bytes.size() > (size_t(1) << 30)) { // no valid reference is that large
            error = true;
            break;
        }
    }
    std::fclose(f);
    if (error)
        return nullptr;
    return parse_fit_reference(bytes.data(), bytes.size());
}

void dump_fit_reference(const char* path, FILE* out, int limit)
{
    FitReference* ref = load_fit_reference(path);
    if (!ref) {
        std::fprintf(out, "Impossible to load file %s as a fit reference\n", path ? path : "");
        return;
    }
    if (ref->separation_count == 0)
        find_point_decision_box(ref);
    points_form_extent_index(ref);
    const int n = int(ref->points.size());
    std::fprintf(out, "File %s :\n%d points, threshold %d, bar dimension %d, scan resolution %d\n", path, n,
                 int(ref->threshold), int(ref->bar_dimension), int(ref->resolution));
    std::fprintf(out, "Points   type    x pos.  y pos.  sep. x  sep. y\n");
    const int m = limit >= 0 && limit < n ? limit : n;
    for (int i = 0; i < m; ++i) {
        const FitPoint& p = *ref->extent[size_t(i)];
        std::fprintf(out, "    %8d%8d%8d%8d%8d\n", p.kind, p.x, p.y, p.sx, p.sy);
    }
    single_data_match_destroy(ref);
}

} // namespace qbc
