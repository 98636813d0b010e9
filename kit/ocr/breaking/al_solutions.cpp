#include "al_solutions.h"

#include "vek_logger.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <cstring>

namespace al {

int step_fail(const VekError* error, int code)
{
    errorpath(error, OWNER, vek::SEV_ERROR, code);
    return -1;
}

int out_of_memory(const VekError* error, int code)
{
    if (error)
        error->logging(OWNER, vek::SEV_ERROR, code, "Cannot allocate memory.");
    return -1;
}

std::u16string stt_alblob::solution(int k) const
{
    const int n = length(k);
    return n > 0 ? std::u16string(text + sol_text[k], text + sol_text[k] + n) : std::u16string();
}

int stt_alblob::length(int k) const
{
    if (k < 0 || k >= nb_sol || k >= MAX_SOL || sol_text[k] < 0 || sol_text[k] >= SOL_TEXT)
        return 0;
    int n = 0;
    while (sol_text[k] + n < SOL_TEXT && text[sol_text[k] + n])
        ++n;
    return n;
}

bool empty_list(const stt_alblob& list) { return list.nb_sol <= 0 || list.text[0] == 0; }

namespace {

// Offsets of the texts in packed order (the list's texts stand one after the other).
int packed_length(const stt_alblob& l, int offset)
{
    int n = 0;
    while (offset + n < SOL_TEXT && l.text[offset + n])
        ++n;
    return n;
}

void copy_values(const stt_alblob& from, int i, stt_alblob& to, int j)
{
    to.sol_weight[j] = from.sol_weight[i];
    to.sol_italic[j] = from.sol_italic[i];
    to.sol_aux[j] = from.sol_aux[i];
    to.sol_height[j] = from.sol_height[i];
    to.sol_flag[j] = from.sol_flag[i];
    to.sol_dy_top[j] = from.sol_dy_top[i];
    to.sol_dy_bottom[j] = from.sol_dy_bottom[i];
}

} // namespace

namespace {

// Reading k's text where it lies, as solution(k) gives it (none past the list or the text area).
std::u16string_view solution_view(const stt_alblob& l, int k)
{
    static_assert(sizeof(char16_t) == sizeof(l.text[0]));
    if (k < 0 || k >= l.nb_sol || k >= MAX_SOL || l.sol_text[k] < 0 || l.sol_text[k] >= SOL_TEXT)
        return {};
    const int at = l.sol_text[k];
    int n = 0;
    while (at + n < SOL_TEXT && l.text[at + n])
        ++n;
    return {reinterpret_cast<const char16_t*>(l.text + at), size_t(n)};
}

} // namespace

int aladdsol(stt_alblob& a, stt_alblob& b, stt_alblob& out)
{
    const int na = empty_list(a) ? 0 : std::min(a.nb_sol, MAX_SOL);
    const int nb = empty_list(b) ? 0 : std::min(b.nb_sol, MAX_SOL);
    // Merged for every pair of parts the segmentation tries: the texts are compared in place,
    // each found once a merge (the weights below change, the texts do not).
    std::array<std::u16string_view, MAX_SOL> textA, textB;
    for (int i = 0; i < na; ++i)
        textA[size_t(i)] = solution_view(a, i);
    for (int j = 0; j < nb; ++j)
        textB[size_t(j)] = solution_view(b, j);
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
            if (textA[size_t(i)] == textB[size_t(j)]) {
                if (a.sol_weight[i] < b.sol_weight[j] || a.sol_weight[i] == b.sol_weight[j])
                    b.sol_weight[j] = NO_READING;
                else
                    a.sol_weight[i] = NO_READING;
            }
    struct Entry {
        int index, weight;
    };
    // Weight, then place: no two entries are equal, so the order is the same whatever the sort.
    std::array<Entry, 2 * MAX_SOL> entries{};
    size_t count = 0;
    for (int i = 0; i < na; ++i)
        entries[count++] = {i, a.sol_weight[i]};
    for (int j = 0; j < nb; ++j)
        entries[count++] = {na + j, b.sol_weight[j]};
    std::sort(entries.begin(), entries.begin() + long(count), [](const Entry& x, const Entry& y) {
        return x.weight != y.weight ? x.weight < y.weight : x.index < y.index;
    });
    count = std::min(count, size_t(MAX_SOL));
    while (count > 0 && entries[count - 1].weight > NO_READING - 1)
        --count;
    const std::array<Entry, 2 * MAX_SOL>& all = entries;
    // Written into a scratch record first when out is one of the lists read, else in place.
    stt_alblob scratch;
    const bool aliased = &out == &a || &out == &b;
    if (aliased)
        scratch = out;
    stt_alblob& w = aliased ? scratch : out;
    std::fill(std::begin(w.text), std::end(w.text), 0);
    std::fill(std::begin(w.sol_weight), std::end(w.sol_weight), NO_READING);
    int used = 0, n = 0;
    for (size_t entry = 0; entry < count; ++entry) {
        const Entry& e = all[entry];
        const stt_alblob& from = e.index < na ? a : b;
        const int k = e.index < na ? e.index : e.index - na;
        const int at = from.sol_text[k];
        if (at < 0 || at >= SOL_TEXT)
            break;
        const int len = packed_length(from, at);
        if (used + len > SOL_TEXT - 1)
            break;
        for (int c = 0; c <= len; ++c) {
            const bool terminator = c == len;
            w.text[used + c] = terminator ? 0 : from.text[at + c];
            w.ch_x[used + c] = terminator ? 0 : from.ch_x[at + c];
            w.ch_w[used + c] = terminator ? 0 : from.ch_w[at + c];
            w.ch_top[used + c] = terminator ? 0 : from.ch_top[at + c];
            w.ch_bottom[used + c] = terminator ? 0 : from.ch_bottom[at + c];
        }
        w.sol_text[n] = used;
        copy_values(from, k, w, n);
        used += len + 1;
        ++n;
    }
    w.nb_sol = n;
    if (n == 0)
        w.sol_weight[0] = NO_READING;
    if (aliased)
        out = w;
    return 0;
}

int aladdsol2(int offset, stt_alblob& d, stt_alblob& s)
{
    for (int k = 0; k < std::min(s.nb_sol, MAX_SOL); ++k)
        s.sol_weight[k] = std::min(s.sol_weight[k] + offset, NO_READING);
    stt_alblob copy = d;
    return aladdsol(copy, s, d);
}

void rerank(stt_alblob& list)
{
    stt_alblob copy = list, none;
    aladdsol(copy, none, list);
}

void one_character_a_cell(stt_alblob& list)
{
    const int n = std::min(list.nb_sol, MAX_SOL);
    int single = -1;
    for (int k = 0; k < n && single < 0; ++k)
        if (list.solution(k).size() == 1)
            single = k;
    constexpr int HEAVIEST_KEPT = 254; // 255 drops a reading in the merge
    if (single <= 0 || list.sol_weight[single] >= HEAVIEST_KEPT)
        return;
    const auto letter = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7);
    };
    bool moved = false;
    for (int k = 0; k < single; ++k) {
        const std::u16string t = list.solution(k);
        if (t.size() >= 2 && std::all_of(t.begin(), t.end(), letter))
            list.sol_weight[k] = std::max(list.sol_weight[k], list.sol_weight[single] + 1), moved = true;
    }
    if (moved)
        rerank(list);
}

int find_reading(const stt_alblob& list, const std::u16string& t)
{
    for (int k = 0; k < std::min(list.nb_sol, MAX_SOL); ++k)
        if (list.solution(k) == t)
            return k;
    return -1;
}

bool append_reading(stt_alblob& list, const std::u16string& text, int weight, int width, int height)
{
    const int n = std::max(list.nb_sol, 0);
    if (n >= MAX_SOL)
        return false;
    int used = 0;
    for (int k = 0; k < n; ++k)
        used = std::max(used, list.sol_text[k] + list.length(k) + 1);
    const int len = int(text.size());
    if (used + len > SOL_TEXT - 1)
        return false;
    for (int c = 0; c < len; ++c) {
        list.text[used + c] = text[size_t(c)];
        list.ch_x[used + c] = 0;
        list.ch_w[used + c] = uint8_t(std::clamp(width / std::max(len, 1) + (c == len - 1 ? width % std::max(len, 1) : 0), 0, 255));
        list.ch_top[used + c] = 0;
        list.ch_bottom[used + c] = uint8_t(std::clamp(height, 0, 255));
    }
    list.text[used + len] = 0;
    list.ch_x[used + len] = 0, list.ch_w[used + len] = 0, list.ch_top[used + len] = 0, list.ch_bottom[used + len] = 0;
    list.sol_text[n] = used;
    list.sol_weight[n] = weight;
    list.sol_italic[n] = list.sol_aux[n] = list.sol_flag[n] = 0;
    list.sol_dy_top[n] = list.sol_dy_bottom[n] = 0;
    list.sol_height[n] = height;
    list.nb_sol = n + 1;
    return true;
}

int vek_al_addamb1(stt_alblob& L, const std::u16string& t1, const std::u16string& t2, int p)
{
    if (empty_list(L) || t1.empty())
        return 0;
    const int F = find_reading(L, t1);
    if (F < 0)
        return 0;
    const int at = L.sol_text[F];
    const int len1 = int(t1.size());
    int x0 = L.ch_x[at], width = L.ch_w[at], top = L.ch_top[at], bottom = L.ch_bottom[at];
    for (int c = 1; c < len1; ++c) {
        width += L.ch_x[at + c] + L.ch_w[at + c];
        top = std::min<int>(top, L.ch_top[at + c]);
        bottom = std::max<int>(bottom, L.ch_bottom[at + c]);
    }
    const int H = t2 == t1 ? F : find_reading(L, t2);
    if (H == F) {
        L.sol_weight[F] = std::min(L.sol_weight[F] + p, NO_READING);
        rerank(L);
        return 0;
    }
    if (H >= 0) {
        if (L.sol_weight[H] + p > L.sol_weight[F])
            L.sol_weight[H] = L.sol_weight[F] + p;
        const int w = L.sol_weight[H];
        copy_values(L, F, L, H);
        L.sol_weight[H] = w;
        return 0;
    }
    stt_alblob one;
    one.nb_sol = 1;
    const int n = int(t2.size());
    if (n >= SOL_TEXT)
        return 0;
    for (int c = 0; c < n; ++c) {
        one.text[c] = t2[size_t(c)];
        one.ch_x[c] = int8_t(c == 0 ? x0 : 0);
        one.ch_w[c] = uint8_t(std::clamp(width / n + (c == n - 1 ? width % n : 0), 0, 255));
        one.ch_top[c] = uint8_t(top);
        one.ch_bottom[c] = uint8_t(bottom);
    }
    copy_values(L, F, one, 0);
    one.sol_weight[0] = std::min(L.sol_weight[F] + p, NO_READING);
    one.sol_text[0] = 0;
    stt_alblob copy = L;
    return aladdsol(copy, one, L);
}

int vek_al_switch_sameweight(stt_alblob& L, const std::u16string& t1, const std::u16string& t2)
{
    if (t1.size() != t2.size())
        return 0;
    const int j = find_reading(L, t1);
    if (j < 0)
        return 0;
    int c = -1;
    for (int k = 0; k < std::min(L.nb_sol, MAX_SOL); ++k)
        if (L.solution(k) == t2) {
            c = k;
            break;
        }
    if (c < 0 || c < j || L.sol_weight[c] != L.sol_weight[j])
        return 0;
    const int a = L.sol_text[j], b = L.sol_text[c];
    for (size_t i = 0; i < t1.size(); ++i) {
        std::swap(L.text[a + int(i)], L.text[b + int(i)]);
        std::swap(L.ch_x[a + int(i)], L.ch_x[b + int(i)]);
        std::swap(L.ch_w[a + int(i)], L.ch_w[b + int(i)]);
        std::swap(L.ch_top[a + int(i)], L.ch_top[b + int(i)]);
        std::swap(L.ch_bottom[a + int(i)], L.ch_bottom[b + int(i)]);
    }
    std::swap(L.sol_italic[j], L.sol_italic[c]);
    std::swap(L.sol_aux[j], L.sol_aux[c]);
    std::swap(L.sol_height[j], L.sol_height[c]);
    std::swap(L.sol_flag[j], L.sol_flag[c]);
    std::swap(L.sol_dy_top[j], L.sol_dy_top[c]);
    std::swap(L.sol_dy_bottom[j], L.sol_dy_bottom[c]);
    return 0;
}

int vek_al_remove_sol(stt_alblob& L, const std::u16string& t)
{
    const int j = find_reading(L, t);
    if (j < 0)
        return 0;
    if (L.nb_sol == 1) {
        L.nb_sol = 0;
        std::fill(std::begin(L.text), std::end(L.text), 0);
        L.sol_weight[0] = NO_READING;
        return 0;
    }
    const int at = L.sol_text[j], cut = int(t.size()) + 1;
    for (int i = at; i + cut < SOL_TEXT; ++i) {
        L.text[i] = L.text[i + cut];
        L.ch_x[i] = L.ch_x[i + cut];
        L.ch_w[i] = L.ch_w[i + cut];
        L.ch_top[i] = L.ch_top[i + cut];
        L.ch_bottom[i] = L.ch_bottom[i + cut];
    }
    for (int i = SOL_TEXT - cut; i < SOL_TEXT; ++i)
        L.text[i] = 0;
    for (int k = j; k + 1 < L.nb_sol; ++k) {
        L.sol_text[k] = L.sol_text[k + 1] > at ? L.sol_text[k + 1] - cut : L.sol_text[k + 1];
        copy_values(L, k + 1, L, k);
    }
    for (int k = 0; k < j; ++k)
        if (L.sol_text[k] > at)
            L.sol_text[k] -= cut;
    --L.nb_sol;
    L.sol_weight[L.nb_sol] = NO_READING;
    return 0;
}

bool marks_only(const std::u16string& t)
{
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char16_t c) {
        return std::u16string_view(u".,'-_*`\u2019").find(c) != std::u16string_view::npos;
    });
}

} // namespace al
