#include "histogram_of_sccs.h"

#include "image/drawing.h"
#include "image/image_file.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <queue>

namespace ocr
{

void HistogramCell::push_cell_starting_here(SCC* c)
{
    sccs_starting_here.push_back(c);
    delta += c->nb_pixels();
}

void HistogramCell::push_cell_ending_here(SCC* c)
{
    sccs_ending_here.push_back(c);
    delta -= c->nb_pixels();
}

void HistogramCell::erase_sccs(const std::unordered_set<SCC*>& gone)
{
    auto strip = [&](std::vector<SCC*>& list, int sign) {
        auto kept = list.begin();
        for (SCC* c : list) {
            if (gone.count(c))
                delta -= sign * c->nb_pixels();
            else
                *kept++ = c;
        }
        list.erase(kept, list.end());
    };
    strip(sccs_starting_here, 1);
    strip(sccs_ending_here, -1);
}

double HistogramCell::get_coordinate() const
{
    if (!sccs_starting_here.empty())
        return sccs_starting_here.front()->get_bounding_box().top();
    if (!sccs_ending_here.empty())
        return sccs_ending_here.front()->get_bounding_box().bottom();
    return 0;
}

bool SortConnectedComponentsTopToBottomMinCoord::operator()(const SCC* a, const SCC* b) const
{
    return a->get_bounding_box().top() < b->get_bounding_box().top();
}

bool ReverseSortConnectedComponentsTopToBottomMaxCoord::operator()(const SCC* a, const SCC* b) const
{
    return a->get_bounding_box().bottom() > b->get_bounding_box().bottom();
}

void HistogramOfSCCs::update()
{
    if (!pending_additions.empty())
        make_histogram();
    if (!pending_removals.empty())
        erase_pending();
}

bool HistogramOfSCCs::empty()
{
    update();
    return cells.nb_in_use() == 0;
}

HistogramOfSCCs::CellId HistogramOfSCCs::get_max()
{
    update();
    int best = -1;
    CellId result;
    for (size_t i = 0; i < cells.data.size(); ++i)
        if (cells.data[i].second && cells.data[i].first.nb_pixels > best) {
            best = cells.data[i].first.nb_pixels;
            result = CellId(int32_t(i));
        }
    return result;
}

HistogramOfSCCs::CellId HistogramOfSCCs::get_previous_cell(CellId c) const
{
    if (c.is_null())
        return CellId();
    int32_t i = c.id;
    while (size_t(i) < cells.data.size() && !live(i))
        ++i;
    for (--i; i >= 0; --i)
        if (live(i))
            return CellId(i);
    return CellId();
}

HistogramOfSCCs::CellId HistogramOfSCCs::get_next_cell(CellId c) const
{
    if (c.is_null())
        return CellId();
    int32_t i = c.id;
    while (size_t(i) < cells.data.size() && !live(i))
        ++i;
    for (++i; size_t(i) < cells.data.size(); ++i)
        if (live(i))
            return CellId(i);
    return CellId();
}

void HistogramOfSCCs::make_histogram()
{
    // Boxes are computed once: a component's box walks its whole chain of strokes.
    struct Item {
        SCC* c;
        int top, bottom;
    };
    std::vector<Item> items;
    items.reserve(pending_additions.size());
    for (SCC* c : pending_additions) {
        const auto b = c->get_bounding_box();
        items.push_back({ c, b.top(), b.bottom() });
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.top < b.top; });
    auto later_end = [](const Item& a, const Item& b) { return a.bottom > b.bottom; };
    std::priority_queue<Item, std::vector<Item>, decltype(later_end)> open(later_end);
    CellId current;
    double coordinate = -1000000;
    auto close = [&](const Item& e) {
        if (e.bottom > coordinate || current.is_null()) {
            current = push_new_histogram_cell();
            coordinate = e.bottom;
        }
        cells[current].push_cell_ending_here(e.c);
    };
    for (const Item& s : items) {
        while (!open.empty() && open.top().bottom < s.top) {
            close(open.top());
            open.pop();
        }
        if (s.top > coordinate || current.is_null()) {
            current = push_new_histogram_cell();
            coordinate = s.top;
        }
        cells[current].push_cell_starting_here(s.c);
        open.push(s);
    }
    while (!open.empty()) {
        close(open.top());
        open.pop();
    }
    pending_additions.clear();
    update_sums();
}

void HistogramOfSCCs::erase_pending()
{
    for (auto& [c, is_live] : cells.data)
        if (is_live)
            c.erase_sccs(pending_removals);
    for (size_t i = 0; i < cells.data.size(); ++i)
        if (cells.data[i].second && cells.data[i].first.empty())
            cells.remove(CellId(int32_t(i)));
    update_sums();
    pending_removals.clear();
}

void HistogramOfSCCs::update_sums()
{
    int32_t sum = 0;
    for (auto& [c, is_live] : cells.data)
        if (is_live) {
            sum += c.delta;
            c.nb_pixels = sum;
        }
}

boost::shared_ptr<common::BasicImage> HistogramOfSCCs::make_image() const
{
    common::BasicBox<double> all(0, 0, 0, 0);
    int most = 0;
    for (const auto& [c, is_live] : cells.data) {
        if (!is_live)
            continue;
        most = std::max(most, c.nb_pixels);
        for (const SCC* s : c.sccs_starting_here) {
            const auto b = s->get_bounding_box();
            all.left() = std::min<double>(all.left(), b.left());
            all.top() = std::min<double>(all.top(), b.top());
            all.right() = std::max<double>(all.right(), b.right());
            all.bottom() = std::max<double>(all.bottom(), b.bottom());
        }
    }
    const double w = all.right() - all.left(), h = all.bottom() - all.top();
    auto image = boost::make_shared<common::BasicImage>(
        common::ImageSize { int(1.3 * w), int(h) }, common::IMAGE_TYPE_BINARY, 300, 300);
    image->set_all_pixels_to_white();
    for (const auto& [c, is_live] : cells.data)
        if (is_live)
            for (const SCC* s : c.sccs_starting_here) {
                const auto b = s->get_bounding_box();
                common::draw(*image, common::BasicBox<double>(b.right() - 1, b.bottom() - 1, b.left(), b.top()), 1);
            }
    // An all-zero profile has no bars to scale.
    if (most <= 0)
        return image;
    const double scale = 0.2 * w / most, x0 = 1.2 * w;
    double previous_y = 0, previous_sum = 0;
    for (const auto& [c, is_live] : cells.data) {
        if (!is_live)
            continue;
        const double y = c.get_coordinate();
        if (previous_sum > 0)
            common::draw(*image, common::BasicBox<double>(x0, y, x0 - previous_sum * scale, previous_y), 1);
        previous_y = y;
        previous_sum = c.nb_pixels;
    }
    return image;
}

void HistogramOfSCCs::print_image(const boost::filesystem::path& path) const
{
    common::write_image(*make_image(), path);
}

} // namespace ocr
