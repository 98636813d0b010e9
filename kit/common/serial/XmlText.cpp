#include "serial/XmlText.h"

#include "base/Utf8.h"

#include <iostream>

namespace common {

namespace {

template <class String>
String unescape(const String& text, int width)
{
    using Char = typename String::value_type;
    struct Escape {
        const char* name;
        char c;
    };
    static constexpr Escape ESCAPES[] = { { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' },
        { "&apos;", '\'' } };
    String out;
    out.reserve(text.size());
    int positions = 0;
    for (size_t i = 0; i < text.size();) {
        Char c = text[i];
        size_t used = 1;
        if (c == Char('&')) {
            for (const auto& e : ESCAPES) {
                size_t n = std::char_traits<char>::length(e.name);
                bool match = i + n <= text.size();
                for (size_t k = 0; match && k < n; ++k)
                    match = text[i + k] == Char(e.name[k]);
                if (match) {
                    c = Char(e.c);
                    used = n;
                    break;
                }
            }
        }
        out.push_back(c);
        i += used;
        if (width > 0 && ++positions == width + 1) {
            out.push_back(Char('\n'));
            positions = 0;
        }
    }
    return out;
}

} // namespace

std::string xml_to_text(const std::string& text, int width) { return unescape(text, width); }
std::wstring xml_to_text(const std::wstring& text, int width) { return unescape(text, width); }

std::string filter_for_xml(const std::string& text, int width)
{
    if (!check_is_utf_8(text.c_str())) {
        std::cout << "error in filter_for_xml with text: " << text << std::endl;
        for (unsigned char b : text)
            std::cout << static_cast<unsigned>(b) << std::endl;
        std::cout << "text is found NOT to be utf8" << std::endl;
    }
    std::string out;
    out.reserve(text.size());
    int positions = 0;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
        if (width > 0 && ++positions == width + 1) {
            out.push_back('\n');
            positions = 0;
        }
    }
    return out;
}

} // namespace common
