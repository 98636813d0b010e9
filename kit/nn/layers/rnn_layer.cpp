// The framework's plain recurrent layer ("RNN"): h_t = tanh(W_hh (cont_t h_{t-1}) + W_xh x_t + b_h)
// and o_t = tanh(W_ho h_t + b_o), unrolled over T steps by the recurrent base. Weights in order:
// W_xh, b_h, [W_xh_static], W_hh, W_ho, b_o.
#include "layer_creators.h"
#include "recurrent_layer.h"

namespace caffe
{

namespace
{

const std::string OUTPUT_BLOB = "o"; // the outputs o_t in time order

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
    void OutputBlobNames(std::vector<std::string>* names) const override { *names = { OUTPUT_BLOB }; }

    void FillUnrolledNet(NetParameter* net_param) const override
    {
        const RecurrentParameter& rp = this->layer_param_.recurrent_param();
        NN_CHECK(rp.num_output() > 0 && rp.num_output() <= unsigned(INT_MAX), "num_output must be positive");
        const int num_output = int(rp.num_output());
        const UnrolledLayerKinds kinds = unrolled_layer_kinds(rp, num_output);
        LayerParameter tanh;
        tanh.set_type("TanH");

        std::vector<BlobShape> input_shapes;
        RecurrentInputShapes(&input_shapes);
        LayerParameter* input = net_param->add_layer();
        input->set_type("Input");
        input->add_top("h_0");
        input->mutable_input_param()->add_shape()->CopyFrom(input_shapes[0]);

        const UnrolledSlices slices
            = add_input_transform(net_param, kinds, "W_xh", "b_h", num_output, this->static_input_);

        LayerParameter output_concat;
        output_concat.set_type("Concat");
        output_concat.set_name("o_concat");
        output_concat.add_top(OUTPUT_BLOB);
        output_concat.mutable_concat_param()->set_axis(0);

        for (int t = 1; t <= this->T_; ++t) {
            const std::string tm1s = format_int(t - 1), ts = format_int(t);
            slices.cont->add_top("cont_" + ts);
            slices.transformed_x->add_top("W_xh_x_" + ts);

            add_unrolled_layer(
                net_param, kinds.scale, "h_conted_" + tm1s, { "h_" + tm1s, "cont_" + ts }, { "h_conted_" + tm1s });
            add_unrolled_layer(net_param, kinds.hidden, "W_hh_h_" + tm1s, { "h_conted_" + tm1s }, { "W_hh_h_" + tm1s })
                ->add_param()
                ->set_name("W_hh");

            LayerParameter* h_input
                = add_unrolled_layer(net_param, kinds.sum, "h_input_" + ts, { "W_hh_h_" + tm1s, "W_xh_x_" + ts }, {});
            if (this->static_input_)
                h_input->add_bottom("W_xh_x_static");
            h_input->add_top("h_neuron_input_" + ts);

            add_unrolled_layer(net_param, tanh, "h_neuron_" + ts, { "h_neuron_input_" + ts }, { "h_" + ts });

            LayerParameter* w_ho
                = add_unrolled_layer(net_param, kinds.biased, "W_ho_h_" + ts, { "h_" + ts }, { "W_ho_h_" + ts });
            w_ho->add_param()->set_name("W_ho");
            w_ho->add_param()->set_name("b_o");

            add_unrolled_layer(net_param, tanh, "o_neuron_" + ts, { "W_ho_h_" + ts }, { "o_" + ts });

            output_concat.add_bottom("o_" + ts);
        }
        net_param->add_layer()->CopyFrom(output_concat);
    }
};

} // namespace

NN_DEFINE_CREATOR(Creator_RNNLayer, RNNLayer)

} // namespace caffe
