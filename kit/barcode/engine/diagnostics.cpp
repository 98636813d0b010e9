// Research diagnostics of zone processing (option 11): the zone's long bars against stored
// bar sets, and its remarkable points against reference documents. Files are read and
// written only inside the host's diagnostics folder; without one nothing touches a file.
#include "fit.h"
#include "zone.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qbc {
namespace {

constexpr int kSets = 30, kBarsPerList = 20;
constexpr size_t kSetBytes = 2 * kBarsPerList * sizeof(MainBar); // 800

struct DocPoint {
    int32_t found, weight, kind, col, row;
};
struct Document {
    int32_t count;
    const DocPoint* points;
};

// The reference documents built into the engine, in the block form of "docdata.out".
// Only the points known here are listed: a document with no known points matches nothing.
const DocPoint kDoc0[] = {{2, 1468, 1, 1547, 897}, {2, 1468, 4, 1547, 1001}, {2, 1468, 2, 79, 904}, {2, 1468, 3, 79, 1006}};
const DocPoint kDoc29[] = {{2, 155, 2, 59, 36}, {2, 155, 1, 212, 38}, {2, 155, 3, 57, 191}, {2, 155, 4, 209, 194}};
const Document kDocuments[kSets] = {{4, kDoc0}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr},
                                    {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr},
                                    {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr},
                                    {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr},
                                    {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {4, kDoc29}};

std::string diag_path(const dtct_handle* ctx, const char* name)
{
    return ctx->diagnostics_folder.empty() ? std::string() : ctx->diagnostics_folder + "/" + name;
}

void sort_main(std::vector<MainBar>& v)
{
    std::stable_sort(v.begin(), v.end(), [](const MainBar& a, const MainBar& b) { return sort_main_bars(a, b) < 0; });
}

} // namespace

void bar_diagnostics(dtct_handle* ctx, ZoneEntry* entry)
{
    sort_main(entry->hmain);
    sort_main(entry->vmain);
    const int nh = std::min<int>(int(entry->hmain.size()), kBarsPerList);
    const int nv = std::min<int>(int(entry->vmain.size()), kBarsPerList);
    const std::string data = diag_path(ctx, "bardata.bin");
    if (!data.empty())
        if (FILE* f = std::fopen(data.c_str(), "rb")) {
            std::vector<MainBar> sets(size_t(kSets) * 2 * kBarsPerList);
            const size_t got = std::fread(sets.data(), 1, kSets * kSetBytes, f);
            std::fclose(f);
            std::memset(reinterpret_cast<char*>(sets.data()) + got, 0, kSets * kSetBytes - got);
            for (int s = 0; s < kSets; ++s) {
                const MainBar* sh = &sets[size_t(s) * 2 * kBarsPerList];
                const MainBar* sv = sh + kBarsPerList;
                MatchEntry t[4][kBarsPerList];
                for (auto& table : t)
                    for (auto& r : table)
                        r = {-1, 32767, -1, 32767, -1, 32767};
                build_matches(t[0], entry->hmain.data(), nh, sh, kBarsPerList);
                build_matches(t[1], sh, kBarsPerList, entry->hmain.data(), nh);
                build_matches(t[2], entry->vmain.data(), nv, sv, kBarsPerList);
                build_matches(t[3], sv, kBarsPerList, entry->vmain.data(), nv);
                if (ctx->options[5] >= 5) {
                    long residual = 0, points = 0;
                    for (auto& table : t)
                        for (auto& r : table)
                            if (r.best_cost != 32767)
                                residual += r.best_cost, ++points;
                    log(ctx, 5, "Set %2d : residual %8ld on %3ld points, average %5ld\n", s, residual, points,
                        points ? residual / points : 0);
                }
            }
        }
    const std::string big = diag_path(ctx, "bigbars.bin");
    if (!big.empty())
        if (FILE* f = std::fopen(big.c_str(), "ab")) {
            const MainBar zero{};
            for (int list = 0; list < 2; ++list) {
                const auto& v = list == 0 ? entry->hmain : entry->vmain;
                const int n = list == 0 ? nh : nv;
                for (int i = 0; i < kBarsPerList; ++i)
                    std::fwrite(i < n ? &v[size_t(i)] : &zero, sizeof(MainBar), 1, f);
            }
            std::fclose(f);
        }
    if (ctx->options[5] >= 5) {
        for (const MainBar& b : entry->hmain)
            log(ctx, 5, "Horz bar coords %d %d %d %d, thickness %d\n", b.pos_a, b.first_line, b.pos_b, b.last_line,
                b.thickness);
        for (const MainBar& b : entry->vmain)
            log(ctx, 5, "Vert bar coords %d %d %d %d, thickness %d\n", b.pos_a, b.first_line, b.pos_b, b.last_line,
                b.thickness);
    }
}

namespace {

// A chain of features linked along one direction from its first, of thin bars (7 pixels at most):
// its first and last features and how far its bars reach.
struct Chain {
    int extent, start, end;
};

std::vector<Chain> bar_chains(ZoneWork& w)
{
    FeatureList& fl = w.features;
    const int n = fl.size();
    std::vector<Chain> chains;
    for (int dir = 0; dir < 2; ++dir) {
        const bool horizontal = dir == 0;
        for (int i = 0; i < n; ++i) {
            const Feature& f = fl[i];
            const uint16_t back = horizontal ? f.left : f.top, next = horizontal ? f.right : f.bottom;
            if (back != kNoBar || next == kNoBar)
                continue;
            const BarStore& bars = horizontal ? w.hbars : w.vbars;
            auto bar_of = [&](const Feature& g) -> const BarRecord* {
                const int b = horizontal ? g.hbar : g.vbar;
                return b < bars.size() ? &bars[b] : nullptr;
            };
            int thick = 0, cur = i, steps = 0;
            for (;;) {
                if (const BarRecord* b = bar_of(fl[cur]))
                    thick = std::max<int>(thick, b->thickness);
                const uint16_t nx = horizontal ? fl[cur].right : fl[cur].bottom;
                if (nx == kNoBar || nx >= n || ++steps > n)
                    break;
                cur = nx;
            }
            if (cur == i || thick > 7)
                continue;
            const BarRecord* sb = bar_of(fl[i]);
            const BarRecord* eb = bar_of(fl[cur]);
            if (!sb || !eb)
                continue;
            chains.push_back({eb->high() - sb->low(), i, cur});
        }
    }
    return chains;
}

// A feature at an end of chains: how many chains end there and the longest reach of them, most
// and longest first, the later found first among equals.
struct Remarkable {
    int serial, count, weight, created;
};

std::vector<Remarkable> remarkable_points(const std::vector<Chain>& chains)
{
    std::vector<Remarkable> points;
    for (const Chain& c : chains)
        for (int serial : {c.start, c.end}) {
            auto it = std::find_if(points.begin(), points.end(), [&](const Remarkable& r) { return r.serial == serial; });
            if (it != points.end()) {
                it->count++;
                it->weight = std::max(it->weight, c.extent);
            } else {
                points.push_back({serial, 1, c.extent, int(points.size())});
            }
        }
    std::stable_sort(points.begin(), points.end(), [](const Remarkable& a, const Remarkable& b) {
        if (a.count != b.count)
            return a.count > b.count;
        if (a.weight != b.weight)
            return a.weight > b.weight;
        return a.created > b.created;
    });
    return points;
}

const ZoneResult* result_of(const ZoneResultBlock* blk, int serial)
{
    return blk && serial < blk->capacity ? &blk->records[serial] : nullptr;
}

// The points as a block of the reference table, logged and added to docdata.out.
void write_points(dtct_handle* ctx, const ZoneResultBlock* blk, const std::vector<Remarkable>& points)
{
    std::string block = "  { " + std::to_string(points.size()) + ", {\n";
    char line[128];
    for (const Remarkable& p : points)
        if (const ZoneResult* r = result_of(blk, p.serial)) {
            std::snprintf(line, sizeof line, "    { %d, %d, %d, %d, %d },\n", p.count, p.weight, r->kind, r->a, r->b);
            block += line;
        }
    block += "  } },\n";
    if (ctx->options[5] >= 5) {
        for (const Remarkable& p : points)
            log(ctx, 5, "Feature %d found %d times, weight %d\n", p.serial, p.count, p.weight);
        log(ctx, 5, "%s", block.c_str());
    }
    const std::string out = diag_path(ctx, "docdata.out");
    if (!out.empty())
        if (FILE* f = std::fopen(out.c_str(), "a")) {
            std::fputs(block.c_str(), f);
            std::fclose(f);
        }
}

// The points matched against each reference document's, on a second handle logging to
// level2.log: the points one reference point alone matches are fitted when there are enough.
void match_references(dtct_handle* ctx, const ZoneResultBlock* blk, const std::vector<Remarkable>& points)
{
    dtct_handle* second = dtct_initialize();
    if (!second)
        return;
    second->diagnostics_folder = ctx->diagnostics_folder;
    dtct_set_option(second, 5, 6);
    dtct_set_log_filename(second, "level2.log");
    dtct_set_image(second, ctx->pixels, ctx->width, ctx->height, ctx->line_bytes, int32_t(ctx->resolution));
    dtct_set_option(second, 4, int32_t(ctx->options[4]));
    for (int r = 0; r < kSets; ++r) {
        const Document& doc = kDocuments[r];
        long residual = 0;
        int unique = 0, multiple = 0;
        for (const Remarkable& p : points) {
            const ZoneResult* fr = result_of(blk, p.serial);
            if (!fr)
                continue;
            int matches = 0, distance = 0;
            const DocPoint* m = nullptr;
            for (int k = 0; k < doc.count; ++k) {
                const DocPoint& d = doc.points[k];
                const int dc = std::abs(d.col - fr->a), dr = std::abs(d.row - fr->b);
                if (d.kind == fr->kind && d.weight / 2 <= p.weight && p.weight <= 2 * d.weight && dc <= 149 &&
                    dr <= 149)
                    ++matches, m = &d, distance = dc + dr;
            }
            if (matches == 1) {
                residual += distance;
                ++unique;
                const int e = new_entry(second, 1);
                if (e >= 0) {
                    set_zone(second, e, m->col, m->row, 300, 300);
                    set_zone_property(second, e, 1, fr->kind); // the fit pairs results of this kind
                    ZoneResult zr;
                    zr.kind = fr->kind, zr.a = fr->a, zr.b = fr->b;
                    push_zone_result(entry_at(second, e), zr);
                }
            } else if (matches > 1) {
                ++multiple;
            }
        }
        const int entries = int(points.size());
        if (unique > 5 || (unique >= 3 && std::min(doc.count, entries - multiple) <= 5))
            optional_find_and_fit(second, 0);
        destroy_later_entries(second, 0);
        log(ctx, 5, "Residual on ref. %d is %ld, %d found on %d (%d in ref.) (%d multiple)\n", r, residual, unique,
            entries, doc.count, multiple);
    }
    dtct_destroy_handle(second);
}

} // namespace

void reference_diagnostics(dtct_handle* ctx, ZoneEntry* entry, ZoneWork& w)
{
    const std::vector<Remarkable> points = remarkable_points(bar_chains(w));
    write_points(ctx, entry->results, points);
    match_references(ctx, entry->results, points);
}

} // namespace qbc
