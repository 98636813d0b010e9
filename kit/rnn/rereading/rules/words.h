// Whole words: the classic word kept where the lexicon knows it and the reader's not, letters the
// reader dropped, and the walks over the reader's and the classic words the rules share.
#pragma once

#include "reading/reading.h"
#include "reading/words.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rereading
{

// A word whose every character the reader read surer than this is a name or a word of another
// language, read as printed ("TERM" on a Portuguese page).
constexpr double SURE_PROBA = 0.8;

// The reader's letters in a row (spaces aside), and the word and the letter in it of each.
struct LettersInRow {
    std::u16string text;
    std::vector<std::pair<size_t, size_t>> at;
};

// The classic shapes' reading of a blurred or broken hyphen.
constexpr char16_t TILDE = u'~';

// What the reader read for each of the classic word's marks the decision could not read, when it
// holds two or more, each between letters read (letters alone, marks around them aside): the
// one or two letters of each, where the reader's word is the read letters with them in between
// one way only, into a word `known` knows, the marks around it as the classic read them. Empty
// when none fits.
std::vector<std::u16string> reader_fills_for_rejects(const std::u16string& classic, const std::u16string& reader,
                                                     const std::function<bool(const std::u16string&)>& known);

// A command option's name: a dash or a tilde, then one letter or mark, and at most closing
// punctuation ("-c", "~l,", "-[."). The lexicon knows its letter alone as a word, which tells
// nothing, and the classic shapes take c for e, t for l, a dash for a tilde there.
bool is_option_name(const std::u16string& word);

// Both words are an abbreviation of two or three capitals (a plural s and the marks around it
// aside), the recurrent one with one round capital read as another ("ID" for the classic IO,
// "CDs" for COs, "CRC" for ORO, each of its kind alike; a Greek or Cyrillic classic capital as the
// Latin one it looks like), a capital kept, the marks
// around it as the classic read them. The lexicon knows the classic spelling by its small
// letters as often as not (io, cos), which tells nothing of an abbreviation.
bool reads_abbreviation_lookalike(const std::u16string& classic, const std::u16string& recurrent);

// Every word the two readings differ in is such an abbreviation read otherwise
// (reads_abbreviation_lookalike) in running text, a word beside it holding a small letter: among
// capitals (a heading, a page set in small capitals) a word of three capitals is a word ("QUE"),
// which the lexicon judges.
bool reads_abbreviation_lookalikes(const std::u16string& classic, const std::u16string& recurrent);


// The text without its words written in another alphabet than most of the telling letters of
// `reference` (the classic reading of the line, in the alphabet of the page's templates):
// "bytes", "ID" in a Greek line; one space between the words kept. The lexicons of the page's
// languages cannot judge such words: the classic templates read them as marks and digits, which
// count as no word, while the reader's Latin spelling would count as a word unknown, and the
// acceptance test would keep the marks. A reference whose letters tell no alphabet takes `page`'s;
// where that is unknown too, the text is kept.
std::u16string words_of_alphabet(
    const std::u16string& text, const std::u16string& reference, common::AlphabetE page = common::UNKNOWN_ALPHABET);


// A reader's word `known` does not know that mixes letters and digits, as long as the classic
// word in its place (the two readings of as many words), where each digit stands on a classic
// letter of its look-alike (0 on o, 1 on l, 5 on s) and the word with those letters is one `known`
// knows ("s0on" beside the classic "soon"): the reader's steps over a round face take an o for the
// figure, where the classic shapes read it in its word. Words broken at a line's end are left as
// keep_classic_letter_of_known_word leaves them. Returns how many words were kept.
int keep_classic_letters_for_reader_digits(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst = false);

// A reader's word `known` does not know where the classic word in its place (the two readings of
// as many words) is one it knows, five letters at least and two letters' edits away at most
// ("Flinweis" beside the classic "Hinweis"): the reader splits a wide letter of a face it never
// saw into two, or joins two, confidently, where the classic shapes read the word whole. The
// classic word's letters are taken, the marks at the word's ends kept as the reader read them.
// Words broken at a line's end are left as keep_classic_letter_of_known_word leaves them.
// Returns how many words were kept.
int keep_classic_known_word(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst = false);


// Where the classic word reads a run of two or three letters twice over ("seseven") that the
// reader's word at its place holds once ("geven"), the letters around it the same, the place in
// `word` where that run begins, when the reader's word with its run read twice is a word `known`
// knows ("gegeven") and no other place does so; npos otherwise. The reader's steps over a
// syllable repeated in a face it never saw pass over one of the two; the classic engine reads
// both, as look-alike letters maybe, but each copy alike.
size_t syllable_read_twice_at(
    const std::u16string& classic, const std::u16string& word, const std::function<bool(const std::u16string&)>& known);

// A reader's word one letter short of the classic word in its place (the two readings of as many
// words), the same letters but that one, where the classic word is one `known` knows ("scegliere"
// beside the classic "sceglierne", "aproach" beside "approach"): the reader loses a letter in a light face
// and one of a doubled pair between its steps, where the classic shapes saw its ink. Words of
// fewer than five letters are left as read (one letter makes another word of too many) unless
// the reader's word is none and the classic one three letters or more ("ou" beside the classic
// "You"), and so are a word's halves broken at a line's end, as keep_classic_letter_of_known_word
// leaves them.
// A syllable the classic word reads twice and the reader once is put back too
// (syllable_read_twice_at).
// Returns how many words changed.
int keep_letter_the_reader_dropped(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst = false);

// A reader's word of letters with one mark inside it (opmaak/etters, Zertifikat=anforderung)
// beside a classic word of six letters or more, all letters, the same before the mark and after it
// (the one reading's last letter beyond the other's at most): the mark takes the classic letter.
// The reader reads a letter that an underline or its neighbour's ink touches as a mark, where
// the classic shapes cut and read the letter itself. Words broken at a line's end are left as read.
// Returns how many words changed.
int keep_classic_letters_for_reader_marks(RnnReading& reading, const std::u16string& classic, bool tailFirst = false);


std::u16string without_end_marks(std::u16string w);

int walk_classic_words(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(RnnWord&, const std::u16string&, const std::u16string&)>& change);

int take_from_classic_words(RnnReading& reading, const std::u16string& classic,
    const std::function<std::optional<std::u16string>(const std::u16string&, const std::u16string&)>& taken);

bool ends_sentence(const std::u16string& word);

std::vector<size_t> common_sequence_places(const std::u16string& a, const std::u16string& b);

int keep_from_paired_words(RnnReading& reading, const std::u16string& classic, bool tailFirst,
    const std::function<bool(RnnWord&, const PairedWord&)>& keep);

bool is_digit_lookalike(char16_t digit, char16_t letter);

std::u16string stem_before_bracketed_ending(const std::u16string& w);

// Whether any word of the reading has a box (a reading without boxes cannot place a classic word).
bool has_placed_words(const RnnReading& reading);

// The classic word put in as the reading's k-th word, with the classic box and full trust.
void insert_classic_word(RnnReading& reading, size_t k, const ClassicWordBox& c);

// The words of a reading whose runs of letters `mend` rewrites, letter for letter (it tells
// whether it changed the run), each taking its new letters; `skip` leaves a word (its place and
// text) as it is.
int mend_letter_runs(RnnReading& reading, const std::function<bool(std::u16string& letters)>& mend,
                     const std::function<bool(size_t, const std::u16string&)>& skip = nullptr);

bool is_figure_char(char16_t c);

LettersInRow letters_in_row(const RnnReading& reading);

// The word holds a small letter of any of the three alphabets.
bool holds_small_letter(const std::u16string& w);

// The capitals of an abbreviation of two or three (marks around them and a plural s aside, Greek
// or Cyrillic look-alikes as the Latin capitals they look like); empty for any other word.
std::u16string abbreviation_capitals(const std::u16string& word);

// Joins each pair of neighbouring reader words that `pair` accepts and one classic word spans.
template <typename Pair> int join_reader_words_one_classic_word_spans(RnnReading& reading,
    const std::vector<ClassicWordBox>& classic, Pair pair)
{
    int joined = 0;
    for (size_t k = 0; k + 1 < reading.words.size();) {
        RnnWord &a = reading.words[k], &b = reading.words[k + 1];
        const bool oneClassicWord = pair(a, b)
            && std::any_of(classic.begin(), classic.end(),
                [&](const ClassicWordBox& c) { return c.box.left < a.box.right && c.box.right > b.box.left; });
        if (!oneClassicWord) {
            ++k;
            continue;
        }
        a.chars.insert(a.chars.end(), b.chars.begin(), b.chars.end());
        a.box.right = std::max(a.box.right, b.box.right);
        a.box.top = std::min(a.box.top, b.box.top), a.box.bottom = std::max(a.box.bottom, b.box.bottom);
        a.in_dictionary = false;
        reading.words.erase(reading.words.begin() + ptrdiff_t(k + 1));
        ++joined;
    }
    return joined;
}

// Rewrites each word's text where `rewrite` changes it and keeps its length, then respells the
// line from its words; returns how many words changed.
template <class Rewrite>
int rewrite_words(RnnReading& reading, Rewrite&& rewrite)
{
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        const std::u16string read = text;
        if (!rewrite(text) || text == read || text.size() != read.size())
            continue;
        set_letters(w, text);
        ++changed;
    }
    return changed;
}

// Whether the two readings have as many words, differ in one at least, and `changed` holds for
// each word they differ in (the classic word, the re-read one, its place).
template <class Changed>
bool each_changed_word(const std::u16string& classic, const std::u16string& recurrent, Changed changed)
{
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    if (c.size() != r.size())
        return false;
    bool any = false;
    for (size_t k = 0; k < c.size(); ++k) {
        if (c[k] == r[k])
            continue;
        if (!changed(c[k], r[k], k, c.size()))
            return false;
        any = true;
    }
    return any;
}

} // namespace rereading
