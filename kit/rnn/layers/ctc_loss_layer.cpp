#include "ctc_loss_layer.h"

#include "layer_creators.h"

#include <iostream>
#include <vector>

namespace caffe
{

namespace
{

template <typename Dtype> class CTCLossLayer : public LossLayer<Dtype>, public CTCLossFramewise<Dtype>
{
public:
    using LF = LogFloat<Dtype>;
    using LossLayer<Dtype>::LossLayer;
    const char* type() const override { return "CTCLossLayer"; }

    static void trim_trailing_zeros(std::vector<int>& labels)
    {
        while (labels.size() > 1 && labels.back() == 0)
            labels.pop_back();
    }
    static void add_blanks(std::vector<int>& labels, int blank)
    {
        std::vector<int> out;
        out.reserve(2 * labels.size() + 1);
        for (int v : labels) {
            if (v >= blank || v < 0)
                throw Error("problem in CTC, found value out of bound in expected string, check your network");
            if (v == 0)
                continue;
            out.push_back(blank);
            out.push_back(v);
        }
        out.push_back(blank);
        labels.swap(out);
    }

    // The frame-wise gradient: one label per time step.
    void Backward_cpu_same_size(const std::vector<Blob<Dtype>*>&, const std::vector<bool>& propagate_down,
        const std::vector<Blob<Dtype>*>& bottom) override
    {
        NN_CHECK(!propagate_down[1], type() << " Layer cannot backpropagate to label inputs.");
        if (!propagate_down[0])
            return;
        const int T = bottom[0]->num();
        NN_CHECK_GT(T, 0, "the CTC loss needs at least one time step");
        const int C = bottom[0]->count() / T;
        NN_CHECK_GE(bottom[1]->count(), T, "one label per time step");
        Dtype* diff = bottom[0]->mutable_cpu_diff();
        caffe_set(bottom[0]->count(), Dtype(0), diff);
        const Dtype* p = bottom[0]->cpu_data();
        for (int t = 0; t < T; ++t) {
            const int l = int(bottom[1]->cpu_data()[t]);
            for (int k = 0; k < C; ++k) {
                const Dtype v = p[t * C + k];
                diff[t * C + k] = k == l ? Dtype(1) - Dtype(1) / std::max(v, Dtype(1e-6))
                                         : Dtype(1) / std::max(Dtype(1) - v, Dtype(1e-5)) - Dtype(1);
            }
        }
    }

protected:
    void Forward_cpu(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override
    {
        const int T = bottom[0]->num();
        NN_CHECK_GT(T, 0, "the CTC loss needs at least one time step");
        const int C = bottom[0]->count() / T;
        NN_CHECK_GE(C, 1, "the CTC loss needs at least one class");
        const int H = bottom[1]->num();
        NN_CHECK_LE(H, bottom[1]->count(), "");
        std::vector<int> labels(static_cast<size_t>(H));
        for (int i = 0; i < H; ++i) {
            const Dtype v = bottom[1]->cpu_data()[i];
            NN_CHECK(v > Dtype(-2147483648.0) && v < Dtype(2147483647.0), "label value out of range: " << v);
            labels[size_t(i)] = int(v);
        }
        if (labels.empty())
            std::cout << "problem in CTC : expected string is empty" << std::endl;
        trim_trailing_zeros(labels);
        const int blank = C - 1;
        add_blanks(labels, blank);
        expectedString_ = labels;
        const int L = int(expectedString_.size());
        if (T < L)
            std::cout << "problem in CTC : expected string is too long - maxLength " << T << " while size is " << L
                      << std::endl;
        alpha_.assign(size_t(T), std::vector<LF>(size_t(L)));
        beta_.assign(size_t(T), std::vector<LF>(size_t(L)));
        activation_.assign(size_t(T), std::vector<LF>(size_t(C)));
        const Dtype* p = bottom[0]->cpu_data();
        for (int t = 0; t < T; ++t)
            for (int k = 0; k < C; ++k)
                activation_[size_t(t)][size_t(k)] = LF::from_plain(p[t * C + k]);
        const auto& e = expectedString_;
        alpha_[0][0] = activation_[0][size_t(blank)];
        if (L >= 2)
            alpha_[0][1] = activation_[0][size_t(e[1])];
        for (int t = 1; t < T; ++t)
            for (int s = 0; s < L; ++s) {
                LF a = alpha_[size_t(t - 1)][size_t(s)];
                if (s >= 1)
                    a += alpha_[size_t(t - 1)][size_t(s - 1)];
                if (s >= 2 && e[size_t(s)] != blank && e[size_t(s)] != e[size_t(s - 2)])
                    a += alpha_[size_t(t - 1)][size_t(s - 2)];
                alpha_[size_t(t)][size_t(s)] = a * activation_[size_t(t)][size_t(e[size_t(s)])];
            }
        logProb_ = alpha_[size_t(T - 1)][size_t(L - 1)];
        if (L > 2)
            logProb_ += alpha_[size_t(T - 1)][size_t(L - 2)];
        if (logProb_.isZero_)
            std::cout << "problem in CTC : global proba is 0" << std::endl
                      << "expected string size = " << L << std::endl
                      << "num time steps = " << T << std::endl;
        beta_[size_t(T - 1)][size_t(L - 1)] = LF::one();
        if (L >= 2)
            beta_[size_t(T - 1)][size_t(L - 2)] = LF::one();
        for (int t = T - 2; t >= 0; --t)
            for (int s = 0; s < L; ++s) {
                auto y = [&](int x) { return activation_[size_t(t + 1)][size_t(e[size_t(x)])]; };
                LF b = y(s) * beta_[size_t(t + 1)][size_t(s)];
                if (s + 1 < L && !y(s + 1).isZero_ && !beta_[size_t(t + 1)][size_t(s + 1)].isZero_)
                    b += y(s + 1) * beta_[size_t(t + 1)][size_t(s + 1)];
                if (s + 2 < L && e[size_t(s)] != blank && e[size_t(s)] != e[size_t(s + 2)] && !y(s + 2).isZero_
                    && !beta_[size_t(t + 1)][size_t(s + 2)].isZero_)
                    b += y(s + 2) * beta_[size_t(t + 1)][size_t(s + 2)];
                beta_[size_t(t)][size_t(s)] = b;
            }
        top[0]->mutable_cpu_data()[0] = logProb_.isZero_ ? Dtype(1000000) : -logProb_.value_;
        forwarded_ = true;
    }
    void Backward_cpu(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>& propagate_down,
        const std::vector<Blob<Dtype>*>& bottom) override
    {
        NN_CHECK(!propagate_down[1], type() << " Layer cannot backpropagate to label inputs.");
        if (!propagate_down[0])
            return;
        NN_CHECK(forwarded_, "the CTC loss backward pass needs a forward pass first");
        const int T = bottom[0]->num();
        const int C = bottom[0]->count() / T;
        NN_CHECK_EQ(size_t(T), alpha_.size(), "the bottoms changed since the forward pass");
        Dtype* diff = bottom[0]->mutable_cpu_diff();
        caffe_set(bottom[0]->count(), Dtype(0), diff);
        if (logProb_.isZero_) {
            std::cout << "problem in CTC : global proba is 0 or nan, logProb_ = " << logProb_ << std::endl
                      << "returning early in backward prop" << std::endl;
            return;
        }
        // The loss weight the network put on the top scales the gradient like the loss.
        const Dtype weight = top[0]->cpu_diff()[0];
        const int L = int(expectedString_.size());
        for (int t = 0; t < T; ++t) {
            std::vector<LF> terms(static_cast<size_t>(C));
            std::vector<bool> touched(size_t(C), false);
            for (int s = 0; s < L; ++s) {
                const LF& a = alpha_[size_t(t)][size_t(s)];
                const LF& b = beta_[size_t(t)][size_t(s)];
                if (a.isZero_ || b.isZero_)
                    continue;
                const size_t k = size_t(expectedString_[size_t(s)]);
                terms[k] += a * b;
                touched[k] = true;
            }
            for (int k = 0; k < C; ++k) {
                if (!touched[size_t(k)])
                    continue;
                const LF& act = activation_[size_t(t)][size_t(k)];
                if (act.isZero_) {
                    std::cout << "probl in CTC: division by zero, logProb_ = " << logProb_
                              << " / activation[time][label] = " << act << std::endl
                              << "dEdYTerms[label] = " << terms[size_t(k)] << std::endl;
                    continue;
                }
                diff[t * C + k] = -weight * LF::safe_exp(terms[size_t(k)].value_ - (logProb_.value_ + act.value_));
            }
        }
    }

private:
    std::vector<std::vector<LF>> alpha_, beta_, activation_;
    std::vector<int> expectedString_;
    LF logProb_;
    bool forwarded_ = false;
};

} // namespace

NN_DEFINE_CREATOR(Creator_CTCLossLayer, CTCLossLayer)

} // namespace caffe
