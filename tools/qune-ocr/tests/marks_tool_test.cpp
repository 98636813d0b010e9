// Marks the engine used to lose or split on lines set by another renderer (Pango): a dash set
// apart from its words, and the colons of a code in a fixed-pitch face. Each line is drawn by
// pango_line.py and read by qune-ocr as its users run it; the reading must hold the text as set.
// Lines cut at their ink, as a scanner's line finder cuts them, read by the line model alone:
// the final period at the picture's last column is kept. Leaders of a table of contents read by
// the recurrent page road stay dots, with the entry's words before them and its number after.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using qune_ocr_test::quote;
using qune_ocr_test::Result;

struct Case {
    const char* name;
    const char* font;
    int points;
    int dpi;
    const char* text;
    const char* expected; // what the reading holds
};

const Case CASES[] = {
    {"a dash after a wide space at the line's end", "Linux Libertine Mono O", 14, 300, "Argument zu    -",
     "zu -"},
    {"a list's dash before the words", "Gentium Basic", 12, 400, "-      Vom HTTP-Server wurde eine",
     "- Vom HTTP-Server"},
    {"the colons of a code in a fixed-pitch face", "Liberation Mono", 12, 200,
     "kein Login-Skript, Acquire::ftp::ProxyLogin ist leer", "Acquire::ftp::ProxyLogin"},
};

TEST(QuneOcrMarks, DrawnLinesKeepTheirDashesAndColons)
{
    const fs::path dir = fs::temp_directory_path() / ("qune-ocr-marks-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Case& c : CASES) {
        const fs::path picture = dir / "line.png";
        const std::string draw = "/usr/bin/python3 " + quote(PANGO_LINE) + " " + quote(picture.string()) + " " +
                                 quote(c.font) + " " + std::to_string(c.points) + " " + std::to_string(c.dpi) + " " +
                                 quote(c.text);
        ASSERT_EQ(std::system(draw.c_str()), 0) << c.name << ": " << draw;
        const Result r = qune_ocr_test::run_program(
            QUNE_OCR, "--lang deu --dpi " + std::to_string(c.dpi) + " " + quote(picture.string()), dir);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.name << ": read \"" << r.out << "\"";
    }
    fs::remove_all(dir);
}

struct CutCase {
    const char* font;
    int points;
    const char* lang;
    const char* text; // read whole
};

const CutCase CUT_CASES[] = {
    { "TeX Gyre Termes", 11, "eng", "and the notes are given at the end of the book." },
    { "C059", 11, "eng", "the reading of the manuscripts." },
    { "DejaVu Serif", 11, "deu", "Der Hund lief über die Straße." },
};

TEST(QuneOcrMarks, LinesCutAtTheirInkKeepTheirFinalPeriod)
{
    const fs::path dir = fs::temp_directory_path() / ("qune-ocr-cut-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const CutCase& c : CUT_CASES) {
        const fs::path picture = dir / "line.png";
        const std::string draw = "/usr/bin/python3 " + quote(PANGO_LINE) + " --cut-at-ink " + quote(picture.string())
            + " " + quote(c.font) + " " + std::to_string(c.points) + " 300 " + quote(c.text);
        ASSERT_EQ(std::system(draw.c_str()), 0) << c.font << ": " << draw;
        const Result r = qune_ocr_test::run_program(
            QUNE_OCR, std::string("--engine rnn --layout line --lang ") + c.lang + " " + quote(picture.string()), dir);
        ASSERT_EQ(r.status, 0) << c.font << ": " << r.err;
        EXPECT_EQ(r.out, std::string(c.text) + "\n") << c.font;
    }
    fs::remove_all(dir);
}

// A line given alone to the line road is read as the page road reads a one-line picture: cut at
// its band, its own paper around it, whatever margin it was cut with (the drawer's is about six
// of the line's heights), and light letters on a dark ground as their negative. Read whole as
// they were, a wide margin began the line with a dash and the negative read as a word or two of
// noise.
const CutCase ALONE_CASES[] = {
    { "TeX Gyre Pagella", 11, "fra", "Attention : votre sous-clef de chiffrement expire bientôt." },
    { "C059", 12, "eng", "Adding a suffix to any type displays printable characters" },
    { "Gentium Basic", 10, "deu", "Warnung: Die Option könnte unerwartete Ergebnisse liefern." },
};

TEST(QuneOcrMarks, LinesGivenAloneReadWithAnyMarginAndInNegative)
{
    const fs::path dir = fs::temp_directory_path() / ("qune-ocr-alone-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const CutCase& c : ALONE_CASES)
        for (const char* look : { "", "--negative " }) {
            const fs::path picture = dir / "line.png";
            const std::string draw = "/usr/bin/python3 " + quote(PANGO_LINE) + " " + look + quote(picture.string())
                + " " + quote(c.font) + " " + std::to_string(c.points) + " 300 " + quote(c.text);
            ASSERT_EQ(std::system(draw.c_str()), 0) << c.font << ": " << draw;
            const Result r = qune_ocr_test::run_program(QUNE_OCR,
                std::string("--engine rnn --layout line --lang ") + c.lang + " " + quote(picture.string()), dir);
            ASSERT_EQ(r.status, 0) << c.font << look << ": " << r.err;
            EXPECT_EQ(r.out, std::string(c.text) + "\n") << c.font << " " << look;
        }
    fs::remove_all(dir);
}

// A line of a Latin language read by the line road writes its look-alikes in Latin letters: a
// masked card number's capitals were read as Greek chi (the network, trained on three alphabets,
// takes a run of X for Greek some ten times to one). A Greek word with letters of its own stays
// Greek, as learned books quote it.
struct AlphabetCase {
    const char* font;
    int points;
    const char* lang;
    const char* text;
    bool latin;          // no Greek or Cyrillic letter in the reading
    const char* kept;    // what the reading holds
};

const AlphabetCase ALPHABET_CASES[] = {
    { "Liberation Mono", 12, "eng", "XXXX XXXX XXXX 4821", true, "4821" },
    { "DejaVu Sans", 12, "eng", "XXXXXXXX", true, "XXXXXXX" },
    { "DejaVu Sans Mono", 10, "eng", "CARD NO: XXXXXXXXXXXX1234", true, "XXXXXXXXXXXX1234" },
    { "DejaVu Serif", 11, "deu", "Das Wort λόγος heißt Rede.", false, "λόγος" },
};

// Whether UTF-8 text holds a letter of the Greek or Cyrillic blocks (lead bytes 0xCD to 0xD3).
bool has_greek_or_cyrillic(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0xCD && b <= 0xD3;
    });
}

TEST(QuneOcrMarks, LatinLinesWriteLookAlikesInLatinLetters)
{
    const fs::path dir = fs::temp_directory_path() / ("qune-ocr-alphabet-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const AlphabetCase& c : ALPHABET_CASES) {
        const fs::path picture = dir / "line.png";
        const std::string draw = "/usr/bin/python3 " + quote(PANGO_LINE) + " " + quote(picture.string()) + " "
            + quote(c.font) + " " + std::to_string(c.points) + " 300 " + quote(c.text);
        ASSERT_EQ(std::system(draw.c_str()), 0) << c.text << ": " << draw;
        const Result r = qune_ocr_test::run_program(
            QUNE_OCR, std::string("--engine rnn --layout line --lang ") + c.lang + " " + quote(picture.string()), dir);
        ASSERT_EQ(r.status, 0) << c.text << ": " << r.err;
        EXPECT_NE(r.out.find(c.kept), std::string::npos) << c.text << ": read \"" << r.out << "\"";
        if (c.latin)
            EXPECT_FALSE(has_greek_or_cyrillic(r.out)) << c.text << ": read \"" << r.out << "\"";
    }
    fs::remove_all(dir);
}

struct LeaderCase {
    const char* font;
    int points;
    int dpi;
    const char* lang;
    const char* words;  // before the leader
    const char* dots;   // the leader as set
    const char* number; // after it
};

const LeaderCase LEADER_CASES[] = {
    {"DejaVu Serif", 10, 300, "deu", "Einleitung", "..................................................", "9"},
    {"Liberation Sans", 11, 200, "fra", "Résumé de la méthode", ". . . . . . . . . . . . . . . . . . . . . .", "24"},
    {"TeX Gyre Pagella", 10, 300, "deu", "2.1 Mit einem Status beenden", ".......................................", "31"},
};

std::string one_spaced(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c == ' ' || c == '\n') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else
            out += c;
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

TEST(QuneOcrMarks, LeadersStayDotsBetweenTheirWordsAndNumber)
{
    const fs::path dir = fs::temp_directory_path() / ("qune-ocr-leaders-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const LeaderCase& c : LEADER_CASES) {
        const fs::path picture = dir / "line.png";
        const std::string text = std::string(c.words) + " " + c.dots + " " + c.number;
        const std::string draw = "/usr/bin/python3 " + quote(PANGO_LINE) + " " + quote(picture.string()) + " " +
                                 quote(c.font) + " " + std::to_string(c.points) + " " + std::to_string(c.dpi) + " " +
                                 quote(text);
        ASSERT_EQ(std::system(draw.c_str()), 0) << c.font << ": " << draw;
        const Result r = qune_ocr_test::run_program(
            QUNE_OCR, std::string("--engine rnn --lang ") + c.lang + " " + quote(picture.string()), dir);
        ASSERT_EQ(r.status, 0) << c.font << ": " << r.err;
        const std::string read = one_spaced(r.out), before = std::string(c.words) + " ",
                          after = std::string(" ") + c.number;
        ASSERT_GE(read.size(), before.size() + after.size() + 5) << c.font << ": read \"" << r.out << "\"";
        EXPECT_EQ(read.substr(0, before.size()), before) << c.font << ": read \"" << r.out << "\"";
        EXPECT_EQ(read.substr(read.size() - after.size()), after) << c.font << ": read \"" << r.out << "\"";
        const std::string leader = read.substr(before.size(), read.size() - before.size() - after.size());
        EXPECT_EQ(leader.find_first_not_of('.'), std::string::npos) << c.font << ": read \"" << r.out << "\"";
    }
    fs::remove_all(dir);
}

struct PageLineCase {
    const char* font;
    int points;
    int dpi;
    const char* text; // read whole
};

const PageLineCase PAGE_LINE_CASES[] = {
    {"Liberation Sans", 10, 150, "Plattform und Programm"},
    {"Liberation Sans", 10, 150, "PRÄFIX"},
    {"Liberation Sans", 12, 150, "Pfad"},
};

TEST(QuneOcrMarks, PageRoadLinesKeepTheirFirstLetter)
{
    const fs::path dir = fs::temp_directory_path() / ("qune-ocr-ends-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const PageLineCase& c : PAGE_LINE_CASES) {
        const fs::path picture = dir / "line.png";
        const std::string draw = "/usr/bin/python3 " + quote(PANGO_LINE) + " " + quote(picture.string()) + " " +
                                 quote(c.font) + " " + std::to_string(c.points) + " " + std::to_string(c.dpi) + " " +
                                 quote(c.text);
        ASSERT_EQ(std::system(draw.c_str()), 0) << c.text << ": " << draw;
        const Result r = qune_ocr_test::run_program(QUNE_OCR, "--engine rnn --lang deu " + quote(picture.string()), dir);
        ASSERT_EQ(r.status, 0) << c.text << ": " << r.err;
        EXPECT_EQ(r.out, std::string(c.text) + "\n") << c.font << " " << c.points;
    }
    fs::remove_all(dir);
}

} // namespace
