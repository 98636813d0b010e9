// The kit's character model: wide text holds one code point per wchar_t, covering the Basic
// Multilingual Plane; UTF-8 is the form of every file and narrow-string interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace common {

// A character plus a flag for its glyph turned by 90 degrees (Latin set sideways in vertical CJK lines).
struct ExtendedUnicode {
    wchar_t code = 0;
    bool rotated = false;

    ExtendedUnicode() = default;
    ExtendedUnicode(wchar_t c, bool r = false) : code(c), rotated(r) {}

    std::wstring wstring() const;
    std::string string() const;

    bool operator==(const ExtendedUnicode& o) const { return code == o.code && rotated == o.rotated; }
    bool operator!=(const ExtendedUnicode& o) const { return !(*this == o); }
    bool operator<(const ExtendedUnicode& o) const
    {
        return code != o.code ? code < o.code : (rotated < o.rotated);
    }
};

std::ostream& operator<<(std::ostream& os, const ExtendedUnicode& c);

// Writes the 1 to 3 bytes of the low 16 bits of c, then a 0 byte; returns the bytes before the 0.
int encode_utf8(wchar_t c, char* buffer);
void encode_utf8(const std::wstring& text, std::string& out);
std::string encode_utf8(const std::wstring& text);
std::string encode_utf8(const wchar_t& c);
std::string encode_utf8(const std::string& text);
// A zero-terminated string of 16-bit codes (the engine's text form); a null pointer is empty text.
std::string encode_utf8(const unsigned short* zero_terminated);
// One code point of any plane appended as well-formed UTF-8: a surrogate or a value past
// U+10FFFF is written as U+FFFD.
void append_utf8(char32_t code, std::string& out);
// UTF-16 text as well-formed UTF-8 (debug files, logs, XML): a surrogate pair is its one
// character of four bytes, an unpaired surrogate U+FFFD.
std::string encode_utf8(const std::u16string& text);

// One character from at most `available` bytes: its length (1..4), or 0 when malformed,
// truncated or overlong. A 4-byte lead yields U+FFFD and claims 4 bytes without reading them.
int decode_utf8(const char* bytes, wchar_t& out, int available);
// The well-formed UTF-8 character at `bytes` within `available` bytes, of any plane: its length
// (1..4) with its code point in `code`, or 0 when malformed, truncated, overlong, a surrogate or
// past U+10FFFF.
int utf8_character(const char* bytes, size_t available, uint32_t& code);
void decode_utf8(const std::string& text, std::wstring& out);
std::wstring decode_utf8(const std::string& text);

bool check_is_utf_8(const char* zero_terminated);

// The character whose encoding covers the byte at p; reads up to three bytes before p.
wchar_t get_wide_char(const char* p);
wchar_t get_wide_char(std::string::const_iterator begin, std::string::const_iterator end);

void to_wstring(const unsigned short* zero_terminated, std::wstring& out);

std::vector<ExtendedUnicode> to_extended_string(const std::wstring& text);

} // namespace common
