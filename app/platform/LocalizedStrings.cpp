#include "LocalizedStrings.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace platform {

LocalizedStrings& LocalizedStrings::shared()
{
    static LocalizedStrings strings;
    return strings;
}

bool LocalizedStrings::loadFile(const std::filesystem::path& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot open " + path.string();
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return loadText(text, error);
}

namespace {

struct Parser {
    const std::string& s;
    size_t i = 0;
    std::string error;

    void skipSpaceAndComments()
    {
        for (;;) {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
                ++i;
            if (s.compare(i, 2, "//") == 0) {
                while (i < s.size() && s[i] != '\n')
                    ++i;
            } else if (s.compare(i, 2, "/*") == 0) {
                size_t end = s.find("*/", i + 2);
                i = end == std::string::npos ? s.size() : end + 2;
            } else {
                return;
            }
        }
    }

    bool quoted(std::string& out)
    {
        if (i >= s.size() || s[i] != '"')
            return fail("expected '\"'");
        ++i;
        while (i < s.size() && s[i] != '"') {
            char c = s[i++];
            if (c == '\\') {
                if (i >= s.size())
                    return fail("unterminated escape");
                char e = s[i++];
                switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                default: out += e; break; // \" \\ and anything else stand for themselves
                }
            } else {
                out += c;
            }
        }
        if (i >= s.size())
            return fail("unterminated string");
        ++i;
        return true;
    }

    bool expect(char c)
    {
        skipSpaceAndComments();
        if (i >= s.size() || s[i] != c)
            return fail(std::string("expected '") + c + "'");
        ++i;
        return true;
    }

    bool fail(const std::string& what)
    {
        size_t line = 1;
        for (size_t k = 0; k < i && k < s.size(); ++k)
            line += s[k] == '\n';
        error = what + " at line " + std::to_string(line);
        return false;
    }
};

} // namespace

bool LocalizedStrings::loadText(const std::string& text, std::string* error)
{
    Parser p{text, 0, {}};
    std::vector<std::pair<std::string, std::string>> entries;
    for (;;) {
        p.skipSpaceAndComments();
        if (p.i >= text.size())
            break;
        std::string key, value;
        if (!p.quoted(key) || !p.expect('=') || (p.skipSpaceAndComments(), !p.quoted(value)) || !p.expect(';')) {
            if (error)
                *error = p.error;
            return false;
        }
        entries.emplace_back(std::move(key), std::move(value));
    }
    std::lock_guard lock(mutex_);
    for (auto& [k, v] : entries)
        table_[k] = v;
    return true;
}

void LocalizedStrings::set(const std::string& key, const std::string& value)
{
    std::lock_guard lock(mutex_);
    table_[key] = value;
}

void LocalizedStrings::clear()
{
    std::lock_guard lock(mutex_);
    table_.clear();
}

std::string LocalizedStrings::lookup(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = table_.find(key);
    return it == table_.end() ? key : it->second;
}

} // namespace platform
