#include "ocr_resources.h"
#include "quneocr.h"
#include "vek_export.h"
#include "vek_load_file.h"

#include "nn_decoded.h"
#include "vek_stages.h"

#include "base/mapped_file.h"
#include "base/resource_check.h"
#include "base/resource_paths.h"
#include "text/AllFontMetrics.h"
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>

namespace {

void info(const VekError& e, const std::string& text) { e.logging(vek::OWNER_API, vek::SEV_INFO, 0, text); }

// The font-metrics files are sought next to the dictionary unless a folder was set before.
void offer_font_folder(const char* path)
{
    try {
        auto folder = common::string_to_path(std::string(path ? path : "")).parent_path();
        common::AllFontMetrics::setResourcesFallbackFolder(folder);
    } catch (...) {
    }
}

constexpr size_t SHAPES_CHUNK = 65536;
constexpr size_t SHAPES_LIMIT = size_t(16) << 20; // far above a full base block
constexpr int SHAPES_FAILED = 1106;
constexpr size_t DICTIONARY_LIMIT = size_t(1) << 30; // far above any dictionary
constexpr int RESOURCE_DAMAGED = 1107;
constexpr int SHAPES_MISSING = 1109;
constexpr int DECODED_REFUSED = 1110;

// Compares a resource's bytes with its check file: a damaged one is an error naming the file
// and what is wrong. Without a check file there is nothing to compare (a host's own copy).
bool checked(const VekError& error, const std::string& name, const uint8_t* bytes, size_t size)
{
    std::string problem;
    if (common::check_resource(name, bytes, size, problem) != common::ResourceCheck::Damaged)
        return true;
    error.logging(vek::OWNER_API, vek::SEV_ERROR, RESOURCE_DAMAGED, problem);
    return false;
}

// The dictionary file on disk, when a check file rides beside it, compared before any of it is
// taken. The caller's callbacks are left alone: they may serve one reading only. When `matched`
// is given and the file matches its check file, it gets the file's size and CRC-32 (the check
// file's).
bool dictionary_checked(const VekError& error, const char* path, std::optional<nn_source_identity>* matched = nullptr)
{
    if (!path)
        return true;
    try {
        const auto check = common::string_to_path(common::resource_check_path(path));
        boost::system::error_code ec;
        if (!boost::filesystem::is_regular_file(check, ec))
            return true;
        // Mapped whole: the dictionaries are megabytes, checked at every load, and a copy of them
        // cost more than their checksum.
        std::string unused;
        const auto file = common::MappedFile::open(common::string_to_path(path).string(), unused);
        if (!file) {
            // An empty file has nothing to map and is compared all the same; what cannot be read
            // is reported by the loader.
            static constexpr uint8_t nothing = 0;
            const bool empty = boost::filesystem::is_regular_file(common::string_to_path(path), ec) &&
                               boost::filesystem::file_size(common::string_to_path(path), ec) == 0 && !ec;
            return !empty || checked(error, path, &nothing, 0);
        }
        if (file->size() > DICTIONARY_LIMIT)
            return true;
        std::string problem;
        const auto verdict = common::check_resource(path, file->data(), file->size(), problem);
        if (verdict == common::ResourceCheck::Damaged) {
            error.logging(vek::OWNER_API, vek::SEV_ERROR, RESOURCE_DAMAGED, problem);
            return false;
        }
        nn_source_identity sum;
        if (matched && verdict == common::ResourceCheck::Matches &&
            common::read_resource_check(path, sum.size, sum.crc, problem) && sum.size == file->size())
            *matched = sum;
        return true;
    } catch (const std::exception&) {
        return true;
    }
}

// A byte stream over memory behind the shape library's reader.
struct MemoryStream {
    const std::vector<uint8_t>* bytes;
    size_t at;
};
void* open_memory(const char* context)
{
    auto* m = reinterpret_cast<MemoryStream*>(const_cast<char*>(context));
    m->at = 0;
    return m;
}
int close_memory(void*) { return 0; }
int read_memory(void* handle, void* buffer, int n)
{
    auto* m = static_cast<MemoryStream*>(handle);
    const size_t k = std::min(size_t(std::max(n, 0)), m->bytes->size() - std::min(m->at, m->bytes->size()));
    if (k)
        std::memcpy(buffer, m->bytes->data() + m->at, k);
    m->at += k;
    return int(k);
}

constexpr int SERVED_CHUNK = 1 << 18;

// The decoded form beside the dictionary on disk, mapped and used in place of decoding the
// dictionary, when it was made from the very bytes the caller's callbacks serve (their size and
// CRC-32: a caller may serve other bytes than the file's), read once in pieces for the check. Null
// when there is no form beside the dictionary, the bytes cannot be read, or the form is refused
// (why, in a warning, when `tell`: a status callback takes every report for a failed load): the
// dictionary is then decoded through the callbacks, which read it once more only past a form
// that does not serve.
// The size and CRC-32 of the bytes the callbacks serve, read once in pieces; false when they
// cannot be read.
bool served_identity(const char* path, vek_open_cb open, vek_close_cb close, vek_read_cb read,
                     nn_source_identity& source)
{
    void* handle = open(path);
    if (!handle)
        return false; // the decoding reports it
    std::vector<uint8_t> piece(SERVED_CHUNK);
    int n = 0;
    while (source.size <= DICTIONARY_LIMIT && (n = read(handle, piece.data(), SERVED_CHUNK)) > 0) {
        source.crc = common::resource_crc32(piece.data(), size_t(n), source.crc);
        source.size += uint64_t(n);
    }
    close(handle);
    return n == 0;
}

// `known`: the served bytes' identity when the caller knows it already (the file's, checked).
stt_nn* load_decoded(const VekError& error, const char* path, vek_open_cb open, vek_close_cb close, vek_read_cb read,
                     bool tell, const std::optional<nn_source_identity>& known = std::nullopt)
{
    if (!path || !open || !close || !read)
        return nullptr;
    try {
        const std::string decoded = nn_decoded_beside(path);
        boost::system::error_code ec;
        if (!boost::filesystem::is_regular_file(common::string_to_path(decoded), ec))
            return nullptr;
        nn_source_identity source;
        if (known)
            source = *known;
        else if (!served_identity(path, open, close, read, source))
            return nullptr;
        std::string problem;
        stt_nn* nn = nn_decoded_open(decoded, source, problem);
        if (!nn && tell)
            error.logging(vek::OWNER_API, vek::SEV_WARNING, DECODED_REFUSED,
                          problem + ": the dictionary is decoded instead");
        return nn;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The base file beside the dictionary on disk (as the font metrics are found beside it: the
// caller's callbacks open the dictionary only), read whole and loaded once into a scratch
// library, so that a damaged file is refused here and never half loaded into an environment.
// No file: no base library. 0, or -1 after "Fail to load shape dictionary.".
int read_shape_base(const VekError& error, const char* path, stt_ocrenv& handle)
{
    const std::string name = vek_shapes_beside(path);
    if (name.empty())
        return 0;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    bool whole = false;
    try {
        const auto file = common::string_to_path(name);
        boost::system::error_code missing;
        if (!boost::filesystem::is_regular_file(file, missing)) {
            // Only the Latin dictionary has a shape library; without it recognition goes on,
            // less well, and the user is to know why.
            if (boost::filesystem::exists(common::string_to_path(common::resource_check_path(name)), missing) ||
                boost::filesystem::path(file).stem() == "latin")
                error.logging(vek::OWNER_API, vek::SEV_WARNING, SHAPES_MISSING,
                              name + " is missing: the shape library of the dictionary is not used");
            return 0;
        }
        std::ifstream in(file.string(), std::ios::binary);
        std::vector<char> chunk(SHAPES_CHUNK);
        while (in && bytes->size() <= SHAPES_LIMIT) {
            in.read(chunk.data(), std::streamsize(chunk.size()));
            bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + in.gcount());
        }
        whole = in.eof() && bytes->size() <= SHAPES_LIMIT;
    } catch (const std::exception&) {
        whole = false;
    }
    if (whole && !checked(error, name, bytes->data(), bytes->size())) {
        error.logging(vek::OWNER_API, vek::SEV_ERROR, SHAPES_FAILED, "Fail to load shape dictionary.");
        return -1;
    }
    const VekStages& st = vek_stages();
    stt_al* scratch = whole && st.alshinit ? st.alshinit(&error) : nullptr;
    const int loaded = scratch ? vek_load_shape_base(&error, *bytes, scratch) : -1;
    if (scratch)
        st.alshquit(&error, scratch);
    if (loaded < 0) {
        error.logging(vek::OWNER_API, vek::SEV_ERROR, SHAPES_FAILED,
                      name + (whole ? " cannot be read as a shape library" : " cannot be read whole"));
        error.logging(vek::OWNER_API, vek::SEV_ERROR, SHAPES_FAILED, "Fail to load shape dictionary.");
        return -1;
    }
    handle.shapes = std::move(bytes);
    return 0;
}

} // namespace

std::string vek_shapes_beside(const char* dictionary)
{
    try {
        auto path = common::string_to_path(std::string(dictionary ? dictionary : ""));
        if (path.empty() || !path.has_filename())
            return {};
        return common::path_to_utf8_string(path.replace_extension(".shapes"));
    } catch (...) {
        return {};
    }
}

int vek_load_shape_base(const VekError* error, const std::vector<uint8_t>& file, stt_al* shapes)
{
    const VekStages& st = vek_stages();
    if (!st.alshload || !shapes)
        return -1;
    MemoryStream stream{&file, 0};
    return st.alshload(error, open_memory, close_memory, read_memory, shapes, &stream) < 0 ? -1 : 0;
}

namespace {

// vekE_load_ocr's loading; `served_is_file`: the callbacks serve the bytes of the file at `path`.
stt_ocrenv* load_ocr(const char* path, vek_open_cb open, vek_close_cb close, vek_read_cb read, VekLogger* logger,
                     bool served_is_file)
{
    if (!logger)
        return nullptr;
    try {
        auto handle = std::make_unique<stt_ocrenv>();
        auto error = make_error_from_logger(*logger);
        if (!error) {
            logger->logging(vek::OWNER_API, vek::SEV_ERROR, 771, 1, "Fail to setup VekLogger.");
            return nullptr;
        }
        handle->error = std::move(error);
        info(*handle->error, "Start to load OCR resources into OCR environment: ");
        info(*handle->error, path ? path : "");
        std::optional<nn_source_identity> file;
        if (!dictionary_checked(*handle->error, path, served_is_file ? &file : nullptr)) {
            handle->error->logging(vek::OWNER_API, vek::SEV_ERROR, 776, "Fail to load OCR resources.");
            return nullptr;
        }
        handle->nn = load_decoded(*handle->error, path, open, close, read, true, file);
        if (!handle->nn)
            handle->nn = nn_init(handle->error.get(), path, open, close, read);
        if (!handle->nn) {
            handle->error->logging(vek::OWNER_API, vek::SEV_ERROR, 776, "Fail to load OCR resources.");
            return nullptr;
        }
        if (read_shape_base(*handle->error, path, *handle) < 0) {
            nn_exit(handle->nn);
            return nullptr;
        }
        info(*handle->error, "Finish to load OCR resources into OCR environment.");
        offer_font_folder(path);
        return handle.release();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

VEK_EXPORT stt_ocrenv* vekE_load_ocr(const char* path, vek_open_cb open, vek_close_cb close, vek_read_cb read, VekLogger* logger)
{
    return load_ocr(path, open, close, read, logger, false);
}

VEK_EXPORT stt_ocrenv* vekE_load_ocr_file(const char* path, vek_open_cb open, vek_close_cb close, vek_read_cb read,
                                          VekLogger* logger)
{
    return load_ocr(path, open, close, read, logger, true);
}

VEK_EXPORT stt_ocrenv* vekD_load_ocr(const char* path, vek_open_cb open, vek_close_cb close, vek_read_cb read,
                                     vek_status_cb status, void* context)
{
    try {
        auto handle = std::make_unique<stt_ocrenv>();
        try {
            handle->error = std::make_shared<VekError>(status, context);
        } catch (const std::bad_alloc&) {
            if (status)
                status(context, vek::OWNER_API, vek::SEV_ERROR, 771);
            return nullptr;
        }
        if (!dictionary_checked(*handle->error, path))
            return nullptr;
        handle->nn = load_decoded(*handle->error, path, open, close, read, false);
        if (!handle->nn)
            handle->nn = nn_init(handle->error.get(), path, open, close, read);
        if (!handle->nn)
            return nullptr;
        if (read_shape_base(*handle->error, path, *handle) < 0) {
            nn_exit(handle->nn);
            return nullptr;
        }
        offer_font_folder(path);
        return handle.release();
    } catch (...) {
        return nullptr;
    }
}

VEK_EXPORT int vekD_destroy_ocr(stt_ocrenv* ocr)
{
    if (!ocr)
        return -3;
    try {
        if (ocr->error)
            info(*ocr->error, "Start to delete OCR environment.");
        int status = nn_exit(ocr->nn);
        ocr->nn = nullptr;
        if (ocr->error) {
            if (status < 0)
                ocr->error->logging(vek::OWNER_API, vek::SEV_ERROR, 777, "Fail to delete OCR environment.");
            else
                info(*ocr->error, "Finish to delete OCR environment.");
        }
        delete ocr;
        return status;
    } catch (...) {
        return -1;
    }
}
