#include "spread_characters.h"

#include "alphabets.h"
#include "decoding.h"

#include "base/basic_exception.h"

#include <algorithm>
#include <cstdint>
#include <emmintrin.h>
#include <vector>

namespace ocr
{

namespace
{

// The likeliest character of a run of blank frames and where it stands highest against the blank.
struct SpreadCharacter {
    int label = -1;
    int frame = -1;
    double odds = 0; // of one such character in the run against none
};

// Of the frames [begin, end), all read as the blank by the best path: the odds of the labelling with
// one `label` (held over any stretch of consecutive frames, blanks either side) against the labelling
// with none. With r_t the frame's odds of the label against the blank, the stretches ending at t sum to
// S_t = r_t (1 + S_{t-1}), and the odds are the sum of the S_t.
SpreadCharacter odds_of(const ActivationMatrix& activations, int label, int begin, int end)
{
    const int blank = activations.labels - 1;
    SpreadCharacter best { label, -1, 0.0 };
    double ending_here = 0, highest = 0;
    for (int t = begin; t < end; ++t) {
        const double r = double(activations.at(t, label)) / double(activations.at(t, blank));
        ending_here = r * (1.0 + ending_here);
        best.odds += ending_here;
        if (r > highest) {
            highest = r;
            best.frame = t;
        }
    }
    return best;
}

// odds_of for every label of [first, blank) over the same frames, the same sums in the same
// order for each: the frames in turn, two labels a step, so that a frame's row is read once.
void odds_of_labels(
    const ActivationMatrix& activations, int first, int begin, int end, std::vector<SpreadCharacter>& out)
{
    const int blank = activations.labels - 1;
    const int n = std::max(0, blank - first);
    std::vector<double> ending(size_t(n), 0.0), highest(size_t(n), 0.0), odds(size_t(n), 0.0);
    std::vector<int> frame(size_t(n), -1);
    const __m128d one = _mm_set1_pd(1.0);
    for (int t = begin; t < end; ++t) {
        const float* row = activations.data + int64_t(t) * activations.labels + first;
        const double against = double(activations.at(t, blank));
        const __m128d against2 = _mm_set1_pd(against);
        int i = 0;
        for (; i + 2 <= n; i += 2) {
            const __m128 two = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i)));
            const __m128d r = _mm_div_pd(_mm_cvtps_pd(two), against2);
            const __m128d e = _mm_mul_pd(r, _mm_add_pd(one, _mm_loadu_pd(&ending[size_t(i)])));
            _mm_storeu_pd(&ending[size_t(i)], e);
            _mm_storeu_pd(&odds[size_t(i)], _mm_add_pd(_mm_loadu_pd(&odds[size_t(i)]), e));
            const __m128d h = _mm_loadu_pd(&highest[size_t(i)]);
            const __m128d higher = _mm_cmpgt_pd(r, h);
            _mm_storeu_pd(&highest[size_t(i)], _mm_or_pd(_mm_and_pd(higher, r), _mm_andnot_pd(higher, h)));
            const int which = _mm_movemask_pd(higher);
            if (which & 1)
                frame[size_t(i)] = t;
            if (which & 2)
                frame[size_t(i) + 1] = t;
        }
        for (; i < n; ++i) {
            const double r = double(row[i]) / against;
            ending[size_t(i)] = r * (1.0 + ending[size_t(i)]);
            odds[size_t(i)] += ending[size_t(i)];
            if (r > highest[size_t(i)]) {
                highest[size_t(i)] = r;
                frame[size_t(i)] = t;
            }
        }
    }
    out.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = { first + i, frame[size_t(i)], odds[size_t(i)] };
}

} // namespace

void hand_blanks_to_spread_characters(float* data, int frames, int labels, const std::wstring& alphabet)
{
    std::vector<LabelAndDico> path = best_path_of(data, frames, labels); // the placeholder keeps its label
    hand_blanks_to_spread_characters(data, frames, labels, alphabet, path);
}

void hand_blanks_to_spread_characters(
    float* data, int frames, int labels, const std::wstring& alphabet, std::vector<LabelAndDico>& path)
{
    const auto activations = ActivationMatrix::from_count(data, int64_t(std::max(0, frames)) * labels, labels);
    check_output_matches_alphabet(activations, alphabet);
    const int blank = labels - 1;
    const int first = !alphabet.empty() && alphabet[0] == kRejectPlaceholder ? 1 : 0;
    const int T = activations.frames;
    if (path.size() != size_t(T))
        throw common::KitError("the best path given is not of the activations' frames");
    std::vector<int> changed; // the path is read as it was on entry until the end
    std::vector<SpreadCharacter> all;
    for (int a = 0; a < T;) {
        auto blank_frame = [&](int t) { return path[size_t(t)].label == -1; };
        if (!blank_frame(a)) {
            ++a;
            continue;
        }
        int b = a;
        while (b < T && blank_frame(b))
            ++b;
        const int before = a > 0 ? path[size_t(a - 1)].label : -1;
        const int after = b < T ? path[size_t(b)].label : -1;
        // The labels of the frames either side count only past them.
        odds_of_labels(activations, first, a, b, all);
        SpreadCharacter best;
        for (int k = first; k < blank; ++k) {
            const SpreadCharacter c = k == before || k == after
                ? odds_of(activations, k, a + (k == before), b - (k == after))
                : all[size_t(k - first)];
            if (c.odds > best.odds)
                best = c;
        }
        if (best.odds > 1.0 && best.frame >= 0) {
            float* frame = data + int64_t(best.frame) * labels;
            frame[best.label] += frame[blank];
            frame[blank] = 0.0f;
            changed.push_back(best.frame);
        }
        a = b;
    }
    refresh_best_path(activations, changed, path, -1);
}

void hand_blanks_to_third_periods(float* data, int frames, int labels, const std::wstring& alphabet, double odds)
{
    std::vector<LabelAndDico> path = best_path_of(data, frames, labels);
    hand_blanks_to_third_periods(data, frames, labels, alphabet, path, odds);
}

void hand_blanks_to_third_periods(float* data, int frames, int labels, const std::wstring& alphabet,
    std::vector<LabelAndDico>& path, double odds)
{
    const auto activations = ActivationMatrix::from_count(data, int64_t(std::max(0, frames)) * labels, labels);
    check_output_matches_alphabet(activations, alphabet);
    const size_t found = alphabet.find(L'.');
    if (found == std::wstring::npos)
        return;
    const int period = int(found);
    const int T = activations.frames;
    if (path.size() != size_t(T))
        throw common::KitError("the best path given is not of the activations' frames");
    std::vector<int> changed;
    for (int a = 1; a < T;) {
        if (path[size_t(a)].label != -1 || path[size_t(a - 1)].label != period) {
            ++a;
            continue;
        }
        int b = a;
        while (b < T && path[size_t(b)].label == -1)
            ++b;
        // The frames beside the two periods would read one of them longer, not a third.
        if (b < T && path[size_t(b)].label == period && b - a > 2) {
            const SpreadCharacter c = odds_of(activations, period, a + 1, b - 1);
            if (c.odds >= odds && c.frame >= 0) {
                float* frame = data + int64_t(c.frame) * labels;
                frame[period] += frame[labels - 1];
                frame[labels - 1] = 0.0f;
                changed.push_back(c.frame);
            }
        }
        a = b;
    }
    refresh_best_path(activations, changed, path, -1);
}

} // namespace ocr
