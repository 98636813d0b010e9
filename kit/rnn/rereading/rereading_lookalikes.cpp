// Look-alike letters the lexicon settles: heavy ink's (an i whose dot ran into its stem), f and t,
// k for f, the broken faces' capitals and letters, letters read twice, the long s, the capital
// that opens a sentence, r and n touching, capitals passed over, ampersands and f ligatures.
#include "rereading_rules.h"

#include "dec_chars.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace rereading
{

namespace
{

// The reader's confidence under which the capital that opens a word may be another capital
// (settle_opening_capitals): a swash or blackletter capital it never saw ("Xusgabe" for "Ausgabe")
// it reads with four chances in five at most, where a word the lexicon lacks ("Immettere", whose
// twin "Ammettere" it holds) has its capital read surer.
constexpr double UNSURE_CAPITAL = 0.8;

// The reader's least confidence in each small letter of a sentence's first word whose sure capital
// the classic shapes read as pieces, for the lexicon to settle that capital.
constexpr double SURE_SMALL_LETTER = 0.9;

// Letters heavy ink makes another's (read, meant): an i whose dot ran into its stem reads l, or I
// where its serifs spread, and a U whose diaeresis blotted into it reads O.
constexpr std::array<std::pair<char16_t, char16_t>, 3> kHeavyLookalikes = {{
    {u'l', u'i'}, {u'I', u'i'}, {u'O', u'\u00DC'},
}};

// The words of a reading whose runs of letters `mend` rewrites, letter for letter (it tells
// whether it changed the run), each taking its new letters; `skip` leaves a word (its place and
// text) as it is.
int mend_letter_runs(RnnReading& reading, const std::function<bool(std::u16string& letters)>& mend,
                     const std::function<bool(size_t, const std::u16string&)>& skip = nullptr)
{
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        std::u16string text = w.text();
        if (skip && skip(n, text))
            continue;
        bool mended = false;
        for (const auto& [a, b] : letter_runs(text)) {
            std::u16string letters = text.substr(a, b - a);
            if (!mend(letters))
                continue;
            text.replace(a, b - a, letters);
            mended = true;
        }
        if (mended) {
            set_letters(w, text);
            ++changed;
        }
    }
    return changed;
}

// The words of a reading whose runs of letters `meant` spells otherwise, of any length, each
// respelled so; from the word's end, so that a run made shorter or longer leaves the places
// before it as they were.
int respell_letter_runs(
    RnnReading& reading, const std::function<std::optional<std::u16string>(const std::u16string& letters)>& meant)
{
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        const std::vector<std::pair<size_t, size_t>> runs = letter_runs(text);
        bool mended = false;
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            if (const auto spelled = meant(text.substr(run->first, run->second - run->first)))
                text.replace(run->first, run->second - run->first, *spelled), mended = true;
        if (!mended)
            continue;
        respell_word(w, text);
        ++changed;
    }
    return changed;
}

} // namespace

int settle_heavy_lookalikes(RnnReading& reading, const std::function<bool(const std::u16string&)>& known,
    const std::function<bool(const std::u16string&)>& knownAsRead)
{
    // Fewer letters tell no word: an option's letter, an abbreviation ("ls" beside "is").
    constexpr size_t MIN_LETTERS = 3;
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        if (letters.size() < MIN_LETTERS || (knownAsRead ? knownAsRead(letters) : known(letters)))
            return false;
        std::vector<LetterChange> tries;
        for (size_t k = 0; k < letters.size(); ++k)
            for (const auto& [x, y] : kHeavyLookalikes)
                // A capital read for a small letter only within a word; one that opens it is
                // that word's capital, and the lexicon's small word would hide it.
                if (letters[k] == x && !(is_capital(x) && !is_capital(y) && k == 0))
                    tries.push_back({ k, y });
        const std::optional<LetterChange> meant = sole_known_change(letters, tries, known);
        if (!meant)
            return false;
        letters[meant->at] = meant->letter;
        return true;
    });
}

bool settle_broken_word_lookalikes(
    std::u16string& head, std::u16string& tail, const std::function<bool(const std::u16string&)>& known)
{
    // As settle_heavy_lookalikes: fewer letters tell no word.
    constexpr size_t MIN_LETTERS = 3;
    if (!ends_broken_at_line_end(head) || tail.empty() || !is_letter(tail[0]) || is_capital(tail[0]))
        return false;
    size_t a = head.size() - 1;
    while (a > 0 && is_letter(head[a - 1]))
        --a;
    size_t b = 0;
    while (b < tail.size() && is_letter(tail[b]))
        ++b;
    const size_t headLetters = head.size() - 1 - a;
    if (headLetters == 0)
        return false;
    const std::u16string joined = head.substr(a, headLetters) + tail.substr(0, b);
    if (joined.size() < MIN_LETTERS || known(joined))
        return false;
    std::vector<LetterChange> tries;
    for (size_t k = 0; k < joined.size(); ++k) {
        for (const auto& [x, y] : kHeavyLookalikes)
            if (joined[k] == x && !(is_capital(x) && !is_capital(y) && k == 0))
                tries.push_back({ k, y });
        // A light face's l loses its top to the reader's scale: an i's height, no dot over it.
        if (joined[k] == u'i')
            tries.push_back({ k, u'l' });
    }
    const std::optional<LetterChange> meant = sole_known_change(joined, tries, known);
    if (!meant)
        return false;
    if (meant->at < headLetters)
        head[a + meant->at] = meant->letter;
    else
        tail[meant->at - headLetters] = meant->letter;
    return true;
}

// What the reader reads for a blackletter's f whose bar runs into the letter before it (a P's
// bowl over it): the flag over the stem as an i's dot or accent ("Piad", "P\u03AFades" for "Pfad").
constexpr std::array<char16_t, 3> kFlagsReadAsDots = { u'i', u'\u00ED', u'\u03AF' };

int settle_f_read_as_i(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word: an abbreviation, a unit.
    constexpr size_t MIN_LETTERS = 3;
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        if (letters.size() < MIN_LETTERS || known(letters))
            return false;
        std::vector<LetterChange> tries;
        for (size_t k = 0; k < letters.size(); ++k)
            if (std::find(kFlagsReadAsDots.begin(), kFlagsReadAsDots.end(), letters[k]) != kFlagsReadAsDots.end())
                tries.push_back({ k, u'f' });
        const std::optional<LetterChange> meant = sole_known_change(letters, tries, known);
        if (!meant)
            return false;
        letters[meant->at] = meant->letter;
        return true;
    });
}

namespace
{

// Where a word holds f's and t's.
std::vector<size_t> f_t_places(const std::u16string& letters)
{
    std::vector<size_t> at;
    for (size_t k = 0; k < letters.size(); ++k)
        if (letters[k] == u'f' || letters[k] == u't')
            at.push_back(k);
    return at;
}

// The spellings of a word with its f's and t's read one for the other that the lexicon knows: how
// many, the last of them in `found`. The word as it stands counts only `withItself`; a word with
// more than `most` of them is tried as it stands alone (too many spellings to tell one).
int known_f_t_spellings(const std::u16string& letters, size_t most, bool withItself,
    const std::function<bool(const std::u16string&)>& known, std::optional<std::u16string>& found)
{
    std::vector<size_t> at = f_t_places(letters);
    if (at.size() > most)
        at.clear();
    int twins = 0;
    // Bit i of `swaps` swaps the i-th.
    for (unsigned swaps = withItself ? 0 : 1; swaps < (1u << at.size()); ++swaps) {
        std::u16string spelled = letters;
        for (size_t i = 0; i < at.size(); ++i)
            if (swaps & (1u << i))
                spelled[at[i]] = spelled[at[i]] == u'f' ? u't' : u'f';
        if (known(spelled))
            found = spelled, ++twins;
    }
    return twins;
}

int known_broken_face_spellings(const std::u16string& letters, size_t most,
    const std::function<bool(const std::u16string&)>& known, std::optional<std::u16string>& found);

} // namespace

int settle_f_t_lookalikes(
    RnnReading& reading, const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    // Fewer letters tell no word ("it", "if"); more f's and t's than this in one word are too many
    // spellings for the lexicon to tell one. A t read for an r wants a letter more: three letters
    // are as often a file's ending or an abbreviation the lexicon lacks ("tar" beside "rar"). A
    // long word holds more of them, one in four letters, and its other letters still tell its
    // spellings apart ("oftenſichtlichſte", four in seventeen), up to five.
    constexpr size_t MIN_LETTERS = 3, MIN_LETTERS_FOR_R = 4, MOST_F_T_SHORT = 3, LETTERS_A_F_T = 4, MOST_F_T_LONG = 5;
    // A word's halves broken at a line's end are no words of a lexicon ("tion" beside "fion").
    const auto broken = [&](size_t n, const std::u16string& text) {
        return (n == 0 && tailFirst) || ends_broken_at_line_end(text);
    };
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        const size_t f_t = f_t_places(letters).size();
        const size_t most = std::max(MOST_F_T_SHORT, std::min(MOST_F_T_LONG, letters.size() / LETTERS_A_F_T));
        if (f_t == 0 || f_t > most || letters.size() < MIN_LETTERS || known(letters))
            return false;
        std::optional<std::u16string> found;
        int twins = known_f_t_spellings(letters, most, false, known, found);
        // None: a blackletter's t, its bar at the small letters' height, may be the r, whose flag
        // stands there too ("ettorderlich" for "erforderlich", "datt" for "darf"); each t two
        // letters more, in a word of few of them.
        if (twins == 0 && letters.size() >= MIN_LETTERS_FOR_R)
            twins = known_broken_face_spellings(letters, MOST_F_T_SHORT, known, found);
        if (twins != 1)
            return false;
        letters = *found;
        return true;
    }, broken);
}

int settle_k_read_for_f(RnnReading& reading, const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    constexpr size_t MIN_LETTERS = 3, MOST_K = 2, MOST_F_T = 3;
    const auto broken = [&](size_t n, const std::u16string& text) {
        return (n == 0 && tailFirst) || ends_broken_at_line_end(text);
    };
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        std::vector<size_t> at;
        for (size_t k = 0; k < letters.size(); ++k)
            if (letters[k] == u'k')
                at.push_back(k);
        if (at.empty() || at.size() > MOST_K || letters.size() < MIN_LETTERS || known(letters))
            return false;
        std::optional<std::u16string> found;
        int twins = 0;
        // Bit i of `read` reads the i-th k as an f; the word's f's and t's either way too.
        for (unsigned read = 1; read < (1u << at.size()); ++read) {
            std::u16string spelled = letters;
            for (size_t i = 0; i < at.size(); ++i)
                if (read & (1u << i))
                    spelled[at[i]] = u'f';
            twins += known_f_t_spellings(spelled, MOST_F_T, true, known, found);
        }
        if (twins != 1)
            return false;
        letters = *found;
        return true;
    }, broken);
}

namespace
{

// Capitals of the broken faces that the reader, trained on few of them, takes for others of a
// like outline (read, meant): the A, two bows over a foot, for an X, Z or R, for an A with a
// diaeresis or a Greek alpha with its accent; the E, a bow open to the right, for a G; and the
// small f, a stem under a flag crossed by its bar, for that E.
constexpr std::array<std::pair<char16_t, char16_t>, 7> kBrokenCapitalLookalikes = {{
    {u'X', u'A'}, {u'Z', u'A'}, {u'R', u'A'}, {u'\u00C4', u'A'}, {u'\u0386', u'A'}, {u'G', u'E'}, {u'E', u'f'},
}};

// And those it reads as two letters, the first a capital (read, its second letter, meant): the
// Ü, its bow's right side a stem apart under the dots, for a C or a U and an l.
constexpr std::array<std::tuple<char16_t, char16_t, char16_t>, 2> kBrokenCapitalPairs = {{
    {u'C', u'l', u'\u00DC'}, {u'U', u'l', u'\u00DC'},
}};

// The letters of a broken face the reader takes one for another inside its words (read, meant):
// the f, t and k, one stem under a flag, a bar or an arm, for each other, and the t, as low as
// the small letters, for the r.
constexpr std::array<std::pair<char16_t, std::u16string_view>, 3> kBrokenFaceLetters = {{
    {u'f', u"t"}, {u't', u"fr"}, {u'k', u"f"},
}};

// And, where those spellings find no word, the letters of a blackletter face whose capital the
// reader misread as well: the long s, its hook a stroke too short for the reader at small sizes,
// read as an l ("Xnpallung" for "Anpaſſung"), and the small f, a stem crossed by its bar under
// its flag, read as the E ("XnEührungszeichen"). An l or an E read so is as often itself: only
// the word's capital, misread too, puts the face in doubt.
constexpr std::array<std::pair<char16_t, std::u16string_view>, 5> kBlackletterFaceLetters = {{
    {u'f', u"t"}, {u't', u"fr"}, {u'k', u"f"}, {u'l', u"\u017F"}, {u'E', u"f"},
}};

// The spellings of a word with its broken face's letters (those of `face`) read as the others
// they may be, itself among them, that the lexicon knows: how many, the last of them in `found`.
// A word with more than `most` of those letters is tried as it stands alone.
template <size_t N>
int known_face_spellings(const std::u16string& letters, size_t most,
    const std::array<std::pair<char16_t, std::u16string_view>, N>& face,
    const std::function<bool(const std::u16string&)>& known, std::optional<std::u16string>& found)
{
    std::vector<std::pair<size_t, std::u16string_view>> at;
    for (size_t k = 0; k < letters.size(); ++k)
        for (const auto& [read, meant] : face)
            if (letters[k] == read)
                at.push_back({ k, meant });
    if (at.size() > most)
        at.clear();
    int twins = 0;
    std::u16string spelled = letters;
    // Each letter in turn as read, then as each of the others it may be.
    const std::function<void(size_t)> spell = [&](size_t i) {
        if (i == at.size()) {
            if (known(spelled))
                found = spelled, ++twins;
            return;
        }
        const size_t k = at[i].first;
        spell(i + 1);
        for (char16_t meant : at[i].second)
            spelled[k] = meant, spell(i + 1);
        spelled[k] = letters[k];
    };
    spell(0);
    return twins;
}

int known_broken_face_spellings(const std::u16string& letters, size_t most,
    const std::function<bool(const std::u16string&)>& known, std::optional<std::u16string>& found)
{
    return known_face_spellings(letters, most, kBrokenFaceLetters, known, found);
}

} // namespace

std::optional<std::u16string> broken_face_spelling(
    const std::u16string& letters, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t MOST_LOOKALIKES = 3;
    if (known(letters))
        return letters;
    std::optional<std::u16string> found;
    if (known_broken_face_spellings(letters, MOST_LOOKALIKES, known, found) != 1)
        return std::nullopt;
    return found;
}

std::optional<std::u16string> broken_capital_spelling(
    const std::u16string& letters, const std::function<bool(const std::u16string&)>& known)
{
    // The word's f's, t's and k's are read as their lookalikes as well (kBrokenFaceLetters), up
    // to this many.
    constexpr size_t MIN_LETTERS = 2, MOST_LOOKALIKES = 3;
    if (letters.size() < MIN_LETTERS || known(letters))
        return std::nullopt;
    // The spellings with one capital read as its lookalike, the word's letters read as those of
    // `face` may be.
    const auto known_spellings = [&](const auto& face, std::optional<std::u16string>& found) {
        int twins = 0;
        for (size_t k = 0; k + 1 < letters.size(); ++k) {
            // A capital opens a word or a compound's part: a small letter follows it.
            if (!is_letter(letters[k + 1]) || is_capital(letters[k + 1]) || dec_is_capital(letters[k + 1]))
                continue;
            for (const auto& [read, meant] : kBrokenCapitalLookalikes) {
                if (letters[k] != read)
                    continue;
                std::u16string spelled = letters;
                spelled[k] = meant;
                twins += known_face_spellings(spelled, MOST_LOOKALIKES, face, known, found);
            }
        }
        return twins;
    };
    std::optional<std::u16string> found;
    int twins = known_spellings(kBrokenFaceLetters, found);
    if (twins == 0)
        twins = known_spellings(kBlackletterFaceLetters, found);
    if (twins != 1)
        return std::nullopt;
    return found;
}

int settle_broken_capital_pairs(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // The word's f's, t's and k's are read as their lookalikes as well, up to this many.
    constexpr size_t MOST_LOOKALIKES = 3;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        for (size_t i = 0; i + 2 < w.chars.size(); ++i) {
            const std::u16string& first = w.chars[i].text;
            const std::u16string& second = w.chars[i + 1].text;
            const std::u16string& after = w.chars[i + 2].text;
            // The pair opens a word or a compound's part: no letter before it, a small one after.
            if (first.size() != 1 || second.size() != 1 || after.empty() || !is_letter(after[0]) || is_capital(after[0])
                || (i > 0 && !w.chars[i - 1].text.empty() && is_letter(w.chars[i - 1].text.back())))
                continue;
            const auto pair = std::find_if(kBrokenCapitalPairs.begin(), kBrokenCapitalPairs.end(),
                [&](const auto& p) { return std::get<0>(p) == first[0] && std::get<1>(p) == second[0]; });
            if (pair == kBrokenCapitalPairs.end())
                continue;
            size_t at = 0; // where the pair's letter stands in the word's text
            for (size_t k = 0; k < i; ++k)
                at += w.chars[k].text.size();
            const std::u16string text = w.text();
            size_t end = at;
            while (end < text.size() && is_letter(text[end]))
                ++end;
            if (known(text.substr(at, end - at)))
                continue;
            RnnWord merged = w;
            merged.chars[i].text.assign(1, std::get<2>(*pair));
            merged.chars[i].box.right = std::max(merged.chars[i].box.right, merged.chars[i + 1].box.right);
            merged.chars.erase(merged.chars.begin() + ptrdiff_t(i + 1));
            std::u16string spelled = merged.text();
            std::optional<std::u16string> found;
            if (known_broken_face_spellings(spelled.substr(at, end - 1 - at), MOST_LOOKALIKES, known, found) != 1)
                continue;
            spelled.replace(at, found->size(), *found);
            set_letters(merged, spelled);
            w = merged;
            ++changed;
            break;
        }
    }
    return changed;
}

namespace
{

// The parts of a capital pi whose bar broke over its right stem: the bar's left part over the
// left stem reads as a T or a gamma (Latin T, Greek tau and gamma, Cyrillic te and ge), the right
// stem as a one or an I.
constexpr std::u16string_view kPiLeftParts = u"T\u03A4\u0393\u0422\u0413";
constexpr std::u16string_view kPiRightStems = u"1I\u0399l\u0406";

// The capital pi of the alphabet the word's other letters are written in (Greek Π, Cyrillic П),
// its pair at [at, at + 2) aside; 0 where they are of no one of the two, or fewer than two.
char16_t pi_of_word_alphabet(const std::u16string& text, size_t at)
{
    int greek = 0, cyrillic = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        if (k == at || k == at + 1)
            continue;
        greek += text[k] >= 0x370 && text[k] <= 0x3FF;
        cyrillic += text[k] >= 0x400 && text[k] <= 0x4FF;
    }
    if (greek + cyrillic < 2 || (greek > 0 && cyrillic > 0))
        return 0;
    return greek > 0 ? u'\u03A0' : u'\u041F';
}

} // namespace

int settle_broken_pi(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const auto [a, b] = span_between_marks(text);
        for (size_t k = a; k + 1 < b; ++k) {
            if (kPiLeftParts.find(text[k]) == std::u16string_view::npos
                || kPiRightStems.find(text[k + 1]) == std::u16string_view::npos)
                continue;
            const char16_t pi = pi_of_word_alphabet(text.substr(a, b - a), k - a);
            std::u16string spelled = text;
            spelled.replace(k, 2, 1, pi);
            if (pi == 0 || known(text.substr(a, b - a)) || !known(spelled.substr(a, b - a - 1)))
                continue;
            remove_letter(w, k + 1);
            set_letters(w, spelled);
            ++changed;
            break;
        }
    }
    return changed;
}

int settle_theta_read_as_omicron(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        if (known(letters))
            return false;
        std::vector<LetterChange> tries;
        for (size_t k = 0; k < letters.size(); ++k)
            if (letters[k] == u'\u039F' || letters[k] == u'\u03BF')
                tries.push_back({ k, letters[k] == u'\u039F' ? u'\u0398' : u'\u03B8' });
        const std::optional<LetterChange> change = sole_known_change(letters, tries, known);
        if (!change)
            return false;
        letters[change->at] = change->letter;
        return true;
    });
}

int settle_broken_capitals(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        const std::optional<std::u16string> found = broken_capital_spelling(letters, known);
        if (!found)
            return false;
        letters = *found;
        return true;
    });
}

namespace
{

// The blackletter ligatures the reader, trained on few such faces, takes for a capital inside a
// word (read, meant): the ff, two stems under flags crossed by their bars at the small letters'
// top, for the E with its middle bar; the fl, a flag over a stem beside a taller one, for the A.
constexpr std::array<std::pair<char16_t, std::u16string_view>, 2> kLigaturesReadAsCapitals = {{
    {u'E', u"ff"}, {u'A', u"fl"},
}};

// The word so spelled, or with the newer spelling's ss for the older's ß after a short vowel
// (the lexicon's "Einfluss" for "Einfluß").
bool known_in_either_spelling(const std::u16string& word, const std::function<bool(const std::u16string&)>& known)
{
    constexpr char16_t SHARP_S = u'\u00DF';
    if (known(word))
        return true;
    if (word.find(SHARP_S) == std::u16string::npos)
        return false;
    std::u16string newer;
    for (const char16_t c : word)
        newer += c == SHARP_S ? std::u16string(u"ss") : std::u16string(1, c);
    return known(newer);
}

} // namespace

int settle_ligatures_read_as_capitals(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word; more ligatures than this in one are too many spellings.
    constexpr size_t MIN_LETTERS = 4, MOST_LIGATURES = 2;
    const auto small = [](char16_t c) { return is_letter(c) && !is_capital(c) && !dec_is_capital(c); };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        // The word's letters, one a character, between the marks around them.
        size_t first = 0, last = w.chars.size();
        while (first < last && (w.chars[first].text.size() != 1 || !is_letter(w.chars[first].text[0])))
            ++first;
        while (last > first && (w.chars[last - 1].text.size() != 1 || !is_letter(w.chars[last - 1].text[0])))
            --last;
        std::u16string letters;
        for (size_t i = first; i < last; ++i)
            letters += w.chars[i].text;
        if (letters.size() != last - first || letters.size() < MIN_LETTERS
            || !std::all_of(letters.begin(), letters.end(), is_letter) || known_in_either_spelling(letters, known))
            continue;
        // The capitals inside it before a small letter, each read for a ligature.
        std::vector<std::pair<size_t, std::u16string_view>> inside;
        for (size_t k = 1; k + 1 < letters.size(); ++k)
            for (const auto& [read, meant] : kLigaturesReadAsCapitals)
                if (letters[k] == read && small(letters[k + 1]))
                    inside.push_back({ k, meant });
        if (inside.empty() || inside.size() > MOST_LIGATURES)
            continue;
        // The word's opening capital may be misread as well, as settle_broken_capitals reads it
        // ("GinAuß" for "Einfluß").
        std::vector<char16_t> openings = { letters[0] };
        for (const auto& [read, meant] : kBrokenCapitalLookalikes)
            if (letters[0] == read && is_capital(meant))
                openings.push_back(meant);
        // Bit i of `as` reads the i-th capital inside as its ligature, one of them at least.
        int twins = 0;
        char16_t opening = 0;
        unsigned ligatures = 0;
        for (const char16_t open : openings)
            for (unsigned as = 1; as < (1u << inside.size()); ++as) {
                std::u16string spelled(1, open);
                for (size_t k = 1, i = 0; k < letters.size(); ++k)
                    if (i < inside.size() && inside[i].first == k)
                        spelled += (as & (1u << i)) ? std::u16string(inside[i].second) : std::u16string(1, letters[k]), ++i;
                    else
                        spelled += letters[k];
                if (known_in_either_spelling(spelled, known))
                    opening = open, ligatures = as, ++twins;
            }
        if (twins != 1)
            continue;
        w.chars[first].text.assign(1, opening);
        for (size_t i = 0; i < inside.size(); ++i)
            if (ligatures & (1u << i))
                w.chars[first + inside[i].first].text = inside[i].second;
        ++changed;
    }
    return changed;
}

namespace
{

// Small letters whose width tells nothing of a round letter's: stems and hooks.
bool is_narrow_letter(char16_t c) { return std::u16string_view(u"fijlrt").find(c) != std::u16string_view::npos; }

} // namespace

int drop_letters_read_twice(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // A character holding one letter twice no wider than this many times that letter alone: a
    // letter read twice; two letters side by side are near twice as wide.
    constexpr double ONE_LETTER_WIDE = 1.4;
    // Two letters on one blob (touching, or a ligature) take at least this share of the two
    // letters' widths side by side.
    constexpr double TWO_LETTERS_SHARE = 0.75;
    constexpr size_t FEWEST_ROUND = 3; // round letters to measure a letter by when it stands nowhere alone
    std::map<char16_t, std::vector<int>> alone;
    std::vector<int> round;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars) {
            if (c.text.size() != 1 || !is_letter(c.text[0]) || c.box.right <= c.box.left)
                continue;
            alone[c.text[0]].push_back(c.box.right - c.box.left);
            if (!is_capital(c.text[0]) && !is_narrow_letter(c.text[0]))
                round.push_back(c.box.right - c.box.left);
        }
    const int roundWidth = round.size() >= FEWEST_ROUND ? median_of(round) : 0;
    // A letter's width on the line: alone, else a round small letter's; 0 when nothing tells.
    const auto width_of = [&](char16_t letter) {
        const auto it = alone.find(letter);
        return it != alone.end() ? median_of(it->second)
            : !is_capital(letter) && !is_narrow_letter(letter) ? roundWidth : 0;
    };
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        size_t start = 0;
        for (size_t k = 0; k < w.chars.size(); start += w.chars[k].text.size(), ++k) {
            const RnnChar& c = w.chars[k];
            if (c.text.size() != 2 || !is_letter(c.text[0]) || !is_letter(c.text[1]))
                continue;
            const char16_t first = c.text[0], second = c.text[1];
            const int wide = c.box.right - c.box.left;
            const int firstWidth = width_of(first), secondWidth = width_of(second);
            if (first == second) {
                if (firstWidth <= 0 || wide >= ONE_LETTER_WIDE * firstWidth)
                    continue;
            } else {
                // Two letters no wider than the wider alone: the reader read one letter of a face
                // it never saw as two ("sg" for a blackletter s, "Сс" for a heavy с).
                const int one = std::max(firstWidth, secondWidth);
                const int two = (firstWidth > 0 ? firstWidth : one) + (secondWidth > 0 ? secondWidth : one);
                if (one <= 0 || wide >= ONE_LETTER_WIDE * one || wide >= TWO_LETTERS_SHARE * two)
                    continue;
            }
            const std::u16string text = w.text();
            for (const auto& [a, b] : letter_runs(text)) {
                if (start < a || start + 2 > b)
                    continue;
                const std::u16string twice = text.substr(a, b - a);
                if (known(twice))
                    break;
                const size_t at = start - a;
                const std::u16string withFirst = twice.substr(0, at + 1) + twice.substr(at + 2);
                const std::u16string withSecond = twice.substr(0, at) + twice.substr(at + 1);
                const bool firstKnown = known(withFirst), secondKnown = first != second && known(withSecond);
                size_t drop = std::u16string::npos;
                if (firstKnown && !secondKnown)
                    drop = start + 1;
                else if (secondKnown && !firstKnown)
                    drop = start;
                else if (firstKnown && dec_case_twin(first) == second && n > 0) {
                    // One letter whose two cases share their shape, known either way: a capital
                    // after a sentence's end, else the small letter.
                    const std::u16string before = reading.words[n - 1].text();
                    const bool opens = !before.empty() && std::u16string_view(u".!?").find(before.back()) != std::u16string_view::npos;
                    drop = dec_is_capital(first) == opens ? start + 1 : start;
                }
                if (drop != std::u16string::npos) {
                    remove_letter(w, drop);
                    ++changed;
                }
                break;
            }
            if (w.text().size() != text.size())
                break; // one a word: its characters moved
        }
    }
    return changed;
}

int settle_long_s_lookalikes(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        std::u16string round = letters;
        std::vector<LetterChange> tries;
        for (size_t i = 0; i < round.size(); ++i)
            if (round[i] == LONG_S) {
                round[i] = u's';
                tries.push_back({ i, u'h' }), tries.push_back({ i, u'f' });
            }
        if (tries.empty() || known(round))
            return false;
        const std::optional<LetterChange> meant = sole_known_change(round, tries, known);
        if (!meant)
            return false;
        letters[meant->at] = meant->letter;
        return true;
    });
}

int settle_sharp_s_lookalikes(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    constexpr char16_t SHARP_S = u'\u00DF';
    // Fewer letters before it tell no word ("al" beside "aß").
    constexpr size_t MIN_BEFORE = 2;
    // What the reader reads for a blackletter's final ß, the long s joined to a z: its long s
    // alone as an l, the z's tail after it as an i, or the two as an h. (A long s and a round one
    // read so are the ss a text of the newer spelling prints, which the lexicon cannot tell.)
    static constexpr std::array<std::u16string_view, 3> READ_FOR_SHARP_S = { u"l", u"li", u"h" };
    // The run with its end read again as the ß, where the lexicon then knows it.
    const auto with_sharp_s = [&](const std::u16string& letters) -> std::optional<std::u16string> {
        if (known(letters))
            return std::nullopt;
        for (const std::u16string_view read : READ_FOR_SHARP_S) {
            if (letters.size() < MIN_BEFORE + read.size()
                || letters.compare(letters.size() - read.size(), read.size(), read) != 0)
                continue;
            // The lexicons spell with the newer ss where the older spelling ends a word in the ß
            // ("muss" for "muß").
            const std::u16string stem = letters.substr(0, letters.size() - read.size());
            if (known(stem + SHARP_S) || known(stem + u"ss"))
                return stem + SHARP_S;
        }
        return std::nullopt;
    };
    return respell_letter_runs(reading, with_sharp_s);
}

int settle_sharp_s_read_as_li_inside(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    constexpr char16_t SHARP_S = u'\u00DF';
    // Letters on either side of it, fewer tell no word.
    constexpr size_t MIN_BEFORE = 2, MIN_AFTER = 1;
    constexpr std::u16string_view READ = u"li";
    // The run with the ß for the one place of its l and i the lexicon knows it with.
    const auto with_sharp_s = [&](const std::u16string& letters) -> std::optional<std::u16string> {
        if (known(letters))
            return std::nullopt;
        int twins = 0;
        std::u16string found;
        for (size_t k = MIN_BEFORE; k + READ.size() + MIN_AFTER <= letters.size(); ++k) {
            if (letters.compare(k, READ.size(), READ) != 0)
                continue;
            std::u16string sharp = letters, newer = letters;
            sharp.replace(k, READ.size(), 1, SHARP_S);
            newer.replace(k, READ.size(), u"ss");
            if (known(sharp) || known(newer))
                found = sharp, ++twins;
        }
        if (twins != 1)
            return std::nullopt;
        return found;
    };
    return respell_letter_runs(reading, with_sharp_s);
}

int settle_sharp_s_read_as_long_s_and_z(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    constexpr char16_t SHARP_S = u'\u00DF';
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        bool mended = false;
        for (const auto& [begin, end] : letter_runs(text)) {
            // The lexicon spells the long s round.
            std::u16string round = text.substr(begin, end - begin);
            for (char16_t& ch : round)
                if (ch == LONG_S)
                    ch = u's';
            if (known(round))
                continue;
            for (size_t k = begin; k + 1 < end; ++k) {
                if (text[k] != LONG_S || text[k + 1] != u'z')
                    continue;
                std::u16string sharp = round;
                sharp.replace(k - begin, 2, 1, SHARP_S);
                std::u16string newer = round;
                newer.replace(k - begin, 2, u"ss");
                if (!known(sharp) && !known(newer))
                    continue;
                text.replace(k, 2, 1, SHARP_S);
                mended = true;
                break;
            }
            if (mended)
                break; // one a word: the runs after it moved
        }
        if (!mended)
            continue;
        respell_word(w, text);
        ++changed;
    }
    return changed;
}

bool sets_no_long_s(const std::vector<std::u16string>& words)
{
    // One line's worth of s's tells no habit; a long-s page's misread round s's stay few beside
    // its long ones.
    constexpr int MIN_ROUND_PLACES = 10, ROUND_PER_LONG = 10;
    int round = 0, longS = 0;
    for (const std::u16string& w : words)
        for (size_t i = 0; i < w.size(); ++i) {
            if (w[i] == LONG_S)
                ++longS;
            else if (w[i] == u's' && i + 1 < w.size() && is_letter(w[i + 1]))
                ++round;
        }
    return round >= MIN_ROUND_PLACES && round >= ROUND_PER_LONG * longS;
}

std::u16string without_long_s(const std::u16string& word, const std::function<bool(const std::u16string&)>& known)
{
    std::u16string out = word;
    for (const auto& [begin, end] : letter_runs(word)) {
        std::u16string round = word.substr(begin, end - begin);
        std::vector<LetterChange> tries;
        for (size_t i = 0; i < round.size(); ++i)
            if (round[i] == LONG_S) {
                round[i] = u's';
                for (const char16_t c : std::u16string_view(u"hfl\u00DF"))
                    tries.push_back({ i, c });
            }
        if (tries.empty())
            continue;
        if (!known(round))
            if (const std::optional<LetterChange> meant = sole_known_change(round, tries, known))
                round[meant->at] = meant->letter;
        out.replace(begin, end - begin, round);
    }
    return out;
}

// The word ends a sentence: its last mark, closing quotes and brackets after it aside, is a
// period, a question or an exclamation mark.
bool ends_sentence(const std::u16string& word)
{
    const size_t end = word.find_last_not_of(u"\"')]}\u00BB\u2019\u201D\u203A");
    return end != std::u16string::npos && std::u16string_view(u".!?").find(word[end]) != std::u16string_view::npos;
}

int settle_opening_capitals(RnnReading& reading, const std::function<bool(const std::u16string&)>& known,
    const std::u16string& classic, bool firstOpensSentence)
{
    // Shorter words have a twin under another capital too often ("Bash", "Cash", "Dash").
    constexpr size_t MIN_LETTERS = 4;
    constexpr char16_t LATIN_END = u'\u0250'; // past Latin Extended-B
    // The capitals the Latin alphabets open a word with: A to Z and those of Latin-1 with a mark.
    const auto latin_capital
        = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'\u00C0' && c <= u'\u00DE' && c != u'\u00D7'); };
    const std::vector<std::u16string> classicWords = split_words(classic);
    const bool paired = !classic.empty() && classicWords.size() == reading.words.size();
    // The word k opens a sentence: the reading's first where the caller says so, else where the
    // word before ends one.
    const auto opens_sentence
        = [&](size_t k) { return k == 0 ? firstOpensSentence : ends_sentence(reading.words[k - 1].text()); };
    // Each letter after the capital read at SURE_SMALL_LETTER at least.
    const auto small_letters_sure = [](const RnnWord& w, const RnnChar* capital) {
        bool after = false;
        for (const RnnChar& c : w.chars) {
            if (after && std::any_of(c.text.begin(), c.text.end(), is_letter) && c.proba < SURE_SMALL_LETTER)
                return false;
            after = after || &c == capital;
        }
        return true;
    };
    int changed = 0;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        RnnWord& w = reading.words[k];
        if (w.chars.empty() || w.chars.front().text.empty())
            continue;
        std::u16string text = w.text();
        const std::vector<std::pair<size_t, size_t>> runs = letter_runs(text);
        if (runs.empty())
            continue;
        // The word's first run of letters, a capital and small Latin letters after it; the capital
        // may be a Greek or Cyrillic one, which no Latin word opens with.
        const auto [a, b] = runs.front();
        const std::u16string letters = text.substr(a, b - a);
        const auto small_latin = [](char16_t c) { return is_letter(c) && !is_capital(c) && c < LATIN_END; };
        if (letters.size() < MIN_LETTERS || !(latin_capital(letters[0]) || is_greek_or_cyrillic_capital(letters[0]))
            || !std::all_of(letters.begin() + 1, letters.end(), small_latin))
            continue;
        const bool readerKnown = known(letters);
        // Only the character that holds the capital alone, read unsure.
        size_t start = 0;
        RnnChar* capital = nullptr;
        for (RnnChar& c : w.chars) {
            if (a < start + c.text.size()) {
                capital = c.text.size() == 1 ? &c : nullptr;
                break;
            }
            start += c.text.size();
        }
        if (!capital)
            continue;
        // A known word both readings spell alike but for the capital, which the reader was unsure
        // of: the lexicon cannot tell them apart, and the classic shapes' capital is the surer.
        if (readerKnown) {
            if (!paired || capital->proba >= UNSURE_CAPITAL)
                continue;
            const std::vector<std::pair<size_t, size_t>> theirs = letter_runs(classicWords[k]);
            if (theirs.empty())
                continue;
            const std::u16string classicLetters
                = classicWords[k].substr(theirs.front().first, theirs.front().second - theirs.front().first);
            if (classicLetters.size() != letters.size() || !latin_capital(classicLetters[0])
                || classicLetters[0] == letters[0] || classicLetters.compare(1, std::u16string::npos, letters, 1) != 0
                || !known(classicLetters))
                continue;
            capital->text = std::u16string(1, classicLetters[0]);
            ++changed;
            continue;
        }
        // A sure capital only where the classic shapes read another letter in its place. Pieces
        // there are no reading of it: a name inside a sentence ("/\/\eep" for "Meep") keeps the
        // reader's capital, the lexicon's twin ("Jeep") notwithstanding. A sentence's first word,
        // its small letters read sure, is rarely a name: there the swash capital the classic
        // shapes cut into pieces (":rit" for "Exit") is no evidence for the reader's.
        if (capital->proba >= UNSURE_CAPITAL) {
            if (!paired)
                continue;
            const std::u16string& theirs = classicWords[k];
            const size_t at = theirs.find_first_not_of(OPENING_MARKS);
            if (at != std::u16string::npos && is_letter(theirs[at]) ? theirs[at] == letters[0]
                                                                    : !(opens_sentence(k) && small_letters_sure(w, capital)))
                continue;
        }
        std::vector<LetterChange> tries;
        for (char16_t c = u'A'; c <= u'\u00DE'; ++c)
            if (latin_capital(c) && c != letters[0])
                tries.push_back({ 0, c });
        const std::optional<LetterChange> meant = sole_known_change(letters, tries, known);
        if (!meant)
            continue;
        capital->text = std::u16string(1, meant->letter);
        ++changed;
    }
    return changed;
}

int settle_brackets_read_for_l(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    const auto small = [](char16_t c) { return is_letter(c) && !is_capital(c); };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        bool mended = false;
        for (size_t k = 1; k + 1 < text.size(); ++k) {
            if (text[k] != u'(' || !small(text[k - 1]) || !small(text[k + 1])
                || text.find(u')', k) != std::u16string::npos)
                continue;
            const auto [a, b] = letter_run_around(text, k, k + 1);
            std::u16string run = text.substr(a, b - a);
            run[k - a] = u'l';
            if (!known(run))
                continue;
            text[k] = u'l';
            mended = true;
        }
        if (!mended)
            continue;
        set_letters(w, text);
        ++changed;
    }
    return changed;
}

int settle_brackets_read_for_l_after_capitals(
    RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t MIN_SMALL = 3; // fewer letters fit too many words under another capital
    const auto latin_capital = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
    const auto small = [](char16_t c) { return is_letter(c) && !is_capital(c); };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        const size_t at = text.find_first_not_of(OPENING_MARKS);
        if (at == std::u16string::npos || at + 2 + MIN_SMALL > text.size() || !latin_capital(text[at])
            || (text[at + 1] != u'[' && text[at + 1] != u'(') || text.find_first_of(u")]", at) != std::u16string::npos)
            continue;
        const auto [a, b] = letter_run_around(text, at + 2, at + 3);
        if (a != at + 2 || b - a < MIN_SMALL || !std::all_of(text.begin() + ptrdiff_t(a), text.begin() + ptrdiff_t(b), small))
            continue;
        std::u16string spelled = text.substr(at, b - at);
        spelled[1] = u'l';
        if (!known(spelled)) {
            std::vector<LetterChange> tries;
            for (char16_t c = u'A'; c <= u'Z'; ++c)
                if (c != spelled[0])
                    tries.push_back({ 0, c });
            const std::optional<LetterChange> capital = sole_known_change(spelled, tries, known);
            if (!capital)
                continue;
            text[at] = capital->letter;
        }
        text[at + 1] = u'l';
        set_letters(w, text);
        ++changed;
    }
    return changed;
}

int settle_touching_rn(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word: an abbreviation ("m" for metre, "cm").
    constexpr size_t MIN_LETTERS = 3;
    // Two narrow letters run together, read as the one they then look like (read, meant): an
    // r's arm touching the n after it reads m, an r touching an i reads n, an l touching an i h.
    // An n and an h are common letters of their own, and the lexicon knows a twin of many a name
    // ("lund", "lurid"): they are taken for the pair only where the reader was unsure of them.
    struct Touching {
        std::u16string_view read, letters;
        bool unsureOnly;
    };
    static constexpr std::array<Touching, 3> TOUCHING
        = {{ { u"m", u"rn", false }, { u"n", u"ri", true }, { u"h", u"li", true } }};
    constexpr double UNSURE = 0.95;
    // The reader's probability of the character holding the word's letter `at`.
    const auto proba_at = [](const RnnWord& w, size_t at) {
        size_t start = 0;
        for (const RnnChar& c : w.chars) {
            if (at < start + c.text.size())
                return c.proba;
            start += c.text.size();
        }
        return 1.0;
    };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        // From the word's end, so that the letters put in leave the places before them as they were.
        const std::vector<std::pair<size_t, size_t>> runs = letter_runs(text);
        bool mended = false;
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            const std::u16string letters = text.substr(run->first, run->second - run->first);
            if (letters.size() < MIN_LETTERS || known(letters))
                continue;
            size_t at = std::u16string::npos;
            const Touching* pair = nullptr;
            int twins = 0;
            for (const Touching& t : TOUCHING)
                for (size_t k = letters.find(t.read); k != std::u16string::npos; k = letters.find(t.read, k + 1))
                    if ((!t.unsureOnly || proba_at(w, run->first + k) < UNSURE)
                        && known(letters.substr(0, k) + std::u16string(t.letters) + letters.substr(k + t.read.size())))
                        at = run->first + k, pair = &t, ++twins;
            if (twins != 1)
                continue;
            // The character read holds the two letters, as one the reader read on one blob.
            size_t start = 0;
            for (RnnChar& c : w.chars) {
                if (at < start + c.text.size()) {
                    c.text.replace(at - start, pair->read.size(), pair->letters);
                    break;
                }
                start += c.text.size();
            }
            mended = true;
        }
        changed += mended;
    }
    return changed;
}

int keep_passed_over_capitals(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters after the capital tell no word ("a" takes Da, Ja, Na alike).
    constexpr size_t MIN_LETTERS = 3;
    // A single letter's box this many of the line's letters wide has room for the one it lost.
    constexpr double ROOM_IN_LETTERS = 1.0;
    std::vector<int> widths;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            if (c.text.size() == 1 && is_letter(c.text[0]) && c.box.right > c.box.left)
                widths.push_back(c.box.right - c.box.left);
    if (widths.size() < 2 * MIN_LETTERS)
        return 0;
    std::nth_element(widths.begin(), widths.begin() + ptrdiff_t(widths.size() / 2), widths.end());
    const double letterWidth = widths[widths.size() / 2];
    // The classic's first letters of its words: where several capitals make a known word, the one
    // the classic shapes read at a word's start decides.
    std::u16string classicFirsts;
    for (size_t k = 0; k < classic.size(); ++k)
        if ((k == 0 || classic[k - 1] == u' ') && is_capital(classic[k]))
            classicFirsts += classic[k];
    int kept = 0;
    for (RnnWord& w : reading.words) {
        if (w.chars.empty())
            continue;
        RnnChar& first = w.chars.front();
        const std::u16string text = w.text();
        const auto [a, b] = span_between_marks(text);
        const std::u16string letters = text.substr(a, b - a);
        if (a != 0 || first.text.empty() || !is_letter(first.text[0]) || is_capital(first.text[0])
            || letters.size() < MIN_LETTERS || !std::all_of(letters.begin(), letters.end(), [](char16_t c) {
                   return is_letter(c) && !is_capital(c);
               })
            || known(letters))
            continue;
        const int width = first.box.right - first.box.left;
        if (width - double(first.text.size()) * letterWidth < ROOM_IN_LETTERS * letterWidth)
            continue;
        std::u16string capitals;
        for (char16_t c = u'A'; c <= u'Z'; ++c)
            if (known(std::u16string(1, c) + letters))
                capitals += c;
        if (capitals.size() > 1) {
            std::u16string read;
            for (char16_t c : capitals)
                if (classicFirsts.find(c) != std::u16string::npos)
                    read += c;
            capitals = read;
        }
        if (capitals.size() != 1)
            continue;
        // The capital takes the box's left part, its letters the rest as wide as the line's.
        RnnChar capital = first;
        capital.text = capitals;
        capital.box.right = std::max(first.box.left + 1, first.box.right - int(double(first.text.size()) * letterWidth));
        first.box.left = capital.box.right;
        w.chars.insert(w.chars.begin(), capital);
        ++kept;
    }
    return kept;
}

int settle_ampersands_read_for_letters(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    constexpr char16_t AMPERSAND = u'&';
    // A blackletter's letters the reader takes for the ampersand: the capital A, two bows over a
    // foot, and the small f, a stem under a flag crossed by its bar.
    constexpr std::u16string_view MEANT = u"Af";
    // Fewer letters tell no word.
    constexpr size_t MIN_LETTERS = 3;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        const size_t at = text.find(AMPERSAND);
        // One, before a small letter of its word ("Hintergrund&ukträge", "&üt"): an ampersand
        // stands apart, or between capitals (AT&T).
        if (at == std::u16string::npos || text.find(AMPERSAND, at + 1) != std::u16string::npos || at + 1 >= text.size()
            || !is_letter(text[at + 1]) || is_capital(text[at + 1]) || (at > 0 && is_capital(text[at - 1])))
            continue;
        const auto [a, b] = letter_run_around(text, at, at + 1);
        if (b - a < MIN_LETTERS || (a > 0 && OPENING_MARKS.find(text[a - 1]) == std::u16string_view::npos))
            continue;
        // The lexicon spells the long s round; a long s may be the f it looks like too, as may
        // an s inside the word, where the reader reads the long s round ("&usträge").
        std::u16string read = text.substr(a, b - a);
        std::vector<size_t> longS;
        for (size_t k = 0; k < read.size(); ++k)
            if (read[k] == LONG_S || (read[k] == u's' && k + 1 < read.size()))
                read[k] = u's', longS.push_back(k);
        std::optional<std::u16string> found;
        int twins = 0;
        for (const char16_t meant : MEANT) {
            std::u16string letters = read;
            letters[at - a] = meant;
            for (size_t v = 0; v <= longS.size(); ++v) {
                std::u16string spelled = letters;
                if (v < longS.size())
                    spelled[longS[v]] = u'f';
                if (const std::optional<std::u16string> known_spelling = broken_face_spelling(spelled, known))
                    found = known_spelling, ++twins;
            }
        }
        if (twins != 1 || found->size() != read.size())
            continue;
        for (size_t k : longS)
            if ((*found)[k] == u's' && text[a + k] == LONG_S)
                (*found)[k] = LONG_S;
        text.replace(a, b - a, *found);
        respell_word(w, text);
        ++changed;
    }
    return changed;
}

int drop_ampersands_before_words(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known)
{
    constexpr char16_t AMPERSAND = u'&';
    // Fewer letters tell no word ("&c" for et cetera).
    constexpr size_t MIN_LETTERS = 2;
    if (classic.find(AMPERSAND) != std::u16string::npos)
        return 0;
    int dropped = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        if (w.chars.empty() || text.size() <= MIN_LETTERS || text[0] != AMPERSAND)
            continue;
        const std::u16string rest = text.substr(1);
        const auto [a, b] = span_between_marks(rest);
        const std::u16string letters = rest.substr(a, b - a);
        if (a != 0 || letters.size() < MIN_LETTERS || !std::all_of(letters.begin(), letters.end(), is_letter)
            || !known(letters))
            continue;
        RnnChar& first = w.chars.front();
        if (first.text.size() == 1) {
            w.chars.erase(w.chars.begin());
            w.box.left = std::max(w.box.left, w.chars.front().box.left);
        } else
            first.text.erase(0, 1);
        ++dropped;
    }
    return dropped;
}

int mend_f_ligatures(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // The letters a ligature sets after an f.
    constexpr std::u16string_view LIGATURE_SECONDS = u"li";
    // Fewer letters tell no word: an option's letter ("-f"), an abbreviation.
    constexpr size_t MIN_LETTERS = 3;
    int mended = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        // From the word's end, so that a letter put in leaves the places before it as they were.
        const std::vector<std::pair<size_t, size_t>> runs = letter_runs(text);
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            const std::u16string letters = text.substr(run->first, run->second - run->first);
            if (letters.size() < MIN_LETTERS || letters.find_first_of(u"fF") == std::u16string::npos || known(letters))
                continue;
            size_t at = std::u16string::npos;
            char16_t second = 0;
            int twins = 0;
            for (size_t k = 0; k < letters.size(); ++k) {
                if (letters[k] != u'f' && letters[k] != u'F')
                    continue;
                for (char16_t c : LIGATURE_SECONDS)
                    if (known(letters.substr(0, k + 1) + c + letters.substr(k + 1)))
                        at = run->first + k + 1, second = c, ++twins;
            }
            if (twins != 1)
                continue;
            insert_letter(w, at, second);
            ++mended;
        }
    }
    return mended;
}

namespace
{

// Latin letters the reader reads for Cyrillic ones (read, meant): the capitals and small letters
// drawn alike, and the italic small letters drawn as Latin ones (т as m, п as n, и as u, г as r,
// д as g, й as ü or ú).
constexpr std::u16string_view kLatinForCyrillic[2] = {
    u"AaBCcEeHKkMmOoPpTXxYyngurü\u00FA\u00F9",
    u"\u0410\u0430\u0412\u0421\u0441\u0415\u0435\u041D\u041A\u043A\u041C\u0442\u041E\u043E\u0420\u0440\u0422"
    u"\u0425\u0445\u0423\u0443\u043F\u0434\u0438\u0433\u0439\u0439\u0439",
};
// Latin letters drawn as Greek ones (capitals, small letters, and a few accented).
constexpr std::u16string_view kLatinForGreek[2] = {
    u"AaBEeZHIiKkMNvOoPpTtXxYuw\u00ED\u00F3\u00E1\u00E9\u00FA",
    u"\u0391\u03B1\u0392\u0395\u03B5\u0396\u0397\u0399\u03B9\u039A\u03BA\u039C\u039D\u03BD\u039F\u03BF\u03A1"
    u"\u03C1\u03A4\u03C4\u03A7\u03C7\u03A5\u03C5\u03C9\u03AF\u03CC\u03AC\u03AD\u03CD",
};

bool is_latin_letter(char16_t c) { return is_letter(c) && c < 0x0250; }
bool is_cyrillic_letter(char16_t c) { return c >= 0x0400 && c <= 0x04FF && is_letter(c); }
bool is_greek_letter(char16_t c) { return ((c >= 0x0370 && c <= 0x03FF) || (c >= 0x1F00 && c <= 0x1FFF)) && is_letter(c); }

// The run's Latin letters spelled as their look-alikes of the table; nothing where one has none.
std::optional<std::u16string> spelled_as(const std::u16string& run, const std::u16string_view (&table)[2], bool greek)
{
    std::u16string out = run;
    for (size_t k = 0; k < out.size(); ++k) {
        if (!is_latin_letter(out[k]))
            continue;
        // A final sigma is drawn as an s.
        if (greek && out[k] == u's' && k + 1 == out.size() && k > 0) {
            out[k] = u'\u03C2';
            continue;
        }
        const size_t at = table[0].find(out[k]);
        if (at == std::u16string_view::npos)
            return std::nullopt;
        out[k] = table[1][at];
    }
    return out;
}

} // namespace

int settle_script_lookalikes(RnnReading& reading, const std::function<bool(const std::u16string&)>& known,
    const std::function<bool(char16_t)>& writes)
{
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        bool mended = false;
        for (const auto& [a, b] : letter_runs(text)) {
            // Letters beside a figure are a code's ("SL1nи"), spelled as no word.
            const auto figure = [](char16_t c) { return c >= u'0' && c <= u'9'; };
            if ((a > 0 && figure(text[a - 1])) || (b < text.size() && figure(text[b])))
                continue;
            const std::u16string letters = text.substr(a, b - a);
            const auto count = [&](bool (*of)(char16_t)) { return std::count_if(letters.begin(), letters.end(), of); };
            const auto latin = count(is_latin_letter), cyrillic = count(is_cyrillic_letter), greek = count(is_greek_letter);
            // A word of one alphabet read with a letter or more of another: the one its other
            // letters are of.
            if (latin == 0 || (cyrillic == 0) == (greek == 0) || known(letters))
                continue;
            const std::optional<std::u16string> meant = cyrillic > 0
                ? (writes(u'\u0436') ? spelled_as(letters, kLatinForCyrillic, false) : std::nullopt)
                : (writes(u'\u03BB') ? spelled_as(letters, kLatinForGreek, true) : std::nullopt);
            if (!meant || !known(*meant))
                continue;
            text.replace(a, b - a, *meant);
            mended = true;
        }
        if (mended) {
            set_letters(w, text);
            ++changed;
        }
    }
    return changed;
}

} // namespace rereading
