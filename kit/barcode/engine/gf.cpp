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
int inv(int a)
{
    return pw(a, P - 2);
}

// Evaluates a polynomial given highest power first.
template <class F>
int eval_poly(const std::vector<int>& p, int x, F mulf, int (*addf)(int, int))
{
    int r = 0;
    for (int c : p)
        r = addf(mulf(r, x), c);
    return r;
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

int rs929_correct(std::vector<int>& cw, int k, const std::vector<int>& erasures)
{
    const int n = int(cw.size());
    if (k <= 0 || n > P - 1)
        return k <= 0 ? 0 : -1;
    auto mulp = [](int a, int b) { return int(int64_t(a) * b % P); };
    // Syndromes S_j = c(3^j), j = 1..k, codeword highest power first.
    std::vector<int> S(static_cast<size_t>(k));
    bool clean = true;
    for (int j = 1; j <= k; ++j) {
        const int x = pw(3, j);
        int r = 0;
        for (int c : cw)
            r = mod(int64_t(r) * x + c);
        S[size_t(j) - 1] = r;
        clean = clean && r == 0;
    }
    if (clean)
        return 0;
    const int ne = int(erasures.size());
    if (ne > k)
        return -1;
    // Erasure locator Gamma(x) = prod (1 - X_i x), X_i = 3^(position power).
    std::vector<int> gamma{1}; // lowest power first
    for (int e : erasures) {
        const int X = pw(3, n - 1 - e);
        std::vector<int> next(gamma.size() + 1, 0);
        for (size_t i = 0; i < gamma.size(); ++i) {
            next[i] = mod(next[i] + gamma[i]);
            next[i + 1] = mod(next[i + 1] - int64_t(gamma[i]) * X);
        }
        gamma = next;
    }
    // Modified syndromes: T(x) = Gamma(x) S(x) mod x^k; BM on T_ne .. T_k-1.
    std::vector<int> T(size_t(k), 0);
    for (int i = 0; i < k; ++i)
        for (size_t j = 0; j < gamma.size() && int(j) <= i; ++j)
            T[size_t(i)] = mod(T[size_t(i)] + int64_t(gamma[j]) * S[size_t(i) - j]);
    std::vector<int> C{1}, B{1};
    int L = 0, m = 1, b = 1;
    for (int r = ne; r < k; ++r) {
        int d = T[size_t(r)];
        for (int i = 1; i <= L && i < int(C.size()); ++i)
            d = mod(d + int64_t(C[size_t(i)]) * T[size_t(r - i)]);
        if (d == 0) {
            ++m;
            continue;
        }
        std::vector<int> Tc = C;
        const int coef = mulp(d, inv(b));
        if (C.size() < B.size() + size_t(m))
            C.resize(B.size() + size_t(m), 0);
        for (size_t i = 0; i < B.size(); ++i)
            C[i + size_t(m)] = mod(C[i + size_t(m)] - int64_t(coef) * B[i]);
        if (2 * L <= r - ne) {
            L = r - ne + 1 - L;
            B = Tc;
            b = d;
            m = 1;
        } else {
            ++m;
        }
    }
    if (2 * L + ne > k)
        return -1;
    // Errata locator Psi = C * Gamma.
    std::vector<int> psi(C.size() + gamma.size() - 1, 0);
    for (size_t i = 0; i < C.size(); ++i)
        for (size_t j = 0; j < gamma.size(); ++j)
            psi[i + j] = mod(psi[i + j] + int64_t(C[i]) * gamma[j]);
    while (psi.size() > 1 && psi.back() == 0)
        psi.pop_back();
    // Omega = S * Psi mod x^k (S lowest power first: S_1 at x^0).
    std::vector<int> omega(size_t(k), 0);
    for (int i = 0; i < k; ++i)
        for (size_t j = 0; j < psi.size() && int(j) <= i; ++j)
            omega[size_t(i)] = mod(omega[size_t(i)] + int64_t(psi[j]) * S[size_t(i) - j]);
    int fixes = 0;
    const int degree = int(psi.size()) - 1;
    for (int p = 0; p < n; ++p) {
        const int X = pw(3, p);
        const int xinv = inv(X);
        int r = 0;
        for (size_t i = psi.size(); i-- > 0;)
            r = mod(int64_t(r) * xinv + psi[i]);
        if (r != 0)
            continue;
        int om = 0;
        for (size_t i = omega.size(); i-- > 0;)
            om = mod(int64_t(om) * xinv + omega[i]);
        int der = 0;
        for (size_t i = 1; i < psi.size(); ++i)
            der = mod(der + int64_t(i) % P * psi[i] % P * pw(xinv, int(i) - 1));
        if (der == 0)
            return -1;
        // roots 3^1..3^k (b = 1): e = -Omega(X^-1) / Psi'(X^-1)
        const int e = mod(-int64_t(om) * inv(der));
        cw[size_t(n - 1 - p)] = mod(cw[size_t(n - 1 - p)] - e);
        ++fixes;
    }
    if (fixes != degree)
        return -1;
    for (int j = 1; j <= k; ++j) {
        const int x = pw(3, j);
        int r = 0;
        for (int c : cw)
            r = mod(int64_t(r) * x + c);
        if (r)
            return -1;
    }
    return fixes;
}

} // namespace qbc
