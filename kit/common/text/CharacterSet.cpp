#include "text/CharacterSet.h"
#include "base/basic_exception.h"

#include "text/TextFileSource.h"

#include <boost/filesystem/operations.hpp>

namespace common {

namespace {

const std::wstring ROTATED = L"rotated(";

} // namespace

void CharacterSet::set_bit(wchar_t c, bool rotated)
{
    // Only U+0000..U+FFFF have room; anything else is ignored rather than stored elsewhere.
    if (c < 0 || c > 0xFFFF)
        return;
    const size_t k = 2 * static_cast<size_t>(c) + (rotated ? 1 : 0);
    bits_[k / 64] |= uint64_t(1) << (k % 64);
}

bool CharacterSet::contains(const ExtendedUnicode& c) const
{
    if (c.code < 0 || c.code > 0xFFFF)
        return false;
    const size_t k = 2 * static_cast<size_t>(c.code) + (c.rotated ? 1 : 0);
    return (bits_[k / 64] >> (k % 64)) & 1;
}

void CharacterSet::push(const ExtendedUnicode& c) { set_bit(c.code, c.rotated); }

void CharacterSet::push(const std::wstring& text, bool rotated)
{
    bool lineStart = true;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const wchar_t c = text[i];
        if (lineStart && c == L'/' && i + 1 < n && text[i + 1] == L'/') {
            const size_t eol = text.find(L'\n', i);
            if (eol == std::wstring::npos)
                return;
            i = eol - 1; // the line feed itself is handled normally
            continue;
        }
        if (c == L' ' || c == L'\t') {
            lineStart = false;
            continue;
        }
        if (c == L'\n' || c == L'\r') {
            lineStart = true;
            continue;
        }
        if (c == L'r' && text.compare(i, ROTATED.size(), ROTATED) == 0) {
            const size_t at = i + ROTATED.size();
            if (at >= n || at + 1 >= n || text[at + 1] != L')')
                throw common::KitError(
                    "error in CharacterSet, wrong missing closing parenthesis after rotated keyword");
            const wchar_t r = text[at];
            set_bit(r, true);
            set_bit(r, false);
            if (rotated)
                set_bit(r, true);
            lineStart = false;
            i = at + 1;
            continue;
        }
        set_bit(c, false);
        if (rotated)
            set_bit(c, true);
        lineStart = false;
    }
}

void CharacterSet::set(const std::wstring& text, bool rotated)
{
    reset(text.empty());
    push(text, rotated);
    set_bit(L' ', false);
}

CharacterSet CharacterSet::operator&(const CharacterSet& o) const
{
    CharacterSet r(full_ && o.full_);
    for (size_t w = 0; w < WORDS; ++w)
        r.bits_[w] = bits_[w] & o.bits_[w];
    return r;
}

CharacterSet CharacterSet::operator|(const CharacterSet& o) const
{
    CharacterSet r(full_ || o.full_);
    for (size_t w = 0; w < WORDS; ++w)
        r.bits_[w] = bits_[w] | o.bits_[w];
    return r;
}

std::wstring CharacterSet::to_wstring(bool merge, bool singleLine) const
{
    std::wstring out;
    if (full_)
        return out;
    bool sinceLineFeed = false;
    for (wchar_t c = 0; c <= 0xFFFF; ++c) {
        if (!singleLine && c % 8 == 0 && sinceLineFeed) {
            out.push_back(L'\n');
            sinceLineFeed = false;
        }
        const bool upright = contains({ c, false }), turned = contains({ c, true });
        if (upright) {
            out.push_back(c);
            sinceLineFeed = true;
        }
        if (turned) {
            if (!merge) {
                out += ROTATED + c + L")";
                sinceLineFeed = true;
            } else if (!upright) {
                out.push_back(c);
                sinceLineFeed = true;
            }
        }
    }
    return out;
}

void CharacterSet::export_to_unicode_vector(std::vector<ExtendedUnicode>& out) const
{
    out.clear();
    if (full_)
        return;
    for (size_t w = 0; w < WORDS; ++w) {
        uint64_t word = bits_[w];
        while (word) {
            const int b = __builtin_ctzll(word);
            const size_t k = w * 64 + b;
            out.emplace_back(static_cast<wchar_t>(k / 2), (k & 1) != 0);
            word &= word - 1;
        }
    }
}

void CharacterSet::push_file(const boost::filesystem::path& file, bool rotated)
{
    for_each_text_line(file, [&](std::string& line, int) { push(decode_utf8(line), rotated); });
}

CharacterSet::CharacterSet(const boost::filesystem::path& file, bool rotated) { push_file(file, rotated); }

void CharacterSet::learn(const boost::filesystem::path& folder)
{
    reset(false);
    for (boost::filesystem::directory_iterator it(folder), end; it != end; ++it) {
        const auto ext = it->path().extension().string();
        if (boost::filesystem::is_regular_file(it->status()) && (ext == ".txt" || ext == ".csv"))
            push_file(it->path(), true);
    }
}

} // namespace common
