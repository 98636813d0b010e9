#include "recurrent_layer.h"

namespace caffe
{

template <typename Dtype>
void RecurrentLayer<Dtype>::LayerSetUp(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top)
{
    NN_CHECK_GE(bottom[0]->num_axes(), 2, "bottom[0] must have at least 2 axes -- (#timesteps, #streams, ...)");
    T_ = bottom[0]->shape(0);
    N_ = bottom[0]->shape(1);
    NN_CHECK_EQ(bottom[1]->num_axes(), 2, "bottom[1] must have exactly 2 axes -- (#timesteps, #streams)");
    NN_CHECK_EQ(T_, bottom[1]->shape(0), "");
    NN_CHECK_EQ(N_, bottom[1]->shape(1), "");
    expose_hidden_ = this->layer_param_.recurrent_param().expose_hidden();
    std::vector<std::string> recur_input_names;
    RecurrentInputBlobNames(&recur_input_names);
    const int num_recur_blobs = int(recur_input_names.size());
    const int num_hidden_exposed = expose_hidden_ ? num_recur_blobs : 0;
    static_input_ = int(bottom.size()) > 2 + num_hidden_exposed;
    if (static_input_) {
        NN_CHECK_GE(bottom[2]->num_axes(), 1, "");
        NN_CHECK_EQ(N_, bottom[2]->shape(0), "");
    }

    NetParameter net_param;
    LayerParameter* input_layer = net_param.add_layer();
    input_layer->set_type("Input");
    InputParameter* input_param = input_layer->mutable_input_param();
    auto add_input = [&](const char* name, const Blob<Dtype>* blob) {
        input_layer->add_top(name);
        BlobShape* shape = input_param->add_shape();
        for (int d : blob->shape())
            shape->add_dim(d);
    };
    add_input("x", bottom[0]);
    add_input("cont", bottom[1]);
    if (static_input_)
        add_input("x_static", bottom[2]);
    FillUnrolledNet(&net_param);

    const std::string& layer_name = this->layer_param_.name();
    if (!layer_name.empty())
        for (int i = 0; i < net_param.layer_size(); ++i)
            net_param.mutable_layer(i)->set_name(layer_name + "_" + net_param.layer(i).name());

    std::vector<std::string> output_names;
    OutputBlobNames(&output_names);
    NN_CHECK_EQ(int(top.size()) - num_hidden_exposed, int(output_names.size()), "");
    std::vector<std::string> pseudo_losses(output_names.size());
    for (size_t i = 0; i < output_names.size(); ++i) {
        LayerParameter* layer = net_param.add_layer();
        pseudo_losses[i] = output_names[i] + "_pseudoloss";
        layer->set_name(pseudo_losses[i]);
        layer->set_type("Reduction");
        layer->add_bottom(output_names[i]);
        layer->add_top(pseudo_losses[i]);
        layer->add_loss_weight(1);
    }

    // Weights carried by the description replace the sub-network's filler values.
    std::vector<std::shared_ptr<Blob<Dtype>>> carried = this->blobs_;
    unrolled_net_ = std::make_unique<Net<Dtype>>(net_param);

    x_input_blob_ = unrolled_net_->blob_by_name("x").get();
    cont_input_blob_ = unrolled_net_->blob_by_name("cont").get();
    if (static_input_)
        x_static_input_blob_ = unrolled_net_->blob_by_name("x_static").get();
    recur_input_blobs_.clear();
    for (const auto& name : recur_input_names)
        recur_input_blobs_.push_back(unrolled_net_->blob_by_name(name).get());
    std::vector<std::string> recur_output_names;
    RecurrentOutputBlobNames(&recur_output_names);
    NN_CHECK_EQ(num_recur_blobs, int(recur_output_names.size()), "");
    recur_output_blobs_.clear();
    for (const auto& name : recur_output_names)
        recur_output_blobs_.push_back(unrolled_net_->blob_by_name(name).get());
    output_blobs_.clear();
    for (const auto& name : output_names)
        output_blobs_.push_back(unrolled_net_->blob_by_name(name).get());
    NN_CHECK_EQ(size_t(2 + num_recur_blobs + (static_input_ ? 1 : 0)), unrolled_net_->input_blobs().size(), "");

    this->blobs_.clear();
    for (size_t i = 0; i < unrolled_net_->params().size(); ++i)
        if (unrolled_net_->param_owners()[i] == -1)
            this->blobs_.push_back(unrolled_net_->params()[i]);
    if (!carried.empty()) {
        std::vector<std::vector<int>> shapes;
        for (const auto& b : this->blobs_)
            shapes.push_back(b->shape());
        std::vector<std::shared_ptr<Blob<Dtype>>> mine = this->blobs_;
        this->blobs_ = carried;
        this->CheckParamShapes(shapes);
        this->blobs_ = mine;
        for (size_t i = 0; i < mine.size(); ++i)
            caffe_copy(mine[i]->count(), carried[i]->cpu_data(), mine[i]->mutable_cpu_data());
    }
    this->param_propagate_down_.assign(this->blobs_.size(), true);
    for (Blob<Dtype>* blob : recur_output_blobs_)
        caffe_set(blob->count(), Dtype(0), blob->mutable_cpu_diff());
    last_layer_index_ = int(unrolled_net_->layer_names().size()) - 1 - int(pseudo_losses.size());
    for (size_t i = 0; i < pseudo_losses.size(); ++i)
        NN_CHECK_EQ(unrolled_net_->layer_names()[size_t(last_layer_index_) + i + 1], pseudo_losses[i], "");
}

template <typename Dtype>
void RecurrentLayer<Dtype>::Reshape(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top)
{
    NN_CHECK_GE(bottom[0]->num_axes(), 2, "bottom[0] must have at least 2 axes -- (#timesteps, #streams, ...)");
    NN_CHECK_EQ(T_, bottom[0]->shape(0), "input number of timesteps changed");
    N_ = bottom[0]->shape(1);
    NN_CHECK_EQ(bottom[1]->num_axes(), 2, "");
    NN_CHECK_EQ(bottom[1]->shape(0), T_, "");
    NN_CHECK_EQ(bottom[1]->shape(1), N_, "");
    x_input_blob_->ReshapeLike(*bottom[0]);
    cont_input_blob_->ReshapeLike(*bottom[1]);
    if (static_input_)
        x_static_input_blob_->ReshapeLike(*bottom[2]);
    std::vector<BlobShape> shapes;
    RecurrentInputShapes(&shapes);
    NN_CHECK_EQ(shapes.size(), recur_input_blobs_.size(), "");
    for (size_t i = 0; i < shapes.size(); ++i)
        recur_input_blobs_[i]->Reshape(shapes[i]);
    unrolled_net_->Reshape();
    x_input_blob_->ShareData(*bottom[0]);
    x_input_blob_->ShareDiff(*bottom[0]);
    cont_input_blob_->ShareData(*bottom[1]);
    if (static_input_) {
        x_static_input_blob_->ShareData(*bottom[2]);
        x_static_input_blob_->ShareDiff(*bottom[2]);
    }
    if (expose_hidden_) {
        const size_t offset = 2 + (static_input_ ? 1 : 0);
        for (size_t i = 0; i < recur_input_blobs_.size(); ++i) {
            NN_CHECK(recur_input_blobs_[i]->shape() == bottom[offset + i]->shape(),
                "shape mismatch - recur_input_blobs_[" << i << "]: " << recur_input_blobs_[i]->shape_string()
                                                       << " vs. bottom[" << offset + i
                                                       << "]: " << bottom[offset + i]->shape_string());
            recur_input_blobs_[i]->ShareData(*bottom[offset + i]);
        }
    }
    for (size_t i = 0; i < output_blobs_.size(); ++i) {
        top[i]->ReshapeLike(*output_blobs_[i]);
        top[i]->ShareData(*output_blobs_[i]);
        top[i]->ShareDiff(*output_blobs_[i]);
    }
    if (expose_hidden_)
        for (size_t i = 0; i < recur_output_blobs_.size(); ++i)
            top[output_blobs_.size() + i]->ReshapeLike(*recur_output_blobs_[i]);
}

template <typename Dtype> void RecurrentLayer<Dtype>::Reset()
{
    for (Blob<Dtype>* blob : recur_output_blobs_)
        caffe_set(blob->count(), Dtype(0), blob->mutable_cpu_data());
}

template <typename Dtype>
void RecurrentLayer<Dtype>::Forward_cpu(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>& top)
{
    NN_CHECK_EQ(recur_input_blobs_.size(), recur_output_blobs_.size(), "");
    if (!expose_hidden_)
        for (size_t i = 0; i < recur_input_blobs_.size(); ++i) {
            NN_CHECK_EQ(recur_input_blobs_[i]->count(), recur_output_blobs_[i]->count(), "");
            caffe_copy(recur_input_blobs_[i]->count(), recur_output_blobs_[i]->cpu_data(),
                recur_input_blobs_[i]->mutable_cpu_data());
        }
    unrolled_net_->ForwardFromTo(0, last_layer_index_);
    if (expose_hidden_)
        for (size_t i = 0; i < recur_output_blobs_.size(); ++i)
            top[output_blobs_.size() + i]->ShareData(*recur_output_blobs_[i]);
}

template <typename Dtype>
void RecurrentLayer<Dtype>::Backward_cpu(
    const std::vector<Blob<Dtype>*>&, const std::vector<bool>& propagate_down, const std::vector<Blob<Dtype>*>&)
{
    NN_CHECK(!propagate_down[1], "Cannot backpropagate to sequence indicators.");
    unrolled_net_->BackwardFromTo(last_layer_index_, 0);
}

INSTANTIATE_CLASS(RecurrentLayer);

UnrolledLayerKinds unrolled_layer_kinds(const RecurrentParameter& rp, int width)
{
    UnrolledLayerKinds kinds;
    kinds.hidden.set_type("InnerProduct");
    kinds.hidden.mutable_inner_product_param()->set_num_output(uint32_t(width));
    kinds.hidden.mutable_inner_product_param()->set_bias_term(false);
    kinds.hidden.mutable_inner_product_param()->set_axis(2);
    kinds.hidden.mutable_inner_product_param()->mutable_weight_filler()->CopyFrom(rp.weight_filler());
    kinds.biased = kinds.hidden;
    kinds.biased.mutable_inner_product_param()->set_bias_term(true);
    kinds.biased.mutable_inner_product_param()->mutable_bias_filler()->CopyFrom(rp.bias_filler());
    kinds.sum.set_type("Eltwise");
    kinds.sum.mutable_eltwise_param()->set_operation(EltwiseParameter_EltwiseOp_SUM);
    kinds.scale.set_type("Scale");
    kinds.scale.mutable_scale_param()->set_axis(0);
    kinds.slice.set_type("Slice");
    kinds.slice.mutable_slice_param()->set_axis(0);
    return kinds;
}

LayerParameter* add_unrolled_layer(NetParameter* net_param, const LayerParameter& proto, const std::string& name,
    std::initializer_list<std::string> bottoms, std::initializer_list<std::string> tops)
{
    LayerParameter* layer = net_param->add_layer();
    layer->CopyFrom(proto);
    layer->set_name(name);
    for (const std::string& bottom : bottoms)
        layer->add_bottom(bottom);
    for (const std::string& top : tops)
        layer->add_top(top);
    return layer;
}

UnrolledSlices add_input_transform(NetParameter* net_param, const UnrolledLayerKinds& kinds, const std::string& weight,
    const std::string& bias, int width, bool static_input)
{
    UnrolledSlices slices;
    slices.cont = add_unrolled_layer(net_param, kinds.slice, "cont_slice", { "cont" }, {});

    LayerParameter* x_transform
        = add_unrolled_layer(net_param, kinds.biased, "x_transform", { "x" }, { weight + "_x" });
    x_transform->add_param()->set_name(weight);
    x_transform->add_param()->set_name(bias);
    x_transform->add_propagate_down(true);

    if (static_input) {
        LayerParameter* xs = add_unrolled_layer(
            net_param, kinds.hidden, weight + "_x_static", { "x_static" }, { weight + "_x_static_preshape" });
        xs->mutable_inner_product_param()->set_axis(1);
        xs->add_param()->set_name(weight + "_static");
        xs->add_propagate_down(true);
        LayerParameter* reshape = net_param->add_layer();
        reshape->set_type("Reshape");
        reshape->set_name(weight + "_x_static_reshape");
        BlobShape* shape = reshape->mutable_reshape_param()->mutable_shape();
        shape->add_dim(1);
        shape->add_dim(-1);
        shape->add_dim(width);
        reshape->add_bottom(weight + "_x_static_preshape");
        reshape->add_top(weight + "_x_static");
    }

    slices.transformed_x = add_unrolled_layer(net_param, kinds.slice, weight + "_x_slice", { weight + "_x" }, {});
    return slices;
}

} // namespace caffe
