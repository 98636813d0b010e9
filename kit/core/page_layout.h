// A recognized page as the framework keeps it: blocks of paragraphs, lines and words (and tables
// of cells) with their boxes in pixels of the page picture (y downwards), in reading order. The
// exported page file holds it as UTF-8 text lines; its reader refuses anything out of shape.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Qune::detail {

struct Box {
    int32_t left = 0, top = 0, right = 0, bottom = 0; // right and bottom excluded
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    void add(const Box& b);
};

struct Word {
    Box box;
    std::string text; // UTF-8, no spaces or line breaks
};

struct Line {
    Box box;
    std::vector<Word> words;
    std::string text() const; // words joined by one space
};

struct Paragraph {
    std::vector<Line> lines;
};

struct Cell {
    int32_t row = 0, column = 0;
    Box box;
    std::vector<Paragraph> paragraphs;
    std::string text() const; // lines joined by one space
};

struct Block {
    enum Kind : int32_t { Text = 0, Table = 1 };
    Kind kind = Text;
    Box box;
    std::vector<Paragraph> paragraphs; // text blocks
    int32_t rows = 0, columns = 0;     // tables
    std::vector<Cell> cells;           // tables, row by row
};

struct PageLayout {
    int32_t width = 0, height = 0, dpi = 300;
    std::vector<Block> blocks;
    bool empty() const;
    // Lines in reading order: tables give one line per row, cells separated by tabs.
    std::vector<std::string> lines() const;
};

// Groups the lines of a text zone into paragraphs: a gap clearly wider than the zone's line
// pitch, or an indented first line, starts a new one.
std::vector<Paragraph> paragraphsOf(std::vector<Line> lines);

// The exported page file.
std::string writePageFile(const PageLayout& page);
// Throws CQUNEException (file error) for text that is not a page file.
PageLayout readPageFile(const std::string& text);
PageLayout readPageFileAt(const std::string& path);

// The page's text: lines end with '\n', paragraphs (and blocks) are followed by an empty line;
// with `mergeLines` a paragraph's lines are joined into one, a hyphen at a line's end joining
// the word it splits.
std::string pageText(const PageLayout& page, bool mergeLines);

} // namespace Qune::detail
