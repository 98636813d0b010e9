#include "line_features.h"
#include "rnn_error.h"

#include "engines.h"
#include "line_normalizer.h"

#include "base/basic_exception.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/make_shared.hpp>

#include <cstring>

namespace ocr {

namespace {

// The feature columns of out.normalized, by the recognizer's extractor.
void extract_features(LineFeatures& out, int column_height)
{
    const SimpleFeatureExtractor3 extractor(column_height);
    common::NormalizationWarnings warnings;
    extractor.extract(*out.normalized, out.values, &warnings);
    if (warnings.line_too_narrow || out.values.empty())
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the line is too narrow to read");
    out.height = column_height;
    out.frames = int(out.values.size() / size_t(column_height));
}

} // namespace

LineFeatures features_of_line_picture(const common::Image& picture, int column_height, int threshold, bool use_grey)
{
    if (column_height < 1 || column_height > 1024)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the feature column height must lie between 1 and 1024");
    if (picture.width() <= 0 || picture.height() <= 0)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the line picture is empty");
    common::BasicImage grey;
    switch (picture.type()) {
    case common::IMAGE_TYPE_GREY: grey = common::BasicImage(picture); break;
    case common::IMAGE_TYPE_RGB: grey.create_grey_level_from_rgb(picture); break;
    case common::IMAGE_TYPE_BINARY: grey.create_grey_level_from_binary(picture); break;
    default:
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the line picture has no pixel type the recognizer reads");
    }
    common::BasicImage binary = grey.copy();
    binary.from_grey_to_binary(threshold);
    LineNormalizer normalizer(kNormalizedLineHeight, kLongestLineColumns);
    normalizer.set_paper_after_cut_end(true); // as a line read alone is
    LineFeatures out;
    out.normalized = normalizer.normalize_line(binary, use_grey ? &grey : nullptr);
    if (!out.normalized)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused,
            "the line cannot be read: no ink, no paper, or wider than the recognizer reads");
    extract_features(out, column_height);
    return out;
}

LineFeatures features_of_normalized_line(const common::Image& normalized, int column_height)
{
    if (column_height < 1 || column_height > 1024)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the feature column height must lie between 1 and 1024");
    if (normalized.height() != kNormalizedLineHeight || normalized.width() <= 0)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "a normalized line is " + std::to_string(kNormalizedLineHeight)
                                                               + " rows high, not " + std::to_string(normalized.height()));
    LineFeatures out;
    switch (normalized.type()) {
    case common::IMAGE_TYPE_GREY: out.normalized = boost::make_shared<common::BasicImage>(normalized); break;
    case common::IMAGE_TYPE_BINARY:
        out.normalized = boost::make_shared<common::BasicImage>();
        out.normalized->create_grey_level_from_binary(normalized);
        break;
    default: throw ocr::RnnError(ocr::RnnFailure::InputRefused, "a normalized line is grey or binary");
    }
    extract_features(out, column_height);
    return out;
}

void write_npy(const boost::filesystem::path& path, const LineFeatures& features)
{
    if (size_t(features.frames) * size_t(features.height) != features.values.size())
        throw common::KitError("the features do not fill whole frames");
    std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(features.frames) +
                         ", " + std::to_string(features.height) + "), }";
    // Magic, version, header length, then the header padded so the data starts on 64 bytes.
    const size_t preamble = 10;
    const size_t total = (preamble + header.size() + 1 + 63) / 64 * 64;
    header.append(total - preamble - header.size() - 1, ' ');
    header.push_back('\n');
    boost::filesystem::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw common::KitError("cannot write " + path.string());
    const uint16_t length = uint16_t(header.size());
    out.write("\x93NUMPY\x01\x00", 8);
    const char le[2] = {char(length & 0xFF), char(length >> 8)};
    out.write(le, 2);
    out.write(header.data(), std::streamsize(header.size()));
    for (double v : features.values) {
        const float f = float(v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        const char b[4] = {char(bits & 0xFF), char((bits >> 8) & 0xFF), char((bits >> 16) & 0xFF), char(bits >> 24)};
        out.write(b, 4);
    }
    out.close();
    if (!out)
        throw common::KitError("writing " + path.string() + " failed");
}

} // namespace ocr
