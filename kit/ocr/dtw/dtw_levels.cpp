// The two decoding levels: level 1 grows the graph on the first set and puts the cheapest path
// and its near-best alternatives on the path stack; level 2 re-matches the words of the stack
// against the second set, asks the lexicon and keeps the best-scoring word.
#include "dtw.h"

#include "alloc/alloc_hooks.h"
#include "base/Utf8.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int CODE_FRESH = 145;
constexpr int CODE_BUILD = 0x0834, CODE_GROW = 0x0836, CODE_COMBINE = 0x0837, CODE_PUT = 0x0852,
              CODE_SETUP = 0x0853, CODE_STACK_TEXT = 0x0854, CODE_PATH_TEXT = 0x0855, CODE_ENDS = 2117,
              CODE_HEAD = 2129, CODE_FIRST_PUT = 2130, CODE_LEXICON = 0x0824, CODE_LEVEL2 = 0x0827,
              CODE_SEGMENT_TEXT = 0x0828, CODE_LOOP_WORD = 2101;
constexpr int MAX_EXPANSIONS = 16;
constexpr int LEVEL2_ENTRIES = 17;
constexpr int MAX_VARIANT_C = 8;

struct Text {
    uint16_t* p = nullptr;
    ~Text() { free_with_hook(p); }
    uint16_t* release()
    {
        uint16_t* q = p;
        p = nullptr;
        return q;
    }
};

void free_list(stt_lobjects* pool, int* heads, int c)
{
    for (int n = heads[c]; n >= 0;) {
        const int following = dtw_node(pool, n).link;
        vek_free_object(pool, n);
        n = following;
    }
    heads[c] = -1;
}

// The level-1 graph of a word: grown left to right (guided by the lexicon when `lexdata`),
// completed with the right-to-left tail, its ends attached at column ncols - 1 and its texts
// filled. DTW_REJECT when no path reaches the end, -1 on failure.
int grow_graph(const VekError* error, const uint8_t* charset, void* lexdata, dtw_next_t next, dtw_digram_t digram,
               dtw_digram_t digrami, int bound, int ncols, int H, const uint8_t* wink, const uint8_t* wtol,
               const uint8_t* ulcol, const stt_wproto* protos, int nproto, int* heads, stt_lobjects* pool)
{
    if (vek_dtw_loop_ltr_lex(error, charset, lexdata, next, digram, bound, ncols, H, wink, wtol, ulcol, protos, nproto,
                             heads, pool) != 0)
        return dtw_fail(error, CODE_GROW);
    if (vek_dtw_loop_combine_rtl(error, charset, digrami, bound, ncols, H, wink, wtol, ulcol, protos, nproto, heads,
                                 pool) != 0)
        return dtw_fail(error, CODE_COMBINE);
    // Ends one column short or long of the last column, and the overhang of an f, end there too.
    auto again = [&](int from, int widthChange, bool onlyF) {
        std::vector<stt_dtwnode> nodes;
        for (int n = heads[from]; n >= 0; n = dtw_node(pool, n).link)
            nodes.push_back(dtw_node(pool, n));
        for (const stt_dtwnode& d : nodes) {
            if (onlyF) {
                const uint16_t* sol = vek_dtw_get_proto_sol(protos, d.proto);
                const int len = dtw_strlen(sol);
                if (!len || sol[len - 1] != u'f')
                    continue;
            }
            if (d.width + widthChange <= 0)
                continue;
            if (vek_dtw_add_node(error, ncols - 1, d.width + widthChange, d.path_dist - d.cost, d.cost, d.proto, heads,
                                 0, ncols, 0, pool) != 0)
                return false;
        }
        return true;
    };
    if ((ncols >= 2 && !again(ncols - 2, 1, false)) || !again(ncols, -1, false))
        return dtw_fail(error, CODE_ENDS);
    if (ncols >= 3)
        for (int k = ncols - 3; k >= std::max(0, ncols - 5); --k)
            if (!again(k, ncols - 1 - k, true))
                return dtw_fail(error, CODE_ENDS);
    if (ncols < 1 || heads[ncols - 1] < 0 || dtw_node(pool, heads[ncols - 1]).path_dist == DTW_REJECT)
        return DTW_REJECT;
    for (int p = pool->first; p >= 0; p = vek_object_links(pool, p).next) {
        stt_dtwnode& node = dtw_node(pool, p);
        const uint16_t* sol = vek_dtw_get_proto_sol(protos, node.proto);
        std::copy(sol, sol + DTW_SOL_UNITS, node.text);
    }
    vek_dtw_link_print(error, ncols, heads, pool);
    return 0;
}

struct Pool {
    stt_lobjects* p = nullptr;
    ~Pool() { vek_upset_object(p); }
    stt_lobjects* release()
    {
        stt_lobjects* q = p;
        p = nullptr;
        return q;
    }
};

// The level-1 graph of a word grown into `pool` (`heads` its column lists) and the text of its
// best path; `level` names the caller's trace element. 0 with the text, DTW_REJECT when no path
// reaches the end (the caller's element closed), -1 on failure.
int best_path(const VekError* error, const char* level, const uint8_t* charset, void* lexdata, dtw_next_t next,
    dtw_digram_t digram, dtw_digram_t digrami, int bound, int ncols, int H, const uint8_t* wink, const uint8_t* wtol,
    const uint8_t* ulcol, const stt_wproto* protos, int nproto, std::vector<int>& heads, Pool& pool, Text& text)
{
    try {
        heads.assign(size_t(ncols) + 1, -1);
    } catch (const std::bad_alloc&) {
        return dtw_no_memory(error, CODE_FRESH);
    }
    pool.p = dtw_node_pool(error, ncols);
    if (!pool.p)
        return -1;
    const int grown = grow_graph(error, charset, lexdata, next, digram, digrami, bound, ncols, H, wink, wtol, ulcol,
        protos, nproto, heads.data(), pool.p);
    if (grown < 0)
        return -1;
    if (grown == DTW_REJECT) {
        dtw_trace(error, std::string("</DTW_LEVEL_") + level + " RET=\"Reject\">\n");
        return DTW_REJECT;
    }
    int capacity = 0;
    if (vek_dtw_link_word(error, ncols, heads.data(), pool.p, &text.p, &capacity) != 0)
        return dtw_fail(error, CODE_PATH_TEXT);
    return 0;
}

} // namespace

int vek_dtw_build_multiple(const VekError* error, int, int ncols, int* heads, stt_lobjects* pool, stt_dtwstack* stack)
{
    if (ncols < 1 || heads[ncols - 1] < 0)
        return -1;
    std::vector<int> s, path, copy;
    try {
        s.assign(size_t(ncols), DTW_REJECT);
        path.assign(size_t(ncols), -1);
        copy.assign(size_t(ncols), -1);
    } catch (const std::bad_alloc&) {
        return dtw_no_memory(error, CODE_FRESH);
    }
    s[size_t(ncols - 1)] = 0;
    if (ncols >= 2)
        s[size_t(ncols - 2)] = 0;
    for (int c = ncols - 1; c >= 0; --c) {
        if (s[size_t(c)] == DTW_REJECT)
            continue;
        for (int n = heads[c]; n >= 0; n = dtw_node(pool, n).link) {
            const stt_dtwnode& d = dtw_node(pool, n);
            const int from = c - d.width;
            if (from >= 0)
                s[size_t(from)] = std::min(s[size_t(from)], s[size_t(c)] + d.cost);
        }
    }
    const int T = dtw_node(pool, heads[ncols - 1]).path_dist + (ncols + 31) / 32;
    for (int c = 0; c < ncols; ++c) {
        if (s[size_t(c)] == DTW_REJECT) {
            if (T > DTW_REJECT - 1) {
                for (int n = heads[c]; n >= 0; n = dtw_node(pool, n).link)
                    dtw_node(pool, n).path_dist = DTW_REJECT;
            } else {
                free_list(pool, heads, c);
            }
            continue;
        }
        int before = -1;
        for (int n = heads[c]; n >= 0; n = dtw_node(pool, n).link) {
            stt_dtwnode& d = dtw_node(pool, n);
            d.path_dist = int16_t(d.path_dist + s[size_t(c)]);
            if (d.path_dist > T) {
                if (before < 0)
                    free_list(pool, heads, c);
                else {
                    int rest = d.link;
                    dtw_node(pool, before).link = -1;
                    vek_free_object(pool, n);
                    while (rest >= 0) {
                        const int following = dtw_node(pool, rest).link;
                        vek_free_object(pool, rest);
                        rest = following;
                    }
                }
                break;
            }
            before = n;
        }
    }
    // Each list in (path_dist, index) order.
    for (int c = 0; c < ncols; ++c) {
        std::vector<std::pair<int, int>> order;
        for (int n = heads[c]; n >= 0; n = dtw_node(pool, n).link)
            order.emplace_back(dtw_node(pool, n).path_dist, n);
        std::sort(order.begin(), order.end());
        int link = -1;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            dtw_node(pool, it->second).link = link;
            link = it->second;
        }
        heads[c] = link;
    }
    for (int p = pool->first; p >= 0; p = vek_object_links(pool, p).next)
        dtw_node(pool, p).mark = 0;
    for (int c = ncols - 1; c > 2;) {
        const int n = heads[c];
        if (n < 0 || dtw_node(pool, n).width <= 0)
            break;
        dtw_node(pool, n).mark = 1;
        c -= dtw_node(pool, n).width;
    }
    if (vek_dtw_stack_put(error, stack, heads) != 0)
        return dtw_fail(error, CODE_FIRST_PUT);
    for (int k = 0; k < MAX_EXPANSIONS; ++k) {
        const int r = vek_dtw_stack_head(stack, path.data());
        if (r < 0)
            return dtw_fail(error, CODE_HEAD);
        if (r == 1)
            break;
        for (int c = ncols - 1; c > 2;) {
            const int n = path[size_t(c)];
            if (n < 0)
                break;
            const stt_dtwnode& d = dtw_node(pool, n);
            if (d.link != -1) {
                copy = path;
                copy[size_t(c)] = d.link;
                dtw_node(pool, d.link).mark = 1;
                if (vek_dtw_stack_put(error, stack, copy.data()) != 0)
                    return dtw_fail(error, CODE_PUT);
            }
            if (d.width <= 0)
                break;
            c -= d.width;
        }
    }
    for (int c = 0; c < ncols; ++c)
        for (int n = heads[c]; n >= 0; n = dtw_node(pool, n).link) {
            if (dtw_node(pool, n).mark)
                continue;
            std::copy(heads, heads + ncols, copy.begin());
            copy[size_t(c)] = n;
            dtw_node(pool, n).mark = 1;
            if (vek_dtw_stack_put(error, stack, copy.data()) != 0)
                return dtw_fail(error, CODE_PUT);
        }
    return vek_dtw_stack_compress(error, stack);
}

int vek_dtw_level1(const VekError* error, const uint8_t* charset, void* lexdata, dtw_next_t next, dtw_digram_t digram,
                   dtw_digram_t digrami, int bound, int, int ncols, int H, const uint8_t* wink,
                   const uint8_t* wtol, const uint8_t* ulcol, const stt_wproto* protos, int nproto, uint16_t** word,
                   stt_dtwstack** stack)
{
    *word = nullptr;
    *stack = nullptr;
    dtw_trace(error, "<DTW_LEVEL_1 Descrption=\"Logging VEK_DTW_LEVEL1() result\">\n");
    std::vector<int> heads;
    Pool pool;
    Text text;
    const int found = best_path(error, "1", charset, lexdata, next, digram, digrami, bound, ncols, H, wink, wtol, ulcol,
        protos, nproto, heads, pool, text);
    if (found != 0)
        return found;
    dtw_trace(error, "level1: \"" + common::encode_utf8(text.p) + "\" xf= " + std::to_string(ncols - 1) + "\n");
    stt_dtwstack* s = nullptr;
    if (vek_dtw_stack_setup(error, ncols, pool.p, &s) != 0)
        return dtw_fail(error, CODE_SETUP);
    pool.release(); // the stack owns the graph now
    std::unique_ptr<stt_dtwstack, int (*)(stt_dtwstack*)> owned(s, vek_dtw_stack_upset);
    if (vek_dtw_build_multiple(error, 0, ncols, heads.data(), s->graph, s) != 0)
        return dtw_fail(error, CODE_BUILD);
    for (int e = vek_dtw_stack_first(s); e >= 0; e = vek_dtw_stack_next(s, e)) {
        uint16_t* w = nullptr;
        if (vek_dtw_stack_word(error, s, e, &w) < 0)
            return dtw_fail(error, CODE_STACK_TEXT);
        free_with_hook(w);
    }
    const int best = dtw_node(s->graph, heads[size_t(ncols - 1)]).path_dist;
    dtw_trace(error, "</DTW_LEVEL_1\" RET=\"Normal\">\n");
    *word = text.release();
    *stack = owned.release();
    return best;
}

int vek_dtw_level1p(const VekError* error, const uint8_t* charset, void* lexdata, dtw_next_t next, dtw_digram_t digram,
                    dtw_digram_t digrami, int bound, int, int ncols, int H, const uint8_t* wink,
                    const uint8_t* wtol, const uint8_t* ulcol, const stt_wproto* protos, int nproto, uint16_t** word)
{
    *word = nullptr;
    dtw_trace(error, "<DTW_LEVEL_1P Descrption=\"Logging VEK_DTW_LEVEL1P() result\">\n");
    std::vector<int> heads;
    Pool pool;
    Text text;
    const int found = best_path(error, "1P", charset, lexdata, next, digram, digrami, bound, ncols, H, wink, wtol,
        ulcol, protos, nproto, heads, pool, text);
    if (found != 0)
        return found;
    dtw_trace(error, "level1p: \"" + common::encode_utf8(text.p) + "\" xf= " + std::to_string(ncols - 1) + "\n");
    dtw_trace(error, "</DTW_LEVEL_1P RET=\"Normal\">\n");
    *word = text.release();
    return dtw_node(pool.p, heads[size_t(ncols - 1)]).path_dist;
}

int vek_dtw_level2(const VekError* error, const uint8_t* charset, void* lexdata, dtw_lexicon_t lexicon,
                   stt_dtwstack* stack, int bound, int param, int ncols, int H, const uint8_t* wink,
                   const uint8_t* wtol, const uint8_t* ulcol, const stt_wproto* protos, int nproto, uint16_t** word,
                   stt_lobjects** segments, int* language, int* score, int* lexresult)
{
    dtw_trace(error, "<DTW_LEVEL_2 Descrption=\"Logging VEK_DTW_LEVEL2() result\">\n");
    *score = DTW_REJECT;
    *lexresult = 0;
    *segments = nullptr;
    *word = nullptr;
    (void)param;
    int current = bound, m = DTW_REJECT;
    const int64_t cube = int64_t(H) * H * H;
    auto failure = [&](uint16_t* w, stt_lobjects* g, int code) {
        free_with_hook(w);
        vek_upset_object(g);
        free_with_hook(*word);
        vek_upset_object(*segments);
        *word = nullptr;
        *segments = nullptr;
        if (code)
            dtw_fail(error, code);
        return dtw_fail(error, CODE_LEVEL2);
    };
    int taken = 0;
    for (int e = vek_dtw_stack_first(stack); e >= 0 && taken < LEVEL2_ENTRIES; e = vek_dtw_stack_next(stack, e), ++taken) {
        uint16_t* w = nullptr;
        if (vek_dtw_stack_word(error, stack, e, &w) < 0)
            return failure(nullptr, nullptr, CODE_STACK_TEXT);
        dtw_trace(error, "level2: \"" + common::encode_utf8(w) + "\"\n");
        stt_lobjects* g = nullptr;
        const int h = vek_dtw_loop_word(error, charset, current, ncols, H, wink, wtol, ulcol, protos, nproto, w, &g);
        if (h < 0)
            return failure(w, g, CODE_LOOP_WORD);
        if (h == DTW_REJECT) {
            free_with_hook(w);
            vek_upset_object(g);
            continue;
        }
        if (h < m) {
            current = std::min(bound, int(int64_t(h) * 1280 / (3 * int64_t(ncols))));
            m = h;
        }
        uint8_t lang = 0, weight = 0xFF;
        int t = 0;
        if (lexicon) {
            std::vector<int> cs;
            for (int i = 0; w[i]; ++i)
                if (w[i] == u'c')
                    cs.push_back(i);
            if (!cs.empty() && int(cs.size()) <= MAX_VARIANT_C) {
                std::vector<uint16_t> v(w, w + dtw_strlen(w) + 1);
                for (int k = 0; k < (1 << cs.size()); ++k) {
                    for (size_t d = 0; d < cs.size(); ++d)
                        v[size_t(cs[d])] = (k >> d) & 1 ? u'e' : u'c';
                    uint8_t l = 0, wt = 0xFF;
                    if (lexicon(error, lexdata, v.data(), &l, &wt) < 0)
                        return failure(w, g, CODE_LEXICON);
                    if (wt != 0xFF) {
                        std::copy(v.begin(), v.end(), w);
                        if (g && vek_dtw_word_segment(g, w) != 0)
                            return failure(w, g, CODE_SEGMENT_TEXT);
                        break;
                    }
                }
            }
            t = lexicon(error, lexdata, w, &lang, &weight);
            if (t < 0)
                return failure(w, g, CODE_LEXICON);
        } else {
            const int master = vek_lex_master_language_of(lexdata);
            lang = uint8_t(master < 0 ? 0 : master);
        }
        const int s = int(int64_t(h) * 524288 / std::max<int64_t>(cube, 1)) + (weight + 2) / 4;
        const std::string text = common::encode_utf8(w);
        dtw_trace(error, "\"" + text + "\" level2 score= " + std::to_string(s) + "\n");
        if (s < *score) {
            free_with_hook(*word);
            vek_upset_object(*segments);
            *word = w;
            *segments = g;
            *language = lang;
            *score = s;
            *lexresult = t;
        } else {
            free_with_hook(w);
            vek_upset_object(g);
        }
    }
    dtw_trace(error, "</DTW_LEVEL_2>\n");
    return m;
}
