#include "base/Utf8.h"
#include "base/basic_exception.h"

#include <iostream>
#include <sstream>

namespace common {

namespace {

constexpr bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

const std::wstring ROTATED_KEYWORD = L"rotated(";

} // namespace

int encode_utf8(wchar_t c, char* buffer)
{
    const unsigned v = static_cast<unsigned>(c) & 0xFFFF;
    int n;
    if (v <= 0x7F) {
        buffer[0] = static_cast<char>(v);
        n = 1;
    } else if (v <= 0x7FF) {
        buffer[0] = static_cast<char>(0xC0 | (v >> 6));
        buffer[1] = static_cast<char>(0x80 | (v & 0x3F));
        n = 2;
    } else {
        buffer[0] = static_cast<char>(0xE0 | ((v >> 12) & 0x0F));
        buffer[1] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        buffer[2] = static_cast<char>(0x80 | (v & 0x3F));
        n = 3;
    }
    buffer[n] = 0;
    return n;
}

void encode_utf8(const std::wstring& text, std::string& out)
{
    char scratch[4];
    for (wchar_t c : text) {
        int n = encode_utf8(c, scratch);
        out.append(scratch, n);
    }
    if (!check_is_utf_8(out.c_str())) {
        // Only possible when `out` already held invalid bytes: report and keep the text.
        std::wcout << L"error in encode_utf8 with text: " << text << std::endl;
        for (wchar_t c : text)
            std::cout << (static_cast<unsigned>(c) & 0xFFFF) << std::endl;
        std::cout << "----------" << std::endl;
        for (unsigned char b : out)
            std::cout << static_cast<unsigned>(b) << std::endl;
    }
}

std::string encode_utf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    encode_utf8(text, out);
    return out;
}

std::string encode_utf8(const wchar_t& c)
{
    char scratch[4];
    int n = encode_utf8(c, scratch);
    return std::string(scratch, n);
}

std::string encode_utf8(const std::string& text) { return text; }

std::string encode_utf8(const unsigned short* zero_terminated)
{
    std::string out;
    char scratch[4];
    for (const unsigned short* p = zero_terminated; p && *p; ++p)
        out.append(scratch, size_t(encode_utf8(wchar_t(*p), scratch)));
    return out;
}

void append_utf8(char32_t code, std::string& out)
{
    constexpr char32_t REPLACEMENT = 0xFFFD, LAST = 0x10FFFF;
    if (code > LAST || (code >= 0xD800 && code < 0xE000))
        code = REPLACEMENT;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string encode_utf8(const std::u16string& text)
{
    const auto high = [](char32_t c) { return c >= 0xD800 && c < 0xDC00; };
    const auto low = [](char32_t c) { return c >= 0xDC00 && c < 0xE000; };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (high(c) && i + 1 < text.size() && low(text[i + 1]))
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00);
        append_utf8(c, out);
    }
    return out;
}

int decode_utf8(const char* bytes, wchar_t& out, int available)
{
    if (available < 1)
        return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned lead = b[0];
    if (lead <= 0x7F) {
        out = static_cast<wchar_t>(lead);
        return 1;
    }
    if (lead >= 0xC0 && lead <= 0xDF) {
        if (available < 2 || !is_cont(b[1]))
            return 0;
        unsigned v = ((lead & 0x1F) << 6) | (b[1] & 0x3F);
        if (v < 0x80)
            return 0;
        out = static_cast<wchar_t>(v);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (available < 3 || !is_cont(b[1]) || !is_cont(b[2]))
            return 0;
        unsigned v = ((lead & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
        if (v < 0x800)
            return 0;
        out = static_cast<wchar_t>(v);
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF7) {
        out = 0xFFFD;
        return 4;
    }
    return 0;
}

int utf8_character(const char* bytes, size_t available, uint32_t& code)
{
    if (available < 1)
        return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned lead = b[0];
    size_t n;
    uint32_t least;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        n = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (n > available)
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if (!is_cont(b[k]))
            return 0;
        code = (code << 6) | (b[k] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return int(n);
}

void decode_utf8(const std::string& text, std::wstring& out)
{
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0 && lead <= 0xF7) {
            // Planes above the BMP are not represented; the three following bytes are not read.
            out.push_back(0xFFFD);
            if (n - i < 4)
                return;
            i += 4;
            continue;
        }
        wchar_t c;
        // Never more than what is left: a truncated sequence at the end is malformed.
        int len = decode_utf8(text.data() + i, c, static_cast<int>(std::min<size_t>(n - i, 4)));
        if (len == 0)
            throw common::DocumentError("The string you want to decode does not fit with utf8 norm");
        out.push_back(c);
        i += len;
    }
}

std::wstring decode_utf8(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    decode_utf8(text, out);
    return out;
}

bool check_is_utf_8(const char* s)
{
    int expected = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        const unsigned char b = *p;
        if (expected > 0) {
            if (!is_cont(b))
                return false;
            --expected;
        } else if (b <= 0x7F) {
        } else if (b >= 0xC0 && b <= 0xDF) {
            expected = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            expected = 2;
        } else if (b >= 0xF0 && b <= 0xF7) {
            expected = 3;
        } else {
            return false;
        }
    }
    return expected == 0;
}

namespace {

// A sequence starting at `s`, with the bytes available limited to those up to and including
// `limit` (the byte after the pointer at most). Returns true and sets c when well formed.
bool sequence_at(const unsigned char* s, int available, wchar_t& c)
{
    const unsigned lead = s[0];
    if (lead >= 0xF0 && lead <= 0xF7) {
        c = 0xFFFD;
        return true;
    }
    return decode_utf8(reinterpret_cast<const char*>(s), c, available) > 0;
}

} // namespace

wchar_t get_wide_char(const char* ptr)
{
    const auto* p = reinterpret_cast<const unsigned char*>(ptr);
    wchar_t c;
    // 1. A sequence starting at the pointer (its own continuation bytes decide its length).
    if (sequence_at(p, 3, c))
        return c;
    // 2. One byte back: the pointer's byte (and the next) must be its continuations.
    {
        const unsigned lead = p[-1];
        if (lead <= 0x7F)
            return static_cast<wchar_t>(lead);
        if ((lead >= 0xC0 && lead <= 0xEF) && sequence_at(p - 1, 3, c))
            return c;
        if (lead >= 0xF0 && lead <= 0xF7)
            return 0xFFFD;
    }
    // 3. Two bytes back.
    {
        const unsigned lead = p[-2];
        if (lead <= 0x7F) {
            return static_cast<wchar_t>(lead);
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            if (sequence_at(p - 2, 2, c))
                return c;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            if (sequence_at(p - 2, 3, c))
                return c;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            return 0xFFFD;
        }
    }
    // 4. Three bytes back: lenient, no overlong check.
    const unsigned lead = p[-3];
    if (lead <= 0x7F)
        return static_cast<wchar_t>(lead);
    if (lead >= 0xC0 && lead <= 0xDF) {
        if (is_cont(p[-2]))
            return static_cast<wchar_t>(((lead & 0x1F) << 6) | (p[-2] & 0x3F));
        return static_cast<wchar_t>((lead & 0x1F) << 6);
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        unsigned v = (lead & 0x0F) << 12;
        if (is_cont(p[-2])) {
            v |= (p[-2] & 0x3F) << 6;
            if (is_cont(p[-1]))
                v |= p[-1] & 0x3F;
        }
        return static_cast<wchar_t>(v);
    }
    if (lead >= 0xF0 && lead <= 0xF7)
        return 0xFFFD;
    return 0;
}

wchar_t get_wide_char(std::string::const_iterator begin, std::string::const_iterator end)
{
    if (begin == end)
        throw common::KitError("trying to converting a string from utf-8 to raw unicode - but string is empty");
    const auto n = end - begin;
    const unsigned char lead = static_cast<unsigned char>(*begin);
    if (lead >= 0xF0 && lead <= 0xF7)
        return 0xFFFD;
    wchar_t c;
    if (decode_utf8(&*begin, c, static_cast<int>(std::min<std::ptrdiff_t>(n, 3))) == 0)
        throw common::KitError(
            "trying to converting a string from utf-8 to raw unicode - but string is not proper utf-8");
    return c;
}

void to_wstring(const unsigned short* s, std::wstring& out)
{
    size_t n = 0;
    while (s[n])
        ++n;
    out.clear();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(static_cast<wchar_t>(s[i]));
}

std::vector<ExtendedUnicode> to_extended_string(const std::wstring& text)
{
    std::vector<ExtendedUnicode> out;
    const size_t k = ROTATED_KEYWORD.size();
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, k, ROTATED_KEYWORD) == 0 && i + k < text.size()) {
            const wchar_t c = text[i + k];
            if (i + k + 1 >= text.size() || text[i + k + 1] != L')')
                throw common::DocumentError(
                    "error : unmatched parenthesis while reading string : " + encode_utf8(text));
            out.emplace_back(c, true);
            i += k + 2;
        } else {
            out.emplace_back(text[i], false);
            ++i;
        }
    }
    return out;
}

std::wstring ExtendedUnicode::wstring() const
{
    if (!rotated)
        return std::wstring(1, code);
    return ROTATED_KEYWORD + code + L")";
}

std::ostream& operator<<(std::ostream& os, const ExtendedUnicode& c)
{
    if (c.rotated)
        os << "rotated(";
    os << encode_utf8(c.code);
    if (c.rotated)
        os << ")";
    return os;
}

std::string ExtendedUnicode::string() const
{
    std::ostringstream s;
    s << *this;
    return s.str();
}

} // namespace common
