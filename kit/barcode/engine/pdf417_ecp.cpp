// PDF417 Reed-Solomon correction over the prime field GF(929), generator 3: erasures (cells the
// vote left empty) and errors together, through modified syndromes, Berlekamp-Massey, a Chien
// search over the whole field and Forney's formula. Two check codewords are always kept back
// for detection, so that a badly read matrix is refused rather than "corrected" into garbage.
#include "pdf417.h"

#include <array>

namespace qbc {
namespace {

constexpr int P = 929;

struct EcpTables {
    std::array<int16_t, 929> exp3{};    // 3^i mod 929, entry 928 is 1 again
    std::array<int16_t, 929> inverse{}; // inverse of i, entry 0 is 0
    std::array<int16_t, 929> log3{};    // discrete logarithm of i, entry 0 is 929
};

constexpr EcpTables make_tables()
{
    EcpTables t;
    int x = 1;
    for (int i = 0; i <= 928; ++i) {
        t.exp3[size_t(i)] = int16_t(x);
        if (i < 928)
            t.log3[size_t(x)] = int16_t(i);
        x = x * 3 % P;
    }
    t.log3[0] = 929;
    for (int i = 1; i < P; ++i)
        t.inverse[size_t(i)] = t.exp3[size_t((928 - t.log3[size_t(i)]) % 928)];
    return t;
}

constexpr EcpTables kTables = make_tables();
static_assert(kTables.exp3[928] == 1 && kTables.exp3[1] == 3 && kTables.log3[3] == 1);
static_assert(kTables.inverse[3] * 3 % P == 1 && kTables.inverse[928] == 928);

constexpr int kPoly = 1024;  // coefficients of a working polynomial
constexpr int kCopy = 16384; // codewords of the working copy

inline int md(int64_t v)
{
    v %= P;
    return int(v < 0 ? v + P : v);
}
inline int mul(int a, int b)
{
    return int(int64_t(a) * b % P);
}
inline int inv(int a)
{
    return kTables.inverse[size_t(md(a))];
}
// 3^p for any p >= 0
inline int pow3(int p)
{
    return kTables.exp3[size_t(p % 928)];
}

// Horner evaluation of a polynomial of `terms` coefficients, lowest degree first.
int eval(const int* poly, int terms, int x)
{
    int r = 0;
    for (int i = terms; i-- > 0;)
        r = md(int64_t(r) * x + poly[i]);
    return r;
}

using Poly = std::array<int, kPoly>;
using Copy = std::array<int, kCopy>;

// The erased cells (negative codewords), from the last codeword (position 0) on, and their
// locator Le(x) = prod (1 - 3^p x). Only D - 2 are taken, so that two check codewords stay for
// detection; the cells taken are set to 0.
struct Erasures {
    Poly locator {}; // Le, lowest degree first
    int terms = 1;
    Poly positions {};
    int taken = 0;
    int count = 0; // all erased cells, taken or not
};

Erasures take_erasures(int32_t* codewords, Copy& copy, int n, int D)
{
    Erasures er;
    er.locator[0] = 1;
    for (int p = 0; p < n; ++p) {
        const int i = n - 1 - p;
        if (copy[size_t(i)] >= 0)
            continue;
        ++er.count;
        if (er.taken >= D - 2)
            continue;
        // Le(x) *= (1 - 3^p x)
        const int X = pow3(p);
        for (int k = er.terms; k > 0; --k)
            er.locator[size_t(k)] = md(er.locator[size_t(k)] - int64_t(X) * er.locator[size_t(k - 1)]);
        ++er.terms;
        er.positions[size_t(er.taken++)] = p;
        codewords[i] = 0;
        copy[size_t(i)] = 0;
    }
    return er;
}

// Syndromes S_1 .. S_D (index j), S_0 = 0; true when all are zero.
bool syndromes(const Copy& copy, int n, int D, Poly& S)
{
    bool clean = true;
    for (int j = 1; j <= D; ++j) {
        const int x = pow3(j);
        int r = 0;
        for (int i = 0; i < n; ++i)
            r = md(int64_t(r) * x + (copy[size_t(i)] < 0 ? 0 : copy[size_t(i)]));
        S[size_t(j)] = r;
        clean = clean && r == 0;
    }
    return clean;
}

// Modified syndromes T(x) = Le(x) (1 + S(x)) - 1, up to x^D.
Poly modified_syndromes(const Erasures& er, const Poly& S, int D)
{
    Poly T {};
    for (int j = 0; j <= D; ++j) {
        int64_t acc = 0;
        for (int k = 0; k <= j && k < er.terms; ++k)
            acc += int64_t(er.locator[size_t(k)]) * (j - k == 0 ? 1 : S[size_t(j - k)]);
        T[size_t(j)] = md(acc - (j == 0 ? 1 : 0));
    }
    return T;
}

// The error locator s(x), by Berlekamp-Massey over T_(e+1) .. T_D.
Poly berlekamp_massey(const Poly& T, int e, int D)
{
    Poly s {}, B {}, prev {};
    s[0] = 1, B[0] = 1;
    int L = 0, b = 1, m = 1;
    const int steps = D - e;
    for (int r = 0; r < steps; ++r) {
        int64_t acc = 0;
        for (int i = 0; i <= L; ++i)
            acc += int64_t(s[size_t(i)]) * T[size_t(e + 1 + r - i)];
        const int d = md(acc);
        if (d == 0) {
            ++m;
            continue;
        }
        prev = s;
        const int coef = mul(d, inv(b));
        for (int i = 0; i + m <= D; ++i)
            s[size_t(i + m)] = md(s[size_t(i + m)] - int64_t(coef) * B[size_t(i)]);
        if (2 * L <= r) {
            L = r + 1 - L;
            B = prev;
            b = d;
            m = 1;
        } else {
            ++m;
        }
    }
    return s;
}

// Chien search over the whole field: the positions of the locator's roots (the first kPoly of
// them) and how many there are.
int chien_search(const Poly& s, int terms, Poly& positions)
{
    int t = 0;
    for (int x = 1; x < P; ++x) {
        if (eval(s.data(), terms, x) != 0)
            continue;
        if (t < kPoly)
            positions[size_t(t)] = kTables.log3[size_t(inv(x))];
        ++t;
    }
    return t;
}

// Forney's formula over the errata locator L(x) = Le(x) s(x) and evaluator W(x) = s(x) (1 + T(x)).
class Forney
{
public:
    Forney(const Erasures& er, const Poly& s, int sTerms, const Poly& T, int D)
        : D_(D)
    {
        terms_ = er.terms + sTerms - 1;
        Poly Lx {};
        for (int i = 0; i < er.terms; ++i)
            for (int k = 0; k < sTerms; ++k)
                Lx[size_t(i + k)] = md(Lx[size_t(i + k)] + int64_t(er.locator[size_t(i)]) * s[size_t(k)]);
        for (int j = 0; j <= D; ++j) {
            int64_t acc = 0;
            for (int k = 0; k <= j && k < sTerms; ++k)
                acc += int64_t(s[size_t(k)]) * (j - k == 0 ? 1 + T[0] : T[size_t(j - k)]);
            W_[size_t(j)] = md(acc);
        }
        // L'(x): formal derivative
        for (int i = 1; i < terms_; ++i)
            dL_[size_t(i - 1)] = mul(i % P, Lx[size_t(i)]);
    }

    // Corrects the codeword at position p; false for an error found on an erased cell (a
    // double root, no value).
    bool fix(Copy& copy, int n, int p) const
    {
        const int X = pow3(p), Xi = pow3(928 - p % 928);
        const int w = eval(W_.data(), D_ + 1, Xi);
        const int dl = eval(dL_.data(), terms_ - 1, Xi);
        if (dl == 0)
            return false;
        const int i = n - 1 - p;
        copy[size_t(i)] = md(copy[size_t(i)] + int64_t(mul(X, w)) * inv(dl));
        return true;
    }

private:
    int D_;
    int terms_ = 0;
    Poly W_ {}, dL_ {};
};

} // namespace

const int16_t* exp3_modulo() { return kTables.exp3.data(); }
const int16_t* inverse_modulo() { return kTables.inverse.data(); }
const int16_t* log3_modulo() { return kTables.log3.data(); }

void ecp_init_tables() { }

int do_ecp(int32_t* codewords, int n, int level, int relaxed)
{
    if (!codewords || level < 0 || level > 8)
        return -1;
    const int D = 1 << (level + 1);
    // Positions count modulo the group order 928: a longer array has no unique error position
    // (and no valid symbol holds more than 928 codewords).
    if (n <= D || n > 928 || n > kCopy)
        return -1;

    Copy copy {};
    for (int i = 0; i < n; ++i)
        copy[size_t(i)] = codewords[i];
    const Erasures er = take_erasures(codewords, copy, n, D);
    const int e = er.count;
    if (e >= 1 && e >= D - 2)
        return -1;
    Poly S {};
    if (syndromes(copy, n, D, S) && e == 0) {
        for (int i = 0; i < n; ++i)
            codewords[i] = copy[size_t(i)];
        return 0;
    }
    const Poly T = modified_syndromes(er, S, D);
    const Poly s = berlekamp_massey(T, e, D);
    int degree = 0;
    for (int i = 0; i <= D - e; ++i)
        if (s[size_t(i)] != 0)
            degree = i;
    const int sTerms = D - e + 1;
    Poly errorPos {};
    const int t = chien_search(s, sTerms, errorPos);

    // Acceptance: stay two check codewords short of the capacity, and with erasures demand one
    // more unless the checks are relaxed.
    if (!relaxed && e > 0 && t <= 3 && e + 2 * t > D - 3)
        return -1;
    if (t != degree || e + 2 * t > D - 2)
        return -1;
    // An error outside the array belongs to no symbol of this length.
    for (int k = 0; k < t; ++k)
        if (errorPos[size_t(k)] >= n)
            return -1;

    // Errors, then erasures.
    const Forney forney(er, s, sTerms, T, D);
    for (int k = 0; k < t; ++k)
        if (!forney.fix(copy, n, errorPos[size_t(k)]))
            return -1;
    for (int k = 0; k < er.taken; ++k)
        if (!forney.fix(copy, n, er.positions[size_t(k)]))
            return -1;
    for (int i = 0; i < n; ++i)
        codewords[i] = copy[size_t(i)];
    return 0;
}

} // namespace qbc
