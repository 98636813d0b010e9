#include "lex_text.h"

#include "base/Utf8.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{

constexpr const char* ERROR_TEXTS[] = {
    "No error",
    "Invalid regular expression",
    "Regular expression is empty",
    "Expression does not match with the regular expression",
    "Error while translating an ANSI string to a UNICODE string",
    "Memory allocation error",
    "Error while setting the error code",
};

bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

} // namespace

// ---- CMyRegex ----------------------------------------------------------------------------------

void CMyRegex::Reset()
{
    SetRegex(std::wstring());
    error_ = NO_ERROR;
    detail_.clear();
}

bool CMyRegex::SetRegex(const std::wstring& pattern)
{
    try {
        compiled_.assign(pattern, boost::regex_constants::perl);
        pattern_ = pattern;
        return true;
    } catch (const std::exception& e) {
        error_ = INVALID_EXPRESSION;
        detail_ = e.what();
        pattern_.clear();
        return false;
    }
}

bool CMyRegex::SetRegex(const char* pattern)
{
    std::wstring wide;
    translate(pattern, wide);
    return SetRegex(wide);
}

void CMyRegex::set_last_error(int code, const std::string& detail)
{
    error_ = code;
    detail_ = detail;
}

bool CMyRegex::translate(const char* text, std::wstring& out)
{
    if (text)
        zelklex_common::decode_utf8(std::string(text), out);
    return true;
}

bool CMyRegex::Match(const std::wstring& text)
{
    if (pattern_.empty()) {
        set_last_error(EMPTY_EXPRESSION, "");
        return false;
    }
    try {
        if (boost::regex_match(text, compiled_))
            return true;
        set_last_error(NO_MATCH, "");
    } catch (const std::exception& e) {
        set_last_error(NO_MATCH, e.what());
    }
    return false;
}

bool CMyRegex::Match(const char* text)
{
    std::wstring wide;
    translate(text, wide);
    return Match(wide);
}

bool CMyRegex::Match(const std::wstring& text, std::vector<std::wstring>& groups)
{
    groups.clear();
    if (pattern_.empty()) {
        set_last_error(EMPTY_EXPRESSION, "");
        return false;
    }
    try {
        boost::wsmatch m;
        if (boost::regex_match(text, m, compiled_)) {
            for (size_t i = 0; i < m.size(); ++i)
                groups.push_back(m[int(i)].matched ? m[int(i)].str() : std::wstring());
            return true;
        }
        set_last_error(NO_MATCH, "");
    } catch (const std::exception& e) {
        set_last_error(NO_MATCH, e.what());
    }
    return false;
}

bool CMyRegex::Match(const char* text, std::vector<std::wstring>& groups)
{
    std::wstring wide;
    translate(text, wide);
    return Match(wide, groups);
}

std::string CMyRegex::GetLastError() const
{
    std::string text = error_ >= 0 && error_ < int(std::size(ERROR_TEXTS)) ? ERROR_TEXTS[error_] : "Unknown error";
    if (!detail_.empty())
        text += " (" + detail_ + ")";
    return text;
}

// ---- Commom ------------------------------------------------------------------------------------

namespace Commom
{

namespace
{
std::mutex& lastErrorMutex()
{
    static std::mutex m;
    return m;
}
std::string& lastErrorText()
{
    static std::string text;
    return text;
}
} // namespace

void setLastError(const std::string& text)
{
    std::lock_guard<std::mutex> lock(lastErrorMutex());
    lastErrorText() = text;
}

const char* getLastError()
{
    std::lock_guard<std::mutex> lock(lastErrorMutex());
    return lastErrorText().c_str();
}

int Utility::ConvertStringToInt(const std::string& text)
{
    int value = 0;
    int scale = 1;
    for (size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        // Wrapping arithmetic: a text of more digits than an int holds gives a wrapped value.
        value = int(uint32_t(value) + uint32_t(c - '0') * uint32_t(scale));
        scale = int(uint32_t(scale) * 10u);
    }
    return value;
}

void Utility::EncodeWideCharToUtf8(const wchar_t* in, std::string& out, int count)
{
    out.clear();
    if (!in)
        return;
    if (count == 0)
        while (in[count])
            ++count;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = uint32_t(in[i]);
        if (c > 0xFFFF)
            continue;
        uint8_t bytes[3];
        const int n = zelklex_common::encode_utf8(c, bytes);
        out.append(reinterpret_cast<const char*>(bytes), size_t(n));
    }
}

int Utility::removeMultipleLetters_unsignedShort(uint16_t* array, int count)
{
    if (count < 2)
        return count;
    int kept = 1;
    for (int i = 1; i < count; ++i)
        if (array[i] != array[kept - 1])
            array[kept++] = array[i];
    array[kept] = 0;
    return kept;
}

int Utility::removeMultipleLetters_unsignedShort_vector(std::vector<uint16_t>& v)
{
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return int(v.size());
}

int Utility::removeMultipleLetters_string_vector(std::vector<std::string>& v)
{
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return int(v.size());
}

namespace
{

// Reads a line through `get` (the next byte, or -1 at the end); `endCounts` says whether bytes
// read before the end make a line.
template <class Get> int readLine(std::string& line, Get get, bool endCounts)
{
    line.clear();
    int consumed = 0;
    for (;;) {
        const int c = get();
        if (c < 0)
            return endCounts ? consumed : 0;
        if (c == 0)
            return 0;
        ++consumed;
        if (c == '\r')
            continue;
        if (c == '\n')
            return consumed;
        line.push_back(char(c));
    }
}

} // namespace

int Utility::myGetLine(std::string& line, std::istream& in)
{
    return readLine(
        line,
        [&] {
            const int c = in.get();
            return c == std::char_traits<char>::eof() ? -1 : c;
        },
        false);
}

int Utility::myGetLine(std::string& line, FILE* in)
{
    return readLine(
        line,
        [&] {
            const int c = std::fgetc(in);
            return c == EOF ? -1 : c;
        },
        true);
}

void Utility::convertUtf8ListToUnicode(const std::vector<std::string>& texts, std::vector<std::u16string>& out)
{
    for (const std::string& t : texts) {
        std::u16string units;
        zelklex_common::decode_utf8(t, units);
        units.push_back(0);
        out.push_back(std::move(units));
    }
}

} // namespace Commom

// ---- zelklex_common ----------------------------------------------------------------------------

namespace zelklex_common
{

int encode_utf8(uint32_t ch, uint8_t* out)
{
    // The kit's encoder ends its bytes with a zero; callers here hand three bytes.
    char bytes[4];
    const int n = common::encode_utf8(wchar_t(ch & 0xFFFF), bytes);
    std::memcpy(out, bytes, size_t(n));
    return n;
}

int decode_utf8(const uint8_t* b, uint32_t& out)
{
    if (b[0] < 0x80) {
        out = b[0];
        return 1;
    }
    if ((b[0] & 0xE0) == 0xC0) {
        out = (uint32_t(b[0] & 0x1F) << 6) | (b[1] & 0x3F);
        return 2;
    }
    if ((b[0] & 0xF0) == 0xE0) {
        out = (uint32_t(b[0] & 0x0F) << 12) | (uint32_t(b[1] & 0x3F) << 6) | (b[2] & 0x3F);
        return 3;
    }
    return 0;
}

int decode_utf8(const uint8_t* b, const uint8_t* end, uint32_t& out)
{
    if (b >= end)
        return 0;
    const int need = b[0] < 0x80 ? 1 : (b[0] & 0xE0) == 0xC0 ? 2 : (b[0] & 0xF0) == 0xE0 ? 3 : 0;
    if (need == 0 || end - b < need)
        return 0;
    return decode_utf8(b, out);
}

void encode_utf8(const std::wstring& in, std::string& out)
{
    for (wchar_t c : in) {
        uint8_t bytes[3];
        out.append(reinterpret_cast<const char*>(bytes), size_t(encode_utf8(uint32_t(c), bytes)));
    }
}

void encode_utf8(const std::u16string& in, std::string& out)
{
    for (char16_t c : in) {
        uint8_t bytes[3];
        out.append(reinterpret_cast<const char*>(bytes), size_t(encode_utf8(uint32_t(c), bytes)));
    }
}

template <class Text> static void decodeInto(const std::string& in, Text& out)
{
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    const auto* end = p + in.size();
    while (p < end) {
        uint32_t c = 0;
        const int n = decode_utf8(p, end, c);
        if (n == 0) {
            ++p; // no sequence starts here, or it is cut short: skip the byte
            continue;
        }
        out.push_back(typename Text::value_type(c));
        p += n;
    }
}

void decode_utf8(const std::string& in, std::wstring& out) { decodeInto(in, out); }
void decode_utf8(const std::string& in, std::u16string& out) { decodeInto(in, out); }

bool check_is_utf_8(const char* text)
{
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        int more;
        if (*p < 0x80)
            more = 0;
        else if (*p >= 0xC0 && *p <= 0xDF)
            more = 1;
        else if (*p >= 0xE0 && *p <= 0xEF)
            more = 2;
        else if (*p >= 0xF0 && *p <= 0xF7)
            more = 3;
        else
            return false;
        ++p;
        for (int i = 0; i < more; ++i, ++p)
            if (!isContinuation(*p))
                return false; // also the terminator inside a sequence
    }
    return true;
}

void to_wstring(const uint16_t* units, std::wstring& out)
{
    size_t n = 0;
    while (units[n])
        ++n;
    out.reserve(out.size() + n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(wchar_t(units[i]));
}

} // namespace zelklex_common
