// The kit's self-contained LSTM layer ("Lstm"): one forward call runs T steps of N samples
// (time-major rows t*N + n), gates in the order i, f, o, g with one bias; the state of the last
// step can seed the next call through a continuation input. One step loop asks its weights for
// the gate products and takes the activations the caller chose (Caffe::activations): in
// single precision the approximated ones unless the exact ones are asked for.
#pragma once

#include "layer.h"
#include "weight_matrix.h"

#include <cmath>
#include <ostream>
#include <vector>

namespace caffe
{

// The fast pass's activations. The sigmoid's argument is clamped at 256, where (1 - x/256)
// reaches 0: beyond it the even power would grow again and the curve turn back down.
inline float approx_tanh_scalar(float x)
{
    const float a = std::fabs(x);
    const float q = x * x;
    const float p = (q + a) + q * q;
    const float r = p / (1.0f + p);
    return x < 0 ? -r : r;
}

inline float fast_sigmoid_scalar(float x)
{
    x = x > 256.0f ? 256.0f : x;
    float b = (-x) * 0.00390625f + 1.0f;
    for (int i = 0; i < 8; ++i)
        b = b * b;
    return 1.0f / (1.0f + b);
}

inline float exact_sigmoid(float x) { return float(1.0 / (1.0 + double(std::exp(-x)))); }
inline double exact_sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

template <typename Dtype> class LstmLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override;
    void Reshape(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override;
    const char* type() const override { return "Lstm"; }
    virtual bool IsRecurrent() const { return true; }

    // The forward pass under the activations given (double precision takes the exact ones);
    // Forward takes the thread's (Caffe::activations).
    void Forward_with(
        Activations activations, const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top);

    // Tracing: the reference forward pass printing every product, sum and unit on the way; the
    // backward trace prints the gradients the last backward pass left, step by step.
    void Explain_forward_cpu(
        const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top, std::ostream& os);
    void Explain_backward_cpu(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>& propagate_down,
        const std::vector<Blob<Dtype>*>& bottom, std::ostream& os);

protected:
    void Forward_cpu(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override;
    void Forward_gpu(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>&) override { NN_NO_GPU; }
    void Backward_cpu(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>& propagate_down,
        const std::vector<Blob<Dtype>*>& bottom) override;
    void Backward_gpu(
        const std::vector<Blob<Dtype>*>&, const std::vector<bool>&, const std::vector<Blob<Dtype>*>&) override
    {
        NN_NO_GPU;
    }

private:
    // The continuation flag of (step t, sample n); without the input, 0 at the first processed
    // step and 1 elsewhere.
    Dtype cont_at(const Dtype* cont, int t, int n, bool first) const
    {
        return cont ? cont[t * N_ + n] : (first ? Dtype(0) : Dtype(1));
    }
    const Dtype* begin_forward(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top);
    const Dtype* check_cont(const std::vector<Blob<Dtype>*>& bottom) const;
    int step_at(int k) const { return direction_ == 1 ? k : T_ - 1 - k; }
    // The rows of the gates and of the cell of step t, processed k-th. Forward only, a step's
    // gates serve its cell and output alone, and its cell the next step alone: one row of gates
    // and two of cells, taken in turn, instead of every step's (and the gate inputs of a chunk
    // of steps, gate_inputs).
    int gate_row(int t) const { return every_step_ ? t : 0; }
    int cell_row(int k, int t) const { return every_step_ ? t : (k & 1); }
    // Gate inputs, gates and cells kept for every step, whatever the layer keeps forward only.
    void keep_every_step();
    // The gate inputs of step t (sample 0), the input product with the bias: every step's are
    // made as the pass begins, or forward only, those of the chunk of steps holding t when the
    // pass reaches it. Chunks start at multiples of kChunkSteps steps, whatever the direction,
    // and a last chunk of one row joins the one before: each row goes through the product's
    // kernel by the same route as in the product over every step.
    static constexpr int kChunkSteps = 64;
    Dtype* gate_inputs(const Dtype* bottom, int t);
    int chunk_begin_ = 0, chunk_end_ = 0; // the steps whose gate inputs pre_gate_ holds
    // Whether the buffers are shaped for every step, as the last Reshape (or trace) made them;
    // a flag changed since does not change the layout of buffers shaped before it.
    bool every_step_ = true;

    int I_ = 0, H_ = 0, T_ = 0, N_ = 1, direction_ = 1;
    Dtype clipping_threshold_ = 0;
    Blob<Dtype> bias_multiplier_, top_, cell_, pre_gate_, gate_;
    Blob<Dtype> c_0_, h_0_, c_T_, h_T_, h_to_gate_, h_to_h_;
    WeightMatrix<Dtype> weight_x_; // the input weights, for the product over many steps
    WeightMatrix<Dtype> weight_h_ { WeightMatrix<Dtype>::Layout::RecurrentProduct }; // for each step's
};

} // namespace caffe
