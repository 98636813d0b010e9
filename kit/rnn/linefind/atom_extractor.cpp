#include "atom_extractor.h"
#include <algorithm>
#include <climits>

namespace ocr_rnn {

using Box = common::BasicBox<double>;

namespace {
common::BasicImage white_image(int w, int h)
{
    common::BasicImage img(common::ImageSize{std::max(0, w), std::max(0, h)}, common::IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.set_pixel(x, y, 0);
    return img;
}

common::BasicImage copy_of(const common::BasicImage& img) { return common::BasicImage(static_cast<const common::Image&>(img)); }
} // namespace

void AtomExtractor::extract_atoms_from_image(bool from_pixel_image)
{
    const common::Image& source = from_pixel_image ? pixel_image : grouping_image;
    common::ConnectedComponentsOfImage ccs(source, true);
    const std::vector<common::ConnectedComponent*> components = ccs.components();
    const size_t k = components.size();
    if (k == 0)
        return;
    atoms.reserve(atoms.size() + k);
    const double n = source.nb_black_pixels();
    const double a0 = std::min(n / double(k) / 15.0, 5.0);
    for (common::ConnectedComponent* c : components) {
        const common::ID<BasicSegmentedAtom> id = pool.add(BasicSegmentedAtom(Box(), white_image(0, 0), 0));
        BasicSegmentedAtom& atom = pool.data[size_t(id.id)].first;
        const common::BasicBox<int> b = c->get_bounding_box();
        atom.box = Box(b.right(), b.bottom(), b.left(), b.top());
        const double w = atom.box.max_corner.x - atom.box.min_corner.x, h = atom.box.max_corner.y - atom.box.min_corner.y;
        if (w * h < a0)
            continue;
        if (from_pixel_image) {
            const double e = std::max(w, h) / std::min(w, h);
            const bool big = w > 512 || h > 512;
            if (e > 30 || (big && e < 4)) // a large piece is kept only as a thin rule
                continue;
            atoms.push_back(id);
            atom.image = copy_of(*c->get_image());
            const int black = atom.image.nb_black_pixels();
            atom.nb_pixels = big && w * h * 0.25 > black ? 0 : black;
        } else {
            atoms.push_back(id);
            recompute_atom_box(atom.box, *c);
            const int bw = int(atom.box.max_corner.x - atom.box.min_corner.x), bh = int(atom.box.max_corner.y - atom.box.min_corner.y);
            atom.image = white_image(bw, bh);
            int count = 0;
            if (bw > 0 && bh > 0)
                populate_atom_image(atom.box, *c, count, atom.image, true);
            atom.nb_pixels = atom.image.nb_black_pixels();
        }
    }
}

void AtomExtractor::recompute_atom_box(Box& box, const common::ConnectedComponent& component) const
{
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    std::vector<common::Stroke::RunAt> runs;
    component.get_runs(runs);
    for (const auto& [run, y] : runs) {
        if (y < 0 || y >= pixel_image.height())
            continue;
        int left = -1, right = -1;
        for (int x = std::max(0, run->start); x <= std::min(run->end, pixel_image.width() - 1); ++x)
            if (pixel_image.get_pixel(x, y)) {
                left = x;
                break;
            }
        if (left < 0)
            continue;
        for (int x = std::min(run->end, pixel_image.width() - 1); x >= left; --x)
            if (pixel_image.get_pixel(x, y)) {
                right = x;
                break;
            }
        x0 = std::min(x0, left), x1 = std::max(x1, right + 1), y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
    }
    box = x0 == INT_MAX ? Box(0, 0, 0, 0) : Box(x1, y1, x0, y0);
}

void AtomExtractor::populate_atom_image(const Box& box, const common::ConnectedComponent& component, int& nb_pixels,
                                        common::BasicImage& image, bool from_pixel_image) const
{
    const common::BasicBox<int> cb = component.get_bounding_box();
    const boost::shared_ptr<common::BasicImage> own = component.get_image();
    if (from_pixel_image) {
        image.add(pixel_image, {-box.min_corner.x, -box.min_corner.y});
        image.mask(*own, {cb.left() - box.min_corner.x, cb.top() - box.min_corner.y});
        return;
    }
    image = copy_of(*own);
    nb_pixels = image.nb_black_pixels();
}

} // namespace ocr_rnn
