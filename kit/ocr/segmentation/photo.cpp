// Picture blocks and broken verticals: the page's boxes grouped into blocks of close boxes, every
// box of a block whose ink looks like an image marked as picture; chains of narrow dense boxes
// that form a broken vertical stroke found and their boxes deleted.
#include "sg_segment.h"

#include "sg_base.h"
#include "zn_base.h"
#include "zn_segment.h"

namespace {

constexpr uint8_t KIND_PICTURE = BOX_IMAGE;
constexpr int CODE_GROUPING = 0x0013;
constexpr int STROKE_FACTOR = 16, STROKE_FACTOR_ASIAN = 12;
constexpr int RULE1_INK = 4, RULE4_INK = 41, ASIAN_TINY_INK = 6;
constexpr int BROKEN_MIN_COUNT = 12;

struct Measures {
    long g, s, o;
    int w, h;
};

Measures measures(const stt_block& K, int r)
{
    // Counters of a block: strokes, black pixels, outlines (the second, third and fourth).
    return {(300L * K.crossings + r - 1) / r, K.vlength, K.counter, K.x1 - K.x0, K.y1 - K.y0};
}

// The first rule a block meets (0 none), with its log line.
int picture_rule(const Measures& m, int n, int r, int S, std::string& why)
{
    const int T128 = sg::at_dpi(128, r), T32 = sg::at_dpi(32, r);
    const std::string block = "classifying block " + std::to_string(n) + " as image because ";
    if (m.g <= RULE1_INK)
        return why = block + "it is too small", 1;
    if (4 * m.s > m.g)
        return why = block + "it has too many stokes " + std::to_string(m.s) + " * 4 > " + std::to_string(m.g), 2;
    if (m.h > T128 && m.g < 2L * m.h)
        return why = block + "it is too heigh and narrow ", 3;
    if (m.g >= RULE4_INK && S * m.s > 2 * m.g && m.o > 3 * m.g)
        return why = block + "it has too many strokes and outlines" + std::to_string(m.s) + " * 4 > " +
                     std::to_string(m.g) + " outlines = " + std::to_string(m.o),
               4;
    const bool big = m.w > T32 && m.h > T32;
    if (big && S * m.s > m.g && 2 * m.o > 5 * m.g)
        return why = block + "it is big and has too many strokes " + std::to_string(m.s) + " and outlines = " +
                     std::to_string(m.o),
               5;
    if (big && 36 * m.s + m.o > 6 * m.g)
        return why = block + "it is big and has too many combined strokes and outlines" + std::to_string(m.s) +
                     " and outlines = " + std::to_string(m.o),
               6;
    return 0;
}

// An open chain of narrow boxes for the broken-vertical search.
struct Chain {
    int x0, x1, y0, y1;
    std::vector<int> boxes;
    long heights = 0;
    bool open = true;
};

bool keep_chain(const Chain& c, int min_height)
{
    const int h = c.y1 - c.y0;
    if (c.boxes.empty())
        return h <= 0;
    return h >= min_height && int(c.boxes.size()) >= BROKEN_MIN_COUNT && 2 * c.heights >= h;
}

} // namespace

int vek_sg_photo(const VekError* e, stt_param* param, CBoxList& boxes, const stt_image*)
{
    const int r = sg::resolution(param);
    const bool asian = sg::settings(param).asian != 0;
    BlockList blocks;
    if (vek_sgblocks(e, boxes, sg::at_dpi(8, r), sg::at_dpi(8, r), blocks) < 0)
        return sg::fail(e, CODE_GROUPING);
    zn::TextLog log(param, "sg_photos.log");
    const int S = asian ? STROKE_FACTOR_ASIAN : STROKE_FACTOR, T4 = sg::at_dpi(4, r);
    int n = 0;
    for (int k : sg::members(blocks)) {
        const stt_block& K = blocks[k];
        const Measures m = measures(K, r);
        std::string why;
        const bool flagged = picture_rule(m, n, r, S, why) != 0;
        if (flagged)
            log.line(why);
        const bool picture = asian ? (m.g < ASIAN_TINY_INK || flagged || (m.w < T4 && m.h < T4)) : flagged;
        if (picture)
            for (int b : sg::chain(boxes, K.first_child, [](const stt_cbox& x) { return x.next_in_block; }))
                boxes[b].kind = KIND_PICTURE;
        ++n;
    }
    for (int b : sg::members(boxes))
        boxes[b].block = -1, boxes[b].next_in_block = -1;
    return 0;
}

int vek_sgblocks_brokenv(const VekError*, CBoxList& boxes, int min_count, int min_height, int max_width, int max_dx,
                         int max_dy, std::vector<std::vector<int>>& kept)
{
    std::vector<Chain> chains;
    auto judge = [&](Chain& c) {
        c.open = false;
        if (keep_chain(c, min_height) && int(c.boxes.size()) >= min_count)
            kept.push_back(c.boxes);
    };
    for (int b : sg::members(boxes)) {
        const stt_cbox& B = boxes[b];
        Chain* candidate = nullptr;
        for (Chain& c : chains) {
            if (!c.open)
                continue;
            const int gap = c.x0 < B.x1 ? B.x0 - c.x1 : c.x0 - B.x1;
            if (gap <= max_dx && c.y0 - B.y1 <= max_dy) {
                candidate = &c;
                break;
            }
        }
        const int w = B.x1 - B.x0, h = B.y1 - B.y0;
        if (candidate) {
            const int union_w = std::max<int>(candidate->x1, B.x1) - std::min<int>(candidate->x0, B.x0);
            if (union_w < max_width && 7L * h * w < 10L * B.npix) {
                Chain& c = *candidate;
                c.x0 = std::min<int>(c.x0, B.x0), c.x1 = std::max<int>(c.x1, B.x1);
                c.y0 = std::min<int>(c.y0, B.y0), c.y1 = std::max<int>(c.y1, B.y1);
                c.boxes.push_back(b), c.heights += h;
            } else {
                judge(*candidate);
            }
        } else if (w < max_width) {
            chains.push_back({B.x0, B.x1, B.y0, B.y1, {b}, h, true});
        }
        for (Chain& c : chains)
            if (c.open && c.y0 - B.y1 > max_dy)
                judge(c);
    }
    for (Chain& c : chains)
        if (c.open)
            judge(c);
    return 0;
}

int vek_sg_brokenv(const VekError* e, stt_param* param, CBoxList& boxes)
{
    const int r = sg::resolution(param);
    std::vector<std::vector<int>> kept;
    try {
        if (vek_sgblocks_brokenv(e, boxes, BROKEN_MIN_COUNT, sg::at_dpi(256, r), sg::at_dpi(20, r), sg::at_dpi(8, r),
                                 sg::at_dpi(40, r), kept) < 0)
            return sg::fail(e, CODE_GROUPING);
    } catch (const std::bad_alloc&) {
        return sg::fail(e, CODE_GROUPING);
    }
    for (const auto& chain : kept)
        for (int b : chain)
            if (boxes.live(b))
                vek_sg_free_box(boxes, b);
    return 0;
}
