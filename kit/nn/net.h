// A network built from a NetParameter: layers in order over named blobs, parameters shared by
// name, Forward returning the loss, Backward, Reshape to new inputs (once per text line),
// weights copied from a NetParameter or shared with another network (one network per thread
// over one weight set). A network serves one thread at a time. A reading network fixes its
// weights once loaded (FixWeights): layers then pack them once and stop comparing them.
#pragma once

#include "layer.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace caffe
{

// How a network is set up: the sizes its description may ask for, and the weights the caller
// copies in next (CopyTrainedLayersFrom): the layers they name are not filled, so their memory
// is only taken once the shapes of those weights are found right.
struct NetOptions {
    SizeLimits limits;
    const NetParameter* trained = nullptr;
};

template <typename Dtype> class Net
{
public:
    explicit Net(const NetParameter& param);
    // The description read from a text file, in the given phase.
    Net(const std::string& param_file, Phase phase);
    Net(const NetParameter& param, const NetOptions& options);
    // A network of param sharing the weights of `weights`, which every layer with weights must
    // be found in by its name: its own are never filled nor allocated.
    Net(const NetParameter& param, const Net& weights);
    Net(const Net&) = delete;
    Net& operator=(const Net&) = delete;

    const std::vector<Blob<Dtype>*>& Forward(Dtype* loss = nullptr);
    Dtype ForwardFromTo(int start, int end);
    void Backward();
    void BackwardFromTo(int start, int end);
    void Reshape();
    void Reshape(const std::vector<Blob<Dtype>*>& inputs);
    void Reset();
    void RestartDataSequence();
    void ClearParamDiffs();

    void CopyTrainedLayersFrom(const NetParameter& param);
    // The weights read from a text or a binary file (upgraded like a description).
    void CopyTrainedLayersFromTextProto(const std::string& trained_file);
    void CopyTrainedLayersFromBinaryProto(const std::string& trained_file);
    // Shares other's weights; when they are fixed they are fixed here too, and this network's own
    // fixed weights cannot be replaced.
    void ShareTrainedLayersWith(const Net* other);
    // Fixes the weights for this network and every one sharing them: from now on writing,
    // reshaping or replacing them throws. Call before other threads read them (they may read
    // them while it runs, never write).
    void FixWeights();
    bool weights_fixed() const;
    // Every layer forward only (Layer::set_forward_only), reshaped for it: the network reads,
    // Backward refuses.
    void SetForwardOnly();
    void ToProto(NetParameter* param, bool write_diff = false) const;

    const std::string& name() const { return name_; }
    const std::vector<std::string>& layer_names() const { return layer_names_; }
    const std::vector<std::string>& blob_names() const { return blob_names_; }
    const std::vector<std::shared_ptr<Blob<Dtype>>>& blobs() const { return blobs_; }
    const std::vector<std::shared_ptr<Layer<Dtype>>>& layers() const { return layers_; }
    const std::vector<std::vector<Blob<Dtype>*>>& bottom_vecs() const { return bottom_vecs_; }
    const std::vector<std::vector<Blob<Dtype>*>>& top_vecs() const { return top_vecs_; }
    const std::vector<std::shared_ptr<Blob<Dtype>>>& params() const { return params_; }
    const std::vector<Blob<Dtype>*>& learnable_params() const { return learnable_params_; }
    const std::vector<Blob<Dtype>*>& input_blobs() const { return net_input_blobs_; }
    const std::vector<Blob<Dtype>*>& output_blobs() const { return net_output_blobs_; }
    const std::vector<int>& input_blob_indices() const { return net_input_blob_indices_; }
    const std::vector<int>& output_blob_indices() const { return net_output_blob_indices_; }
    const std::vector<int>& param_owners() const { return param_owners_; }
    const std::vector<std::string>& param_display_names() const { return param_display_names_; }
    bool has_blob(const std::string& name) const { return blob_names_index_.count(name) > 0; }
    std::shared_ptr<Blob<Dtype>> blob_by_name(const std::string& name) const;
    bool has_layer(const std::string& name) const { return layer_names_index_.count(name) > 0; }
    std::shared_ptr<Layer<Dtype>> layer_by_name(const std::string& name) const;
    Phase phase() const { return phase_; }

    static void FilterNet(const NetParameter& param, NetParameter* filtered);
    static bool StateMeetsRule(const NetState& state, const NetStateRule& rule, const std::string& layer_name);

private:
    void Init(const NetParameter& param, bool weightsUnfilled = false, const NetOptions& options = {});
    // The steps of Init: each layer made, set up and wired; the backward pass skipped where no
    // gradient is needed, or forced everywhere; shared parameters.
    void AddLayer(NetParameter& param, int layer_id, bool weightsUnfilled, std::set<std::string>* available,
                  std::map<std::string, int>* blob_name_to_idx);
    void SkipNeedlessBackward();
    void ForceBackward();
    void ShareParams();
    void AppendTop(const NetParameter& param, int layer_id, int top_id, std::set<std::string>* available,
        std::map<std::string, int>* blob_name_to_idx);
    int AppendBottom(const NetParameter& param, int layer_id, int bottom_id, std::set<std::string>* available,
        std::map<std::string, int>* blob_name_to_idx);
    void AppendParam(const NetParameter& param, int layer_id, int param_id);

    std::string name_;
    Phase phase_ = TEST;
    std::vector<std::shared_ptr<Layer<Dtype>>> layers_;
    std::vector<std::string> layer_names_;
    std::map<std::string, int> layer_names_index_;
    std::vector<bool> layer_need_backward_;
    std::vector<std::shared_ptr<Blob<Dtype>>> blobs_;
    std::vector<std::string> blob_names_;
    std::map<std::string, int> blob_names_index_;
    std::vector<bool> blob_need_backward_;
    std::vector<std::vector<Blob<Dtype>*>> bottom_vecs_;
    std::vector<std::vector<int>> bottom_id_vecs_;
    std::vector<std::vector<bool>> bottom_need_backward_;
    std::vector<std::vector<Blob<Dtype>*>> top_vecs_;
    std::vector<std::vector<int>> top_id_vecs_;
    std::vector<Dtype> blob_loss_weights_;
    std::vector<std::vector<int>> param_id_vecs_;
    std::vector<int> param_owners_;
    std::vector<std::string> param_display_names_;
    std::vector<std::pair<int, int>> param_layer_indices_;
    std::map<std::string, int> param_names_index_;
    std::vector<int> net_input_blob_indices_;
    std::vector<int> net_output_blob_indices_;
    std::vector<Blob<Dtype>*> net_input_blobs_;
    std::vector<Blob<Dtype>*> net_output_blobs_;
    std::vector<std::shared_ptr<Blob<Dtype>>> params_;
    std::vector<Blob<Dtype>*> learnable_params_;
    std::vector<int> learnable_param_ids_;
};

// Inserts a Split layer wherever a top feeds several bottoms, so gradients add up.
void InsertSplits(const NetParameter& param, NetParameter* param_split);

} // namespace caffe
