#include "io.h"

#include "nn_common.h"
#include "upgrade_net.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/io/zero_copy_stream_impl.h>
#include <google/protobuf/text_format.h>

#include <climits>
#include <fstream>

namespace caffe
{

namespace fs = std::filesystem;
using google::protobuf::Message;

namespace
{

void require_exists(const std::string& filename, const char* form)
{
    std::error_code ec;
    const bool exists = fs::exists(fs::path(filename), ec);
    if (ec || !exists) {
        std::error_code ec2;
        const fs::path absolute = fs::absolute(fs::path(filename), ec2);
        throw Error(std::string("error while reading proto from ") + form + " file, " + filename + " was not found \n"
            + "full path is : " + absolute.string());
    }
}

// Quotes a path for the messages, with '&' escaping '"' and '&'.
std::string quoted(const std::string& path)
{
    std::string s = "\"";
    for (char c : path) {
        if (c == '"' || c == '&')
            s += '&';
        s += c;
    }
    return s + "\"";
}

bool parse_coded(google::protobuf::io::ZeroCopyInputStream* raw, Message* proto)
{
    google::protobuf::io::CodedInputStream coded(raw);
    coded.SetTotalBytesLimit(INT_MAX);
    proto->Clear();
    return proto->ParseFromCodedStream(&coded) && coded.ConsumedEntireMessage();
}

} // namespace

bool ReadProtoFromTextFile(const std::string& filename, Message* proto)
{
    require_exists(filename, "text");
    std::ifstream in(filename, std::ios::binary);
    NN_CHECK(in.is_open(), "File not found: " << filename);
    google::protobuf::io::IstreamInputStream raw(&in);
    proto->Clear();
    // The text parser reports its errors on the library's log; a silent collector keeps the
    // host's log clean, the failure is reported by our exception.
    struct Quiet : google::protobuf::io::ErrorCollector {
        void AddError(int, int, const std::string&) override { }
        void AddWarning(int, int, const std::string&) override { }
    } quiet;
    google::protobuf::TextFormat::Parser parser;
    parser.RecordErrorsTo(&quiet);
    return parser.Parse(&raw, proto);
}

bool ReadProtoFromBinaryFile(const std::string& filename, Message* proto)
{
    require_exists(filename, "binary");
    std::ifstream in(filename, std::ios::binary);
    if (!in.is_open())
        return false;
    return ReadProtoFromBinaryStream(in, proto);
}

bool ReadProtoFromBinaryStream(std::istream& is, Message* proto)
{
    google::protobuf::io::IstreamInputStream raw(&is);
    return parse_coded(&raw, proto);
}

void WriteProtoToTextFile(const Message& proto, const std::string& filename)
{
    std::string text;
    NN_CHECK(google::protobuf::TextFormat::PrintToString(proto, &text), "cannot print " << filename);
    std::ofstream out(filename, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    NN_CHECK(out.good(), "cannot write " << filename);
}

void WriteProtoToBinaryFile(const Message& proto, const std::string& filename)
{
    std::ofstream out(filename, std::ios::binary | std::ios::trunc);
    NN_CHECK(proto.SerializeToOstream(&out), "cannot write " << filename);
    out.close();
    NN_CHECK(out.good(), "cannot write " << filename);
}

void ReadNetParamsFromTextFileOrDie(const fs::path& param_file, NetParameter* param)
{
    const std::string name = param_file.string();
    if (!ReadProtoFromTextFile(name, param))
        throw Error("Check failed: ReadProtoFromTextFile(common::path_to_utf8_string(param_file), param) "
                    "Failed to parse NetParameter file: "
            + quoted(name));
    UpgradeNetAsNeeded(name, param);
}

void ReadNetParamsFromBinaryFileOrDie(const fs::path& param_file, NetParameter* param)
{
    const std::string name = param_file.string();
    if (!ReadProtoFromBinaryFile(name, param))
        throw Error("Check failed: ReadProtoFromBinaryFile(common::path_to_utf8_string(param_file), param) "
                    "Failed to parse NetParameter file: "
            + quoted(name));
    UpgradeNetAsNeeded(name, param);
}

void ReadNetParamsFromBinaryStreamOrDie(std::istream& is, NetParameter* param)
{
    if (!ReadProtoFromBinaryStream(is, param))
        throw Error("Check failed: ReadProtoFromBinaryStream(is, param) Failed to parse NetParameter file: ");
    UpgradeNetAsNeeded("binary stream", param);
}

void ReadNetParamsByExtension(const fs::path& file, NetParameter* param)
{
    const std::string ext = file.extension().string();
    if (ext == ".proto" || ext == ".caffemodel" || ext == ".binaryproto")
        ReadNetParamsFromBinaryFileOrDie(file, param);
    else
        ReadNetParamsFromTextFileOrDie(file, param);
}

namespace
{

const char* v1_type_name(V1LayerParameter_LayerType type)
{
    switch (type) {
    case V1LayerParameter_LayerType_NONE:
        return "";
    case V1LayerParameter_LayerType_ABSVAL:
        return "AbsVal";
    case V1LayerParameter_LayerType_ACCURACY:
        return "Accuracy";
    case V1LayerParameter_LayerType_ARGMAX:
        return "ArgMax";
    case V1LayerParameter_LayerType_BNLL:
        return "BNLL";
    case V1LayerParameter_LayerType_CONCAT:
        return "Concat";
    case V1LayerParameter_LayerType_CONTRASTIVE_LOSS:
        return "ContrastiveLoss";
    case V1LayerParameter_LayerType_CONVOLUTION:
        return "Convolution";
    case V1LayerParameter_LayerType_DECONVOLUTION:
        return "Deconvolution";
    case V1LayerParameter_LayerType_DATA:
        return "Data";
    case V1LayerParameter_LayerType_DROPOUT:
        return "Dropout";
    case V1LayerParameter_LayerType_DUMMY_DATA:
        return "DummyData";
    case V1LayerParameter_LayerType_EUCLIDEAN_LOSS:
        return "EuclideanLoss";
    case V1LayerParameter_LayerType_ELTWISE:
        return "Eltwise";
    case V1LayerParameter_LayerType_EXP:
        return "Exp";
    case V1LayerParameter_LayerType_FLATTEN:
        return "Flatten";
    case V1LayerParameter_LayerType_HDF5_DATA:
        return "HDF5Data";
    case V1LayerParameter_LayerType_HDF5_OUTPUT:
        return "HDF5Output";
    case V1LayerParameter_LayerType_HINGE_LOSS:
        return "HingeLoss";
    case V1LayerParameter_LayerType_IM2COL:
        return "Im2col";
    case V1LayerParameter_LayerType_IMAGE_DATA:
        return "ImageData";
    case V1LayerParameter_LayerType_INFOGAIN_LOSS:
        return "InfogainLoss";
    case V1LayerParameter_LayerType_INNER_PRODUCT:
        return "InnerProduct";
    case V1LayerParameter_LayerType_LRN:
        return "LRN";
    case V1LayerParameter_LayerType_MEMORY_DATA:
        return "MemoryData";
    case V1LayerParameter_LayerType_MULTINOMIAL_LOGISTIC_LOSS:
        return "MultinomialLogisticLoss";
    case V1LayerParameter_LayerType_MVN:
        return "MVN";
    case V1LayerParameter_LayerType_POOLING:
        return "Pooling";
    case V1LayerParameter_LayerType_POWER:
        return "Power";
    case V1LayerParameter_LayerType_RELU:
        return "ReLU";
    case V1LayerParameter_LayerType_SIGMOID:
        return "Sigmoid";
    case V1LayerParameter_LayerType_SIGMOID_CROSS_ENTROPY_LOSS:
        return "SigmoidCrossEntropyLoss";
    case V1LayerParameter_LayerType_SILENCE:
        return "Silence";
    case V1LayerParameter_LayerType_SOFTMAX:
        return "Softmax";
    case V1LayerParameter_LayerType_SOFTMAX_LOSS:
        return "SoftmaxWithLoss";
    case V1LayerParameter_LayerType_SPLIT:
        return "Split";
    case V1LayerParameter_LayerType_SLICE:
        return "Slice";
    case V1LayerParameter_LayerType_TANH:
        return "TanH";
    case V1LayerParameter_LayerType_WINDOW_DATA:
        return "WindowData";
    case V1LayerParameter_LayerType_THRESHOLD:
        return "Threshold";
    }
    return "";
}

void upgrade_v1_layer(const V1LayerParameter& v1, LayerParameter* layer)
{
    layer->set_name(v1.name());
    layer->set_type(v1_type_name(v1.type()));
    for (const auto& b : v1.bottom())
        layer->add_bottom(b);
    for (const auto& t : v1.top())
        layer->add_top(t);
    for (const auto& r : v1.include())
        layer->add_include()->CopyFrom(r);
    for (const auto& r : v1.exclude())
        layer->add_exclude()->CopyFrom(r);
    for (const auto& b : v1.blobs())
        layer->add_blobs()->CopyFrom(b);
    const int nparams
        = std::max({ v1.param_size(), v1.blob_share_mode_size(), v1.blobs_lr_size(), v1.weight_decay_size() });
    for (int i = 0; i < nparams; ++i) {
        ParamSpec* spec = layer->add_param();
        if (i < v1.param_size())
            spec->set_name(v1.param(i));
        if (i < v1.blob_share_mode_size())
            spec->set_share_mode(ParamSpec_DimCheckMode(v1.blob_share_mode(i)));
        if (i < v1.blobs_lr_size())
            spec->set_lr_mult(v1.blobs_lr(i));
        if (i < v1.weight_decay_size())
            spec->set_decay_mult(v1.weight_decay(i));
    }
    for (float w : v1.loss_weight())
        layer->add_loss_weight(w);
#define NN_V1_PARAM(field)                                                                                             \
    if (v1.has_##field())                                                                                              \
        layer->mutable_##field()->CopyFrom(v1.field());
    NN_V1_PARAM(accuracy_param)
    NN_V1_PARAM(argmax_param)
    NN_V1_PARAM(concat_param)
    NN_V1_PARAM(contrastive_loss_param)
    NN_V1_PARAM(convolution_param)
    NN_V1_PARAM(data_param)
    NN_V1_PARAM(dropout_param)
    NN_V1_PARAM(dummy_data_param)
    NN_V1_PARAM(eltwise_param)
    NN_V1_PARAM(exp_param)
    NN_V1_PARAM(hdf5_data_param)
    NN_V1_PARAM(hdf5_output_param)
    NN_V1_PARAM(hinge_loss_param)
    NN_V1_PARAM(image_data_param)
    NN_V1_PARAM(infogain_loss_param)
    NN_V1_PARAM(inner_product_param)
    NN_V1_PARAM(lrn_param)
    NN_V1_PARAM(memory_data_param)
    NN_V1_PARAM(mvn_param)
    NN_V1_PARAM(pooling_param)
    NN_V1_PARAM(power_param)
    NN_V1_PARAM(relu_param)
    NN_V1_PARAM(sigmoid_param)
    NN_V1_PARAM(softmax_param)
    NN_V1_PARAM(slice_param)
    NN_V1_PARAM(tanh_param)
    NN_V1_PARAM(threshold_param)
    NN_V1_PARAM(window_data_param)
    NN_V1_PARAM(transform_param)
    NN_V1_PARAM(loss_param)
#undef NN_V1_PARAM
}

} // namespace

bool UpgradeNetAsNeeded(const std::string& param_file, NetParameter* param)
{
    bool upgraded = UpgradeV0Net(param_file, param);
    if (param->layers_size() > 0) {
        NN_CHECK_EQ(param->layer_size(), 0, "Both layer and layers fields are set in " << param_file);
        for (const auto& v1 : param->layers())
            upgrade_v1_layer(v1, param->add_layer());
        param->clear_layers();
        log_info("Upgraded V1 layers of " + param_file);
        upgraded = true;
    }
    if (param->input_size() > 0) {
        // Network inputs become one Input layer in front.
        const bool has_shape = param->input_shape_size() > 0;
        const bool has_dim = param->input_dim_size() > 0;
        if (has_shape)
            NN_CHECK_EQ(param->input_shape_size(), param->input_size(),
                "input_shape must be specified once per input in " << param_file);
        if (has_dim)
            NN_CHECK_EQ(param->input_dim_size(), 4 * param->input_size(),
                "input_dim must be specified four times per input in " << param_file);
        NetParameter upgraded_param;
        upgraded_param.CopyFrom(*param);
        upgraded_param.clear_layer();
        LayerParameter* input = upgraded_param.add_layer();
        input->set_name("input");
        input->set_type("Input");
        for (int i = 0; i < param->input_size(); ++i) {
            input->add_top(param->input(i));
            BlobShape* shape = input->mutable_input_param()->add_shape();
            if (has_shape) {
                shape->CopyFrom(param->input_shape(i));
            } else if (has_dim) {
                for (int j = 0; j < 4; ++j)
                    shape->add_dim(param->input_dim(4 * i + j));
            }
        }
        for (const auto& layer : param->layer())
            upgraded_param.add_layer()->CopyFrom(layer);
        upgraded_param.clear_input();
        upgraded_param.clear_input_shape();
        upgraded_param.clear_input_dim();
        param->Swap(&upgraded_param);
        upgraded = true;
    }
    upgraded = UpgradeNetDataTransformation(param_file, param) || upgraded;
    upgraded = UpgradeNetBatchNorm(param_file, param) || upgraded;
    return upgraded;
}

} // namespace caffe
