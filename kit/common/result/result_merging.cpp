// Restructuring words and lines of the in-memory result: inserting another reading, boxes,
// merging words and lines, drop capitals; and the small accessors that go with them.
#include "base/basic_exception.h"
#include "result/basic_ocr_result.h"

#include <algorithm>
#include <vector>

namespace ocr {

using common::ID;

namespace {

Box union_of(const Box& a, const Box& b)
{
    return Box(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()), std::min(a.left(), b.left()),
               std::min(a.top(), b.top()));
}

bool inside(const Box& box, const Box& outer)
{
    return box.left() >= outer.left() && box.top() >= outer.top() && box.right() <= outer.right() &&
           box.bottom() <= outer.bottom();
}

Box transformed(Box box, const common::BasicCoordinate<double>& offset, bool exchange)
{
    if (exchange) {
        std::swap(box.max_corner.x, box.max_corner.y);
        std::swap(box.min_corner.x, box.min_corner.y);
    }
    box.max_corner.x += offset.x;
    box.max_corner.y += offset.y;
    box.min_corner.x += offset.x;
    box.min_corner.y += offset.y;
    return box;
}

} // namespace

std::vector<ID<Word>> BasicOCRResult::word_chain(ID<Line> l) const
{
    std::vector<ID<Word>> chain;
    for (ID<Word> w = get_first_word(l); !w.is_null(); w = get_next_word(w)) {
        if (chain.size() >= words.size())
            throw common::KitError("cyclic word chain in result");
        chain.push_back(w);
    }
    return chain;
}

std::vector<ID<Line>> BasicOCRResult::line_chain(ID<TextZone> z) const
{
    std::vector<ID<Line>> chain;
    for (ID<Line> l = get_first_line(z); !l.is_null(); l = get_next_line(l)) {
        if (chain.size() >= lines.size())
            throw common::KitError("cyclic line chain in result");
        chain.push_back(l);
    }
    return chain;
}

// ---- small accessors -------------------------------------------------------------------------

FontFamilyValue BasicOCRResult::get_font_family(ID<Blob> b) const
{
    if (b.is_null())
        throw common::KitError("Invalid blob");
    return blob(b).font_family;
}

TextDirectionValue BasicOCRResult::get_text_direction(ID<Blob> b) const
{
    if (b.is_null())
        throw common::KitError("Invalid blob");
    return blob(b).text_direction;
}

void BasicOCRResult::set_text_direction(ID<Blob> b, TextDirectionValue direction)
{
    if (b.is_null())
        throw common::KitError("Invalid blob");
    blob(b).text_direction = direction;
}

TextDirectionValue BasicOCRResult::get_text_direction(ID<TextZone> z) const
{
    return z.is_null() ? kLeftToRight : zone(z.id).text_direction;
}

void BasicOCRResult::set_text_direction(ID<TextZone> z, TextDirectionValue direction)
{
    if (!z.is_null())
        zone(z.id).text_direction = direction;
}

int BasicOCRResult::get_nbr_of_zones() const { return static_cast<int>(zones.size() - zones.free_list.size()); }

bool BasicOCRResult::word_is_followed_by_space(ID<Word> w) const
{
    return word(w).can_have_following_space && OCRResult::word_is_followed_by_space(w);
}

ID<Word> BasicOCRResult::get_following_word_if_not_null(ID<Word> w) const
{
    return w.is_null() ? ID<Word>() : get_next_word(w);
}

// ---- inserting another reading -----------------------------------------------------------------

ID<Word> BasicOCRResult::insert_one_line(const OCRResult& other, const ID<Line>& l, const ID<Word>& previous,
                                         const ID<Word>& following, const ID<Blob>& last_kept,
                                         const ID<Blob>& first_kept, const common::BasicCoordinate<double>& offset,
                                         bool exchange)
{
    const ID<Page> page = other.get_first_page();
    if (page.is_null())
        return following;
    const ID<TextZone> other_zone = other.get_first_text_zone(page);
    if (other_zone.is_null())
        return following;
    const ID<Line> other_line = other.get_first_line(other_zone);
    if (other_line.is_null())
        return following;
    const ID<Word> other_first = other.get_first_word(other_line);
    if (other_first.is_null() || other.get_first_blob(other_first).is_null())
        return following;

    if (!last_kept.is_null()) {
        blob(last_kept).next_blob = -1;
        if (!previous.is_null()) {
            recompute_bounding_box(previous);
            remove_alternates_out_of_box(previous);
            word(previous).can_have_following_space = false;
        }
    }

    const auto copy_blob = [&](ID<Blob> ob) {
        BasicBlob b(-1, -1, -1, other.get_local_proba(ob), other.get_global_proba(ob), 0.0, other.get_value(ob),
                    transformed(other.get_coordinates(ob), offset, exchange), other.get_point_size(ob), 100, 10,
                    ENGINE_UNKNOWN, false, kLeftToRight);
        return ID<Blob>(blobs.add(b));
    };

    ID<Word> last_new;
    size_t steps = 0;
    constexpr size_t bound = size_t(1) << 26; // the other result may be a cyclic one
    for (ID<Word> ow = other_first; !ow.is_null(); ow = other.get_next_word(ow)) {
        if (++steps > bound)
            throw common::KitError("cyclic word chain in inserted result");
        const ID<Blob> ob = other.get_first_blob(ow);
        if (ob.is_null())
            continue;
        const ID<Blob> first = copy_blob(ob);
        const ID<Word> nw(words.add(BasicWord(-1, ID<BasicBlob>(first), -1, 1.0, 1.0,
                                              transformed(other.get_coordinates(ow), offset, exchange),
                                              other.is_in_dictionary(ow), true)));
        if (!last_new.is_null())
            word(last_new).next_word = nw.id;
        else if (previous.is_null())
            line(l).first_word = nw.id;
        else
            word(previous).next_word = nw.id;
        last_new = nw;
        ID<Blob> last_blob = first;
        for (ID<Blob> next = other.get_next_blob(ob); !next.is_null(); next = other.get_next_blob(next)) {
            if (++steps > bound)
                throw common::KitError("cyclic blob chain in inserted result");
            const ID<Blob> copied = copy_blob(next);
            blob(last_blob).next_blob = copied.id;
            last_blob = copied;
        }
    }

    if (first_kept.is_null()) {
        word(last_new).next_word = following.id;
    } else {
        const ID<Word> rest(words.add(BasicWord(ID<BasicWord>(following), ID<BasicBlob>(first_kept), -1, 1.0, 1.0,
                                                blob(first_kept).coordinates, false, true)));
        word(last_new).next_word = rest.id;
        word(last_new).can_have_following_space = false;
    }
    return last_new;
}

// ---- boxes -------------------------------------------------------------------------------------

void BasicOCRResult::recompute_bounding_box(ID<Word> w)
{
    ID<Blob> b = get_first_blob(w);
    if (b.is_null())
        return; // a word without blobs keeps its box
    Box box = blob(b).coordinates;
    size_t steps = 0;
    for (b = get_next_blob(b); !b.is_null(); b = get_next_blob(b)) {
        if (++steps > blobs.size())
            throw common::KitError("cyclic blob chain in result");
        box = union_of(box, blob(b).coordinates);
    }
    word(w).coordinates = box;
}

void BasicOCRResult::recompute_bounding_box(ID<Line> l)
{
    const std::vector<ID<Word>> chain = word_chain(l);
    if (chain.empty())
        return; // a line without words keeps its box
    Box box = word(chain.front()).coordinates;
    for (size_t i = 1; i < chain.size(); ++i)
        box = union_of(box, word(chain[i]).coordinates);
    line(l).coordinates = box;
}

void BasicOCRResult::remove_alternates_out_of_box(ID<Word> w)
{
    const Box box = word(w).coordinates;
    const ID<Blob> first = get_first_blob(w);
    if (first.is_null())
        return;
    std::vector<ID<Blob>> stack{first};
    std::unordered_set<ID<Blob>> visited;
    while (!stack.empty()) {
        const ID<Blob> b = stack.back();
        stack.pop_back();
        if (!visited.insert(b).second)
            continue;
        const ID<Blob> next = get_next_blob(b);
        if (!next.is_null()) {
            if (inside(blob(next).coordinates, box))
                stack.push_back(next);
            else
                blob(b).next_blob = -1;
        }
        for (size_t steps = 0; !get_next_alternate(b).is_null(); ++steps) {
            if (steps > blobs.size())
                throw common::KitError("cyclic alternate chain in result");
            const ID<Blob> alternate = get_next_alternate(b);
            if (inside(blob(alternate).coordinates, box)) {
                stack.push_back(alternate);
                break;
            }
            blob(b).first_alternate = blob(alternate).first_alternate;
        }
    }
}

// ---- merging words ------------------------------------------------------------------------------

ID<Word> BasicOCRResult::merge_words(ID<Word> first, ID<Word> second)
{
    word(first).next_word = word(second).next_word;
    word(first).coordinates = union_of(word(first).coordinates, word(second).coordinates);
    // Every path of the first word continues into the second; the ends are found before any link
    // changes, so the walk never enters the second word's graph.
    BlobSet reachable;
    get_blobs_reachable_from_starting_point(get_first_blob(first), reachable);
    const ID<BasicBlob> continuation = word(second).first_blob;
    for (ID<Blob> b : reachable)
        if (blob(b).next_blob.is_null())
            blob(b).next_blob = continuation;
    return first;
}

void BasicOCRResult::merge_words_without_space()
{
    for_each_line(false, [&](ID<Line> l) {
        const ID<Word> first = get_first_word(l);
        if (!first.is_null())
            merge_next_words_without_space(first);
    });
}

void BasicOCRResult::merge_next_words_without_space(ID<Word> w)
{
    // From the end of the chain backwards, as the recursive definition completes its merges.
    std::vector<ID<Word>> chain;
    for (ID<Word> x = w; !x.is_null(); x = get_next_word(x)) {
        if (chain.size() >= words.size())
            throw common::KitError("cyclic word chain in result");
        chain.push_back(x);
    }
    for (size_t i = chain.size(); i-- > 1;) {
        const ID<Word> current = chain[i - 1];
        const ID<Word> next = get_next_word(current);
        if (next.is_null())
            continue;
        if (!(word(current).can_have_following_space && OCRResult::word_is_followed_by_space(current)))
            merge_words(current, next);
    }
}

void BasicOCRResult::merge_words_if_needed()
{
    for_each_line(false, [&](ID<Line> l) {
        BlobOwners owners;
        WordOverlaps overlaps;
        for (ID<Word> w : word_chain(l))
            get_list_words_per_blobs(get_first_blob(w), w, owners, overlaps);
        if (overlaps.empty())
            return;
        const auto [earlier, later] = *overlaps.begin();
        for (size_t steps = 0; steps <= words.size(); ++steps) {
            const ID<Word> next = get_next_word(earlier);
            if (next.is_null())
                break;
            merge_words(earlier, next);
            if (next == later)
                break;
        }
    });
}

// ---- merging lines --------------------------------------------------------------------------------

bool BasicOCRResult::has_only_one_char_per_line(ID<TextZone> z) const
{
    size_t steps = 0;
    for (ID<Line> l = get_first_line(z); !l.is_null(); l = get_next_line(l)) {
        if (++steps > lines.size())
            throw common::KitError("cyclic line chain in result");
        const ID<Word> w = get_first_word(l);
        if (w.is_null() || !get_next_word(w).is_null())
            return false;
        const ID<Blob> b = get_first_blob(w);
        if (b.is_null() || !get_next_blob(b).is_null())
            return false;
    }
    return true;
}

bool BasicOCRResult::merge_all_lines(ID<TextZone> z)
{
    const TextDirectionValue direction = get_text_direction(z);
    return direction == 2 || direction == 0 ? merge_all_lines_forward(z) : merge_all_lines_backwards(z);
}

bool BasicOCRResult::merge_all_lines_forward(ID<TextZone> z)
{
    const std::vector<ID<Line>> zone_lines = line_chain(z);
    if (zone_lines.size() < 2)
        return false;
    const ID<Line> first = zone_lines.front();
    Box box = line(first).coordinates;
    ID<Word> last; // last word gathered so far
    for (ID<Line> l : zone_lines) {
        const std::vector<ID<Word>> chain = word_chain(l);
        if (l != first)
            box = union_of(box, line(l).coordinates);
        if (chain.empty())
            continue; // a line without words adds nothing
        if (last.is_null())
            line(first).first_word = chain.front().id;
        else
            word(last).next_word = chain.front().id;
        last = chain.back();
    }
    line(first).coordinates = box;
    line(first).next_line = -1;
    return true;
}

bool BasicOCRResult::merge_all_lines_backwards(ID<TextZone> z)
{
    const std::vector<ID<Line>> zone_lines = line_chain(z);
    if (zone_lines.size() < 2)
        return false;
    const ID<Line> first = zone_lines.front();
    Box box = line(first).coordinates;
    ID<Word> gathered_first = get_first_word(first);
    for (size_t i = 1; i < zone_lines.size(); ++i) {
        const ID<Line> l = zone_lines[i];
        box = union_of(box, line(l).coordinates);
        const std::vector<ID<Word>> chain = word_chain(l);
        if (chain.empty())
            continue;
        word(chain.back()).next_word = gathered_first.id;
        gathered_first = chain.front();
    }
    line(first).first_word = gathered_first.id;
    line(first).coordinates = box;
    line(first).next_line = -1;
    return true;
}

void BasicOCRResult::merge_lines_if_only_one_char_per_line()
{
    for (ID<Page> page = get_first_page(); !page.is_null(); page = get_next_page(page))
        for (ID<TextZone> z = get_first_text_zone(page); !z.is_null(); z = get_next_text_zone(z)) {
            if (!has_only_one_char_per_line(z))
                continue;
            const TextDirectionValue direction = get_text_direction(z);
            const bool merged =
                direction == 2 || direction == 0 ? merge_all_lines_forward(z) : merge_all_lines_backwards(z);
            if (merged && direction == 2)
                set_text_direction(z, 1);
            else if (merged && direction == 1)
                set_text_direction(z, 2);
        }
}

void BasicOCRResult::merge_dropcap_lines_to_following_line(ID<TextZone> z)
{
    const auto last_word_of = [&](ID<Line> l) {
        const std::vector<ID<Word>> chain = word_chain(l);
        return chain.empty() ? ID<Word>() : chain.back();
    };
    // Links the words gathered so far (ending at last) to a line's words; returns the new end.
    const auto append = [&](ID<Line> drop, ID<Word> last, ID<Line> l) {
        const std::vector<ID<Word>> chain = word_chain(l);
        if (chain.empty())
            return last;
        if (last.is_null())
            line(drop).first_word = chain.front().id;
        else
            word(last).next_word = chain.front().id;
        return chain.back();
    };
    size_t steps = 0;
    for (ID<Line> l = get_first_line(z); !l.is_null();) {
        if (++steps > lines.size())
            throw common::KitError("cyclic line chain in result");
        if (!is_dropcap(l)) {
            l = get_next_line(l);
            continue;
        }
        ID<Word> last = last_word_of(l);
        ID<Line> next = get_next_line(l);
        while (!next.is_null() && is_dropcap(next)) {
            if (++steps > lines.size())
                throw common::KitError("cyclic line chain in result");
            last = append(l, last, next);
            next = get_next_line(next);
        }
        if (next.is_null()) {
            line(l).next_line = -1;
            break;
        }
        append(l, last, next);
        line(l).next_line = line(next).next_line;
        line(l).next_line_in_page = line(next).next_line_in_page;
        line(l).next_line_in_row = line(next).next_line_in_row;
        l = get_next_line(l);
    }
}

} // namespace ocr
