// Weight fillers named by a FillerParameter: constant, uniform, gaussian, positive_unitball,
// xavier, msra, bilinear.
#pragma once

#include "blob.h"
#include "math_functions.h"

#include <cmath>
#include <memory>

namespace caffe
{

template <typename Dtype> class Filler
{
public:
    explicit Filler(const FillerParameter& param)
        : filler_param_(param)
    {
    }
    virtual ~Filler() = default;
    virtual void Fill(Blob<Dtype>* blob) = 0;

protected:
    Dtype fan(const Blob<Dtype>* blob) const
    {
        const int fan_in = blob->num_axes() > 0 && blob->shape(0) > 0 ? blob->count() / blob->shape(0) : 0;
        const int fan_out = blob->num_axes() > 1 && blob->shape(1) > 0 ? blob->count() / blob->shape(1) : 0;
        Dtype n = Dtype(fan_in);
        if (filler_param_.variance_norm() == FillerParameter_VarianceNorm_AVERAGE)
            n = Dtype(fan_in + fan_out) / Dtype(2);
        else if (filler_param_.variance_norm() == FillerParameter_VarianceNorm_FAN_OUT)
            n = Dtype(fan_out);
        NN_CHECK_GT(n, Dtype(0), "the filler needs a blob with a non-empty fan");
        return n;
    }
    FillerParameter filler_param_;
};

template <typename Dtype> class ConstantFiller : public Filler<Dtype>
{
public:
    using Filler<Dtype>::Filler;
    void Fill(Blob<Dtype>* blob) override
    {
        caffe_set(blob->count(), Dtype(this->filler_param_.value()), blob->mutable_cpu_data());
        NN_CHECK_EQ(this->filler_param_.sparse(), -1, "Sparsity not supported by this Filler.");
    }
};

template <typename Dtype> class UniformFiller : public Filler<Dtype>
{
public:
    using Filler<Dtype>::Filler;
    void Fill(Blob<Dtype>* blob) override
    {
        caffe_rng_uniform<Dtype>(blob->count(), Dtype(this->filler_param_.min()), Dtype(this->filler_param_.max()),
            blob->mutable_cpu_data());
        NN_CHECK_EQ(this->filler_param_.sparse(), -1, "Sparsity not supported by this Filler.");
    }
};

template <typename Dtype> class GaussianFiller : public Filler<Dtype>
{
public:
    using Filler<Dtype>::Filler;
    void Fill(Blob<Dtype>* blob) override
    {
        Dtype* data = blob->mutable_cpu_data();
        caffe_rng_gaussian<Dtype>(
            blob->count(), Dtype(this->filler_param_.mean()), Dtype(this->filler_param_.std()), data);
        const int sparse = this->filler_param_.sparse();
        NN_CHECK_GE(sparse, -1, "");
        if (sparse >= 0) {
            NN_CHECK_GE(blob->num_axes(), 1, "");
            const int num_outputs = blob->shape(0);
            NN_CHECK_GT(num_outputs, 0, "");
            const Dtype non_zero_probability = Dtype(sparse) / Dtype(num_outputs);
            NN_CHECK(non_zero_probability <= 1, "sparse larger than the number of outputs");
            std::vector<int> mask(size_t(blob->count()));
            caffe_rng_bernoulli(blob->count(), non_zero_probability, mask.data());
            for (int i = 0; i < blob->count(); ++i)
                data[i] *= Dtype(mask[size_t(i)]);
        }
    }
};

template <typename Dtype> class PositiveUnitballFiller : public Filler<Dtype>
{
public:
    using Filler<Dtype>::Filler;
    void Fill(Blob<Dtype>* blob) override
    {
        Dtype* data = blob->mutable_cpu_data();
        caffe_rng_uniform<Dtype>(blob->count(), 0, 1, data);
        const int num = blob->num_axes() > 0 ? blob->shape(0) : 1;
        NN_CHECK_GT(num, 0, "");
        const int dim = blob->count() / num;
        for (int i = 0; i < num; ++i) {
            Dtype sum = 0;
            for (int j = 0; j < dim; ++j)
                sum += data[i * dim + j];
            for (int j = 0; j < dim; ++j)
                data[i * dim + j] /= sum;
        }
        NN_CHECK_EQ(this->filler_param_.sparse(), -1, "Sparsity not supported by this Filler.");
    }
};

template <typename Dtype> class XavierFiller : public Filler<Dtype>
{
public:
    using Filler<Dtype>::Filler;
    void Fill(Blob<Dtype>* blob) override
    {
        const Dtype scale = std::sqrt(Dtype(3) / this->fan(blob));
        caffe_rng_uniform<Dtype>(blob->count(), -scale, scale, blob->mutable_cpu_data());
        NN_CHECK_EQ(this->filler_param_.sparse(), -1, "Sparsity not supported by this Filler.");
    }
};

template <typename Dtype> class MSRAFiller : public Filler<Dtype>
{
public:
    using Filler<Dtype>::Filler;
    void Fill(Blob<Dtype>* blob) override
    {
        const Dtype std = std::sqrt(Dtype(2) / this->fan(blob));
        caffe_rng_gaussian<Dtype>(blob->count(), Dtype(0), std, blob->mutable_cpu_data());
        NN_CHECK_EQ(this->filler_param_.sparse(), -1, "Sparsity not supported by this Filler.");
    }
};

template <typename Dtype> class BilinearFiller : public Filler<Dtype>
{
public:
    using Filler<Dtype>::Filler;
    void Fill(Blob<Dtype>* blob) override
    {
        NN_CHECK_EQ(blob->num_axes(), 4, "Blob must be 4 dim.");
        NN_CHECK_EQ(blob->width(), blob->height(), "Filter must be square");
        Dtype* data = blob->mutable_cpu_data();
        const int f = (blob->width() + 1) / 2;
        const Dtype c = Dtype(2 * f - 1 - f % 2) / Dtype(2 * f);
        for (int i = 0; i < blob->count(); ++i) {
            const Dtype x = Dtype(i % blob->width());
            const Dtype y = Dtype((i / blob->width()) % blob->height());
            data[i] = (1 - std::abs(x / f - c)) * (1 - std::abs(y / f - c));
        }
        NN_CHECK_EQ(this->filler_param_.sparse(), -1, "Sparsity not supported by this Filler.");
    }
};

template <typename Dtype> std::unique_ptr<Filler<Dtype>> GetFiller(const FillerParameter& param)
{
    const std::string& type = param.type();
    if (type == "constant")
        return std::make_unique<ConstantFiller<Dtype>>(param);
    if (type == "gaussian")
        return std::make_unique<GaussianFiller<Dtype>>(param);
    if (type == "positive_unitball")
        return std::make_unique<PositiveUnitballFiller<Dtype>>(param);
    if (type == "uniform")
        return std::make_unique<UniformFiller<Dtype>>(param);
    if (type == "xavier")
        return std::make_unique<XavierFiller<Dtype>>(param);
    if (type == "msra")
        return std::make_unique<MSRAFiller<Dtype>>(param);
    if (type == "bilinear")
        return std::make_unique<BilinearFiller<Dtype>>(param);
    NN_FATAL("Unknown filler name: " << type);
}

} // namespace caffe
