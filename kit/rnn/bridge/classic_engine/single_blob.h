// The readings of one isolated character, best first: filled from the first word of a page
// result (each piece's readings combined) or from another single-character result, then
// de-duplicated, sorted, capped and cut below a ratio of the best probability.
#pragma once

#include "result/basic_ocr_result.h"

#include <string>
#include <vector>

namespace ocr
{

struct BasicSingleBlob {
    double probability = 0;
    double distance = 0;
    std::wstring text;
    Box box { 0, 0, 0, 0 };
    int32_t nb_pixels = 0;
    bool rotated = false;

    BasicSingleBlob() = default;
    BasicSingleBlob(double p, double d, std::wstring t, const Box& b, int32_t pixels, bool r)
        : probability(p)
        , distance(d)
        , text(std::move(t))
        , box(b)
        , nb_pixels(pixels)
        , rotated(r)
    {
    }

    // Same text and rotation; the measures do not take part.
    bool operator==(const BasicSingleBlob& o) const { return text == o.text && rotated == o.rotated; }
    // The better reading first: higher probability, then smaller distance, then text order. A
    // probability (or, at the second stage, a distance) that is not a number orders nothing.
    bool operator<(const BasicSingleBlob& o) const;
    bool operator>(const BasicSingleBlob& o) const { return o < *this; }
    uint32_t hash() const;
    // Joins the reading of the piece before into this one, weighted by pixel counts.
    void merge_with_previous(const BasicSingleBlob& previous);
};

class BasicSingleBlobResult : public SingleBlobResult
{
public:
    common::ID<Blob> get_blob() const override { return readings.empty() ? -1 : 0; }
    common::ID<Blob> get_next_alternate(common::ID<Blob> id) const override;
    Box get_coordinates(common::ID<Blob> id) const override { return at(id).box; }
    std::wstring get_value(common::ID<Blob> id) const override { return at(id).text; }
    int get_point_size(common::ID<Blob>) const override { return 10; }
    double get_local_proba(common::ID<Blob> id) const override { return at(id).probability; }
    double get_distance_to_model(common::ID<Blob> id) const override { return at(id).distance; }
    FontFamilyValue get_font_family(common::ID<Blob>) const override;
    bool is_bold(common::ID<Blob>) const override;
    bool is_italic(common::ID<Blob>) const override;
    bool is_dropcap(common::ID<Blob>) const override;
    bool is_rotated(common::ID<Blob> id) const { return at(id).rotated; }
    double get_best_proba() const { return readings.empty() ? 0.0 : readings.front().probability; }
    std::string name() const { return "BasicSingleBlobResult"; }

    void clear() { readings.clear(); }
    // From the first word of the first line of the first text zone; with `merge` off a line of
    // several words, or a word of several pieces, gives nothing.
    void reset(const OCRResult& result, int32_t cap, double ratio, bool merge);
    void reset(const SingleBlobResult& other, int32_t cap, double ratio);
    void sort_and_cap(int32_t cap, double ratio);
    void push(const BasicSingleBlob& reading) { readings.push_back(reading); }
    size_t size() const { return readings.size(); }
    const std::vector<BasicSingleBlob>& get_readings() const { return readings; }

private:
    void push_blob_and_alternates(const OCRResult& result, common::ID<Blob> id, const BasicSingleBlob& previous,
        bool merge, int per_piece, int left);
    // A reading by id; an id outside the list is refused (never read past it).
    const BasicSingleBlob& at(common::ID<Blob> id) const;

    std::vector<BasicSingleBlob> readings;
};

} // namespace ocr
