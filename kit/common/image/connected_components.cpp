#include "image/connected_components.h"

#include "image/color.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace common {

// ---- runs ----------------------------------------------------------------------------------

void LineOfRuns::init(const Image& image, int row)
{
    init(image.get_nth_line(row), image.get_indent(), image.width());
}

void LineOfRuns::init(const void* row_start, int indent, int width)
{
    const auto* row = static_cast<const unsigned char*>(row_start);
    const int64_t end = int64_t(indent) + width;
    int64_t pos = indent;
    while (pos < end) {
        // Next black bit at or after pos, skipping zero bytes and whole zero words.
        int64_t b = pos >> 3;
        unsigned v = row[b] & mask_n_zeros_left[pos & 7];
        while (v == 0) {
            ++b;
            while ((b & 3) == 0 && b * 8 + 32 < end && (row[b] | row[b + 1] | row[b + 2] | row[b + 3]) == 0)
                b += 4;
            if (b * 8 >= end)
                return;
            v = row[b];
        }
        const int64_t s = b * 8 + index_first_black_bit[v];
        if (s >= end)
            return;
        // Next white bit after s.
        b = s >> 3;
        unsigned w = ~unsigned(row[b]) & mask_n_zeros_left[s & 7] & 0xFF;
        int64_t e = end;
        while (w == 0) {
            ++b;
            if (b * 8 >= end)
                break;
            w = ~unsigned(row[b]) & 0xFF;
        }
        if (w != 0)
            e = std::min(end, b * 8 + index_first_black_bit[w]);
        runs.emplace_back(int(s - indent), int(e - 1 - indent));
        pos = e;
    }
}

void LineOfRuns::write_line(BasicImage& image, int row) const
{
    unsigned char* line = image.image() + int64_t(row) * image.byte_width();
    for (const Run& r : runs)
        for (int x = r.start; x <= r.end; ++x)
            line[x >> 3] |= one_at_nth_position_in_byte[x & 7];
}

void LineOfRuns::invert(int width, LineOfRuns& out) const
{
    if (runs.empty()) {
        out.runs.emplace_back(0, width - 1);
        return;
    }
    if (runs.front().start > 0)
        out.runs.emplace_back(0, runs.front().start - 1);
    for (size_t i = 0; i + 1 < runs.size(); ++i)
        out.runs.emplace_back(runs[i].end + 1, runs[i + 1].start - 1);
    if (runs.back().end < width - 1)
        out.runs.emplace_back(runs.back().end + 1, width - 1);
}

ImageAsRuns::ImageAsRuns(const Image& image) : lines(size_t(std::max(image.height(), 0))), width(image.width()), height(image.height())
{
    for (int y = 0; y < height; ++y)
        lines[size_t(y)].init(image, y);
}

ImageAsRuns::ImageAsRuns(int w, int h) : lines(size_t(std::max(h, 0))), width(w), height(h) {}

boost::shared_ptr<BasicImage> ImageAsRuns::make_image() const
{
    boost::shared_ptr<BasicImage> image(new BasicImage({ width, height }, IMAGE_TYPE_BINARY, 300, 300));
    for (int y = 0; y < height; ++y)
        lines[size_t(y)].write_line(*image, y);
    return image;
}

void ImageAsRuns::add_runs(const std::vector<std::pair<const Run*, int>>& runs, const BasicCoordinate<double>& offset)
{
    const int dx = int(offset.x);
    for (const auto& [run, row] : runs)
        lines[size_t(int(row + offset.y))].runs.emplace_back(run->start + dx, run->end + dx);
    for (auto& line : lines)
        std::sort(line.runs.begin(), line.runs.end());
}

boost::shared_ptr<ImageAsRuns> ImageAsRuns::invert() const
{
    boost::shared_ptr<ImageAsRuns> out(new ImageAsRuns(width, height));
    for (int y = 0; y < height; ++y)
        lines[size_t(y)].invert(width, out->lines[size_t(y)]);
    return out;
}

// ---- strokes -------------------------------------------------------------------------------

void Stroke::init(const Run* run, int row, bool keep_runs)
{
    box = BasicBox<int>(run->end + 1, row + 1, run->start, row);
    if (keep_runs)
        runs.emplace_back(run, row);
}

void Stroke::update(const Run* run, int row, bool keep_runs)
{
    box.bottom() = row + 1;
    box.right() = std::max(box.right(), run->end + 1);
    box.left() = std::min(box.left(), run->start);
    if (keep_runs)
        runs.emplace_back(run, row);
}

int Stroke::nb_pixels() const
{
    int n = 0;
    for (const auto& [run, row] : runs)
        n += run->end - run->start + 1;
    return n;
}

namespace {
boost::shared_ptr<BasicImage> image_of_runs(const std::vector<Stroke::RunAt>& runs, const BasicBox<int>& box)
{
    ImageAsRuns canvas(box.right() - box.left(), box.bottom() - box.top());
    canvas.add_runs(runs, BasicCoordinate<double>(-box.left(), -box.top()));
    return canvas.make_image();
}

int runs_distance(const std::vector<Stroke::RunAt>& a, const std::vector<Stroke::RunAt>& b)
{
    int best = INT_MAX;
    for (const auto& [ra, ya] : a)
        for (const auto& [rb, yb] : b) {
            const int gap = std::max({0, ra->start - rb->end, rb->start - ra->end});
            best = std::min(best, std::abs(ya - yb) + gap);
        }
    return best;
}
} // namespace

boost::shared_ptr<BasicImage> Stroke::get_image() const { return image_of_runs(runs, box); }

int Stroke::L1_distance(const Stroke& other) const { return runs_distance(runs, other.runs); }

void Stroke::recompute_bounding_box()
{
    if (runs.empty())
        return;
    int left = INT_MAX, right = INT_MIN;
    for (const auto& [run, row] : runs) {
        left = std::min(left, run->start);
        right = std::max(right, run->end);
    }
    box = BasicBox<int>(right + 1, runs.back().second + 1, left, runs.front().second);
}

void Stroke::push_all_runs_below_y_into_other_stroke(Stroke& other, int y)
{
    auto cut = std::find_if(runs.begin(), runs.end(), [y](const RunAt& r) { return r.second > y; });
    other.runs.insert(other.runs.begin(), cut, runs.end());
    runs.erase(cut, runs.end());
    recompute_bounding_box();
    other.recompute_bounding_box();
}

void Stroke::split_stroke_horizontally(Stroke& upper, Stroke& lower, int y) const
{
    auto cut = std::find_if(runs.begin(), runs.end(), [y](const RunAt& r) { return r.second > y; });
    upper.runs.insert(upper.runs.begin(), runs.begin(), cut);
    lower.runs.insert(lower.runs.begin(), cut, runs.end());
    upper.recompute_bounding_box();
    lower.recompute_bounding_box();
}

// ---- components ----------------------------------------------------------------------------

namespace
{

// The end of a chain the way `link` goes. Every element's cached end (`cache`) lies on its way to
// that end (chains only ever grow at their ends): the walk hops from cache to cache, and every
// element it passed is then given the end. Without that, labelling a page of noise, whose one
// component grows by thousands of joined chains, walked them again at every join. Iterative: long
// chains must not exhaust the stack.
ConnectedComponent* chain_end(ConnectedComponent* from, ConnectedComponent* ConnectedComponent::*cache,
                              ConnectedComponent* ConnectedComponent::*link)
{
    const auto step = [&](ConnectedComponent* e) { return e->*cache && e->*cache != e ? e->*cache : e->*link; };
    ConnectedComponent* e = from;
    while (ConnectedComponent* n = step(e))
        e = n;
    for (ConnectedComponent* p = from; p != e;) {
        ConnectedComponent* n = step(p);
        p->*cache = e;
        p = n;
    }
    return e;
}

} // namespace

ConnectedComponent* ConnectedComponent::get_last_element()
{
    return chain_end(this, &ConnectedComponent::cached_last, &ConnectedComponent::next);
}

ConnectedComponent* ConnectedComponent::get_first_element()
{
    return chain_end(this, &ConnectedComponent::cached_first, &ConnectedComponent::previous);
}

bool ConnectedComponent::check_cache_consistency() const
{
    for (const ConnectedComponent* e = this; e; e = e->next) {
        if (e->cached_first) {
            const ConnectedComponent* p = e;
            while (p && p != e->cached_first)
                p = p->previous;
            if (!p)
                return false;
        }
        if (e->cached_last) {
            const ConnectedComponent* p = e;
            while (p && p != e->cached_last)
                p = p->next;
            if (!p)
                return false;
        }
    }
    return true;
}

BasicBox<int> ConnectedComponent::get_bounding_box() const
{
    BasicBox<int> b = box;
    for (const ConnectedComponent* e = next; e; e = e->next) {
        b.right() = std::max(b.right(), e->box.right());
        b.bottom() = std::max(b.bottom(), e->box.bottom());
        b.left() = std::min(b.left(), e->box.left());
        b.top() = std::min(b.top(), e->box.top());
    }
    return b;
}

int ConnectedComponent::nb_pixels() const
{
    int n = 0;
    for (const ConnectedComponent* e = this; e; e = e->next)
        n += e->Stroke::nb_pixels();
    return n;
}

int ConnectedComponent::count_strokes() const
{
    int n = 0;
    for (const ConnectedComponent* e = this; e; e = e->next)
        ++n;
    return n;
}

void ConnectedComponent::get_runs(std::vector<RunAt>& out) const
{
    for (const ConnectedComponent* e = this; e; e = e->next)
        out.insert(out.end(), e->runs.begin(), e->runs.end());
}

boost::shared_ptr<BasicImage> ConnectedComponent::get_image() const
{
    std::vector<RunAt> all;
    get_runs(all);
    return image_of_runs(all, get_bounding_box());
}

int ConnectedComponent::L1_distance(const Stroke& other) const
{
    int best = INT_MAX;
    for (const ConnectedComponent* e = this; e; e = e->next)
        best = std::min(best, e->Stroke::L1_distance(other));
    return best;
}

int ConnectedComponent::L1_distance(const ConnectedComponent& other) const
{
    int best = INT_MAX;
    for (const ConnectedComponent* e = this; e; e = e->next)
        best = std::min(best, other.L1_distance(static_cast<const Stroke&>(*e)));
    return best;
}

// ---- labelling -----------------------------------------------------------------------------

ConnectedComponentsOfImage::ConnectedComponentsOfImage(const Image& image, bool keep_runs, int connectivity)
    : keep_runs_(keep_runs), reach_(connectivity == 4 ? 0 : 1)
{
    process_image(image);
}

ConnectedComponentsOfImage::ConnectedComponentsOfImage(boost::shared_ptr<ImageAsRuns> runs) : runs_(std::move(runs))
{
    process_binary_image(nullptr);
}

void ConnectedComponentsOfImage::process_image(const Image& image)
{
    if (image.type() == IMAGE_TYPE_GREY) {
        BasicImage binary(image);
        binary.from_grey_to_binary(128);
        process_binary_image(&binary);
    } else {
        process_binary_image(&image);
    }
}

ConnectedComponent* ConnectedComponentsOfImage::fresh(const Run* run, int row)
{
    ConnectedComponent* c = pool_.new_empty_object();
    c->init(run, row, keep_runs_);
    return c;
}

void ConnectedComponentsOfImage::process_binary_image(const Image* image)
{
    iteration_.clear();
    // The labelling reads each stroke's last stored run, so runs are always kept.
    keep_runs_ = true;
    if (image)
        runs_.reset(new ImageAsRuns(*image));
    if (!runs_ || runs_->height <= 0)
        return;
    using Pair = std::pair<ConnectedComponent*, const Run*>;
    std::vector<Pair> last, current;
    for (const Run& r : runs_->lines[0].runs)
        last.emplace_back(fresh(&r, 0), &r);
    for (int y = 1; y < runs_->height; ++y) {
        current.clear();
        size_t k = 0;
        for (const Run& r : runs_->lines[size_t(y)].runs) {
            const int s = r.start, e = r.end;
            while (k < last.size() && last[k].second->end + reach_ < s)
                ++k;
            ConnectedComponent* X = nullptr;
            while (k < last.size()) {
                const Run* q = last[k].second;
                ConnectedComponent* Y = last[k].first;
                if (q->start <= e + reach_) {
                    if (X) {
                        ConnectedComponent* xf = X->get_first_element();
                        ConnectedComponent* yf = Y->get_first_element();
                        if (xf != yf) {
                            ConnectedComponent* xl = X->get_last_element();
                            xl->next = yf;
                            yf->previous = xl;
                        }
                    } else if (Y->runs.back().second < y) {
                        Y->update(&r, y, true);
                        X = Y;
                    } else {
                        X = fresh(&r, y);
                        ConnectedComponent* yf = Y->get_first_element();
                        X->next = yf;
                        yf->previous = X;
                    }
                }
                if (e < q->end)
                    break;
                ++k;
            }
            if (!X)
                X = fresh(&r, y);
            current.emplace_back(X, &r);
        }
        std::swap(last, current);
    }
}

std::vector<ConnectedComponent*> ConnectedComponentsOfImage::components() const
{
    std::vector<ConnectedComponent*> out;
    pool_.for_each([&](ConnectedComponent* c) {
        if (!c->previous)
            out.push_back(c);
    });
    return out;
}

std::vector<ConnectedComponent*>::const_iterator ConnectedComponentsOfImage::begin()
{
    iteration_ = components();
    return iteration_.cbegin();
}

std::vector<ConnectedComponent*>::const_iterator ConnectedComponentsOfImage::end() { return iteration_.cend(); }

std::pair<ConnectedComponent*, ConnectedComponent*> ConnectedComponentsOfImage::cut_CC_horizontally(
    ConnectedComponent& component, int y)
{
    // From the end of the chain back to the component, as the recursion would.
    std::vector<ConnectedComponent*> chain;
    for (ConnectedComponent* e = &component; e; e = e->next)
        chain.push_back(e);
    ConnectedComponent *upper = nullptr, *lower = nullptr;
    auto link_front = [](ConnectedComponent* head, ConnectedComponent* rest) {
        head->next = rest;
        head->cached_last = rest;
        if (rest) {
            rest->previous = head;
            rest->cached_first = head;
        }
    };
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ConnectedComponent* e = *it;
        if (e->box.top() > y) {
            ConnectedComponent* L = pool_.new_empty_object();
            L->box = e->box;
            L->runs = e->runs;
            link_front(L, lower);
            lower = L;
            continue;
        }
        ConnectedComponent* U = pool_.new_empty_object();
        if (e->box.bottom() > y + 1) {
            ConnectedComponent* L = pool_.new_empty_object();
            e->split_stroke_horizontally(*U, *L, y);
            link_front(U, upper);
            link_front(L, lower);
            upper = U;
            lower = L;
        } else {
            U->box = e->box;
            U->runs = e->runs;
            link_front(U, upper);
            upper = U;
        }
    }
    return {upper, lower};
}

boost::shared_ptr<std::vector<int>> ConnectedComponentsOfImage::get_labeled_image(int height, int width) const
{
    boost::shared_ptr<std::vector<int>> labels(new std::vector<int>(size_t(height) * size_t(width), 0));
    int n = 0;
    for (ConnectedComponent* c : components()) {
        ++n;
        for (const ConnectedComponent* e = c; e; e = e->next)
            for (const auto& [run, row] : e->runs)
                std::fill_n(labels->begin() + int64_t(row) * width + run->start, run->end - run->start + 1, n);
    }
    return labels;
}

namespace {
template <class Elements, class ImageOf, class BoxOf>
boost::shared_ptr<BasicImage> paint(int height, int width, const Elements& elements, ImageOf image_of, BoxOf box_of)
{
    boost::shared_ptr<BasicImage> out(new BasicImage({ width, height }, IMAGE_TYPE_RGB, 300, 300));
    out->set_all_pixels_to_white();
    int seed = 0;
    for (ConnectedComponent* e : elements) {
        const ColorRGB colour = ColorRGB::choose_color_randomly(seed);
        const BasicBox<int> b = box_of(e);
        out->slow_add(*image_of(e), BasicCoordinate<double>(b.left(), b.top()), colour.to_int());
    }
    return out;
}
} // namespace

boost::shared_ptr<BasicImage> ConnectedComponentsOfImage::print_components(int height, int width) const
{
    return paint(
        height, width, components(), [](ConnectedComponent* c) { return c->get_image(); },
        [](ConnectedComponent* c) { return c->get_bounding_box(); });
}

boost::shared_ptr<BasicImage> ConnectedComponentsOfImage::print_strokes(int height, int width) const
{
    std::vector<ConnectedComponent*> all;
    pool_.for_each([&](ConnectedComponent* c) { all.push_back(c); });
    return paint(
        height, width, all, [](ConnectedComponent* c) { return c->Stroke::get_image(); },
        [](ConnectedComponent* c) { return c->box; });
}

} // namespace common
