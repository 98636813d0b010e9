// Character normalization and the ordering of alternates of the in-memory result.
#include "base/basic_exception.h"
#include "result/basic_ocr_result.h"
#include "text/Arabic.h"
#include "text/Vietnamese.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ocr {

using common::ID;

namespace {

bool is_combining_mark(wchar_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x064B && c <= 0x0652) || c == 0x0E31 ||
           (c >= 0x0E33 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E);
}

std::wstring without_leading_marks(const std::wstring& text)
{
    size_t n = 0;
    while (n < text.size() && is_combining_mark(text[n]))
        ++n;
    return text.substr(n);
}

// Truncated toward zero to 32 bits; values beyond the range saturate instead of being undefined.
double whole(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return static_cast<double>(static_cast<int32_t>(std::clamp(std::trunc(v), lo, hi)));
}

} // namespace

void BasicOCRResult::normalize_presentation_to_regular_all_blobs()
{
    for (auto& [record, in_use] : blobs.data)
        if (in_use)
            record.value = common::normalize_to_regular_arabic_chars(record.value, false);
}

void BasicOCRResult::combine_diacritical_marks(common::Language language, const common::CharacterSet& charset)
{
    for_each_line(true, [&](ID<Line> l) { combine_diacritical_marks(language, l, charset); });
}

void BasicOCRResult::combine_diacritical_marks(common::Language language, const ID<Line>& l,
                                               const common::CharacterSet& charset)
{
    if (l.is_null())
        return;
    const auto compose = [&](const std::wstring& text) {
        return common::add_composed_characters(text, language, true, charset);
    };
    for (ID<Word> w : word_chain(l)) {
        ID<Blob> base = get_first_blob(w);
        ID<Blob> current = base;
        for (size_t steps = 0; !current.is_null(); current = get_next_blob(current)) {
            if (++steps > 2 * blobs.size() + 1)
                throw common::KitError("cyclic blob chain in result");
            const std::wstring text = blob(current).value;
            if (text.empty())
                continue;
            if (!is_combining_mark(text.front())) {
                blob(current).value = compose(text);
                base = current;
            } else if (current == base) {
                blob(current).value = compose(without_leading_marks(text));
            } else {
                BasicBlob& b = blob(base);
                BasicBlob& c = blob(current);
                const std::wstring joined = b.value + (b.value.empty() ? without_leading_marks(text) : text);
                b.value = compose(joined);
                const Box& cb = c.coordinates;
                b.coordinates = Box(std::max(whole(b.coordinates.right()), whole(cb.right())),
                                    std::max(whole(b.coordinates.bottom()), whole(cb.bottom())),
                                    std::min(whole(b.coordinates.left()), whole(cb.left())),
                                    std::min(whole(b.coordinates.top()), whole(cb.top())));
                b.next_blob = c.next_blob;
                c.value.clear();
                current = base;
            }
        }
    }
}

// ---- ordering of alternates ------------------------------------------------------------------

template <class T>
bool BasicOCRResult::comes_before(ID<T> a, ID<T> b) const
{
    // A NaN makes every comparison false: the second chain's element goes first.
    const double ga = get_global_proba(a), gb = get_global_proba(b);
    return ga > gb || (ga == gb && get_local_proba(a) >= get_local_proba(b));
}

template <class T>
void BasicOCRResult::merge(ID<T>& out, ID<T> a, ID<T> b)
{
    int32_t* slot = &out.id;
    for (;;) {
        if (a.is_null()) {
            *slot = b.id;
            return;
        }
        if (b.is_null()) {
            *slot = a.id;
            return;
        }
        if (comes_before(a, b)) {
            *slot = a.id;
            slot = &alternate_link(a);
            a = ID<T>(*slot);
        } else {
            *slot = b.id;
            slot = &alternate_link(b);
            b = ID<T>(*slot);
        }
    }
}

template <class T>
void BasicOCRResult::merge_sort_alternates(ID<T>& head)
{
    size_t n = 0;
    for (ID<T> e = head; !e.is_null(); e = get_next_alternate(e))
        if (++n > pool_size(head))
            throw common::KitError("cyclic alternate chain in result");
    if (n < 2)
        return;
    ID<T> last_of_first = head;
    for (size_t i = 1; i < n / 2; ++i)
        last_of_first = get_next_alternate(last_of_first);
    ID<T> second(alternate_link(last_of_first));
    alternate_link(last_of_first) = -1;
    ID<T> first = head;
    merge_sort_alternates(first);
    merge_sort_alternates(second);
    merge(head, first, second);
}

template void BasicOCRResult::merge<Word>(ID<Word>&, ID<Word>, ID<Word>);
template void BasicOCRResult::merge<Blob>(ID<Blob>&, ID<Blob>, ID<Blob>);
template void BasicOCRResult::merge_sort_alternates<Word>(ID<Word>&);
template void BasicOCRResult::merge_sort_alternates<Blob>(ID<Blob>&);

void BasicOCRResult::sort_alternates()
{
    for_each_line(false, [&](ID<Line> l) { sort_alternates_recursively(l); });
}

void BasicOCRResult::sort_alternates_recursively(ID<Line> l)
{
    ID<Word> head = get_first_word(l);
    if (head.is_null())
        return; // a line without words has nothing to order
    merge_sort_alternates(head);
    line(l).first_word = head.id;
    std::unordered_map<ID<Word>, ID<Word>> sorted_heads;
    visit_sorted_graph(head, sorted_heads);
}

void BasicOCRResult::sort_alternates_recursively(ID<Word> w)
{
    ID<Blob> head = get_first_blob(w);
    if (head.is_null())
        return;
    merge_sort_alternates(head);
    word(w).first_blob = head.id;
    std::unordered_map<ID<Blob>, ID<Blob>> sorted_heads;
    visit_sorted_graph(head, sorted_heads);
}

void BasicOCRResult::sort_alternates_recursively(ID<Word> w, std::unordered_map<ID<Word>, ID<Word>>& sorted_heads)
{
    visit_sorted_graph(w, sorted_heads);
}

void BasicOCRResult::sort_alternates_recursively(ID<Blob> b, std::unordered_map<ID<Blob>, ID<Blob>>& sorted_heads)
{
    visit_sorted_graph(b, sorted_heads);
}

// The graph visit with an explicit stack in the order of the recursive definition: a node's
// blob graph (words only), then its next chain (sorted once, every predecessor relinked to the
// sorted head) and everything after it, then its alternate.
template <class T>
void BasicOCRResult::visit_sorted_graph(ID<T> start, std::unordered_map<ID<T>, ID<T>>& sorted_heads)
{
    std::vector<ID<T>> stack{start};
    while (!stack.empty()) {
        const ID<T> node = stack.back();
        stack.pop_back();
        if constexpr (std::is_same_v<T, Word>)
            sort_alternates_recursively(node);
        const ID<T> next(next_link(node));
        const ID<T> alternate = get_next_alternate(node);
        ID<T> sorted_next;
        if (!next.is_null()) {
            auto known = sorted_heads.find(next);
            if (known != sorted_heads.end()) {
                next_link(node) = known->second.id;
            } else {
                sorted_next = next;
                merge_sort_alternates(sorted_next);
                next_link(node) = sorted_next.id;
                sorted_heads.emplace(next, sorted_next);
            }
        }
        if (!alternate.is_null())
            stack.push_back(alternate);
        if (!sorted_next.is_null())
            stack.push_back(sorted_next);
    }
}

template void BasicOCRResult::visit_sorted_graph<Word>(ID<Word>, std::unordered_map<ID<Word>, ID<Word>>&);
template void BasicOCRResult::visit_sorted_graph<Blob>(ID<Blob>, std::unordered_map<ID<Blob>, ID<Blob>>&);

} // namespace ocr
