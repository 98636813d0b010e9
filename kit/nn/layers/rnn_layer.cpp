// The framework's plain recurrent layer ("RNN"): h_t = tanh(W_hh (cont_t h_{t-1}) + W_xh x_t + b_h)
// and o_t = tanh(W_ho h_t + b_o), unrolled over T steps by the recurrent base. Weights in order:
// W_xh, b_h, [W_xh_static], W_hh, W_ho, b_o.
#include "layer_creators.h"
#include "recurrent_layer.h"

namespace caffe
{

namespace
{

template <typename Dtype> class RNNLayer : public RecurrentLayer<Dtype>
{
public:
    using RecurrentLayer<Dtype>::RecurrentLayer;
    const char* type() const override { return "RNN"; }
    void RecurrentInputBlobNames(std::vector<std::string>* names) const override { *names = { "h_0" }; }
    void RecurrentOutputBlobNames(std::vector<std::string>* names) const override
    {
        *names = { "h_" + format_int(this->T_) };
    }
    void RecurrentInputShapes(std::vector<BlobShape>* shapes) const override
    {
        shapes->assign(1, BlobShape());
        (*shapes)[0].add_dim(1);
        (*shapes)[0].add_dim(this->N_);
        (*shapes)[0].add_dim(this->layer_param_.recurrent_param().num_output());
    }
    void OutputBlobNames(std::vector<std::string>* names) const override { *names = { "o" }; }

    void FillUnrolledNet(NetParameter* net_param) const override
    {
        const RecurrentParameter& rp = this->layer_param_.recurrent_param();
        NN_CHECK(rp.num_output() > 0 && rp.num_output() <= unsigned(INT_MAX), "num_output must be positive");
        const int num_output = int(rp.num_output());
        LayerParameter hidden;
        hidden.set_type("InnerProduct");
        hidden.mutable_inner_product_param()->set_num_output(uint32_t(num_output));
        hidden.mutable_inner_product_param()->set_bias_term(false);
        hidden.mutable_inner_product_param()->set_axis(2);
        hidden.mutable_inner_product_param()->mutable_weight_filler()->CopyFrom(rp.weight_filler());
        LayerParameter biased = hidden;
        biased.mutable_inner_product_param()->set_bias_term(true);
        biased.mutable_inner_product_param()->mutable_bias_filler()->CopyFrom(rp.bias_filler());
        LayerParameter sum;
        sum.set_type("Eltwise");
        sum.mutable_eltwise_param()->set_operation(EltwiseParameter_EltwiseOp_SUM);
        LayerParameter tanh;
        tanh.set_type("TanH");
        LayerParameter scale;
        scale.set_type("Scale");
        scale.mutable_scale_param()->set_axis(0);
        LayerParameter slice;
        slice.set_type("Slice");
        slice.mutable_slice_param()->set_axis(0);

        std::vector<BlobShape> input_shapes;
        RecurrentInputShapes(&input_shapes);
        LayerParameter* input = net_param->add_layer();
        input->set_type("Input");
        input->add_top("h_0");
        input->mutable_input_param()->add_shape()->CopyFrom(input_shapes[0]);

        LayerParameter* cont_slice = net_param->add_layer();
        cont_slice->CopyFrom(slice);
        cont_slice->set_name("cont_slice");
        cont_slice->add_bottom("cont");

        LayerParameter* x_transform = net_param->add_layer();
        x_transform->CopyFrom(biased);
        x_transform->set_name("x_transform");
        x_transform->add_param()->set_name("W_xh");
        x_transform->add_param()->set_name("b_h");
        x_transform->add_bottom("x");
        x_transform->add_top("W_xh_x");
        x_transform->add_propagate_down(true);

        if (this->static_input_) {
            LayerParameter* xs = net_param->add_layer();
            xs->CopyFrom(hidden);
            xs->mutable_inner_product_param()->set_axis(1);
            xs->set_name("W_xh_x_static");
            xs->add_param()->set_name("W_xh_static");
            xs->add_bottom("x_static");
            xs->add_top("W_xh_x_static_preshape");
            xs->add_propagate_down(true);
            LayerParameter* reshape = net_param->add_layer();
            reshape->set_type("Reshape");
            reshape->set_name("W_xh_x_static_reshape");
            BlobShape* shape = reshape->mutable_reshape_param()->mutable_shape();
            shape->add_dim(1);
            shape->add_dim(-1);
            shape->add_dim(num_output);
            reshape->add_bottom("W_xh_x_static_preshape");
            reshape->add_top("W_xh_x_static");
        }

        LayerParameter* x_slice = net_param->add_layer();
        x_slice->CopyFrom(slice);
        x_slice->set_name("W_xh_x_slice");
        x_slice->add_bottom("W_xh_x");

        LayerParameter output_concat;
        output_concat.set_type("Concat");
        output_concat.set_name("o_concat");
        output_concat.add_top("o");
        output_concat.mutable_concat_param()->set_axis(0);

        for (int t = 1; t <= this->T_; ++t) {
            const std::string tm1s = format_int(t - 1), ts = format_int(t);
            cont_slice->add_top("cont_" + ts);
            x_slice->add_top("W_xh_x_" + ts);

            LayerParameter* cont_h = net_param->add_layer();
            cont_h->CopyFrom(scale);
            cont_h->set_name("h_conted_" + tm1s);
            cont_h->add_bottom("h_" + tm1s);
            cont_h->add_bottom("cont_" + ts);
            cont_h->add_top("h_conted_" + tm1s);

            LayerParameter* w_hh = net_param->add_layer();
            w_hh->CopyFrom(hidden);
            w_hh->set_name("W_hh_h_" + tm1s);
            w_hh->add_param()->set_name("W_hh");
            w_hh->add_bottom("h_conted_" + tm1s);
            w_hh->add_top("W_hh_h_" + tm1s);

            LayerParameter* h_input = net_param->add_layer();
            h_input->CopyFrom(sum);
            h_input->set_name("h_input_" + ts);
            h_input->add_bottom("W_hh_h_" + tm1s);
            h_input->add_bottom("W_xh_x_" + ts);
            if (this->static_input_)
                h_input->add_bottom("W_xh_x_static");
            h_input->add_top("h_neuron_input_" + ts);

            LayerParameter* h_neuron = net_param->add_layer();
            h_neuron->CopyFrom(tanh);
            h_neuron->set_name("h_neuron_" + ts);
            h_neuron->add_bottom("h_neuron_input_" + ts);
            h_neuron->add_top("h_" + ts);

            LayerParameter* w_ho = net_param->add_layer();
            w_ho->CopyFrom(biased);
            w_ho->set_name("W_ho_h_" + ts);
            w_ho->add_param()->set_name("W_ho");
            w_ho->add_param()->set_name("b_o");
            w_ho->add_bottom("h_" + ts);
            w_ho->add_top("W_ho_h_" + ts);

            LayerParameter* o_neuron = net_param->add_layer();
            o_neuron->CopyFrom(tanh);
            o_neuron->set_name("o_neuron_" + ts);
            o_neuron->add_bottom("W_ho_h_" + ts);
            o_neuron->add_top("o_" + ts);

            output_concat.add_bottom("o_" + ts);
        }
        net_param->add_layer()->CopyFrom(output_concat);
    }
};

} // namespace

NN_DEFINE_CREATOR(Creator_RNNLayer, RNNLayer)

} // namespace caffe
