#include "figure_gaps.h"

#include "base/median.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace
{

// A centre over this share of a figure's advance on: 23/20.
constexpr long APART_NUM = 23, APART_DEN = 20;
constexpr size_t MIN_FIGURES = 2;

bool lone_figure(const sblob& b)
{
    return b.alternatives[0] >= '0' && b.alternatives[0] <= '9' && b.alternatives[1] == 0;
}
// Signs of money set as wide as a figure and beside it, or a space apart (12,50 €, $958.64).
constexpr std::array<uint16_t, 4> CURRENCY = { u'$', 0x00A3 /* £ */, 0x00A5 /* ¥ */, 0x20AC /* € */ };
bool lone_currency(const sblob& b)
{
    return b.alternatives[1] == 0 && std::find(CURRENCY.begin(), CURRENCY.end(), b.alternatives[0]) != CURRENCY.end();
}
int centre2(const sblob& b) { return b.rect.x0 + b.rect.x1; }

int median(std::vector<int> v) { return common::upper_median_or(std::move(v), 0); }

} // namespace

bool vek_stroke_apart_from_figures(const std::vector<const sblob*>& run, const sblob& stroke, int letterGap)
{
    if (run.empty() || !lone_figure(*run.back()) || run.back()->alternatives[0] == '1')
        return false;
    std::vector<int> steps, widths;
    size_t figures = 0;
    for (size_t k = 0; k < run.size(); ++k) {
        if (!lone_figure(*run[k]))
            continue;
        ++figures;
        if (run[k]->alternatives[0] != '1')
            widths.push_back(run[k]->rect.x1 - run[k]->rect.x0);
        if (k > 0 && lone_figure(*run[k - 1]))
            steps.push_back(centre2(*run[k]) - centre2(*run[k - 1]));
    }
    if (figures < MIN_FIGURES || widths.empty())
        return false;
    const int advance2 = !steps.empty() ? median(steps) : 2 * (median(widths) + std::max(0, letterGap));
    const sblob& last = *run.back();
    const int gap = stroke.rect.x0 - last.rect.x1;
    return APART_DEN * (centre2(stroke) - centre2(last)) >= APART_NUM * advance2 && gap >= 2 * std::max(1, letterGap);
}

int vek_figure_step2(const std::vector<const sblob*>& line)
{
    std::vector<int> steps;
    for (size_t k = 1; k < line.size(); ++k)
        if (lone_figure(*line[k - 1]) && lone_figure(*line[k]))
            steps.push_back(centre2(*line[k]) - centre2(*line[k - 1]));
    return steps.size() < MIN_FIGURE_STEPS ? 0 : median(steps);
}

bool vek_figures_apart(const sblob& a, const sblob& b, int step2)
{
    // A word space over a quarter of a figure's advance: 5/4 of the step.
    constexpr long SPACED_NUM = 5, SPACED_DEN = 4;
    const bool figures
        = (lone_figure(a) && (lone_figure(b) || lone_currency(b))) || (lone_currency(a) && lone_figure(b));
    return step2 > 0 && figures && b.rect.x0 > a.rect.x1
        && SPACED_DEN * (centre2(b) - centre2(a)) >= SPACED_NUM * step2;
}

bool vek_figure_set_close(const sblob& before, const sblob& after, int step2)
{
    constexpr uint16_t STROKE = 1; // the decision's stroke, neither l nor 1
    const uint16_t c = after.alternatives[0];
    const bool stroke = after.alternatives[1] == 0 && (c == u'l' || c == u'I' || c == STROKE);
    if (step2 <= 0 || after.rect.x0 < before.rect.x1)
        return false;
    // Twice the gap to the figure's advance, against half an advance (a quarter, doubled).
    if (lone_figure(after) || (stroke && lone_figure(before)))
        return 4L * (centre2(after) - step2 / 2 - 2L * before.rect.x1) <= long(step2);
    if (lone_figure(before))
        return 4L * (2L * after.rect.x0 - centre2(before) - step2 / 2) <= long(step2);
    return false;
}

bool vek_currency_blob(const sblob& b) { return lone_currency(b); }
