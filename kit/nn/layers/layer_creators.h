// Creators of every registered layer type, one per class, for the registry's table, and the blob
// list type the layers' passes share.
#pragma once

#include "layer.h"

#include <algorithm>
#include <memory>

#define NN_DECLARE_CREATOR(name)                                                                                       \
    template <typename Dtype> std::shared_ptr<Layer<Dtype>> name(const LayerParameter& param);

namespace caffe
{

// The blobs a layer's passes take or give.
template <typename T> using BV = std::vector<Blob<T>*>;

NN_DECLARE_CREATOR(Creator_InputLayer)
NN_DECLARE_CREATOR(Creator_InnerProductLayer)
NN_DECLARE_CREATOR(Creator_ConcatLayer)
NN_DECLARE_CREATOR(Creator_SplitLayer)
NN_DECLARE_CREATOR(Creator_SliceLayer)
NN_DECLARE_CREATOR(Creator_ReshapeLayer)
NN_DECLARE_CREATOR(Creator_FlattenLayer)
NN_DECLARE_CREATOR(Creator_EltwiseLayer)
NN_DECLARE_CREATOR(Creator_ScaleLayer)
NN_DECLARE_CREATOR(Creator_BiasLayer)
NN_DECLARE_CREATOR(Creator_SilenceLayer)
NN_DECLARE_CREATOR(Creator_ReductionLayer)
NN_DECLARE_CREATOR(Creator_TileLayer)
NN_DECLARE_CREATOR(Creator_EmbedLayer)
NN_DECLARE_CREATOR(Creator_ArgMaxLayer)
NN_DECLARE_CREATOR(Creator_BatchNormLayer)
NN_DECLARE_CREATOR(Creator_DropoutLayer)
NN_DECLARE_CREATOR(Creator_PowerLayer)
NN_DECLARE_CREATOR(Creator_ExpLayer)
NN_DECLARE_CREATOR(Creator_LogLayer)
NN_DECLARE_CREATOR(Creator_AbsValLayer)
NN_DECLARE_CREATOR(Creator_BNLLLayer)
NN_DECLARE_CREATOR(Creator_ThresholdLayer)
NN_DECLARE_CREATOR(GetReLULayer)
NN_DECLARE_CREATOR(GetSigmoidLayer)
NN_DECLARE_CREATOR(GetTanHLayer)
NN_DECLARE_CREATOR(GetConvolutionLayer)
NN_DECLARE_CREATOR(GetPoolingLayer)
NN_DECLARE_CREATOR(Creator_Im2colLayer)
NN_DECLARE_CREATOR(Creator_SoftmaxWithLossLayer)
NN_DECLARE_CREATOR(Creator_EuclideanLossLayer)
NN_DECLARE_CREATOR(Creator_AccuracyLayer)
NN_DECLARE_CREATOR(Creator_PReLULayer)
NN_DECLARE_CREATOR(Creator_MVNLayer)
NN_DECLARE_CREATOR(Creator_SigmoidCrossEntropyLossLayer)
NN_DECLARE_CREATOR(Creator_MultinomialLogisticLossLayer)
NN_DECLARE_CREATOR(Creator_HingeLossLayer)
NN_DECLARE_CREATOR(Creator_DummyDataLayer)
NN_DECLARE_CREATOR(Creator_RNNLayer)
NN_DECLARE_CREATOR(Creator_DeconvolutionLayer)
NN_DECLARE_CREATOR(Creator_ContrastiveLossLayer)
NN_DECLARE_CREATOR(Creator_FilterLayer)
NN_DECLARE_CREATOR(Creator_SPPLayer)
NN_DECLARE_CREATOR(Creator_InfogainLossLayer)
// Types whose classes this build does not carry: they refuse at set-up with a clear error.
NN_DECLARE_CREATOR(Creator_UnavailableLayer)
NN_DECLARE_CREATOR(GetSoftmaxLayer)

// The normalization a loss asks for: the older `normalize` flag where no mode is set.
inline LossParameter_NormalizationMode loss_normalization_mode(const LossParameter& lp)
{
    if (!lp.has_normalization() && lp.has_normalize())
        return lp.normalize() ? LossParameter_NormalizationMode_VALID : LossParameter_NormalizationMode_BATCH_SIZE;
    return lp.normalization();
}

// What a loss over outer x inner positions is divided by, never less than 1; `valid` < 0 counts
// every position as valid.
template <typename Dtype> Dtype loss_normalizer(LossParameter_NormalizationMode mode, int outer, int inner, int valid)
{
    Dtype n = 1;
    switch (mode) {
    case LossParameter_NormalizationMode_FULL:
        n = Dtype(outer) * Dtype(inner);
        break;
    case LossParameter_NormalizationMode_VALID:
        n = valid < 0 ? Dtype(outer) * Dtype(inner) : Dtype(valid);
        break;
    case LossParameter_NormalizationMode_BATCH_SIZE:
        n = Dtype(outer);
        break;
    case LossParameter_NormalizationMode_NONE:
        n = 1;
        break;
    }
    return std::max(Dtype(1), n);
}


} // namespace caffe

#define NN_DEFINE_CREATOR(fn, cls)                                                                                     \
    template <typename Dtype> std::shared_ptr<Layer<Dtype>> fn(const LayerParameter& param)                            \
    {                                                                                                                  \
        return std::make_shared<cls<Dtype>>(param);                                                                    \
    }                                                                                                                  \
    template std::shared_ptr<Layer<float>> fn<float>(const LayerParameter&);                                           \
    template std::shared_ptr<Layer<double>> fn<double>(const LayerParameter&);

// An engine-selecting creator: DEFAULT and CAFFE build the CPU layer, anything else is refused.
#define NN_DEFINE_ENGINE_CREATOR(fn, cls, field)                                                                       \
    template <typename Dtype> std::shared_ptr<Layer<Dtype>> fn(const LayerParameter& param)                            \
    {                                                                                                                  \
        const int engine = int(param.field().engine());                                                                \
        if (engine != 0 && engine != 1)                                                                                \
            NN_FATAL("Layer " << param.name() << " has unknown engine.");                                              \
        return std::make_shared<cls<Dtype>>(param);                                                                    \
    }                                                                                                                  \
    template std::shared_ptr<Layer<float>> fn<float>(const LayerParameter&);                                           \
    template std::shared_ptr<Layer<double>> fn<double>(const LayerParameter&);
