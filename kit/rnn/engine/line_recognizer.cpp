#include "line_recognizer.h"
#include "rnn_error.h"

#include "latin_reprocessing.h"

#include "aes_stream.h"
#include "alphabets.h"
#include "foreign_marks.h"
#include "kit_layers.h"
#include "line_dumps.h"
#include "look_alike_words.h"
#include "model_files.h"
#include "point_size.h"
#include "reading_order.h"
#include "segmented_text.h"
#include "sentence_ends.h"
#include "slashes.h"
#include "spread_characters.h"
#include "viterbi.h"

#include "base/Utf8.h"
#include "base/basic_exception.h"
#include "base/resource_paths.h"
#include "image/boxed_image.h"
#include "image/image_file.h"
#include "io.h"
#include "lexicon.h"
#include "result/meta_data.h"
#include "result/prepro_images.h"
#include "text/AllFontMetrics.h"
#include "text/Classification.h"
#include "text/FontMetrics.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <glog/logging.h>
#include <google/protobuf/text_format.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

// The hypotheses the lexicon beam keeps a step: wide enough for a word's look-alike readings
// (accents, case, l and 1), narrow enough that decoding stays a small part of a line's reading.
constexpr int kLexiconBeamWidth = 10;

namespace ocr
{

bool RnnLineRecognizer::knows_word(const std::wstring& word) const
{
    if (word.empty())
        return false;
    for (const auto& lexicon : lexicons_) {
        std::array<NodePlusChar, kLexiconRoom> from {}, next {};
        int count = lex_getFirstNode(lexicon.get(), from.data(), kLexiconRoom);
        for (const wchar_t c : word) {
            // The lexicon holds UTF-16 units: a character beyond them is in no word.
            if (uint32_t(c) > 0xFFFF) {
                count = 0;
                break;
            }
            int found = 0;
            for (int k = 0; k < count && found < kLexiconRoom; ++k)
                found += lex_getNextNode(lexicon.get(), &from[size_t(k)], uint16_t(c), next.data() + found,
                    kLexiconRoom - found);
            from = next, count = std::min(found, kLexiconRoom);
            if (count == 0)
                break;
        }
        for (int k = 0; k < count; ++k)
            if (lex_isLastNode(lexicon.get(), &from[size_t(k)]) != 0)
                return true;
    }
    return false;
}

namespace
{

// A refusal of the model at init: one code for every malformed, mismatched or wrongly keyed
// file, whatever layer found it, so that callers need not know the framework's errors.
[[noreturn]] void refuse(const std::string& text)
{
    throw RnnError(RnnFailure::ModelUnusable, text, RNN_INIT_BAD_MODEL);
}

// A file of the model (its network, weights, lexicons) found in the search paths; one that is
// not found makes the model unusable.
template <class It> boost::filesystem::path model_file(const boost::filesystem::path& name, It first, It last)
{
    try {
        return common::search_file(name, first, last, nullptr);
    } catch (const common::KitError& e) {
        throw RnnError(RnnFailure::ModelUnusable, e.what());
    }
}

std::mutex& clone_mutex()
{
    static std::mutex m;
    return m;
}

std::mutex& cipher_mutex()
{
    static std::mutex m;
    return m;
}

common::ModelCipherKey& cipher_key()
{
    static common::ModelCipherKey key;
    return key;
}

std::vector<uint8_t> read_bytes(const boost::filesystem::path& file)
{
    std::ifstream in(file.string(), std::ios::binary);
    if (!in)
        refuse("cannot open " + file.string());
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        refuse("cannot read " + file.string());
    return bytes;
}

// Network parameters from `found`, the reader chosen by the extension of the stored name.
void read_net_parameters(const boost::filesystem::path& stored, const boost::filesystem::path& found,
    caffe::NetParameter& param, bool weights)
{
    const std::string ext = stored.extension().string();
    try {
        if (ext == ".bin") {
            common::ModelCipherKey key;
            {
                std::lock_guard<std::mutex> lock(cipher_mutex());
                key = cipher_key();
            }
            if (!key.is_set())
                refuse("the model file " + found.string() + " is enciphered and no model key is set");
            const auto plain = common::decipher_model_bytes(read_bytes(found), key.key, key.iv);
            std::istringstream in(std::string(plain.begin(), plain.end()));
            try {
                caffe::ReadNetParamsFromBinaryStreamOrDie(in, &param);
            } catch (const std::exception&) {
                // A wrong key deciphers into bytes no reader takes; the key itself is never told.
                refuse("the model file " + found.string()
                    + " does not decipher with the model key set (a wrong key or a damaged file)");
            }
        } else if (ext == ".proto" || (weights && ext == ".caffemodel")) {
            caffe::ReadNetParamsFromBinaryFileOrDie(found.string(), &param);
        } else {
            caffe::ReadNetParamsFromTextFileOrDie(found.string(), &param);
        }
    } catch (const common::BasicException& e) {
        if (e.code() == RNN_INIT_BAD_MODEL)
            throw;
        refuse(std::string(weights ? "weights" : "network") + " file " + found.string() + " refused: " + e.what());
    } catch (const std::exception& e) {
        refuse(std::string(weights ? "weights" : "network") + " file " + found.string() + " refused: " + e.what());
    }
}

std::vector<common::LanguageE> as_enums(const std::vector<common::Language>& languages)
{
    std::vector<common::LanguageE> out;
    for (const auto& l : languages)
        out.push_back(common::LanguageE(l));
    return out;
}

boost::shared_ptr<common::BasicImage> with_resolution(const common::BasicImage& image, int x_res, int y_res)
{
    auto copy = boost::make_shared<common::BasicImage>(image.copy());
    if (x_res > 0 && y_res > 0)
        copy->set_resolution(x_res, y_res);
    return copy;
}

} // namespace

void set_rnn_model_cipher_key(const common::ModelCipherKey& key)
{
    std::lock_guard<std::mutex> lock(cipher_mutex());
    cipher_key() = key;
}

// ---- logging users ----------------------------------------------------------------------------

namespace
{
std::mutex& logging_mutex()
{
    static std::mutex m;
    return m;
}
int& logging_count()
{
    static int count = 0;
    return count;
}
// Whether the library was initialised by the engines (a host may have done it before).
bool& logging_ours()
{
    static bool ours = false;
    return ours;
}
} // namespace

void GoogleLoggingWrapper::add_user()
{
    std::lock_guard<std::mutex> lock(logging_mutex());
    if (logging_count() == 0 && !google::IsGoogleLoggingInitialized()) {
        google::InitGoogleLogging("ROVIV");
        logging_ours() = true;
    }
    ++logging_count();
    FLAGS_minloglevel = 2;
}

void GoogleLoggingWrapper::remove_user()
{
    std::lock_guard<std::mutex> lock(logging_mutex());
    if (logging_count() <= 0)
        return;
    if (--logging_count() == 0 && logging_ours()) {
        google::ShutdownGoogleLogging();
        logging_ours() = false;
    }
}

int GoogleLoggingWrapper::get_ref_counter()
{
    std::lock_guard<std::mutex> lock(logging_mutex());
    return logging_count();
}

// ---- worker pool ------------------------------------------------------------------------------

WorkerPool::WorkerPool(int threads)
{
    if (threads <= 0)
        throw common::KitError("a worker pool needs at least one thread");
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void WorkerPool::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void WorkerPool::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty())
                return;
            task = std::move(tasks_.front());
            tasks_.erase(tasks_.begin());
        }
        task();
    }
}

// ---- construction -----------------------------------------------------------------------------

RnnLineRecognizer::RnnLineRecognizer() { GoogleLoggingWrapper::add_user(); }

RnnLineRecognizer::RnnLineRecognizer(const DUVIZAZivezo& settings)
    : DUVIZAZivezo(settings)
{
    GoogleLoggingWrapper::add_user();
}

RnnLineRecognizer::~RnnLineRecognizer()
{
    thread_pool_.reset();
    GoogleLoggingWrapper::remove_user();
}

boost::shared_ptr<common::RessourcesManager> RnnLineRecognizer::create_resources_manager()
{
    auto manager = boost::make_shared<RNNRessourcesManager>();
    if (segmentor) {
        manager->segmentor_resources = segmentor->create_resources_manager();
        if (latin_recognizer_with_decision)
            manager->latin_resources = latin_recognizer_with_decision->create_resources_manager();
    }
    return manager;
}

void RnnLineRecognizer::check_settings() const
{
    if (nb_threads <= 0)
        refuse("nb_threads must be at least 1, the model asks for " + std::to_string(nb_threads));
    if (nb_threads > 256)
        refuse("nb_threads of " + std::to_string(nb_threads) + " is more than 256");
    if (!extractor)
        refuse("the model has no feature extractor");
    if (extractor->nb_features() <= 0 || extractor->nb_features() > 4096)
        refuse("the feature extractor gives " + std::to_string(extractor->nb_features()) + " features per column");
    if (defaultWalphabet.empty())
        refuse("the model has an empty label alphabet");
    if (network_stride <= 0 || network_offset < 0)
        refuse("the network's time mapping (offset " + std::to_string(network_offset) + ", stride "
            + std::to_string(network_stride) + ") is not usable");
}

namespace
{

// A network of the description reading on the weights of `weights`, forward only.
std::shared_ptr<caffe::Net<float>> reading_net(const caffe::NetParameter& description, const caffe::Net<float>& weights)
{
    auto net = std::make_shared<caffe::Net<float>>(description, weights);
    net->SetForwardOnly();
    return net;
}

} // namespace

caffe::SizeLimits line_network_limits(int features, int labels)
{
    constexpr int64_t kMostUnitsPerColumn = 4096;
    constexpr int64_t kLargestBlobsOfANetwork = 4; // all blobs together, in largest blobs
    const int64_t units = std::max<int64_t>({ kMostUnitsPerColumn, labels, features });
    caffe::SizeLimits limits;
    limits.largest_blob = std::min<int64_t>(INT_MAX, kLongestLineColumns * units);
    limits.all_blobs = kLargestBlobsOfANetwork * limits.largest_blob;
    return limits;
}

RnnLineRecognizer::NetPtr RnnLineRecognizer::build_reading_net(const caffe::NetParameter& description,
    const boost::filesystem::path& net_found, const caffe::NetParameter* weights,
    const boost::filesystem::path& weights_found) const
{
    caffe::NetOptions options;
    options.limits = line_network_limits(extractor->nb_features(), int(defaultWalphabet.size()) + 1);
    options.trained = weights;
    NetPtr net;
    try {
        caffe::register_kit_layers();
        net = std::make_shared<Net>(description, options);
    } catch (const std::exception& e) {
        refuse("network " + net_found.string() + " cannot be built: " + e.what());
    }
    if (weights) {
        try {
            net->CopyTrainedLayersFrom(*weights);
        } catch (const std::exception& e) {
            refuse("weights " + weights_found.string() + " do not fit network " + net_found.string() + ": " + e.what());
        }
    }
    if (net->input_blobs().size() != 1)
        refuse("network " + net_found.string() + " must have exactly one input blob, it has "
            + std::to_string(net->input_blobs().size()));
    if (net->output_blobs().empty())
        refuse("network " + net_found.string() + " has no output blob");
    // Reading never changes the weights: the layers pack them once, and the pool's networks
    // made below share them fixed. Nor does it go backward: the layers keep only what reading needs.
    net->FixWeights();
    net->SetForwardOnly();
    return net;
}

void RnnLineRecognizer::check_reads_probabilities(Net& net, const boost::filesystem::path& net_found) const
{
    // The decoders read the output as each step's probabilities of the alphabet's characters and
    // the blank: a network ending elsewhere would fail at its first line, or read out of bounds.
    const caffe::Blob<float>* out = net.output_blobs()[0];
    const std::string out_name = net.blob_names()[size_t(net.output_blob_indices()[0])];
    int last = -1;
    for (size_t l = 0; l < net.layers().size(); ++l)
        for (const auto* top : net.top_vecs()[l])
            if (top == out)
                last = int(l);
    if (last < 0 || std::string(net.layers()[size_t(last)]->type()) != "Softmax")
        refuse("network " + net_found.string() + " does not end in probabilities: its output '" + out_name
            + "' comes from "
            + (last < 0 ? std::string("no layer")
                        : "layer '" + net.layer_names()[size_t(last)] + "' (" + net.layers()[size_t(last)]->type()
                        + "), not a Softmax"));
    // One trial line: the output must be one probability per character plus the blank.
    try {
        caffe::Blob<float> probe(std::vector<int> { 1, 1, extractor->nb_features(), 64 });
        std::fill_n(probe.mutable_cpu_data(), probe.count(), -1.0f);
        net.Reshape({ &probe });
        std::copy_n(probe.cpu_data(), probe.count(), net.input_blobs()[0]->mutable_cpu_data());
        net.Forward();
    } catch (const std::exception& e) {
        refuse("network " + net_found.string() + " does not run on " + std::to_string(extractor->nb_features())
            + " features per column: " + e.what());
    }
    const int labels = out->num_axes() > 0 ? out->shape(out->num_axes() - 1) : 0;
    const int softmax_axis = out->num_axes() > 0
        ? out->CanonicalAxisIndex(net.layers()[size_t(last)]->layer_param().softmax_param().axis())
        : -1;
    if (softmax_axis != out->num_axes() - 1)
        refuse("network " + net_found.string() + " ends in a Softmax over axis " + std::to_string(softmax_axis)
            + " of its output '" + out_name + "', not over its last axis, the labels");
    if (labels != int(defaultWalphabet.size()) + 1)
        refuse("network " + net_found.string() + " gives " + std::to_string(labels) + " labels for an alphabet of "
            + std::to_string(defaultWalphabet.size()) + " characters and the blank");
}

void RnnLineRecognizer::init(const boost::filesystem::path* first, const boost::filesystem::path* last,
    boost::shared_ptr<common::RessourcesManager>& manager)
{
    auto* rnn_manager = dynamic_cast<RNNRessourcesManager*>(manager.get());
    if (!rnn_manager)
        throw std::bad_cast();
    check_settings();
    const std::vector<boost::filesystem::path> paths(first, last);
    if (segmentor) {
        common::RessourcesManager empty;
        segmentor->init(first, last, rnn_manager->segmentor_resources ? *rnn_manager->segmentor_resources : empty);
    }
    if (use_latin_reprocessing && latin_recognizer_with_decision) {
        auto latin = rnn_manager->latin_resources;
        if (!latin)
            latin = latin_recognizer_with_decision->create_resources_manager();
        latin_recognizer_with_decision->init(first, last, latin);
    }

    // Text formatting gives point sizes from the font metrics: without metrics of its own the
    // engine uses the default script's file found among the search paths.
    if (!font_metrics_ || font_metrics_->resourceFilePath(common::AllFontMetrics::DEFAULT_SCRIPT).empty()) {
        boost::filesystem::path found;
        try {
            found = common::search_file(kFontMetricsFileName, paths.begin(), paths.end(), nullptr);
        } catch (const common::KitError&) {
            // None there: lines read without point sizes, unless metrics were given.
        }
        if (!found.empty() && boost::filesystem::exists(found)) {
            if (!font_metrics_)
                font_metrics_ = boost::make_shared<common::AllFontMetrics>();
            font_metrics_->setResourceFilePath(common::AllFontMetrics::DEFAULT_SCRIPT, found);
        }
    }

    auto param = std::make_shared<caffe::NetParameter>();
    const auto net_found = model_file(net_file_name, paths.begin(), paths.end());
    read_net_parameters(net_file_name, net_found, *param, false);
    caffe::NetParameter weights;
    boost::filesystem::path weights_found;
    if (!weights_file_name.empty()) {
        weights_found = model_file(weights_file_name, paths.begin(), paths.end());
        read_net_parameters(weights_file_name, weights_found, weights, true);
    }
    const NetPtr net
        = build_reading_net(*param, net_found, weights_file_name.empty() ? nullptr : &weights, weights_found);
    check_reads_probabilities(*net, net_found);

    search_paths_.insert(search_paths_.end(), first, last);
    net_parameter_ = param;
    std::vector<NetPtr> pool { net };
    std::shared_ptr<WorkerPool> workers;
    if (nb_threads != 1) {
        workers = std::make_shared<WorkerPool>(nb_threads);
        for (int j = 1; j < nb_threads; ++j) {
            pool.push_back(reading_net(*param, *net));
        }
    }
    if (!languages.empty()) {
        rebuild_charsets();
        update_out_of_charset_substitutions();
        load_lexicons();
        update_foreign_marks();
    }
    {
        std::lock_guard<std::mutex> lock(net_pool_mutex_);
        pool_size_ = pool.size();
        net_pool_ = std::move(pool);
    }
    weights_net_ = net;
    thread_pool_ = workers;
}

void RnnLineRecognizer::rebuild_charsets()
{
    const auto l = as_enums(languages);
    const std::wstring charset = get_charset(l, CHARSET_PLAIN);
    const std::wstring alphabet = get_alphabet(l, CHARSET_PLAIN);
    recognition_charset_ = common::CharacterSet(charset.empty());
    if (!charset.empty())
        recognition_charset_.set(charset, false);
    alphabet_charset_ = common::CharacterSet(alphabet.empty());
    if (!alphabet.empty())
        alphabet_charset_.set(alphabet, false);
}

void RnnLineRecognizer::load_lexicons()
{
    for (const auto& language : languages) {
        const auto it = lex_files.find(language);
        if (it == lex_files.end() || it->second.empty())
            continue;
        const auto found = model_file(it->second, search_paths_.begin(), search_paths_.end());
        lex_handle handle = nullptr;
        if (lex_load(found.string().c_str(), 0, &handle) != 1 || !handle)
            throw ocr::RnnError(ocr::RnnFailure::ModelUnusable,
                std::string("error could not load lexicon : ") + found.string()
                    + " (check path and possible memory shortage)");
        lexicons_.push_back(std::shared_ptr<void>(handle, [](void* h) { lex_close(h); }));
    }
    if (lexicons_.empty())
        languages.clear();
}

namespace
{

// The Latin letter a Greek or Cyrillic letter looks like; any other character as it is.
wchar_t latin_shape(wchar_t c)
{
    return common::get_latin_form_of_greek_character(common::get_latin_form_of_cyrillic_character(c));
}

} // namespace

void RnnLineRecognizer::set_page_alphabets(const std::vector<common::AlphabetE>& alphabets)
{
    std::wstring characters;
    for (wchar_t c : defaultWalphabet)
        if (c != kRejectPlaceholder)
            characters += c;
    const std::wstring kept = keep_letters_of_alphabets(characters, alphabets);
    common::CharacterSet set(kept.size() == characters.size());
    if (!set.is_full())
        set.set(kept + L" ", false);
    set_character_set(set);
}

namespace
{

// The allowed labels of each key (a letter without its diacritics, a Latin look-alike), in the
// alphabet's order: a forbidden letter's substitutes are the allowed labels of its key.
using LabelsByKey = std::unordered_map<wchar_t, std::vector<int32_t>>;

const std::vector<int32_t>* labels_of(const LabelsByKey& labels, wchar_t key)
{
    const auto it = labels.find(key);
    return it == labels.end() ? nullptr : &it->second;
}

} // namespace

// Each label's key letters are found once and the allowed labels gathered by key: the alphabet
// (some 700 labels) against itself, letter by letter, cost a millisecond at every change of
// the character set, several times a page.
void RnnLineRecognizer::update_out_of_charset_substitutions()
{
    const size_t L = defaultWalphabet.size();
    out_of_charset_substitutions_.assign(L, {});
    const bool full = recognition_charset_.is_full();
    std::vector<char> allowed(L);
    LabelsByKey by_base, by_shape;
    for (size_t k = 0; k < L; ++k) {
        const wchar_t c = defaultWalphabet[k];
        allowed[k] = recognition_charset_.allows(c);
        if (!full && allowed[k]) {
            by_base[common::get_letter_without_diacritic_latin(c)].push_back(int32_t(k));
            by_shape[latin_shape(c)].push_back(int32_t(k));
        }
    }
    for (size_t j = 0; j < L; ++j) {
        auto& entry = out_of_charset_substitutions_[j];
        const wchar_t c = defaultWalphabet[j];
        // A forbidden letter's share goes to the allowed letters of its letter without
        // diacritics ("é" to "e"), when that letter is allowed. The label itself is forbidden,
        // so it is never among them.
        if (!full && !allowed[j]) {
            const wchar_t b = common::get_letter_without_diacritic_latin(c);
            if (b != c && recognition_charset_.allows(b))
                if (const auto* labels = labels_of(by_base, b))
                    entry = *labels;
        }
        // A letter drawn alike in another alphabet ("е" and "e", "ο" and "o") hands its share to
        // the allowed letter of that shape: the reader trained on three alphabets often writes
        // a Cyrillic "е" in a Latin word.
        if (entry.empty() && !full && !allowed[j])
            if (const auto* labels = labels_of(by_shape, latin_shape(c)))
                entry = *labels;
        // No look-alike: the share goes to label 0, which the decoders never output (the
        // alphabet's reject placeholder), so a forbidden character cannot leak.
        if (entry.empty())
            entry.push_back(0);
    }
}

void RnnLineRecognizer::set_languages(LanguageList& requested)
{
    languages.clear();
    lexicons_.clear();
    for (const auto& language : requested) {
        const int v = int(common::LanguageE(language));
        if (v == 173 || v == 174 || lex_files.count(language)) {
            languages.push_back(language);
            continue;
        }
        throw ocr::RnnError(ocr::RnnFailure::InputRefused,
            std::string("error in set_languages_to_recognize: language not supported by this engine: ")
                + language.string());
    }
    rebuild_charsets();
    update_out_of_charset_substitutions();
    load_lexicons();
    update_foreign_marks();
}

void RnnLineRecognizer::update_foreign_marks()
{
    std::vector<int> numbers;
    for (const auto& language : languages)
        numbers.push_back(int(common::LanguageE(language)));
    foreign_marks_ = numbers.empty() ? ForeignMarks {} : foreign_marks(defaultWalphabet, numbers);
    quoted_twins_ = quoted_twins(defaultWalphabet, alphabet_of_languages(languages));
}

void RnnLineRecognizer::set_lexicon_file(const common::Language& language, const boost::filesystem::path& file)
{
    if (file.empty())
        throw ocr::RnnError(ocr::RnnFailure::InputRefused,
            std::string("error in set_lexicon_file: the lexicon file of ") + language.string() + " is empty");
    lex_files[language] = file;
}

void RnnLineRecognizer::set_character_set(const common::CharacterSet& set)
{
    alphabet_charset_ = set;
    recognition_charset_ = set;
    update_out_of_charset_substitutions();
}

common::CharacterSet RnnLineRecognizer::get_default_character_set() const
{
    common::CharacterSet set(false);
    for (wchar_t c : defaultWalphabet)
        if (c != kRejectPlaceholder)
            set.push(std::wstring(1, c), false);
    if (latin_recognizer_with_decision)
        set = set | latin_recognizer_with_decision->get_default_character_set();
    return set;
}

void RnnLineRecognizer::set_vek_engine_reprocessing(void* vek, VEK_functions* functions)
{
    if (!vek || !functions)
        throw common::KitError("error, Latin re-processing needs a classic engine environment and its functions");
    latin_recognizer_with_decision = boost::make_shared<RenormalizedOCREngineFromVEK>(vek, *functions);
}

void RnnLineRecognizer::set_font_metrics(const boost::shared_ptr<common::AllFontMetrics>& metrics)
{
    font_metrics_ = metrics;
}

void RnnLineRecognizer::set_debug_log_directory(const boost::filesystem::path& folder)
{
    debug_log_dir = folder;
    if (segmentor)
        segmentor->set_debug_log_directory(folder);
}

void RnnLineRecognizer::set_debug_mode(bool on)
{
    debug_mode_ = on;
    if (segmentor)
        segmentor->set_debug_mode(on);
}

void RnnLineRecognizer::set_text_direction(common::TextDirection direction)
{
    if (segmentor)
        segmentor->set_text_direction(direction);
    if (direction != common::LEFT_TO_RIGTH)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "error, DUVIZAZivezo reads left to right only");
}

void RnnLineRecognizer::set_despeckle(int size, int dilation)
{
    if (!segmentor)
        throw ocr::RnnError(
            ocr::RnnFailure::InputRefused, "error while setting despeckle on an engine without segmentor");
    segmentor->set_despeckle(size, dilation);
}

void RnnLineRecognizer::set_lines_removal(bool horizontal, bool vertical)
{
    if (!segmentor)
        throw ocr::RnnError(
            ocr::RnnFailure::InputRefused, "error while setting lines removal on an engine without segmentor");
    segmentor->set_lines_removal(horizontal, vertical);
}

void RnnLineRecognizer::set_binarization_parameters(int c, int t, int s)
{
    contrast = c;
    threshold = t;
    smooth = s;
}

void RnnLineRecognizer::scale_image(double factor)
{
    scale_factor = factor;
    change_image_size = factor != 1.0;
}

// ---- pool and clone ---------------------------------------------------------------------------

RnnLineRecognizer::NetPtr RnnLineRecognizer::get_net() const
{
    std::lock_guard<std::mutex> lock(net_pool_mutex_);
    if (net_pool_.empty())
        throw common::KitError("no network is free: the engine is not initialised or reads more lines at once "
                               "than it has networks");
    NetPtr net = net_pool_.back();
    net_pool_.pop_back();
    return net;
}

void RnnLineRecognizer::release_net(NetPtr net) const
{
    std::lock_guard<std::mutex> lock(net_pool_mutex_);
    net_pool_.push_back(std::move(net));
}

size_t RnnLineRecognizer::idle_networks() const
{
    std::lock_guard<std::mutex> lock(net_pool_mutex_);
    return net_pool_.size();
}

boost::shared_ptr<OCREngine> RnnLineRecognizer::clone(bool for_other_thread) const
{
    // The copy of the settings holder takes every stored field; the run-time state follows.
    auto copy = boost::make_shared<RnnLineRecognizer>(static_cast<const DUVIZAZivezo&>(*this));
    if (extractor)
        copy->extractor = extractor->clone(for_other_thread);
    if (segmentor)
        copy->segmentor = segmentor->clone(for_other_thread);
    if (latin_recognizer_with_decision)
        copy->latin_recognizer_with_decision = latin_recognizer_with_decision->clone(for_other_thread);
    copy->net_parameter_ = net_parameter_;
    {
        // A reader on another thread may be borrowing or returning networks meanwhile. The clone
        // gets a whole pool, also when some networks are lent out at this moment: fewer would
        // make its page reads fail for want of a network. They share the trained weights, fixed
        // since the load.
        std::lock_guard<std::mutex> lock(net_pool_mutex_);
        for (size_t k = 0; k < pool_size_ && weights_net_; ++k) {
            copy->net_pool_.push_back(reading_net(*net_parameter_, *weights_net_));
        }
        copy->pool_size_ = copy->net_pool_.size();
        copy->weights_net_ = copy->net_pool_.empty() ? nullptr : copy->net_pool_.front();
    }
    copy->recognition_charset_ = recognition_charset_;
    copy->alphabet_charset_ = alphabet_charset_;
    copy->out_of_charset_substitutions_ = out_of_charset_substitutions_;
    copy->foreign_marks_ = foreign_marks_;
    copy->quoted_twins_ = quoted_twins_;
    copy->lexicons_ = lexicons_;
    copy->camera_lines_ = camera_lines_;
    copy->captured_lines_ = captured_lines_;
    copy->one_alphabet_words_ = one_alphabet_words_;
    copy->search_paths_ = search_paths_;
    copy->debug_mode_ = debug_mode_;
    {
        std::lock_guard<std::mutex> lock(clone_mutex());
        copy->clone_counter_ = clone_counter_;
        copy->clone_index_ = ++*clone_counter_;
        boost::filesystem::path dir = debug_log_dir;
        if (clone_index_ != 0)
            dir = dir.parent_path();
        if (!debug_log_dir.empty())
            copy->debug_log_dir = dir / std::to_string(copy->clone_index_);
    }
    if (for_other_thread)
        copy->font_metrics_ = font_metrics_;
    if (thread_pool_)
        copy->thread_pool_ = std::make_shared<WorkerPool>(nb_threads);
    return copy;
}

// ---- one line ---------------------------------------------------------------------------------

void LinePhaseTimes::add(const LinePhaseTimes& other)
{
    normalize_us += other.normalize_us;
    features_us += other.features_us;
    forward_us += other.forward_us;
    decode_us += other.decode_us;
    lines += other.lines;
}

void LinePhaseTimes::record(MetaData& metadata) const
{
    metadata.add_time({ common::TimeDuration(normalize_us), "normalize" });
    metadata.add_time({ common::TimeDuration(features_us), "features" });
    metadata.add_time({ common::TimeDuration(forward_us), "forward" });
    metadata.add_time({ common::TimeDuration(decode_us), "decode" });
}

namespace
{

// Adds the time since the last lap to one phase; nothing when no record is asked for.
class PhaseClock
{
public:
    explicit PhaseClock(LinePhaseTimes* times) : times_(times), last_(std::chrono::steady_clock::now()) { }
    void lap(int64_t LinePhaseTimes::*phase)
    {
        const auto now = std::chrono::steady_clock::now();
        if (times_)
            times_->*phase += std::chrono::duration_cast<std::chrono::microseconds>(now - last_).count();
        last_ = now;
    }

private:
    LinePhaseTimes* times_;
    std::chrono::steady_clock::time_point last_;
};

} // namespace

void RnnLineRecognizer::set_proba_out_of_charset_to_zero_and_renormalize(float* data, int frames, int labels) const
{
    if (recognition_charset_.is_full())
        return;
    if (labels > 1) {
        // The labels out of the set with their substitutes, found once; each frame then passes
        // them in rising order in one sweep of its own row. A frame's labels move only within
        // it, in the order they always did, so that the frames may come one after another.
        static const std::vector<int32_t> kToTheBlank { 0 };
        std::vector<std::pair<int, const std::vector<int32_t>*>> moved;
        for (int b = 1; b <= labels - 2; ++b) {
            if (size_t(b) >= defaultWalphabet.size() || recognition_charset_.allows(defaultWalphabet[size_t(b)]))
                continue;
            moved.emplace_back(b, out_of_charset_substitutions_.size() > size_t(b)
                    ? &out_of_charset_substitutions_[size_t(b)]
                    : &kToTheBlank);
        }
        for (int t = 0; t < frames && !moved.empty(); ++t) {
            float* frame = data + int64_t(t) * labels;
            for (const auto& [b, subs] : moved) {
                const double p = frame[b];
                for (int32_t k : *subs)
                    if (k >= 0 && k < labels)
                        frame[k] = float(double(frame[k]) + p * 0.1);
                frame[b] = 0.0f;
            }
        }
    }
    // Each frame's sum runs over its labels in their order; eight frames' sums go side by side,
    // each addition of one waiting only on that frame's last (frame after frame, each waited on
    // the one before it).
    constexpr int kFrames = 8;
    const auto scale = [&](float* frame, float sum) {
        if (sum == 0.0f)
            return;
        if (sum < 0)
            throw RnnError(RnnFailure::ModelUnusable,
                "the network's output holds negative values where it must give probabilities");
        const float inv = 1.0f / sum;
        for (int k = 0; k < labels; ++k)
            frame[k] *= inv;
    };
    int t = 0;
    for (; t + kFrames <= frames; t += kFrames) {
        float* block = data + int64_t(t) * labels;
        float sum[kFrames] = {};
        for (int k = 0; k < labels; ++k)
            for (int f = 0; f < kFrames; ++f)
                sum[f] += block[int64_t(f) * labels + k];
        for (int f = 0; f < kFrames; ++f)
            scale(block + int64_t(f) * labels, sum[f]);
    }
    for (; t < frames; ++t) {
        float* frame = data + int64_t(t) * labels;
        float sum = 0;
        for (int k = 0; k < labels; ++k)
            sum += frame[k];
        scale(frame, sum);
    }
}

namespace
{

// A line image whose dots are wider than its rows are tall (its x resolution under its y one, as
// a fax's 200 x 100 dpi, or a condensed face's line the caller asks read as if its letters were
// wider) reaches the network stretched across to square dots, at most twice.
double widening_of(const common::Image& line)
{
    const int x = line.x_resolution(), y = line.y_resolution();
    if (x <= 0 || y <= x)
        return 1.0;
    return std::min(2.0, double(y) / x);
}

// How sure the network is of its reading of a line: the mean over its frames of the log of the
// likeliest label's probability (0 when every frame is certain). A mean, not a sum: a thinned
// line measures lower and is drawn wider, and its extra frames are no doubt of the network's.
double output_sureness(const caffe::Blob<float>& out)
{
    const int L = out.shape(out.num_axes() - 1);
    const float* p = out.cpu_data();
    const int64_t frames = L > 0 ? out.count() / L : 0;
    double sum = 0;
    for (int64_t t = 0; t < frames; ++t) {
        const float best = *std::max_element(p + t * L, p + (t + 1) * L);
        sum += std::log(std::max(best, 1e-6f));
    }
    return frames > 0 ? sum / double(frames) : 0.0;
}

} // namespace

common::ID<BasicLine> RnnLineRecognizer::run_one_line_ocr(BasicOCRResult& result, bool drop_capital, float& score,
    const common::BasicImage& binary, const common::Image* grey, const common::BasicCoordinate<double>& origin,
    std::vector<BoxPlusIsConnected>& boxes, int debug_number, LinePhaseTimes* times, bool read_alone, int paper_above,
    int paper_below) const
{
    PhaseClock clock(times);
    if (times)
        ++times->lines;
    LineNormalizer normalizer(kNormalizedLineHeight, kLongestLineColumns);
    normalizer.set_paper_after_cut_end(read_alone);
    normalizer.set_widening(widening_of(binary));
    normalizer.set_added_paper(paper_above, paper_below);
    // A camera's soft letters measure wide by their blur, not their ink: thinning them costs
    // another pass a line and reads no better. A faint scan's enlarged letters are ink.
    normalizer.set_heavy_ink_thinning(!captured_lines_);
    const common::Image* line_grey = force_OCR_on_binary_image ? nullptr : grey;
    auto normalized = normalizer.normalize_line(binary, line_grey);
    clock.lap(&LinePhaseTimes::normalize_us);
    if (!normalized)
        return -1;
    const boost::filesystem::path dir = debug_dir();
    if (print_normalized_image && !dir.empty()) {
        boost::filesystem::create_directories(dir);
        const std::string n = std::to_string(debug_number);
        common::write_image(*normalized, dir / ("normalized_line." + n + ".png"));
        if (grey)
            common::write_image(common::BasicImage(*grey), dir / ("original_line." + n + ".png"));
        common::write_image(binary, dir / ("binarized_line." + n + ".png"));
    }
    clock.lap(&LinePhaseTimes::normalize_us); // the debug pictures count with the normalization
    score = 0;
    NetPtr net = get_net();
    struct Return {
        const RnnLineRecognizer& engine;
        NetPtr& net;
        ~Return() { engine.release_net(std::move(net)); }
    } give_back { *this, net };
    // The network's output for a normalized picture; false when the line is too narrow to read.
    const auto forward = [&](const common::BasicImage& picture) {
        std::vector<double> features;
        common::NormalizationWarnings warnings;
        extractor->extract(picture, features, &warnings);
        clock.lap(&LinePhaseTimes::features_us);
        if (warnings.line_too_narrow)
            return false;
        const int F = extractor->nb_features();
        const int T = int(features.size() / size_t(F));
        if (T <= 0)
            return false;
        // The features go straight into the network's input, which keeps its room from line to line.
        caffe::Blob<float>& input = *net->input_blobs()[0];
        input.Reshape(std::vector<int> { 1, 1, F, T });
        net->Reshape();
        float* in = input.mutable_cpu_data();
        for (int t = 0; t < T; ++t)
            for (int f = 0; f < F; ++f)
                in[int64_t(f) * T + t] = float(features[size_t(t) * size_t(F) + size_t(f)]);
        clock.lap(&LinePhaseTimes::features_us);
        net->Forward(&score);
        clock.lap(&LinePhaseTimes::forward_us);
        return true;
    };
    const bool thinned = normalizer.thinned();
    bool read = forward(*normalized);
    caffe::Blob<float>* out = net->output_blobs()[0];
    // The thinned line's output and score, kept while the line as it is goes through the network.
    caffe::Blob<float> thinned_out;
    if (thinned) {
        // A bold face's stems measure as heavy ink's do: the line as it is stays when the network
        // is as sure of it as of the thinned line.
        const double thinned_sureness = read ? output_sureness(*out) : -HUGE_VAL;
        const float thinned_score = score;
        if (read)
            thinned_out.CopyFrom(*out, false, true);
        LineNormalizer as_is = normalizer;
        as_is.set_heavy_ink_thinning(false);
        const auto plain = as_is.normalize_unthinned();
        // A line too narrow to read leaves the network's output as it was.
        if (plain && forward(*plain)) {
            if (output_sureness(*out) >= thinned_sureness) {
                normalizer = as_is;
                normalized = plain;
                read = true;
            } else {
                out = &thinned_out;
                score = thinned_score;
            }
        }
    }
    if (!read)
        return -1;
    struct Decoded {
        PhaseClock& clock;
        ~Decoded() { clock.lap(&LinePhaseTimes::decode_us); }
    } decoded { clock };
    const int L = out->shape(out->num_axes() - 1);
    const auto matrix = ActivationMatrix::from_count(out->mutable_cpu_data(), out->count(), L);
    check_output_matches_alphabet(matrix, defaultWalphabet);
    set_proba_out_of_charset_to_zero_and_renormalize(out->mutable_cpu_data(), matrix.frames, L);
    hand_foreign_marks_to_languages(out->mutable_cpu_data(), matrix.frames, L, foreign_marks_);
    hand_foreign_marks_to_languages(out->mutable_cpu_data(), matrix.frames, L, quoted_twins_, kSureQuotedLetter);
    // The decisions below read the best path one after another: it is found once and each keeps it
    // the best path of what it leaves.
    std::vector<LabelAndDico> best_path = best_path_of(matrix.data, matrix.frames, L);
    hand_blanks_to_spread_characters(out->mutable_cpu_data(), matrix.frames, L, defaultWalphabet, best_path);
    hand_blanks_to_third_periods(out->mutable_cpu_data(), matrix.frames, L, defaultWalphabet, best_path);
    hand_spaces_between_slashes_to_blanks(out->mutable_cpu_data(), matrix.frames, L, defaultWalphabet, best_path);
    hand_commas_before_capitals_to_periods(out->mutable_cpu_data(), matrix.frames, L, defaultWalphabet, best_path);
    if (read_alone) {
        std::lock_guard<std::mutex> lock(last_line_mutex_);
        last_line_activations_.assign(matrix.data, matrix.data + int64_t(matrix.frames) * L);
        last_line_labels_ = L;
    }

    // Label 0 is the reject placeholder in our models: it never becomes a character.
    const int reject = defaultWalphabet[0] == kRejectPlaceholder ? 0 : -1;
    if (lexicons_.empty()) {
        std::vector<LabelAndDico> path;
        create_best_path_from_activations_no_decision(matrix, path, reject);
        if (print_activation_image && !dir.empty() && (boost::filesystem::create_directories(dir) || true))
            print_best_label_seq_activations(network_offset, network_stride, matrix, path, defaultWalphabet,
                *normalized, true, &normalizer, dir / ("activations." + std::to_string(debug_number) + ".png"));
        return calculate_blobs_and_create_result_from_path(network_offset, network_stride, binary, origin, normalizer,
            result, drop_capital, path, matrix, defaultWalphabet, -1, boxes);
    }
    std::vector<void*> handles;
    for (const auto& l : lexicons_)
        handles.push_back(l.get());
    return best_label_seq(result, drop_capital, matrix, handles, defaultWalphabet, binary, origin, normalizer, boxes,
        network_offset, network_stride, kLexiconBeamWidth, nullptr,
        camera_lines_ ? kCameraOutsideLexicon : kScanOutsideLexicon);
}

void RnnLineRecognizer::last_line_activations(std::vector<float>& probs, int& labels, std::wstring& alphabet) const
{
    std::lock_guard<std::mutex> lock(last_line_mutex_);
    probs = last_line_activations_;
    labels = last_line_labels_;
    alphabet = defaultWalphabet;
}

boost::shared_ptr<OCRResult> RnnLineRecognizer::read_one_line(
    const common::BasicImage& binary, const common::BasicImage* grey) const
{
    MetaData unused;
    return read_one_line(binary, grey, unused);
}

boost::shared_ptr<OCRResult> RnnLineRecognizer::read_one_line(const common::BasicImage& binary,
    const common::BasicImage* grey, MetaData& metadata, int paper_above, int paper_below) const
{
    metadata.push_empty_time_vect();
    common::ProfileTimer total("total_read_time", metadata);
    if (binary.type() != common::IMAGE_TYPE_BINARY)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "read_one_line needs a binary line image");
    if (grey && (grey->width() != binary.width() || grey->height() != binary.height()))
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "Grey image and binarized image must have the same size");
    {
        std::lock_guard<std::mutex> lock(last_line_mutex_);
        last_line_activations_.clear();
        last_line_labels_ = 0;
    }
    auto result = boost::make_shared<BasicOCRResult>();
    result->set_page_bounding_box(Box(binary.width(), binary.height(), 0, 0));
    std::vector<BoxPlusIsConnected> boxes;
    get_all_connected_components(boxes, binary);
    float score = 0;
    LinePhaseTimes times;
    const auto line = run_one_line_ocr(
        *result, false, score, binary, grey, common::BasicCoordinate<double>(0, 0), boxes, line_counter_, &times, true,
        paper_above, paper_below);
    times.record(metadata);
    if (one_alphabet_words_ && !line.is_null())
        fold_look_alike_words(*result, common::ID<Line>(line.id), alphabet_of_languages(languages));
    if (use_latin_reprocessing && latin_recognizer_with_decision)
        ReprocessLatinFromBasicOcrResult::reprocess_latin_zones(result, latin_recognizer_with_decision,
            grey ? static_cast<const common::Image*>(grey) : &binary, false, debug_log_dir,
            print_images_VEK_reprossessing, latin_debug_counter_);
    if (font_metrics_) {
        const auto* metrics = font_metrics_->fontMetrics(
            common::AllFontMetrics::DEFAULT_SCRIPT, common::FontMetrics::TimesNewRoman_FontName);
        if (metrics) {
            adjust_pointsizes_line_by_line_using_text_generation(
                *result, metrics, common::FontMetrics::TimesNewRoman_FontName, 14, nullptr);
            adjust_pointsize_for_paragraphs(*result);
        }
    }
    return result;
}

// ---- page -------------------------------------------------------------------------------------

boost::shared_ptr<OCRResult> RnnLineRecognizer::read(
    const common::Image& image, common::ProgressMonitor& progress, MetaData& metadata) const
{
    if (image.width() <= 0 || image.height() <= 0)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the page image is empty");
    metadata.push_empty_time_vect();
    common::ProfileTimer total("total_read_time", metadata);
    auto binarization = std::make_unique<common::ProfileTimer>("binarization", metadata);
    ++zone_counter_;
    start_read_debug();
    struct End {
        const RnnLineRecognizer& e;
        ~End() { e.end_read_debug(); }
    } end_debug { *this };
    std::unique_ptr<common::BasicImage> grey, binary;
    const common::Image* source = &image;
    std::unique_ptr<common::BasicImage> scaled;
    const prepro_functions* prepro = nullptr;
    auto table = [&]() -> const prepro_functions& {
        if (!prepro)
            prepro = PreproInstance::get_global();
        if (!prepro)
            throw common::KitError("the pre-processing functions are not available");
        return *prepro;
    };
    if (change_image_size) {
        common::GreyLevelImage g(image);
        const int w = int(scale_factor * g.width()), h = int(scale_factor * g.height());
        if (w <= 0 || h <= 0 || w > 100000 || h > 100000)
            throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the scale factor gives an unusable page size");
        scaled = std::make_unique<ResizedImage>(g, table(), w, h, BICUBIC);
        source = scaled.get();
    }
    if (deskew_image) {
        auto d = std::make_unique<DeskewedImage>(*source, table());
        scaled = std::move(d);
        source = scaled.get();
    }
    if (source->type() == common::IMAGE_TYPE_BINARY) {
        binary = std::make_unique<common::BasicImage>(*source);
        grey = std::make_unique<common::GreyLevelImage>(*source);
    } else {
        grey = std::make_unique<common::GreyLevelImage>(*source);
        binary
            = std::make_unique<BinarizedImage>(*source, table(), contrast, threshold, smooth, nb_threads != 0, false);
    }
    if (remove_horizontal_lines || remove_vertical_lines)
        binary = std::make_unique<LineRemovalImage>(
            *binary, table(), remove_horizontal_lines, remove_vertical_lines, 200, LineRemovalImage::CONTEXT_1);
    if (print_binarized_image && !debug_dir().empty()) {
        boost::filesystem::create_directories(debug_dir());
        common::write_image(*binary, debug_dir() / binarized_image_file);
        common::write_image(*grey, debug_dir() / "grey.png");
    }
    binarization.reset();
    progress.report_percent(10);
    auto result = read_from_grey_and_bin(*grey, *binary, progress, metadata);
    progress.report_percent(100);
    return result;
}

boost::shared_ptr<OCRResult> RnnLineRecognizer::read(
    const common::Image& grey, const common::Image& binary, common::ProgressMonitor& progress, MetaData& metadata) const
{
    if (change_image_size || deskew_image)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused,
            "Changing image size and deskewing are not support by DUVIZAZivezo when grey image and binarized "
            "image are provided");
    if (grey.width() != binary.width() || grey.height() != binary.height())
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "Grey image and binarized image must have the same size");
    if (grey.type() != common::IMAGE_TYPE_GREY || binary.type() != common::IMAGE_TYPE_BINARY)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "Unexpected image type");
    common::ProfileTimer total("total_read_time", metadata);
    ++zone_counter_;
    start_read_debug();
    struct End {
        const RnnLineRecognizer& e;
        ~End() { e.end_read_debug(); }
    } end_debug { *this };
    auto result = read_from_grey_and_bin(grey, binary, progress, metadata);
    progress.report_percent(100);
    return result;
}

boost::shared_ptr<OCRResult> RnnLineRecognizer::read_from_grey_and_bin(
    const common::Image& grey, const common::Image& binary, common::ProgressMonitor& progress, MetaData& metadata) const
{
    if (!segmentor)
        throw common::KitError("error while running segmentation on an engine without segmentor");
    const ocr_rnn::SegmentedText* text = nullptr;
    {
        common::ProfileTimer timer("segmentation", metadata);
        text = segmentor->segment(grey, binary, main_language, progress, metadata);
    }
    if (!text)
        throw common::KitError("the segmentor gave no segmented text");
    if (print_segmented_text && !debug_dir().empty()) {
        boost::filesystem::create_directories(debug_dir());
        text->export_to_dia(debug_dir() / segmented_text_file);
    }
    progress.report_percent(25);
    auto result = boost::make_shared<BasicOCRResult>();
    LinePhaseTimes times;
    {
        common::ProfileTimer timer("single_char_OCR", metadata);
        run_line_by_line_ocr(*result, *text, grey, times);
    }
    times.record(metadata);
    progress.report_percent(75);
    common::ProfileTimer post_processing("post_processing", metadata);
    const int lang = int(common::LanguageE(main_language));
    if (lang == 173 || lang == 174)
        result->combine_diacritical_marks(main_language, alphabet_charset_);
    if (font_metrics_) {
        const auto& name
            = lang == 173 ? common::FontMetrics::Tahoma_FontName : common::FontMetrics::TimesNewRoman_FontName;
        if (const auto* metrics = font_metrics_->fontMetrics(common::AllFontMetrics::DEFAULT_SCRIPT, name)) {
            adjust_pointsizes_line_by_line_using_text_generation(*result, metrics, name, 14, nullptr);
            adjust_pointsize_for_paragraphs(*result);
        }
    }
    const auto zone = result->get_first_text_zone(result->get_first_page());
    if (!zone.is_null())
        result->merge_dropcap_lines_to_following_line(zone);
    if (lang == 78 || lang == 58) {
        result->normalize_presentation_to_regular_all_blobs();
        result->combine_diacritical_marks(main_language, alphabet_charset_);
    }
    if (use_latin_reprocessing && latin_recognizer_with_decision)
        ReprocessLatinFromBasicOcrResult::reprocess_latin_zones(result, latin_recognizer_with_decision, &grey, false,
            debug_log_dir, print_images_VEK_reprossessing, latin_debug_counter_);
    print_result(*result);
    progress.report_percent(80);
    return result;
}

void RnnLineRecognizer::start_read_debug() const
{
    if (!add_zone_to_debug_log_dir)
        return;
    read_debug_dir_ = debug_log_dir / std::to_string(zone_counter_);
    if (segmentor)
        segmentor->set_debug_log_directory(read_debug_dir_);
}

void RnnLineRecognizer::end_read_debug() const
{
    if (read_debug_dir_.empty())
        return;
    read_debug_dir_.clear();
    if (segmentor)
        segmentor->set_debug_log_directory(debug_log_dir);
}

void RnnLineRecognizer::print_result(const BasicOCRResult& result) const
{
    const auto dir = debug_dir();
    if (!print_result_as_text || dir.empty())
        return;
    boost::filesystem::create_directories(dir);
    std::string text;
    common::encode_utf8(result.get_value(result.get_first_page()), text);
    std::ofstream out((dir / result_as_text_file).string(), std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw common::KitError("cannot write " + (dir / result_as_text_file).string());
}

bool RnnLineRecognizer::meets_line_regions(const Box& box) const
{
    // A page scaled or straightened before its lines are cut has lines in other pixels.
    if (line_regions_.empty() || change_image_size || deskew_image)
        return true;
    return std::any_of(line_regions_.begin(), line_regions_.end(), [&](const Box& r) {
        return box.left() < r.right() && r.left() < box.right() && box.top() < r.bottom() && r.top() < box.bottom();
    });
}

void RnnLineRecognizer::run_line_by_line_ocr(
    BasicOCRResult& result, const ocr_rnn::SegmentedText& text, const common::Image& grey, LinePhaseTimes& times) const
{
    result.set_page_bounding_box(Box(grey.width(), grey.height(), 0, 0));
    struct Job {
        ocr_rnn::LineId id;
        int number = 0;
        std::unique_ptr<BasicOCRResult> own;
        common::ID<BasicLine> line = -1;
        std::exception_ptr failure;
        LinePhaseTimes times;
    };
    std::vector<Job> jobs;
    // Bounded walk: a malformed chain of lines cannot hold the read for ever. Every line keeps
    // its number, read or not, so that debug files are named alike either way. The segmentor's
    // chain runs across side-by-side columns; the page is read column by column.
    bool afterDropcap = false;
    for (const auto id : ocr_rnn::lines_in_reading_order(text, 1000000)) {
        const bool dropcap = text.is_dropcap(id);
        const int number = line_counter_++;
        if (!dropcap && !afterDropcap && !meets_line_regions(text.get_bounding_box(id)))
            continue;
        afterDropcap = dropcap;
        Job job;
        job.id = id;
        job.number = number;
        jobs.push_back(std::move(job));
    }
    auto* page_grey = const_cast<common::Image*>(&grey);
    auto recognize = [&](Job& job, BasicOCRResult& into) {
        const auto binary = text.get_binarized_image_with_line_removal(job.id);
        if (!binary)
            return;
        const Box box = text.get_bounding_box(job.id);
        // The line images carry the page's resolution, so that point sizes are the page's.
        const auto line_binary = with_resolution(*binary, grey.x_resolution(), grey.y_resolution());
        std::unique_ptr<common::BasicImage> line_grey;
        if (grey.type() == common::IMAGE_TYPE_GREY) {
            Box fitted = box;
            common::BoxedImage view(*page_grey, fitted, true);
            if (view.width() != int(box.right() - box.left()) || view.height() != int(box.bottom() - box.top()))
                std::cout << "error in segmentation, box does not fit in original image" << std::endl;
            // A copy: inverting the view would change the page under the other lines.
            line_grey = std::make_unique<common::BasicImage>(static_cast<const common::Image&>(view));
            if (text.is_inverted(job.id))
                line_grey->invert();
            if (line_grey->width() != line_binary->width() || line_grey->height() != line_binary->height())
                line_grey.reset();
        }
        std::vector<BoxPlusIsConnected> boxes;
        get_all_atom_bounding_boxes_for_line(boxes, text, job.id);
        if (boxes.empty()) {
            // A segmentor that gives lines without atoms: the line's own components, on the page.
            get_all_connected_components(boxes, *line_binary);
            for (auto& b : boxes)
                b.box = Box(b.box.right() + box.left(), b.box.bottom() + box.top(), b.box.left() + box.left(),
                    b.box.top() + box.top());
        }
        float score = 0;
        job.line = run_one_line_ocr(into, text.is_dropcap(job.id), score, *line_binary, line_grey.get(),
            common::BasicCoordinate<double>(box.left(), box.top()), boxes, job.number, &job.times);
    };
    if (!thread_pool_ || nb_threads == 1) {
        for (auto& job : jobs) {
            recognize(job, result);
            times.add(job.times);
        }
        return;
    }
    std::mutex done_mutex;
    std::condition_variable done;
    size_t finished = 0;
    for (auto& job : jobs) {
        job.own = std::make_unique<BasicOCRResult>();
        thread_pool_->post([&, j = &job] {
            try {
                recognize(*j, *j->own);
            } catch (...) {
                j->failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(done_mutex);
            ++finished;
            done.notify_all();
        });
    }
    {
        // Every task ends (a failure is kept, not thrown on the worker), so the wait ends.
        std::unique_lock<std::mutex> lock(done_mutex);
        done.wait(lock, [&] { return finished == jobs.size(); });
    }
    for (auto& job : jobs) {
        if (job.failure)
            std::rethrow_exception(job.failure);
        times.add(job.times);
    }
    // Lines join the page in the segmentor's reading order, whatever order the workers took.
    std::lock_guard<std::mutex> lock(result_mutex_);
    for (auto& job : jobs) {
        if (job.line.is_null())
            continue;
        const auto copied = result.copy_line(common::ID<Line>(job.line), *job.own);
        append_to_first_text_zone(result, copied);
    }
}

// ---- loading ----------------------------------------------------------------------------------

boost::shared_ptr<OCREngine> make_working_engine(const boost::shared_ptr<OCREngine>& loaded)
{
    if (!loaded || dynamic_cast<RnnLineRecognizer*>(loaded.get()))
        return loaded;
    if (const auto* settings = dynamic_cast<const DUVIZAZivezo*>(loaded.get()))
        return boost::make_shared<RnnLineRecognizer>(*settings);
    return loaded;
}

boost::shared_ptr<OCREngine> load_working_engine(
    const boost::filesystem::path& path, const std::vector<boost::filesystem::path>& folders)
{
    boost::shared_ptr<OCREngine> engine;
    if (path.extension() == ".rnn") {
        const auto found = model_file(path, folders.begin(), folders.end());
        const auto bytes = read_bytes(found);
        const bool xml = !bytes.empty() && bytes[0] == '<';
        engine = parse_registered_rnn<OCREngine>("ocr_engine", bytes.data(), bytes.size(), xml, found.string());
    } else {
        load_rnn(engine, path, folders);
    }
    if (!engine)
        throw RnnError(
            RnnFailure::ModelUnusable, "the model " + path.string() + " holds no engine", RNN_LOAD_READ_FAILED);
    return make_working_engine(engine);
}

} // namespace ocr
