// Lines whose ink touches across the leading. In heavy print set close, a descender runs into
// the ascenders of the line below; the classic engine keeps the joined piece as one blob of one
// line, so that line's picture holds a piece of its neighbour, and the neighbour's picture lacks
// letters of its own. Such a line's picture is cut by rows (its own band): its blobs and the
// joined ones there.
#include "ink/ink.h"
#include "reading/words.h"

#include <algorithm>
#include <optional>

namespace rereading
{

namespace
{

// A blob taller than this many times its line's median blob height may reach into another line
// (the median is about an ascender's height in heavy print, whose letters touch within words):
// two lines' letters joined through the leading come to about twice it. A parenthesis or a
// descender's letter may pass it too, but reaches into no other line's band.
constexpr double JOINED_HEIGHT_IN_MEDIANS = 1.6;
// The part of a line's band a blob of another line must cover to be joined to it: a descender's
// tip reaching into the ascenders' rows of the line below does not make a join.
constexpr int JOINED_OVERLAP_IN_BAND_HALVES = 2;

int overlap(int a0, int a1, int b0, int b1) { return std::max(0, std::min(a1, b1) - std::max(a0, b0)); }

// Covers at least half the band's rows and some of its columns.
bool reaches_into(const vek_rect& blob, const vek_rect& band)
{
    return overlap(blob.x0, blob.x1, band.x0, band.x1) > 0
        && overlap(blob.y0, blob.y1, band.y0, band.y1) * JOINED_OVERLAP_IN_BAND_HALVES >= band.y1 - band.y0;
}

vek_rect merged(const vek_rect& a, const vek_rect& b)
{
    return { std::min(a.x0, b.x0), std::max(a.x1, b.x1), std::min(a.y0, b.y0), std::max(a.y1, b.y1) };
}

} // namespace

int upper_half_mean_height(std::vector<int> heights)
{
    if (heights.size() < 3)
        return 0;
    std::sort(heights.begin(), heights.end());
    heights.pop_back();
    const size_t m = heights.size();
    long sum = 0;
    for (size_t i = m / 2; i < m; ++i)
        sum += heights[i];
    return int(sum / long(m - m / 2));
}

JoinedInk find_joined_ink(const std::vector<LineBlobs>& lines)
{
    // First the bands of the blobs not much taller than their line's median, then which of the
    // tall ones join two lines, then the bands again with only those left out.
    std::vector<std::vector<bool>> tall(lines.size());
    auto bands_without = [&](const std::vector<std::vector<bool>>& left) {
        std::vector<std::optional<vek_rect>> bands(lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            for (size_t k = 0; k < lines[i].blobs.size(); ++k)
                if (!left[i][k])
                    bands[i] = bands[i] ? merged(*bands[i], lines[i].blobs[k]) : lines[i].blobs[k];
        return bands;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<int> heights;
        for (const vek_rect& r : lines[i].blobs)
            heights.push_back(r.y1 - r.y0);
        tall[i].assign(heights.size(), false);
        if (heights.empty())
            continue;
        const int median = median_of(heights);
        for (size_t k = 0; k < lines[i].blobs.size(); ++k)
            tall[i][k] = lines[i].blobs[k].y1 - lines[i].blobs[k].y0 > JOINED_HEIGHT_IN_MEDIANS * median;
    }
    const std::vector<std::optional<vek_rect>> firstBands = bands_without(tall);
    JoinedInk ink;
    std::vector<std::vector<bool>> joined(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        joined[i].assign(lines[i].blobs.size(), false);
        for (size_t k = 0; k < lines[i].blobs.size(); ++k) {
            if (!tall[i][k] || !firstBands[i])
                continue;
            const vek_rect& r = lines[i].blobs[k];
            for (size_t j = 0; j < lines.size() && !joined[i][k]; ++j)
                joined[i][k]
                    = j != i && firstBands[j] && lines[j].zone == lines[i].zone && reaches_into(r, *firstBands[j]);
            if (joined[i][k])
                ink.blobs.push_back({ r, lines[i].line, lines[i].zone });
        }
    }
    if (ink.blobs.empty())
        return ink;
    const std::vector<std::optional<vek_rect>> bands = bands_without(joined);
    for (size_t i = 0; i < lines.size(); ++i)
        if (bands[i])
            ink.bands[lines[i].line] = { *bands[i], lines[i].zone };
    return ink;
}

bool joined_line_box(const JoinedInk& ink, int line, vek_rect& box)
{
    const auto it = ink.bands.find(line);
    if (it == ink.bands.end())
        return false;
    vek_rect span = box;
    span.y0 = it->second.box.y0, span.y1 = it->second.box.y1;
    for (const JoinedBlob& b : ink.blobs)
        if (b.zone == it->second.zone && (b.line == line || reaches_into(b.rect, span))) {
            box = span;
            return true;
        }
    return false;
}

std::vector<vek_rect> joined_blobs_into(const JoinedInk& ink, int line, const vek_rect& box)
{
    std::vector<vek_rect> out;
    const auto it = ink.bands.find(line);
    if (it == ink.bands.end())
        return out;
    for (const JoinedBlob& b : ink.blobs)
        if (b.line != line && b.zone == it->second.zone && reaches_into(b.rect, box))
            out.push_back(b.rect);
    return out;
}

} // namespace rereading
