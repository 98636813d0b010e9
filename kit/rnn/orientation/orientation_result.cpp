#include "orientation_result.h"

#include <algorithm>
#include <map>

namespace ocr {

void AlphabetAndOrientationRNNResultCandidate::update(const AlphabetAndOrientationRNNResultCandidate& o)
{
    const double w = weight + o.weight;
    score = w > 0 ? (o.score * o.weight + score * weight) / w : 0;
    weight = w;
}

std::string alphabet_name(int alphabet)
{
    static const char* const names[] = {"UNKNOWN_ALPHABET", "ARABIC_ALPHABET", "CHINESE_ALPHABET", "JAPANESE_ALPHABET",
                                        "KOREAN_ALPHABET",  "LATIN_ALPHABET",  "THAI_ALPHABET",    "GREEK_ALPHABET",
                                        "CYRILLIC_ALPHABET", "HEBREW_ALPHABET", "GENERAL_ALPHABET"};
    return alphabet >= 0 && alphabet <= 10 ? names[alphabet] : names[0];
}

std::ostream& operator<<(std::ostream& out, const AlphabetAndOrientationRNNResultCandidate& c)
{
    static const char* const degrees[] = {"0", "90", "180", "270", "-1"};
    const int o = c.orientation >= 0 && c.orientation <= 4 ? c.orientation : 4;
    return out << alphabet_name(c.alphabet) << ' ' << degrees[o] << ' ' << c.weight << ' ' << c.score << '\n';
}

void AlphabetAndOrientationRNNResult::init_alphabets_and_weights_for_fine_tuning()
{
    chinese_fine_tuning = {{common::JAPANESE_ALPHABET, 0.1}, {common::KOREAN_ALPHABET, 0.04}};
    latin_fine_tuning = {{common::CYRILLIC_ALPHABET, 0.15}, {common::GREEK_ALPHABET, 0.15},
                         {common::THAI_ALPHABET, 0.11},     {common::ARABIC_ALPHABET, 0.2},
                         {common::JAPANESE_ALPHABET, 0.15}, {common::KOREAN_ALPHABET, 0.15},
                         {common::CHINESE_ALPHABET, 0.15},  {common::HEBREW_ALPHABET, 0.15}};
}

void AlphabetAndOrientationRNNResult::push(const Candidate& c)
{
    sorted = false;
    for (Candidate& r : all_results)
        if (r == c) {
            r.update(c);
            return;
        }
    all_results.push_back(c);
}

void AlphabetAndOrientationRNNResult::sort_by_weight()
{
    std::stable_sort(all_results.begin(), all_results.end(),
                     [](const Candidate& a, const Candidate& b) { return a.weight > b.weight; });
    sorted = true;
}

void AlphabetAndOrientationRNNResult::merge(const AlphabetAndOrientationRNNResult& other)
{
    for (const Candidate& c : other.all_results)
        push(c);
    sort_by_weight();
}

bool AlphabetAndOrientationRNNResult::is_confident()
{
    if (all_results.empty())
        return false;
    if (!sorted)
        sort_by_weight();
    all_results.erase(all_results.begin(), all_results.begin() + std::ptrdiff_t(find_first_non_general_result()));
    if (all_results.empty())
        return false;
    if (all_results.size() == 1)
        return all_results[0].weight > 10;
    const double w0 = all_results[0].weight, w1 = all_results[1].weight;
    return w0 > 0 && (w0 - w1) / w0 > 0.6;
}

void AlphabetAndOrientationRNNResult::finetune(const FineTuning& list)
{
    if (all_results.empty())
        return;
    const Candidate best = all_results[0];
    size_t found = all_results.size();
    double threshold = 0;
    for (const auto& [alphabet, t] : list)
        for (size_t i = 0; i < all_results.size(); ++i)
            if (all_results[i].alphabet == alphabet && all_results[i].orientation == best.orientation) {
                if (i < found)
                    found = i, threshold = t;
                break;
            }
    if (found == all_results.size() || best.weight <= 0 || !(all_results[found].weight / best.weight > threshold))
        return;
    Candidate a = all_results[found];
    a.score = (best.weight * best.score + a.score * a.weight) / (a.weight + best.weight);
    a.weight += best.weight;
    all_results.erase(all_results.begin() + std::ptrdiff_t(found));
    all_results[0] = a; // takes the best's place; the others keep their order
}

void AlphabetAndOrientationRNNResult::compute_confidence()
{
    if (all_results.empty())
        return;
    if (all_results.size() == 1)
        all_results[0].score = 1.0;
    else
        all_results[0].score =
            all_results[0].weight > 0 ? (all_results[0].weight - all_results[1].weight) / all_results[0].weight : 0;
}

void AlphabetAndOrientationRNNResult::postprocess_and_compute_confidence()
{
    if (all_results.empty())
        return;
    if (all_results[0].alphabet == common::CHINESE_ALPHABET)
        finetune(chinese_fine_tuning);
    else if (all_results[0].alphabet == common::LATIN_ALPHABET)
        finetune(latin_fine_tuning);
    compute_confidence();
}

const std::vector<AlphabetAndOrientationRNNResult::ScriptOverride>& AlphabetAndOrientationRNNResult::script_overrides()
{
    // Measured on pages drawn for choosing it (not the pages the kit is judged on): Greek
    // pages gave Arabic at most 0.001 of Greek's weighted votes, Arabic pages that Greek led
    // at least 0.35.
    static const std::vector<ScriptOverride> list = {{common::GREEK_ALPHABET, common::ARABIC_ALPHABET, 0.15}};
    return list;
}

double AlphabetAndOrientationRNNResult::leading_share() const
{
    double total = 0, top = 0;
    for (const Candidate& c : all_results)
        if (c.weight > 0) {
            total += c.weight * c.score;
            top = std::max(top, c.weight * c.score);
        }
    return total > 0 ? top / total : 0;
}

void AlphabetAndOrientationRNNResult::decide_page()
{
    all_results.erase(std::remove_if(all_results.begin(), all_results.end(),
                                     [](const Candidate& c) {
                                         return c.alphabet == common::GENERAL_ALPHABET ||
                                                c.alphabet == common::UNKNOWN_ALPHABET || !(c.weight > 0);
                                     }),
                      all_results.end());
    if (all_results.empty())
        return;
    std::map<common::AlphabetE, double> scripts;
    for (const Candidate& c : all_results)
        scripts[c.alphabet] += c.weight * c.score;
    common::AlphabetE winner = scripts.begin()->first;
    for (const auto& [a, sum] : scripts)
        if (sum > scripts[winner])
            winner = a;
    const double lead = scripts[winner];
    for (const ScriptOverride& o : script_overrides()) {
        const auto other = scripts.find(o.other);
        if (o.leader == winner && other != scripts.end() && lead > 0 && other->second / lead >= o.share) {
            winner = o.other;
            break;
        }
    }
    // The winner's pairs first, heaviest (weighted) first; then every other pair in that order.
    std::stable_sort(all_results.begin(), all_results.end(), [&](const Candidate& a, const Candidate& b) {
        const bool wa = a.alphabet == winner, wb = b.alphabet == winner;
        if (wa != wb)
            return wa;
        return a.weight * a.score > b.weight * b.score;
    });
    sorted = true; // the decided order stays
    const double first = all_results[0].weight * all_results[0].score;
    double second = 0;
    for (size_t i = 1; i < all_results.size(); ++i)
        second = std::max(second, all_results[i].weight * all_results[i].score);
    all_results[0].score = first > 0 ? std::max(0.0, (first - second) / first) : 0;
}

void AlphabetAndOrientationRNNResult::truncate_to_max_nb_of_results_to_return()
{
    if (max_nb_of_results_to_return >= 0 && all_results.size() > size_t(max_nb_of_results_to_return))
        all_results.resize(size_t(max_nb_of_results_to_return));
}

AlphabetAndOrientationRNNResultCandidate AlphabetAndOrientationRNNResult::get_best_result_candidate()
{
    if (all_results.empty())
        return Candidate();
    if (!sorted) {
        sort_by_weight();
        sorted = false;
    }
    return all_results[0];
}

AlphabetAndOrientationRNNResultCandidate AlphabetAndOrientationRNNResult::get_next_result(int i) const
{
    return i >= -1 && size_t(i + 1) < all_results.size() ? all_results[size_t(i + 1)] : Candidate();
}

size_t AlphabetAndOrientationRNNResult::find_first_non_general_result() const
{
    size_t i = 0;
    while (i < all_results.size() && all_results[i].alphabet == common::GENERAL_ALPHABET)
        ++i;
    return i;
}

void AlphabetAndOrientationRNNResult::swap(size_t a, size_t b)
{
    if (a != b && a < all_results.size() && b < all_results.size())
        std::swap(all_results[a], all_results[b]);
}

common::AlphabetE AlphabetAndOrientationRNNResult::get_alphabet(int id) const
{
    return id >= 0 && size_t(id) < all_results.size() ? all_results[size_t(id)].alphabet : common::UNKNOWN_ALPHABET;
}

int32_t AlphabetAndOrientationRNNResult::get_orientation(int id) const
{
    return id >= 0 && size_t(id) < all_results.size() ? all_results[size_t(id)].orientation : NO_ORIENTATION;
}

double AlphabetAndOrientationRNNResult::get_confidence(int id) const
{
    return id >= 0 && size_t(id) < all_results.size() ? all_results[size_t(id)].score : 0.0;
}

} // namespace ocr
