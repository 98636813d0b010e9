#include "page_layout.h"

#include "internal.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace Qune::detail {

namespace {

constexpr const char* kMagic = "QUNEPAGE 1";
// Limits of the reader: a page file is made by the exporter, never this large.
constexpr size_t kMaxFileBytes = 64u << 20;
constexpr int32_t kMaxSide = 1 << 20;
constexpr size_t kMaxItems = 1u << 20;
constexpr int32_t kMaxTableSide = 4096;

void escapeInto(std::string& out, const std::string& text)
{
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
}

std::string unescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            fail(QUNE_ERR_FILE, "page file: a text ends in an escape");
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: fail(QUNE_ERR_FILE, "page file: unknown escape");
        }
    }
    return out;
}

void boxInto(std::string& out, const Box& b)
{
    char text[64];
    std::snprintf(text, sizeof text, " %d %d %d %d", b.left, b.top, b.right, b.bottom);
    out += text;
}

struct Reader {
    std::istringstream in;
    std::string line;
    size_t number = 0, items = 0;

    explicit Reader(const std::string& text) : in(text) {}
    [[noreturn]] void bad(const std::string& why) const
    {
        fail(QUNE_ERR_FILE, "page file, line " + std::to_string(number) + ": " + why);
    }
    bool next()
    {
        if (!std::getline(in, line))
            return false;
        ++number;
        if (++items > kMaxItems)
            bad("too many records");
        return true;
    }
    // "tag a b c d ..." with the tag checked; returns the rest after the numbers.
    std::vector<int64_t> numbers(const std::string& tag, size_t count, std::string* rest = nullptr)
    {
        if (line.compare(0, tag.size(), tag) != 0 || (line.size() > tag.size() && line[tag.size()] != ' '))
            bad("'" + tag + "' expected");
        std::vector<int64_t> values;
        size_t pos = tag.size();
        for (size_t i = 0; i < count; ++i) {
            if (pos >= line.size() || line[pos] != ' ')
                bad("a number is missing");
            ++pos;
            size_t end = pos;
            if (end < line.size() && line[end] == '-')
                ++end;
            const size_t digits = end;
            while (end < line.size() && line[end] >= '0' && line[end] <= '9' && end - digits < 9)
                ++end;
            if (end == digits || (end < line.size() && line[end] != ' '))
                bad("a number is malformed");
            values.push_back(std::stoll(line.substr(pos, end - pos)));
            pos = end;
        }
        if (rest)
            *rest = pos < line.size() ? line.substr(pos + 1) : std::string();
        else if (pos != line.size())
            bad("unexpected text after the numbers");
        return values;
    }
    Box box(const std::vector<int64_t>& v, size_t at)
    {
        Box b{int32_t(v[at]), int32_t(v[at + 1]), int32_t(v[at + 2]), int32_t(v[at + 3])};
        for (int64_t c : {v[at], v[at + 1], v[at + 2], v[at + 3]})
            if (c < -kMaxSide || c > kMaxSide)
                bad("a box lies outside any page");
        return b;
    }
};

void writeParagraphs(std::string& out, const std::vector<Paragraph>& paragraphs)
{
    for (const Paragraph& p : paragraphs) {
        out += "para\n";
        for (const Line& l : p.lines) {
            out += "line";
            boxInto(out, l.box);
            out += '\n';
            for (const Word& w : l.words) {
                out += "word";
                boxInto(out, w.box);
                out += ' ';
                escapeInto(out, w.text);
                out += '\n';
            }
        }
    }
}

} // namespace

void Box::add(const Box& b)
{
    if (b.empty())
        return;
    if (empty()) {
        *this = b;
        return;
    }
    left = std::min(left, b.left), top = std::min(top, b.top);
    right = std::max(right, b.right), bottom = std::max(bottom, b.bottom);
}

std::string Line::text() const
{
    std::string t;
    for (const Word& w : words) {
        if (w.text.empty())
            continue;
        if (!t.empty())
            t += ' ';
        t += w.text;
    }
    return t;
}

std::string Cell::text() const
{
    std::string t;
    for (const Paragraph& p : paragraphs)
        for (const Line& l : p.lines) {
            const std::string s = l.text();
            if (s.empty())
                continue;
            if (!t.empty())
                t += ' ';
            t += s;
        }
    return t;
}

bool PageLayout::empty() const
{
    for (const Block& b : blocks) {
        for (const Paragraph& p : b.paragraphs)
            for (const Line& l : p.lines)
                if (!l.words.empty())
                    return false;
        for (const Cell& c : b.cells)
            if (!c.text().empty())
                return false;
    }
    return true;
}

std::vector<std::string> PageLayout::lines() const
{
    std::vector<std::string> out;
    for (const Block& b : blocks) {
        for (const Paragraph& p : b.paragraphs)
            for (const Line& l : p.lines)
                out.push_back(l.text());
        int32_t row = -1;
        for (const Cell& c : b.cells) {
            if (c.row != row) {
                out.emplace_back();
                row = c.row;
            } else {
                out.back() += '\t';
            }
            out.back() += c.text();
        }
    }
    return out;
}

std::vector<Paragraph> paragraphsOf(std::vector<Line> lines)
{
    std::vector<Paragraph> paragraphs;
    if (lines.empty())
        return paragraphs;
    std::vector<int32_t> pitches, heights;
    int32_t left = lines.front().box.left;
    for (size_t i = 0; i < lines.size(); ++i) {
        heights.push_back(lines[i].box.height());
        left = std::min(left, lines[i].box.left);
        if (i > 0)
            pitches.push_back(lines[i].box.top - lines[i - 1].box.top);
    }
    auto median = [](std::vector<int32_t> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const int32_t height = std::max(1, median(heights));
    const int32_t pitch = pitches.empty() ? height : std::max(height, median(pitches));
    paragraphs.emplace_back();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            const int32_t step = lines[i].box.top - lines[i - 1].box.top;
            const bool gap = step > pitch + pitch / 2 || step < 0;
            const bool indent = lines[i].box.left - left > 2 * height && lines[i - 1].box.left - left <= height;
            if (gap || indent)
                paragraphs.emplace_back();
        }
        paragraphs.back().lines.push_back(std::move(lines[i]));
    }
    return paragraphs;
}

std::string writePageFile(const PageLayout& page)
{
    std::string out = kMagic;
    out += '\n';
    char text[96];
    std::snprintf(text, sizeof text, "page %d %d %d\n", page.width, page.height, page.dpi);
    out += text;
    for (const Block& b : page.blocks) {
        if (b.kind == Block::Table) {
            out += "table";
            boxInto(out, b.box);
            std::snprintf(text, sizeof text, " %d %d\n", b.rows, b.columns);
            out += text;
            for (const Cell& c : b.cells) {
                std::snprintf(text, sizeof text, "cell %d %d", c.row, c.column);
                out += text;
                boxInto(out, c.box);
                out += '\n';
                writeParagraphs(out, c.paragraphs);
            }
        } else {
            out += "block";
            boxInto(out, b.box);
            out += '\n';
            writeParagraphs(out, b.paragraphs);
        }
    }
    out += "end\n";
    return out;
}

PageLayout readPageFile(const std::string& text)
{
    if (text.size() > kMaxFileBytes)
        fail(QUNE_ERR_FILE, "page file: too large");
    Reader r(text);
    if (!r.next() || r.line != kMagic)
        fail(QUNE_ERR_FILE, "not a recognized-page file");
    PageLayout page;
    if (!r.next())
        r.bad("the page size is missing");
    auto v = r.numbers("page", 3);
    if (v[0] < 1 || v[1] < 1 || v[0] > kMaxSide || v[1] > kMaxSide || v[2] < 1 || v[2] > 9600)
        r.bad("the page size or resolution is out of range");
    page.width = int32_t(v[0]), page.height = int32_t(v[1]), page.dpi = int32_t(v[2]);

    std::vector<Paragraph>* paragraphs = nullptr;
    bool ended = false;
    while (r.next()) {
        const std::string& l = r.line;
        if (l == "end") {
            ended = true;
            break;
        }
        if (l.rfind("block", 0) == 0) {
            v = r.numbers("block", 4);
            page.blocks.push_back({Block::Text, r.box(v, 0), {}, 0, 0, {}});
            paragraphs = &page.blocks.back().paragraphs;
        } else if (l.rfind("table", 0) == 0) {
            v = r.numbers("table", 6);
            if (v[4] < 0 || v[5] < 0 || v[4] > kMaxTableSide || v[5] > kMaxTableSide)
                r.bad("a table's size is out of range");
            page.blocks.push_back({Block::Table, r.box(v, 0), {}, int32_t(v[4]), int32_t(v[5]), {}});
            paragraphs = nullptr;
        } else if (l.rfind("cell", 0) == 0) {
            if (page.blocks.empty() || page.blocks.back().kind != Block::Table)
                r.bad("a cell outside a table");
            v = r.numbers("cell", 6);
            Block& t = page.blocks.back();
            if (v[0] < 0 || v[1] < 0 || v[0] >= t.rows || v[1] >= t.columns)
                r.bad("a cell outside its table");
            t.cells.push_back({int32_t(v[0]), int32_t(v[1]), r.box(v, 2), {}});
            paragraphs = &t.cells.back().paragraphs;
        } else if (l == "para") {
            if (!paragraphs)
                r.bad("a paragraph outside a block or cell");
            paragraphs->emplace_back();
        } else if (l.rfind("line", 0) == 0) {
            if (!paragraphs || paragraphs->empty())
                r.bad("a line outside a paragraph");
            v = r.numbers("line", 4);
            paragraphs->back().lines.push_back({r.box(v, 0), {}});
        } else if (l.rfind("word", 0) == 0) {
            if (!paragraphs || paragraphs->empty() || paragraphs->back().lines.empty())
                r.bad("a word outside a line");
            std::string rest;
            v = r.numbers("word", 4, &rest);
            paragraphs->back().lines.back().words.push_back({r.box(v, 0), unescape(rest)});
        } else {
            r.bad("unknown record");
        }
    }
    if (!ended)
        fail(QUNE_ERR_FILE, "page file: cut short (no end record)");
    return page;
}

PageLayout readPageFileAt(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(QUNE_ERR_FILE, "The page file " + path + " cannot be read");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size_t(size) > kMaxFileBytes)
        fail(QUNE_ERR_FILE, "The page file " + path + " is too large");
    in.seekg(0);
    std::string text(size_t(size), '\0');
    in.read(text.data(), size);
    if (!in)
        fail(QUNE_ERR_FILE, "The page file " + path + " cannot be read");
    try {
        return readPageFile(text);
    } catch (const CQUNEException& e) {
        fail(QUNE_ERR_FILE, path + ": " + e.GetErrorMessage());
    }
}

std::string pageText(const PageLayout& page, bool mergeLines)
{
    std::string out;
    auto paragraph = [&](const Paragraph& p) {
        std::string merged;
        for (const Line& l : p.lines) {
            const std::string t = l.text();
            if (t.empty())
                continue;
            if (!mergeLines) {
                out += t + '\n';
                continue;
            }
            if (merged.empty())
                merged = t;
            else if (merged.back() == '-' && merged.size() > 1 && std::isalpha(static_cast<unsigned char>(merged[merged.size() - 2])))
                merged.pop_back(), merged += t;
            else
                merged += ' ' + t;
        }
        if (mergeLines && !merged.empty())
            out += merged + '\n';
        if (!out.empty() && out.back() == '\n' && (out.size() < 2 || out[out.size() - 2] != '\n'))
            out += '\n';
    };
    for (const Block& b : page.blocks) {
        for (const Paragraph& p : b.paragraphs)
            paragraph(p);
        if (b.kind == Block::Table) {
            int32_t row = -1;
            std::string line;
            for (const Cell& c : b.cells) {
                if (c.row != row && row != -1)
                    out += line + '\n', line.clear();
                else if (row != -1)
                    line += '\t';
                row = c.row;
                line += c.text();
            }
            if (row != -1)
                out += line + "\n\n";
        }
    }
    return out;
}

} // namespace Qune::detail
