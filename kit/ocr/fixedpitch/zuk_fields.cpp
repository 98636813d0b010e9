// The rules of the field types over a built line: the letter positions of the check-character
// fields, the second reading of gaps, the common repairs and each field type's own rule (plate
// codes, serial-number check characters, dates, number groups and the rest), setting the line
// status: 0, 1 (a dubious reading) or 2.
#include "fixedpitch.h"
#include "zuk_internal.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace zuk;

namespace
{

constexpr int BOX_MARGIN_X = 2, BOX_MARGIN_Y = 6;
constexpr int MISSING_INK = 16;
constexpr int A_UMLAUT_HEIGHT = 33, A_UMLAUT_SPAN = 34;
constexpr int SERIAL_LENGTH = 17, SERIAL_MIN_CELLS = 10, SERIAL_MAX_CELLS = 32, SERIAL_BLANK_FROM = 9;
constexpr int MANUFACTURER_PENALTY = 24, MANUFACTURER_PENALTY_WVW = 64;
constexpr int PLATE_MAX_SUM = 766;
constexpr char16_t U_UMLAUT = 0xDC, O_UMLAUT = 0xD6, u_UMLAUT = 0xFC, o_UMLAUT = 0xF6, A_UMLAUT = 0xC4;
constexpr char16_t LETTER_POSITIONS_SET[] = u"0123456789ABCDEFGHIJKLMNPQRSTUVWXYZ";

bool isSpace(const stt_tchar& c) { return c.solution == SPACE; }
bool isLetter(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192; }
bool isDigit(uint16_t c) { return c >= '0' && c <= '9'; }
bool isDigit19(uint16_t c) { return c >= '1' && c <= '9'; }
bool isCapital(uint16_t c) { return c >= 'A' && c <= 'Z'; }

// The cells: from the first cell that is not a space to the last cell.
struct Cells {
    stt_tchar* c;
    int n;
    stt_tchar& operator[](int i) { return c[i]; }
};
Cells theCells(stt_tchar* cells, int count)
{
    int first = 0;
    while (first < count && isSpace(cells[first]))
        ++first;
    return { cells + first, count - first };
}

void takeAlternative(stt_tchar& c, int k)
{
    const int16_t origin = c.alt[0].origin;
    c.alt[0] = c.alt[k];
    c.alt[0].origin = origin;
    c.solution = c.alt[0].code;
    c.score = c.alt[0].score;
    c.mismatch2 = c.alt[0].mismatch2;
    c.y1 = c.alt[0].y1;
    c.y2 = c.alt[0].y2;
}
void reduce(stt_tchar& c) { c.count = int16_t(std::min<int>(c.count, 1)); }
void makeOne(stt_tchar& c)
{
    c.alt[0].code = c.solution;
    c.alt[0].score = c.score;
    c.alt[0].mismatch2 = c.mismatch2;
    c.alt[0].x1 = c.x1, c.alt[0].x2 = c.x2, c.alt[0].y1 = c.y1, c.alt[0].y2 = c.y2;
    c.alt[1].code = SPACE;
    c.alt[1].score = REJECTED;
    c.count = 1;
}
void blank(stt_tchar& c) { blankCell(c); }
void previousRows(Cells& cells, int i, int& y1, int& y2)
{
    y1 = y2 = 0;
    for (int k = i - 1; k >= 0; --k)
        if (!isSpace(cells[k])) {
            y1 = cells[k].y1, y2 = cells[k].y2;
            return;
        }
}
void setMark(Cells& cells, int i, char16_t code) { markCell(cells.c, i, code); }
void markMissing(Cells& cells, int i) { setMark(cells, i, MISSING); }
// The first alternative from 1 on that passes the test, or -1.
template <class Test> int firstAlternative(const stt_tchar& c, Test test)
{
    for (int k = 1; k < c.count; ++k)
        if (test(c.alt[k].code))
            return k;
    return -1;
}
void replaceEverywhere(stt_tchar& c, uint16_t from, uint16_t to)
{
    if (c.solution == from)
        c.solution = to;
    for (auto& a : c.alt)
        if (a.code == from)
            a.code = to;
}
void dropLowAlternatives(Cells& cells) { zuk::dropLowAlternatives(cells.c, cells.n, false); }

// ---- Rereading ----

struct Reader {
    const VekError* error;
    stt_segocr* context;
    const stt_dico_find* find;
    int tolerance;
    const ZukImages& im;

    // Reads the box again with the table; false when reading fails.
    bool read(const uint8_t* table, int x1, int x2, int y1, int y2, stt_tchar& cell) const
    {
        x1 = std::max(x1, 0), x2 = std::min(x2, im.width);
        y1 = std::max(y1, 0), y2 = std::min(y2, im.height);
        if (x2 <= x1 || y2 <= y1)
            return true; // nothing to read in an empty box
        return vek_zuk_ocr_char(error, context, find, table, tolerance, x1, x2, y1, y2, im.G, im.A, im.D, im.B, im.L,
                   im.height, im.width, im.bytesPerRow, &cell)
            == 0;
    }
};

// Step 1: the letter positions of the check-character fields.
bool letterPositions(const Reader& reader, int type, stt_tchar* all, int count)
{
    Cells cells = theCells(all, count);
    // Groups 1 and 2 with runs of at least `minRun` spaces between them: the characters they
    // hold, and where the rest starts; -1 when the line ends before a rest.
    auto groups = [&](int minRun, int& restStart) {
        int i = 0, characters = 0;
        for (int g = 0; g < 2; ++g) {
            while (i < cells.n && isSpace(cells[i]))
                ++i;
            if (i >= cells.n)
                return -1;
            while (i < cells.n) {
                if (!isSpace(cells[i])) {
                    ++characters;
                    ++i;
                    continue;
                }
                int run = 0;
                while (i + run < cells.n && isSpace(cells[i + run]))
                    ++run;
                if (run >= minRun)
                    break;
                i += run; // a shorter run stays inside the group
            }
        }
        while (i < cells.n && isSpace(cells[i]))
            ++i;
        if (i >= cells.n)
            return -1;
        restStart = i;
        return characters;
    };
    int rest = 0, characters = groups(1, rest);
    if (characters >= 0 && characters <= 9)
        characters = groups(2, rest);
    if (characters >= 0 && characters <= 9)
        characters = groups(3, rest);
    if (characters < 0)
        return true;
    const int span = cells.n - rest;
    int nonSpace = 0;
    for (int k = rest; k < cells.n; ++k)
        nonSpace += !isSpace(cells[k]);
    const int minimum = type == 4 ? 6 : 4, leading = type == 4 ? 5 : 3;
    if (span < 7 || nonSpace < minimum || nonSpace > 7)
        return true;
    for (int k = rest; k < rest + leading; ++k)
        if (isSpace(cells[k]))
            return true;
    CharTable table;
    buildCharTable(LETTER_POSITIONS_SET, table);
    const std::vector<int> positions = type == 4 ? std::vector<int> { 5 } : std::vector<int> { 3, 4, 5 };
    for (int p : positions) {
        stt_tchar& c = cells[rest + p];
        if (c.y2 < c.y1) {
            c.y1 = cells[rest + p - 1].y1;
            c.y2 = cells[rest + p - 1].y2;
        }
        if (c.y2 < c.y1)
            break;
        if (!reader.read(
                table.data(), c.x1 - BOX_MARGIN_X, c.x2 + BOX_MARGIN_X, c.y1 - BOX_MARGIN_Y, c.y2 + BOX_MARGIN_Y, c))
            return false;
    }
    return true;
}

// Step 2: the gaps read again with the field's separators.
bool readGaps(const Reader& reader, int type, stt_tchar* all, int count)
{
    Cells cells = theCells(all, count);
    int characters = 0;
    for (int i = 0; i < cells.n; ++i)
        characters += !isSpace(cells[i]);
    const bool checkField = type == 4 || type == 15 || type == 22, serialField = type == 5 || type == 23;
    if ((checkField && characters > 16) || (serialField && characters > 17))
        return true;
    CharTable table;
    buildCharTable(fieldType(type).separators, table);
    int lastNotReread = -1;
    for (int i = 0; i < cells.n; ++i) {
        stt_tchar& c = cells[i];
        const bool reread = isSpace(c) || (type == 20 && (c.solution == u'J' || c.solution == u'L'));
        if (!reread) {
            lastNotReread = i;
            continue;
        }
        const int y1 = lastNotReread >= 0 ? cells[lastNotReread].y1 - BOX_MARGIN_Y : 0;
        const int y2 = lastNotReread >= 0 ? cells[lastNotReread].y2 + BOX_MARGIN_Y : reader.im.height;
        if (!reader.read(table.data(), c.x1 - BOX_MARGIN_X, c.x2 + BOX_MARGIN_X, y1, y2, c))
            return false;
        if (isSpace(c))
            continue;
        if ((checkField || serialField) && c.solution == BAR)
            c.solution = c.alt[0].code = u'1';
        const int before = characters++;
        if ((checkField && before > 15) || (serialField && before > 16))
            break;
    }
    return true;
}

// Step 3: repairs every field type gets.
void commonRepairs(stt_tchar* cells, int count)
{
    for (int i = 0; i < count; ++i) {
        stt_tchar& c = cells[i];
        for (auto& a : c.alt)
            if (a.code == A_UMLAUT && a.y2 - a.y1 <= A_UMLAUT_HEIGHT)
                a.y1 = int16_t(std::max(0, a.y2 - A_UMLAUT_SPAN));
        c.y1 = c.alt[0].y1;
        if (c.count >= 2 && c.alt[0].code == u'D'
            && (c.alt[1].code == u'0' || c.alt[1].code == u'O' || c.alt[1].code == u'o')
            && c.alt[0].score == c.alt[1].score) {
            std::swap(c.alt[0].code, c.alt[1].code);
            c.solution = c.alt[0].code;
        }
    }
}

// ---- Field rules ----

void digitsBetweenLetters(Cells& cells)
{
    auto outer = [](uint16_t s) { return isLetter(s) || s == u'0'; };
    for (int i = 1; i + 1 < cells.n; ++i) {
        stt_tchar& m = cells[i];
        if (isDigit19(m.solution) && outer(cells[i - 1].solution) && outer(cells[i + 1].solution) && m.count >= 2) {
            const int k = firstAlternative(m, isLetter);
            if (k > 0)
                takeAlternative(m, k);
        }
    }
}

int plateValue(const uint16_t* codes, int n)
{
    auto value = [](uint16_t c) {
        if (c >= 'A' && c <= 'Z')
            return c - 'A' + 1;
        return c == A_UMLAUT ? 27 : c == O_UMLAUT ? 28 : c == U_UMLAUT ? 29 : 0;
    };
    int v = 0, place = 1;
    for (int i = 0; i < n; ++i, place *= 30)
        v += place * value(codes[i]);
    return v;
}

// The cheapest alternatives of the group's cells that make a valid code.
bool plateAlternatives(Cells& cells, int start, int n)
{
    int best = PLATE_MAX_SUM, choice[3] = { -1, -1, -1 };
    int pick[3] = { 0, 0, 0 };
    const int limits[3]
        = { cells[start].count, n > 1 ? cells[start + 1].count : 1, n > 2 ? cells[start + 2].count : 1 };
    for (pick[0] = 0; pick[0] < limits[0]; ++pick[0])
        for (pick[1] = 0; pick[1] < limits[1]; ++pick[1])
            for (pick[2] = 0; pick[2] < limits[2]; ++pick[2]) {
                uint16_t codes[3];
                int sum = 0;
                bool letters = true;
                for (int i = 0; i < n; ++i) {
                    const stt_talt& a = cells[start + i].alt[pick[i]];
                    codes[i] = a.code;
                    sum += a.score;
                    letters = letters && isLetter(a.code);
                }
                if (letters && sum < best && plateCodeValid(plateValue(codes, n))) {
                    best = sum;
                    std::copy(pick, pick + 3, choice);
                }
            }
    if (choice[0] < 0)
        return false;
    for (int i = 0; i < n; ++i) {
        takeAlternative(cells[start + i], choice[i]);
        makeOne(cells[start + i]);
    }
    return true;
}

void plateRule(Cells& cells, int* status)
{
    *status = 1;
    bool hyphen = false;
    for (int i = 0; i < cells.n; ++i)
        hyphen = hyphen || cells[i].solution == u'-';
    int end1 = 0;
    while (end1 < cells.n && !isSpace(cells[end1]) && cells[end1].solution != u'-')
        ++end1;
    if (!hyphen) {
        if (end1 > 3 || end1 >= cells.n)
            return;
        setMark(cells, end1, u'-');
        const stt_tchar& before = cells[end1 - 1];
        cells[end1].y1 = int16_t((before.y1 + before.y2) / 2);
        cells[end1].y2 = int16_t(cells[end1].y1 + 1);
    }
    if (end1 > 3)
        return;
    int start2 = end1;
    while (start2 < cells.n && (isSpace(cells[start2]) || cells[start2].solution == u'-'))
        ++start2;
    if (start2 >= cells.n)
        return;
    for (int i = 0; i < end1; ++i) {
        stt_tchar& c = cells[i];
        replaceEverywhere(c, u'0', u'O');
        replaceEverywhere(c, u_UMLAUT, U_UMLAUT);
        replaceEverywhere(c, o_UMLAUT, O_UMLAUT);
        if (c.solution == u'U') {
            int k = 1;
            while (k < c.count && c.alt[k].code != U_UMLAUT)
                ++k;
            if (k >= c.count)
                k = std::min<int>(c.count, MAX_ALTERNATIVES - 1),
                c.count = int16_t(std::min(c.count + 1, MAX_ALTERNATIVES));
            c.alt[k] = c.alt[0];
            c.alt[k].code = U_UMLAUT;
            c.alt[k].score = int16_t(c.alt[0].score + 1);
        }
    }
    uint16_t codes[3] = {};
    bool letters = true;
    for (int i = 0; i < end1; ++i) {
        codes[i] = cells[i].solution;
        letters = letters && isLetter(codes[i]);
    }
    if (!letters || plateCodeValid(plateValue(codes, end1)))
        *status = 0;
    else
        *status = plateAlternatives(cells, 0, end1) ? 0 : 1;
    for (int i = 0; i < end1; ++i) {
        stt_tchar& c = cells[i];
        if (isDigit19(c.solution) && c.count >= 2) {
            const int k = firstAlternative(c, isLetter);
            if (k > 0)
                takeAlternative(c, k);
        }
        makeOne(c);
    }
    // Group 2: a letter, then a letter or digit 0 read as O, then digits.
    stt_tchar& first = cells[start2];
    replaceEverywhere(first, u'0', u'O');
    if (isDigit19(first.solution) && first.count >= 2) {
        const int k = firstAlternative(first, isLetter);
        if (k > 0)
            takeAlternative(first, k);
    }
    makeOne(first);
    if (isDigit19(first.solution))
        *status = 1;
    if (start2 + 1 < cells.n) {
        replaceEverywhere(cells[start2 + 1], u'0', u'O');
        makeOne(cells[start2 + 1]);
    }
    for (int i = start2 + 2; i < cells.n && !isSpace(cells[i]); ++i) {
        stt_tchar& c = cells[i];
        if (isLetter(c.solution) && c.count >= 2) {
            const int k = firstAlternative(c, isDigit);
            if (k > 0)
                takeAlternative(c, k);
        }
        makeOne(c);
        if (isLetter(c.solution))
            *status = 1;
    }
}

// Spaces of ink among the serial's first characters (up to the 15th) are characters the reading
// missed, marked so and given the rows of the characters before them. Whether there were any.
bool markMissingCharacters(Cells& cells)
{
    const int n = cells.n;
    bool missing = false;
    for (int i = 0; i < std::min(15, n - 2); ++i)
        if (isSpace(cells[i]) && cells[i].ink > MISSING_INK) {
            int y1, y2;
            previousRows(cells, i, y1, y2);
            if (y1 == 0 && y2 == 0)
                y1 = cells[0].y1, y2 = cells[0].y2;
            markMissing(cells, i);
            cells[i].y1 = int16_t(y1), cells[i].y2 = int16_t(y2);
            missing = true;
        }
    return missing;
}

// The manufacturer code of the first three characters: as read when it is known, else the known
// code of alternatives that costs least, if it costs less than the reading and a penalty.
void chooseManufacturerCode(Cells& cells)
{
    auto is = [&](int i, char16_t c) {
        return cells[i].solution == c || (cells[i].count > 1 && cells[i].alt[1].code == c);
    };
    const int penalty
        = is(0, u'W') && cells[1].solution == u'V' && is(2, u'W') ? MANUFACTURER_PENALTY_WVW : MANUFACTURER_PENALTY;
    const char code[3] = { char(cells[0].solution), char(cells[1].solution), char(cells[2].solution) };
    if (manufacturerCodeKnown(code)) {
        for (int i = 0; i < 3; ++i)
            makeOne(cells[i]);
        return;
    }
    int best = cells[0].score + cells[1].score + cells[2].score + penalty, choice[3] = { -1, -1, -1 };
    for (int a = 0; a < cells[0].count; ++a)
        for (int b = 0; b < cells[1].count; ++b)
            for (int c = 0; c < cells[2].count; ++c) {
                const char k[3] = { char(cells[0].alt[a].code), char(cells[1].alt[b].code), char(cells[2].alt[c].code) };
                const int sum = cells[0].alt[a].score + cells[1].alt[b].score + cells[2].alt[c].score;
                if (sum < best && manufacturerCodeKnown(k)) {
                    best = sum;
                    choice[0] = a, choice[1] = b, choice[2] = c;
                }
            }
    if (choice[0] >= 0)
        for (int i = 0; i < 3; ++i) {
            takeAlternative(cells[i], choice[i]);
            makeOne(cells[i]);
        }
}

// The serial's 13th to 17th characters are figures: a capital read there takes a figure of its
// alternatives, and a capital is no alternative there.
void figuresAtTheEnd(Cells& cells)
{
    for (int i = 12; i <= 16; ++i) {
        stt_tchar& c = cells[i];
        if (isCapital(c.solution) && c.count >= 2) {
            const int k = firstAlternative(c, isDigit);
            if (k > 0)
                takeAlternative(c, k);
            c.count = 1;
        } else if (c.count > 1 && isCapital(c.alt[1].code)) {
            c.count = 1;
        }
    }
}

// In the serials of these manufacturers' codes (WAU, WV1 to WV3, WVW) a 7 or a 2 read in the
// 4th to 6th or the 9th character with a Z as its second alternative is the Z.
void zOfTheMaker(Cells& cells)
{
    const std::string start { char(cells[0].solution), char(cells[1].solution), char(cells[2].solution) };
    if (start == "WAU" || start == "WV1" || start == "WV2" || start == "WV3" || start == "WVW")
        for (int i : { 3, 4, 5, 8 }) {
            stt_tchar& c = cells[i];
            if ((c.alt[0].code == u'7' || c.alt[0].code == u'2') && c.count > 1 && c.alt[1].code == u'Z')
                takeAlternative(c, 1);
            if (c.solution == u'Z')
                c.count = 1;
        }
}

// Whether the L characters of the serial give the check character read at `check`; when they do
// not, the one second alternative that makes them give it at the least cost is taken.
bool mendByCheckCharacter(Cells& cells, int L, int check)
{
    std::string code;
    for (int i = 0; i < L; ++i)
        code.push_back(char(cells[i].solution & 0xFF));
    if (checkCharacter(code.data(), L) == char(cells[check].solution))
        return true;
    int best = -1, bestCost = 0, base = 0;
    for (int i = 0; i < L; ++i)
        base += cells[i].alt[0].score;
    for (int i = 0; i < L; ++i) {
        if (cells[i].count < 2)
            continue;
        std::string tried = code;
        tried[size_t(i)] = char(cells[i].alt[1].code & 0xFF);
        const int c = base + cells[i].alt[1].score - cells[i].alt[0].score;
        if (checkCharacter(tried.data(), L) == char(cells[check].solution) && (best < 0 || c < bestCost))
            best = i, bestCost = c;
    }
    if (best >= 0)
        takeAlternative(cells[best], 1);
    return false;
}

void serialRule(Cells& cells, int type, int* status)
{
    *status = 1;
    dropLowAlternatives(cells);
    const int n = cells.n;
    auto finish = [&](int statusValue) {
        for (int i = 0; i < n; ++i)
            reduce(cells[i]);
        *status = statusValue;
    };
    if (n < 3)
        return finish(1);
    const bool missing = markMissingCharacters(cells);
    const int check = n - 1;
    if (n < SERIAL_MIN_CELLS || n > SERIAL_MAX_CELLS || missing || !isSpace(cells[n - 2])) {
        if (n > SERIAL_BLANK_FROM && isSpace(cells[n - 2]))
            blank(cells[check]);
        return finish(1);
    }
    int L = 0;
    while (L < n && !isSpace(cells[L]))
        ++L;
    bool between = false;
    for (int i = L; i < check; ++i)
        between = between || !isSpace(cells[i]);
    auto blankCheck = [&]() {
        if (n > SERIAL_BLANK_FROM)
            blank(cells[check]);
    };
    if (L > SERIAL_LENGTH || between) {
        blankCheck();
        return finish(1);
    }
    auto checkable = [](uint16_t c) { return isDigit(c) || c == u'X'; };
    if (!checkable(cells[check].solution)) {
        const int k = firstAlternative(cells[check], checkable);
        if (k < 0) {
            blankCheck();
            return finish(1);
        }
        takeAlternative(cells[check], k);
    }
    if (L == SERIAL_LENGTH) {
        chooseManufacturerCode(cells);
        figuresAtTheEnd(cells);
        zOfTheMaker(cells);
    }
    const bool held = mendByCheckCharacter(cells, L, check);
    if (n > SERIAL_BLANK_FROM && isSpace(cells[check - 1]))
        blank(cells[check]);
    finish(held && !(type == 23 && L != SERIAL_LENGTH) ? 0 : 1);
}

void marksForSpaces(Cells& cells, char16_t mark)
{
    for (int i = 0; i < cells.n; ++i)
        if (isSpace(cells[i]))
            setMark(cells, i, mark);
}

void postcodeRule(Cells& cells, int* status)
{
    *status = 2;
    marksForSpaces(cells, u'+');
    int end1 = 0;
    while (end1 < cells.n && cells[end1].solution != u'+')
        ++end1;
    int after = end1;
    while (after < cells.n && cells[after].solution == u'+')
        ++after;
    if ((end1 == 4 || end1 == 5) && after < cells.n) {
        for (int i = 0; i < end1; ++i) {
            stt_tchar& c = cells[i];
            if (isLetter(c.solution) && c.count >= 2) {
                const int k = firstAlternative(c, isDigit);
                if (k > 0)
                    takeAlternative(c, k);
            }
        }
        for (int i = end1; i < cells.n; ++i) {
            stt_tchar& c = cells[i];
            replaceEverywhere(c, u'0', u'O');
            if (isDigit19(c.solution) && c.count >= 2) {
                const int k = firstAlternative(c, isLetter);
                if (k > 0)
                    takeAlternative(c, k);
            }
        }
        for (int i = 0; i < cells.n; ++i) {
            cells[i].alt[0].code = cells[i].solution;
            cells[i].alt[0].score = cells[i].score;
        }
        // Case and umlauts of the place only: over the postcode too they would turn its
        // digits 0 into letters O.
        vek_zuk_deci_add_accent(cells.c + end1, cells.n - end1);
    }
}

void dateRule(Cells& cells, int* status)
{
    *status = 2;
    marksForSpaces(cells, u'.');
    for (int i = 0, dots = 0; i < cells.n; ++i)
        if (cells[i].solution == u'.' && ++dots == 3 && i > 7) {
            for (int k = i; k < cells.n; ++k)
                blank(cells[k]);
            break;
        }
}

void numberGroupsRule(Cells& cells, int* status)
{
    *status = 0;
    std::vector<std::pair<int, int>> groups;
    for (int i = 0; i < cells.n;) {
        if (isSpace(cells[i])) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < cells.n && !isSpace(cells[i]))
            ++i;
        groups.emplace_back(start, i);
    }
    const bool sized = std::all_of(
        groups.begin(), groups.end(), [](const auto& g) { return g.second - g.first >= 3 && g.second - g.first <= 5; });
    if (!sized || groups.size() < 2 || groups.size() > 3) {
        *status = 1;
        return;
    }
    if (groups.size() == 2 && groups[1].first - groups[0].second > 6) {
        const int middle = (groups[0].second + groups[1].first) / 2;
        const stt_tchar &last = cells[groups[0].second - 1], &next = cells[groups[1].first];
        setMark(cells, middle, u'-');
        cells[middle].y1 = int16_t((last.y1 + last.y2 + next.y1 + next.y2) / 4);
        cells[middle].y2 = int16_t(cells[middle].y1 + 1);
    }
    for (int i = 0; i < cells.n; ++i)
        reduce(cells[i]);
}

void figuresRule(Cells& cells, int expected, int* status)
{
    dropLowAlternatives(cells);
    for (int i = 0; i < cells.n; ++i)
        reduce(cells[i]);
    *status = cells.n == expected ? 0 : 1;
    for (int i = 0; i < cells.n; ++i)
        if (isSpace(cells[i])) {
            markMissing(cells, i);
            *status = 1;
        }
}

void threeDigitsFirstRule(Cells& cells, int* status)
{
    dropLowAlternatives(cells);
    *status = cells.n < 6 ? 1 : 0;
    for (int i = 0; i < std::min(3, cells.n); ++i) {
        stt_tchar& c = cells[i];
        if (isDigit(c.solution))
            continue;
        const int k = firstAlternative(c, isDigit);
        if (k > 0)
            takeAlternative(c, k);
        else
            blank(c);
    }
    for (int i = 0; i < cells.n; ++i)
        reduce(cells[i]);
    for (int i = 0; i < std::min(6, cells.n); ++i)
        if (isSpace(cells[i])) {
            markMissing(cells, i);
            *status = 1;
        }
}

void zeroToO(Cells& cells)
{
    for (int i = 0; i < cells.n; ++i)
        replaceEverywhere(cells[i], u'0', u'O');
}

void fieldRule(int type, stt_tchar* all, int count, int* status)
{
    Cells cells = theCells(all, count);
    switch (type) {
    case 1:
        plateRule(cells, status);
        break;
    case 2:
    case 6:
    case 13:
        zeroToO(cells);
        vek_zuk_deci_upplow(cells.c, cells.n);
        *status = 2;
        break;
    case 3:
        digitsBetweenLetters(cells);
        zeroToO(cells);
        vek_zuk_deci_add_accent(cells.c, cells.n);
        *status = 0;
        break;
    case 4:
    case 15:
    case 22:
        vek_zuk_deci_keycheck(all, count, status);
        break;
    case 5:
    case 23:
        serialRule(cells, type, status);
        break;
    case 7:
    case 8:
    case 14:
        postcodeRule(cells, status);
        break;
    case 9:
    case 21:
        dateRule(cells, status);
        break;
    case 10:
        for (int i = 0; i < cells.n; ++i)
            reduce(cells[i]);
        *status = cells.n >= 3 && cells.n <= 5 ? 0 : 1;
        break;
    case 11:
        numberGroupsRule(cells, status);
        break;
    case 12:
    case 20:
        zeroToO(cells);
        vek_zuk_deci_add_accent(cells.c, cells.n);
        *status = 0;
        break;
    case 16:
    case 18:
        figuresRule(cells, 4, status);
        break;
    case 17:
        figuresRule(cells, 2, status);
        break;
    case 19:
        threeDigitsFirstRule(cells, status);
        break;
    default:
        break;
    }
}

} // namespace

int vek_zuk_ocr_char(const VekError* error, stt_segocr* context, const stt_dico_find* find, const uint8_t* table,
    int tolerance, int x1, int x2, int y1, int y2, const uint8_t* G, const uint8_t* A, const uint8_t* D,
    const uint8_t* B, const uint8_t* L, int height, int width, int bpr, stt_tchar* cell)
{
    Pool pool(newCandidatePool());
    if (!pool.get()) {
        noMemory(error, MSG_POOL);
        return -1;
    }
    if (vek_zuk_find(error, find, table, tolerance, x1, x2, y1, y2, D, L, bpr, pool.get()) < 0) {
        report(error, CODE_SEARCH);
        return -1;
    }
    if (vek_zuk_find_char(error, context, G, A, B, height, width, bpr, pool.get(), cell) < 0) {
        report(error, CODE_LINE);
        return -1;
    }
    return 0;
}

int vek_zuk_rules(const VekError* error, int type, int tolerance, stt_segocr* context, const stt_dico_find* find,
    const ZukImages& images, stt_tchar* cells, int count, int* status)
{
    *status = 0;
    const Reader reader { error, context, find, tolerance, images };
    if ((type == 4 || type == 15 || type == 22) && !letterPositions(reader, type, cells, count))
        return -1;
    if (fieldType(type).gaps && !readGaps(reader, type, cells, count))
        return -1;
    if (count > 0)
        commonRepairs(cells, count);
    fieldRule(type, cells, count, status);
    return 0;
}
