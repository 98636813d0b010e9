#include "gf.h"

#include <algorithm>
#include <array>

namespace qbc {
namespace {

// GF(256) with the QR polynomial x^8 + x^4 + x^3 + x^2 + 1; generator roots a^0 .. a^(e-1).
struct Gf256 {
    std::array<int, 512> exp{};
    std::array<int, 256> log{};
    Gf256()
    {
        int x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[size_t(i)] = x;
            log[size_t(x)] = i;
            x <<= 1;
            if (x & 0x100)
                x ^= 0x11D;
        }
        for (int i = 255; i < 512; ++i)
            exp[size_t(i)] = exp[size_t(i - 255)];
    }
    int mul(int a, int b) const { return (a && b) ? exp[size_t(log[size_t(a)] + log[size_t(b)])] : 0; }
    int div(int a, int b) const { return a ? exp[size_t(log[size_t(a)] + 255 - log[size_t(b)])] : 0; }
    int pow(int i) const { return exp[size_t(((i % 255) + 255) % 255)]; }
};

const Gf256& gf256()
{
    static const Gf256 g;
    return g;
}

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

bool rs256_correct(std::vector<int>& block, int ec_count)
{
    const Gf256& g = gf256();
    const int n = int(block.size());
    if (ec_count <= 0 || n > 255)
        return ec_count <= 0;
    std::vector<int> s(static_cast<size_t>(ec_count));
    bool clean = true;
    for (int j = 0; j < ec_count; ++j) {
        int r = 0;
        const int x = g.pow(j);
        for (int c : block)
            r = g.mul(r, x) ^ c;
        s[size_t(j)] = r;
        clean = clean && r == 0;
    }
    if (clean)
        return true;
    // Berlekamp-Massey for the error locator sigma (lowest power first).
    std::vector<int> C{1}, B{1};
    int L = 0, m = 1, b = 1;
    for (int k = 0; k < ec_count; ++k) {
        int d = s[size_t(k)];
        for (int i = 1; i <= L && i < int(C.size()); ++i)
            d ^= g.mul(C[size_t(i)], s[size_t(k - i)]);
        if (d == 0) {
            ++m;
            continue;
        }
        std::vector<int> T = C;
        const int coef = g.div(d, b);
        if (C.size() < B.size() + size_t(m))
            C.resize(B.size() + size_t(m), 0);
        for (size_t i = 0; i < B.size(); ++i)
            C[i + size_t(m)] ^= g.mul(coef, B[i]);
        if (2 * L <= k) {
            L = k + 1 - L;
            B = T;
            b = d;
            m = 1;
        } else {
            ++m;
        }
    }
    if (2 * L > ec_count)
        return false;
    // Chien search: position p (power of x, 0 = last codeword) is an error when sigma(a^-p) = 0.
    std::vector<int> pos;
    for (int p = 0; p < n; ++p) {
        const int xinv = g.pow(-p);
        int r = 0;
        for (size_t i = C.size(); i-- > 0;)
            r = g.mul(r, xinv) ^ C[i];
        if (r == 0)
            pos.push_back(p);
    }
    if (int(pos.size()) != L)
        return false;
    // Forney: omega = S(x) * sigma(x) mod x^ec; with roots starting at a^0,
    // e_p = X * omega(X^-1) / sigma'(X^-1) ... written for b = 0: e = X^(1-b) omega / sigma'.
    std::vector<int> omega(size_t(ec_count), 0);
    for (int i = 0; i < ec_count; ++i)
        for (size_t j = 0; j < C.size() && int(j) <= i; ++j)
            omega[size_t(i)] ^= g.mul(s[size_t(i) - j], C[j]);
    for (int p : pos) {
        const int X = g.pow(p), xinv = g.pow(-p);
        int om = 0;
        for (size_t i = omega.size(); i-- > 0;)
            om = g.mul(om, xinv) ^ omega[i];
        int der = 0; // formal derivative: odd terms
        for (size_t i = 1; i < C.size(); i += 2)
            der ^= g.mul(C[i], g.pow(-p * int(i - 1)));
        if (der == 0)
            return false;
        const int e = g.mul(X, g.div(om, der));
        block[size_t(n - 1 - p)] ^= e;
    }
    for (int j = 0; j < ec_count; ++j) {
        int r = 0;
        const int x = g.pow(j);
        for (int c : block)
            r = g.mul(r, x) ^ c;
        if (r)
            return false;
    }
    return true;
}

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
