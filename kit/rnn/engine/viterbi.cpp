#include "viterbi.h"

#include "alphabets.h"

#include "base/basic_exception.h"
#include "text/Arabic.h"
#include "text/Classification.h"

#include "base/Utf8.h"

#include "lex_text.h"

#include <boost/filesystem/fstream.hpp>

#include <algorithm>
#include <cmath>
#include <ios>
#include <string_view>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace ocr {

namespace {

constexpr double kLn2 = 0.6931471805599453;
constexpr double kLn10 = 2.3025850929940455;
constexpr double kLn20 = 2.995732273553991;
constexpr double kImpossible = 1000000.0;
constexpr int kRoom = kLexiconRoom;

double cost(float p) { return double(-std::log(p)); }

double blank_cost(float p) { return p > 0 ? cost(p) : kImpossible; }

bool ends_word(void* lexicon, const NodePlusChar& p) { return lexicon && lex_isLastNode(lexicon, &p) != 0; }

} // namespace

bool positions_equal(const NodePlusChar& a, const NodePlusChar& b)
{
    return (a.descriptor.state & 0x1FFFFFFFu) == (b.descriptor.state & 0x1FFFFFFFu) &&
           (a.descriptor.partCount & 0x1F) == (b.descriptor.partCount & 0x1F) && a.character == b.character;
}

int position_index(const NodePlusChar& p)
{
    const int32_t v = int32_t(p.descriptor.state & 0x3FFFFFu);
    return v & 0x200000 ? v - 0x400000 : v;
}

bool position_is_first_letter(const NodePlusChar& p) { return (p.descriptor.state >> 22) & 1u; }

int lex_get_first_node(void* lexicon, NodePlusChar* out, int room) { return lex_getFirstNode(lexicon, out, room); }

int lex_get_next_node(void* lexicon, const NodePlusChar* from, wchar_t c, NodePlusChar* out, int room)
{
    auto several = [&](std::initializer_list<uint16_t> forms) {
        int count = 0;
        for (uint16_t f : forms) {
            if (count >= room)
                break;
            count += lex_getNextNode(lexicon, from, f, out + count, room - count);
        }
        return count;
    };
    if (c == 0xFE8D)
        return several({0xFE8D, 0xFE83, 0xFE87});
    if (c == 0xFE8E)
        return several({0xFE8E, 0xFE84, 0xFE88});
    if (c == 0xFEEF)
        c = 0xFEF1;
    else if (c == 0xFEF0)
        c = 0xFEF2;
    if (common::is_arabic_diacritic(c)) {
        if (room < 1)
            return 0;
        out[0] = *from;
        return 1;
    }
    // The lexicon holds UTF-16 units: a character beyond them is in no word.
    if (uint32_t(c) > 0xFFFF)
        return 0;
    return lex_getNextNode(lexicon, from, uint16_t(c), out, room);
}

bool ViterbiNode::same_key(const ViterbiNode& o) const
{
    return label == o.label && out_of_dictionary == o.out_of_dictionary && lexicon == o.lexicon && glued == o.glued &&
           joined == o.joined && positions_equal(position, o.position);
}

bool ViterbiNode::operator<(const ViterbiNode& o) const
{
    if (weight != o.weight)
        return weight < o.weight;
    if (is_blank != o.is_blank)
        return is_blank;
    if (out_of_dictionary != o.out_of_dictionary)
        return out_of_dictionary;
    if (position_index(position) != position_index(o.position))
        return position_index(position) < position_index(o.position);
    return label < o.label;
}

void ViterbiNode::get_best_path(int blank_value, std::vector<LabelAndDico>& path) const
{
    path.clear();
    for (const ViterbiNode* n = this; n; n = n->previous)
        path.push_back(n->is_blank ? LabelAndDico{blank_value, false} : LabelAndDico{n->label, !n->out_of_dictionary});
    std::reverse(path.begin(), path.end());
}

std::wstring ViterbiNode::get_best_label_seq(const std::wstring& alphabet) const
{
    std::vector<LabelAndDico> path;
    get_best_path(-1, path);
    return collapse_label_path(path, alphabet, -1);
}

std::vector<LabelAndDico> ViterbiNode::get_last_word() const
{
    std::vector<LabelAndDico> path;
    for (const ViterbiNode* n = this; n && !position_is_first_letter(n->position); n = n->previous)
        path.push_back(n->is_blank ? LabelAndDico{-1, false} : LabelAndDico{n->label, !n->out_of_dictionary});
    std::reverse(path.begin(), path.end());
    return path;
}

std::wstring ViterbiNode::get_last_word(const std::wstring& alphabet) const
{
    return collapse_label_path(get_last_word(), alphabet, -1);
}

std::ostream& operator<<(std::ostream& out, const NodeDescriptor& d)
{
    NodePlusChar p{};
    p.descriptor = d;
    out << position_index(p);
    const uint32_t s = d.state;
    const bool first = (s >> 22) & 1u;
    if (first)
        out << " firstLetter";
    switch ((s >> 23) & 3u) {
    case 2: out << " allLettersUpperCaseRule "; break;
    case 1: out << " FirsLetterUpperCase "; break;
    case 3:
        if (!first)
            out << "capitalization ERROR ";
        break;
    default: break;
    }
    if ((s >> 25) & 1u)
        out << " hyphen ";
    if ((s >> 26) & 1u)
        out << " prefixAffix ";
    if ((s >> 27) & 1u)
        out << " tryAffix ";
    if ((s >> 28) & 1u)
        out << " terminal ";
    if (d.partCount & 0x1F)
        out << " nbPartsOfWord = " << int(d.partCount & 0x1F);
    return out;
}

void ViterbiSlice::push(const ViterbiNode& x, int beam_width)
{
    if (int(nodes.size()) >= beam_width && !nodes.empty() && !(x < nodes.front()))
        return;
    if (x.weight > 6 * best_weight && x.weight - best_weight > 10)
        return;
    for (auto it = nodes.begin(); it != nodes.end(); ++it)
        if (it->same_key(x)) {
            if (!(x < *it))
                return;
            nodes.erase(it);
            std::make_heap(nodes.begin(), nodes.end());
            break;
        }
    nodes.push_back(x);
    std::push_heap(nodes.begin(), nodes.end());
    if (int(nodes.size()) > beam_width) {
        std::pop_heap(nodes.begin(), nodes.end());
        nodes.pop_back();
    }
    best_weight = std::min(best_weight, x.weight);
}

void ViterbiSlice::sort() { std::sort(nodes.begin(), nodes.end()); }

void ViterbiSlice::prune_nodes_far_from_best(double factor, double margin)
{
    if (nodes.empty())
        return;
    const double w0 = nodes.front().weight;
    const auto cut = std::find_if(nodes.begin(), nodes.end(), [&](const ViterbiNode& n) {
        return n.weight > factor * w0 && n.weight > w0 + margin;
    });
    nodes.erase(cut, nodes.end());
}

ViterbiGraph::ViterbiGraph(const ActivationMatrix& activations_, int beam_width_, const std::wstring& alphabet_,
                           std::vector<void*> lexicons_, OutsideLexiconCosts outside_)
    : beam_width(beam_width_), outside_costs(outside_), activations(activations_), lexicons(std::move(lexicons_)),
      alphabet(alphabet_)
{
    if (beam_width < 1)
        throw common::KitError("the beam must keep at least one hypothesis");
    if (!(outside_costs.character >= 0) || !(outside_costs.word >= 0) || !(outside_costs.known_letter >= 0))
        throw common::KitError("text outside the lexicons cannot cost less than nothing");
    for (void* l : lexicons)
        if (!l)
            throw common::KitError("a lexicon of the beam search is not loaded");
    check_output_matches_alphabet(activations, alphabet);
    initialize_incompatible_chars();
    std::unordered_set<wchar_t> before_incompatible;
    for (const auto& pair : incompatible_chars)
        before_incompatible.insert(pair.first);
    auto class_of = [&](wchar_t c) {
        const bool bare_capital = uint32_t(c) < Commom::uppercase_to_lowercase.size() && Commom::is_capital(uint32_t(c))
            && common::get_letter_without_diacritic_latin(c) == c;
        return uint8_t((is_word_character(c) ? kWordLabel : 0) | (is_lexicon_character(c) ? kLexiconLabel : 0)
            | (before_incompatible.count(c) ? kIncompatibleAfter : 0) | (bare_capital ? kBareCapital : 0));
    };
    label_classes.reserve(alphabet.size());
    for (const wchar_t c : alphabet)
        label_classes.push_back(class_of(c));
    outside_class = class_of(wchar_t(0));
    for (void* l : lexicons) {
        NodePlusChar starts[kRoom];
        const int n = std::clamp(lex_get_first_node(l, starts, kRoom), 0, kRoom);
        lexicon_first_nodes.emplace_back(starts, starts + n);
    }
}

const Successors& ViterbiGraph::next_nodes(void* lexicon, const NodePlusChar& from, wchar_t c)
{
    const auto [it, added] = successors.try_emplace(SuccessorKey { lexicon, from, c });
    if (added)
        it->second.count = std::clamp(lex_get_next_node(lexicon, &from, c, it->second.nodes.data(), kRoom), 0, kRoom);
    return it->second;
}

const std::vector<NodePlusChar>& ViterbiGraph::first_nodes(void* lexicon) const
{
    for (size_t i = 0; i < lexicons.size(); ++i)
        if (lexicons[i] == lexicon)
            return lexicon_first_nodes[i];
    throw common::KitError("a hypothesis of the beam stands in none of its lexicons");
}

void ViterbiGraph::initialize_incompatible_chars()
{
    incompatible_chars.clear();
    incompatible_chars.max_load_factor(1.0f);
    const std::vector<std::pair<wchar_t, std::wstring>> table = {
        {L'.', L";!?"},     {L',', L";!?."},    {L';', L".,!?"},   {L'!', L".,;?"},     {L'?', L",;!."},
        {L'\'', L"\""},     {L'"', L"'"},       {L'(', L",.;?!"},  {L'{', L",.;?!"},    {0xC9, L"e"},
        {0xE9, L"E"},       {L'a', L"\u00C0"},  {L'A', L"\u00E0"},
    };
    for (const auto& [previous, nexts] : table)
        for (wchar_t next : nexts)
            incompatible_chars.insert({previous, next});
}

bool ViterbiGraph::are_incompatible_chars(wchar_t previous, wchar_t next) const
{
    return incompatible_chars.count({previous, next}) != 0;
}

bool ViterbiGraph::is_lexicon_character(wchar_t c) const
{
    if (common::is_in_arabic_or_latin_dictionary(c))
        return true;
    // Lexicons of other scripts (Greek, Russian, Hebrew) hold their letters too.
    return (common::is_greek(c) || common::is_cyrillic(c) || common::is_hebrew(c)) && !common::is_punctuation(c) &&
           !common::is_digit(c);
}

bool ViterbiGraph::is_word_character(wchar_t c) const
{
    return is_lexicon_character(c) && c != L' ' && c != L'-' && c != L'\'';
}

wchar_t ViterbiGraph::character_of(int label) const
{
    return label >= 0 && size_t(label) < alphabet.size() ? alphabet[size_t(label)] : wchar_t(0);
}

// Marks text puts at a word's end, before a space: its punctuation and closing quotes and brackets.
static bool closes_word(wchar_t c)
{
    static constexpr std::wstring_view kClosing = L".,;:!?)]}\"'%\u00BB\u2019\u201D\u2026";
    return kClosing.find(c) != std::wstring_view::npos;
}

GluedMarks ViterbiGraph::glued_after(const ViterbiNode& from, int label, double& charge) const
{
    charge = 0;
    if (!(outside_costs.word > 0))
        return GluedMarks::None; // nothing to escape
    if (label == from.label && !from.is_blank)
        return from.glued; // the same character, still being read
    const wchar_t c = character_of(label);
    if (is_word_character(c)) {
        if (from.glued == GluedMarks::Marks || from.glued == GluedMarks::ApostropheAfterLexicon)
            charge = outside_costs.word; // a word split by marks
        return GluedMarks::None;
    }
    if (c == L' ')
        return GluedMarks::None;
    const bool after_letter = is_word_character(character_of(from.label)); // a blank keeps the label before it
    if (!after_letter && from.glued == GluedMarks::None)
        return GluedMarks::None;
    if (after_letter && c == L'-')
        return GluedMarks::Joiner;
    if (after_letter && c == L'\'') {
        if (!from.out_of_dictionary)
            return GluedMarks::ApostropheAfterLexicon;
        // The piece before pays as letters outside the lexicons, not as a word of its own.
        if (!from.joined)
            charge = std::min(0.0, outside_costs.character - outside_costs.word);
        return GluedMarks::ApostropheAfterOutside;
    }
    if (from.glued == GluedMarks::Charged)
        return GluedMarks::Charged; // one charge a piece of marks
    // Words outside the lexicons pay their own charge already.
    if (!closes_word(c) && !from.out_of_dictionary) {
        charge = outside_costs.word;
        return GluedMarks::Charged;
    }
    return GluedMarks::Marks;
}

bool ViterbiGraph::lacks_lexicon_mark(int label, const NodePlusChar& position) const
{
    if (!(label_class(label) & kBareCapital))
        return false;
    const wchar_t small = wchar_t(Commom::uppercase_to_lowercase[size_t(character_of(label))]);
    const wchar_t own = wchar_t(position.character);
    return own != small && common::get_letter_without_diacritic_latin(own) == small;
}

void ViterbiGraph::push_next_nodes(ViterbiSlice& slice, int label, int count, const NodePlusChar* positions,
                                   double weight, const ViterbiNode& from, GluedMarks glued)
{
    const bool new_character = label != from.label || from.is_blank || position_is_first_letter(from.position);
    if (!new_character)
        return;
    for (int i = 0; i < count; ++i) {
        ViterbiNode n;
        n.label = label;
        n.previous = &from;
        n.position = positions[i];
        n.weight = weight + (lacks_lexicon_mark(label, positions[i]) ? kBareCapitalCharge : 0.0);
        n.lexicon = from.lexicon;
        n.glued = glued;
        slice.push(n, beam_width);
    }
}

void ViterbiGraph::populate_initial_slice(ViterbiSlice& slice, int row)
{
    const int A = int(alphabet.size());
    const size_t space = alphabet.find(L' ');
    const int space_label = space == std::wstring::npos ? A : int(space);
    for (void* lexicon : lexicons) {
        NodePlusChar starts[kRoom];
        const int nstarts = std::clamp(lex_get_first_node(lexicon, starts, kRoom), 0, kRoom);
        for (int r = 0; r < nstarts; ++r) {
            for (int k = 0; k < A; ++k) {
                const float p = activations.at(row, k);
                // The reject placeholder stands for no character: no hypothesis reads it.
                if (!(p >= 1e-4f) || alphabet[size_t(k)] == kRejectPlaceholder)
                    continue;
                const wchar_t c = alphabet[size_t(k)];
                NodePlusChar next[kRoom];
                const int n = is_word_character(c) ? lex_get_next_node(lexicon, &starts[r], c, next, kRoom)
                                                   : lex_get_first_node(lexicon, next, kRoom);
                for (int s = 0; s < std::clamp(n, 0, kRoom); ++s) {
                    ViterbiNode node;
                    node.label = k;
                    node.position = next[s];
                    node.weight = cost(p);
                    node.lexicon = lexicon;
                    slice.push(node, beam_width);
                    node.out_of_dictionary = true;
                    node.weight += outside_costs.character + (is_word_character(c) ? outside_costs.word : 0.0);
                    slice.push(node, beam_width);
                }
            }
            ViterbiNode blank;
            blank.label = space_label;
            blank.is_blank = true;
            blank.position = starts[r];
            blank.weight = blank_cost(activations.at(row, A));
            blank.lexicon = lexicon;
            slice.push(blank, beam_width);
            blank.out_of_dictionary = true;
            slice.push(blank, beam_width);
        }
    }
    slice.sort();
    slice.prune_nodes_far_from_best(6, 10);
}

void readable_labels(
    const ActivationMatrix& activations, int row, const std::wstring& alphabet, std::vector<int>& labels)
{
    labels.clear();
    const int A = int(alphabet.size());
    const float* p = activations.data + int64_t(row) * activations.labels;
    auto take = [&](int j) {
        if (alphabet[size_t(j)] != kRejectPlaceholder)
            labels.push_back(j);
    };
    int j = 0;
#if defined(__SSE2__)
    // Four labels a test: most of a step's labels lie under the threshold. A NaN compares false,
    // as it does one by one.
    const __m128 threshold = _mm_set1_ps(kReadableProbability);
    for (; j + 4 <= A; j += 4)
        for (int m = _mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(p + j), threshold)); m; m &= m - 1)
            take(j + __builtin_ctz(unsigned(m)));
#endif
    for (; j < A; ++j)
        if (p[j] >= kReadableProbability)
            take(j);
}

void ViterbiGraph::populate_next_slice(const ViterbiNode& n, ViterbiSlice& slice, int row,
    const std::vector<int>& readable, const std::vector<double>& readable_costs)
{
    const int A = int(alphabet.size());
    const std::vector<NodePlusChar>& first = first_nodes(n.lexicon);
    const NodePlusChar* starts = first.data();
    const int nstarts = int(first.size());
    const bool incompatible_after = label_class(n.label) & kIncompatibleAfter;
    const bool after_letter = word_label(n.label);
    for (size_t r = 0; r < readable.size(); ++r) {
        const int j = readable[r];
        const wchar_t c = alphabet[size_t(j)];
        const double label_cost = readable_costs[r];
        double base = n.weight + label_cost;
        if (incompatible_after && are_incompatible_chars(character_of(n.label), c))
            base += kLn10;
        // Only a reading in the lexicons escapes the charge: words outside them pay it already.
        double glued_charge = 0;
        const GluedMarks glued = glued_after(n, j, glued_charge);
        const bool letter = word_label(j);
        if (!letter)
            base += glued_charge;
        bool word_end_taken = false;
        if (!letter && (ends_word(n.lexicon, n.position) || position_is_first_letter(n.position))) {
            push_next_nodes(slice, j, nstarts, starts, base, n, glued);
            word_end_taken = true;
        }
        if (lexicon_label(j)) {
            if (j == n.label && !n.is_blank) {
                ViterbiNode repeat; // the same character, still read in or outside the lexicons
                repeat.label = j;
                repeat.out_of_dictionary = n.out_of_dictionary;
                repeat.previous = &n;
                repeat.position = n.position;
                repeat.weight = n.weight + label_cost;
                repeat.lexicon = n.lexicon;
                repeat.glued = n.glued;
                repeat.joined = n.joined;
                slice.push(repeat, beam_width);
            }
            if (!n.out_of_dictionary) {
                const Successors& next = next_nodes(n.lexicon, n.position, c);
                if (next.count > 0) {
                    // A lexicon word read on through its own marks ("don't") is one word, not split.
                    const bool split = letter && position_is_first_letter(n.position);
                    // The gain goes by the characters read, not the lexicon's positions: a position
                    // reached through a rule (a capital) may look like a word's start.
                    const double known = letter && after_letter ? outside_costs.known_letter : 0.0;
                    push_next_nodes(
                        slice, j, next.count, next.nodes.data(), base + (split ? glued_charge : 0.0) - known, n, glued);
                } else {
                    ViterbiNode leave;
                    leave.label = j;
                    leave.out_of_dictionary = true;
                    leave.previous = &n;
                    leave.position = n.position;
                    leave.weight = base + kLn20;
                    leave.lexicon = n.lexicon;
                    leave.glued = glued;
                    slice.push(leave, beam_width);
                }
            }
        }
        // Letters after an apostrophe that joins them to their word read on as its letters.
        const bool joined_letter = letter && (n.glued == GluedMarks::ApostropheAfterLexicon ||
                                              n.glued == GluedMarks::ApostropheAfterOutside);
        if (word_end_taken || n.out_of_dictionary || joined_letter) {
            ViterbiNode outside;
            outside.label = j;
            outside.out_of_dictionary = true;
            outside.previous = &n;
            outside.position = nstarts > 0 ? starts[0] : n.position;
            // A word's first letter outside the lexicons: after a separator, or at the line's start.
            const bool word_start = !joined_letter && letter && !after_letter;
            outside.weight = base + (n.out_of_dictionary || joined_letter ? outside_costs.character : 0.0) +
                             (word_start ? outside_costs.word : 0.0);
            outside.lexicon = n.lexicon;
            outside.glued = glued;
            outside.joined = letter && (joined_letter || n.joined);
            slice.push(outside, beam_width);
        }
    }
    ViterbiNode blank;
    blank.label = n.label;
    blank.is_blank = true;
    blank.out_of_dictionary = n.out_of_dictionary;
    blank.previous = &n;
    blank.position = n.position;
    blank.weight = n.weight + blank_cost(activations.at(row, A));
    blank.lexicon = n.lexicon;
    blank.glued = n.glued;
    blank.joined = n.joined;
    slice.push(blank, beam_width);
}

void ViterbiGraph::populate_slices()
{
    slices.clear();
    if (activations.frames <= 0)
        return;
    slices.push_back(std::make_unique<ViterbiSlice>());
    populate_initial_slice(*slices.back(), 0);
    // A step's readable labels are the same for every node: found once a step.
    std::vector<int> readable;
    std::vector<double> readable_costs;
    for (int t = 1; t < activations.frames; ++t) {
        auto next = std::make_unique<ViterbiSlice>();
        readable_labels(activations, t, alphabet, readable);
        readable_costs.clear();
        for (const int j : readable)
            readable_costs.push_back(cost(activations.at(t, j)));
        for (const ViterbiNode& n : *slices.back())
            populate_next_slice(n, *next, t, readable, readable_costs);
        next->sort();
        next->prune_nodes_far_from_best(6, 10);
        slices.push_back(std::move(next));
    }
}

const ViterbiNode* ViterbiGraph::choose_final_node() const
{
    if (slices.empty() || slices.back()->size() == 0)
        return nullptr;
    for (const ViterbiNode& n : *slices.back()) {
        if (n.out_of_dictionary)
            return &n;
        for (void* l : lexicons)
            if (ends_word(l, n.position))
                return &n;
        if (size_t(n.label) < alphabet.size() && is_separator(alphabet[size_t(n.label)]))
            return &n;
    }
    return &*slices.back()->begin();
}

std::wstring ViterbiGraph::get_best_label_seq() const
{
    const ViterbiNode* n = choose_final_node();
    return n ? n->get_best_label_seq(alphabet) : std::wstring();
}

namespace {

// Graphviz label text: quotes and backslashes escaped.
std::string for_graphviz(const std::wstring& text)
{
    std::string out;
    for (char c : common::encode_utf8(text)) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

} // namespace

void ViterbiGraph::export_as_dot(const boost::filesystem::path& path) const
{
    boost::filesystem::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw common::KitError("cannot create the decision graph file " + path.string());
    std::vector<LabelAndDico> best;
    if (!slices.empty() && slices.back()->size() > 0)
        slices.back()->begin()->get_best_path(-1, best);
    auto matches = [&](size_t t, const ViterbiNode& n) {
        return t < best.size() && (n.label == best[t].label || (best[t].label == -1 && n.is_blank));
    };
    const char* br = "\\n";
    out << "digraph G {\n" << "node [width=.025,height=.0375,fontsize=3];\n" << "edge [fontsize=3];\n";
    for (size_t t = 0; t < slices.size(); ++t) {
        size_t i = 0;
        for (const ViterbiNode& n : *slices[t]) {
            out << beam_width * int64_t(t) + int64_t(i) << " [label = \"weight = " << n.weight << br
                << "node = " << n.position.descriptor << br;
            if (!n.is_blank)
                out << "value = " << for_graphviz(n.get_last_word(alphabet)) << br;
            if (n.out_of_dictionary)
                out << " out of dico " << br;
            out << "\" " << (matches(t, n) ? "color = red" : "color = blue") << " ];\n";
            ++i;
        }
    }
    for (size_t t = 1; t < slices.size(); ++t) {
        size_t i = 0;
        for (const ViterbiNode& n : *slices[t]) {
            size_t p = 0;
            for (const ViterbiNode& candidate : *slices[t - 1]) {
                if (n.previous && candidate.same_key(*n.previous))
                    break;
                ++p;
            }
            out << beam_width * int64_t(t - 1) + int64_t(p) << " -> " << beam_width * int64_t(t) + int64_t(i) << "[";
            if (!n.is_blank) {
                const wchar_t c = character_of(n.label);
                out << " label = \"value = " << for_graphviz(std::wstring(1, c)) << " (" << std::hex << uint32_t(c)
                    << std::dec << ")\" ";
            }
            const bool red = matches(t, n) && n.previous && matches(t - 1, *n.previous);
            out << (red ? " color = red" : " color = blue") << " ];\n";
            ++i;
        }
    }
    out << "}\n";
    out.close();
    if (!out)
        throw common::KitError("writing the decision graph file " + path.string() + " failed");
}

wchar_t letter_without_marks(wchar_t c)
{
    // Greek letters with tonos or dialytika, and the Cyrillic letters with a mark over е and и.
    static constexpr std::pair<wchar_t, wchar_t> kOtherScripts[] = {
        { 0x0386, 0x0391 }, { 0x0388, 0x0395 }, { 0x0389, 0x0397 }, { 0x038A, 0x0399 }, { 0x038C, 0x039F },
        { 0x038E, 0x03A5 }, { 0x038F, 0x03A9 }, { 0x0390, 0x03B9 }, { 0x03AA, 0x0399 }, { 0x03AB, 0x03A5 },
        { 0x03AC, 0x03B1 }, { 0x03AD, 0x03B5 }, { 0x03AE, 0x03B7 }, { 0x03AF, 0x03B9 }, { 0x03B0, 0x03C5 },
        { 0x03CA, 0x03B9 }, { 0x03CB, 0x03C5 }, { 0x03CC, 0x03BF }, { 0x03CD, 0x03C5 }, { 0x03CE, 0x03C9 },
        { 0x0401, 0x0415 }, { 0x0419, 0x0418 }, { 0x0439, 0x0438 }, { 0x0451, 0x0435 },
    };
    for (const auto& [marked, bare] : kOtherScripts)
        if (c == marked)
            return bare;
    return common::get_letter_without_diacritic_latin(c);
}

namespace {

wchar_t small_letter(wchar_t c)
{
    return uint32_t(c) < Commom::uppercase_to_lowercase.size() ? wchar_t(Commom::uppercase_to_lowercase[size_t(c)])
                                                               : c;
}

bool capital_letter(wchar_t c) { return Commom::is_capital(uint32_t(c)); }

// The letters of words, as the search reads them (no hyphen, apostrophe or space).
bool word_letter(wchar_t c)
{
    if (c == L' ' || c == L'-' || c == L'\'' || common::is_digit(c) || common::is_punctuation(c))
        return false;
    return common::is_in_arabic_or_latin_dictionary(c) || common::is_greek(c) || common::is_cyrillic(c) ||
           common::is_hebrew(c);
}

} // namespace

bool lexicons_hold_with_marks(const std::vector<void*>& lexicons, const std::wstring& word)
{
    if (word.empty())
        return false;
    std::vector<NodePlusChar> from, next;
    NodePlusChar found[kRoom];
    for (void* lexicon : lexicons) {
        from.assign(found, found + std::clamp(lex_get_first_node(lexicon, found, kRoom), 0, kRoom));
        for (const wchar_t c : word) {
            next.clear();
            const wchar_t small = small_letter(c);
            for (const NodePlusChar& p : from) {
                const int n = std::clamp(lex_get_next_node(lexicon, &p, c, found, kRoom), 0, kRoom);
                for (int i = 0; i < n && next.size() < size_t(4 * kRoom); ++i)
                    // The lexicon's own letter: a bare capital it takes for a marked one is not its word.
                    if (wchar_t(found[i].character) == c || wchar_t(found[i].character) == small)
                        next.push_back(found[i]);
            }
            from.swap(next);
            if (from.empty())
                break;
        }
        for (const NodePlusChar& p : from)
            if (ends_word(lexicon, p))
                return true;
    }
    return false;
}

std::vector<MarkMend> mend_marks_through_lexicons(std::vector<LabelAndDico>& path, const ActivationMatrix& activations,
                                                  const std::wstring& alphabet, const std::vector<void*>& lexicons,
                                                  double min_share)
{
    std::vector<MarkMend> mends;
    if (lexicons.empty() || path.size() > size_t(std::max(0, activations.frames)))
        return mends;
    const int A = int(std::min<size_t>(alphabet.size(), size_t(std::max(0, activations.labels - 1))));
    // The character runs of the path: label and frames [first, end).
    struct Run {
        int label;
        size_t first, end;
    };
    std::vector<Run> runs;
    for (size_t k = 0; k < path.size();) {
        const int label = path[k].label;
        size_t e = k + 1;
        while (e < path.size() && path[e].label == label)
            ++e;
        if (label >= 0 && label < A)
            runs.push_back({ label, k, e });
        k = e;
    }
    auto letter_of = [&](const Run& r) { return alphabet[size_t(r.label)]; };
    // The network's most for a label at a run's frames and the frame on either side.
    auto most = [&](const Run& r, int label) {
        float m = 0.0f;
        const size_t from = r.first > 0 ? r.first - 1 : 0, to = std::min(r.end + 1, path.size());
        for (size_t t = from; t < to; ++t)
            m = std::max(m, activations.at(int(t), label));
        return double(m);
    };
    // Whether the word of runs [first, end) is part of a web or mail address or a file's name (an at
    // sign, or a period between letters, in its run of characters between spaces): names there are
    // not the language's words.
    auto in_address = [&](size_t first, size_t end) {
        while (first > 0 && letter_of(runs[first - 1]) != L' ')
            --first;
        while (end < runs.size() && letter_of(runs[end]) != L' ')
            ++end;
        for (size_t i = first; i < end; ++i) {
            const wchar_t c = letter_of(runs[i]);
            if (c == L'@')
                return true;
            if (c == L'.' && i > first && i + 1 < end && word_letter(letter_of(runs[i - 1])) &&
                word_letter(letter_of(runs[i + 1])))
                return true;
        }
        return false;
    };
    // Half of a compound or of a word broken at the line's end is no word of the lexicons.
    auto beside_hyphen = [&](size_t first, size_t end) {
        auto hyphen = [&](size_t i) {
            const wchar_t c = letter_of(runs[i]);
            return c == L'-' || c == 0x2010 || c == 0x00AD;
        };
        return (first > 0 && hyphen(first - 1)) || (end < runs.size() && hyphen(end));
    };
    struct Alternative {
        size_t run;
        int label;
        double share;
        bool adds; // the letter read with the mark
    };
    for (size_t w = 0; w < runs.size();) {
        if (!word_letter(letter_of(runs[w]))) {
            ++w;
            continue;
        }
        size_t e = w;
        std::wstring word;
        while (e < runs.size() && word_letter(letter_of(runs[e])))
            word.push_back(letter_of(runs[e++]));
        const size_t start = w;
        w = e;
        // The lexicons leave out most lone letters (Italian e, Swedish a): one read outside them is
        // no sign of a lost mark.
        if (word.size() == 1 || in_address(start, e) || beside_hyphen(start, e) ||
            lexicons_hold_with_marks(lexicons, word))
            continue;
        std::vector<Alternative> alternatives;
        for (size_t i = start; i < e; ++i) {
            const wchar_t c = letter_of(runs[i]);
            const wchar_t bare = letter_without_marks(c);
            const double own = most(runs[i], runs[i].label);
            // Greek is set without its tonos in capitals, and often in small letters too: the
            // network's doubt of one is no sign that it is lost.
            if (!(own > 0) || common::is_greek(c))
                continue;
            for (int k = 0; k < A; ++k) {
                const wchar_t a = alphabet[size_t(k)];
                if (k == runs[i].label || letter_without_marks(a) != bare || capital_letter(a) != capital_letter(c))
                    continue;
                // A neighbour read as the same letter would merge with it into one character.
                if ((i > 0 && runs[i - 1].label == k && runs[i - 1].end == runs[i].first) ||
                    (i + 1 < runs.size() && runs[i + 1].label == k && runs[i + 1].first == runs[i].end))
                    continue;
                const double share = most(runs[i], k) / own;
                // A mark the network reads is ink it sees: taken off or changed only where the
                // network doubts it.
                const bool adds = letter_without_marks(a) != a && letter_without_marks(c) == c;
                if (share >= (adds ? min_share : kSeenMarkShare))
                    alternatives.push_back({ i, k, share, adds });
            }
        }
        if (alternatives.empty())
            continue;
        std::vector<const Alternative*> best;
        double best_share = 0;
        auto spelled = [&](std::initializer_list<const Alternative*> changes) {
            std::wstring form = word;
            for (const Alternative* c : changes)
                form[c->run - start] = alphabet[size_t(c->label)];
            return form;
        };
        for (size_t i = 0; i < alternatives.size(); ++i) {
            const Alternative* a = &alternatives[i];
            if (a->share > best_share && lexicons_hold_with_marks(lexicons, spelled({ a }))) {
                best = { a };
                best_share = a->share;
            }
            for (size_t j = i + 1; j < alternatives.size(); ++j) {
                const Alternative* b = &alternatives[j];
                // A mark moved from one letter to another makes another form of the word, not the
                // mark the network lost.
                if (b->run == a->run || a->share * b->share <= best_share || a->adds != b->adds)
                    continue;
                if (lexicons_hold_with_marks(lexicons, spelled({ a, b }))) {
                    best = { a, b };
                    best_share = a->share * b->share;
                }
            }
        }
        if (best.empty())
            continue;
        for (const Alternative* c : best) {
            mends.push_back({ runs[c->run].first, runs[c->run].end, runs[c->run].label, c->label });
            for (size_t t = runs[c->run].first; t < runs[c->run].end; ++t)
                path[t].label = c->label;
        }
        for (size_t i = start; i < e; ++i)
            for (size_t t = runs[i].first; t < runs[i].end; ++t)
                path[t].in_dictionary = true;
    }
    return mends;
}

common::ID<BasicLine> best_label_seq(BasicOCRResult& result, bool drop_capital, const ActivationMatrix& activations,
                                     const std::vector<void*>& lexicons, const std::wstring& alphabet,
                                     const common::BasicImage& line_image,
                                     const common::BasicCoordinate<double>& origin, const LineNormalizer& normalizer,
                                     std::vector<BoxPlusIsConnected>& components, int network_offset,
                                     int network_stride, int beam_width, const boost::filesystem::path* dot_file,
                                     OutsideLexiconCosts outside)
{
    ViterbiGraph graph(activations, beam_width, alphabet, lexicons, outside);
    graph.populate_slices();
    if (dot_file)
        graph.export_as_dot(*dot_file);
    const ViterbiNode* chosen = graph.choose_final_node();
    if (!chosen)
        return -1;
    std::vector<LabelAndDico> path;
    chosen->get_best_path(-1, path);
    const auto mends = mend_marks_through_lexicons(path, activations, alphabet, lexicons);
    if (mends.empty())
        return calculate_blobs_and_create_result_from_path(network_offset, network_stride, line_image, origin,
                                                           normalizer, result, drop_capital, path, activations,
                                                           alphabet, -1, components);
    // A mended letter is as sure as the network was of the letter it read: its probabilities
    // trade places with those of the letter taken, so that what follows weighs it as read.
    std::vector<float> traded(activations.data, activations.data + int64_t(activations.frames) * activations.labels);
    for (const MarkMend& m : mends)
        for (size_t t = m.first; t < m.end; ++t)
            std::swap(traded[t * size_t(activations.labels) + size_t(m.read)],
                      traded[t * size_t(activations.labels) + size_t(m.taken)]);
    const ActivationMatrix mended{ traded.data(), activations.frames, activations.labels };
    return calculate_blobs_and_create_result_from_path(network_offset, network_stride, line_image, origin, normalizer,
                                                       result, drop_capital, path, mended, alphabet, -1, components);
}

} // namespace ocr
