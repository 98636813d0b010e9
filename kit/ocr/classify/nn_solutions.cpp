#include "nn_solutions.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Room rule: with `used` units taken, a string of n units and its terminator fit.
bool fits(int used, int n) { return 2 * used + 2 * n <= 2 * (NN_SOL_TEXT - 1); }

int length(const uint16_t* s)
{
    int n = 0;
    while (s[n])
        ++n;
    return n;
}

struct Entry {
    std::u16string text;
    int weight, style, aux, height, accent, top, bottom;
};

Entry take(const stt_nnblob& b, int i)
{
    return Entry{b.solution(i), b.weight[i], b.style[i], b.aux[i], b.height[i], b.accent[i], b.top[i], b.bottom[i]};
}

// Writes the entries in order while their strings fit.
void put(stt_nnblob* out, const std::vector<Entry>& entries)
{
    int used = 0, n = 0;
    for (const Entry& e : entries) {
        if (n == NN_MAX_SOL || !fits(used, int(e.text.size())))
            break;
        out->offset[n] = used;
        std::copy(e.text.begin(), e.text.end(), out->text + used);
        used += int(e.text.size());
        out->text[used++] = 0;
        out->weight[n] = e.weight;
        out->style[n] = e.style;
        out->aux[n] = e.aux;
        out->height[n] = e.height;
        out->accent[n] = e.accent;
        out->top[n] = e.top;
        out->bottom[n] = e.bottom;
        ++n;
    }
    out->nb_sol = n;
    if (n == 0)
        out->weight[0] = NN_NO_SOLUTION;
}

} // namespace

std::u16string stt_nnblob::solution(int i) const
{
    const uint16_t* s = text + offset[i];
    return std::u16string(s, s + length(s));
}

int nncompar2(const void* a, const void* b)
{
    const int* x = static_cast<const int*>(a);
    const int* y = static_cast<const int*>(b);
    if (x[1] != y[1])
        return x[1] < y[1] ? -1 : 1;
    return x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0;
}

int nnaddsol(stt_nnblob* first, stt_nnblob* second, stt_nnblob* out)
{
    const int na = first->nb_sol, nb = second->nb_sol;
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
            if (first->solution(i) == second->solution(j)) {
                if (second->weight[j] >= first->weight[i])
                    second->weight[j] = NN_NO_SOLUTION;
                else
                    first->weight[i] = NN_NO_SOLUTION;
            }
    std::vector<std::array<int, 2>> pairs;
    for (int i = 0; i < na; ++i)
        pairs.push_back({i, first->weight[i]});
    for (int j = 0; j < nb; ++j)
        pairs.push_back({na + j, second->weight[j]});
    if (!pairs.empty())
        std::qsort(pairs.data(), pairs.size(), sizeof pairs[0], nncompar2);
    pairs.resize(std::min(pairs.size(), size_t(NN_MAX_SOL)));
    while (!pairs.empty() && pairs.back()[1] > NN_WORST_KEPT)
        pairs.pop_back();
    std::vector<Entry> entries;
    for (const auto& p : pairs)
        entries.push_back(p[0] < na ? take(*first, p[0]) : take(*second, p[0] - na));
    put(out, entries);
    return 0;
}

int nnsort(stt_nnblob* list)
{
    std::vector<Entry> entries;
    for (int i = 0; i < list->nb_sol; ++i)
        if (list->weight[i] < NN_NO_SOLUTION)
            entries.push_back(take(*list, i));
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.weight < b.weight; });
    put(list, entries);
    return 0;
}

bool nn_blob_append(stt_nnblob* list, const char16_t* text, int weight, int style)
{
    const int n = list->nb_sol;
    const int used = n == 0 ? 0 : list->offset[n - 1] + length(list->text + list->offset[n - 1]) + 1;
    int len = 0;
    while (text[len])
        ++len;
    if (n >= NN_MAX_SOL || !fits(used, len))
        return false;
    list->offset[n] = used;
    std::copy(text, text + len, list->text + used);
    list->text[used + len] = 0;
    list->weight[n] = weight;
    list->style[n] = style;
    list->aux[n] = list->height[n] = list->accent[n] = list->top[n] = list->bottom[n] = 0;
    list->nb_sol = n + 1;
    return true;
}
