#include "components/connected_components.h"

#include <algorithm>
#include <cstring>

#include "image/wide_paths.h"

namespace geometric {

namespace {

inline bool bit_at(const unsigned char* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void set_bit(unsigned char* row, int x) { row[x >> 3] |= uint8_t(0x80u >> (x & 7)); }
inline void clear_bit(unsigned char* row, int x) { row[x >> 3] &= uint8_t(~(0x80u >> (x & 7))); }

// Sets (or clears) columns a..b of a 1-bit row by whole bytes.
void fill_bits(unsigned char* row, int a, int b, bool black)
{
    if (a > b)
        return;
    const int fa = a >> 3, fb = b >> 3;
    const uint8_t head = uint8_t(0xFFu >> (a & 7)), tail = uint8_t(0xFF00u >> ((b & 7) + 1));
    if (fa == fb) {
        const uint8_t m = head & tail;
        row[fa] = black ? uint8_t(row[fa] | m) : uint8_t(row[fa] & ~m);
        return;
    }
    row[fa] = black ? uint8_t(row[fa] | head) : uint8_t(row[fa] & ~head);
    if (fb > fa + 1)
        std::memset(row + fa + 1, black ? 0xFF : 0x00, size_t(fb - fa - 1));
    row[fb] = black ? uint8_t(row[fb] | tail) : uint8_t(row[fb] & ~tail);
}

} // namespace

// ---- runs ----------------------------------------------------------------------------------

namespace {

// The 64 bits of a row from byte `byte` on, the first pixel the most significant, bytes past `last`
// read as white.
inline uint64_t bits_from(const unsigned char* row, int byte, int last)
{
    uint64_t v = 0;
    if (byte + 8 <= last + 1) {
        std::memcpy(&v, row + byte, 8);
        return __builtin_bswap64(v);
    }
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | (byte + i <= last ? row[byte + i] : 0u);
    return v;
}

// The row's bits from `offset` to `offset + width` in 64-bit pieces from the byte holding the first,
// the bits outside cleared: each piece's bits, its first bit's place.
template <class Piece> void for_each_piece(const unsigned char* row, int offset, int width, Piece piece)
{
    const int end = offset + width, last = (end - 1) >> 3;
    for (int base = (offset >> 3) << 3; base < end; base += 64) {
        uint64_t w = bits_from(row, base >> 3, last);
        if (base < offset)
            w &= ~uint64_t(0) >> (offset - base);
        if (end - base < 64)
            w &= ~(~uint64_t(0) >> (end - base));
        piece(w, base);
    }
}

// The runs among the bits: a run starts at a set bit after a clear one.
template <class Count> size_t count_run_starts(const unsigned char* row, int offset, int width, Count popcount)
{
    size_t count = 0;
    uint64_t before = 0; // the last bit of the piece before, as the top bit
    for_each_piece(row, offset, width, [&](uint64_t w, int) {
        count += size_t(popcount(w & ~((w >> 1) | before)));
        before = w << 63;
    });
    return count;
}

size_t run_starts(const unsigned char* row, int offset, int width)
{
    return count_run_starts(row, offset, width, [](uint64_t v) { return __builtin_popcountll(v); });
}

#if defined(__x86_64__)
// The same count by the processor's own instruction (every processor with the wide paths has it).
__attribute__((target("popcnt"))) size_t run_starts_popcnt(const unsigned char* row, int offset, int width)
{
    size_t count = 0;
    uint64_t before = 0;
    for_each_piece(row, offset, width, [&](uint64_t w, int) {
        count += size_t(__builtin_popcountll(w & ~((w >> 1) | before)));
        before = w << 63;
    });
    return count;
}
#endif

} // namespace

void RunsInLine::formulate_runs(const unsigned char* row, int offset, int width)
{
    clear();
    if (width <= 0)
        return;
    // The runs counted first: the row's list is allocated once.
#if defined(__x86_64__)
    reserve(common::wide_paths() ? run_starts_popcnt(row, offset, width) : run_starts(row, offset, width));
#else
    reserve(run_starts(row, offset, width));
#endif
    bool in_run = false;
    int start = 0;
    for_each_piece(row, offset, width, [&](uint64_t w, int base) {
        int at = 0; // bits of the piece looked at
        while (at < 64) {
            // A run's start is the next set bit, its end the bit before the next clear one (the
            // bits past the row's end are clear).
            const uint64_t rest = (in_run ? ~w : w) << at;
            if (!rest)
                break;
            at += __builtin_clzll(rest);
            if (in_run)
                push_back({start, base + at - offset - 1});
            else
                start = base + at - offset;
            in_run = !in_run;
        }
    });
    if (in_run)
        push_back({start, width - 1});
}

void RunsInLine::formulate_gray_runs(const unsigned char* row, int offset, int width)
{
    clear();
    const unsigned char* r = row + offset;
    int x = 0;
    while (x < width) {
        while (x < width && r[x] == 255)
            ++x;
        if (x >= width)
            break;
        const int start = x;
        while (x < width && r[x] != 255)
            ++x;
        push_back({start, x - 1});
    }
}

RunsInImage::RunsInImage(const common::Image& image)
{
    const int h = image.height(), w = image.width();
    resize(size_t(std::max(0, h)));
    const bool binary = image.type() == common::IMAGE_TYPE_BINARY;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = image.get_nth_line(y);
        // Four-sample pictures are buffers without rows.
        if (!row)
            throw Geometricexception("runs need a picture with rows");
        if (binary)
            (*this)[size_t(y)].formulate_runs(row, 0, w);
        else
            (*this)[size_t(y)].formulate_gray_runs(row, 0, w);
    }
}

// ---- blob elements -------------------------------------------------------------------------

BinaryConnectedComponent* BinaryConnectedComponent::get_first_element()
{
    if (first_cache && !first_cache->previous)
        return first_cache;
    if (!first_cache && !previous)
        return this;
    // Walk to the head, then store it on every element that had to ask further.
    thread_local std::vector<BinaryConnectedComponent*> path;
    path.clear();
    BinaryConnectedComponent* e = this;
    for (;;) {
        if (e->first_cache) {
            if (!e->first_cache->previous) {
                if (e != this)
                    path.push_back(e);
                e = e->first_cache;
                break;
            }
            path.push_back(e);
            e = e->first_cache;
        } else if (e->previous) {
            path.push_back(e);
            e = e->previous;
        } else {
            break;
        }
    }
    for (auto* v : path)
        v->first_cache = e;
    if (first_cache != e && this != e)
        first_cache = e;
    return e;
}

BinaryConnectedComponent* BinaryConnectedComponent::get_last_element()
{
    if (last_cache && !last_cache->next)
        return last_cache;
    if (!last_cache && !next)
        return this;
    thread_local std::vector<BinaryConnectedComponent*> path;
    path.clear();
    BinaryConnectedComponent* e = this;
    for (;;) {
        if (e->last_cache) {
            if (!e->last_cache->next) {
                if (e != this)
                    path.push_back(e);
                e = e->last_cache;
                break;
            }
            path.push_back(e);
            e = e->last_cache;
        } else if (e->next) {
            path.push_back(e);
            e = e->next;
        } else {
            break;
        }
    }
    for (auto* v : path)
        v->last_cache = e;
    if (this != e)
        last_cache = e;
    return e;
}

Geobox<int> BinaryConnectedComponent::get_bounding_box()
{
    Geobox<int> box = stroke.box;
    auto widen = [&](const BinaryConnectedComponent* e) {
        box.x_max = std::max(box.x_max, e->stroke.box.x_max);
        box.y_max = std::max(box.y_max, e->stroke.box.y_max);
        box.x_min = std::min(box.x_min, e->stroke.box.x_min);
        box.y_min = std::min(box.y_min, e->stroke.box.y_min);
    };
    for (auto* e = next; e; e = e->next)
        widen(e);
    for (auto* e = previous; e; e = e->previous)
        widen(e);
    return box;
}

int BinaryConnectedComponent::count_pixel()
{
    int n = stroke.pixel_count;
    for (auto* e = next; e; e = e->next)
        n += e->stroke.pixel_count;
    for (auto* e = previous; e; e = e->previous)
        n += e->stroke.pixel_count;
    return n;
}

int BinaryConnectedComponent::count_stroke() const
{
    int n = 0;
    for (auto* e = this; e; e = e->next)
        ++n;
    return n;
}

void BinaryConnectedComponent::get_top_point(Geocoordinate<int>& point) const
{
    int best_row = 0;
    bool found = false;
    for (auto* e = this; e; e = e->next) {
        if (e->stroke.first_run < 0)
            continue;
        const StrokeRun& r = owner->stroke_runs[size_t(e->stroke.first_run)];
        if (!found || r.row < best_row) {
            found = true;
            best_row = r.row;
            point = {r.run->start, r.row};
        }
    }
}

void BinaryConnectedComponent::get_element_coordinates(std::vector<int>& xs, std::vector<int>& ys) const
{
    for_each_run([&](const BinaryRun& r, int row) {
        for (int x = r.start; x <= r.end; ++x) {
            xs.push_back(x);
            ys.push_back(row);
        }
    });
}

void BinaryConnectedComponent::draw_blob_image(common::BasicImage& binary) const
{
    for_each_run([&](const BinaryRun& r, int row) { fill_bits(binary.get_nth_line(row), r.start, r.end, true); });
}

void BinaryConnectedComponent::undraw_blob_image(common::BasicImage& binary) const
{
    for_each_run([&](const BinaryRun& r, int row) { fill_bits(binary.get_nth_line(row), r.start, r.end, false); });
}

void BinaryConnectedComponent::draw_blob_image(common::BasicImage& grey, int value, int factor) const
{
    if (factor <= 0)
        return;
    const int w = grey.width(), h = grey.height();
    for_each_run([&](const BinaryRun& r, int row) {
        const int x0 = r.start * factor, x1 = std::min(w - 1, r.end * factor + factor - 1);
        for (int y = row * factor; y < row * factor + factor && y < h; ++y) {
            if (x0 <= x1)
                std::memset(grey.get_nth_line(y) + x0, value, size_t(x1 - x0 + 1));
        }
    });
}

// ---- outlines and statistics ---------------------------------------------------------------

void BinaryConnectedComponent::get_boundary(std::vector<int>& xs, std::vector<int>& ys, bool keep_all)
{
    const Geobox<int> box = get_bounding_box();
    const int bw = box.width() + 2, bh = box.height() + 2;
    // A byte a pixel of the box (a paper's blob is most of the picture): 1 the blob's, -1 the
    // start, -2 a pixel the walk took.
    std::vector<int8_t> mask(size_t(bw) * size_t(bh), 0);
    int pixels = 0;
    for_each_run([&](const BinaryRun& r, int row) {
        int8_t* m = &mask[size_t(row - box.y_min + 1) * size_t(bw)];
        std::memset(m + (r.start - box.x_min + 1), 1, size_t(r.end - r.start + 1));
        pixels += r.end - r.start + 1;
    });
    Geocoordinate<int> start;
    get_top_point(start);
    static constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    static constexpr int kNextSearch[8] = {7, 7, 1, 1, 3, 3, 5, 5};
    const int sx = start.x - box.x_min + 1, sy = start.y - box.y_min + 1;
    mask[size_t(sy) * size_t(bw) + size_t(sx)] = -1;
    std::vector<Geocoordinate<int>> contour;
    contour.reserve(10000);
    contour.push_back(start);
    int cx = sx, cy = sy, search = 1, first_direction = -1, returns = 0;
    // A pixel is entered from at most eight sides: the bound ends any walk that would not close.
    const long long max_steps = 8LL * pixels + 16;
    for (long long step = 0; step < max_steps; ++step) {
        int d = -1;
        for (int t = 0; t < 8; ++t) {
            const int k = (search + t) & 7;
            if (mask[size_t(cy + kDy[k]) * size_t(bw) + size_t(cx + kDx[k])] != 0) {
                d = k;
                break;
            }
        }
        if (d < 0)
            break; // a single pixel
        const bool on_start = cx == sx && cy == sy;
        if (first_direction < 0) {
            first_direction = d;
        } else if (on_start && d == first_direction) {
            if (returns >= 2)
                contour.push_back(start);
            break;
        }
        const int tx = cx + kDx[d], ty = cy + kDy[d];
        int8_t& cell = mask[size_t(ty) * size_t(bw) + size_t(tx)];
        if (tx == sx && ty == sy) {
            ++returns;
        } else {
            cell = -2;
            contour.push_back({tx + box.x_min - 1, ty + box.y_min - 1});
        }
        cx = tx;
        cy = ty;
        search = kNextSearch[d];
    }
    for (auto& p : contour) {
        if (!keep_all && (p.x == 1 || p.y == 1))
            continue;
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
}

bool BinaryConnectedComponent::is_thick_blob(const common::Image& binary) const
{
    bool thick = false;
    for (const BinaryConnectedComponent* e = this; e && !thick; e = e->next)
        for (int32_t i = e->stroke.first_run; i >= 0 && !thick; i = owner->stroke_runs[size_t(i)].next) {
            const StrokeRun& r = owner->stroke_runs[size_t(i)];
            thick = BinaryImageOperator::check_black_run(binary.get_nth_line(r.row), r.run->start,
                                                         r.run->end - r.run->start + 1);
        }
    return thick;
}

void BinaryConnectedComponent::fore_back_neighbor(const common::Image& binary, const common::Image& mask,
                                                  const common::Image& grey, int window,
                                                  BlobNeighborForeBack& result) const
{
    const int h = binary.height(), w = binary.width(), bw = binary.byte_width();
    long long total = 0, interior = 0, background = 0;
    int n = 0, ni = 0, nb = 0;
    for_each_run([&](const BinaryRun& r, int row) {
        const unsigned char* brow = binary.get_nth_line(row);
        const unsigned char* grow = grey.get_nth_line(row);
        for (int x = r.start; x <= r.end; ++x) {
            const int g = grow[x];
            total += g;
            ++n;
            if (BinaryImageOperator::in_the_blob_contour(brow, x, row, h, w, bw)) {
                const int b = BinaryImageOperator::calculate_background_average(
                    mask.get_nth_line(row), grow, x, row, h, w, mask.byte_width(), window / 2);
                if (b != -1) {
                    background += b;
                    ++nb;
                }
            } else {
                interior += g;
                ++ni;
            }
        }
    });
    result.foreground = ni ? int32_t(interior / ni) : 0;
    result.average = n ? int32_t(total / n) : 0;
    result.background = nb ? int32_t(background / nb) : 0;
}

void BinaryConnectedComponent::compression_cost(const common::Image& binary, const common::Image& mask,
                                                const common::Image& grey, int window,
                                                const BlobNeighborForeBack& averages, BlobNeighborCost& cost) const
{
    const int h = binary.height(), w = binary.width(), bw = binary.byte_width();
    double deviation = 0.0, background_sum = 0.0, interior_sum = 0.0;
    int nb = 0, ni = 0, n = 0;
    for_each_run([&](const BinaryRun& r, int row) {
        const unsigned char* brow = binary.get_nth_line(row);
        const unsigned char* grow = grey.get_nth_line(row);
        const unsigned char* above = row >= 1 ? grey.get_nth_line(row - 1) : nullptr;
        const unsigned char* below = row < h - 1 ? grey.get_nth_line(row + 1) : nullptr;
        for (int x = r.start; x <= r.end; ++x) {
            const int g = grow[x];
            ++n;
            deviation += double(g - averages.average) * double(g - averages.average);
            if (BinaryImageOperator::in_the_blob_contour(brow, x, row, h, w, bw)) {
                const int b = BinaryImageOperator::calculate_background_average(
                    mask.get_nth_line(row), grow, x, row, h, w, mask.byte_width(), window / 2);
                if (b != -1) {
                    background_sum += double(b - averages.background) * double(b - averages.background);
                    ++nb;
                }
            } else {
                interior_sum += double(g - averages.foreground) * double(g - averages.foreground);
                ++ni;
            }
            // Upper-left and lower-right predictions of the pixel from its neighbours.
            auto predict = [&](const unsigned char* side_row, int dx, bool has_x) {
                int sum = 0, count = 0;
                if (has_x) {
                    sum += grow[x + dx];
                    ++count;
                }
                if (side_row) {
                    sum += side_row[x];
                    ++count;
                    if (has_x) {
                        sum += side_row[x + dx];
                        ++count;
                    }
                }
                if (count == 0)
                    return;
                const int prediction = count == 3 ? sum / 3 : (has_x ? grow[x + dx] : side_row[x]);
                cost.edge_cost += double(prediction - g) * double(prediction - g);
            };
            predict(above, -1, x >= 1);
            predict(below, 1, x < w - 1);
        }
    });
    if (ni >= 5)
        cost.foreground_cost = interior_sum * n / ni;
    else if (ni >= 1)
        cost.foreground_cost = interior_sum * 0.5;
    else
        cost.foreground_cost = deviation * 0.25;
    if (nb >= 1)
        cost.background_cost = background_sum * n / nb;
    cost.background_samples = nb;
}

bool BinaryImageOperator::check_black_run(const unsigned char* row, int x, int count)
{
    if (count <= 0)
        return false;
    const int last = x + count - 1;
    const int fa = x >> 3, fb = last >> 3;
    const uint8_t head = uint8_t(0xFFu >> (x & 7)), tail = uint8_t(0xFF00u >> ((last & 7) + 1));
    if (fa == fb)
        return (row[fa] & head & tail) != 0;
    if (row[fa] & head)
        return true;
    for (int b = fa + 1; b < fb; ++b)
        if (row[b])
            return true;
    return (row[fb] & tail) != 0;
}

bool BinaryImageOperator::in_the_blob_contour(const unsigned char* row, int x, int y, int height, int width,
                                              int byte_width)
{
    static constexpr int kDx[8] = {-1, 1, 0, -1, 1, 0, -1, 1};
    static constexpr int kDy[8] = {0, 0, -1, -1, -1, 1, 1, 1};
    for (int k = 0; k < 8; ++k) {
        const int nx = x + kDx[k], ny = y + kDy[k];
        if (nx < 0 || ny < 0 || nx >= width || ny >= height)
            continue;
        const unsigned char* r = row + ptrdiff_t(kDy[k]) * byte_width;
        if (!bit_at(r, nx))
            return true;
    }
    return false;
}

int BinaryImageOperator::calculate_background_average(const unsigned char* mask_row, const unsigned char* grey_row,
                                                      int x, int y, int height, int width, int byte_width,
                                                      int radius)
{
    const int x0 = std::max(x - radius, 0), x1 = std::min(x + radius, width - 1);
    const int y0 = std::max(y - radius, 0), y1 = std::min(y + radius, height - 1);
    long long sum = 0;
    int count = 0;
    auto visit = [&](int xx, int yy) {
        const unsigned char* m = mask_row + ptrdiff_t(yy - y) * byte_width;
        if (!bit_at(m, xx)) {
            sum += grey_row[ptrdiff_t(yy - y) * width + xx];
            ++count;
        }
    };
    for (int xx = x0; xx <= x1; ++xx)
        visit(xx, y0);
    if (y1 > y0)
        for (int xx = x0; xx <= x1; ++xx)
            visit(xx, y1);
    for (int yy = y0 + 1; yy < y1; ++yy) {
        visit(x0, yy);
        visit(x1, yy);
    }
    return count ? int(sum / count) : -1;
}

// ---- the calculator ------------------------------------------------------------------------

ConnectedComponentCalculator::ConnectedComponentCalculator(bool keep_runs, bool eight_connected, int pool_capacity)
    : keep_runs(keep_runs), eight_connected(eight_connected), pool(pool_capacity)
{
}

BinaryConnectedComponent* ConnectedComponentCalculator::new_stroke(const BinaryRun& run, int row)
{
    BinaryConnectedComponent* e = pool.new_empty_object();
    e->owner = this;
    BinaryStroke& s = e->stroke;
    s.box.x_min = run.start;
    s.box.x_max = run.end;
    s.box.y_min = s.box.y_max = row;
    s.pixel_count = run.end - run.start + 1;
    if (keep_runs) {
        s.first_run = s.last_run = int32_t(stroke_runs.size());
        stroke_runs.push_back({&run, row, -1});
    }
    return e;
}

void ConnectedComponentCalculator::update_stroke(BinaryStroke& s, const BinaryRun& run, int row)
{
    s.box.y_max = row;
    s.box.x_max = std::max(s.box.x_max, run.end);
    s.box.x_min = std::min(s.box.x_min, run.start);
    s.pixel_count += run.end - run.start + 1;
    if (keep_runs) {
        const int32_t i = int32_t(stroke_runs.size());
        stroke_runs.push_back({&run, row, -1});
        if (s.last_run >= 0)
            stroke_runs[size_t(s.last_run)].next = i;
        else
            s.first_run = i;
        s.last_run = i;
    }
}

void ConnectedComponentCalculator::init_strokes_of_first_line(const RunsInLine& runs)
{
    previous_row.clear();
    for (auto& r : runs)
        previous_row.push_back({new_stroke(r, 0), &r});
}

void ConnectedComponentCalculator::process_line(const RunsInLine& runs, int row)
{
    const int s = connectivity_slack;
    size_t cursor = 0;
    BinaryConnectedComponent* last = nullptr;
    for (auto& c : runs) {
        BinaryConnectedComponent* assigned = nullptr;
        while (cursor < previous_row.size() && previous_row[cursor].run->end + s < c.start)
            ++cursor;
        while (cursor < previous_row.size()) {
            const BeingProcessedStroke& p = previous_row[cursor];
            if (p.run->start <= c.end + s) {
                if (assigned) {
                    BinaryConnectedComponent* mine = assigned->get_first_element();
                    BinaryConnectedComponent* theirs = p.component->get_first_element();
                    if (mine != theirs) {
                        BinaryConnectedComponent* tail = assigned->get_last_element();
                        tail->next = theirs;
                        theirs->previous = tail;
                    }
                } else if (p.component != last) {
                    update_stroke(p.component->stroke, c, row);
                    assigned = p.component;
                } else {
                    BinaryConnectedComponent* n = new_stroke(c, row);
                    BinaryConnectedComponent* head = p.component->get_first_element();
                    n->next = head;
                    head->previous = n;
                    assigned = n;
                }
            }
            if (p.run->end > c.end)
                break;
            ++cursor;
        }
        if (!assigned)
            assigned = new_stroke(c, row);
        current_row.push_back({assigned, &c});
        last = assigned;
    }
}

void ConnectedComponentCalculator::collect_heads()
{
    heads.clear();
    pool.for_each([&](BinaryConnectedComponent* e) {
        if (!e->previous)
            heads.push_back(e);
    });
}

void ConnectedComponentCalculator::formulate_connected_components(const common::BasicImage& image)
{
    connectivity_slack = eight_connected ? 1 : 0;
    // A calculator describes one image: a second formulation starts from an empty pool.
    if (!pool.first_block_empty()) {
        pool.release_all();
        stroke_runs.clear();
    }
    formulated_width = image.width();
    formulated_height = image.height();
    work_runs = boost::shared_ptr<RunsInImage>(new RunsInImage(image));
    if (keep_runs)
        runs_in_image = work_runs;
    const int h = int(work_runs->size());
    if (h > 0) {
        init_strokes_of_first_line((*work_runs)[0]);
        for (int r = 1; r < h; ++r) {
            current_row.clear();
            process_line((*work_runs)[size_t(r)], r);
            std::swap(previous_row, current_row);
        }
    }
    previous_row.clear();
    current_row.clear();
    collect_heads();
}

void ConnectedComponentCalculator::formulate_if_empty(const common::BasicImage& image)
{
    if (isemptyblob())
        formulate_connected_components(image);
}

boost::shared_ptr<RunsInImage> ConnectedComponentCalculator::obtain_runs_in_image(const common::BasicImage& image)
{
    formulate_if_empty(image);
    return runs_in_image;
}

void ConnectedComponentCalculator::obtain_blob_contours_one_by_one(const common::BasicImage& image,
                                                                   std::vector<Geocoordinate<int>>& points)
{
    formulate_if_empty(image);
    points.reserve(points.size() + 100 * heads.size());
    std::vector<int> xs, ys;
    for (auto* b : heads) {
        xs.clear();
        ys.clear();
        b->get_boundary(xs, ys, true);
        for (size_t i = 0; i < xs.size(); ++i)
            points.push_back({xs[i], ys[i]});
    }
}

void ConnectedComponentCalculator::calculate_label_image(const common::BasicImage& image, std::vector<int>& labels,
                                                         int border)
{
    formulate_if_empty(image);
    const int w = image.width() + 2 * border, h = image.height() + 2 * border;
    labels.assign(size_t(std::max(0, w)) * size_t(std::max(0, h)), 0);
    int k = 0;
    for (auto* b : heads) {
        ++k;
        b->for_each_run([&](const BinaryRun& r, int row) {
            int* dst = &labels[size_t(row + border) * size_t(w) + size_t(border)];
            std::fill(dst + r.start, dst + r.end + 1, k);
        });
    }
}

void ConnectedComponentCalculator::calculate_blob_dimensions(const common::BasicImage& image,
                                                             std::vector<int>& heights, std::vector<int>& widths)
{
    formulate_if_empty(image);
    for (auto* b : heads) {
        const Geobox<int> box = b->get_bounding_box();
        heights.push_back(box.height());
        widths.push_back(box.width());
    }
}

void ConnectedComponentCalculator::calculate_blob_widths(const common::BasicImage& image, std::vector<int>& widths)
{
    formulate_if_empty(image);
    for (auto* b : heads)
        widths.push_back(b->get_bounding_box().width());
}

void ConnectedComponentCalculator::calculate_blob_heights(const common::BasicImage& image, std::vector<int>& heights)
{
    formulate_if_empty(image);
    for (auto* b : heads)
        heights.push_back(b->get_bounding_box().height());
}

void ConnectedComponentCalculator::calculate_feature_blobs(const common::BasicImage& image, std::list<TextBlob>& blobs)
{
    formulate_if_empty(image);
    for (auto* b : heads)
        blobs.emplace_back(b->get_bounding_box(), unsigned(b->count_pixel()), b);
}

void ConnectedComponentCalculator::obtain_blob_top_points(const common::BasicImage& image,
                                                          std::vector<Geocoordinate<int>>& points)
{
    formulate_if_empty(image);
    for (auto* b : heads) {
        Geocoordinate<int> p;
        b->get_top_point(p);
        points.push_back(p);
    }
}

void ConnectedComponentCalculator::create_images_formulated_with_selected_blobs(std::vector<int> selection,
                                                                                common::BasicImage& image) const
{
    std::sort(selection.begin(), selection.end());
    for (int index : selection)
        if (index >= 0 && index < int(heads.size()))
            heads[size_t(index)]->draw_blob_image(image);
}

int ConnectedComponentCalculator::calculate_largest_blob_bounding_box(Geobox<int>& box)
{
    int best = -1;
    for (auto* b : heads) {
        const Geobox<int> g = b->get_bounding_box();
        if (g.area() > best) {
            best = g.area();
            box = g;
        }
    }
    return std::max(best, 0);
}

int ConnectedComponentCalculator::calculate_largest_blob_bounding_box(const std::vector<int>& xs,
                                                                      const std::vector<int>& ys, Geobox<int>& box,
                                                                      std::vector<int>& blob_xs,
                                                                      std::vector<int>& blob_ys)
{
    const size_t n = std::min(xs.size(), ys.size());
    if (n == 0)
        return 0;
    const auto [xmin, xmax] = std::minmax_element(xs.begin(), xs.begin() + long(n));
    const auto [ymin, ymax] = std::minmax_element(ys.begin(), ys.begin() + long(n));
    const int x0 = *xmin, y0 = *ymin, w = *xmax - x0 + 1, h = *ymax - y0 + 1;
    common::BasicImage grey({w, h}, common::IMAGE_TYPE_GREY, 300, 300);
    std::memset(grey.image(), 255, size_t(grey.buffer_size()));
    for (size_t i = 0; i < n; ++i)
        grey.get_nth_line(ys[i] - y0)[xs[i] - x0] = 0;
    formulate_connected_components(grey);
    BinaryConnectedComponent* best = nullptr;
    int best_count = -1;
    for (auto* b : heads) {
        const int c = b->count_pixel();
        if (c > best_count) {
            best_count = c;
            best = b;
        }
    }
    if (!best)
        return 0;
    box = best->get_bounding_box();
    box.x_max += x0;
    box.x_min += x0;
    box.y_max += y0;
    box.y_min += y0;
    const size_t before = blob_xs.size();
    best->get_element_coordinates(blob_xs, blob_ys);
    for (size_t i = before; i < blob_xs.size(); ++i) {
        blob_xs[i] += x0;
        blob_ys[i] += y0;
    }
    return best_count;
}

} // namespace geometric
