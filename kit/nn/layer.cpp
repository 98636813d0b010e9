#include "layer.h"
#include "filler.h"

namespace caffe
{

std::string shape_text(const std::vector<int>& shape)
{
    std::ostringstream os;
    os << "(";
    for (size_t i = 0; i < shape.size(); ++i)
        os << (i ? ", " : "") << shape[i];
    os << ")";
    return os.str();
}

template <typename Dtype>
Layer<Dtype>::Layer(const LayerParameter& param)
    : layer_param_(param)
{
    phase_ = param.phase();
    if (layer_param_.blobs_size() > 0) {
        blobs_.resize(size_t(layer_param_.blobs_size()));
        for (int i = 0; i < layer_param_.blobs_size(); ++i) {
            blobs_[size_t(i)] = std::make_shared<Blob<Dtype>>();
            blobs_[size_t(i)]->FromProto(layer_param_.blobs(i));
        }
    }
}

template <typename Dtype>
void Layer<Dtype>::SetUp(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top)
{
    CheckBlobCounts(bottom, top);
    LayerSetUp(bottom, top);
    Reshape(bottom, top);
    SetLossWeights(top);
}

template <typename Dtype> void Layer<Dtype>::ToProto(LayerParameter* param, bool write_diff)
{
    param->Clear();
    param->CopyFrom(layer_param_);
    param->clear_blobs();
    for (auto& blob : blobs_)
        blob->ToProto(param->add_blobs(), write_diff);
}

template <typename Dtype>
void Layer<Dtype>::CheckBlobCounts(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top)
{
    const int nb = int(bottom.size());
    const int nt = int(top.size());
    if (ExactNumBottomBlobs() >= 0)
        NN_CHECK_EQ(ExactNumBottomBlobs(), nb,
            type() << " Layer takes " << ExactNumBottomBlobs() << " bottom blob(s) as input.");
    if (MinBottomBlobs() >= 0)
        NN_CHECK_LE(MinBottomBlobs(), nb,
            type() << " Layer takes at least " << MinBottomBlobs() << " bottom blob(s) as input.");
    if (MaxBottomBlobs() >= 0)
        NN_CHECK_GE(
            MaxBottomBlobs(), nb, type() << " Layer takes at most " << MaxBottomBlobs() << " bottom blob(s) as input.");
    if (ExactNumTopBlobs() >= 0)
        NN_CHECK_EQ(
            ExactNumTopBlobs(), nt, type() << " Layer produces " << ExactNumTopBlobs() << " top blob(s) as output.");
    if (MinTopBlobs() >= 0)
        NN_CHECK_LE(
            MinTopBlobs(), nt, type() << " Layer produces at least " << MinTopBlobs() << " top blob(s) as output.");
    if (MaxTopBlobs() >= 0)
        NN_CHECK_GE(
            MaxTopBlobs(), nt, type() << " Layer produces at most " << MaxTopBlobs() << " top blob(s) as output.");
    if (EqualNumBottomTopBlobs())
        NN_CHECK_EQ(nb, nt, type() << " Layer produces one top blob as output for each bottom blob input.");
}

template <typename Dtype> void Layer<Dtype>::SetLossWeights(const std::vector<Blob<Dtype>*>& top)
{
    const int num_loss_weights = layer_param_.loss_weight_size();
    if (num_loss_weights) {
        NN_CHECK_EQ(
            int(top.size()), num_loss_weights, "loss_weight must be unspecified or specified once per top blob.");
        for (int top_id = 0; top_id < int(top.size()); ++top_id) {
            const Dtype loss_weight = Dtype(layer_param_.loss_weight(top_id));
            if (loss_weight == Dtype(0))
                continue;
            set_loss(top_id, loss_weight);
            caffe_set(top[size_t(top_id)]->count(), loss_weight, top[size_t(top_id)]->mutable_cpu_diff());
        }
    }
}

template <typename Dtype>
Dtype Layer<Dtype>::Forward(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top)
{
    Dtype loss = 0;
    Reshape(bottom, top);
    Forward_cpu(bottom, top);
    for (int top_id = 0; top_id < int(top.size()); ++top_id) {
        if (this->loss(top_id) == Dtype(0))
            continue;
        const int count = top[size_t(top_id)]->count();
        loss += caffe_cpu_dot(count, top[size_t(top_id)]->cpu_data(), top[size_t(top_id)]->cpu_diff());
    }
    return loss;
}

template <typename Dtype>
void Layer<Dtype>::Backward(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>& propagate_down,
    const std::vector<Blob<Dtype>*>& bottom)
{
    NN_CHECK(!forward_only_, "layer " << layer_param_.name() << " only reads forward: it kept nothing for a backward pass");
    Backward_cpu(top, propagate_down, bottom);
}

template <typename Dtype> void Layer<Dtype>::CheckParamShapes(const std::vector<std::vector<int>>& expected) const
{
    NN_CHECK_EQ(blobs_.size(), expected.size(),
        "Layer " << layer_param_.name() << " carries a wrong number of parameter blobs");
    for (size_t i = 0; i < expected.size(); ++i)
        NN_CHECK(blobs_[i]->shape() == expected[i],
            "Layer " << layer_param_.name() << " parameter blob " << i << " has shape "
                     << shape_text(blobs_[i]->shape()) << ", expected " << shape_text(expected[i]));
}

template <typename Dtype> void Layer<Dtype>::FillWeights(const FillerParameter& filler, Blob<Dtype>* blob)
{
    if (!weights_unfilled_)
        GetFiller<Dtype>(filler)->Fill(blob);
}

template <typename Dtype>
bool Layer<Dtype>::SetUpWeights(const std::vector<int>& weight_shape, const FillerParameter& weight_filler,
    bool bias_term, int bias_size, const FillerParameter& bias_filler)
{
    const bool carried = !blobs_.empty();
    if (carried) {
        std::vector<std::vector<int>> shapes { weight_shape };
        if (bias_term)
            shapes.push_back({ bias_size });
        CheckParamShapes(shapes);
    } else {
        blobs_.push_back(std::make_shared<Blob<Dtype>>(weight_shape));
        FillWeights(weight_filler, blobs_[0].get());
        if (bias_term) {
            blobs_.push_back(std::make_shared<Blob<Dtype>>(std::vector<int> { bias_size }));
            FillWeights(bias_filler, blobs_[1].get());
        }
    }
    param_propagate_down_.assign(blobs_.size(), true);
    return carried;
}

template <typename Dtype>
void LossLayer<Dtype>::LayerSetUp(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>&)
{
    if (this->layer_param_.loss_weight_size() == 0)
        this->layer_param_.add_loss_weight(Dtype(1));
}

template <typename Dtype>
void LossLayer<Dtype>::Reshape(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>& top)
{
    top[0]->Reshape(std::vector<int> {});
}

INSTANTIATE_CLASS(Layer);
INSTANTIATE_CLASS(LossLayer);

} // namespace caffe
