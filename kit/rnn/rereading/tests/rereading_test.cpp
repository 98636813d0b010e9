// The re-reading step over pages built by hand and a scripted reader: the acceptance rules, the
// writing of a reading into a line, the selection by depth, the threads (same page on 1 and 4),
// and failures on the caller's thread and on pool threads (the step's error, no task left
// running, nothing read through a dead map).
#include "rereading.h"
#include "receipt_print.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/case.h"
#include "rules/dashes.h"
#include "rules/figures.h"
#include "rules/long_s.h"
#include "rules/lookalikes.h"
#include "rules/marks_accents.h"
#include "rules/periods_commas.h"
#include "rules/quotes.h"
#include "rules/words.h"
#include "hand_page.h"
#include "rereading_debug.h"

#include "al_library.h"
#include "base/basic_exception.h"
#include "al_words.h"
#include "dec_lexenv.h"
#include "dec_numbers.h"
#include "dtw.h"
#include "lexicon.h"
#include "text/Languages.h"
#include "text/ProgressMonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

using namespace rereading;

namespace
{

// ---- A page built by hand -----------------------------------------------------------------------

struct Page : rereading_test::HandPage {
    Page() : HandPage(1200, 400) {}
    Page(const Page&) = delete; // its grey points into its own pixels

    // The grey page from the bitmap as it is now: dark ink where it has ink, grey paper elsewhere.
    void grey_of_bits()
    {
        greyPixels.assign(size_t(image.width) * size_t(image.height), 200);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.data[size_t(y) * image.bytes_per_row + size_t(x / 8)] & (0x80 >> (x % 8)))
                    greyPixels[size_t(y) * size_t(image.width) + size_t(x)] = 10;
        grey.data = greyPixels.data();
        grey.width = int16_t(image.width), grey.height = int16_t(image.height);
        grey.bytes_per_row = int16_t(image.width), grey.resolution = 300;
    }

    std::vector<uint8_t> greyPixels;
};

// A reading of an image: one word a run of inked columns, one character a 12-pixel step of it,
// each character 'a' + (its width mod 26). The same image gives the same reading.
RnnReading reading_of(const LineImage& image, double proba = 0.99)
{
    RnnReading r;
    r.has_line = true;
    auto inked = [&](int x) {
        for (int y = 0; y < image.height; ++y)
            if (image.bits[size_t(y) * image.bytes_per_row + size_t(x / 8)] & (0x80 >> (x % 8)))
                return true;
        return false;
    };
    int x = 0;
    while (x < image.width) {
        while (x < image.width && !inked(x))
            ++x;
        if (x >= image.width)
            break;
        int end = x;
        // Gaps under 6 pixels are inside a word.
        auto near_ink = [&](int at) {
            for (int k = at; k < std::min(image.width, at + 6); ++k)
                if (inked(k))
                    return true;
            return false;
        };
        while (end < image.width && near_ink(end))
            ++end;
        while (end > x && !inked(end - 1))
            --end;
        RnnWord w;
        w.box = {x, end, 0, image.height};
        for (int c = x; c < end; c += 12) {
            RnnChar ch;
            ch.box = {c, std::min(end, c + 10), 0, image.height};
            ch.text = std::u16string(1, char16_t(u'a' + (ch.box.right - ch.box.left + end) % 26));
            ch.proba = proba;
            w.chars.push_back(ch);
        }
        r.words.push_back(w);
        x = end;
    }
    for (const RnnWord& w : r.words) {
        if (!r.text.empty())
            r.text += u' ';
        for (const RnnChar& c : w.chars)
            r.text += c.text;
    }
    r.mean_proba = r.min_proba = proba;
    return r;
}

class ScriptedReader : public LineReader
{
public:
    struct Shared {
        std::atomic<int> active{0}, reads{0};
        std::atomic<bool> cloneFails{false};
        std::function<void(int n)> during; // called inside each read, with its number
    };
    explicit ScriptedReader(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    int read(const LineImage& image, RnnReading& out) override
    {
        ++s_->active;
        struct Leave {
            Shared& s;
            ~Leave() { --s.active; }
        } leave{*s_};
        const int n = s_->reads++;
        if (s_->during)
            s_->during(n);
        out = reading_of(image);
        return 0;
    }
    std::unique_ptr<LineReader> clone() override
    {
        if (s_->cloneFails)
            return nullptr;
        return std::make_unique<ScriptedReader>(s_);
    }

private:
    std::shared_ptr<Shared> s_;
};

// Keeps every line image it is given and reads it as the words drawn in it.
class ImageRecorder : public LineReader
{
public:
    std::vector<LineImage> images;
    int read(const LineImage& image, RnnReading& out) override
    {
        images.push_back(image);
        out = reading_of(image);
        return 0;
    }
    std::unique_ptr<LineReader> clone() override { return nullptr; }
};

// A page of `n` lines of three doubtful words each (weights far above the classic threshold).
void doubtful_lines(Page& p, int n)
{
    for (int i = 0; i < n; ++i) {
        const int l = p.add_line();
        const int y = 10 + 36 * i;
        p.add_word(l, 10, y, u"qzx", 200);
        p.add_word(l, 70, y, u"vvkq", 200);
        p.add_word(l, 140, y, u"jj", 200);
    }
}

std::string text_of_exception(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "?";
    }
}

using rereading_test::german;
using rereading_test::english;
using rereading_test::TellingFakeReader;
using rereading_test::respell_every_letter;
using rereading_test::greek;
using rereading_test::spanish;

// The kit's lexicon of that name ("frn"), loaded once for the whole run; null if it does not load.
stt_lexenv* lexicon_env(const std::string& name)
{
    // Never destroyed: the lexicons stay reachable to the end of the run, as loaded lexicons do.
    static auto& loaded = *new std::map<std::string, stt_lexenv*>;
    const auto found = loaded.find(name);
    if (found != loaded.end())
        return found->second;
    lex_handle h = nullptr;
    const std::string path = std::string(QUNE_LEXICON_DIR) + "/" + name + ".zlex";
    stt_lexenv* env = lex_load(path.c_str(), 0, &h) && h ? vek_lex_set_env(h) : nullptr;
    return loaded[name] = env;
}

// Whether a column of a line picture holds no ink: where the fake readers find the picture's text.
bool ink_column_empty(const LineImage& image, int x)
{
    for (int y = 0; y < image.height; ++y)
        if (image.bits[size_t(y) * image.bytes_per_row + size_t(x / 8)] & (0x80 >> (x % 8)))
            return false;
    return true;
}

} // namespace

// ---- Rules --------------------------------------------------------------------------------------

namespace
{

struct AcceptanceCase {
    const char16_t *classic, *recurrent;
    double average, mean, least;
    int words;
    LexiconCount classicLex, recurrentLex;
    bool accepted;
    const char* why;
    bool camera = false; // the page is a camera's picture of small soft letters
    bool readAgain = true; // the span's second reading: no other follows
};

template <size_t N>
void expect_acceptance(const AcceptanceCase (&cases)[N])
{
    for (const AcceptanceCase& c : cases) {
        AcceptanceInput in;
        in.classic = c.classic, in.recurrent = c.recurrent, in.averageWeight = c.average;
        in.mean_proba = c.mean, in.min_proba = c.least, in.classicWords = c.words;
        in.classicLex = c.classicLex, in.recurrentLex = c.recurrentLex, in.cameraPicture = c.camera;
        in.readAgain = c.readAgain;
        EXPECT_EQ(accept_rereading(in), c.accepted) << c.why;
    }
}

} // namespace

// On a page told receipt print by its look, the choice learned on drawn receipts' lines takes the
// receipt model's reading of a line the classic engine read as rejects and strokes, which the
// rules refuse; a classic reading of letters it keeps; on any other page the rules alone decide.
TEST(RereadingRules, ReceiptPrintTakesReadingsOfClassicGarbageTheRulesRefuse)
{
    struct Case {
        const char16_t *classic, *recurrent;
        double average, mean, least;
        LexiconCount classicLex, recurrentLex;
        bool onReceiptPrint;
        const char* why;
    };
    const Case cases[] = {
        { u"KA}]![':;AN PERl!1l]l}SfR!A1(", u"KAWASAN PERINDUSTR[AA4 BALAKONG,", 300, 0.85, 0.3, { 0, 2, 0 }, { 0, 3, 0 },
            true, "an address read as marks and strokes" },
        { u"lllllillllllllllllllllllllll", u"HAIR BITE", 300, 0.6, 0.2, { 0, 1, 0 }, { 0, 2, 0 }, true,
            "a dot-matrix line read as strokes" },
        { u"\x1f\x1f '\x1f\x1f.\x1f,", u"& CO (922484-W)", 100, 0.71, 0.39, { 0, 0, 0 }, { 1, 2, 0 }, true,
            "rejects and specks" },
        { u"TOTAL 52.00", u"T0TAI 5Z.0O", 50, 0.7, 0.3, { 1, 1, 0 }, { 0, 2, 0 }, false,
            "a classic reading of letters and figures stays" },
        { u"Thank you", u"Tbank yov", 30, 0.75, 0.3, { 2, 2, 0 }, { 0, 2, 0 }, false, "known words stay" },
        { u"lllllillllllllllllllllllllll", u"", 300, 0.6, 0.2, { 0, 1, 0 }, { 0, 0, 0 }, false, "no reading at all" },
    };
    for (const Case& c : cases) {
        AcceptanceInput in;
        in.classic = c.classic, in.recurrent = c.recurrent, in.averageWeight = c.average;
        in.mean_proba = c.mean, in.min_proba = c.least, in.classicWords = 3;
        in.classicLex = c.classicLex, in.recurrentLex = c.recurrentLex;
        ASSERT_FALSE(accept_rereading(in)) << c.why << ": the rules refuse it on any other page";
        in.receiptPrint = true;
        EXPECT_EQ(accept_rereading(in), c.onReceiptPrint) << c.why;
        EXPECT_FALSE(accept_rereading_by_rules(in)) << c.why << ": the rules are not changed by the look";
    }
}

TEST(RereadingRules, AcceptanceWeighsKnownWordsAgainstConfidence)
{
    const AcceptanceCase cases[] = {
        {u"c4t sat", u"cat sat", 60, 0.9, 0.7, 2, {1, 2}, {2, 2}, true, "more known words"},
        {u"c4t sat", u"", 60, 0.9, 0.7, 2, {1, 2}, {0, 0}, false, "nothing read"},
        {u"c4t sat", u"cat sat", 50, 0.8, 0.7, 2, {1, 2}, {2, 2}, false, "weight 50 and mean 0.8 are not enough"},
        {u"c4t sat", u"cat sat", 50, 0.81, 0.7, 2, {1, 2}, {2, 2}, true, "mean above 0.8"},
        {u"c4t sat", u"cat sat", 51, 0.3, 0.7, 2, {1, 2}, {2, 2}, true, "weight above 50"},
        {u"c4t sat", u"cat sat", 60, 0.99, 0.59, 3, {2, 2}, {2, 2}, false, "three words need a least of 0.6"},
        {u"Ap6s as", u"Ap\u00f3s as", 60, 0.9, 0.45, 2, {1, 2}, {2, 2}, true, "the lexicon settles a doubtful letter"},
        {u"Ap6s as", u"Ap\u00f3s as", 60, 0.9, 0.19, 2, {1, 2}, {2, 2}, false, "but not a guessed one"},
        {u"Ap6s as", u"Ap\u00f3s xq zz", 60, 0.9, 0.45, 2, {1, 2}, {2, 4}, false, "more known and more unknown"},
        {u"c4t sat x y", u"cat sat x y", 60, 0.9, 0.1, 4, {1, 2}, {2, 2}, true, "four words need no least"},
    };
    expect_acceptance(cases);
}

TEST(RereadingRules, AcceptanceInDoubtTheLexiconSettlesTheLeastCharacter)
{
    const AcceptanceCase cases[] = {
        // A doubtful line whose word the lexicon did not know; the reader unsure of one letter (a
        // breve the classic lines set apart) that the lexicon beam settled.
        {u"'1,1\u0412\u0449\u0438", u"\u043f\u043b\u0430\u0432\u0430\u044e\u0449\u0435\u0439", 554, 0.885, 0.028, 1, {0, 1},
         {1, 1}, true, "in doubt, the lexicon knows the reading and not the classic words"},
        {u"\u03c0\u03a1\u039f \u00b0 1:\u03b9\u03ae11(1", u"\u03a0\u03a1\u039f\u0395 \u03c4\u03bf \u03bc\u03b1",
         276, 0.878, 0.13, 3, {0, 2}, {2, 3}, true, "in doubt, the lexicon knows most of the reading's words"},
        {u"'1,1\u0412\u0449\u0438", u"\u043f\u043b\u0430\u0432\u0430\u044e\u0449\u0435\u0439", 40, 0.885, 0.028, 1, {0, 1},
         {1, 1}, false, "not in doubt: the least character's floor holds"},
        {u"'1,1\u0412\u0449\u0438", u"\u043f\u043b\u0430\u0432\u0430\u044e\u0449\u0435\u0439", 554, 0.7, 0.028, 1, {0, 1},
         {1, 1}, false, "in doubt, but the reading unlikely on the mean"},
        {u"Ap6s as", u"Ap\u00f3s as", 554, 0.9, 0.028, 2, {1, 2}, {2, 2}, false,
         "in doubt, but the lexicon knew half the classic words"},
        // A heavy bold word the classic shapes rejected but for its last letter: no word at all.
        {u"\u001f\u001f\u001f\u001f\u001f\u001fn", u"gegeven", 333, 0.868, 0.165, 1, {0, 0}, {1, 1}, true,
         "in doubt, the classic reading has no word, the lexicon knows the reading"},
        {u"\u001f\u001f\u001f\u001f\u001f\u001fn", u"gegeven", 333, 0.7, 0.165, 1, {0, 0}, {1, 1}, false,
         "in doubt, no classic word, but the reading unlikely on the mean"},
        {u"\u001f\u001f\u001f\u001f\u001f\u001fn", u"gegevem", 333, 0.868, 0.165, 1, {0, 0}, {0, 1}, false,
         "in doubt, no classic word, but the lexicon does not know the reading"},
        {u"c4t s4t q", u"cat sxt qq", 554, 0.9, 0.028, 3, {0, 2}, {1, 3}, false,
         "in doubt, but the lexicon knows few of the reading's words"},
    };
    expect_acceptance(cases);
}

TEST(RereadingRules, AcceptanceFewerKnownOrMoreUnknownWordsRefuse)
{
    const AcceptanceCase cases[] = {
        {u"the sat", u"tho sat", 60, 0.99, 0.9, 2, {2, 2}, {1, 2}, false, "fewer known words"},
        {u"WhatKids", u"W/bat Kils", 60, 0.99, 0.9, 1, {0, 1}, {0, 2}, false, "more unknown words"},
    };
    expect_acceptance(cases);
}

TEST(RereadingRules, AcceptanceInDoubtALargerShareOfKnownWordsWins)
{
    const AcceptanceCase cases[] = {
        // A doubtful classic line that lost words to pieces and marks.
        {u"Köl' det i '° IIlecl cle . P", u"Kr det inbyda programmet PROGRAMNAMN med de angivna P", 160,
         0.96, 0.8, 5, {2, 4}, {5, 8}, true, "in doubt: more known words, a larger share of them"},
        {u"Köl' det i '° IIlecl cle . P", u"Kr det inbyda programmet PROGRAMNAMN med de angivna P", 50,
         0.96, 0.8, 5, {2, 4}, {5, 8}, false, "not in doubt: more unknown words refuse"},
        {u"Köl' det i '° IIlecl cle . P", u"Kr det inbyda programmet PROGRAMNAMN med de angivna P", 160,
         0.94, 0.8, 5, {2, 4}, {5, 8}, false, "in doubt, but not read confidently"},
        {u"Köl' det i '° IIlecl cle . P", u"Kr det inbyda programmet PROGRAMNAMN med de angivna P", 160,
         0.96, 0.4, 5, {2, 4}, {5, 8}, false, "in doubt, but with a doubtful character"},
        {u"Köl' det i '° IIlecl cle . P", u"Kr det inbyda programmet PROGRAMNAMN med de angivna P", 160,
         0.96, 0.8, 5, {2, 4}, {4, 8}, false, "in doubt, but no larger a share of known words"},
    };
    expect_acceptance(cases);
}

TEST(RereadingRules, AcceptanceLettersForFragmentsOfAScriptFace)
{
    const AcceptanceCase cases[] = {
        // A doubtful line of a script face the classic shapes broke into marks, read again with
        // paper around it: letters against fragments need only a least character better than a guess.
        {u"ta,n,,'ef',t,,:;:::_,om6if',a,tiof',en, f\u00f6r j;;:l':.:;'[1./,t.", u"tangentkombinationen f\u00f6r filssut.",
         300, 0.96, 0.5, 3, {1, 3}, {1, 3}, true, "letters for fragments"},
        {u"ta,n,,'ef',t,,:;:::_,om6if',a,tiof',en, f\u00f6r j;;:l':.:;'[1./,t.", u"tangentkombinationen f\u00f6r filssut.",
         300, 0.96, 0.5, 3, {1, 3}, {1, 3}, false, "letters for fragments, but a second reading follows", false, false},
        {u"ta,n,,'ef',t,,:;:::_,om6if',a,tiof',en, f\u00f6r j;;:l':.:;'[1./,t.", u"tangentkombinationen f\u00f6r filssut.",
         300, 0.75, 0.5, 3, {1, 3}, {1, 3}, false, "letters for fragments, but unlikely on the mean"},
        {u"ta,n,,'ef',t,,:;:::_,om6if',a,tiof',en, f\u00f6r j;;:l':.:;'[1./,t.", u"tangentkombinationen fxr filssut.",
         300, 0.96, 0.5, 3, {1, 3}, {0, 3}, false, "letters for fragments, but fewer known words"},
        {u"ta,n,,'ef',t,,:;:::_,om6if',a,tiof',en, f\u00f6r j;;:l':.:;'[1./,t.", u"tangentkombinationen f\u00f6r filssut.",
         300, 0.96, 0.1, 3, {1, 3}, {1, 3}, false, "letters for fragments, but a guessed character"},
        {u"ta,n,,'ef',t,,:;:::_,om6if',a,tiof',en, f\u00f6r j;;:l':.:;'[1./,t.", u"tangentkombinationen f\u00f6r filssut.",
         40, 0.96, 0.5, 3, {1, 3}, {1, 3}, false, "letters for fragments, but the line not in doubt"},
    };
    expect_acceptance(cases);
}

TEST(RereadingRules, AcceptanceFiguresForMarksOfDottedPrint)
{
    const AcceptanceCase cases[] = {
        // A dot-matrix receipt's price the classic shapes read as colons and brackets: figures
        // count as text, so the reading of figures replaces the marks.
        {u"14:!.. 4E)", u"143.40", 64, 0.937, 0.648, 2, {0, 1}, {0, 0}, true, "figures for marks"},
        {u"::!.. 9E)", u"23.90", 91, 0.932, 0.80, 2, {0, 1}, {0, 0}, true, "figures for marks, the line not in doubt"},
        {u"14:!.. 4E)", u"143.40", 64, 0.75, 0.648, 2, {0, 1}, {0, 0}, false, "figures for marks, but unlikely on the mean"},
        {u"14:!.. 4E)", u"14:.. 4)", 64, 0.937, 0.648, 2, {0, 1}, {0, 0}, false, "marks for marks"},
        {u"143.40", u"143.48", 64, 0.937, 0.648, 1, {0, 0}, {0, 0}, false, "a classic price is no marks"},
        // Marks that spell no word at all: a word the lexicon does not know is no loss.
        {u".c. '].:!.r.:", u"Cshaer:", 365, 0.934, 0.813, 2, {0, 0}, {0, 1}, true, "a word for marks without a word"},
        {u".c. '].:!.r.: ab", u"Cshaer: abz", 365, 0.934, 0.813, 3, {0, 1}, {0, 2}, false,
         "marks with a word, the reading's words more unknown"},
    };
    expect_acceptance(cases);
}

TEST(RereadingRules, AcceptanceATieNeedsConfidenceAndAChangeOfItsOwn)
{
    const AcceptanceCase cases[] = {
        {u"Zigl4r", u"Ziglar", 60, 0.96, 0.6, 1, {0, 1}, {0, 1}, true, "a tie read confidently"},
        {u"Zigl4r", u"Ziglar", 60, 0.94, 0.6, 1, {0, 1}, {0, 1}, false, "a tie read without confidence"},
        {u"Zigl4r", u"Ziglar", 60, 0.96, 0.4, 1, {0, 1}, {0, 1}, false, "a tie with a doubtful character"},
        // A tie whose only change doubles a letter of a word the lexicon does not know.
        {u"en sp\u00e4rrnyckel f\u00f6r", u"en sp\u00e4\u00e4rrnyckel f\u00f6r", 4, 0.96, 0.77, 1, {2, 3}, {2, 3}, false,
         "a confident classic word with a letter read twice"},
        {u"en sp\u00e4rrnyckel f\u00f6r", u"en sp\u00e4\u00e4rrnyckel f\u00f6r", 60, 0.96, 0.77, 1, {2, 3}, {2, 3}, true,
         "a classic word in doubt: the tie's floors decide"},
        {u"en spirrnyckel f\u00f6r", u"en sp\u00e4rrnyckel f\u00f6r", 4, 0.96, 0.77, 1, {2, 3}, {2, 3}, true,
         "another letter, not one read twice"},
        // And one whose only change reads a doubled letter once, both words known.
        {u"alle aangekoppelde", u"ale aangekoppelde", 0, 0.98, 0.88, 1, {2, 2}, {2, 2}, false,
         "a confident classic doubled letter read once"},
        {u"alle aangekoppelde", u"ale aangekoppelde", 60, 0.98, 0.88, 1, {2, 2}, {2, 2}, true,
         "a doubled letter in doubt: the tie's floors decide"},
        {u"andere SELinux-beveiligingscontext uit.", u"andere SELinu-beveiligingscontext uit.", 0, 0.97, 0.72, 4,
         {2, 3}, {2, 3}, false, "a confident classic letter lost"},
        {u"andere SELinux-beveiligingscontext uit.", u"andere SELinu-beveiligingscontext uit.", 60, 0.97, 0.72, 4,
         {2, 3}, {2, 3}, true, "a lost letter in doubt: the tie's floors decide"},
        // A tie whose only change reads a letter as a mark.
        {u"Maakt het", u"Maakt he!", 2, 0.96, 0.76, 1, {2, 2}, {2, 2}, false,
         "a confident classic letter read as a mark"},
        {u"Maakt het", u"Maakt he!", 60, 0.96, 0.76, 1, {2, 2}, {2, 2}, true,
         "a classic word in doubt: the tie's floors decide"},
        {u"Maakt h\u00a3t", u"Maakt het", 2, 0.96, 0.76, 1, {2, 2}, {2, 2}, true, "a mark read as a letter"},
        // A tie whose only change reads a small letter as another, both words known.
        {u"van het gegeven", u"van hef gegeven", 0, 0.97, 0.76, 1, {3, 3}, {3, 3}, false,
         "a confident classic letter read as another, the reader unsure of it"},
        {u"van het gegeven", u"van hef gegeven", 0, 0.97, 0.93, 1, {3, 3}, {3, 3}, true,
         "a letter read otherwise, the reader sure of it"},
        {u"van het gegeven", u"van hef gegeven", 60, 0.97, 0.76, 1, {3, 3}, {3, 3}, true,
         "a classic letter in doubt: the tie's floors decide"},
        {u"zu machen. apt-get", u"zu machen. apf-get", 2, 0.97, 0.77, 1, {2, 3}, {2, 3}, false,
         "a confident classic letter of a word neither lexicon knows"},
        {u"de dia 'x'", u"de d\u00eda 'x'", 2, 0.97, 0.76, 1, {2, 2}, {2, 2}, true,
         "a mark the classic shapes lost: the tie's floors decide"},
        {u"tipo PCP 2", u"tipo PGP 2", 2, 0.97, 0.76, 1, {1, 2}, {1, 2}, true,
         "capitals read otherwise: the tie's floors decide"},
        // Options in a list: the reader's letter of one, and its comma after another.
        {u"de -b. -e ou -f.", u"de -b, -c ou -f.", 4, 0.93, 0.55, 4, {2, 2}, {2, 2}, true,
         "an option's letter and a comma after an option"},
        {u"de -b. -e ou -f.", u"de -b, -c ou -f.", 4, 0.85, 0.55, 4, {2, 2}, {2, 2}, false,
         "options read otherwise, but not confidently"},
        {u"PGP 2.x-style user", u"PGP 2x-style user", 4, 0.97, 0.86, 1, {2, 3}, {2, 3}, false,
         "a confident classic period inside a word lost"},
        {u"PGP 2.x-style user", u"PGP 2x-style user", 60, 0.97, 0.86, 1, {2, 3}, {2, 3}, true,
         "a classic period in doubt"},
        // A word the classic reading cut into pieces at inserted commas, read whole.
        {u"a, nv\u00e4, nd,'lf-lD:t. Samma, som id -un.", u"anv\u00e4ndar-ID:t. Samma som id -un.", 31, 0.96, 0.46,
         7, {3, 6}, {3, 5}, true, "as many known words, fewer unknown: the lexicon settles a doubtful character"},
        {u"a, nv\u00e4, nd,'lf-lD:t. Samma, som id -un.", u"anv\u00e4ndar-ID:t. Samma som id -un.", 31, 0.96, 0.19,
         7, {3, 6}, {3, 5}, false, "fewer unknown words, but a guessed character"},
        {u"a, nv\u00e4, nd,'lf-lD:t. Samma, som id -un.", u"anv\u00e4ndar-ID:t. Samma som id -un.", 31, 0.94, 0.46,
         7, {3, 6}, {3, 5}, false, "fewer unknown words, but not read confidently"},
    };
    expect_acceptance(cases);
}

TEST(RereadingRules, AcceptanceWordsSpelledApartOrWhole)
{
    const AcceptanceCase cases[] = {
        {u"a b", u"ab", 60, 0.99, 0.9, 2, {0, 0}, {1, 1}, false, "short pieces read the same"},
        {u"))Content-", u"» C o n t e n t-", 60, 0.99, 0.9, 1, {0, 1, 0}, {0, 1, 1}, false,
         "a word spelled apart where the classic reading had it whole"},
        {u"S t a n d a r d x", u"Standard x", 60, 0.99, 0.9, 2, {0, 1, 1}, {1, 1, 0}, true,
         "the word spelled apart read whole"},
        {u"Contnet t h e", u"Content t h e", 60, 0.99, 0.9, 2, {0, 1, 0}, {1, 2, 1}, true,
         "letters read apart beside a word the lexicon knows"},
        {u"Standardausgabe", u"t a n d a r d a u s g a b e", 60, 0.99, 0.9, 1, {0, 1}, {0, 0}, false,
         "a word read as its letters apart"},
        {u"x y z Bxist", u"x y z exist", 60, 0.99, 0.9, 4, {0, 1}, {1, 1}, true, "letters apart already there"},
    };
    expect_acceptance(cases);
}

TEST(RereadingRules, AcceptanceOnACameraPictureKnownWordsDecide)
{
    // A line a 720p capture's classic reading broke into fragments, and its recurrent reading.
    const char16_t* fragments = u"l]'r''''I' f''' I' o l'' of I' t It It l I";
    const char16_t* reread = u"Docuent aweros sh o xhesl of popser o o clgss or eating it fie on";
    // Lines of 720p photographs of a page the classic templates read as marks.
    const char16_t* marks = u". ;,..: . [,[.]l(-.f,'. . ; . 1 .. ...:.'' l'.,..~ :.-l.";
    const char16_t* letters = u"-e w; e((hn e:ire' tgr # S Svale3 athxxzh 'iey w\u00bbe vluled";
    const AcceptanceCase cases[] = {
        {fragments, reread, 60, 0.9, 0.2, 12, {1, 2}, {5, 11}, true, "camera: more known words decide", true},
        {fragments, reread, 60, 0.9, 0.2, 12, {1, 2}, {5, 11}, false, "a scan: more unknown words refuse"},
        {fragments, reread, 40, 0.7, 0.2, 12, {1, 2}, {5, 11}, false, "camera: an unlikely reading", true},
        {u"c4t sat", u"cxt sxt", 60, 0.9, 0.7, 2, {1, 2}, {1, 2}, false, "camera: a tie read without confidence", true},
        {u"the sat", u"tho sxt", 60, 0.99, 0.9, 2, {2, 2}, {1, 2}, false, "camera: fewer known words", true},
        {marks, letters, 320, 0.78, 0.43, 12, {0, 1}, {0, 8}, true, "camera: marks give way to letters", true},
        {marks, letters, 320, 0.78, 0.43, 12, {0, 1}, {0, 8}, false, "a scan: more unknown words refuse"},
        {marks, letters, 320, 0.49, 0.43, 12, {0, 1}, {0, 8}, false, "camera: letters read unlikely", true},
        {marks, u"-. w; (.(h' :.:' # S", 320, 0.78, 0.43, 12, {0, 1}, {0, 3}, false, "camera: marks for marks", true},
    };
    expect_acceptance(cases);
}

TEST(RereadingRules, AcceptanceBlottedMarksGiveWayToLetters)
{
    // A line of a heavy photocopy whose blotted letters the classic shapes read as marks.
    const char16_t* blotted = u"Sk:rl.pt, qu:l::r: :ftp: :Pl:''o:,{y'~";
    const char16_t* unblotted = u"Skript. Acquire::ftp::Proxy-";
    const AcceptanceCase cases[] = {
        {blotted, unblotted, 46, 0.93, 0.48, 4, {1, 4}, {1, 2}, true, "a scan: blotted marks give way to letters"},
        {blotted, unblotted, 60, 0.7, 0.48, 4, {1, 4}, {1, 2}, false, "a scan: letters read unlikely"},
        {blotted, unblotted, 46, 0.93, 0.48, 4, {1, 4}, {0, 2}, false, "a scan: the lexicon knows fewer words"},
        {blotted, unblotted, 46, 0.93, 0.48, 4, {1, 4}, {1, 5}, false, "a scan: more unknown words"},
        {blotted, u"Sk:r. :: :f:p: :P'~", 46, 0.93, 0.48, 4, {1, 4}, {1, 2}, false, "a scan: marks for marks"},
    };
    expect_acceptance(cases);
}

TEST(RereadingRules, AcceptanceOnACameraPictureAShortGroupOfMarks)
{
    const AcceptanceCase cases[] = {
        {u".,. y. .......", u"gee o ogre s(e:", 379, 0.54, 0.14, 1, {0, 0}, {2, 3}, true,
         "camera: a short group of marks, whatever its least character", true},
        {u".. .,l. .,lii", u"\u00bb\u00bb, Vtsxefn 'r", 412, 0.66, 0.3, 1, {1, 1}, {0, 1}, false,
         "camera: marks holding a word the lexicon knows", true},
        {u"cost. Th( colo'.r", u"cast, The colour", 259, 0.89, 0.32, 2, {2, 3}, {2, 3}, false,
         "camera: a tie with letters on both sides still needs confidence", true},
    };
    expect_acceptance(cases);
}

TEST(RereadingRules, AnAbbreviationsRoundCapitalIsTheReadersToTell)
{
    struct Case {
        const char16_t* classic;
        const char16_t* recurrent;
        bool lookalike;
        const char* why;
    };
    const Case cases[] = {
        {u"IO", u"ID", true, "a D read as an O"},
        {u"IO.", u"ID.", true, "the marks around it kept"},
        {u"COs", u"CDs", true, "a plural in capitals"},
        {u"\u0399\u039F.", u"ID.", true, "Greek look-alikes of the capitals"},
        {u"CCG", u"OCG", true, "three capitals"},
        {u"IO.", u"ID", false, "a mark lost"},
        {u"IO", u"IB", false, "no round capital read"},
        {u"OD", u"DO", false, "two capitals read otherwise"},
        {u"ORO", u"CRC", true, "one capital read so twice"},
        {u"COC", u"ODO", false, "two capitals read otherwise, each its own way"},
        {u"OO", u"CC", false, "no capital kept"},
        {u"DOOR", u"DODR", false, "four capitals: a word the lexicon can judge"},
        {u"Io", u"ID", false, "a small letter"},
        {u"IO", u"I0", false, "a digit"},
        {u"ID", u"\u0399\u039F", false, "the reading in Greek letters"},
        {u"IO", u"IO", false, "nothing read otherwise"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reads_abbreviation_lookalike(c.classic, c.recurrent), c.lookalike) << c.why;
    // Doubtful in running text, not among capitals of a heading or a table.
    EXPECT_TRUE(is_round_capital_abbreviation(u"un", u"IO", u"utente"));
    EXPECT_TRUE(is_round_capital_abbreviation(u"los", u"COs", u"DEL"));
    EXPECT_FALSE(is_round_capital_abbreviation(u"UN", u"IO", u"UTENTE"));
    EXPECT_FALSE(is_round_capital_abbreviation(u"un", u"IT", u"utente"));
    EXPECT_FALSE(is_round_capital_abbreviation(u"un", u"ODIO", u"utente"));
    EXPECT_FALSE(is_round_capital_abbreviation(u"do", u"GNU", u"coreutils")) << "a G the templates tell";
    // Read otherwise in running text only: among capitals a word of three is a word.
    EXPECT_TRUE(reads_abbreviation_lookalikes(u"tipo PCP 2.x.", u"tipo PGP 2.x."));
    EXPECT_FALSE(reads_abbreviation_lookalikes(u"SER QUE REINICIE", u"SER GUE REINICIE"));
    EXPECT_FALSE(reads_abbreviation_lookalikes(u"IO.", u"ID."));
    EXPECT_FALSE(reads_abbreviation_lookalikes(u"un IO utente", u"un ID utenti"));
    // The lexicon knows the classic spelling by its small letters and not the reading: the
    // reader's confidence in the capital decides.
    AcceptanceInput in;
    in.classic = u"IO. Parti della", in.recurrent = u"ID. Parti della";
    in.mean_proba = 0.97, in.min_proba = 0.86, in.leastReadOtherwise = 0.86;
    in.classicLex = {3, 3}, in.recurrentLex = {2, 3};
    EXPECT_TRUE(accept_rereading(in));
    in.needsKnown = true;
    EXPECT_TRUE(accept_rereading(in)) << "the lexicon is no judge of an abbreviation";
    in.leastReadOtherwise = 0.6;
    EXPECT_FALSE(accept_rereading(in)) << "an unsure capital";
    in.leastReadOtherwise = 0.86, in.recurrent = u"ID. Parti dello";
    EXPECT_FALSE(accept_rereading(in)) << "another word read otherwise";
}

TEST(RereadingRules, ACompoundTheLexiconKnowsByItsPartsIsNotTradedOnATie)
{
    const std::vector<std::u16string> lexicon = {u"standaard", u"uitvoer", u"naar", u"huis", u"werk", u"deur", u"op"};
    const auto known = [&](const std::u16string& w) {
        return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end();
    };
    struct Case {
        const char16_t *classic, *recurrent;
        bool apart;
        const char* why;
    };
    const Case cases[] = {
        {u"naar standaarduitvoer. Archief", u"naar standaardubvoer. Archief", true, "a compound of known parts misread"},
        {u"naar standaardurtvoer.", u"naar standaarduitvoer.", false, "the reading is the compound"},
        {u"naar standaarduitvoer.", u"naar standaard uitvoer.", false, "as many words no more"},
        {u"naar standaarduitvoer.", u"naar uitvoer.", false, "the reading known"},
        {u"huiswerk deur", u"huisverk deur", true, "two parts of four letters"},
        {u"opdeur naar", u"opdeum naar", false, "a part under four letters"},
        {u"deurx naar", u"deury naar", false, "the classic word no compound"},
        {u"naar standaard-uitvoer", u"naar standaard-ubvoer", false, "a mark among the letters"},
        {u"naar naar", u"naar naar", false, "nothing changed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reads_known_compound_apart(c.classic, c.recurrent, known), c.apart) << c.why;
    // On a tie the flag refuses; with more known words for the reading it is not asked.
    AcceptanceInput in;
    in.classic = u"naar standaarduitvoer. Archief", in.recurrent = u"naar standaardubvoer. Archief";
    in.averageWeight = 60, in.mean_proba = 0.97, in.min_proba = 0.8, in.classicWords = 3;
    in.classicLex = {1, 3}, in.recurrentLex = {1, 3};
    EXPECT_TRUE(accept_rereading(in));
    in.readsCompoundApart = true;
    EXPECT_FALSE(accept_rereading(in));
    in.recurrentLex = {2, 3};
    EXPECT_TRUE(accept_rereading(in));
}

TEST(RereadingRules, AWordReadAgainAsTheTwinsItsInkTellsNeedsNoLexicon)
{
    // "la passpbrase per" read "la passphrase per": the lexicon knows neither, the h's leg does.
    struct Case {
        bool inkTells;
        double mean;
        LexiconCount recurrentLex;
        bool accepted;
        const char* why;
    };
    const Case cases[] = {
        { true, 0.98, { 2, 3 }, true, "the ink tells the reader's twin" },
        { false, 0.98, { 2, 3 }, false, "unknown both ways, the ink untold" },
        { true, 0.85, { 2, 3 }, false, "a reading unsure on the mean" },
        { true, 0.98, { 1, 3 }, false, "the lexicon knows fewer of its words" },
    };
    for (const Case& c : cases) {
        AcceptanceInput in;
        in.classic = u"la passpbrase per", in.recurrent = u"la passphrase per";
        in.needsKnown = true, in.readsTwinsTheInkTells = c.inkTells;
        in.mean_proba = c.mean, in.min_proba = 0.84, in.leastReadOtherwise = 0.9, in.classicWords = 1;
        in.classicLex = { 2, 3 }, in.recurrentLex = c.recurrentLex;
        EXPECT_EQ(accept_rereading(in), c.accepted) << c.why;
    }
}

TEST(RereadingRules, AWordTheClassicEngineCutAtAMarkIsCountedAsOneWord)
{
    const std::vector<std::u16string> lexicon = {u"things", u"thin", u"gs", u"into", u"in", u"to", u"it", u"is"};
    const auto known = [&](const std::u16string& w) {
        return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end();
    };
    struct Case {
        const char16_t *classic, *recurrent, *joined;
        const char* why;
    };
    const Case cases[] = {
        {u"Vah'datable thin' gs: pkgnarne,", u"Validatable things: pkgname,", u"Vah'datable thin'gs: pkgnarne,",
            "cut at an apostrophe"},
        {u"a thin ,gs b", u"a things b", u"a thin,gs b", "the mark before the second piece"},
        {u"went in to it", u"went into it", u"went in to it", "no mark at the cut: two words"},
        {u"is, it", u"isit", u"is, it", "the reader's word unknown"},
        {u"thin' gs: x", u"thinqs: x", u"thin' gs: x", "other letters than the reader's"},
        {u"a , b", u"a, b", u"a , b", "a lone mark is no piece of a word"},
        {u"things: thin' gs:", u"things: things:", u"things: thin'gs:", "found after a word read alike"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classic_pieces_joined(c.classic, c.recurrent, known), std::u16string(c.joined)) << c.why;
}

TEST(RereadingRules, ReadingsThatOnlyChangeTheContextWordsMarksGiveNothing)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool left, right, nothing;
    };
    const Case cases[] = {
        {u"script, Acquire::ftp::ProxyLogin is", u"script. Acquire::ftp::ProxyLogin is", true, true, true},
        {u"end of line", u"end of line.", true, true, true},                // a mark added at the last word
        {u"the c4t sat,", u"the cat sat.", true, true, false},              // the group's word mended too
        {u"script, Acquire::ftp::ProxyLogin", u"script. Acquire::ftp::ProxyLogin", false, true, false}, // no left context
        {u"the c4t, sat", u"the c4t. sat", true, true, false},              // the group's own mark
        {u"tho c4t sat", u"the c4t sat", true, true, false},                // a context word's letters
        {u"the c4t sat", u"the c4t sat", true, true, false},                // the same text
        {u"the c4t sat", u"the c4t", true, true, false},                    // words lost
        {u"- c4t sat", u". c4t sat", true, true, false},                    // a word of marks alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(changes_only_context_marks(c.classic, c.recurrent, c.left, c.right), c.nothing)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
}

TEST(RereadingRules, LettersReadAsMarksAreTold)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool marks;
    };
    const Case cases[] = {
        {u"Maakt het", u"Maakt he!", true},
        {u"Maakt het", u"Maak! he!", true},
        {u"file 2", u"file ?", true},          // a digit too
        {u"Maakt het", u"Maakt het", false},    // nothing changed
        {u"Maakt he!", u"Maakt het", false},    // a mark read as a letter
        {u"Maakt het", u"Maakt hat", false},    // another letter
        {u"Maakt het", u"Maakt he", false},     // a letter lost
        {u"data,.", u"data..", false},          // a mark read as another
        {u"Maakt het", u"Maak the!", true},     // spaces aside, the same change
        {u"Maakt het", u"Maakt he!.", false},   // a mark more
    };
    for (const Case& c : cases)
        EXPECT_EQ(only_reads_letters_as_marks(c.classic, c.recurrent), c.marks)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
}

TEST(RereadingRules, MarksTakenFromInsideWordsAreTold)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool dropped;
    };
    const Case cases[] = {
        {u"PGP 2.x-style user", u"PGP 2x-style user", true},
        {u"Dieser (Unter-)Schl\u00fcssel ist", u"Dieser (Unter)Schl\u00fcssel ist", true},
        {u"e-mail e.g.", u"email eg.", true},
        {u"e.g.", u"e.g", false},                  // the word's last period: its edge, no inside
        {u"data. Om", u"data Om", false},          // a period ending a word
        {u"bort -un", u"bort un", false},          // a dash opening a word
        {u"passp_hrase", u"passphrase", false},    // no period or hyphen: a speck's reading
        {u"Pleas.e", u"Please", true},
        {u"2.x-style", u"2x-stile", false},        // a letter changed too
        {u"2.x-style", u"2.x-style", false},       // nothing dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(drops_marks_inside_words(c.classic, c.recurrent), c.dropped)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
    // Dropped marks the lexicon calls specks: each word changed must be one.
    const auto stray = [](const std::u16string& w) { return w == u"Seitenum-bruch" || w == u"p.ri.ma."; };
    const Case specks[] = {
        {u"inkompatibel. Seitenum-bruch wird", u"inkompatibel. Seitenumbruch wird", true},
        {u"la p.ri.ma. Sarà", u"la prima. Sarà", true},
        {u"Seitenum-bruch 2.x-style", u"Seitenumbruch 2x-style", false}, // a mark of its own too
        {u"Seitenum-bruch wird", u"Seitenumbruch wir", false},           // a letter lost too
        {u"Seitenum-bruch", u"Seitenum-bruch", false},
    };
    for (const Case& c : specks)
        EXPECT_EQ(drops_stray_marks(c.classic, c.recurrent, stray), c.dropped)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
    // A trusted line's tie that drops a mark is refused, unless the mark is such a speck.
    AcceptanceInput in;
    in.classic = u"inkompatibel. Seitenum-bruch wird";
    in.recurrent = u"inkompatibel. Seitenumbruch wird";
    in.averageWeight = 2, in.mean_proba = 0.971, in.min_proba = 0.787, in.classicWords = 1;
    in.classicLex = {2, 3}, in.recurrentLex = {2, 3};
    EXPECT_FALSE(accept_rereading(in));
    in.dropsStrayMarks = true;
    EXPECT_TRUE(accept_rereading(in));
    in.mean_proba = 0.9; // the tie's confidence is still asked
    EXPECT_FALSE(accept_rereading(in));
}

TEST(RereadingRules, SymbolsSwappedInsideWordsAreTold)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool swapped;
    };
    const Case cases[] = {
        {u"directories u+rwx, minus", u"directories u*rwx, minus", true},
        {u"created u+rw,  and", u"created u*rw, and", true}, // the classic's wider space aside
        {u"a=b c", u"a#b c", true},
        {u"u+rwx,", u"u+rwx.", false},        // a mark at the word's edge
        {u"+rwx", u"*rwx", false},            // a symbol opening the word
        {u"don,t", u"don't", false},          // a letter's piece the cuts made
        {u"u+rwx", u"u+rwz", false},          // a letter read otherwise
        {u"u+rwx", u"u*rwz", false},
        {u"u+rwx", u"u+rwx", false},          // nothing changed
        {u"u+rwx ok", u"u*rwx", false},       // words lost
    };
    for (const Case& c : cases)
        EXPECT_EQ(swaps_symbols_inside_words(c.classic, c.recurrent), c.swapped)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
    // A trusted line's tie refuses such a reading; a doubted one's is still judged by its figures.
    AcceptanceInput in;
    in.classic = u"created u+rw,  and directories u+rwx, minus";
    in.recurrent = u"created u+rw, and directories u*rwx, minus";
    in.averageWeight = 16.5, in.mean_proba = 0.976, in.min_proba = 0.67, in.classicWords = 4;
    in.classicLex = {4, 6}, in.recurrentLex = {4, 6};
    EXPECT_FALSE(accept_rereading(in));
    in.averageWeight = 60;
    EXPECT_TRUE(accept_rereading(in));
}

// A line whose word holds a mark the decision could not read beside a letter or a digit is read
// again; a leader's unread dots alone do not ask for it.
// A line whose word opens with a mark and a capital before figures, the pieces of a currency
// sign, is read again.
TEST(RereadingRules, ACurrencySignsPiecesPutTheLineInDoubt)
{
    const struct {
        const char16_t* text;
        bool holds;
    } cases[] = {
        {u"Directory 12 V :E77", true},
        {u"costs (E5 a month", true},
        {u"NEWROOT \u00A366", false}, // the sign read whole
        {u"(E) and B2", false},         // a mark before a capital and no figure, none before one
        {u"ISO E77", false},            // no mark before the capital
        {u":E", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holds_currency_pieces(c.text), c.holds) << utf8_of(c.text);
}

TEST(RereadingRules, UnreadLettersPutTheLineInDoubt)
{
    const struct {
        const char16_t* text;
        bool holds;
    } cases[] = {
        {u"\x1Fou may not", true},
        {u"TOTAL 41.9\x1F", true},
        {u"Fichier . . \x1F \x1F . \x1F\x1F . 4.02", false},
        {u"plain words", false},
        {u"\x1F", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holds_unread_letter(c.text), c.holds) << utf8_of(c.text);
}

// The reader's words matched to a span's classic words, letters the reader set apart or not.
TEST(RereadingRules, TheReaderWordsStandForTheClassicOnes)
{
    using Words = std::vector<std::u16string>;
    const struct {
        Words classic;
        const char16_t* reading;
        Words words;
    } cases[] = {
        {{u"need", u"\x1F" u"caped"}, u"need escaped", {u"need", u"escaped"}},
        {{u"Nachr\x1F" u"cht", u"sehen."}, u"N a c h r i cht sehen.", {u"Nachricht", u"sehen."}},
        {{u"Nachr\x1F" u"cht", u"sehen."}, u"N a c h r i cht gehen.", {}},   // another letter differs
        {{u"Nachr\x1F" u"cht", u"sehen."}, u"Nachr icht sehen .", {u"Nachricht", u"sehen."}},
        {{u"a\x1F" u"b", u"c\x1F"}, u"axb cx d", {}},                      // two marks in the span
        {{u"ab\x1F"}, u"a b", {}},                                         // nothing in the mark's place
        {{u"ab\x1F"}, u"a b xyz", {}},                                     // more than a blob holds
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader_words_for(c.classic, c.reading), c.words) << utf8_of(c.reading);
}

// What the refused reading fills into the classic word's unread mark.
TEST(RereadingRules, TheReaderFillsAnUnreadMarkWhereItsWordFits)
{
    const std::set<std::u16string> lexicon = {u"escaped", u"Nachricht", u"COMANDO"};
    const auto known = [&](const std::u16string& w) { return lexicon.count(w) > 0; };
    const struct {
        const char16_t *classic, *reader, *fill;
    } cases[] = {
        {u"\x1F" u"caped", u"escaped", u"es"},     // two letters run together in one blob
        {u"41.9\x1F", u":41.91", u"1"},            // a mark the reader set before a number aside
        {u"Nachr\x1F" u"cht", u"Nachricht", u"i"},
        {u"Nachr\x1F" u"cht.", u"Nachricht.", u"i"}, // the sentence's period around the known word
        {u"CO\x1F" u"ANDO", u"C0NANDO", u""},      // the reader differs elsewhere in the word
        {u"CO\x1F" u"ANDO", u"CONANDO", u""},      // a word the lexicon does not know
        {u"41.9\x1F", u"41.9l", u""},              // a letter is no digit of a number
        {u"\x1F" u"ou", u"0ou", u""},              // nor a digit a letter of a word
        {u"d\x1F" u"t", u"dxyzt", u""},            // more than a blob's letters
        {u"\x1F", u"a", u""},                      // no letter read around the mark
        {u"a\x1F" u"b\x1F", u"axbx", u""},         // two marks: which is which is a guess
        {u"x1\x1F", u"x12", u""},                  // letters and digits mixed
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader_fill_for_reject(c.classic, c.reader, known), std::u16string(c.fill))
            << utf8_of(c.classic) << " / " << utf8_of(c.reader);
}

TEST(RereadingRules, ReadingsThatOnlyLoseTheClassicTextsEdgesAreRefused)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool loses;
    };
    const Case cases[] = {
        {u"Sicherheitsstufe", u"icherheitsstufe", true},       // the first letter missed
        {u"sujetos a cambios. Permite la", u"ujetos a cambios. Permite la", true},
        {u"avisos.", u"avisos", true},                          // the word's own period
        {u"script de login,", u"script de login", true},
        {u"Standardausgabe", u"t a n d a r d a u s g a b e", true}, // spelled apart and cut
        {u"bases de datos en formato slocate '", u"bases de datos en formato slocate", false}, // a speck
        {u".  . This", u"This", false},
        {u":Er moeten", u"Er moeten", false},                   // a mark no word opens with
        {u"(Er moeten", u"Er moeten", true},                    // a bracket opens a word
        {u"Er moeten:", u"Er moeten", true},                    // a colon ends one
        {u"los signih'cados", u"os significados", false},       // more than a cut: letters restored
        {u"cambie' la", u"cambie la", false},                   // a mark inside, not at an edge
        {u"avisos", u"avisos", false},                          // nothing lost
        {u"avisos", u"", false},                                // nothing read is refused elsewhere
    };
    for (const Case& c : cases)
        EXPECT_EQ(loses_edge_characters(c.classic, c.recurrent), c.loses)
            << std::string(c.classic, c.classic + std::char_traits<char16_t>::length(c.classic));
    AcceptanceInput in;
    in.classic = u"meerdere", in.recurrent = u"eerdere", in.averageWeight = 60, in.mean_proba = 0.99;
    in.min_proba = 0.9, in.classicLex = {0, 1}, in.recurrentLex = {0, 1};
    EXPECT_FALSE(accept_rereading(in)) << "a confident tie that only lost the first letter";
}

// A reading whose word closes a bracket it never opened, where the classic paired it, took the
// opening arc for a stroke; one that pairs what the classic left open mends it, and a bracket
// left open, a closing one standing alone or one closing a remark of the line above tells nothing.
TEST(Rereading, AReadingThatUnpairsBracketsIsRefused)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool unpairs;
    };
    const Case cases[] = {
        { u"printf(1) est", u"printfl1) est", true }, // the opening arc read as l
        { u"[a] (b)", u"[a] lb)", true },
        { u"sizeof(int)", u"sizeof(int", false }, // an opening one left open
        { u"Ur1s .DJi''on'1'1t;", u"Ungültiges D[ff-Format;", false },
        { u"1 Poi favor", u"} por favor", false }, // a closing bracket alone
        // A remark opened on the line above, the classic's own brackets of two kinds.
        { u".iri:louse,tll5{:tre i, ch'ch1') dura:nt", u"il mouse, usare i dischi) durante", false },
        { u"sizeofl:short),", u"sizeof(short),", false }, // the reader pairs it
        { u"(voir plus bas", u"(voir plus bas", false }, // a remark that goes on below
        { u"(voir plus bas", u"(voir pius bas", false },
        { u"ende) und", u"ende) und", false }, // one opened above
        { u"a (b) c", u"a (b) c.", false },
        { u"f[x)", u"f(x)", false },
        // a classic line misread throughout, its pair two arcs of its letters
        { u"5ondoordudv0(>r) opb:t>5", u"standaarduitvoer] opties", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(unpairs_brackets(c.classic, c.recurrent), c.unpairs)
            << std::string(c.classic, c.classic + std::char_traits<char16_t>::length(c.classic));
    AcceptanceInput in;
    in.classic = u"printf(1)", in.recurrent = u"printfl1)", in.averageWeight = 60, in.mean_proba = 0.99;
    in.min_proba = 0.9, in.classicLex = { 0, 1 }, in.recurrentLex = { 1, 1 };
    EXPECT_FALSE(accept_rereading(in)) << "a known word that leaves its bracket unopened";
    in.classic = u"printfl1)";
    in.recurrent = u"printf(1)";
    EXPECT_TRUE(accept_rereading(in)) << "the same reading the other way round pairs the bracket";
}

TEST(RereadingRules, ReadingsThatOnlyDoubleAMarkOrAnEdgeCharacterAreFound)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool doubles;
    };
    const Case cases[] = {
        { u"indicating success. Exit", u"indicating success.. Exit", true }, // a mark inside the line
        { u"writing, and", u"writing,, and", true },
        { u"de 0,", u"de 0,,", true }, // the last mark
        { u"Pas de nouveau", u"PPas de nouveau", true }, // the first letter
        { u"de nouveau", u"de nouveauu", true }, // the last letter
        { u"xargs", u"xarggs", false }, // a letter inside a word: the lexicon judges it (doubles_a_letter)
        { u"wil be", u"will be", false },
        { u"1 2", u"1 22", true }, // the last character, a digit
        { u"success. Exit", u"success., Exit", false }, // another mark, not the same one again
        { u"success. Exit", u"success. Exit", false }, // nothing added
        { u"a. b", u"a . b", false }, // spaces aside, the same
        { u"", u".", false },
        { u"", u"..", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(doubles_a_character(c.classic, c.recurrent), c.doubles)
            << std::string(c.recurrent, c.recurrent + std::char_traits<char16_t>::length(c.recurrent));
}

TEST(RereadingRules, ReadingsThatOnlyDoubleALetterAreFound)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool doubles;
    };
    const Case cases[] = {
        { u"en sp\u00e4rrnyckel f\u00f6r", u"en sp\u00e4\u00e4rrnyckel f\u00f6r", true },
        { u"xargs", u"xarggs", true },
        { u"Pas", u"PPas", true }, // at an edge too
        { u"wil be", u"will be", true },
        { u"success.", u"success..", false }, // a mark
        { u"1 2", u"1 22", false },           // a digit
        { u"xargs", u"xargss x", false },     // more besides
        { u"sp\u00e2rrbar", u"sp\u00e4\u00e4rrbar", false }, // another letter besides
        { u"xargs", u"xarhgs", false },       // a letter, not the one beside it
        { u"so da\u00df der", u"so da\u00dfs der", true }, // an s beside a sharp s, its two s
        { u"so da\u00df der", u"so sda\u00df der", false },
        { u"so da\u00df der", u"so da\u00df\u00df der", true },
        { u"", u"a", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(doubles_a_letter(c.classic, c.recurrent), c.doubles) << utf8_of(c.recurrent);
}

TEST(RereadingRules, AReadingThatOnlyLosesALetterIsTold)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool drops;
    };
    const Case cases[] = {
        { u"een SELinux-context uit", u"een SELinu-context uit", true },
        { u"alle aangekoppelde", u"ale aangekoppelde", true }, // a doubled letter read once
        { u"the DIRECTORY(ies), if", u"the DIRECTORY(es), if", true },
        { u"Pas de", u"as de", true },                         // at an edge too
        { u"and so", u"andso", false },                        // a space alone
        { u"output.", u"output", false },                      // a mark
        { u"FILE1 x", u"FILE x", false },                      // a digit
        { u"rnode", u"mode", false },                          // two letters read as one other
        { u"xargs", u"xgs", false },                           // two letters
        { u"groepsinformatie", u"groepsinfomatia", false },    // another letter besides
        { u"a", u"", true },
        { u"", u"", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(drops_a_letter(c.classic, c.recurrent), c.drops) << utf8_of(c.recurrent);
    // A tie of the lexicon that only drops it is refused; a doubted line's is judged as any.
    AcceptanceInput in;
    in.classic = u"Create the DIRECTORY(ies), if";
    in.recurrent = u"Create the DIRECTORY(es), if";
    in.averageWeight = 1.95;
    in.classicWords = 4;
    in.classicLex = in.recurrentLex = {3, 4, 0};
    in.mean_proba = 0.98, in.min_proba = 0.72;
    EXPECT_FALSE(accept_rereading(in));
    in.averageWeight = 60;
    EXPECT_TRUE(accept_rereading(in));
}

TEST(RereadingRules, WordsOfAnotherAlphabetThanTheClassicReadingsAreLeftToNoLexicon)
{
    struct Case {
        const char16_t *text, *reference, *kept;
    };
    const Case cases[] = {
        // "the number of bytes to", the classic templates' "bytes" read as marks and digits.
        { u"\u03c4\u03c9\u03bd bytes \u03c0\u03c1\u03bf\u03c2", u"\u03c4\u03c9\u03bd 1:}:,8 \u03c0\u03c1\u03bf\u03c2",
            u"\u03c4\u03c9\u03bd \u03c0\u03c1\u03bf\u03c2" },
        // A Latin word longer than the Greek words of its line still goes by the classic reading.
        { u"Acquire::ftp::ProxyLogin \u03b5\u03af\u03bd\u03b1\u03b9",
            u"\u0391{:\u03b9\u03b91 \u03b5\u03af\u03bd\u03b1\u03b9", u"\u03b5\u03af\u03bd\u03b1\u03b9" },
        { u"user ID. To", u"user ID. To", u"user ID. To" }, // one alphabet: all kept
        { u"1 22 , ID", u"1 2 .", u"1 22 , ID" }, // a reference telling none
        { u"\u039f\u0399 ON 2.", u"\u03bf\u03b9 2.", u"\u039f\u0399 ON 2." }, // look-alikes tell nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(words_of_alphabet(c.text, c.reference), c.kept)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

TEST(RereadingRules, PlainWordsOfSmallLettersAreFound)
{
    struct Case {
        const char16_t* text;
        bool plain;
    };
    const Case cases[] = {
        {u"eoch", true}, {u"Creote", true}, {u"(muttipte),", true}, {u"s\u00e4kra", true},
        {u"\u03b1\u03c1\u03c7\u03b5\u03af\u03bf", true}, // small Greek letters
        {u"to", false},       // two letters: the lexicon holds few of them
        {u"FILE", false},     // capitals: a name or a placeholder
        {u"GnuPG", false},    // a capital inside
        {u"ARXEIO", false}, {u"\u0391\u03a1\u03a7", false}, {u"\u0424\u0410\u0419\u041b", false},
        {u"opci6n", false},   // a digit: another rule's
        {u"n,'lmn", false},   // marks between letters: another rule's
        {u"x-y", false}, {u"...", false}, {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_plain_small_word(c.text), c.plain) << utf8_of(c.text);
}

TEST(RereadingRules, AWordReadAgainOnlyAsUnknownNeedsTheLexiconToKnowMore)
{
    struct Case {
        const char16_t *classic, *recurrent;
        LexiconCount classicLex, recurrentLex;
        bool accepted;
        const char* why;
    };
    const Case cases[] = {
        {u"in eoch FILE", u"in each FILE", {1, 2}, {2, 2}, true, "the lexicon knows the reader's word"},
        {u"e exactamente uma", u"e exacfamenfe uma", {1, 2}, {1, 2}, false, "a confident tie of unknown words"},
        {u"shred Ao expirar", u"shred &o expirar", {1, 2}, {1, 2}, false, "nothing more known"},
        {u"the tobs xqz", u"the tabs xqz qq", {1, 2}, {2, 4}, false, "more known, but more unknown too"},
    };
    for (const Case& c : cases) {
        AcceptanceInput in;
        in.classic = c.classic, in.recurrent = c.recurrent, in.averageWeight = 0, in.mean_proba = 0.99;
        in.min_proba = 0.9, in.classicWords = 3, in.classicLex = c.classicLex, in.recurrentLex = c.recurrentLex;
        in.needsKnown = true;
        EXPECT_EQ(accept_rereading(in), c.accepted) << c.why;
    }
    // Without the flag, a confident tie is taken: the reading alone does not tell it from a mend.
    AcceptanceInput tie;
    tie.classic = u"e exactamente uma", tie.recurrent = u"e exacfamenfe uma", tie.mean_proba = 0.99;
    tie.min_proba = 0.9, tie.classicWords = 3, tie.classicLex = {1, 2}, tie.recurrentLex = {1, 2};
    EXPECT_TRUE(accept_rereading(tie));
}

TEST(RereadingRules, LexiconCountsWordsWithoutTheirPunctuationOrLoneLetters)
{
    struct Case {
        const char16_t* text;
        int known, words;
    };
    const Case cases[] = {
        {u"the cat sat", 3, 3},
        {u"the, (cat).", 2, 2},
        {u"qzx the", 1, 2},
        {u"\u00abL\u00bb, the cat", 2, 2}, // the option's letter restored is no unknown word
        {u"x y z", 0, 0},
        {u"(((__)) 42 ...", 0, 0},
        {u"» C o n t e n t-", 0, 1}, // a word spelled apart is one unknown word
        {u"the S t a n d a r d cat x y", 2, 3},
        // A wide face's letters cut apart, now and then two together: one word spelled apart,
        // whose pairs ("to", "on") are no known words of the line.
        {u"the c a to n d on e r", 1, 2},
        // A stroke of a cut letter read as nothing (U+001F) or as a mark among them.
        {u"the c a to n \u001F d on e r", 1, 2},
        {u"the c a to n . d on e r", 1, 2},
        // A letter read as nothing leaves another word the lexicon knows (NO for NOT): unknown.
        {u"the NO\u001F cat", 2, 3},
        {u"\u001Fit is", 1, 2},
        {u"the ca\u001Ft", 1, 2},
        {u"the cat \u001F", 2, 2}, // a mark alone beside the words leaves them as they are
        {u"the c a . d e to", 2, 3},       // four letters apart across the mark, the pair after them a word
        {u"to a b c d", 1, 2},             // a pair before the letters of a list stays a word
        {u"a b c d to", 1, 2},             // and after them
        {u"a to on in b c d e", 3, 4},     // too many pairs: words, then the letters apart
        {u"a to b c", 1, 1},               // too few letters apart
        {u"the CATs", 2, 2},  // a plural of capitals is the word in capitals
        {u"the CATS", 2, 2},
        {u"the CaTs", 1, 2},  // no plural: case mixed otherwise
        {u"the CDs and COs", 2, 2}, // two capitals' plural: an abbreviation's, neither known nor unknown
        {u"the CDS", 1, 2},
        {u"the ,'cat", 1, 2}, // no word opens with a comma: a letter's pieces before it
        {u"the ;cat", 1, 2},
        {u"the ]{cat", 1, 2}, // nor with a closing bracket
        {u"the )cat", 1, 2},
        {u"the, 'cat' (cat)", 3, 3}, // quotes and brackets open words
        {u"the \u017Fun \u017Fat", 3, 3}, // a book's long s is the lexicon's round s
        {u"the \u017Fqzx", 1, 2},
        {u"the child\u2019s can\u2019t", 3, 3}, // a curled apostrophe is the lexicon's straight one
        {u"the child\u2018s", 1, 2},               // an opening quote is not
        // A unit's symbol after a quantity is known; elsewhere, glued to a mark or unknown, not.
        {u"the cat 41,7 mm 2 kPa", 4, 4},
        {u"the 458 kg, 12 \u043A\u0433", 3, 3},
        {u"the kPa cat", 2, 3},
        {u"the 41,7 (kPa", 1, 2},
        {u"the 41,7 qz", 1, 2},
        {u"the cat7 kPa", 1, 3},
        // A word split at a stray apostrophe, its pieces joined a word the lexicon knows: one
        // unknown word, however known the pieces are (cat' sat for catsat is no word: two).
        {u"the to' day", 1, 2},
        {u"the to\u2019 day", 1, 2},
        {u"the cat' sat", 3, 3},
        {u"the to '  day", 3, 3}, // a mark set apart from the letters is no split
        {u"the dogs' day", 3, 3},
        // A plural ending of two small letters after capitals is the word in capitals.
        {u"the CHILDRen", 2, 2},
        {u"the CHILDRen OXEN OXen", 3, 4}, // two capitals: no word in capitals to know
        {u"the CHILDReN CHILDrEN CHILDren", 1, 4}, // case mixed otherwise
        // A leader's dots part the word before them from the figure after them; what is read
        // between two runs of them is misread dots, no word.
        {u"Total...........22.90", 1, 1},
        {u"the cat ........ 5.89", 2, 2},
        {u"cat.....the.......5.89", 1, 1},
        {u"cat ....the....... 5.89", 1, 1},
        {u"cat ....the ....... 5.89", 2, 2}, // a space after the word: read apart from the dots
        {u"the cat...", 2, 2},                // an ellipsis is no leader
        {u"the...cat", 0, 1},
    };
    ASSERT_NE(english(), nullptr);
    for (const Case& c : cases) {
        const LexiconCount n = lexicon_count(nullptr, english(), c.text);
        const std::u16string t(c.text);
        EXPECT_EQ(n.known, c.known) << std::string(t.begin(), t.end());
        EXPECT_EQ(n.words, c.words) << std::string(t.begin(), t.end());
    }
    EXPECT_EQ(lexicon_count(nullptr, nullptr, u"the cat").known, 0);
    EXPECT_EQ(lexicon_count(nullptr, english(), u"the S t a n d a r d cat x y").spelled, 1);
    EXPECT_EQ(lexicon_count(nullptr, english(), u"x y z").spelled, 0);
    // Print sets Greek capitals without the tonos their small letters bear (ΑΡΧΕΙΟ for αρχείο).
    const Case greekCases[] = {
        { u"ΑΡΧΕΙΟ και ΕΝΤΟΛΗ.", 3, 3 }, { u"ΑΡΧΕΊΟ και αρχείο", 3, 3 },
        { u"ΑΡΧΕΙΟΧ ΑΡΧΕΙΩ", 0, 2 }, // no tonos makes a word of them
        { u"Αρχειο", 0, 1 }, // a capital alone, the small letters bare: a word misread
    };
    ASSERT_NE(greek(), nullptr);
    for (const Case& c : greekCases) {
        const LexiconCount n = lexicon_count(nullptr, greek(), c.text);
        EXPECT_EQ(n.known, c.known) << utf8_of(c.text);
        EXPECT_EQ(n.words, c.words) << utf8_of(c.text);
    }
}

TEST(RereadingRules, APluralOfCapitalsHasAllButItsSmallSInCapitals)
{
    struct Case {
        const char16_t* word;
        bool plural;
    };
    const Case cases[] = {
        {u"FICHIERs", true}, {u"CHA\u00ceNEs", true}, {u"URLs", true}, {u"FILES", false},
        {u"Is", false},      {u"ABs", true},           {u"FiLEs", false}, {u"files", false},
        {u"FILE1s", false},  {u"s", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_capitals_plural(c.word), c.plural) << utf8_of(c.word);
    // The words whose S may be such an s.
    const Case twins[] = {
        {u"FICHIERS", true}, {u"(SOURCES),", true}, {u"FICHIERs", false}, {u"FILE", false},
        {u"IS", false},      {u"Files", false},     {u"S", false},
    };
    for (const Case& c : twins)
        EXPECT_EQ(has_plural_s_twin(c.word), c.plural) << utf8_of(c.word);
}

TEST(RereadingRules, WordsTheLexiconKnowsWithAMarkOnABareVowelAreFound)
{
    struct Case {
        const char16_t* word;
        bool twin;
    };
    const Case cases[] = {
        {u"cafe", true},     // café: the acute lost
        {u"cliche,", true},  // punctuation around the word aside
        {u"(fiance)", true},
        {u"Cafe", true},     // a capitalised word as the lexicon's rules allow it
        {u"CAFE:", true},    // a word in capitals, whose mark is the smallest
        {u"CAT", false},
        {u"cat", false},     // no form with a mark is a word
        {u"rose", false},    // the word itself, no marked twin in the lexicon
        {u"café", false}, // the mark already read
        {u"ca", false},      // too short to tell
        {u"caf3", false},    // not a word of letters
    };
    ASSERT_NE(english(), nullptr);
    for (const Case& c : cases) {
        const std::u16string w(c.word);
        EXPECT_EQ(has_accented_twin(nullptr, english(), w), c.twin) << std::string(w.begin(), w.end());
    }
    EXPECT_FALSE(has_accented_twin(nullptr, nullptr, u"cafe"));
    // A Greek word lost its one tonos; one that bears it lost none.
    const Case greekCases[] = {
        { u"συνδεση", true }, // σύνδεση
        { u"εισοδου,", true }, // εισόδου
        { u"σύνδεση", false }, // the tonos read
        { u"περίπτωση,", false }, // the lexicon's enclitic form περίπτωσή is no lost tonos
        { u"και", false }, // no toned form is a word
    };
    ASSERT_NE(greek(), nullptr);
    for (const Case& c : greekCases)
        EXPECT_EQ(has_accented_twin(nullptr, greek(), c.word), c.twin) << utf8_of(c.word);
}

TEST(RereadingRules, LoneLettersInARow)
{
    const std::pair<const char16_t*, int> cases[] = {
        {u"", 0},          {u"the cat", 0},  {u"a cat", 1},     {u"t a n d a r d", 7}, {u"x, y, z and", 3},
        {u"S t a 12 d e", 3}, {u"(a) b", 2}, {u"x 1 y", 1},
        // Options of a manual's line are no letters cut apart; a lone hyphen ends a run.
        {u"especifique -c o -h. Una", 1}, {u"use --x y -z", 1}, {u"a - b c", 2}, {u"x- y z", 3},
    };
    for (auto [text, run] : cases) {
        const std::u16string t(text);
        EXPECT_EQ(longest_lone_letter_run(t), run) << std::string(t.begin(), t.end());
    }
    EXPECT_TRUE(breaks_words_into_letters(u"Standardausgabe", u"t a n d a r d a u s g a b e"));
    EXPECT_FALSE(breaks_words_into_letters(u"a b c", u"a b c"));
    EXPECT_FALSE(breaks_words_into_letters(u"Zeile a b", u"Zeile a b"));
    const std::pair<const char16_t*, int> shortCases[] = {
        {u"", 0}, {u"the cat", 0}, {u"to be or not", 3}, {u"У ни в ер с а ль но и", 9}, {u"a, b. 123 cd", 1}, {u"p r 0 f 0 n", 6}, {u"s, m, h, 4, w, M, y", 1},
    };
    for (auto [text, run] : shortCases)
        EXPECT_EQ(longest_short_piece_run(text), run) << utf8_of(text);
    // A letter-spaced word cut at its wider gaps into lone letters and pairs; short words of a
    // sentence, and pieces the classic text has as well, are no such word.
    const struct {
        const char16_t *classic, *recurrent;
        bool breaks;
    } breakCases[] = {
        {u"Универсальн°й", u"У ни в ер с а ль но и", true},
        {u"it is up to us", u"it is up to us", false},
        {u"он и я не то", u"он и я не то", false},
        {u"У ни в ер с а ль но и", u"У ни в ер с а ль но й", false},
        // The classic text spelled it apart as well, a letter of it read as a digit.
        {u"p r 0 f 0 n d i t à di", u"p r o fo n d i t à di", false},
        // A list of units, each with its comma.
        {u"Üi€ Einheiten rtnd s, m, b, d, w, l'vl, y", u"Die Einheiten ſind s, m, h, 4, w, M, y", false},
        // Options between short words, a line the classic templates read as pieces.
        {u":I:\\61 6 [1' rio, q 6 6pctq °[ o ,. u Ch h", u"vacio. a menos que se especifique -c o -h. Una cadena", false},
        // Letters spelled apart with a hyphen among them still are.
        {u"Standard-ausgabe", u"S t a n d a r d - a u s", true},
    };
    for (const auto& c : breakCases)
        EXPECT_EQ(breaks_words_into_letters(c.classic, c.recurrent), c.breaks) << utf8_of(c.recurrent);
}

TEST(RereadingRules, LatinLookAlikesTakeTheAlphabetOfTheirWord)
{
    struct Case {
        const char16_t *in, *out;
        bool folded;
    };
    const Case cases[] = {
        {u"\u0418M\u042f", u"\u0418\u041c\u042f", true},                 // ИMЯ: Latin M among Cyrillic
        {u"T\u0418\u041f\u041e\u041c.", u"\u0422\u0418\u041f\u041e\u041c.", true}, // TИПОМ.
        {u"\u043fpo\u0441", u"\u043f\u0440\u043e\u0441", true},         // пpoс: small p and o
        {u"\u03c4o\u03c5", u"\u03c4\u03bf\u03c5", true},                 // τoυ: Greek with a Latin o
        {u"u+rw", u"u+rw", false},                                             // Latin alone
        {u"\u041fL\u0410", u"\u041fL\u0410", false},                       // L has no Cyrillic look-alike
        {u"\u041f\u03a1A", u"\u041f\u0420\u0410", true},                  // Greek and Latin look-alikes in a Cyrillic word
        {u"\u0441\u043b\u043e\u0432\u043e", u"\u0441\u043b\u043e\u0432\u043e", false}, // all Cyrillic
    };
    for (const Case& c : cases) {
        const std::u16string w = fold_look_alikes(std::u16string(c.in));
        EXPECT_EQ(w != std::u16string(c.in), c.folded) << utf8_of(c.in);
        EXPECT_EQ(w, std::u16string(c.out)) << utf8_of(c.in);
    }
    // A reading: its characters and its text both.
    RnnReading r;
    r.has_line = true;
    r.text = u"\u0418M\u042f u+rw";
    RnnWord a, b;
    for (char16_t c : std::u16string(u"\u0418M\u042f"))
        a.chars.push_back(RnnChar{std::u16string(1, c), {}, 0.9});
    for (char16_t c : std::u16string(u"u+rw"))
        b.chars.push_back(RnnChar{std::u16string(1, c), {}, 0.9});
    r.words = {a, b};
    fold_look_alikes(r);
    EXPECT_EQ(spelled_text(r), std::u16string(u"\u0418\u041c\u042f u+rw"));
    EXPECT_EQ(r.words[0].chars[1].text, std::u16string(u"\u041c"));
    EXPECT_EQ(r.words[1].chars[0].text, std::u16string(u"u"));
}

// A reading's token joined of runs of two alphabets is folded run by run, and one set as only
// Latin text is (an address, a unit after a degree sign) takes Latin look-alikes; a word of the
// line's alphabet stays.
TEST(RereadingRules, ReadingsFoldJoinedRunsAndLatinPatterns)
{
    struct Case {
        const char16_t *read, *expected;
    };
    const Case cases[] = {
        {u"\u0432 sl\u043E\u0441\u0430t\u0435-\u0444\u043E\u0440\u043C\u0430\u0442\u0435",
            u"\u0432 slocate-\u0444\u043E\u0440\u043C\u0430\u0442\u0435"}, // slосаtе-формате
        {u"\u0447\u0442\u043E \u0441\u043E@\u0430\u0440.\u043E\u0440", u"\u0447\u0442\u043E co@ap.op"},
        {u"\u041D\u0443\u0436\u043D\u043E 93 \u00B0\u0421", u"\u041D\u0443\u0436\u043D\u043E 93 \u00B0C"},
        {u"\u0447\u0442\u043E \u0441\u043E\u0440", u"\u0447\u0442\u043E \u0441\u043E\u0440"}, // сор: a word
    };
    for (const Case& c : cases) {
        RnnReading r;
        r.has_line = true;
        const std::u16string read = c.read;
        size_t start = 0;
        while (start <= read.size()) {
            size_t end = read.find(u' ', start);
            if (end == std::u16string::npos)
                end = read.size();
            RnnWord w;
            for (size_t k = start; k < end; ++k)
                w.chars.push_back(RnnChar{std::u16string(1, read[k]), {}, 0.9});
            r.words.push_back(w);
            start = end + 1;
        }
        fold_look_alikes(r);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read);
    }
}

TEST(RereadingRules, GreekWordsInCapitalsLoseTheTonos)
{
    struct Case {
        const char16_t *read, *expected;
    };
    const Case cases[] = {
        {u"\u03a0\u0397\u0393\u0389", u"\u03a0\u0397\u0393\u0397"},  // ΠΗΓΉ: ΠΗΓΗ
        {u"\u0391\u03a1\u03a7\u0395\u038a\u039f:", u"\u0391\u03a1\u03a7\u0395\u0399\u039f:"}, // punctuation stays
        {u"\u0386\u03bd\u03b8\u03c1\u03c9\u03c0\u03bf\u03c2", u"\u0386\u03bd\u03b8\u03c1\u03c9\u03c0\u03bf\u03c2"}, // Άνθρωπος: a capital only begins it
        {u"\u0389", u"\u0389"},                                  // Ή, one letter: the word "or"
        {u"\u0393\u0389X", u"\u0393\u0389X"},                  // a Latin letter among them
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_of(drop_tonos_of_capitals(c.read)), utf8_of(c.expected)) << utf8_of(c.read);
    RnnReading r;
    r.has_line = true;
    RnnWord w;
    for (char16_t c : std::u16string(u"\u03a0\u0397\u0393\u0389"))
        w.chars.push_back(RnnChar{std::u16string(1, c), {}, 0.9});
    r.words = {w};
    fold_look_alikes(r);
    EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(u"\u03a0\u0397\u0393\u0397"));
    EXPECT_EQ(utf8_of(r.words[0].chars[3].text), utf8_of(u"\u0397"));
}

TEST(RereadingRules, OldStyleFiguresReadAsLettersInANumberAreDigits)
{
    struct Case {
        const char16_t *read, *expected;
    };
    const Case cases[] = {
        {u"1o39", u"1039"},     // a small 0 between digits
        {u"3s1", u"351"},       // the 5 whose bowl hangs below the line
        {u"(1o),", u"(10),"},   // a small 0 ending the number, marks around it
        {u"40o.", u"400."},     // every last letter an o
        {u"a96-3o4", u"a96-304"}, // runs apart at the dash; a letter before the digits stays
        {u"18t2", u"1812"},     // a small capital 1 read t
        {u"1870s", u"1870s"},   // a plural of a number
        {u"1st", u"1st"},       // an ordinal
        {u"619b", u"619b"},     // a page's side
        {u"4to", u"4to"},       // a book's format
        {u"M5s", u"M5s"},       // a word with a digit for its letter
        {u"so", u"so"},         // no digit: a word
        {u"1x2", u"1x2"},       // x is no figure's look-alike
        {u"2ox5", u"2ox5"},     // one letter of the gap no look-alike: the gap stays
        {u"1S0-8859", u"1S0-8859"}, // a code's capitals: ISO read with a 1
        {u"3a5f", u"3a5f"},     // a hexadecimal number
        {u"(s64)", u"(564)"},   // small look-alikes before the digits of a number
        {u"g1-113", u"91-113"}, // each run apart
        {u"to5", u"105"},       // every letter before the digits a look-alike
        {u"O2", u"O2"},         // a capital before the digits: a name or a code
        {u"s1x", u"s1x"},       // the run no number without its first letters
        {u"xs64", u"xs64"},     // a letter before them no look-alike
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_of(figures_of_number(c.read)), utf8_of(c.expected)) << utf8_of(c.read);
    // A reading: its characters and its text both.
    RnnReading r;
    r.has_line = true;
    RnnWord page, number;
    for (char16_t c : std::u16string(u"p."))
        page.chars.push_back(RnnChar{std::u16string(1, c), {}, 0.9});
    for (char16_t c : std::u16string(u"3o4,"))
        number.chars.push_back(RnnChar{std::u16string(1, c), {}, 0.9});
    r.words = {page, number};
    fold_look_alikes(r);
    EXPECT_EQ(utf8_of(spelled_text(r)), "p. 304,");
    EXPECT_EQ(utf8_of(r.words[1].chars[1].text), "0");
}

TEST(RereadingRules, AnAcceptedReadingKeepsTheClassicPeriodsAndAccents)
{
    const std::vector<std::u16string> lexicon
        = { u"distribu\u00ed", u"pode", u"ser", u"N\u00e3o", u"est\u00e1", u"\u00e4r", u"Det", u"ποτε", u"Создает" };
    const auto known = [&](const std::u16string& w) {
        return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end();
    };
    struct Case {
        const char16_t *classic, *recurrent, *expected;
    };
    const Case cases[] = {
        { u"archivos. Parece", u"archivos, Parece", u"archivos. Parece" }, // a sentence ends
        { u"archivos. parece", u"archivos, parece", u"archivos, parece" }, // no capital after it
        { u"αριθμών. Αυτό", u"αριθμών, Αυτό", u"αριθμών. Αυτό" }, // Greek and Russian
        { u"αριθμών. αυτό", u"αριθμών, αυτό", u"αριθμών, αυτό" }, // sentences end alike
        { u"числа. Это", u"числа, Это", u"числа. Это" },
        { u"ίι. Χ')σιμ", u"it, Χρησιμ", u"it. Χρησιμ" }, // a word read otherwise
        { u"числа, это", u"числа. это", u"числа, это" }, // no sentence ends before a small letter
        { u"числа, Это", u"числа. Это", u"числа. Это" }, { u"x. Y", u"x; Y", u"x; Y" }, // only a comma for a period
        { u"1 \u00c8 necessario", u"1 E necessario", u"1 \u00c8 necessario" }, // È at a sentence's start
        { u"e distribu\u00ed-lo", u"e distribui-lo", u"e distribu\u00ed-lo" }, // neither known: the mark stays
        { u"p\u00f3de ser", u"pode ser", u"pode ser" }, // only the bare word is known
        { u"η σύνδεση", u"η συνδεση", u"η σύνδεση" }, // a Greek tonos
        { u"ποτέ x", u"ποτε x", u"ποτε x" },
        { u"Создаёт файл", u"Создает файл", u"Создаёт файл" }, // the lexicon spells ё as е: it stays
        { u"Всё", u"Все", u"Всё" }, { u"Создаёт файл", u"Создаст файл", u"Создаст файл" }, // another letter
        { u"cas\u00e9 X", u"casa X", u"casa X" }, // another letter, not a lost mark
        { u"txt mucca. ATT", u"mucca, ATT", u"mucca. ATT" }, // a classic word the reader skipped
        { u"ecco Il, Inoltre", u"ecco li, Inoltre", u"ecco li, Inoltre" }, // words that differ stay
        { u"core >>. Attention", u"core \u00bb, Attention", u"core \u00bb. Attention" }, // word for word
        { u"x core >>. Attention", u"core \u00bb, Attention", u"core \u00bb, Attention" }, // not as many words
        // A marked letter the reader left out of a known word, whatever the word it read.
        { u"N\u00e3o h\u00e1", u"No h\u00e1", u"N\u00e3o h\u00e1" },
        { u"x est\u00e1, y", u"x est, y", u"x est\u00e1, y" }, // at the word's end
        { u"S\u00e3o h\u00e1", u"So h\u00e1", u"So h\u00e1" }, // the classic word unknown
        { u"N\u00e3o h\u00e1", u"Nu h\u00e1", u"Nu h\u00e1" }, // another letter besides
        { u"pode ser", u"pde ser", u"pde ser" }, // a bare letter left out
        { u"N\u00e3o h\u00e1", u"N h\u00e1", u"N h\u00e1" }, // two letters left out
        // The reader's small plural s after capitals is its own; the classic capital's mark stays.
        {u"les CHA\u00ceNES vers", u"les CHAINEs vers", u"les CHA\u00ceNEs vers"},
        {u"les CHA\u00ceNES vers", u"les CHAINES vers", u"les CHA\u00ceNES vers"},
        {u"les CHA\u00ceNEX vers", u"les CHAINEs vers", u"les CHAINEs vers"}, // another letter
        // A letter the reader read twice in a known classic word.
        {u"Det \u00e4r", u"Det \u00e4\u00e4r", u"Det \u00e4r"},
        {u"Det \u00e4r.", u"Det \u00e4\u00e4r.", u"Det \u00e4r."},
        {u"Det \u00e4rx", u"Det \u00e4\u00e4rx", u"Det \u00e4\u00e4rx"}, // the classic word unknown
        {u"Det pode", u"Det ppode", u"Det pode"},
        {u"Det ser", u"Det seer", u"Det ser"},
        {u"Det ser", u"Det sser", u"Det ser"}, // a word's first letter
        // A plus inside a word the reader read as an asterisk.
        {u"created u+rwx, and", u"created u*rwx, and", u"created u+rwx, and"},
        {u"created u+rwx, and", u"created u*rwy, and", u"created u*rwy, and"}, // another letter besides
        {u"created +rwx, and", u"created *rwx, and", u"created *rwx, and"}, // a footnote's mark, first
        {u"created u*rwx, and", u"created u+rwx, and", u"created u+rwx, and"}, // the reader's plus stays
    };
    for (const Case& c : cases) {
        RnnReading r;
        r.has_line = true;
        std::u16string word;
        const std::u16string text = std::u16string(c.recurrent) + u" ";
        for (char16_t ch : text) {
            if (ch != u' ') {
                word += ch;
                continue;
            }
            RnnWord w;
            for (char16_t x : word)
                w.chars.push_back(RnnChar{std::u16string(1, x), {}, 0.9});
            r.words.push_back(w);
            word.clear();
        }
        r.text = c.recurrent;
        keep_classic_marks(r, c.classic, known);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.classic);
        std::u16string fromWords;
        for (const RnnWord& w : r.words) {
            if (!fromWords.empty())
                fromWords += u' ';
            for (const RnnChar& ch : w.chars)
                fromWords += ch.text;
        }
        EXPECT_EQ(utf8_of(fromWords), utf8_of(c.expected)) << "the characters follow: " << utf8_of(c.classic);
    }
    EXPECT_EQ(bare_letter(u'\u00c7'), u'C');
    EXPECT_EQ(bare_letter(u'\u00f5'), u'o');
    EXPECT_EQ(bare_letter(u'\u00df'), u'\u00df'); // ß has no bare form
    EXPECT_EQ(bare_letter(u'\u03ce'), u'\u03c9'); // ώ
    EXPECT_EQ(bare_letter(u'\u03af'), u'\u03b9'); // ί
    EXPECT_EQ(bare_letter(u'\u03b0'), u'\u03b0'); // ΰ keeps its diaeresis
    EXPECT_EQ(bare_letter(u'\u0451'), u'\u0435'); // ё
    EXPECT_EQ(bare_letter(u'\u0439'), u'\u0439'); // й is a letter of its own
}

namespace
{

// A reading spelled with its characters apart: words between spaces, characters between bars
// ("E|X|P|R|E|S|S|AO": the reader's last character holds two letters, read on one blob). Each
// character has a box of its own, 10 pixels a letter.
RnnReading spelled_reading(const std::u16string& spelled)
{
    RnnReading r;
    r.has_line = true;
    std::vector<std::u16string> words(1);
    for (char16_t c : spelled) {
        if (c == u' ')
            words.emplace_back();
        else
            words.back().push_back(c);
    }
    int x = 0;
    for (const std::u16string& word : words) {
        RnnWord w;
        w.chars.emplace_back();
        for (char16_t c : word) {
            if (c == u'|') {
                w.chars.emplace_back();
                continue;
            }
            RnnChar& ch = w.chars.back();
            if (ch.text.empty())
                ch.box = {x, x, 0, 20}, ch.proba = 0.9;
            ch.text += c;
            ch.box.right = x + 9;
            x += 10;
        }
        r.words.push_back(w);
        x += 20;
    }
    for (const RnnWord& w : r.words) {
        if (!r.text.empty())
            r.text += u' ';
        for (const RnnChar& c : w.chars)
            r.text += c.text;
    }
    return r;
}

// The reading's characters as spelled_reading writes them.
std::u16string spelling_of(const RnnReading& r)
{
    std::u16string out;
    for (const RnnWord& w : r.words) {
        if (!out.empty())
            out += u' ';
        for (size_t k = 0; k < w.chars.size(); ++k) {
            if (k > 0)
                out += u'|';
            out += w.chars[k].text;
        }
    }
    return out;
}

// A rule's case against the classic reading: what the reader read (spelled as spelled_reading
// takes it), the classic engine's text, and what the rule leaves.
struct ClassicCase {
    const char16_t *recurrent, *classic, *expected;
};

// Each case's reading, after `rule` took it and the classic text, reads as expected.
template <size_t N, typename Rule> void expect_readings(const ClassicCase (&cases)[N], Rule rule)
{
    for (const ClassicCase& c : cases) {
        RnnReading r = spelled_reading(c.recurrent);
        rule(r, c.classic);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.recurrent);
    }
}

// As expect_readings, the expected reading spelled with its characters apart: the characters too.
template <size_t N, typename Rule> void expect_spellings(const ClassicCase (&cases)[N], Rule rule)
{
    for (const ClassicCase& c : cases) {
        RnnReading r = spelled_reading(c.recurrent);
        rule(r, c.classic);
        EXPECT_EQ(utf8_of(spelling_of(r)), utf8_of(c.expected)) << utf8_of(c.recurrent);
        std::u16string text(c.expected);
        text.erase(std::remove(text.begin(), text.end(), u'|'), text.end());
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(text)) << utf8_of(c.recurrent);
    }
}

} // namespace

TEST(RereadingRules, ALoneLetterTakesTheLinesAlphabet)
{
    // A letter alone takes the line's alphabet; one in quotes, after a dash or before a period
    // is a name, an option or an abbreviation, and keeps the reader's.
    struct LineCase {
        const char16_t *in, *out;
    };
    const LineCase lines[] = {
        { u"правами u+rw, a каталоги", u"правами u+rw, а каталоги" },
        { u"нуля). H предполагается", u"нуля). Н предполагается" }, { u"είναι μηδέν). H", u"είναι μηδέν). Η" },
        { u"равен «X». Фильтрует", u"равен «X». Фильтрует" }, { u"параметры -c", u"параметры -c" },
        { u"φύρω, dω p. 189.", u"φύρω, dω p. 189." }, { u"the cat sat a", u"the cat sat a" },
        { u"and а cat", u"and a cat" }, // a Cyrillic а in a Latin line
    };
    for (const LineCase& c : lines) {
        RnnReading line = spelled_reading(c.in);
        fold_look_alikes(line);
        EXPECT_EQ(utf8_of(line.text), utf8_of(c.out)) << utf8_of(c.in);
    }
}

// The reader's letters on one connected blob make one character of several letters: the rules
// that compare a reading with the classic one or with the lexicon go letter by letter through
// them, and each character keeps its letters (and box) but the one a left-out letter goes into.
TEST(RereadingRules, CharactersOfSeveralLettersAreComparedLetterByLetter)
{
    const std::vector<std::u16string> lexicon = {u"N\u00e3o", u"sa\u00edda"};
    const auto known = [&](const std::u16string& w) {
        return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end();
    };
    struct Case {
        const char16_t *classic, *recurrent, *expected;
    };
    const Case cases[] = {
        {u"se EXPRESS\u00c3O", u"s|e E|X|P|R|E|S|S|AO", u"s|e E|X|P|R|E|S|S|\u00c3O"},
        {u"sa\u00edda x", u"s|ad|a x", u"s|a\u00edd|a x"},     // a left-out letter inside a character
        {u"sa\u00edda x", u"sa|da x", u"sa|\u00ed|da x"},      // between two characters
        {u"N\u00e3o x", u"N|o x", u"N|\u00e3|o x"},
        {u"archivos. Parece", u"ar|c|h|i|v|o|s, P|a|r|e|c|e", u"ar|c|h|i|v|o|s. P|a|r|e|c|e"},
        {u"de shell. Sobre", u"d|e s|h|el|l S|o|b|r|e", u"d|e s|h|el|l|. S|o|b|r|e"}, // a mark left out
        {u"EXPRESS\u00c3O", u"E|X|P|R|E|S|S|AU", u"E|X|P|R|E|S|S|AU"},              // another letter besides
    };
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.recurrent);
        keep_classic_marks(r, c.classic, known);
        EXPECT_EQ(utf8_of(spelling_of(r)), utf8_of(c.expected)) << utf8_of(c.classic);
        std::u16string plain(c.expected);
        plain.erase(std::remove(plain.begin(), plain.end(), u'|'), plain.end());
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(plain)) << utf8_of(c.classic);
    }
    // A left-out letter between two characters takes the room between them; characters keep
    // their boxes.
    RnnReading r = spelled_reading(u"sa|da");
    keep_classic_marks(r, u"sa\u00edda", known);
    ASSERT_EQ(r.words[0].chars.size(), 3u);
    EXPECT_EQ(r.words[0].chars[0].box.right, 19);
    EXPECT_EQ(r.words[0].chars[1].box.left, 19);
    EXPECT_EQ(r.words[0].chars[1].box.right, 20);
    EXPECT_EQ(r.words[0].chars[2].box.left, 20);

    // Look-alikes of another alphabet, folded letter by letter.
    RnnReading cyrillic = spelled_reading(u"\u0418M|\u042f");
    fold_look_alikes(cyrillic);
    EXPECT_EQ(utf8_of(spelling_of(cyrillic)), utf8_of(u"\u0418\u041c|\u042f"));
    EXPECT_EQ(utf8_of(cyrillic.text), utf8_of(u"\u0418\u041c\u042f"));
}

TEST(RereadingRules, AnAcceptedReadingKeepsTheClassicSentenceMarks)
{
    const auto none = [](const std::u16string&) { return false; };
    struct Case {
        const char16_t *classic, *recurrent, *following, *expected;
    };
    const Case cases[] = {
        // A period before a capital, read as a comma in a word read otherwise too.
        {u"de shel1. Sobreescribe", u"de shell, Sobreescribe", u"", u"de shell. Sobreescribe"},
        // A period before a capital that the reader left out.
        {u"instalar. N\u00e3o h\u00e1", u"instalar N\u00e3o h\u00e1", u"", u"instalar. N\u00e3o h\u00e1"},
        {u"instalar. n\u00e3o h\u00e1", u"instalar n\u00e3o h\u00e1", u"", u"instalar n\u00e3o h\u00e1"},
        // A mark the reader left out at its reading's end.
        {u"Copia ORIGEN a DESTINO,", u"Copia ORIGEN a DESTINO", u"", u"Copia ORIGEN a DESTINO,"},
        // ... but not where the classic engine reads that mark after that letter inside the line
        // too, where the reader read none: a swash letter's tail, read as a mark after each.
        {u"mag een, opmaak nog een,", u"mag een opmaak nog een", u"", u"mag een opmaak nog een"},
        {u"mag een, opmaak nog een.", u"mag een opmaak nog een", u"", u"mag een opmaak nog een."}, // another mark
        {u"mag eet, opmaak nog een,", u"mag eet opmaak nog een", u"", u"mag eet opmaak nog een,"}, // another letter
        // A colon the reader left out inside the line, the word's letters read alike; not where
        // the classic engine reads one after that letter twice (a letter's tail, not the text's).
        {u"tid. Obs: \u201duniq\u201d inte", u"tid. Obs \u201duniq\u201d inte", u"", u"tid. Obs: \u201duniq\u201d inte"},
        {u"tid; Obs; uniq inte", u"tid Obs uniq inte", u"", u"tid; Obs; uniq inte"}, // after two letters
        {u"een: Obs een: inte", u"een Obs een inte", u"", u"een Obs een inte"},
        {u"tid. Obr: uniq inte", u"tid. Obs uniq inte", u"", u"tid. Obs uniq inte"}, // a letter read otherwise
        // A period before a capital inside the line is a sentence's end, no letter's tail.
        {u"mag een. Opmaak nog een.", u"mag een Opmaak nog een", u"", u"mag een. Opmaak nog een."},
        // A comma before a small letter (the next line's) that the reader read as a period.
        {u"por un rango,", u"por un rango.", u"y", u"por un rango,"},
        {u"por un rango,", u"por un rango.", u"Y", u"por un rango."},
        {u"por un rango,", u"por un rango.", u"", u"por un rango."}, // nothing tells
        // ... also in readings of other words, and after a digit.
        {u"varit uppe, anta, ]el ,'Invind,'lfe p,", u"varit uppe. antalet användare på", u"",
         u"varit uppe, antalet användare på"},
        {u"]{neas t:inicas al FICHERO2, y", u"líneas únicas al FICHERO2. y", u"", u"líneas únicas al FICHERO2, y"},
        {u"varit uppe, anta, ]el", u"varit uppe. Antalet", u"", u"varit uppe. Antalet"},
        {u"varit uppe; anta, ]el", u"varit uppe. antalet", u"", u"varit uppe. antalet"}, // another mark
        // Not as many words: nothing is matched word for word.
        {u"de shel1. Sobre escribe", u"de shell, Sobreescribe", u"", u"de shell, Sobreescribe"},
        // The classic letters differ: its mark may be a piece of the letter it misread.
        {u"N\u00e3o h\u00e9.", u"N\u00e3o h\u00e1", u"", u"N\u00e3o h\u00e1"},
        // A mark after no letter is no sentence's mark.
        {u"valor 1. Otro", u"valor 1 Otro", u"", u"valor 1 Otro"},
    };
    for (const Case& c : cases) {
        RnnReading r;
        r.has_line = true;
        const std::u16string text(c.recurrent);
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(u' ', start);
            if (end == std::u16string::npos)
                end = text.size();
            RnnWord w;
            for (size_t i = start; i < end; ++i)
                w.chars.push_back(RnnChar{std::u16string(1, text[i]), {int(i) * 10, int(i) * 10 + 9, 0, 20}, 0.9});
            r.words.push_back(w);
            start = end + 1;
        }
        r.text = text;
        keep_classic_marks(r, c.classic, none, c.following);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
        std::u16string fromWords;
        for (const RnnWord& w : r.words) {
            if (!fromWords.empty())
                fromWords += u' ';
            for (const RnnChar& ch : w.chars)
                fromWords += ch.text;
        }
        EXPECT_EQ(utf8_of(fromWords), utf8_of(c.expected)) << "the characters follow: " << utf8_of(c.classic);
    }
}

TEST(RereadingRules, WordsTheClassicShapesOftenMisreadAreDoubtful)
{
    // A period inside a sentence.
    struct PeriodCase {
        const char16_t *word, *next;
        bool doubtful;
    };
    const PeriodCase periods[] = {
        {u"este.", u"vazio", true},  {u"este.", u"Vazio", false}, {u"este", u"vazio", false},
        {u"d\u00ea.", u"o", true},   {u"1.", u"a", false},        {u"...", u"a", false},
        {u"este.", u"", false},      {u"este.", u"\u00e9", true},
    };
    for (const PeriodCase& c : periods)
        EXPECT_EQ(period_before_small_letter(c.word, c.next), c.doubtful) << utf8_of(c.word) << " " << utf8_of(c.next);
    // A d cut into c and l.
    struct TwinCase {
        const char16_t* word;
        bool doubtful;
    };
    const TwinCase twins[] = {
        {u"clog", true},         // dog: both words
        {u"olcl,", true},        // old, and no word as read
        {u"Founclation", true},  // no word as read
        {u"cl,olcl", true},      // each run of letters on its own
        {u"olcj", true},         // the stem read j
        {u"class", false},       // a word, and "dass" is none
        {u"cat", false},
        {u"cl", false},          // too short to tell
    };
    ASSERT_NE(english(), nullptr);
    for (const TwinCase& c : twins)
        EXPECT_EQ(has_split_letter_twin(nullptr, english(), c.word), c.doubtful) << utf8_of(c.word);
    EXPECT_FALSE(has_split_letter_twin(nullptr, nullptr, u"Founclation"));
    // A period read between two small letters of a word.
    const TwinCase innerPeriods[] = {
        {u"th.e", true},
        {u"(th.e", true},    // punctuation around the word aside
        {u"co.mmand", true},
        {u"e.g.", false},    // an abbreviation: "eg" is no word
        {u"the.", false},    // a word's own period
        {u"TH.E", false},    // capitals: an abbreviation's
        {u"th.x", false},    // no word without it either
        {u"the", false},
    };
    for (const TwinCase& c : innerPeriods)
        EXPECT_EQ(has_period_split_twin(nullptr, english(), c.word), c.doubtful) << utf8_of(c.word);
    // More periods, capitals with long pieces, and a compound the lexicon knows by its parts.
    const TwinCase morePeriods[] = {
        {u"co.mm.and", true},
        {u"COM.MAND", true},     // pieces too long for an abbreviation's
        {u"U.S.A", false},       // an abbreviation's letters
        {u"c.o.m.m.a.n.d", false},
    };
    for (const TwinCase& c : morePeriods)
        EXPECT_EQ(has_period_split_twin(nullptr, english(), c.word), c.doubtful) << utf8_of(c.word);
    ASSERT_NE(german(), nullptr);
    const TwinCase compoundPeriods[] = {
        {u"PROGRAM.MNAME", true}, // PROGRAMM|NAME, the period inside a part
        {u"Programm.name", false}, // at the joint: two words run together
    };
    for (const TwinCase& c : compoundPeriods)
        EXPECT_EQ(has_period_split_twin(nullptr, german(), c.word), c.doubtful) << utf8_of(c.word);
    // A hyphen inside a word: a speck at the x-height's middle.
    const TwinCase hyphens[] = {
        {u"Seitenum-bruch", true},   // Seiten|umbruch, the lexicon's Umbruch
        {u"Seitenum-bruch.", true},  // its period aside
        {u"Seiten-umbruch", false},  // at the joint: a compound's own hyphen
        {u"Benutzer-ID", false},     // two words, of two cases
        {u"Seitenumbruch", false},   // no hyphen
        {u"Sei-ten-umbruch", false}, // two hyphens
        {u"Seitenumbruc-h", false},  // a piece of one letter
    };
    for (const TwinCase& c : hyphens)
        EXPECT_EQ(has_hyphen_split_twin(nullptr, german(), c.word), c.doubtful) << utf8_of(c.word);
    const TwinCase englishHyphens[] = {
        {u"com-mand", true},
        {u"on-card", false},    // two words
        {u"e-mail", false},     // a piece of one letter
        {u"well-known", false}, // two words
    };
    for (const TwinCase& c : englishHyphens)
        EXPECT_EQ(has_hyphen_split_twin(nullptr, english(), c.word), c.doubtful) << utf8_of(c.word);
    EXPECT_FALSE(has_hyphen_split_twin(nullptr, nullptr, u"com-mand"));
    EXPECT_FALSE(has_period_split_twin(nullptr, nullptr, u"th.e"));
    // Guillemets read as two angle marks.
    struct MarkCase {
        const char16_t* word;
        bool doubtful;
    };
    const MarkCase marks[] = {
        {u"<<", true},  {u">>.", true}, {u"<<core", true}, {u"core>>,", true},
        {u"a<b", false}, {u"<", false}, {u"\u00bb", false}, {u"x<<y", false},
    };
    for (const MarkCase& c : marks)
        EXPECT_EQ(has_guillemet_lookalike(c.word), c.doubtful) << utf8_of(c.word);
    // Stems of m, n or u read as ones.
    const MarkCase stems[] = {
        {u"111111", true}, {u"'11'11", true}, {u"111", true}, {u"11", false},
        {u"1111.", false}, {u"1211", false}, {u"l11", false},
    };
    for (const MarkCase& c : stems)
        EXPECT_EQ(is_stem_run(c.word), c.doubtful) << utf8_of(c.word);
    // A round bracket's arc read as a square one beside letters.
    const MarkCase squares[] = {
        {u"exec[].", true}, {u"double].", true}, {u"{\u043f\u043e", true}, {u"a[i]", true}, {u"[C],", true},
        {u"[x]", false}, {u"exec().", false}, {u"[1]", false}, {u"[[", false}, {u"]", false}, {u"word", false},
    };
    for (const MarkCase& c : squares)
        EXPECT_EQ(holds_square_bracket_by_letters(c.word), c.doubtful) << utf8_of(c.word);
}

TEST(RereadingRules, WordsWithAnAcuteAOrEThatTheLexiconKnowsTheOtherWayAreDoubtful)
{
    stt_lexenv* spanish = lexicon_env("spn");
    ASSERT_NE(spanish, nullptr);
    struct Case {
        const char16_t* word;
        bool doubtful;
    };
    const Case cases[] = {
        {u"est\u00e9", true},     // está
        {u"est\u00e1,", true},    // esté; punctuation aside
        {u"esta", false},         // no mark to swap
        {u"tambi\u00e9n", false}, // no word the other way
        {u"\u00e9", false},       // too short
    };
    for (const Case& c : cases)
        EXPECT_EQ(has_swapped_accent_twin(nullptr, spanish, c.word), c.doubtful) << utf8_of(c.word);
    EXPECT_FALSE(has_swapped_accent_twin(nullptr, nullptr, u"est\u00e9"));

    // A ring read for a diaeresis over an a, or the other way.
    stt_lexenv* swedish = lexicon_env("swd");
    ASSERT_NE(swedish, nullptr);
    const Case swedishCases[] = {
        {u"fr\u00e4n", true},   // från
        {u"l\u00e4st", true},   // låst
        {u"g\u00e5ng.", true},  // gäng
        {u"fr\u00e5n", true},   // frän
        {u"hej", false},
    };
    for (const Case& c : swedishCases)
        EXPECT_EQ(has_swapped_accent_twin(nullptr, swedish, c.word), c.doubtful) << utf8_of(c.word);
}

TEST(RereadingRules, AnUnknownWordThatIsAWordWithOneLookAlikeLetterReadTheOtherWayIsDoubtful)
{
    stt_lexenv* french = lexicon_env("frn");
    ASSERT_NE(french, nullptr);
    ASSERT_NE(english(), nullptr);
    struct Case {
        const stt_lexenv* lexicon;
        const char16_t* word;
        bool doubtful;
    };
    const Case cases[] = {
        {french, u"ct", true},           // et, as well known
        {french, u"cc", true},           // ce
        {french, u"connexion.", false},  // a word as read, and no look-alike makes one as well known
        {french, u"plat-", false},       // "piat" is none
        {english(), u"thc", true},       // the
        {english(), u"x-thc", true},     // each run of letters on its own
        {english(), u"ciean,", true},    // clean, the comma aside
        {english(), u"the", false},      // a word as read
        {english(), u"see", false},      // a word with a vowel, though "sec" is one too
        {english(), u"xyzzy", false},    // no look-alike makes a word of it
        {english(), u"e", false},        // too short to tell
    };
    for (const Case& c : cases)
        EXPECT_EQ(has_lookalike_letter_twin(nullptr, c.lexicon, c.word), c.doubtful) << utf8_of(c.word);
    EXPECT_FALSE(has_lookalike_letter_twin(nullptr, nullptr, u"ct"));
}

TEST(RereadingRules, AnUnknownWordThatOneBReadAsAnHMakesAWordIsDoubtful)
{
    ASSERT_NE(english(), nullptr);
    struct Case {
        const char16_t* word;
        bool doubtful;
    };
    const Case cases[] = {
        {u"sbort", true},    // short
        {u"(sbort),", true}, // the marks around it aside
        {u"tbat", true},     // that
        {u"short", false},   // a word as read
        {u"bob", false},     // a word as read, though "hob" is one too
        {u"xyzzb", false},   // no h makes a word of it
        {u"tbc", false},     // the h makes no word alone (the c is another doubt's)
        {u"ob", false},      // too short to tell
    };
    for (const Case& c : cases)
        EXPECT_EQ(has_h_read_as_b_twin(nullptr, english(), c.word), c.doubtful) << utf8_of(c.word);
    EXPECT_FALSE(has_h_read_as_b_twin(nullptr, nullptr, u"sbort"));
}

TEST(RereadingRules, ACapitalsWordCutBesideAnIReadAsLIsDoubtful)
{
    struct Case {
        const char16_t *previous, *word, *next;
        bool doubtful;
    };
    const Case cases[] = {
        {u"each\"", u"Fl", u"LE", true},     // FILE
        {u"the", u"FlLE", u"NAME", true},
        {u"SOURCE", u"lS", u"now", true},    // the word before
        {u"each", u"Fl", u"le", false},      // no word of capitals beside it
        {u"each", u"Fl", u"L", false},       // one capital
        {u"the", u"Fll", u"LE", false},      // two small letters
        {u"the", u"Fa", u"LE", false},       // another small letter
        {u"the", u"FILE", u"LE", false},     // no small letter
        {u"the", u"l", u"LE", false},        // a stroke alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_split_capitals_word(c.previous, c.word, c.next), c.doubtful) << utf8_of(c.word);
}

TEST(RereadingRules, ACapitalsWordWhoseLastStrokeIsItsNumberIsDoubtful)
{
    ASSERT_NE(english(), nullptr);
    struct Case {
        const char16_t* word;
        bool doubtful;
    };
    const Case cases[] = {
        {u"FILEI", true},     // FILE1
        {u"(FILEl),", true},  // the marks around it aside
        {u"TAXI", false},     // a word as read
        {u"FILE1", false},    // the digit read
        {u"FileI", false},    // no word of capitals
        {u"XQZI", false},     // no word without the stroke either
        {u"AI", false},       // one capital before it
        {u"FILEIS", false},   // the stroke not last
    };
    for (const Case& c : cases)
        EXPECT_EQ(has_number_stroke_twin(nullptr, english(), c.word), c.doubtful) << utf8_of(c.word);
    EXPECT_FALSE(has_number_stroke_twin(nullptr, nullptr, u"FILEI"));
}

TEST(RereadingRules, AWordCutAtACommaThatTheLexiconKnowsWholeIsDoubtful)
{
    stt_lexenv* swedish = lexicon_env("swd");
    ASSERT_NE(swedish, nullptr);
    struct Case {
        const char16_t *word, *next;
        bool doubtful;
    };
    const Case cases[] = {
        { u"inleda,", u"nde", true }, // inledande
        { u"specificera,", u"d", true }, // specificerad
        { u"var,", u"a,", true }, // vara; the next word's comma aside
        { u"eller,", u"om", false }, // two words
        { u"inleda,", u"Nde", false }, // a capital begins a word of its own
        { u"inleda", u"nde", false }, // no comma
        { u"inleda.", u"nde", false }, // a period
        { u"a,", u"b", false }, // too short to tell
        { u"inleda,", u"", false }, // nothing after it
        // The word's last l read as a capital I after the comma.
        { u"ta,", u"I", true }, // tal
        { u"ta,", u"l", false }, // a small l: a word's start as any ("ta" + "l": too short)
        { u"eller,", u"I", false }, // no word with an l
        { u"a,", u"I", false }, // too short to tell
        { u"ta,", u"Ir", false }, // no stroke alone
        { u"inleda'", u"nde", true }, // the piece read as an apostrophe
        { u"inleda\u2019", u"nde", true },
        { u"eller'", u"om", false }, // two words
    };
    for (const Case& c : cases)
        EXPECT_EQ(has_comma_split_twin(nullptr, swedish, c.word, c.next), c.doubtful)
            << utf8_of(c.word) << " " << utf8_of(c.next);
    EXPECT_FALSE(has_comma_split_twin(nullptr, nullptr, u"inleda,", u"nde"));
    // A stroke read as an exclamation mark, a space set after it.
    stt_lexenv* dutch = lexicon_env("dut");
    ASSERT_NE(dutch, nullptr);
    const Case strokes[] = {
        { u"REFERENT!", u"EBESTAND.", true }, // REFERENTIEBESTAND, its period aside
        { u"REFERENT!", u"ebestand", false }, // a stroke of neither case
        { u"REFERENT", u"EBESTAND", false }, // no mark
        { u"Hallo!", u"Wie", false }, // a sentence's end
        { u"REFERENT!", u"", false }, // nothing after it
    };
    for (const Case& c : strokes)
        EXPECT_EQ(has_exclamation_split_twin(nullptr, dutch, c.word, c.next), c.doubtful)
            << utf8_of(c.word) << " " << utf8_of(c.next);
    EXPECT_FALSE(has_exclamation_split_twin(nullptr, nullptr, u"REFERENT!", u"EBESTAND"));
}

TEST(RereadingRules, ACapitalInsideASentenceOfAWordKnownSmallIsDoubtful)
{
    stt_lexenv* english = lexicon_env("eng");
    stt_lexenv* russian = lexicon_env("rus");
    stt_lexenv* portuguese = lexicon_env("prt");
    stt_lexenv* german = lexicon_env("grm");
    ASSERT_NE(english, nullptr);
    ASSERT_NE(russian, nullptr);
    ASSERT_NE(portuguese, nullptr);
    ASSERT_NE(german, nullptr);
    struct Case {
        stt_lexenv* lexicon;
        const char16_t *previous, *word;
        bool doubtful;
    };
    const Case cases[] = {
        {english, u"might", u"Just", true},
        {english, u"the", u"Problems", true},
        {russian, u"\u0437\u0430\u0434\u0430\u043D\u043D\u043E\u0433\u043E", u"\u0426\u0435\u043B\u043E\u0433\u043E", true},
        {portuguese, u"de", u"Linha.", true}, // the sentence's period after it
        {english, u"might", u"just", false},  // small already
        {english, u"that.", u"Just", false},  // a sentence's start
        {english, u"", u"Just", false},       // the page's first word
        {english, u"might", u"JUST", false},  // in capitals
        {english, u"with", u"Xqzvk", false},  // known in no case
        {english, u"2", u"Just", false},
        {english, u"in", u"London", false},   // a name the lexicon holds with its capital
        {german, u"beachten", u"Sie", false}, // German sets its nouns and its polite pronoun so
        {german, u"beim", u"Lesen", false},
        {nullptr, u"might", u"Just", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(capital_inside_sentence(nullptr, c.lexicon, c.previous, c.word), c.doubtful)
            << utf8_of(c.previous) << " " << utf8_of(c.word);
}

TEST(RereadingRules, ARangesHyphenAsLongAsAnEnDashIsOne)
{
    constexpr size_t none = std::u16string::npos;
    struct Case {
        const char16_t* word;
        int dashWidth, figureHeight;
        size_t dash;
    };
    const Case cases[] = {
        {u"16-46", 31, 40, 2},    // a monospaced face's dash
        {u"5-10", 31, 40, 1},
        {u"(12-43),", 23, 30, 3},
        {u"16-46", 16, 40, none}, // a proportional face's hyphen
        {u"46-16", 31, 40, none}, // no range
        {u"30-1543", 31, 40, none},
        {u"14-0407", 31, 40, none},
        {u"2024-01", 31, 40, none},
        {u"978-1-45", 31, 40, none},
        {u"1564-3475-A", 31, 40, none},
        {u"REF-2025", 31, 40, none},
        {u"16\u201346", 31, 40, none},
        {u"16-46", 31, 0, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hyphen_of_range(c.word, c.dashWidth, c.figureHeight), c.dash) << utf8_of(c.word) << " " << c.dashWidth;
}

TEST(RereadingRules, AKnownWordWithAKnownLookalikeTwinIsDoubtful)
{
    stt_lexenv* english = lexicon_env("eng");
    ASSERT_NE(english, nullptr);
    struct Case {
        stt_lexenv* lexicon;
        const char16_t* word;
        bool doubtful;
    };
    const Case cases[] = {
        {english, u"ore", true},   // are
        {english, u"he,", true},   // be
        {english, u"signing", false},
        {english, u"xqzvk", false}, // known in no spelling
        {nullptr, u"ore", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(has_known_lookalike_twin(nullptr, c.lexicon, c.word), c.doubtful) << utf8_of(c.word);
}

TEST(RereadingRules, OnlyTheLookalikeTwinsLetterIsTakenOfAReading)
{
    const auto known = [](const std::u16string& w) { return w == u"are" || w == u"be" || w == u"hole" || w == u"rader"; };
    using Twin = std::optional<std::pair<size_t, char16_t>>;
    struct Case {
        const char16_t* classic;
        size_t at, length;
        const char16_t* reading;
        Twin twin;
    };
    const Case cases[] = {
        {u"you ore signing", 4, 3, u"you are signing", Twin({0, u'a'})},
        {u"just he due", 5, 2, u"just be due", Twin({0, u'b'})},
        {u"part (bole) reads", 5, 6, u"part (hole) reads", Twin({1, u'h'})},
        {u"fader", 0, 5, u"rader", Twin({0, u'r'})},
        {u"you ore signing", 4, 3, u"youare signing", Twin({0, u'a'})}, // spaced otherwise
        {u"you ore signing", 4, 3, u"yau are signing", std::nullopt},  // another letter read otherwise
        {u"you ore signing", 4, 3, u"yau ore signing", std::nullopt},  // a context word's letter
        {u"you ore signing", 4, 3, u"you ure signing", std::nullopt},  // no look-alike
        {u"you ore signing", 4, 3, u"you ores signing", std::nullopt},
        {u"to see the", 3, 3, u"to sec the", std::nullopt},           // sec unknown
        {u"you ore", 4, 9, u"you are", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookalike_twin_read(c.classic, c.at, c.length, c.reading, known), c.twin) << utf8_of(c.reading);
}

TEST(RereadingRules, AWordOfLettersEndingInAnApostropheIsWeighed)
{
    struct Case {
        const char16_t* word;
        bool closes;
    };
    const Case cases[] = {
        {u"PIN'", true}, {u"users\u2019", true}, {u"inclusief'", true},
        {u"n'est", false}, {u"a'", false}, {u"12'", false}, {u"'PIN'", false}, {u"PIN", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(closes_with_apostrophe(c.word), c.closes) << utf8_of(c.word);
}

TEST(RereadingRules, AWordBrokenAtTheLinesEndIsJudgedWithItsTail)
{
    stt_lexenv* english = lexicon_env("eng");
    stt_lexenv* french = lexicon_env("frn");
    ASSERT_NE(english, nullptr);
    ASSERT_NE(french, nullptr);
    struct Case {
        stt_lexenv* lexicon;
        const char16_t *head, *tail;
        bool doubtful;
    };
    const Case cases[] = {
        {english, u"infor-", u"mation", false},
        {english, u"inforn-", u"mation", true},
        {english, u"infor-", u"rnation.", true},
        {french, u"Io-", u"giciei", true},
        {french, u"lo-", u"giciel,", false},
        {english, u"User-", u"ID", false},   // a compound's capital part
        {english, u"infor", u"mation", false}, // no hyphen
        {english, u"12-", u"14", false},
        {english, u"infor-", u"", false},
        {nullptr, u"inforn-", u"mation", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(breaks_unknown_word(nullptr, c.lexicon, c.head, c.tail), c.doubtful)
            << utf8_of(c.head) << " " << utf8_of(c.tail);
}

TEST(RereadingRules, OnlyTheSmallLetterOfACapitalInsideASentenceIsTakenOfAReading)
{
    const auto known = [](const std::u16string& w) { return w == u"just" || w == u"\u0446\u0435\u043B\u043E\u0433\u043E"; };
    using Twin = std::optional<std::pair<size_t, char16_t>>;
    struct Case {
        const char16_t* classic;
        size_t at, length;
        const char16_t* reading;
        Twin twin;
    };
    const Case cases[] = {
        {u"might Just be", 6, 4, u"might just be", Twin({0, u'j'})},
        {u"\u0437\u0430\u0434\u0430\u043D\u043D\u043E\u0433\u043E \u0426\u0435\u043B\u043E\u0433\u043E", 10, 6,
         u"\u0437\u0430\u0434\u0430\u043D\u043D\u043E\u0433\u043E \u0446\u0435\u043B\u043E\u0433\u043E", Twin({0, u'\u0446'})},
        {u"might Just be", 6, 4, u"might Jusl be", std::nullopt}, // not the capital
        {u"might Just be", 6, 4, u"might iust be", std::nullopt}, // not its small letter
        {u"might Just be", 6, 4, u"mighl just be", std::nullopt},
        {u"might Just be", 6, 4, u"might Just be", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(small_capital_read(c.classic, c.at, c.length, c.reading, known), c.twin) << utf8_of(c.reading);
}

TEST(RereadingRules, ALoneZeroBetweenWordsWhereTheLexiconKnowsOIsDoubtful)
{
    stt_lexenv* italian = lexicon_env("itl");
    stt_lexenv* english = lexicon_env("eng");
    ASSERT_NE(italian, nullptr);
    ASSERT_NE(english, nullptr);
    EXPECT_FALSE(is_digit_for_letter_word(nullptr, english, u"returns", u"0", u"when")) << "no word o";
    struct Case {
        const char16_t *previous, *word, *next;
        bool doubtful;
    };
    const Case cases[] = {
        { u"passphrase", u"0", u"il", true },
        { u"spazi", u"0", u"(di", true }, // marks around the words beside it
        { u"valore", u"0", u"1", false }, // a number beside it
        { u"tra", u"0", u"e", true },
        { u"tra", u"0", u"10", false },
        { u"", u"0", u"il", false }, // nothing before it
        { u"passphrase", u"00", u"il", false }, // no one-letter word
        { u"passphrase", u"o", u"il", false }, // the letter already
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_digit_for_letter_word(nullptr, italian, c.previous, c.word, c.next), c.doubtful)
            << utf8_of(c.previous) << " " << utf8_of(c.word) << " " << utf8_of(c.next);
    EXPECT_FALSE(is_digit_for_letter_word(nullptr, nullptr, u"passphrase", u"0", u"il"));
}

TEST(RereadingRules, AStrokeAfterAWordOfCapitalsIsDoubtful)
{
    struct Case {
        const char16_t *previous, *word;
        bool doubtful;
    };
    const Case cases[] = {
        { u"HOPP", u"I", true },
        { u"FILE", u"l,", true },
        { u"«FICHIER", u"1", true },
        { u"File", u"I", false }, // a word of small letters
        { u"A", u"I", false }, // one capital
        { u"HOPP", u"Il", false }, // no lone stroke
        { u"HOPP2", u"I", false }, // the word has its number
        { u"", u"I", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_stroke_after_capitals(c.previous, c.word), c.doubtful)
            << utf8_of(c.previous) << " " << utf8_of(c.word);
}

TEST(RereadingRules, AStrokeSetApartFromTheWordItEndsOrBeginsIsDoubtful)
{
    stt_lexenv* italian = lexicon_env("itl");
    stt_lexenv* french = lexicon_env("frn");
    ASSERT_NE(italian, nullptr);
    ASSERT_NE(french, nullptr);
    struct Case {
        const stt_lexenv* lexicon;
        const char16_t *previous, *word, *next;
        bool doubtful;
    };
    const Case cases[] = {
        { italian, u"di", u"1", u"nserisci", true }, // Inserisci: the word after it
        { french, u"travai", u"1", u"de", true }, // travail: the word before it
        { french, u"travai", u"l", u"de", true }, // the stroke read as a letter
        { italian, u"di", u"1", u"file", false }, // a number between words
        { french, u"travai,", u"1", u"de", false }, // a comma ends the word before it
        { italian, u"di", u"12", u"nserisci", false }, // no one stroke
        { italian, u"di", u"(1)", u"nserisci", false }, // a number in brackets
        { french, u"un", u"1", u"de", false }, // too short to tell
    };
    for (const Case& c : cases)
        EXPECT_EQ(has_stroke_split_twin(nullptr, c.lexicon, c.previous, c.word, c.next), c.doubtful)
            << utf8_of(c.previous) << " " << utf8_of(c.word) << " " << utf8_of(c.next);
    EXPECT_FALSE(has_stroke_split_twin(nullptr, nullptr, u"di", u"1", u"nserisci"));
}

TEST(RereadingRules, AReadingThatOnlyJoinsTheClassicClIntoDIsTakenWhenConfident)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool whole;
    };
    const Case cases[] = {
        {u"clans la cha\u00eene", u"dans la cha\u00eene", true},
        {u"mocl i fier et", u"modifier et", true},                     // the pieces' spaces aside
        {u"puecje", u"puede", true},                                    // the stem read j
        {u"si est\u00e9 disponible", u"si est\u00e1 disponible", true},  // an acute e for a
        {u"si est\u00e9 disponible", u"si est\u00e1 disponibles", false}, // and more read otherwise
        {u"emp\u00eacher cl,acc\u00e9cler", u"emp\u00eacher d\u2019acc\u00e9der", true}, // the elision's mark
        {u"clans la cha\u00eene", u"dans le cha\u00eene", false},       // another letter read otherwise
        {u"clef secr\u00e8te", u"clef secr\u00e8te", false},            // no d
        {u"dans la", u"dans la", false},
        {u"tal fr\u00e4n varje", u"tal fr\u00e5n varje", true},         // a ring for a diaeresis
    };
    for (const Case& c : cases)
        EXPECT_EQ(reads_split_letters_whole(c.classic, c.recurrent), c.whole) << utf8_of(c.classic);
    AcceptanceInput in;
    in.classic = u"clans la cha\u00eene";
    in.recurrent = u"dans la cha\u00eene";
    in.averageWeight = 0;
    in.classicWords = 1;
    in.classicLex = {3, 3, 0};
    in.recurrentLex = {3, 3, 0};
    in.mean_proba = 0.93, in.min_proba = 0.03; // below the tie's floors: taken for the d alone
    EXPECT_TRUE(accept_rereading(in));
    in.mean_proba = 0.85;
    EXPECT_FALSE(accept_rereading(in)) << "not confident enough";
    in.mean_proba = 0.93;
    in.recurrentLex = {2, 3, 0};
    EXPECT_FALSE(accept_rereading(in)) << "the lexicon knows fewer of its words";
    in.recurrentLex = {3, 3, 0};
    in.recurrent = u"dans le cha\u00eene";
    EXPECT_FALSE(accept_rereading(in)) << "another letter: the tie's floors hold";
}

TEST(RereadingRules, AReadingThatOnlyReadsTouchingPairsAsTheirLettersIsTakenWhenConfident)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool whole;
    };
    const Case cases[] = {
        {u"naar standaardurtvoer, met", u"naar standaarduitvoer, met", true}, // i touching t: rt
        {u"de vemietigd", u"de vernietigd", true},                             // r touching n: m
        {u"altematieve urt", u"alternatieve uit", true},                       // two pairs
        {u"the deaning", u"the cleaning", true},                               // c touching l: d
        {u"wrth urt", u"with uit", true},
        {u"wrth", u"wi th", true},                                             // spaces aside
        {u"the modern", u"the modem", false},                                  // the letters read as one
        {u"urt", u"uit.", false},                                              // and more read otherwise
        {u"urt", u"unt", false},                                               // no pair's letters
        {u"de vemietigd", u"de vemietigd", false},                             // nothing mended
        {u"mm", u"rnrn", true},
        {u"", u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reads_touching_pairs_whole(c.classic, c.recurrent), c.whole)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
    AcceptanceInput in;
    in.classic = u"naar standaardurtvoer, met regelnummers";
    in.recurrent = u"naar standaarduitvoer, met regelnummers";
    in.averageWeight = 6;
    in.classicWords = 2;
    in.classicLex = {3, 4, 0};
    in.recurrentLex = {3, 4, 0}; // the lexicon knows neither compound
    in.mean_proba = 0.95, in.min_proba = 0.73; // below the tie's floor
    EXPECT_TRUE(accept_rereading(in));
    in.mean_proba = 0.85;
    EXPECT_FALSE(accept_rereading(in)) << "not confident enough";
    in.mean_proba = 0.95;
    in.recurrentLex = {2, 4, 0};
    EXPECT_FALSE(accept_rereading(in)) << "the lexicon knows fewer of its words";
    // The doubt that sends such a word to the reader: no lexicon word as read, one with the letters.
    struct TwinCase {
        const char16_t* word;
        bool doubtful;
    };
    const TwinCase twins[] = {
        {u"wrth", true},     // with
        {u"retum,", true},   // return
        {u"deaning", true},  // cleaning
        {u"modem", false},   // a word as read
        {u"with", false},
        {u"xqzrt", false},   // no word either way
        {u"rt", false},      // too short to tell
    };
    ASSERT_NE(english(), nullptr);
    for (const TwinCase& c : twins)
        EXPECT_EQ(has_touching_pair_twin(nullptr, english(), c.word), c.doubtful) << utf8_of(c.word);
    EXPECT_FALSE(has_touching_pair_twin(nullptr, nullptr, u"wrth"));
    // An m read rn, and a compound the lexicon knows by its parts.
    ASSERT_NE(german(), nullptr);
    const TwinCase parted[] = {
        {u"Prograrnmneustart", true}, // Programm|neustart
        {u"Prograrnm", true},
        {u"Programmneustart", false}, // read right
        {u"Warnung", false},          // a word as read: its rn no m
        {u"Prograrnmxyzabc", false},  // no compound's second part
    };
    for (const TwinCase& c : parted)
        EXPECT_EQ(has_touching_pair_twin(nullptr, german(), c.word), c.doubtful) << utf8_of(c.word);
}

TEST(RereadingRules, AReadingThatOnlyMendsLookAlikeDigitsOrAnOptionsLetterIsTakenWhenConfident)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool mends;
    };
    const Case cases[] = {
        {u"55H! Borrarla", u"SSH! Borrarla", true},        // digits for capitals
        {u"el f1lsystem.", u"el filsystem.", true},         // a digit between small letters
        {u"de -b, -e o -f.", u"de -b, -c o -f.", true},     // an option's letter
        {u"essere -[ STRINGA,", u"essere -l STRINGA,", true},
        {u"be -l STRING,", u"be -1 STRING,", false},        // a stroke letter read as the digit
        {u"be -I STRING,", u"be -1 STRING,", false},
        {u"be -i STRING,", u"be -1 STRING,", true},         // no stroke letter
        {u"al FICHERO1, la", u"al FICHEROl, la", false},    // a number at the word's end stays
        {u"el HOPP1", u"el HOPPI", false},
        {u"net 10th to", u"net Ioth to", false},            // an ordinal's number stays
        {u"zijn 10e ingel", u"zijn lOe ingel", false},
        {u"the 11th of", u"the llth of", false},
        {u"le 1er mai", u"le ler mai", true},                // a lone 1 before a suffix may be an l
        {u"the 10x of", u"the lOx of", true},                // no ordinal's suffix
        {u"55H! Borrarla", u"SSH! Borrarlo", false},        // another word read otherwise
        {u"55H! Borrarla", u"S5H! Borrarla", false},        // a digit left
        {u"55H!", u"SXH!", false},                          // no look-alike of 5
        {u"de -e o", u"de -c, o", false},                   // the option's punctuation otherwise
        {u"de -e o", u"de -, o", false},                    // no letter
        {u"de -e o", u"de e o", false},
        {u"de -b, -e o", u"de -b, -e o", false},            // nothing mended
        {u"55H! Borrarla", u"SSH!Borrarla", false},         // words joined
        {u"comme <<  PIPE  >>,", u"comme \u00AB PIPE \u00BB,", true}, // angle pairs for guillemets
        {u"comme <<PIPE>>,", u"comme \u00ABPIPE\u00BB,", true},
        {u"comme << PIPE >>,", u"comme \u00AB PIPE \u00BB.", false}, // another mark read otherwise
        {u"comme << PIPE >>,", u"comme \u00AB PIPA \u00BB,", false},  // another letter
        {u"x << 2", u"x < 2", false},                                   // one mark for two
        {u"comme ({  PIPE  \u00BB,", u"comme \u00AB PIPE \u00BB,", true}, // round chevrons as brackets
        {u"le \u00AB PIPE })", u"le \u00AB PIPE \u00BB", true},
        {u"le ({PIPE", u"le \u00ABPIPE", false},               // brackets before a word's letters
        {u"le (( x", u"le \u00BB x", false},                  // closing for opening
        {u"le (( x", u"le ( x", false},
        {u"nel FILE11 la", u"nel FILE1, la", true}, // a comma after a figure read as a 1
        {u"of 4711 items", u"of 471. items", true},
        {u"nel FILEl1 la", u"nel FILEl, la", false}, // no figure before the 1
        {u"nel FILE17 la", u"nel FILE1, la", false}, // no 1 read for the comma
        {u"nel FILE11 la", u"nel FILE1; la", false}, // another mark
        {u"nel FILE11 la", u"nel FILE2, la", false}, // a figure before it read otherwise
        {u"NEWROOT 72 :E66,766.63", u"NEWROOT 72 \u00A366,766.63", true}, // a currency sign's pieces
        {u"V (E5", u"V \u20AC5", true},
        {u"V :E77", u"V \u00A378", false},  // a figure read otherwise
        {u"V :E77", u"V \u00A3E77", false}, // the letter kept
        {u"V EE77", u"V \u00A377", false},  // no mark among the pieces
        {u"V :E77", u"V :77", false},        // no sign
    };
    for (const Case& c : cases)
        EXPECT_EQ(mends_word_lookalikes(c.classic, c.recurrent), c.mends) << utf8_of(c.classic) << " / "
                                                                          << utf8_of(c.recurrent);
    // The figures of the readings that were refused before: under the tie's mean, over the
    // look-alike mends' floor.
    AcceptanceInput in;
    in.classic = u"55H! Borrarla";
    in.recurrent = u"SSH! Borrarla";
    in.averageWeight = 0;
    in.classicWords = 1;
    in.classicLex = {1, 2, 0};
    in.recurrentLex = {1, 2, 0};
    in.mean_proba = 0.945, in.min_proba = 0.79;
    EXPECT_TRUE(accept_rereading(in));
    in.classic = u"de -b,  -e  o -f.";
    in.recurrent = u"de -b, -c o -f.";
    in.mean_proba = 0.94, in.min_proba = 0.507;
    EXPECT_TRUE(accept_rereading(in));
    in.classic = u"comme <<  PIPE  >>,";
    in.recurrent = u"comme \u00AB PIPE \u00BB,";
    in.classicLex = in.recurrentLex = {2, 2, 0};
    in.mean_proba = 0.945, in.min_proba = 0.665;
    EXPECT_TRUE(accept_rereading(in));
    in.classic = u"de -b,  -e  o -f.";
    in.recurrent = u"de -b, -c o -f.";
    in.classicLex = in.recurrentLex = {1, 2, 0};
    in.mean_proba = 0.85;
    EXPECT_FALSE(accept_rereading(in)) << "not confident enough";
    in.mean_proba = 0.94;
    in.recurrentLex = {0, 2, 0};
    EXPECT_FALSE(accept_rereading(in)) << "the lexicon knows fewer of its words";
}

TEST(RereadingRules, AReadingThatJoinsALoneOneToTheWordAfterItAsItsFirstLetterIsTakenWhenConfident)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool whole;
    };
    const Case cases[] = {
        {u"1 NV-2026-0453", u"INV-2026-0453", true},
        {u"un 1 ogiciel 1 ibre", u"un logiciel libre", true}, // twice in the line
        {u"un 1 ogiciel", u"un logiciel.", false},             // something else read otherwise
        {u"un 1 ogiciel", u"un Logiciel", false},              // no stroke letter for the 1
        {u"un 1 ogiciel", u"un 1ogiciel", false},              // the figure kept
        {u"un 1 2026", u"un I2026", false},                    // a number after it
        {u"un 11 ogiciel", u"un lIogiciel", false},            // no lone 1
        {u"un 1 ogiciel", u"un 1 ogiciel", false},             // nothing mended
        {u"un 1 ogiciel", u"un l ogiciel", false},             // still apart
    };
    for (const Case& c : cases)
        EXPECT_EQ(reads_split_one_whole(c.classic, c.recurrent), c.whole) << utf8_of(c.classic) << " / "
                                                                          << utf8_of(c.recurrent);
    // The figures of a reading refused before: under the tie's mean, the lexicon knowing neither.
    AcceptanceInput in;
    in.classic = u"1 NV-2026-0453";
    in.recurrent = u"INV-2026-0453";
    in.averageWeight = 2.2;
    in.classicWords = 2;
    in.classicLex = in.recurrentLex = {0, 1, 0};
    in.mean_proba = 0.943, in.min_proba = 0.67;
    EXPECT_TRUE(accept_rereading(in));
    in.recurrentLex = {0, 2, 0};
    EXPECT_FALSE(accept_rereading(in)) << "more words unknown";
    in.recurrentLex = {0, 1, 0};
    in.mean_proba = 0.85;
    EXPECT_FALSE(accept_rereading(in)) << "not confident enough";
}

TEST(RereadingRules, AReadingThatSpellsTheClassicGarbledWordsAsLexiconWordsIsTakenByTheLexicon)
{
    // The lexicon of these cases: the words as they are spelled, the punctuation around them aside.
    const std::set<std::u16string> lexicon
        = { u"κλειδί", u"Το", u"δεν", u"και", u"συμμετρικό", u"παρακαλώ", u"ΑΡΧΕΙΟ", u"file", u"ID", u"3D", u"fig",
            u"DIRECTORY", u"the" };
    const auto known = [&](const std::u16string& w) {
        size_t a = 0, b = w.size();
        while (a < b && std::u16string_view(u"«(\"").find(w[a]) != std::u16string_view::npos)
            ++a;
        while (b > a && std::u16string_view(u".,;:»)\"").find(w[b - 1]) != std::u16string_view::npos)
            --b;
        return lexicon.count(w.substr(a, b - a)) > 0;
    };
    struct Case {
        const char16_t *classic, *recurrent;
        bool mends;
    };
    const Case cases[] = {
        { u"Το 1<λειδί δεν", u"Το κλειδί δεν", true }, // a letter's pieces, a digit and a mark
        { u"1<λειδί.", u"κλειδί.", true }, // the punctuation around it kept
        { u"συμμετρ11<ό", u"συμμετρικό", true }, // digits between letters
        { u"ΑΡΧΕ!01 και", u"ΑΡΧΕΙΟ1 και", true }, // a mark among letters; the word's number
        { u"the f:le", u"the file", true },
        { u"Το 1<λειδί δεν", u"Το κλειδί δον", false }, // a classic word read otherwise
        { u"Το 1<λειδί δεν", u"Το κλειδιά δεν", false }, // a word the lexicon does not know
        { u"Το 1<λειδί δεν", u"Το κλει1δί δεν", false }, // the reading as garbled
        { u"Το 1<λειδί δεν", u"Το κλειδί", false }, // a word left out
        { u"the 3D fig", u"the ID fig", false }, // a number before a word's letters spells it
        { u"the ID fig", u"the 3D fig", false },
        { u"the Ε'ΌΡ fig", u"the file fig", false }, // an apostrophe spells words
        { u"Το κλειδί δεν", u"Το κλειδί δεν", false }, // nothing mended
        { u"παρα1<αλώ δώσε Ε'ΌΡ.", u"παρακαλώ δώσε EOF.", true }, // a Latin word beside
        { u"Το κλειδί Ε'ΌΡ.", u"Το κλειδί EOF.", false }, // a Latin word alone: no mend
        { u"the f:le Ε'ΌΡ.", u"the file EOF.", false }, // no Latin word read as Greek in a Latin line
        // A plural's ending in brackets after a known word (a manual's "FILE(s)") spells a word.
        { u"tl1e DIR.l::.'t...'IIUR.Y(ies),", u"the DIRECTORY(ies),", true },
        { u"the f:le(s)", u"the file(s)", true },
        { u"the f:le", u"the fiel(s)", false }, // the word before the bracket unknown
        { u"the f:le", u"the file(l)", false }, // no plural's ending (a section number misread)
        { u"the f:le", u"the file(ss)", false },
        { u"the f:le", u"the (s)", false }, // no word before the bracket
        { u"the f:le", u"the file(s", false }, // the bracket left open
    };
    for (const Case& c : cases)
        EXPECT_EQ(mends_garbled_words(c.classic, c.recurrent, known), c.mends)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
    // The figures of readings refused before: the classic weights sure of the pieces, the reader
    // under the floors of a line not in doubt.
    AcceptanceInput in;
    in.classic = u"1<λειδί.", in.recurrent = u"κλειδί.";
    in.averageWeight = 23, in.mean_proba = 0.614, in.min_proba = 0.132, in.classicWords = 1;
    in.classicLex = { 0, 1, 0 }, in.recurrentLex = { 1, 1, 0 };
    in.mendsGarbledWords = true;
    EXPECT_TRUE(accept_rereading(in));
    in.classic = u"Το 1<λειδί δεν", in.recurrent = u"Το κλειδί δεν";
    in.averageWeight = 29.9, in.mean_proba = 0.79, in.min_proba = 0.465;
    in.classicLex = { 2, 3, 0 }, in.recurrentLex = { 3, 3, 0 };
    EXPECT_TRUE(accept_rereading(in));
    in.mendsGarbledWords = false;
    EXPECT_FALSE(accept_rereading(in)) << "the same figures without the mend";
    in.mendsGarbledWords = true;
    in.mean_proba = 0.55;
    EXPECT_FALSE(accept_rereading(in)) << "not likely enough";
    in.mean_proba = 0.79, in.recurrentLex = { 1, 3, 0 };
    EXPECT_FALSE(accept_rereading(in)) << "the lexicon knows fewer of its words";
}

// Two joined small letters read as one or two capitals between small letters ("automaticaUy",
// "SheIIoptionen") or as one capital closing them ("specialfaU") put an unknown word in doubt;
// capitals opening a word or a run of capitals ending it, a unit's capital after one small
// letter, and capitals apart from small letters, do not.
TEST(RereadingRules, CapitalsBetweenSmallLettersAreTold)
{
    const std::pair<const char16_t*, bool> words[] = { { u"automaticaUy", true }, { u"SheIIoptionen", true },
        { u"ProxyLogin", true }, { u"Dateien", false }, { u"GnuPG", false }, { u"SOURCEs", false },
        { u"iPhone", true }, { u"aBCDe", false }, { u"L'homme", false }, { u"a I b", false }, { u"", false },
        { u"specialfaU", true }, { u"sheU.", true }, { u"kW", false }, { u"12 kW,", false }, { u"OpenVPN", false },
        { u"abC", true }, { u"aB", false } };
    for (auto [w, told] : words)
        EXPECT_EQ(capital_between_small(w), told) << utf8_of(w);
}

// A capital's mark or broken stroke read as a small letter between capitals ("PRA'iFIXaa"): a
// reading that spells those words without it is taken on the mean, the lexicon holding neither.
TEST(RereadingRules, AReadingThatMendsASmallLetterBetweenCapitalsIsTaken)
{
    const std::pair<const char16_t*, bool> words[] = { { u"PRA'iFIXaa,", true }, { u"DATFiI", true },
        { u"\u00c9CRiTURE", true }, { u"PR\u00c4FIXaa,", false }, { u"Dateien", false }, { u"SOURCEs", false },
        { u"L'homme", false }, { u"iPhone", false }, { u"GnuPG", false }, { u"A i B", false } };
    for (auto [w, broken] : words)
        EXPECT_EQ(small_between_capitals(w), broken) << utf8_of(w);
    struct Case {
        const char16_t *classic, *recurrent;
        bool mends;
    };
    const Case cases[] = {
        { u"DATEI in PRA'iFIXaa,", u"DATEI in PR\u00c4FIXaa,", true },
        { u"in PRA'iFIXaa, PRAiFIXab", u"in PR\u00c4FIXaa, PR\u00c4FIXab", true },
        { u"DATEI in PRA'iFIXaa,", u"DATEl in PR\u00c4FIXaa,", false }, // another word read otherwise
        { u"DATEI in PRA'iFIXaa,", u"DATEI in PRAiFIXaa,", false }, // still a small letter between capitals
        { u"DATEI in PRA'iFIXaa,", u"DATEI in PR:FIXaa,", false }, // a mark among the letters
        { u"DATEI in PRA'iFIXaa,", u"DATEI in PR\u00c4 FIXaa,", false }, // a word more
        { u"DATEI in PR\u00c4FIXaa,", u"DATEI in PR\u00c4FIXaa,", false }, // nothing mended
    };
    for (const Case& c : cases)
        EXPECT_EQ(mends_capital_pieces(c.classic, c.recurrent), c.mends)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
    // The figures of the reading refused before: the lexicon ties, the reader under the tie's floor.
    AcceptanceInput in;
    in.classic = u"DATEI in PRA'iFIXaa,", in.recurrent = u"DATEI in PR\u00c4FIXaa,";
    in.averageWeight = 35.06, in.mean_proba = 0.896, in.min_proba = 0.611, in.classicWords = 3;
    in.classicLex = { 2, 3, 0 }, in.recurrentLex = { 2, 3, 0 };
    EXPECT_FALSE(accept_rereading(in)) << "without the mend";
    in.mendsCapitalPieces = true;
    EXPECT_TRUE(accept_rereading(in));
    in.mean_proba = 0.55;
    EXPECT_FALSE(accept_rereading(in)) << "not likely enough";
    in.mean_proba = 0.896, in.recurrentLex = { 1, 3, 0 };
    EXPECT_FALSE(accept_rereading(in)) << "the lexicon knows fewer of its words";
}

// A blob the classic engine could not read at all is a reject in its text: the word is
// doubtful, and a reading that only reads the rejects is taken.
TEST(RereadingRules, AReadingOfTheClassicRejectsAloneIsTaken)
{
    const std::u16string reject(1, char16_t(31));
    const auto reading = [](const std::u16string& spelled, double at) {
        RnnReading r = spelled_reading(spelled);
        for (RnnWord& w : r.words)
            for (RnnChar& ch : w.chars)
                if (ch.text == u"-" || ch.text == u"y")
                    ch.proba = at;
        return r;
    };
    struct Case {
        std::u16string classic;
        const char16_t* spelled;
        double at; // the probability of the reader's characters in the rejects' places
        bool reads;
    };
    const Case cases[] = {
        { u"Little" + reject + u"Endian" + reject, u"L|i|t|t|l|e|-|E|n|d|i|a|n|-", 0.6, true },
        { reject + u"ou wanted", u"y|o|u w|a|n|t|e|d", 0.9, true },
        { reject + u"ou wanted", u"y|o|u w|a|n|t|e|d", 0.3, false }, // a guess
        { reject + u"ou wanted", u"o|u w|a|n|t|e|d", 0.9, false }, // the reject left out
        { reject + u"ou wanted", u"y|o|u w|a|n|t|e|r", 0.9, false }, // another letter read otherwise
        { u"you wanted", u"y|o|u w|a|n|t|e|d", 0.9, false }, // nothing to mend
        // A heavy print's letters run together into one blob the classic engine rejected.
        { u"z-s" + reject + u" till", u"z|-|s|u|f|f|i|x t|i|l|l", 0.9, true },
        { u"z-s" + reject + u" till", u"z|-|s|u|f|f|i|x|e|s|a t|i|l|l", 0.9, false }, // more than a blob holds
        { u"z-s" + reject + u" till", u"z|-|s|u|f|f|i|x t|i|l|t", 0.9, false }, // another letter read otherwise
    };
    for (const Case& c : cases)
        EXPECT_EQ(reads_classic_unknowns(c.classic, reading(c.spelled, c.at), 0.5), c.reads) << utf8_of(c.spelled);
    // The figures of a reading refused before: a confident reader, one character under the floor.
    AcceptanceInput in;
    in.classic = u"Little" + reject + u"Endian" + reject + u" ";
    in.recurrent = u"Little-Endian\u2013";
    in.averageWeight = 0, in.mean_proba = 0.968, in.min_proba = 0.569, in.classicWords = 1;
    in.classicLex = { 0, 1, 0 }, in.recurrentLex = { 0, 1, 0 };
    EXPECT_FALSE(accept_rereading(in)) << "without the rejects' places";
    in.readsClassicUnknowns = true;
    EXPECT_TRUE(accept_rereading(in));
}

TEST(RereadingRules, LatinTwinsOfAWordTheCyrillicOrGreekPageDoesNotWriteAreTakenFromTheReader)
{
    // The page's lexicon: words as they are spelled, a lone letter among them.
    const std::set<std::u16string> lexicon = { u"\u0440\u0430\u0432\u0435\u043d", u"\u0441",
        u"\u0422\u0415\u041c\u0410", u"\u0410\u0440\u0433\u0443\u043c\u0435\u043d\u0442\u044b" };
    const auto known = [&](const std::u16string& w) { return lexicon.count(w) > 0; };
    struct Case {
        const char16_t *classic, *recurrent;
        bool twins;
    };
    const Case cases[] = {
        { u"\u0440\u0430\u0432\u0435\u043d \u00ab\u0425\u00bb.", u"\u0440\u0430\u0432\u0435\u043d \u00abx\u00bb.",
            true }, // «Х» read «x»: case aside
        { u"-\u0420. \u0410\u0440\u0433\u0443\u043c\u0435\u043d\u0442\u044b,",
            u"-P. \u0410\u0440\u0433\u0443\u043c\u0435\u043d\u0442\u044b,", true }, // an option
        { u"\u0440\u0430\u0432\u0435\u043d \u00ab\u0445\u044501\u00bb",
            u"\u0440\u0430\u0432\u0435\u043d \u00abxx01\u00bb", true }, // a code, its digits kept
        { u"\u00ab\u0445\u044501\u00bb", u"\u00abxx01\u00bb", false }, // nothing tells the line's alphabet
        { u"\u0441 \u0440\u0430\u0432\u0435\u043d", u"c \u0440\u0430\u0432\u0435\u043d",
            false }, // the page's own lone letter
        { u"\u0422\u0415\u041c\u04101 \u0440\u0430\u0432\u0435\u043d", u"TEMA1 \u0440\u0430\u0432\u0435\u043d",
            false }, // its word, numbered
        { u"\u0440\u0430\u0432\u0435\u043d \u00ab\u0425\u00bb.", u"\u0440\u0430\u0432\u0435\u043d \u00abk\u00bb.",
            false }, // another letter
        { u"\u0440\u0430\u0432\u0435\u043d \u00ab\u0425\u00bb.", u"\u0440\u0430\u0432\u0435\u043d \u00abxy\u00bb.",
            false }, // a letter more
        { u"\u0440\u0430\u0432\u0435\u043d \u00ab\u0425\u00bb.", u"\u0440\u0430\u0432\u0435\u043d \u00ab\u0445\u00bb.",
            false }, // no Latin read
        { u"equal \u00ab\u0425\u00bb.", u"equal \u00abx\u00bb.", false }, // a Latin line's templates hold x
        { u"\u03b5\u03af\u03bd\u03b1\u03b9 \u039f\u039a", u"\u03b5\u03af\u03bd\u03b1\u03b9 OK", true }, // Greek twins
        { u"\u041d\u0435\u043e\u0431\u044f\u0437\u0430\u0442\u0435\u043b\u044c\u043d\u044b\u0435 \u041d1 \u0438 \u041d2 ?",
            u"\u041d\u0435\u043e\u0431\u044f\u0437\u0430\u0442\u0435\u043b\u044c\u043d\u044b\u0435 H1 \u0438 H2 ?",
            false }, // a heading's letter and digit: nothing sets it apart as Latin
        { u"\u0440\u0430\u0432\u0435\u043d \u041d1.", u"\u0440\u0430\u0432\u0435\u043d H1.", false },
        { u"\u0440\u0430\u0432\u0435\u043d \u00ab\u041d1\u00bb.", u"\u0440\u0430\u0432\u0435\u043d \u00abH1\u00bb.",
            true }, // quoted, a literal
        { u"\u0440\u0430\u0432\u0435\u043d -\u041d1", u"\u0440\u0430\u0432\u0435\u043d -H1", true }, // an option
        { u"\u0440\u0430\u0432\u0435\u043d 240\u0445288.", u"\u0440\u0430\u0432\u0435\u043d 240x288.",
            true }, // a letter between digits is no word
        { u"\u0440\u0430\u0432\u0435\u043d -\u0441", u"\u0440\u0430\u0432\u0435\u043d -c",
            true }, // the page's lone letter as an option's
    };
    for (const Case& c : cases)
        EXPECT_EQ(reads_latin_twins(c.classic, c.recurrent, known), c.twins)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
    // The figures of a reading refused before: no letter of the reader's word tells its alphabet.
    AcceptanceInput in;
    in.classic = u"\u0440\u0430\u0432\u0435\u043d \u00ab\u0425\u00bb.",
    in.recurrent = u"\u0440\u0430\u0432\u0435\u043d \u00abx\u00bb.";
    in.averageWeight = 27.3, in.mean_proba = 0.916, in.min_proba = 0.556, in.classicWords = 2;
    in.classicLex = { 1, 1, 0 }, in.recurrentLex = { 1, 1, 0 };
    EXPECT_FALSE(accept_rereading(in)) << "twins tell no alphabet";
    in.readsLatinTwins = true;
    EXPECT_TRUE(accept_rereading(in));
    in.mean_proba = 0.7;
    EXPECT_FALSE(accept_rereading(in)) << "not confident enough";
    // A doubted heading the reader reads in the Latin twins of its letters alone: the figures of
    // a reading taken before.
    in.classic = u"\u041d\u0435\u043e\u0431\u044f\u0437\u0430\u0442\u0435\u043b\u044c\u043d\u044b\u0435 \u041d1 \u0438 \u041d2 ?";
    in.recurrent = u"\u041d\u0435\u043e\u0431\u044f\u0437\u0430\u0442\u0435\u043b\u044c\u043d\u044b\u0435 H1 \u0438 H2 ?";
    in.readsLatinTwins = false;
    in.averageWeight = 13.3, in.mean_proba = 0.955, in.min_proba = 0.582, in.classicWords = 5;
    in.classicLex = { 1, 3, 0 }, in.recurrentLex = { 1, 3, 0 };
    EXPECT_FALSE(accept_rereading(in)) << "the ink tells no alphabet";
    in.recurrent = u"\u041d\u0435\u043e\u0431\u044f\u0437\u0430\u0442\u0435\u043b\u044c\u043d\u044b\u0435 \u041d1 \u0438 \u041d2?";
    EXPECT_TRUE(accept_rereading(in)) << "a reading of the line's own letters";
}

TEST(RereadingRules, AHyphenTheClassicShapesReadAsATildeIsDoubtfulAndTheReadersHyphenTaken)
{
    struct DoubtCase {
        const char16_t* word;
        bool doubtful;
    };
    const DoubtCase doubts[] = {
        { u"ausgegebe~", true }, // a word broken at the line's end
        { u"CD~", true }, // a compound's joint
        { u"\u00ab~\u00bb,", true }, // a dash for a file, between guillemets
        { u"\"~\"", true },
        { u"~/.profile", false }, // a path of the home folder
        { u"~5", false }, // about five
        { u"~", false }, // alone: nothing tells
        { u"ausgegebe-", false },
    };
    for (const DoubtCase& c : doubts)
        EXPECT_EQ(has_tilde_for_hyphen(c.word), c.doubtful) << utf8_of(c.word);

    // The reader's hyphen (its probability given) in the tilde's place, the rest as the classic text.
    const auto reading = [](const std::u16string& spelled, double hyphen) {
        RnnReading r = spelled_reading(spelled);
        for (RnnWord& w : r.words)
            for (RnnChar& ch : w.chars)
                if (ch.text == u"-")
                    ch.proba = hyphen;
        return r;
    };
    struct ReadCase {
        const char16_t* classic;
        const char16_t* spelled;
        double hyphen;
        bool reads;
    };
    const ReadCase reads[] = {
        { u"jeder ausgegebe~", u"j|e|d|e|r a|u|s|g|e|g|e|b|e|-", 0.8, true },
        { u"\u03b5\u03af\u03bd\u03b1\u03b9 \u00ab~\u00bb \u03ae",
            u"\u03b5|\u03af|\u03bd|\u03b1|\u03b9 \u00ab|-|\u00bb \u03ae", 0.6, true },
        { u"neue CD~", u"n|e|u|e C|D -", 0.9, true }, // spaces aside
        { u"jeder ausgegebe~", u"j|e|d|e|r a|u|s|g|e|g|e|b|e|-", 0.3, false }, // a guess
        { u"jeder ausgegebe~", u"j|e|d|e|r a|u|s|g|e|g|e|b|e|n|-", 0.8, false }, // a letter more
        { u"jeder ausgegebe~", u"j|e|d|a|r a|u|s|g|e|g|e|b|e|-", 0.8, false }, // another letter
        { u"~/.profile", u"-|/|.|p|r|o|f|i|l|e", 0.9, false }, // no hyphen's place
        { u"jeder ausgegebe~", u"j|e|d|e|r a|u|s|g|e|g|e|b|e|~", 0.9, false }, // nothing mended
    };
    for (const ReadCase& c : reads)
        EXPECT_EQ(reads_classic_unknowns(c.classic, reading(c.spelled, c.hyphen), 0.5), c.reads)
            << utf8_of(c.classic) << " / " << utf8_of(c.spelled);

    // The figures of a reading refused before: the classic weights sure of the tilde, the reader
    // under the floors of a tie.
    AcceptanceInput in;
    in.classic = u"\u03b5\u03af\u03bd\u03b1\u03b9 \u00ab~\u00bb \u03ae";
    in.recurrent = u"\u03b5\u03af\u03bd\u03b1\u03b9 \u00ab-\u00bb \u03ae";
    in.averageWeight = 24, in.mean_proba = 0.775, in.min_proba = 0.113, in.classicWords = 1;
    in.classicLex = { 1, 1, 0 }, in.recurrentLex = { 1, 1, 0 };
    EXPECT_FALSE(accept_rereading(in)) << "without the hyphens' place";
    in.readsClassicUnknowns = true;
    EXPECT_TRUE(accept_rereading(in));
    in.recurrentLex = { 0, 1, 0 };
    EXPECT_FALSE(accept_rereading(in)) << "the lexicon knows fewer of its words";
}

namespace
{
// A reading of the words at (left, right) in the image's pixels, 30 rows tall.
RnnReading boxed_reading(const std::vector<std::pair<std::u16string, std::pair<int, int>>>& words)
{
    RnnReading r;
    r.has_line = true;
    for (const auto& [text, at] : words) {
        RnnWord w;
        w.box = {at.first, at.second, 0, 30};
        for (char16_t c : text)
            w.chars.push_back(RnnChar{std::u16string(1, c), w.box, 0.9});
        r.words.push_back(w);
        if (!r.text.empty())
            r.text += u' ';
        r.text += text;
    }
    return r;
}

// The words' characters, a space between words: what the reading's text must agree with.
std::u16string text_of_words(const RnnReading& r)
{
    std::u16string text;
    for (const RnnWord& w : r.words) {
        if (!text.empty())
            text += u' ';
        for (const RnnChar& ch : w.chars)
            text += ch.text;
    }
    return text;
}
} // namespace

TEST(RereadingRules, ASentencesPeriodTheReaderPassedOverIsPutBackFromTheClassicWord)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::u16string, std::pair<int, int>>> read;
        std::vector<ClassicWordBox> classic;
        const char16_t* following;
        const char16_t* expected;
    };
    const std::vector<std::pair<std::u16string, std::pair<int, int>>> korrekt
        = {{u"korrekt", {0, 200}}, {u"Denna", {230, 350}}};
    const Case cases[] = {
        {"the classic word's period", korrekt, {{u"t.", {180, 208, 0, 30}}}, u"", u"korrekt. Denna"},
        {"a classic word of the reader's letters", korrekt, {{u"korrekt.", {0, 206, 0, 30}}}, u"", u"korrekt. Denna"},
        {"before a small letter", {{u"korrekt", {0, 200}}, {u"denna", {230, 350}}}, {{u"t.", {180, 208, 0, 30}}},
         u"", u"korrekt denna"},
        {"another letter before the period", korrekt, {{u"\u00e9.", {180, 208, 0, 30}}}, u"", u"korrekt Denna"},
        {"the last letter broken into a stem and ticks", {{u"NEWROOT", {0, 200}}, {u"Rename", {230, 350}}},
         {{u"NEWROO'I''.", {0, 208, 0, 30}}}, u"", u"NEWROOT. Rename"},
        {"a tick alone before the period", korrekt, {{u"'.", {180, 208, 0, 30}}}, u"", u"korrekt Denna"},
        {"ticks after no letter", korrekt, {{u"(''.", {180, 208, 0, 30}}}, u"", u"korrekt Denna"},
        {"the digit the last letter looks like", {{u"fil", {0, 60}}, {u"Denna", {90, 210}}}, {{u"61.", {0, 68, 0, 30}}},
         u"", u"fil. Denna"},
        {"the classic word ends elsewhere", korrekt, {{u"t.", {180, 240, 0, 30}}}, u"", u"korrekt Denna"},
        {"the classic word is the next one's", korrekt, {{u"a.", {330, 352, 0, 30}}}, u"", u"korrekt Denna"},
        {"a word with its mark already", {{u"korrekt,", {0, 200}}, {u"Denna", {230, 350}}},
         {{u",.", {180, 208, 0, 30}}}, u"", u"korrekt, Denna"},
        {"no period in the classic word", korrekt, {{u"t", {180, 200, 0, 30}}}, u"", u"korrekt Denna"},
        {"the last word before the next line's capital", {{u"ut", {0, 60}}}, {{u"u.t.", {0, 68, 0, 30}}},
         u"Konvertera", u"ut."},
        {"the last word, nothing after it", {{u"ut", {0, 60}}}, {{u"u.t.", {0, 68, 0, 30}}}, u"", u"ut"},
        {"words without boxes", {{u"korrekt", {0, 0}}, {u"Denna", {0, 0}}}, {{u"t.", {180, 208, 0, 30}}}, u"",
         u"korrekt Denna"},
    };
    for (const Case& c : cases) {
        RnnReading r = boxed_reading(c.read);
        keep_classic_periods(r, c.classic, c.following);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << c.name;
        EXPECT_EQ(utf8_of(text_of_words(r)), utf8_of(c.expected)) << c.name;
    }
}

namespace
{

// A reading of one word at 100..130 in the image's pixels, each character over the whole word.
RnnReading one_word_at_100(const char16_t* read)
{
    RnnReading r;
    r.has_line = true;
    RnnWord w;
    w.box = {100, 130, 0, 30};
    for (const char16_t* x = read; *x; ++x)
        w.chars.push_back(RnnChar{std::u16string(1, *x), w.box, 0.9});
    r.words.push_back(w);
    r.text = read;
    return r;
}

} // namespace

namespace
{

// A reading of words side by side, 40 pixels a word.
RnnReading words_reading(const std::vector<std::u16string>& words)
{
    RnnReading r;
    r.has_line = true;
    int x = 100;
    for (const std::u16string& t : words) {
        RnnWord w;
        w.box = {x, x + 30, 0, 30};
        for (char16_t c : t)
            w.chars.push_back(RnnChar{std::u16string(1, c), w.box, 0.9});
        r.words.push_back(w);
        r.text += (r.text.empty() ? u"" : u" ") + t;
        x += 40;
    }
    return r;
}

} // namespace

// Capitals letter-spaced over a heading, read letter by letter: the run's gaps wider than its
// letter gaps part its words, each joined where the lexicon knows them all, small twins and
// figures among the capitals made capitals. A run whose neighbours stand at a letter gap is a
// longer word's part; an unknown word, a run of one word (join_letters_spelled_apart's) and
// figures alone stay.
TEST(RereadingRules, LetterSpacedCapitalsAreTheirWordsByTheirGaps)
{
    const auto known = [](const std::u16string& w) {
        return w == u"NOTA" || w == u"VERR\u00C0" || w == u"ELIMINATA" || w == u"SOLO" || w == u"MINATA" || w == u"10";
    };
    // Letters one space apart stand 10 pixels apart, two spaces 40.
    const auto tracked = [](const std::u16string& spelled) {
        RnnReading r;
        r.has_line = true;
        int x = 100;
        for (size_t i = 0; i < spelled.size();) {
            size_t j = spelled.find(u' ', i);
            if (j == std::u16string::npos)
                j = spelled.size();
            RnnWord w;
            w.box = { x, x + 20, 0, 30 };
            for (size_t k = i; k < j; ++k)
                w.chars.push_back(RnnChar { std::u16string(1, spelled[k]), w.box, 0.9 });
            r.words.push_back(w);
            r.text += (r.text.empty() ? u"" : u" ") + spelled.substr(i, j - i);
            x += 30;
            i = j;
            while (i < spelled.size() && spelled[i] == u' ')
                x += 10, ++i;
        }
        return r;
    };
    struct Case {
        const char* name;
        const char16_t* read;
        const char16_t* expected;
    };
    const Case cases[] = {
        { "two words, a small twin", u"N O T A   v E R R \u00C0", u"NOTA VERR\u00C0" },
        { "a figure one among capitals", u"E L 1 M I N A T A   S O L O", u"ELIMINATA SOLO" },
        { "a word's marks end it", u"N O T A: V E R R \u00C0", u"NOTA: VERR\u00C0" },
        { "an unknown word", u"N O T A   X Y Z W", u"N O T A X Y Z W" },
        { "a longer word's part", u"EL M I N A T A   S O L O", u"EL M I N A T A S O L O" },
        { "one word", u"S O L O", u"S O L O" },
        { "figures alone", u"1 0   1 0", u"1 0 1 0" },
    };
    for (const Case& c : cases) {
        RnnReading r = tracked(c.read);
        join_tracked_words(r, known);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << c.name;
    }
}

// In German a quotation opened by „ closes with “: the reader, trained mostly on English quotes,
// closes it with ” or a straight mark.
TEST(RereadingRules, AQuotationOpenedLowClosesWithTheLeftHighMark)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> read;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"closed in its word", {u"\u201Ealways\u201D,", u"es"}, u"\u201Ealways\u201C, es"},
        {"closed words later", {u"\u201Eauf", u"der", u"Stelle\u201D"}, u"\u201Eauf der Stelle\u201C"},
        {"a straight closing mark", {u"\u201EC\"", u"f\u00FCr"}, u"\u201EC\u201C f\u00FCr"},
        {"two quotations", {u"\u201Ed\u201D,", u"\u201Eo\u201D"}, u"\u201Ed\u201C, \u201Eo\u201C"},
        {"already right", {u"\u201Ex\u201C"}, u"\u201Ex\u201C"},
        {"an English quotation", {u"\u201Csagte\u201D", u"er"}, u"\u201Csagte\u201D er"},
        {"an English quotation over words", {u"\u201Cthe", u"end\u201D", u"ist"}, u"\u201Cthe end\u201D ist"},
        // The language closes with “: where the „ was lost (or opened lines before), the ” after
        // a word's letters is still its closing mark.
        {"no low mark opened it", {u"sagte\u201D", u"er"}, u"sagte\u201C er"},
        {"closing after the first", {u"\u201Ea\u201D", u"b\u201D"}, u"\u201Ea\u201C b\u201C"},
        {"after a period, no word's letters", {u"ist.\u201D"}, u"ist.\u201D"},
        {"after a figure", {u"5\u201D", u"lang"}, u"5\u201D lang"},
        {"a straight mark no quotation opened", {u"sagte\"", u"er"}, u"sagte\" er"},
        // No comma opens a word: before a capital it is the opening „ read as one stroke.
        {"a comma opening a word", {u"signalisiert.", u",Afficher", u"les\u201D"}, u"signalisiert. \u201EAfficher les\u201C"},
        {"before a small letter", {u"Wort", u",und"}, u"Wort ,und"},
    };
    for (const Case& c : cases) {
        RnnReading r = words_reading(c.read);
        settle_low_quotation_marks(r, false, nullptr, true);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << c.name;
    }
    // A language that closes „ with ” (Dutch, Polish): only the quotation opened low is paired.
    const Case closingRight[] = {
        {"no low mark opened it", {u"sagte\u201D", u"er"}, u"sagte\u201D er"},
        {"only the first closing mark", {u"\u201Ea\u201D", u"b\u201D"}, u"\u201Ea\u201C b\u201D"},
    };
    for (const Case& c : closingRight) {
        RnnReading r = words_reading(c.read);
        settle_low_quotation_marks(r);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << c.name;
    }
    // A quotation opened on the lines before: the line's first closing mark closes it.
    const Case runOn[] = {
        {"closed on the next line", {u"signature\u201D", u"Als"}, u"signature\u201C Als"},
        {"then a quotation of its own", {u"une\u201D", u"\u201Ea\u201D"}, u"une\u201C \u201Ea\u201C"},
        {"then one closing after it", {u"a\u201D", u"b\u201D"}, u"a\u201C b\u201C"},
        {"then a straight mark", {u"a\u201D", u"b\""}, u"a\u201C b\""},
    };
    for (const Case& c : runOn) {
        RnnReading r = words_reading(c.read);
        settle_low_quotation_marks(r, true, nullptr, true);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << c.name;
    }
}

// A face that draws the closing “ low: the reader takes one of its strokes for a comma, where the
// classic word ending there holds both.
TEST(RereadingRules, ACommaClosingALowQuotationIsTheMarkTheClassicWordEndsWith)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> read;
        std::vector<ClassicWordBox> classic;
        bool openBefore;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"two commas", {u"\u201ELes", u"de,", u"Das"}, {{u"de,,", {140, 171, 0, 30}}}, false, u"\u201ELes de\u201C Das"},
        {"the high mark", {u"\u201ELes", u"de,", u"Das"}, {{u"de\u201C", {140, 169, 0, 30}}}, false, u"\u201ELes de\u201C Das"},
        {"opened on the line before", {u"des,", u"Die"}, {{u"des,,", {100, 130, 0, 30}}}, true, u"des\u201C Die"},
        {"the classic word a comma too", {u"\u201ELes", u"de,", u"Das"}, {{u"de,", {140, 170, 0, 30}}}, false, u"\u201ELes de, Das"},
        {"no quotation open", {u"Les", u"de,", u"Das"}, {{u"de,,", {140, 170, 0, 30}}}, false, u"Les de, Das"},
        {"the classic word elsewhere", {u"\u201ELes", u"de,", u"Das"}, {{u"de,,", {200, 230, 0, 30}}}, false, u"\u201ELes de, Das"},
        {"a comma after a digit", {u"\u201ELes", u"2,", u"Das"}, {{u"2,,", {140, 170, 0, 30}}}, false, u"\u201ELes 2, Das"},
    };
    for (const Case& c : cases) {
        RnnReading r = words_reading(c.read);
        settle_low_quotation_marks(r, c.openBefore, &c.classic);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << c.name;
    }
}

// Whether a low quotation runs on past a line, from the classic text of the lines in order.
TEST(RereadingRules, ALowQuotationLeftOpenRunsIntoTheNextLine)
{
    struct Case {
        const char16_t* text;
        bool openBefore, open;
    };
    const Case cases[] = {
        {u"werden. \u201EAu moins une", false, true},
        {u"werden. ,,Au moins une", false, true},     // the low quote as two commas
        {u"Kontos. .,G\u00E9n\u00E9rer un", false, true}, // as a period and a comma
        {u"und ..Attention", false, true},            // as two periods
        {u"usw. ... Das", false, false},              // an ellipsis opens nothing
        {u"een .,ÿen, .,ÿeta", false, false},         // nor an unknown face's cuts before small letters
        {u"geschrieben. ,Impossible de", false, true}, // as one comma before a capital
        {u"Wort ,und", false, false},                 // a comma come apart from its word
        {u"\u201Eune\u201C Als", false, false},       // opened and closed
        {u"signature\u201C Sind", true, false},        // closes the one before
        {u"der Inhalt nicht", true, true},            // runs on
        {u"1,,5 und", false, false},                  // commas inside a word open nothing
        {u"een, ,,:it d''e", false, false},           // nor before a mark: an unknown face's cuts
        {u"ein \"Wort\"", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(low_quotation_left_open(c.text, c.openBefore), c.open) << utf8_of(c.text);
}

// A mark that closes or separates before a word's first letter: the classic cuts' pieces of a low
// quote or of a bold f; doubtful.
TEST(RereadingRules, AWordOpeningWithAClosingMarkIsDoubtful)
{
    struct Case {
        const char16_t* word;
        bool doubtful;
    };
    const Case cases[] = {
        {u":f\u00FCr", true},    // a bold f's ball read as a colon
        {u",,C\u201C", true},     // the low quote as two commas
        {u";und", true},
        {u")oder", true},
        {u"-:f", true},
        {u"f\u00FCr", false},
        {u"\u201EC\u201C", false}, // the low quote itself
        {u"(oder)", false},
        {u"1,5kg", false},        // a number's comma
        {u"3:a", false},
        {u"Acquire::ftp", false}, // marks inside a word
        {u"::", false},           // no letter
    };
    for (const Case& c : cases)
        EXPECT_EQ(opens_with_stray_mark(c.word), c.doubtful) << utf8_of(c.word);
}

// A slash after a word's letters, no mark before them: an l at the word's end as the classic
// shapes read it; doubtful.
TEST(RereadingRules, AWordClosingWithAStrayMarkIsDoubtful)
{
    struct Case {
        const char16_t* word;
        bool doubtful;
    };
    const Case cases[] = {
        {u"Schl\u00FCsse/", true},
        {u"Verzeichnisse/", true},
        {u"Schl\u00FCssel", false},
        {u"users'", false},             // a plural's possessive
        {u"\u2018par\u2019", false},  // a quote closed
        {u"/usr/", false},              // a path
        {u"a/", false},                 // a letter alone
        {u"auto's", false},             // the apostrophe inside
        {u"1990/", false},              // no letter
        {u"x/y", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(closes_with_stray_mark(c.word), c.doubtful) << utf8_of(c.word);
}

// A hyphen after a word's letters inside its line is doubtful before a long word, not before the
// conjunction of a suspended compound.
TEST(RereadingRules, AHyphenBeforeALongWordOnItsLineIsDoubtful)
{
    struct Case {
        const char16_t *word, *next;
        bool doubtful;
    };
    const Case cases[] = {
        {u"cette-", u"signature", true},
        {u"Zugriffs-", u"Verwaltung", true},
        {u"Haupt-", u"und", false},      // a suspended compound
        {u"hoofd-", u"en", false},
        {u"force-", u"och", false},
        {u"cette-", u"", false},         // the line's end
        {u"-", u"signature", false},     // a dash alone
        {u"a-", u"signature", false},
        {u"x-y-", u"signature", false},
        {u"cette-", u"12345", false},
        {u"cette", u"signature", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hyphen_before_long_word(c.word, c.next), c.doubtful) << utf8_of(c.word) << " " << utf8_of(c.next);
}

// A point set apart from the figure before it ("2 .x-style") is a number cut at the point's side
// bearing: doubtful; no word after a figure opens so otherwise.
TEST(RereadingRules, APointSetApartFromItsFigureIsDoubtful)
{
    const struct {
        const char16_t *previous, *word;
        bool doubtful;
    } cases[] = {
        {u"2", u".x-style", true},
        {u"1", u",5", true},
        {u"version", u".x-style", false}, // no figure before it
        {u"2", u"x-style", false},        // no point
        {u"2", u".", false},              // the point alone
        {u"", u".bashrc", false},         // a file's name opening its line
        {u"2", u"..", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(opens_with_point_after_figure(c.previous, c.word), c.doubtful)
            << utf8_of(c.previous) << " " << utf8_of(c.word);
}

// On a fixed-pitch line the reader's en dash is the classic hyphen read at the same place.
TEST(RereadingRules, AFixedPitchLinesDashIsTheClassicHyphen)
{
    struct Case {
        const char* name;
        const char16_t* read; // one word at 100..130 in the image's pixels
        std::vector<ClassicWordBox> classic;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"a dash between spaces", u"\u2013", {{u"-", {104, 126, 0, 30}}}, u"-"},
        {"inside a word", u"a\u2013b", {{u"a-b", {100, 131, 0, 30}}}, u"a-b"},
        {"the classic read a dash too", u"\u2013", {{u"\u2013", {104, 126, 0, 30}}}, u"\u2013"},
        {"the classic word elsewhere", u"\u2013", {{u"-", {300, 322, 0, 30}}}, u"\u2013"},
        {"another number of characters", u"a\u2013b", {{u"a-", {100, 131, 0, 30}}}, u"a\u2013b"},
    };
    for (const Case& c : cases) {
        RnnReading r = one_word_at_100(c.read);
        keep_classic_hyphens(r, c.classic);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << c.name;
    }
}

// A closing bracket the reader set apart from its word joins it where one classic word spans both
// and a bracket of its kind is open before it in the reading, or that classic word ends in a
// closing bracket (one the line above opened); not where the classic cut it too, nor where
// neither tells of an open bracket (words at 100, 140, 180... each 30 wide).
TEST(RereadingRules, AClosingBracketTheReaderSetApartJoinsWhereTheClassicJoinsIt)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> read;
        std::vector<ClassicWordBox> classic;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"opened before it", {u"(or", u"input", u"),"},
         {{u"(or", {100, 130, 0, 30}}, {u"input),", {140, 210, 0, 30}}}, u"(or input),"},
        {"opened on the line above, the classic closing it", {u"output", u")."},
         {{u"output].", {100, 170, 0, 30}}}, u"output)."},
        {"the classic cut it too", {u"(or", u"input", u")"},
         {{u"(or", {100, 130, 0, 30}}, {u"input", {140, 170, 0, 30}}, {u")", {180, 210, 0, 30}}}, u"(or input )"},
        {"none open, the classic word no bracket's", {u"output", u")"}, {{u"output1", {100, 170, 0, 30}}},
         u"output )"},
        {"the other kind open", {u"[or", u"input", u")"},
         {{u"[or", {100, 130, 0, 30}}, {u"inputl", {140, 210, 0, 30}}}, u"[or input )"},
        {"a plural's ending in brackets", {u"the", u"DIRECTORY", u"(ies),"},
         {{u"the", {100, 130, 0, 30}}, {u"DIRECTORY(ies),", {140, 210, 0, 30}}}, u"the DIRECTORY(ies),"},
        {"the classic parted it too", {u"FILE", u"(s)"},
         {{u"FILE", {100, 130, 0, 30}}, {u"(s)", {140, 170, 0, 30}}}, u"FILE (s)"},
        {"a word in brackets", {u"FILE", u"(or"}, {{u"FILE(or", {100, 170, 0, 30}}}, u"FILE (or"},
    };
    for (const Case& c : cases) {
        RnnReading r = words_reading(c.read);
        join_brackets_the_classic_joins(r, c.classic);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << c.name;
    }
}

namespace
{

constexpr int CELL = 30; // the pitch of the typed lines below, in pixels

// Words laid in cells of CELL pixels from x = 100, each character's ink 20 wide in the middle of
// its cell: '_' leaves a blank cell between two words, '^' a third of one, '|' breaks the word
// with no blank between.
std::vector<std::pair<std::u16string, std::vector<RnnBox>>> typed_words(const std::u16string& layout)
{
    std::vector<std::pair<std::u16string, std::vector<RnnBox>>> words(1);
    int x = 100;
    for (char16_t c : layout) {
        if (c == u'_' || c == u'^' || c == u'|') {
            words.emplace_back();
            x += c == u'_' ? CELL : c == u'^' ? CELL / 3 : 0;
            continue;
        }
        words.back().first += c;
        words.back().second.push_back({ x + 5, x + 25, 0, 30 });
        x += CELL;
    }
    return words;
}

RnnReading typed_reading(const std::u16string& layout)
{
    RnnReading r;
    r.has_line = true;
    for (const auto& [text, boxes] : typed_words(layout)) {
        RnnWord w;
        w.box = { boxes.front().left, boxes.back().right, 0, 30 };
        for (size_t k = 0; k < text.size(); ++k)
            w.chars.push_back(RnnChar { std::u16string(1, text[k]), boxes[k], 0.9 });
        r.words.push_back(w);
        r.text += (r.text.empty() ? u"" : u" ") + text;
    }
    return r;
}

std::vector<ClassicWordBox> typed_classic(const std::u16string& layout)
{
    std::vector<ClassicWordBox> classic;
    for (const auto& [text, boxes] : typed_words(layout))
        classic.push_back({ text, { boxes.front().left, boxes.back().right, 0, 30 } });
    return classic;
}

} // namespace

// On a line typed in a fixed pitch, a word space is a blank cell: the reader's space between two
// neighbouring cells goes where one classic word spans it, and the characters keep the pitch.
TEST(RereadingRules, AFixedPitchLinesWordSpaceIsABlankCell)
{
    struct Case {
        const char* name;
        const char16_t* read;
        const char16_t* classic; // laid in the same cells
        const char16_t* expected;
    };
    const Case cases[] = {
        { "the blank beside an i", u"e|ingegeben._WARNUNG:_Wir", u"eingegeben._WARNUNG:_Wir",
            u"eingegeben. WARNUNG: Wir" },
        { "two in a word", u"Ar|chi|ef_bevat_bestandsnamen", u"Archief_bevat_bestandsnamen",
            u"Archief bevat bestandsnamen" },
        { "a bracket opening the second", u"BESTAND|(en_samengevoegd", u"BESTAND(en_samengevoegd",
            u"BESTAND(en samengevoegd" },
        { "a blank cell is a space", u"mit_einem_unsicheren", u"miteinem_unsicheren", u"mit einem unsicheren" },
        { "the classic broke there too", u"e|ingegeben._WARNUNG", u"e|ingegeben._WARNUNG", u"e ingegeben. WARNUNG" },
        { "too few characters to show a pitch", u"i|s_voor", u"is_voor", u"i s voor" },
        { "a third of a cell between", u"eventueel^gegeven", u"eventueelgegeven", u"eventueel gegeven" },
    };
    for (const Case& c : cases) {
        RnnReading r = typed_reading(c.read);
        join_words_in_neighbouring_cells(r, typed_classic(c.classic), CELL);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << c.name;
        std::u16string first;
        for (const RnnChar& ch : r.words.front().chars)
            first += ch.text;
        EXPECT_EQ(utf8_of(first), utf8_of(spelled_text(r).substr(0, spelled_text(r).find(u' ')))) << c.name;
    }
}

// A proportional face's line that a pitch happened to fit keeps its spaces: its characters step
// by their own widths, an i by a third of an m.
TEST(RereadingRules, AProportionalLineKeepsItsSpacesThoughAPitchFitsIt)
{
    const std::u16string words[] = { u"list", u"the", u"files", u"with", u"minimum", u"width" };
    const auto width = [](char16_t c) {
        return c == u'i' || c == u'l' ? 6 : c == u't' || c == u'f' ? 9 : c == u'm' ? 28 : c == u'w' ? 26 : 16;
    };
    RnnReading r;
    r.has_line = true;
    std::vector<ClassicWordBox> classic;
    int x = 100;
    for (const std::u16string& t : words) {
        RnnWord w;
        w.box.left = x;
        for (char16_t c : t) {
            w.chars.push_back(RnnChar { std::u16string(1, c), { x, x + width(c), 0, 30 }, 0.9 });
            x += width(c) + 2;
        }
        w.box.right = x - 2, w.box.bottom = 30;
        r.words.push_back(w);
        r.text += (r.text.empty() ? u"" : u" ") + t;
        x += 8;
    }
    classic.push_back({ u"listthefiles", { r.words[0].box.left, r.words[2].box.right, 0, 30 } });
    classic.push_back({ u"with", r.words[3].box });
    classic.push_back({ u"minimumwidth", { r.words[4].box.left, r.words[5].box.right, 0, 30 } });
    // At a pitch of 17 pixels the t of "list" and that of "the" stand 19 apart, centre to centre.
    EXPECT_FALSE(reader_characters_keep_the_pitch(r, 17));
    EXPECT_EQ(join_words_in_neighbouring_cells(r, classic, 17), 0);
    EXPECT_EQ(utf8_of(spelled_text(r)), "list the files with minimum width");
}

// An opening bracket between a word's opening capital and its small letters, with no closing one
// after it in the word, is an l where the word is then known, or known under the one other
// capital that then makes a word, which it takes too.
TEST(RereadingRules, ABracketAfterAnOpeningCapitalIsAnL)
{
    const std::vector<std::u16string> lexicon = { u"Please", u"Flat", u"Slat", u"Blame" };
    const auto known
        = [&](const std::u16string& w) { return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end(); };
    struct Case {
        const char16_t *read, *expected;
        int changed;
    };
    const Case cases[] = {
        { u"D[ease enter", u"Please enter", 1 },      // its capital misread too
        { u"P(ease,", u"Please,", 1 },                // its capital read right, marks after it
        { u"\u201CB[ame", u"\u201CBlame", 1 },       // an opening quote before it
        { u"D[at", u"D[at", 0 },                      // Flat and Slat: the lexicon cannot choose
        { u"D[eese", u"D[eese", 0 },                  // no word under any capital
        { u"A[ame]", u"A[ame]", 0 },                  // closed after it: a bracket
        { u"D[ea", u"D[ea", 0 },                      // too few small letters
        { u"d[ease", u"d[ease", 0 },                  // no capital before it
        { u"D[EASE", u"D[EASE", 0 },                  // capitals after it
    };
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.read);
        EXPECT_EQ(settle_brackets_read_for_l_after_capitals(r, known), c.changed) << utf8_of(c.read);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read);
    }
}

// The small f and t the reader reads one for the other are read again where one way, and only
// one, spells a word the lexicon knows: every f and t of the word may be the other, up to three,
// or one in four letters of a long word, up to five.
TEST(RereadingRules, SmallFAndTReadForEachOtherAreSettledByTheLexicon)
{
    const std::vector<std::u16string> lexicon
        = { u"autenticati", u"auf", u"darf", u"the", u"force", u"fast", u"fest", u"tast", u"Ausf\u00FChrung",
              u"erforderlich", u"Kuft", u"Kurf", u"warf", u"wart", u"tar", u"offensichtlichste", u"Haftfestigkeit",
              u"Auftragsfertigstellung" };
    const auto known = [&](const std::u16string& w) { return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end(); };
    struct Case {
        const char16_t *read, *expected;
        int changed;
    };
    const Case cases[] = {
        { u"aufenficati.", u"autenticati.", 1 }, // three of them, two read otherwise
        { u"aut, dart", u"auf, darf", 2 },
        { u"fhe", u"the", 1 },
        { u"torce", u"force", 1 },
        { u"Aust\u00FChrung", u"Ausf\u00FChrung", 1 }, // after a capital
        { u"the", u"the", 0 }, // known as read
        { u"tasf", u"tasf", 0 }, // two ways known: tast, fast
        { u"it", u"it", 0 }, // too short to tell
        { u"ftfft", u"ftfft", 0 }, // too many to tell
        { u"oftensichtlichste", u"offensichtlichste", 1 }, // four in a long word, one in four letters
        { u"Auttragsfertigstellung", u"Auftragsfertigstellung", 1 }, // five in a longer one
        { u"Hattfestigkeit", u"Hattfestigkeit", 0 }, // five in fourteen letters: too many
        { u"Tuf", u"Tuf", 0 }, // no capital is read again
        { u"ettorderlich", u"erforderlich", 1 }, // a t read for the r where no f or t spelling is known
        { u"datt", u"darf", 1 },
        { u"Kutt", u"Kuft", 1 }, // the f or t spelling before the r's (Kurf)
        { u"watt", u"watt", 0 }, // two ways known: warf, wart
        { u".tat.", u".tat.", 0 }, // too short to read a t as the r (tar)
    };
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.read);
        EXPECT_EQ(settle_f_t_lookalikes(r, known), c.changed) << utf8_of(c.read);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read);
    }
    // A word's halves broken at a line's end: the head before its hyphen, and the tail that opens
    // the next line.
    for (const char16_t* read : { u"aut-", u"aut\u00AD" }) {
        RnnReading r = spelled_reading(read);
        EXPECT_EQ(settle_f_t_lookalikes(r, known), 0) << utf8_of(read);
    }
    RnnReading tail = spelled_reading(u"aut aut");
    EXPECT_EQ(settle_f_t_lookalikes(tail, known, true), 1);
    EXPECT_EQ(utf8_of(spelled_text(tail)), "aut auf");
}

// A blackletter's A or f read as an ampersand before a small letter of its word is that letter
// where the word is then one the lexicon knows, and only one, its f's, t's and k's read either
// way as well and one long s (or an s inside the word) as the f; an ampersand after a capital,
// one before a capital, a short word and a word known neither way or both ways stay.
TEST(RereadingRules, ABlackletterLetterReadAsAnAmpersandIsSettledByTheLexicon)
{
    const std::vector<std::u16string> lexicon = { u"HintergrundAuftr\u00E4ge", u"f\u00FCr", u"Auf", u"fur", u"Affe",
        u"AT&T" };
    const auto known = [&](const std::u16string& w) { return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end(); };
    struct Case {
        const char16_t *read, *expected;
        int changed;
    };
    const Case cases[] = {
        { u"Hintergrund&ukTr\u00E4ge", u"Hintergrund&ukTr\u00E4ge", 0 }, // no word either way
        { u"Hintergrund&ukträge.", u"HintergrundAufträge.", 1 }, // the capital A, its f read as a k
        { u"Hintergrund&u\u017Fträge,", u"HintergrundAufträge,", 1 }, // and as a long s
        { u"Hintergrund&usträge", u"HintergrundAufträge", 1 }, // and as an s
        { u"&üt", u"für", 1 }, // the small f, its r read as a t
        { u"„&üt", u"„für", 1 },
        { u"&ut", u"&ut", 0 }, // two ways known: Auf, fur
        { u"&f", u"&f", 0 }, // too short to tell
        { u"AT&T", u"AT&T", 0 }, // between capitals
        { u"T&ffe", u"T&ffe", 0 }, // after a capital
        { u"x&ffe", u"x&ffe", 0 }, // after a small letter, no word either way
    };
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.read);
        EXPECT_EQ(settle_ampersands_read_for_letters(r, known), c.changed) << utf8_of(c.read);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read);
    }
}

// A broken face's A read as X, Z, R, Ä or Ά, its E read as G and its f read as E go back where the word is then
// one the lexicon knows, and only one, its f's and t's read either way as well; a word known as
// read, a capital before a capital and a word two ways known stay.
TEST(RereadingRules, ABrokenFacesCapitalReadAsALookalikeIsSettledByTheLexicon)
{
    const std::vector<std::u16string> lexicon = { u"Anfang", u"Alle", u"Art", u"Eine", u"Es", u"Zeit", u"Gast",
        u"Hintergrundauftr\u00E4ge", u"Aft", u"Att", u"HintergrundAuftr\u00E4ge", u"für", u"kleine", u"Erforderliche" };
    const auto known = [&](const std::u16string& w) { return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end(); };
    struct Case {
        const char16_t *read, *expected;
        int changed;
    };
    const Case cases[] = {
        { u"den Xntang dieſes", u"den Anfang dieſes", 1 }, // with a t read for the f
        { u"Zlle", u"Alle", 1 },
        { u"\u00C4rt,", u"Art,", 1 },
        { u"\u0386rt", u"Art", 1 },
        { u"Gine", u"Eine", 1 },
        { u"Gs", u"Es", 1 },
        { u"Eür", u"für", 1 }, // a small f read as the E
        { u"Eür kleine", u"für kleine", 1 },
        { u"Eüt", u"für", 1 }, // and its r read as a t
        { u"Änkang", u"Anfang", 1 }, // and its f read as a k
        { u"Grkorderliche", u"Erforderliche", 1 },
        { u"HintergrundRuftr\u00E4ge", u"HintergrundAuftr\u00E4ge", 1 }, // a compound's part
        { u"Zeit", u"Zeit", 0 }, // known as read
        { u"Gast", u"Gast", 0 },
        { u"XLLE", u"XLLE", 0 }, // capitals: no word's opening
        { u"Xft", u"Xft", 0 }, // two ways known: Aft, Att
        { u"Xyz", u"Xyz", 0 }, // no word either way
    };
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.read);
        EXPECT_EQ(settle_broken_capitals(r, known), c.changed) << utf8_of(c.read);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read);
    }
}

// A blackletter word whose capital the reader misread and whose long s's it read as l's, or its f
// as an E, is the one word the lexicon knows (spelling the long s round) with both put back; a
// word one of whose l's read as a long s makes a word as well stays, and so does a word whose
// capital spelling alone is known (its l's then kept) or is known two ways.
TEST(RereadingRules, ABlackletterWordsLongSReadAsLBesideItsCapitalIsSettledByTheLexicon)
{
    const std::vector<std::u16string> lexicon = { u"Anpassung", u"Adresse", u"Anf\u00FChrungszeichen", u"Auslassen",
        u"Alle", u"Alte", u"Aslen", u"Alsen" };
    const auto known = [&](std::u16string w) {
        std::replace(w.begin(), w.end(), u'\u017F', u's');
        return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end();
    };
    struct Case {
        const char16_t *read, *expected;
        int changed;
    };
    const Case cases[] = {
        { u"die Xnpallung.", u"die Anpa\u017F\u017Fung.", 1 },
        { u"Xdre\u017Fle", u"Adre\u017F\u017Fe", 1 },
        { u"XnE\u00FChrungszeichen", u"Anf\u00FChrungszeichen", 1 },
        { u"Xuslallen", u"Ausla\u017F\u017Fen", 1 }, // its first l a word's own
        { u"Xlle", u"Alle", 1 }, // the l's kept where the word is known with them
        { u"Xlle Xlte", u"Alle Alte", 2 },
        { u"Xllen", u"Xllen", 0 }, // two ways known: Aslen, Alsen
        { u"Xllo", u"Xllo", 0 }, // no word either way
    };
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.read);
        EXPECT_EQ(settle_broken_capitals(r, known), c.changed) << utf8_of(c.read);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read);
    }
}

// A blackletter's ff or fl read as a capital inside a word (an E, an A) is put back where the
// lexicon knows the word so spelled, its opening capital as read or as its broken lookalike, its ß
// so or as the newer ss; a word known as read, one two ways known and one known neither way stay.
TEST(RereadingRules, ALigatureReadAsACapitalInsideAWordIsSettledByTheLexicon)
{
    const std::vector<std::u16string> lexicon = { u"Effekt", u"Einfluss", u"Treffer", u"Stoffeffekt", u"Stoff",
        u"Webeditor", u"WebEditor", u"Gaffe", u"Eaffe" };
    const auto known = [&](const std::u16string& w) { return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end(); };
    struct Case {
        const char16_t *read, *expected;
        int changed;
    };
    const Case cases[] = {
        { u"gleichen GEekt wie", u"gleichen Effekt wie", 1 }, // the opening E read G too
        { u"GinAu\u00DF,", u"Einflu\u00DF,", 1 }, // known as the newer Einfluss, the ß kept
        { u"TreEer.", u"Treffer.", 1 },
        { u"StoEeEekt", u"Stoffeffekt", 1 }, // two ligatures
        { u"WebEditor", u"WebEditor", 0 }, // known as read
        { u"GaEe", u"GaEe", 0 }, // two ways known: Gaffe, Eaffe
        { u"ZuEall", u"ZuEall", 0 }, // no word either way
        { u"StoE", u"StoE", 0 }, // no small letter after the capital
    };
    for (const Case& c : cases) {
        // The reader's characters: one a letter or mark.
        std::u16string apart;
        for (const char16_t ch : std::u16string(c.read))
            apart += apart.empty() || ch == u' ' || apart.back() == u' ' ? std::u16string(1, ch) : std::u16string({ u'|', ch });
        RnnReading r = spelled_reading(apart);
        EXPECT_EQ(settle_ligatures_read_as_capitals(r, known), c.changed) << utf8_of(c.read);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read);
    }
}

// A blackletter's final ß read as an l, an l and an i, or an h is the ß where the lexicon knows the
// word so or under the newer spelling's ss; a word known as read, one too short, one whose end is
// no such reading and one known neither way stay.
TEST(RereadingRules, ABlackletterSharpSReadAsALetterIsSettledByTheLexicon)
{
    const std::vector<std::u16string> lexicon = { u"muss", u"Prozess", u"Einflu\u00DF", u"mal", u"Stahl" };
    const auto known = [&](const std::u16string& w) { return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end(); };
    struct Case {
        const char16_t *read, *expected;
        int changed;
    };
    const Case cases[] = {
        { u"er mul es", u"er mu\u00DF es", 1 },
        { u"muli.", u"mu\u00DF.", 1 },
        { u"Prozeh,", u"Proze\u00DF,", 1 },
        { u"Einflul", u"Einflu\u00DF", 1 }, // known with the ß
        { u"mal", u"mal", 0 }, // known as read
        { u"Stahl", u"Stahl", 0 },
        { u"al", u"al", 0 }, // too short to tell
        { u"muf", u"muf", 0 }, // no reading of the ß
        { u"Prozel-Id", u"Proze\u00DF-Id", 1 }, // a run before a mark
        { u"Wurzel", u"Wurzel", 0 }, // known neither way
    };
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.read);
        EXPECT_EQ(settle_sharp_s_lookalikes(r, known), c.changed) << utf8_of(c.read);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read);
    }
}

// A blackletter's ß inside a word read as an l and an i is the ß where the lexicon knows the word
// so or under the newer spelling's ss; a word known as read, one two ways known and one whose li
// ends it (settle_sharp_s_lookalikes' to judge) stay.
TEST(RereadingRules, ABlackletterSharpSInsideAWordReadAsLiIsSettledByTheLexicon)
{
    const std::vector<std::u16string> lexicon = { u"passte", u"gewu\u00DFt", u"Olive", u"Masslie", u"Malisse", u"Kass" };
    const auto known = [&](const std::u16string& w) { return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end(); };
    struct Case {
        const char16_t *read, *expected;
        int changed;
    };
    const Case cases[] = {
        { u"Zeile palite, an", u"Zeile pa\u00DFte, an", 1 }, // the newer passte; the comma kept once
        { u"gewulit", u"gewu\u00DFt", 1 },
        { u"Olive", u"Olive", 0 }, // known as read
        { u"Malilie", u"Malilie", 0 }, // two ways known
        { u"Kali", u"Kali", 0 }, // at the word's end
    };
    for (const Case& c : cases) {
        // The reader's characters: one a letter or mark.
        std::u16string apart;
        for (const char16_t ch : std::u16string(c.read))
            apart += apart.empty() || ch == u' ' || apart.back() == u' ' ? std::u16string(1, ch) : std::u16string({ u'|', ch });
        RnnReading r = spelled_reading(apart);
        EXPECT_EQ(settle_sharp_s_read_as_li_inside(r, known), c.changed) << utf8_of(c.read);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read);
    }
}

// A broken face's Ü read as two letters, a C or a U and an l, opening a word the lexicon lacks,
// is one Ü where the word is then one it knows (its f's, t's and k's read as their lookalikes too),
// and only one; a word known as read, a pair inside a word and one before a capital stay.
TEST(RereadingRules, ABrokenFacesCapitalReadAsTwoLettersIsSettledByTheLexicon)
{
    const std::vector<std::u16string> lexicon = { u"\u00DCbereinstimmung", u"\u00DCbrigens", u"Clown", u"\u00DCberlaufen",
        u"Ulme", u"\u00DClme" };
    const auto known = [&](const std::u16string& w) { return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end(); };
    struct Case {
        const char16_t *read, *expected;
        int changed;
    };
    const Case cases[] = {
        { u"der Clbereinstimmung,", u"der \u00DCbereinstimmung,", 1 },
        { u"Ulbrigens", u"\u00DCbrigens", 1 },
        { u"Clberlauten", u"\u00DCberlaufen", 1 }, // its f read as a t
        { u"Clown", u"Clown", 0 }, // known as read
        { u"Ulme", u"Ulme", 0 },
        { u"xClbrigens", u"xClbrigens", 0 }, // inside a word
        { u"ClBrigens", u"ClBrigens", 0 }, // before a capital
        { u"Clxyz", u"Clxyz", 0 }, // no word either way
    };
    for (const Case& c : cases) {
        // One character a letter, as the reader reads them.
        std::u16string apart;
        for (char16_t u : std::u16string(c.read))
            apart += apart.empty() || u == u' ' || apart.back() == u' ' ? std::u16string(1, u) : std::u16string({ u'|', u });
        RnnReading r = spelled_reading(apart);
        const size_t chars = r.words.back().chars.size();
        EXPECT_EQ(settle_broken_capital_pairs(r, known), c.changed) << utf8_of(c.read);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read);
        EXPECT_EQ(r.words.back().chars.size(), chars - size_t(c.changed)) << utf8_of(c.read); // the pair's two made one
    }
}

// A capital pi whose bar broke over its right stem, read as a T or a gamma and a one or an I, is
// the pi of its word's alphabet where the lexicon knows the word so and not as read.
TEST(RereadingRules, ABrokenCapitalPiIsSettledByTheLexicon)
{
    const std::vector<std::u16string> lexicon = { u"\u03A0\u0397\u0393\u0397\u03A3", u"\u041F\u0423\u0422\u042C",
        u"\u03A0\u03B5\u03C1\u03B9", u"\u03A4\u0399\u039C\u0397", u"\u03A0\u039C\u0397" };
    const auto known = [&](const std::u16string& w) { return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end(); };
    struct Case {
        const char16_t *read, *expected;
        int changed;
    };
    const Case cases[] = {
        { u"\u03C4\u03B7\u03C2 \u03A41\u0397\u0393\u0397\u03A3", u"\u03C4\u03B7\u03C2 \u03A0\u0397\u0393\u0397\u03A3", 1 }, // tau and a one
        { u"(\u0393I\u03B5\u03C1\u03B9)", u"(\u03A0\u03B5\u03C1\u03B9)", 1 }, // gamma and a Latin I
        { u"\u04221\u0423\u0422\u042C", u"\u041F\u0423\u0422\u042C", 1 }, // Cyrillic te: a Cyrillic pe
        { u"\u03A4\u0399\u039C\u0397", u"\u03A4\u0399\u039C\u0397", 0 }, // known as read
        { u"\u03A41\u03A5\u03A6", u"\u03A41\u03A5\u03A6", 0 }, // no word either way
        { u"T1", u"T1", 0 }, // no letters to tell an alphabet
    };
    for (const Case& c : cases) {
        std::u16string apart;
        for (char16_t u : std::u16string(c.read))
            apart += apart.empty() || u == u' ' || apart.back() == u' ' ? std::u16string(1, u) : std::u16string({ u'|', u });
        RnnReading r = spelled_reading(apart);
        const size_t chars = r.words.back().chars.size();
        EXPECT_EQ(settle_broken_pi(r, known), c.changed) << utf8_of(c.read);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read);
        EXPECT_EQ(r.words.back().chars.size(), chars - size_t(c.changed)) << utf8_of(c.read); // the pair's two made one
    }
}

// A theta whose bar small print lost, read as an omicron, is put back where the word is then one
// the lexicon knows, through one omicron only; a word known as read stays.
TEST(RereadingRules, AThetaReadAsAnOmicronIsSettledByTheLexicon)
{
    const std::vector<std::u16string> lexicon = { u"\u0398\u03B1", u"\u03BF\u03B8\u03CC\u03BD\u03B7", u"\u039F\u03B9",
        u"\u0398\u03B9", u"\u03B8\u03BF\u03BF", u"\u03BF\u03B8\u03BF" };
    const auto known = [&](const std::u16string& w) { return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end(); };
    struct Case {
        const char16_t *read, *expected;
        int changed;
    };
    const Case cases[] = {
        { u"\u039F\u03B1 \u03C0\u03C1\u03AD\u03C0\u03B5\u03B9", u"\u0398\u03B1 \u03C0\u03C1\u03AD\u03C0\u03B5\u03B9", 1 }, // a capital
        { u"(\u03BF\u03BF\u03CC\u03BD\u03B7)", u"(\u03BF\u03B8\u03CC\u03BD\u03B7)", 1 }, // a small one, the other omicron kept
        { u"\u039F\u03B9", u"\u039F\u03B9", 0 }, // known as read
        { u"\u03BF\u03BF\u03BF", u"\u03BF\u03BF\u03BF", 0 }, // two omicrons make known words: none told
        { u"\u039F\u03C7", u"\u039F\u03C7", 0 }, // no word either way
    };
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.read);
        EXPECT_EQ(settle_theta_read_as_omicron(r, known), c.changed) << utf8_of(c.read);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read);
    }
}

TEST(RereadingRules, AHeavyLookalikeLetterIsMendedByTheLexicon)
{
    const std::vector<std::u16string> lexicon = {u"Teilgr\u00F6\u00DFe", u"exit", u"\u00DCberpr\u00FCfen", u"Selten",
        u"Seiten", u"installiert", u"Debug", u"Teil", u"Tell", u"is", u"dpkg", u"\u00D6l", u"\u00DCl", u"lila", u"bail", u"bali"};
    const auto known = [&](const std::u16string& w) {
        return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end();
    };
    struct Case {
        const char16_t *read, *expected;
        int changed;
    };
    const Case cases[] = {
        {u"die Tellgr\u00F6\u00DFe:", u"die Teilgr\u00F6\u00DFe:", 1},
        {u"\u00BBexlt\u00AB", u"\u00BBexit\u00AB", 1},
        {u"exIt", u"exit", 1},                                          // an I within the word
        {u"Oberpr\u00FCfen", u"\u00DCberpr\u00FCfen", 1},
        {u"Selten", u"Selten", 0},                                      // a known word stays, though Seiten is one too
        {u"Tell", u"Tell", 0},                                          // so does one whose twin is known too
        {u"Installiert", u"Installiert", 0},                            // a capital opening a word is its own
        {u"dpkg INSTALLIERT", u"dpkg INSTALLIERT", 0},                  // nor a word in capitals
        {u"Debug-Optlo-", u"Debug-Optlo-", 0},                          // no twin known
        {u"Tellgr\u00F6\u00DFe Debug exlt", u"Teilgr\u00F6\u00DFe Debug exit", 2},
        {u"exlt-Tellgr\u00F6\u00DFe", u"exit-Teilgr\u00F6\u00DFe", 1},       // each run of letters alone
        {u"ls", u"ls", 0},                                              // too short to tell ("is")
        {u"Ol", u"Ol", 0},
        {u"lIla", u"lila", 1},
        {u"ball", u"ball", 0},                                          // two twins: the ink cannot tell
        {u"Olung", u"Olung", 0},
    };
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.read);
        EXPECT_EQ(settle_heavy_lookalikes(r, known), c.changed) << utf8_of(c.read);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read);
        std::u16string fromChars;
        for (const RnnWord& w : r.words) {
            if (!fromChars.empty())
                fromChars += u' ';
            for (const RnnChar& ch : w.chars)
                fromChars += ch.text;
        }
        EXPECT_EQ(utf8_of(fromChars), utf8_of(c.expected)) << utf8_of(c.read);
    }
}

// A compound the lexicon lacks is mended where its look-alike letter makes it one of two words it
// holds, though the compound as read is one of two words too: judged as read by the lexicon's
// words alone, the misread compound ("Tell|größe") is no word.
TEST(RereadingRules, AHeavyLookalikeOfACompoundIsMendedByItsParts)
{
    const std::vector<std::u16string> words = {u"Teil", u"Tell", u"gr\u00F6\u00DFe", u"Stil", u"Stilgr\u00F6\u00DFe"};
    const auto plain = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    // Two words of the lexicon, four letters each at least, the later one written small too.
    const auto compound = [&](const std::u16string& w) {
        if (plain(w))
            return true;
        for (size_t at = 4; at + 4 <= w.size(); ++at)
            if (plain(w.substr(0, at)) && plain(w.substr(at)))
                return true;
        return false;
    };
    struct Case {
        const char16_t *read, *expected;
        bool asReadAlone; // the run as read judged by the lexicon's words alone
    };
    const Case cases[] = {
        {u"Tellgr\u00F6\u00DFe", u"Teilgr\u00F6\u00DFe", true},
        {u"Tellgr\u00F6\u00DFe", u"Tellgr\u00F6\u00DFe", false}, // a compound as read too
        {u"Stllgr\u00F6\u00DFe", u"Stilgr\u00F6\u00DFe", true},   // a word the lexicon holds whole
        {u"Stilgr\u00F6\u00DFe", u"Stilgr\u00F6\u00DFe", true},   // known as read
    };
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.read);
        settle_heavy_lookalikes(r, compound, c.asReadAlone ? std::function<bool(const std::u16string&)>(plain) : nullptr);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read) << " " << c.asReadAlone;
    }
}

// A word broken at a line's end is judged whole: each part alone is no word the lexicon holds,
// joined they are, and one look-alike letter of either part, and only one, makes it known.
TEST(RereadingRules, ABrokenWordsLookalikeLetterIsMendedByTheWholeWord)
{
    const std::vector<std::u16string> lexicon = {u"Optionen", u"folgenden", u"wirkungslos", u"Teile", u"Stiel", u"Stile", u"bail", u"bali"};
    const auto known = [&](const std::u16string& w) {
        return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end();
    };
    struct Case {
        const char16_t *head, *tail, *headMeant, *tailMeant;
    };
    const Case cases[] = {
        {u"Debug-Optlo-", u"nen", u"Debug-Optio-", u"nen"},     // the compound's last part is the head
        {u"foi-", u"genden", u"fol-", u"genden"},                // a light face's l read i
        {u"wir-", u"kungsios,", u"wir-", u"kungslos,"},          // in the tail, its mark after it kept
        {u"Tei-", u"le", u"Tei-", u"le"},                        // known as read
        {u"Stie-", u"l", u"Stie-", u"l"},                        // known as read
        {u"Stil-", u"e", u"Stil-", u"e"},                        // known as read
        {u"Stll-", u"e", u"Stil-", u"e"},                        // of two l's, the one that makes a word
        {u"bal-", u"l", u"bal-", u"l"},                          // two twins: bail and bali
        {u"Optlo", u"nen", u"Optlo", u"nen"},                    // no hyphen: not broken
        {u"Optlo-", u"Nen", u"Optlo-", u"Nen"},                  // a capital opens no word's tail
        {u"Optlo-", u"(nen", u"Optlo-", u"(nen"},                // nor a mark
        {u"Opt-", u"lonen", u"Opt-", u"ionen"},
        {u"Sleb-", u"x", u"Sleb-", u"x"},                        // no twin known
    };
    for (const Case& c : cases) {
        std::u16string head = c.head, tail = c.tail;
        const bool changed = settle_broken_word_lookalikes(head, tail, known);
        EXPECT_EQ(utf8_of(head), utf8_of(c.headMeant)) << utf8_of(c.head) << " " << utf8_of(c.tail);
        EXPECT_EQ(utf8_of(tail), utf8_of(c.tailMeant)) << utf8_of(c.head) << " " << utf8_of(c.tail);
        EXPECT_EQ(changed, head != c.head || tail != c.tail) << utf8_of(c.head);
    }
}

// A blackletter f whose bar runs into the letter before it reads as an i, its flag as the dot or
// an accent: the f goes back where the word is then one the lexicon knows, and only one such
// spelling is.
TEST(RereadingRules, AnFReadAsAnIIsMendedByTheLexicon)
{
    const std::vector<std::u16string> lexicon = {u"Pfad", u"Pfades", u"Lift", u"lift", u"fit", u"Ziel", u"ift"};
    const auto known = [&](const std::u16string& w) {
        return std::find(lexicon.begin(), lexicon.end(), w) != lexicon.end();
    };
    struct Case {
        const char16_t *read, *expected;
        int changed;
    };
    const Case cases[] = {
        {u"zum Piad.", u"zum Pfad.", 1},
        {u"P\u03AFades", u"Pfades", 1},                                  // the flag read as a tonos
        {u"P\u00EDad", u"Pfad", 1},                                      // or as an acute
        {u"Liit-Piad", u"Lift-Pfad", 1},                                 // each run of letters alone
        {u"Ziel", u"Ziel", 0},                                           // a known word stays
        {u"Lift", u"Lift", 0},
        {u"Piid", u"Piid", 0},                                           // no spelling known
        {u"iit", u"iit", 0},                                             // two spellings known ("fit", "ift")
        {u"if", u"if", 0},                                               // too short to tell
    };
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.read);
        EXPECT_EQ(settle_f_read_as_i(r, known), c.changed) << utf8_of(c.read);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.read);
    }
}

TEST(RereadingRules, ALowQuoteReadTwiceAtAWordsStartIsOne)
{
    const ClassicCase cases[] = {
        {u"erzeugen. \u201E\u201EGenerer un", u"erzeugen. \u201EG\u00E9n\u00E9rer un", u"erzeugen. \u201EGenerer un"},
        {u"\u201E\u201EPas de", u"\u201EPas de", u"\u201EPas de"},
        {u"a \u201E\u201EPas", u"a \u201E\u201EPas", u"a \u201E\u201EPas"},   // as the classic text has it
        {u"\u201E\u201E", u"\u201E", u"\u201E\u201E"},                          // no word after them
        {u"x\u201E\u201Ey", u"x\u201Ey", u"x\u201E\u201Ey"},                    // not at a word's start
    };
    expect_readings(cases, [](RnnReading& r, const char16_t* classic) { drop_doubled_low_quotes(r, classic); });
}

TEST(RereadingRules, TwoUnlikeEndMarksTakeTheClassicWordsOne)
{
    const ClassicCase cases[] = {
        {u"0 if successful., 1 if", u"0 if successful, 1 if", u"0 if successful, 1 if"},
        {u"see above,. Then", u"see above. Then", u"see above. Then"},
        {u"see 2.,", u"see 2,", u"see 2,"},
        {u"etc., and", u"etc., and", u"etc., and"},              // as the classic text has it
        {u"etc., and", u"etc and", u"etc., and"},                // no end mark in the classic word
        {u"successful.,", u"successfol,", u"successful.,"},        // another word
        {u"done.. Then", u"done. Then", u"done.. Then"},         // like marks: not this rule's
    };
    expect_readings(cases, [](RnnReading& r, const char16_t* classic) { keep_classic_end_mark(r, classic); });
}

TEST(RereadingRules, GuillemetsTheClassicTextReadsAsAnglePairsAreKeptWhereTheReaderReadOneAngle)
{
    const ClassicCase cases[] = {
        { u"la commande < bashbug > pour", u"la commande << bashbug >> pour", u"la commande \u00AB bashbug \u00BB pour" },
        { u"dit <oui>, puis", u"dit <<oui>>, puis", u"dit \u00ABoui\u00BB, puis" },
        { u"cout < x", u"cout << x", u"cout < x" }, // an operator's angles: no closing pair
        { u"a < b > c", u"a < b > c", u"a < b > c" }, // the classic text's single angles
        { u"dit <oui>, puis", u"dit <<non>>, puis", u"dit <oui>, puis" }, // another word inside
        { u"la < bashbug >", u"la commande << bashbug >>", u"la < bashbug >" }, // the words not paired
    };
    expect_readings(cases, [](RnnReading& r, const char16_t* classic) { keep_classic_guillemets(r, classic); });
}

TEST(RereadingRules, AClassicRomanNumberTheReaderReadsWithAOneKeepsItsI)
{
    const ClassicCase cases[] = {
        { u"\u03b5\u03c0\u03b5\u03be V1 \u03c3\u03c4", u"\u03b5\u03c0\u03b5\u03be VI \u03c3\u03c4",
            u"\u03b5\u03c0\u03b5\u03be VI \u03c3\u03c4" },
        { u"Kapitel X1l.", u"Kapitel XII.", u"Kapitel XII." }, // its closing mark stays
        { u"(XlV)", u"(XIV)", u"(XIV)" },
        { u"Type V1 now", u"Type VII now", u"Type V1 now" }, // another number
        { u"11 items", u"II items", u"11 items" }, // strokes alone: a number of figures
        { u"V1.2", u"VI.2", u"V1.2" },      // the classic word is no Roman number
        { u"A1 B", u"AI B", u"A1 B" },      // no Roman letter
    };
    expect_readings(cases, [](RnnReading& r, const char16_t* classic) { keep_classic_roman_numbers(r, classic); });
}

TEST(RereadingRules, AMarkTheClassicTextHoldsBetweenDigitsIsKeptWhereTheReaderLeftItOut)
{
    // Readings spelled as spelled_reading takes them (characters between bars).
    const ClassicCase cases[] = {
        { u"4|7", u"4,7", u"4|,|7" }, { u"till 2|5|9 4|7", u"till 259 4,7", u"till 2|5|9 4|,|7" },
        { u"v|e|r|s|i|o|n 2|x", u"version 2.x", u"v|e|r|s|i|o|n 2|x" }, // a letter after the mark
        { u"1|2|3|4", u"1,2.3,4", u"1|,|2|.|3|,|4" },
        { u"4 7", u"4,7", u"4 7" }, // the reader's two words: no number to mend
        { u"4|,|7", u"4,7", u"4|,|7" }, // the reader has it
        { u"4|;|7", u"4,7", u"4|;|7" }, // another mark there
        { u"1|2|3", u"1.2.", u"1|.|2|3" }, // the classic text's last mark has no digit after it
        { u"4|7", u"4:7", u"4|7" }, // a colon is no decimal mark
    };
    expect_spellings(
        cases, [](RnnReading& r, const char16_t* classic) { keep_classic_marks_between_digits(r, classic); });
}

TEST(RereadingRules, AManualsSectionNumberTheReaderReadAsALetterIsTheClassicFigure)
{
    const ClassicCase cases[] = {
        { u"NOTE: printf(l) is", u"NOTE: printf(1) is", u"NOTE: printf(1) is" },
        { u"see ls(l), cp(I).", u"see ls(1), cp(1).", u"see ls(1), cp(1)." },
        { u"see ls(l)", u"see ls(7)", u"see ls(l)" },        // no look-alike of that figure
        { u"item (l) here", u"item (1) here", u"item (l) here" }, // a list's label: no name before it
        { u"f(x) here", u"f(1) here", u"f(x) here" },         // no figure's look-alike read
        { u"printf(l) is", u"printf(1) iz", u"printf(1) is" }, // each word on its own
    };
    expect_readings(cases, [](RnnReading& r, const char16_t* classic) { keep_classic_section_numbers(r, classic); });
}

TEST(RereadingRules, ANoteNumberTheClassicEngineReadIsKeptWhereTheReaderReadAQuote)
{
    const ClassicCase cases[] = {
        { u"du fichier.' Les", u"du fichier.l Les", u"du fichier.1 Les" },
        { u"the process.\u2019 Reformat", u"the process.l Reformat", u"the process.1 Reformat" },
        { u"di revoca.' Per", u"di revoca.1 Per", u"di revoca.1 Per" },
        { u"it ends.' Then", u"it ends.t Then", u"it ends.1 Then" },
        { u"he said.\u2019 Then", u"he said.' Then", u"he said.\u2019 Then" }, // the classic quote is a quote
        { u"he said.' Then", u"he said.\u2019 Then", u"he said.' Then" },
        { u"the fichier.' Les", u"the fiche.l Les", u"the fichier.' Les" }, // the word read otherwise
        { u"the mail' Les", u"the mail Les", u"the mail' Les" }, // no period before it
        { u"the fichier' Les", u"the fichierl Les", u"the fichier' Les" },
    };
    expect_readings(cases, [](RnnReading& r, const char16_t* classic) { keep_classic_note_numbers(r, classic); });
}

TEST(RereadingRules, ALineOpeningWithTheClassicFigureOneKeepsItWhereTheReaderReadAStroke)
{
    const ClassicCase cases[] = {
        { u"l. Exit status is 0", u"1. Exit s. tatus is ()", u"1. Exit status is 0" },
        { u"[ WARNING: the key", u"1 WI\\RN{N{;; tl1t' k", u"1 WARNING: the key" },
        { u"l) Sortiert Dateien", u"1) Sortiert Dateien", u"1) Sortiert Dateien" },
        { u"I. Usar uma", u"1. Usar uma", u"I. Usar uma" },        // the I, a word of its own
        { u"l, Exit status", u"1, Exit status", u"l, Exit status" }, // no list's mark after it
        { u"l. Exit status", u"l. Exit status", u"l. Exit status" }, // the classic stroke alike
        { u"l.", u"1.", u"l." },                                     // no words after it
        { u"see l. Exit", u"see 1. Exit", u"see l. Exit" },          // not the line's first
        { u"l2. Exit", u"12. Exit", u"l2. Exit" },                   // a number of two figures
    };
    expect_readings(cases, [](RnnReading& r, const char16_t* classic) { keep_classic_list_number(r, classic); });
}

TEST(RereadingRules, ARaisedFigureTheClassicEngineReadAfterAWordIsKeptWhereTheReaderReadAMark)
{
    const ClassicCase cases[] = {
        { u"etwas besch\u00E4digt'. Es", u"etwas besch\u00E4digt1. Es", u"etwas besch\u00E4digt1. Es" },
        { u"werden sollen?. Es", u"werden sollen2. Es", u"werden sollen2. Es" },
        { u"zijn ingelogd-. Het", u"zijn ingelogd2. Het", u"zijn ingelogd2. Het" },
        { u"nicht aktiviert>. Es", u"nicht aktiviert5. Es", u"nicht aktiviert5. Es" },
        { u"verlassen haben\u00B0. Vom", u"verlassen haben6. Vom", u"verlassen haben6. Vom" },
        { u"Kopfzeile gesandt?\u2019. m", u"Kopfzeile gesandt5. m2", u"Kopfzeile gesandt5. m" },
        { u"nicht erlaubt. Dies", u"nicht erlaubt3. Dies", u"nicht erlaubt3. Dies" }, // passed over
        { u"korrigiert werden\" Lokaler", u"korrigiert werden9 Lokaler", u"korrigiert werden9 Lokaler" },
        { u"der m\u00B0 Probleme", u"der m2 Probleme", u"der m\u00B0 Probleme" }, // a unit's exponent
        { u"ist das km' hier", u"ist das km2 hier", u"ist das km' hier" },
        { u"nicht erlaubt Dies", u"nicht erlaubt3 Dies", u"nicht erlaubt Dies" }, // nothing tells the place
        { u"he said.' Then", u"he said.1 Then", u"he said.' Then" }, // after the period: another rule's
        { u"the dogs' bones", u"the dogs' bones", u"the dogs' bones" },
        { u"the words'. Then", u"the wards1. Then", u"the words'. Then" }, // the word read otherwise
        { u"item 10\u00B0 here", u"item 103 here", u"item 10\u00B0 here" }, // a number's exponent
        { u"werden&. Das", u"werden0. Das", u"werden&. Das" }, // no note is numbered 0
        { u"nicht aktiviert>, Es", u"nicht aktiviert5. Es", u"nicht aktiviert5. Es" }, // the period under it
        { u"Datei bereit2? Es", u"Datei bereit2. Es", u"Datei bereit2. Es" },
        { u"Datei bereit2; Es", u"Datei bereit2. Es", u"Datei bereit2; Es" }, // no period's look
        { u"Datei bereit2. Es", u"Datei bereit2, Es", u"Datei bereit2. Es" }, // the classic's own comma
        { u"Datei bereit3? Es", u"Datei bereit2. Es", u"Datei bereit3? Es" }, // another figure
    };
    expect_readings(cases, [](RnnReading& r, const char16_t* classic) { keep_classic_raised_figures(r, classic); });
}

TEST(RereadingRules, APeriodUnderANoteFigureReadAloneIsTheClassicPeriod)
{
    const ClassicCase cases[] = {
        { u"nicht minimiert werden8,", u"nicht minimiert werden&.", u"nicht minimiert werden8." },
        { u"Datei bereit2? Es", u"Datei bereit\u00B0. Es", u"Datei bereit2. Es" },
        { u"nicht werden8, Das", u"nicht werden&, Das", u"nicht werden8, Das" }, // the classic's comma
        { u"im Jahr 1998,", u"im Jahr 1998.", u"im Jahr 1998," },              // a number, no note
        { u"nicht werden8,", u"nicht worden&.", u"nicht werden8," },             // other letters
        { u"nicht werden,", u"nicht werden.", u"nicht werden," },                // no figure
        { u"du fichier1 Les", u"du fichier.l Les", u"du fichier.1 Les" },        // the note after the period
        { u"du fichier1 Les", u"du fichier.1 Les", u"du fichier.1 Les" },
        { u"du fichier1 Les", u"du fichier,l Les", u"du fichier1 Les" },         // no classic period
        { u"du fichler1 Les", u"du fichier.l Les", u"du fichler1 Les" },         // other letters
        { u"les FICHIER1 et", u"les FICHIER.1 et", u"les FICHIER1 et" },         // a numbered word
    };
    expect_readings(cases, [](RnnReading& r, const char16_t* classic) { keep_classic_periods_under_read_figures(r, classic); });
}

// A figure read alone into a classic word's blobs: a blob's mark takes it, a figure with no blob
// of its own is left out, and so the blobs keep one character each.
TEST(RereadingRules, FiguresGivenToClassicWordsGoIntoTheirBlobsOneForOne)
{
    struct Case {
        const char* what;
        size_t at;         // the character given the figure
        bool inserted;     // the figure put in before it rather than for it
        std::u16string expected;
        size_t chars;      // the word's characters after
    };
    const std::vector<Case> cases = {
        { "a mark's blob takes the figure", 3, false, u"ist wer8.", 5 },
        { "a figure put in has no blob", 3, true, u"ist wer&.", 5 },
    };
    for (const Case& c : cases) {
        RnnReading classic = spelled_reading(u"i|s|t w|e|r|&|.");
        const int changed = take_figures_in_blobs(classic, [&](RnnReading& r) {
            std::vector<RnnChar>& chars = r.words[1].chars;
            if (c.inserted) {
                RnnChar figure = chars[c.at];
                figure.text = u"8";
                chars.insert(chars.begin() + ptrdiff_t(c.at), figure);
            } else
                chars[c.at].text = u"8";
            return 1;
        });
        EXPECT_EQ(spelled_text(classic), c.expected) << c.what;
        EXPECT_EQ(changed, c.inserted ? 0 : 1) << c.what;
        EXPECT_EQ(classic.words[1].chars.size(), c.chars) << c.what;
    }
}

// The reader's confidence judged without the marks it read for figures given back after the
// reading is taken: a figure's place asks nothing of it, every other character does.
TEST(RereadingRules, AFigureGivenBackAsksNoConfidenceOfTheReader)
{
    struct Case {
        const char* what;
        std::u16string read, figured; // one word; '~' marks the unsure character after it
        double unsure;
        double least, mean;
    };
    // Every character 0.9 (spelled_reading's) but the unsure one.
    const std::vector<Case> cases = {
        { "a degree sign given back as a note's figure", u"wer~\u00B0.", u"wer8.", 0.3, 0.9, 0.9 },
        { "an unsure letter besides", u"w~er\u00B0.", u"wer8.", 0.3, 0.3, 0.9 * 3 / 4 + 0.3 / 4 },
        { "nothing given back", u"wer~\u00B0.", u"wer\u00B0.", 0.3, 0.3, (0.9 * 4 + 0.3) / 5 },
        { "a figure passed over, put in", u"we~r.", u"wer8.", 0.3, 0.3, (0.9 * 3 + 0.3) / 4 },
    };
    for (const Case& c : cases) {
        std::u16string spelled;
        size_t chars = 0, unsureAt = std::u16string::npos;
        for (char16_t ch : c.read) {
            if (ch == u'~') {
                unsureAt = chars;
                continue;
            }
            if (chars++ > 0)
                spelled += u'|';
            spelled += ch;
        }
        RnnReading read = spelled_reading(spelled);
        read.words[0].chars.at(unsureAt).proba = c.unsure;
        double sum = 0, least = 1;
        for (const RnnChar& ch : read.words[0].chars)
            sum += ch.proba, least = std::min(least, ch.proba);
        read.min_proba = least, read.mean_proba = sum / double(read.words[0].chars.size());
        std::u16string figuredSpelled;
        for (char16_t ch : c.figured)
            figuredSpelled += (figuredSpelled.empty() ? u"" : u"|") + std::u16string(1, ch);
        const RnnReading figured = spelled_reading(figuredSpelled);
        const ReaderConfidence sure = confidence_beside_given_figures(read, figured);
        EXPECT_NEAR(sure.least, c.least, 1e-9) << c.what;
        EXPECT_NEAR(sure.mean, c.mean, 1e-9) << c.what;
    }
}

// A figure and a letter no print draws alike, in one place of an ordinal or of a code of
// capitals before figures: the classic word; look-alikes and other words stay the reader's.
TEST(RereadingRules, AFigureAndALetterDrawnUnlikeAreTheClassicReadings)
{
    const ClassicCase cases[] = {
        { u"tempo. P11091 6215", u"tempo. PT1091 6215", u"tempo. PT1091 6215" },
        { u"indicando (P19662 9726", u"indicando (PT9662 9726", u"indicando (PT9662 9726" },
        { u"Erreur : les de", u"Erreur : les 4e", u"Erreur : les 4e" },
        { u"the and row", u"the 2nd row", u"the 2nd row" },
        { u"les le", u"les 1e", u"les le" },               // a one and an l: look-alikes
        { u"code PI1091", u"code PT1091", u"code PI1091" }, // letters both
        { u"code 8T1091", u"code BT1091", u"code 8T1091" }, // the code's first capital
        { u"code P51091", u"code PS1091", u"code P51091" }, // an S and a five
        { u"Version 17", u"Version B7", u"Version 17" },    // one capital: no code
        { u"d8s Wort", u"das Wort", u"d8s Wort" },          // a figure amid letters: no ordinal
        { u"sehr 9ie", u"sehr 4ie", u"sehr 9ie" },           // no ordinal's suffix
        { u"les dx", u"les 4e", u"les dx" },                 // the suffix read otherwise
    };
    expect_readings(cases, [&](RnnReading& r, const char16_t* classic) { keep_classic_unlike_figures(r, classic); });
}

// A known name of capitals the reader closes with an exclamation mark where the classic shapes
// read one stroke: the name numbered by a one.
TEST(RereadingRules, ANameOfCapitalsTheReaderClosesWithAnExclamationMarkIsNumberedByTheClassicStroke)
{
    const auto known = [](const std::u16string& w) { return w == u"FICHIER" || w == u"FICHERO" || w == u"STOP"; };
    const ClassicCase cases[] = {
        { u"le FICHIER! existant", u"le FICHIERI existant", u"le FICHIER1 existant" },
        { u"un FICHERO!", u"un FICHERO1", u"un FICHERO1" },
        { u"al FICHERO!, la", u"al FICHERO], la", u"al FICHERO1, la" },
        { u"STOP! now", u"STOP! now", u"STOP! now" },          // the classic mark too
        { u"STOP! now", u"STOP. now", u"STOP! now" },          // no stroke there
        { u"le MOTX! de", u"le MOTXI de", u"le MOTX! de" },    // no known name
        { u"le Fichier! de", u"le FichierI de", u"le Fichier! de" }, // no name of capitals
        { u"a X! b", u"a XI b", u"a X! b" },                    // one capital
    };
    expect_readings(cases, [&](RnnReading& r, const char16_t* classic) { keep_classic_numbering_one(r, classic, known); });
}

// A web address's scheme and its path's ending one letter from a common one are that one; a
// host's ending, a word with no scheme and a spelling as near two endings stay as read.
TEST(RereadingRules, AWebAddressTakesTheCommonSchemeAndEnding)
{
    struct Case {
        const char16_t* read;
        const char16_t* expected;
    };
    const Case cases[] = {
        { u"hftps://www.example.net/report.pdf", u"https://www.example.net/report.pdf" },
        { u"https://www.example.eu/v2/ch3.htrml", u"https://www.example.eu/v2/ch3.html" },
        { u"(htps://example.org/a.pdff).", u"(https://example.org/a.pdf)." },
        { u"http://example.org/index.htm", u"http://example.org/index.htm" }, // a common one itself
        { u"https://www.example.ph", u"https://www.example.ph" },             // the host's ending
        { u"https://example.org/a.phf", u"https://example.org/a.phf" },       // near php and pdf
        { u"see ch3.htrml", u"see ch3.htrml" },                               // no address
        { u"xhftps://example.org", u"xhftps://example.org" },                 // no scheme of these
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> words;
        for (size_t a = 0, b; a <= std::u16string_view(c.read).size(); a = b + 1) {
            const std::u16string_view read(c.read);
            b = std::min(read.find(u' ', a), read.size());
            words.emplace_back(read.substr(a, b - a));
        }
        RnnReading r = words_reading(words);
        const bool changes = std::u16string(c.read) != c.expected;
        EXPECT_EQ(settle_web_address_words(r) > 0, changes) << utf8_of(c.read);
        EXPECT_EQ(spelled_text(r), c.expected) << utf8_of(c.read);
    }
}

// Once the page's words are final, a ring set raised after a number's digits is the masculine
// indicator where the languages write it; with a unit of temperature after it, on the base line,
// or where the languages write no indicator it stays the degree sign.
TEST(RereadingRules, ARaisedRingAfterANumberBecomesTheOrdinalIndicatorOnceThePageIsRead)
{
    struct Case {
        std::vector<std::u16string> words;
        int ringBottom; // the ring's foot; the digits stand on row 120
        std::vector<int> languages;
        const char16_t* expected;
    };
    const std::vector<int> portuguese{common::PORTUGUESE}, italian{common::ITALIAN}, english{common::ENGLISH};
    const Case cases[] = {
        {{u"o", u"1\u00B0,", u"de"}, 110, portuguese, u"o 1\u00BA, de"},
        {{u"essere", u"18\u00B0", u"validati"}, 110, italian, u"essere 18\u00BA validati"},
        {{u"o", u"18\u00B0"}, 110, portuguese, u"o 18\u00BA"},
        {{u"a", u"18\u00B0", u"C"}, 110, portuguese, u"a 18\u00B0 C"},    // a temperature
        {{u"o", u"1\u00B0,", u"de"}, 120, portuguese, u"o 1\u00B0, de"}, // on the base line
        {{u"o", u"1\u00B0,", u"de"}, 110, english, u"o 1\u00B0, de"},    // no indicators written
        {{u"o", u"x\u00B0,", u"de"}, 110, portuguese, u"o x\u00B0, de"}, // after a letter
    };
    for (const Case& c : cases) {
        Page p;
        const int l = p.add_line();
        int x = 10;
        for (const std::u16string& w : c.words) {
            const int id = p.add_word(l, x, 100, w, 0);
            x += 12 * int(w.size()) + 20;
            for (int b = p.words[id].leftmost_blob; b != -1; b = p.blobs[b].right_in_word)
                if (p.blobs[b].alternatives[0] == 0x00B0)
                    p.blobs[b].rect.y1 = int16_t(c.ringBottom), p.blobs[b].rect.y0 = int16_t(c.ringBottom - 8);
        }
        ASSERT_GE(vek_dec_ordinal_rings(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr, c.languages), 0);
        EXPECT_EQ(utf8_of(p.line_text(l)), utf8_of(c.expected));
    }
}

TEST(RereadingRules, ShortReadingsAndOrdinaryWords)
{
    EXPECT_FALSE(is_vek_string_to_be_replaced_by_rnn_string(u"a b", u"ab"));
    EXPECT_TRUE(is_vek_string_to_be_replaced_by_rnn_string(u"ab", u"ab"));
    EXPECT_TRUE(is_vek_string_to_be_replaced_by_rnn_string(u"abcd", u"abcd"));
    EXPECT_TRUE(is_vek_string_to_be_replaced_by_rnn_string(u"a b", u"ac"));
    const std::pair<const char16_t*, bool> words[] = {{u"", false},  {u"/", true},      {u"a/", true},
                                                      {u"cat", true}, {u"c/t", false},   {u"it's", true},
                                                      {u"e.g.", true}, {u"x_y", false}, {u"caf\u00e9s", true}};
    for (auto [w, ok] : words)
        EXPECT_EQ(is_consistent_word(w), ok) << std::string(w, w + std::char_traits<char16_t>::length(w));
}

TEST(RereadingRules, WorkDepth)
{
    for (int depth : {-1, 101, 999, 1001}) {
        Page p;
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        try {
            reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words,
                        &p.blobs, depth, nullptr, 1);
            ADD_FAILURE() << depth;
        } catch (const common::KitError& e) {
            EXPECT_STREQ(e.what(), "workDepth is not in the range [0, 100] or equal to 1000");
        }
    }
    for (int depth : {0, 100, 1000}) {
        Page p;
        doubtful_lines(p, 2);
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        EXPECT_NO_THROW(reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines,
                                    &p.words, &p.blobs, depth, nullptr, 1));
    }
}

// ---- Condensed pages -----------------------------------------------------------------------------

// A page of narrow letters (a condensed face's) is read widened where the reader is surer of its
// widened readings of the first lines; it is read as it is where it is no surer of them or has
// too few doubtful lines to judge by, and a page of common letters is never read both ways. The
// sample stops as soon as its answer can no longer be "widened" (two lines no surer widened).
TEST(RereadingWidening, NarrowLettersAreReadWidenedWhereTheReaderIsSurerSo)
{
    class WideningReader : public LineReader
    {
    public:
        double widenedProba = 0.99;
        std::vector<double> widenings;
        std::vector<int> heights;
        int read(const LineImage& image, RnnReading& out) override
        {
            widenings.push_back(image.widening);
            heights.push_back(image.height);
            out = reading_of(image, image.widening > 1.0 ? widenedProba : 0.95);
            return 0;
        }
        std::unique_ptr<LineReader> clone() override { return nullptr; }
    };
    struct Case {
        const char* name;
        int pitch;            // of the classic letters, 20 pixels tall
        double widenedProba;  // the reader's, of a widened line (0.95 as it is)
        int lines;
        bool widened;
        int sampleLines;  // read as they are, first
        int widenedLines; // read widened too, after them
    };
    const Case cases[] = {
        {"narrow, surer widened", 8, 0.99, 8, true, 6, 6},
        {"narrow, no surer widened", 8, 0.93, 8, false, 6, 2},
        {"narrow, too few lines", 8, 0.99, 5, false, 0, 0},
        {"common letters", 12, 0.99, 8, false, 0, 0},
    };
    for (const Case& c : cases) {
        const int kLines = c.lines;
        Page p;
        for (int i = 0; i < kLines; ++i) {
            const int l = p.add_line();
            const int y = 10 + 36 * i;
            p.add_word(l, 10, y, u"qzxvvkq", 200, c.pitch);
            p.add_word(l, 100, y, u"jjqzx", 200, c.pitch);
        }
        WideningReader reader;
        reader.widenedProba = c.widenedProba;
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 100, nullptr, 1);
        EXPECT_EQ(n.linesRead, kLines) << c.name;
        // A sampled line's picture is not read a third time: its sample reading at the widening
        // chosen is its reading. The other lines' pictures are read once each (a refused reading's
        // line is read again with paper above and below it, a taller picture).
        const size_t sampleReads = size_t(c.sampleLines + c.widenedLines), lineReads = size_t(kLines - c.sampleLines);
        ASSERT_GE(reader.widenings.size(), sampleReads + lineReads) << c.name;
        for (size_t i = 0; i < sampleReads; ++i)
            EXPECT_EQ(reader.widenings[i], i < size_t(c.sampleLines) ? 1.0 : 1.3) << c.name << " sample read " << i;
        for (size_t i = sampleReads; i < reader.widenings.size(); ++i)
            EXPECT_EQ(reader.widenings[i], c.widened ? 1.3 : 1.0) << c.name << " read " << i;
        const int plainHeight = reader.heights.front();
        EXPECT_EQ(size_t(std::count(reader.heights.begin() + ptrdiff_t(sampleReads), reader.heights.end(), plainHeight)),
                  lineReads)
            << c.name;
    }
}

// A kept reading is given back for a picture the same in every field, once; a picture that differs
// in any one field is another picture, read anew.
TEST(RereadingWidening, AKeptReadingIsGivenBackOnlyForTheSamePicture)
{
    LineImage kept;
    kept.width = 20, kept.height = 3, kept.bytes_per_row = 3, kept.resolution = 300, kept.widening = 1.3;
    kept.bits.assign(9, 0x5A);
    kept.grey.assign(60, 200);
    kept.period_x0 = 12, kept.period_x1 = 14;
    struct Case {
        const char* change;
        std::function<void(LineImage&)> make;
    };
    const Case others[] = {
        { "width", [](LineImage& i) { i.width = 19; } },
        { "height", [](LineImage& i) { i.height = 4; } },
        { "row bytes", [](LineImage& i) { i.bytes_per_row = 4; } },
        { "resolution", [](LineImage& i) { i.resolution = 200; } },
        { "widening", [](LineImage& i) { i.widening = 1.0; } },
        { "one bit", [](LineImage& i) { i.bits[8] ^= 0x01; } },
        { "one grey", [](LineImage& i) { i.grey[59] = 199; } },
        { "no grey", [](LineImage& i) { i.grey.clear(); } },
        { "period", [](LineImage& i) { i.period_x1 = 15; } },
    };
    RnnReading reading;
    reading.has_line = true;
    reading.text = u"qzx";
    KeptReadings readings;
    readings.keep(kept, reading);
    for (const Case& c : others) {
        LineImage other = kept;
        c.make(other);
        RnnReading out;
        EXPECT_FALSE(same_picture(kept, other)) << c.change;
        EXPECT_FALSE(readings.take(other, out)) << c.change;
    }
    RnnReading out;
    ASSERT_TRUE(readings.take(LineImage(kept), out));
    EXPECT_EQ(out.text, u"qzx");
    EXPECT_FALSE(readings.take(kept, out)) << "given back once";
}

// A reading kept with its model is given back only to a read by that model; one asked with its
// network output only where it was kept with it, and then with that output.
TEST(RereadingWidening, AKeptReadingIsGivenBackToItsModelAndWithItsOutputWhereAsked)
{
    LineImage picture;
    picture.width = 9, picture.height = 2, picture.bytes_per_row = 2;
    picture.bits = { 0x81, 0x00, 0x3C, 0x80 };
    RnnReading reading;
    reading.has_line = true;
    reading.text = u"ab";
    LineActivations view;
    view.labels = 2, view.alphabet = u"a", view.probs = { 0.25f, 0.75f, 0.5f, 0.5f };
    struct Case {
        const char* name;
        int keptModel;
        bool keptView;
        int askedModel;
        bool askedView;
        bool given;
    };
    const Case cases[] = {
        { "same model, output kept and asked", 1, true, 1, true, true },
        { "same model, output kept, not asked", 0, true, 0, false, true },
        { "same model, output asked, not kept", 0, false, 0, true, false },
        { "same model, neither", 1, false, 1, false, true },
        { "the other model", 0, true, 1, true, false },
        { "kept for any model, asked by one", -1, false, 0, false, false },
    };
    for (const Case& c : cases) {
        KeptReadings kept;
        kept.keep(picture, reading, c.keptModel, c.keptView ? &view : nullptr);
        RnnReading out;
        LineActivations outView;
        ASSERT_EQ(kept.take(picture, out, c.askedModel, c.askedView ? &outView : nullptr), c.given) << c.name;
        if (!c.given)
            continue;
        EXPECT_EQ(out.text, u"ab") << c.name;
        if (c.askedView) {
            EXPECT_EQ(outView.probs, view.probs) << c.name;
            EXPECT_EQ(outView.labels, 2) << c.name;
            EXPECT_EQ(outView.alphabet, u"a") << c.name;
        }
        EXPECT_FALSE(kept.take(picture, out, c.askedModel)) << c.name << ": given back once";
    }
}

// ---- Writing a reading into a line --------------------------------------------------------------

TEST(RereadingLinks, ReplacesASpanBetweenItsNeighbours)
{
    Page p;
    const int l = p.add_line();
    const int w0 = p.add_word(l, 10, 10, u"The", 0), w1 = p.add_word(l, 60, 10, u"c4t", 200),
              w2 = p.add_word(l, 110, 10, u"sat", 0);
    const int oldBlob = p.words[w1].leftmost_blob;
    RnnReading r;
    r.has_line = true;
    RnnWord w;
    w.box = {0, 34, 0, 20};
    for (int i = 0; i < 3; ++i)
        w.chars.push_back({std::u16string(1, u"cat"[i]), {12 * i, 12 * i + 10, 0, 20}, 0.9});
    r.words.push_back(w);
    const BlobPropertyMap empty;
    const int first = link_reading_into_line({p.lines, p.words, p.blobs}, empty, r, 60, 10, w0, w2, l, false);
    ASSERT_GE(first, 0);
    EXPECT_EQ(p.line_text(l), u"The cat sat");
    EXPECT_EQ(p.lines[l].leftmost_word(), w0);
    EXPECT_EQ(p.lines[l].rightmost_word(), w2);
    EXPECT_EQ(p.words[w0].right_in_line, first);
    EXPECT_EQ(p.words[w2].left_in_line, first);
    EXPECT_EQ(p.words[first].rect.x0, 60);
    EXPECT_EQ(p.words[first].rect.x1, 94);
    EXPECT_EQ(p.blobs[p.words[first].leftmost_blob].rect.x0, 60);
    EXPECT_EQ(p.blobs[p.words[first].leftmost_blob].fcolor, 0);
    EXPECT_EQ(p.blobs[p.words[first].leftmost_blob].bcolor, 1);
    EXPECT_EQ(p.blobs[p.words[first].leftmost_blob].weight_ocr[0], uint16_t(int((1 - 0.9) * 255)));
    EXPECT_FALSE(p.words.live(w1) && p.words[w1].line == l && first != w1) << "the old word is removed";
    EXPECT_TRUE(!p.blobs.live(oldBlob) || p.blobs[oldBlob].word == first);
    p.check_links();
}

// A zone read whole takes the reader's point sizes, stretching and the font mark it is given; a
// re-read line keeps the recurrent reader's mark 1 and no size. The zone reading's entry (boxes on
// the page) writes after a line's last word, and a reading without words changes nothing.
TEST(RereadingLinks, AZoneReadingTakesTheReadersFontsAndAReReadingDoesNot)
{
    struct Case {
        const char* what;
        int fontMark;
        int16_t font, pointSize, stretching;
    };
    const Case cases[] = {
        {"zone reading", 107, 107, 11, 90},
        {"re-reading", 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page p;
        const int l = p.add_line();
        RnnReading r;
        r.has_line = true;
        RnnWord w;
        w.box = {0, 22, 0, 20};
        RnnChar a{u"a", {0, 10, 0, 20}, 0.5};
        a.point_size = 11, a.stretching = 90;
        w.chars = {a, a};
        w.chars[1].box = {12, 22, 0, 20};
        r.words = {w};
        const int first = link_reading_into_line({p.lines, p.words, p.blobs}, {}, r, 10, 10, -1, -1, l, false,
                                                 nullptr, c.fontMark);
        ASSERT_GE(first, 0);
        for (int b = p.words[first].leftmost_blob; b != -1; b = p.blobs[b].right_in_word) {
            EXPECT_EQ(p.blobs[b].font, c.font);
            EXPECT_EQ(p.blobs[b].point_size, c.pointSize);
            EXPECT_EQ(p.blobs[b].stretching, c.stretching);
            EXPECT_EQ(p.blobs[b].weight_ocr[0], 127);
        }
        p.check_links();
    }

    Page p;
    const int l = p.add_line();
    const int w0 = p.add_word(l, 10, 10, u"ab", 0);
    VekRnnWord in;
    in.rect = {60, 82, 10, 30};
    VekRnnChar c;
    c.text = u"c", c.rect = {60, 70, 10, 30}, c.p = 1, c.point_size = 9;
    in.chars = {c};
    c.text = u"d", c.rect = {72, 82, 10, 30};
    in.chars.push_back(c);
    std::vector<int> madeWords, madeBlobs;
    const int first = rnn_words_into_line(p.lines, p.words, p.blobs, {in}, l, w0, 3, 104, &madeWords, &madeBlobs);
    ASSERT_GE(first, 0);
    EXPECT_EQ(p.line_text(l), u"ab cd");
    EXPECT_EQ(p.words[w0].right_in_line, first);
    EXPECT_EQ(p.lines[l].rightmost_word(), first);
    EXPECT_EQ(p.lines[l].nb_items, 2);
    EXPECT_EQ(madeWords, std::vector<int>{first});
    ASSERT_EQ(madeBlobs.size(), 2u);
    const sblob& B = p.blobs[madeBlobs[1]];
    EXPECT_EQ(B.rect.x0, 72) << "the boxes are on the page already";
    EXPECT_EQ(B.language, 3);
    EXPECT_EQ(B.font, 104);
    EXPECT_EQ(B.point_size, 9);
    p.check_links();
    madeWords.clear(), madeBlobs.clear();
    EXPECT_EQ(rnn_words_into_line(p.lines, p.words, p.blobs, {}, l, first, 3, 104, &madeWords, &madeBlobs), -1);
    EXPECT_EQ(p.line_text(l), u"ab cd");
    EXPECT_TRUE(madeWords.empty() && madeBlobs.empty());
}

TEST(RereadingLinks, TakesBackIdenticalWordsAndBlobs)
{
    Page p;
    const int l = p.add_line();
    const int w0 = p.add_word(l, 10, 10, u"ab", 0), w1 = p.add_word(l, 60, 10, u"cd", 0);
    const int b1 = p.words[w1].leftmost_blob;
    p.blobs[b1].style = BLOB_BOLD;
    p.blobs[p.blobs[b1].right_in_word].style = BLOB_ITALIC;
    // The classic blobs as the step records them.
    BlobPropertyMap map;
    for (int w : {w0, w1})
        for (int b = p.words[w].leftmost_blob; b != -1; b = p.blobs[b].right_in_word) {
            VEKBlobProperties e;
            e.left = p.blobs[b].rect.x0, e.right = p.blobs[b].rect.x1, e.top = p.blobs[b].rect.y0,
            e.bottom = p.blobs[b].rect.y1, e.blob_index = b, e.is_bold = p.blobs[b].style & BLOB_BOLD;
            e.is_italic = p.blobs[b].style & BLOB_ITALIC;
            map[l].push_back(e);
        }
    RnnReading r;
    r.has_line = true;
    RnnWord same; // identical to "ab": taken back whole
    same.box = {0, 22, 0, 20};
    same.chars = {{u"a", {0, 10, 0, 20}, 1}, {u"b", {12, 22, 0, 20}, 1}};
    RnnWord other; // "ce" over "cd": its first blob is taken back, its second is new, italic as "d"
    other.box = {50, 72, 0, 20};
    other.chars = {{u"c", {50, 60, 0, 20}, 1}, {u"e", {62, 72, 0, 20}, 1}};
    r.words = {same, other};
    const int first = link_reading_into_line({p.lines, p.words, p.blobs}, map, r, 10, 10, -1, -1, l, false);
    EXPECT_EQ(first, w0);
    EXPECT_EQ(p.line_text(l), u"ab ce");
    const int nw = p.words[w0].right_in_line;
    EXPECT_NE(nw, w1);
    EXPECT_EQ(p.words[nw].leftmost_blob, b1);
    EXPECT_EQ(p.blobs[b1].style, BLOB_BOLD);
    const int nb = p.blobs[b1].right_in_word;
    EXPECT_EQ(p.blobs[nb].style, BLOB_ITALIC) << "a new blob takes the closest classic blob's style";
    EXPECT_FALSE(p.words.live(w1));
    p.check_links();
}

TEST(RereadingLinks, FailuresLeaveTheLineAsItWas)
{
    Page p;
    const int l = p.add_line();
    const int w0 = p.add_word(l, 10, 10, u"ab", 0);
    p.add_word(l, 60, 10, u"cd", 0);
    const std::vector<int> before = p.layout();
    RnnReading none;
    none.has_line = true;
    EXPECT_EQ(link_reading_into_line({p.lines, p.words, p.blobs}, {}, none, 0, 0, -1, -1, l, false), -1);
    EXPECT_EQ(p.layout(), before);

    RnnReading one = none;
    RnnWord w;
    w.box = {0, 10, 0, 20};
    w.chars = {{u"x", {0, 10, 0, 20}, 1}};
    one.words = {w};
    // A bound that is not a word of the lists.
    EXPECT_EQ(link_reading_into_line({p.lines, p.words, p.blobs}, {}, one, 0, 0, w0, 12345, l, false), -1);
    EXPECT_EQ(p.layout(), before);
    // A map without the line's entry: the step's text, the line restored.
    BlobPropertyMap map{{l + 1, {}}};
    try {
        link_reading_into_line({p.lines, p.words, p.blobs}, map, one, 0, 0, -1, -1, l, false);
        ADD_FAILURE() << "no exception";
    } catch (const common::KitError& e) {
        EXPECT_STREQ(e.what(), "VEK line has not been registered in roviv reprocessing.");
    }
    EXPECT_EQ(p.layout(), before);
    // The same failure after a word was taken back and linked and a new word made: all undone.
    RnnReading two = none;
    RnnWord same; // "ab" as it is
    same.box = {0, 22, 0, 20};
    same.chars = {{u"a", {0, 10, 0, 20}, 1}, {u"b", {12, 22, 0, 20}, 1}};
    RnnWord other = same; // over "cd", another text
    other.box = {50, 72, 0, 20};
    other.chars = {{u"x", {50, 60, 0, 20}, 1}, {u"y", {62, 72, 0, 20}, 1}};
    two.words = {same, other};
    EXPECT_THROW(link_reading_into_line({p.lines, p.words, p.blobs}, map, two, 10, 10, -1, -1, l, false),
                 common::KitError);
    EXPECT_EQ(p.layout(), before);
    p.check_links();
    // A bound after that is a word of another line.
    const int elsewhere = p.add_word(p.add_line(), 10, 40, u"ef", 0);
    const std::vector<int> withOther = p.layout();
    EXPECT_EQ(link_reading_into_line({p.lines, p.words, p.blobs}, {}, one, 0, 0, -1, elsewhere, l, false), -1);
    EXPECT_EQ(p.layout(), withOther);
    p.check_links();
}

// A line's last hyphen becomes a soft one, and only that: not inside the line, not a dash, not
// two hyphens, not one followed by more words.
TEST(RereadingLinks, TheLinesLastHyphenBecomesASoftOne)
{
    struct Case {
        std::u16string last; // the last word's characters, one a blob
        bool atTheEnd;       // no word follows
        std::u16string after;
    };
    const Case cases[] = {
        {u"en-", true, u"en\u00AD"},
        {u"en-", false, u"en-"},
        {u"en\u2013", true, u"en\u2013"},
        {u"-", true, u"\u00AD"},
        {u"ab", true, u"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.last.begin(), c.last.end()));
        Page p;
        const int l = p.add_line();
        const int w0 = p.add_word(l, 10, 10, u"tak-", 0);
        p.add_word(l, 70, 10, c.last, 0);
        post_processing_replace_hyphen_end_of_line({p.lines, p.words, p.blobs}, w0,
                                                    c.atTheEnd ? -1 : p.lines[l].rightmost_word());
        EXPECT_EQ(p.line_text(l), u"tak- " + c.after);
    }
    // Two hyphens in one blob stay.
    Page p;
    const int l = p.add_line();
    const int w = p.add_word(l, 10, 10, u"x-", 0);
    sblob& last = p.blobs[p.words[w].rightmost_blob];
    last.alternatives[1] = u'-';
    post_processing_replace_hyphen_end_of_line({p.lines, p.words, p.blobs}, w, -1);
    EXPECT_EQ(p.line_text(l), u"x--");
}

// A line's last character read as an en dash or a tilde after a letter is the hyphen of a word
// broken there; a dash inside the line, one after a digit or standing alone, an em dash, stay.
TEST(RereadingLinks, ABarReadAsAnEnDashAfterALetterAtTheLinesEndIsAHyphen)
{
    struct Case {
        std::u16string first, last; // the line's two words, one character a blob
        std::u16string after;
    };
    const Case cases[] = {
        {u"som", u"de\u2013", u"som de-"},
        {u"om", u"UT~", u"om UT-"},
        {u"de\u2013", u"ett", u"de\u2013 ett"},
        {u"sidor", u"12\u2013", u"sidor 12\u2013"},
        {u"ord", u"\u2013", u"ord \u2013"},
        {u"sade", u"han\u2014", u"sade han\u2014"},
        {u"ett", u"de-", u"ett de-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.last.begin(), c.last.end()));
        Page p;
        const int l = p.add_line();
        p.add_word(l, 10, 10, c.first, 0);
        p.add_word(l, 90, 10, c.last, 0);
        hyphens_at_line_ends({p.lines, p.words, p.blobs});
        EXPECT_EQ(p.line_text(l), c.after);
    }
    // The bar read in one blob with the letter it ran into, on each of two lines.
    Page p;
    const int l0 = p.add_line(), l1 = p.add_line();
    const int w0 = p.add_word(l0, 10, 10, u"d", 0);
    sblob& joined = p.blobs[p.words[w0].rightmost_blob];
    joined.alternatives[1] = u'\u2013';
    p.add_word(l1, 10, 60, u"An~", 0);
    EXPECT_EQ(hyphens_at_line_ends({p.lines, p.words, p.blobs}), 2);
    EXPECT_EQ(p.line_text(l0), u"d-");
    EXPECT_EQ(p.line_text(l1), u"An-");
    // A line picture read whole: its reading's last word alone.
    struct Whole {
        std::u16string last, text;
    };
    const Whole wholes[] = {
        {u"inclina\u2013", u"neque inclina-"},
        {u"1890\u2013", u"neque 1890\u2013"},
        {u"inclina", u"neque inclina"},
    };
    for (const Whole& c : wholes) {
        RnnReading reading;
        RnnWord first, last;
        first.chars = {{u"neque", {0, 50, 0, 20}, 1}};
        last.chars = {{c.last.substr(0, c.last.size() - 1), {60, 120, 0, 20}, 1},
                      {c.last.substr(c.last.size() - 1), {122, 134, 0, 20}, 1}};
        reading.words = {first, last};
        spell_from_words(reading);
        const std::u16string before = reading.text;
        EXPECT_EQ(hyphen_at_reading_end(reading), before == c.text ? 0 : 1);
        EXPECT_EQ(spelled_text(reading), c.text);
    }
}

// ---- The classic prototype of a new blob --------------------------------------------------------

using Library = std::unique_ptr<stt_al, void (*)(stt_al*)>;
Library shape_library() { return Library(alshinit(nullptr), [](stt_al* s) { alshquit(nullptr, s); }); }

std::u16string alternative_text(stt_al* shapes, int key, int alt)
{
    uint16_t text[BLOB_ALTERNATIVE_UNITS + 1]{};
    uint8_t weight = 0;
    if (alproalt(nullptr, shapes, key, alt, text, &weight) != 0)
        return u"(none)";
    std::u16string t;
    for (int i = 0; text[i]; ++i)
        t += char16_t(text[i]);
    return t;
}

ClassicShapes classic_of(const Page& p, stt_al* shapes)
{
    return {shapes, p.image.data, p.image.height, p.image.bytes_per_row};
}

// One classic word "cab" whose first blob has a prototype of the library holding "c" and "e";
// a recurrent word read over it is linked in and its new blobs keyed.
TEST(RereadingKeys, NewBlobsTakeTheClassicPrototypeOrOneLearnedFromTheirInk)
{
    struct Case {
        const char* name;
        std::u16string text; // the recurrent reading of the first character
        int shift;           // of its box against the classic blob's
        bool classicKeyed;   // the classic blob has its prototype
        bool library;        // the run has a shape library
        bool withMap;        // the blobs were recorded (re-reading) or not (zone reading)
        bool onBlankPaper;   // the character's box moved onto paper without ink
        int expect;          // 0 the classic key, 1 another key holding the text, -1 no key
    };
    const Case cases[] = {
        {"same box, a text the prototype holds", u"e", 0, true, true, true, false, 0},
        {"same box, a text the prototype lacks", u"x", 0, true, true, true, false, 1},
        {"moved box", u"e", 1, true, true, true, false, 1},
        {"classic blob without a prototype", u"e", 0, false, true, true, false, 1},
        {"two units in a box too narrow for them", u"fi", 0, true, true, true, false, 1},
        {"no shape library", u"e", 0, true, false, true, false, -1},
        {"no recorded blobs", u"e", 0, true, true, false, false, -1},
        {"nothing inked under the box", u"e", 0, false, true, true, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        Library lib = shape_library();
        const int l = p.add_line();
        const int w = p.add_word(l, 10, 10, u"cab", 100);
        const int b0 = p.words[w].leftmost_blob;
        sblob& classic = p.blobs[b0];
        int key = -1, alt = -1;
        {
            int lefts[1] = {classic.rect.x0}, rights[1] = {classic.rect.x1}, tops[1] = {classic.rect.y0},
                bottoms[1] = {classic.rect.y1};
            const uint16_t c1[] = {u'c', 0}, e1[] = {u'e', 0};
            ASSERT_EQ(vek_dtw_proto2(nullptr, lib.get(), 0, p.image.data, p.image.height, p.image.bytes_per_row, lefts,
                                     rights, tops, bottoms, c1, 40, &key, &alt),
                      0);
            ASSERT_GE(key, 0);
            int n = -1;
            ASSERT_EQ(alproalt_set_confirmed_user(nullptr, lib.get(), key, e1, &n), 0);
        }
        if (c.classicKeyed)
            classic.shape = key, classic.alt() = alt;
        // The classic key needs no ink: with the page wiped, only the classic blob can give it.
        if (c.expect == 0)
            std::fill(p.image.storage.begin(), p.image.storage.end(), uint8_t(0));
        const int keysBefore = key;
        BlobPropertyMap map;
        for (int b = p.words[w].leftmost_blob; b != -1; b = p.blobs[b].right_in_word) {
            VEKBlobProperties e;
            e.left = p.blobs[b].rect.x0, e.right = p.blobs[b].rect.x1, e.top = p.blobs[b].rect.y0,
            e.bottom = p.blobs[b].rect.y1, e.key_pro = p.blobs[b].shape, e.blob_index = b;
            map[l].push_back(e);
        }
        if (!c.withMap)
            map.clear();
        RnnReading r;
        r.has_line = true;
        RnnWord rw;
        const int x = c.onBlankPaper ? 400 : c.shift;
        rw.box = {x, x + 34, 0, 20};
        rw.chars = {{c.text, {x, x + 10, 0, 20}, 0.8}, {u"a", {x + 12, x + 22, 0, 20}, 0.8},
                    {u"b", {x + 24, x + 34, 0, 20}, 0.8}};
        if (c.text == u"fi") // a box of 3 pixels for two units
            rw.chars[0].box = {x + 3, x + 6, 0, 20};
        r.words = {rw};
        NewRecords made;
        const int first = link_reading_into_line({p.lines, p.words, p.blobs}, map, r, 10, 10, -1, -1, l, false,
                                                 &made);
        ASSERT_GE(first, 0);
        const int nb = p.words[first].leftmost_blob;
        ASSERT_NE(nb, -1);
        EXPECT_EQ(made.blobs.size(), c.onBlankPaper || c.shift || !c.withMap ? 3u : 1u)
            << "new blobs, not those taken back";
        EXPECT_EQ(made.words.size(), 1u);
        give_prototype_keys({p.lines, p.words, p.blobs}, map, made.blobs,
                            classic_of(p, c.library ? lib.get() : nullptr));
        const sblob& B = p.blobs[nb];
        EXPECT_EQ(B.alternatives[0], uint16_t(c.text[0]));
        EXPECT_EQ(B.font, 1) << "the recurrent reader's mark";
        EXPECT_EQ(B.point_size, 0);
        EXPECT_EQ(B.work_font, 100);
        if (c.expect == 0) {
            EXPECT_EQ(B.shape, keysBefore);
            EXPECT_EQ(alternative_text(lib.get(), B.shape, B.alt()), c.text);
        } else if (c.expect == 1) {
            ASSERT_GE(B.shape, 0);
            ASSERT_GE(B.alt(), 0);
            EXPECT_EQ(alternative_text(lib.get(), B.shape, B.alt()), c.text);
        } else {
            EXPECT_EQ(B.shape, -1);
            EXPECT_EQ(B.alt(), -1);
        }
        // The classic weights read the new word: a keyed blob with its prototype's weight, an
        // unkeyed one with its own.
        int sum = -1, worst = -1;
        EXPECT_EQ(vek_dtw_stringweight(nullptr, c.library ? lib.get() : nullptr, nullptr, nullptr, nullptr,
                                       &p.words[first], p.blobs, &sum, &worst),
                  0);
        EXPECT_GE(sum, 0);
        p.check_links();
    }
}

// The classic weights of a word "cab" whose first blob is keyed to a prototype holding "c": a
// blob whose prototype had none of its alternatives chosen cannot be weighed, and says so rather
// than failing, so that best accuracy keeps the word's reading and reads on.
TEST(RereadingKeys, ClassicWeightsTellAWordTheyCannotWeigh)
{
    struct Case {
        const char* name;
        bool keyed;     // the first blob has its prototype
        bool chosen;    // one of the prototype's alternatives was chosen
        bool confirmed; // the user confirmed the prototype
        int expect;     // vek_dtw_stringweight's answer
    };
    const Case cases[] = {
        {"an alternative chosen", true, true, false, 0},
        {"no alternative chosen", true, false, false, 1},
        {"no alternative chosen, the prototype confirmed", true, false, true, 0},
        {"no prototype", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        Library lib = shape_library();
        const int l = p.add_line();
        const int w = p.add_word(l, 10, 10, u"cab", 100);
        sblob& first = p.blobs[p.words[w].leftmost_blob];
        int key = -1, alt = -1;
        int lefts[1] = {first.rect.x0}, rights[1] = {first.rect.x1}, tops[1] = {first.rect.y0},
            bottoms[1] = {first.rect.y1};
        const uint16_t c1[] = {u'c', 0};
        ASSERT_EQ(vek_dtw_proto2(nullptr, lib.get(), 0, p.image.data, p.image.height, p.image.bytes_per_row, lefts,
                                 rights, tops, bottoms, c1, 40, &key, &alt),
                  0);
        ASSERT_GE(alt, 0);
        if (c.confirmed) {
            int n = -1;
            ASSERT_EQ(alproalt_set_confirmed_user(nullptr, lib.get(), key, c1, &n), 0);
        }
        if (c.keyed)
            first.shape = key, first.alt() = c.chosen ? alt : -1;
        int sum = -1, worst = -1;
        EXPECT_EQ(vek_dtw_stringweight(nullptr, lib.get(), nullptr, nullptr, nullptr, &p.words[w], p.blobs, &sum,
                                       &worst),
                  c.expect);
    }
}

// ---- The step -----------------------------------------------------------------------------------

// On a camera's picture every line is read again whatever the depth: the classic templates
// misread its small soft letters throughout.
TEST(RereadingStep, DepthBoundsTheLinesReadAgain)
{
    struct Case {
        int lines, depth, read;
        bool camera = false;
    };
    for (const Case c : {Case{10, 25, 3}, Case{10, 100, 10}, Case{4, 1000, 4}, Case{10, 1, 1}, Case{10, 25, 10, true},
                         Case{10, 1, 10, true}}) {
        Page p;
        p.context.camera_picture = c.camera ? 1 : 0;
        doubtful_lines(p, c.lines);
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, c.depth, nullptr, 1);
        EXPECT_EQ(n.lines, c.lines);
        EXPECT_EQ(n.linesRead, c.read) << c.lines << " lines at depth " << c.depth << (c.camera ? " (camera)" : "");
        if (!c.camera) {
            EXPECT_EQ(n.linesReplaced, c.read);
        }
        p.check_links();
    }
}

// A scan's trusted lines are not read again, and stay as they were; a camera's picture has every
// line read again (its templates are as sure of a short line misread as of one read right).
TEST(RereadingStep, TrustedLinesAreReadAgainOnlyOnACamerasPicture)
{
    // Setting 2, a scan's faint letters read as a camera's picture, has its trusted lines read
    // again as a camera's are: kept as a scan's, a faint receipt's monospaced lines read worse.
    for (const uint8_t setting : {0, 1, 2}) {
        const bool camera = setting != 0;
        Page p;
        p.context.camera_picture = setting;
        for (int i = 0; i < 3; ++i) {
            const int l = p.add_line();
            p.add_word(l, 10, 10 + 36 * i, u"good", 2);
            p.add_word(l, 80, 10 + 36 * i, u"text", 2);
        }
        const std::vector<int> before = p.layout();
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 100, nullptr, 1);
        EXPECT_EQ(n.linesRead, camera ? 3 : 0) << "camera setting " << int(setting);
        if (!camera) {
            EXPECT_EQ(p.layout(), before);
        }
        p.check_links();
    }
}

TEST(RereadingStep, LinesMostlyUnknownToTheLexiconAreReadWhateverTheDepth)
{
    struct Case {
        std::vector<std::u16string> words;
        int depth;
        bool read;
    };
    const std::vector<Case> cases = {
        {{u"qzx", u"vvkq", u"jjw"}, 20, true},   // confident classic weights, no word known
        {{u"qzx", u"good", u"jjw"}, 20, true},   // one of three known
        {{u"qzx", u"good", u"text"}, 20, false}, // two of three known
        {{u"the", u"good", u"text"}, 20, false},
        {{u"qzx", u"vvkq", u"jjw"}, 0, false},   // depth 0 reads nothing
        // Mostly known, but three words broken by marks: a face read as letters and pieces.
        {{u"the", u"mol:en", u"good", u"l:r/:,ouder", u"text", u"B,::-SAND", u"was", u"the"}, 20, true},
        {{u"the", u"mol:en", u"good", u"l:r/:,ouder", u"text", u"BAND", u"was", u"the"}, 20, false}, // two
        {{u"the", u"mol:en", u"good", u"l:r/:,ouder", u"text", u"B,::-SAND", u"was", u"the"}, 0, false},
    };
    ASSERT_NE(english(), nullptr);
    for (const Case& c : cases) {
        Page p;
        p.context.lexicon_set = english();
        // Five doubtful lines of known words (the depth takes the first of them) and the case's
        // line, whose classic weights are confident.
        for (int i = 0; i < 5; ++i) {
            const int l = p.add_line();
            p.add_word(l, 10, 10 + 36 * i, u"the", 200);
            p.add_word(l, 70, 10 + 36 * i, u"good", 200);
        }
        const int l = p.add_line();
        int x = 10;
        for (const std::u16string& w : c.words)
            p.add_word(l, x, 10 + 36 * 5, w, 2), x += 12 * int(w.size()) + 20;
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, c.depth, nullptr, 1);
        const int doubtfulRead = c.depth == 0 ? 0 : 2; // 2 of 6 lines pass 20 %
        EXPECT_EQ(n.linesRead, doubtfulRead + (c.read ? 1 : 0))
            << std::string(c.words[0].begin(), c.words[0].end()) << " " << std::string(c.words[1].begin(), c.words[1].end())
            << " at depth " << c.depth;
        p.check_links();
    }
}

TEST(RereadingStep, ASquareBracketByLettersIsReadWhateverTheDepth)
{
    // Ten words at a depth of 10: one doubtful word is all the depth reads. A word doubted for its
    // square bracket is read beside it and takes not its place.
    ASSERT_NE(english(), nullptr);
    struct Case {
        const char16_t* last;
        int wordsRead;
    };
    const Case cases[] = {{u"exec().", 1}, {u"exec[].", 2}, {u"[x]", 1}};
    for (const Case& c : cases) {
        Page p;
        p.context.lexicon_set = english();
        const int l = p.add_line();
        int x = 10;
        for (const char16_t* w : {u"c4t", u"the", u"good", u"text", u"was", u"here", u"and", u"then", u"for", c.last}) {
            const std::u16string t(w);
            p.add_word(l, x, 10, t, 2);
            x += 12 * int(t.size()) + 20;
        }
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 10, nullptr, 1);
        EXPECT_EQ(n.linesRead, 0) << utf8_of(c.last);
        EXPECT_EQ(n.wordsRead, c.wordsRead) << utf8_of(c.last);
        p.check_links();
    }
}

TEST(RereadingStep, UnknownWordsThatLookBrokenAreReadAgain)
{
    struct Case {
        const char16_t* middle;
        bool read;
    };
    // The middle word of a line of confident known words; the line itself is trusted. Letters
    // and digits mixed, marks between letters or a Latin diacritic make an unknown word doubtful,
    // and so does a word the lexicon knows with a mark on one of its bare vowels, or an option's
    // name. So does a plain word of small letters the lexicon does not know (a face whose a the
    // classic templates read as o throughout); not a word of capitals.
    const Case cases[] = {{u"c4t", true},    {u"opci6n", true}, {u"cat", false},    {u"1994", false},
                          {u"qzx", true},    {u"t:inicas", true}, {u"n,'lmn", true}, {u"can't", false},
                          {u"(qzx),", true}, {u"QZX", false},   {u"fr\u00e2n", true}, {u"op\u00e7\u00f4es", true},
                          {u"cafe", true}, // café with its acute lost
                          {u"clog", true},   // dog with its d cut into c and l
                          {u"done.", true},  // a period before a small letter
                          {u"<<", true},     // a guillemet read as two angle marks
                          {u"[[", true},     // the curled l of a face read as brackets, cut off
                          {u"[x]", false},
                          {u"-e", true},     // an option's name, whose letter the lexicon knows alone
                          {u"~l,", true},    // and one whose dash was read as a tilde
                          {u"-,", false},    // a dash for a file, then a comma
                          {u"CATS,", true},  // capitals whose S may be a small plural s
                          {u"CAT", false},
                          {u"\"l", true},    // a stroke that may be the pronoun I, in English
                          {u"I,", true},
                          {u"ll", false}};
    ASSERT_NE(english(), nullptr);
    for (const Case& c : cases) {
        Page p;
        p.context.lexicon_set = english();
        const int l = p.add_line();
        int x = 10;
        for (const char16_t* w : {u"the", u"good", c.middle, u"text", u"was"}) {
            const std::u16string t(w);
            p.add_word(l, x, 10, t, 2);
            x += 12 * int(t.size()) + 20;
        }
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 40, nullptr, 1);
        const std::u16string t(c.middle);
        EXPECT_EQ(n.linesRead, 0) << std::string(t.begin(), t.end());
        EXPECT_EQ(n.wordsRead > 0, c.read) << std::string(t.begin(), t.end());
        p.check_links();
    }
    const std::pair<const char16_t*, bool> strokes[] = {{u"l", true},  {u"(1),", true}, {u"\u201CI", true},
                                                        {u"I've", false}, {u"11", false},  {u"-l", false},
                                                        {u"i", false}};
    for (auto [w, stroke] : strokes)
        EXPECT_EQ(is_lone_stroke(w), stroke) << utf8_of(w);
    EXPECT_TRUE(mixes_letters_and_digits(u"DATEl1"));
    EXPECT_FALSE(mixes_letters_and_digits(u"(1994),"));
    const std::pair<const char16_t*, bool> marks[] = {{u"anv;''ind", true}, {u"u+rw", true},  {u"e.g.", false},
                                                      {u"well-read", false}, {u"(cat),", false}, {u"x 1:y", false},
                                                      {u"\u0438:\u044f", true}};
    for (auto [w, broken] : marks)
        EXPECT_EQ(marks_between_letters(w), broken) << utf8_of(w);
    const std::pair<const char16_t*, bool> quotes[] = { { u"DIREC'I''ORY.", true }, { u"diff-'I'yp", true },
        { u"\u201Cl\u2019a\u2019b", true }, { u"aujourd'hui", false }, { u"'quoted'", false },
        { u"\u201Cword,\u201D", false }, { u"N'1''.", false }, { u"''", false } };
    for (auto [w, broken] : quotes)
        EXPECT_EQ(quotes_between_letters(w), broken) << utf8_of(w);
    const std::pair<const char16_t*, bool> accents[] = {{u"fr\u00e5n", true}, {u"\u0111o", true}, {u"x\u00d7y", false},
                                                        {u"plain", false},    {u"\u0436", false}};
    for (auto [w, accented] : accents)
        EXPECT_EQ(has_latin_diacritic(w), accented) << utf8_of(w);
}

// The recognizer drops a letter whose ink touches the side of its image: every line image has
// paper on both sides, in its bits and its grey, and the reading lands where the ink was.
// A letter alone after a doubtful word, as close to the word after it as to the doubtful one, is
// a piece of one word with both ("mocl i fier" for "modifier"): the word picture reaches the word
// after it. Nearer the doubtful word it ends that word ("specificera, d"), and the picture ends
// with the letter, as it ends with any neighbour.
TEST(RereadingStep, ALoneLetterBetweenADoubtfulWordAndTheNextReadsWithBoth)
{
    struct Widths : LineReader {
        std::vector<int> seen;
        int read(const LineImage& image, RnnReading& out) override
        {
            seen.push_back(image.width);
            out = reading_of(image);
            return 0;
        }
        std::unique_ptr<LineReader> clone() override { return nullptr; }
    };
    struct Case {
        int gapBefore, gapAfter; // the lone letter's gaps to the doubtful word and the word after
        const char16_t* lone;
        bool widened;
    };
    const Case cases[] = {
        {8, 4, u"i", true},
        {8, 8, u"i", true},
        {2, 14, u"d", false},
        {8, 4, u"7", false}, // a digit alone is a number, no piece of a word
    };
    ASSERT_NE(english(), nullptr);
    for (const Case& c : cases) {
        Page p;
        p.context.lexicon_set = english();
        const int l = p.add_line();
        p.add_word(l, 10, 10, u"the", 2);
        p.add_word(l, 60, 10, u"good", 2);
        const int doubtful = p.add_word(l, 130, 10, u"c4t", 2); // 130..164
        const int lone = 164 + c.gapBefore;
        p.add_word(l, lone, 10, c.lone, 2);
        const int after = lone + 10 + c.gapAfter;
        p.add_word(l, after, 10, u"text", 2);                   // after .. after + 46
        p.add_word(l, after + 46 + 20, 10, u"was", 2);
        p.add_word(l, after + 46 + 20 + 54, 10, u"here", 2);
        Widths reader;
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 40, nullptr, 1);
        ASSERT_EQ(n.linesRead, 0);
        ASSERT_EQ(reader.seen.size(), 1u) << p.words[doubtful].nb_blobs;
        // From the word before the doubtful one to the picture's last word, paper each side.
        const int last = c.widened ? after + 46 : lone + 10;
        EXPECT_EQ(reader.seen[0], last - 60 + 2 * side_margin(20))
            << "gaps " << c.gapBefore << " and " << c.gapAfter << " round " << utf8_of(c.lone);
        p.check_links();
    }
}

TEST(RereadingStep, LineImagesHavePaperOnBothSides)
{
    Page p;
    const int l = p.add_line();
    p.add_word(l, 40, 30, u"qzx", 200);
    p.add_word(l, 100, 30, u"vvkq", 200);
    p.grey_of_bits();
    ImageRecorder reader;
    const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines,
                                          &p.words, &p.blobs, 100, nullptr, 1);
    ASSERT_EQ(n.linesRead, 1);
    ASSERT_EQ(reader.images.size(), 1u);
    const LineImage& im = reader.images[0];
    const int margin = side_margin(20);
    EXPECT_GE(margin, 2);
    ASSERT_EQ(im.width, 100 + 4 * 12 - 2 - 40 + 2 * margin);
    ASSERT_EQ(im.grey.size(), size_t(im.width) * size_t(im.height));
    auto inked = [&](int x) {
        for (int y = 0; y < im.height; ++y)
            if (im.bits[size_t(y) * im.bytes_per_row + size_t(x / 8)] & (0x80 >> (x % 8)))
                return true;
        return false;
    };
    auto darkest = [&](int x) {
        int d = 255;
        for (int y = 0; y < im.height; ++y)
            d = std::min<int>(d, im.grey[size_t(y) * size_t(im.width) + size_t(x)]);
        return d;
    };
    for (int x = 0; x < margin; ++x) {
        EXPECT_FALSE(inked(x)) << x;
        EXPECT_FALSE(inked(im.width - 1 - x)) << x;
        EXPECT_EQ(darkest(x), 255) << x;
        EXPECT_EQ(darkest(im.width - 1 - x), 255) << x;
    }
    EXPECT_TRUE(inked(margin));
    EXPECT_EQ(darkest(margin), 10);
    EXPECT_TRUE(inked(im.width - margin - 1));
    // The replacement's words sit on the page's ink.
    ASSERT_EQ(n.linesReplaced, 1);
    const int w = p.lines[l].leftmost_word();
    EXPECT_EQ(p.words[w].rect.x0, 40);
    EXPECT_EQ(p.words[p.words[w].right_in_line].rect.x1, 100 + 4 * 12 - 2);
    p.check_links();
}

// A doubtful line opening with a drop capital (a "D" three lines tall joined to its word) is not
// read whole, its picture holding the capital: the words after it are read in groups, and no
// picture holds the capital.
TEST(RereadingStep, ALineOpeningWithADropCapitalHasItsOtherWordsRead)
{
    Page p;
    const int l = p.add_line();
    const int w = p.add_word(l, 40, 30, u"Den", 10);
    sblob& cap = p.blobs[p.words[w].leftmost_blob];
    cap.rect = { 10, 36, 24, 100 };
    cap.style |= BLOB_DROPCAP;
    p.ink(cap.rect);
    p.words[w].rect.x0 = 10, p.words[w].rect.y0 = 24, p.words[w].rect.y1 = 100;
    p.add_word(l, 100, 30, u"qzx", 200);
    p.add_word(l, 160, 30, u"vvkq", 200);
    for (const int top : { 56, 82 }) {
        const int below = p.add_line();
        p.add_word(below, 40, top, u"entfernen", 10);
    }
    ImageRecorder reader;
    reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs, 100,
                nullptr, 1);
    size_t pictures = 0;
    for (const LineImage& im : reader.images) {
        EXPECT_LT(im.height, 60);
        pictures += im.width > 0;
    }
    EXPECT_EQ(pictures, 3u); // the group after the capital and the two lines below
    const std::u16string text = p.line_text(l);
    EXPECT_EQ(text.substr(0, 4), u"Den ");
    EXPECT_NE(text, u"Den qzx vvkq");
    EXPECT_EQ(p.blobs[p.words[p.lines[l].leftmost_word()].leftmost_blob].style & BLOB_DROPCAP, BLOB_DROPCAP);
    p.check_links();
}

// A camera's line image gets paper above and below its words (as high as they are), and
// that paper stays paper in its grey too: lines set close together reach into it, and the grey
// is taken whole rather than by the line's blobs. A scan's line image is its words' box.
TEST(RereadingStep, CameraLineImagesHavePaperAboveAndBelowWithoutTheNeighboursInk)
{
    for (const bool camera : {true, false}) {
        SCOPED_TRACE(camera ? "camera" : "scan");
        Page p;
        p.context.camera_picture = camera ? 1 : 0;
        // Two lines of words 20 pixels high, 4 pixels of paper between them.
        for (const int top : {30, 54}) {
            const int l = p.add_line();
            p.add_word(l, 40, top, u"qzx", 200);
            p.add_word(l, 100, top, u"vvkq", 200);
        }
        p.grey_of_bits();
        ImageRecorder reader;
        reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs,
                    100, nullptr, 1);
        ASSERT_EQ(reader.images.size(), 2u);
        const int above = camera ? 20 : 0;
        for (const LineImage& im : reader.images) {
            ASSERT_EQ(im.height, 20 + 2 * above);
            ASSERT_EQ(im.grey.size(), size_t(im.width) * size_t(im.height));
            auto row = [&](int y, bool& bit, int& darkest) {
                bit = false, darkest = 255;
                for (int x = 0; x < im.width; ++x) {
                    bit = bit || (im.bits[size_t(y) * im.bytes_per_row + size_t(x / 8)] & (0x80 >> (x % 8)));
                    darkest = std::min<int>(darkest, im.grey[size_t(y) * size_t(im.width) + size_t(x)]);
                }
            };
            for (int y = 0; y < im.height; ++y) {
                bool bit = false;
                int darkest = 255;
                row(y, bit, darkest);
                const bool words = y >= above && y < above + 20;
                EXPECT_EQ(bit, words) << "row " << y;
                EXPECT_EQ(darkest, words ? 10 : 255) << "row " << y;
            }
        }
    }
}

// Heavy print set close: a letter of the upper line runs into the line below, and the classic
// engine keeps both letters as one blob of the upper line (the lower line's words skip it). Each
// line's image is then its own band with all the ink in it, so that both lines (drawn alike)
// read alike; a tall blob that reaches into no other line (a parenthesis) keeps the image its
// words' box, cut by blobs.
TEST(RereadingStep, InkJoinedThroughTheLeadingIsReadByTheLineItStandsIn)
{
    struct Case {
        const char* name;
        int tallBottom; // of the upper line's tall blob; its letters are 30..50, the lower's 54..74
        bool joined;
    };
    for (const Case c : {Case{"joined", 74, true}, Case{"parenthesis", 58, false}}) {
        SCOPED_TRACE(c.name);
        Page p;
        const int upper = p.add_line();
        p.add_word(upper, 40, 30, u"qzx", 200);
        const int w = p.add_word(upper, 100, 30, u"vvkq", 200);
        const int tall = p.blobs[p.words[w].leftmost_blob].right_in_word; // x 112..122
        p.blobs[tall].rect.y1 = int16_t(c.tallBottom);
        p.words[w].rect.y1 = int16_t(c.tallBottom);
        p.ink(p.blobs[tall].rect);
        const int lower = p.add_line();
        p.add_word(lower, 40, 54, u"qzx", 200);
        p.add_word(lower, 100, 54, u"v", 200);
        if (c.joined)
            p.add_word(lower, 124, 54, u"kq", 200);
        else
            p.add_word(lower, 112, 54, u"vkq", 200);
        ImageRecorder reader;
        reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs,
                    100, nullptr, 1);
        ASSERT_EQ(reader.images.size(), 2u);
        std::vector<int> heights;
        for (const LineImage& im : reader.images) {
            heights.push_back(im.height);
            // The column of the tall blob (left of the image: the words' start less the margin).
            const int x = 112 - 40 + side_margin(im.height);
            int inked = 0;
            for (int y = 0; y < im.height; ++y)
                inked += (im.bits[size_t(y) * im.bytes_per_row + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
            EXPECT_EQ(inked, im.height) << "image " << heights.size();
        }
        std::sort(heights.begin(), heights.end());
        if (c.joined) {
            EXPECT_EQ(heights, (std::vector<int>{20, 20}));
            EXPECT_EQ(p.line_text(upper), p.line_text(lower));
        } else {
            EXPECT_EQ(heights, (std::vector<int>{20, c.tallBottom - 30}));
        }
        p.check_links();
    }
}

// On a skewed page a line's band holds pieces of its neighbours' letters besides the joined ink:
// the picture of a joined line takes its own blobs and the joined ones, cut to its band, and no
// neighbour's letter reaching into the band.
TEST(RereadingStep, AJoinedLinesPictureLeavesOutItsNeighboursLetters)
{
    Page p;
    const int upper = p.add_line();
    p.add_word(upper, 40, 30, u"qzx", 200);
    const int w = p.add_word(upper, 100, 30, u"vvkq", 200);
    const int tall = p.blobs[p.words[w].leftmost_blob].right_in_word; // x 112..122
    p.blobs[tall].rect.y1 = 74;
    p.words[w].rect.y1 = 74;
    p.ink(p.blobs[tall].rect);
    // The upper line's last letter, lower on the skewed page: rows 40..60 reach into the lower band.
    const int last = p.add_word(upper, 160, 40, u"q", 200);
    const vek_rect skewed = p.blobs[p.words[last].leftmost_blob].rect;
    const int lower = p.add_line();
    p.add_word(lower, 40, 54, u"qzx", 200);
    p.add_word(lower, 100, 54, u"v", 200);
    p.add_word(lower, 124, 54, u"kq", 200);
    p.add_word(lower, 172, 54, u"zq", 200);
    ImageRecorder reader;
    reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs, 100,
                nullptr, 1);
    // The lower line's picture: its band's rows, from its first word (x 40) less the margin.
    const LineImage* picture = nullptr;
    for (const LineImage& im : reader.images)
        if (im.height == 20 && im.width == 194 - 40 + 2 * side_margin(20))
            picture = &im;
    ASSERT_NE(picture, nullptr);
    const int left = 40 - side_margin(20);
    const auto inked = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < picture->height; ++y)
            for (int x = x0 - left; x < x1 - left; ++x)
                n += (picture->bits[size_t(y) * picture->bytes_per_row + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
        return n;
    };
    EXPECT_EQ(inked(112, 122), 10 * 20) << "the joined blob, cut to the band";
    EXPECT_EQ(inked(skewed.x0, skewed.x1), 0) << "the neighbour's letter";
    EXPECT_EQ(inked(124, 146), 2 * 10 * 20) << "the line's own letters";
}

// Ink in a line's box that no line's blob holds: a letter the classic engine set in no line is
// put in the line's image; a speck, and a piece that reaches in from the box's edge without
// crossing the line's middle (a neighbour's), stay out.
TEST(RereadingStep, UnclaimedLettersOfALineAreInItsImage)
{
    struct Case {
        const char* name;
        vek_rect unclaimed; // inked, in no blob; the line's letters are 30..50 high
        bool inImage;
    };
    const Case cases[] = {
        {"a letter", {112, 122, 30, 50}, true},
        {"a speck", {114, 117, 38, 41}, false},
        {"a neighbour's tip", {112, 122, 30, 38}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        const int l = p.add_line();
        p.add_word(l, 40, 30, u"qzx", 200);
        p.add_word(l, 100, 30, u"v", 200);
        p.add_word(l, 124, 30, u"kq", 200);
        p.ink(c.unclaimed);
        ImageRecorder reader;
        reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs,
                    100, nullptr, 1);
        ASSERT_EQ(reader.images.size(), 1u);
        const LineImage& im = reader.images[0];
        ASSERT_EQ(im.height, 20);
        const int left = 40 - side_margin(20);
        int inked = 0;
        for (int y = 0; y < im.height; ++y)
            for (int x = c.unclaimed.x0 - left; x < c.unclaimed.x1 - left; ++x)
                inked += (im.bits[size_t(y) * im.bytes_per_row + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
        EXPECT_EQ(inked, c.inImage ? (c.unclaimed.x1 - c.unclaimed.x0) * (c.unclaimed.y1 - c.unclaimed.y0) : 0);
    }
}

// A line the classic weights are sure of, whose words hold a letter the classic engine set in no
// line, is read again whole whatever the depth; a speck there changes nothing.
TEST(RereadingStep, ALineMissingALetterSetInNoLineIsReadAgainPastTheDepth)
{
    struct Case {
        const char* name;
        vek_rect unclaimed; // inked, in no blob; the lines' letters are 20 rows high
        bool readWhole;
    };
    const Case cases[] = {
        {"nothing lost", {}, false},
        {"a letter in no line", {112, 122, 0, 20}, true},
        {"a speck", {114, 117, 8, 11}, false},
    };
    constexpr int LINES = 5, LOST = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        for (int i = 0; i < LINES; ++i) {
            const int l = p.add_line();
            const int y = 10 + 36 * i;
            // The line with the lost letter is the one the weights trust most.
            const int weight = i == LOST ? 1 : 3;
            for (const auto& [x, text] : {std::pair{40, u"qzx"}, {100, u"v"}, {124, u"kq"}, {170, u"zz"}, {220, u"qq"}})
                p.add_word(l, x, y, text, weight);
            if (i == LOST && c.unclaimed.x1 > c.unclaimed.x0)
                p.ink({c.unclaimed.x0, c.unclaimed.x1, int16_t(y + c.unclaimed.y0), int16_t(y + c.unclaimed.y1)});
        }
        ImageRecorder reader;
        reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs,
                    1, nullptr, 1);
        const int wholeWidth = 242 - 40 + 2 * side_margin(20);
        int wholeLines = 0;
        for (const LineImage& im : reader.images)
            wholeLines += im.width == wholeWidth && im.height == 20;
        EXPECT_EQ(wholeLines, c.readWhole ? 1 : 0);
    }
}

// Letters past a line's first or last word that no line's blob holds (heavy print: the classic
// engine set them in no line) widen the line's image over them, letter after letter, while they
// follow one another no further apart than the line's height; a speck, a rule (ink running on
// above and below the line), a letter past another line's blob in the line's rows, and one
// outside the line's zone stay out.
TEST(RereadingStep, UnclaimedLettersPastALinesWordsWidenItsImage)
{
    struct Case {
        const char* name;
        std::vector<vek_rect> unclaimed; // inked, in no blob; the line's word is 40..74 by 30..50
        int left, right;                 // the image's ink columns, margins aside
        vek_rect other = {};             // a blob of another (trusted) line, when not empty
        int zoneRight = 1200;
    };
    const Case cases[] = {
        {"nothing past the word", {}, 40, 74},
        {"a letter after the word", {{80, 90, 30, 50}}, 40, 90},
        {"letters one after another", {{80, 90, 30, 50}, {96, 106, 30, 50}, {120, 130, 30, 50}}, 40, 130},
        {"a letter before the word", {{22, 32, 30, 50}}, 22, 74},
        {"a letter past a gap wider than the line's height", {{100, 110, 30, 50}}, 40, 74},
        {"a speck after the word", {{80, 83, 38, 41}}, 40, 74},
        {"a rule after the word", {{80, 83, 10, 70}}, 40, 74},
        {"a letter past another line's blob", {{92, 102, 30, 50}}, 40, 74, {78, 88, 30, 50}},
        {"a letter outside the line's zone", {{80, 90, 30, 50}}, 40, 74, {}, 78},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        p.zones[p.zone].rect = {0, int16_t(c.zoneRight), 0, 400};
        const int l = p.add_line();
        p.add_word(l, 40, 30, u"qzx", 200);
        if (c.other.x1 > c.other.x0) {
            const int o = p.add_line();
            const int w = p.add_word(o, c.other.x0, c.other.y0, u"v", 2);
            p.blobs[p.words[w].leftmost_blob].rect = c.other;
            p.words[w].rect = c.other;
        }
        for (const vek_rect& r : c.unclaimed)
            p.ink(r);
        ImageRecorder reader;
        reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs,
                    100, nullptr, 1);
        // A refused reading of this doubtful line is read once more with paper above and below:
        // the first picture is the one widened.
        ASSERT_GE(reader.images.size(), 1u);
        const LineImage& im = reader.images[0];
        ASSERT_EQ(im.height, 20);
        EXPECT_EQ(im.width, c.right - c.left + 2 * side_margin(im.height));
        // Every unclaimed letter inside the image's columns is in it whole.
        for (const vek_rect& r : c.unclaimed) {
            if (r.x0 < c.left || r.x1 > c.right || r.y0 < 30 || r.y1 > 50)
                continue;
            int inked = 0;
            for (int y = r.y0 - 30; y < r.y1 - 30; ++y)
                for (int x = r.x0 - c.left + side_margin(20); x < r.x1 - c.left + side_margin(20); ++x)
                    inked += (im.bits[size_t(y) * im.bytes_per_row + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
            EXPECT_EQ(inked, (r.x1 - r.x0) * (r.y1 - r.y0)) << "the letter at " << r.x0;
        }
    }
}

TEST(RereadingStep, TheLineImageHasPaperBesideItAndTheReadingLandsOnTheWords)
{
    struct Sizes : LineReader {
        std::vector<std::pair<int, int>> seen; // width, height of each image read
        int read(const LineImage& image, RnnReading& out) override
        {
            seen.push_back({image.width, image.height});
            out = reading_of(image);
            return 0;
        }
        std::unique_ptr<LineReader> clone() override { return nullptr; }
    };
    struct Case {
        int x; // the line's first word; 0 puts it at the page's left edge
        int height;
    };
    // Words of 20-pixel letters: "qzx" (10 + 2 * 12 pixels), a gap, "vvkq" (10 + 3 * 12).
    const int words = (70 + 46) - 10;
    for (const Case c : {Case{10, 20}, Case{0, 20}}) {
        Page p;
        const int l = p.add_line();
        p.add_word(l, c.x, 100, u"qzx", 200);
        p.add_word(l, c.x + 60, 100, u"vvkq", 200);
        std::vector<int> inkStarts;
        for (int w = p.lines[l].leftmost_word(); w != -1; w = p.words[w].right_in_line)
            inkStarts.push_back(p.words[w].rect.x0);
        Sizes reader;
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 100, nullptr, 1);
        ASSERT_EQ(reader.seen.size(), 1u);
        // Paper each side, also where the line starts at the page's edge.
        EXPECT_EQ(reader.seen[0].first, words + 2 * side_margin(c.height)) << "words at " << c.x;
        EXPECT_EQ(reader.seen[0].second, c.height);
        ASSERT_EQ(n.linesReplaced, 1);
        std::vector<int> starts;
        for (int w = p.lines[l].leftmost_word(); w != -1; w = p.words[w].right_in_line)
            starts.push_back(p.words[w].rect.x0);
        EXPECT_EQ(starts, inkStarts) << "the recurrent words sit where the ink is";
        p.check_links();
    }
}

TEST(RereadingStep, OneAndFourThreadsGiveTheSamePage)
{
    auto page = [](int threads) {
        auto p = std::make_unique<Page>();
        doubtful_lines(*p, 9);
        // A line of trusted words with doubtful ones among them goes to the word phase.
        const int l = p->add_line();
        int x = 10;
        for (int i = 0; i < 12; ++i, x += 70)
            p->add_word(l, x, 340, i % 4 == 1 ? u"qqq" : u"okay", i % 4 == 1 ? 250 : 1);
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        const RereadingCounts n = reread_page(nullptr, reader, &p->param, &p->image, &p->grey, &p->zones,
                                              &p->cells, &p->lines, &p->words, &p->blobs, 50, nullptr, threads);
        EXPECT_GT(n.linesReplaced, 0);
        EXPECT_GT(n.wordsRead, 0);
        p->check_links();
        return p->layout();
    };
    const std::vector<int> one = page(1);
    for (int round = 0; round < 5; ++round)
        EXPECT_EQ(page(4), one) << "round " << round;
}

// The shape library learns from the new blobs: the same prototypes in the same order on any
// number of threads, and each new blob's prototype holds its text. The lists' own order (which
// later stages walk) is the same too.
TEST(RereadingStep, NewBlobsGetTheSamePrototypesAndListOrderOnOneAndFourThreads)
{
    auto keys = [](int threads) {
        Page p;
        Library lib = shape_library();
        p.context.shapes = lib.get();
        doubtful_lines(p, 9);
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 50, nullptr, threads);
        EXPECT_GT(n.linesReplaced, 0);
        std::vector<std::pair<std::vector<int>, std::u16string>> out;
        int recurrent = 0;
        for (int l = p.zones[p.zone].first_child; l != -1; l = p.lines[l].next_in_parent)
            for (int w = p.lines[l].leftmost_word(); w != -1; w = p.words[w].right_in_line)
                for (int b = p.words[w].leftmost_blob; b != -1; b = p.blobs[b].right_in_word) {
                    const sblob& B = p.blobs[b];
                    if (B.font != 1)
                        continue;
                    ++recurrent;
                    EXPECT_GE(B.shape, 0);
                    const std::u16string held = alternative_text(lib.get(), B.shape, B.alt());
                    EXPECT_EQ(held, std::u16string(1, char16_t(B.alternatives[0])));
                    out.push_back({{l, B.rect.x0, B.rect.x1, B.shape, B.alt()}, held});
                }
        EXPECT_GT(recurrent, 0);
        std::vector<int> order;
        for (int w = p.words.first; w != -1; w = p.words.next(w))
            order.insert(order.end(), {-1, p.words[w].line, p.words[w].rect.x0, p.words[w].rect.y0});
        for (int b = p.blobs.first; b != -1; b = p.blobs.next(b))
            order.insert(order.end(), {-2, p.blobs[b].line, p.blobs[b].rect.x0, p.blobs[b].alternatives[0]});
        out.push_back({order, u"list order"});
        return out;
    };
    const auto one = keys(1);
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(keys(4), one) << "round " << round;
}

TEST(RereadingStep, AFailingTaskIsTheStepsErrorAfterEveryTaskEnded)
{
    for (int threads : {1, 4}) {
        Page p;
        doubtful_lines(p, 8);
        auto s = std::make_shared<ScriptedReader::Shared>();
        s->during = [](int n) {
            if (n == 2)
                throw std::runtime_error("the reader broke");
        };
        ScriptedReader reader(s);
        try {
            reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words,
                        &p.blobs, 100, nullptr, threads);
            ADD_FAILURE() << "no exception with " << threads << " threads";
        } catch (...) {
            EXPECT_EQ(text_of_exception(std::current_exception()), "the reader broke");
        }
        EXPECT_EQ(s->active.load(), 0) << "a task still ran after the step";
        p.check_links();
    }
}

// The caller's thread is stopped (its progress callback cancels) while pool tasks are still in
// their reads; the tasks go on to write through the step's blob properties after the caller's
// exception. The step must outlive them.
TEST(RereadingStep, CancellationWaitsForRunningTasks)
{
    class CancelAtWords : public common::ProgressMonitor
    {
    public:
        std::mutex m;
        std::condition_variable cv;
        bool reading = false, cancelled = false;
        void report_percent(double percent) override
        {
            if (percent >= 85 && percent < 100) {
                {
                    // The stop comes while a read is under way (lines not started are dropped by it).
                    std::unique_lock<std::mutex> lock(m);
                    cv.wait_for(lock, std::chrono::seconds(20), [&] { return reading; });
                    cancelled = true;
                }
                cv.notify_all();
                throw common::ProgressMonitorStop();
            }
        }
    } monitor;
    Page p;
    doubtful_lines(p, 6);
    auto s = std::make_shared<ScriptedReader::Shared>();
    std::atomic<int> waitedOut{0};
    s->during = [&](int) {
        std::unique_lock<std::mutex> lock(monitor.m);
        monitor.reading = true;
        monitor.cv.notify_all();
        if (!monitor.cv.wait_for(lock, std::chrono::seconds(20), [&] { return monitor.cancelled; }))
            ++waitedOut;
    };
    ScriptedReader reader(s);
    try {
        reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs,
                    100, &monitor, 4);
        ADD_FAILURE() << "no cancellation";
    } catch (const common::ProgressMonitorStop&) {
    }
    EXPECT_EQ(waitedOut.load(), 0);
    EXPECT_EQ(s->active.load(), 0);
    EXPECT_GE(s->reads.load(), 1);
    p.check_links();
}

// A stop asked at a chosen report of the step (the caller's monitor answering "stop") ends it
// with the stop, with one reader and with a pool of four: the reads under way finish, the lines
// not started yet are dropped, no read outlives the call and the lists stay linked.
TEST(RereadingStep, StopAtAChosenReportEndsTheStep)
{
    class StopAtReport : public common::ProgressMonitor
    {
    public:
        explicit StopAtReport(int n) : n_(n) {}
        std::mutex m;
        std::condition_variable cv;
        bool stopped = false;
        void report_percent(double) override
        {
            if (++seen_ < n_)
                return;
            {
                std::lock_guard<std::mutex> lock(m);
                stopped = true;
            }
            cv.notify_all();
            throw common::ProgressMonitorStop();
        }

    private:
        int n_, seen_ = 0;
    };
    struct Case {
        int threads;
        int stopAt; // the report that answers "stop": the step's start, its first phase's two, then one per line
        int reads;  // lines read: exactly with one reader, at most with the pool
    };
    const Case cases[] = {{1, 1, 0}, {1, 4, 0}, {1, 8, 4}, {4, 1, 0}, {4, 8, 4}, {4, 12, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, stop at report " + std::to_string(c.stopAt));
        Page p;
        doubtful_lines(p, 10);
        StopAtReport monitor(c.stopAt);
        auto s = std::make_shared<ScriptedReader::Shared>();
        std::atomic<int> waitedOut{0}, lateStarts{0};
        // A pool's reads last until the stop, so that lines are still waiting when it comes.
        // The readers are released as the stop is thrown, a moment before the step can drop the
        // waiting lines: a reader may take one in that moment (a loaded machine shows it), which
        // is not a line read after the drop.
        const std::thread::id caller = std::this_thread::get_id();
        s->during = [&](int) {
            if (std::this_thread::get_id() == caller)
                return;
            std::unique_lock<std::mutex> lock(monitor.m);
            if (monitor.stopped) {
                ++lateStarts;
                return;
            }
            if (!monitor.cv.wait_for(lock, std::chrono::seconds(20), [&] { return monitor.stopped; }))
                ++waitedOut;
        };
        ScriptedReader reader(s);
        try {
            reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words,
                        &p.blobs, 100, &monitor, c.threads);
            ADD_FAILURE() << "the step was not stopped";
        } catch (const common::ProgressMonitorStop& e) {
            EXPECT_EQ(e.code(), common::ProgressMonitorStop::CODE);
        } catch (...) {
            ADD_FAILURE() << "the stop came out as " << text_of_exception(std::current_exception());
        }
        EXPECT_EQ(s->active.load(), 0) << "a read outlived the step";
        EXPECT_EQ(waitedOut.load(), 0);
        if (c.threads == 1) {
            EXPECT_EQ(s->reads.load(), c.reads);
        } else {
            EXPECT_LE(s->reads.load() - lateStarts.load(), c.reads) << "lines were read past the stop";
        }
        p.check_links();
    }
}

TEST(RereadingStep, ReadersForThreadsThatCannotBeMade)
{
    Page p;
    doubtful_lines(p, 2);
    const std::vector<int> before = p.layout();
    auto s = std::make_shared<ScriptedReader::Shared>();
    s->cloneFails = true;
    ScriptedReader reader(s);
    try {
        reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs,
                    100, nullptr, 4);
        ADD_FAILURE() << "no exception";
    } catch (const common::KitError& e) {
        EXPECT_STREQ(e.what(), "Could not clone engines for roviv reprocessing in multi-threaded mode");
    }
    EXPECT_EQ(s->reads.load(), 0);
    EXPECT_EQ(p.layout(), before);
}

TEST(RereadingRules, LatinWordsOfGreekAndCyrillicLinesAreFound)
{
    // The classic templates of a Greek or Cyrillic page hold no Latin letter: they read a Latin
    // word as digits, marks and the look-alikes they have.
    struct Case {
        const char16_t *classic, *recurrent;
        bool latin;
    };
    const Case cases[] = {
        { u"προσθέσετε μια ρ:Ι:'1οίο ΙΙ)", u"προσθέσετε μια photo ID", true },
        { u"πολλά τυχαία 1:)γε5. Είναι", u"πολλά τυχαία bytes. Είναι", true },
        { u"ΡΡ2 • Πρέπει να", u"PGP2. Πρέπει να", true }, // two classic words for one
        { u"ένα υ5ΡΓ 1:0 τύπου Ρί;·Ρ 2.χ.", u"ένα user ID τύπου PGP 2.x.", true }, // two stretches
        { u"- Программа Ьа5епс", u"- Программа basenc", true },
        { u"или __ Если строка", u"или -h. Если строка", true }, // marks only
        { u"ТЕМ, если не", u"TERM, если не", true }, // the look-alikes kept, R lost
        { u"παρακαλώ δώσε ΕΟ.", u"παρακαλώ δώσε EOF.", true },
        { u"ТЕМА письма", u"TEMA письма", false }, // look-alikes alone: no Latin letter
        { u"«Р:1:РЕ», или", u"«PIPE», или", true }, // twins alone; the templates lost the I
        { u"«Р:1:ТЕ», или", u"«PIPE», или", false }, // twins alone, a classic letter read otherwise
        { u"«Р:1:РЕ», иди", u"«PIPE», или", false }, // a word of the line read otherwise
        { u"Т:ЕМА письма", u"TEMA письма", false },
        { u"ТЕМА1 письма", u"TEMA1 письма", false },
        { u"в файлы «ХХ◊◊»,", u"в файлы «xx00»,", true }, // a code's digits read as marks
        { u"в файлы «хх◊◊»,", u"в файлы «xx00»,", true },
        { u"в файлы «ХХ1◊»,", u"в файлы «xx10»,", true }, // one of its digits lost
        { u"в файлы «ХХ01»,", u"в файлы «xx01»,", false }, // its digits kept: the alphabet untold
        { u"в файлы «ХХ◊◊»,", u"в файлы «yy00»,", false }, // other letters
        { u"в файлы «ХЖ◊◊»,", u"в файлы «xy00»,", false }, // a letter read otherwise
        { u"в файлы «ХХ◊◊»,", u"в файлы «xx»,", false }, // no code
        { u"των ΑΡΧΕΙΟ: και", u"των APXEIO1 και", false }, // capitals alone: the line's placeholder
        { u"ТЕМА письма", u"TEMR письма", false }, // a real word read otherwise
        { u"και η μέρα", u"και n μέρα", false }, // a Greek letter read Latin
        { u"ρ:Ι:'1οίο να", u"photo vα", false }, // a word read half Greek
        { u"σε κλειδί τύπου ΡΡ2.Χ.", u"ε κλειδί τύτπου PGP2..", false }, // Greek words read otherwise
        { u"ρ:Ι:'1οίο ΙΙ)", u"ρ:Ι:'1οίο ΙΙ)", false }, // nothing read otherwise
        { u"ρ:Ι:'1οίο ΙΙ) να", u"να", false }, // words left out
        { u"the 1ine is", u"the line is", false }, // a Latin line
        { u"1:)γε5.", u"байты.", false }, // not Latin
    };
    for (const Case& c : cases)
        EXPECT_EQ(reads_latin_words_whole(c.classic, c.recurrent), c.latin)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
    // A span of words whose classic text holds no letter takes its line's alphabet.
    struct Spanned {
        const char16_t *classic, *recurrent, *reference;
        bool latin;
    };
    const Spanned spans[] = {
        { u"[(_)2567 5214", u"RU2567 5214", u"[(_)2567 5214 8105 раз. Создание файла.", true },
        { u"[(_)2567 5214", u"RU2567 5214", u"[(_)2567 5214 8105 times. Made a file.", false }, // a Latin line
        { u"[(_)2567 5214", u"RU2567 5214", u"", false }, // no line to tell
        { u"[(_)2567 5214", u"RU2567 5214", u"[(_)2567 5214", false }, // the line tells none either
        { u"ТЕМ, если", u"TERM, если", u"the line is", true }, // the span's own letters tell
    };
    for (const Spanned& c : spans)
        EXPECT_EQ(reads_latin_words_whole(c.classic, c.recurrent, c.reference), c.latin)
            << utf8_of(c.classic) << " / " << utf8_of(c.reference);
    {
        // The reader's code on a Cyrillic line, the classic span of marks and digits.
        AcceptanceInput span;
        span.classic = u"[(_)2567 5214", span.recurrent = u"RU2567 5214";
        span.reference = u"[(_)2567 5214 8105 0117 9125 раз. Создание разрежённого файла.";
        span.averageWeight = 13, span.mean_proba = 0.96, span.min_proba = 0.767, span.classicWords = 1;
        span.classicLex = { 0, 0, 0 }, span.recurrentLex = { 0, 0, 0 };
        EXPECT_TRUE(accept_rereading(span));
        // Untold, the span's alphabet lets the code count as a word the lexicon does not know.
        span.reference.clear(), span.recurrentLex = { 0, 1, 0 };
        EXPECT_FALSE(accept_rereading(span)) << "no letters to tell the span's alphabet";
    }
    // Readings the tie's floors refused (the classic marks count as an unknown word, the Latin
    // word as none): the reader's confidence decides.
    AcceptanceInput in;
    in.classic = u"προσθέσετε μια ρ:Ι:'1οίο ΙΙ)";
    in.recurrent = u"προσθέσετε μια photo ID";
    in.averageWeight = 26.7, in.mean_proba = 0.953, in.min_proba = 0.47, in.classicWords = 4;
    in.classicLex = { 2, 4, 0 }, in.recurrentLex = { 2, 2, 0 };
    EXPECT_TRUE(accept_rereading(in));
    in.classic = u"безопасности 5Е[_п[__{х. Если не указана КОМАНДА";
    in.recurrent = u"безопасности SELinux. Если не указана КОМАНДА";
    in.averageWeight = 71.8, in.mean_proba = 0.87, in.min_proba = 0.116, in.classicWords = 6;
    in.classicLex = { 5, 6, 0 }, in.recurrentLex = { 5, 5, 0 };
    EXPECT_TRUE(accept_rereading(in));
    in.classic = u"ТЕМ, если не", in.recurrent = u"TERM, если не";
    in.averageWeight = 162, in.mean_proba = 0.915, in.min_proba = 0.45, in.classicWords = 3;
    in.classicLex = { 2, 3, 0 }, in.recurrentLex = { 2, 2, 0 };
    EXPECT_TRUE(accept_rereading(in));
    in.mean_proba = 0.75;
    EXPECT_FALSE(accept_rereading(in)) << "not confident enough";
    in.classic = u"в файлы «ХХ◊◊»,", in.recurrent = u"в файлы «xx00»,";
    in.averageWeight = 22.8, in.mean_proba = 0.925, in.min_proba = 0.565, in.classicWords = 3;
    in.classicLex = { 1, 2, 0 }, in.recurrentLex = { 1, 2, 0 };
    EXPECT_TRUE(accept_rereading(in)) << "a code whose digits the templates read as marks";
    in.classic = u"ρ:Ι:'1οίο ΙΙ) να", in.recurrent = u"photo ID va";
    in.mean_proba = 0.915, in.classicLex = { 1, 3, 0 }, in.recurrentLex = { 0, 0, 0 };
    EXPECT_FALSE(accept_rereading(in)) << "a Greek word the lexicon knows read in Latin letters";
    in.classic = u"ТЕМ, если не", in.recurrent = u"TERM, если не";
    in.mean_proba = 0.915, in.classicLex = { 2, 3, 0 }, in.recurrentLex = { 1, 2, 0 };
    EXPECT_FALSE(accept_rereading(in)) << "the lexicon knows fewer of its words";
}

TEST(RereadingRules, LatinWordsOverPiecesAreJudgedByTheReader)
{
    // The templates break a Latin word into pieces that may spell a short word of the line (па,
    // ар): the lexicon knows them, and counts no Latin word.
    struct Case {
        const char16_t *classic, *recurrent;
        bool pieces;
    };
    const Case cases[] = {
        { u"{:г19 па !1'1е, vег51оп.", u"trigname, version.", true }, // more pieces than words
        { u"- Программы «ар(:» или", u"- Программы «apt» или", true }, // marks in the t's place
        { u"- Программы «ар':» или", u"- Программы «apt» или", true },
        { u"ТЕМ, если не", u"TERM, если не", false }, // a word of the line, its R lost
        { u"P/N 6555-5469-G На старых", u"P/N 6555-5469-G Ha старых", false }, // a word read as its twins
        { u"ρ:Ι:'1οίο ΙΙ) να", u"photo ID va", false }, // a Greek word among the pieces
        { u"- Программы «Н\x1FР» или", u"- Программы HUP» или", false }, // the reader lost a quote
        { u"- Программы «арт» или", u"- Программы «apt» или", false }, // no Latin stretch
        { u"- Программы «ар(:» или", u"- Программы «ар(:» или", false }, // nothing read otherwise
    };
    for (const Case& c : cases)
        EXPECT_EQ(reads_latin_words_over_pieces(c.classic, c.recurrent), c.pieces)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
    // The lexicon knows a piece and no Latin word: the reader's confidence decides.
    AcceptanceInput in;
    in.classic = u"{:г19 па !1'1е, vег51оп.", in.recurrent = u"trigname, version.";
    in.averageWeight = 74.2, in.mean_proba = 0.992, in.min_proba = 0.934, in.classicWords = 4;
    in.classicLex = { 1, 4, 0 }, in.recurrentLex = { 0, 0, 0 };
    EXPECT_TRUE(accept_rereading(in));
    in.mean_proba = 0.75;
    EXPECT_TRUE(accept_rereading(in)) << "unsure on the mean, each character better than even";
    in.min_proba = 0.45;
    EXPECT_FALSE(accept_rereading(in)) << "unsure on the mean, a character no better than even";
    in.mean_proba = 0.992, in.min_proba = 0.1;
    EXPECT_FALSE(accept_rereading(in)) << "a character no better than a guess";
    in.classic = u"- Программы «ар(:» или", in.recurrent = u"- Программы «apt» или";
    in.averageWeight = 27.1, in.mean_proba = 0.975, in.min_proba = 0.778, in.classicWords = 4;
    in.classicLex = { 3, 3, 0 }, in.recurrentLex = { 2, 2, 0 };
    EXPECT_TRUE(accept_rereading(in));
    in.classic = u"«Р:1:РЕ», или", in.recurrent = u"«PIPE», или"; // twins alone, one read as its pieces
    in.averageWeight = 8.4, in.mean_proba = 0.75, in.min_proba = 0.479, in.leastReadOtherwise = 0.626;
    in.classicLex = { 1, 2, 0 }, in.recurrentLex = { 1, 2, 0 };
    EXPECT_TRUE(accept_rereading(in));
    in.classic = u"«Н\x1FР» или номером", in.recurrent = u"HUP» или номером";
    in.averageWeight = 119, in.mean_proba = 0.78, in.min_proba = 0.388, in.leastReadOtherwise = 0.666;
    in.classicLex = { 2, 3, 0 }, in.recurrentLex = { 2, 2, 0 };
    EXPECT_FALSE(accept_rereading(in)) << "the reader lost the opening quote";
    {
        // A table's cell of twins and a mark: neither it nor its line tells an alphabet; the
        // page's language does. Read for its unknown word, the lexicon can know no Latin one.
        AcceptanceInput cell;
        cell.classic = u"ОО:", cell.recurrent = u"OSOZ", cell.reference = u"ОО:";
        cell.averageWeight = 465, cell.mean_proba = 0.894, cell.min_proba = 0.751, cell.classicWords = 1;
        cell.classicLex = { 0, 1, 0 }, cell.recurrentLex = { 0, 0, 0 }, cell.needsKnown = true;
        EXPECT_FALSE(accept_rereading(cell)) << "no alphabet told";
        cell.page = common::CYRILLIC_ALPHABET;
        EXPECT_TRUE(accept_rereading(cell));
        cell.page = common::LATIN_ALPHABET;
        EXPECT_FALSE(accept_rereading(cell)) << "a Latin page's templates read Latin words";
        EXPECT_TRUE(reads_latin_words_whole(u"ОО:", u"OSOZ", u"", common::CYRILLIC_ALPHABET));
        EXPECT_FALSE(reads_latin_words_whole(u"ОО: is", u"OSOZ is", u"", common::CYRILLIC_ALPHABET))
            << "the line's own letters tell before the page";
    }
    in.leastReadOtherwise = 2;
    in.classic = u"P/N 6555-5469-G На старых", in.recurrent = u"P/N 6555-5469-G Ha старых";
    in.classicLex = { 2, 2, 0 }, in.recurrentLex = { 1, 2, 0 };
    EXPECT_FALSE(accept_rereading(in)) << "a word of the line read in its Latin twins";
}

// The stretches taken alone, "classic=reader" each, apart by '|'.
std::u16string stretches_taken(const std::u16string& classic, const RnnReading& r)
{
    // The words of the cases' lines a lexicon would know.
    const std::set<std::u16string> lexicon = { u"μια", u"σε", u"ένα", u"δώσε", u"τύπου", u"Δεν", u"Είναι", u"να",
        u"και", u"η", u"μέρα", u"το", u"ρε", u"ТЕМ", u"если", u"не", u"Программа", u"или", u"ΙΟ", u"ΗΟ" };
    const auto known = [&](std::u16string w) {
        while (!w.empty() && (w.back() == u'.' || w.back() == u','))
            w.pop_back();
        return lexicon.count(w) > 0;
    };
    const std::vector<std::u16string> c = [&] {
        std::vector<std::u16string> out(1);
        for (char16_t ch : classic)
            if (ch != u' ')
                out.back() += ch;
            else if (!out.back().empty())
                out.emplace_back();
        return out;
    }();
    const auto words = [](const std::vector<std::u16string>& w, size_t from, size_t to) {
        std::u16string out;
        for (size_t k = from; k < to; ++k)
            out += (k > from ? u" " : u"") + w[k];
        return out;
    };
    std::vector<std::u16string> read;
    for (const RnnWord& w : r.words) {
        read.emplace_back();
        for (const RnnChar& ch : w.chars)
            read.back() += ch.text;
    }
    std::u16string out;
    for (const WordStretch& s : latin_stretches_alone(classic, r, known))
        out += (out.empty() ? u"" : u"|") + words(c, s.classicFrom, s.classicTo) + u"="
            + words(read, s.readFrom, s.readTo);
    return out;
}

TEST(RereadingRules, LatinStretchesOfARefusedReadingAreTakenAlone)
{
    // The reader's other misreadings on the line ("οε" for "σε") refuse its reading whole; its
    // Latin words still stand for the classic non-words under them.
    struct Case {
        const char16_t *classic, *recurrent;
        double proba; // each of the reader's characters
        const char16_t* taken;
    };
    const Case cases[] = {
        { u"μια ρ1ιοιο 10 σε ένα", u"μια photo ID οε ένα", 0.95, u"ρ1ιοιο 10=photo ID" }, // side by side: one
        { u"παρα1<αλώ δώσε Ε'ΌΡ.", u"παρακαλώ δώσε EOF.", 0.95, u"Ε'ΌΡ.=EOF." },
        { u"τύπου ΡΡ2 • Δεν", u"τύπου PGP2. Δεν", 0.95, u"ΡΡ2 •=PGP2." }, // two classic words for one
        { u"τύπου Ρ (;Ρ2. Δεν", u"τύπου PGP2. Δεν", 0.95, u"Ρ (;Ρ2.=PGP2." }, // a lone letter, no word
        { u"τυαία γιε5. Είναι", u"τυχαία bytes. Είναι", 0.95, u"γιε5.=bytes." },
        { u"ένα υ5ΡΓ 1:0 του Ρί;·Ρ 2.χ.", u"ένα user ID τον PGP 2.x.", 0.95, u"υ5ΡΓ 1:0=user ID|Ρί;·Ρ 2.χ.=PGP 2.x." },
        { u"- Программа Ьа5епс иди", u"- Програма basenc или", 0.95, u"Ьа5епс=basenc" },
        { u"μια ρ1ιοιο 10 σε", u"μια photo ID οε", 0.7, u"" }, // the reader unsure of the stretch
        { u"ТЕМ, если не", u"TERM, есл не", 0.95, u"" }, // a word of the line's letters is kept
        { u"ρ1ιοιο να", u"photo vα", 0.95, u"ρ1ιοιο=photo" }, // a word read half Greek is not taken
        { u"και η μέρα", u"και n μερα", 0.95, u"" }, // a Greek word read Latin
        { u"«Р:1:РЕ», иди", u"«PIPE», или", 0.95, u"" }, // Latin twins alone tell no alphabet
        { u"the 1ine is", u"the line is", 0.95, u"" }, // a Latin line
        { u"1:)γε5. καλή", u"байты. калн", 0.95, u"" }, // not Latin
        { u"ρ1ιοιο 10", u"ρ1ιοιο 10", 0.95, u"" },
        { u"το ρι.", u"το apt.", 0.95, u"ρι.=apt." }, // the line's letters, no word the lexicon knows
        { u"το ρε.", u"το apt.", 0.95, u"" }, // a word it knows // nothing read otherwise
        { u"περίπτωση, η ρ", u"περίπτωση, η cp", 0.95, u"ρ=cp" }, // c: Cyrillic draws it, Greek does not
        { u"1996 г.) ФАЙЛ", u"1996 r) ФАЙЛ", 0.95, u"" }, // a lone letter of the line read as a Latin one
        { u"суффикс «с(» и", u"суффикс «d» и", 0.95, u"«с(»=«d»" }, // a letter's pieces
        { u"случае ·ср", u"случае cp", 0.95, u"" }, // both letters Cyrillic twins
        { u"ένα υ5 ΙΟ. Μυστικά", u"ένα user ID. Μυστικά", 0.95, u"υ5 ΙΟ.=user ID." }, // D: no Greek form
        { u"ένα ΙΟ υ5 να", u"ένα ID user να", 0.95, u"ΙΟ υ5=ID user" }, // before the run too
        { u"ένα ΙΟ. Μυστικά", u"ένα ID. Μυστικά", 0.95, u"" }, // no Latin run beside the known word
        { u"ένα υ5 ΙΟ.", u"ένα user IO.", 0.95, u"υ5=user" }, // twins alone keep the known word
        { u"ένα υ5 ΙΟ.", u"ένα user IDE.", 0.95, u"υ5=user" }, // a letter more
        { u"ένα υ5 ΗΟ.", u"ένα user ID.", 0.95, u"υ5=user" }, // a twin read otherwise
        // Unsure on the mean: taken where the classic words are the twins alone, the rest lost
        // or broken into marks, each character better than even.
        { u"περίπτωση, η ρ", u"περίπτωση, η cp", 0.6, u"ρ=cp" },
        { u"η €ρ δημιουργεί", u"η cp δημιουργεί", 0.6, u"€ρ=cp" },
        { u"η (;ρ δημιουργεί", u"η cp δημιουργεί", 0.6, u"(;ρ=cp" },
        { u"τύπου Ρ (;Ρ2. Δεν", u"τύπου PGP2. Δεν", 0.6, u"Ρ (;Ρ2.=PGP2." },
        { u"η (;ρ δημιουργεί", u"η cp δημιουργεί", 0.45, u"" }, // a character no better than even
        { u"η ορ δημιουργεί", u"η cp δημιουργεί", 0.6, u"" }, // a classic letter that is no twin
        { u"η ρ δημιουργεί", u"η cpu δημιουργεί", 0.6, u"" }, // u has a Greek twin the classic lost
        { u"μια ρ1ιοιο 10 σε", u"μια photo ID οε", 0.6, u"" }, // other letters than the twins
        { u"в «Н\x1FР» или", u"в HUP» или", 0.6, u"" }, // the reader lost the opening quote
    };
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.recurrent);
        for (RnnWord& w : r.words)
            for (RnnChar& ch : w.chars)
                ch.proba = c.proba;
        EXPECT_EQ(utf8_of(stretches_taken(c.classic, r)), utf8_of(c.taken)) << utf8_of(c.recurrent);
    }
    // Likely on the mean, but with a character no better than a guess.
    RnnReading r = spelled_reading(u"τυχαία b|y|t|e|s|.");
    for (RnnWord& w : r.words)
        for (RnnChar& ch : w.chars)
            ch.proba = 0.99;
    r.words[1].chars[2].proba = 0.1;
    EXPECT_EQ(utf8_of(stretches_taken(u"τυαία γιε5.", r)), "");
    r.words[1].chars[2].proba = 0.5;
    EXPECT_EQ(utf8_of(stretches_taken(u"τυαία γιε5.", r)), "γιε5.=bytes.");
}

TEST(RereadingRules, WordsWhoseLettersTheClassicBrokeAreTakenAlone)
{
    // The reader's other misreadings on the line ("nov" for "now") refuse its reading whole; the
    // words it read whole where the classic engine read pieces of letters still stand.
    const std::set<std::u16string> lexicon
        = { u"Remove", u"the", u"DIRECTORY", u"now", u"är", u"los", u"enteros", u"Typ", u"Rabbit", u"dell'arte", u"por",
              u"CRC", u"FILE(5)", u"NUM", u"EROs", u"la", u"Dobbiamo", u"JavaScript", u"quieres", u"ATENCIÓN",
              u"file", u"más", u"están", u"mes" };
    const auto known = [&](std::u16string w) {
        while (!w.empty() && (w.back() == u'.' || w.back() == u','))
            w.pop_back();
        return lexicon.count(w) > 0;
    };
    struct Case {
        const char16_t *classic, *recurrent;
        double proba; // each of the reader's characters
        const char16_t* taken;
    };
    const Case cases[] = {
        { u"Remove the DIREC'I''ORY. now", u"Remove the DIRECTORY. nov", 0.95, u"DIREC'I''ORY.=DIRECTORY." },
        { u"är ina.[ ktiverat.", u"är inaktiverat.", 0.95, u"ina.[ ktiverat.=inaktiverat." }, // the same letters
        { u"los NUM' EROs enteros", u"los NÚMEROs enteros", 0.95, u"NUM' EROs=NÚMEROs" }, // an accent as a mark
        { u"los NUM' EROs enteros", u"los NÚM' EROs enteros", 0.95, u"" },
        { u"los NUM EROs enteros", u"los NÚMEROs enteros", 0.95, u"" }, // no piece between the letters
        // A compound: each part the classic one or a known word.
        { u"Ungültiger diff-'I'yp", u"Ungültiger diff-Typ", 0.95, u"diff-'I'yp=diff-Typ" },
        { u"Ungültiger diff-'I'yp", u"Ungültiger dif-Typ", 0.95, u"" },
        { u"Ungültiger diff-'I'yp", u"Ungültiger diff-Tyq", 0.95, u"" },
        { u"the DIREC'I''ORY. now", u"the DIRECTORY. nov", 0.7, u"" }, // the reader unsure of the word
        { u"the Ren1ove now", u"the Rabbit nov", 0.95, u"" }, // a known word, but other letters
        { u"the Ren1ove now", u"the Remove: nov", 0.95, u"" }, // no word known, nor the same letters
        { u"a l'hornme b", u"a l\u2019homme b", 0.95, u"" }, // the reader's own mark between letters
        { u"la dell'arte", u"la dellarte", 0.95, u"" }, // the classic word is known
        { u"32 bit ORO porv", u"32 bit CRC por", 0.95, u"" }, // no piece between letters
        { u"in' ak' ti' ve' rat", u"inaktiverat", 0.95, u"" }, // more pieces than a word breaks into
        { u"ina.[ ktiverat.", u"ina kti verat.", 0.95, u"" }, // read as more words
        { u"quieres ... ATENCION: la", u"quieres.. ATENCIÓN: la", 0.95, u"" }, // a word of marks alone
        // A capital after small letters.
        { u"1 DobbiaIIto generare", u"* Dobbiamo generare", 0.95, u"DobbiaIIto=Dobbiamo" },
        { u"il JavaScrlpt di", u"il JavaScript dl", 0.95, u"" }, // the reader's own capital after small letters
        // A word's number 1 set apart and read as a stroke letter.
        { u"When FILE I or", u"When FILE1 on", 0.95, u"FILE I=FILE1" },
        { u"till HOPP l, om", u"till HOPP1, on", 0.95, u"HOPP l,=HOPP1," },
        { u"When FILE I or", u"When FILE2 on", 0.95, u"" },
        { u"When FILE Il or", u"When FILE11 on", 0.95, u"" }, // no one stroke
        { u"When FILE I or", u"When FILE1 on", 0.7, u"FILE I=FILE1" }, // the letters are the classic ones
        { u"When FILE I or", u"When FILE1 on", 0.1, u"" }, // a guess
        { u"the FILE(s) now", u"the FILE(5) nov", 0.95, u"" }, // a plural's parentheses; a letter read as a digit
        { u"the FIL'E(s) now", u"the FILE(5) nov", 0.95, u"" },
        // The pieces alone read as letters, the letters around them the same: no word known.
        { u"the Sen1ove now", u"the Semove nov", 0.95, u"Sen1ove=Semove" },
        { u"the \u201DSen1ove\" now", u"the \u201CSemove\u201D nov", 0.95, u"\u201DSen1ove\"=\u201CSemove\u201D" },
        { u"the Sen1ove now", u"the Semeve nov", 0.95, u"" }, // a letter away from the pieces read otherwise
        { u"the Sen1ove now", u"the Se1nove nov", 0.95, u"" }, // the reader's own digit
        { u"the Sen1ove now", u"the Seove nov", 0.95, u"" }, // the pieces lost
        { u"the Sen1ove now", u"the Semove nov", 0.1, u"" }, // a guess
        // Two letters broken into pieces, the word's own marks beside them read alike by both.
        { u"geen Acqu.\u00EE.r\\3::ftp::ProxyLogin is", u"geen Acquire::ftp::ProxyLogin is", 0.95,
            u"Acqu.\u00EE.r\\3::ftp::ProxyLogin=Acquire::ftp::ProxyLogin" },
        { u"geen Acqu.\u00EE.r\\3::ftp is", u"geen Acquire:;ftp is", 0.95, u"" }, // the reader's own mark
        { u"the S.:.,\u00B0;'ve now", u"the Semove nov", 0.95, u"" }, // more pieces than two letters break into
        { u"the Sab.c,ve now", u"the Semove nov", 0.95, u"" }, // mostly letters: no pieces
        { u"the Sen1ove now", u"the Sen1ovel nov", 0.95, u"" },
        { u"the S1n1ove now", u"the Sxxxxove nov", 0.95, u"" }, // more letters than the pieces hold
        { u"the Sen1ove now", u"the Sen1ove, nov", 0.95, u"" }, // a mark more
        { u"till \u00B0b- ett", u"till ob- ett", 0.95, u"\u00B0b-=ob-" }, // a piece at the word's edge
        { u"the \u00AB0pt-mark now", u"the \u00ABapt-mark nov", 0.95, u"\u00AB0pt-mark=\u00ABapt-mark" },
        { u"the 3\u00B0 now", u"the 30 nov", 0.95, u"" }, // a number
        { u"the 0 now", u"the O nov", 0.95, u"" }, // no letter of the classic word stands
        { u"the I\u00B0- now", u"the lo- nov", 0.95, u"" },
        { u"the rango, now", u"the rangos nov", 0.95, u"" }, // a mark read as a letter
        // A note's number 1 after a word, read by the classic shapes as a stroke or a quote.
        { u"till radnummer. t Skriv", u"till radnummer.1 Skriv", 0.95, u"radnummer. t=radnummer.1" },
        { u"el secundario.I Los", u"el secundario.1 Los", 0.95, u"secundario.I=secundario.1" },
        { u"the fiie. t Next", u"the file.1 Next", 0.95, u"fiie. t=file.1" }, // a word it knows
        { u"installare. ' Ora", u"installare.1 Ora", 0.95, u"installare. '=installare.1" },
        { u"ou \u00ABR\u00C9PI R\u00C9P2", u"ou \u00ABR\u00C9P1 R\u00C9P2", 0.95, u"\u00ABR\u00C9PI=\u00ABR\u00C9P1" },
        { u"the mail now", u"the mai1 nov", 0.95, u"" }, // a stroke after a small letter is its own letter
        { u"the AI now", u"the A1 nov", 0.95, u"" }, // one capital before it
        { u"the fiie. t Next", u"the file.7 Next", 0.95, u"" }, // no note's 1
        { u"till radnummer. t Skriv", u"till radnummer.1 Skriv", 0.1, u"" }, // a guess
        // A figure alone between small letters read as the letter of a word the lexicon knows:
        // each letter better than a guess is enough, unsure on the mean as the reader is of a
        // face's accents.
        { u"una vez m6s ya", u"una ve2 más ya", 0.6, u"m6s=más" },
        { u"no est6n mas", u"no están nas", 0.6, u"est6n=están" },
        { u"una vez m6s ya", u"una ve2 más ya", 0.1, u"" }, // a guess
        { u"una vez m6s ya", u"una ve2 més ya", 0.6, u"" }, // a word the lexicon does not know
        { u"the M6s now", u"the Mes nov", 0.6, u"" }, // a capital before the figure
        { u"the m6s1 now", u"the mes1 nov", 0.6, u"" }, // a number's own figures
        { u"the 6s now", u"the es nov", 0.6, u"" }, // the figure opens the word
    };
    // Likely on the mean, but with a character no better than a guess: the lexicon settles it,
    // nothing else does.
    const auto unsure = [](const std::u16string& spelled) {
        RnnReading r = spelled_reading(spelled);
        for (RnnWord& w : r.words)
            for (RnnChar& ch : w.chars)
                ch.proba = 0.99;
        r.words[1].chars[2].proba = 0.1;
        return r;
    };
    EXPECT_EQ(mended_stretches_alone(u"the DIREC'I''ORY. now", unsure(u"the D|I|R|E|C|T|O|R|Y|. nov"), known).size(), 1u);
    EXPECT_EQ(mended_stretches_alone(u"är ina.[ ktiverat.", unsure(u"är i|n|a|k|t|i|v|e|r|a|t|."), known).size(), 0u);
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.recurrent);
        for (RnnWord& w : r.words)
            for (RnnChar& ch : w.chars)
                ch.proba = c.proba;
        std::u16string out;
        const auto split = [](const std::u16string& text) {
            std::vector<std::u16string> out(1);
            for (char16_t ch : text)
                if (ch != u' ')
                    out.back() += ch;
                else if (!out.back().empty())
                    out.emplace_back();
            return out;
        };
        const std::vector<std::u16string> cw = split(c.classic), rw = split(c.recurrent);
        const auto words = [](const std::vector<std::u16string>& w, size_t from, size_t to) {
            std::u16string t;
            for (size_t k = from; k < to; ++k) {
                if (k > from)
                    t += u' ';
                t += w[k];
            }
            return t;
        };
        for (const WordStretch& s : mended_stretches_alone(c.classic, r, known)) {
            if (!out.empty())
                out += u'|';
            out += words(cw, s.classicFrom, s.classicTo);
            out += u'=';
            out += words(rw, s.readFrom, s.readTo);
        }
        EXPECT_EQ(utf8_of(out), utf8_of(c.taken)) << utf8_of(c.classic);
    }
}

TEST(RereadingRules, ARefusedLinesWordsTheLexiconSettlesAreTakenAlone)
{
    // The reader's other misreadings on the line ("nuw" for "now") refuse its reading whole; a
    // word it read that the lexicon knows, where the classic engine read none, still stands.
    const std::set<std::u16string> lexicon = { u"the", u"now", u"verificatie", u"groepsinformatie", u"things", u"thin",
        u"form", u"farm", u"be", u"staan", u"bestaan", u"aan", u"cat" };
    const auto known = [&](std::u16string w) {
        while (!w.empty() && (w.back() == u'.' || w.back() == u',' || w.back() == u':'))
            w.pop_back();
        return lexicon.count(w) > 0;
    };
    // Words laid in cells as typed_words lays them, the empty ones between blank cells left out.
    const auto laid = [](const std::u16string& layout) {
        auto words = typed_words(layout);
        words.erase(
            std::remove_if(words.begin(), words.end(), [](const auto& w) { return w.first.empty(); }), words.end());
        return words;
    };
    struct Case {
        const char* name;
        const char16_t *classic, *read; // laid in the same cells
        double proba; // each of the reader's characters
        const char16_t* taken;
    };
    const Case cases[] = {
        { "pieces, the letters between them lost", u"the_veri__ca__e_now", u"the_verificatie_nuw", 0.95,
            u"veri ca e=verificatie" },
        { "one word misread", u"the_groepsinfcrn1ae_now", u"the_groepsinformatie_nuw", 0.95,
            u"groepsinfcrn1ae=groepsinformatie" },
        { "a mark cut the word", u"Vah'datable_thin'|gs:_now", u"Validatable_things:_nuw", 0.95, u"thin' gs:=things:" },
        { "the classic word is known", u"the_form_now", u"the_farm_nuw", 0.95, u"" },
        { "the pieces joined are known", u"the_be|staan_now", u"the_bestaan_nuw", 0.95, u"" },
        { "known pieces, the letters between them lost", u"the_be__aan_now", u"the_bestaan_nuw", 0.95,
            u"be aan=bestaan" },
        { "the reader's word is unknown", u"the_veri__ca__e_now", u"the_verificafie_nuw", 0.95, u"" },
        { "the boxes disagree", u"the_groepsinfcrn1ae_now", u"the______groepsinformatie_nuw", 0.95, u"" },
        { "a short word", u"the_cst_now", u"the_cat_nuw", 0.95, u"" },
        { "a guess", u"the_groepsinfcrn1ae_now", u"the_groepsinformatie_nuw", 0.1, u"" },
        { "unlikely on the mean", u"the_groepsinfcrn1ae_now", u"the_groepsinformatie_nuw", 0.6, u"" },
        { "more pieces than a word breaks into", u"the_v|e|r|i__ca__e_now", u"the_verificatie_nuw", 0.95, u"" },
        { "letters unlike", u"the_grxxxxxxxxxxatie_now", u"the_groepsinformatie_nuw", 0.95, u"" },
        { "too few letters kept", u"the_v__________e_now", u"the_verificatie_nuw", 0.95, u"" },
    };
    for (const Case& c : cases) {
        RnnReading r;
        r.has_line = true;
        for (const auto& [text, boxes] : laid(c.read)) {
            RnnWord w;
            w.box = { boxes.front().left, boxes.back().right, 0, 30 };
            for (size_t k = 0; k < text.size(); ++k)
                w.chars.push_back(RnnChar { std::u16string(1, text[k]), boxes[k], c.proba });
            r.words.push_back(w);
            r.text += (r.text.empty() ? u"" : u" ") + text;
        }
        std::vector<ClassicWordBox> classic;
        for (const auto& [text, boxes] : laid(c.classic))
            classic.push_back({ text, { boxes.front().left, boxes.back().right, 0, 30 } });
        const auto words = [](const auto& list, size_t from, size_t to, const auto& text) {
            std::u16string t;
            for (size_t k = from; k < to; ++k) {
                if (k > from)
                    t += u' ';
                t += text(list[k]);
            }
            return t;
        };
        std::u16string out;
        for (const WordStretch& s : lexicon_words_alone(classic, r, known)) {
            if (!out.empty())
                out += u'|';
            out += words(classic, s.classicFrom, s.classicTo, [](const auto& w) { return w.text; });
            out += u'=' + words(r.words, s.readFrom, s.readTo, [](const RnnWord& w) {
                std::u16string t;
                for (const RnnChar& ch : w.chars)
                    t += ch.text;
                return t;
            });
        }
        EXPECT_EQ(utf8_of(out), utf8_of(c.taken)) << c.name;
    }
}

// A numbered name of capitals, which no lexicon judges, takes the classic marks over its capitals
// up to the first letter read otherwise; a word of letters alone or a small letter's mark does not.
TEST(RereadingRules, NumberedCapitalsTakeTheClassicMarksOverThem)
{
    const std::vector<int> portuguese{common::PORTUGUESE};
    const ClassicCase cases[] = {
        { u"Os NUM1 e", u"Os NÚM1 e", u"Os NÚM1 e" },
        { u"Os NUM1 e", u"Os NÛlv\\1 e", u"Os NÚM1 e" },   // the classic M in pieces, Û settled
        { u"(NUM2),", u"(NÛM2),", u"(NÚM2)," },              // marks around it
        { u"Os NUM1 e", u"Os NlvÛ1 e", u"Os NUM1 e" },       // the mark after a letter read otherwise
        { u"Os NUM e", u"Os NÚM e", u"Os NUM e" },           // letters alone: the lexicon's to judge
        { u"Os Num1 e", u"Os Núm1 e", u"Os Num1 e" },        // a small letter
        { u"Os NAM1 e", u"Os NÅM1 e", u"Os NAM1 e" },        // a ring Portuguese does not write
    };
    expect_readings(cases, [&](RnnReading& r, const char16_t* classic) {
        keep_classic_marks_of_numbered_capitals(r, classic, portuguese);
    });
}

TEST(RereadingRules, AcceptedWordsTakeTheClassicSmallLettersOfTheirCapitalsShape)
{
    struct Case {
        const char16_t *classic, *recurrent, *expected;
        int changed;
    };
    const Case cases[] = {
        { u"«Р:1:РЕ», или", u"«PIPE», ИЛИ", u"«PIPE», или", 1 }, // small letters beside capitals
        { u"Если значение", u"ЕСЛИ значение", u"Если значение", 1 },
        { u"если значение", u"ЕСЛИ значение", u"ЕСЛИ значение", 0 }, // е and Е are two shapes
        { u"СОК сок", u"СОК СОК", u"СОК сок", 1 },
        { u"СОРОК сорок", u"СОРОК СОРОК", u"СОРОК СОРОК", 0 }, // р descends: another shape than Р
        { u"СОРОК x", u"сорок x", u"сорок x", 0 }, // the classic capitals are not taken
        { u"SOURCES vers", u"SOURCEs vers", u"SOURCEs vers", 0 }, // its capitals beside capitals are not taken
        { u"«AUtoRemover»", u"«AutoRemover»", u"«AutoRemover»", 0 },
        { u"x или", u"ИДИ", u"ИДИ", 0 }, // another letter besides
        { u"a b c или", u"ИЛИ", u"ИЛИ", 0 }, // too far on
        { u"x или y или", u"ИЛИ ИЛИ", u"или или", 2 }, // each classic word once, in order
        { u"cow", u"COW", u"cow", 1 }, // Latin twins of one shape
        { u"сор", u"COP", u"COP", 0 }, // a descending Cyrillic р is no Latin capital's twin
        { u"файл «с»", u"файл «C»", u"файл «c»", 1 }, // twins in two alphabets: the reader's
        { u"параметры -с", u"параметры -C", u"параметры -c", 1 }, // an option's letter the reader's
        { u"файл «соо»", u"файл «COO»", u"файл «coo»", 1 }, // a word's letters the reader's alphabet
        { u"o0", u"OO", u"OO", 0 }, // a digit is no letter's twin
        { u"соста.вить", u"Составить", u"составить", 1 }, // a speck between the classic letters
        { u"сос:та.вить", u"Составить", u"составить", 1 },
        { u"соста.вить", u"Сотавить", u"Сотавить", 0 }, // another word without the speck
    };
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.recurrent);
        EXPECT_EQ(keep_classic_case(r, c.classic), c.changed) << utf8_of(c.recurrent);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << utf8_of(c.recurrent);
        std::u16string fromWords;
        for (const RnnWord& w : r.words) {
            if (!fromWords.empty())
                fromWords += u' ';
            for (const RnnChar& ch : w.chars)
                fromWords += ch.text;
        }
        EXPECT_EQ(utf8_of(fromWords), utf8_of(c.expected)) << "the characters follow";
    }
}

// A letter foreign to the page's languages (å on a German page) weighs against the reading that
// brings it: refused where the classic reading is as good by the lexicon, taken where the
// lexicon knows more of its words; a letter of the languages (ä, or å on a Swedish page) changes
// nothing, nor does another alphabet's word.
TEST(RereadingRules, ALetterForeignToThePagesLanguagesWeighsAgainstAReading)
{
    const auto lex = [](int known, int words) {
        LexiconCount n;
        n.known = known, n.words = words;
        return n;
    };
    const struct Case {
        const char16_t *classic, *recurrent;
        std::vector<int> languages;
        LexiconCount classicLex, recurrentLex;
        bool accepted;
        const char* why;
    } cases[] = {
        {u"des Bändchens inl1e", u"des Båndchens inne", {common::GERMAN}, lex(2, 3), lex(2, 3), false,
         "a foreign letter, as many known words"},
        {u"des Bandchens inl1e", u"des Båndchens inne", {common::GERMAN}, lex(1, 3), lex(2, 3), true,
         "a foreign letter, but the lexicon knows more words"},
        {u"des Bändchens inl1e", u"des Bändchens inne", {common::GERMAN}, lex(2, 3), lex(2, 3), true,
         "a letter of the language"},
        {u"des Bändchens inl1e", u"des Båndchens inne", {common::SWEDISH}, lex(2, 3), lex(2, 3), true,
         "å is a Swedish letter"},
        {u"des Bändchens inl1e", u"des Båndchens inne", {common::GERMAN, common::SWEDISH}, lex(2, 3), lex(2, 3),
         true, "a letter of one of the languages"},
        {u"des Bändchens inl1e", u"des Båndchens inne", {}, lex(2, 3), lex(2, 3), true, "no languages told"},
        {u"des Båndchens inl1e", u"des Båndchens inne", {common::GERMAN}, lex(2, 3), lex(2, 3), true,
         "the classic reading holds it too"},
        {u"das Wort 26yoc", u"das Wort λόγος", {common::GERMAN}, lex(2, 3), lex(2, 3), true,
         "another alphabet's word"},
    };
    for (const Case& c : cases) {
        AcceptanceInput in;
        in.classic = c.classic, in.recurrent = c.recurrent, in.averageWeight = 60;
        in.mean_proba = 0.97, in.min_proba = 0.8, in.classicWords = 3;
        in.classicLex = c.classicLex, in.recurrentLex = c.recurrentLex, in.languages = c.languages;
        EXPECT_EQ(accept_rereading(in), c.accepted) << c.why;
        EXPECT_EQ(accept_line_picture_reading(in), c.accepted) << c.why << ", a line picture";
    }
}

// The reader's letter of the page's language where the classic engine read a foreign one, and
// nothing else read otherwise, is taken when the reader is confident on the mean, though its
// least character is unsure and the lexicon knows neither word.
TEST(RereadingRules, AReadingThatOnlyMendsForeignLettersIsTakenWhenConfident)
{
    const std::vector<int> swedish{common::SWEDISH};
    const struct Case {
        const char16_t *classic, *recurrent;
        std::vector<int> languages;
        bool mends;
    } cases[] = {
        {u"denna certifikatbegâran. VARNING:", u"denna certifikatbegäran. VARNING:", swedish, true},
        {u"denna certifikatbegâran.", u"denna certifikat begäran.", swedish, true}, // spaces aside
        {u"denna certifikatbegâran.", u"denna certifikatbegaran.", swedish, true},  // any letter of it
        {u"denna certifikatbegâran.", u"denna certifikatbegäran,", swedish, false}, // read otherwise besides
        {u"denna certifikatbegâran.", u"denna certifikatbegéran.", swedish, false}, // foreign for foreign
        {u"denna certifikatbegäran.", u"denna certifikatbegaran.", swedish, false}, // no foreign letter
        {u"denna certifikatbegâran.", u"denna certifikatbegäran.", {common::FRENCH}, false}, // â is French
        {u"denna certifikatbegâran.", u"denna certifikatbegäran.", {}, false},
        {u"λόγος certifikatbegâran.", u"λόγος certifikatbegäran.", swedish, false}, // another alphabet
    };
    for (const Case& c : cases)
        EXPECT_EQ(mends_foreign_letters(c.classic, c.recurrent, c.languages), c.mends) << utf8_of(c.recurrent);
    const auto lex = [](int known, int words) {
        LexiconCount n;
        n.known = known, n.words = words;
        return n;
    };
    AcceptanceInput in;
    in.classic = cases[0].classic, in.recurrent = cases[0].recurrent, in.languages = swedish;
    in.averageWeight = 6.6, in.mean_proba = 0.96, in.min_proba = 0.29, in.classicWords = 6;
    in.classicLex = lex(5, 6), in.recurrentLex = lex(5, 6);
    EXPECT_TRUE(accept_rereading(in));
    in.mean_proba = 0.85;
    EXPECT_FALSE(accept_rereading(in)) << "not confident enough";
    in.mean_proba = 0.96, in.recurrentLex = lex(4, 6);
    EXPECT_FALSE(accept_rereading(in)) << "the lexicon knows fewer of its words";
    in.recurrentLex = lex(5, 6), in.languages = {};
    EXPECT_FALSE(accept_rereading(in)) << "no languages told: the tie's floors hold";
}

TEST(RereadingRules, AForeignStrokeMarkIsTheLanguagesLetterUnderAStrokeThatMakesAWord)
{
    const std::set<std::u16string> words{u"NÚMERO", u"NUMERO", u"NÜMERO", u"características", u"però", u"peró", u"Ángel"};
    const auto known = [&](const std::u16string& w) { return words.count(w) > 0; };
    const std::vector<int> portuguese{common::PORTUGUESE}, spanish{common::SPANISH}, italian{common::ITALIAN},
        swedish{common::SWEDISH};
    const struct Case {
        const char16_t *read, *settled;
        std::vector<int> languages;
    } cases[] = {
        {u"NÛMERO(s)", u"NÚMERO(s)", portuguese}, // the acute, not the bare U nor the diaeresis
        {u"NÙMERO(S)", u"NÚMERO(S)", spanish},
        {u"caracterîsticas", u"características", portuguese},
        {u"perô", u"però", italian},
        {u"NÛMI", u"", portuguese}, // no word with it
        {u"Ãngel", u"", italian}, // Àngel is no word: a name keeps its mark
        {u"perû", u"", {common::FRENCH, common::ITALIAN}}, // û is French
        {u"perõ", u"", {common::SPANISH, common::ITALIAN}}, // peró and però: the lexicon cannot choose
        {u"tangentkombinatîonen", u"", swedish}, // Swedish sets no mark over an i
        {u"NÖMERO", u"", portuguese}, // two dots are not one stroke
        {u"NÛMERÔ", u"", spanish}, // two foreign letters
        {u"NÚMERO", u"", portuguese}, // nothing foreign
        {u"NÛMERO", u"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_of(foreign_stroke_mark_settled(c.read, c.languages, known)), utf8_of(c.settled))
            << utf8_of(c.read);
}

// A doubtful line whose reading of the picture cut to its words was refused is read once more
// with paper above and below it (a quarter of its height); a line not in doubt, or a camera's
// (whose picture has paper already), is read once.
TEST(RereadingStep, ARefusedDoubtfulLineIsReadAgainWithPaperAboveAndBelow)
{
    // Confident only where the picture's top row is paper.
    class PaperReader : public LineReader
    {
    public:
        bool neverConfident = false;
        std::vector<int> heights, toldPaper;
        int read(const LineImage& image, RnnReading& out) override
        {
            heights.push_back(image.height);
            toldPaper.push_back(image.paper_above + image.paper_below);
            bool paperOnTop = true;
            for (int x = 0; x < image.width; ++x)
                paperOnTop = paperOnTop && !(image.bits[size_t(x / 8)] & (0x80 >> (x % 8)));
            out = reading_of(image, paperOnTop && !neverConfident ? 0.99 : 0.3);
            return 0;
        }
        std::unique_ptr<LineReader> clone() override { return nullptr; }
    };
    struct Case {
        const char* what;
        int weight;
        bool camera, neverConfident;
        std::vector<int> heights; // of the pictures read
        int replaced;
    };
    const int H = 20, paper = H / 4;
    const Case cases[] = {
        {"in doubt: read again with paper, taken", 200, false, false, {H, H + 2 * paper}, 1},
        {"in doubt, refused both times", 200, false, true, {H, H + 2 * paper}, 0},
        {"not in doubt: read once", 20, false, false, {H}, 0},
        {"a camera's picture has its paper already", 200, true, false, {3 * H}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page p;
        p.context.camera_picture = c.camera ? 1 : 0;
        const int l = p.add_line();
        p.add_word(l, 40, 30, u"qzx", c.weight);
        p.add_word(l, 100, 30, u"vvkq", c.weight);
        PaperReader reader;
        reader.neverConfident = c.neverConfident;
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 100, nullptr, 1);
        EXPECT_EQ(reader.heights, c.heights);
        // Off the receipt road the normalizer is told of no added paper: it reads the margin as
        // it always has.
        EXPECT_EQ(reader.toldPaper, std::vector<int>(c.heights.size(), 0));
        EXPECT_EQ(n.linesRead, 1);
        EXPECT_EQ(n.linesReplaced, c.replaced);
        p.check_links();
    }
}

namespace
{

// A network's output that reads `text` in each of its frames with probability `p` (a frame a
// character, a blank frame after each), the rest spread over the other labels; the alphabet the
// small letters and the space.
LineActivations activations_of(const std::u16string& text, float p)
{
    LineActivations v;
    v.alphabet = u"abcdefghijklmnopqrstuvwxyz ";
    v.labels = int(v.alphabet.size()) + 1;
    const float rest = (1 - p) / float(v.labels - 1);
    auto frame = [&](size_t label) {
        for (size_t k = 0; k < size_t(v.labels); ++k)
            v.probs.push_back(k == label ? p : rest);
    };
    for (char16_t c : text) {
        frame(v.alphabet.find(c));
        frame(size_t(v.labels - 1));
    }
    return v;
}

} // namespace

// A doubtful line whose reading was refused, where the network was unsure of it, is read again
// cut as the line road cuts a line picture (its ink box grown by half its height on every side);
// that reading is taken where both pictures' outputs support it over the first and the
// acceptance finds it more probable. A sure first reading, one taken, a reader that cannot tell
// its output, a second reading the outputs do not support or the same text, a camera's picture
// and a line holding a leader (its dots go back to the classic ones) are not looked at again.
TEST(RereadingStep, AnUnsureRefusedLineIsReadAgainGrownByHalfItsHeight)
{
    // The picture with paper at its sides read surely as its ink (reading_of); any other read
    // "x" a letter, as sure as `tightProba`, its output as sure as `firstSure`.
    class TwoViewReader : public TellingFakeReader
    {
    public:
        double tightProba = 0.3;
        float firstSure = 0.5f;
        bool grownAgrees = false, sameText = false;
        std::vector<int> widths;
        std::u16string grownText;
        int read(const LineImage& image, RnnReading& out) override
        {
            widths.push_back(image.width);
            int left = 0;
            while (left < image.width && ink_column_empty(image, left))
                ++left;
            const bool grown = 2 * left >= image.height / 2;
            out = reading_of(image, grown ? 0.99 : tightProba);
            if (!grown || sameText)
                respell_every_letter(out, u"x");
            (grown ? grownText : firstText_) = out.text;
            last_ = grown ? activations_of(grownAgrees ? firstText_ : out.text, 0.999f)
                          : activations_of(out.text, firstSure);
            return 0;
        }

    private:
        std::u16string firstText_;
    };
    struct Case {
        const char* what;
        double tightProba;
        float firstSure;
        bool tells, grownAgrees, sameText, camera, leader;
        int secondViews, won, replaced;
    };
    const Case cases[] = {
        {"unsure and refused: the grown picture's reading taken", 0.3, 0.5f, true, false, false, false, false, 1, 1, 1},
        {"sure of its refused reading: read no more", 0.3, 0.999f, true, false, false, false, false, 0, 0, 0},
        {"the first reading taken", 0.99, 0.5f, true, false, false, false, false, 0, 0, 1},
        {"a reader that cannot tell its output", 0.3, 0.5f, false, false, false, false, false, 0, 0, 0},
        {"both outputs support the first reading", 0.3, 0.5f, true, true, false, false, false, 1, 0, 0},
        {"the grown picture read the same", 0.3, 0.5f, true, false, true, false, false, 1, 0, 0},
        {"a camera's picture", 0.3, 0.5f, true, false, false, true, false, 0, 0, 0},
        {"a line holding a leader", 0.3, 0.5f, true, false, false, false, true, 0, 0, 0},
    };
    const int H = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page p;
        p.context.camera_picture = c.camera ? 1 : 0;
        const int l = p.add_line();
        p.add_word(l, 40, 30, u"qzx", 200);
        if (c.leader)
            p.add_word(l, 100, 30, u"....................", 200);
        p.add_word(l, c.leader ? 360 : 100, 30, u"vvkq", 200);
        TwoViewReader reader;
        reader.tightProba = c.tightProba;
        reader.firstSure = c.firstSure;
        reader.tells = c.tells;
        reader.grownAgrees = c.grownAgrees;
        reader.sameText = c.sameText;
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 100, nullptr, 1);
        EXPECT_EQ(n.secondViews, c.secondViews);
        EXPECT_EQ(n.secondViewsWon, c.won);
        EXPECT_EQ(n.secondViewsTaken, c.won) << "the readings it won, the acceptance took";
        EXPECT_EQ(n.linesReplaced, c.replaced);
        if (c.secondViews > 0) {
            ASSERT_GE(reader.widths.size(), 2u);
            EXPECT_EQ(reader.widths[1] - reader.widths[0], 2 * (H / 2 - side_margin(H))) << "grown by half its height";
        }
        if (c.won > 0) {
            EXPECT_EQ(utf8_of(p.line_text(l)), utf8_of(reader.grownText)) << "the grown picture's reading";
        }
        p.check_links();
    }
}

// The grown picture of an unsure refused line holds the line's own ink only: a fill-in rule it is
// typed on, running on past it, and a neighbouring line's letter reaching into its rows are paper
// in its grey, as is ink the classic lines gave another line; a mark no blob holds inside the
// line's box stays, and so does one smaller than the line's height reaching in from just over it
// (a letter's accent). (The reader reads whatever dark grey stands apart from the bits' ink, as the
// network read a rule's end left of a phone number as a period.)
TEST(RereadingStep, AnUnsureRefusedLinesGrownPictureHoldsOnlyItsOwnInk)
{
    // The grown picture (wide paper at its left) read surely as its bits, but each letter "y" where
    // its grey holds dark ink more than a pixel from the bits' ink; any other read "x" a letter,
    // unsure.
    class GreyReader : public TellingFakeReader
    {
    public:
        int ownWidth = 0; // the line's grown picture's (the other line's are wider)
        bool sawStray = false;
        std::u16string grownText;
        int read(const LineImage& image, RnnReading& out) override
        {
            int left = 0;
            while (left < image.width && ink_column_empty(image, left))
                ++left;
            const bool grown = 2 * left >= image.height / 2;
            out = reading_of(image, grown ? 0.99 : 0.3);
            const bool stray = grown && stray_ink(image);
            const bool own = grown && image.width == ownWidth;
            sawStray = sawStray || (own && stray);
            if (!grown || stray)
                respell_every_letter(out, grown ? u"y" : u"x");
            if (own)
                grownText = out.text;
            last_ = activations_of(out.text, grown ? 0.999f : 0.5f);
            return 0;
        }
    private:
        static bool stray_ink(const LineImage& im)
        {
            const std::vector<uint8_t> nearOwn = within_reach(ink_of_bits(im), im.width, im.height, 1, 1);
            for (size_t at = 0; at < im.grey.size(); ++at)
                if (im.grey[at] < 128 && !nearOwn[at])
                    return true;
            return false;
        }
    };
    // The line's words at rows 30-49, x 40-74 and 100-146; the stray ink in the gap between them.
    struct Case {
        const char* what;
        vek_rect ink;  // ink no word holds (none where empty)
        int otherTop;  // a short line (rows otherTop + 20), letters at x 80-90 and 300-310, or -1
        bool markOfOther; // the ink, shaped so, is a blob of that line
        bool strayStays;
    };
    const Case cases[] = {
        {"a fill-in rule from the gap on, far past the line's end", {80, 400, 47, 49}, -1, false, false},
        {"a rule under the whole line and past it", {30, 400, 49, 51}, -1, false, false},
        {"a short line above, its letter reaching into the rows", {}, 14, false, false},
        {"the line below's ascender reaching into the rows", {}, 46, false, false},
        {"a mark the classic lines gave the line below", {84, 88, 46, 49}, 70, true, false},
        {"a mark inside the line's box no blob holds", {84, 88, 46, 49}, -1, false, true},
        {"a mark no blob holds just over the line's box, as a letter's accent", {84, 88, 26, 32}, -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page p;
        const int l = p.add_line();
        p.add_word(l, 40, 30, u"qzx", 200);
        p.add_word(l, 100, 30, u"vvkq", 200);
        if (c.otherTop >= 0) {
            const int o = p.add_line();
            const int w = p.add_word(o, 80, c.otherTop, u"l", 200);
            p.add_word(o, 300, c.otherTop, u"t", 200);
            if (c.markOfOther) {
                // Its one letter made the mark: the blob's box and ink moved there.
                sblob& B = p.blobs[p.words[w].leftmost_blob];
                for (int y = B.rect.y0; y < B.rect.y1; ++y)
                    for (int x = B.rect.x0; x < B.rect.x1; ++x)
                        p.image.data[size_t(y) * p.image.bytes_per_row + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
                B.rect = p.words[w].rect = c.ink;
            }
        }
        if (c.ink.x1 > c.ink.x0)
            p.ink(c.ink);
        p.grey_of_bits();
        GreyReader reader;
        reader.ownWidth = 146 - 40 + 2 * std::max(side_margin(20), 10);
        reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs,
                    100, nullptr, 1);
        EXPECT_EQ(reader.sawStray, c.strayStays);
        ASSERT_FALSE(reader.grownText.empty());
        if (!c.strayStays) {
            EXPECT_EQ(utf8_of(p.line_text(l)), utf8_of(reader.grownText)) << "the line's own text";
        }
        p.check_links();
    }
}

// A lone doubtful word refused with paper above and below is read a third time with as much
// paper at its sides, and that reading taken as one word only; a line of two words is not.
TEST(RereadingStep, ALoneWordRefusedTwiceIsReadWithPaperAllRound)
{
    // Confident only where `paper` columns are paper left of the ink; its reading one word, or that
    // word cut in two.
    class FramedReader : public LineReader
    {
    public:
        int paper = 0;
        bool splits = false;
        std::vector<int> widths;
        int read(const LineImage& image, RnnReading& out) override
        {
            widths.push_back(image.width);
            int left = 0;
            while (left < image.width && ink_column_empty(image, left))
                ++left;
            out = reading_of(image, left >= paper ? 0.99 : 0.3);
            if (splits && out.words.size() == 1 && out.words[0].chars.size() >= 2) {
                RnnWord second;
                second.chars.assign(out.words[0].chars.begin() + 1, out.words[0].chars.end());
                second.box = {second.chars.front().box.left, out.words[0].box.right, 0, image.height};
                out.words[0].chars.resize(1);
                out.words[0].box.right = out.words[0].chars[0].box.right;
                out.words.push_back(second);
                out.text = out.words[0].text() + u" " + second.text();
            }
            return 0;
        }
        std::unique_ptr<LineReader> clone() override { return nullptr; }
    };
    struct Case {
        const char* what;
        std::vector<const char16_t*> words;
        bool splits;
        size_t reads;
        int replaced;
    };
    const Case cases[] = {
        {"a lone word: read with paper all round, taken", {u"qzx"}, false, 3, 1},
        {"a lone word read as two: refused", {u"qzx"}, true, 3, 0},
        {"two words: read twice", {u"qzx", u"vvkq"}, false, 2, 0},
    };
    const int H = 20, paper = H / 4, width = 3 * 12 - 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page p;
        const int l = p.add_line();
        for (size_t k = 0; k < c.words.size(); ++k)
            p.add_word(l, 40 + 60 * int(k), 30, c.words[k], 200);
        FramedReader reader;
        reader.paper = paper;
        reader.splits = c.splits;
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 100, nullptr, 1);
        ASSERT_EQ(reader.widths.size(), c.reads);
        if (c.reads == 3) {
            EXPECT_EQ(reader.widths[2], width + 2 * paper);
        }
        EXPECT_EQ(n.linesReplaced + n.wordsReplaced, c.replaced);
        p.check_links();
    }
}

// A lone letter between marks read as a capital of its small letter's shape is small where its
// ink tops out at the line's small letters; a capital's height, another letter, two letters or
// a line of capitals leave it.
TEST(RereadingRules, ALoneTwinCapitalAsLowAsTheSmallLettersIsSmall)
{
    struct Case {
        const char* what;
        const char16_t *read, *expected;
        int letterTop; // the lone letter's top row; the small letters' is 8, capitals' 2, all on row 20
        int changed;
    };
    const Case cases[] = {
        { "as low as the small letters", u"suffix \u00ABS\u00BB seconds", u"suffix \u00ABs\u00BB seconds", 8, 1 },
        { "a Cyrillic one", u"\u0441\u0443\u0444\u0444\u0438\u043A\u0441 \u00AB\u0421\u00BB", u"\u0441\u0443\u0444\u0444\u0438\u043A\u0441 \u00AB\u0441\u00BB", 8, 1 },
        { "a capital's height", u"suffix \u00ABS\u00BB seconds", u"suffix \u00ABS\u00BB seconds", 2, 0 },
        { "a capital of its own shape", u"suffix \u00ABA\u00BB seconds", u"suffix \u00ABA\u00BB seconds", 8, 0 },
        { "two letters", u"suffix \u00ABSS\u00BB seconds", u"suffix \u00ABSS\u00BB seconds", 8, 0 },
        { "a line of capitals", u"SUFFIX \u00ABS\u00BB SECONDS", u"SUFFIX \u00ABS\u00BB SECONDS", 8, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string apart;
        for (char16_t u : std::u16string(c.read))
            apart += apart.empty() || u == u' ' || apart.back() == u' ' ? std::u16string(1, u) : std::u16string({ u'|', u });
        RnnReading r = spelled_reading(apart);
        LineImage img;
        img.width = 400, img.height = 26, img.bytes_per_row = (img.width + 7) / 8;
        img.bits.assign(size_t(img.bytes_per_row) * size_t(img.height), 0);
        for (const RnnWord& w : r.words) {
            const bool lone = w.chars.size() == 3;
            for (const RnnChar& ch : w.chars) {
                const char16_t u = ch.text[0];
                if (!is_letter(u))
                    continue;
                const int top = lone ? c.letterTop : u >= u'A' && u <= u'Z' ? 2 : 8;
                for (int y = top; y <= 20; ++y)
                    for (int x = ch.box.left + 1; x < ch.box.right; ++x)
                        img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            }
        }
        EXPECT_EQ(settle_lone_twin_capitals_by_ink(r, img), c.changed);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected));
    }
}

// The reader's small letters for the classic capitals of their shape in a code are told by the
// ink: topping out well below the code's figures they are small; as tall, capitals.
TEST(RereadingRules, SmallTwinsBelowACodesFiguresAreSmall)
{
    struct Case {
        const char* what;
        const char16_t *recurrent, *classic;
        int letterTop; // the letters' top row; the figures' is 2, their foot on row 20
        bool small;
    };
    const Case cases[] = {
        { "x-high letters beside figures", u"\u00ABxx01\u00BB, \u0438", u"\u00AB\u0425\u042501\u00BB, \u0438", 8, true },
        { "in the classic letters' own alphabet", u"\u0445\u04451", u"\u0425\u04251", 8, true },
        { "as tall as the figures: capitals", u"\u00ABxx01\u00BB", u"\u00AB\u0425\u042501\u00BB", 2, false },
        { "no figures to measure by", u"xx", u"\u0425\u0425", 8, false },
        { "another letter read otherwise", u"xy01", u"\u0425\u042501", 8, false },
        { "nothing read otherwise", u"xx01", u"xx01", 8, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string apart;
        for (char16_t u : std::u16string(c.recurrent))
            apart += apart.empty() || u == u' ' || apart.back() == u' ' ? std::u16string(1, u) : std::u16string({ u'|', u });
        const RnnReading r = spelled_reading(apart);
        LineImage img;
        img.width = 200, img.height = 24, img.bytes_per_row = (img.width + 7) / 8;
        img.bits.assign(size_t(img.bytes_per_row) * size_t(img.height), 0);
        for (const RnnWord& w : r.words)
            for (const RnnChar& ch : w.chars) {
                const char16_t u = ch.text[0];
                const bool figure = u >= u'0' && u <= u'9';
                if (!figure && !is_letter(u))
                    continue;
                for (int y = figure ? 2 : c.letterTop; y <= 20; ++y)
                    for (int x = ch.box.left + 1; x < ch.box.right; ++x)
                        img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            }
        EXPECT_EQ(reads_small_twins_below_figures(r, img, c.classic), c.small);
    }
}

// Two like marks set apart by their side bearings look spaced: the reader's text without that
// space is the classic one, whatever the ink's gaps say.
TEST(RereadingRules, ASpaceBetweenLikeMarksIsNone)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool joins;
    };
    const Case cases[] = {
        { u"Acquire: :ftp: :ProxyLogin", u"Acquire::ftp::ProxyLogin", true }, // a name's parts
        { u"wait. . .", u"wait. ..", true }, // one space of two
        { u"(a) (b)", u"(a)(b)", false },            // unlike marks: a word space
        { u"Acquire: ftp", u"Acquire:ftp", false },  // a mark and a letter
        { u"key board", u"keyboard", false }, // letters: the ink tells
        { u"Acquire::ftp", u"Acquire: :ftp", false }, // a space put in
        { u"Acquire: :ftp", u"Acquire: :ftp", false }, // nothing changed
        { u"Acquire: :ftp", u"Acquire::fip", false },  // a letter read otherwise
    };
    for (const Case& c : cases)
        EXPECT_EQ(joins_like_marks(c.classic, c.recurrent), c.joins)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
}

// A space the reader puts between a word and its quotation mark is no matter for the lexicon,
// which knows the word with or without the mark: the ink judges it.
TEST(RereadingRules, AQuoteSetApartFromItsWordIsLeftToTheInk)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool parts;
    };
    const Case cases[] = {
        { u"un fichier« core", u"un fichier « core", true },       // a guillemet after a word
        { u"fichier« core».", u"fichier « core ».", true },        // both sides
        { u"dit \u201Cpar\u201D", u"dit \u201C par \u201D", true },   // quotation marks
        { u"key board", u"keyboard", false },                      // a space left out
        { u"fichier « core", u"fichier« core", false },            // nor a quote's
        { u"keyboard", u"key board", false },                      // between letters
        { u"word(s)", u"word (s)", false },                        // a bracket
        { u"fichier« core", u"fichier« core", false },             // nothing changed
        { u"fichier« core", u"fichler « core", false },            // a letter read otherwise
        { u"fichier«core", u"fichier«core ", false },              // a space at the end
        { u"un  fichier« core", u"un fichier « core", true },      // the classic gaps doubled
    };
    for (const Case& c : cases)
        EXPECT_EQ(sets_quotes_apart(c.classic, c.recurrent), c.parts)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
}

TEST(RereadingRules, ANumberSetApartFromTheWordAfterItIsLeftToTheInk)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool parts;
    };
    const Case cases[] = {
        { u"tous 19janv. 1990", u"tous 19 janv. 1990", true },
        { u"le 3mars et 4avril", u"le 3 mars et 4 avril", true },
        { u"sur  tous 19janv.  1990", u"sur tous 19 janv. 1990", true }, // the classic gaps doubled
        { u"the 10th day", u"the 10 th day", false },       // an ordinal's ending
        { u"a 5km walk", u"a 5 km walk", false },           // a unit's
        { u"tous 19 janv.", u"tous 19janv.", false },       // a space left out
        { u"key2board", u"key 2board", false },             // a space before the number
        { u"tous 19janv.", u"tous 19janv.", false },        // nothing changed
        { u"tous 19janv.", u"tous 19 jamv.", false },       // a letter read otherwise
    };
    for (const Case& c : cases)
        EXPECT_EQ(sets_number_apart(c.classic, c.recurrent), c.parts)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
}

// A dash the reader sets apart from the word it opens is a list's dash where the ink's gap there
// is a word space, half the narrowest the reader keeps at least; an option's hyphen is set tight.
TEST(RereadingRules, ADashSetApartFromItsWordIsLeftToTheInk)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool parts;
    };
    const Case cases[] = {
        { u"-A chave", u"- A chave", true },
        { u"o \u20132 e", u"o \u2013 2 e", true },  // an en dash before a figure
        { u"e  -A chave", u"e - A chave", true },    // the classic gaps doubled
        { u"o-A chave", u"o- A chave", false },      // a hyphen inside a word
        { u"-A chave", u"-A chave", false },         // nothing changed
        { u"- A chave", u"-A chave", false },        // a space left out
        { u"-(A chave", u"- (A chave", false },      // a bracket after the dash
        { u"-A chave", u"- A chavo", false },        // a letter read otherwise
    };
    for (const Case& c : cases)
        EXPECT_EQ(sets_dash_apart(c.classic, c.recurrent), c.parts)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
    using Columns = std::vector<std::pair<int, int>>;
    // "-A", "chave": the dash 0..6, the A 14..26, "chave" from 38 on; the word space 12 wide.
    const Columns dashA = {{0, 6}, {14, 26}}, chave = {{38, 46}, {48, 56}};
    const struct {
        const char* what;
        std::vector<Columns> words;
        std::vector<int> spaces;
        bool fits;
    } gaps[] = {
        {"a dash's gap as wide as the word space kept", {dashA, chave}, {10, 32}, true},
        {"an option's hyphen set tight", {{{0, 6}, {8, 20}}, {{32, 40}, {42, 50}}}, {7, 26}, false},
        {"no classic space kept to measure by", {dashA}, {10}, false},
        {"the space on the ink", {dashA, chave}, {3, 32}, false},
        {"no gap parted", {dashA, chave}, {32}, false},
    };
    for (const auto& g : gaps)
        EXPECT_EQ(parted_gaps_fit_ink(g.words, g.spaces), g.fits) << g.what;
}

// A respacing into words the lexicon knows more of is taken where the ink shows the space, also
// in a word of too few letter gaps to measure by ("-Lf\u00f6ljer": the L and the f's blot).
TEST(RereadingRules, ARespacingIntoKnownWordsAsksTheInk)
{
    using Columns = std::vector<std::pair<int, int>>;
    const Columns och = {{0, 8}, {10, 18}, {20, 28}};
    struct Case {
        const char* what;
        Columns word; // "-Lf\u00f6ljer"
        LexiconCount recurrentLex;
        std::vector<int> spaces;
        bool respaced;
    };
    const Case cases[] = {
        {"a word space between its two blots", {{40, 52}, {62, 90}}, {2, 3}, {34, 57}, true},
        {"a letter gap between them", {{40, 52}, {55, 90}}, {2, 3}, {34, 53}, false},
        {"the lexicon knows no more", {{40, 52}, {62, 90}}, {1, 3}, {34, 57}, false},
        {"the space on the ink", {{40, 52}, {62, 90}}, {2, 3}, {34, 45}, false},
        {"a word of many letters gaps, the space a word's", {{40, 44}, {46, 52}, {62, 70}, {72, 80}, {82, 90}},
         {2, 3}, {34, 57}, true},
    };
    for (const Case& c : cases) {
        AcceptanceInput in;
        in.classic = u"och -Lf\u00f6ljer", in.recurrent = u"och -L f\u00f6ljer";
        in.classicLex = {1, 2}, in.recurrentLex = c.recurrentLex;
        EXPECT_EQ(respaces_into_known_words_by_ink(in, {och, c.word}, c.spaces), c.respaced) << c.what;
    }
}

// The pieces of a d read as a word of their own: the lexicon knows "cl" as a word and passes over
// the reader's lone d, which must not count against the reader.
TEST(RereadingRules, TheWordOfADsPiecesCountsNotAgainstTheReader)
{
    struct Case {
        const char16_t *classic, *recurrent;
        int pieces;
        LexiconCount classicLex, recurrentLex;
        bool accepted;
    };
    const Case cases[] = {
        { u"Si le TYPE est cl, o,", u"Si le TYPE est d, o,", 1, { 5, 5 }, { 4, 4 }, true },
        { u"est cj ou", u"est d ou", 1, { 3, 3 }, { 2, 2 }, true },
        { u"est cl ou cl", u"est d ou d", 2, { 4, 4 }, { 2, 2 }, true },
        { u"est cl ou", u"est d ou", 1, { 3, 3 }, { 1, 2 }, false },    // a word more unknown
        { u"le clan", u"le dan", 0, { 2, 2 }, { 1, 2 }, false },       // the pieces inside a word
        { u"est cl, o", u"est e, o", 0, { 3, 3 }, { 2, 2 }, false },   // another letter
        { u"est cl ou", u"est d", 0, { 3, 3 }, { 1, 1 }, false },      // a word lost
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_letters_read_alone(c.classic, c.recurrent), c.pieces) << utf8_of(c.classic);
        AcceptanceInput in;
        in.classic = c.classic, in.recurrent = c.recurrent;
        in.mean_proba = 0.967, in.min_proba = 0.5, in.leastReadOtherwise = 0.5, in.classicWords = 4;
        in.classicLex = c.classicLex, in.recurrentLex = c.recurrentLex;
        EXPECT_EQ(accept_rereading(in), c.accepted) << utf8_of(c.classic);
    }
}

// A point the classic word break set apart from its figure: the reader's text without that space
// is the classic one, and the ink judges by the spaces the reader keeps.
TEST(RereadingRules, APointJoinedToItsFigureIsJudgedByTheSpacesKept)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool joins;
    };
    const Case cases[] = {
        { u"a PGP 2 .x-style key.", u"a PGP 2.x-style key.", true },
        { u"1 ,5 kg", u"1,5 kg", true },
        { u"2 .x-style", u"2 .x-style", false },    // nothing changed
        { u"v 2.x", u"v2.x", false },               // a space before a letter's word
        { u"2 .x-style", u"2.x-stile", false },     // a letter read otherwise
        { u"2 . x", u"2. x", false },               // the point alone
        { u"2.x-style", u"2 .x-style", false },     // a space put in
    };
    for (const Case& c : cases)
        EXPECT_EQ(joins_point_to_figure(c.classic, c.recurrent), c.joins)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
    using Columns = std::vector<std::pair<int, int>>;
    // "2", ".x-style", "key.": the point 3 from its figure, the word space 12 wide.
    const std::vector<Columns> words = {{{0, 10}}, {{13, 16}, {18, 26}, {27, 31}}, {{43, 53}, {54, 62}}};
    const struct {
        const char* what;
        std::vector<Columns> words;
        std::vector<int> spaces;
        bool fits;
    } gaps[] = {
        {"the point's gap passed over, the word space kept", words, {37}, true},
        {"no space kept to measure by", {words[0], words[1]}, {}, false},
        {"a space kept as narrow as the one passed over", {{{0, 10}}, {{13, 16}}, {{20, 30}}}, {18}, false},
        {"no space passed over", words, {11, 37}, false},
    };
    for (const auto& g : gaps)
        EXPECT_EQ(joined_gaps_fit_ink(g.words, g.spaces), g.fits) << g.what;
}

TEST(RereadingRules, TheReadersSpacingMustFitTheInk)
{
    using Columns = std::vector<std::pair<int, int>>;
    // "enterthe": eight letters 10 wide, 2 apart, the gap after the fifth 10 wide.
    const Columns joined = {{0, 10}, {12, 22}, {24, 34}, {36, 46}, {48, 58}, {68, 78}, {80, 90}, {92, 102}};
    struct Case {
        const char* what;
        std::vector<Columns> words;
        std::vector<int> spaces;
        bool parts;
    };
    const Case cases[] = {
        {"a space in the wide gap", {joined}, {63}, true},
        {"a space in a letter gap", {joined}, {35}, false},
        {"a space on a letter's ink", {joined}, {40}, false},
        {"a space between classic words", {{{0, 10}, {12, 22}}, {{40, 50}, {52, 62}}}, {31}, true},
        {"overlapping blobs are one letter", {{{0, 10}, {8, 12}, {14, 24}, {26, 36}, {46, 56}}}, {41}, true},
        {"a word of two pieces tells nothing", {{{0, 10}, {30, 40}}}, {20}, false},
        {"no space", {joined}, {}, true},
        {"a classic space of a letter gap's width passed over", {{{0, 10}, {12, 22}}, {{25, 35}, {37, 47}}}, {},
         true},
        {"a classic word space passed over", {{{0, 10}, {12, 22}}, {{40, 50}, {52, 62}}}, {}, false},
        {"one letter and another: no letter gap to tell", {{{0, 10}}, {{12, 22}}}, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reader_spacing_fits_ink(c.words, c.spaces), c.parts) << c.what;
}

// A sure reader's word breaks: it may part a word at any gap between letters (a narrow face sets
// "SR @" as close as its letters), never on ink, and pass over a classic space only where it is as
// narrow as a letter gap.
TEST(RereadingRules, ASureReadersBreaksMustFitTheInk)
{
    using Columns = std::vector<std::pair<int, int>>;
    // "enterthe": eight letters 10 wide, 2 apart, the gap after the fifth 10 wide.
    const Columns joined = {{0, 10}, {12, 22}, {24, 34}, {36, 46}, {48, 58}, {68, 78}, {80, 90}, {92, 102}};
    struct Case {
        const char* what;
        std::vector<Columns> words;
        std::vector<int> spaces;
        bool fits;
    };
    const Case cases[] = {
        {"a space in the wide gap", {joined}, {63}, true},
        {"a space in a letter gap", {joined}, {35}, true},
        {"a space on a letter's ink", {joined}, {40}, false},
        {"the classic space kept", {{{0, 10}, {12, 22}}, {{40, 50}, {52, 62}}}, {31}, true},
        {"a classic word space passed over", {{{0, 10}, {12, 22}}, {{40, 50}, {52, 62}}}, {}, false},
        {"a classic space of a letter gap's width passed over", {{{0, 10}, {12, 22}}, {{25, 35}, {37, 47}}}, {},
         true},
        {"one letter and another: no letter gap to tell", {{{0, 10}}, {{12, 22}}}, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reader_breaks_fit_ink(c.words, c.spaces), c.fits) << c.what;
}

TEST(RereadingRules, ADecimalPointSetApartIsClosedBetweenItsFigures)
{
    struct Case {
        const char16_t *classic, *recurrent;
        bool closes;
    };
    const Case cases[] = {
        { u"2 . 90", u"2.90", true },
        { u"CHANGE 19 .80", u"CHANGE 19.80", true },
        { u"1 , 5 kg", u"1,5 kg", true },
        { u"2.90", u"2.90", false },                 // nothing passed over
        { u"2 . 90 ZR", u"2.90ZR", false },          // a word space passed over too
        { u"Cash . 90", u"Cash.90", false },         // a point after a word
        { u"2 . x", u"2.x", false },                 // a point before a letter
        { u"2 . 90", u"2 .90 x", false },            // text added
        { u"2.90", u"2 . 90", false },               // spaces put in
    };
    for (const Case& c : cases)
        EXPECT_EQ(closes_points_between_figures(c.classic, c.recurrent), c.closes)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
    const Case parts[] = {
        { u"TOTAL RM 64.15", u"TOTAL RM 64. 15", true },
        { u"RM96.20", u"RM96 .20", true },
        { u"1,5 kg", u"1 , 5 kg", true },
        { u"SR@ 6% 64.15", u"SR @ 6% 64.15", false }, // a space put in elsewhere
        { u"2 . 90", u"2. 90", false },              // a classic space kept, none put in
        { u"No.1", u"No. 1", false },                // a point after a word
        { u"64.15", u"64.15", false },
    };
    for (const Case& c : parts)
        EXPECT_EQ(parts_points_between_figures(c.classic, c.recurrent), c.closes)
            << utf8_of(c.classic) << " / " << utf8_of(c.recurrent);
}

TEST(RereadingWords, SameWordsAreTheTextAndItsBreaks)
{
    EXPECT_TRUE(same_words(u"Cash : 9.00", u"Cash : 9.00"));
    EXPECT_TRUE(same_words(u"Cash  :  9.00 ", u" Cash : 9.00")); // breaks of two spaces, ends
    EXPECT_FALSE(same_words(u"Cash : 9.00", u"Cash: 9.00"));
    EXPECT_FALSE(same_words(u"GSTID:0494", u"GST ID: 0494"));
    EXPECT_FALSE(same_words(u"Cash : 9.00", u"Cash : 9.01"));
    EXPECT_FALSE(same_words(u"Cash", u"Cash 9"));
    EXPECT_TRUE(same_words(u"", u"  "));
}

// Reads the picture's inked runs' characters as the spelling's, a word at each space; with
// every_run, a spelling that leaves runs unread is no reading.
class RespellingReader : public LineReader
{
public:
    std::u16string spelling;
    bool every_run = false;
    int read(const LineImage& image, RnnReading& out) override
    {
        const RnnReading runs = reading_of(image, 0.99);
        std::vector<RnnChar> chars;
        for (const RnnWord& w : runs.words)
            chars.insert(chars.end(), w.chars.begin(), w.chars.end());
        out = runs;
        out.words.clear();
        out.words.emplace_back();
        size_t ch = 0;
        for (char16_t c : spelling) {
            if (c == u' ') {
                out.words.emplace_back();
                continue;
            }
            if (ch >= chars.size())
                return -1;
            RnnChar letter = chars[ch++];
            letter.text = std::u16string(1, c);
            out.words.back().chars.push_back(letter);
        }
        if (every_run && ch != chars.size())
            return -1;
        for (RnnWord& w : out.words)
            w.box = {w.chars.front().box.left, w.chars.back().box.right, 0, image.height};
        spell_from_words(out);
        return 0;
    }
    std::unique_ptr<LineReader> clone() override { return nullptr; }
};

// Words the classic word break ran together ("enterthe"), or a word it cut at a letter gap ("wor
// ld"): a reading that differs only by its spaces replaces the classic one when the lexicon
// prefers it and the ink agrees (a space the reader adds is a wide gap, one it drops a narrow
// one); other spaces give nothing.
TEST(RereadingStep, TheReadersSpacingIsTakenWhereTheLexiconAndTheInkAgree)
{
    struct Case {
        const char16_t *classic, *spelling;
        int widened; // the gap after this letter is 8 pixels wider than the others (2), -1 none
        const char16_t* line; // after the re-reading
        int replaced;
        const char16_t* second = nullptr; // a second classic word, this far (pixels) after the first
        int apart = 0;
    };
    const Case cases[] = {
        {u"enterthe", u"enter the", 4, u"enter the", 1},   // parted at a wide gap into known words
        {u"enterthe", u"enter the", -1, u"enterthe", 0},   // parted where the letters stand as close
        {u"enterthe", u"ent erthe", 2, u"enterthe", 0},    // parted into words no lexicon knows
        {u"enter", u"en ter", 1, u"enter", 0},             // a known word parted
        {u"wor", u"world", -1, u"world", 1, u"ld", 3},     // pieces a letter gap apart joined
        {u"wor", u"world", -1, u"wor ld", 0, u"ld", 18},   // pieces a word space apart
    };
    ASSERT_NE(english(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8_of(c.spelling) + " widened after " + std::to_string(c.widened));
        Page p;
        p.context.lexicon_set = english();
        const int l = p.add_line();
        const int w = p.add_word(l, 40, 30, c.classic, 200);
        if (c.second)
            p.add_word(l, p.words[w].rect.x1 + c.apart, 30, c.second, 200);
        if (c.widened >= 0) {
            constexpr int WIDER = 8;
            std::fill(p.image.storage.begin(), p.image.storage.end(), uint8_t(0));
            int k = 0;
            for (int b = p.words[w].leftmost_blob; b != -1; b = p.blobs[b].right_in_word, ++k) {
                if (k > c.widened)
                    p.blobs[b].rect.x0 += WIDER, p.blobs[b].rect.x1 += WIDER;
                p.ink(p.blobs[b].rect);
            }
            p.words[w].rect.x1 += WIDER;
        }
        RespellingReader reader;
        reader.spelling = c.spelling;
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 100, nullptr, 1);
        EXPECT_EQ(utf8_of(p.line_text(l)), utf8_of(c.line));
        EXPECT_EQ(n.linesReplaced, c.replaced);
        p.check_links();
    }
}

// A Greek line whose reading is refused whole (a Greek word read otherwise, the reader not sure
// enough for a tie) keeps its classic words but for the Latin words the reader read confidently
// in the place of classic non-words.
TEST(RereadingStep, LatinWordsOfARefusedLineAreTakenAlone)
{
    // The words of the picture as inked runs, spelled as told.
    class SpellingReader : public LineReader
    {
    public:
        std::vector<std::u16string> spellings;
        double proba = 0.9;
        int read(const LineImage& image, RnnReading& out) override
        {
            out = reading_of(image, proba);
            if (out.words.size() != spellings.size())
                return -1;
            for (size_t k = 0; k < out.words.size(); ++k) {
                RnnWord& w = out.words[k];
                RnnChar ch = w.chars.front();
                ch.text = spellings[k];
                ch.box.right = w.chars.back().box.right;
                w.chars = { ch };
            }
            spell_from_words(out);
            return 0;
        }
        std::unique_ptr<LineReader> clone() override { return nullptr; }
    };
    struct Case {
        const char* what;
        std::vector<std::u16string> spellings;
        double proba;
        const char16_t* line; // after the re-reading
        int replaced; // classic words
    };
    const Case cases[] = {
        { "the Latin words taken", { u"μια", u"photo", u"ID", u"οε" }, 0.9, u"μια photo ID σε", 2 },
        { "the reader unsure", { u"μια", u"photo", u"ID", u"οε" }, 0.6, u"μια ρ1ιοιο 10 σε", 0 },
        { "no Latin word", { u"μια", u"ρλιοιο", u"10", u"οε" }, 0.9, u"μια ρ1ιοιο 10 σε", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page p;
        const int l = p.add_line();
        p.add_word(l, 40, 30, u"μια", 200);
        p.add_word(l, 100, 30, u"ρ1ιοιο", 200);
        p.add_word(l, 200, 30, u"10", 200);
        p.add_word(l, 260, 30, u"σε", 200);
        SpellingReader reader;
        reader.spellings = c.spellings;
        reader.proba = c.proba;
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
            &p.lines, &p.words, &p.blobs, 100, nullptr, 1);
        EXPECT_EQ(utf8_of(p.line_text(l)), utf8_of(c.line));
        EXPECT_EQ(n.linesReplaced, 0);
        EXPECT_EQ(n.wordsReplaced, c.replaced);
        p.check_links();
    }
}

namespace
{

// Lines read as marks: in doubt when their ink is as tall as letters (the page's lines 40 rows).
TEST(RereadingRules, ALineReadAsMarksOfLettersHeightIsInDoubt)
{
    struct Case {
        const char16_t* text;
        int height;
        bool doubted;
    };
    const Case cases[] = {
        { u"[.\u00b7\u00b7\u00b7,.,11.\u00b7\u00b7',", 29, true }, // a word read as its pieces
        { u"\u00b7 ' , .", 20, true }, // half the line's height
        { u"\u00b7 ' , .", 19, false }, // under it: marks
        { u". . . . . .", 6, false }, // an ellipsis or a rule of dots
        { u"* * *", 14, false }, // asterisks
        { u"4,9", 36, false }, // figures
        { u"1 .", 36, false }, // as many digits as marks
        { u"\u0438\u043b\u0438", 29, false }, // letters
        { u"", 29, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(marks_of_letter_height(c.text, c.height, 40), c.doubted) << utf8_of(c.text) << " " << c.height;
    EXPECT_FALSE(marks_of_letter_height(u"[.,.',", 29, 0)) << "no line measured";
}

// On a skewed page a line's box grows by its rise along the whole line, its words' boxes barely:
// the page's letters are measured by its lines' tallest words, and a line of marks as tall as
// those letters is in doubt (read again with paper), however tall the skewed lines' boxes are.
TEST(RereadingStep, MarksAsTallAsASkewedPagesLettersAreInDoubt)
{
    class UnsureReader : public LineReader
    {
    public:
        std::vector<int> heights;
        int read(const LineImage& image, RnnReading& out) override
        {
            heights.push_back(image.height);
            out = reading_of(image, 0.3);
            return 0;
        }
        std::unique_ptr<LineReader> clone() override { return nullptr; }
    };
    constexpr int WORDS = 6, RISE = 6, LETTERS = 20, NOT_IN_DOUBT = 20;
    Page p;
    for (int top : { 30, 110, 190 }) {
        const int l = p.add_line();
        for (int k = 0; k < WORDS; ++k)
            p.add_word(l, 40 + 100 * k, top + RISE * k, u"qzxv", NOT_IN_DOUBT);
    }
    const int marks = p.add_line();
    p.add_word(marks, 40, 300, u"\u00b7'\u00b7,.,", NOT_IN_DOUBT);
    UnsureReader reader;
    reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs, 100,
        nullptr, 1);
    const int withPaper = LETTERS + 2 * (LETTERS / 4);
    EXPECT_EQ(std::count(reader.heights.begin(), reader.heights.end(), withPaper), 2)
        << "the line of marks read again with paper above and below, then (a lone word) all round";
    EXPECT_EQ(std::count(reader.heights.begin(), reader.heights.end(), LETTERS + (WORDS - 1) * RISE), 3)
        << "each skewed line read once";
    p.check_links();
}

// A face that draws every s long shows it on a line whose words end in s's that rise as stems;
// another line of the page, none of whose words ends in an s, spells its s's round too ("ask",
// not "aſk"). Where the page's word-ending s's are round, the stem inside a word is a book's long
// s.
TEST(RereadingStep, ALineWithNoWordEndingSTakesThePagesFace)
{
    // Reads each letter as the run of inked columns it is, letters apart by fewer than 10 white
    // columns, words by more; the text is the line's, told by how many letters it holds.
    class InkReader : public LineReader
    {
    public:
        std::map<size_t, std::vector<std::u16string>> lines; // by the line's count of letters
        int read(const LineImage& image, RnnReading& out) override
        {
            const auto inked = [&](int x) {
                for (int y = 0; y < image.height; ++y)
                    if (image.bits[size_t(y) * image.bytes_per_row + size_t(x / 8)] & (0x80 >> (x % 8)))
                        return true;
                return false;
            };
            std::vector<std::vector<RnnBox>> words;
            int gap = 1000;
            for (int x = 0; x < image.width; ++x) {
                if (!inked(x)) {
                    ++gap;
                    continue;
                }
                if (gap >= 10)
                    words.emplace_back();
                if (gap > 0)
                    words.back().push_back({ x, x, 0, image.height - 1 });
                words.back().back().right = x, gap = 0;
            }
            size_t letters = 0;
            for (const auto& w : words)
                letters += w.size();
            out = RnnReading();
            const auto it = lines.find(letters);
            if (it == lines.end() || it->second.size() != words.size())
                return -1;
            out.has_line = true;
            for (size_t k = 0; k < words.size(); ++k) {
                RnnWord w;
                for (size_t i = 0; i < words[k].size(); ++i)
                    w.chars.push_back({ std::u16string(1, it->second[k][i]), words[k][i], 0.99 });
                w.box = { words[k].front().left, words[k].back().right, 0, image.height - 1 };
                out.words.push_back(w);
                out.text += (k ? u" " : u"") + it->second[k];
            }
            out.mean_proba = out.min_proba = 0.99;
            return 0;
        }
        std::unique_ptr<LineReader> clone() override { return nullptr; }
    };
    ASSERT_NE(english(), nullptr);
    for (const bool finalStems : { true, false }) {
        Page p;
        p.context.lexicon_set = english();
        // Each s of the classic garbled words "zq vq" and "qzv" at the letter's place: a stem
        // from 8 rows over the small letters to the baseline, where it is drawn long.
        const auto draw_s_long = [&](int w, int at) {
            int b = p.words[w].leftmost_blob;
            for (int i = 0; i < at; ++i)
                b = p.blobs[b].right_in_word;
            vek_rect& r = p.blobs[b].rect;
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x)
                    p.image.data[size_t(y) * p.image.bytes_per_row + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
            r = { int16_t(r.x0 + 4), int16_t(r.x0 + 7), int16_t(r.y0 - 8), r.y1 };
            p.ink(r);
            p.words[w].rect.y0 = std::min(p.words[w].rect.y0, r.y0);
        };
        const int first = p.add_line();
        const int as = p.add_word(first, 10, 30, u"zq", 200), is = p.add_word(first, 60, 30, u"vq", 200);
        if (finalStems)
            draw_s_long(as, 1), draw_s_long(is, 1);
        const int second = p.add_line();
        draw_s_long(p.add_word(second, 10, 80, u"qzv", 200), 1);
        InkReader reader;
        reader.lines = { { 4, { u"as", u"is" } }, { 3, { u"ask" } } };
        reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs,
            100, nullptr, 1);
        EXPECT_EQ(utf8_of(p.line_text(first)), "as is") << finalStems;
        EXPECT_EQ(utf8_of(p.line_text(second)), finalStems ? "ask" : "a\u017Fk") << finalStems;
        p.check_links();
    }
}

// A line in doubt for reading as marks of letters' height is in doubt for the acceptance as a
// heavy classic weight would make it: a reading of known words above an even chance is taken.
TEST(RereadingRules, ALineReadAsMarksOfLettersHeightIsAcceptedAsADoubtfulOne)
{
    AcceptanceInput in;
    in.classic = u"[.\u00b7\u00b7\u00b7,.,11.\u00b7\u00b7',";
    in.recurrent = u"\u0438\u043b\u0438";
    in.averageWeight = 42.7;
    in.mean_proba = 0.7, in.min_proba = 0.65;
    in.classicLex = { 0, 0 }, in.recurrentLex = { 1, 1 };
    EXPECT_FALSE(accept_rereading(in)) << "by its weight alone, the line is not in doubt";
    in.marksOfLetters = true;
    EXPECT_TRUE(accept_rereading(in));
}

} // namespace

// A table of contents' leader: the reader reads a row of dots as dashes, guillemets and letters,
// the classic dots stand; a row of three is an ellipsis, left to the reader.
TEST(RereadingRules, AClassicLeaderIsKeptOverWhatTheReaderReadOnIt)
{
    // Each character of a word gets its share of the word's box, as the reader's steps place them.
    const auto spread = [](const std::vector<std::pair<std::u16string, std::pair<int, int>>>& words) {
        RnnReading r = boxed_reading(words);
        for (RnnWord& w : r.words) {
            const int n = int(w.chars.size()), width = w.box.right - w.box.left;
            for (int k = 0; k < n; ++k)
                w.chars[size_t(k)].box = { w.box.left + k * width / n, w.box.left + (k + 1) * width / n, 0, 30 };
        }
        return r;
    };
    const auto dots = [](int count, std::vector<ClassicWordBox> around) {
        std::vector<ClassicWordBox> out = { around.front() };
        for (int k = 0; k < count; ++k)
            out.push_back({ u".", { 120 + 20 * k, 126 + 20 * k, 24, 30 } });
        out.push_back(around.back());
        return out;
    };
    // The words at `at` read as one unread mark (U+001F) each, `tall` pixels high on the dots' bottom.
    const auto unread = [](std::vector<ClassicWordBox> words, std::vector<size_t> at, int tall) {
        for (size_t k : at)
            words[k] = { u"\u001F", { words[k].box.left, words[k].box.right, 30 - tall, 30 } };
        return words;
    };
    const auto raised = [](std::vector<ClassicWordBox> words, size_t k, int by) {
        words[k].box.top -= by, words[k].box.bottom -= by;
        return words;
    };
    const std::vector<ClassicWordBox> ends = { { u"writes", { 0, 100, 0, 30 } }, { u"6", { 230, 240, 0, 30 } } };
    struct Case {
        const char* name;
        std::vector<std::pair<std::u16string, std::pair<int, int>>> read;
        std::vector<ClassicWordBox> classic;
        const char16_t* expected;
    };
    const Case cases[] = {
        { "read as marks and letters", { { u"writes", { 0, 100 } }, { u"...-\u00AB\u00ABe.", { 115, 210 } }, { u"6", { 230, 240 } } },
          dots(5, ends), u"writes . . . . . 6" },
        { "run into the word before it", { { u"writes..-\u00AB\u00ABe", { 0, 216 } }, { u"6", { 230, 240 } } }, dots(5, ends),
          u"writes . . . . . 6" },
        { "the words on both sides run into it", { { u"writes\u00AB\u00AB-e.6", { 0, 240 } } }, dots(5, ends),
          u"writes . . . . . 6" },
        { "passed over", { { u"writes", { 0, 100 } }, { u"6", { 230, 240 } } }, dots(5, ends), u"writes . . . . . 6" },
        { "one classic word of dots", { { u"writes", { 0, 100 } }, { u"..\u00ABe..", { 115, 210 } }, { u"6", { 230, 240 } } },
          { ends[0], { u"........", { 118, 208, 24, 30 } }, ends[1] }, u"writes ........ 6" },
        { "three dots are an ellipsis", { { u"writes", { 0, 100 } }, { u"..\u00AB", { 115, 170 } }, { u"6", { 230, 240 } } },
          dots(3, ends), u"writes ..\u00AB 6" },
        { "words without boxes", { { u"writes", { 0, 0 } } }, dots(5, ends), u"writes" },
        { "some of its dots unread", { { u"writes", { 0, 100 } }, { u"...-\u00AB\u00ABe.", { 115, 210 } }, { u"6", { 230, 240 } } },
          unread(dots(6, ends), { 2, 4, 5 }, 6), u"writes . . . . . . 6" },
        { "an unread mark between its last dot and the number", { { u"writes", { 0, 100 } }, { u"...-\u00AB\u00ABe.", { 115, 210 } },
          { u"6", { 230, 240 } } }, unread(dots(6, ends), { 6 }, 6), u"writes . . . . . 6" },
        { "unread marks at its start", { { u"writes", { 0, 100 } }, { u"...-\u00AB\u00ABe.", { 115, 210 } }, { u"6", { 230, 240 } } },
          unread(dots(6, ends), { 1, 2 }, 6), u"writes . . . . . . 6" },
        { "unread marks alone", { { u"writes", { 0, 100 } }, { u"...-\u00AB\u00ABe.", { 115, 210 } }, { u"6", { 230, 240 } } },
          unread(dots(6, ends), { 1, 2, 3, 4, 5, 6 }, 6), u"writes ...-\u00AB\u00ABe. 6" },
        { "an unread mark as tall as a letter parts it", { { u"writes", { 0, 100 } }, { u"...-\u00AB\u00ABe.", { 115, 210 } },
          { u"6", { 230, 240 } } }, unread(dots(7, ends), { 4 }, 30), u"writes ...-\u00AB\u00ABe. 6" },
        { "an unread mark off its line parts it", { { u"writes", { 0, 100 } }, { u"...-\u00AB\u00ABe.", { 115, 210 } },
          { u"6", { 230, 240 } } }, raised(unread(dots(7, ends), { 4 }, 6), 4, 12), u"writes ...-\u00AB\u00ABe. 6" },
        // The number after it: the classic figures, the reader having read one with the last dot.
        { "its number read as a bracket", { { u"writes", { 0, 100 } }, { u"...-\u00AB\u00ABe.", { 115, 210 } },
          { u"]", { 230, 240 } } }, dots(5, ends), u"writes . . . . . 6" },
        { "its number read apart", { { u"writes", { 0, 100 } }, { u"...-\u00AB\u00ABe.", { 115, 210 } },
          { u"6", { 230, 238 } }, { u"]", { 241, 250 } } }, dots(5, { ends[0], { u"6.1", { 230, 250, 0, 30 } } }),
          u"writes . . . . . 6.1" },
        { "a classic number that is none", { { u"writes", { 0, 100 } }, { u"...-\u00AB\u00ABe.", { 115, 210 } },
          { u"6]", { 230, 250 } } }, dots(5, { ends[0], { u"6'", { 230, 250, 0, 30 } } }), u"writes . . . . . 6]" },
        { "a word after it", { { u"writes", { 0, 100 } }, { u"...-\u00AB\u00ABe.", { 115, 210 } },
          { u"ok", { 230, 250 } } }, dots(5, { ends[0], { u"ol", { 230, 250, 0, 30 } } }), u"writes . . . . . ok" },
    };
    for (const Case& c : cases) {
        RnnReading r = spread(c.read);
        keep_classic_leaders(r, c.classic);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << c.name;
        EXPECT_EQ(utf8_of(text_of_words(r)), utf8_of(c.expected)) << c.name;
    }
}

// A line picture for the leader cuts: a word's block of ink at columns [10, 60), then `dots` dots
// 3 columns wide every 10 columns from column 80 on (rows 20 to 22), then a figure 10 columns past
// the last dot; the grey is the ink's (40 on 230) and each column's grey differs by its column.
struct LeaderLine {
    LineImage img;
    int dots = 0;
    int dot(int k) const { return 80 + 10 * k; }
    int figure() const { return dot(dots); }
};

LeaderLine leader_line(int dots)
{
    LeaderLine line;
    line.dots = dots;
    LineImage& img = line.img;
    img.width = line.figure() + 20, img.height = 30, img.bytes_per_row = (img.width + 7) / 8;
    img.bits.assign(size_t(img.bytes_per_row) * size_t(img.height), 0);
    img.grey.resize(size_t(img.width) * size_t(img.height));
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            img.grey[size_t(y) * size_t(img.width) + size_t(x)] = uint8_t(230 - x % 7);
    const auto ink = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                img.grey[size_t(y) * size_t(img.width) + size_t(x)] = 40;
            }
    };
    ink(10, 60, 5, 23);
    for (int k = 0; k < dots; ++k)
        ink(line.dot(k), line.dot(k) + 3, 20, 23);
    ink(line.figure(), line.figure() + 6, 5, 23);
    return line;
}

bool inked_at(const LineImage& img, int x, int y)
{
    return (img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
}

// A leader is cut from the paper after its first LEADER_DOTS_READ dots to the paper before its last
// ones, wherever its classic words part it; a short one, a word of other marks or a picture whose
// bits fall short is left whole.
TEST(RereadingRules, ALeadersMiddleIsCutFromTheReadersPicture)
{
    static_assert(LEADER_DOTS_READ == 8);
    struct Case {
        const char* name;
        int dots;
        std::vector<std::pair<std::u16string, std::pair<int, int>>> classic; // text, columns by dots
        std::vector<ColumnCut> expected;                                    // in dots' gaps
    };
    // Columns are given as dots' numbers: -1 is the word, dots + 1 the figure.
    const std::vector<Case> cases = {
        { "one word of dots", 20, { { u"Name", { -1, -1 } }, { u"....................", { 0, 19 } }, { u"7", { 21, 21 } } },
          { { 7, 11 } } },
        { "two words of dots, the gap between them cut", 20,
          { { u"Name", { -1, -1 } }, { u"..........", { 0, 9 } }, { u"..........", { 10, 19 } }, { u"7", { 21, 21 } } },
          { { 7, 11 } } },
        { "dots apart, an ellipsis among them", 24,
          { { u"Name", { -1, -1 } }, { u". . . . . . . .", { 0, 7 } }, { u"\u2026", { 8, 10 } },
              { u". . . . . . . . . . . . .", { 11, 23 } }, { u"7", { 25, 25 } } },
          { { 7, 15 } } },
        { "too few to cut", 17, { { u"Name", { -1, -1 } }, { u".................", { 0, 16 } } }, {} },
        { "a word of other marks", 20, { { u"Name", { -1, -1 } }, { u"---------:----------", { 0, 19 } } }, {} },
        { "parted by a mark", 24,
          { { u"Name", { -1, -1 } }, { u"............", { 0, 11 } }, { u"'", { 12, 12 } }, { u"...........", { 13, 23 } } },
          {} },
        // Kept to the picture; the figure inside the box is one more run of ink.
        { "reaching past the picture", 20, { { u"....................", { 0, 400 } } }, { { 7, 12 } } },
    };
    for (const Case& c : cases) {
        const LeaderLine line = leader_line(c.dots);
        const auto column = [&](int k, bool end) {
            if (k == -1)
                return end ? 60 : 10;
            if (k > c.dots)
                return end ? line.figure() + 6 : line.figure();
            return end ? line.dot(k) + 2 : line.dot(k);
        };
        std::vector<ClassicWordBox> classic;
        for (const auto& [text, span] : c.classic)
            classic.push_back({ text, { column(span.first, false), column(span.second, true), 5, 23 } });
        // The middle of the paper after dot k.
        const auto gap = [&](int k) { return (line.dot(k) + 3 + line.dot(k + 1)) / 2; };
        std::vector<std::pair<int, int>> expected, found;
        for (const ColumnCut& e : c.expected)
            expected.emplace_back(gap(e.from), gap(e.to));
        for (const ColumnCut& f : leader_cuts(line.img, classic))
            found.emplace_back(f.from, f.to);
        EXPECT_EQ(found, expected) << c.name;
    }
    // Bits short of the picture's rows: nothing is read from them.
    LeaderLine line = leader_line(20);
    line.img.bits.resize(line.img.bits.size() / 2);
    EXPECT_TRUE(leader_cuts(line.img, { { u"....................", { 80, 273, 20, 23 } } }).empty());
}

// The picture without the cuts holds the whole picture's other columns as they were, its ink and
// its grey; the reader's boxes of it come back to those columns, a character over a cut to the
// side that holds most of it. Read by the scripted reader, the words outside the cut are read at
// the same columns as in the whole picture.
TEST(RereadingRules, APictureWithoutALeadersMiddleIsReadAtTheWholePicturesColumns)
{
    const LeaderLine line = leader_line(30);
    const std::vector<ClassicWordBox> classic = { { u"Name", { 10, 60, 5, 23 } },
        { u"..............................", { line.dot(0), line.dot(29) + 2, 20, 23 } } };
    const std::vector<ColumnCut> cuts = leader_cuts(line.img, classic);
    ASSERT_EQ(cuts.size(), 1u);
    const LineImage narrower = without_columns(line.img, cuts);
    const int removed = cuts[0].to - cuts[0].from;
    ASSERT_EQ(narrower.width, line.img.width - removed);
    ASSERT_EQ(narrower.bytes_per_row, (narrower.width + 7) / 8);
    ASSERT_EQ(narrower.grey.size(), size_t(narrower.width) * size_t(narrower.height));
    for (int x = 0; x < narrower.width; ++x) {
        const int whole = x < cuts[0].from ? x : x + removed;
        for (int y = 0; y < narrower.height; ++y) {
            ASSERT_EQ(inked_at(narrower, x, y), inked_at(line.img, whole, y)) << x << "," << y;
            ASSERT_EQ(narrower.grey[size_t(y) * size_t(narrower.width) + size_t(x)],
                      line.img.grey[size_t(y) * size_t(line.img.width) + size_t(whole)]) << x << "," << y;
        }
    }
    // The scripted reader's words: each run of ink with gaps under 6 columns, the word, the leader's
    // dots (7 columns apart) one by one and the figure.
    RnnReading whole = reading_of(line.img), read = reading_of(narrower);
    widen_back(read, cuts);
    const auto words_outside = [&](const RnnReading& r) {
        std::vector<std::pair<int, int>> boxes;
        for (const RnnWord& w : r.words)
            if (w.box.right <= cuts[0].from || w.box.left >= cuts[0].to)
                boxes.emplace_back(w.box.left, w.box.right);
        return boxes;
    };
    EXPECT_EQ(words_outside(read), words_outside(whole));
    EXPECT_EQ(read.words.size(), whole.words.size() - size_t(30 - 2 * LEADER_DOTS_READ));
    // Characters over the cut: the side with most of it.
    const int at = cuts[0].from;
    RnnReading over;
    over.words.push_back({ { { u".", { at - 5, at + 1, 20, 23 } }, { u"-", { at - 1, at + 5, 20, 23 } } },
                           { at - 5, at + 5, 20, 23 } });
    widen_back(over, cuts);
    const RnnWord& w = over.words[0];
    EXPECT_EQ(std::make_pair(w.chars[0].box.left, w.chars[0].box.right), std::make_pair(at - 5, at - 1));
    EXPECT_EQ(std::make_pair(w.chars[1].box.left, w.chars[1].box.right),
              std::make_pair(at + removed, at + removed + 5));
    EXPECT_EQ(std::make_pair(w.box.left, w.box.right), std::make_pair(at - 5, at + removed + 5));
}

TEST(RereadingRules, AClassicEllipsisOfDotsIsKeptWhereTheReaderCountsOtherDots)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::u16string, std::pair<int, int>>> read;
        std::vector<ClassicWordBox> classic;
        const char16_t* expected;
    };
    const ClassicWordBox word = { u"heruntergefahren", { 0, 200, 0, 30 } };
    const std::vector<ClassicWordBox> three = { word, { u"...", { 215, 240, 24, 30 } } };
    const std::vector<ClassicWordBox> two = { word, { u"..", { 215, 232, 24, 30 } } };
    const Case cases[] = {
        { "a dot and an ellipsis", { { u"heruntergefahren", { 0, 200 } }, { u".\u2026", { 215, 240 } } }, three,
          u"heruntergefahren ..." },
        { "an ellipsis and a dot", { { u"heruntergefahren", { 0, 200 } }, { u"\u2026.", { 215, 240 } } }, three,
          u"heruntergefahren ..." },
        { "two dots read as an ellipsis", { { u"heruntergefahren", { 0, 200 } }, { u"\u2026", { 215, 232 } } }, two,
          u"heruntergefahren .." },
        // The same count of dots: the reader's spelling stays.
        { "an ellipsis for three dots", { { u"heruntergefahren", { 0, 200 } }, { u"\u2026", { 215, 240 } } }, three,
          u"heruntergefahren \u2026" },
        // A word that holds more than dots, or lies off the classic dots, is the reader's.
        { "a mark among the dots", { { u"heruntergefahren", { 0, 200 } }, { u".\u2026!", { 215, 240 } } }, three,
          u"heruntergefahren .\u2026!" },
        { "dots elsewhere", { { u"heruntergefahren", { 0, 200 } }, { u".\u2026", { 300, 330 } } }, three,
          u"heruntergefahren .\u2026" },
        { "a leader's dots", { { u"heruntergefahren", { 0, 200 } }, { u".\u2026", { 215, 250 } } },
          { word, { u"....", { 215, 250, 24, 30 } } }, u"heruntergefahren .\u2026" },
        // The classic decision told the glyph from three periods by its dots' pitch: the reader's
        // three periods over it are the glyph.
        { "three periods over the classic glyph", { { u"heruntergefahren", { 0, 200 } }, { u"...", { 215, 240 } } },
          { word, { u"\u2026", { 215, 240, 24, 30 } } }, u"heruntergefahren \u2026" },
        { "three periods after marks", { { u"heruntergefahren", { 0, 200 } }, { u"\u00BB,...", { 215, 260 } } },
          { word, { u"\u00BB,\u2026", { 215, 260, 0, 30 } } }, u"heruntergefahren \u00BB,\u2026" },
        // Four periods over it count other dots: the classic word, as above.
        { "four periods over the glyph", { { u"heruntergefahren", { 0, 200 } }, { u"....", { 215, 240 } } },
          { word, { u"\u2026", { 215, 240, 24, 30 } } }, u"heruntergefahren \u2026" },
        { "three periods off the glyph", { { u"heruntergefahren", { 0, 200 } }, { u"...", { 300, 330 } } },
          { word, { u"\u2026", { 215, 240, 24, 30 } } }, u"heruntergefahren ..." },
        // The reader passes over the comma set close before the dots: the classic one goes back.
        { "a comma passed over before the glyph", { { u"heruntergefahren", { 0, 200 } }, { u"\u00BB\u2026", { 215, 260 } } },
          { word, { u"\u00BB,\u2026", { 215, 260, 0, 30 } } }, u"heruntergefahren \u00BB,\u2026" },
        { "a comma passed over before periods", { { u"heruntergefahren", { 0, 200 } }, { u"\u00BB...", { 215, 260 } } },
          { word, { u"\u00BB,...", { 215, 260, 0, 30 } } }, u"heruntergefahren \u00BB,..." },
        { "other marks before the dots", { { u"heruntergefahren", { 0, 200 } }, { u"\u00BB!\u2026", { 215, 260 } } },
          { word, { u"\u00BB,\u2026", { 215, 260, 0, 30 } } }, u"heruntergefahren \u00BB!\u2026" },
    };
    for (const Case& c : cases) {
        RnnReading r = boxed_reading(c.read);
        keep_classic_ellipses(r, c.classic);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << c.name;
        EXPECT_EQ(utf8_of(text_of_words(r)), utf8_of(c.expected)) << c.name;
    }
}

// The reader spells an ellipsis glyph's dots as periods: the classic text it is judged against
// spells them so too.
TEST(RereadingRules, TheClassicTextJudgedAgainstTheReaderSpellsAnEllipsisAsPeriods)
{
    EXPECT_EQ(utf8_of(with_periods_for_ellipses(u"\u00BB,\u2026 et \u2026")), utf8_of(u"\u00BB,... et ..."));
    EXPECT_EQ(utf8_of(with_periods_for_ellipses(u"a.. b")), utf8_of(u"a.. b"));
}

TEST(RereadingRules, AClassicBulletIsKeptWhereTheReaderReadAMarkOrNothing)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::u16string, std::pair<int, int>>> read;
        std::vector<ClassicWordBox> classic;
        const char16_t* expected;
    };
    const std::vector<ClassicWordBox> bullet = {{u"\u2022", {0, 12, 10, 22}}, {u"Errore:", {40, 160, 0, 30}}};
    const Case cases[] = {
        {"read as a guillemet", {{u"\u00BB", {0, 12}}, {u"Errore:", {40, 160}}}, bullet, u"\u2022 Errore:"},
        {"read as a period", {{u".", {0, 12}}, {u"Errore:", {40, 160}}}, bullet, u"\u2022 Errore:"},
        {"passed over", {{u"Errore:", {40, 160}}}, bullet, u"\u2022 Errore:"},
        {"run into the word after it", {{u"\u00ABErrore:", {0, 160}}}, bullet, u"\u2022 Errore:"},
        {"read as a letter", {{u"o", {0, 12}}, {u"Errore:", {40, 160}}}, bullet, u"o Errore:"},
        {"read as a bullet", {{u"\u2022", {0, 12}}, {u"Errore:", {40, 160}}}, bullet, u"\u2022 Errore:"},
        {"no bullet in the classic reading", {{u"\u00BB", {0, 12}}, {u"Errore:", {40, 160}}},
         {{u"\u00BB", {0, 12, 10, 22}}, {u"Errore:", {40, 160, 0, 30}}}, u"\u00BB Errore:"},
        {"words without boxes", {{u"Errore:", {0, 0}}}, bullet, u"Errore:"},
    };
    for (const Case& c : cases) {
        RnnReading r = boxed_reading(c.read);
        keep_classic_bullets(r, c.classic);
        EXPECT_EQ(utf8_of(spelled_text(r)), utf8_of(c.expected)) << c.name;
        EXPECT_EQ(utf8_of(text_of_words(r)), utf8_of(c.expected)) << c.name;
    }
}

// Classic quotes judged on the page's ink before any line is read again, on lines read again or
// not: a mark high at its word's edge (marks aside) whose ticks lean takes the curly quote, and so
// does an apostrophe between letters that leans as a closing quote; the same ink low on its word,
// or upright ticks, stay as read.
TEST(RereadingRules, ClassicQuotesAtAWordsEdgeCurlByTheirInk)
{
    // Two ticks, 10 by 10 pixels (a character's room): bars slanting right, or upright; one bar
    // slanting right (a closing quote's tail) or left (an opening one's).
    const std::vector<std::string> slanted = { "...##...##", "...##...##", "..##...##.", "..##...##.", "..##...##.",
        ".##...##..", ".##...##..", ".##...##..", "##...##...", "##...##..." };
    const std::vector<std::string> upright(10, "..##...##.");
    const std::vector<std::string> closing = { "...##.....", "...##.....", "..##......", "..##......", "..##......",
        ".##.......", ".##.......", ".##.......", "##........", "##........" };
    const std::vector<std::string> opening = { "##........", "##........", ".##.......", ".##.......", ".##.......",
        "..##......", "..##......", "..##......", "...##.....", "...##....." };
    struct Case {
        const char* what;
        std::u16string text; // one blob a character; the mark is at `at`
        size_t at;
        const std::vector<std::string>* ink;
        int drop; // rows the mark stands below its word's top
        std::u16string read;
    };
    // A quote between letters makes its word doubtful, read again whatever its curl.
    const auto between_letters = [](const Case& c) { return c.at > 0 && c.at + 1 < c.text.size(); };
    const std::vector<Case> cases = {
        { "closing a word", u"ab\"", 2, &slanted, 0, u"ab\u201D" },
        { "closing before a comma", u"ab\",", 2, &slanted, 0, u"ab\u201D," },
        { "a tick closing a word", u"ab'", 2, &slanted, 0, u"ab\u201D" },
        { "low on its word", u"ab\"", 2, &slanted, 10, u"ab\"" },
        { "upright ticks", u"ab\"", 2, &upright, 0, u"ab\"" },
        { "a word of its own, high on its line", u"\"", 0, &slanted, 0, u"\u201D" },
        { "a word of its own, low on its line", u"\"", 0, &slanted, 10, u"\"" },
        { "an apostrophe between letters", u"n'est", 1, &closing, 0, u"n\u2019est" },
        { "an opening tick between letters", u"n'est", 1, &opening, 0, u"n'est" },
        { "an upright apostrophe between letters", u"n'est", 1, &upright, 0, u"n'est" },
        { "an apostrophe low between letters", u"n'est", 1, &closing, 10, u"n'est" },
    };
    for (const Case& c : cases) {
        Page p;
        const int l = p.add_line();
        const int w = p.add_word(l, 100, 50, c.text, 0);
        p.lines[l].rect = { 100, 300, 50, 70 };
        int b = p.words[w].leftmost_blob;
        for (size_t i = 0; i < c.at; ++i)
            b = p.blobs[b].right_in_word;
        sblob& B = p.blobs[b];
        // The blob's ink made the mark's alone.
        for (int y = B.rect.y0; y < B.rect.y1; ++y)
            for (int x = B.rect.x0; x < B.rect.x1; ++x)
                p.image.data[size_t(y) * p.image.bytes_per_row + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
        const int x0 = B.rect.x0, y0 = B.rect.y0 + c.drop;
        B.rect = { int16_t(x0), int16_t(x0 + 10), int16_t(y0), int16_t(y0 + 10) };
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                if ((*c.ink)[size_t(y)][size_t(x)] == '#')
                    p.ink({ int16_t(x0 + x), int16_t(x0 + x + 1), int16_t(y0 + y), int16_t(y0 + y + 1) });
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs,
            0, nullptr, 1);
        if (!between_letters(c)) {
            EXPECT_EQ(s->reads.load(), 0) << c.what;
        }
        EXPECT_EQ(utf8_of(p.line_text(l)), utf8_of(c.read)) << c.what;
    }
}

// The blank between a ledger's item and its price: the grey's grain there becomes paper, the
// words and the ink the bits keep stay; a word space, however wide a mono face sets it, is left.
TEST(RereadingRules, TheGreyOfAWideBlankBetweenWordsIsMadePaper)
{
    constexpr int H = 20; // the tallest word's height
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> words; // columns, in any order
        std::vector<std::pair<int, int>> blanks;
    };
    const Case cases[] = {
        { "item and price", { { 0, 100 }, { 400, 460 } }, { { 110, 390 } } },
        { "words given right to left", { { 400, 460 }, { 0, 100 } }, { { 110, 390 } } },
        { "word spaces only", { { 0, 100 }, { 115, 160 }, { 175, 230 } }, {} },
        { "just under three heights", { { 0, 100 }, { 159, 200 } }, {} },
        { "three heights", { { 0, 100 }, { 160, 200 } }, { { 110, 150 } } },
        { "two blanks, words between", { { 0, 50 }, { 200, 230 }, { 245, 300 }, { 500, 540 } },
          { { 60, 190 }, { 310, 490 } } },
        { "a word inside another's box", { { 0, 300 }, { 100, 140 }, { 400, 450 } }, { { 310, 390 } } },
        { "one word", { { 0, 100 } }, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(wide_blanks(c.words, H), c.blanks) << c.name;
    EXPECT_TRUE(wide_blanks({ { 0, 100 }, { 400, 460 } }, 0).empty()) << "no height, no blank";

    // Grain all over the grey; the bits hold the words and one speck of kept ink in the blank.
    LineImage img;
    img.width = 480, img.height = H + 4, img.bytes_per_row = (img.width + 7) / 8;
    img.bits.assign(size_t(img.bytes_per_row) * size_t(img.height), 0);
    img.grey.assign(size_t(img.width) * size_t(img.height), 180);
    const auto set_bit = [&](int x, int y) { img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8)); };
    for (int y = 2; y < 2 + H; ++y)
        for (int x = 0; x < 480; ++x)
            if (x < 100 || x >= 400 || x == 250)
                set_bit(x, y);
    paper_over_blanks(img, wide_blanks({ { 0, 100 }, { 400, 460 } }, H));
    const auto grey = [&](int x, int y) { return int(img.grey[size_t(y) * size_t(img.width) + size_t(x)]); };
    EXPECT_EQ(grey(200, 10), 255) << "grain in the blank";
    EXPECT_EQ(grey(200, 0), 255) << "grain in the blank, above the letters";
    EXPECT_EQ(grey(250, 10), 180) << "ink the bits keep in the blank";
    EXPECT_EQ(grey(105, 10), 180) << "within reach of the item's last letter";
    EXPECT_EQ(grey(395, 10), 180) << "within reach of the price's first figure";
    EXPECT_EQ(grey(50, 10), 180) << "the item";
    EXPECT_EQ(grey(420, 10), 180) << "the price";

    LineImage bitsOnly = img;
    bitsOnly.grey.clear();
    paper_over_blanks(bitsOnly, wide_blanks({ { 0, 100 }, { 400, 460 } }, H));
    EXPECT_TRUE(bitsOnly.grey.empty()) << "no grey copy, nothing made";
    EXPECT_EQ(bitsOnly.bits, img.bits) << "the bits are never touched";
}

// Two lines set tight on one page: the upper line's q reaches with its tail (columns 20..23) down
// into the band of the lower line (rows 30..50), over the lower line's o (columns 18..28, rows
// 38..50). A mark of the lower line stands inside the band apart from all ink (columns 40..44,
// rows 32..35), and the upper line's g holds a ring joined under its loop (columns 60..66, rows
// 28..36). The line picture is cut at the page's origin, its band rows 30..50.
TEST(RereadingRules, TheLettersOfTheLineAboveAreLeftOutOfALinesGreyPicture)
{
    constexpr int W = 80, H = 60, BPL = (W + 7) / 8, BAND_TOP = 30, BAND_BOTTOM = 50;
    std::vector<uint8_t> page(size_t(BPL) * size_t(H), 0);
    const auto ink = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                page[size_t(y) * BPL + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    };
    ink(16, 26, 10, 22), ink(20, 24, 22, 34);  // the q: its bowl, its tail into the band
    ink(18, 28, 38, 50);                        // the o under it
    ink(40, 45, 32, 36);                        // a mark of the lower line inside the band
    ink(58, 68, 10, 28), ink(60, 67, 28, 37);   // the g's loop and the ring joined under it
    ink(60, 67, 38, 50);                        // the a under the ring
    const PageInk pageInk { page.data(), W, H, size_t(BPL), false };

    LineImage img;
    img.width = W, img.height = H, img.bytes_per_row = BPL;
    img.bits.assign(size_t(BPL) * size_t(H), 0);
    for (int y = 38; y < 50; ++y)
        for (int x = 0; x < W; ++x)
            if (pageInk(x, y))
                img.bits[size_t(y) * BPL + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    img.grey.assign(size_t(W) * size_t(H), 255);
    for (int y = BAND_TOP; y < BAND_BOTTOM; ++y)
        for (int x = 0; x < W; ++x)
            img.grey[size_t(y) * W + size_t(x)] = pageInk(x, y) ? 0 : 255;
    const std::vector<uint8_t> bits = img.bits;
    const auto grey = [&](int x, int y) { return int(img.grey[size_t(y) * size_t(W) + size_t(x)]); };

    // The upper line: the q and the g among letters ending on its base line (row 22) and a p as
    // deep as the q; the g with its ring reaches farther down than its fellows.
    const std::vector<vek_rect> upper = { { 16, 26, 10, 34 }, { 30, 38, 14, 22 }, { 46, 54, 14, 22 },
                                          { 58, 68, 10, 37 }, { 70, 78, 14, 34 }, { 2, 10, 14, 22 },
                                          { 2, 10, 14, 22 }, { 30, 38, 14, 22 }, { 46, 54, 14, 22 } };
    const std::vector<vek_rect> plain = plain_letters(upper, { 0, W, BAND_TOP, BAND_BOTTOM });
    EXPECT_EQ(plain.size(), size_t(2)) << "the q and the p reach into the band, the joined g is left out";
    EXPECT_TRUE(std::none_of(plain.begin(), plain.end(), [](const vek_rect& r) { return r.x0 == 58; }));
    EXPECT_TRUE(plain_letters({ { 16, 26, 10, 34 }, { 30, 38, 14, 22 } }, { 0, W, BAND_TOP, BAND_BOTTOM }).empty())
        << "too few letters to tell their reach";

    paper_over_foreign_ink(img, plain, pageInk, 0, 0, BAND_TOP, BAND_BOTTOM);
    EXPECT_EQ(grey(21, 31), 255) << "the q's tail in the band";
    EXPECT_EQ(grey(22, 33), 255) << "the q's tail's last row";
    EXPECT_EQ(grey(22, 40), 0) << "the o";
    EXPECT_EQ(grey(42, 33), 0) << "the mark apart inside the band";
    EXPECT_EQ(grey(62, 32), 0) << "the ring joined to a letter reaching too far";
    EXPECT_EQ(img.bits, bits) << "the bits are never touched";

    // With the q's box around the mark as well, the mark is still no ink of the q's.
    img.grey.assign(size_t(W) * size_t(H), 255);
    for (int y = BAND_TOP; y < BAND_BOTTOM; ++y)
        for (int x = 0; x < W; ++x)
            img.grey[size_t(y) * W + size_t(x)] = pageInk(x, y) ? 0 : 255;
    paper_over_foreign_ink(img, { { 16, 46, 10, 36 } }, pageInk, 0, 0, BAND_TOP, BAND_BOTTOM);
    EXPECT_EQ(grey(42, 33), 0) << "a mark inside the band is kept, boxes overlapping or not";
    EXPECT_EQ(grey(21, 31), 255);

    // On grey paper (200) the q's tail becomes that paper; a letter of the line below rising into
    // the band (columns 49..51, rows 44..60) stays.
    ink(49, 52, 44, 60);
    img.grey.assign(size_t(W) * size_t(H), 200);
    for (int y = BAND_TOP; y < BAND_BOTTOM; ++y)
        for (int x = 0; x < W; ++x)
            img.grey[size_t(y) * W + size_t(x)] = pageInk(x, y) ? 0 : 200;
    paper_over_foreign_ink(img, { { 16, 26, 10, 34 }, { 49, 52, 44, 60 } }, pageInk, 0, 0, BAND_TOP, BAND_BOTTOM);
    EXPECT_EQ(grey(21, 31), 200) << "the q's tail, the paper's tone";
    EXPECT_EQ(grey(50, 46), 0) << "the line below's letter";

    LineImage bitsOnly = img;
    bitsOnly.grey.clear();
    paper_over_foreign_ink(bitsOnly, plain, pageInk, 0, 0, BAND_TOP, BAND_BOTTOM);
    EXPECT_TRUE(bitsOnly.grey.empty()) << "no grey copy, nothing made";
}

// The window's test at every pixel, as the foreign ink's papering made it before its sliding
// counts: the reference they must give exactly.
std::vector<uint8_t> within_reach_by_window(const std::vector<uint8_t>& mask, int W, int H, int reach, uint8_t marked)
{
    std::vector<uint8_t> out(size_t(W) * size_t(H), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int dy = -reach; dy <= reach && !out[size_t(y) * size_t(W) + size_t(x)]; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < W && ny < H && mask[size_t(ny) * size_t(W) + size_t(nx)] == marked) {
                        out[size_t(y) * size_t(W) + size_t(x)] = 1;
                        break;
                    }
                }
    return out;
}

TEST(RereadingRules, PixelsWithinReachOfMarkedOnesAreThoseTheWindowFinds)
{
    // Masks drawn of three values (the marked one among others), on pictures narrower and shorter
    // than the window, one pixel wide or tall, and wide as a line.
    struct Case {
        int width, height, reach;
        uint8_t marked;
        int every; // a pixel of every this many (in a scrambled order) is marked
    };
    const Case cases[] = { { 1, 1, 2, 2, 1 },   { 1, 9, 2, 2, 5 },    { 9, 1, 1, 1, 4 },  { 3, 2, 2, 2, 3 },
                           { 17, 11, 0, 1, 7 }, { 17, 11, 1, 1, 13 }, { 40, 23, 2, 2, 31 }, { 40, 23, 2, 2, 2 },
                           { 300, 48, 2, 2, 97 }, { 64, 64, 3, 1, 211 }, { 12, 12, 2, 2, 1000 } };
    for (const Case& c : cases) {
        std::vector<uint8_t> mask(size_t(c.width) * size_t(c.height));
        for (size_t i = 0; i < mask.size(); ++i) {
            const size_t scrambled = (i * 2654435761u) >> 7;
            mask[i] = scrambled % size_t(c.every) == 0 ? c.marked : uint8_t(scrambled % 2 ? 0 : 3 - c.marked);
        }
        // A mark at each corner too: the window is cut at every edge.
        if (c.every > 2)
            mask.front() = mask.back() = c.marked;
        EXPECT_EQ(within_reach(mask, c.width, c.height, c.reach, c.marked),
                  within_reach_by_window(mask, c.width, c.height, c.reach, c.marked))
            << c.width << " x " << c.height << ", reach " << c.reach << ", every " << c.every;
    }
    EXPECT_EQ(within_reach({ 1, 1 }, 3, 3, 1, 1), std::vector<uint8_t>(9, 0)) << "a mask of another size: nothing";

    // The bits' ink one byte a pixel: the bits past the width that fill a row's last byte are none.
    LineImage img;
    img.width = 10, img.height = 2, img.bytes_per_row = 2;
    img.bits = { 0x81, 0xFF, 0x00, 0x40 };
    EXPECT_EQ(ink_of_bits(img), (std::vector<uint8_t> { 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 }));
    img.bits.resize(3);
    EXPECT_EQ(ink_of_bits(img), std::vector<uint8_t>(20, 0)) << "bits short of its rows: paper";
}

TEST(RereadingRules, ALetterReadAsNothingIsTheOneLetterTheLexiconFits)
{
    ASSERT_NE(english(), nullptr);
    ASSERT_NE(spanish(), nullptr);
    struct Case {
        const char16_t* word;
        const stt_lexenv* lexicon;
        char16_t letter; // 0: left unread
    };
    const Case cases[] = {
        {u"COMA\u001FDO", spanish(), u'N'},      // capitals take a capital
        {u"\u001Fomputadora", spanish(), u'c'},      // a word's first letter may be small: its case alone
                                                 // the lexicon cannot tell
        {u"PROBLE\u001F.", english(), u'M'},     // a sentence's mark after the word
        {u"COMAND\u001F.", spanish(), 0},        // comanda, comando
        {u"(proble\u001F),", english(), u'm'},
        {u"bec\u001Fuse", english(), u'a'},
        {u"ca\u001Fe", english(), 0},            // case, cake, came, cave...: the lexicon cannot tell
        {u"co\u001F", english(), 0},             // too few letters read
        {u"pro\u001Fb\u001Fem", english(), 0},   // two unread marks
        {u"NO\u001F[", spanish(), 0},            // a bracket beside it is a letter misread as well
        {u"pr1\u001Fcess", english(), 0},        // a digit among the letters
        {u"Prob\u001FEM", english(), 0},         // case mixed
        {u"qzx\u001Fv", english(), 0},           // no word at all
        {u"problem", english(), 0},              // nothing unread
    };
    for (const Case& c : cases) {
        const auto known = [&](const std::u16string& w) { return lexicon_count(nullptr, c.lexicon, w).known > 0; };
        EXPECT_EQ(unread_letter_fill(c.word, known), c.letter) << utf8_of(c.word);
    }
}

// A blackletter r's flag, cut off its stem, read with the r as an apostrophe from one blob: the
// mark closing a word the lexicon knows without it is the letter's ink.
TEST(RereadingRules, AnApostropheReadWithAClosingRIsItsFlag)
{
    ASSERT_NE(german(), nullptr);
    struct Case {
        const char* what;
        std::vector<std::u16string> blobs;
        size_t flag; // npos: left as read
    };
    const size_t none = std::u16string::npos;
    const Case cases[] = {
        {"der' read whole", {u"d", u"e", u"r'"}, 2},
        {"a sentence's marks after it", {u"z", u"u", u"r'", u"."}, 2},
        {"the mark a blob of its own (its ink apart)", {u"d", u"e", u"r", u"'"}, none},
        {"a letter after the mark", {u"r'", u"e", u"d"}, none},
        {"no word without the mark", {u"q", u"x", u"r'"}, none},
        {"another letter with the mark", {u"H", u"a", u"n", u"s'"}, none},
        {"a digit among the letters", {u"d", u"3", u"r'"}, none},
        {"no blobs", {}, none},
    };
    for (const Case& c : cases) {
        const auto known = [&](const std::u16string& w) { return lexicon_count(nullptr, german(), w).known > 0; };
        EXPECT_EQ(letter_flag_read_as_apostrophe(c.blobs, known), c.flag) << c.what;
    }
}

TEST(RereadingRules, APagesStraightDoubleMarksTakeTheMarksItPrints)
{
    struct Case {
        const char16_t* marks;
        char16_t opening, closing;
        const char16_t* mended;
    };
    constexpr char16_t R = u'\u201D', L = u'\u201C', LOW = u'\u201E';
    const Case cases[] = {
        // Swedish: lines with no curly mark of their own take the page's
        {u"\u201Ds\u201D f\u00F6r \u201Dm\u201D\nOm \"0\" kommer \"uniq.\"", R, R, u"\u201Ds\u201D f\u00F6r \u201Dm\u201D\nOm \u201D0\u201D kommer \u201Duniq.\u201D"},
        // German: the low mark before a word, the closing one after it, or alone while one is open
        {u"\u201Exx01 \", \u201Exx02\u201C und \"f\" ist", LOW, L, u"\u201Exx01 \u201C, \u201Exx02\u201C und \u201Ef\u201C ist"},
        {u"\u201Ea\u201C b \" c", LOW, L, u"\u201Ea\u201C b \u201E c"}, // alone, none open
        {u"\u201Ea\u201D und \"b\"", LOW, R, u"\u201Ea\u201D und \u201Eb\u201D"}, // a language closing with ”
        {u"\u201Ea\u201C \"b\" \"c\"", LOW, L, u"\u201Ea\u201C \"b\" \"c\""}, // more straight marks than curly
        {u"\"a\" b\nc", R, R, u"\"a\" b\nc"},                                   // a page of straight marks
        {u"\u201Ca\u201C \u201Cb\u201C \"c\"", LOW, L, u"\u201Ca\u201C \u201Cb\u201C \"c\""}, // no quotation opened low
    };
    for (const Case& c : cases) {
        std::u16string text = c.marks;
        for (const auto& [k, mark] : straight_double_quote_mends(c.marks, c.opening, c.closing))
            text[k] = mark;
        EXPECT_EQ(utf8_of(text), utf8_of(c.mended)) << utf8_of(c.marks);
    }
}

TEST(RereadingRules, ABracketPairedWithTheOtherKindIsRound)
{
    using Mends = std::vector<std::pair<size_t, char16_t>>;
    struct Case {
        const char16_t* marks;
        Mends mends;
    };
    const Case cases[] = {
        {u"[.sig oder .asc)", {{0, u'('}}},
        {u"sizeof(long double].", {{18, u')'}}},
        {u"ein Bindestrich [) an", {{16, u'('}}},
        {u"(a [b] c]", {{8, u')'}}},            // the inner pair is of one kind
        {u"exec[] and f(x)", {}},               // pairs of their own kind stay
        {u"encore :]. a) b]", {}},              // closing brackets with nothing open before them
        {u"[a (b] c)", {{5, u')'}, {0, u'('}}}, // crossed pairs: each mended
        {u"in [0, 1) and (a, b]", {}},          // half-open intervals are set so
        {u"[x, y and z)", {{0, u'('}}},         // more than two items: no interval
        {u"{a b c)", {{0, u'('}}},              // a brace paired with a round bracket
        {u"(a b c}", {{6, u')'}}},
        {u"f() { g(x); }", {}},                 // braces paired with braces stay
        {u"(a {b} c)", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mismatched_bracket_mends(c.marks), c.mends) << utf8_of(c.marks);
}

TEST(RereadingRules, AnOptionsStrokeLetterTheClassicReadIsKeptFromTheReadersDigitOrMark)
{
    const ClassicCase cases[] = {
        {u"be -1 STRING,", u"be -l STRING,", u"be -l STRING,"},
        {u"Optionen -!", u"Optionen -l", u"Optionen -l"},
        {u"vara -]", u"vara -I", u"vara -I"},
        {u"und -1,", u"und -l,", u"und -l,"},      // a comma after the option
        {u"be -1 STRING,", u"be -i STRING,", u"be -1 STRING,"}, // no stroke letter: the reader's digit
        {u"be -t STRING,", u"be -l STRING,", u"be -t STRING,"}, // a letter read otherwise is judged elsewhere
        {u"be -1, STRING", u"be -l STRING", u"be -1, STRING"},  // the marks after it read otherwise
        {u"be 1 STRING", u"be l STRING", u"be 1 STRING"},       // no option
        {u"be -10 STRING", u"be -l0 STRING", u"be -10 STRING"}, // a number
    };
    expect_readings(cases, [](RnnReading& r, const char16_t* classic) { keep_classic_option_letters(r, classic); });
}

TEST(RereadingRules, AClassicFinalSharpSIsKeptFromTheReadersS)
{
    const ClassicCase cases[] = {
        {u"Sie, das diese", u"Sie, da\u00DF diese", u"Sie, da\u00DF diese"},
        {u"so da\u00DFs der", u"so da\u00DF der", u"so da\u00DF der"},       // its ß and an s
        {u"Verzeichnis.", u"0Jl:tC1\\\u00DF.", u"Verzeichni\u00DF."},   // the classic letters garbled
        {u"muss es", u"mu\u00DF es", u"mu\u00DF es"},                      // two s
        {u"Stra\u00DFe", u"Stra\u00DFe", u"Stra\u00DFe"},                  // the same reading
        {u"Strase", u"Stra\u00DFe", u"Strase"},                             // not the word's last letter
        {u"mul es", u"mu\u00DF es", u"mul es"},                             // another letter read for it
        {u"das diese", u"da\u00DF", u"das diese"},                          // the words paired otherwise
    };
    expect_readings(cases, [](RnnReading& r, const char16_t* classic) { keep_classic_final_sharp_s(r, classic); });
}

TEST(RereadingRules, TheClassicLetterADigitOfTheReadersLooksLikeIsKeptWhereItMakesAKnownWord)
{
    const std::set<std::u16string> words = {u"soon", u"the", u"file", u"cost"};
    const auto known = [&](const std::u16string& w) { return words.count(w) > 0; };
    const ClassicCase cases[] = {
        {u"s0on. WARNING", u"soon. WARNING", u"soon. WARNING"},
        {u"the fi1e", u"the fi1e", u"the fi1e"},         // the classic letter no look-alike
        {u"the fi1e", u"the file", u"the file"},
        {u"the c05t", u"the cost", u"the cost"},         // two digits, each on its look-alike
        {u"the c0st", u"the cast", u"the c0st"},         // a look-alike, but no known word
        {u"the H2O", u"the HZO", u"the H2O"},            // no known word: a code stays
        {u"the 5oon,x", u"the soon,x", u"the 5oon,x"},   // a mark inside the word
        {u"the s0on", u"the soon now", u"the s0on"},     // the readings part the words otherwise
    };
    expect_readings(cases, [&](RnnReading& r, const char16_t* classic) {
        keep_classic_letters_for_reader_digits(r, classic, known);
    });
    RnnReading tail = spelled_reading(u"s0on in");
    keep_classic_letters_for_reader_digits(tail, u"soon in", known, true);
    EXPECT_EQ(utf8_of(spelled_text(tail)), "s0on in");
}

TEST(RereadingRules, AClassicLetterTheReaderDroppedFromAKnownWordIsKept)
{
    const std::set<std::u16string> words
        = { u"approach", u"forms", u"form", u"then", u"the", u"in", u"it", u"You", u"Tom", u"om", u"ton" };
    const auto known = [&](const std::u16string& w) { return words.count(w) > 0; };
    const ClassicCase cases[] = {
        { u"in aproach it", u"in approach it", u"in approach it" }, // one of a doubled pair
        { u"file. ou need", u"file. You need", u"file. You need" }, // a short word's capital
        { u"file. om", u"file. Tom", u"file. om" }, // the reader's word a word too
        { u"file. on", u"file. ton", u"file. ton" }, // a small letter beside no word alike
        { u"file. ou", u"file. Yoa", u"file. ou" }, // letters read otherwise besides
        { u"file. ou", u"file. Yoll", u"file. You" }, // a letter after the capital cut in two
        { u"file. ou need", u"file. Yorn need", u"file. You need" },
        { u"file. ou", u"file. Yall", u"file. ou" }, // the letter after the capital read otherwise
        { u"file. ou", u"file. Toll", u"file. ou" }, // no word with the capital put back
        { u"file. om", u"file. Toml", u"file. om" }, // the reader's word a word too
        { u"(aproach).", u"(approach).", u"(approach)." }, // the marks around it stay the reader's
        { u"the form", u"the forms", u"the forms" }, // the reader's word a word too
        { u"in the", u"in then", u"in the" }, // short words: one letter makes another
        { u"in t", u"in it", u"in t" }, // two letters: too short even so
        { u"in approach", u"in appproach", u"in approach" }, // the classic word is no word
        { u"in aproch", u"in approach", u"in aproch" }, // two letters short
        { u"in aproahc", u"in approach", u"in aproahc" }, // letters read otherwise besides
        { u"in aproach-", u"in approach-", u"in aproach-" }, // a word's head broken at the line's end
        { u"aproach it", u"in approach it", u"aproach it" }, // the readings part the words otherwise
    };
    expect_readings(
        cases, [&](RnnReading& r, const char16_t* classic) { keep_letter_the_reader_dropped(r, classic, known); });
    // A syllable the classic word reads twice, each copy alike, where the reader read it once.
    const std::set<std::u16string> dutch = { u"gegeven", u"geven", u"bebeten", u"mag", u"tekenen", u"tenen" };
    const auto knownDutch = [&](const std::u16string& w) { return dutch.count(w) > 0; };
    const ClassicCase syllables[] = {
        { u"mag geven", u"mag seseven", u"mag gegeven" }, // its copies read as look-alikes
        { u"mag geven.", u"mag gegeven.", u"mag gegeven." },
        { u"mag tenen", u"mag tekenen", u"mag tenen" }, // the classic copies differ ("teke")
        { u"mag geven", u"mag sesevem", u"mag geven" }, // the letters after it read otherwise
        { u"mag geven", u"mag soseven", u"mag geven" }, // the two copies read otherwise
        { u"mag beten", u"mag bebeten", u"mag bebeten" },
        { u"mag gaven", u"mag sasaven", u"mag gaven" }, // the word read twice is none
    };
    expect_readings(
        syllables, [&](RnnReading& r, const char16_t* classic) { keep_letter_the_reader_dropped(r, classic, knownDutch); });
    const std::set<std::u16string> two = { u"abababx", u"ababx" };
    EXPECT_EQ(syllable_read_twice_at(u"abababx", u"ababx", [&](const std::u16string& w) { return two.count(w) > 0; }),
        std::u16string::npos); // two places fit
    RnnReading tail = spelled_reading(u"aproach in");
    keep_letter_the_reader_dropped(tail, u"approach in", known, true);
    EXPECT_EQ(utf8_of(spelled_text(tail)), "aproach in");
}

// A mark the reader read inside a word of letters where the classic shapes read a letter (an
// underline or a neighbour touching it) takes the classic letter; codes and short words keep it.
TEST(RereadingRules, AMarkTheReaderReadInsideAClassicWordOfLettersTakesItsLetter)
{
    const ClassicCase cases[] = {
        { u"sommige opmaak/etters mag", u"sommige opmaakletters mag", u"sommige opmaakletters mag" },
        { u"Zertifikat=anforderung fertig,", u"Zertifikatsanforderun fertig,", u"Zertifikatsanforderung fertig," },
        { u"(opmaak/etters).", u"(opmaakletters).", u"(opmaakletters)." }, // the marks around it stay
        { u"directories u+rwx,", u"directories utrwx,", u"directories u+rwx," }, // a short code
        { u"opmaak/etters", u"opmaak1etters", u"opmaak/etters" }, // the classic word holds a figure
        { u"opmaak/et=ters", u"opmaakletters", u"opmaak/et=ters" }, // two marks
        { u"opmaak/etters", u"opmaaklitters", u"opmaak/etters" }, // the letters differ after the mark
        { u"Shell-Anderungen", u"ShellAnderungen", u"Shell-Anderungen" }, // a hyphen is the word's
        { u"opmaak/etters", u"opmaakletters mag", u"opmaak/etters" }, // the readings part the words otherwise
    };
    expect_readings(cases, [&](RnnReading& r, const char16_t* classic) { keep_classic_letters_for_reader_marks(r, classic); });
    RnnReading tail = spelled_reading(u"opmaak/etters mag");
    keep_classic_letters_for_reader_marks(tail, u"opmaakletters mag", true);
    EXPECT_EQ(utf8_of(spelled_text(tail)), "opmaak/etters mag"); // a word's tail carried from the line above
}

// The least character a short reading must have likely is asked only of the characters the
// classic text reads otherwise: where both read a letter alike, the reader's doubt of it is settled.
TEST(RereadingRules, TheLeastCharacterAskedIsOneTheClassicTextReadsOtherwise)
{
    struct Case {
        const char16_t *recurrent, *classic;
        double least; // the reader's confidence of its first character, the others 0.9
        double expected;
    };
    const Case cases[] = {
        { u"y|o|u", u"yoll", 0.18, 0.9 }, // y read alike: the least is the u's
        { u"v|o|u", u"yoll", 0.18, 0.18 }, // v read otherwise
        { u"th|a|t y|o|u", u"that yoll", 0.18, 0.9 }, // spaces aside, a character of two letters
        { u"c|a|t", u"cat", 0.1, 1.0 }, // every character shared
        { u"y|o|u", u"", 0.18, 0.18 }, // no classic text shares any
    };
    for (const Case& c : cases) {
        RnnReading r = spelled_reading(c.recurrent);
        r.words.front().chars.front().proba = c.least;
        EXPECT_DOUBLE_EQ(least_proba_read_otherwise(r, c.classic), c.expected) << utf8_of(c.recurrent);
    }
    // "that yoll" read "that you", the reader unsure of the y alone: taken by the lexicon's say
    // only when the y is not asked.
    AcceptanceInput in;
    in.classic = u"that yoll", in.recurrent = u"that you", in.averageWeight = 25;
    in.mean_proba = 0.84, in.min_proba = 0.18, in.classicWords = 1;
    in.classicLex = { 1, 2 }, in.recurrentLex = { 2, 2 };
    EXPECT_FALSE(accept_rereading(in));
    in.leastReadOtherwise = 0.85;
    EXPECT_TRUE(accept_rereading(in));
    in.leastReadOtherwise = 0.18;
    EXPECT_FALSE(accept_rereading(in));
}

// A tie the lexicon cannot settle asks the reader's confidence only of what it reads otherwise:
// sure of the changed characters, it is taken whatever its doubt of a letter both read alike.
TEST(RereadingRules, ATieAsksOnlyTheCharactersReadOtherwise)
{
    const std::set<std::u16string> words = { u"if", u"it", u"Acquire", u"toont" };
    const auto known = [&](const std::u16string& w) { return words.count(w) > 0; };
    struct LettersCase {
        const char16_t *classic, *recurrent;
        bool otherwise;
    };
    const LettersCase letters[] = {
        { u"Slutstdtus  \u00e4r O", u"Slutstatus \u00e4r O", true }, // a letter for a letter, spacing aside
        { u"OPMAAK \u2014 'lont", u"OPMAAK \u2014 Tlont", true }, // a letter for a quote
        { u"o 0 per", u"o O per", true }, // a letter for a figure
        { u"be -l STRING,", u"be -1 STRING,", false }, // a figure for a letter
        { u"0, 1 if", u"0, 1 it", false }, // both words known
        { u"Acqulre::ftp", u"Acquire::ftp", true }, // the lexicon holds no word so spelled
        { u"Acqulre", u"Acquire", false }, // the reader's word known
        { u"voc\u00ea este.", u"voc\u00ea est\u00e1", false }, // a character fewer
        { u"in eoch", u"in each of", false }, // a word more
        { u"same", u"same", false }, // nothing read otherwise
    };
    for (const LettersCase& c : letters)
        EXPECT_EQ(reads_unknown_letters_otherwise(c.classic, c.recurrent, known), c.otherwise) << utf8_of(c.recurrent);
    struct Case {
        double mean, least, otherwise;
        bool lettersOtherwise, accepted;
        const char* why;
    };
    const Case cases[] = {
        { 0.964, 0.354, 0.998, false, true, "sure of the letter it changes, unsure of one read alike" },
        { 0.964, 0.354, 0.6, false, false, "unsure of the letter it changes" },
        { 0.964, 0.354, 2, false, false, "nothing measured of the changes: the least asked is the span's" },
        { 0.93, 0.354, 0.998, false, false, "not sure enough on the mean" },
        { 0.93, 0.354, 0.998, true, true, "letters one for one in unknown words: the mean tells as little" },
        { 0.85, 0.354, 0.998, true, false, "unsure on the mean all the same" },
        { 0.93, 0.354, 0.9, true, false, "letters one for one, but unsure of them" },
        { 0.97, 0.92, 0.92, false, true, "confident throughout, as before" },
    };
    for (const Case& c : cases) {
        AcceptanceInput in;
        in.classic = u"\u00abAcqulre::ftp::ProxyLogin\u00bb est\u00e1 vac\u00edo.";
        in.recurrent = u"\u00abAcquire::ftp::ProxyLogin\u00bb est\u00e1 vac\u00edo.";
        in.averageWeight = 13, in.classicWords = 3, in.classicLex = { 2, 3 }, in.recurrentLex = { 2, 3 };
        in.mean_proba = c.mean, in.min_proba = c.least, in.leastReadOtherwise = c.otherwise;
        in.readsUnknownLettersOtherwise = c.lettersOtherwise;
        EXPECT_EQ(accept_rereading(in), c.accepted) << c.why;
    }
}

// A classic word the lexicon knows only with a mark the ink lacks (ist of "(ist)") counts as
// unknown against the reader's letter there, even where the span was read for its unknown words.
TEST(RereadingRules, AWordKnownByAMarkTheInkLacksCountsAsUnknown)
{
    struct Case {
        int lacks;
        double mean;
        LexiconCount recurrentLex;
        bool accepted;
        const char* why;
    };
    const Case cases[] = {
        { 1, 0.98, { 1, 3 }, true, "the bracket's word counts as unknown: a tie" },
        { 0, 0.98, { 1, 3 }, false, "the ink holds the bracket: the lexicon knows a word less" },
        { 1, 0.85, { 1, 3 }, false, "an unsure reading" },
        { 1, 0.98, { 0, 3 }, false, "the lexicon knows fewer words still" },
        { 1, 0.98, { 1, 4 }, false, "more unknown words still" },
    };
    for (const Case& c : cases) {
        AcceptanceInput in;
        in.classic = u"Speicherbereich (free (ist)", in.recurrent = u"Speicherbereich (free list)";
        in.averageWeight = 0, in.classicWords = 3, in.mean_proba = c.mean, in.min_proba = 0.79;
        in.leastReadOtherwise = 0.99, in.needsKnown = true;
        in.classicLex = { 2, 3 }, in.recurrentLex = c.recurrentLex, in.marksTheInkLacks = c.lacks;
        EXPECT_EQ(accept_rereading(in), c.accepted) << c.why;
    }
}

// The reader's period for a classic colon where the ink holds no upper dot wins a tie of the
// lexicon, which counts the word alike either way; not where it knows fewer, nor an unsure reading.
TEST(RereadingRules, APeriodForAColonTheInkLacksWinsATie)
{
    struct Case {
        int lacks;
        double mean;
        LexiconCount recurrentLex;
        bool accepted;
        const char* why;
    };
    const Case cases[] = {
        { 1, 0.94, { 0, 1 }, true, "the ink holds no upper dot: a tie the ink settles" },
        { 0, 0.94, { 0, 1 }, false, "the ink holds the colon's upper dot" },
        { 1, 0.85, { 0, 1 }, false, "an unsure reading" },
        { 1, 0.94, { 0, 2 }, false, "more unknown words" },
    };
    for (const Case& c : cases) {
        AcceptanceInput in;
        in.classic = u"standaarduitvoer:", in.recurrent = u"standaarduitvoer.";
        in.averageWeight = 1.8, in.classicWords = 1, in.mean_proba = c.mean, in.min_proba = 0.5;
        in.leastReadOtherwise = 0.99, in.needsKnown = false;
        in.classicLex = { 0, 1 }, in.recurrentLex = c.recurrentLex, in.colonsTheInkLacks = c.lacks;
        EXPECT_EQ(accept_rereading(in), c.accepted) << c.why;
    }
}

// A page whose round s's stand where a long-s printer sets ſ, many of them and hardly a long s,
// never printed one; a page that sets it shows about as many long s's as such round ones.
TEST(RereadingRules, APageOfRoundSInsideWordsSetsNoLongS)
{
    // Ten words with an s that a long-s printer sets long ("sein", "Haus" ends on a round s).
    const std::vector<std::u16string> tenInside(10, u"besser");
    struct Case {
        std::vector<std::u16string> words;
        bool setsNone;
        const char* what;
    };
    std::vector<std::u16string> withOneLong = tenInside;
    withOneLong.push_back(u"\u017Farde");
    std::vector<std::u16string> withTwoLong = withOneLong;
    withTwoLong.push_back(u"Samman\u017Fatta");
    std::vector<std::u16string> finals(40, u"Haus");
    finals.push_back(u"\u017Farde");
    std::vector<std::u16string> blackletter;
    for (int i = 0; i < 12; ++i)
        blackletter.push_back(u"be\u017F\u017Fer"), blackletter.push_back(u"\u017Fein"), blackletter.push_back(u"Haus");
    blackletter.push_back(u"besser");
    const Case cases[] = {
        { withOneLong, true, "twenty round s's inside words, one long s" },
        { withTwoLong, true, "twenty round s's, two long s's" },
        { std::vector<std::u16string>(2, u"besser"), false, "too few round s's to tell" },
        { finals, false, "round s's that end words only: every printer sets them round" },
        { blackletter, false, "a blackletter page: long s's outnumber the round" },
        { {}, false, "an empty page" },
    };
    std::vector<std::u16string> fewer(4, u"besser");
    fewer.push_back(u"ist"), fewer.push_back(u"\u017Fo");
    EXPECT_FALSE(sets_no_long_s(fewer)) << "nine round s's";
    fewer.push_back(u"sie");
    EXPECT_TRUE(sets_no_long_s(fewer)) << "ten round s's, one long";
    for (const Case& c : cases)
        EXPECT_EQ(sets_no_long_s(c.words), c.setsNone) << c.what;
}

// On such a page a long s is a misread letter: the one the lexicon knows in its place, else round s.
TEST(RereadingRules, ALongSOnAPageThatSetsNoneIsTheLetterTheLexiconKnows)
{
    const std::set<std::u16string> words
        = { u"harde", u"Sammansatta", u"fat", u"hat", u"Escapesequenzen", u"au\u00DFer", u"las", u"sla" };
    const auto known = [&](const std::u16string& w) { return words.count(w) > 0; };
    struct Case {
        const char16_t *read, *expected;
    };
    const Case cases[] = {
        { u"\u017Farde", u"harde" }, // a script face's h
        { u"Samman\u017Fatta,", u"Sammansatta," }, // round s known; the mark after it stays
        { u"Escape\u017Fequenzen", u"Escapesequenzen" },
        { u"au\u017Fer", u"au\u00DFer" }, // a blackletter's sharp s
        { u"\u017Fcrire", u"scrire" }, // no letter makes a known word: round s
        { u"\u017Fat", u"sat" }, // h and f both known: the lexicon cannot tell, round s
        { u"\u017Fla-la\u017F", u"sla-las" }, // each run of letters alone
        { u"besser", u"besser" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_of(without_long_s(c.read, known)), utf8_of(c.expected)) << utf8_of(c.read);
}

// A reader's word the lexicon does not know, two edits at most from the known classic word in its
// place, takes the classic word: the reader split or joined a wide letter of a face it never saw.
TEST(RereadingRules, AKnownClassicWordNearTheReadersUnknownOneIsKept)
{
    const std::set<std::u16string> words
        = { u"Hinweis", u"Anfrage", u"approach", u"Eingabe", u"Hingabe", u"then", u"than", u"Problemloser" };
    const auto known = [&](const std::u16string& w) { return words.count(w) > 0; };
    const ClassicCase cases[] = {
        { u"Flinweis: Anfrage", u"Hinweis: Anfrage", u"Hinweis: Anfrage" }, // H read as Fl
        { u"(Flinweis).", u"Hinweis", u"(Hinweis)." }, // the reader's marks around it stay
        { u"apprcach", u"approach", u"approach" }, // a letter read otherwise
        { u"Hingabe", u"Eingabe", u"Hingabe" }, // the reader's word a word too
        { u"Problemlöser", u"Problemloser", u"Problemlöser" }, // a mark the classic shapes lost
        { u"Flinwes", u"Hinweis", u"Flinwes" }, // three edits
        { u"thcn", u"then", u"thcn" }, // too short to tell
        { u"Flinweis", u"Hinwels", u"Flinweis" }, // the classic word no word
        { u"Flinweis", u"H1nweis", u"Flinweis" }, // nor one of letters
        { u"Flinweis Anfrage", u"Hinweis", u"Flinweis Anfrage" }, // the readings part the words otherwise
        { u"Flinweis-", u"Hinweis-", u"Flinweis-" }, // a word's head broken at the line's end
    };
    expect_readings(cases, [&](RnnReading& r, const char16_t* classic) { keep_classic_known_word(r, classic, known); });
    RnnReading tail = spelled_reading(u"Flinweis Anfrage");
    keep_classic_known_word(tail, u"Hinweis Anfrage", known, true);
    EXPECT_EQ(utf8_of(spelled_text(tail)), "Flinweis Anfrage");
}

TEST(RereadingRules, AClassicQuotationMarkTheReaderLostBesideItsPairsOtherIsKept)
{
    const ClassicCase cases[] = {
        { u"für exec« nicht", u"für »exec« nicht", u"für »exec« nicht" },
        { u"für »exec nicht", u"für »exec« nicht", u"für »exec« nicht" },
        { u"sagte „ja.", u"sagte „ja“.", u"sagte „ja“." }, // the closing mark before a period
        { u"the word”, and", u"the “word”, and", u"the “word”, and" },
        { u"Om ”uniq ger", u"Om ”uniq” ger", u"Om ”uniq” ger" }, // Swedish closes as it opens
        { u"für exec nicht", u"für »exec nicht", u"für exec nicht" }, // no mark of the pair read
        { u"für exe« nicht", u"für »exec« nicht", u"für exe« nicht" }, // a letter read otherwise too
        { u"it's", u"'it's", u"it's" }, // an apostrophe is no quotation
        { u"für exec“ nicht", u"für »exec“ nicht", u"für exec“ nicht" }, // marks of no one pair
        // The quotation closes on a later word of the line.
        { u"La vérification de“ Der", u"\u201ELa vérification de“ Der", u"\u201ELa vérification de“ Der" },
        { u"Le numéro”", u"“Le numéro”", u"“Le numéro”" },
        { u"La de” Der", u"\u201ELa de“ Der", u"\u201ELa de” Der" }, // the reader's closing mark another
        { u"La vérification de Der", u"\u201ELa vérification de Der", u"La vérification de Der" }, // nothing closes it
        { u"La de „x“ Der", u"\u201ELa de „x“ Der", u"La de „x“ Der" }, // another quotation opens first
        { u"Le \"mot\"", u"\"Le \"mot\"", u"Le \"mot\"" }, // straight marks open as they close
    };
    expect_readings(cases, [](RnnReading& r, const char16_t* classic) { keep_classic_quote_pairs(r, classic); });
}

TEST(RereadingRules, APageMisreadThroughoutIsReadAgainWholeWhateverTheDepth)
{
    // The classic weights' doubt of each line in doubt, over their threshold.
    const auto doubts = [](size_t far, size_t near) {
        std::vector<double> d(far, 9.0);
        d.insert(d.end(), near, 1.5);
        return d;
    };
    struct Case {
        size_t lines;
        std::vector<double> doubts;
        bool throughout;
        const char* what;
    };
    const Case cases[] = {
        { 32, doubts(32, 0), true, "a fax: every line far in doubt" },
        { 32, doubts(24, 8), true, "three quarters far in doubt" },
        { 32, doubts(23, 9), false, "fewer than three quarters" },
        { 32, doubts(8, 24), false, "every line in doubt, most of them near the threshold" },
        { 32, doubts(4, 0), false, "a clean page's few doubtful lines" },
        { 8, doubts(8, 0), false, "too few lines to tell a page from a few bad lines" },
        { 12, doubts(9, 0), true, "a dozen lines" },
        { 12, { 4.0, 4.0, 4.0, 4.0, 4.0, 4.0, 4.0, 4.0, 4.0 }, true, "four times the threshold is far" },
        { 12, { 3.9, 4.0, 4.0, 4.0, 4.0, 4.0, 4.0, 4.0, 4.0 }, false, "under four times is not" },
        { 0, {}, false, "no lines" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(misread_throughout(c.lines, c.doubts), c.throughout) << c.what;
}

TEST(RereadingRules, ASpeckReadAsAPeriodInsideAWordIsDroppedWhereTheLexiconKnowsTheWordWithout)
{
    const std::set<std::u16string> lexicon = { u"FILE", u"Le", u"the", u"PhD", u"US", u"file", u"txt" };
    const auto known = [&](const std::u16string& w) {
        size_t a = 0, b = w.size();
        while (b > a && std::u16string_view(u".,;:)").find(w[b - 1]) != std::u16string_view::npos)
            --b;
        return lexicon.count(w.substr(a, b - a)) > 0;
    };
    const ClassicCase cases[] = {
        { u"F|I|L|.|E|2 the", u"", u"FILE2 the" }, // a broken letter's speck; the word's number aside
        { u"L|.|e the", u"", u"Le the" },
        { u"t|h|e F|I|L|.|E|2,", u"", u"the FILE2," }, // the mark after the word stays
        { u"P|h|.|D", u"", u"Ph.D" }, // a small letter before a capital: an abbreviation
        { u"f|i|l|e|.|t|x|t", u"", u"file.txt" }, // unknown without the period
        { u"e|.|g|.", u"", u"e.g." }, // a word of two periods
        { u"F|I|L|E|.|1", u"", u"FILE.1" }, // a figure after it: a word and its number (Fig.2)
        { u"F|I|L|E|.|1 the", u"FILE1 tlie", u"FILE1 the" }, // unless the classic shapes saw none
        { u"F|I|L|E|.|1", u"FlLE1", u"FILE.1" },
        { u"F|I|L|E.|1 the", u"FILE1 the", u"FILE1 the" }, // the period in a step with its letter
        { u"F|I|L.|E|2", u"", u"FILE2" },
        { u".|F|I|L|E", u"", u".FILE" }, // none before it
        { u"F|I|L|E|.", u"", u"FILE." }, // a sentence's end
        { u"t|h|e", u"", u"the" },
    };
    expect_readings(cases, [&](RnnReading& r, const char16_t* classic) { drop_specks_read_inside_words(r, known, classic); });
}

namespace
{

// The widening sample's answer with every line read both ways, in the lines' order: the rule the
// sample keeps (surer widened on all lines but one in five at most, by 0.01 on the mean).
bool condensed_reading_all(const std::vector<double>& asIs, const std::vector<std::optional<double>>& widened)
{
    size_t surer = 0;
    double gain = 0;
    for (size_t i = 0; i < asIs.size(); ++i) {
        if (!widened[i])
            return false;
        surer += *widened[i] > asIs[i];
        gain += *widened[i] - asIs[i];
    }
    return !asIs.empty() && surer * 5 >= asIs.size() * 4 && gain >= 0.01 * double(asIs.size());
}

} // namespace

TEST(RereadingWidening, TheSampleAnswersAsReadingEveryLineBothWaysAndStopsOnceTheAnswerIsNo)
{
    struct Case {
        std::vector<double> asIs;
        std::vector<int> columns;
        std::vector<std::optional<double>> widened;
        bool condensed;
        size_t mostWidened; // widened readings asked for at most
    };
    const std::vector<int> even = { 900, 900, 900, 900, 900, 900 };
    const std::vector<Case> cases = {
        // A narrow face: surer widened on every line.
        { { 0.90, 0.92, 0.88, 0.91, 0.93, 0.89 }, even, { 0.95, 0.96, 0.94, 0.95, 0.97, 0.95 }, true, 6 },
        // One line in six no surer is allowed.
        { { 0.90, 0.92, 0.88, 0.91, 0.93, 0.89 }, even, { 0.95, 0.96, 0.94, 0.95, 0.92, 0.95 }, true, 6 },
        // Surer on every line, but by too little on the mean.
        { { 0.90, 0.92, 0.88, 0.91, 0.93, 0.89 }, even, { 0.901, 0.921, 0.881, 0.911, 0.931, 0.891 }, false, 6 },
        // The two lines surest as they are read no surer widened: nothing more is read.
        { { 0.90, 0.98, 0.88, 0.97, 0.93, 0.89 }, even, { 0.95, 0.97, 0.94, 0.96, 0.97, 0.95 }, false, 2 },
        // So do the two shortest lines, as sure as the others.
        { { 0.90, 0.90, 0.90, 0.90, 0.90, 0.90 }, { 900, 300, 900, 900, 200, 900 },
            { 0.95, 0.89, 0.94, 0.96, 0.90, 0.95 }, false, 2 },
        // A line that cannot be read widened ends the sample.
        { { 0.90, 0.92, 0.88, 0.91, 0.93, 0.89 }, even, { 0.95, 0.96, std::nullopt, 0.95, 0.97, 0.95 }, false, 6 },
    };
    for (const Case& c : cases) {
        size_t asked = 0;
        const bool got = sample_reads_condensed(c.asIs, c.columns, [&](size_t i) {
            ++asked;
            return c.widened[i];
        });
        EXPECT_EQ(got, c.condensed) << c.asIs[0] << " " << c.asIs[1];
        EXPECT_EQ(got, condensed_reading_all(c.asIs, c.widened));
        EXPECT_LE(asked, c.mostWidened);
    }
    // Random samples, some lines no surer widened, some not read: the same answer as reading
    // every line both ways, each line widened once at most.
    std::mt19937 rng(104);
    std::uniform_real_distribution<double> mean(0.7, 1.0), shift(-0.05, 0.08);
    for (int round = 0; round < 2000; ++round) {
        std::vector<double> asIs(6);
        std::vector<std::optional<double>> widened(6);
        for (size_t i = 0; i < 6; ++i) {
            asIs[i] = mean(rng);
            widened[i] = asIs[i] + shift(rng);
            if (rng() % 50 == 0)
                widened[i] = std::nullopt;
            if (rng() % 20 == 0)
                widened[i] = asIs[i]; // a tie is no surer
        }
        std::vector<int> columns(6), asks(6, 0);
        for (int& c : columns)
            c = 100 + int(rng() % 2000);
        const bool got = sample_reads_condensed(asIs, columns, [&](size_t i) {
            ++asks[i];
            return widened[i];
        });
        ASSERT_EQ(got, condensed_reading_all(asIs, widened)) << "round " << round;
        EXPECT_LE(*std::max_element(asks.begin(), asks.end()), 1);
    }
}

// The classic letters a rule settled go into their blobs one character a blob; a rule that gave a
// word more or fewer characters (or the reading more or fewer words) leaves the blobs as they
// were, since its characters no longer stand each for a blob.
TEST(SettledLetters, GoIntoTheirBlobsOnlyWhereEachCharacterStillStandsForItsBlob)
{
    const auto reading_of = [](const std::vector<std::u16string>& words) {
        RnnReading r;
        for (const std::u16string& w : words) {
            RnnWord word;
            for (char16_t c : w) {
                RnnChar ch;
                ch.text.assign(1, c);
                word.chars.push_back(ch);
            }
            r.words.push_back(word);
        }
        return r;
    };
    struct Case {
        const char* what;
        std::vector<std::u16string> settled;
        std::u16string blobsAfter; // the six blobs' first alternatives, in order
    };
    // "bet" and "ole" read classic, one blob a letter (blobs 0-2 and 3-5).
    const std::vector<Case> cases = {
        { "a letter changed", { u"het", u"ole" }, u"hetole" },
        { "letters in both words", { u"het", u"hole" }, u"hetole" }, // the second word grew: left alone
        { "a word given a character more", { u"bett", u"ole" }, u"betole" },
        { "a word given a character fewer", { u"bt", u"ole" }, u"betole" },
        { "a word dropped", { u"het" }, u"betole" },
        { "a word added", { u"het", u"ole", u"x" }, u"betole" },
        { "nothing changed", { u"bet", u"ole" }, u"betole" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlobList blobs;
        std::vector<std::vector<int>> blobsOf(2);
        const std::u16string classic = u"betole";
        for (size_t i = 0; i < classic.size(); ++i) {
            const int b = blobs.insert(-2);
            ASSERT_GE(b, 0);
            blobs[b] = sblob {};
            blobs[b].alternatives[0] = uint16_t(classic[i]);
            blobs[b].nb_alternatives = 1;
            blobsOf[i < 3 ? 0 : 1].push_back(b);
        }
        write_settled_letters(reading_of({ u"bet", u"ole" }), reading_of(c.settled), blobsOf, blobs);
        std::u16string after;
        for (const std::vector<int>& ids : blobsOf)
            for (int b : ids)
                after += char16_t(blobs[b].alternatives[0]);
        EXPECT_EQ(after, c.blobsAfter);
    }
    // A blob read otherwise since it was looked at, or gone, is left alone.
    BlobList blobs;
    std::vector<std::vector<int>> blobsOf(1);
    for (char16_t c : std::u16string(u"bet")) {
        const int b = blobs.insert(-2);
        blobs[b] = sblob {};
        blobs[b].alternatives[0] = uint16_t(c);
        blobs[b].nb_alternatives = 1;
        blobsOf[0].push_back(b);
    }
    blobs[blobsOf[0][2]].alternatives[0] = u'f';
    blobsOf[0].push_back(99); // no such blob
    write_settled_letters(reading_of({ u"betx" }), reading_of({ u"hely" }), blobsOf, blobs);
    EXPECT_EQ(blobs[blobsOf[0][0]].alternatives[0], u'h');
    EXPECT_EQ(blobs[blobsOf[0][1]].alternatives[0], u'e');
    EXPECT_EQ(blobs[blobsOf[0][2]].alternatives[0], u'f');
}

// ---- Receipt print's model beside the general one ---------------------------------------------

// A reader whose every reading has the same character probability, counting its reads and
// keeping the pictures it read.
class ProbaReader : public LineReader
{
public:
    explicit ProbaReader(double proba) : proba_(proba) {}
    int reads = 0;
    std::vector<LineImage> pictures;
    int read(const LineImage& image, RnnReading& out) override
    {
        ++reads;
        pictures.push_back(image);
        out = reading_of(image, proba_);
        return 0;
    }
    std::unique_ptr<LineReader> clone() override { return nullptr; }

private:
    double proba_;
};

// A page is read with the receipt model where a sample of its doubtful lines, read with both,
// reads surer with it on most lines and on the mean by more than a bound; a book page whose
// sample reads surer with the general model, less than the bound surer with the receipt one, or too few
// lines to judge by, is read with the general model throughout. A sample the receipt model can
// no longer win ends there. (The reader here chooses by the sample alone: the look of the lines
// is the next test's.)
TEST(RereadingModels, TheReceiptModelReadsThePageWhereItsSampleReadsSurer)
{
    struct Case {
        const char* name;
        int lines;
        double receiptProba; // the general model's is 0.8
        bool receipt;
        int sample; // lines read with both
    };
    const Case cases[] = {
        {"receipt print, surer", 8, 0.995, true, 6},
        {"book print, less sure", 8, 0.75, false, 3},
        {"a trace surer", 8, 0.802, false, 6},
        {"surer, but under the bound", 8, 0.9, false, 6},
        {"too few lines", 2, 0.995, false, 0},
    };
    for (const Case& c : cases) {
        Page p;
        for (int i = 0; i < c.lines; ++i) {
            const int l = p.add_line();
            p.add_word(l, 10, 10 + 36 * i, u"qzxvvkq", 200);
            p.add_word(l, 100 + 4 * i, 10 + 36 * i, u"jjqzx", 200); // each line a picture of its own
        }
        ProbaReader general(0.8), receipt(c.receiptProba);
        ModelChoiceReader reader(general, receipt, false);
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 100, nullptr, 1);
        EXPECT_EQ(n.linesRead, c.lines) << c.name;
        EXPECT_FALSE(n.receiptPrintLook) << c.name;
        EXPECT_EQ(n.modelSample, c.sample) << c.name;
        EXPECT_EQ(n.receiptModel, c.receipt) << c.name;
        EXPECT_EQ(reader.model_in_use(), c.receipt ? 1 : 0) << c.name;
        // After the sample every read goes to the model chosen alone, and its readings of the
        // sample's lines are their first readings: no picture is read twice by either model.
        const ProbaReader& chosen = c.receipt ? receipt : general;
        const ProbaReader& other = c.receipt ? general : receipt;
        EXPECT_EQ(other.reads, c.sample) << c.name;
        EXPECT_GE(chosen.reads, c.lines) << c.name;
        for (const ProbaReader* r : {&general, &receipt})
            for (size_t i = 0; i < r->pictures.size(); ++i)
                for (size_t j = i + 1; j < r->pictures.size(); ++j)
                    EXPECT_FALSE(same_picture(r->pictures[i], r->pictures[j])) << c.name << ": reads " << i << ", " << j;
    }
}

// Lines whose ink looks like a receipt printer's (letters of even pitch in short rows, wide gaps
// between an item and its price: the hand page's letters are solid cells 12 pixels apart) read
// the page with the receipt model at once, whatever either model's confidence, and no line is
// read with both; with fewer lines in doubt than the look needs the sample decides, as it does
// for a reader that does not choose by the look. Every line is measured, so rows zoning split
// into an item's line and its price's line (or joined back) do not turn the look.
TEST(RereadingModels, LinesOfReceiptPrintsLookReadThePageWithTheReceiptModelAtOnce)
{
    struct Case {
        const char* name;
        int rows;
        bool byLook;
        double receiptProba; // the general model's is 0.95
        bool look, receipt;
        int splitRows = 0; // the first rows' item and price each a line of its own
    };
    const Case cases[] = {
        {"receipt print's look, the receipt model less sure", 8, true, 0.90, true, true},
        {"receipt print's look, the receipt model surer", 8, true, 0.995, true, true},
        {"two rows split in two lines each", 8, true, 0.90, true, true, 2},
        {"every row split in two lines", 8, true, 0.90, true, true, 8},
        {"ten rows, one split", 10, true, 0.90, true, true, 1},
        {"too few lines for the look", LEAST_RECEIPT_PRINT_LINES - 1, true, 0.90, false, false},
        {"a reader that does not look", 8, false, 0.90, false, false},
    };
    for (const Case& c : cases) {
        Page p;
        for (int i = 0; i < c.rows; ++i) {
            const int l = p.add_line();
            p.add_word(l, 10, 10 + 36 * i, u"qzxvvkq", 200);
            p.add_word(i < c.splitRows ? p.add_line() : l, 200, 10 + 36 * i, u"jjqzx", 200);
        }
        const int lines = c.rows + c.splitRows;
        ProbaReader general(0.95), receipt(c.receiptProba);
        ModelChoiceReader reader(general, receipt, c.byLook);
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 100, nullptr, 1);
        EXPECT_EQ(n.linesRead, lines) << c.name;
        EXPECT_EQ(n.receiptPrintLook, c.look) << c.name;
        EXPECT_EQ(n.receiptModel, c.receipt) << c.name;
        EXPECT_EQ(reader.model_in_use(), c.receipt ? 1 : 0) << c.name;
        if (c.look) {
            EXPECT_EQ(n.modelSample, 0) << c.name;
            EXPECT_EQ(general.reads, 0) << c.name; // no line read with both
            EXPECT_GE(receipt.reads, lines) << c.name;
            EXPECT_EQ(n.printLookLines, lines) << c.name;
        }
    }
}

// The receipt model reads a receipt print line's picture with paper above and below it, a quarter
// of the line's height, as it reads a line alone better than one cut to its ink rows; its sides
// keep the few columns every line gets (as wide as the paper above, they cost an enlarged page's
// small print its narrow letters). A page not told receipt print keeps the picture cut to its ink
// rows. A camera's receipt (a scan's faint letters read as one) keeps a camera's paper, as high as
// the line, and the reader is told it too. The hand page's words are 20 rows tall: a quarter is 5
// rows, the sides' columns 3.
TEST(RereadingModels, AReceiptPrintLineIsReadWithPaperAroundIt)
{
    struct Case {
        const char* name;
        bool byLook;
        int camera;          // the page's camera setting
        int rows, sidePaper; // of every picture the model in use reads
    };
    const Case cases[] = {
        {"receipt print", true, 0, 30, 3},
        {"a camera's receipt print", true, 2, 60, 3},
        {"a page the look does not choose", false, 0, 20, 3},
    };
    for (const Case& c : cases) {
        constexpr int ROWS = 8;
        Page p;
        p.context.camera_picture = uint8_t(c.camera);
        for (int i = 0; i < ROWS; ++i) {
            const int l = p.add_line();
            p.add_word(l, 10, 10 + 36 * i, u"qzxvvkq", 200);
            p.add_word(l, 200, 10 + 36 * i, u"jjqzx", 200);
        }
        p.grey_of_bits();
        ProbaReader general(0.95), receipt(0.90);
        ModelChoiceReader reader(general, receipt, c.byLook);
        reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs,
                    100, nullptr, 1);
        const std::vector<LineImage>& read = (c.byLook ? receipt : general).pictures;
        ASSERT_FALSE(read.empty()) << c.name;
        // The line's ink runs from column 10 to 258: its two words, 12-pixel cells less 2.
        const int inkWidth = 200 + 12 * 5 - 2 - 10;
        for (const LineImage& img : read) {
            EXPECT_EQ(img.height, c.rows) << c.name;
            EXPECT_EQ(img.width, inkWidth + 2 * c.sidePaper) << c.name;
            // The paper above is paper in the grey too, not the ink of the line's first row, and
            // the reader is told its rows (those of a picture cut to its ink rows, none).
            const int above = (c.rows - 20) / 2;
            EXPECT_EQ(img.paper_above, c.byLook ? above : 0) << c.name;
            EXPECT_EQ(img.paper_below, c.byLook ? above : 0) << c.name;
            for (int y = 0; y < above; ++y)
                for (int x = 0; x < img.width; ++x)
                    ASSERT_GT(img.grey[size_t(y) * size_t(img.width) + size_t(x)], RNN_INK_THRESHOLD) << c.name;
        }
    }
}

// On a page of receipt print a sure reading stands as read; where it differs from the classic
// text only by its spaces, its word breaks are taken where the ink shows no word space it passes
// over (a narrow face's "SR @", a monospaced point's cell closed in "2.90"), and refused where it
// joins words the ink sets apart.
TEST(RereadingModels, ASureReceiptReadingBringsItsWordBreaksWhereTheInkShowsThem)
{
    struct Case {
        const char* name;
        std::vector<const char16_t*> price; // the price's classic words, 6 pixels apart (letters 2)
        const char16_t* spelling;
        const char16_t* line; // after the re-reading
        bool replaced;
    };
    const Case cases[] = {
        {"a word parted at a letter gap", {u"jjqzx"}, u"qzx vvkq jjqzx", u"qzx vvkq jjqzx", true},
        {"the item and its price joined", {u"jjqzx"}, u"qzxvvkqjjqzx", u"qzxvvkq jjqzx", false},
        {"the same breaks", {u"jjqzx"}, u"qzxvvkq jjqzx", u"qzxvvkq jjqzx", false},
        {"a decimal point closed", {u"2", u".", u"90"}, u"qzxvvkq 2.90", u"qzxvvkq 2.90", true},
        {"a point's figures joined to a word", {u"2", u".", u"90"}, u"qzxvvkq2.90", u"qzxvvkq 2 . 90", false},
        {"a number parted at its point", {u"2.90"}, u"qzxvvkq 2. 90", u"qzxvvkq 2.90", false},
    };
    for (const Case& c : cases) {
        constexpr int ROWS = 8;
        Page p;
        std::vector<int> lines;
        for (int i = 0; i < ROWS; ++i) {
            const int l = p.add_line();
            lines.push_back(l);
            p.add_word(l, 10, 10 + 36 * i, u"qzxvvkq", 200);
            int x = 200;
            for (const char16_t* w : c.price) {
                const int id = p.add_word(l, x, 10 + 36 * i, w, 200);
                x = p.words[id].rect.x1 + 6;
            }
        }
        ProbaReader general(0.95);
        RespellingReader receipt;
        receipt.spelling = c.spelling;
        receipt.every_run = true;
        ModelChoiceReader reader(general, receipt, true);
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 100, nullptr, 1);
        ASSERT_TRUE(n.receiptPrintLook) << c.name;
        for (int l : lines)
            EXPECT_EQ(utf8_of(p.line_text(l)), utf8_of(c.line)) << c.name;
        EXPECT_EQ(n.linesReplaced, c.replaced ? ROWS : 0) << c.name;
        p.check_links();
    }
}

// The choice of model is the reader's and all its clones': a clone reads with the model the
// reader uses, whenever it was chosen; a reader with one model cannot read with a second; a
// clone that cannot be made of either model is none.
TEST(RereadingModels, ClonesReadWithTheModelChosen)
{
    class NamedReader : public LineReader
    {
    public:
        NamedReader(std::vector<std::string>& log, std::string name, bool clones)
            : log_(log), name_(std::move(name)), clones_(clones)
        {
        }
        int read(const LineImage&, RnnReading& out) override
        {
            log_.push_back(name_);
            out = RnnReading();
            return 0;
        }
        std::unique_ptr<LineReader> clone() override
        {
            return clones_ ? std::make_unique<NamedReader>(log_, name_ + "'", true) : nullptr;
        }

    private:
        std::vector<std::string>& log_;
        std::string name_;
        bool clones_;
    };
    std::vector<std::string> log;
    NamedReader general(log, "general", true), receipt(log, "receipt", true);
    ModelChoiceReader reader(general, receipt);
    std::unique_ptr<LineReader> clone = reader.clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->models(), 2);
    LineImage image;
    RnnReading out;
    EXPECT_EQ(clone->read(image, out), 0);
    reader.use_model(1);
    EXPECT_EQ(clone->model_in_use(), 1);
    EXPECT_EQ(clone->read(image, out), 0);
    EXPECT_EQ(reader.read(image, out), 0);
    EXPECT_EQ(reader.read_with(0, image, out), 0);
    EXPECT_EQ(reader.read_with(2, image, out), -1);
    EXPECT_EQ(log, (std::vector<std::string>{"general'", "receipt'", "receipt", "general"}));
    EXPECT_EQ(general.read_with(1, image, out), -1);
    EXPECT_EQ(general.models(), 1);
    NamedReader lone(log, "lone", false);
    EXPECT_EQ(ModelChoiceReader(general, lone).clone(), nullptr);
    EXPECT_EQ(ModelChoiceReader(lone, receipt).clone(), nullptr);
}
