// Reading a Debian word list as UTF-8 words: the lexicon builder and the tests that check the
// built lexicons against their lists read them the same way.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace resgen
{

inline bool validUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const uint8_t b = uint8_t(s[i]);
        const int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || (more > 0 && i + size_t(more) >= s.size()))
            return false;
        for (int k = 1; k <= more; ++k)
            if ((uint8_t(s[i + size_t(k)]) & 0xC0) != 0x80)
                return false;
        i += size_t(more) + 1;
    }
    return true;
}

inline std::string latin1ToUtf8(const std::string& s)
{
    std::string out;
    for (char c : s) {
        const uint8_t b = uint8_t(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(char(0xC0 | (b >> 6)));
            out.push_back(char(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

// One word a line; carriage returns and empty lines dropped.
inline bool readWordList(const std::string& path, std::vector<std::string>& words, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (!validUtf8(text))
        text = latin1ToUtf8(text);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string w = text.substr(start, end - start);
        if (!w.empty() && w.back() == '\r')
            w.pop_back();
        if (!w.empty())
            words.push_back(std::move(w));
        start = end + 1;
    }
    return true;
}

} // namespace resgen
