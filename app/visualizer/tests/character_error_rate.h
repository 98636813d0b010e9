// How far a recognized text is from its reference, as the OCR tests measure it: the edit
// distance over the reference's length, white space folded to one blank (line and paragraph
// breaks are the layout's).
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace ocrtest
{

inline std::string folded(const std::string& text)
{
    std::istringstream in(text);
    std::string out;
    for (std::string w; in >> w;)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

inline double characterErrorRate(const std::string& reference, const std::string& text)
{
    const std::string a = folded(reference), b = folded(text);
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({ row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = up;
        }
    }
    return a.empty() ? 0.0 : double(row[b.size()]) / double(a.size());
}

} // namespace ocrtest
