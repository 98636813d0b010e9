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

        UnrolledLayerKinds kinds = unrolled_layer_kinds(rp, 4 * H);
        kinds.hidden.set_phase(this->phase_);
        kinds.biased.set_phase(this->phase_);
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

        const UnrolledSlices slices = add_input_transform(net_param, kinds, "W_xc", "b_c", 4 * H, this->static_input_);

        LayerParameter concat;
        concat.set_type("Concat");
        concat.set_name("h_concat");
        concat.add_top("h");
        concat.mutable_concat_param()->set_axis(0);

        for (int j = first_index; j < first_index + T; ++j) {
            const std::string js = format_int(j);
            slices.cont->add_top("cont_" + js);
            slices.transformed_x->add_top("W_xc_x_" + js);
            concat.add_bottom("h_" + js);
        }
        for (int k = 0; k < T; ++k) {
            const int t = direction == 1 ? 1 + k : T - 1 - k;
            const int p = t - direction;
            const std::string tsr = format_int(t), ps = format_int(p);
            add_unrolled_layer(
                net_param, kinds.scale, "h_conted_" + ps, { "h_" + ps, "cont_" + tsr }, { "h_conted_" + ps });
            add_unrolled_layer(net_param, kinds.hidden, "transform_" + tsr, { "h_conted_" + ps }, { "W_hc_h_" + ps })
                ->add_param()
                ->set_name("W_hc");

            LayerParameter* gate_input = add_unrolled_layer(
                net_param, kinds.sum, "gate_input_" + tsr, { "W_hc_h_" + ps, "W_xc_x_" + tsr }, {});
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
