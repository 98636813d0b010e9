#include "one_dimension_word_segmentor.h"

#include "base/basic_exception.h"

#include <algorithm>
#include <deque>

namespace ocr_rnn {

boost::shared_ptr<common::BasicImage> compose_atoms_image(BasicSegmentedText& text, const Box& box,
                                                          std::vector<common::ID<BasicSegmentedAtom>>::const_iterator first,
                                                          std::vector<common::ID<BasicSegmentedAtom>>::const_iterator last)
{
    boost::shared_ptr<common::BasicImage> image = blank_image_of(box);
    for (auto it = first; it != last; ++it) {
        const BasicSegmentedAtom& atom = text.atoms[*it];
        if (atom.image.width() > 0 && atom.image.height() > 0 && image->width() > 0 && image->height() > 0)
            image->add(atom.image, common::BasicCoordinate<double>(atom.box.min_corner.x - box.min_corner.x,
                                                                   atom.box.min_corner.y - box.min_corner.y));
    }
    return image;
}

const BasicSegmentedAtom& OneDimensionWordSegmentor::value(AtomRef id) const { return text.atoms[id]; }

bool OneDimensionWordSegmentor::operator()(AtomRef a, AtomRef b) const
{
    const Box& x = value(a).box;
    const Box& y = value(b).box;
    const double kx[4] = {line_or_column == LINE ? x.min_corner.x : x.min_corner.y,
                          line_or_column == LINE ? x.min_corner.y : x.min_corner.x, x.max_corner.x, x.max_corner.y};
    const double ky[4] = {line_or_column == LINE ? y.min_corner.x : y.min_corner.y,
                          line_or_column == LINE ? y.min_corner.y : y.min_corner.x, y.max_corner.x, y.max_corner.y};
    return std::lexicographical_compare(kx, kx + 4, ky, ky + 4);
}

bool OneDimensionWordSegmentor::blob_is_too_large(const Box& box) const
{
    return box_width(box) > box_height(word_box) * max_blob_width_height_ratio;
}

int OneDimensionWordSegmentor::create_blob_if_not_too_large(std::vector<AtomRef>::const_iterator first,
                                                            std::vector<AtomRef>::const_iterator last, int next_blob,
                                                            int next_alternate)
{
    Box b = value(*first).box;
    for (auto it = first + 1; it != last; ++it)
        b = union_box(b, value(*it).box);
    if (last - first >= 3 && blob_is_too_large(b))
        return -1;
    BasicSegmentedBlob blob;
    blob.next_blob = next_blob;
    blob.next_alternate = next_alternate;
    blob.box = b;
    blob.proba_of_existence = 1.0;
    for (auto it = first; it != last; ++it)
        blob.atoms.push_back(common::ID<BasicSegmentedAtom>(it->id));
    blob.image = compose_atoms_image(text, b, first, last);
    blob.nb_pixels = blob.image->nb_black_pixels();
    text.blobs.push_back(blob);
    return static_cast<int>(text.blobs.size() - 1);
}

int OneDimensionWordSegmentor::create_word_and_blobs(const std::vector<AtomRef>& atoms, int next_word, int next_alternate)
{
    if (atoms.empty())
        throw common::KitError("a word needs at least one atom");
    word_box = value(atoms.front()).box;
    for (AtomRef a : atoms)
        word_box = union_box(word_box, value(a).box);
    std::vector<AtomRef> sorted = atoms;
    std::sort(sorted.begin(), sorted.end(), [this](AtomRef a, AtomRef b) { return (*this)(a, b); });
    const int n = static_cast<int>(sorted.size());
    std::deque<int> heads{-1};
    for (int i = n - 1; i >= 0; --i) {
        const int k = std::min(n - i, max_nb_atoms_per_blob);
        int head = -1;
        if (k >= 1) {
            int alt = -1;
            for (int j = k; j >= 1; --j) {
                alt = create_blob_if_not_too_large(sorted.begin() + i, sorted.begin() + i + j, heads[size_t(j - 1)], alt);
            }
            head = alt;
        }
        heads.push_front(head);
    }
    BasicSegmentedWord word;
    word.first_blob = heads[0];
    word.next_word = next_word;
    word.next_alternate = next_alternate;
    word.box = word_box;
    word.proba_of_existence = 1.0;
    word.image = compose_atoms_image(text, word_box, atoms.begin(), atoms.end());
    text.words.push_back(word);
    return static_cast<int>(text.words.size() - 1);
}

} // namespace ocr_rnn
