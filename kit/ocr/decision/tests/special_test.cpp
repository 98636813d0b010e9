// The look-alike shapes of clean print settled in a word that is no lexicon word: bare strokes
// read as l, I or 1 where the lexicon knows the word with a stroke there, and brackets of two
// kinds that close each other, digits read for letters of a like shape.
#include "dec_chars.h"
#include "dec_special.h"
#include "dec_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dectest::Env;
using dectest::Lexicon;

std::string utf8(const std::u16string& t)
{
    std::string s;
    for (char16_t c : t) {
        if (c < 0x80) {
            s += char(c);
        } else if (c < 0x800) {
            s += char(0xC0 | (c >> 6)), s += char(0x80 | (c & 0x3F));
        } else {
            s += char(0xE0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
        }
    }
    return s;
}

std::string narrow(const std::u16string& t)
{
    std::string s;
    for (char16_t c : t)
        s += c == DEC_STROKE ? '|' : char(c);
    return s;
}

TEST(SpecialShapes, StrokeLettersOfAWordTheLexiconKnowsAreSettledByIt)
{
    // Capitalised forms listed as the engine's lexicons allow them by their rules.
    Lexicon english({"if", "If", "in", "In", "interface", "Interface", "item", "Item", "Illinois", "all", "ill", "Ill",
                     "help", "it", "It"},
                    1);
    const Env env(vek_lex_set_env(english.get()));
    ASSERT_TRUE(env);
    struct Case {
        std::u16string read, expected;
    };
    const Case cases[] = {
        {u"lf", u"If"},               // capital I read as small l at a sentence's start
        {u"ln", u"In"},
        {u"lnterface", u"Interface"},
        {u"ltem", u"Item"},
        {u"lllinois", u"Illinois"},   // three strokes, the first a capital
        {u"a1l", u"all"},             // a 1 between letters
        {u"Ill", u"Ill"},             // a lexicon word as read stays
        {u"help", u"help"},
        {u"hlep", u"hlep"},           // no lexicon word with strokes there either
        {u"lt", u"It"},
        {u"10", u"10"},               // digits are no strokes
        {u"1st", u"1st"},
        {u"lf it", u"If it"},         // piece by piece
    };
    for (const Case& c : cases) {
        std::u16string text = c.read;
        ASSERT_GE(vek_dec_lookalike_strokes(text, env.get()), 0) << narrow(c.read);
        ASSERT_EQ(vek_dec_special_Il(text, env.get(), nullptr), 0) << narrow(c.read);
        EXPECT_EQ(narrow(text), narrow(c.expected)) << narrow(c.read);
    }
}

TEST(SpecialShapes, StrokeLettersStayWithoutALexicon)
{
    std::u16string text = u"lf";
    EXPECT_EQ(vek_dec_lookalike_strokes(text, nullptr), 0);
    EXPECT_EQ(narrow(text), "lf");
}

TEST(SpecialShapes, BracketsOfTwoKindsThatCloseEachOtherAreParentheses)
{
    struct Case {
        std::u16string read, expected;
        bool permitted;
    };
    const Case cases[] = {
        {u"[b)", u"(b)", true},
        {u"(b]", u"(b)", true},
        {u"{c)", u"(c)", true},
        {u"[b]", u"[b]", true},   // a pair of one kind stays
        {u"(b)", u"(b)", true},
        {u"[b", u"[b", true},     // nothing closes it in the word
        {u"b)", u"b)", true},
        {u"([a)]", u"((a))", true}, // inner pair first, then the outer
        {u"[b)", u"[b)", false},  // parentheses not on the page
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> charset(DEC_CHARSET_EXTENT, 1);
        charset[u'('] = c.permitted;
        std::u16string text = c.read;
        ASSERT_EQ(vek_dec_special_brackets(text, c.permitted ? nullptr : charset.data()), 0);
        EXPECT_EQ(narrow(text), narrow(c.expected)) << narrow(c.read);
    }
}

TEST(SpecialShapes, DigitsReadForLettersOfAWordTheLexiconKnowsBecomeTheLetters)
{
    Lexicon words({"información", "Combinación", "opción", "con", "sobre", "был", "MP3", "schön", "bam", "Bam", "sth",
                   "FICHERO"},
                  1);
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    std::vector<uint8_t> ascii(DEC_CHARSET_EXTENT, 0);
    for (char16_t c = 0x20; c < 0x7F; ++c)
        ascii[c] = 1;
    struct Case {
        std::u16string read, expected;
        const uint8_t* charset;
    };
    const Case cases[] = {
        {u"informaci6n", u"información", nullptr}, // o with an acute read as 6
        {u"Combinaci6n,", u"Combinación,", nullptr}, // punctuation around the word stays
        {u"(opci6n)", u"(opción)", nullptr},
        {u"sch6n", u"schön", nullptr},           // the next look-alike when the first makes no word
        {u"s0bre c0n", u"sobre c0n", nullptr},   // piece by piece; two letters are too few
        {u"6ыл", u"был", nullptr},               // the Cyrillic be
        {u"s0br3", u"s0br3", nullptr},           // 3 is no letter of sobre: nothing changes
        {u"MP3", u"MP3", nullptr},               // a lexicon word as read stays
        {u"10km", u"10km", nullptr},             // a number with its unit
        {u"8am", u"8am", nullptr},               // a time and an ordinal: too few letters for a word
        {u"5th", u"5th", nullptr},
        {u"informaci6n", u"informaci6n", ascii.data()}, // the accented letter is not on the page
        {u"inf0rmaci6n", u"información", nullptr}, // two digits
        {u"c0n4", u"c0n4", nullptr},             // a digit with no look-alike: a code, not a word
        {u"FICHER01", u"FICHERO1", nullptr},     // a word numbered by the digit after it
        {u"FICHER02.", u"FICHERO2.", nullptr},
        {u"FICHER0", u"FICHERO", nullptr},
        {u"FICHER012", u"FICHER012", nullptr},   // more than one digit after it: a code
    };
    for (const Case& c : cases) {
        std::u16string text = c.read;
        ASSERT_GE(vek_dec_lookalike_digits(text, env.get(), c.charset), 0) << utf8(c.read);
        EXPECT_EQ(utf8(text), utf8(c.expected)) << utf8(c.read);
    }
    std::u16string text = u"informaci6n";
    EXPECT_EQ(vek_dec_lookalike_digits(text, nullptr, nullptr), 0); // no lexicon, no change
    EXPECT_EQ(utf8(text), "informaci6n");
}

TEST(SpecialShapes, ACapitalWordNumberedByOneReadAsASmallLTakesTheDigit)
{
    Lexicon words({"FICHERO", "FICHEIRO", "NOTA", "all"}, 1);
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    std::vector<uint8_t> noDigits(DEC_CHARSET_EXTENT, 1);
    for (char16_t c = u'0'; c <= u'9'; ++c)
        noDigits[c] = 0;
    const std::u16string stroke(1, char16_t(DEC_STROKE));
    struct Case {
        std::u16string read, expected;
        const uint8_t* charset;
    };
    const Case cases[] = {
        {u"FICHEROl", u"FICHERO1", nullptr},
        {u"FICHEIROl,", u"FICHEIRO1,", nullptr}, // punctuation after the number stays
        {u"(NOTA" + stroke + u")", u"(NOTA1)", nullptr}, // a bare stroke
        {u"FICHEROl", u"FICHEROl", noDigits.data()},  // no digit on the page
        {u"FICHERAl", u"FICHERAl", nullptr},          // no lexicon word before it
        {u"Ficherol", u"Ficherol", nullptr},          // not all capitals
        {u"ALL", u"ALL", nullptr},                    // a capital L is a letter
        {u"NOl", u"NOl", nullptr},                    // too short to tell
        {u"FICHERO]", u"FICHERO1", nullptr},          // the 1 read as a closing bracket
        {u"FICHERO],", u"FICHERO1,", nullptr},
        {u"[FICHERO]", u"[FICHERO]", nullptr},        // a word in brackets
        {u"FICHERA]", u"FICHERA]", nullptr},          // no lexicon word before it
    };
    for (const Case& c : cases) {
        std::u16string text = c.read;
        ASSERT_GE(vek_dec_numbered_by_one(text, env.get(), c.charset), 0) << narrow(c.read);
        EXPECT_EQ(narrow(text), narrow(c.expected)) << narrow(c.read);
    }
    // The decision's order: O beside a digit becomes 0, then the look-alike digits give a lexicon
    // word numbered by that digit its O back, whichever of O and 0 was read.
    for (std::u16string read : {u"FICHER02", u"FICHERO2"}) {
        vek_dec_special_O0(read, nullptr);
        ASSERT_GE(vek_dec_lookalike_digits(read, env.get(), nullptr), 0);
        EXPECT_EQ(narrow(read), "FICHERO2");
    }
}

TEST(SpecialShapes, ACapitalOBesideDigitsIsTheZeroButACodesLettersStayPastTheHyphen)
{
    struct Case {
        std::u16string read, expected;
    };
    const Case cases[] = {
        {u"1O5", u"105"},
        {u"1O.5", u"10.5"},   // marks between them aside
        {u"O.5", u"0.5"},
        {u"2O%", u"20%"},
        {u"2O-3O", u"20-30"}, // each O beside its own figure
        {u"1O-O5", u"10-05"},
        {u"PO-2021-6337", u"PO-2021-6337"}, // a code's letters past its hyphen
        {u"REF~2O26", u"REF~2026"},
        {u"ORD\u20132019", u"ORD\u20132019"},
        {u"FOO", u"FOO"},
    };
    for (const Case& c : cases) {
        std::u16string text = c.read;
        vek_dec_special_O0(text, nullptr);
        EXPECT_EQ(narrow(text), narrow(c.expected)) << narrow(c.read);
    }
}

TEST(SpecialShapes, ARomanNumeralsLastIReadAsAClosingBracketIsTheI)
{
    Lexicon words({"all"}, 1);
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    std::vector<uint8_t> noCapitalI(DEC_CHARSET_EXTENT, 1);
    noCapitalI[u'I'] = 0;
    struct Case {
        std::u16string read, expected;
        const uint8_t* charset;
    };
    const Case cases[] = {
        {u"MCMXLVII]", u"MCMXLVIII", nullptr},
        {u"MM]", u"MMI", nullptr},
        {u"XX],", u"XXI,", nullptr},           // punctuation after the numeral stays
        {u"(MMII]", u"(MMIII", nullptr},       // an opening parenthesis the bracket does not close
        {u"[MM]", u"[MM]", nullptr},           // a numeral in brackets
        {u"X]", u"X]", nullptr},               // one capital is too little
        {u"XIII]", u"XIII]", nullptr},         // no numeral with one I more
        {u"DVD]", u"DVD]", nullptr},           // capitals that are no numeral
        {u"mm]", u"mm]", nullptr},             // small letters
        {u"MM]", u"MM]", noCapitalI.data()},   // no capital I on the page
    };
    for (const Case& c : cases) {
        std::u16string text = c.read;
        const int changed = vek_dec_roman_bracket(text, env.get(), c.charset);
        EXPECT_EQ(changed, c.expected != c.read ? 1 : 0) << narrow(c.read);
        EXPECT_EQ(narrow(text), narrow(c.expected)) << narrow(c.read);
    }
}

TEST(SpecialShapes, LettersReadUnderAnotherAccentOfAWordTheLexiconKnowsTakeItsAccent)
{
    Lexicon words({"são", "Não", "condições", "på", "está", "pôr", "por", "más", "debería", "fichero", "può", "ciò", "là",
                   "saída", "vírgula", "così", "sai", "aí", "ímpio", "distribuída"},
                  1);
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    std::vector<uint8_t> noTilde(DEC_CHARSET_EXTENT, 1);
    noTilde[u'\u00E3'] = 0;
    std::vector<uint8_t> noMarkedI(DEC_CHARSET_EXTENT, 1);
    noMarkedI[u'\u00ED'] = noMarkedI[u'\u00EC'] = 0;
    struct Case {
        std::u16string read, expected;
        const uint8_t* charset;
    };
    const Case cases[] = {
        {u"sâo", u"são", nullptr},             // a tilde read as a circumflex
        {u"Näo,", u"Não,", nullptr},           // as a diaeresis, on a capital, before a comma
        {u"condiçöes", u"condições", nullptr}, // the ç kept, the ö made õ
        {u"pâ", u"på", nullptr},               // a ring read as a circumflex
        {u"està", u"está", nullptr},           // the grave accent for the acute
        {u"pôr", u"pôr", nullptr},             // a lexicon word as read stays
        {u"mâs", u"más", nullptr},
        {u"sâo", u"sâo", noTilde.data()},      // the tilde is not on the page
        {u"cäsa", u"cäsa", nullptr},           // no form makes a lexicon word
        {u"sao", u"sao", nullptr},             // a bare letter is not given a mark
        {u"deberfa", u"debería", nullptr},     // an i under an acute read as f
        {u"fichero", u"fichero", nullptr},     // an f of a lexicon word stays
        {u"fuera", u"fuera", nullptr},         // and of a word no form makes one
        {u"pu\u00E0", u"pu\u00F2", nullptr},   // puà: a small letter under a grave accent is a bowl
        {u"ci\u00E0.", u"ci\u00F2.", nullptr},
        {u"pu\u00D6", u"pu\u00F2", nullptr},   // puÖ: a capital with a diaeresis at a small letter's place
        {u"l\u00E0", u"l\u00E0", nullptr},     // là, a lexicon word, stays
        // The dot of an i read for the acute or grave accent over it.
        {u"saida", u"sa\u00EDda", nullptr},
        {u"virgula.", u"v\u00EDrgula.", nullptr}, // before a full stop
        {u"cosi", u"cos\u00EC", nullptr},         // under a grave accent
        {u"impio", u"\u00EDmpio", nullptr},       // the first of two i's
        {u"distribuida", u"distribu\u00EDda", nullptr},
        {u"sai", u"sai", nullptr},                 // a lexicon word as read stays
        {u"saida", u"saida", noMarkedI.data()},    // no marked i on the page
        {u"saidas", u"saidas", nullptr},           // no mark makes a lexicon word
        {u"SAIDA", u"SAIDA", nullptr},             // a capital I has no dot to mistake
    };
    for (const Case& c : cases) {
        std::u16string text = c.read;
        ASSERT_GE(vek_dec_lookalike_accents(text, env.get(), c.charset), 0) << utf8(c.read);
        EXPECT_EQ(utf8(text), utf8(c.expected)) << utf8(c.read);
    }
    std::u16string text = u"sâo";
    EXPECT_EQ(vek_dec_lookalike_accents(text, nullptr, nullptr), 0);
    EXPECT_EQ(utf8(text), "sâo");
}

TEST(SpecialShapes, ASmallLBeginningAWordBeforeNMOrACapitalIsTheCapitalI)
{
    struct Case {
        std::u16string read, expected;
    };
    const Case cases[] = {
        {u"lnstala", u"Instala"},
        {u"lmmettere", u"Immettere"},
        {u"(lncoming.", u"(Incoming."},    // punctuation before the word
        {u"lDs", u"IDs"},
        {u"lD", u"ID"},
        {u"lNSTALL", u"INSTALL"},
        {u"lm", u"lm"},                    // a unit: too short for a word
        {u"lado", u"lado"},                // an l any word may begin with
        {u"llamar", u"llamar"},
        {u"alma", u"alma"},                // an l inside a word
        {u"ok lnstala", u"ok Instala"},    // piece by piece
        // A compound's part after a hyphen or slash begins a word too; an option's does not.
        {u"User-lD,", u"User-ID,"},
        {u"TCP/lP", u"TCP/IP"},
        {u"Linux-lnstallation", u"Linux-Installation"},
        {u"-lncurses", u"-lncurses"},
        {u"--lDAP", u"--lDAP"},
        {u"cc -lm", u"cc -lm"},
        {u"Makro-lm", u"Makro-lm"},       // too short a part
        {u"Wahl-los", u"Wahl-los"},
    };
    for (const Case& c : cases) {
        std::u16string text = c.read;
        ASSERT_EQ(vek_dec_special_initial_l(text, nullptr), 0);
        EXPECT_EQ(utf8(text), utf8(c.expected)) << utf8(c.read);
    }
    std::vector<uint8_t> noCapitalI(DEC_CHARSET_EXTENT, 1);
    noCapitalI[u'I'] = 0;
    std::u16string text = u"lnstala";
    ASSERT_EQ(vek_dec_special_initial_l(text, noCapitalI.data()), 0);
    EXPECT_EQ(utf8(text), "lnstala") << "no capital I on the page";
}

TEST(SpecialShapes, ASmallLAmongCapitalsIsTheCapitalI)
{
    struct Case {
        std::u16string read, expected;
    };
    const Case cases[] = {
        {u"ASCll", u"ASCII"},
        {u"FlLE1", u"FILE1"},               // digits do not count as small letters
        {u"ASCil", u"ASCII"},               // an i beside an l: two strokes
        {u"ASCi", u"ASCi"},                 // an i alone is a small letter
        {u"(ATTENZlONE:", u"(ATTENZIONE:"}, // punctuation around the word
        {u"ok ASCll", u"ok ASCII"},         // piece by piece
        {u"Pl", u"Pl"},                     // one capital is no word of capitals
        {u"Hello", u"Hello"},               // small letters other than l
        {u"GmbHl", u"GmbHl"},
        // Small letters after capitals: an l between capitals, two of them before it.
        {u"PR\u00c4FlXaa,", u"PR\u00c4FIXaa,"},
        {u"NaAlO2", u"NaAlO2"},             // one capital before: a word's own l
        {u"HTMLlint", u"HTMLlint"},         // a small letter after it
        {u"lD", u"lD"},                     // one capital: left to the initial-l rule
        {u"TOTAL", u"TOTAL"},
        // Small letters of their capital's shape, and round digits and strokes between capitals.
        {u"ATTENzI0NE:", u"ATTENZIONE:"},
        {u"DIRECTORY(s)", u"DIRECTORY(s)"}, // a plural's letters in brackets
        {u"DIRECTORlES(s)", u"DIRECTORIES(s)"},
        {u"SOURCEs", u"SOURCEs"},           // the plural's s
        {u"FlFOs", u"FIFOs"},               // the plural's s after a stroke among the capitals
        {u"(FlFOs)", u"(FIFOs)"},
        {u"Fls", u"Fls"},                   // one capital and a stroke: no word of capitals
        {u"SOURcE", u"SOURCE"},
        {u"VoIP", u"VoIP"},                 // an acronym's small letter: too few capitals
        {u"IPv6", u"IPv6"},
        {u"MHz", u"MHz"},
        {u"ANoNYMe", u"ANoNYMe"},           // a small letter of no capital's shape
        {u"AcCoRD", u"AcCoRD"},             // more twins than one for four capitals
        {u"FICHIER01", u"FICHIER01"},       // a number after the word, not between capitals
        {u"ISO9001", u"ISO9001"},
        {u"ABC1DEF", u"ABCIDEF"},
    };
    for (const Case& c : cases) {
        std::u16string text = c.read;
        ASSERT_EQ(vek_dec_capitals_l(text, nullptr), 0);
        EXPECT_EQ(utf8(text), utf8(c.expected)) << utf8(c.read);
    }
    std::vector<uint8_t> noCapitalI(DEC_CHARSET_EXTENT, 1);
    noCapitalI[u'I'] = 0;
    std::u16string text = u"ASCll";
    ASSERT_EQ(vek_dec_capitals_l(text, noCapitalI.data()), 0);
    EXPECT_EQ(utf8(text), "ASCll") << "no capital I on the page";
}

TEST(SpecialShapes, BracketsReadForStrokeLettersOfAWordTheLexiconKnowsBecomeTheLetters)
{
    Lexicon words({"líneas", "lista", "bien", "destino", "este", "estela", "opzione", "opzioni"}, 1);
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    std::vector<uint8_t> noAcute(DEC_CHARSET_EXTENT, 1);
    noAcute[u'\u00ED'] = 0;
    struct Case {
        std::u16string read, expected;
        const uint8_t* charset;
    };
    const Case cases[] = {
        {u"]{neas", u"l\u00EDneas", nullptr},      // l and í both read as brackets
        {u"[[neas,", u"l\u00EDneas,", nullptr},    // punctuation after the word stays
        {u"]ista", u"lista", nullptr},
        {u"[lista]", u"[lista]", nullptr},         // a word in brackets
        {u"]{neas", u"]{neas", noAcute.data()},    // no í on the page
        {u"[xyz", u"[xyz", nullptr},               // no letters make a lexicon word
        {u"b]{n", u"b]{n", nullptr},
        {u"[a]", u"[a]", nullptr},                 // too few letters
        // An E whose arms the shapes lost reads as an opening bracket nothing closes.
        {u"D[STINO", u"DESTINO", nullptr},
        {u"[ste", u"Este", nullptr},
        {u"]ste", u"]ste", nullptr},               // a closing bracket is no E
        {u"[ste]a", u"[ste]a", nullptr},           // a bracket closed after it is a bracket
        {u"0PZION[,", u"OPZIONE,", nullptr},       // with a round digit at the word's edge
        {u"opzion[", u"opzioni", nullptr},         // among small letters, a stroke first
    };
    for (const Case& c : cases) {
        std::u16string text = c.read;
        ASSERT_GE(vek_dec_lookalike_brackets(text, env.get(), c.charset), 0) << utf8(c.read);
        EXPECT_EQ(utf8(text), utf8(c.expected)) << utf8(c.read);
    }
    std::u16string text = u"]{neas";
    EXPECT_EQ(vek_dec_lookalike_brackets(text, nullptr, nullptr), 0);
}

TEST(SpecialShapes, ACapitalLAfterASmallLetterIsTheFootedSmallLOfALexiconWord)
{
    Lexicon words({"Schlüssel", "verschlüsselt", "McLean", "all"}, 1);
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    std::vector<uint8_t> noSmallL(DEC_CHARSET_EXTENT, 1);
    noSmallL[u'l'] = 0;
    struct Case {
        std::u16string read, expected;
        const uint8_t* charset;
    };
    const Case cases[] = {
        {u"SchLüsseL", u"Schlüssel", nullptr},         // every such L
        {u"verschLüsseLt.", u"verschlüsselt.", nullptr}, // punctuation after the word stays
        {u"McLean", u"McLean", nullptr},               // a lexicon word as read
        {u"SchLüsseLn", u"SchLüsseLn", nullptr},       // no lexicon word with l
        {u"ALL", u"ALL", nullptr},                     // after capitals, a capital
        {u"SchLüsseL", u"SchLüsseL", noSmallL.data()}, // no small l on the page
    };
    for (const Case& c : cases) {
        std::u16string text = c.read;
        ASSERT_GE(vek_dec_footed_l(text, env.get(), c.charset), 0) << utf8(c.read);
        EXPECT_EQ(utf8(text), utf8(c.expected)) << utf8(c.read);
    }
}

TEST(SpecialShapes, AWordInCapitalsThatLostAMarkTakesItWhereItsSmallLettersTell)
{
    // The lexicon holds small letters, as the shipped ones do; "esta" and "num" are words as read.
    Lexicon words({"expressão", "opción", "esta", "num", "não"}, 1);
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    std::vector<uint8_t> noTilde(DEC_CHARSET_EXTENT, 1);
    noTilde[u'\u00C3'] = 0;
    struct Case {
        std::u16string read, expected;
        const uint8_t* charset;
    };
    const Case cases[] = {
        {u"EXPRESSAO", u"EXPRESS\u00C3O", nullptr},
        {u"(OPCION).", u"(OPCI\u00D3N).", nullptr},  // punctuation around the word stays
        {u"OPCION1", u"OPCI\u00D3N1", nullptr},      // a word numbered after it
        {u"NAO", u"N\u00C3O", nullptr},
        {u"EXPRESSAO", u"EXPRESSAO", noTilde.data()}, // the tilde is not on the page
        {u"ESTA", u"ESTA", nullptr},                  // a word as read: esta, not está
        {u"NUM2", u"NUM2", nullptr},
        {u"Opcion", u"Opcion", nullptr},              // not all capitals
        {u"XYZA", u"XYZA", nullptr},                  // no mark makes a word
        {u"NA", u"NA", nullptr},                      // too short to tell
    };
    // A Russian И that lost its breve; a word known with И stays.
    Lexicon russian({"файл", "мои", "стой"}, 1);
    const Env renv(vek_lex_set_env(russian.get()));
    ASSERT_TRUE(renv);
    std::vector<uint8_t> noShortI(DEC_CHARSET_EXTENT, 1);
    noShortI[u'\u0419'] = 0;
    const Case russianCases[] = {
        {u"\u0424\u0410\u0418\u041B", u"\u0424\u0410\u0419\u041B", nullptr},            // ФАИЛ: ФАЙЛ
        {u"\u0424\u0410\u0418\u041B,", u"\u0424\u0410\u0419\u041B,", nullptr},          // ФАИЛ,
        {u"\u0424\u0410\u0418\u041B", u"\u0424\u0410\u0418\u041B", noShortI.data()},    // no Й on the page
        {u"\u041C\u041E\u0418", u"\u041C\u041E\u0418", nullptr},                          // МОИ is a word as read
        {u"\u0444\u0430\u0438\u043B", u"\u0444\u0430\u0438\u043B", nullptr},            // not capitals
    };
    for (const Case& c : russianCases) {
        std::u16string text = c.read;
        ASSERT_GE(vek_dec_capital_lost_mark(text, renv.get(), c.charset), 0) << utf8(c.read);
        EXPECT_EQ(utf8(text), utf8(c.expected)) << utf8(c.read);
    }
    for (const Case& c : cases) {
        std::u16string text = c.read;
        ASSERT_GE(vek_dec_capital_lost_mark(text, env.get(), c.charset), 0) << utf8(c.read);
        EXPECT_EQ(utf8(text), utf8(c.expected)) << utf8(c.read);
    }
    std::u16string text = u"EXPRESSAO";
    EXPECT_EQ(vek_dec_capital_lost_mark(text, nullptr, nullptr), 0);
}

} // namespace
