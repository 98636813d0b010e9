// The shapes print leaves ambiguous, settled in a chosen word's text: the vertical stroke (code
// 1) that reads I, l, 1 or |, a capital I against a small i, a letter O against a digit 0. A
// letter is written only where the page's characters permit it (no character set: all are).
// Texts are zero-terminated UTF-16 and changed in place.
#pragma once

#include "dec_lexenv.h"

#include <cstdint>
#include <string>

// Strokes of a word that is not a lexicon word: by the lexicon piece by piece, then by their
// neighbours (I in capitals), the rest l. 0, or -1 when a stroke can be neither l nor I.
int vek_dec_special_Il(std::u16string& text, const stt_lexenv* env, const uint8_t* charset);
// The stroke at position k of a lexicon word: l, else I, else i, the first that keeps it a
// lexicon word (the last written stays). 0, or -1 when the stroke stays.
int vek_dec_special_convert_Il(const stt_lexenv* env, std::u16string& text, size_t k, const uint8_t* charset);
// Letters read where print leaves a bare stroke (l, I, and 1 between letters) in a piece of a word
// that is no lexicon word: when the piece with those letters as strokes is a lexicon word, they
// become strokes, for vek_dec_special_Il to settle. 1 when a piece changed, 0 when none did, -1
// on a lookup error.
int vek_dec_lookalike_strokes(std::u16string& text, const stt_lexenv* env);
// Digits read for letters of a like shape inside a piece of a word that is no lexicon word (6
// for an o with an acute, 0 for o, 5 for s): when the piece, punctuation around it aside, with
// at most two such digits made letters the page permits is a lexicon word, they become those
// letters; a word numbered by a digit after it is looked up without the number (FICHER01 read
// for FICHERO1). A piece with fewer than three Latin letters (8am, 5th) stays. 1 when a piece changed, 0 when
// none did, -1 on a lookup error.
int vek_dec_lookalike_digits(std::u16string& text, const stt_lexenv* env, const uint8_t* charset);
// A word of capitals numbered by the digit 1 after it, the 1 read as a small l or a bare stroke
// (FICHEIROl for FICHEIRO1) or as a closing square bracket that opens nowhere (FICHERO]): when
// the capitals, punctuation around the piece aside, are a lexicon word, the last letter (the
// bracket) becomes the 1. No capital word ends in a small l. 1 when a piece
// changed, 0 when none did, -1 on a lookup error.
int vek_dec_numbered_by_one(std::u16string& text, const stt_lexenv* env, const uint8_t* charset);
// A Roman numeral's last I read as a closing square bracket that opens nowhere (MCMXLVII] for
// MCMXLVIII: the I's serifs make the bracket's corners): when the capitals before the bracket,
// two or more, with an I for it are a Roman numeral by the word rules, the bracket becomes the I.
// 1 when a piece changed, 0 when none did.
int vek_dec_roman_bracket(std::u16string& text, const stt_lexenv* env, const uint8_t* charset);
// Letters read under another accent of the same letter (a circumflex or diaeresis for a tilde, a
// ring or grave accent; an f for an i under an acute; à, Ö for ò), in a piece of a word that is no lexicon word: when the piece,
// punctuation around it aside, with at most three of its accented letters under another accent
// the page permits (or none) is a lexicon word, they become those letters. Failing that, a bare
// i of the piece read for an i under an acute or grave accent (saida, cosi) takes the mark where
// that makes a lexicon word. 1 when a piece changed, 0 when none did, -1 on a lookup error.
int vek_dec_lookalike_accents(std::u16string& text, const stt_lexenv* env, const uint8_t* charset);
// That last rule alone: a bare i of a piece that is no lexicon word takes an acute or grave
// accent where that makes a lexicon word (saida, cosi). 1 when a piece changed, 0 when none did,
// -1 on a lookup error.
int vek_dec_marked_i(std::u16string& text, const stt_lexenv* env, const uint8_t* charset);
// Brackets read for the stroke letters beside them (]{neas or [[neas for líneas: the l's serif
// and the acute's slant make a bracket's corners), in a piece of a word that is no lexicon word
// and has three letters or more: when the piece with at most two of its brackets made l, í, i,
// ì or I (the page permitting) is a lexicon word, they become those letters; an opening square
// bracket nothing in the piece closes is tried as E too, and the piece's look-alike digits as
// their letters (0PZION[ for OPZIONE). A piece that opens and closes with brackets is in brackets
// and stays. 1 when a piece changed, 0 when none did,
// -1 on a lookup error.
int vek_dec_lookalike_brackets(std::u16string& text, const stt_lexenv* env, const uint8_t* charset);
// A word in capitals that lost the mark of one capital (EXPRESSAO for EXPRESSÃO, OPCION for
// OPCIÓN: a capital's mark is small and sits close on it). The lexicons take words in capitals
// with their marks left out, so the word itself is no test: its small letters are. In a piece of
// three capitals or more (punctuation and a number after it aside) whose small-letter form is no
// lexicon word, a bare vowel, C or N that under one mark the page permits makes the small-letter
// form a lexicon word takes that mark as a capital; so does a Russian И whose breve makes the
// word (ФАИЛ for ФАЙЛ). 1 when a piece changed, 0 when none did, -1 on a lookup error.
int vek_dec_capital_lost_mark(std::u16string& text, const stt_lexenv* env, const uint8_t* charset);
// Whether `marked` is a capital `bare` (A-Z) under one of the marks vek_dec_capital_lost_mark writes.
bool vek_dec_is_marked_capital_of(char16_t marked, char16_t bare);
// Whether the letter is one of a group of accented forms of one letter that the shapes confuse.
bool vek_dec_has_accent_lookalikes(char16_t c);
// A bracket closed by one of another kind in the word ([b) or (b]) is a pair of parentheses, the
// commonest brackets of print, when they are permitted.
int vek_dec_special_brackets(std::u16string& text, const uint8_t* charset);
// Capital I between letters of a small word becomes i.
int vek_dec_special_Ii(std::u16string& text, const uint8_t* charset);
// A small l that begins a word before a capital (two letters or more: lD) or before n or m (three
// letters or more), which no word of the Latin alphabets begins with (lnstala, lmmettere), is the
// capital I; so is one beginning a compound's part after a hyphen or slash (User-lD). An
// option's letters after its hyphen stay (-lncurses).
int vek_dec_special_initial_l(std::u16string& text, const uint8_t* charset);
// A capital L after a small letter within a piece of a word that is no lexicon word is the small
// l of a face whose l has a foot (SchLüsseL), where the piece with all such L made l is a lexicon
// word. 1 when a piece changed, 0 when none did, -1 on a lookup error.
int vek_dec_footed_l(std::u16string& text, const stt_lexenv* env, const uint8_t* charset);
// A small l among capitals (ASCll, FlLE1, ATTENZlONE), and an i beside it (ASCil), in a piece between spaces whose other
// letters are all capitals, two or more: the capital I, whose stroke the shapes cannot tell
// from it; a word of capitals has no small letter (a plural's s aside: FlLEs). With four
// capitals or more, a small letter of its capital's shape (c o s u v w x z) and a 0 or 1 between
// two capitals, one for every four capitals at most, are that capital, the O and the I
// (ATTENzI0NE); an acronym with a small letter (VoIP, IPv6, MHz) has fewer capitals.
int vek_dec_capitals_l(std::u16string& text, const uint8_t* charset);
// A small letter of the same shape as its capital (c o s u v w x z), which the capitals rule may
// write as the capital.
bool vek_dec_has_case_twin(char16_t c);
// A capital O next to digits becomes 0, marks between them aside (1O.5, 2O%); a code's part of
// letters stays beside its figures past the hyphen (PO-2021, REF~2O26).
int vek_dec_special_O0(std::u16string& text, const uint8_t* charset);
// The strokes of a lexicon word of `language` (-1 any): the two- and three-letter cores Is, Il,
// Ils of the languages that have them, then every stroke l, I or i, the first that keeps the word
// in the language's lexicon. 0, or -1 on a lookup error or when no letter can be written.
int vek_dec_lexicon_Il(const stt_lexenv* env, std::u16string& word, const uint8_t* charset, int language);
// 1 when a and b are the same shapes (b's stroke is a's 1, I or l; b's ' a's comma; b's . a's
// middle dot; b's O a's 0), or when a and b's case look-alike are; else 0.
int vek_dec_same_shape(const uint8_t* charset, const std::u16string& a, const std::u16string& b);
int vek_dec_same_shape_1(const std::u16string& a, const std::u16string& b);
// 1 when the word, from its first character that is no symbol, is an elision of the language
// (French, Catalan, Italian: l', qu', dell') whose stroke may read l or L; else 0.
int vek_dec_is_elision(int language, const std::u16string& word);
// The end of the longest elision of the language that begins the word after its leading
// symbols, 0 when none does.
size_t vek_dec_elision_end(int language, const std::u16string& word);
// The lexicon lookup of a candidate word (vek_lex_find's results): a word that is not found is
// looked up as its capitals when it is a plural of capitals with a small s (FICHIERs as FICHIERS),
// else, when it begins with an elision of the lexicons' master language and goes on with a
// letter, behind the elision.
int vek_dec_lex_find(const stt_lexenv* env, const std::u16string& text, int* weight, int* kind, int* language);
// 1 when the text holds a stroke.
int vek_dec_with_Il(const std::u16string& text);
