// Nodes, paths and penalties of one word. Paths are grown position by position over every node
// of the next blob and pruned to the budget after each position; the penalties then weigh the
// survivors against the lexicons, the word rules, numbers and symbols, best first.
#include "dec_decide.h"
#include "dec_alts.h"

#include "dec_break.h"

#include "dec_chars.h"
#include "dec_page.h"
#include "dec_numbers.h"
#include "dec_special.h"
#include "vek_stages.h"

#include "base/median.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>

int dec_case_changes(const std::u16string& t, size_t from)
{
    int n = 0;
    for (size_t i = std::max<size_t>(from, 1); i < t.size(); ++i)
        if (t[i] != DEC_STROKE && t[i - 1] != DEC_STROKE && dec_is_capital(t[i]) && dec_is_small(t[i - 1]))
            ++n;
    return n;
}

int dec_digit_letter_changes(const std::u16string& t, size_t from)
{
    int n = 0;
    for (size_t i = std::max<size_t>(from, 1); i < t.size(); ++i) {
        const bool a = dec_is_digit(t[i - 1]), b = dec_is_digit(t[i]);
        const bool la = dec_is_letter(t[i - 1]) && t[i - 1] != DEC_STROKE,
                   lb = dec_is_letter(t[i]) && t[i] != DEC_STROKE;
        if ((a && lb) || (la && b))
            ++n;
    }
    return n;
}

void dec_sort_paths(std::vector<DecPath>& paths, size_t keep)
{
    // The paths are heavy to move: their weights and places are sorted, each path moved once.
    std::vector<std::pair<int, size_t>> order(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        order[i] = {paths[i].Wsum, i};
    std::sort(order.begin(), order.end());
    std::vector<DecPath> sorted;
    sorted.reserve(std::min(keep, paths.size()));
    for (size_t k = 0; k < order.size() && k < keep; ++k)
        sorted.push_back(std::move(paths[order[k].second]));
    paths = std::move(sorted);
}

namespace {

constexpr int NOT_FOUND = LEX_NOT_FOUND_WEIGHT;
constexpr int PRUNE_SPAN = 255;         // paths further than this behind the best are dropped
constexpr int LEXICON_SPAN = 90;        // how far behind the best the lexicon is still asked
constexpr int LEXICON_ATTR_SLACK = 45;  // a lexicon word of a special kind vouches less
// What a word found only with its first letter capitalised loses of its bonus: under the twin-case
// weight, so that where the first letter's height tells the case the height decides, and the
// lexicon's own case where it does not.
constexpr int CASE_FOLD_COST = 8;
constexpr int MAX_NUMBER_RUN_BONUS = 60;
// An e the shapes tie with a c within this margin pays the cost where the ink is open as a c's:
// more than the largest lexicon bonus, as the ink leaves no doubt.
constexpr int OPEN_C_MARGIN = 32, OPEN_C_COST = 96;

int bonus_to_context(int bonus) { return DEC_NO_CONTEXT - std::clamp(bonus, 0, DEC_MAX_BONUS); }

void score_shape(DecPath& p, const DecWeights& w)
{
    p.wlowup = dec_case_changes(p.text) * w.lowup;
    p.wnumalpha = dec_digit_letter_changes(p.text) * w.numalpha;
}

// score_shape of a path grown from `before` (already scored): only the pairs from before's last
// character on are new.
// Longest stretch of the text between its first and last letter or digit without a space, '-'
// or '/'; 0 without letters or digits.
int wlex_of(const std::u16string& t)
{
    const auto word_char = [](char16_t c) { return dec_is_letter(c) || dec_is_digit(c); };
    const auto first = std::find_if(t.begin(), t.end(), word_char);
    if (first == t.end())
        return 0;
    const auto last = std::find_if(t.rbegin(), t.rend(), word_char).base();
    int best = 0, run = 0;
    for (auto it = first; it != last; ++it) {
        if (*it == u' ' || *it == u'-' || *it == u'/')
            run = 0;
        else
            best = std::max(best, ++run);
    }
    return best;
}

// Symbols a number may hold: 1 for the separators of thousands and decimals, 2 for others.
int number_symbol_class(char16_t c)
{
    switch (c) {
    case u'.':
    case u',':
        return 1;
    case u'-':
    case u'/':
    case u':':
    case u'%':
    case u'+':
        return 2;
    default:
        return 0;
    }
}


std::u16string text_of(const DecDecision& d, const std::vector<int>& nodes)
{
    std::u16string t;
    for (int n : nodes)
        t += d.nodes[size_t(n)].text;
    return t;
}

// Readings of each position within the margin of its best; a position without a usable
// reading gets the reject as a placeholder of weight 255.
void build_nodes(const std::vector<std::vector<DecReading>>& positions, int margin, DecDecision& d,
                 std::vector<std::vector<int>>& chains)
{
    chains.assign(positions.size(), {});
    for (size_t p = 0; p < positions.size(); ++p) {
        const auto& readings = positions[p];
        int best = NOT_FOUND + 1;
        for (const DecReading& r : readings)
            if (!r.text.empty() && r.text.size() <= size_t(DEC_MAX_NODE_TEXT))
                best = std::min(best, std::clamp(r.wocr, 0, NOT_FOUND));
        const int limit = std::min(best + margin, NOT_FOUND + 1);
        for (size_t k = 0; k < readings.size(); ++k) {
            const DecReading& r = readings[k];
            const int w = std::clamp(r.wocr, 0, NOT_FOUND);
            if (r.text.empty() || r.text.size() > size_t(DEC_MAX_NODE_TEXT) || w >= limit)
                continue;
            chains[p].push_back(int(d.nodes.size()));
            d.nodes.push_back(DecNode{int(p), int(k), r.text, w, r.italic});
        }
        if (chains[p].empty()) {
            chains[p].push_back(int(d.nodes.size()));
            d.nodes.push_back(DecNode{int(p), -1, std::u16string(1, char16_t(DEC_REJECT)), NOT_FOUND});
        }
    }
}

// The topology score of a reading beside the reading before it, on their blobs' rows.
class Typography {
public:
    Typography(const DecDecision& d, const std::vector<DecBox>* boxes, stt_nn* classifier)
        : d_(d), boxes_(boxes), classifier_(classifier)
    {
        for (const DecNode& n : d.nodes) {
            if (size_t(n.position) >= best_.size())
                best_.resize(size_t(n.position) + 1, NOT_FOUND + 1);
            best_[size_t(n.position)] = std::min(best_[size_t(n.position)], n.wocr);
        }
    }
    int pair(int reference, int node)
    {
        const auto topolo = vek_stages().vek_nn_topolo;
        if (!boxes_ || !topolo)
            return 0;
        const uint64_t key = uint64_t(uint32_t(reference)) << 32 | uint32_t(node);
        if (const auto it = cache_.find(key); it != cache_.end())
            return it->second;
        const DecNode& R = d_.nodes[size_t(reference)];
        const DecNode& K = d_.nodes[size_t(node)];
        const DecBox& a = (*boxes_)[size_t(R.position)];
        const DecBox& b = (*boxes_)[size_t(K.position)];
        // Faces set the slash at every height: on the base line as tall as the digits, or
        // hanging below it. Its rows beside its neighbours tell nothing against a slash the
        // shapes read at least as well as anything else and that stands about as tall as its
        // neighbour (the stroke letters and the one they confuse it with stand as tall as the
        // digits, and would always win); a blob read as a slash that is much shorter or taller
        // than its neighbour is a comma's or a quote's beside a letter or a dash, and its rows
        // do tell.
        if ((sure_slash(R) && tall_beside(a, b)) || (sure_slash(K) && tall_beside(b, a))) {
            cache_.emplace(key, 0);
            return 0;
        }
        t1_.assign(R.text.begin(), R.text.end()), t2_.assign(K.text.begin(), K.text.end());
        t1_.push_back(0), t2_.push_back(0);
        int score = 0;
        if (topolo(classifier_, t1_.data(), t2_.data(), std::max(1, std::max(a.bottom, b.bottom) - std::min(a.top, b.top)),
                   a.top - b.top, b.bottom - a.bottom, &score) < 0)
            score = 0;
        score = std::clamp(score, 0, NOT_FOUND);
        cache_.emplace(key, score);
        return score;
    }

private:
    static bool tall_beside(const DecBox& slash, const DecBox& other)
    {
        const int s = slash.bottom - slash.top, o = other.bottom - other.top;
        return 4 * s >= 3 * o && s <= 2 * o;
    }
    bool sure_slash(const DecNode& n) const
    {
        return n.text == u"/" && size_t(n.position) < best_.size() && n.wocr <= best_[size_t(n.position)];
    }

    const DecDecision& d_;
    std::vector<int> best_; // the best reading weight of each position
    const std::vector<DecBox>* boxes_;
    stt_nn* classifier_;
    std::unordered_map<uint64_t, int> cache_; // by reference and node
    std::vector<uint16_t> t1_, t2_;           // the texts as the topology test takes them
};

// A path grown by one node, weighed before the path is copied: most are cut by the budget.
struct Growth {
    size_t path;
    int node;
    int wocr, wtypo, italic_it, italic_up, witalic, wlowup, wnumalpha, Wsum;
};

} // namespace

void dec_build_paths(const std::vector<std::vector<int>>& chains, int budget, const DecWeights& w, DecDecision& d,
    const std::vector<DecBox>* boxes, stt_nn* classifier)
{
    Typography typography(d, boxes, classifier);
    std::vector<DecPath> paths(1);
    paths[0].italic_it = std::max(w.word_italic, 0);
    paths[0].italic_up = std::max(-w.word_italic, 0);
    std::vector<Growth> growths;
    std::vector<std::pair<int, size_t>> order;
    std::vector<int> uses; // kept growths of each path
    std::u16string text; // a grown path's text, to count its changes in
    for (size_t j = 0; j < chains.size(); ++j) {
        growths.clear();
        for (size_t i = 0; i < paths.size(); ++i) {
            const DecPath& p = paths[i];
            for (int n : chains[j]) {
                const DecNode& node = d.nodes[size_t(n)];
                Growth g { i, n, p.wocr + node.wocr, p.wtypo, 0, 0, 0, 0, 0, 0 };
                // Against the reading before and the one before that (the one before twice at
                // the second position).
                if (j >= 1) {
                    const int C = p.nodes[j - 1], D = j >= 2 ? p.nodes[j - 2] : C;
                    g.wtypo += w.typo * (typography.pair(C, n) + typography.pair(D, n)) / 256;
                }
                g.italic_it = p.italic_it + std::max(node.italic, 0);
                g.italic_up = p.italic_up + std::max(-node.italic, 0);
                g.witalic = w.italic * std::min(g.italic_it, g.italic_up) / 256;
                text.assign(p.text).append(node.text);
                g.wlowup = p.wlowup + dec_case_changes(text, p.text.size()) * w.lowup;
                g.wnumalpha = p.wnumalpha + dec_digit_letter_changes(text, p.text.size()) * w.numalpha;
                g.Wsum = g.wocr + g.wtypo + g.wlowup + g.wnumalpha + g.witalic;
                growths.push_back(g);
            }
        }
        // Cut as dec_sort_paths cuts: by weight, those of equal weight in the order they came in.
        order.resize(growths.size());
        for (size_t k = 0; k < growths.size(); ++k)
            order[k] = { growths[k].Wsum, k };
        std::sort(order.begin(), order.end());
        const size_t keep = std::min(growths.size(), size_t(std::max(budget, 0)));
        // A path is moved into its last kept growth and copied into the others; its nodes have
        // room for every position once, so that the moved ones grow in place.
        uses.assign(paths.size(), 0);
        for (size_t k = 0; k < keep; ++k)
            ++uses[growths[order[k].second].path];
        std::vector<DecPath> grown;
        grown.reserve(keep);
        for (size_t k = 0; k < keep; ++k) {
            const Growth& g = growths[order[k].second];
            DecPath q = --uses[g.path] == 0 ? std::move(paths[g.path]) : paths[g.path];
            q.nodes.reserve(chains.size());
            q.nodes.push_back(g.node);
            q.text += d.nodes[size_t(g.node)].text;
            q.wocr = g.wocr, q.wtypo = g.wtypo, q.italic_it = g.italic_it, q.italic_up = g.italic_up;
            q.witalic = g.witalic, q.wlowup = g.wlowup, q.wnumalpha = g.wnumalpha, q.Wsum = g.Wsum;
            grown.push_back(std::move(q));
        }
        paths = std::move(grown);
    }
    for (DecPath& p : paths)
        p.nb_chars = int(p.text.size());
    d.paths = std::move(paths);
}

namespace {

void init_context(DecPath& p)
{
    p.Wsum = p.wocr + p.wtypo + p.wlowup + p.wnumalpha + p.witalic + p.wbreaksp;
    p.Wctxt = DEC_NO_CONTEXT;
    p.type = DEC_UNKW;
    p.wlex = p.lex_attr = 0;
    p.lex_id = -1;
    p.case_folded = false;
}

// The lexicon test of one path: the new running threshold, or -1 when the lexicon failed.
// The lexicon lookup of a text that may hold spaces: every piece between them must be found
// (the kind and language of the last piece given).
int find_pieces(const stt_lexenv* env, const std::u16string& text, int* weight, int* kind, int* language)
{
    if (text.find(u' ') == std::u16string::npos)
        return vek_dec_lex_find(env, text, weight, kind, language);
    int found = 0;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(u' ', start), text.size());
        if (end > start) {
            found = vek_dec_lex_find(env, text.substr(start, end - start), weight, kind, language);
            if (found <= 0)
                return found;
        }
        start = end + 1;
    }
    return found;
}

// The text of a hyphenated pair's path as the lexicon sees it: the hyphen that ends the first
// word's positions taken out; the path's own text otherwise.
std::u16string joined_text(const DecDecision& d, const DecPath& p, int split)
{
    if (split <= 0 || size_t(split) >= p.nodes.size())
        return p.text;
    size_t at = 0;
    for (int k = 0; k < split; ++k)
        at += d.nodes[size_t(p.nodes[size_t(k)])].text.size();
    if (at == 0 || at > p.text.size() || p.text[at - 1] != u'-')
        return p.text;
    std::u16string t = p.text;
    t.erase(at - 1, 1);
    return t;
}

// 1 where a text found in the lexicon is two capitals or more and no small letter (but a plural's
// s), and is not found with its capitals made small (an abbreviation, not a word set in capitals);
// 0 otherwise, -1 when the lexicon fails.
int acronym_only(const stt_lexenv* env, const std::u16string& text)
{
    const auto small = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? char16_t(c + 0x20) : c;
    };
    int capitals = 0;
    std::u16string folded = text;
    // A plural's small s after the capitals (SOURCEs) is found as their S: judged as one of them.
    size_t end = folded.size();
    while (end > 0 && dec_is_symbol(folded[end - 1]))
        --end;
    if (end >= 2 && folded[end - 1] == u's' && dec_is_capital(folded[end - 2]))
        folded[end - 1] = u'S';
    for (char16_t& c : folded) {
        if (dec_is_small(c) || c == DEC_STROKE)
            return 0;
        if (dec_is_capital(c)) {
            if (small(c) == c)
                return 0; // a capital the folding does not know: no judgement
            ++capitals, c = small(c);
        }
    }
    if (capitals < 2)
        return 0;
    int weight = NOT_FOUND, kind = 0, language = -1;
    const int found = find_pieces(env, folded, &weight, &kind, &language);
    return found < 0 ? -1 : found == 0 ? 1 : 0;
}

int check_lexicon(const stt_lexenv* env, const DecDecision& d, DecPath& p, int threshold, int split)
{
    int weight = NOT_FOUND, kind = 0, language = -1;
    const std::u16string text = joined_text(d, p, split);
    int found = find_pieces(env, text, &weight, &kind, &language);
    if (found == 0 && text.size() != p.text.size()) {
        // A compound hyphenated at its own hyphen: both halves words of the lexicon.
        size_t at = 0;
        for (int k = 0; k < split; ++k)
            at += d.nodes[size_t(p.nodes[size_t(k)])].text.size();
        const std::u16string head = text.substr(0, at - 1), tail = text.substr(at - 1);
        found = head.empty() || tail.empty() ? 0 : find_pieces(env, head, &weight, &kind, &language);
        if (found > 0) {
            found = find_pieces(env, tail, &weight, &kind, &language);
            kind = 1;
        }
    }
    if (found == 0 && text.size() == p.text.size()) {
        // A noun the lexicon holds only capitalised (Version, Update in German) written small, in
        // a list of names or a command: the lexicon vouches for its letters, and where the first
        // letter's capital has its shape only the letter's height can tell its case. Shorter
        // words are mostly abbreviations or names (St., Co.), which are not written small.
        constexpr int MIN_FOLDED_LETTERS = 4;
        size_t first = 0;
        while (first < text.size() && dec_is_symbol(text[first]))
            ++first;
        const auto letters = std::count_if(text.begin(), text.end(), [](char16_t c) { return dec_is_letter(c); });
        if (first < text.size() && dec_is_small(text[first]) && dec_twin_heights_compare(text[first]) &&
            letters >= MIN_FOLDED_LETTERS) {
            std::u16string capitalised = text;
            capitalised[first] = char16_t(dec_case_twin(text[first]));
            found = find_pieces(env, capitalised, &weight, &kind, &language);
            p.case_folded = found > 0;
        }
    }
    if (found < 0)
        return -1;
    if (found == 0)
        return threshold;
    if (kind == 0 && !p.case_folded) {
        // An abbreviation the lexicon holds in capitals alone (PCP beside PGP) vouches for a
        // string of letters any other may stand for: it counts as a word of a special kind.
        const int acronym = acronym_only(env, text);
        if (acronym < 0)
            return -1;
        kind = acronym;
    }
    const int before = p.Wsum;
    p.type = DEC_WORD;
    p.wlex = wlex_of(text);
    p.lex_attr = kind;
    p.lex_id = language;
    return std::min(threshold, kind > 0 ? before + LEXICON_ATTR_SLACK : before);
}

void match_pattern(const stt_lexenv* env, DecPath& p, const DecWeights& w, int flags)
{
    const std::u16string& t = p.text;
    if ((flags & DEC_FLAG_RULES) && env) {
        int type = DEC_UNKW;
        const int value = vek_dec_regex_flex_match(t, env, w, &type);
        if (value > 0) {
            p.type = type;
            p.Wctxt = bonus_to_context(value);
            return;
        }
    }
    const bool letters = std::any_of(t.begin(), t.end(), [](char16_t c) { return dec_is_letter(c); });
    if (!letters && std::any_of(t.begin(), t.end(), [](char16_t c) { return dec_is_digit(c); })) {
        p.type = DEC_NUMB;
        p.Wctxt = bonus_to_context(vek_dec_wnum(t, w.number_context, w.number_length));
        return;
    }
    if (t.size() > 1 && std::all_of(t.begin(), t.end(), [](char16_t c) { return dec_is_symbol(c); })) {
        p.type = DEC_SYMBOL;
        p.Wctxt = bonus_to_context(int(p.nodes.size()) * (w.number_context - w.number_length));
    }
}

int add_penalties(const stt_lexenv* env, DecDecision& d, const DecWeights& w, int flags, int split,
                  bool storeNodeWeights = true)
{
    auto& paths = d.paths;
    if (paths.empty())
        return 0;
    for (DecPath& p : paths)
        init_context(p);
    dec_sort_paths(paths);
    const int first = paths.front().Wsum;
    paths.erase(std::remove_if(paths.begin(), paths.end(), [&](const DecPath& p) { return p.Wsum > first + PRUNE_SPAN; }),
                paths.end());

    if (env && vek_lex_is_loaded(env)) {
        int threshold = paths.front().Wsum + LEXICON_SPAN;
        for (DecPath& p : paths) {
            if (p.Wsum > threshold + w.word_context)
                break;
            threshold = check_lexicon(env, d, p, threshold, split);
            if (threshold < 0)
                return -1;
        }
    }
    int reach = paths.front().Wsum + PRUNE_SPAN;
    for (DecPath& p : paths) {
        if (p.Wsum > reach)
            break;
        if (p.type != DEC_WORD)
            match_pattern(env, p, w, flags);
        reach = std::min(reach, p.Wsum + p.Wctxt);
    }
    int longest = 0;
    for (const DecPath& p : paths)
        if (p.type == DEC_WORD)
            longest = std::max(longest, p.nb_chars);
    const int factor = paths.front().type == DEC_NUMB ? w.number_context : w.word_context;
    for (DecPath& p : paths) {
        if (p.type != DEC_WORD)
            continue;
        int bonus = std::min(factor * (longest + p.wlex - p.nb_chars), DEC_MAX_BONUS);
        if (p.lex_attr > 0 || p.wbreaksp > 0)
            bonus /= 2;
        if (p.case_folded)
            bonus = std::max(0, bonus - CASE_FOLD_COST);
        p.Wctxt = bonus_to_context(bonus);
    }
    if (storeNodeWeights)
        for (const DecPath& p : paths) {
            const int J = vek_dec_path_calc_wlinguistic(p), K = vek_dec_path_calc_wtypographic(p);
            for (int n : p.nodes) {
                if (n < 0 || size_t(n) >= d.nodes.size())
                    continue;
                DecNode& node = d.nodes[size_t(n)];
                if (!node.has_path || J + K < node.best_wling + node.best_wtyp)
                    node.has_path = true, node.best_wling = J, node.best_wtyp = K;
            }
        }
    for (DecPath& p : paths) {
        if (p.type == DEC_WORD || p.type == DEC_URL || p.type == DEC_EMAIL || p.type == DEC_REGEX) {
            // A word the lexicon or a rule vouches for pays each kind of change once.
            if (p.wnumalpha > 0)
                p.Wsum += w.numalpha - p.wnumalpha, p.wnumalpha = w.numalpha;
            if (p.wlowup > 0)
                p.Wsum += w.lowup - p.wlowup, p.wlowup = w.lowup;
        }
        p.Wsum += p.Wctxt;
    }
    dec_sort_paths(paths);
    return longest;
}

// A symbol reading the path's context does not vouch for: one that sits in the trimmed edge of the
// path's text (leading and trailing symbols) weighs as if the path had no context.
void check_wlic(const DecDecision& d, const DecPath& p, DecNode& node)
{
    if (p.Wctxt == DEC_NO_CONTEXT || node.text.empty() ||
        !std::all_of(node.text.begin(), node.text.end(), [](char16_t c) { return dec_is_symbol(c); }))
        return;
    const std::u16string text = text_of(d, p.nodes);
    size_t from = 0, to = text.size();
    while (from < to && dec_is_symbol(text[from]))
        ++from;
    while (to > from && dec_is_symbol(text[to - 1]))
        --to;
    if (text.substr(from, to - from).find(node.text) != std::u16string::npos)
        return;
    DecPath unvouched = p;
    unvouched.Wctxt = DEC_NO_CONTEXT;
    node.best_wling = vek_dec_path_calc_wlinguistic(unvouched);
}

// Every alternative node of the chosen path's positions that no kept path goes through gets a
// path of its own, the chosen one with that node in its place, weighed afresh (typography from
// its first node, then context), and carries that path's weights.
int assign_nodes(const stt_lexenv* env, DecDecision& d, const DecWeights& w, int flags, int split,
                 const std::vector<DecBox>* boxes, stt_nn* classifier)
{
    if (d.paths.empty())
        return 0;
    const DecPath best = d.paths.front();
    Typography typography(d, boxes, classifier);
    std::vector<DecPath> kept;
    kept.swap(d.paths);
    int status = 0;
    for (size_t n = 0; n < d.nodes.size() && status == 0 && (flags & DEC_FLAG_ALL_NODES); ++n) {
        DecNode& o = d.nodes[n];
        if (o.has_path || o.position < 0 || size_t(o.position) >= best.nodes.size() ||
            best.nodes[size_t(o.position)] == int(n))
            continue;
        if (!o.text.empty() && o.text[0] == u' ')
            continue;
        DecPath q;
        q.italic_it = std::max(w.word_italic, 0);
        q.italic_up = std::max(-w.word_italic, 0);
        q.nodes = best.nodes;
        q.nodes[size_t(o.position)] = int(n);
        for (size_t j = 0; j < q.nodes.size(); ++j) {
            const DecNode& K = d.nodes[size_t(q.nodes[j])];
            q.wocr += K.wocr;
            if (j >= 1) {
                const int C = q.nodes[j - 1], D = j >= 2 ? q.nodes[j - 2] : C;
                q.wtypo += w.typo * (typography.pair(C, q.nodes[j]) + typography.pair(D, q.nodes[j])) / 256;
            }
            q.italic_it += std::max(K.italic, 0);
            q.italic_up += std::max(-K.italic, 0);
        }
        q.witalic = w.italic * std::min(q.italic_it, q.italic_up) / 256;
        vek_dec_path_retext(d, q, w);
        q.nb_chars = int(q.text.size());
        d.paths = {q};
        if (add_penalties(env, d, w, flags, split, false) < 0)
            status = -1;
        else if (!d.paths.empty()) {
            o.has_path = true, o.best_wling = vek_dec_path_calc_wlinguistic(d.paths.front()),
            o.best_wtyp = vek_dec_path_calc_wtypographic(d.paths.front());
            check_wlic(d, d.paths.front(), o);
        }
    }
    d.paths.swap(kept);
    for (int n : best.nodes)
        if (n >= 0 && size_t(n) < d.nodes.size())
            check_wlic(d, best, d.nodes[size_t(n)]);
    return status;
}

} // namespace

int vek_dec_path_calc_wlinguistic(const DecPath& p)
{
    // 165 is the context of the largest bonus: a word the lexicon vouches for fully weighs 0.
    return p.Wctxt + p.wlowup + p.wbreaksp + p.wnumalpha - (DEC_NO_CONTEXT - DEC_MAX_BONUS);
}

int vek_dec_path_calc_wtypographic(const DecPath& p) { return p.witalic + p.wtypo; }

std::vector<int> vek_dec_alt_sort_nodes(const DecDecision& d, int position)
{
    std::vector<int> order;
    if (d.paths.empty() || position < 0 || size_t(position) >= d.paths.front().nodes.size())
        return order;
    const int chosen = d.paths.front().nodes[size_t(position)];
    std::vector<std::pair<int, int>> others;
    for (size_t n = 0; n < d.nodes.size(); ++n) {
        const DecNode& o = d.nodes[n];
        if (o.position != position || int(n) == chosen)
            continue;
        const int weight = o.wocr + (o.has_path ? o.best_wling + o.best_wtyp : 2 * NOT_FOUND);
        others.emplace_back(weight, int(n));
    }
    std::sort(others.begin(), others.end());
    order.push_back(chosen);
    for (const auto& [weight, n] : others)
        order.push_back(n);
    return order;
}

void vek_dec_path_retext(const DecDecision& d, DecPath& p, const DecWeights& w)
{
    p.text = text_of(d, p.nodes);
    score_shape(p, w);
    p.Wsum = p.wocr + p.wtypo + p.wlowup + p.wnumalpha + p.witalic + p.wbreaksp;
}

int dec_path_budget(int flags)
{
    return flags & DEC_FLAG_BUDGET_64 ? 64 : flags & DEC_FLAG_BUDGET_32 ? 32 : flags & DEC_FLAG_BUDGET_16 ? 16 : 0;
}

int dec_alternative_margin(int flags)
{
    return flags & DEC_FLAG_MARGIN_128 ? 128 : flags & DEC_FLAG_MARGIN_64 ? 64 : 0;
}

int vek_dec_wnum(const std::u16string& t, int a, int b)
{
    struct Run {
        int k = 0, n = 0, m = 0, g = 0;
    } run, best;
    int bestKey = 0, bestBonus = 0;
    bool lastCoversAll = false;
    size_t runStart = 0;
    bool afterCounted = true; // the start of the text counts like a digit before
    const auto close = [&](size_t end) {
        if (run.k > 0 && run.k + run.m > bestKey) {
            best = run;
            bestKey = run.k + run.m;
            bestBonus = std::min(a * run.g, MAX_NUMBER_RUN_BONUS) + b * (run.k + run.n);
        }
        lastCoversAll = runStart == 0 && end == t.size() && run.k + run.n > 0;
        run = Run{};
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        const int cls = number_symbol_class(c);
        if (dec_is_digit(c)) {
            if (run.k + run.n == 0)
                runStart = i;
            ++run.k;
            if (afterCounted)
                ++run.g;
            afterCounted = true;
        } else if (cls > 0) {
            if (run.k + run.n == 0)
                runStart = i;
            ++run.n;
            if (cls != 1)
                ++run.m;
            afterCounted = cls != 1;
        } else {
            close(i);
            afterCounted = false;
        }
    }
    close(t.size());
    if (bestKey == 1)
        return lastCoversAll ? b * int(t.size()) : 0;
    return bestBonus;
}

int vek_dec_regex_flex_match(const std::u16string& t, const stt_lexenv* env, const DecWeights& w, int* type)
{
    *type = DEC_UNKW;
    if (t.size() > size_t(WORD_RULE_MAX_TEXT))
        return 0;
    std::vector<uint16_t> word(t.begin(), t.end());
    word.push_back(0);
    int weight = 0;
    const int rule = vek_lex_regex_flex_match(word.data(), env, &weight);
    if (rule <= 0)
        return 0;
    int letters = 0, digits = 0;
    for (char16_t c : t)
        letters += dec_is_letter(c), digits += dec_is_digit(c);
    const int length = int(t.size());
    int value = 0;
    switch (rule) {
    case WORD_RULE_EMAIL:
    case WORD_RULE_URL:
        *type = rule == WORD_RULE_EMAIL ? DEC_EMAIL : DEC_URL;
        value = w.word_context + 5;
        break;
    case WORD_RULE_POSTCODE_BG: {
        const bool dash = t.find(u'-') != std::u16string::npos;
        *type = dash ? DEC_REGEX : DEC_UNKW;
        value = (digits + (dash ? 2 : 1)) * w.number_context;
        break;
    }
    case WORD_RULE_ROMAN_NUM:
        if (letters == 0)
            return 0;
        *type = letters == 1 ? DEC_UNKW : DEC_REGEX;
        value = letters == 1 ? w.number_context / 2 : letters * w.number_context;
        break;
    case WORD_RULE_DATE_DMY:
    case WORD_RULE_DATE_MDY:
    case WORD_RULE_DATE_YMD:
        // Above the number its separators read as ones would make (10107194 for 10/07/94): the
        // number's bonus for as many characters, and one digit more.
        *type = DEC_REGEX;
        value = std::min(w.number_context * length, MAX_NUMBER_RUN_BONUS) + w.number_length * length + w.number_context;
        break;
    case WORD_RULE_MEASUREMENT_S:
        *type = DEC_UNKW;
        value = (digits + letters) * w.number_context / 2;
        break;
    default:
        *type = DEC_REGEX;
        value = length * w.number_context;
    }
    return std::min(value * weight / WORD_RULE_DEFAULT_WEIGHT, DEC_MAX_BONUS);
}

void vek_dec_serifed_strokes(std::u16string& text, const std::vector<std::u16string>& nodeTexts,
                             const std::vector<DecStrokeTop>& tops, const uint8_t* charset)
{
    if (!dec_permitted(charset, u'I'))
        return;
    // Beside a small letter the stroke is a word's l, which some faces top with serifs both ways
    // (a humanist face's wedge): the lexicon settles it there.
    const std::u16string before = text;
    const auto small_at = [&](size_t i) { return i < before.size() && before[i] != DEC_STROKE && dec_is_small(before[i]); };
    size_t offset = 0;
    for (size_t k = 0; k < nodeTexts.size() && k < tops.size(); ++k) {
        const std::u16string& t = nodeTexts[k];
        if (t.size() == 1 && t[0] == DEC_STROKE && offset < text.size() && text[offset] == DEC_STROKE &&
            tops[k] == DecStrokeTop::Serifs && !small_at(offset + 1) && (offset == 0 || !small_at(offset - 1)))
            text[offset] = u'I';
        offset += t.size();
    }
}

int vek_dec_word_choose(const stt_lexenv* env, const std::vector<std::vector<DecReading>>& positions,
                        const DecWeights& weights, int flags, DecDecision* out, const std::vector<DecBox>* boxes,
                        stt_nn* classifier, const DecSpaces* spaces, int split, int requestedBudget)
{
    if (!out)
        return -1;
    *out = DecDecision{};
    const int margin = dec_alternative_margin(flags);
    int budget = dec_path_budget(flags);
    if (budget == 0 || margin == 0)
        return -1;
    if (requestedBudget > 0)
        budget = requestedBudget;
    if (positions.empty() || positions.size() > size_t(DEC_MAX_POSITIONS))
        return 0;
    DecWeights w = weights;
    w.margin = std::min(w.margin, margin);
    std::vector<std::vector<int>> chains;
    build_nodes(positions, w.margin, *out, chains);
    dec_build_paths(chains, budget, w, *out, boxes && boxes->size() == positions.size() ? boxes : nullptr, classifier);
    if (spaces && spaces->blobs && spaces->members && spaces->members->size() == positions.size() &&
        (spaces->sure_gap > 0 || spaces->scale > 0))
        vek_dec_insert_space(*spaces->blobs, *spaces->members, spaces->sure_gap, spaces->scale, w, out);
    if (add_penalties(env, *out, w, flags, split) < 0)
        return -1;
    return assign_nodes(env, *out, w, flags, split, boxes, classifier) < 0 ? -1 : 0;
}

namespace {

// The tops of the strokes of a word's chosen path, one a position (Unknown elsewhere).
std::vector<DecStrokeTop> stroke_tops(const DecDecision& d, const DecPath& best, const std::vector<int>& members,
                                      const BlobList& blobs, stt_al* shapes)
{
    std::vector<DecStrokeTop> tops(members.size(), DecStrokeTop::Unknown);
    const auto bitmap = vek_stages().alprobmp;
    if (!shapes || !bitmap || best.nodes.size() != members.size())
        return tops;
    for (size_t k = 0; k < members.size(); ++k) {
        const sblob& b = blobs[members[k]];
        if (d.nodes[size_t(best.nodes[k])].text != std::u16string(1, char16_t(DEC_STROKE)) || b.shape < 0)
            continue;
        uint16_t h = 0, w = 0;
        int status = 0;
        if (const uint32_t* bits = bitmap(shapes, b.shape, &h, &w, &status); bits && status == 0)
            tops[k] = vek_dec_stroke_top(bits, h, w);
    }
    return tops;
}

// A soft hyphen is printed only at a break, where it shows as a hyphen: a shape read as U+00AD
// is the visible hyphen, and whether a hyphen at a line's end is a soft break stays the
// format's decision, as for every other hyphen.
constexpr char16_t SOFT_HYPHEN = 0x00AD;
void make_soft_hyphens_visible(std::u16string& t) { std::replace(t.begin(), t.end(), SOFT_HYPHEN, u'-'); }

// The texts a blob carries, with their recognition weights.
std::vector<DecReading> carried_readings(const sblob& b)
{
    std::vector<DecReading> r;
    const std::vector<DecBlobAlternative> carried = vek_dec_blob_alternatives(b);
    for (size_t k = 0; k < carried.size(); ++k) {
        std::u16string t = carried[k].text;
        make_soft_hyphens_visible(t);
        r.push_back(DecReading{t, carried[k].ocr, int(k)});
    }
    return r;
}

bool all_of_char(const std::u16string& t, char16_t c)
{
    return !t.empty() && std::all_of(t.begin(), t.end(), [c](char16_t x) { return x == c; });
}

bool all_digits(const std::u16string& t)
{
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char16_t c) { return dec_is_digit(c); });
}

// Rewrites a blob's alternatives with `first` ahead of the others, as many as fit.
void write_first(sblob& b, const std::vector<DecReading>& readings, const DecReading& first, int linguistic)
{
    std::vector<DecReading> order{first};
    for (const DecReading& r : readings)
        if (r.text != first.text)
            order.push_back(r);
    std::vector<DecBlobAlternative> list;
    for (const DecReading& r : order)
        list.push_back({r.text, std::clamp(r.wocr, 0, NOT_FOUND), list.empty() ? linguistic : NOT_FOUND, 0});
    vek_dec_blob_write_alternatives(b, list);
    b.alt() = first.alt;
}

// Writes the decided reading first in its blob and the position's other readings behind it,
// each with the weights of its best path, merged with what the blob held, on the 0..255 scale
// and none weighing less than the first. With `alone` only the decided reading.
void write_decided(sblob& b, const DecDecision& d, size_t k, const std::vector<DecReading>& readings,
                   const std::u16string& text, int alt, const DecWeights& w, bool alone)
{
    // A reading no path weighed is as far from the lexicon as can be.
    constexpr int UNWEIGHED = NOT_FOUND * DEC_MAX_BONUS;
    const DecPath& best = d.paths.front();
    stt_dalt list[DEC_ALT_MAX];
    int n = alone ? 0 : std::min(vek_dec_alt_read(b, list), DEC_ALT_MAX);
    if (!alone)
        for (int node : vek_dec_alt_sort_nodes(d, int(k))) {
            const DecNode& o = d.nodes[size_t(node)];
            if (node == best.nodes[k] || o.reading < 0 || size_t(o.reading) >= readings.size())
                continue;
            stt_dalt r;
            dec_alt_set_text(r, o.text.data(), o.text.size());
            r.wocr = o.wocr;
            r.wlint = o.has_path ? o.best_wling : UNWEIGHED;
            r.wtypo = o.has_path ? o.best_wtyp : 0;
            r.altID = readings[size_t(o.reading)].alt;
            n = vek_dec_alt_add(n, list, r);
        }
    std::vector<uint16_t> first(text.begin(), text.end());
    first.resize(std::min<size_t>(first.size(), DEC_ALT_TEXT - 1));
    first.push_back(0);
    const DecNode& chosen = d.nodes[size_t(best.nodes[k])];
    n = vek_dec_alt_updateFirst(list, n, chosen.wocr, vek_dec_path_calc_wlinguistic(best),
                                vek_dec_path_calc_wtypographic(best), alt, first.data());
    stt_dalt out[DEC_ALT_MAX];
    vek_dec_alt_normalize(list, n, int(best.nodes.size()), out, w.word_context);
    vek_dec_alt_pushback(b, out, n);
}

} // namespace

namespace {

// A dot over a blob's first stem: an i's stem joined to the t's bar or to the n after it (read r
// or the first stem of an m), at the blob's start.
struct DottedPair {
    std::u16string_view read, letters;
};
// What a reading with a mark set apart over its letter costs more where the blob's ink has none.
constexpr int MARK_APART_COST = 48;
// What a tilde reading costs more where the blob's ink is a level bar.
constexpr int WAVE_MISSING_COST = 48;

constexpr std::array<DottedPair, 3> DOTTED_PAIRS = {{{u"rt", u"it"}, {u"rn", u"in"}, {u"m", u"in"}}};

bool dec_permitted_text(const uint8_t* charset, std::u16string_view t)
{
    return std::all_of(t.begin(), t.end(), [&](char16_t c) { return dec_permitted(charset, c); });
}

} // namespace

bool vek_dec_reads_dotless_stem(const std::vector<DecReading>& readings, const uint8_t* charset)
{
    for (const DecReading& r : readings)
        for (const DottedPair& p : DOTTED_PAIRS)
            if (dec_permitted_text(charset, p.letters) && r.text.compare(0, p.read.size(), p.read) == 0)
                return true;
    return false;
}

std::vector<DecReading> vek_dec_touching_pairs(std::vector<DecReading> out, const uint8_t* charset, bool dottedFirstStem)
{
    // Two letters whose ink touches, as the shapes read them, and the letters: the stem of an i
    // joined to a t's bar is an r (the dot above it read with it), an r's arm joined to an n an m,
    // an a's back joined to the bowl of the a or e after it the ligature æ, two v's touching at
    // their arms (small print) a w, alone or in a blob of more letters.
    // The letters cost more than the reading, so that the lexicon settles a word only where the
    // word as read is none.
    struct Pair {
        std::u16string_view read, letters;
    };
    static constexpr std::array<Pair, 6> PAIRS = {
        {{u"rt", u"it"}, {u"m", u"rn"}, {u"\u00e6", u"aa"}, {u"\u00e6", u"ae"}, {u"w", u"vv"}, {u"W", u"VV"}}};
    constexpr int LETTERS_COST = 24;
    const auto permitted = [&](std::u16string_view t) {
        return std::all_of(t.begin(), t.end(), [&](char16_t c) { return dec_permitted(charset, c); });
    };
    const auto offer = [&](const std::u16string& letters, int cost, const DecReading& from) {
        if (letters.size() > size_t(DEC_MAX_NODE_TEXT))
            return;
        const auto known = std::find_if(out.begin(), out.end(), [&](const DecReading& r) { return r.text == letters; });
        if (known == out.end())
            out.push_back(DecReading{letters, cost, from.alt, from.italic});
        else
            known->wocr = std::min(known->wocr, cost); // the shapes' own reading, far behind
    };
    const size_t n = out.size();
    std::vector<size_t> dotless;
    if (dottedFirstStem)
        for (size_t k = 0; k < n; ++k)
            for (const DottedPair& p : DOTTED_PAIRS)
                if (permitted(p.letters) && out[k].text.compare(0, p.read.size(), p.read) == 0) {
                    const DecReading from = out[k];
                    offer(std::u16string(p.letters) + from.text.substr(p.read.size()), from.wocr, from);
                    dotless.push_back(k);
                    break;
                }
    for (size_t k = 0; k < n; ++k)
        for (const Pair& p : PAIRS) {
            if (!permitted(p.letters))
                continue;
            // A blob of several letters holds the pair among them ("mie" for "rnie"): each place.
            for (size_t at = out[k].text.find(p.read); at != std::u16string::npos;
                 at = out[k].text.find(p.read, at + 1)) {
                const DecReading from = out[k];
                offer(from.text.substr(0, at) + std::u16string(p.letters) + from.text.substr(at + p.read.size()),
                      std::min(from.wocr + LETTERS_COST, NOT_FOUND), from);
            }
        }
    for (size_t k : dotless)
        out[k].wocr = std::min(out[k].wocr + LETTERS_COST, NOT_FOUND);
    return out;
}

bool vek_dec_open_on_the_right(const uint32_t* bits, int height, int width)
{
    constexpr int MIN_ROWS = 10, MIN_COLUMNS = 5;
    if (!bits || height < MIN_ROWS || width < MIN_COLUMNS)
        return false;
    const int words = (width + 31) / 32;
    const auto ink = [&](int x, int y) { return (bits[size_t(y) * size_t(words) + size_t(x / 32)] >> (31 - x % 32)) & 1u; };
    for (int y = 2 * height / 5; y < 3 * height / 5; ++y)
        for (int x = width - 2 * width / 5; x < width; ++x)
            if (ink(x, y))
                return false;
    for (int y = height / 4; y < 2 * height / 3; ++y) {
        int run = 0, longest = 0;
        for (int x = 0; x < width; ++x)
            longest = std::max(longest, run = ink(x, y) ? run + 1 : 0);
        if (5 * longest >= 4 * width)
            return false;
    }
    // An e's eye is paper the ink closes in, whatever its bar's slant (a display face's e opens low
    // on its right as a c does): paper the border does not reach, a pinhole aside.
    constexpr int MIN_EYE_PIXELS = 2;
    std::vector<uint8_t> reached(size_t(width) * size_t(height), 0);
    std::vector<std::pair<int, int>> todo;
    const auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height || ink(x, y) || reached[size_t(y) * size_t(width) + size_t(x)])
            return;
        reached[size_t(y) * size_t(width) + size_t(x)] = 1;
        todo.emplace_back(x, y);
    };
    for (int x = 0; x < width; ++x)
        visit(x, 0), visit(x, height - 1);
    for (int y = 0; y < height; ++y)
        visit(0, y), visit(width - 1, y);
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        visit(x + 1, y), visit(x - 1, y), visit(x, y + 1), visit(x, y - 1);
    }
    int enclosed = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            enclosed += !ink(x, y) && !reached[size_t(y) * size_t(width) + size_t(x)];
    return enclosed < MIN_EYE_PIXELS;
}

void vek_dec_open_c(std::vector<DecReading>& readings, int margin, int cost, stt_al* shapes, const sblob& b)
{
    const auto best = std::min_element(readings.begin(), readings.end(),
                                       [](const DecReading& x, const DecReading& y) { return x.wocr < y.wocr; });
    if (best == readings.end() || best->text != u"c")
        return;
    // The round shapes closed on the right that the shapes list beside a c.
    const auto closed = [](const DecReading& r) { return r.text == u"e" || r.text == u"o" || r.text == u"O" || r.text == u"0"; };
    const int limit = best->wocr + margin;
    if (std::none_of(readings.begin(), readings.end(), [&](const DecReading& r) { return closed(r) && r.wocr <= limit; }))
        return;
    const DecBlobBitmap m = vek_dec_blob_bitmap(shapes, b);
    if (!m.bits || !vek_dec_open_on_the_right(m.bits, m.height, m.width))
        return;
    for (DecReading& r : readings)
        if (closed(r))
            r.wocr = std::min(r.wocr + cost, NOT_FOUND);
}

namespace {

// The pieces of a character bitmap's ink, eight-connected (rows of 32-pixel words, the first
// pixel in the high bit): each pixel's piece (-1 for none) and each piece's box and ink.
struct InkBox {
    int x0, x1, y0, y1, ink;
};
struct InkPieces {
    std::vector<int> piece;
    std::vector<InkBox> boxes;
    size_t main = 0; // the piece with the most ink
};

InkPieces ink_pieces(const uint32_t* bits, int height, int width)
{
    const int words = (width + 31) / 32;
    const auto ink = [&](int x, int y) { return (bits[size_t(y) * size_t(words) + size_t(x / 32)] >> (31 - x % 32)) & 1u; };
    // The pieces of ink, eight-connected.
    InkPieces p;
    std::vector<int>& piece = p.piece;
    piece.assign(size_t(height) * size_t(width), -1);
    std::vector<InkBox>& boxes = p.boxes;
    std::vector<int> stack;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!ink(x, y) || piece[size_t(y) * size_t(width) + size_t(x)] >= 0)
                continue;
            const int id = int(boxes.size());
            InkBox b{x, x + 1, y, y + 1, 0};
            stack.assign(1, y * width + x);
            piece[size_t(y) * size_t(width) + size_t(x)] = id;
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                const int px = at % width, py = at / width;
                b.x0 = std::min(b.x0, px), b.x1 = std::max(b.x1, px + 1);
                b.y0 = std::min(b.y0, py), b.y1 = std::max(b.y1, py + 1);
                ++b.ink;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int qx = px + dx, qy = py + dy;
                        if (qx < 0 || qy < 0 || qx >= width || qy >= height || !ink(qx, qy))
                            continue;
                        int& q = piece[size_t(qy) * size_t(width) + size_t(qx)];
                        if (q < 0)
                            q = id, stack.push_back(qy * width + qx);
                    }
            }
            boxes.push_back(b);
        }
    if (!boxes.empty())
        p.main = size_t(std::max_element(boxes.begin(), boxes.end(), [](const InkBox& a, const InkBox& b) {
                            return a.ink < b.ink;
                        }) - boxes.begin());
    return p;
}

} // namespace

bool vek_dec_dot_over_first_stem(const uint32_t* bits, int height, int width)
{
    if (!bits || height < 6 || width < 2)
        return false;
    const InkPieces p = ink_pieces(bits, height, width);
    const std::vector<int>& piece = p.piece;
    const std::vector<InkBox>& boxes = p.boxes;
    if (boxes.size() < 2)
        return false;
    const size_t main = p.main;
    const InkBox& M = boxes[main];
    // The main ink's highest row in columns [x0, x1); height where it has none there.
    const auto top_in = [&](int x0, int x1) {
        int top = height;
        for (int y = 0; y < height && top == height; ++y)
            for (int x = x0; x < x1; ++x)
                if (piece[size_t(y) * size_t(width) + size_t(x)] == int(main)) {
                    top = y;
                    break;
                }
        return top;
    };
    for (size_t k = 0; k < boxes.size(); ++k) {
        const InkBox& D = boxes[k];
        if (k == main || 3 * (D.y1 - D.y0) > height || 2 * (D.x1 - D.x0) > width)
            continue;
        // Over the main ink's first column, which begins under it.
        if (M.x0 < D.x0 - (D.x1 - D.x0) || M.x0 >= D.x1)
            continue;
        const int top = top_in(D.x0, D.x1);
        if (top < height && D.y1 < top)
            return true;
    }
    return false;
}

bool vek_dec_mark_over_body(const uint32_t* bits, int height, int width)
{
    if (!bits || height < 3 || width < 1)
        return false;
    const InkPieces p = ink_pieces(bits, height, width);
    const std::vector<int>& piece = p.piece;
    for (size_t k = 0; k < p.boxes.size(); ++k) {
        const InkBox& D = p.boxes[k];
        if (k == p.main)
            continue;
        // The main ink's highest row in the piece's columns, else anywhere.
        int top = height;
        for (int y = 0; y < height && top == height; ++y)
            for (int x = D.x0; x < D.x1; ++x)
                if (piece[size_t(y) * size_t(width) + size_t(x)] == int(p.main)) {
                    top = y;
                    break;
                }
        if (top == height)
            top = p.boxes[p.main].y0;
        if (D.y1 < top)
            return true;
    }
    return false;
}

bool vek_dec_level_bar(const uint32_t* bits, int height, int width)
{
    if (!bits || height < 1 || width < 2 * height)
        return false;
    const int words = (width + 31) / 32;
    const auto ink = [&](int x, int y) { return (bits[size_t(y) * size_t(words) + size_t(x / 32)] >> (31 - x % 32)) & 1u; };
    // The box's rows the ink of a column must reach at top and bottom: a pixel of ragged edge
    // allowed from five rows on.
    const int slack = height / 4;
    int columns = 0, full = 0;
    for (int x = width / 8; x < width - width / 8; ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < height; ++y)
            if (ink(x, y)) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        ++columns;
        if (top >= 0 && top <= slack && bottom >= height - 1 - slack)
            ++full;
    }
    return columns > 0 && 4 * full >= 3 * columns;
}

bool vek_dec_has_mark_above(char16_t c)
{
    // The Latin letters with a mark set apart over them (the ring excepted: many faces join it
    // to the A; the caron of d, l and t stands beside the letter).
    struct Span {
        char16_t first, last;
    };
    static constexpr std::array<Span, 26> MARKED = {{
        {0xC0, 0xC4},   {0xC8, 0xCF},   {0xD1, 0xD6},   {0xD9, 0xDD},   {0xE0, 0xE4},   {0xE8, 0xEF},   {0xF1, 0xF6},
        {0xF9, 0xFD},   {0xFF, 0x103},  {0x106, 0x10D}, {0x112, 0x117}, {0x11A, 0x121}, {0x124, 0x125}, {0x128, 0x12D},
        {0x130, 0x130}, {0x134, 0x135}, {0x139, 0x13A}, {0x143, 0x144}, {0x147, 0x148}, {0x14C, 0x151}, {0x154, 0x155},
        {0x158, 0x15D}, {0x160, 0x161}, {0x168, 0x16D}, {0x170, 0x171}, {0x174, 0x17E},
    }};
    return std::any_of(MARKED.begin(), MARKED.end(), [&](const Span& s) { return c >= s.first && c <= s.last; });
}

bool vek_dec_reads_mark_above(const std::vector<DecReading>& readings)
{
    return std::any_of(readings.begin(), readings.end(), [](const DecReading& r) {
        return std::any_of(r.text.begin(), r.text.end(), vek_dec_has_mark_above);
    });
}

std::vector<DecReading> vek_dec_without_marks_above(std::vector<DecReading> readings)
{
    for (DecReading& r : readings)
        if (std::any_of(r.text.begin(), r.text.end(), vek_dec_has_mark_above))
            r.wocr = std::min(r.wocr + MARK_APART_COST, int(NOT_FOUND));
    return readings;
}

std::vector<DecReading> vek_dec_level_tildes(std::vector<DecReading> readings)
{
    for (DecReading& r : readings)
        if (r.text == u"~")
            r.wocr = std::min(r.wocr + WAVE_MISSING_COST, int(NOT_FOUND));
    return readings;
}

DecBlobBitmap vek_dec_blob_bitmap(stt_al* shapes, const sblob& b)
{
    const auto bitmap = vek_stages().alprobmp;
    if (!shapes || !bitmap || b.shape < 0)
        return {};
    uint16_t h = 0, w = 0;
    int status = 0;
    const uint32_t* bits = bitmap(shapes, b.shape, &h, &w, &status);
    if (!bits || status != 0)
        return {};
    return {bits, h, w};
}

bool vek_dec_blob_level_bar(stt_al* shapes, const sblob& b)
{
    const DecBlobBitmap m = vek_dec_blob_bitmap(shapes, b);
    if (!m.bits)
        return false;
    return vek_dec_level_bar(m.bits, m.height, m.width);
}

bool vek_dec_blob_mark_over_body(stt_al* shapes, const sblob& b)
{
    const DecBlobBitmap m = vek_dec_blob_bitmap(shapes, b);
    if (!m.bits)
        return true; // nothing to look at: the readings stand
    return vek_dec_mark_over_body(m.bits, m.height, m.width);
}

bool vek_dec_blob_dot_over_first_stem(stt_al* shapes, const sblob& b)
{
    const DecBlobBitmap m = vek_dec_blob_bitmap(shapes, b);
    if (!m.bits)
        return false;
    return vek_dec_dot_over_first_stem(m.bits, m.height, m.width);
}

std::vector<DecReading> vek_dec_shape_twins(std::vector<DecReading> out, int margin, const uint8_t* charset, int height,
                                            const DecWeights* weights)
{
    // Heights against the line's small letters: a twin at most this much taller is small, one
    // at least this much taller a capital (in 64ths). Faces set their capitals a fifth (a mono
    // face's: И 39 rows over а 33) to a half taller than their small letters.
    constexpr int SMALL_AT_MOST = 70, CAPITAL_AT_LEAST = 74;
    const int reference = weights ? weights->small_height : 0;
    const auto heightTells = [&](char16_t c) {
        // An accent changes the height: the neighbours tell.
        return reference > 0 && dec_twin_heights_compare(c) &&
               (64 * height <= SMALL_AT_MOST * reference || 64 * height >= CAPITAL_AT_LEAST * reference);
    };
    const auto twin_cost = [&](char16_t c) {
        if (!heightTells(c))
            return 0;
        const bool small = 64 * height <= SMALL_AT_MOST * reference;
        return dec_is_capital(c) == small ? weights->twin_case : 0;
    };
    const auto permitted = [&](char16_t c) { return dec_permitted(charset, c); };
    const auto find = [&](const std::u16string& t) {
        return std::find_if(out.begin(), out.end(), [&](const DecReading& r) { return r.text == t; });
    };
    const auto has = [&](const std::u16string& t) { return find(t) != out.end(); };
    // The best weight of a reading that is neither `c` nor its twin.
    const auto best_other = [&](char16_t c) {
        int w = NOT_FOUND + 1;
        for (const DecReading& r : out)
            if (r.text.size() != 1 || (r.text[0] != c && r.text[0] != dec_case_twin(c)))
                w = std::min(w, int(r.wocr));
        return w;
    };
    const size_t n = out.size();
    for (size_t k = 0; k < n; ++k) {
        if (out[k].text.size() != 1)
            continue;
        const char16_t twin = char16_t(dec_case_twin(out[k].text[0]));
        if (!twin || !permitted(twin))
            continue;
        const auto known = find(std::u16string(1, twin));
        if (known == out.end())
            out.push_back(DecReading{std::u16string(1, twin), out[k].wocr, out[k].alt, out[k].italic});
        else if (heightTells(twin) && out[k].wocr < best_other(twin))
            // The shapes weigh the twins' one outline, often learned at the other case's size (a
            // face's cupped u as U): where the height tells the case and the shapes see nothing
            // else as likely, the twin is as likely. Beside another shape as likely (a 5 by s
            // and S), the shapes' own weights of the two stand.
            known->wocr = std::min(known->wocr, out[k].wocr);
    }
    for (DecReading& r : out)
        if (r.text.size() == 1 && dec_case_twin(r.text[0]))
            r.wocr = std::min(r.wocr + twin_cost(r.text[0]), NOT_FOUND);
    const auto weight_of = [&](const std::u16string& t) {
        int w = NOT_FOUND + 1;
        for (const DecReading& r : out)
            if (r.text == t)
                w = std::min(w, int(r.wocr));
        return w;
    };
    const int capital = weight_of(u"I"), small = weight_of(u"l");
    const std::u16string stroke(1, char16_t(DEC_STROKE));
    if (capital <= NOT_FOUND && small <= NOT_FOUND && std::abs(capital - small) <= margin && !has(stroke)) {
        const int best = std::min(capital, small);
        for (DecReading& r : out)
            if (r.text == u"I" || r.text == u"l") {
                r.text = stroke, r.wocr = best;
                break;
            }
        out.erase(std::remove_if(out.begin(), out.end(), [](const DecReading& r) { return r.text == u"I" || r.text == u"l"; }),
                  out.end());
    }
    return out;
}

std::vector<DecReading> vek_dec_carried_twins(std::vector<DecReading> out, const uint8_t* charset, int height,
                                              const DecWeights* weights)
{
    // Capitals under an eighth taller than the small letters tell no case by height (in 64ths).
    constexpr int CAPITAL_OVER_SMALL_AT_LEAST = 72;
    if (!weights || out.empty() || out[0].text.size() != 1)
        return out;
    const int small = weights->own_small_height, capital = weights->capital_height;
    if (small <= 0 || 64 * capital < CAPITAL_OVER_SMALL_AT_LEAST * small)
        return out;
    const char16_t first = out[0].text[0];
    const char16_t twin = char16_t(dec_case_twin(first));
    if (!twin || !dec_twin_heights_compare(first) || !dec_permitted(charset, twin))
        return out;
    const bool nearSmall = 3 * height <= 2 * small + capital, nearCapital = 3 * height >= small + 2 * capital;
    if (!nearSmall && !nearCapital)
        return out;
    if (std::none_of(out.begin(), out.end(), [&](const DecReading& r) { return r.text.size() == 1 && r.text[0] == twin; }))
        out.push_back(DecReading{std::u16string(1, twin), out[0].wocr, out[0].alt, out[0].italic});
    for (DecReading& r : out)
        if (r.text.size() == 1 && (r.text[0] == first || r.text[0] == twin) && dec_is_capital(r.text[0]) == nearSmall)
            r.wocr = std::min(r.wocr + weights->twin_case, NOT_FOUND);
    return out;
}

int vek_dec_ink_lean(const uint32_t* bits, int height, int width, bool firstRun)
{
    constexpr int LEAN_UNIT = 256;
    if (!bits || height < 8 || width <= 0)
        return 0;
    const int words = (width + 31) / 32;
    const auto ink = [&](int x, int y) { return (bits[size_t(y) * size_t(words) + size_t(x / 32)] >> (31 - x % 32)) & 1u; };
    double n = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
    for (int y = height / 5; y < height - height / 5; ++y) {
        long sum = 0;
        int count = 0;
        for (int x = 0; x < width; ++x) {
            if (ink(x, y))
                sum += x, ++count;
            else if (firstRun && count > 0)
                break;
        }
        if (count == 0)
            continue;
        const double middle = double(sum) / count;
        n += 1, sy += y, sx += middle, syy += double(y) * y, sxy += y * middle;
    }
    const double det = n * syy - sy * sy;
    if (n < 3 || det <= 0)
        return 0;
    // Rows count down: a middle that moves right going up leans forward.
    return int(std::lround(-LEAN_UNIT * (n * sxy - sy * sx) / det));
}

int vek_dec_blob_lean(stt_al* shapes, const sblob& b, bool firstRun)
{
    const DecBlobBitmap m = vek_dec_blob_bitmap(shapes, b);
    if (!m.bits)
        return 0;
    return vek_dec_ink_lean(m.bits, m.height, m.width, firstRun);
}

std::vector<DecReading> vek_dec_blob_readings(const VekError* error, stt_al* shapes, const sblob& b, int margin,
                                              const uint8_t* charset, const DecWeights* weights)
{
    const VekStages& st = vek_stages();
    if (b.shape < 0 || !shapes || !st.alproaltn || !st.alproalt)
        return vek_dec_touching_pairs(vek_dec_carried_twins(carried_readings(b), charset, b.rect.y1 - b.rect.y0, weights),
                                      charset);
    int n = 0;
    if (st.alproaltn(error, shapes, b.shape, &n) < 0 || n <= 0)
        return {};
    std::vector<DecReading> all;
    for (int k = 0; k < std::min(n, BLOB_MAX_ALTERNATIVES); ++k) {
        uint16_t text[DEC_MAX_NODE_TEXT + 1 + BLOB_ALTERNATIVE_UNITS] = {};
        uint8_t weight = NOT_FOUND;
        if (st.alproalt(error, shapes, b.shape, k, text, &weight) < 0)
            break;
        std::u16string t;
        for (int i = 0; i < DEC_MAX_NODE_TEXT && text[i]; ++i)
            t.push_back(char16_t(text[i]));
        make_soft_hyphens_visible(t);
        int italic = 0;
        if (st.alproalt_get_witalic && st.alproalt_get_witalic(error, shapes, b.shape, k, &italic) < 0)
            italic = 0;
        all.push_back(DecReading{t, weight, k, italic});
    }
    int confirmed = -1, digit = -1;
    if (st.alproalt_get_confirmed && st.alproalt_get_confirmed(error, shapes, b.shape, &confirmed) < 0)
        confirmed = -1;
    if (st.alproalt_get_confirmed_digit && st.alproalt_get_confirmed_digit(error, shapes, b.shape, &digit) < 0)
        digit = -1;
    // The line reader's own reading of the blob stays a candidate beside its shape's, so that a
    // shape learned at another size (a capital there, a small letter here) cannot overrule it.
    const std::vector<DecReading> carried = carried_readings(b);
    const auto with_carried = [&](std::vector<DecReading> out) {
        if (!carried.empty() && !carried[0].text.empty() &&
            std::none_of(out.begin(), out.end(), [&](const DecReading& r) { return r.text == carried[0].text; }))
            out.push_back(DecReading{carried[0].text, out.empty() ? 0 : out[0].wocr, b.alt() >= 0 ? b.alt() : 0});
        std::vector<DecReading> twins = vek_dec_shape_twins(std::move(out), margin, charset, b.rect.y1 - b.rect.y0, weights);
        vek_dec_open_c(twins, OPEN_C_MARGIN, OPEN_C_COST, shapes, b);
        // A letter whose mark stands apart over it needs ink over the blob's body: the shapes,
        // which weigh outlines learned with their marks, read a plain round (0, O) as û or Ü as
        // surely as O, and the word's letters then pick the marked small letter.
        if (vek_dec_reads_mark_above(twins) && !vek_dec_blob_mark_over_body(shapes, b))
            twins = vek_dec_without_marks_above(std::move(twins));
        // The blob's ink is looked at only where a reading would take the dot.
        const bool dotted = vek_dec_reads_dotless_stem(twins, charset) && vek_dec_blob_dot_over_first_stem(shapes, b);
        return vek_dec_touching_pairs(std::move(twins), charset, dotted);
    };
    if (confirmed >= 0 && confirmed < int(all.size())) {
        // A confirmed l may still be a one, a confirmed dash an underscore.
        const DecReading c = all[size_t(confirmed)];
        std::vector<DecReading> out{c};
        const bool ell = c.text == u"l", dash = all_of_char(c.text, u'-');
        const int limit = std::min(c.wocr + margin, NOT_FOUND + 1);
        for (const DecReading& r : all)
            if ((ell && (r.text == u"1" || r.text == std::u16string(1, char16_t(DEC_STROKE)))) || (dash && r.text == u"_")) {
                if (r.wocr < limit)
                    out.push_back(r);
                break;
            }
        return with_carried(out);
    }
    if (digit < 0 || digit >= int(all.size()))
        return with_carried(all);
    const std::u16string digitText = all[size_t(digit)].text;
    std::vector<DecReading> out;
    for (const DecReading& r : all)
        if (r.alt == digit || all_digits(r.text) || (!r.text.empty() && r.text[0] == u'l' && !digitText.empty() && digitText[0] == u'1'))
            out.push_back(r);
    return with_carried(out);
}

namespace {
// Small letters of the x-height whose capitals look otherwise, so that their reading tells
// their case: Latin, Greek and Cyrillic ones.
constexpr std::u16string_view CASE_SMALL_LETTERS = u"aemnr" u"αεσω" u"ае";
// Capitals whose small letters look otherwise, and small letters reaching a capital's height.
constexpr std::u16string_view CASE_CAPITALS = u"ABDEFGHLNQRT" u"bdhk" u"АБЕРФ" u"б";

// Each blob of line l read surely (one reading) as one of `letters`, left to right.
template <class Visit>
void each_sure_blob(const LineList& lines, int l, const WordList& words, const BlobList& blobs,
                    std::u16string_view letters, Visit&& visit)
{
    if (!lines.live(l))
        return;
    int wg = words.slots();
    for (int w = lines[l].leftmost_word(); words.live(w) && wg-- > 0; w = words[w].right_in_line) {
        int bg = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && bg-- > 0; b = blobs[b].right_in_word) {
            const sblob& B = blobs[b];
            const char16_t c = char16_t(B.alternatives[0]);
            if (B.alternatives[1] == 0 && c != 0 && letters.find(c) != std::u16string_view::npos)
                visit(B);
        }
    }
}

// The heights of the line's blobs read surely (one reading) as one of `letters`.
std::vector<int> sure_heights(const LineList& lines, int l, const WordList& words, const BlobList& blobs,
                              std::u16string_view letters)
{
    std::vector<int> heights;
    each_sure_blob(lines, l, words, blobs, letters, [&](const sblob& B) { heights.push_back(B.rect.y1 - B.rect.y0); });
    return heights;
}

} // namespace

bool vek_dec_line_lean(const LineList& lines, int l, const WordList& words, const BlobList& blobs, stt_al* shapes,
                       int* lean)
{
    // Letters whose ink's middle runs straight up in an upright face: the lean of italics.
    constexpr std::u16string_view UPRIGHT_LETTERS = u"imnou" u"\u03B9\u03BF" u"\u0438\u043D\u043E\u043F";
    constexpr size_t AT_LEAST = 3;
    *lean = 0;
    if (!shapes || !lines.live(l))
        return false;
    std::vector<int> leans;
    each_sure_blob(lines, l, words, blobs, UPRIGHT_LETTERS, [&](const sblob& B) {
        if (B.shape >= 0)
            leans.push_back(vek_dec_blob_lean(shapes, B));
    });
    if (leans.size() < AT_LEAST)
        return false;
    *lean = common::upper_median(std::move(leans));
    return true;
}

void vek_dec_slanted_slashes(std::vector<std::vector<DecReading>>& positions, const std::vector<DecLean>& leans,
                             const DecWeights& weights)
{
    // A fifth of a column per row, in the 1/256 of vek_dec_ink_lean: faces lean the slash by
    // 0.27 to 0.5 beyond their upright strokes, italics their strokes by 0.12 to 0.3.
    constexpr int SLASH_LEAN = 51;
    // A thirteenth of a column per row: more than the lean of the line's own strokes may vary.
    constexpr int WITH_LINE = 20;
    constexpr std::u16string_view STROKES = u"1lIi|!\u0399\u0406\u04C0";
    if (!weights.lean_known || leans.size() != positions.size())
        return;
    for (size_t k = 0; k < positions.size(); ++k) {
        auto& readings = positions[k];
        const auto slash = std::find_if(readings.begin(), readings.end(), [](const DecReading& r) {
            return !r.text.empty() && r.text[0] == u'/';
        });
        if (slash == readings.end())
            continue;
        // A slash touching the letter after it is read with it ("/N", "lN"): the strokes are
        // the readings of the same letters after a stroke, and the slash's ink is each row's
        // first run.
        const std::u16string after = slash->text.substr(1);
        const int lean = after.empty() ? leans[k].whole : leans[k].first_run;
        const auto stroke = [&](const DecReading& r) {
            return r.text.size() == after.size() + 1 && r.text.compare(1, std::u16string::npos, after) == 0
                && (r.text[0] == DEC_STROKE || STROKES.find(r.text[0]) != std::u16string_view::npos);
        };
        if (weights.line_lean >= WITH_LINE && lean > 0 && lean - weights.line_lean < WITH_LINE && after.empty()) {
            // An italic I or 1 slants as its line does, and its shape is the slash's: on an
            // italic line a lone blob leaning no more than the letters is the stroke (a lean of 0
            // is one not measured).
            if (std::any_of(readings.begin(), readings.end(), stroke))
                readings.erase(slash);
            continue;
        }
        if (lean - weights.line_lean < SLASH_LEAN)
            continue;
        if (std::none_of(readings.begin(), readings.end(), stroke))
            continue;
        // The slash takes the strokes' place, never one before another reading (a comma's).
        int best = slash->wocr, other = NOT_FOUND + 1;
        for (const DecReading& r : readings)
            if (stroke(r))
                best = std::min(best, r.wocr);
            else if (&r != &*slash)
                other = std::min(other, r.wocr);
        // A touching pair is the slash and one character, read no worse than the blob's other
        // readings: a leaning letter's shape read as a slash and more (an M as /vl) keeps them.
        if (!after.empty() && (after.size() > 1 || other < slash->wocr))
            continue;
        if (other >= slash->wocr)
            slash->wocr = best;
        readings.erase(std::remove_if(readings.begin(), readings.end(), stroke), readings.end());
    }
}

int vek_dec_line_small_height(const LineList& lines, int l, const WordList& words, const BlobList& blobs)
{
    std::vector<int> heights = sure_heights(lines, l, words, blobs, CASE_SMALL_LETTERS);
    return heights.empty() ? 0 : common::upper_median(std::move(heights));
}

DecCaseHeights vek_dec_line_case_heights(const LineList& lines, int l, const WordList& words, const BlobList& blobs,
                                         int at_least)
{
    std::vector<int> small = sure_heights(lines, l, words, blobs, CASE_SMALL_LETTERS);
    std::vector<int> capital = sure_heights(lines, l, words, blobs, CASE_CAPITALS);
    if (int(small.size()) < std::max(at_least, 1) || int(capital.size()) < std::max(at_least, 1))
        return {};
    return DecCaseHeights{common::upper_median(std::move(small)), common::upper_median(std::move(capital))};
}

void vek_dec_refuse_misplaced(std::vector<std::vector<DecReading>>& positions, const std::vector<DecBox>& boxes,
                              int smallHeight)
{
    // A degree sign and the other small marks stand at most about half as tall as the small
    // letters; a comma hangs below the base line by about a fifth of their height (in 64ths).
    constexpr int MARK_AT_MOST = 51, COMMA_BELOW = 8, LETTER_AT_LEAST = 48;
    constexpr char16_t DEGREE = 0x00B0;
    // Raised, low and flat marks and guillemets: a blob as tall as the small letters is none.
    constexpr std::u16string_view SMALL_MARKS = u"\u00B0'\u2019\"\u201C\u201D`^*,.\u201E-_~=\u2013\u2014\u00AB\u00BB\u2039\u203A";
    if (smallHeight <= 0 || boxes.size() != positions.size())
        return;
    const auto height = [&](size_t k) { return boxes[k].bottom - boxes[k].top; };
    // The word's base line: the median bottom of its blobs at least about as tall as the small
    // letters (the few that hang below it are outnumbered).
    std::vector<int> bottoms;
    for (size_t k = 0; k < boxes.size(); ++k)
        if (64 * height(k) >= LETTER_AT_LEAST * smallHeight)
            bottoms.push_back(boxes[k].bottom);
    int base = -1;
    if (bottoms.size() >= 2) {
        std::nth_element(bottoms.begin(), bottoms.begin() + ptrdiff_t(bottoms.size() / 2), bottoms.end());
        base = bottoms[bottoms.size() / 2];
    }
    const auto starts_with_letter = [](const std::vector<DecReading>& readings) {
        return !readings.empty() && !readings.front().text.empty() && dec_is_letter(readings.front().text.front());
    };
    for (size_t k = 0; k < positions.size(); ++k) {
        const bool marks_refused = 64 * height(k) > MARK_AT_MOST * smallHeight;
        const bool comma_refused = base >= 0 && k + 1 < positions.size() && starts_with_letter(positions[k + 1]) &&
                                   64 * (boxes[k].bottom - base) < COMMA_BELOW * smallHeight;
        // A period is a round dot on the base line: a mark half again as tall as it is wide that
        // hangs a fifth of its height or more below the base line is a comma whose tail the
        // shapes missed, where they read a comma at all. One letter's foot is no base line: it
        // may be a raised figure's.
        const bool period_refused = base >= 0 && 2 * height(k) >= 3 * (boxes[k].right - boxes[k].left) &&
                                    5 * (boxes[k].bottom - base) >= height(k) &&
                                    std::any_of(positions[k].begin(), positions[k].end(),
                                                [](const DecReading& r) { return r.text == u","; });
        const auto refused = [&](const DecReading& r) {
            const std::u16string& t = r.text;
            if (marks_refused && (t.find(DEGREE) != std::u16string::npos ||
                                  (!t.empty() && std::all_of(t.begin(), t.end(), [&](char16_t c) {
                                      return SMALL_MARKS.find(c) != std::u16string_view::npos;
                                  }))))
                return true;
            if (period_refused && t == u".")
                return true;
            return comma_refused && t.size() >= 2 && t.back() == u',' && dec_is_letter(t[t.size() - 2]);
        };
        auto& readings = positions[k];
        if (std::all_of(readings.begin(), readings.end(), refused))
            continue;
        readings.erase(std::remove_if(readings.begin(), readings.end(), refused), readings.end());
    }
}

namespace
{

// A capital read joined with `mark` in one blob, before a blob whose first reading `next_is`
// takes: the capital alone is offered `apart_cost` behind the joined reading, and the joined
// reading stays only where `keep_joined`.
void offer_capitals_without_mark(std::vector<std::vector<DecReading>>& positions, char16_t mark,
                                 bool (*next_is)(uint16_t), int apart_cost, bool keep_joined)
{
    for (size_t k = 0; k + 1 < positions.size(); ++k) {
        const std::vector<DecReading>& next = positions[k + 1];
        if (next.empty() || next[0].text.empty() || !next_is(next[0].text[0]))
            continue;
        std::vector<DecReading>& readings = positions[k];
        const size_t n = readings.size();
        std::vector<bool> dropped(n, false);
        for (size_t j = 0; j < n; ++j) {
            const std::u16string t = readings[j].text;
            if (t.size() != 2 || t[1] != mark || !dec_is_capital(t[0]))
                continue;
            const std::u16string capital = t.substr(0, 1);
            const int weight
                = apart_cost > 0 ? std::min(readings[j].wocr + apart_cost, int(NOT_FOUND)) : readings[j].wocr;
            const auto known = std::find_if(readings.begin(), readings.end(),
                                            [&](const DecReading& r) { return r.text == capital; });
            if (known != readings.end()) {
                known->wocr = std::min(known->wocr, weight);
                dropped[j] = !keep_joined;
            } else if (keep_joined) {
                readings.push_back(DecReading{capital, weight, readings[j].alt, readings[j].italic});
            } else {
                readings[j].text = capital, readings[j].wocr = weight;
            }
        }
        for (size_t j = n; j-- > 0;)
            if (dropped[j])
                readings.erase(readings.begin() + ptrdiff_t(j));
    }
}

} // namespace

void vek_dec_capital_tails(std::vector<std::vector<DecReading>>& positions)
{
    offer_capitals_without_mark(positions, u',', dec_is_small, 0, false);
}

void vek_dec_capital_quotes(std::vector<std::vector<DecReading>>& positions)
{
    constexpr int QUOTE_APART_COST = 12;
    offer_capitals_without_mark(positions, u'\'', dec_is_capital, QUOTE_APART_COST, true);
}

void vek_dec_unread_hyphens(std::vector<std::vector<DecReading>>& positions, const std::vector<DecBox>& boxes,
                            const std::vector<bool>& bars, int smallHeight)
{
    // In 64ths of the small height: the bar's middle over the base line (a hyphen's is about
    // half of it; an underscore lies on the line, a macron or a rule over the letters), the
    // height a blob of the base line reaches, and the bar's thickness at most.
    constexpr int MIDDLE_LOWEST = 16, MIDDLE_HIGHEST = 56, LETTER_AT_LEAST = 48, BAR_THICKNESS_AT_MOST = 21;
    constexpr int UNREAD_BAR_COST = 24;
    if (smallHeight <= 0 || boxes.size() != positions.size() || bars.size() != positions.size())
        return;
    std::vector<int> bottoms;
    for (const DecBox& b : boxes)
        if (64 * (b.bottom - b.top) >= LETTER_AT_LEAST * smallHeight)
            bottoms.push_back(b.bottom);
    if (bottoms.empty())
        return;
    std::nth_element(bottoms.begin(), bottoms.begin() + ptrdiff_t(bottoms.size() / 2), bottoms.end());
    const int base = bottoms[bottoms.size() / 2];
    for (size_t k = 0; k < positions.size(); ++k) {
        const DecBox& b = boxes[k];
        if (!positions[k].empty() || !bars[k] || 64 * (b.bottom - b.top) > BAR_THICKNESS_AT_MOST * smallHeight)
            continue;
        // Twice the middle's height over the base line, against twice the 64ths.
        const int middle2 = 2 * base - b.top - b.bottom;
        if (64 * middle2 < 2 * MIDDLE_LOWEST * smallHeight || 64 * middle2 > 2 * MIDDLE_HIGHEST * smallHeight)
            continue;
        positions[k].push_back(DecReading{u"-", UNREAD_BAR_COST, 0, 0});
    }
}

void vek_dec_long_dashes(std::vector<std::vector<DecReading>>& positions, const std::vector<DecBox>& boxes,
                         int smallHeight)
{
    // A dash is half again the small letters' height long or longer, and no more than a third
    // of their height thick.
    constexpr int DASH_LENGTH_NUM = 3, DASH_LENGTH_DEN = 2, BAR_THICKNESS_IN_SMALL = 3;
    constexpr char16_t DASH = 0x2014;
    if (smallHeight <= 0 || boxes.size() != positions.size())
        return;
    for (size_t k = 0; k < positions.size(); ++k) {
        const DecBox& b = boxes[k];
        if (DASH_LENGTH_DEN * (b.right - b.left) < DASH_LENGTH_NUM * smallHeight ||
            BAR_THICKNESS_IN_SMALL * (b.bottom - b.top) > smallHeight)
            continue;
        auto& readings = positions[k];
        const auto hyphen = std::find_if(readings.begin(), readings.end(), [](const DecReading& r) { return r.text == u"-"; });
        if (hyphen == readings.end())
            continue;
        // The dash takes the hyphen's place and weight; a dash read further down goes.
        hyphen->text = std::u16string(1, DASH);
        readings.erase(std::remove_if(hyphen + 1, readings.end(),
                                      [](const DecReading& r) { return r.text.size() == 1 && r.text[0] == DASH; }),
                       readings.end());
    }
}

void vek_dec_bullets(std::vector<std::vector<DecReading>>& positions, const std::vector<DecBox>& boxes,
                     int smallHeight)
{
    // A bullet is over a third of the small letters' height tall and at most four fifths of it
    // (a letter o is all of it); round: its width within two thirds and half again its height.
    constexpr int BULLET_OVER_IN_SMALL = 3, BULLET_AT_MOST_NUM = 4, BULLET_AT_MOST_DEN = 5;
    constexpr char16_t BULLET = 0x2022, MIDDLE_DOT = 0x00B7;
    if (smallHeight <= 0 || positions.size() != 1 || boxes.size() != 1)
        return;
    const int h = boxes[0].bottom - boxes[0].top, w = boxes[0].right - boxes[0].left;
    if (BULLET_OVER_IN_SMALL * h <= smallHeight || BULLET_AT_MOST_DEN * h > BULLET_AT_MOST_NUM * smallHeight ||
        3 * w < 2 * h || 2 * w > 3 * h)
        return;
    const auto dot = [&](const DecReading& r) {
        return r.text.size() == 1 && (r.text[0] == u'.' || r.text[0] == MIDDLE_DOT || r.text[0] == BULLET);
    };
    auto& readings = positions[0];
    const auto first = std::find_if(readings.begin(), readings.end(), dot);
    if (first == readings.end())
        return;
    // The bullet takes the first dot's place and weight; the other dots go.
    first->text = std::u16string(1, BULLET);
    readings.erase(std::remove_if(first + 1, readings.end(), dot), readings.end());
}

int vek_dec_word_blobs(const VekError* error, stt_al* shapes, stt_nn* classifier, const stt_lexenv* env,
                       const uint8_t* charset, WordList& words, int w, BlobList& blobs, const DecWeights& weights,
                       int flags, const DecSpaces* spaces)
{
    DecWordCall call;
    call.spaces = spaces;
    return vek_dec_word(error, shapes, classifier, env, charset, words, w, blobs, weights, flags, call);
}

namespace {

// The alternative of the shape whose text is `text`; -1 for none.
int shape_alternative(const VekError* error, stt_al* shapes, int key, const std::u16string& text)
{
    const VekStages& st = vek_stages();
    int n = 0;
    if (!st.alproaltn || !st.alproalt || st.alproaltn(error, shapes, key, &n) < 0)
        return -1;
    for (int k = 0; k < std::min(n, BLOB_MAX_ALTERNATIVES); ++k) {
        uint16_t t[DEC_MAX_NODE_TEXT + 1 + BLOB_ALTERNATIVE_UNITS] = {};
        uint8_t weight = NOT_FOUND;
        if (st.alproalt(error, shapes, key, k, t, &weight) < 0)
            return -1;
        size_t i = 0;
        while (i < text.size() && i < size_t(DEC_MAX_NODE_TEXT) && t[i] == text[i])
            ++i;
        if (i == text.size() && t[i] == 0)
            return k;
    }
    return -1;
}

// Runs of at least 5 positions of one shape on the best path of a word of more than 6 whose
// first reading is made of '.' and '-' only (leader dots, a rule): the shape's reading is
// confirmed when it has none, and the run's blobs keep that reading only. Marks those positions.
std::vector<bool> tabulation(const VekError* error, stt_al* shapes, const BlobList& blobs,
                             const std::vector<int>& members, const DecDecision& d, const DecPath& best)
{
    constexpr size_t LONGEST_PLAIN_WORD = 6, SHORTEST_RUN = 5;
    std::vector<bool> only(members.size(), false);
    if (members.size() <= LONGEST_PLAIN_WORD)
        return only;
    const VekStages& st = vek_stages();
    for (size_t start = 0; start < members.size();) {
        const int key = blobs[members[start]].shape;
        size_t end = start + 1;
        while (end < members.size() && key >= 0 && blobs[members[end]].shape == key)
            ++end;
        const std::u16string& t = d.nodes[size_t(best.nodes[start])].text;
        const bool leader = !t.empty() && std::all_of(t.begin(), t.end(), [](char16_t c) { return c == u'.' || c == u'-'; });
        if (key >= 0 && end - start >= SHORTEST_RUN && leader) {
            int confirmed = -1;
            if (shapes && st.alproalt_get_confirmed && st.alproalt_set_confirmed &&
                st.alproalt_get_confirmed(error, shapes, key, &confirmed) == 0 && confirmed < 0) {
                const int alt = shape_alternative(error, shapes, key, t);
                if (alt >= 0)
                    st.alproalt_set_confirmed(error, shapes, key, alt);
            }
            for (size_t k = start; k < end; ++k)
                only[k] = true;
        }
        start = end;
    }
    return only;
}

// A word's blobs (and its continuation's, on the next line, after them) with their boxes and
// readings; split is where the continuation begins.
struct WordReadings {
    std::vector<int> members;
    std::vector<std::vector<DecReading>> positions;
    std::vector<DecBox> boxes;
    int split = 0;
};

WordReadings word_readings(const VekError* error, stt_al* shapes, const uint8_t* charset, const WordList& words,
                           int w, int v, BlobList& blobs, const DecWeights& weights)
{
    WordReadings r;
    for (const int word : {w, v}) {
        if (word < 0)
            continue;
        if (word == v)
            r.split = int(r.members.size());
        int guard = blobs.slots();
        for (int b = words[word].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            r.members.push_back(b);
            r.boxes.push_back(DecBox{blobs[b].rect.y0, blobs[b].rect.y1, blobs[b].rect.x0, blobs[b].rect.x1});
            r.positions.push_back(vek_dec_blob_readings(error, shapes, blobs[b], weights.margin, charset, &weights));
        }
    }
    return r;
}

// A tilde waves: where the ink is a level bar, full height in every column, it is the dash the
// shapes weighed as likely (»-« read »~«, -l read ~l), unless it stands within the columns of the
// blob beside it, the bar of a letter drawn apart (the Θ of some faces). After a letter
// (INITIAL-ARGS, a word broken at the line's end) the doubt a tilde casts on the word is left to
// the re-reading and the broken word's rules.
void level_tildes(stt_al* shapes, BlobList& blobs, WordReadings& r)
{
    const std::vector<int>& members = r.members;
    for (size_t k = 0; k < members.size(); ++k) {
        const auto within = [&](size_t j) {
            return j < members.size() && r.boxes[j].left <= r.boxes[k].left && r.boxes[k].right <= r.boxes[j].right;
        };
        const auto letter = [&](size_t j) {
            return j < members.size() && !r.positions[j].empty() && !r.positions[j][0].text.empty()
                && dec_is_letter(r.positions[j][0].text[0]);
        };
        if (std::any_of(r.positions[k].begin(), r.positions[k].end(),
                        [](const DecReading& x) { return x.text == u"~"; })
            && !(k > 0 && within(k - 1)) && !within(k + 1) && !(k > 0 && letter(k - 1))
            && vek_dec_blob_level_bar(shapes, blobs[members[k]]))
            r.positions[k] = vek_dec_level_tildes(std::move(r.positions[k]));
    }
}

// Slashes weighed against the lean of the line's letters.
void lean_slashes(stt_al* shapes, BlobList& blobs, WordReadings& r, const DecWeights& weights)
{
    std::vector<DecLean> leans(r.members.size());
    for (size_t k = 0; k < r.members.size(); ++k)
        if (std::any_of(r.positions[k].begin(), r.positions[k].end(),
                        [](const DecReading& x) { return !x.text.empty() && x.text[0] == u'/'; }))
            leans[k] = DecLean{vek_dec_blob_lean(shapes, blobs[r.members[k]]),
                               vek_dec_blob_lean(shapes, blobs[r.members[k]], true)};
    vek_dec_slanted_slashes(r.positions, leans, weights);
}

// The readings a word on one line gets from its boxes: hyphens, tails, quotes, misplaced marks,
// long dashes and bullets.
void weigh_by_boxes(stt_al* shapes, BlobList& blobs, WordReadings& r, const DecWeights& weights)
{
    // The ink of an unread blob is looked at only where it is shaped like a bar.
    std::vector<bool> bars(r.members.size(), false);
    for (size_t k = 0; k < r.members.size(); ++k)
        if (r.positions[k].empty() && r.boxes[k].right - r.boxes[k].left >= 2 * (r.boxes[k].bottom - r.boxes[k].top))
            bars[k] = vek_dec_blob_level_bar(shapes, blobs[r.members[k]]);
    vek_dec_unread_hyphens(r.positions, r.boxes, bars, weights.small_height);
    vek_dec_capital_tails(r.positions);
    vek_dec_capital_quotes(r.positions);
    vek_dec_refuse_misplaced(r.positions, r.boxes, weights.small_height);
    vek_dec_long_dashes(r.positions, r.boxes, weights.small_height);
    vek_dec_bullets(r.positions, r.boxes, weights.small_height);
}

// The word's text with its ambiguous shapes settled: by the lexicon for a lexicon word, by the
// lexicon and the letters around them otherwise. 0, or -1 on failure.
int settled_text(stt_al* shapes, const stt_lexenv* env, const uint8_t* charset, const BlobList& blobs,
                 const WordReadings& r, const DecDecision& d, const DecPath& best, std::u16string& settled)
{
    settled = best.text;
    if (best.nodes.size() == r.members.size()) {
        std::vector<std::u16string> texts;
        for (int n : best.nodes)
            texts.push_back(d.nodes[size_t(n)].text);
        vek_dec_serifed_strokes(settled, texts, stroke_tops(d, best, r.members, blobs, shapes), charset);
    }
    if (best.type == DEC_WORD && best.Wctxt < DEC_NO_CONTEXT) {
        if (vek_dec_lexicon_Il(env, settled, charset, best.lex_id) < 0)
            return -1;
        // The lexicon knows the word without the bracket read for its number (FICHERO]).
        if (vek_dec_numbered_by_one(settled, env, charset) < 0)
            return -1;
    } else {
        if (vek_dec_lookalike_digits(settled, env, charset) < 0)
            return -1;
        if (vek_dec_lookalike_accents(settled, env, charset) < 0)
            return -1;
        if (vek_dec_lookalike_brackets(settled, env, charset) < 0)
            return -1;
        if (vek_dec_lookalike_strokes(settled, env) < 0)
            return -1;
        if (vek_dec_special_Il(settled, env, charset) < 0)
            settled = best.text; // a stroke that can be no letter of the page stays a stroke
        vek_dec_special_Ii(settled, charset);
        vek_dec_special_initial_l(settled, charset);
        if (vek_dec_footed_l(settled, env, charset) < 0)
            return -1;
        if (vek_dec_numbered_by_one(settled, env, charset) < 0)
            return -1;
        vek_dec_roman_bracket(settled, env, charset);
        vek_dec_capitals_l(settled, charset);
        vek_dec_special_O0(settled, charset);
        // A capital O next to a digit is a 0 unless it ends a lexicon word numbered by that
        // digit (FICHEIRO2): the look-alike digits again give the word back its O.
        if (vek_dec_lookalike_digits(settled, env, charset) < 0)
            return -1;
    }
    // A code or an ordinal the lexicon took piece by piece (ORD, 2019) is settled as one too.
    vek_dec_code_parts(settled, charset);
    vek_dec_ordinal_digits(settled, charset);
    vek_dec_special_brackets(settled, charset);
    return 0;
}

// Whether a character of a node's text is one the settled text may replace.
bool settles(char16_t c)
{
    return c == DEC_STROKE || c == u'I' || c == u'O' || c == u'l' || c == u'L' || c == u'i' || dec_is_digit(c)
        || vek_dec_has_accent_lookalikes(c) || vek_dec_has_case_twin(c) || c == u'[' || c == u']' || c == u'{'
        || c == u'}' || c == u'~' || c == u'\u2013';
}

// The decision written into the word's blobs, their texts from the settled text.
void write_word(BlobList& blobs, const WordReadings& r, const DecDecision& d, const DecPath& best,
                const std::u16string& settled, const std::vector<bool>& only, const DecWeights& weights,
                std::u16string* out)
{
    const int linguistic = best.Wctxt;
    size_t offset = 0;
    for (size_t k = 0; k < r.members.size(); ++k) {
        const DecNode& node = d.nodes[size_t(best.nodes[k])];
        sblob& b = blobs[r.members[k]];
        const int alt = node.reading >= 0 ? r.positions[k][size_t(node.reading)].alt : -1;
        std::u16string text = node.text;
        for (size_t i = 0; i < text.size() && offset + i < settled.size(); ++i)
            if (settles(text[i]))
                text[i] = settled[offset + i];
        offset += node.text.size();
        if (best.nodes.size() == r.members.size())
            write_decided(b, d, k, r.positions[k], text, alt, weights, only[k]);
        else
            write_first(b, only[k] ? std::vector<DecReading>{} : r.positions[k], DecReading{text, node.wocr, alt},
                        linguistic);
        b.lexicon = int16_t(best.type);
        if (best.lex_id >= 0 && best.lex_id < 256)
            b.language = uint8_t(best.lex_id);
        if (out)
            *out += vek_dec_blob_text(b);
    }
}

} // namespace

int vek_dec_word(const VekError* error, stt_al* shapes, stt_nn* classifier, const stt_lexenv* env,
                 const uint8_t* charset, WordList& words, int w, BlobList& blobs, const DecWeights& weights,
                 int flags, const DecWordCall& call)
{
    if (call.text)
        call.text->clear();
    if (call.italic)
        *call.italic = 0;
    if (!words.live(w))
        return -1;
    const int v = call.continuation;
    if (v >= 0 && (!words.live(v) || v == w))
        return -1;
    WordReadings r = word_readings(error, shapes, charset, words, w, v, blobs, weights);
    const std::vector<int>& members = r.members;
    if (v < 0)
        level_tildes(shapes, blobs, r);
    if (weights.lean_known)
        lean_slashes(shapes, blobs, r, weights);
    // The boxes of two lines stand on two base lines: the pair is weighed without them.
    const bool pair = v >= 0;
    if (!pair)
        weigh_by_boxes(shapes, blobs, r, weights);
    DecDecision d;
    DecSpaces wordSpaces;
    const DecSpaces* spaces = pair ? nullptr : call.spaces;
    if (spaces && (flags & DEC_FLAG_SPACES))
        wordSpaces = *spaces, wordSpaces.blobs = &blobs, wordSpaces.members = &members;
    if (vek_dec_word_choose(env, r.positions, weights, flags, &d, pair ? nullptr : &r.boxes, classifier,
                            spaces ? &wordSpaces : nullptr, r.split, call.budget) < 0)
        return -1;
    if (d.paths.empty()) {
        for (int b : members)
            if (blobs[b].alternatives[0] == 0)
                blobs[b].alternatives[0] = DEC_REJECT, blobs[b].alternatives[1] = 0, blobs[b].nb_alternatives = 1;
        if (call.text)
            for (int b : members)
                *call.text += vek_dec_blob_text(blobs[b]);
        return 0;
    }
    const DecPath& best = d.paths.front();
    if (call.path_weight)
        *call.path_weight = best.Wsum;
    if (call.italic && !members.empty()) {
        long sum = 0;
        for (int n : best.nodes)
            sum += d.nodes[size_t(n)].italic;
        *call.italic = int(sum / long(members.size()));
    }
    const std::vector<bool> only =
        call.mode == 1 ? tabulation(error, shapes, blobs, members, d, best) : std::vector<bool>(members.size(), false);
    std::u16string settled;
    if (settled_text(shapes, env, charset, blobs, r, d, best, settled) < 0)
        return -1;
    write_word(blobs, r, d, best, settled, only, weights, call.text);
    for (const int word : {w, v}) {
        if (word < 0)
            continue;
        words[word].lexicon = int16_t(best.type);
        words[word].lexicon_weight() = int16_t(best.type == DEC_WORD ? best.wlex : 0);
    }
    return 0;
}

void dec_decide_fuzz(const stt_lexenv* env, const uint16_t* word, int length, const uint8_t* data, size_t size)
{
    // Positions of up to three readings each: the word's own characters and units taken from
    // the input, with weights from the input.
    std::vector<std::vector<DecReading>> positions;
    size_t at = 0;
    const auto byte = [&] { return at < size ? data[at++] : uint8_t(0); };
    for (int i = 0; i < length && i < 40; ++i) {
        std::vector<DecReading> r;
        const int count = 1 + byte() % 3;
        for (int k = 0; k < count; ++k) {
            std::u16string t(1, char16_t(k == 0 ? word[i] : word[(i + k * 7) % length]));
            if (byte() % 5 == 0)
                t += char16_t(word[(i + 3) % length]);
            r.push_back(DecReading{t, int(byte())});
        }
        positions.push_back(std::move(r));
    }
    DecDecision d;
    int flags = DEC_FLAGS_DEFAULT;
    if (byte() % 2 == 0) {
        const int low = byte(); // read before the high byte under every compiler
        flags = low | int(byte()) << 8;
    }
    const int r = vek_dec_word_choose(env, positions, DecWeights{}, flags, &d);
    if (r < 0 && dec_path_budget(flags) != 0 && dec_alternative_margin(flags) != 0)
        std::abort();
    for (size_t i = 1; i < d.paths.size(); ++i)
        if (d.paths[i - 1].Wsum > d.paths[i].Wsum || d.paths[i].nodes.size() != positions.size())
            std::abort();
    for (const DecPath& p : d.paths)
        if (p.Wctxt < DEC_NO_CONTEXT - DEC_MAX_BONUS || p.Wctxt > DEC_NO_CONTEXT || p.type < DEC_UNKW ||
            p.type > DEC_REGEX || text_of(d, p.nodes) != p.text)
            std::abort();
}
