#include "leaders.h"
#include "base/median.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ocr_rnn {
namespace {

struct Piece {
    int x0, y0, x1, y1; // inclusive
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    double centre() const { return 0.5 * (x0 + x1); }
};

// The 8-connected pieces of ink within the box.
std::vector<Piece> pieces_in(const common::Image& page, int left, int top, int right, int bottom)
{
    const int w = right - left + 1, h = bottom - top + 1;
    std::vector<char> seen(size_t(w) * size_t(h));
    std::vector<Piece> pieces;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[size_t(y) * size_t(w) + size_t(x)] || !page.get_pixel(left + x, top + y))
                continue;
            Piece p{x, y, x, y};
            seen[size_t(y) * size_t(w) + size_t(x)] = 1;
            stack.assign(1, {x, y});
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                p.x0 = std::min(p.x0, cx), p.x1 = std::max(p.x1, cx);
                p.y0 = std::min(p.y0, cy), p.y1 = std::max(p.y1, cy);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[size_t(ny) * size_t(w) + size_t(nx)] ||
                            !page.get_pixel(left + nx, top + ny))
                            continue;
                        seen[size_t(ny) * size_t(w) + size_t(nx)] = 1;
                        stack.push_back({nx, ny});
                    }
            }
            pieces.push_back({p.x0 + left, p.y0 + top, p.x1 + left, p.y1 + top});
        }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.x0 < b.x0; });
    return pieces;
}

} // namespace

std::vector<LeaderRun> leader_runs(const common::Image& binarized, const LineBox& line)
{
    const int left = std::max(0, int(std::floor(line.x0))), top = std::max(0, int(std::floor(line.y0)));
    const int right = std::min(binarized.width() - 1, int(std::ceil(line.x1)) - 1);
    const int bottom = std::min(binarized.height() - 1, int(std::ceil(line.y1)) - 1);
    std::vector<LeaderRun> runs;
    if (right - left < 2 || bottom - top < 3)
        return runs;
    const double h = bottom - top + 1;
    // Specks of a copied or noisy page (far smaller than a full stop) neither end a leader nor
    // count as its dots.
    std::vector<Piece> pieces = pieces_in(binarized, left, top, right, bottom);
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                                [&](const Piece& p) { return std::max(p.width(), p.height()) < h / 12; }),
                 pieces.end());
    // A leader is a run of small pieces on the line's lower half (dots, and on a copied page the
    // odd pair of dots run together or a dot broken), each within a line height of the last, most
    // of them dots: roundish, of like sizes, standing on one row.
    auto small = [&](const Piece& p) { return p.height() <= 0.25 * h && p.width() <= 0.5 * h && p.y1 >= top + 0.5 * h; };
    auto roundish = [&](const Piece& p) { return p.width() <= 0.25 * h && p.width() <= 3 * p.height() && p.height() <= 3 * p.width(); };
    auto close = [&](size_t first, size_t end) {
        if (end - first < size_t(MIN_LEADER_DOTS))
            return;
        std::vector<int> bottoms, sizes;
        for (size_t k = first; k < end; ++k)
            if (roundish(pieces[k])) {
                bottoms.push_back(pieces[k].y1);
                sizes.push_back(std::max(pieces[k].width(), pieces[k].height()));
            }
        if (bottoms.size() < size_t(MIN_LEADER_DOTS))
            return;
        const int row = common::upper_median(std::move(bottoms)), size = common::upper_median(std::move(sizes));
        int dots = 0;
        for (size_t k = first; k < end; ++k) {
            const Piece& p = pieces[k];
            const int s = std::max(p.width(), p.height());
            dots += roundish(p) && std::abs(p.y1 - row) <= std::max(2.0, h / 8) && 2 * s >= size && s <= 2 * size;
        }
        if (dots >= MIN_LEADER_DOTS && 2 * dots >= int(end - first))
            runs.push_back({pieces[first].x0, pieces[end - 1].x1, dots});
    };
    size_t first = 0; // the first piece of the run of small pieces that ends at i
    for (size_t i = 0; i <= pieces.size(); ++i) {
        const bool is_small = i < pieces.size() && small(pieces[i]);
        if (is_small && i > first && pieces[i].centre() - pieces[i - 1].centre() <= h)
            continue;
        if (i > first)
            close(first, i);
        first = is_small ? i : i + 1;
    }
    return runs;
}

} // namespace ocr_rnn
