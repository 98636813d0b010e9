// A decoded EAN or UPC text checked against the bars it was read from: the symbol the text
// stands for is drawn as modules, and the measured edges must follow the drawn ones along a
// smooth scale (perspective and a bottle's curve bend it), each edge within a fraction of a
// module. A misread digit moves edges by a module or more; its check digit passes one time in
// ten, the drawing hardly ever.
#include "linear_verify.h"

#include <cmath>
#include <cstring>
#include <string>

namespace qbc {
namespace {

// Seven-module patterns of the digits, bit 6 first: set A (odd parity) and set B (even parity)
// of the left half; the right half's set C is set A inverted.
constexpr uint8_t kSetA[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};
constexpr uint8_t kSetB[10] = {0x27, 0x33, 0x1B, 0x21, 0x1D, 0x39, 0x05, 0x11, 0x09, 0x17};
// Parities of the left half by EAN-13's leading digit, and of UPC-E's digits by its check
// digit (number system 0).
constexpr const char* kLeadSets[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                       "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
constexpr const char* kUpceSets[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                       "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};

void put(std::string& m, int pattern, bool invert)
{
    for (int b = 6; b >= 0; --b)
        m += char(((pattern >> b) & 1) != int(invert) ? '1' : '0');
}

bool digits(const char* t, int n)
{
    for (int i = 0; i < n; ++i)
        if (t[i] < '0' || t[i] > '9')
            return false;
    return true;
}

// The modules of the symbol a text of the type stands for ('1' dark), empty when the text is
// not in the form the decoders write.
std::string modules_of(int64_t type, const char* t)
{
    const int n = int(std::strlen(t));
    std::string m;
    auto half = [&](const char* d, int count, const char* sets) {
        for (int i = 0; i < count; ++i)
            put(m, sets && sets[i] == 'B' ? kSetB[d[i] - '0'] : kSetA[d[i] - '0'], false);
    };
    auto right = [&](const char* d, int count) {
        for (int i = 0; i < count; ++i)
            put(m, kSetA[d[i] - '0'], true);
    };
    switch (type) {
    case kTypeEan13:
    case kTypeUpcA: {
        std::string d = n == 12 ? std::string("0").append(t) : std::string(t);
        if (d.size() != 13 || !digits(d.c_str(), 13))
            return {};
        m = "101";
        half(d.c_str() + 1, 6, kLeadSets[d[0] - '0']);
        m += "01010";
        right(d.c_str() + 7, 6);
        m += "101";
        return m;
    }
    case kTypeEan8:
        if (n != 8 || !digits(t, 8))
            return {};
        m = "101";
        half(t, 4, nullptr);
        m += "01010";
        right(t + 4, 4);
        m += "101";
        return m;
    case kTypeUpcE:
        if (n != 7 || !digits(t, 7))
            return {};
        m = "101";
        half(t, 6, kUpceSets[t[6] - '0']);
        m += "010101";
        return m;
    default: return {};
    }
}

} // namespace

double edge_fit_residual(int64_t type, const char* text, const find_ha_bar* bars, int count)
{
    const std::string m = modules_of(type, text);
    if (m.empty())
        return -1;
    // Edges of the drawing in modules: a bar's leading edge, then its trailing one.
    std::vector<double> ideal;
    for (size_t i = 0; i < m.size(); ++i) {
        const bool dark = m[i] == '1', before = i > 0 && m[i - 1] == '1';
        if (dark != before)
            ideal.push_back(double(i));
    }
    if (m.back() == '1')
        ideal.push_back(double(m.size()));
    if (int(ideal.size()) != 2 * count)
        return -1;
    // Least squares of edge = c0 + c1 M + c2 M^2 + c3 M^3 + c4 [trailing edge]: the scale bends
    // smoothly (perspective, the sine of a bottle's curve), and ink spread or blur moves
    // trailing edges against leading ones. M runs from -1 to 1 over the symbol.
    constexpr int kTerms = 5;
    double a[kTerms][kTerms + 1] = {};
    const double span = ideal.back();
    auto terms = [&](int k, double out[kTerms]) {
        const double x = 2 * ideal[size_t(k)] / span - 1;
        out[0] = 1, out[1] = x, out[2] = x * x, out[3] = x * x * x, out[4] = double(k % 2);
    };
    for (int k = 0; k < 2 * count; ++k) {
        double row[kTerms + 1];
        terms(k, row);
        row[kTerms] = (k % 2 == 0 ? bars[k / 2].start : bars[k / 2].start + bars[k / 2].width) / 16.0;
        for (int i = 0; i < kTerms; ++i)
            for (int j = 0; j <= kTerms; ++j)
                a[i][j] += row[i] * row[j];
    }
    for (int c = 0; c < kTerms; ++c) {
        int piv = c;
        for (int r = c + 1; r < kTerms; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[piv][c]))
                piv = r;
        if (std::fabs(a[piv][c]) < 1e-12)
            return -1;
        for (int j = 0; j <= kTerms; ++j)
            std::swap(a[c][j], a[piv][j]);
        for (int r = 0; r < kTerms; ++r)
            if (r != c) {
                const double f = a[r][c] / a[c][c];
                for (int j = c; j <= kTerms; ++j)
                    a[r][j] -= f * a[c][j];
            }
    }
    double c[kTerms];
    for (int i = 0; i < kTerms; ++i)
        c[i] = a[i][kTerms] / a[i][i];
    const double length = (bars[count - 1].start + bars[count - 1].width - bars[0].start) / 16.0;
    const double module = length / span;
    if (module <= 0 || c[1] <= 0)
        return -1;
    double sum = 0;
    for (int k = 0; k < 2 * count; ++k) {
        double t[kTerms];
        terms(k, t);
        const double p = (k % 2 == 0 ? bars[k / 2].start : bars[k / 2].start + bars[k / 2].width) / 16.0;
        double fit = 0;
        for (int i = 0; i < kTerms; ++i)
            fit += c[i] * t[i];
        sum += (p - fit) * (p - fit);
    }
    return std::sqrt(sum / (2 * count)) / module;
}

} // namespace qbc
