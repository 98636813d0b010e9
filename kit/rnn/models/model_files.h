// Loading and saving the recurrent-network model documents: engines ("ocr_engine"), results
// ("ocr_result"), script-and-orientation engines ("alphabet_orientation_engine") and run
// metadata ("meta_data"), as XML (".xml") or binary (".bin") documents by extension. Every
// failure of a load is a common::BasicException with one of the codes below; the caller's
// pointer keeps what it held. Each call has its own buffer, reader or writer and registry.
#pragma once

#include "engines.h"
#include "result_records.h"

#include "base/basic_exception.h"
#include "result/meta_data.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <vector>

namespace ocr {

constexpr int32_t RNN_LOAD_UNSUPPORTED_EXTENSION = -10007; // neither ".xml" nor ".bin"
constexpr int32_t RNN_LOAD_STANDARD_ERROR = -10017;        // a standard exception while reading
constexpr int32_t RNN_LOAD_READ_FAILED = -15002;           // any other failure; the text says why

// The path itself when something exists there, else its ".xml"/".bin" twin when that exists.
boost::filesystem::path change_extension_if_file_does_not_exists_rnn(const boost::filesystem::path& path);

// Registers the ten (class, base) pairs that model documents may hold, in their fixed order.
template <class Archive>
void register_all_rnn(Archive& ar)
{
    ocr_rnn::NearestNeighborSegmentor nearest;
    ocr_rnn::VekSegmentor vek;
    SingleLineSegmentor single;
    ProjectionLineSegmentor projection;
    ocr_rnn::SimilarityOfErosionProfileSegmentor erosion;
    DUVIZAZivezo engine;
    RenormalizedOCREngineFromVEK renormalized;
    SimpleFeatureExtractor3 extractor;
    BasicOCRResult result;
    AlphabetAndOrientationRNNEngine orientation;
    ar.template register_classes<ocr_rnn::TextSegmentor, ocr_rnn::NearestNeighborSegmentor>(nearest, nearest);
    ar.template register_classes<ocr_rnn::TextSegmentor, ocr_rnn::VekSegmentor>(vek, vek);
    ar.template register_classes<ocr_rnn::TextSegmentor, SingleLineSegmentor>(single, single);
    ar.template register_classes<ocr_rnn::TextSegmentor, ProjectionLineSegmentor>(projection, projection);
    ar.template register_classes<ocr_rnn::TextSegmentor, ocr_rnn::SimilarityOfErosionProfileSegmentor>(erosion, erosion);
    ar.template register_classes<OCREngine, DUVIZAZivezo>(engine, engine);
    ar.template register_classes<OCREngine, RenormalizedOCREngineFromVEK>(renormalized, renormalized);
    ar.template register_classes<common::FeatureExtractor, SimpleFeatureExtractor3>(extractor, extractor);
    ar.template register_classes<OCRResult, BasicOCRResult>(result, result);
    ar.template register_classes<AlphabetAndOrientationEngine, AlphabetAndOrientationRNNEngine>(orientation,
                                                                                                 orientation);
}

// Loads. An absent or empty root, a malformed or truncated document, an unregistered class
// pair, a member of the wrong base or a missing or extra element are all refused.
void load_rnn(boost::shared_ptr<OCREngine>& engine, const boost::filesystem::path& path);
void load_rnn(boost::shared_ptr<OCREngine>& engine, const boost::filesystem::path& path,
              const std::vector<boost::filesystem::path>& folders);
void load_rnn(boost::shared_ptr<OCRResult>& result, const boost::filesystem::path& path);
void load_rnn(boost::shared_ptr<MetaData>& metadata, const boost::filesystem::path& path);
void load_rnn(boost::shared_ptr<AlphabetAndOrientationEngine>& engine, const boost::filesystem::path& path);
void load_rnn(boost::shared_ptr<AlphabetAndOrientationEngine>& engine, const boost::filesystem::path& path,
              const std::vector<boost::filesystem::path>& folders);
template <class Base>
void load_registered_rnn(boost::shared_ptr<Base>& target, const std::string& root_name,
                         const boost::filesystem::path& path);
template <class Base>
void save_registered_rnn(const Base& object, const std::string& root_name, const boost::filesystem::path& path);

// Saves; a document that could not be read back (a character above U+FFFF, a text over 65535
// bytes, an unregistered class, an enumeration value without a name) is refused before any
// file is written.
void save_rnn(const OCREngine& engine, const boost::filesystem::path& path);
void save_rnn(const OCRResult& result, const boost::filesystem::path& path);
void save_rnn(const MetaData& metadata, const boost::filesystem::path& path);
void save_rnn(const AlphabetAndOrientationEngine& engine, const boost::filesystem::path& path);

// The documents in memory (fuzzing, tests): the same reading and writing without the file;
// `label` stands for the path in error texts.
template <class Base>
boost::shared_ptr<Base> parse_registered_rnn(const std::string& root_name, const void* bytes, size_t size, bool xml,
                                             const std::string& label);
boost::shared_ptr<MetaData> parse_meta_data_rnn(const void* bytes, size_t size, bool xml, const std::string& label);
template <class Base>
std::vector<char> write_registered_rnn(const Base& object, const std::string& root_name, bool xml);
std::vector<char> write_meta_data_rnn(const MetaData& metadata, bool xml);

} // namespace ocr
