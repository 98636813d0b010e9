#include "alphabets.h"
#include "sentence_ends.h"
#include "slashes.h"
#include "spread_characters.h"
#include "viterbi.h"

#include "base/basic_exception.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

namespace
{

using namespace ocr;

// A lexicon compiled from a word list in a private folder; closed with the object.
class TestLexicon
{
public:
    explicit TestLexicon(const std::vector<std::string>& words)
    {
        folder_ = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("viterbi-%%%%%%");
        boost::filesystem::create_directories(folder_);
        const auto source = folder_ / "words.txt";
        {
            boost::filesystem::ofstream out(source, std::ios::binary);
            for (const auto& w : words)
                out << w << "\n";
        }
        ok_ = lex_buildAndLoad(&handle_, source.string().c_str(), 0, nullptr, nullptr) == 1;
    }
    ~TestLexicon()
    {
        if (handle_)
            lex_close(handle_);
        boost::filesystem::remove_all(folder_);
    }
    bool ok() const { return ok_; }
    void* get() const { return handle_; }

private:
    boost::filesystem::path folder_;
    lex_handle handle_ = nullptr;
    bool ok_ = false;
};

// Frames given as characters with probabilities; the rest of each frame goes to the blank.
// A frame written with no character is a blank frame.
struct Frames {
    std::wstring alphabet;
    std::vector<float> data;
    int labels() const { return int(alphabet.size()) + 1; }
    Frames& add(std::map<wchar_t, float> chars)
    {
        std::vector<float> row(size_t(labels()), 0.0f);
        float rest = 1.0f;
        for (const auto& [c, p] : chars) {
            const size_t k = alphabet.find(c);
            EXPECT_NE(k, std::wstring::npos);
            row[k] = p;
            rest -= p;
        }
        row.back() = std::max(rest, 0.0f);
        data.insert(data.end(), row.begin(), row.end());
        return *this;
    }
    Frames& blank() { return add({}); }
    ActivationMatrix matrix() const
    {
        return ActivationMatrix::from_count(data.data(), int64_t(data.size()), labels());
    }
};

std::wstring best_path_text(const Frames& f)
{
    std::vector<LabelAndDico> path;
    create_best_path_from_activations_no_decision(f.matrix(), path, -1);
    return collapse_label_path(path, f.alphabet);
}

std::wstring beam_text(const Frames& f, const std::vector<void*>& lexicons,
                       OutsideLexiconCosts outside = kScanOutsideLexicon)
{
    ViterbiGraph graph(f.matrix(), 30, f.alphabet, lexicons, outside);
    graph.populate_slices();
    return graph.get_best_label_seq();
}

// The classes the beam reads from its table against the character functions, label by label, on
// alphabets of several scripts with marks, digits and the reject placeholder.
TEST(LexiconBeam, LabelClassesAreTheCharacterClasses)
{
    for (std::wstring alphabet : { get_latin_alphabet(), get_alphabet(common::ENGLISH),
             std::wstring(L"\u03b1\u0431\u05d0-' .,7\u00e9\u0628") }) {
        alphabet.push_back(kRejectPlaceholder);
        const std::vector<float> frame(alphabet.size() + 1, 1.0f / float(alphabet.size() + 1));
        const ViterbiGraph graph(
            ActivationMatrix::from_count(frame.data(), int64_t(frame.size()), int(frame.size())), 30, alphabet, {});
        for (int k = -1; k <= int(alphabet.size()); ++k) {
            const wchar_t c = k >= 0 && size_t(k) < alphabet.size() ? alphabet[size_t(k)] : wchar_t(0);
            EXPECT_EQ(graph.word_label(k), graph.is_word_character(c)) << k;
            EXPECT_EQ(graph.lexicon_label(k), graph.is_lexicon_character(c)) << k;
        }
    }
}

TEST(LexiconBeam, WordsAreReadThroughTheLexicon)
{
    TestLexicon lexicon({ "cat", "dog", "cattle" });
    ASSERT_TRUE(lexicon.ok()) << lex_getLastError();
    const std::wstring alphabet = L"\uFFFD acdgot";
    struct Case {
        const char* what;
        Frames frames;
        std::wstring greedy, beam;
    };
    std::vector<Case> cases;
    {
        Frames f { alphabet, {} };
        f.add({ { L'c', 0.9f } }).blank().add({ { L'o', 0.5f }, { L'a', 0.45f } }).blank().add({ { L't', 0.9f } });
        cases.push_back({ "a close misreading is mended", f, L"cot", L"cat" });
    }
    {
        Frames f { alphabet, {} };
        f.add({ { L'c', 0.9f } })
            .add({ { L'o', 0.5f }, { L'a', 0.45f } })
            .add({ { L't', 0.9f } })
            .add({ { L' ', 0.9f } });
        f.add({ { L'd', 0.9f } }).add({ { L'o', 0.8f } }).add({ { L'g', 0.4f }, { L'c', 0.5f } });
        cases.push_back({ "two words, both mended", f, L"cot doc", L"cat dog" });
    }
    {
        Frames f { alphabet, {} };
        // The first frame of a line is its white margin: the first slice only starts words
        // of the lexicon.
        f.blank()
            .add({ { L'g', 0.95f } })
            .blank()
            .add({ { L'o', 0.95f } })
            .blank()
            .add({ { L'a', 0.95f } })
            .blank()
            .add({ { L't', 0.95f } });
        cases.push_back({ "a clear word outside the lexicon is kept", f, L"goat", L"goat" });
    }
    for (const auto& c : cases) {
        EXPECT_EQ(best_path_text(c.frames), c.greedy) << c.what;
        EXPECT_EQ(beam_text(c.frames, { lexicon.get() }), c.beam) << c.what;
    }
}

// A line of characters, each frame followed by a blank one, after a blank margin; a character
// given alone has probability 0.95, and a map gives the frame's choices.
Frames spelled(const std::wstring& alphabet, const std::vector<std::map<wchar_t, float>>& frames)
{
    Frames f { alphabet, {} };
    f.blank();
    for (const auto& frame : frames)
        f.add(frame).blank();
    return f;
}

std::vector<std::map<wchar_t, float>> clear(const std::wstring& text)
{
    std::vector<std::map<wchar_t, float>> frames;
    for (wchar_t c : text)
        frames.push_back({ { c, 0.95f } });
    return frames;
}

// The frames `f` with the one at `at` read as `frame`.
std::vector<std::map<wchar_t, float>> with(std::vector<std::map<wchar_t, float>> f, size_t at,
                                           std::map<wchar_t, float> frame)
{
    f[at] = std::move(frame);
    return f;
}

// Frames of the network's shares of letters (the blank has the rest), what the lexicon search
// reads in them.
struct BeamCase {
    const char* what;
    std::vector<std::map<wchar_t, float>> frames;
    std::wstring beam;
};

// Each case's frames over `alphabet` through the lexicon search; a miss names the best path too.
void expect_beams(void* lexicon, const std::wstring& alphabet, const std::vector<BeamCase>& cases)
{
    for (const auto& c : cases) {
        const Frames f = spelled(alphabet, c.frames);
        const std::wstring greedy = best_path_text(f);
        EXPECT_EQ(beam_text(f, { lexicon }), c.beam)
            << c.what << " (best path " << std::string(greedy.begin(), greedy.end()) << ")";
    }
}

// Frames as above, and what the search reads in them on a scan's line and on a camera's.
struct ScanCameraCase {
    const char* what;
    std::vector<std::map<wchar_t, float>> frames;
    std::wstring scan, camera;
};

void expect_scan_and_camera(void* lexicon, const std::wstring& alphabet, const std::vector<ScanCameraCase>& cases)
{
    for (const auto& c : cases) {
        const Frames f = spelled(alphabet, c.frames);
        EXPECT_EQ(beam_text(f, { lexicon }), c.scan) << c.what << " (scan)";
        EXPECT_EQ(beam_text(f, { lexicon }, kCameraOutsideLexicon), c.camera) << c.what << " (camera)";
    }
}

// Text the lexicon does not hold (numbers, names, addresses) comes out as the network reads it;
// only where the network hesitates between a lexicon word and another does the lexicon decide.
TEST(LexiconBeam, WordsOutsideTheLexiconAreNotForcedIntoIt)
{
    TestLexicon lexicon({ "cat", "car", "dog", "the", "to" });
    ASSERT_TRUE(lexicon.ok()) << lex_getLastError();
    const std::wstring alphabet = L"\uFFFD abcdeghimorstwxyzTZ0123459./:@";
    const std::vector<BeamCase> cases {
        { "a number", clear(L"2019"), L"2019" },
        { "a price and a lexicon word", clear(L"39.50 car"), L"39.50 car" },
        { "a name", clear(L"Tom Zed"), L"Tom Zed" },
        { "an address", clear(L"www.dog.com/cat"), L"www.dog.com/cat" },
        { "an e-mail address", clear(L"tom@cat.org"), L"tom@cat.org" },
        { "a clear word one letter away from a lexicon word", with(clear(L"cot"), 1, { { L'o', 0.9f }, { L'a', 0.05f } }),
            L"cot" },
        { "a doubtful letter the lexicon settles", with(clear(L"cor"), 1, { { L'o', 0.5f }, { L'a', 0.45f } }),
            L"car" },
        { "a doubtful digit stays a number", with(clear(L"2019"), 2, { { L'1', 0.5f }, { L'i', 0.45f } }), L"2019" },
        // Label 0 is the reject placeholder (where a forbidden character's share goes): never read.
        { "a frame the placeholder wins", with(clear(L"2019 cat"), 1, { { L'\uFFFD', 0.9f } }), L"219 cat" },
        { "a word's letter the placeholder wins", with(clear(L"dog"), 1, { { L'\uFFFD', 0.9f }, { L'o', 0.05f } }),
            L"dog" },
    };
    expect_beams(lexicon.get(), alphabet, cases);
}

// A word the lexicon lacks is read letter for letter as the network likes it best: leaving out
// a letter the network is not twice as sure of as of the blank, or reading a digit or a mark
// for the letter, must cost no less than the letter (a charge on every letter outside the
// lexicons made each of these cheaper); a doubtful letter of a lexicon word is still settled by
// the lexicon.
TEST(LexiconBeam, WordsOutsideTheLexiconKeepTheLettersTheNetworkPrefers)
{
    TestLexicon lexicon({ "the", "cat", "car", "dog", "in" });
    ASSERT_TRUE(lexicon.ok()) << lex_getLastError();
    const std::wstring alphabet = L"\uFFFD acdefghilnortIGOS015.-";
    const std::map<wchar_t, float> doubtfulT { { L't', 0.6f } }; // the blank 0.4
    const std::vector<BeamCase> cases {
        { "a doubtful last letter", with(clear(L"root"), 3, doubtfulT), L"root" },
        { "a doubtful letter inside the word", with(clear(L"front"), 4, doubtfulT), L"front" },
        { "a doubtful letter before a lexicon word", with(clear(L"riot in"), 3, doubtfulT), L"riot in" },
        { "an O or a zero at a word's end", with(clear(L"ISO"), 2, { { L'O', 0.55f }, { L'0', 0.4f } }), L"ISO" },
        { "an I or a one at a word's end", with(clear(L"GI"), 1, { { L'I', 0.55f }, { L'1', 0.4f } }), L"GI" },
        { "an S or a five at a word's end", with(clear(L"GIS"), 2, { { L'S', 0.55f }, { L'5', 0.4f } }), L"GIS" },
        { "a letter or a full stop at a word's end", with(clear(L"fori"), 3, { { L'i', 0.55f }, { L'.', 0.4f } }),
            L"fori" },
        { "a doubtful letter the lexicon settles", with(clear(L"cor"), 1, { { L'o', 0.5f }, { L'a', 0.45f } }),
            L"car" },
        { "a doubtful letter of a lexicon word", with(clear(L"the dog"), 1, { { L'h', 0.6f } }), L"the dog" },
    };
    expect_beams(lexicon.get(), alphabet, cases);
}

// A camera's small soft letters: the network reads a for o, e for c with confidence throughout
// a line, and the lexicon search there takes the known word over such a misreading, where a
// scan's keeps what the network read; a clear word the lexicon has nothing near stays itself.
TEST(LexiconBeam, CameraLinesTakeTheKnownWordOverAConfidentMisreading)
{
    TestLexicon lexicon({ "paper", "as", "a", "the", "sheet", "cat" });
    ASSERT_TRUE(lexicon.ok()) << lex_getLastError();
    const std::wstring alphabet = L"\uFFFD acdehmoprstTZ0129";
    const std::map<wchar_t, float> aReadAsO { { L'o', 0.97f }, { L'a', 0.02f } };
    const std::vector<ScanCameraCase> cases {
        { "an a read as o with confidence", with(clear(L"poper"), 1, aReadAsO), L"poper", L"paper" },
        { "a short word", with(clear(L"os the"), 0, { { L'o', 0.96f }, { L'a', 0.03f } }), L"os the", L"as the" },
        { "an e read as c", with(clear(L"sheet"), 2, { { L'c', 0.97f }, { L'e', 0.02f } }), L"shcet", L"sheet" },
        { "a clear name", clear(L"Tom Zed"), L"Tom Zed", L"Tom Zed" },
        { "a number", clear(L"2019"), L"2019", L"2019" },
        { "a known word", clear(L"the cat"), L"the cat", L"the cat" },
    };
    expect_scan_and_camera(lexicon.get(), alphabet, cases);
    for (const OutsideLexiconCosts bad : { OutsideLexiconCosts { -1.0, 0.0 }, OutsideLexiconCosts { 0.7, -1.0 },
             OutsideLexiconCosts { 0.0, 0.0, -1.0 } })
        EXPECT_THROW(ViterbiGraph(spelled(alphabet, clear(L"cat")).matrix(), 30, alphabet, { lexicon.get() }, bad),
                     common::KitError);
}

// On a camera's lines a reading in the lexicon must not escape the charge of a word outside it by
// turning a letter into marks: "thc" read "th(" (a lexicon word and a bracket no word ends with),
// "colo?r" read "colo'.r" (two lexicon pieces split by marks). Marks that end words, a hyphen
// inside a word, a lexicon word's apostrophe and brackets around a word keep their places; a
// scan's reading, where no word is charged, is as the network reads it.
TEST(LexiconBeam, CameraLinesDoNotBreakWordsIntoMarksToEscapeTheCharge)
{
    TestLexicon lexicon({ "th", "the", "colo", "colour", "r", "of", "well", "known", "dog", "cat", "don't" });
    ASSERT_TRUE(lexicon.ok()) << lex_getLastError();
    const std::wstring alphabet = L"\uFFFD acdefghklnorstuw(.,'-)";
    const std::vector<ScanCameraCase> cases {
        { "a letter read as a bracket after a lexicon word",
            with(clear(L"thc of"), 2, { { L'c', 0.6f }, { L'(', 0.3f }, { L'e', 0.05f } }), L"thc of", L"the of" },
        { "a letter read as marks between two lexicon pieces",
            with(with(clear(L"coloXYr"), 4, { { L'\'', 0.6f }, { L'u', 0.15f } }), 5,
                { { L'.', 0.6f }, { L'u', 0.1f } }),
            L"colo'.r", L"colour" },
        { "a letter read as an apostrophe between two lexicon pieces",
            with(clear(L"coloXr"), 4, { { L'\'', 0.6f }, { L'u', 0.15f } }), L"colo'r", L"colour" },
        { "punctuation after words", clear(L"the dog, the cat."), L"the dog, the cat.", L"the dog, the cat." },
        { "a hyphen inside a word", clear(L"well-known"), L"well-known", L"well-known" },
        { "an apostrophe inside a lexicon word", clear(L"don't"), L"don't", L"don't" },
        { "brackets around a word", clear(L"(the cat)"), L"(the cat)", L"(the cat)" },
    };
    expect_scan_and_camera(lexicon.get(), alphabet, cases);
}

// On a camera's lines a word the lexicon lacks whole, joined by an apostrophe to a piece it holds
// (a possessive, an elided article or preposition), keeps its confident letters: dropping one
// must not be cheaper than the charge of the piece outside the lexicon.
TEST(LexiconBeam, CameraLinesKeepTheLettersAroundAnApostrophe)
{
    TestLexicon lexicon({ "the", "dog", "cat", "eau", "arte", "don't", "of" });
    ASSERT_TRUE(lexicon.ok()) << lex_getLastError();
    const std::wstring alphabet = L"\uFFFD acdeghilnorstuw'.";
    struct Case {
        const char* what;
        std::wstring text;
    };
    const std::vector<Case> cases {
        { "a possessive of a lexicon word", L"the dog's" },
        { "a possessive at the line's start", L"cat's" },
        { "a possessive before another word", L"the cat's dog" },
        { "an elided article before a lexicon word", L"l'eau" },
        { "an elided preposition before a lexicon word", L"dell'arte" },
        { "a contraction the lexicon holds", L"don't" },
        { "an apostrophe closing a word", L"the dogs' cat" },
        
    };
    for (const auto& c : cases) {
        const Frames f = spelled(alphabet, clear(c.text));
        EXPECT_EQ(beam_text(f, { lexicon.get() }), c.text) << c.what << " (scan)";
        EXPECT_EQ(beam_text(f, { lexicon.get() }, kCameraOutsideLexicon), c.text) << c.what << " (camera)";
    }
}

// The lexicons take a capital set without its mark for the marked letter ("LIBERTE" for
// "liberté"): where the network doubts whether a capital bears the mark the lexicon spells, the
// lexicon's spelling is read unless the network is four times surer of the bare capital; capitals
// the lexicon spells bare, and words it lacks, are read as the network reads them.
TEST(LexiconBeam, ACapitalDoubtedBareTakesTheLexiconsMark)
{
    TestLexicon lexicon({ "$ capitalize", "$ accent",
        "\xc3\xa9"
        "diter",
        "libert\xc3\xa9", "dire" });
    ASSERT_TRUE(lexicon.ok()) << lex_getLastError();
    const std::wstring alphabet = L"\uFFFD BDEILRTVdeirt\u00c9\u00e9";
    const std::map<wchar_t, float> doubted { { L'E', 0.45f }, { L'\u00c9', 0.3f } };
    const std::map<wchar_t, float> sure { { L'E', 0.9f }, { L'\u00c9', 0.05f } };
    const std::vector<BeamCase> cases = {
        { "a word's first capital", with(clear(L"Editer"), 0, doubted), L"\u00c9diter" },
        { "a word in capitals", with(clear(L"LIBERTE"), 6, doubted), L"LIBERT\u00c9" },
        { "the network sure of the bare capital", with(clear(L"Editer"), 0, sure), L"Editer" },
        { "a capital the lexicon spells bare", with(clear(L"DIRE"), 3, doubted), L"DIRE" },
        { "a word the lexicon lacks", with(clear(L"EVE"), 0, doubted), L"EVE" },
    };
    expect_beams(lexicon.get(), alphabet, cases);
}

// The search's reading with the marks the lexicons settle after it.
std::wstring mended_text(const Frames& f, const std::vector<void*>& lexicons)
{
    ViterbiGraph graph(f.matrix(), 30, f.alphabet, lexicons);
    graph.populate_slices();
    const ViterbiNode* chosen = graph.choose_final_node();
    if (!chosen)
        return L"";
    std::vector<LabelAndDico> path;
    chosen->get_best_path(-1, path);
    mend_marks_through_lexicons(path, f.matrix(), f.alphabet, lexicons);
    return collapse_label_path(path, f.alphabet);
}

// The lexicon beam's reading of `f` put into `result` as one line, the frames the columns of a
// 40 x 16 picture.
common::ID<BasicLine> beam_line_into(BasicOCRResult& result, const Frames& f, const std::vector<void*>& lexicons)
{
    const common::BasicImage line(common::ImageSize { 40, 16 }, common::IMAGE_TYPE_BINARY, 300, 300);
    LineNormalizer normalizer(32, 10000);
    normalizer.set_x_mapping(0, 1.0);
    std::vector<BoxPlusIsConnected> components;
    return best_label_seq(
        result, false, f.matrix(), lexicons, f.alphabet, line, { 0, 0 }, normalizer, components, 0, 1, 30);
}

TEST(LexiconMarks, LettersWithoutTheirMarks)
{
    const std::vector<std::pair<wchar_t, wchar_t>> cases = {
        { L'\u00e5', L'a' }, { L'\u00c4', L'A' }, { L'\u00e8', L'e' }, { L'\u00c9', L'E' }, { L'\u00f6', L'o' },
        { L'\u00fc', L'u' }, { L'\u00ee', L'i' }, { L'\u00e7', L'c' }, { L'\u00f1', L'n' }, { L'a', L'a' },
        { L'E', L'E' }, { L'\u03ac', L'\u03b1' }, { L'\u038c', L'\u039f' }, { L'\u03ca', L'\u03b9' },
        { L'\u0451', L'\u0435' }, { L'\u0419', L'\u0418' }, { L'\u03bf', L'\u03bf' }, { L'1', L'1' },
    };
    for (const auto& [c, bare] : cases)
        EXPECT_EQ(letter_without_marks(c), bare) << int(c);
}

// A word read outside the lexicons takes the marks of the form they hold where the network gives
// the marked letters a share; known words, lone letters, halves of hyphened words, addresses, Greek
// tonos and marks the network gives too little stay as read.
TEST(LexiconMarks, AWordOutsideTheLexiconsTakesTheMarksOfTheKnownForm)
{
    TestLexicon swedish({ "$ capitalize", "m\xc3\xa5nga", "p\xc3\xa5", "f\xc3\xb6r", "for", "\xc3\xa5",
        "v\xc3\xa4lj", "\xc3\xb6ppna" });
    TestLexicon french({ "$ capitalize", "$ accent", "\xc3\xaatre", "\xc3\xa9" "diter", "num\xc3\xa9ro", "mot",
        "nul", "\xc3\xa9t\xc3\xa9", "\xc3\xa8", "pat\xc3\xa9" });
    TestLexicon greek({ "$ capitalize", "\xce\xba\xce\xac\xce\xbd\xce\xb5\xce\xb9" }); // κάνει
    TestLexicon russian({ "$ capitalize", "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb" }); // файл
    ASSERT_TRUE(swedish.ok() && french.ok() && greek.ok() && russian.ok()) << lex_getLastError();
    const std::wstring alphabet = L"\uFFFD .@-ADEILMNORTUVadefgijlmnoprstuvw\u00c5\u00c9\u00c8\u00e0\u00e4\u00e5"
                                  L"\u00e8\u00e9\u00ea\u00f6\u03b5\u03b9\u03ba\u03bd\u03b1\u03ac\u0424\u0410\u0418"
                                  L"\u0419\u041b";
    const std::map<wchar_t, float> a_fiftieth { { L'a', 0.95f }, { L'\u00e5', 0.019f } };
    const std::map<wchar_t, float> a_alone { { L'a', 0.95f } };
    const std::map<wchar_t, float> e_with_acute { { L'E', 0.9f }, { L'\u00c9', 0.05f } };
    struct Case {
        const char* what;
        std::vector<std::map<wchar_t, float>> frames;
        void* lexicon;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        { "a lost ring", with(clear(L"manga"), 1, a_fiftieth), swedish.get(), L"m\u00e5nga" },
        { "a short word", with(clear(L"pa"), 1, a_fiftieth), swedish.get(), L"p\u00e5" },
        { "before a period", with(clear(L"pa."), 1, a_fiftieth), swedish.get(), L"p\u00e5." },
        { "no share at all", with(clear(L"manga"), 1, a_alone), swedish.get(), L"manga" },
        { "a share below the least", with(clear(L"manga"), 1, { { L'a', 0.95f }, { L'\u00e5', 0.005f } }),
          swedish.get(), L"manga" },
        { "a capital", with(clear(L"Valj"), 1, { { L'a', 0.9f }, { L'\u00e4', 0.02f } }), swedish.get(),
          L"V\u00e4lj" },
        { "a capital the lexicon takes bare", with(clear(L"NUMERO"), 3, e_with_acute), french.get(),
          L"NUM\u00c9RO" },
        { "two marks", with(with(clear(L"ete"), 0, { { L'e', 0.9f }, { L'\u00e9', 0.02f } }), 2,
                         { { L'e', 0.9f }, { L'\u00e9', 0.02f } }),
          french.get(), L"\u00e9t\u00e9" },
        { "a known word keeps its letters", with(clear(L"for"), 1, { { L'o', 0.9f }, { L'\u00f6', 0.05f } }),
          swedish.get(), L"for" },
        { "a mark the network doubts changed", with(clear(L"\u00e9tre"), 0, { { L'\u00e9', 0.8f }, { L'\u00ea', 0.15f } }),
          french.get(), L"\u00eatre" },
        { "a mark the network sees stays", with(clear(L"\u00e9tre"), 0, { { L'\u00e9', 0.9f }, { L'\u00ea', 0.05f } }),
          french.get(), L"\u00e9tre" },
        { "a lone small letter", with(clear(L"a"), 0, a_fiftieth), swedish.get(), L"a" },
        { "a lone capital", with(clear(L"E"), 0, { { L'E', 0.9f }, { L'\u00c8', 0.05f } }), french.get(), L"E" },
        { "the first half of a hyphened word", with(clear(L"manga-"), 1, a_fiftieth), swedish.get(), L"manga-" },
        { "the second half of a hyphened word", with(clear(L"nul-manga"), 5, a_fiftieth), swedish.get(), L"nul-manga" },
        { "a mail address", with(clear(L"nul@manga.se"), 5, a_fiftieth), swedish.get(), L"nul@manga.se" },
        { "a web address", with(clear(L"www.manga.se"), 5, a_fiftieth), swedish.get(), L"www.manga.se" },
        { "a Greek tonos", with(clear(L"\u03ba\u03b1\u03bd\u03b5\u03b9"), 1, { { L'\u03b1', 0.9f }, { L'\u03ac', 0.05f } }),
          greek.get(), L"\u03ba\u03b1\u03bd\u03b5\u03b9" },
        { "a Cyrillic short i", with(clear(L"\u0424\u0410\u0418\u041b"), 2, { { L'\u0418', 0.9f }, { L'\u0419', 0.05f } }),
          russian.get(), L"\u0424\u0410\u0419\u041b" },
        { "a mark moved to another letter", with(with(clear(L"p\u00e0te"), 1, { { L'\u00e0', 0.6f }, { L'a', 0.3f } }), 3,
                         { { L'e', 0.9f }, { L'\u00e9', 0.05f } }),
          french.get(), L"p\u00e0te" },
    };
    for (const auto& c : cases) {
        const Frames f = spelled(alphabet, c.frames);
        EXPECT_EQ(mended_text(f, { c.lexicon }), c.text) << c.what;
    }
}

// Of two known forms the one the network gives more is read, and the letter taken is as sure in
// the line's result as the network was of the letter it read, its word known.
TEST(LexiconMarks, TheSurerFormIsReadAsSureAsTheLetterRead)
{
    TestLexicon swedish({ "$ capitalize", "m\xc3\xa4t", "m\xc3\xa5t" });
    ASSERT_TRUE(swedish.ok()) << lex_getLastError();
    const std::wstring alphabet = L"\uFFFD amt\u00e4\u00e5";
    const auto both = with(clear(L"mat"), 1, { { L'a', 0.9f }, { L'\u00e4', 0.015f }, { L'\u00e5', 0.03f } });
    const Frames f = spelled(alphabet, both);
    EXPECT_EQ(mended_text(f, { swedish.get() }), L"m\u00e5t");
    BasicOCRResult result;
    const auto id = beam_line_into(result, f, { swedish.get() });
    ASSERT_FALSE(id.is_null());
    const auto word = result.get_first_word(common::ID<Line>(id));
    EXPECT_EQ(result.get_value(word), L"m\u00e5t");
    EXPECT_TRUE(result.is_in_dictionary(word));
    // The line has no ink: the word's letters are one blob, as sure as their mean.
    EXPECT_GT(result.get_local_proba(result.get_first_blob(word)), 0.9);
}

TEST(LexiconBeam, GreekAndRussianLexiconsHelpToo)
{
    TestLexicon greek({ "\xCE\xBA\xCE\xB1\xCE\xBB\xCF\x8C" }); // καλό
    TestLexicon russian({ "\xD0\xB4\xD0\xBE\xD0\xBC" }); // дом
    ASSERT_TRUE(greek.ok() && russian.ok()) << lex_getLastError();
    Frames g { L"\uFFFD \u03BA\u03B1\u03BB\u03BF\u03CC", {} };
    g.add({ { 0x3BA, 0.9f } })
        .add({ { 0x3B1, 0.9f } })
        .add({ { 0x3BB, 0.9f } })
        .add({ { 0x3BF, 0.5f }, { 0x3CC, 0.45f } });
    EXPECT_EQ(best_path_text(g), L"\u03BA\u03B1\u03BB\u03BF");
    EXPECT_EQ(beam_text(g, { greek.get() }), L"\u03BA\u03B1\u03BB\u03CC");
    Frames r { L"\uFFFD \u0434\u043C\u043E\u0441", {} };
    r.add({ { 0x434, 0.9f } }).add({ { 0x43E, 0.9f } }).add({ { 0x441, 0.5f }, { 0x43C, 0.45f } });
    EXPECT_EQ(best_path_text(r), L"\u0434\u043E\u0441");
    EXPECT_EQ(beam_text(r, { russian.get(), greek.get() }), L"\u0434\u043E\u043C");
}

TEST(LexiconBeam, NoWordStartsWithTheCharacterNoNodeInTheFirstSlice)
{
    TestLexicon lexicon({ "cat" });
    ASSERT_TRUE(lexicon.ok());
    Frames f { L"\uFFFD cq", {} };
    f.add({ { L'q', 0.9f }, { L'c', 0.05f } });
    // Outside the lexicon a word's first character costs its label and the charges of a
    // character and a word outside the lexicons (none on a scan's lines).
    for (const OutsideLexiconCosts costs : { kScanOutsideLexicon, kCameraOutsideLexicon }) {
        ViterbiGraph graph(f.matrix(), 30, f.alphabet, { lexicon.get() }, costs);
        graph.populate_slices();
        ASSERT_EQ(graph.get_slices().size(), 1u);
        for (const auto& n : *graph.get_slices()[0])
            EXPECT_NE(n.label, 3) << "q starts no word";
        double in = -1, out = -1;
        for (const auto& n : *graph.get_slices()[0])
            if (n.label == 2 && !n.is_blank)
                (n.out_of_dictionary ? out : in) = n.weight;
        EXPECT_NEAR(in, -std::log(0.05f), 1e-6);
        EXPECT_NEAR(out - in, costs.character + costs.word, 1e-9);
    }
}

TEST(LexiconBeam, IncompatiblePairs)
{
    Frames f { L"\uFFFD .;,", {} };
    f.blank();
    ViterbiGraph graph(f.matrix(), 30, f.alphabet, {});
    int pairs = 0;
    for (wchar_t a = 0; a < 0x100; ++a)
        for (wchar_t b = 0; b < 0x100; ++b)
            pairs += graph.are_incompatible_chars(a, b);
    EXPECT_EQ(pairs, 35);
    EXPECT_TRUE(graph.are_incompatible_chars(L'.', L';'));
    EXPECT_FALSE(graph.are_incompatible_chars(L'.', L','));
    EXPECT_TRUE(graph.are_incompatible_chars(0xE9, L'E'));
}

// The labels a step reads on with, found once a step, against the test made label by label:
// random rows with values at, just under and just over the threshold, NaN and zero, and reject
// placeholders among the characters.
TEST(LexiconBeam, ReadableLabelsAreThoseTestedOneByOne)
{
    std::mt19937 rng(23);
    const float values[] = { 0.0f, 1.0f, 0.5f, kReadableProbability, std::nextafter(kReadableProbability, 0.0f),
        std::nextafter(kReadableProbability, 1.0f), std::nanf(""), -0.0f, 1e-4f };
    for (int round = 0; round < 200; ++round) {
        std::wstring alphabet;
        const int A = 1 + int(rng() % 40);
        for (int j = 0; j < A; ++j)
            alphabet.push_back(rng() % 7 ? wchar_t(L'a' + j) : kRejectPlaceholder);
        const int frames = 1 + int(rng() % 4), labels = A + 1;
        std::vector<float> data(size_t(frames) * size_t(labels));
        for (float& v : data)
            v = values[rng() % std::size(values)];
        const auto activations = ActivationMatrix::from_count(data.data(), int64_t(data.size()), labels);
        for (int t = 0; t < frames; ++t) {
            std::vector<int> want;
            for (int j = 0; j < A; ++j) {
                const float p = activations.at(t, j);
                if (!(p >= 0.001f) || alphabet[size_t(j)] == kRejectPlaceholder)
                    continue;
                want.push_back(j);
            }
            std::vector<int> got { 7, 8 }; // emptied first
            readable_labels(activations, t, alphabet, got);
            ASSERT_EQ(got, want) << "round " << round << ", row " << t;
        }
    }
}

TEST(LexiconBeam, SliceKeepsTheBestWithinTheBeam)
{
    ViterbiSlice slice;
    for (int i = 0; i < 40; ++i) {
        ViterbiNode n;
        n.label = i;
        n.weight = 1.0 + i * 0.1;
        slice.push(n, 30);
    }
    EXPECT_EQ(slice.size(), 30u);
    ViterbiNode same;
    same.label = 3;
    same.weight = 5.0; // worse than the kept node of that key
    slice.push(same, 30);
    same.weight = 0.5; // better: replaces it
    slice.push(same, 30);
    slice.sort();
    EXPECT_EQ(slice.begin()->label, 3);
    EXPECT_DOUBLE_EQ(slice.begin()->weight, 0.5);
    EXPECT_EQ(slice.size(), 30u);
    ViterbiNode impossible;
    impossible.label = 99;
    impossible.weight = 1000000.0;
    ViterbiSlice small;
    ViterbiNode good;
    good.weight = 2.0;
    small.push(good, 30);
    small.push(impossible, 30);
    EXPECT_EQ(small.size(), 1u);
    small.sort();
    small.prune_nodes_far_from_best(6, 10);
    EXPECT_EQ(small.size(), 1u);
}

TEST(LexiconBeam, RefusalsAndEmptyAnswers)
{
    Frames f { L"\uFFFD a", {} };
    f.add({ { L'a', 0.9f } });
    EXPECT_EQ(beam_text(f, {}), L""); // no lexicon: no hypothesis
    EXPECT_THROW(ViterbiGraph(f.matrix(), 30, L"\uFFFD ab", {}), common::KitError);
    EXPECT_THROW(ViterbiGraph(f.matrix(), 0, f.alphabet, {}), common::KitError);
    EXPECT_THROW(ViterbiGraph(f.matrix(), 30, f.alphabet, { nullptr }), common::KitError);
    BasicOCRResult result;
    common::BasicImage line(common::ImageSize { 8, 8 }, common::IMAGE_TYPE_BINARY, 300, 300);
    LineNormalizer normalizer(32, 10000);
    std::vector<BoxPlusIsConnected> components;
    EXPECT_TRUE(
        best_label_seq(result, false, f.matrix(), {}, f.alphabet, line, { 0, 0 }, normalizer, components, 4, 2, 30)
            .is_null());
}

TEST(LexiconBeam, LineIntoTheResultWithDictionaryFlags)
{
    TestLexicon lexicon({ "cat" });
    ASSERT_TRUE(lexicon.ok());
    Frames f { L"\uFFFD acotx", {} };
    f.add({ { L'c', 0.9f } }).add({ { L'o', 0.5f }, { L'a', 0.45f } }).add({ { L't', 0.9f } }).add({ { L' ', 0.9f } });
    f.add({ { L'x', 0.95f } });
    BasicOCRResult result;
    const auto id = beam_line_into(result, f, { lexicon.get() });
    ASSERT_FALSE(id.is_null());
    const auto first = result.get_first_word(common::ID<Line>(id));
    EXPECT_EQ(result.get_value(first), L"cat");
    EXPECT_TRUE(result.is_in_dictionary(first));
    const auto second = result.get_next_word(first);
    ASSERT_FALSE(second.is_null());
    EXPECT_EQ(result.get_value(second), L"x");
    EXPECT_FALSE(result.is_in_dictionary(second));
}

// A character held over several frames keeps the side of the lexicon it was read on: an unknown
// character's later frames must not re-enter the lexicon at a word's start, and the word read
// through the lexicon from them is marked known on its every frame, its first one too.
TEST(LexiconBeam, AHeldCharacterKeepsItsSideOfTheLexicon)
{
    TestLexicon lexicon({ "cat", "dog" });
    ASSERT_TRUE(lexicon.ok());
    const std::wstring alphabet = L"\uFFFD acdgotx";
    struct Case {
        std::wstring text;
        bool known;
    };
    for (const Case& c : { Case { L"cat", true }, Case { L"dog", true }, Case { L"xox", false } }) {
        Frames f { alphabet, {} };
        for (const wchar_t ch : c.text)
            f.add({ { ch, 0.95f } }).add({ { ch, 0.95f } }).blank();
        ViterbiGraph graph(f.matrix(), 30, alphabet, { lexicon.get() });
        graph.populate_slices();
        const ViterbiNode* chosen = graph.choose_final_node();
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->get_best_label_seq(alphabet), c.text);
        std::vector<LabelAndDico> path;
        chosen->get_best_path(-1, path);
        for (size_t t = 0; t < path.size(); ++t) {
            if (path[t].label >= 0) {
                EXPECT_EQ(path[t].in_dictionary, c.known)
                    << std::string(c.text.begin(), c.text.end()) << ": frame " << t;
            }
        }
    }
}

} // namespace

namespace
{

TEST(LexiconBeam, DecisionGraphInDot)
{
    TestLexicon lexicon({ "cat" });
    ASSERT_TRUE(lexicon.ok());
    Frames f { L"\uFFFD acot\"", {} };
    f.add({ { L'c', 0.9f } }).add({ { L'o', 0.5f }, { L'a', 0.45f } }).add({ { L't', 0.9f } });
    ViterbiGraph graph(f.matrix(), 30, f.alphabet, { lexicon.get() });
    graph.populate_slices();
    const auto dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("dot-%%%%%%");
    boost::filesystem::create_directories(dir);
    graph.export_as_dot(dir / "graph.dot");
    boost::filesystem::ifstream in(dir / "graph.dot");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "digraph G {");
    EXPECT_EQ(lines[1], "node [width=.025,height=.0375,fontsize=3];");
    EXPECT_EQ(lines[2], "edge [fontsize=3];");
    EXPECT_EQ(lines.back(), "}");
    size_t nodes = 0, edges = 0, red_edges = 0;
    for (const auto& l : lines) {
        if (l.find(" -> ") != std::string::npos) {
            ++edges;
            red_edges += l.find("color = red") != std::string::npos;
        } else if (l.find("[label = \"weight = ") != std::string::npos) {
            ++nodes;
        }
    }
    size_t expected_nodes = 0;
    for (const auto& s : graph.get_slices())
        expected_nodes += s->size();
    EXPECT_EQ(nodes, expected_nodes);
    EXPECT_EQ(edges, expected_nodes - graph.get_slices()[0]->size());
    // The best path through three slices (nodes are matched by label, so its twins are red too).
    EXPECT_GE(red_edges, 2u);
    EXPECT_LT(red_edges, edges);
    // Nodes of slice 1 are numbered from the beam width.
    EXPECT_TRUE(
        std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("30 [label", 0) == 0; }));
    // Graphviz itself reads the file when it is installed.
    if (boost::filesystem::exists("/usr/bin/dot")) {
        EXPECT_EQ(std::system(("/usr/bin/dot -Tsvg -o /dev/null " + (dir / "graph.dot").string()).c_str()), 0);
    }
    EXPECT_THROW(graph.export_as_dot("/nonexistent-dir/graph.dot"), common::KitError);
    boost::filesystem::remove_all(dir);
}

TEST(LexiconBeam, PositionsPrintTheirFlags)
{
    std::ostringstream out;
    NodeDescriptor d {};
    d.state = 5u | (1u << 22) | (2u << 23) | (1u << 28);
    d.partCount = 2;
    out << d;
    EXPECT_EQ(out.str(), "5 firstLetter allLettersUpperCaseRule  terminal  nbPartsOfWord = 2");
    std::ostringstream negative;
    NodeDescriptor n {};
    n.state = 0x3FFFFF | (3u << 23);
    negative << n;
    EXPECT_EQ(negative.str(), "-1capitalization ERROR ");
}

// The text the best path reads after the commas before capitals are handed to the periods.
std::wstring handed_text(Frames f)
{
    hand_commas_before_capitals_to_periods(f.data.data(), int(f.data.size()) / f.labels(), f.labels(), f.alphabet);
    return best_path_text(f);
}

// The comma read where the network holds a period nearly as likely, before a capitalized word:
// which commas become periods. Each frame of a character is followed by a blank one.
TEST(SentenceEnds, PeriodsBeforeCapitalsWhereTheNetworkNearlyReadsThem)
{
    const std::wstring alphabet = L"\uFFFD ,.atTAЖж";
    using Frame = std::map<wchar_t, float>;
    const Frame near { { L',', 0.6f }, { L'.', 0.3f } }; // the period at half the comma's probability
    const Frame a { { L'a', 0.9f } }, t { { L't', 0.9f } }, T { { L'T', 0.9f } }, A { { L'A', 0.9f } },
        space { { L' ', 0.9f } };
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        { "period runner-up before a capital", { a, near, space, T, a }, L"a. Ta" },
        { "period far behind the comma", { a, { { L',', 0.8f }, { L'.', 0.1f } }, space, T, a }, L"a, Ta" },
        { "period at the share exactly", { a, { { L',', 0.5f }, { L'.', 0.1f } }, space, T, a }, L"a. Ta" },
        { "small letter after", { a, near, space, t, a }, L"a, ta" },
        { "no space before the capital", { a, near, T, a }, L"a,Ta" },
        { "the line's end", { a, near }, L"a," },
        { "a mark, not a letter, after", { a, near, space, { { L',', 0.9f } } }, L"a, ," },
        { "a word in capitals after", { a, near, space, T, A }, L"a, TA" },
        { "a capital alone after", { a, near, space, A, space, T, a }, L"a, A Ta" },
        { "a capital at the line's end", { a, near, space, T }, L"a, T" },
        { "Cyrillic capital", { a, near, space, { { L'Ж', 0.9f } }, { { L'ж', 0.9f } } }, L"a. Жж" },
        { "Cyrillic small letter", { a, near, space, { { L'ж', 0.9f } } }, L"a, ж" },
        { "two spaces", { a, near, space, space, T, a }, L"a.  Ta" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(handed_text(spelled(alphabet, c.frames)), c.text) << c.what;
}

// The period's probability counts a frame either side of the comma's (the network's peaks of
// two marks at one place fall a frame apart), not further; a comma held over frames is one mark,
// and each of its frames hands the comma's probability to the period.
TEST(SentenceEnds, ThePeriodIsLookedForBesideTheComma)
{
    const std::wstring alphabet = L"\uFFFD ,.aT";
    struct Case {
        const char* what;
        int gap; // blank frames between the comma's last frame and the period's
        int comma_frames;
        std::wstring text;
    };
    for (const auto& c : std::vector<Case> { { "the next frame", 0, 1, L"a. Ta" }, { "two frames on", 1, 1, L"a, Ta" },
             { "after a comma of three frames", 0, 3, L"a. Ta" } }) {
        Frames f { alphabet, {} };
        f.blank().add({ { L'a', 0.9f } }).blank();
        for (int k = 0; k < c.comma_frames; ++k)
            f.add({ { L',', 0.7f }, { L'.', 0.05f } });
        for (int k = 0; k < c.gap; ++k)
            f.blank();
        f.add({ { L'.', 0.3f } }).add({ { L' ', 0.9f } }).add({ { L'T', 0.9f } }).blank().add({ { L'a', 0.9f } });
        EXPECT_EQ(handed_text(f), c.text) << c.what;
        const bool period = c.text[1] == L'.';
        hand_commas_before_capitals_to_periods(f.data.data(), int(f.data.size()) / f.labels(), f.labels(), alphabet);
        for (int k = 0; k < c.comma_frames; ++k) {
            const ActivationMatrix m = f.matrix();
            EXPECT_FLOAT_EQ(m.at(3 + k, 2), period ? 0.0f : 0.7f) << c.what;
            EXPECT_FLOAT_EQ(m.at(3 + k, 3), period ? 0.75f : 0.05f) << c.what;
        }
    }
    Frames one { alphabet, {} };
    one.add({ { L',', 0.9f } });
    EXPECT_THROW(hand_commas_before_capitals_to_periods(one.data.data(), 1, one.labels(), L"\uFFFD ,"),
        common::KitError);
    // An alphabet without the comma, the period or the space has nothing to decide.
    Frames other { L"\uFFFD ab", {} };
    other.add({ { L'a', 0.9f } });
    const std::vector<float> before = other.data;
    hand_commas_before_capitals_to_periods(other.data.data(), 1, other.labels(), other.alphabet);
    EXPECT_EQ(other.data, before);
}

// The lexicon beam reads the period handed to it, into the line, as the best path does.
TEST(SentenceEnds, TheDecodersReadThePeriodIntoTheLine)
{
    TestLexicon lexicon({ "cat", "the" });
    ASSERT_TRUE(lexicon.ok());
    Frames f = spelled(L"\uFFFD ,.acehtT",
        { { { L'c', 0.9f } }, { { L'a', 0.9f } }, { { L't', 0.9f } }, { { L',', 0.6f }, { L'.', 0.3f } },
            { { L' ', 0.9f } }, { { L'T', 0.9f } }, { { L'h', 0.9f } }, { { L'e', 0.9f } } });
    hand_commas_before_capitals_to_periods(f.data.data(), int(f.data.size()) / f.labels(), f.labels(), f.alphabet);
    common::BasicImage line(common::ImageSize { 40, 16 }, common::IMAGE_TYPE_BINARY, 300, 300);
    LineNormalizer normalizer(32, 10000);
    normalizer.set_x_mapping(0, 1.0);
    for (const bool beam : { true, false }) {
        BasicOCRResult result;
        std::vector<BoxPlusIsConnected> components;
        const auto id = beam ? best_label_seq(result, false, f.matrix(), { lexicon.get() }, f.alphabet, line, { 0, 0 },
                                   normalizer, components, 0, 1, 30)
                             : best_label_seq_no_lexicon(
                                   result, false, f.matrix(), f.alphabet, line, { 0, 0 }, normalizer, components, 0, 1);
        ASSERT_FALSE(id.is_null()) << beam;
        const auto first = result.get_first_word(common::ID<Line>(id));
        EXPECT_EQ(result.get_value(first), L"cat.") << beam;
        const auto second = result.get_next_word(first);
        ASSERT_FALSE(second.is_null()) << beam;
        EXPECT_EQ(result.get_value(second), L"The") << beam;
    }
}

// The text the best path and the lexicon beam read after the blanks are handed to spread characters;
// the frames as given, one after the other (no blank between them).
std::wstring spread_text(const std::wstring& alphabet, const std::vector<std::map<wchar_t, float>>& frames, bool beam)
{
    Frames f { alphabet, {} };
    for (const auto& frame : frames)
        f.add(frame);
    hand_blanks_to_spread_characters(f.data.data(), int(f.data.size()) / f.labels(), f.labels(), f.alphabet);
    if (!beam)
        return best_path_text(f);
    TestLexicon lexicon({ "cat", "the" });
    EXPECT_TRUE(lexicon.ok());
    return beam_text(f, { lexicon.get() });
}

// A character each of whose frames the blank holds is read where the sum over its alignments is
// likelier than none: a period at a line's end spread over two frames (0.33 and 0.27 against 0.60 and
// 0.68, a scanned book's), and not where it is weaker.
TEST(SpreadCharacters, ReadWhereTheAlignmentsTogetherAreLikelierThanNone)
{
    const std::wstring alphabet = L"\uFFFD ,.acehtT";
    using Frame = std::map<wchar_t, float>;
    const Frame c { { L'c', 0.9f } }, a { { L'a', 0.9f } }, t { { L't', 0.9f } }, none {};
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        { "a period over two frames at the end", { c, a, t, none, { { L'.', 0.33f }, { L',', 0.06f } },
              { { L'.', 0.27f }, { L',', 0.05f } }, none }, L"cat." },
        { "too weak over two frames", { c, a, t, { { L'.', 0.17f } }, { { L'.', 0.09f } } }, L"cat" },
        { "one frame under the blank", { c, a, t, { { L'.', 0.4f } } }, L"cat" },
        // 0.45/0.55 + 0.45/0.55 + (0.45/0.55)^2 = 2.3: once, not twice.
        { "one period, not two", { c, a, t, { { L'.', 0.45f } }, { { L'.', 0.45f } } }, L"cat." },
        { "a space between words", { c, a, t, { { L' ', 0.4f } }, { { L' ', 0.4f } }, t }, L"cat t" },
        { "the character before, over the blanks, is not read twice",
              { c, a, t, { { L't', 0.45f } }, { { L't', 0.45f } } }, L"cat" },
        { "the character before, after one clear blank",
              { c, a, t, none, { { L't', 0.45f } }, { { L't', 0.45f } } }, L"catt" },
        { "at the line's start", { { { L'.', 0.4f } }, { { L'.', 0.4f } }, c, a, t }, L".cat" },
        { "the likeliest of two marks", { c, a, t, { { L'.', 0.3f }, { L',', 0.2f } },
              { { L'.', 0.2f }, { L',', 0.3f } }, { { L'.', 0.3f } } }, L"cat." },
        { "nothing spread", { c, a, t, none, { { L' ', 0.9f } }, t, { { L'h', 0.9f } }, { { L'e', 0.9f } } },
              L"cat the" },
    };
    for (const auto& k : cases)
        for (const bool beam : { false, true })
            EXPECT_EQ(spread_text(alphabet, k.frames, beam), k.text) << k.what << (beam ? " (beam)" : "");
}

// The blank's probability goes to the character in its one frame highest against the blank; the
// other frames and the reject placeholder are left as they were, and a placeholder the best path
// reads ends a run of blanks.
TEST(SpreadCharacters, TheBlankIsHandedOverInOneFrame)
{
    const std::wstring alphabet = L"\uFFFD .a";
    Frames f { alphabet, {} };
    f.add({ { L'a', 0.9f } }).add({ { L'.', 0.3f } }).add({ { L'.', 0.4f } }).add({ { L'.', 0.2f } });
    hand_blanks_to_spread_characters(f.data.data(), 4, f.labels(), alphabet);
    const ActivationMatrix m = f.matrix();
    EXPECT_FLOAT_EQ(m.at(2, 2), 1.0f);
    EXPECT_FLOAT_EQ(m.at(2, 4), 0.0f);
    EXPECT_FLOAT_EQ(m.at(1, 2), 0.3f);
    EXPECT_FLOAT_EQ(m.at(3, 4), 0.8f);
    // Frames the placeholder wins split the blanks: 0.4/0.6 in each half alone is not enough.
    Frames split { alphabet, {} };
    split.add({ { L'a', 0.9f } }).add({ { L'.', 0.4f } }).add({ { L'\uFFFD', 0.9f } }).add({ { L'.', 0.4f } });
    const std::vector<float> before = split.data;
    hand_blanks_to_spread_characters(split.data.data(), 4, split.labels(), alphabet);
    EXPECT_EQ(split.data, before);
    EXPECT_THROW(hand_blanks_to_spread_characters(f.data.data(), 1, f.labels(), L"\uFFFD ."), common::KitError);
}

// The blanks handed over as the label-by-label sums give them (S_t = r_t (1 + S_{t-1}), every
// label over the run, the labels of the frames either side only past them, the first largest
// odds winning), on random lines of frames the blank mostly wins, to the bit.
TEST(SpreadCharacters, SameFramesAsTheSumsLabelByLabel)
{
    std::mt19937 gen(53);
    for (const wchar_t* letters : { L"\uFFFD .,aeiou", L" .,:aeiouxyz", L"\uFFFD." })
        for (int draw = 0; draw < 60; ++draw) {
            const std::wstring alphabet(letters);
            const int L = int(alphabet.size()) + 1, T = 1 + int(gen() % 40), blank = L - 1;
            std::vector<float> data(size_t(T) * size_t(L));
            for (int t = 0; t < T; ++t) {
                float* row = &data[size_t(t) * size_t(L)];
                for (int k = 0; k < L; ++k)
                    row[k] = float(gen() % 1000) / 4000.0f;
                if (gen() % 4 != 0)
                    row[blank] = 0.5f + float(gen() % 1000) / 2000.0f; // a blank frame, most often
                else
                    row[gen() % unsigned(L - 1)] = 0.9f;
            }
            std::vector<float> want = data;
            {
                const ActivationMatrix m = ActivationMatrix::from_count(want.data(), int64_t(want.size()), L);
                std::vector<LabelAndDico> path;
                create_best_path_from_activations_no_decision(m, path, -1);
                const int first = alphabet[0] == L'\uFFFD' ? 1 : 0;
                for (int a = 0; a < T;) {
                    if (path[size_t(a)].label != -1) {
                        ++a;
                        continue;
                    }
                    int b = a;
                    while (b < T && path[size_t(b)].label == -1)
                        ++b;
                    const int before = a > 0 ? path[size_t(a - 1)].label : -1;
                    const int after = b < T ? path[size_t(b)].label : -1;
                    int best_label = -1, best_frame = -1;
                    double best_odds = 0;
                    for (int k = first; k < blank; ++k) {
                        double ending = 0, odds = 0, highest = 0;
                        int frame = -1;
                        for (int t = a + (k == before); t < b - (k == after); ++t) {
                            const double r = double(m.at(t, k)) / double(m.at(t, blank));
                            ending = r * (1.0 + ending);
                            odds += ending;
                            if (r > highest)
                                highest = r, frame = t;
                        }
                        if (odds > best_odds)
                            best_odds = odds, best_label = k, best_frame = frame;
                    }
                    if (best_odds > 1.0 && best_frame >= 0) {
                        float* row = &want[size_t(best_frame) * size_t(L)];
                        row[best_label] += row[blank];
                        row[blank] = 0.0f;
                    }
                    a = b;
                }
            }
            hand_blanks_to_spread_characters(data.data(), T, L, alphabet);
            ASSERT_EQ(0, std::memcmp(data.data(), want.data(), sizeof(float) * data.size())) << "draw " << draw;
        }
}

// The text the best path and the lexicon beam read after the blanks between two periods are handed to
// a third period (the spread characters handed first, as the engine does).
std::wstring third_period_text(const std::vector<std::map<wchar_t, float>>& frames, bool beam)
{
    const std::wstring alphabet = L"\uFFFD .\u2026acefor0";
    Frames f { alphabet, {} };
    for (const auto& frame : frames)
        f.add(frame);
    const int T = int(f.data.size()) / f.labels();
    hand_blanks_to_spread_characters(f.data.data(), T, f.labels(), f.alphabet);
    hand_blanks_to_third_periods(f.data.data(), T, f.labels(), f.alphabet);
    if (!beam)
        return best_path_text(f);
    TestLexicon lexicon({ "force" });
    EXPECT_TRUE(lexicon.ok());
    return beam_text(f, { lexicon.get() });
}

// Three periods whose middle one the network holds for a blank (0.30 against 0.57, the period odds of
// "force..." in an italic face at 0.53 in all) are read three; two periods the network sees no third
// between (a range, "0..0") stay two, as do a third too faint, one where the frames between are too few
// to hold a period apart from the two, and two periods a space parts.
TEST(SpreadCharacters, AThirdPeriodBetweenTwoIsReadWhereTheNetworkGivesItAShare)
{
    using Frame = std::map<wchar_t, float>;
    const Frame dot { { L'.', 0.95f } }, none {};
    const std::vector<Frame> force = { { { L'f', 0.95f } }, { { L'o', 0.95f } }, { { L'r', 0.95f } },
        { { L'c', 0.95f } }, { { L'e', 0.95f } } };
    auto line = [&](std::vector<Frame> tail) {
        std::vector<Frame> frames = force;
        frames.insert(frames.end(), tail.begin(), tail.end());
        return frames;
    };
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        { "the middle period under the blank", line({ none, dot, none, none, { { L'.', 0.30f }, { L'\u2026', 0.1f } },
              none, none, dot }), L"force..." },
        { "a faint middle period (odds 0.18)", line({ dot, none, { { L'.', 0.15f } }, none, dot }), L"force..." },
        { "too faint (odds 0.05)", line({ dot, none, { { L'.', 0.05f } }, none, dot }), L"force.." },
        { "two periods, no third", line({ dot, none, none, none, dot }), L"force.." },
        { "no frame between the frames beside them", line({ dot, { { L'.', 0.3f } }, { { L'.', 0.3f } }, dot }),
              L"force.." },
        { "a space between the periods", line({ dot, none, { { L' ', 0.9f } }, { { L'.', 0.3f } }, none, dot }),
              L"force. ." },
        { "a range of digits", { { { L'0', 0.95f } }, dot, none, none, none, dot, { { L'0', 0.95f } } }, L"0..0" },
        { "three periods read", line({ dot, none, dot, none, dot }), L"force..." },
    };
    for (const auto& k : cases)
        for (const bool beam : { false, true })
            EXPECT_EQ(third_period_text(k.frames, beam), k.text) << k.what << (beam ? " (beam)" : "");
    Frames f { L"\uFFFD .", {} };
    f.add({ { L'.', 0.9f } });
    EXPECT_THROW(hand_blanks_to_third_periods(f.data.data(), 1, f.labels(), L"\uFFFD"), common::KitError);
    Frames no_period { L"\uFFFD a", {} };
    no_period.add({ { L'a', 0.9f } });
    const std::vector<float> before = no_period.data;
    hand_blanks_to_third_periods(no_period.data.data(), 1, no_period.labels(), no_period.alphabet);
    EXPECT_EQ(no_period.data, before);
}

// The text the best path and the lexicon beam read once the spaces between two slashes are handed to
// the blank: an address's "//" read with a space is read whole, and the spaces around a lone slash, or
// between a slash and another mark, stay.
// The decisions on a line's activations made one after another over one best path, each keeping it
// the best path of what it leaves, decide as each does finding the path anew: on a line where every
// one of them hands a probability over (a spread period, a third period, the space between two
// slashes, a comma before a capital), the path after each is the best path of its activations then,
// and the activations at the end are those the decisions leave when each finds its own path.
TEST(SpreadCharacters, TheDecisionsShareOneBestPath)
{
    const std::wstring alphabet = L"\uFFFD ,./:Tahpt";
    using Frame = std::map<wchar_t, float>;
    const Frame none {}, dot { { L'.', 0.95f } }, slash { { L'/', 0.95f } }, space { { L' ', 0.95f } };
    const Frame a { { L'a', 0.95f } }, t { { L't', 0.95f } }, T { { L'T', 0.95f } };
    Frames f { alphabet, {} };
    for (const Frame& frame : std::vector<Frame> { a, t, none, { { L'.', 0.33f } }, { { L'.', 0.27f } }, none, space,
             a, dot, none, { { L'.', 0.3f } }, none, dot, space, { { L'h', 0.95f } }, { { L':', 0.95f } }, slash,
             none, space, none, slash, a, { { L',', 0.6f }, { L'.', 0.3f } }, space, T, a })
        f.add(frame);
    const int T_ = int(f.data.size()) / f.labels(), L = f.labels();
    const std::vector<float> given = f.data;
    std::vector<float> apart = given;
    hand_blanks_to_spread_characters(apart.data(), T_, L, alphabet);
    hand_blanks_to_third_periods(apart.data(), T_, L, alphabet);
    hand_spaces_between_slashes_to_blanks(apart.data(), T_, L, alphabet);
    hand_commas_before_capitals_to_periods(apart.data(), T_, L, alphabet);

    std::vector<LabelAndDico> path;
    create_best_path_from_activations_no_decision(f.matrix(), path, -1);
    const std::vector<std::function<void()>> steps = {
        [&] { hand_blanks_to_spread_characters(f.data.data(), T_, L, alphabet, path); },
        [&] { hand_blanks_to_third_periods(f.data.data(), T_, L, alphabet, path); },
        [&] { hand_spaces_between_slashes_to_blanks(f.data.data(), T_, L, alphabet, path); },
        [&] { hand_commas_before_capitals_to_periods(f.data.data(), T_, L, alphabet, path); },
    };
    for (size_t k = 0; k < steps.size(); ++k) {
        const std::vector<float> before = f.data;
        steps[k]();
        EXPECT_NE(f.data, before) << "decision " << k << " handed nothing over: the line does not test it";
        std::vector<LabelAndDico> fresh;
        create_best_path_from_activations_no_decision(f.matrix(), fresh, -1);
        EXPECT_EQ(path, fresh) << "after decision " << k;
    }
    EXPECT_EQ(f.data, apart);
    EXPECT_EQ(best_path_text(f), L"at. a... h://a. Ta");
    std::vector<LabelAndDico> shorter(path.begin(), path.end() - 1);
    EXPECT_THROW(hand_blanks_to_spread_characters(f.data.data(), T_, L, alphabet, shorter), common::KitError);
}

TEST(Slashes, NoSpaceIsReadBetweenTwoSlashes)
{
    const std::wstring alphabet = L"\uFFFD /:[aehpst";
    using Frame = std::map<wchar_t, float>;
    const Frame none {}, slash { { L'/', 0.95f } }, space { { L' ', 0.99f } };
    auto word = [](const std::wstring& w) {
        std::vector<Frame> frames;
        for (const wchar_t c : w) {
            frames.push_back({ { c, 0.95f } });
            frames.push_back({});
        }
        return frames;
    };
    auto join = [](std::vector<std::vector<Frame>> parts) {
        std::vector<Frame> frames;
        for (const auto& p : parts)
            frames.insert(frames.end(), p.begin(), p.end());
        return frames;
    };
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        { "an address's slashes", join({ word(L"http:"), { slash, none, space, none, slash }, word(L"at") }),
            L"http://at" },
        { "a space the network doubts", join({ word(L"http:"), { slash, { { L' ', 0.6f }, { L'/', 0.3f } }, slash },
            word(L"at") }), L"http://at" },
        { "a lone slash between words", join({ word(L"at"), { space, slash, space }, word(L"pa") }), L"at / pa" },
        { "a slash and a bracket", join({ word(L"at"), { slash, space, { { L'[', 0.9f } } }, word(L"pa") }),
            L"at/ [pa" },
        { "two spaces' words apart", join({ word(L"at"), { slash, space }, word(L"e"), { space, slash } }),
            L"at/ e /" },
    };
    for (const auto& k : cases)
        for (const bool beam : { false, true }) {
            Frames f { alphabet, {} };
            for (const auto& frame : k.frames)
                f.add(frame);
            hand_spaces_between_slashes_to_blanks(f.data.data(), int(f.data.size()) / f.labels(), f.labels(), alphabet);
            TestLexicon lexicon({ "at", "http" });
            EXPECT_TRUE(lexicon.ok());
            EXPECT_EQ(beam ? beam_text(f, { lexicon.get() }) : best_path_text(f), k.text)
                << k.what << (beam ? " (beam)" : "");
        }
    Frames f { L"\uFFFD /", {} };
    f.add({ { L'/', 0.9f } });
    EXPECT_THROW(hand_spaces_between_slashes_to_blanks(f.data.data(), 1, f.labels(), L"\uFFFD"), common::KitError);
}

} // namespace

// Receipts print their words in capitals ("ITEMS", "AMOUNT"): the lexicon, which holds them in small
// letters under its capitalizing rule, settles a doubtful letter of a word in capitals, or with a
// capital first, exactly as of the word in small letters, and keeps the network's reading as
// firmly where its doubt is too small for the known word's gain.
TEST(LexiconBeam, AWordInCapitalsGainsAsItsSmallLettersDo)
{
    TestLexicon lexicon({ "$ capitalize", "amount", "items", "summary" });
    ASSERT_TRUE(lexicon.ok()) << lex_getLastError();
    const std::wstring alphabet = L"\uFFFD AEIMNORSTUYaeimnorstuy";
    struct Case {
        const char* what;
        std::wstring word, misread;
        size_t at;
    };
    const std::vector<Case> cases = {
        { "small letters", L"amount", L"anount", 1 },
        { "a capital first", L"Amount", L"Anount", 1 },
        { "capitals", L"AMOUNT", L"ANOUNT", 1 },
        { "capitals, a word's end", L"ITEMS", L"ITENS", 3 },
        { "capitals, a doubled letter", L"SUMMARY", L"SUMNARY", 3 },
    };
    for (const auto& c : cases) {
        const wchar_t right = c.word[c.at], wrong = c.misread[c.at];
        // The right letter an eighth as likely as the wrong one: within the gain of a word of
        // four letters or more after its first; a hundredth: beyond it.
        const Frames near = spelled(alphabet, with(clear(c.word), c.at, { { right, 0.1f }, { wrong, 0.8f } }));
        const Frames far = spelled(alphabet, with(clear(c.word), c.at, { { right, 0.008f }, { wrong, 0.8f } }));
        EXPECT_EQ(best_path_text(near), c.misread) << c.what;
        EXPECT_EQ(beam_text(near, { lexicon.get() }), c.word) << c.what;
        EXPECT_EQ(beam_text(far, { lexicon.get() }), c.misread) << c.what;
    }
}
