#include "single_blob.h"

#include "base/basic_exception.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

namespace ocr
{

bool BasicSingleBlob::operator<(const BasicSingleBlob& o) const
{
    if (std::isnan(probability) || std::isnan(o.probability))
        return false;
    if (probability != o.probability)
        return probability > o.probability;
    if (std::isnan(distance) || std::isnan(o.distance))
        return false;
    if (distance != o.distance)
        return distance < o.distance;
    return text < o.text;
}

uint32_t BasicSingleBlob::hash() const { return uint32_t(std::hash<std::wstring>()(text)) + (rotated ? 1u : 0u); }

void BasicSingleBlob::merge_with_previous(const BasicSingleBlob& previous)
{
    const double b = previous.nb_pixels, c = nb_pixels;
    if (previous.nb_pixels == 0)
        return;
    probability = (c * probability + b * previous.probability) / (c + b);
    distance = (c * distance + b * previous.distance) / (c + b);
    text = previous.text + text;
    box.right() = std::max(box.right(), previous.box.right());
    box.bottom() = std::max(box.bottom(), previous.box.bottom());
    box.left() = std::min(box.left(), previous.box.left());
    box.top() = std::min(box.top(), previous.box.top());
    nb_pixels = int32_t(c + b);
}

const BasicSingleBlob& BasicSingleBlobResult::at(common::ID<Blob> id) const
{
    if (id.id < 0 || size_t(id.id) >= readings.size())
        throw common::KitError("single-character result: reading " + std::to_string(id.id) + " does not exist");
    return readings[size_t(id.id)];
}

common::ID<Blob> BasicSingleBlobResult::get_next_alternate(common::ID<Blob> id) const
{
    return id.id >= 0 && size_t(id.id) + 1 < readings.size() ? id.id + 1 : -1;
}

FontFamilyValue BasicSingleBlobResult::get_font_family(common::ID<Blob>) const
{
    throw common::KitError("not implemented");
}
bool BasicSingleBlobResult::is_bold(common::ID<Blob>) const { throw common::KitError("not implemented"); }
bool BasicSingleBlobResult::is_italic(common::ID<Blob>) const { throw common::KitError("not implemented"); }
bool BasicSingleBlobResult::is_dropcap(common::ID<Blob>) const { throw common::KitError("not implemented"); }

void BasicSingleBlobResult::reset(const OCRResult& result, int32_t cap, double ratio, bool merge)
{
    readings.clear();
    const common::ID<TextZone> zone = result.get_first_text_zone(result.get_first_page());
    if (zone.is_null())
        return;
    const common::ID<Line> line = result.get_first_line(zone);
    if (line.is_null())
        return;
    const common::ID<Word> word = result.get_first_word(line);
    if (word.is_null())
        return;
    if (!merge && !result.get_next_word(word).is_null())
        return;
    int pieces = 0;
    for (common::ID<Blob> b = result.get_first_blob(word); !b.is_null() && pieces < 1000; b = result.get_next_blob(b))
        ++pieces;
    if (pieces == 0)
        return;
    const int per_piece = std::max(1, int(std::pow(10.0 * std::max(cap, 0), 1.0 / (pieces + 1))));
    push_blob_and_alternates(result, result.get_first_blob(word), BasicSingleBlob(), merge, per_piece, per_piece);
    sort_and_cap(cap, ratio);
}

void BasicSingleBlobResult::push_blob_and_alternates(
    const OCRResult& result, common::ID<Blob> id, const BasicSingleBlob& previous, bool merge, int per_piece, int left)
{
    // Alternates iterate; only the next piece recurses, as deep as the word has pieces, which
    // the readings-per-piece rule keeps to a handful (one reading each from six pieces on).
    for (; !id.is_null(); id = result.get_next_alternate(id), --left) {
        BasicSingleBlob reading(result.get_local_proba(id), result.get_distance_to_model(id), result.get_value(id),
            result.get_coordinates(id), result.nb_pixels(id), result.is_rotated(id));
        const common::ID<Blob> next = result.get_next_blob(id);
        if (merge) {
            reading.merge_with_previous(previous);
            reading.probability = std::min(reading.probability, 0.8);
            if (next.is_null())
                readings.push_back(reading);
            else
                push_blob_and_alternates(result, next, reading, true, per_piece, per_piece);
        } else if (next.is_null()) {
            readings.push_back(reading);
        }
        if (left < 2)
            return;
    }
}

void BasicSingleBlobResult::reset(const SingleBlobResult& other, int32_t cap, double ratio)
{
    readings.clear();
    for (common::ID<Blob> id = other.get_blob(); !id.is_null(); id = other.get_next_alternate(id)) {
        const auto* basic = dynamic_cast<const BasicSingleBlobResult*>(&other);
        readings.emplace_back(other.get_local_proba(id), other.get_distance_to_model(id), other.get_value(id),
            other.get_coordinates(id), 0, basic ? basic->is_rotated(id) : false);
    }
    sort_and_cap(cap, ratio);
}

void BasicSingleBlobResult::sort_and_cap(int32_t cap, double ratio)
{
    struct Hash {
        size_t operator()(const BasicSingleBlob& b) const { return b.hash(); }
    };
    std::unordered_set<BasicSingleBlob, Hash> kept;
    for (const BasicSingleBlob& r : readings) {
        auto it = kept.find(r);
        if (it == kept.end()) {
            kept.insert(r);
        } else if (r < *it) {
            kept.erase(it);
            kept.insert(r);
        }
    }
    // Readings whose measures are not numbers compare with nothing: they go last, unsorted.
    std::vector<BasicSingleBlob> unordered;
    readings.clear();
    for (const BasicSingleBlob& r : kept)
        (std::isnan(r.probability) || std::isnan(r.distance) ? unordered : readings).push_back(r);
    std::sort(readings.begin(), readings.end());
    readings.insert(readings.end(), unordered.begin(), unordered.end());
    if (cap >= 0 && readings.size() > size_t(cap))
        readings.resize(size_t(cap));
    while (!readings.empty() && readings.front().probability > readings.back().probability * ratio)
        readings.pop_back();
}

} // namespace ocr
