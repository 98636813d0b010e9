// The votes of the script-and-orientation engine: candidates (alphabet, orientation) with the
// mean network output of their votes and the number of frames that voted, merged per pair and
// kept in decreasing weight; the test that tells when reading may stop, the fine-tuning between
// scripts that share letters and the page's confidence.
#pragma once

#include "label_maps.h"

#include <ostream>
#include <string>
#include <vector>

namespace ocr {

struct AlphabetAndOrientationRNNResultCandidate {
    common::AlphabetE alphabet = common::UNKNOWN_ALPHABET;
    int32_t orientation = 0;
    double score = 0;
    double weight = 0;

    AlphabetAndOrientationRNNResultCandidate() = default;
    AlphabetAndOrientationRNNResultCandidate(common::AlphabetE a, int32_t o, double s, double w)
        : alphabet(a), orientation(o), score(s), weight(w)
    {
    }
    void update(const AlphabetAndOrientationRNNResultCandidate& other);
    bool is_valid() const { return !(alphabet == 0 && orientation == 0 && score == 0 && weight == 0); }
    bool operator>(const AlphabetAndOrientationRNNResultCandidate& o) const { return weight > o.weight; }
    bool operator<(const AlphabetAndOrientationRNNResultCandidate& o) const { return weight < o.weight; }
    bool operator==(const AlphabetAndOrientationRNNResultCandidate& o) const
    {
        return alphabet == o.alphabet && orientation == o.orientation;
    }
};

// "LATIN_ALPHABET 90 12 0.93" and a line end.
std::ostream& operator<<(std::ostream& out, const AlphabetAndOrientationRNNResultCandidate& c);
// LATIN_ALPHABET, ..., or "UNKNOWN_ALPHABET" for a value outside the enumeration.
std::string alphabet_name(int alphabet);

// Callers outside the engine walk the candidates by identifier (-1 for none).
class AlphabetAndOrientationResult {
public:
    virtual ~AlphabetAndOrientationResult() = default;
    virtual int get_best_result() const = 0;
    virtual int get_next_best_result(int id) const = 0;
    virtual common::AlphabetE get_alphabet(int id) const = 0;
    virtual int32_t get_orientation(int id) const = 0;
    virtual double get_confidence(int id) const = 0;
    virtual std::string name() const { return "AlphabetAndOrientationResult"; }
    virtual std::string get_global_type() const { return std::string(); }
};

class AlphabetAndOrientationRNNResult : public AlphabetAndOrientationResult {
public:
    using Candidate = AlphabetAndOrientationRNNResultCandidate;
    using FineTuning = std::vector<std::pair<common::AlphabetE, double>>;

    AlphabetAndOrientationRNNResult() { init_alphabets_and_weights_for_fine_tuning(); }
    explicit AlphabetAndOrientationRNNResult(int max_results) : max_nb_of_results_to_return(max_results)
    {
        init_alphabets_and_weights_for_fine_tuning();
    }

    void push(const Candidate& c);
    void merge(const AlphabetAndOrientationRNNResult& other);
    bool is_confident();
    void postprocess_and_compute_confidence();
    // The page's answer from all its votes, in place of the fine-tuning above (which hands a
    // Latin page to Thai or Greek on a tenth of Latin's votes with the kit's model): each
    // script's votes weighted by their network output are summed over its orientations; the
    // script with the largest sum wins, unless a script that pages of the leader never show
    // holds at least the share of the leader's sum that `script_overrides` gives (the
    // network reads some Arabic faces as upside-down Greek, while Greek pages give Arabic
    // next to nothing). The winner's best orientation goes first, with the confidence of its
    // lead over the next pair of another script or orientation.
    void decide_page();
    struct ScriptOverride {
        common::AlphabetE leader, other;
        double share;
    };
    static const std::vector<ScriptOverride>& script_overrides();
    // The heaviest pair's share of all votes, each weighted by its network output (0 without
    // votes): how settled the page's vote is.
    double leading_share() const;
    void truncate_to_max_nb_of_results_to_return();
    void finetune(const FineTuning& list);
    void compute_confidence();
    Candidate get_best_result_candidate();
    Candidate get_next_result(int i) const;
    const std::vector<Candidate>& get_all_results() const { return all_results; }
    size_t find_first_non_general_result() const;
    void swap(size_t a, size_t b);

    int get_best_result() const override { return all_results.empty() ? -1 : 0; }
    int get_next_best_result(int id) const override
    {
        return id >= 0 && size_t(id) + 1 < all_results.size() ? id + 1 : -1;
    }
    common::AlphabetE get_alphabet(int id) const override;
    int32_t get_orientation(int id) const override;
    double get_confidence(int id) const override;

    int max_nb_of_results_to_return = 1;

private:
    void init_alphabets_and_weights_for_fine_tuning();
    void sort_by_weight();

    std::vector<Candidate> all_results;
    bool sorted = false;
    FineTuning chinese_fine_tuning;
    FineTuning latin_fine_tuning;
};

} // namespace ocr
