#include "serial/Readers.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace common::serial_detail {

namespace {

bool digits_only(const std::string& s, size_t from)
{
    if (from >= s.size())
        return false;
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

bool iequals(const std::string& a, const char* b)
{
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

} // namespace

bool parse_signed(const std::string& text, long long lo, long long hi, long long& out)
{
    size_t from = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (!digits_only(text, from))
        return false;
    unsigned long long magnitude = 0;
    for (size_t i = from; i < text.size(); ++i) {
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
        if (magnitude > (1ULL << 63))
            return false;
    }
    const bool negative = text[0] == '-';
    if (negative) {
        if (magnitude > static_cast<unsigned long long>(-(lo + 1)) + 1)
            return false;
        out = magnitude == (1ULL << 63) ? lo : -static_cast<long long>(magnitude);
    } else {
        if (magnitude > static_cast<unsigned long long>(hi))
            return false;
        out = static_cast<long long>(magnitude);
    }
    return true;
}

bool parse_unsigned(const std::string& text, unsigned& out)
{
    size_t from = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (!digits_only(text, from))
        return false;
    unsigned long long magnitude = 0;
    for (size_t i = from; i < text.size(); ++i) {
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
        if (magnitude > 0xFFFFFFFFULL)
            return false;
    }
    // As the lexical cast does: a leading minus negates modulo 2^32.
    out = static_cast<unsigned>(text[0] == '-' ? (0x100000000ULL - magnitude) : magnitude);
    return true;
}

bool parse_bool(const std::string& text, bool& out)
{
    long long v = 0;
    if (!parse_signed(text, -1, 1, v) || v < 0)
        return false;
    out = v == 1;
    return true;
}

bool parse_double(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    const char last = text.back();
    if (last == '+' || last == '-' || last == 'e' || last == 'E')
        return false;
    size_t from = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    const std::string word = text.substr(from);
    const double sign = text[0] == '-' ? -1.0 : 1.0;
    if (iequals(word, "nan")) {
        out = std::copysign(std::nan(""), sign);
        return true;
    }
    if (iequals(word, "inf") || iequals(word, "infinity")) {
        out = sign * HUGE_VAL;
        return true;
    }
    // Digits, one point, an exponent: what a classic-locale stream reads; no blanks, no hex.
    for (char c : word)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v;
    in >> v;
    if (in.fail() || in.peek() != std::char_traits<char>::eof())
        return false;
    out = v;
    return true;
}

std::string cast_error(const std::string& raw, int line)
{
    return "The utf8 string " + raw + " , couldnt be casted " + "line = " + std::to_string(line)
        + "bad lexical cast: source type value could not be interpreted as target" + " ";
}

} // namespace common::serial_detail
