#include "segmented_text.h"

#include <cmath>

namespace ocr_rnn {

namespace {
constexpr int kDpi = 300;
// Atoms count toward the estimate when their extent across the line is over this share of the
// line's statistical extent and their height/width lies strictly inside the square band.
constexpr double kFullSizeShare = 0.7;
constexpr double kSquareLow = 0.6;
constexpr double kSquareHigh = 1.2;
} // namespace

boost::shared_ptr<common::BasicImage> blank_image_of(const Box& box)
{
    const common::ImageSize size {static_cast<int>(box.right() - box.left()), static_cast<int>(box.bottom() - box.top())};
    auto image = boost::shared_ptr<common::BasicImage>(
        new common::BasicImage(size, common::IMAGE_TYPE_BINARY, kDpi, kDpi));
    image->set_all_pixels_to_white();
    return image;
}

BasicSegmentedWord::BasicSegmentedWord(const Box& b, double proba)
    : box(b), image(blank_image_of(b)), proba_of_existence(proba)
{
}

BasicSegmentedWord::BasicSegmentedWord(const Box& b, const common::Image& img, double proba,
                                       common::ID<BasicSegmentedBlob> blob, common::ID<BasicSegmentedWord> next,
                                       common::ID<BasicSegmentedWord> alternate)
    : first_blob(blob), next_word(next), next_alternate(alternate), box(b),
      image(new common::BasicImage(img)), proba_of_existence(proba)
{
}

BasicSegmentedBlob::BasicSegmentedBlob(const Box& b, double proba)
    : box(b), image(blank_image_of(b)), proba_of_existence(proba)
{
}

BasicSegmentedBlob::BasicSegmentedBlob(const Box& b, const common::Image& img, double proba,
                                       std::vector<common::ID<BasicSegmentedAtom>> atom_ids,
                                       common::ID<BasicSegmentedBlob> next, common::ID<BasicSegmentedBlob> alternate,
                                       double pixels)
    : atoms(std::move(atom_ids)), next_blob(next), next_alternate(alternate), box(b),
      image(new common::BasicImage(img)), proba_of_existence(proba), nb_pixels(static_cast<int32_t>(pixels))
{
}

BasicSegmentedAtom::BasicSegmentedAtom() : image(common::ImageSize {0, 0}, common::IMAGE_TYPE_BINARY, kDpi, kDpi) {}

BasicSegmentedAtom::BasicSegmentedAtom(const Box& b, common::BasicImage img, int32_t pixels)
    : box(b), image(std::move(img)), nb_pixels(pixels)
{
}

BasicSegmentedAtom::BasicSegmentedAtom(const BasicSegmentedAtom& other)
    : box(other.box), image(other.image.copy()), nb_pixels(other.nb_pixels)
{
}

BasicSegmentedAtom& BasicSegmentedAtom::operator=(const BasicSegmentedAtom& other)
{
    if (this != &other) {
        box = other.box;
        image = other.image.copy();
        nb_pixels = other.nb_pixels;
    }
    return *this;
}

BasicSegmentedText::BasicSegmentedText(std::vector<BasicSegmentedLine> l, std::vector<BasicSegmentedWord> w,
                                       std::vector<BasicSegmentedBlob> b, common::Pool<BasicSegmentedAtom> a,
                                       const common::Image& binarized, const common::Image& grey)
    : lines(std::move(l)), words(std::move(w)), blobs(std::move(b)), atoms(std::move(a)), binarized_image(&binarized),
      grey_level_image(&grey)
{
}

void BasicSegmentedText::clear()
{
    lines.clear();
    words.clear();
    blobs.clear();
    for (size_t i = 0; i < atoms.size(); ++i)
        if (atoms.data[i].second)
            atoms.remove(common::ID<BasicSegmentedAtom>(static_cast<int32_t>(i)));
    binarized_image = nullptr;
    grey_level_image = nullptr;
}

boost::shared_ptr<common::BasicImage> BasicSegmentedText::get_binarized_image_with_line_removal(const LineId& line) const
{
    if (lines[line.id].image)
        return lines[line.id].image;
    const Box& box = get_bounding_box(line);
    auto image = blank_image_of(box);
    for (WordId w = get_first_word(line); !w.is_null(); w = get_next_word(w))
        for (BlobId b = get_first_blob(w); !b.is_null(); b = get_next_blob(b)) {
            const auto& blob = blobs[b.id];
            if (!blob.image)
                continue;
            image->add(*blob.image, common::BasicCoordinate<double>(std::trunc(blob.box.left() - box.left()),
                                                                    std::trunc(blob.box.top() - box.top())));
        }
    return image;
}

int SegmentedText::nb_lines() const
{
    int n = 0;
    for (LineId l = get_first_line(); !l.is_null(); l = get_next_line(l))
        ++n;
    return n;
}

void SegmentedText::push_current_next_and_alternates(std::vector<BlobId>& list, BlobId blob,
                                                     std::unordered_set<BlobId>& visited) const
{
    // Depth first, an element's alternates before its next element; the next elements still to
    // visit wait on a stack of their own, so that no chain of nexts or of alternates, however
    // long, deepens the call stack.
    std::vector<BlobId> pending {blob};
    while (!pending.empty()) {
        BlobId b = pending.back();
        pending.pop_back();
        while (!b.is_null() && visited.insert(b).second) {
            list.push_back(b);
            const BlobId alternate = get_next_alternate(b);
            if (alternate.is_null()) {
                b = get_next_blob(b);
                continue;
            }
            pending.push_back(get_next_blob(b));
            b = alternate;
        }
    }
}

void SegmentedText::push_current_next_and_alternates(std::vector<WordId>& list, WordId word,
                                                     std::unordered_set<WordId>& visited) const
{
    std::vector<WordId> pending {word};
    while (!pending.empty()) {
        WordId w = pending.back();
        pending.pop_back();
        while (!w.is_null() && visited.insert(w).second) {
            list.push_back(w);
            const WordId alternate = get_next_alternate(w);
            if (alternate.is_null()) {
                w = get_next_word(w);
                continue;
            }
            pending.push_back(get_next_word(w));
            w = alternate;
        }
    }
}

std::vector<WordId> SegmentedText::get_all_words() const
{
    std::vector<WordId> list;
    std::unordered_set<WordId> visited;
    for (LineId l = get_first_line(); !l.is_null(); l = get_next_line(l))
        push_current_next_and_alternates(list, get_first_word(l), visited);
    return list;
}

std::vector<BlobId> SegmentedText::get_all_blobs() const
{
    std::vector<BlobId> list;
    std::unordered_set<BlobId> visited;
    for (const WordId& w : get_all_words())
        push_current_next_and_alternates(list, get_first_blob(w), visited);
    return list;
}

std::vector<BlobId> SegmentedText::get_all_blobs(const WordId& word) const
{
    std::vector<BlobId> list;
    std::unordered_set<BlobId> visited;
    push_current_next_and_alternates(list, get_first_blob(word), visited);
    return list;
}

double SegmentedText::estimate_asian_char_height_width_ratio() const
{
    const bool vertical = get_global_text_direction() == common::VERTICAL;
    double sum = 0;
    int counted = 0;
    for (LineId l = get_first_line(); !l.is_null(); l = get_next_line(l)) {
        const Box& s = get_statistical_box(l);
        // A line without statistics (the single-line segmentor leaves its box zero) has no
        // reference size: its atoms are not compared with it rather than divided by zero.
        const double reference = vertical ? s.right() - s.left() : s.bottom() - s.top();
        if (!(reference > 0))
            continue;
        for (WordId w = get_first_word(l); !w.is_null(); w = get_next_word(w))
            for (BlobId b = get_first_blob(w); !b.is_null(); b = get_next_blob(b))
                for (int i = 0; i < get_number_of_atoms(b); ++i) {
                    const Box& a = getBoundingBox(get_atom(b, i));
                    const double across = vertical ? a.right() - a.left() : a.bottom() - a.top();
                    const double along = vertical ? a.bottom() - a.top() : a.right() - a.left();
                    if (!(across / reference > kFullSizeShare) || !(along > 0))
                        continue;
                    const double r = vertical ? along / across : across / along;
                    if (r > kSquareLow && r < kSquareHigh) {
                        sum += r;
                        ++counted;
                    }
                }
    }
    return counted ? sum / counted : 1.0;
}

} // namespace ocr_rnn
