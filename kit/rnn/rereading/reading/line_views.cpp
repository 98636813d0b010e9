// One line read in several views (the same picture cut to other margins): each view's reading
// weighed under every view's network output, the reading they support best together kept.
#include "reading/reading.h"
#include "reading/words.h"

#include <algorithm>
#include <array>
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

// The same sum over the alignments, in logs at every step: slower, but never out of range.
double ctc_log_likelihood_in_logs(const LineActivations& view, const std::vector<int>& path)
{
    const int T = view.frames(), L = view.labels, blank = view.labels - 1;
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
    // The sum taken in probabilities, each frame's scaled to 1 and its scale's log summed: a log
    // and no exponential a frame instead of one each a state (the splice of several views weighs
    // many texts under every view). Where a frame's states all fall out of range, in logs.
    auto p = [&](int t, int k) {
        return std::max(double(view.probs[size_t(t) * size_t(L) + size_t(k)]), LEAST_PROBABILITY);
    };
    std::vector<double> alpha(S, 0.0), next(S, 0.0);
    alpha[0] = p(0, path[0]);
    if (S > 1)
        alpha[1] = p(0, path[1]);
    double logScale = 0;
    auto rescale = [&](std::vector<double>& a, size_t from) {
        double sum = 0;
        for (size_t s = from; s < S; ++s)
            sum += a[s];
        if (!(sum > 0) || !std::isfinite(sum))
            return false;
        for (size_t s = from; s < S; ++s)
            a[s] /= sum;
        logScale += std::log(sum);
        return true;
    };
    if (!rescale(alpha, 0))
        return ctc_log_likelihood_in_logs(view, path);
    for (int t = 1; t < T; ++t) {
        // The states the frames left can still reach the end from.
        const size_t first = S > 2 * size_t(T - t) ? S - 2 * size_t(T - t) : 0;
        std::fill(next.begin(), next.end(), 0.0);
        const float* row = view.probs.data() + size_t(t) * size_t(L);
        for (size_t s = first; s < S; ++s) {
            double a = alpha[s] + (s >= 1 ? alpha[s - 1] : 0.0);
            if (s >= 2 && path[s] != blank && path[s] != path[s - 2])
                a += alpha[s - 2];
            next[s] = a * std::max(double(row[path[s]]), LEAST_PROBABILITY);
        }
        alpha.swap(next);
        if (!rescale(alpha, first))
            return ctc_log_likelihood_in_logs(view, path);
    }
    const double end = S > 1 ? alpha[S - 1] + alpha[S - 2] : alpha[0];
    if (!(end > 0))
        return ctc_log_likelihood_in_logs(view, path);
    return logScale + std::log(end);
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

namespace
{

// A run of words where two readings of a line part: words [a0, a1) of the first, [b0, b1) of the
// second, between words both read alike (a longest common run of words).
struct Run {
    size_t a0, a1, b0, b1;
};

std::vector<Run> differing_runs(const std::vector<RnnWord>& a, const std::vector<RnnWord>& b)
{
    const size_t n = a.size(), m = b.size();
    std::vector<std::u16string> ta, tb;
    for (const RnnWord& w : a)
        ta.push_back(w.text());
    for (const RnnWord& w : b)
        tb.push_back(w.text());
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] = ta[i] == tb[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<Run> runs;
    size_t i = 0, j = 0, ri = 0, rj = 0;
    while (i < n && j < m) {
        if (ta[i] == tb[j]) {
            if (i > ri || j > rj)
                runs.push_back({ ri, i, rj, j });
            ri = ++i, rj = ++j;
        } else if (common[i + 1][j] >= common[i][j + 1])
            ++i;
        else
            ++j;
    }
    if (ri < n || rj < m)
        runs.push_back({ ri, n, rj, m });
    // A run of as many words in each reading parts word by word: each view may be right in one.
    std::vector<Run> words;
    for (const Run& r : runs)
        if (r.a1 - r.a0 == r.b1 - r.b0)
            for (size_t k = 0; k < r.a1 - r.a0; ++k)
                words.push_back({ r.a0 + k, r.a0 + k + 1, r.b0 + k, r.b0 + k + 1 });
        else
            words.push_back(r);
    return words;
}

void shift(RnnBox& b, int dx, int dy)
{
    b.left += dx, b.right += dx, b.top += dy, b.bottom += dy;
}

void shift(RnnWord& w, int dx, int dy)
{
    shift(w.box, dx, dy);
    for (RnnChar& c : w.chars)
        shift(c.box, dx, dy);
}

// How many of the readings (their words in the shared frame) read `word` where it lies: the same
// letters, look-alikes of other alphabets folded, in a word whose box meets its box.
int readings_of_word(const RnnWord& word, const std::vector<std::vector<RnnWord>>& all)
{
    const std::u16string text = common::fold_look_alikes(word.text());
    int n = 0;
    for (const std::vector<RnnWord>& ws : all)
        n += std::any_of(ws.begin(), ws.end(), [&](const RnnWord& w) {
            return w.box.right >= word.box.left && w.box.left <= word.box.right
                && common::fold_look_alikes(w.text()) == text;
        });
    return n;
}

// Whether a run's side `mine` (its words), against the other side's, is one reading's alone that
// two others outvote: the other side's words each read by two readings or more, a word of this
// side by its own reading only, and this side either breaking a word the lexicons know into one
// they do not, or putting a space where the others read none. The enlarged view's output is the
// sharpest of the three: its likelihood alone would otherwise outweigh two views reading alike
// ("COMMENT AR1O" for "COMMENTARIO", "ibres" for "ihres").
bool outvoted(const std::vector<const RnnWord*>& mine, const std::vector<const RnnWord*>& theirs,
    const std::vector<std::vector<RnnWord>>& all)
{
    if (mine.empty() || theirs.empty() || all.size() < 3)
        return false;
    bool theirsKnown = true, mineUnknown = false, alone = false;
    for (const RnnWord* w : theirs) {
        if (readings_of_word(*w, all) < 2)
            return false;
        theirsKnown = theirsKnown && w->in_dictionary;
    }
    for (const RnnWord* w : mine)
        alone = alone || readings_of_word(*w, all) < 2, mineUnknown = mineUnknown || !w->in_dictionary;
    return alone && ((theirsKnown && mineUnknown) || mine.size() > theirs.size());
}

// Two readings spliced as spliced_reading tells, `from` 0 or 1 of the two; `all` every reading's
// words in the shared frame, to count which words several read alike.
SplicedReading spliced_two(const std::array<const RnnReading*, 2>& readings,
    const std::array<std::pair<int, int>, 2>& origin, const std::vector<LineActivations>& views,
    double knownLetterGain, const std::vector<std::vector<RnnWord>>& all, const KnownWord& known)
{
    // Both readings' words in the shared frame.
    std::array<std::vector<RnnWord>, 2> words;
    for (size_t r = 0; r < 2; ++r) {
        words[r] = readings[r]->words;
        for (RnnWord& w : words[r])
            shift(w, origin[r].first, origin[r].second);
    }
    const std::vector<Run> runs = differing_runs(words[0], words[1]);
    // The words a choice of each run's reading makes, the words both read alike the `base`'s.
    auto assemble = [&](const std::vector<uint8_t>& take, size_t base) {
        std::vector<std::pair<const RnnWord*, size_t>> out;
        size_t a = 0, b = 0;
        auto same = [&](size_t a1, size_t b1) {
            for (; a < a1 && b < b1; ++a, ++b)
                out.push_back(base == 0 ? std::make_pair(&words[0][a], size_t(0)) : std::make_pair(&words[1][b], size_t(1)));
        };
        for (size_t k = 0; k < runs.size(); ++k) {
            same(runs[k].a0, runs[k].b0);
            if (take[k] == 0)
                for (size_t i = runs[k].a0; i < runs[k].a1; ++i)
                    out.push_back({ &words[0][i], 0 });
            else
                for (size_t j = runs[k].b0; j < runs[k].b1; ++j)
                    out.push_back({ &words[1][j], 1 });
            a = runs[k].a1, b = runs[k].b1;
        }
        same(words[0].size(), words[1].size());
        return out;
    };
    auto text_of = [](const std::vector<std::pair<const RnnWord*, size_t>>& ws) {
        std::u16string t;
        for (const auto& w : ws) {
            if (!t.empty())
                t += u' ';
            t += w.first->text();
        }
        return t;
    };
    auto score = [&](const std::vector<uint8_t>& take, size_t base) {
        const auto ws = assemble(take, base);
        double sum = 0;
        for (const auto& w : ws)
            sum += double(views.size()) * spliced_word_say(*w.first, knownLetterGain, known);
        const std::u16string text = text_of(ws);
        for (const LineActivations& v : views) {
            const double ll = ctc_log_likelihood(v, text);
            if (ll == NEVER)
                return NEVER;
            sum += ll;
        }
        return sum;
    };
    // A run's side two other readings outvote is never taken: each reading starts with the other's
    // words there.
    std::vector<std::array<bool, 2>> refused(runs.size(), { false, false });
    std::vector<uint8_t> fromFirst(runs.size(), 0), fromSecond(runs.size(), 1);
    for (size_t k = 0; k < runs.size(); ++k) {
        std::array<std::vector<const RnnWord*>, 2> side;
        for (size_t i = runs[k].a0; i < runs[k].a1; ++i)
            side[0].push_back(&words[0][i]);
        for (size_t j = runs[k].b0; j < runs[k].b1; ++j)
            side[1].push_back(&words[1][j]);
        refused[k] = { outvoted(side[0], side[1], all), outvoted(side[1], side[0], all) };
        if (refused[k][0])
            fromFirst[k] = 1;
        if (refused[k][1])
            fromSecond[k] = 0;
    }
    SplicedReading kept;
    kept.reading = *readings[0];
    const double first = score(fromFirst, 0), second = score(fromSecond, 1);
    if (runs.empty() || first == NEVER || second == NEVER)
        return kept;
    const size_t start = second > first ? 1 : 0;
    std::vector<uint8_t> take = start == 1 ? fromSecond : fromFirst;
    double best = std::max(first, second);
    // Flipping one run may make another's flip pay (two words read as one in a view): walk again
    // until no flip raises the sum; each kept flip raises it, so the walk ends.
    for (bool flipped = true; flipped;) {
        flipped = false;
        for (size_t k = 0; k < runs.size(); ++k) {
            if (refused[k][take[k] ^ 1])
                continue;
            take[k] ^= 1;
            const double s = score(take, start);
            if (s > best)
                best = s, flipped = true;
            else
                take[k] ^= 1;
        }
    }
    kept.reading = *readings[start];
    kept.from = start;
    if (std::all_of(take.begin(), take.end(), [&](uint8_t t) { return t == start; }))
        return kept;
    const auto ws = assemble(take, start);
    size_t held[2] = { 0, 0 };
    for (const auto& w : ws)
        held[w.second] += w.first->text().size();
    kept.from = held[1 - start] > held[start] ? 1 - start : start;
    kept.mixed = true;
    RnnReading& out = kept.reading;
    out.words.clear();
    out.text.clear();
    out.language = readings[kept.from]->language;
    double sum = 0;
    size_t count = 0;
    out.min_proba = 1;
    for (const auto& w : ws) {
        RnnWord word = *w.first;
        shift(word, -origin[kept.from].first, -origin[kept.from].second);
        for (const RnnChar& c : word.chars)
            sum += c.proba, out.min_proba = std::min(out.min_proba, c.proba), ++count;
        if (!out.text.empty())
            out.text += u' ';
        out.text += word.text();
        out.words.push_back(std::move(word));
    }
    out.mean_proba = count > 0 ? sum / double(count) : 0;
    return kept;
}

} // namespace

SplicedReading spliced_reading(const std::vector<const RnnReading*>& readings,
    const std::vector<std::pair<int, int>>& origin, const std::vector<LineActivations>& views,
    double knownLetterGain, const KnownWord& known)
{
    SplicedReading kept;
    if (readings.empty() || origin.size() != readings.size())
        return kept;
    std::vector<std::vector<RnnWord>> all;
    for (size_t r = 0; r < readings.size(); ++r) {
        all.push_back(readings[r]->words);
        for (RnnWord& w : all.back())
            shift(w, origin[r].first, origin[r].second);
    }
    kept.reading = *readings[0];
    // Each further reading spliced into what the ones before it made, every run weighed under
    // every view: a run one view alone reads stands only where the others' outputs allow it.
    for (size_t r = 1; r < readings.size(); ++r) {
        if (readings[r]->text == kept.reading.text)
            continue;
        SplicedReading two
            = spliced_two({ &kept.reading, readings[r] }, { origin[kept.from], origin[r] }, views, knownLetterGain, all, known);
        kept.mixed = two.mixed || (two.from == 0 && kept.mixed);
        if (two.from == 1)
            kept.from = r;
        kept.reading = std::move(two.reading);
    }
    return kept;
}

} // namespace rereading
