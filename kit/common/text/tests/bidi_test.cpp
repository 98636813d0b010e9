#include "text/Bidi.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace common;

namespace {

struct Expect {
    std::wstring text;
    std::wstring visual;
    std::vector<int> order;
    std::vector<TextDirection> directions;
};

constexpr TextDirection RTL = RIGHT_TO_LEFT, LTR = LEFT_TO_RIGTH;

// A line of Unicode's conformance files: expected levels ('x' = removed by X9) and visual order.
struct Outcome {
    bool ok;
};

bool matches(const std::wstring& text, const std::vector<std::string>& expectedLevels, const std::vector<int>& expectedOrder)
{
    std::vector<int> levels, order;
    bidi_resolve(text, levels, &order);
    for (size_t i = 0; i < expectedLevels.size(); ++i)
        if (expectedLevels[i] != "x" && std::stoi(expectedLevels[i]) != levels[i])
            return false;
    std::vector<int> visual;
    for (int logical : order)
        if (expectedLevels[logical] != "x")
            visual.push_back(logical);
    return visual == expectedOrder;
}

std::vector<std::string> split(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

std::vector<int> ints(const std::string& s)
{
    std::vector<int> out;
    for (auto& w : split(s))
        out.push_back(std::stoi(w));
    return out;
}

} // namespace

TEST(Bidi, ExamplesOfTheAlgorithm)
{
    const Expect cases[] = {
        { L"", L"", {}, {} },
        { L"abc", L"abc", { 0, 1, 2 }, { LTR, LTR, LTR } },
        { L"\x5D0\x5D1\x5D2", L"\x5D2\x5D1\x5D0", { 2, 1, 0 }, { RTL, RTL, RTL } },
        { L"\x627 123", L"123 \x627", { 2, 3, 4, 1, 0 }, { RTL, RTL, LTR, LTR, LTR } },
        { L"(\x5D0)", L"(\x5D0)", { 2, 1, 0 }, { RTL, RTL, RTL } },
        { L"a \x5D0\x5D1 ", L"a \x5D1\x5D0 ", { 0, 1, 3, 2, 4 }, { LTR, LTR, RTL, RTL, LTR } },
        // Only the first paragraph (its separator included) is reordered; the rest keeps its place.
        { L"\x5D0\x5D1\n\x5D2\x5D3", L"\n\x5D1\x5D0\x5D2\x5D3", { 2, 1, 0, 3, 4 }, { RTL, RTL, RTL, LTR, LTR } },
        // Square brackets are not mirrored at odd levels.
        { L"[\x5D0]", L"]\x5D0[", { 2, 1, 0 }, { RTL, RTL, RTL } },
        // A PDF without an open embedding has no effect.
        { L"a\x202C" L"b", L"a\x202C" L"b", { 0, 1, 2 }, { LTR, LTR, LTR } },
    };
    for (auto& c : cases) {
        std::vector<int> order;
        std::vector<TextDirection> directions;
        EXPECT_EQ(bidi_logical_visual(c.text, &order, &directions), c.visual);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(directions, c.directions);
    }
    std::vector<int> levels;
    bidi_resolve(L"\x627 123", levels, nullptr);
    EXPECT_EQ(levels, (std::vector<int> { 1, 1, 2, 2, 2 }));
}

TEST(Bidi, EmbeddingsStopAtTheMaximumLevel)
{
    // Alternating RLE and LRE raise the level by one each up to 61; the next is ignored and the
    // PDF that matches it closes nothing.
    std::wstring text;
    for (int i = 0; i < 61; ++i)
        text += (i % 2 == 0) ? L'\x202B' : L'\x202A';
    text += L'\x202B'; // level 62 would be too deep
    text += L"\x5D0\x202C\x5D1";
    std::vector<int> levels;
    bidi_resolve(text, levels, nullptr);
    EXPECT_EQ(levels[text.size() - 3], 61);
    EXPECT_EQ(levels[text.size() - 1], 61); // the PDF closed the ignored embedding only
}

TEST(Bidi, ClassTableFollowsUnicode9)
{
    struct Case {
        wchar_t c;
        int cls;
    } cases[] = { { L'a', bidi::L }, { 0x5D0, bidi::R }, { 0x627, bidi::AL }, { L'1', bidi::EN }, { 0x660, bidi::AN },
        { L' ', bidi::WS }, { L'\t', bidi::S }, { 0x2029, bidi::B }, { 0x202E, bidi::RLO }, { 0x2066, bidi::ON },
        { 0x4E00, bidi::L }, { 0xD800, bidi::L }, { 0xFFFF, bidi::ON }, { 0x1F600, bidi::ON }, { -5, bidi::ON } };
    for (auto& c : cases)
        EXPECT_EQ(ClassFromChWS(c.c), c.cls) << std::hex << int(c.c);
    EXPECT_EQ(ClassFromChN(L' '), bidi::ON);
    EXPECT_EQ(ClassFromChN(0x2029), bidi::B);
}

// Unicode's conformance files (Debian's unicode-data), lines without isolates, in the automatic
// paragraph direction, which is the only one this algorithm knows. The algorithm has no bracket
// pairs (N0) and keeps the pre-6.3 handling of BN, so not every line can pass; the rates are
// printed and must not fall.
TEST(Bidi, ConformanceFiles)
{
    const wchar_t REPRESENTATIVE[] = { L'!', L'a', 0x5D0, 0x660, L'1', 0x627, 0x300, L',', L'+', L'#', 0xAD, L'\t',
        L' ', 0x2029, 0x202E, 0x202B, 0x202D, 0x202A, 0x202C };
    const char* NAMES[] = { "ON", "L", "R", "AN", "EN", "AL", "NSM", "CS", "ES", "ET", "BN", "S", "WS", "B", "RLO",
        "RLE", "LRO", "LRE", "PDF" };

    std::ifstream classes("/usr/share/unicode/BidiTest.txt");
    ASSERT_TRUE(classes) << "unicode-data is not installed";
    std::vector<std::string> levels;
    std::vector<int> order;
    long tried = 0, passed = 0;
    std::string line;
    while (std::getline(classes, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("@Levels:", 0) == 0) {
            levels = split(line.substr(8));
            continue;
        }
        if (line.rfind("@Reorder:", 0) == 0) {
            order = ints(line.substr(9));
            continue;
        }
        const auto semi = line.find(';');
        if (semi == std::string::npos || !(std::stoi(line.substr(semi + 1)) & 1))
            continue;
        std::wstring text;
        bool isolate = false;
        for (auto& name : split(line.substr(0, semi))) {
            const auto it = std::find(std::begin(NAMES), std::end(NAMES), name);
            if (it == std::end(NAMES)) {
                isolate = true;
                break;
            }
            text += REPRESENTATIVE[it - std::begin(NAMES)];
        }
        if (isolate)
            continue;
        ++tried;
        passed += matches(text, levels, order);
    }
    const double classRate = 100.0 * passed / tried;

    std::ifstream characters("/usr/share/unicode/BidiCharacterTest.txt");
    ASSERT_TRUE(characters);
    long triedC = 0, passedC = 0;
    while (std::getline(characters, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream s(line);
        std::string f;
        while (std::getline(s, f, ';'))
            fields.push_back(f);
        if (fields.size() < 5)
            continue;
        std::wstring text;
        for (auto& hex : split(fields[0]))
            text += static_cast<wchar_t>(std::stoul(hex, nullptr, 16));
        // The automatic direction, or a given one that the first strong character also gives.
        std::vector<int> classesOfText(text.size());
        classify(text.data(), classesOfText.data(), int(text.size()), false);
        if (fields[1] != "2" && std::stoi(fields[2]) != baseLevel(classesOfText.data(), int(text.size())))
            continue;
        if (text.find_first_of(L"\x2066\x2067\x2068\x2069") != std::wstring::npos)
            continue;
        ++triedC;
        passedC += matches(text, split(fields[3]), ints(fields[4]));
    }
    const double charRate = 100.0 * passedC / triedC;
    std::printf("BidiTest.txt: %ld of %ld lines (%.2f%%); BidiCharacterTest.txt: %ld of %ld lines (%.2f%%)\n", passed,
        tried, classRate, passedC, triedC, charRate);
    EXPECT_GE(classRate, BIDI_CLASS_RATE_FLOOR);
    EXPECT_GE(charRate, BIDI_CHARACTER_RATE_FLOOR);
}
