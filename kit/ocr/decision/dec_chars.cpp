#include "dec_chars.h"

#include "lex_text.h"

namespace {

constexpr uint16_t CASE_TABLE_END = 0x600;
// Letters without case that the decision reads as letters: Hebrew and Arabic.
constexpr uint16_t HEBREW_FIRST = 0x05D0, HEBREW_LAST = 0x05EA;
constexpr uint16_t ARABIC_FIRST = 0x0620, ARABIC_LAST = 0x064A;
constexpr uint16_t SHARP_S = 0x00DF;

template <class Test>
bool every(const uint16_t* text, Test test)
{
    if (!text || text[0] == 0)
        return false;
    for (const uint16_t* p = text; *p; ++p)
        if (!test(*p))
            return false;
    return true;
}

// Greek and Cyrillic small letters whose capital is the same shape drawn taller, neither with
// an accent nor reaching below the base line (д, ц, щ and their like do: their heights differ
// by less).
constexpr char16_t PLAIN_TWINS_GREEK_CYRILLIC[] = u"κοвгжзиклмнопстхчшъыьэюяєѕљњ";

bool greek_cyrillic_twin(uint16_t c)
{
    for (const char16_t* p = PLAIN_TWINS_GREEK_CYRILLIC; *p; ++p)
        if (c == *p || c == Commom::lowercase_to_uppercase[uint16_t(*p)])
            return true;
    return false;
}

} // namespace

bool dec_permitted(const uint8_t* charset, uint16_t c) { return !charset || (c < DEC_CHARSET_EXTENT && charset[c]); }

bool dec_is_digit(uint16_t c) { return c >= '0' && c <= '9'; }

bool dec_is_capital(uint16_t c)
{
    return c == DEC_STROKE || Commom::is_capital(c);
}

bool dec_is_small(uint16_t c)
{
    return c == DEC_STROKE || c == SHARP_S || Commom::is_small_letter(c);
}

bool dec_is_letter(uint16_t c)
{
    return dec_is_capital(c) || dec_is_small(c) || (c >= HEBREW_FIRST && c <= HEBREW_LAST) ||
           (c >= ARABIC_FIRST && c <= ARABIC_LAST) || c >= CASE_TABLE_END;
}

bool dec_is_symbol(uint16_t c)
{
    if (c == DEC_REJECT)
        return true;
    if (c == 0 || c == ' ' || c < 32)
        return false;
    // General punctuation, arrows, shapes and the like above the case tables are symbols too.
    if (c >= 0x2000 && c <= 0x2BFF)
        return true;
    return !dec_is_digit(c) && !dec_is_letter(c);
}

bool dec_twin_heights_compare(uint16_t c) { return dec_case_twin(c) && (c < 0x80 || greek_cyrillic_twin(c)); }

uint16_t dec_case_twin(uint16_t c)
{
    // Small letters of one shape with their capitals: the plain ones and their Latin-1 and
    // Latin Extended-A accented forms whose accent sits the same over either, and the plain
    // Greek and Cyrillic ones.
    static const char16_t small[] = u"cosuvwxzçòóôõöøùúûüšž";
    if (greek_cyrillic_twin(c)) {
        const uint16_t lower = Commom::uppercase_to_lowercase[c], upper = Commom::lowercase_to_uppercase[c];
        return c == lower ? upper : lower;
    }
    for (const char16_t* p = small; *p; ++p) {
        const uint16_t lower = uint16_t(*p), upper = Commom::lowercase_to_uppercase[lower];
        if (c == lower)
            return upper != lower ? upper : 0;
        if (c == upper && upper != lower)
            return lower;
    }
    return 0;
}

bool dec_text_is_digit(const uint16_t* t) { return every(t, dec_is_digit); }
bool dec_text_is_symbol(const uint16_t* t) { return every(t, dec_is_symbol); }
bool dec_text_is_capital(const uint16_t* t) { return every(t, dec_is_capital); }
bool dec_text_is_small(const uint16_t* t) { return every(t, dec_is_small); }
