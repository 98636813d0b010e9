// The Lstm layer's fast pass against straightforward code of the same arithmetic: every step
// one product of the hidden state with the recurrent weights through the gemm entry point,
// added to the gate inputs, then the fast activations four units at a time (the exact logistic
// function on the units left). The outputs must agree bit for bit, and so must the last cells,
// which a continued call starts from, also when the weights changed since the last call. The
// exact pass (the regular one) is held to the same steps with the accurate activations four
// units at a time and the library's functions on the units left.
#include "accurate_activations.h"
#include "layer_factory.h"
#include "lstm_layer.h"
#include "math/tests/fast_activations_reference.h"
#include "math_functions.h"
#include "test_util.h"

#include <cstring>
#include <emmintrin.h>
#include <random>

namespace
{

using test_reference::reference_sigmoid;
using test_reference::reference_tanh;

struct Shape {
    int T, N, I, H, direction;
    bool cont;
};

struct Weights {
    std::vector<float> wx, wh, bias;
};

struct State {
    std::vector<float> h, c;
};

// Rows t*N + n of the output and the cells of the straightforward pass; state holds the last
// step's hidden state and cell, the first step's when the flags continue.
void reference_forward(const Shape& s, const Weights& w, const std::vector<float>& x, const float* cont, State& state,
    std::vector<float>& out, std::vector<float>& cell, bool exact = false)
{
    const auto sigmoid4 = [exact](__m128 v) { return exact ? caffe::accurate_sigmoid_sse(v) : reference_sigmoid(v); };
    const auto tanh4 = [exact](__m128 v) { return exact ? caffe::accurate_tanh_sse(v) : reference_tanh(v); };
    const auto tanh1 = [exact](float v) { return exact ? std::tanh(v) : caffe::approx_tanh_scalar(v); };
    const int G = 4 * s.H, NH = s.N * s.H;
    std::vector<float> pre(size_t(s.T) * s.N * G), ones(size_t(s.T) * s.N, 1.f), h_to_gate(size_t(s.N) * G);
    caffe::caffe_cpu_gemm<float>(
        caffe::CaffeNoTrans, caffe::CaffeTrans, s.T * s.N, G, s.I, 1.f, x.data(), w.wx.data(), 0.f, pre.data());
    caffe::caffe_cpu_gemm<float>(
        caffe::CaffeNoTrans, caffe::CaffeNoTrans, s.T * s.N, G, 1, 1.f, ones.data(), w.bias.data(), 1.f, pre.data());
    out.assign(size_t(s.T) * NH, 0.f);
    cell.assign(size_t(s.T) * NH, 0.f);
    if (!cont || state.h.empty())
        state = State { std::vector<float>(size_t(NH), 0.f), std::vector<float>(size_t(NH), 0.f) };
    for (int k = 0; k < s.T; ++k) {
        const int t = s.direction == 1 ? k : s.T - 1 - k;
        const float* h_prev = k == 0 ? state.h.data() : &out[size_t(t - s.direction) * NH];
        const float* c_prev = k == 0 ? state.c.data() : &cell[size_t(t - s.direction) * NH];
        caffe::caffe_cpu_gemm<float>(
            caffe::CaffeNoTrans, caffe::CaffeTrans, s.N, G, s.H, 1.f, h_prev, w.wh.data(), 0.f, h_to_gate.data());
        for (int n = 0; n < s.N; ++n) {
            const int row = t * s.N + n;
            const bool keep = cont ? cont[row] != 0.f : k > 0;
            float* xr = &pre[size_t(row) * G];
            if (keep)
                for (int j = 0; j < G; ++j)
                    xr[j] = xr[j] + h_to_gate[size_t(n) * G + j];
            std::vector<float> gi(size_t(s.H)), gf(size_t(s.H)), go(size_t(s.H)), gg(size_t(s.H));
            const int H4 = s.H / 4 * 4;
            for (int d = 0; d < H4; d += 4) {
                _mm_storeu_ps(&gg[size_t(d)], tanh4(_mm_loadu_ps(xr + 3 * s.H + d)));
                _mm_storeu_ps(&gi[size_t(d)], sigmoid4(_mm_loadu_ps(xr + d)));
                _mm_storeu_ps(&gf[size_t(d)], sigmoid4(_mm_loadu_ps(xr + s.H + d)));
                _mm_storeu_ps(&go[size_t(d)], sigmoid4(_mm_loadu_ps(xr + 2 * s.H + d)));
            }
            for (int d = H4; d < s.H; ++d) {
                gg[size_t(d)] = tanh1(xr[3 * s.H + d]);
                gi[size_t(d)] = caffe::exact_sigmoid(xr[d]);
                gf[size_t(d)] = caffe::exact_sigmoid(xr[s.H + d]);
                go[size_t(d)] = caffe::exact_sigmoid(xr[2 * s.H + d]);
            }
            float* cv = &cell[size_t(row) * s.H];
            float* hv = &out[size_t(row) * s.H];
            for (int d = 0; d < s.H; ++d) {
                const float f = keep ? gf[size_t(d)] : 0.f;
                cv[d] = gg[size_t(d)] * gi[size_t(d)] + f * c_prev[size_t(n) * s.H + d];
            }
            for (int d = 0; d < H4; d += 4)
                _mm_storeu_ps(hv + d, _mm_mul_ps(_mm_loadu_ps(&go[size_t(d)]), tanh4(_mm_loadu_ps(cv + d))));
            for (int d = H4; d < s.H; ++d)
                hv[d] = go[size_t(d)] * tanh1(cv[d]);
        }
    }
    const int last = s.direction == 1 ? s.T - 1 : 0;
    state.h.assign(out.begin() + ptrdiff_t(last) * NH, out.begin() + ptrdiff_t(last + 1) * NH);
    state.c.assign(cell.begin() + ptrdiff_t(last) * NH, cell.begin() + ptrdiff_t(last + 1) * NH);
}

// Values over many binades, so that any other order of the sums rounds differently somewhere.
std::vector<float> spread_values(size_t n, std::mt19937& rng, float scale)
{
    std::uniform_real_distribution<float> mantissa(-1.f, 1.f);
    std::uniform_int_distribution<int> exponent(-6, 2);
    std::vector<float> v(n);
    for (auto& x : v)
        x = scale * std::ldexp(mantissa(rng), exponent(rng));
    return v;
}

bool same_bits(const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * size_t(n)) == 0; }

} // namespace

TEST(LstmFastPass, MatchesTheStraightforwardStepsBitForBit)
{
    const Shape shapes[] = {
        { 17, 1, 5, 128, 1, false },
        { 17, 1, 5, 128, -1, true },
        { 9, 1, 3, 13, 1, true },
        { 9, 1, 3, 13, -1, false },
        { 6, 1, 64, 12, 1, false },
        { 5, 2, 4, 6, -1, true },
        { 4, 2, 7, 8, 1, false },
        { 1, 1, 2, 5, 1, false },
        { 3, 1, 2, 1, -1, true },
        { 11, 1, 9, 33, 1, true },
        { 40, 1, 256, 128, -1, false },
        { 7, 3, 130, 16, 1, true },
    };
    std::mt19937 rng(2024);
    for (const bool exact : { false, true })
        for (const auto& s : shapes) {
            caffe::LayerParameter p;
            p.set_type("Lstm");
            p.mutable_lstm_param()->set_num_output(uint32_t(s.H));
            p.mutable_lstm_param()->set_direction(s.direction);
            p.mutable_lstm_param()->set_batch_size(uint32_t(s.N));
            auto layer
                = std::dynamic_pointer_cast<caffe::LstmLayer<float>>(caffe::LayerRegistry<float>::CreateLayer(p));
            ASSERT_TRUE(layer);
            caffe::Blob<float> x(std::vector<int> { s.T * s.N, s.I }), flags(std::vector<int> { s.T * s.N }), h;
            std::vector<caffe::Blob<float>*> bottom { &x }, top { &h };
            if (s.cont)
                bottom.push_back(&flags);
            layer->SetUp(bottom, top);
            Weights w;
            for (auto* v : { &w.wx, &w.wh, &w.bias }) {
                const auto& blob = layer->blobs()[size_t(v == &w.wx ? 0 : v == &w.wh ? 1 : 2)];
                *v = spread_values(size_t(blob->count()), rng, v == &w.bias ? 2.f : 1.f);
                std::copy(v->begin(), v->end(), blob->mutable_cpu_data());
            }
            State state;
            // Two calls: with the flags the second continues from the first one's last step.
            for (int call = 0; call < 2; ++call) {
                if (call == 1) {
                    // The input weights change between the calls, as training changes them.
                    w.wx = spread_values(w.wx.size(), rng, 1.f);
                    std::copy(w.wx.begin(), w.wx.end(), layer->blobs()[0]->mutable_cpu_data());
                }
                const auto input = spread_values(size_t(x.count()), rng, 4.f);
                std::copy(input.begin(), input.end(), x.mutable_cpu_data());
                for (int i = 0; i < flags.count(); ++i)
                    flags.mutable_cpu_data()[i] = (call == 0 && i < s.N) || rng() % 5 == 0 ? 0.f : 1.f;
                if (exact)
                    layer->Forward_with(caffe::Activations::Exact, bottom, top);
                else
                    layer->Forward_with(caffe::Activations::Fast, bottom, top);
                std::vector<float> out, cell;
                reference_forward(s, w, input, s.cont ? flags.cpu_data() : nullptr, state, out, cell, exact);
                const std::string where = std::string(exact ? "exact" : "fast") + " T " + std::to_string(s.T) + " N "
                    + std::to_string(s.N) + " H " + std::to_string(s.H) + " direction " + std::to_string(s.direction)
                    + " call " + std::to_string(call);
                ASSERT_EQ(h.count(), int(out.size())) << where;
                EXPECT_TRUE(same_bits(h.cpu_data(), out.data(), h.count())) << where;
            }
        }
}
