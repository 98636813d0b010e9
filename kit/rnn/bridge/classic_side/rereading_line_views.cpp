// One line read in several views (the same picture cut to other margins): each view's reading
// weighed under every view's network output, the reading they support best together kept.
#include "rereading.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace rereading
{

namespace
{

constexpr double NEVER = -std::numeric_limits<double>::infinity();
// A label the renormalized output gives nothing still costs a finite log: one reading of a view
// never rules out another's outright over one frame.
constexpr double LEAST_PROBABILITY = 1e-30;

double add_logs(double a, double b)
{
    if (a == NEVER)
        return b;
    if (b == NEVER)
        return a;
    const double hi = std::max(a, b), lo = std::min(a, b);
    return hi + std::log1p(std::exp(lo - hi));
}

} // namespace

double ctc_log_likelihood(const LineActivations& view, const std::u16string& text)
{
    const int T = view.frames(), L = view.labels, blank = view.labels - 1;
    if (T <= 0 || L <= 0 || size_t(L) != view.alphabet.size() + 1)
        return NEVER;
    // The text's labels with a blank before, between and after them.
    std::vector<int> path { blank };
    for (char16_t c : text) {
        const size_t k = view.alphabet.find(c);
        if (k == std::u16string::npos)
            return NEVER;
        path.push_back(int(k));
        path.push_back(blank);
    }
    const size_t S = path.size();
    auto logp = [&](int t, int k) {
        return std::log(std::max(double(view.probs[size_t(t) * size_t(L) + size_t(k)]), LEAST_PROBABILITY));
    };
    std::vector<double> alpha(S, NEVER), next(S, NEVER);
    alpha[0] = logp(0, path[0]);
    if (S > 1)
        alpha[1] = logp(0, path[1]);
    for (int t = 1; t < T; ++t) {
        // The states the frames left can still reach the end from.
        const size_t first = S > 2 * size_t(T - t) ? S - 2 * size_t(T - t) : 0;
        std::fill(next.begin(), next.end(), NEVER);
        for (size_t s = first; s < S; ++s) {
            double a = add_logs(alpha[s], s >= 1 ? alpha[s - 1] : NEVER);
            if (s >= 2 && path[s] != blank && path[s] != path[s - 2])
                a = add_logs(a, alpha[s - 2]);
            if (a != NEVER)
                next[s] = a + logp(t, path[s]);
        }
        alpha.swap(next);
    }
    return S > 1 ? add_logs(alpha[S - 1], alpha[S - 2]) : alpha[0];
}

size_t best_supported_reading(const std::vector<std::u16string>& readings, const std::vector<LineActivations>& views,
    const std::vector<double>& prior)
{
    size_t best = 0;
    double bestScore = NEVER;
    for (size_t i = 0; i < readings.size(); ++i) {
        double score = i < prior.size() ? prior[i] : 0.0;
        for (const LineActivations& v : views) {
            const double ll = ctc_log_likelihood(v, readings[i]);
            if (ll == NEVER)
                return 0;
            score += ll;
        }
        if (score > bestScore)
            best = i, bestScore = score;
    }
    return best;
}

} // namespace rereading
