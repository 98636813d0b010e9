#include "gf.h"

#include <algorithm>
#include <array>

namespace qbc {

int alg_gen_powers(const int* poly, int* table, int capacity)
{
    const int m = poly[0];
    if (m < 1 || m > 16 || capacity < 2)
        return 0;
    int low = 0; // the polynomial without x^m
    for (int i = 0; i < m; ++i)
        low |= (poly[1 + i] & 1) << i;
    table[0] = 0;
    table[1] = 1;
    int count = 2, state = 1;
    for (int step = 0; step < (1 << m) - 2 && count < capacity; ++step) {
        state <<= 1;
        if (state >> m)
            state = (state & ((1 << m) - 1)) ^ low;
        if (state == 1)
            break;
        table[count++] = state;
    }
    return count;
}

namespace {

// GF(2^m) from its power table: L[T[k]] = k, so L[0] = 0 marks the zero element.
struct Field {
    int q = 0; // 2^m
    std::array<int, 256> T{}, L{};
    std::array<int, 512> exp{}; // a^i for i < 2 (q - 1): a product needs no modulo
    explicit Field(const std::array<int, 9>& poly)
    {
        q = alg_gen_powers(poly.data(), T.data(), int(T.size()));
        for (int k = 1; k < q; ++k)
            L[size_t(T[size_t(k)])] = k;
        for (int i = 0; i < 2 * (q - 1); ++i)
            exp[size_t(i)] = T[size_t(i % (q - 1) + 1)];
    }
    int mul(int a, int b) const { return (a && b) ? exp[size_t(L[size_t(a)] + L[size_t(b)] - 2)] : 0; }
    int inv(int a) const { return a ? T[size_t((q - 1 - (L[size_t(a)] - 1)) % (q - 1) + 1)] : 0; }
    // a^j for any integer j
    int pow(int j) const { return T[size_t(((j % (q - 1)) + (q - 1)) % (q - 1) + 1)]; }
};

const Field& gf16()
{
    static const Field f({4, 1, 1, 0, 0}); // x^4 + x + 1
    return f;
}

const Field& gf256()
{
    static const Field f({8, 1, 0, 1, 1, 1, 0, 0, 0}); // x^8 + x^4 + x^3 + x^2 + 1
    return f;
}

// Row-echelon form of a rows x cols matrix in place; returns its rank (the rows below it are zero).
int echelon(const Field& f, std::vector<int>& a, int rows, int cols, int pivot_cols)
{
    int rank = 0;
    for (int c = 0; c < pivot_cols && rank < rows; ++c) {
        int p = rank;
        while (p < rows && a[size_t(p * cols + c)] == 0)
            ++p;
        if (p == rows)
            continue;
        if (p != rank)
            for (int j = 0; j < cols; ++j)
                std::swap(a[size_t(p * cols + j)], a[size_t(rank * cols + j)]);
        const int iv = f.inv(a[size_t(rank * cols + c)]);
        for (int j = 0; j < cols; ++j)
            a[size_t(rank * cols + j)] = f.mul(a[size_t(rank * cols + j)], iv);
        for (int r = 0; r < rows; ++r) {
            const int factor = a[size_t(r * cols + c)];
            if (r == rank || factor == 0)
                continue;
            for (int j = 0; j < cols; ++j)
                a[size_t(r * cols + j)] ^= f.mul(factor, a[size_t(rank * cols + j)]);
        }
        ++rank;
    }
    return rank;
}

// Solves the m x m system whose augmented m x (m + 1) matrix is `a`; false when it is singular.
bool solve(const Field& f, std::vector<int>& a, int m, std::vector<int>& x)
{
    if (echelon(f, a, m, m + 1, m) < m)
        return false;
    x.resize(size_t(m));
    for (int i = 0; i < m; ++i)
        x[size_t(i)] = a[size_t(i * (m + 1) + m)];
    return true;
}

int format_remainder(int word)
{
    for (int i = 14; i >= 10; --i)
        if (word & (1 << i))
            word ^= 0x537 << (i - 10); // x^10 + x^8 + x^5 + x^4 + x^2 + x + 1
    return word;
}

} // namespace

int dtct_bch_1(int word)
{
    const Field& f = gf16();
    word &= 0x7FFF;
    auto syndrome = [&](int j) {
        int s = 0;
        for (int i = 0; i < 15; ++i)
            if (word & (1 << i))
                s ^= f.pow(i * j);
        return s;
    };
    const int s1 = syndrome(1), s3 = syndrome(3), s5 = syndrome(5);
    if (s1 == 0 && s3 == 0 && s5 == 0)
        return word; // a binary BCH word with S1 = S3 = S5 = 0 has every syndrome 0
    // Error locator 1 + l1 x + l2 x^2 + l3 x^3 directly from the syndromes (up to three errors).
    const int s1_3 = f.mul(s1, f.mul(s1, s1));
    const int d = s1_3 ^ s3;
    int l1 = s1, l2 = 0, l3 = 0;
    if (d != 0) {
        l2 = f.mul(f.mul(f.mul(s1, s1), s3) ^ s5, f.inv(d));
        l3 = d ^ f.mul(s1, l2);
    }
    if (l1 == 0 && l2 == 0 && l3 == 0)
        return -1; // syndromes no locator explains: more errors than the code corrects
    int fixed = word, roots = 0;
    for (int i = 0; i < 15; ++i) {
        const int x = f.pow(-i);
        const int v = 1 ^ f.mul(l1, x) ^ f.mul(l2, f.mul(x, x)) ^ f.mul(l3, f.mul(x, f.mul(x, x)));
        if (v == 0)
            fixed ^= 1 << i, ++roots;
    }
    // Flipping the roots of a locator of more than three errors may leave a non-codeword:
    // that is a failure, not a format word.
    if (roots == 0 || format_remainder(fixed) != 0)
        return -1;
    return fixed;
}

int dtct_bch_3(int word)
{
    if (word < 0 || word >= (1 << 18))
        return -1;
    int r = word;
    for (int i = 17; i >= 12; --i)
        if (r & (1 << i))
            r ^= 0x1F25 << (i - 12); // x^12 + x^11 + x^10 + x^9 + x^8 + x^5 + x^2 + 1
    return r == 0 ? word : -1;
}

std::pair<int, int> dtct_bch_2(int* data, int k, int* ec, int e, int t)
{
    if (t <= 0)
        return {0, 0};
    const int n = k + e;
    if (k < 0 || e < 2 * t || n > 255 || (k > 0 && !data) || !ec)
        return {-1, 0};
    const Field& f = gf256();
    // Received polynomial: the first data codeword is the coefficient of x^(n-1).
    std::vector<int> r(data, data + k);
    r.insert(r.end(), ec, ec + e);
    auto syndromes = [&](std::vector<int>& s) {
        s.assign(size_t(e), 0);
        bool zero = true;
        for (int j = 0; j < e; ++j) {
            int v = 0; // Horner at a^j: v * a^j by the logarithm of v
            for (int c : r)
                v = (v ? f.exp[size_t(f.L[size_t(v)] - 1 + j)] : 0) ^ c;
            s[size_t(j)] = v;
            zero = zero && v == 0;
        }
        return zero;
    };
    std::vector<int> S;
    if (syndromes(S))
        return {0, 0};
    // Correction uses the first 2t syndromes; the check codewords beyond them (the misdecode
    // protection of small symbols) only confirm.
    if (std::all_of(S.begin(), S.begin() + 2 * t, [](int v) { return v == 0; }))
        return {-1, 0};
    // Rank of the t x (t + 1) syndrome matrix: nu errors give rank nu. Full rank (nu = t)
    // leaves no locator, so at most t - 1 errors are corrected.
    std::vector<int> m(size_t(t) * size_t(t + 1));
    for (int i = 0; i < t; ++i)
        for (int j = 0; j <= t; ++j)
            m[size_t(i * (t + 1) + j)] = S[size_t(i + j)];
    const int nu = echelon(f, m, t, t + 1, t + 1);
    if (nu == t || nu == 0)
        return {-1, 0};
    // Locator coefficients: S(i + nu) = sum_j lambda(nu - j) S(i + j), i = 0 .. nu - 1.
    std::vector<int> a(size_t(nu) * size_t(nu + 1)), c;
    for (int i = 0; i < nu; ++i) {
        for (int j = 0; j < nu; ++j)
            a[size_t(i * (nu + 1) + j)] = S[size_t(i + j)];
        a[size_t(i * (nu + 1) + nu)] = S[size_t(i + nu)];
    }
    if (!solve(f, a, nu, c))
        return {-1, 0};
    // Positions: x^p is in error when the locator 1 + sum lambda(l) x^l vanishes at a^-p.
    std::vector<int> pos, X;
    for (int p = 0; p < n; ++p) {
        const int xi = f.pow(-p);
        int v = 1, xl = 1;
        for (int l = 1; l <= nu; ++l) {
            xl = f.mul(xl, xi);
            v ^= f.mul(c[size_t(nu - l)], xl);
        }
        if (v == 0)
            pos.push_back(p), X.push_back(f.pow(p));
    }
    const int found = int(pos.size());
    // A locator whose roots are fewer than its degree (or lie outside the block) names no
    // real error pattern: the block is beyond correction.
    if (found != nu)
        return {-1, 0};
    // Magnitudes: S(j) = sum_i Y(i) X(i)^j, j = 0 .. found - 1.
    std::vector<int> b(size_t(found) * size_t(found + 1)), y;
    for (int j = 0; j < found; ++j) {
        for (int i = 0; i < found; ++i)
            b[size_t(j * (found + 1) + i)] = f.pow(j * (f.L[size_t(X[size_t(i)])] - 1));
        b[size_t(j * (found + 1) + found)] = S[size_t(j)];
    }
    if (!solve(f, b, found, y))
        return {-1, 0};
    for (int i = 0; i < found; ++i)
        r[size_t(n - 1 - pos[size_t(i)])] ^= y[size_t(i)];
    // The corrected block must be a codeword of every check codeword.
    if (!syndromes(S))
        return {-1, 0};
    std::copy(r.begin(), r.begin() + k, data);
    std::copy(r.begin() + k, r.end(), ec);
    return {0, found};
}

namespace {

// Prime field arithmetic modulo 929 with the PDF417 generator roots 3^1 .. 3^k.
constexpr int P = 929;
int mod(int64_t a)
{
    a %= P;
    return int(a < 0 ? a + P : a);
}
int pw(int b, int e)
{
    int64_t r = 1, x = b;
    e %= (P - 1);
    if (e < 0)
        e += P - 1;
    while (e) {
        if (e & 1)
            r = r * x % P;
        x = x * x % P;
        e >>= 1;
    }
    return int(r);
}

} // namespace

std::vector<int> rs929_encode(const std::vector<int>& data, int k)
{
    // generator g(x) = prod (x - 3^i), i = 1..k; coefficients highest first
    std::vector<int> gen{1};
    for (int i = 1; i <= k; ++i) {
        const int root = pw(3, i);
        std::vector<int> next(gen.size() + 1, 0);
        for (size_t j = 0; j < gen.size(); ++j) {
            next[j] = mod(next[j] + gen[j]);
            next[j + 1] = mod(next[j + 1] - int64_t(gen[j]) * root);
        }
        gen = next;
    }
    std::vector<int> rem(size_t(k), 0);
    for (int d : data) {
        const int f = mod(d + rem[0]);
        for (int j = 0; j < k - 1; ++j)
            rem[size_t(j)] = mod(rem[size_t(j) + 1] - int64_t(f) * gen[size_t(j) + 1]);
        rem[size_t(k) - 1] = mod(-int64_t(f) * gen[size_t(k)]);
    }
    for (int& r : rem)
        r = mod(-int64_t(r));
    return rem;
}

} // namespace qbc
