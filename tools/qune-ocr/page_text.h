// What the tool writes of a reading as text. A blob the engine could not read carries the reject
// mark U+001F; a speck with no reading is no text of the page, so the mark is left out, and a
// word made only of such marks leaves with the space before it (a dotted leader's unread dots
// would otherwise leave gaps in its run).
#pragma once

#include <string>
#include <vector>

namespace qune_ocr {

inline constexpr wchar_t kRejectMark = 0x1F;

// The text of a line or word without its reject marks; spaces between the words that stay are
// kept as they were.
inline std::wstring without_rejects(const std::wstring& text)
{
    if (text.find(kRejectMark) == std::wstring::npos)
        return text;
    std::vector<std::wstring> words{std::wstring()};
    for (wchar_t c : text)
        if (c == L' ')
            words.emplace_back();
        else
            words.back() += c;
    std::wstring out;
    bool first = true;
    for (const std::wstring& w : words) {
        std::wstring kept;
        for (wchar_t c : w)
            if (c != kRejectMark)
                kept += c;
        if (kept.empty() && !w.empty())
            continue;
        if (!first)
            out += L' ';
        out += kept;
        first = false;
    }
    return out;
}

} // namespace qune_ocr
