#include "explain_printers.h"
#include "lstm_layer.h"

namespace caffe
{

template <typename Dtype>
void LstmLayer<Dtype>::Explain_forward_cpu(
    const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top, std::ostream& os)
{
    NN_CHECK_EQ(top[0]->cpu_data(), top_.cpu_data(), "");
    keep_every_step(); // the trace indexes every step's gates and cells
    ActivationPrint::print_activations_static(pre_gate_, "pre_gate_", os);
    ActivationPrint::print_activations_static(gate_, "gate_", os);
    ActivationPrint::print_activations_static(h_to_gate_, "h_to_gate_", os);
    ActivationPrint::print_activations_static(top_, "top", os);
    const Dtype* cont = check_cont(bottom);
    if (!cont)
        os << (direction_ == 1 ? "no clip, intializing c_0 to zeros" : "no clip, intializing c_T_ to zeros")
           << std::endl;
    const int NH = N_ * H_, G = 4 * H_;
    if (cont) {
        caffe_copy(NH, c_T_.cpu_data(), c_0_.mutable_cpu_data());
        caffe_copy(NH, h_T_.cpu_data(), h_0_.mutable_cpu_data());
    } else {
        caffe_set(NH, Dtype(0), c_0_.mutable_cpu_data());
        caffe_set(NH, Dtype(0), h_0_.mutable_cpu_data());
    }
    Dtype* pre_gate = pre_gate_.mutable_cpu_data();
    const Dtype* x_in = bottom[0]->cpu_data();
    caffe_explain_gemm<Dtype>(CaffeNoTrans, CaffeTrans, T_ * N_, G, I_, Dtype(1), x_in, this->blobs_[0]->cpu_data(),
        Dtype(0), pre_gate, "bottom_data", "weight_i", "pre_gate_data", os);
    os << std::endl;
    caffe_cpu_gemm<Dtype>(
        CaffeNoTrans, CaffeTrans, T_ * N_, G, I_, Dtype(1), x_in, this->blobs_[0]->cpu_data(), Dtype(0), pre_gate);
    caffe_explain_gemm<Dtype>(CaffeNoTrans, CaffeNoTrans, T_ * N_, G, 1, Dtype(1), bias_multiplier_.cpu_data(),
        this->blobs_[2]->cpu_data(), Dtype(1), pre_gate, "bias_multiplier_", "bias", "pre_gate_data", os);
    os << std::endl;
    caffe_cpu_gemm<Dtype>(CaffeNoTrans, CaffeNoTrans, T_ * N_, G, 1, Dtype(1), bias_multiplier_.cpu_data(),
        this->blobs_[2]->cpu_data(), Dtype(1), pre_gate);
    Dtype* gate = gate_.mutable_cpu_data();
    Dtype* cell = cell_.mutable_cpu_data();
    Dtype* out = top_.mutable_cpu_data();
    const Dtype* weight_h = this->blobs_[1]->cpu_data();
    Dtype* h_to_gate = h_to_gate_.mutable_cpu_data();
    for (int k = 0; k < T_; ++k) {
        const int t = step_at(k);
        const bool first = k == 0;
        const Dtype* h_prev = first ? h_0_.cpu_data() : out + (t - direction_) * NH;
        const Dtype* c_prev = first ? c_0_.cpu_data() : cell + (t - direction_) * NH;
        caffe_explain_gemm<Dtype>(CaffeNoTrans, CaffeTrans, N_, G, H_, Dtype(1), h_prev, weight_h, Dtype(0), h_to_gate,
            "h_t_1", "weight_h", "h_to_gate", os);
        caffe_cpu_gemm<Dtype>(CaffeNoTrans, CaffeTrans, N_, G, H_, Dtype(1), h_prev, weight_h, Dtype(0), h_to_gate);
        os << std::endl;
        for (int n = 0; n < N_; ++n) {
            const Dtype c = cont_at(cont, t, n, first);
            Dtype* x = pre_gate + (t * N_ + n) * G;
            Dtype* gt = gate + (t * N_ + n) * G;
            if (c != Dtype(0)) {
                os << "adding pre_gate_t to h_to_gate" << std::endl;
                caffe_explain_add<Dtype>(G, x, h_to_gate + n * G, x, "pre_gate_t", "h_to_gate", "pre_gate_t", os);
                os << std::endl;
                caffe_add(G, x, h_to_gate + n * G, x);
            }
            for (int d = 0; d < H_; ++d) {
                const Dtype i = exact_sigmoid(x[d]);
                const Dtype f = c != Dtype(0) ? exact_sigmoid(x[H_ + d]) : Dtype(0);
                const Dtype o = exact_sigmoid(x[2 * H_ + d]);
                const Dtype g = std::tanh(x[3 * H_ + d]);
                const Dtype cp = c_prev[n * H_ + d];
                const Dtype cv = i * g + f * cp;
                const Dtype h = o * std::tanh(cv);
                gt[d] = i;
                gt[H_ + d] = f;
                gt[2 * H_ + d] = o;
                gt[3 * H_ + d] = g;
                cell[(t * N_ + n) * H_ + d] = cv;
                out[(t * N_ + n) * H_ + d] = h;
                os << "computing non linearity" << std::endl;
                os << "gate_t[d] = sigmoid(pre_gate_t[d]);" << std::endl;
                os << i << " = sigmoid(" << x[d] << ")" << std::endl;
                if (c != Dtype(0)) {
                    os << "gate_t[H_ + d] = cont ? sigmoid(pre_gate_t[H_ + d])" << std::endl;
                    os << f << "  = sigmoid(" << x[H_ + d] << ")" << std::endl;
                }
                os << "gate_t[2*H_ + d] = sigmoid(pre_gate_t[2*H_ + d]);" << std::endl;
                os << o << " = sigmoid(" << x[2 * H_ + d] << ")" << std::endl;
                os << "gate_t[3*H_ + d] = tanh(pre_gate_t[3*H_ + d]);" << std::endl;
                os << g << " = tanh(" << x[3 * H_ + d] << ")" << std::endl;
                os << "c_t[d] = gate_t[H_ + d] * c_t_1[d] + gate_t[d] * gate_t[3*H_ + d];" << std::endl;
                os << cv << " = " << f << " * " << cp << " + " << i << " * " << g << std::endl;
                os << "h_t[d] = gate_t[2*H_ + d] * tanh(c_t[d]);" << std::endl;
                os << h << " = " << o << " * "
                   << " tanh(" << cv << ")" << std::endl;
            }
        }
    }
    const int last = step_at(T_ - 1);
    caffe_copy(NH, cell + last * NH, c_T_.mutable_cpu_data());
    caffe_copy(NH, out + last * NH, h_T_.mutable_cpu_data());
}

template <typename Dtype>
void LstmLayer<Dtype>::Explain_backward_cpu(const std::vector<Blob<Dtype>*>&, const std::vector<bool>&,
    const std::vector<Blob<Dtype>*>& bottom, std::ostream& os)
{
    NN_CHECK(!this->forward_only(), "layer " << this->layer_param_.name() << " only reads forward: it has no gradients to trace");
    const Dtype* cont = check_cont(bottom);
    ErrorPrint::print_errors_static(pre_gate_, "pre_gate_diff", os);
    ErrorPrint::print_errors_static(gate_, "gate_diff", os);
    ErrorPrint::print_errors_static(top_, "top_diff", os);
    ErrorPrint::print_errors_static(cell_, "cell_diff", os);
    const int NH = N_ * H_, G = 4 * H_;
    const Dtype* gate = gate_.cpu_data();
    const Dtype* cell = cell_.cpu_data();
    const Dtype* dh_all = top_.cpu_diff();
    const Dtype* dc_all = cell_.cpu_diff();
    Dtype* dgate = gate_.mutable_cpu_diff();
    Dtype* dpre = pre_gate_.mutable_cpu_diff();
    // Same walk as the backward pass: from the last processed step back to the first.
    for (int k = T_ - 1; k >= 0; --k) {
        const int t = step_at(k);
        const bool first = k == 0;
        const Dtype* c_prev = first ? c_0_.cpu_data() : cell + (t - direction_) * NH;
        const Dtype* dc_prev = first ? c_0_.cpu_diff() : dc_all + (t - direction_) * NH;
        for (int n = 0; n < N_; ++n) {
            const Dtype cv = cont_at(cont, t, n, first);
            const int row = t * N_ + n;
            const Dtype* gt = gate + row * G;
            Dtype* gd = dgate + row * G;
            Dtype* pgd = dpre + row * G;
            const Dtype* dh = dh_all + row * H_;
            const Dtype* dc = dc_all + row * H_;
            for (int d = 0; d < H_; ++d) {
                const Dtype i = gt[d], f = gt[H_ + d], o = gt[2 * H_ + d], g = gt[3 * H_ + d];
                const Dtype tanh_c = std::tanh(cell[row * H_ + d]);
                os << "gate_diff_t[2*H_ + d] = dh_t[d] * tanh_c;" << std::endl;
                os << "gate_diff_t[" << 2 * H_ + d << "] = " << dh[d] << "*" << tanh_c << std::endl;
                os << "dc_t[d] += dh_t[d] * gate_t[2*H_ + d] * (Dtype(1.) - tanh_c * tanh_c);" << std::endl;
                os << "dc_t[d] += " << dh[d] << " * " << o << " * (Dtype(1.) - " << tanh_c << "**2)" << std::endl;
                if (cv != Dtype(0)) {
                    os << "dc_t_1[d] = dc_t[d] * gate_t[H_ + d]" << std::endl;
                    os << "dc_t_1[d] = " << dc[d] << " * " << f << std::endl;
                    os << "gate_diff_t[H_ + d] = dc_t[d] * c_t_1[d];" << std::endl;
                    os << gd[H_ + d] << " =  " << dc[d] << " * " << c_prev[n * H_ + d] << std::endl;
                }
                os << "gate_diff_t[d] = dc_t[d] * gate_t[3*H_ + d];" << std::endl;
                os << gd[d] << " = " << dc[d] << " * " << g << std::endl;
                os << "gate_diff_t[3*H_ +d] = dc_t[d] * gate_t[d];" << std::endl;
                os << gd[3 * H_ + d] << " = " << dc[d] << " * " << i << std::endl;
                os << "pre_gate_diff_t[d] = gate_diff_t[d] * gate_t[d] * (Dtype(1.) - gate_t[d]);" << std::endl;
                os << pgd[d] << " = " << gd[d] << " * " << i << " * "
                   << "(1-" << i << ")" << std::endl;
                os << "pre_gate_diff_t[H_ + d] = gate_diff_t[H_ + d] * gate_t[H_ + d] * (1 - gate_t[H_ + d]);"
                   << std::endl;
                os << pgd[H_ + d] << " = " << gd[H_ + d] << " * " << f << " * "
                   << "(1 - " << f << ")" << std::endl;
                os << "pre_gate_diff_t[2*H_ + d] = gate_diff_t[2*H_ + d] * gate_t[2*H_ + d] * (1 - gate_t[2*H_ + d]);"
                   << std::endl;
                os << pgd[2 * H_ + d] << " = " << gd[2 * H_ + d] << " * " << o << " * (1 - " << o << ")" << std::endl;
                os << "pre_gate_diff_t[3*H_ + d] = gate_diff_t[3*H_ + d] * (Dtype(1.) - gate_t[3*H_ + d] * "
                      "gate_t[3*H_ + d]);"
                   << std::endl;
                os << pgd[3 * H_ + d] << " = " << gd[3 * H_ + d] << " * "
                   << "(Dtype(1.) - " << g << " * " << g << ")" << std::endl;
            }
            os << "clipping ..." << std::endl;
            if (clipping_threshold_ > Dtype(0))
                caffe_bound(G, pgd, -clipping_threshold_, clipping_threshold_, pgd);
        }
        const Dtype* end = dh_all + (t + 1) * NH;
        os << "dh_t = " << static_cast<const void*>(end) << std::endl;
        os << "c_t = " << static_cast<const void*>(cell + (t + 1) * NH) << std::endl;
        os << "c_t_1 = " << static_cast<const void*>(c_prev + NH) << std::endl;
        os << "dc_t = " << static_cast<const void*>(dc_all + (t + 1) * NH) << std::endl;
        os << "dc_t_1 = " << static_cast<const void*>(dc_prev + NH) << std::endl;
        os << "gate_t = " << static_cast<const void*>(gate + (t + 1) * N_ * G) << std::endl;
        os << "gate_diff_t = " << static_cast<const void*>(dgate + (t + 1) * N_ * G) << std::endl;
        os << "pre_gate_diff_t = " << static_cast<const void*>(dpre + (t + 1) * N_ * G) << std::endl;
        std::vector<Dtype> h_to_h(size_t(NH), Dtype(0));
        caffe_explain_gemm<Dtype>(CaffeNoTrans, CaffeNoTrans, N_, H_, G, Dtype(1), dpre + t * N_ * G,
            this->blobs_[1]->cpu_data(), Dtype(0), h_to_h.data(), "pre_gate_diff", "weight_h", "h_to_h_", os);
        caffe_cpu_gemm<Dtype>(CaffeNoTrans, CaffeNoTrans, N_, H_, G, Dtype(1), dpre + t * N_ * G,
            this->blobs_[1]->cpu_data(), Dtype(0), h_to_h.data());
        if (first)
            continue;
        const Dtype* dh_prev = dh_all + (t - direction_) * NH;
        for (int n = 0; n < N_; ++n)
            if (cont_at(cont, t, n, first) != Dtype(0))
                caffe_explain_add<Dtype>(
                    H_, dh_prev + n * H_, h_to_h.data() + n * H_, dh_prev + n * H_, "dh_t_1", "h_to_h", "dh_t_1", os);
    }
}

#define NN_TRACE_INSTANTIATE(T)                                                                                        \
    template void LstmLayer<T>::Explain_forward_cpu(                                                                   \
        const std::vector<Blob<T>*>&, const std::vector<Blob<T>*>&, std::ostream&);                                    \
    template void LstmLayer<T>::Explain_backward_cpu(                                                                  \
        const std::vector<Blob<T>*>&, const std::vector<bool>&, const std::vector<Blob<T>*>&, std::ostream&);
NN_TRACE_INSTANTIATE(float)
NN_TRACE_INSTANTIATE(double)

} // namespace caffe
