// Line activations built frame by frame for the line road's tests: each frame gives some of the
// labels (the alphabet's characters, '-' for the blank) their probabilities, the others sharing
// what is left.
#pragma once

#include "rereading.h"
#include "reading/reading.h"

#include <string>
#include <utility>
#include <vector>

namespace rereading_test
{

inline rereading::LineActivations frame_activations(
    const std::u16string& alphabet, const std::vector<std::vector<std::pair<char16_t, float>>>& frames)
{
    rereading::LineActivations v;
    v.alphabet = alphabet;
    const std::u16string labels = alphabet + u"-";
    v.labels = int(labels.size());
    for (const auto& f : frames) {
        float given = 0;
        for (const auto& [c, p] : f)
            given += p;
        for (char16_t l : labels) {
            float p = (1 - given) / float(labels.size() - f.size());
            for (const auto& [c, q] : f)
                if (c == l)
                    p = q;
            v.probs.push_back(p);
        }
    }
    return v;
}

} // namespace rereading_test
