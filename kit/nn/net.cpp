#include "net.h"

#include "io.h"
#include "layer_factory.h"

#include <algorithm>

namespace caffe
{

namespace
{

std::string split_layer_name(const std::string& layer, const std::string& blob, int blob_idx)
{
    return layer + "_" + blob + "_" + std::to_string(blob_idx) + "_split";
}

std::string split_blob_name(const std::string& layer, const std::string& blob, int blob_idx, int split_idx)
{
    return split_layer_name(layer, blob, blob_idx) + "_" + std::to_string(split_idx);
}

std::vector<float> effective_loss_weights(const LayerParameter& layer)
{
    std::vector<float> weights(layer.loss_weight().begin(), layer.loss_weight().end());
    const std::string& type = layer.type();
    const bool loss_type = type.size() >= 4 && type.compare(type.size() - 4, 4, "Loss") == 0;
    if (weights.empty() && loss_type && layer.top_size() > 0)
        weights.push_back(1.f);
    return weights;
}

} // namespace

void InsertSplits(const NetParameter& param, NetParameter* param_split)
{
    using Idx = std::pair<int, int>;
    param_split->CopyFrom(param);
    param_split->clear_layer();
    std::map<std::string, Idx> last_top;
    std::map<Idx, Idx> bottom_source;
    std::map<Idx, int> bottom_count;
    std::map<Idx, float> loss_weights;
    std::map<Idx, int> split_idx;
    std::map<int, std::string> layer_name;
    for (int i = 0; i < param.input_size(); ++i)
        last_top[param.input(i)] = Idx(-1, i);
    layer_name[-1] = "input";
    for (int i = 0; i < param.layer_size(); ++i) {
        const LayerParameter& layer = param.layer(i);
        layer_name[i] = layer.name();
        for (int j = 0; j < layer.bottom_size(); ++j) {
            const std::string& blob = layer.bottom(j);
            if (last_top.find(blob) == last_top.end())
                NN_FATAL(
                    "Unknown bottom blob '" << blob << "' (layer '" << layer.name() << "', bottom index " << j << ")");
            const Idx source = last_top[blob];
            bottom_source[Idx(i, j)] = source;
            ++bottom_count[source];
        }
        for (int j = 0; j < layer.top_size(); ++j)
            last_top[layer.top(j)] = Idx(i, j);
        // A top used as a loss counts as one more consumer of it; loss layers without a weight
        // get 1 on their first top when they are set up, so they count the same way here.
        const std::vector<float> weights = effective_loss_weights(layer);
        const int n = std::min(int(weights.size()), layer.top_size());
        for (int j = 0; j < n; ++j) {
            loss_weights[Idx(i, j)] = weights[size_t(j)];
            if (weights[size_t(j)] != 0)
                ++bottom_count[Idx(i, j)];
        }
    }
    for (int i = 0; i < param.layer_size(); ++i) {
        LayerParameter* layer = param_split->add_layer();
        layer->CopyFrom(param.layer(i));
        for (int j = 0; j < layer->bottom_size(); ++j) {
            const Idx source = bottom_source[Idx(i, j)];
            if (bottom_count[source] > 1) {
                const std::string blob = layer->bottom(j);
                layer->set_bottom(
                    j, split_blob_name(layer_name[source.first], blob, source.second, split_idx[source]++));
            }
        }
        for (int j = 0; j < layer->top_size(); ++j) {
            const Idx top(i, j);
            const int count = bottom_count[top];
            if (count > 1) {
                const std::string blob = layer->top(j);
                LayerParameter* split = param_split->add_layer();
                const float weight = loss_weights[top];
                split->set_name(split_layer_name(layer_name[i], blob, j));
                split->set_type("Split");
                split->add_bottom(blob);
                for (int k = 0; k < count; ++k) {
                    split->add_top(split_blob_name(layer_name[i], blob, j, k));
                    if (weight != 0)
                        split->add_loss_weight(k == 0 ? weight : 0);
                }
                if (weight != 0) {
                    // The split's first top carries the loss now; an explicit 0 keeps the loss
                    // layer from taking its default weight again.
                    const std::vector<float> weights = effective_loss_weights(*layer);
                    layer->clear_loss_weight();
                    for (int k = 0; k < layer->top_size(); ++k)
                        layer->add_loss_weight(k == j || size_t(k) >= weights.size() ? 0.f : weights[size_t(k)]);
                    split_idx[top]++;
                }
            }
        }
    }
}

template <typename Dtype> Net<Dtype>::Net(const NetParameter& param) { Init(param); }

namespace
{
NetParameter read_in_phase(const std::string& file, Phase phase)
{
    NetParameter param;
    ReadNetParamsFromTextFileOrDie(std::filesystem::path(file), &param);
    param.mutable_state()->set_phase(phase);
    return param;
}
} // namespace

template <typename Dtype> Net<Dtype>::Net(const std::string& param_file, Phase phase)
{
    Init(read_in_phase(param_file, phase));
}

template <typename Dtype> void Net<Dtype>::CopyTrainedLayersFromTextProto(const std::string& trained_file)
{
    NetParameter param;
    ReadNetParamsFromTextFileOrDie(std::filesystem::path(trained_file), &param);
    CopyTrainedLayersFrom(param);
}

template <typename Dtype> void Net<Dtype>::CopyTrainedLayersFromBinaryProto(const std::string& trained_file)
{
    NetParameter param;
    ReadNetParamsFromBinaryFileOrDie(std::filesystem::path(trained_file), &param);
    CopyTrainedLayersFrom(param);
}

template <typename Dtype> Net<Dtype>::Net(const NetParameter& param, const NetOptions& options)
{
    Init(param, false, options);
}

template <typename Dtype> Net<Dtype>::Net(const NetParameter& param, const Net& weights)
{
    Init(param, true);
    for (size_t i = 0; i < layers_.size(); ++i)
        NN_CHECK(layers_[i]->blobs().empty() || weights.has_layer(layer_names_[i]),
            "Layer " << layer_names_[i] << " has no weights to share in network '" << weights.name() << "'");
    ShareTrainedLayersWith(&weights);
}

template <typename Dtype>
bool Net<Dtype>::StateMeetsRule(const NetState& state, const NetStateRule& rule, const std::string&)
{
    if (rule.has_phase() && rule.phase() != state.phase())
        return false;
    if (rule.has_min_level() && state.level() < rule.min_level())
        return false;
    if (rule.has_max_level() && state.level() > rule.max_level())
        return false;
    for (int i = 0; i < rule.stage_size(); ++i) {
        bool has = false;
        for (int j = 0; !has && j < state.stage_size(); ++j)
            has = rule.stage(i) == state.stage(j);
        if (!has)
            return false;
    }
    for (int i = 0; i < rule.not_stage_size(); ++i)
        for (int j = 0; j < state.stage_size(); ++j)
            if (rule.not_stage(i) == state.stage(j))
                return false;
    return true;
}

template <typename Dtype> void Net<Dtype>::FilterNet(const NetParameter& param, NetParameter* filtered)
{
    const NetState& state = param.state();
    filtered->CopyFrom(param);
    filtered->clear_layer();
    for (int i = 0; i < param.layer_size(); ++i) {
        const LayerParameter& layer = param.layer(i);
        NN_CHECK(layer.include_size() == 0 || layer.exclude_size() == 0,
            "Specify either include rules or exclude rules; not both.");
        bool included = layer.include_size() == 0;
        for (int j = 0; included && j < layer.exclude_size(); ++j)
            if (StateMeetsRule(state, layer.exclude(j), layer.name()))
                included = false;
        for (int j = 0; !included && j < layer.include_size(); ++j)
            if (StateMeetsRule(state, layer.include(j), layer.name()))
                included = true;
        if (included)
            filtered->add_layer()->CopyFrom(layer);
    }
}

template <typename Dtype>
void Net<Dtype>::AddLayer(NetParameter& param, int layer_id, bool weightsUnfilled, std::set<std::string>* available,
                          std::map<std::string, int>* blob_name_to_idx)
{
    if (!param.layer(layer_id).has_phase())
        param.mutable_layer(layer_id)->set_phase(phase_);
    const LayerParameter& lp = param.layer(layer_id);
    if (lp.propagate_down_size() > 0)
        NN_CHECK_EQ(lp.propagate_down_size(), lp.bottom_size(),
            "propagate_down param must be specified either 0 or bottom_size times ");
    layers_.push_back(LayerRegistry<Dtype>::CreateLayer(lp));
    if (weightsUnfilled)
        layers_.back()->leave_weights_unfilled();
    layer_names_.push_back(lp.name());
    bool need_backward = false;
    for (int bottom_id = 0; bottom_id < lp.bottom_size(); ++bottom_id) {
        const int blob_id = AppendBottom(param, layer_id, bottom_id, available, blob_name_to_idx);
        need_backward |= blob_need_backward_[size_t(blob_id)];
    }
    for (int top_id = 0; top_id < lp.top_size(); ++top_id) {
        AppendTop(param, layer_id, top_id, available, blob_name_to_idx);
        if (lp.type() == "Input") {
            const int blob_id = int(blobs_.size()) - 1;
            net_input_blob_indices_.push_back(blob_id);
            net_input_blobs_.push_back(blobs_[size_t(blob_id)].get());
        }
    }
    Layer<Dtype>* layer = layers_.back().get();
    if (layer->AutoTopBlobs()) {
        const int needed = std::max(layer->MinTopBlobs(), layer->ExactNumTopBlobs());
        for (int num_top = lp.top_size(); num_top < needed; ++num_top)
            AppendTop(param, layer_id, num_top, nullptr, nullptr);
    }
    try {
        layer->SetUp(bottom_vecs_[size_t(layer_id)], top_vecs_[size_t(layer_id)]);
    } catch (const Error& e) {
        throw Error("layer '" + lp.name() + "' (" + lp.type() + "): " + e.what());
    }
    for (size_t top_id = 0; top_id < top_vecs_[size_t(layer_id)].size(); ++top_id) {
        const size_t blob_id = size_t(top_id_vecs_[size_t(layer_id)][top_id]);
        if (blob_loss_weights_.size() <= blob_id)
            blob_loss_weights_.resize(blob_id + 1, Dtype(0));
        blob_loss_weights_[blob_id] = layer->loss(int(top_id));
    }
    const int param_size = lp.param_size();
    const int num_param_blobs = int(layer->blobs().size());
    NN_CHECK_LE(param_size, num_param_blobs, "Too many params specified for layer " << lp.name());
    ParamSpec default_spec;
    for (int param_id = 0; param_id < num_param_blobs; ++param_id) {
        const ParamSpec& spec = param_id < param_size ? lp.param(param_id) : default_spec;
        const bool param_need_backward = spec.lr_mult() != 0;
        need_backward |= param_need_backward;
        layer->set_param_propagate_down(param_id, param_need_backward);
    }
    for (int param_id = 0; param_id < num_param_blobs; ++param_id)
        AppendParam(param, layer_id, param_id);
    layer_need_backward_.push_back(need_backward);
    if (need_backward)
        for (int blob_id : top_id_vecs_[size_t(layer_id)])
            blob_need_backward_[size_t(blob_id)] = true;
}

// Layers that feed no loss, or whose tops need no gradient, skip the backward pass.
template <typename Dtype> void Net<Dtype>::SkipNeedlessBackward()
{
    std::set<std::string> under_loss, skip_backp;
    for (int layer_id = int(layers_.size()) - 1; layer_id >= 0; --layer_id) {
        const size_t l = size_t(layer_id);
        bool contributes = false, skip_down = true;
        for (size_t top_id = 0; top_id < top_vecs_[l].size(); ++top_id) {
            const std::string& blob = blob_names_[size_t(top_id_vecs_[l][top_id])];
            if (layers_[l]->loss(int(top_id)) != Dtype(0) || under_loss.count(blob))
                contributes = true;
            if (!skip_backp.count(blob))
                skip_down = false;
            if (contributes && !skip_down)
                break;
        }
        if (layer_need_backward_[l] && skip_down) {
            layer_need_backward_[l] = false;
            for (size_t b = 0; b < bottom_vecs_[l].size(); ++b)
                bottom_need_backward_[l][b] = false;
        }
        if (!contributes)
            layer_need_backward_[l] = false;
        for (size_t b = 0; b < bottom_vecs_[l].size(); ++b) {
            const std::string& blob = blob_names_[size_t(bottom_id_vecs_[l][b])];
            if (contributes)
                under_loss.insert(blob);
            else
                bottom_need_backward_[l][b] = false;
            if (!bottom_need_backward_[l][b])
                skip_backp.insert(blob);
        }
    }
}

// Every layer runs backward, and every bottom and parameter that allows it gets a gradient.
template <typename Dtype> void Net<Dtype>::ForceBackward()
{
    for (size_t l = 0; l < layers_.size(); ++l) {
        layer_need_backward_[l] = true;
        for (size_t b = 0; b < bottom_vecs_[l].size(); ++b) {
            bottom_need_backward_[l][b] = bottom_need_backward_[l][b] || layers_[l]->AllowForceBackward(int(b));
            const size_t blob_id = size_t(bottom_id_vecs_[l][b]);
            blob_need_backward_[blob_id] = blob_need_backward_[blob_id] || bottom_need_backward_[l][b];
        }
        for (size_t p = 0; p < layers_[l]->blobs().size(); ++p)
            layers_[l]->set_param_propagate_down(int(p), true);
    }
}

// Parameters shared by name: one data and one gradient for all of them.
template <typename Dtype> void Net<Dtype>::ShareParams()
{
    for (size_t i = 0; i < params_.size(); ++i) {
        if (param_owners_[i] < 0)
            continue;
        params_[i]->ShareData(*params_[size_t(param_owners_[i])]);
        params_[i]->ShareDiff(*params_[size_t(param_owners_[i])]);
    }
}

template <typename Dtype>
void Net<Dtype>::Init(const NetParameter& in_param, bool weightsUnfilled, const NetOptions& options)
{
    const SizeLimitsScope limits(options.limits);
    std::set<std::string> trained;
    if (options.trained)
        for (const LayerParameter& layer : options.trained->layer())
            if (layer.blobs_size() > 0)
                trained.insert(layer.name());
    phase_ = in_param.state().phase();
    NetParameter filtered;
    FilterNet(in_param, &filtered);
    NetParameter param;
    InsertSplits(filtered, &param);
    name_ = param.name();
    std::map<std::string, int> blob_name_to_idx;
    std::set<std::string> available;
    const size_t n = size_t(param.layer_size());
    bottom_vecs_.resize(n);
    top_vecs_.resize(n);
    bottom_id_vecs_.resize(n);
    param_id_vecs_.resize(n);
    top_id_vecs_.resize(n);
    bottom_need_backward_.resize(n);
    for (int layer_id = 0; layer_id < param.layer_size(); ++layer_id)
        AddLayer(param, layer_id, weightsUnfilled || trained.count(param.layer(layer_id).name()) > 0, &available,
            &blob_name_to_idx);
    SkipNeedlessBackward();
    if (param.force_backward())
        ForceBackward();
    // The blobs no layer takes in are the net's outputs.
    for (const auto& blob : available) {
        net_output_blobs_.push_back(blobs_[size_t(blob_name_to_idx[blob])].get());
        net_output_blob_indices_.push_back(blob_name_to_idx[blob]);
    }
    for (size_t i = 0; i < blob_names_.size(); ++i)
        blob_names_index_[blob_names_[i]] = int(i);
    for (size_t i = 0; i < layer_names_.size(); ++i)
        layer_names_index_[layer_names_[i]] = int(i);
    ShareParams();
}

template <typename Dtype>
void Net<Dtype>::AppendTop(const NetParameter& param, int layer_id, int top_id, std::set<std::string>* available,
    std::map<std::string, int>* blob_name_to_idx)
{
    const LayerParameter& lp = param.layer(layer_id);
    const std::string blob_name = lp.top_size() > top_id ? lp.top(top_id) : "(automatic)";
    const size_t l = size_t(layer_id);
    if (blob_name_to_idx && lp.bottom_size() > top_id && blob_name == lp.bottom(top_id)) {
        // Only element-wise layers may write over their input; any other would read its input
        // at a shape the output already replaced.
        static const std::set<std::string> in_place { "ReLU", "Sigmoid", "TanH", "Dropout", "Power", "Exp", "Log",
            "BNLL", "Threshold", "BatchNorm", "Scale", "Bias", "Softmax" };
        NN_CHECK(in_place.count(lp.type()) > 0,
            "Layer " << lp.name() << " of type " << lp.type() << " does not allow in-place computation.");
        const int blob_id = (*blob_name_to_idx)[blob_name];
        top_vecs_[l].push_back(blobs_[size_t(blob_id)].get());
        top_id_vecs_[l].push_back(blob_id);
    } else if (blob_name_to_idx && blob_name_to_idx->count(blob_name)) {
        NN_FATAL("Top blob '" << blob_name << "' produced by multiple sources.");
    } else {
        auto blob = std::make_shared<Blob<Dtype>>();
        const int blob_id = int(blobs_.size());
        blobs_.push_back(blob);
        blob_names_.push_back(blob_name);
        blob_need_backward_.push_back(false);
        if (blob_name_to_idx)
            (*blob_name_to_idx)[blob_name] = blob_id;
        top_id_vecs_[l].push_back(blob_id);
        top_vecs_[l].push_back(blob.get());
    }
    if (available)
        available->insert(blob_name);
}

template <typename Dtype>
int Net<Dtype>::AppendBottom(const NetParameter& param, int layer_id, int bottom_id, std::set<std::string>* available,
    std::map<std::string, int>* blob_name_to_idx)
{
    const LayerParameter& lp = param.layer(layer_id);
    const std::string& blob_name = lp.bottom(bottom_id);
    if (!available->count(blob_name))
        NN_FATAL("Unknown bottom blob '" << blob_name << "' (layer '" << lp.name() << "', bottom index " << bottom_id
                                         << ")");
    const int blob_id = (*blob_name_to_idx)[blob_name];
    const size_t l = size_t(layer_id);
    bottom_vecs_[l].push_back(blobs_[size_t(blob_id)].get());
    bottom_id_vecs_[l].push_back(blob_id);
    available->erase(blob_name);
    bool need_backward = blob_need_backward_[size_t(blob_id)];
    if (lp.propagate_down_size() > 0)
        need_backward = lp.propagate_down(bottom_id);
    bottom_need_backward_[l].push_back(need_backward);
    return blob_id;
}

template <typename Dtype> void Net<Dtype>::AppendParam(const NetParameter&, int layer_id, int param_id)
{
    const LayerParameter& lp = layers_[size_t(layer_id)]->layer_param();
    const int param_size = lp.param_size();
    const std::string param_name = param_size > param_id ? lp.param(param_id).name() : "";
    param_display_names_.push_back(param_name.empty() ? format_int(param_id) : param_name);
    const int net_param_id = int(params_.size());
    params_.push_back(layers_[size_t(layer_id)]->blobs()[size_t(param_id)]);
    param_id_vecs_[size_t(layer_id)].push_back(net_param_id);
    param_layer_indices_.emplace_back(layer_id, param_id);
    if (param_name.empty() || !param_names_index_.count(param_name)) {
        param_owners_.push_back(-1);
        if (!param_name.empty())
            param_names_index_[param_name] = net_param_id;
        learnable_param_ids_.push_back(int(learnable_params_.size()));
        learnable_params_.push_back(params_[size_t(net_param_id)].get());
        return;
    }
    const int owner = param_names_index_[param_name];
    param_owners_.push_back(owner);
    const auto [owner_layer, owner_param] = param_layer_indices_[size_t(owner)];
    const Blob<Dtype>* this_blob = layers_[size_t(layer_id)]->blobs()[size_t(param_id)].get();
    const Blob<Dtype>* owner_blob = layers_[size_t(owner_layer)]->blobs()[size_t(owner_param)].get();
    if (lp.param(param_id).share_mode() == ParamSpec_DimCheckMode_PERMISSIVE) {
        NN_CHECK_EQ(this_blob->count(), owner_blob->count(),
            "Cannot share param '" << param_name << "' owned by layer '" << layer_names_[size_t(owner_layer)]
                                   << "' with layer '" << layer_names_[size_t(layer_id)]
                                   << "'; count mismatch.  Owner layer param shape is " << owner_blob->shape_string()
                                   << "; sharing layer shape is " << this_blob->shape_string());
    } else {
        NN_CHECK(this_blob->shape() == owner_blob->shape(),
            "Cannot share param '" << param_name << "' owned by layer '" << layer_names_[size_t(owner_layer)]
                                   << "' with layer '" << layer_names_[size_t(layer_id)]
                                   << "'; shape mismatch.  Owner layer param shape is " << owner_blob->shape_string()
                                   << "; sharing layer expects shape " << this_blob->shape_string());
    }
    learnable_param_ids_.push_back(learnable_param_ids_[size_t(owner)]);
}

template <typename Dtype> Dtype Net<Dtype>::ForwardFromTo(int start, int end)
{
    NN_CHECK_GE(start, 0, "");
    NN_CHECK_LT(end, int(layers_.size()), "");
    Dtype loss = 0;
    for (int i = start; i <= end; ++i)
        loss += layers_[size_t(i)]->Forward(bottom_vecs_[size_t(i)], top_vecs_[size_t(i)]);
    return loss;
}

template <typename Dtype> const std::vector<Blob<Dtype>*>& Net<Dtype>::Forward(Dtype* loss)
{
    const Dtype l = layers_.empty() ? Dtype(0) : ForwardFromTo(0, int(layers_.size()) - 1);
    if (loss)
        *loss = l;
    return net_output_blobs_;
}

template <typename Dtype> void Net<Dtype>::BackwardFromTo(int start, int end)
{
    NN_CHECK_GE(end, 0, "");
    NN_CHECK_LT(start, int(layers_.size()), "");
    for (int i = start; i >= end; --i)
        if (layer_need_backward_[size_t(i)])
            layers_[size_t(i)]->Backward(
                top_vecs_[size_t(i)], bottom_need_backward_[size_t(i)], bottom_vecs_[size_t(i)]);
}

template <typename Dtype> void Net<Dtype>::Backward()
{
    if (!layers_.empty())
        BackwardFromTo(int(layers_.size()) - 1, 0);
}

template <typename Dtype> void Net<Dtype>::Reshape()
{
    for (size_t i = 0; i < layers_.size(); ++i)
        layers_[i]->Reshape(bottom_vecs_[i], top_vecs_[i]);
}

template <typename Dtype> void Net<Dtype>::Reshape(const std::vector<Blob<Dtype>*>& inputs)
{
    NN_CHECK_LE(inputs.size(), net_input_blobs_.size(), "more inputs than the network has input blobs");
    for (size_t j = 0; j < inputs.size(); ++j)
        net_input_blobs_[j]->ReshapeLike(*inputs[j]);
    Reshape();
}

template <typename Dtype> void Net<Dtype>::Reset()
{
    for (auto& layer : layers_)
        layer->Reset();
}

template <typename Dtype> void Net<Dtype>::RestartDataSequence()
{
    for (auto& layer : layers_)
        layer->RestartDataSequence();
}

template <typename Dtype> void Net<Dtype>::ClearParamDiffs()
{
    for (Blob<Dtype>* blob : learnable_params_)
        caffe_set(blob->count(), Dtype(0), blob->mutable_cpu_diff());
}

template <typename Dtype> void Net<Dtype>::CopyTrainedLayersFrom(const NetParameter& param)
{
    int matched = 0;
    for (int i = 0; i < param.layer_size(); ++i) {
        const LayerParameter& source = param.layer(i);
        const auto found = layer_names_index_.find(source.name());
        if (found == layer_names_index_.end()) {
            log_info("Ignoring source layer " + source.name());
            continue;
        }
        auto& target = layers_[size_t(found->second)]->blobs();
        NN_CHECK_EQ(
            target.size(), size_t(source.blobs_size()), "Incompatible number of blobs for layer " << source.name());
        for (int j = 0; j < source.blobs_size(); ++j) {
            if (!target[size_t(j)]->ShapeEquals(source.blobs(j)))
                NN_FATAL("Cannot copy param "
                    << j << " weights from layer '" << source.name() << "'; shape mismatch.  Source param shape is "
                    << shape_text(blob_proto_shape(source.blobs(j))) << "; target param shape is "
                    << target[size_t(j)]->shape_string()
                    << ". To learn this layer's parameters from scratch rather than "
                       "copying from a saved net, rename the layer.");
            target[size_t(j)]->FromProto(source.blobs(j), false);
        }
        ++matched;
    }
    // An empty or truncated weights file would otherwise leave the filler values in place.
    NN_CHECK_GT(matched, 0, "The weights name no layer of network '" << name_ << "'");
}

template <typename Dtype> void Net<Dtype>::ShareTrainedLayersWith(const Net* other)
{
    NN_CHECK(other != nullptr, "no network to share weights with");
    for (size_t i = 0; i < other->layers().size(); ++i) {
        const auto& source = other->layers()[i];
        const std::string& name = other->layer_names()[i];
        const auto found = layer_names_index_.find(name);
        if (found == layer_names_index_.end())
            continue;
        auto& target = layers_[size_t(found->second)]->blobs();
        NN_CHECK_EQ(target.size(), source->blobs().size(), "Incompatible number of blobs for layer " << name);
        for (size_t j = 0; j < target.size(); ++j) {
            const Blob<Dtype>* src = source->blobs()[j].get();
            NN_CHECK(target[j]->shape() == src->shape(),
                "Cannot share param " << j << " weights from layer '" << name
                                      << "'; shape mismatch.  Source param shape is " << src->shape_string()
                                      << "; target param shape is " << target[j]->shape_string());
            target[j]->ShareData(*src);
        }
    }
}

template <typename Dtype> void Net<Dtype>::FixWeights()
{
    for (const auto& param : params_)
        param->FixData();
}

template <typename Dtype> void Net<Dtype>::SetForwardOnly()
{
    for (const auto& layer : layers_)
        layer->set_forward_only(true);
    Reshape();
}

template <typename Dtype> bool Net<Dtype>::weights_fixed() const
{
    return !params_.empty()
        && std::all_of(params_.begin(), params_.end(), [](const auto& p) { return p->data_fixed(); });
}

template <typename Dtype> void Net<Dtype>::ToProto(NetParameter* param, bool write_diff) const
{
    param->Clear();
    param->set_name(name_);
    for (const auto& layer : layers_)
        layer->ToProto(param->add_layer(), write_diff);
}

template <typename Dtype> std::shared_ptr<Blob<Dtype>> Net<Dtype>::blob_by_name(const std::string& name) const
{
    const auto found = blob_names_index_.find(name);
    NN_CHECK(found != blob_names_index_.end(), "Unknown blob name " << name);
    return blobs_[size_t(found->second)];
}

template <typename Dtype> std::shared_ptr<Layer<Dtype>> Net<Dtype>::layer_by_name(const std::string& name) const
{
    const auto found = layer_names_index_.find(name);
    NN_CHECK(found != layer_names_index_.end(), "Unknown layer name " << name);
    return layers_[size_t(found->second)];
}

INSTANTIATE_CLASS(Net);

} // namespace caffe
