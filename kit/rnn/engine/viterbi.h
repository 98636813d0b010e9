// Beam search over the activations of one line, constrained by the engine's lexicons: each
// time step keeps the best hypotheses of which label the line shows, where the text stands in
// a lexicon's automaton (or that it has left the lexicons) and at what cost.
#pragma once

#include "decoding.h"

#include "lexicon.h"

#include <boost/filesystem/path.hpp>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ocr {

bool positions_equal(const NodePlusChar& a, const NodePlusChar& b);
int position_index(const NodePlusChar& p);
bool position_is_first_letter(const NodePlusChar& p);

int lex_get_first_node(void* lexicon, NodePlusChar* out, int room);
// Successors for a character; alef forms match each other and Arabic diacritics stay put.
int lex_get_next_node(void* lexicon, const NodePlusChar* from, wchar_t c, NodePlusChar* out, int room);

// The marks read since a word's last letter with no space between: none, one hyphen (which joins
// the words of a compound), one apostrophe after a piece in the lexicons or after one outside
// them (which joins a possessive or an elision to its word), other marks, or other marks that
// paid the word's charge already.
enum class GluedMarks : uint8_t { None, Joiner, ApostropheAfterLexicon, ApostropheAfterOutside, Marks, Charged };

struct ViterbiNode {
    int32_t label = -1;
    bool is_blank = false;
    bool out_of_dictionary = false;
    const ViterbiNode* previous = nullptr;
    NodePlusChar position{};
    double weight = 0;
    void* lexicon = nullptr;
    GluedMarks glued = GluedMarks::None; // kept only where words outside the lexicons are charged
    // The letters since the last mark are outside the lexicons, joined by an apostrophe to the
    // piece before them: they paid the character charge, not a word's.
    bool joined = false;

    bool same_key(const ViterbiNode& o) const;
    bool operator<(const ViterbiNode& o) const;
    void get_best_path(int blank_value, std::vector<LabelAndDico>& path) const;
    std::wstring get_best_label_seq(const std::wstring& alphabet) const;
    std::vector<LabelAndDico> get_last_word() const;
    std::wstring get_last_word(const std::wstring& alphabet) const;
};

// A lexicon position as the decision graph prints it.
std::ostream& operator<<(std::ostream& out, const NodeDescriptor& descriptor);

class ViterbiSlice {
public:
    ViterbiSlice() { nodes.reserve(31); }
    void push(const ViterbiNode& node, int beam_width);
    // Ascending, best first.
    void sort();
    void prune_nodes_far_from_best(double factor, double margin);
    std::vector<ViterbiNode>::const_iterator begin() const { return nodes.begin(); }
    std::vector<ViterbiNode>::const_iterator end() const { return nodes.end(); }
    size_t size() const { return nodes.size(); }

private:
    std::vector<ViterbiNode> nodes;
    double best_weight = 1000000.0;
};

struct CharPairHash {
    size_t operator()(const std::pair<wchar_t, wchar_t>& p) const noexcept
    {
        return uint32_t(p.first) + uint32_t(p.second) * 65599u;
    }
};

// What text read outside the lexicons costs beyond its characters' own (natural log units): each
// character after a word's first, and each word once; and what a word read through a lexicon
// gains, each letter after its first. A scan's lines gain on the known word rather than charge
// the unknown one: a charge on each letter outside the lexicons made an unknown word cheaper
// with a letter dropped, or read as a digit or a mark (which pay no letter's charge), wherever
// the network was less than twice as sure of the letter; with the gain an unknown word reads as
// the network reads it, and the lexicon settles the letters it doubts as firmly as the charge
// it replaces did (ln 2 a letter).
// On a camera's small soft letters the network reads a for o and c for e with confidence
// throughout a line: there a known word is taken about as readily as a word is left halfway,
// while a character stays cheaper to read than to drop wherever the network is sure of it. Where words are charged, a reading in
// the lexicons cannot escape the charge by turning a letter into marks: marks glued to a
// lexicon word's end that no text ends a word with (an opening bracket, an at sign) pay the
// word's charge, and so does a lexicon piece read after other glued marks than one hyphen
// ("colo'.r" pays as a word outside the lexicons would; a lexicon's own words with apostrophes
// are read whole through it); a piece of marks pays once. A word the lexicons lack whole but
// joined by one apostrophe to a piece they hold ("dog's", "l'eau", "dogs'") pays the character
// charge for its letters outside them and no word's charge: a lone letter would otherwise cost
// as much as dropping it where the network is sure of it, and the letter would be dropped.
struct OutsideLexiconCosts {
    double character = 0.0;
    double word = 0.0;
    double known_letter = 0.0; // taken off each letter after a word's first read through a lexicon
};
constexpr OutsideLexiconCosts kScanOutsideLexicon{0.0, 0.0, 0.6931471805599453}; // ln 2
constexpr OutsideLexiconCosts kCameraOutsideLexicon{2.0794415416798357, 2.995732273553991}; // ln 8, ln 20

// What a capital read without the mark of the lexicon's letter costs ("LINEA" read through the
// lexicon's "línea", "Editer" through "éditer"), in natural log units. The lexicons take a bare
// capital for a marked letter, as capitals are often set, so that the lexicon never chose between
// the two readings: the network's doubt whether a capital bears a mark fell to the bare capital,
// which it was taught far more often, also where it gave the mark nearly as much. The bare reading
// of a word the lexicon spells with the mark now wins only where the network is that many times
// surer of it: eight, the least of the charges that read the most capitals right on the tuning
// lines (ln 4 read fewer, ln 16 no more but one); a capital printed bare is read bare where the
// network sees no mark.
constexpr double kBareCapitalCharge = 2.0794415416798357; // ln 8

// A hypothesis reads on with a label of at least this probability at a step after the first.
constexpr float kReadableProbability = 0.001f;
// The labels of `row` a hypothesis may read on with, ascending: at least kReadableProbability
// (never a NaN), never the reject placeholder, which stands for no character.
void readable_labels(
    const ActivationMatrix& activations, int row, const std::wstring& alphabet, std::vector<int>& labels);

// Room for the lexicon positions one lookup gives.
constexpr int kLexiconRoom = 20;

// A lexicon lookup of the beam: the character read from a position of a lexicon.
struct SuccessorKey {
    void* lexicon = nullptr;
    NodePlusChar from {};
    wchar_t c = 0;
    bool operator==(const SuccessorKey& o) const
    {
        return lexicon == o.lexicon && from.descriptor.state == o.from.descriptor.state
            && from.descriptor.partCount == o.from.descriptor.partCount && from.character == o.from.character
            && c == o.c;
    }
};

struct SuccessorKeyHash {
    static constexpr uint64_t kGoldenRatio = 0x9E3779B97F4A7C15ull; // 2^64 / phi: spreads the packed fields
    size_t operator()(const SuccessorKey& k) const noexcept
    {
        const uint64_t a = uint64_t(k.from.descriptor.state) << 32 | uint64_t(k.from.character) << 16
            | uint64_t(k.from.descriptor.partCount);
        return std::hash<uint64_t>()(a * kGoldenRatio ^ uint64_t(uint32_t(k.c)))
            ^ std::hash<const void*>()(k.lexicon);
    }
};

// The positions a lookup gave, at most kLexiconRoom.
struct Successors {
    int count = 0;
    std::array<NodePlusChar, kLexiconRoom> nodes {};
};

class ViterbiGraph {
public:
    ViterbiGraph(const ActivationMatrix& activations, int beam_width, const std::wstring& alphabet,
                 std::vector<void*> lexicons, OutsideLexiconCosts outside = kScanOutsideLexicon);

    void initialize_incompatible_chars();
    bool are_incompatible_chars(wchar_t previous, wchar_t next) const;
    // Characters a lexicon may hold: the letters of the model's alphabet, of any script, with
    // hyphen-minus and apostrophe.
    bool is_lexicon_character(wchar_t c) const;
    bool is_word_character(wchar_t c) const;
    bool is_separator(wchar_t c) const { return !is_word_character(c); }
    // The same classes of a label's character (none for a label outside the alphabet), from a
    // table made once a graph.
    bool word_label(int label) const { return label_class(label) & kWordLabel; }
    bool lexicon_label(int label) const { return label_class(label) & kLexiconLabel; }

    void populate_slices();
    // The chosen node of the last slice, or null when the last slice is empty.
    const ViterbiNode* choose_final_node() const;
    std::wstring get_best_label_seq() const;
    // The graph in Graphviz DOT, the best path of the last slice in red.
    void export_as_dot(const boost::filesystem::path& path) const;
    const std::vector<std::unique_ptr<ViterbiSlice>>& get_slices() const { return slices; }

private:
    void populate_initial_slice(ViterbiSlice& slice, int row);
    void populate_next_slice(const ViterbiNode& node, ViterbiSlice& slice, int row, const std::vector<int>& readable,
        const std::vector<double>& readable_costs);
    void push_next_nodes(ViterbiSlice& slice, int label, int count, const NodePlusChar* positions, double weight,
                         const ViterbiNode& from, GluedMarks glued);
    // The glued marks after reading `label` from `from`, and what reading it costs for them.
    GluedMarks glued_after(const ViterbiNode& from, int label, double& charge) const;
    wchar_t character_of(int label) const;
    uint8_t label_class(int label) const
    {
        return label >= 0 && size_t(label) < label_classes.size() ? label_classes[size_t(label)] : outside_class;
    }
    // The positions reading c from a position of a lexicon leads to, looked up once a graph: the
    // beam reads the same characters from the same positions step after step.
    const Successors& next_nodes(void* lexicon, const NodePlusChar& from, wchar_t c);
    // The lexicon's first nodes, found once a graph.
    const std::vector<NodePlusChar>& first_nodes(void* lexicon) const;

    // Whether reading `label` to reach `position` reads a capital without the mark of the
    // lexicon's letter there.
    bool lacks_lexicon_mark(int label, const NodePlusChar& position) const;

    static constexpr uint8_t kWordLabel = 1, kLexiconLabel = 2, kIncompatibleAfter = 4, kBareCapital = 8;

    int beam_width;
    OutsideLexiconCosts outside_costs;
    const ActivationMatrix activations;
    std::vector<std::unique_ptr<ViterbiSlice>> slices;
    std::vector<void*> lexicons;
    const std::wstring& alphabet;
    std::unordered_set<std::pair<wchar_t, wchar_t>, CharPairHash> incompatible_chars;
    std::vector<uint8_t> label_classes; // of the alphabet's labels
    uint8_t outside_class = 0; // of any other label (no character)
    std::vector<std::vector<NodePlusChar>> lexicon_first_nodes; // a lexicon's, in the order of lexicons
    std::unordered_map<SuccessorKey, Successors, SuccessorKeyHash> successors;
};

// A letter's marks settled by the lexicons after the search: a word read outside the lexicons
// whose form with other marks on one or two letters they hold (with the word's marks as read:
// "pa" is not taken for "på", a bare capital not for the lexicon's marked letter) is read in that
// form where the network gives each letter that gains a mark at least `min_share` of the read
// letter's most at its frames, and each letter that loses or changes one kSeenMarkShare (a mark
// the network reads is ink it sees). The search seldom takes such a word itself: a mark is a small
// part of a letter's ink, and where the network gives "å" a twentieth of "a" (ln 20), the known
// "många" gains less (ln 2 a letter). Two changed letters both gain marks or both lose them (a
// mark moved to another letter is another form of the word). Lone letters, which the lexicons
// mostly leave out, halves of hyphened words, the words of web and mail addresses and Greek tonos
// (Greek is set without it in capitals, and often in small letters too) stay as read. Where
// several forms are known, the one the network gives most is read.
// A hundredth: of the shares tried on the tuning lines (a fiftieth to a thousandth) the least that
// changed no page of the page sets for the worse; a thousandth reads a few more marks right on
// the lines, but takes Spanish capitals set bare (ATENCION) for lost marks.
constexpr double kMarkShare = 0.01;
constexpr double kSeenMarkShare = 0.1;
// The letter without its marks (a of à, ä and å, Greek alpha of its tonos, Cyrillic е of ё), the
// letter itself where it has none.
wchar_t letter_without_marks(wchar_t c);
// Whether a lexicon holds `word` with its letters' marks as they are (a capital as its small letter).
bool lexicons_hold_with_marks(const std::vector<void*>& lexicons, const std::wstring& word);
// A letter the lexicons gave other marks: its frames [first, end) and the labels read and taken.
struct MarkMend {
    size_t first = 0, end = 0;
    int read = -1, taken = -1;
};
std::vector<MarkMend> mend_marks_through_lexicons(std::vector<LabelAndDico>& path, const ActivationMatrix& activations,
                                                  const std::wstring& alphabet, const std::vector<void*>& lexicons,
                                                  double min_share = kMarkShare);

// Decodes one line through the lexicons into the result; -1 when the line yields no word.
common::ID<BasicLine> best_label_seq(BasicOCRResult& result, bool drop_capital, const ActivationMatrix& activations,
                                     const std::vector<void*>& lexicons, const std::wstring& alphabet,
                                     const common::BasicImage& line_image,
                                     const common::BasicCoordinate<double>& origin, const LineNormalizer& normalizer,
                                     std::vector<BoxPlusIsConnected>& components, int network_offset,
                                     int network_stride, int beam_width,
                                     const boost::filesystem::path* dot_file = nullptr,
                                     OutsideLexiconCosts outside = kScanOutsideLexicon);

} // namespace ocr
