// One LSTM step for N streams: previous cell (1, N, D), gate inputs (1, N, 4D) in the order
// i, f, o, g, continuation indicators (1, N) -> cell and hidden (1, N, D). The gate-input errors
// are bounded to [-1, 1]; explain_backward_cpu prints every term of the backward computation.
#pragma once

#include "layer.h"

#include <cmath>
#include <ostream>

namespace caffe
{

inline float unit_sigmoid(float x) { return float(1.0 / (1.0 + double(std::exp(-x)))); }
inline double unit_sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }
inline float unit_tanh(float x) { return float(2.0 / (1.0 + std::exp(-2.0 * double(x))) - 1.0); }
inline double unit_tanh(double x) { return 2.0 / (1.0 + std::exp(-2.0 * x)) - 1.0; }

template <typename Dtype> class LSTMUnitLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void Reshape(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override
    {
        NN_CHECK_GE(bottom[0]->num_axes(), 2, "3 == bottom[i]->num_axes()");
        const int num_instances = bottom[0]->shape(1);
        for (size_t i = 0; i < bottom.size(); ++i) {
            if (i == 2)
                NN_CHECK_EQ(2, bottom[i]->num_axes(), "");
            else
                NN_CHECK_EQ(3, bottom[i]->num_axes(), "");
            NN_CHECK_EQ(1, bottom[i]->shape(0), "");
            NN_CHECK_EQ(num_instances, bottom[i]->shape(1), "");
        }
        hidden_dim_ = bottom[0]->shape(2);
        NN_CHECK_EQ(num_instances, bottom[1]->shape(1), "");
        NN_CHECK_EQ(int64_t(4) * hidden_dim_, int64_t(bottom[1]->shape(2)), "");
        top[0]->ReshapeLike(*bottom[0]);
        top[1]->ReshapeLike(*bottom[0]);
    }
    const char* type() const override { return "LSTMUnit"; }
    int ExactNumBottomBlobs() const override { return 3; }
    int ExactNumTopBlobs() const override { return 2; }
    bool AllowForceBackward(const int bottom_index) const override { return bottom_index != 2; }

    static void enforce_bounds_on_error(Dtype& v)
    {
        if (v > Dtype(1))
            v = 1;
        else if (v < Dtype(-1))
            v = -1;
    }

protected:
    void Forward_cpu(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override
    {
        const int num = bottom[0]->shape(1);
        const int D = hidden_dim_;
        const Dtype* c_prev = bottom[0]->cpu_data();
        const Dtype* X = bottom[1]->cpu_data();
        const Dtype* cont = bottom[2]->cpu_data();
        Dtype* C = top[0]->mutable_cpu_data();
        Dtype* H = top[1]->mutable_cpu_data();
        for (int n = 0; n < num; ++n) {
            for (int d = 0; d < D; ++d) {
                const Dtype i = unit_sigmoid(X[d]);
                const Dtype f = cont[n] == Dtype(0) ? Dtype(0) : cont[n] * unit_sigmoid(X[D + d]);
                const Dtype o = unit_sigmoid(X[2 * D + d]);
                const Dtype g = unit_tanh(X[3 * D + d]);
                C[d] = f * c_prev[d] + i * g;
                H[d] = o * unit_tanh(C[d]);
            }
            c_prev += D;
            X += 4 * D;
            C += D;
            H += D;
        }
    }
    void Forward_gpu(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>&) override { NN_NO_GPU; }
    void Backward_cpu(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>& propagate_down,
        const std::vector<Blob<Dtype>*>& bottom) override
    {
        NN_CHECK(!propagate_down[2], "Cannot backpropagate to sequence indicators.");
        if (!propagate_down[0] && !propagate_down[1])
            return;
        const int num = bottom[0]->shape(1);
        const int D = hidden_dim_;
        const Dtype* c_prev = bottom[0]->cpu_data();
        const Dtype* X = bottom[1]->cpu_data();
        const Dtype* cont = bottom[2]->cpu_data();
        const Dtype* C = top[0]->cpu_data();
        const Dtype* C_diff = top[0]->cpu_diff();
        const Dtype* H_diff = top[1]->cpu_diff();
        Dtype* c_prev_diff = bottom[0]->mutable_cpu_diff();
        Dtype* X_diff = bottom[1]->mutable_cpu_diff();
        for (int n = 0; n < num; ++n) {
            for (int d = 0; d < D; ++d) {
                const Dtype i = unit_sigmoid(X[d]);
                // f = cont * s with s the logistic: df/dx = cont * s * (1 - s).
                const Dtype s = unit_sigmoid(X[D + d]);
                const Dtype k = cont[n] == Dtype(0) ? Dtype(0) : cont[n];
                const Dtype f = k * s;
                const Dtype o = unit_sigmoid(X[2 * D + d]);
                const Dtype g = unit_tanh(X[3 * D + d]);
                const Dtype tanh_c = unit_tanh(C[d]);
                const Dtype c_term = (Dtype(1) - tanh_c * tanh_c) * (H_diff[d] * o) + C_diff[d];
                c_prev_diff[d] = f * c_term;
                Dtype di = (Dtype(1) - i) * (c_term * g * i);
                Dtype df = k * (Dtype(1) - s) * (c_prev[d] * c_term * s);
                Dtype dout = (Dtype(1) - o) * (tanh_c * H_diff[d] * o);
                Dtype dg = (Dtype(1) - g * g) * (c_term * i);
                enforce_bounds_on_error(di);
                enforce_bounds_on_error(df);
                enforce_bounds_on_error(dout);
                enforce_bounds_on_error(dg);
                X_diff[d] = di;
                X_diff[D + d] = df;
                X_diff[2 * D + d] = dout;
                X_diff[3 * D + d] = dg;
            }
            c_prev += D;
            X += 4 * D;
            C += D;
            C_diff += D;
            H_diff += D;
            c_prev_diff += D;
            X_diff += 4 * D;
        }
    }
    void Backward_gpu(
        const std::vector<Blob<Dtype>*>&, const std::vector<bool>&, const std::vector<Blob<Dtype>*>&) override
    {
        NN_NO_GPU;
    }

public:
    void explain_backward_cpu(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>& propagate_down,
        const std::vector<Blob<Dtype>*>& bottom, std::ostream& os)
    {
        NN_CHECK(!propagate_down[2], "Cannot backpropagate to sequence indicators.");
        if (!propagate_down[0] && !propagate_down[1])
            return;
        const int num = bottom[0]->shape(1);
        const int D = hidden_dim_;
        for (int n = 0; n < num; ++n)
            for (int d = 0; d < D; ++d) {
                const Dtype* X = bottom[1]->cpu_data() + n * 4 * D;
                const Dtype* Xd = bottom[1]->cpu_diff() + n * 4 * D;
                const Dtype cont = bottom[2]->cpu_data()[n];
                const Dtype c_prev = bottom[0]->cpu_data()[n * D + d];
                const Dtype c = top[0]->cpu_data()[n * D + d];
                const Dtype dc = top[0]->cpu_diff()[n * D + d];
                const Dtype dh = top[1]->cpu_diff()[n * D + d];
                const Dtype i = unit_sigmoid(X[d]);
                const Dtype f = cont == Dtype(0) ? Dtype(0) : cont * unit_sigmoid(X[D + d]);
                const Dtype o = unit_sigmoid(X[2 * D + d]);
                const Dtype g = unit_tanh(X[3 * D + d]);
                const Dtype tanh_c = unit_tanh(c);
                const Dtype c_term = (Dtype(1) - tanh_c * tanh_c) * (dh * o) + dc;
                os << "------------------ dimension = " << d << " ------------------" << std::endl;
                os << "input gate = " << i << std::endl;
                os << "forget gate = " << f << std::endl;
                os << "output gate = " << o << std::endl;
                os << "data (gated input) = " << g << std::endl;
                os << "c (internal state) = " << c << std::endl;
                os << "tanh(c) = " << tanh_c << std::endl;
                os << "c_term_diff = " << c_term << " = " << dc << " + " << dh << " * " << o << " * (1 - " << tanh_c
                   << "**2)" << std::endl;
                os << "c_prev_diff = " << bottom[0]->cpu_diff()[n * D + d] << " = " << c_term << " * " << f
                   << std::endl;
                os << "i_diff = " << Xd[d] << " = " << c_term << " * " << g << " * " << i << " * (1 - " << i << ")"
                   << std::endl;
                os << "f_diff = " << Xd[D + d] << " = " << c_term << " * " << c_prev << " * " << f << " * (1 - " << f
                   << ")" << std::endl;
                os << "o_diff = " << Xd[2 * D + d] << " = " << dh << " * " << tanh_c << " * " << o << " * (1 - " << o
                   << ")" << std::endl;
                os << "g_diff = " << Xd[3 * D + d] << " = " << c_term << " * " << i << " * (1 - " << g << "**2 )"
                   << std::endl;
            }
    }

private:
    int hidden_dim_ = 0;
};

} // namespace caffe
