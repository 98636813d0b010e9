// A classic word with several marks the decision could not read (DEC_REJECT), each between letters
// it did read: a bilevel copy's letters touching an underline come off the rule's cut without
// their feet, and every e of "entered" went unread ("\x1Fnt\x1Fr\x1Fd", printed "ntrd"). The
// refused reading's word fills them where it fits the read letters one way only.
#include "rereading.h"
#include "dec_chars.h"

#include <algorithm>

namespace rereading
{

namespace
{

constexpr size_t MOST_FILLED = 2; // as for one mark: a blob holds one letter or two run together

// Every way `reader` from `at` is parts[k], a fill, parts[k + 1], ... (each fill one or two
// letters), the fills of each way into `ways`; stops past two ways.
void fits(const std::vector<std::u16string>& parts, size_t k, const std::u16string& reader, size_t at,
    std::vector<std::u16string>& fills, std::vector<std::vector<std::u16string>>& ways)
{
    if (ways.size() > 1)
        return;
    const std::u16string& part = parts[k];
    if (at + part.size() > reader.size() || reader.compare(at, part.size(), part) != 0)
        return;
    at += part.size();
    if (k + 1 == parts.size()) {
        if (at == reader.size())
            ways.push_back(fills);
        return;
    }
    for (size_t n = 1; n <= MOST_FILLED && at + n <= reader.size(); ++n) {
        const std::u16string fill = reader.substr(at, n);
        if (!std::all_of(fill.begin(), fill.end(), [](char16_t c) { return is_letter(c); }))
            break;
        fills.push_back(fill);
        fits(parts, k + 1, reader, at + n, fills, ways);
        fills.pop_back();
    }
}

} // namespace

std::vector<std::u16string> reader_fills_for_rejects(const std::u16string& classic, const std::u16string& reader,
    const std::function<bool(const std::u16string&)>& known)
{
    const char16_t reject = char16_t(DEC_REJECT);
    if (std::count(classic.begin(), classic.end(), reject) < 2)
        return {};
    // Marks around the word (a sentence's period, a bracket) stand as the classic read them.
    const auto mark = [&](char16_t c) { return c != reject && !is_letter(c); };
    size_t a = 0, b = classic.size();
    while (a < b && mark(classic[a]))
        ++a;
    while (b > a && mark(classic[b - 1]))
        --b;
    const std::u16string lead = classic.substr(0, a), trail = classic.substr(b);
    if (reader.size() < lead.size() + trail.size() || reader.compare(0, lead.size(), lead) != 0
        || reader.compare(reader.size() - trail.size(), trail.size(), trail) != 0)
        return {};
    const std::u16string core = classic.substr(a, b - a);
    const std::u16string read = reader.substr(lead.size(), reader.size() - lead.size() - trail.size());
    std::vector<std::u16string> parts(1);
    for (char16_t c : core) {
        if (c == reject)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    // Read letters between every two unread marks (two side by side could share their letters
    // either way), and letters only inside: a word of letters the lexicon can tell.
    for (size_t k = 1; k + 1 < parts.size(); ++k)
        if (parts[k].empty())
            return {};
    if (!std::all_of(core.begin(), core.end(), [&](char16_t c) { return c == reject || is_letter(c); }))
        return {};
    std::vector<std::u16string> fills;
    std::vector<std::vector<std::u16string>> ways;
    fits(parts, 0, read, 0, fills, ways);
    if (ways.size() != 1)
        return {};
    std::u16string word = parts[0];
    for (size_t k = 0; k < ways[0].size(); ++k)
        word += ways[0][k] + parts[k + 1];
    return known(word) ? ways[0] : std::vector<std::u16string>();
}

} // namespace rereading
