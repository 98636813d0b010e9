#include "lstm_layer.h"

#include "filler.h"
#include "layer_creators.h"
#include "math/Kernels.h"

#include <algorithm>
#include <type_traits>

namespace caffe
{

template <typename Dtype>
void LstmLayer<Dtype>::LayerSetUp(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top)
{
    NN_CHECK_GE(int(bottom.size()), 1, "Lstm Layer takes at least one bottom blob as input.");
    NN_CHECK_GE(int(top.size()), 1, "Lstm Layer produces at least one top blob as output.");
    const LSTMParameter& p = this->layer_param_.lstm_param();
    clipping_threshold_ = Dtype(p.clipping_threshold());
    NN_CHECK(p.batch_size() >= 1 && p.batch_size() <= unsigned(INT_MAX), "batch_size must be at least 1");
    N_ = int(p.batch_size());
    NN_CHECK(p.num_output() <= unsigned(INT_MAX / 4), "num_output out of range");
    H_ = int(p.num_output());
    NN_CHECK_GE(bottom[0]->num(), N_, "Input size should be multiple of batch size");
    I_ = bottom[0]->count() / bottom[0]->num();
    const std::vector<std::vector<int>> shapes { { 4 * H_, I_ }, { 4 * H_, H_ }, { 4 * H_ } };
    if (!this->blobs_.empty()) {
        this->CheckParamShapes(shapes);
        log_info("Skipping parameter initialization");
    } else {
        for (const auto& s : shapes)
            this->blobs_.push_back(std::make_shared<Blob<Dtype>>(s));
        this->FillWeights(p.weight_filler(), this->blobs_[0].get());
        this->FillWeights(p.weight_filler(), this->blobs_[1].get());
        this->FillWeights(p.bias_filler(), this->blobs_[2].get());
    }
    this->param_propagate_down_.assign(this->blobs_.size(), true);
    for (Blob<Dtype>* b : { &c_0_, &h_0_, &c_T_, &h_T_, &h_to_h_ })
        b->Reshape(std::vector<int> { N_, H_ });
    h_to_gate_.Reshape(std::vector<int> { N_, 4, H_ });
    direction_ = p.direction();
    NN_CHECK(direction_ == 1 || direction_ == -1, "direction should be +1 or -1");
}

template <typename Dtype>
void LstmLayer<Dtype>::Reshape(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top)
{
    // A line with fewer rows than the batch would make T_ zero and the feature width undefined.
    NN_CHECK_GE(bottom[0]->num(), N_, "Input size should be multiple of batch size");
    T_ = bottom[0]->num() / N_;
    NN_CHECK_EQ(bottom[0]->num() % N_, 0, "Input size should be multiple of batch size");
    NN_CHECK_EQ(bottom[0]->count() / T_ / N_, I_, "Input size incompatible with inner product parameters.");
    top[0]->Reshape(std::vector<int> { T_ * N_, H_ });
    const bool forward_only = this->forward_only();
    every_step_ = !forward_only;
    pre_gate_.Reshape(std::vector<int> { forward_only ? std::min(T_, kChunkSteps + 1) : T_, N_, 4, H_ });
    gate_.Reshape(std::vector<int> { forward_only ? 1 : T_, N_, 4, H_ });
    cell_.Reshape(std::vector<int> { forward_only ? 2 : T_, N_, H_ });
    top_.Reshape(std::vector<int> { T_, N_, H_ });
    top_.ShareData(*top[0]);
    // The output's gradient only exists for a backward pass.
    if (!forward_only)
        top_.ShareDiff(*top[0]);
    bias_multiplier_.Reshape(std::vector<int> { T_ * N_ });
    caffe_set(bias_multiplier_.count(), Dtype(1), bias_multiplier_.mutable_cpu_data());
}

template <typename Dtype> void LstmLayer<Dtype>::keep_every_step()
{
    pre_gate_.Reshape(std::vector<int> { T_, N_, 4, H_ });
    gate_.Reshape(std::vector<int> { T_, N_, 4, H_ });
    cell_.Reshape(std::vector<int> { T_, N_, H_ });
    every_step_ = true;
}

template <typename Dtype> const Dtype* LstmLayer<Dtype>::check_cont(const std::vector<Blob<Dtype>*>& bottom) const
{
    if (bottom.size() < 2)
        return nullptr;
    NN_CHECK_EQ(bottom[1]->num(), bottom[1]->count(), "");
    // One flag per (step, sample): a shorter input would be read past its end.
    NN_CHECK_GE(bottom[1]->count(), T_ * N_, "the continuation input needs one flag per step and sample");
    return bottom[1]->cpu_data();
}

template <typename Dtype>
const Dtype* LstmLayer<Dtype>::begin_forward(
    const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top)
{
    NN_CHECK_EQ(top[0]->cpu_data(), top_.cpu_data(), "");
    const Dtype* cont = check_cont(bottom);
    const int nh = N_ * H_;
    if (cont) {
        caffe_copy(nh, c_T_.cpu_data(), c_0_.mutable_cpu_data());
        caffe_copy(nh, h_T_.cpu_data(), h_0_.mutable_cpu_data());
    } else {
        caffe_set(nh, Dtype(0), c_0_.mutable_cpu_data());
        caffe_set(nh, Dtype(0), h_0_.mutable_cpu_data());
    }
    chunk_begin_ = chunk_end_ = 0;
    weight_x_.bind(this->blobs_[0]->cpu_data(), 4 * H_, I_, this->blobs_[0]->data_fixed());
    if (every_step_)
        gate_inputs(bottom[0]->cpu_data(), 0);
    return cont;
}

template <typename Dtype> Dtype* LstmLayer<Dtype>::gate_inputs(const Dtype* bottom, int t)
{
    Dtype* pre_gate = pre_gate_.mutable_cpu_data();
    const int G = 4 * H_;
    if (t >= chunk_begin_ && t < chunk_end_)
        return pre_gate + (t - chunk_begin_) * N_ * G;
    int begin = 0, end = T_;
    if (!every_step_) {
        begin = t / kChunkSteps * kChunkSteps;
        if ((T_ - begin) * N_ < 2 && begin > 0)
            begin -= kChunkSteps;
        end = std::min(T_, begin + kChunkSteps);
        if ((T_ - end) * N_ < 2)
            end = T_;
    }
    weight_x_.biased_product((end - begin) * N_, bottom + begin * N_ * I_, bias_multiplier_.cpu_data(),
        this->blobs_[2]->cpu_data(), pre_gate);
    chunk_begin_ = begin;
    chunk_end_ = end;
    return pre_gate + (t - begin) * N_ * G;
}

template <typename Dtype>
void LstmLayer<Dtype>::Forward_cpu(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top)
{
    Forward_with(Caffe::activations(), bottom, top);
}

namespace
{

// The gates, cell and output of one step of one sample: floats through the kernel's units in
// whole groups of four (eight at a time where the processor allows), the units left, and
// doubles, one by one in the same operations. Fast: the approximated tanh, the exact logistic
// function on the units left.
inline int kernel_units(
    Activations activations, const float* x, int H, bool keep, const float* c_prev, float* gt, float* cell, float* out)
{
    return activations == Activations::Fast
        ? common::lstm_fast_gates_by_eigen_sse_or_avx(H, x, c_prev, keep, gt, cell, out)
        : common::lstm_exact_gates_by_eigen_sse_or_avx(H, x, c_prev, keep, gt, cell, out);
}

inline int kernel_units(Activations, const double*, int, bool, const double*, double*, double*, double*) { return 0; }

template <typename Dtype> Dtype unit_tanh(Activations activations, Dtype v)
{
    if constexpr (std::is_same_v<Dtype, float>)
        if (activations == Activations::Fast)
            return approx_tanh_scalar(v);
    return std::tanh(v);
}

template <typename Dtype>
void step_units(
    Activations activations, const Dtype* x, int H, bool keep, const Dtype* c_prev, Dtype* gt, Dtype* cell, Dtype* out)
{
    for (int d = kernel_units(activations, x, H, keep, c_prev, gt, cell, out); d < H; ++d) {
        const Dtype i = exact_sigmoid(x[d]);
        const Dtype f = keep ? exact_sigmoid(x[H + d]) : Dtype(0);
        const Dtype o = exact_sigmoid(x[2 * H + d]);
        const Dtype g = unit_tanh(activations, x[3 * H + d]);
        gt[d] = i;
        gt[H + d] = f;
        gt[2 * H + d] = o;
        gt[3 * H + d] = g;
        cell[d] = i * g + f * c_prev[d];
        out[d] = o * unit_tanh(activations, cell[d]);
    }
}

} // namespace

template <typename Dtype>
void LstmLayer<Dtype>::Forward_with(
    Activations activations, const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top)
{
    const Dtype* cont = begin_forward(bottom, top);
    const Dtype* input = bottom[0]->cpu_data();
    Dtype* gate = gate_.mutable_cpu_data();
    Dtype* cell = cell_.mutable_cpu_data();
    Dtype* out = top_.mutable_cpu_data();
    Dtype* h_to_gate = h_to_gate_.mutable_cpu_data();
    const int G = 4 * H_;
    weight_h_.bind(this->blobs_[1]->cpu_data(), G, H_, this->blobs_[1]->data_fixed());
    for (int k = 0; k < T_; ++k) {
        const int t = step_at(k);
        const bool first = k == 0;
        const Dtype* h_prev = first ? h_0_.cpu_data() : out + (t - direction_) * N_ * H_;
        const Dtype* c_prev = first ? c_0_.cpu_data() : cell + cell_row(k - 1, t - direction_) * N_ * H_;
        Dtype* c_now = cell + cell_row(k, t) * N_ * H_;
        Dtype* step_inputs = gate_inputs(input, t);
        // One sample (a line) adds its recurrent product straight to its gate inputs, and skips
        // it where the sequence restarts; a batch takes one product for all its samples.
        if (N_ > 1)
            weight_h_.product(N_, h_prev, h_to_gate);
        for (int n = 0; n < N_; ++n) {
            const bool keep = cont_at(cont, t, n, first) != Dtype(0);
            Dtype* x = step_inputs + n * G;
            if (keep && N_ == 1)
                weight_h_.add_product(h_prev, x, h_to_gate);
            else if (keep)
                caffe_add(G, x, h_to_gate + n * G, x);
            step_units(activations, x, H_, keep, c_prev + n * H_, gate + (gate_row(t) * N_ + n) * G, c_now + n * H_,
                out + (t * N_ + n) * H_);
        }
    }
    const int last = step_at(T_ - 1);
    caffe_copy(N_ * H_, cell + cell_row(T_ - 1, last) * N_ * H_, c_T_.mutable_cpu_data());
    caffe_copy(N_ * H_, out + last * N_ * H_, h_T_.mutable_cpu_data());
}

template <typename Dtype>
void LstmLayer<Dtype>::Backward_cpu(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>& propagate_down,
    const std::vector<Blob<Dtype>*>& bottom)
{
    (void)top;
    NN_CHECK(every_step_, "layer " << this->layer_param_.name() << " was shaped to read forward only: reshape it first");
    const Dtype* cont = check_cont(bottom);
    const int G = 4 * H_;
    const int NH = N_ * H_;
    const Dtype* gate = gate_.cpu_data();
    const Dtype* cell = cell_.cpu_data();
    const Dtype* out = top_.cpu_data();
    Dtype* dh_all = top_.mutable_cpu_diff();
    Dtype* dc_all = cell_.mutable_cpu_diff();
    Dtype* dgate = gate_.mutable_cpu_diff();
    Dtype* dpre = pre_gate_.mutable_cpu_diff();
    const Dtype* weight_h = this->blobs_[1]->cpu_data();
    const int last = step_at(T_ - 1);
    caffe_copy(NH, c_T_.cpu_diff(), dc_all + last * NH);
    // The hidden state that entered each row, zero where the step restarted the sequence: the
    // recurrent weights took no part there, so they get no gradient from it.
    Blob<Dtype> h_in(std::vector<int> { T_ * N_, H_ });
    Dtype* h_in_data = h_in.mutable_cpu_data();
    for (int k = T_ - 1; k >= 0; --k) {
        const int t = step_at(k);
        const bool first = k == 0;
        const Dtype* c_prev = first ? c_0_.cpu_data() : cell + (t - direction_) * NH;
        const Dtype* h_prev = first ? h_0_.cpu_data() : out + (t - direction_) * NH;
        Dtype* dc_prev = first ? c_0_.mutable_cpu_diff() : dc_all + (t - direction_) * NH;
        Dtype* dh_prev = first ? h_0_.mutable_cpu_diff() : dh_all + (t - direction_) * NH;
        for (int n = 0; n < N_; ++n) {
            const Dtype cv = cont_at(cont, t, n, first);
            const int row = t * N_ + n;
            const Dtype* gt = gate + row * G;
            Dtype* gd = dgate + row * G;
            Dtype* pgd = dpre + row * G;
            const Dtype* dh = dh_all + row * H_;
            Dtype* dc = dc_all + row * H_;
            for (int d = 0; d < H_; ++d) {
                const Dtype i = gt[d], f = gt[H_ + d], o = gt[2 * H_ + d], g = gt[3 * H_ + d];
                const Dtype tanh_c = std::tanh(cell[row * H_ + d]);
                gd[2 * H_ + d] = dh[d] * tanh_c;
                dc[d] += (Dtype(1) - tanh_c * tanh_c) * (dh[d] * o);
                if (cv != Dtype(0)) {
                    dc_prev[n * H_ + d] = dc[d] * f;
                    gd[H_ + d] = dc[d] * c_prev[n * H_ + d];
                } else {
                    dc_prev[n * H_ + d] = 0;
                    gd[H_ + d] = 0;
                }
                gd[d] = dc[d] * g;
                gd[3 * H_ + d] = dc[d] * i;
                pgd[d] = (Dtype(1) - i) * (gd[d] * i);
                pgd[H_ + d] = (Dtype(1) - f) * (gd[H_ + d] * f);
                pgd[2 * H_ + d] = (Dtype(1) - o) * (gd[2 * H_ + d] * o);
                pgd[3 * H_ + d] = (Dtype(1) - g * g) * gd[3 * H_ + d];
            }
            if (clipping_threshold_ > Dtype(0))
                caffe_bound(G, pgd, -clipping_threshold_, clipping_threshold_, pgd);
            Dtype* hin = h_in_data + row * H_;
            if (cv != Dtype(0))
                caffe_copy(H_, h_prev + n * H_, hin);
            else
                caffe_set(H_, Dtype(0), hin);
        }
        Dtype* h_to_h = h_to_h_.mutable_cpu_data();
        caffe_cpu_gemm<Dtype>(
            CaffeNoTrans, CaffeNoTrans, N_, H_, G, Dtype(1), dpre + t * N_ * G, weight_h, Dtype(0), h_to_h);
        for (int n = 0; n < N_; ++n)
            if (cont_at(cont, t, n, first) != Dtype(0))
                caffe_add(H_, dh_prev + n * H_, h_to_h + n * H_, dh_prev + n * H_);
    }
    if (this->param_propagate_down(0))
        caffe_cpu_gemm<Dtype>(CaffeTrans, CaffeNoTrans, G, I_, T_ * N_, Dtype(1), dpre, bottom[0]->cpu_data(), Dtype(1),
            this->blobs_[0]->mutable_cpu_diff());
    if (this->param_propagate_down(1))
        caffe_cpu_gemm<Dtype>(CaffeTrans, CaffeNoTrans, G, H_, T_ * N_, Dtype(1), dpre, h_in_data, Dtype(1),
            this->blobs_[1]->mutable_cpu_diff());
    if (this->param_propagate_down(2))
        caffe_cpu_gemv<Dtype>(CaffeTrans, T_ * N_, G, Dtype(1), dpre, bias_multiplier_.cpu_data(), Dtype(1),
            this->blobs_[2]->mutable_cpu_diff());
    if (propagate_down[0])
        caffe_cpu_gemm<Dtype>(CaffeNoTrans, CaffeNoTrans, T_ * N_, I_, G, Dtype(1), dpre, this->blobs_[0]->cpu_data(),
            Dtype(0), bottom[0]->mutable_cpu_diff());
}

INSTANTIATE_CLASS(LstmLayer);
NN_DEFINE_CREATOR(Creator_LstmLayer, LstmLayer)

} // namespace caffe
