// The unrolled LSTM ("InlineLSTM"): the recurrent base runs the sub-network described here,
// one LSTMUnit per time step, forward (direction 1) or backward (-1) in time; the output is in
// time order either way. Weights: W_xc (4H x F), b_c (4H), [W_xc_static], W_hc (4H x H).
#include "layer_creators.h"
#include "recurrent_layer.h"

namespace caffe
{

namespace
{

template <typename Dtype> class InlineLSTMLayer : public RecurrentLayer<Dtype>
{
public:
    using RecurrentLayer<Dtype>::RecurrentLayer;
    const char* type() const override { return "LSTM"; }

    void RecurrentInputBlobNames(std::vector<std::string>* names) const override { *names = { "h_0", "c_0" }; }
    void RecurrentOutputBlobNames(std::vector<std::string>* names) const override
    {
        *names = { "h_" + format_int(this->T_), "c_T" };
    }
    void RecurrentInputShapes(std::vector<BlobShape>* shapes) const override
    {
        const int num_output = int(this->layer_param_.recurrent_param().num_output());
        shapes->assign(2, BlobShape());
        for (BlobShape& s : *shapes) {
            s.add_dim(1);
            s.add_dim(this->N_);
            s.add_dim(num_output);
        }
    }
    void OutputBlobNames(std::vector<std::string>* names) const override { *names = { "h" }; }

    void FillUnrolledNet(NetParameter* net_param) const override
    {
        const RecurrentParameter& rp = this->layer_param_.recurrent_param();
        NN_CHECK(rp.num_output() > 0 && rp.num_output() <= unsigned(INT_MAX / 4), "num_output must be positive");
        const int H = int(rp.num_output());
        const int T = this->T_;

        LayerParameter hidden;
        hidden.set_type("InnerProduct");
        hidden.set_phase(this->phase_);
        hidden.mutable_inner_product_param()->set_num_output(uint32_t(4 * H));
        hidden.mutable_inner_product_param()->set_bias_term(false);
        hidden.mutable_inner_product_param()->set_axis(2);
        hidden.mutable_inner_product_param()->mutable_weight_filler()->CopyFrom(rp.weight_filler());
        LayerParameter biased_hidden = hidden;
        biased_hidden.mutable_inner_product_param()->set_bias_term(true);
        biased_hidden.mutable_inner_product_param()->mutable_bias_filler()->CopyFrom(rp.bias_filler());
        LayerParameter sum;
        sum.set_type("Eltwise");
        sum.mutable_eltwise_param()->set_operation(EltwiseParameter_EltwiseOp_SUM);
        LayerParameter scale;
        scale.set_type("Scale");
        scale.mutable_scale_param()->set_axis(0);
        LayerParameter slice;
        slice.set_type("Slice");
        slice.mutable_slice_param()->set_axis(0);
        LayerParameter split;
        split.set_type("Split");

        std::vector<BlobShape> input_shapes;
        RecurrentInputShapes(&input_shapes);
        NN_CHECK_EQ(2, int(input_shapes.size()), "");
        const int direction = rp.direction();
        NN_CHECK(direction == 1 || direction == -1, "");

        // Time positions carry the indices 1..T forward in time, 0..T-1 backward; the spare index
        // is the initial state.
        const int first_index = direction == 1 ? 1 : 0;
        const int init = direction == 1 ? 0 : T;
        const std::string ts = format_int(T);

        LayerParameter* input = net_param->add_layer();
        input->set_type("Input");
        input->add_top("c_" + format_int(init));
        input->add_top("h_" + format_int(init));
        input->mutable_input_param()->add_shape()->CopyFrom(input_shapes[0]);
        input->mutable_input_param()->add_shape()->CopyFrom(input_shapes[1]);

        LayerParameter* cont_slice = net_param->add_layer();
        cont_slice->CopyFrom(slice);
        cont_slice->set_name("cont_slice");
        cont_slice->add_bottom("cont");

        LayerParameter* x_transform = net_param->add_layer();
        x_transform->CopyFrom(biased_hidden);
        x_transform->set_name("x_transform");
        x_transform->add_param()->set_name("W_xc");
        x_transform->add_param()->set_name("b_c");
        x_transform->add_bottom("x");
        x_transform->add_top("W_xc_x");
        x_transform->add_propagate_down(true);

        if (this->static_input_) {
            LayerParameter* xs = net_param->add_layer();
            xs->CopyFrom(hidden);
            xs->mutable_inner_product_param()->set_axis(1);
            xs->set_name("W_xc_x_static");
            xs->add_param()->set_name("W_xc_static");
            xs->add_bottom("x_static");
            xs->add_top("W_xc_x_static_preshape");
            xs->add_propagate_down(true);
            LayerParameter* reshape = net_param->add_layer();
            reshape->set_type("Reshape");
            reshape->set_name("W_xc_x_static_reshape");
            BlobShape* shape = reshape->mutable_reshape_param()->mutable_shape();
            shape->add_dim(1);
            shape->add_dim(-1);
            shape->add_dim(4 * H);
            reshape->add_bottom("W_xc_x_static_preshape");
            reshape->add_top("W_xc_x_static");
        }

        LayerParameter* x_slice = net_param->add_layer();
        x_slice->CopyFrom(slice);
        x_slice->set_name("W_xc_x_slice");
        x_slice->add_bottom("W_xc_x");

        LayerParameter concat;
        concat.set_type("Concat");
        concat.set_name("h_concat");
        concat.add_top("h");
        concat.mutable_concat_param()->set_axis(0);

        for (int j = first_index; j < first_index + T; ++j) {
            const std::string js = format_int(j);
            cont_slice->add_top("cont_" + js);
            x_slice->add_top("W_xc_x_" + js);
            concat.add_bottom("h_" + js);
        }
        for (int k = 0; k < T; ++k) {
            const int t = direction == 1 ? 1 + k : T - 1 - k;
            const int p = t - direction;
            const std::string tsr = format_int(t), ps = format_int(p);
            LayerParameter* cont_h = net_param->add_layer();
            cont_h->CopyFrom(scale);
            cont_h->set_name("h_conted_" + ps);
            cont_h->add_bottom("h_" + ps);
            cont_h->add_bottom("cont_" + tsr);
            cont_h->add_top("h_conted_" + ps);

            LayerParameter* w_hc = net_param->add_layer();
            w_hc->CopyFrom(hidden);
            w_hc->set_name("transform_" + tsr);
            w_hc->add_param()->set_name("W_hc");
            w_hc->add_bottom("h_conted_" + ps);
            w_hc->add_top("W_hc_h_" + ps);

            LayerParameter* gate_input = net_param->add_layer();
            gate_input->CopyFrom(sum);
            gate_input->set_name("gate_input_" + tsr);
            gate_input->add_bottom("W_hc_h_" + ps);
            gate_input->add_bottom("W_xc_x_" + tsr);
            if (this->static_input_)
                gate_input->add_bottom("W_xc_x_static");
            gate_input->add_top("gate_input_" + tsr);

            LayerParameter* unit = net_param->add_layer();
            unit->set_type("LSTMUnit");
            unit->set_name("unit_" + tsr);
            unit->add_bottom("c_" + ps);
            unit->add_bottom("gate_input_" + tsr);
            unit->add_bottom("cont_" + tsr);
            unit->add_top("c_" + tsr);
            unit->add_top("h_" + tsr);
        }
        LayerParameter* c_split = net_param->add_layer();
        c_split->CopyFrom(split);
        c_split->add_bottom("c_" + ts);
        c_split->add_top("c_T");
        net_param->add_layer()->CopyFrom(concat);
    }
};

} // namespace

NN_DEFINE_CREATOR(Creator_InlineLSTMLayer, InlineLSTMLayer)

} // namespace caffe
