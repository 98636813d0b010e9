#include "upgrade_net.h"

#include "nn_common.h"

#include <map>
#include <string>

namespace caffe
{

namespace
{

using V1 = V1LayerParameter;

// The layer names of V0 descriptions.
const std::map<std::string, V1LayerParameter_LayerType>& v0_types()
{
    static const std::map<std::string, V1LayerParameter_LayerType> types {
        { "accuracy", V1::ACCURACY }, { "bnll", V1::BNLL }, { "concat", V1::CONCAT }, { "conv", V1::CONVOLUTION },
        { "data", V1::DATA }, { "dropout", V1::DROPOUT }, { "euclidean_loss", V1::EUCLIDEAN_LOSS },
        { "flatten", V1::FLATTEN }, { "hdf5_data", V1::HDF5_DATA }, { "hdf5_output", V1::HDF5_OUTPUT },
        { "im2col", V1::IM2COL }, { "images", V1::IMAGE_DATA }, { "infogain_loss", V1::INFOGAIN_LOSS },
        { "innerproduct", V1::INNER_PRODUCT }, { "lrn", V1::LRN },
        { "multinomial_logistic_loss", V1::MULTINOMIAL_LOGISTIC_LOSS }, { "pool", V1::POOLING }, { "relu", V1::RELU },
        { "sigmoid", V1::SIGMOID }, { "softmax", V1::SOFTMAX }, { "softmax_loss", V1::SOFTMAX_LOSS },
        { "split", V1::SPLIT }, { "tanh", V1::TANH }, { "window_data", V1::WINDOW_DATA },
    };
    return types;
}

constexpr const char* kPadding = "padding";

// The scale, mean file, crop size and mirror fields of a V0 data layer, as a transformation.
void v0_transform(const V0LayerParameter& v0, TransformationParameter* t)
{
    if (v0.has_scale())
        t->set_scale(v0.scale());
    if (v0.has_meanfile())
        t->set_mean_file(v0.meanfile());
    if (v0.has_cropsize())
        t->set_crop_size(v0.cropsize());
    if (v0.has_mirror())
        t->set_mirror(v0.mirror());
}

// The output count, bias flag and fillers of a V0 convolution or inner product.
template <class Param> void v0_weights(const V0LayerParameter& v0, Param* p)
{
    if (v0.has_num_output())
        p->set_num_output(v0.num_output());
    if (v0.has_biasterm())
        p->set_bias_term(v0.biasterm());
    if (v0.has_weight_filler())
        p->mutable_weight_filler()->CopyFrom(v0.weight_filler());
    if (v0.has_bias_filler())
        p->mutable_bias_filler()->CopyFrom(v0.bias_filler());
}

// The source and batch size every V0 data layer has.
template <class Data> void v0_data_source(const V0LayerParameter& v0, Data* p)
{
    if (v0.has_source())
        p->set_source(v0.source());
    if (v0.has_batchsize())
        p->set_batch_size(v0.batchsize());
}

// One V0 layer as a V1 layer; the V1 container's bottoms and tops stay where they are.
void v0_to_v1(const V0LayerParameter& v0, int pad, V1LayerParameter* v1)
{
    const auto type = v0_types().find(v0.type());
    NN_CHECK(type != v0_types().end(), "Unknown V0 layer type: " << v0.type() << " (layer " << v0.name() << ")");
    v1->set_name(v0.name());
    v1->set_type(type->second);
    for (const auto& b : v0.blobs())
        v1->add_blobs()->CopyFrom(b);
    for (float lr : v0.blobs_lr())
        v1->add_blobs_lr(lr);
    for (float decay : v0.weight_decay())
        v1->add_weight_decay(decay);
    switch (type->second) {
    case V1::CONVOLUTION: {
        auto* c = v1->mutable_convolution_param();
        v0_weights(v0, c);
        if (pad > 0 || v0.has_pad())
            c->add_pad(pad > 0 ? uint32_t(pad) : v0.pad());
        if (v0.has_kernelsize())
            c->add_kernel_size(v0.kernelsize());
        if (v0.has_group())
            c->set_group(v0.group());
        if (v0.has_stride())
            c->add_stride(v0.stride());
        break;
    }
    case V1::INNER_PRODUCT:
        v0_weights(v0, v1->mutable_inner_product_param());
        break;
    case V1::POOLING: {
        auto* p = v1->mutable_pooling_param();
        if (v0.has_pool())
            p->set_pool(PoolingParameter_PoolMethod(v0.pool()));
        if (v0.has_kernelsize())
            p->set_kernel_size(v0.kernelsize());
        if (v0.has_stride())
            p->set_stride(v0.stride());
        if (pad > 0 || v0.has_pad())
            p->set_pad(pad > 0 ? uint32_t(pad) : v0.pad());
        break;
    }
    case V1::DROPOUT:
        if (v0.has_dropout_ratio())
            v1->mutable_dropout_param()->set_dropout_ratio(v0.dropout_ratio());
        break;
    case V1::LRN: {
        auto* p = v1->mutable_lrn_param();
        if (v0.has_local_size())
            p->set_local_size(v0.local_size());
        if (v0.has_alpha())
            p->set_alpha(v0.alpha());
        if (v0.has_beta())
            p->set_beta(v0.beta());
        if (v0.has_k())
            p->set_k(v0.k());
        break;
    }
    case V1::DATA: {
        auto* p = v1->mutable_data_param();
        v0_data_source(v0, p);
        if (v0.has_rand_skip())
            p->set_rand_skip(v0.rand_skip());
        v0_transform(v0, v1->mutable_transform_param());
        break;
    }
    case V1::IMAGE_DATA: {
        auto* p = v1->mutable_image_data_param();
        v0_data_source(v0, p);
        if (v0.has_rand_skip())
            p->set_rand_skip(v0.rand_skip());
        if (v0.has_shuffle_images())
            p->set_shuffle(v0.shuffle_images());
        if (v0.has_new_height())
            p->set_new_height(uint32_t(v0.new_height()));
        if (v0.has_new_width())
            p->set_new_width(uint32_t(v0.new_width()));
        v0_transform(v0, v1->mutable_transform_param());
        break;
    }
    case V1::WINDOW_DATA: {
        auto* p = v1->mutable_window_data_param();
        v0_data_source(v0, p);
        if (v0.has_det_fg_threshold())
            p->set_fg_threshold(v0.det_fg_threshold());
        if (v0.has_det_bg_threshold())
            p->set_bg_threshold(v0.det_bg_threshold());
        if (v0.has_det_fg_fraction())
            p->set_fg_fraction(v0.det_fg_fraction());
        if (v0.has_det_context_pad())
            p->set_context_pad(v0.det_context_pad());
        if (v0.has_det_crop_mode())
            p->set_crop_mode(v0.det_crop_mode());
        v0_transform(v0, v1->mutable_transform_param());
        break;
    }
    case V1::HDF5_DATA: {
        v0_data_source(v0, v1->mutable_hdf5_data_param());
        break;
    }
    case V1::HDF5_OUTPUT:
        if (v0.has_hdf5_output_param())
            v1->mutable_hdf5_output_param()->CopyFrom(v0.hdf5_output_param());
        break;
    case V1::CONCAT:
        if (v0.has_concat_dim())
            v1->mutable_concat_param()->set_concat_dim(v0.concat_dim());
        break;
    default:
        break;
    }
}

} // namespace

bool UpgradeV0Net(const std::string& source, NetParameter* param)
{
    bool any = false;
    for (const auto& l : param->layers())
        any = any || l.has_layer();
    if (!any)
        return false;
    // A V0 padding layer feeds exactly one convolution or pooling layer, which takes its padding
    // and its bottom; the padding layer goes.
    std::map<std::string, std::pair<std::string, int>> padded; // padding top -> (its bottom, pad)
    NetParameter upgraded;
    for (const auto& l : param->layers()) {
        if (!l.has_layer()) {
            upgraded.add_layers()->CopyFrom(l);
            continue;
        }
        const V0LayerParameter& v0 = l.layer();
        if (v0.type() == kPadding) {
            NN_CHECK(l.bottom_size() == 1 && l.top_size() == 1,
                "the padding layer " << v0.name() << " of " << source << " needs one bottom and one top");
            padded[l.top(0)] = { l.bottom(0), int(v0.pad()) };
            continue;
        }
        V1LayerParameter* v1 = upgraded.add_layers();
        int pad = 0;
        for (const auto& b : l.bottom()) {
            const auto p = padded.find(b);
            if (p == padded.end()) {
                v1->add_bottom(b);
                continue;
            }
            NN_CHECK(v0.type() == "conv" || v0.type() == "pool",
                "the padding layer before " << v0.name() << " of " << source << " feeds neither a convolution nor a pooling");
            v1->add_bottom(p->second.first);
            pad = p->second.second;
        }
        for (const auto& t : l.top())
            v1->add_top(t);
        v0_to_v1(v0, pad, v1);
    }
    param->mutable_layers()->Swap(upgraded.mutable_layers());
    log_info("Upgraded V0 layers of " + source);
    return true;
}

bool UpgradeNetDataTransformation(const std::string& source, NetParameter* param)
{
    bool upgraded = false;
    // Moves the data parameter's own transformation fields into the layer's transformation.
    auto move = [&](auto* data, LayerParameter& layer) {
        const bool has = data->has_scale() || data->has_mean_file() || data->has_crop_size() || data->has_mirror();
        if (!has)
            return;
        auto* t = layer.mutable_transform_param();
        if (data->has_scale())
            t->set_scale(data->scale());
        if (data->has_mean_file())
            t->set_mean_file(data->mean_file());
        if (data->has_crop_size())
            t->set_crop_size(data->crop_size());
        if (data->has_mirror())
            t->set_mirror(data->mirror());
        data->clear_scale();
        data->clear_mean_file();
        data->clear_crop_size();
        data->clear_mirror();
        upgraded = true;
    };
    for (auto& layer : *param->mutable_layer()) {
        if (layer.has_data_param())
            move(layer.mutable_data_param(), layer);
        if (layer.has_image_data_param())
            move(layer.mutable_image_data_param(), layer);
        if (layer.has_window_data_param())
            move(layer.mutable_window_data_param(), layer);
    }
    if (upgraded)
        log_info("Upgraded the data transformation fields of " + source);
    return upgraded;
}

bool UpgradeNetBatchNorm(const std::string& source, NetParameter* param)
{
    // Its three blobs are statistics, never learned: the old form's parameter specs for them go.
    constexpr int kOldBatchNormParams = 3;
    bool upgraded = false;
    for (auto& layer : *param->mutable_layer())
        if (layer.type() == "BatchNorm" && layer.param_size() == kOldBatchNormParams) {
            layer.clear_param();
            upgraded = true;
        }
    if (upgraded)
        log_info("Upgraded the BatchNorm layers of " + source);
    return upgraded;
}

} // namespace caffe
