// The small text services every lexicon part shares: the regular-expression wrapper, UTF-8
// conversions limited to the Basic Multilingual Plane, list clean-ups and line reading.
#pragma once

#include <boost/regex.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

// A compiled wide-character regular expression (Perl syntax, whole-text matching) that keeps
// its last failure until Reset.
class CMyRegex
{
public:
    enum ErrorCode {
        NO_ERROR = 0,
        INVALID_EXPRESSION = 1,
        EMPTY_EXPRESSION = 2,
        NO_MATCH = 3,
        TRANSLATION_ERROR = 4,
        MEMORY_ERROR = 5,
        ERROR_CODE_ERROR = 6,
    };

    CMyRegex() = default;
    void Reset();
    bool SetRegex(const std::wstring& pattern);
    bool SetRegex(const char* pattern);
    void set_last_error(int code, const std::string& detail);
    static bool translate(const char* text, std::wstring& out);
    bool Match(const std::wstring& text);
    bool Match(const char* text);
    bool Match(const std::wstring& text, std::vector<std::wstring>& groups);
    bool Match(const char* text, std::vector<std::wstring>& groups);
    std::string GetLastError() const;
    const std::wstring& pattern() const { return pattern_; }

private:
    std::wstring pattern_;
    boost::wregex compiled_;
    int error_ = NO_ERROR;
    std::string detail_;
};

namespace Commom
{

// The lexicon error text: one process-wide text, guarded. Nothing clears it.
void setLastError(const std::string& text);
const char* getLastError();

struct Utility {
    static int ConvertStringToInt(const std::string& text);
    static void EncodeWideCharToUtf8(const wchar_t* in, std::string& out, int count);
    static int removeMultipleLetters_unsignedShort(uint16_t* array, int count);
    static int removeMultipleLetters_unsignedShort_vector(std::vector<uint16_t>& v);
    static int removeMultipleLetters_string_vector(std::vector<std::string>& v);
    static int myGetLine(std::string& line, std::istream& in);
    static int myGetLine(std::string& line, FILE* in);
    static void convertUtf8ListToUnicode(const std::vector<std::string>& texts, std::vector<std::u16string>& out);
};

// Definition-line fields: skipAny moves p past the bytes of set; takeUntil gives the text from p
// up to the first byte of stops (or the line's end) and leaves p there.
inline void skipAny(const std::string& line, size_t& p, const char* set)
{
    p = std::min(line.find_first_not_of(set, p), line.size());
}
inline std::string takeUntil(const std::string& line, size_t& p, const char* stops)
{
    const size_t start = std::min(p, line.size());
    p = std::min(line.find_first_of(stops, start), line.size());
    return line.substr(start, p - start);
}

// Simple case mappings of the code points below U+0600 (identity where none).
extern const std::array<uint32_t, 0x600> uppercase_to_lowercase;
extern const std::array<uint32_t, 0x600> lowercase_to_uppercase;

// A capital (a small letter) of the tables: a letter with a small (capital) form of its own.
inline bool is_capital(uint32_t c) { return c < uppercase_to_lowercase.size() && uppercase_to_lowercase[c] != c; }
inline bool is_small_letter(uint32_t c) { return c < lowercase_to_uppercase.size() && lowercase_to_uppercase[c] != c; }

} // namespace Commom

namespace zelklex_common
{

int encode_utf8(uint32_t ch, uint8_t* out);
int decode_utf8(const uint8_t* bytes, uint32_t& out);
// The bounded form: never reads past `end`; a sequence cut by it decodes to length 0.
int decode_utf8(const uint8_t* bytes, const uint8_t* end, uint32_t& out);
void encode_utf8(const std::wstring& in, std::string& out);
void encode_utf8(const std::u16string& in, std::string& out);
// Appends one element per decoded sequence; a byte that opens no sequence, and a sequence cut
// short by the end of the text, are dropped.
void decode_utf8(const std::string& in, std::wstring& out);
void decode_utf8(const std::string& in, std::u16string& out);
bool check_is_utf_8(const char* bytes);
inline int get_wide_char(const char*) { return 0; }
void to_wstring(const uint16_t* units, std::wstring& out);

} // namespace zelklex_common
