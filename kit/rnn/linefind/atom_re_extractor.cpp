#include "atom_re_extractor.h"

#include "base/basic_exception.h"
#include "image/image_file.h"
#include "result/prepro_images.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <random>
#include <set>

namespace ocr_rnn {

using Box = common::BasicBox<double>;
using Id = common::ID<BasicSegmentedAtom>;

namespace {

boost::shared_ptr<common::BasicImage> white(int w, int h)
{
    auto img = boost::make_shared<common::BasicImage>(common::ImageSize{std::max(0, w), std::max(0, h)},
                                                      common::IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < img->height(); ++y)
        for (int x = 0; x < img->width(); ++x)
            img->set_pixel(x, y, 0);
    return img;
}

bool black(const common::Image& img, int x, int y)
{
    return x >= 0 && y >= 0 && x < img.width() && y < img.height() && img.get_pixel(x, y) != 0;
}

// A quarter turn clockwise: (x, y) goes to (h - 1 - y, x).
boost::shared_ptr<common::BasicImage> turned_clockwise(const common::Image& img)
{
    auto out = white(img.height(), img.width());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.get_pixel(x, y))
                out->set_pixel(img.height() - 1 - y, x, 1);
    return out;
}

// The inverse quarter turn: (x, y) goes to (y, w - 1 - x).
boost::shared_ptr<common::BasicImage> turned_counter_clockwise(const common::Image& img)
{
    auto out = white(img.height(), img.width());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.get_pixel(x, y))
                out->set_pixel(y, img.width() - 1 - x, 1);
    return out;
}

std::vector<common::Run> runs_of_row(const common::Image& img, int y)
{
    std::vector<common::Run> runs;
    for (int x = 0; x < img.width();) {
        if (!img.get_pixel(x, y)) {
            ++x;
            continue;
        }
        const int start = x;
        while (x < img.width() && img.get_pixel(x, y))
            ++x;
        runs.emplace_back(start, x - 1);
    }
    return runs;
}

} // namespace

bool order_boxes_minx_left_to_right_bigger_boxes_first(const AtomBox& a, const AtomBox& b)
{
    const Box &p = a.first, &q = b.first;
    if (p.min_corner.x != q.min_corner.x)
        return p.min_corner.x < q.min_corner.x;
    if (p.max_corner.x != q.max_corner.x)
        return p.max_corner.x > q.max_corner.x;
    if (p.min_corner.y != q.min_corner.y)
        return p.min_corner.y < q.min_corner.y;
    return p.max_corner.y > q.max_corner.y;
}

AtomReExtractor::AtomReExtractor(Pool& target, const Pool& source, Ids& output, const Ids& input, int line_or_column,
                                 const prepro_functions& prepro, bool remove_lines, int despeckle_min_distance,
                                 int despeckle_max_pixels)
    : target_pool(target), source_pool(source), input_atoms(input), output_atoms(output), prepro(prepro),
      work_image(white(0, 0)), union_box(0, 0, 0, 0), transformed_image(white(0, 0)), line_or_column(line_or_column),
      remove_lines(remove_lines), despeckle_min_distance(despeckle_min_distance),
      despeckle_max_pixels(despeckle_max_pixels)
{
    if (line_or_column != 0 && line_or_column != 1)
        throw common::KitError("atoms are rebuilt for a line (0) or a column (1)");
}

const BasicSegmentedAtom& AtomReExtractor::source(Id id) const
{
    if (!source_pool.in_use(id))
        throw common::KitError("the atom " + std::to_string(id.id) + " to rebuild is not in its pool");
    return source_pool[id];
}

void AtomReExtractor::set_print_transformed_image(const boost::filesystem::path& work,
                                                  const boost::filesystem::path& grouping)
{
    work_image_path = work;
    transformed_image_path = grouping;
    print_transformed_images = true;
}

void AtomReExtractor::set_print_binary_blobs_in_color(const boost::filesystem::path& path)
{
    colour_image_path = path;
    print_binary_blobs_in_color = true;
}

void AtomReExtractor::re_extract_atoms_from_image()
{
    // A line without atoms has nothing to rebuild: no output, the images stay empty.
    if (input_atoms.empty())
        return;
    generate_work_images();
    if (print_transformed_images) {
        common::write_tiff(*work_image, work_image_path);
        const boost::filesystem::path without =
            work_image_path.parent_path() / (work_image_path.stem().string() + "_withoutDespeckle.tiff");
        common::write_tiff(*image_without_despeckle, without);
    }
    fill_concave_horizontal_zones();
    draw_vertical_lines_from_atoms();
    if (print_transformed_images)
        common::write_tiff(*transformed_image, transformed_image_path);
    const size_t first = output_atoms.size();
    AtomExtractor(*work_image, *transformed_image, target_pool, output_atoms).extract_atoms_from_image(false);
    for (size_t i = first; i < output_atoms.size(); ++i) {
        Box& b = target_pool[output_atoms[i]].box;
        b = Box(b.max_corner.x + union_box.min_corner.x, b.max_corner.y + union_box.min_corner.y,
                b.min_corner.x + union_box.min_corner.x, b.min_corner.y + union_box.min_corner.y);
    }
}

void AtomReExtractor::generate_work_images()
{
    if (input_atoms.empty())
        throw common::KitError("no atoms to rebuild");
    union_box = source(input_atoms.front()).box;
    for (Id id : input_atoms) {
        const Box& b = source(id).box;
        union_box = Box(std::max(union_box.max_corner.x, b.max_corner.x), std::max(union_box.max_corner.y, b.max_corner.y),
                        std::min(union_box.min_corner.x, b.min_corner.x), std::min(union_box.min_corner.y, b.min_corner.y));
    }
    const double w = union_box.max_corner.x - union_box.min_corner.x + 1;
    const double h = union_box.max_corner.y - union_box.min_corner.y + 1;
    if (!(w >= 1 && h >= 1 && w * h <= 1e9))
        throw common::KitError("the atoms to rebuild span no sensible area");
    work_image = white(int(w), int(h));
    for (Id id : input_atoms) {
        const BasicSegmentedAtom& a = source(id);
        work_image->add(a.image, {a.box.min_corner.x - union_box.min_corner.x, a.box.min_corner.y - union_box.min_corner.y});
    }
    if (remove_lines)
        auto_remove_underline();
    else
        image_without_despeckle = work_image;
    auto_despeckle();
    transformed_image = boost::make_shared<common::BasicImage>(work_image->copy());
    if (print_binary_blobs_in_color)
        create_image_with_blobs_in_color();
}

void AtomReExtractor::auto_remove_underline()
{
    const bool line = line_or_column == 0;
    auto cleaned = boost::make_shared<ocr::LineRemovalImage>(*work_image, prepro, line, !line,
                                                              line ? work_image->height() : work_image->width(),
                                                              ocr::LineRemovalImage::CONTEXT_1);
    work_image = image_without_despeckle = cleaned;
}

void AtomReExtractor::auto_despeckle()
{
    const int H = work_image->height(), W = work_image->width();
    const bool line = line_or_column == 0;
    int b = line ? H : W, size = b;
    if ((line ? W : H) >= 51) {
        const int third = (line ? W : H) / 3;
        for (int band = 0; band < 3; ++band) {
            int lo = INT_MAX, hi = INT_MIN;
            for (int i = band * third; i < (band + 1) * third; ++i)
                for (int j = 0; j < (line ? H : W); ++j)
                    if (line ? black(*work_image, i, j) : black(*work_image, j, i))
                        lo = std::min(lo, j), hi = std::max(hi, j);
            if (lo <= hi)
                size = std::min(size, hi - lo + 1);
        }
    }
    if (!line)
        size = int(size * 1.1);
    despeckle_size = std::max(size, b / 3) * despeckle_max_pixels / 40;
    work_image = boost::make_shared<ocr::DespeckledImage>(*work_image, prepro, despeckle_size, 1);
}

void AtomReExtractor::create_image_with_blobs_in_color()
{
    const int w = int(union_box.max_corner.x - union_box.min_corner.x + 1);
    const int h = int(union_box.max_corner.y - union_box.min_corner.y + 1);
    colour_image = common::BasicImage(common::ImageSize{w, h}, common::IMAGE_TYPE_RGB, 300, 300);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            colour_image.set_pixel(x, y, 0xFFFFFFu);
    // A generator of its own: the dump never touches the process-wide one.
    std::mt19937 colours(unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (Id id : input_atoms) {
        const BasicSegmentedAtom& a = source(id);
        const unsigned colour = unsigned(colours()) % (1u << 24);
        const int dx = int(a.box.min_corner.x - union_box.min_corner.x), dy = int(a.box.min_corner.y - union_box.min_corner.y);
        for (int y = 0; y < a.image.height(); ++y)
            for (int x = 0; x < a.image.width(); ++x)
                if (a.image.get_pixel(x, y) && dx + x >= 0 && dy + y >= 0 && dx + x < w && dy + y < h)
                    colour_image.set_pixel(dx + x, dy + y, colour);
    }
    common::write_ppm(colour_image, colour_image_path);
}

void AtomReExtractor::connect_one_line(const std::vector<common::Run>& A, std::vector<common::Run>& B)
{
    if (B.size() < 2)
        return;
    size_t q = 0;
    for (size_t i = 0; i + 1 < B.size(); ++i) {
        common::Run& p = B[i];
        common::Run& n = B[i + 1];
        while (q < A.size() && A[q].start <= p.end + 1) {
            if (A[q].end >= n.start - 1) {
                n.start = p.start;
                p.end = p.start - 1;
            }
            ++q;
        }
    }
}

void AtomReExtractor::fill_concave_horizontal_zones()
{
    const bool column = line_or_column == 1;
    const boost::shared_ptr<common::BasicImage> source_image = column ? turned_clockwise(*transformed_image) : transformed_image;
    const int h = source_image->height(), w = source_image->width();
    std::vector<std::vector<common::Run>> rows(size_t(std::max(0, h)));
    for (int y = 0; y < h; ++y)
        rows[size_t(y)] = runs_of_row(*source_image, y);
    for (int j = 0; j + 1 < h; ++j)
        connect_one_line(rows[size_t(j)], rows[size_t(j + 1)]);
    for (int j = h - 2; j >= 0; --j)
        connect_one_line(rows[size_t(j + 1)], rows[size_t(j)]);
    auto filled = white(w, h);
    for (int y = 0; y < h; ++y)
        for (const common::Run& r : rows[size_t(y)])
            for (int x = std::max(0, r.start); x <= std::min(r.end, w - 1); ++x)
                filled->set_pixel(x, y, 1);
    transformed_image = column ? turned_counter_clockwise(*filled) : filled;
}

void AtomReExtractor::draw_vertical_lines_from_atoms()
{
    if (line_or_column == 1)
        erase_phonetic_letters_in_vertical_japanese();
    std::vector<AtomBox> list;
    list.reserve(input_atoms.size());
    for (Id id : input_atoms)
        list.emplace_back(source(id).box, id);
    std::sort(list.begin(), list.end(), order_boxes_minx_left_to_right_bigger_boxes_first);
    if (line_or_column == 1) {
        for (const AtomBox& r : list)
            draw_horizontal_lines_from_atom(r.second);
        return;
    }
    std::set<int32_t> covered;
    for (size_t i = 0; i < list.size(); ++i) {
        const Box& r = list[i].first;
        const bool is_covered = covered.count(list[i].second.id) != 0;
        for (size_t k = i + 1; k < list.size() && list[k].first.min_corner.x <= r.max_corner.x; ++k)
            if (list[k].first.min_corner.x >= r.min_corner.x && list[k].first.max_corner.x <= r.max_corner.x)
                covered.insert(list[k].second.id);
        draw_vertical_lines_from_atom(list[i].second, is_covered);
    }
}

void AtomReExtractor::draw_vertical_lines_from_atom(Id id, bool covered)
{
    const BasicSegmentedAtom& a = source(id);
    const common::BasicImage& img = a.image;
    const int aw = img.width(), ah = img.height();
    if (aw <= 0 || ah <= 0)
        return;
    const int m = std::max(aw, ah), cx = aw / 2;
    const double dx = a.box.min_corner.x - union_box.min_corner.x, dy = a.box.min_corner.y - union_box.min_corner.y;
    int top = -1, bottom = -1;
    for (int r = 0; r < ah && top < 0; ++r)
        if (img.get_pixel(cx, r))
            top = r;
    if (top < 0)
        return;
    for (int r = ah - 1; r >= 0 && bottom < 0; --r)
        if (img.get_pixel(cx, r))
            bottom = r;
    const common::BasicImage& work = *work_image;
    common::BasicImage& out = *transformed_image;
    const int W = work.width(), H = work.height();
    const int X = int(dx + cx);
    if (X < 0 || X >= W)
        return;
    const bool small = aw * ah < 5;
    auto stop_beside = [&](int r) { return small && ((X > 1 && black(work, X - 1, r)) || (X + 1 < W && black(work, X + 1, r))); };
    int Y = int(top + dy);
    if (black(work, X, Y)) {
        const int limit = covered ? 0 : std::max(0, Y - m - 1);
        if (limit < Y)
            for (int r = Y - 1; r >= limit; --r) {
                if (black(work, X, r))
                    break;
                out.set_pixel(X, r, 1);
                if (stop_beside(r))
                    break;
            }
    }
    Y = int(dy + bottom);
    if (black(work, X, Y)) {
        const int end = covered ? H : std::min(H, Y + 1 + m);
        for (int r = Y + 1; r < end; ++r) {
            if (black(work, X, r))
                break;
            out.set_pixel(X, r, 1);
            if (stop_beside(r))
                break;
        }
    }
}

void AtomReExtractor::draw_horizontal_lines_from_atom(Id id)
{
    const BasicSegmentedAtom& a = source(id);
    const common::BasicImage& img = a.image;
    const int aw = img.width(), ah = img.height();
    if (aw <= 0 || ah <= 0)
        return;
    const int cy = ah / 2;
    int left = -1, right = -1;
    for (int c = 0; c < aw && left < 0; ++c)
        if (img.get_pixel(c, cy))
            left = c;
    if (left < 0)
        return;
    for (int c = aw - 1; c >= 0 && right < 0; --c)
        if (img.get_pixel(c, cy))
            right = c;
    const double dx = a.box.min_corner.x - union_box.min_corner.x, dy = a.box.min_corner.y - union_box.min_corner.y;
    const common::BasicImage& work = *work_image;
    common::BasicImage& out = *transformed_image;
    const int W = work.width(), H = work.height();
    const int Y = int(dy + cy);
    if (Y < 0 || Y >= H)
        return;
    const bool small = aw * ah < 5;
    auto stop_beside = [&](int c) { return small && ((Y > 1 && black(work, c, Y - 1)) || (Y + 1 < H && black(work, c, Y + 1))); };
    int X = int(left + dx);
    if (black(work, X, Y) && X > 0)
        for (int c = X - 1; c >= 0; --c) {
            if (black(work, c, Y))
                break;
            out.set_pixel(c, Y, 1);
            if (stop_beside(c))
                break;
        }
    X = int(dx + right);
    if (black(work, X, Y))
        for (int c = X + 1; c < W; ++c) {
            if (black(work, c, Y))
                break;
            out.set_pixel(c, Y, 1);
            if (stop_beside(c))
                break;
        }
}

void AtomReExtractor::erase_phonetic_letters_in_vertical_japanese()
{
    std::vector<int> projection(size_t(work_image->width()), 0);
    for (int y = 0; y < work_image->height(); ++y)
        for (int x = 0; x < work_image->width(); ++x)
            if (work_image->get_pixel(x, y))
                ++projection[size_t(x)];
    const int top = projection.empty() ? 0 : *std::max_element(projection.begin(), projection.end());
    if (top < 100)
        return;
    const int threshold = int(top / 20.0);
    erase_phonetic_one_side(true, projection, threshold);
    erase_phonetic_one_side(false, projection, threshold);
}

void AtomReExtractor::erase_phonetic_one_side(bool left, const std::vector<int>& P, int t)
{
    const int n = int(P.size());
    if (n == 0)
        return;
    const int from = left ? int(n / 5.0) : n - int(n / 2.5);
    const int to = left ? int(n / 2.5) : n - int(n / 5.0);
    if (from >= to)
        return;
    int k = from;
    for (int c = from; c < to; ++c)
        if (P[size_t(c)] < P[size_t(k)])
            k = c;
    if (P[size_t(k)] >= t)
        return;
    long total = 0;
    for (int v : P)
        total += v;
    const int all = int(total / n);
    long beyond = 0;
    int side;
    if (left) {
        if (k == 0)
            return;
        for (int c = 0; c < k; ++c)
            beyond += P[size_t(c)];
        side = int(beyond / k);
    } else {
        for (int c = k; c < n; ++c)
            beyond += P[size_t(c)];
        side = int(beyond / (n - k));
    }
    if (all < 2 * side)
        return;
    const int c0 = left ? 0 : k, c1 = left ? k : transformed_image->width();
    for (int y = 0; y < transformed_image->height(); ++y)
        for (int c = c0; c < c1; ++c) {
            transformed_image->set_pixel(c, y, 0);
            if (c < work_image->width() && y < work_image->height())
                work_image->set_pixel(c, y, 0);
        }
}

} // namespace ocr_rnn
