// Walks over the blob graphs of the in-memory result: owners and overlaps, reachability, cutting
// paths, engines that agree on a reading, and pruning improbable candidates.
#include "base/basic_exception.h"
#include "result/basic_ocr_result.h"

#include <iostream>
#include <map>
#include <utility>
#include <vector>

namespace ocr {

using common::ID;

void BasicOCRResult::get_list_words_per_blobs(ID<Blob> start, ID<Word> w, BlobOwners& owners,
                                              WordOverlaps& overlaps) const
{
    // A blob seen twice in one walk adds nothing; marking them keeps shared paths linear.
    BlobSet seen;
    std::vector<ID<Blob>> stack{start};
    while (!stack.empty()) {
        const ID<Blob> b = stack.back();
        stack.pop_back();
        if (b.is_null() || !seen.insert(b).second)
            continue;
        auto [owner, added] = owners.emplace(b, w);
        if (!added) {
            if (owner->second == w)
                continue;
            overlaps[owner->second] = w;
        }
        stack.push_back(get_next_blob(b));
        stack.push_back(get_next_alternate(b));
    }
}

bool BasicOCRResult::check_blob_doesnt_belongs_to_other_words_recursive(ID<Blob> start, ID<Word> w,
                                                                        BlobOwners& owners) const
{
    std::vector<ID<Blob>> stack{start};
    while (!stack.empty()) {
        const ID<Blob> b = stack.back();
        stack.pop_back();
        if (b.is_null())
            continue;
        auto [owner, added] = owners.emplace(b, w);
        if (!added) {
            if (owner->second == w)
                continue;
            std::cout << "The blob number " << b.id << " in word " << w.id << " is already part of the word "
                      << owner->second.id << std::endl;
            return false;
        }
        stack.push_back(get_next_blob(b));
        stack.push_back(get_next_alternate(b));
    }
    return true;
}

bool BasicOCRResult::check_that_blobs_belong_to_only_one_word(ID<Line> l) const
{
    BlobOwners owners;
    for (ID<Word> w : word_chain(l))
        if (!check_blob_doesnt_belongs_to_other_words_recursive(get_first_blob(w), w, owners))
            return false;
    return true;
}

void BasicOCRResult::get_blobs_reachable_from_starting_point(ID<Blob> start, BlobSet& reachable) const
{
    std::vector<ID<Blob>> stack{start};
    while (!stack.empty()) {
        const ID<Blob> b = stack.back();
        stack.pop_back();
        if (b.is_null() || !reachable.insert(b).second)
            continue;
        stack.push_back(get_next_alternate(b));
        stack.push_back(get_next_blob(b));
    }
}

void BasicOCRResult::remove_all_paths_to_blobs_recursive(const BlobSet& targets, ID<Blob> start, BlobSet& visited)
{
    std::vector<ID<Blob>> stack{start};
    while (!stack.empty()) {
        const ID<Blob> b = stack.back();
        stack.pop_back();
        if (b.is_null() || !visited.insert(b).second)
            continue;
        BasicBlob& record = blob(b);
        if (targets.count(ID<Blob>(record.next_blob)))
            record.next_blob = -1;
        if (targets.count(ID<Blob>(record.first_alternate)))
            record.first_alternate = -1;
        stack.push_back(ID<Blob>(record.first_alternate));
        stack.push_back(ID<Blob>(record.next_blob));
    }
}

void BasicOCRResult::remove_all_paths_to_blob_and_blobs_reachable_from_blob(ID<Blob> x, ID<Word> w)
{
    if (w.is_null() || x.is_null())
        return;
    BlobSet targets;
    get_blobs_reachable_from_starting_point(x, targets);
    if (targets.count(get_first_blob(w))) {
        word(w).first_blob = -1;
        return;
    }
    BlobSet visited;
    remove_all_paths_to_blobs_recursive(targets, get_first_blob(w), visited);
}

// ---- engines that agree ----------------------------------------------------------------------------

void BasicOCRResult::set_engines_that_have_blob_as_best_solution()
{
    for_each_line(false, [&](ID<Line> l) {
        for (ID<Word> w : word_chain(l)) {
            BlobSet visited;
            set_engines_that_have_blob_as_best_solution(visited, get_first_blob(w), true);
        }
    });
}

void BasicOCRResult::set_engines_that_have_blob_as_best_solution(BlobSet& visited, ID<Blob> start, bool head)
{
    std::vector<std::pair<ID<Blob>, bool>> stack{{start, head}};
    while (!stack.empty()) {
        const auto [b, is_head] = stack.back();
        stack.pop_back();
        if (b.is_null() || visited.count(b))
            continue;
        if (is_head) {
            std::map<int, std::wstring> best; // by engine, in increasing order
            size_t steps = 0;
            for (ID<Blob> m = b; !m.is_null(); m = get_next_alternate(m)) {
                if (++steps > blobs.size())
                    throw common::KitError("cyclic alternate chain in result");
                if (blob(m).is_best_candidate_current_engine)
                    best[blob(m).engine_that_recognized_blob] = blob(m).value;
                visited.insert(m);
            }
            for (ID<Blob> m = b; !m.is_null(); m = get_next_alternate(m)) {
                BasicBlob& record = blob(m);
                for (const auto& [engine, text] : best)
                    if (record.value == text && engine != record.engine_that_recognized_blob)
                        record.engines_with_same_best_solution.push_back(static_cast<EngineName>(engine));
            }
        }
        stack.emplace_back(get_next_alternate(b), false);
        stack.emplace_back(get_next_blob(b), true);
    }
}

// ---- pruning -----------------------------------------------------------------------------------------

void BasicOCRResult::prune_graph()
{
    for_each_line(false, [&](ID<Line> l) {
        for (ID<Word> w : word_chain(l)) {
            std::unordered_set<BlobAndPreviousBlob, BlobAndPreviousBlobHash> visited;
            prune_graph(visited, w, ID<Blob>(), get_first_blob(w), true);
        }
    });
}

void BasicOCRResult::prune_graph(std::unordered_set<BlobAndPreviousBlob, BlobAndPreviousBlobHash>& visited,
                                 ID<Word> w, ID<Blob> previous, ID<Blob> start, bool head)
{
    struct Visit {
        ID<Blob> blob, previous;
        bool head;
    };
    std::vector<Visit> stack{{start, previous, head}};
    while (!stack.empty()) {
        const Visit v = stack.back();
        stack.pop_back();
        const ID<Blob> b = v.blob, p = v.previous;
        if (b.is_null() || !visited.insert(BlobAndPreviousBlob{b, p, w}).second)
            continue;
        if (v.head) {
            const auto first_char = [](const BasicBlob& r) { return r.value.empty() ? wchar_t(0) : r.value.front(); };
            std::map<int, double> best;
            std::map<std::pair<int, wchar_t>, std::pair<double, int>> best_pair;
            size_t steps = 0;
            for (ID<Blob> m = b; !m.is_null(); m = get_next_alternate(m)) {
                if (++steps > blobs.size())
                    throw common::KitError("cyclic alternate chain in result");
                const BasicBlob& r = blob(m);
                auto it = best.find(r.nb_pixels);
                if (it == best.end() || r.local_proba > it->second)
                    best[r.nb_pixels] = r.local_proba;
                const std::pair<int, wchar_t> key{r.nb_pixels, first_char(r)};
                auto pit = best_pair.find(key);
                if (pit == best_pair.end() || r.local_proba > pit->second.first)
                    best_pair[key] = {r.local_proba, r.engine_that_recognized_blob};
            }
            ID<Blob> kept;
            for (ID<Blob> g = b; !g.is_null();) {
                const BasicBlob& r = blob(g);
                const ID<Blob> alternate(r.first_alternate);
                const double limit = best[r.nb_pixels] / 3;
                const auto [x, engine] = best_pair[{r.nb_pixels, first_char(r)}];
                const int s = r.engine_that_recognized_blob;
                const bool removed = r.local_proba < limit ||
                                     (x > r.local_proba && ((engine == ENGINE_ASIAN && s == ENGINE_CLASSIC) ||
                                                            (engine == ENGINE_CLASSIC && s == ENGINE_ASIAN)));
                if (removed) {
                    if (!kept.is_null())
                        blob(kept).first_alternate = alternate.id;
                    else if (!p.is_null())
                        blob(p).next_blob = alternate.id;
                    else
                        word(w).first_blob = alternate.id;
                } else {
                    kept = g;
                }
                g = alternate;
            }
        }
        stack.push_back({get_next_alternate(b), p, false});
        stack.push_back({get_next_blob(b), b, true});
    }
}

} // namespace ocr
