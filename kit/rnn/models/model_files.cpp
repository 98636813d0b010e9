#include "model_files.h"

#include "rnn_error.h"

#include "base/resource_paths.h"
#include "serial/FileBuffers.h"
#include "serial/Readers.h"
#include "serial/Writers.h"

#include <boost/filesystem/operations.hpp>
#include <exception>
#include <memory>

namespace ocr {

namespace zs = zelk_serialization;

namespace {

// The root is the first object of a document; a second reference to it would be an alias
// that the reader does not own twice.
template <class T>
void delete_root(T* root)
{
    delete root;
}

bool is_xml(const boost::filesystem::path& path, const char* prefix)
{
    const std::string ext = path.extension().string();
    if (ext == ".xml")
        return true;
    if (ext == ".bin")
        return false;
    throw RnnError(RnnFailure::ModelUnusable,
        std::string(prefix) + common::path_to_utf8_string(path) + " extention " + ext
            + " is not supported, supported extensions are 'bin' and 'xml'",
        RNN_LOAD_UNSUPPORTED_EXTENSION);
}

// The exception in flight as the load error it stands for: a document that does not read is a
// read failure, any other standard exception a standard error.
[[noreturn]] void throw_load_error(const std::string& where)
{
    try {
        throw;
    } catch (const common::DocumentError& e) {
        throw RnnError(RnnFailure::ModelUnusable,
            "The file " + where + " could not be read because of error : " + e.what(), RNN_LOAD_READ_FAILED);
    } catch (const std::exception& e) {
        throw RnnError(
            RnnFailure::ModelUnusable, "error while loading file " + where + " : " + e.what(), RNN_LOAD_STANDARD_ERROR);
    } catch (...) {
        throw RnnError(RnnFailure::ModelUnusable, "The file " + where + " could not be read because of unknown error",
            RNN_LOAD_READ_FAILED);
    }
}

const std::string kEmptyRoot = "the document holds no object at its root";

template <class Base>
Base* read_root(common::FileReadBuffer& buffer, const std::string& root_name, bool xml)
{
    Base* root = nullptr;
    try {
        if (xml) {
            common::ZelkSerializeReaderXml<common::FileReadBuffer> reader(buffer);
            reader.strict_names = true;
            reader.skip_header();
            register_all_rnn(reader);
            reader.serialize(root_name.c_str(), zs::make_virtual_pointer(root));
            reader.read_document_end();
        } else {
            common::ZelkSerializeReaderBinary<common::FileReadBuffer> reader(buffer);
            register_all_rnn(reader);
            zs::serialize_registered(reader, root, 0);
        }
    } catch (...) {
        delete_root(root);
        throw;
    }
    // An engine that is not there cannot be initialised later: refuse it now.
    if (!root)
        throw common::DocumentError(kEmptyRoot);
    return root;
}

MetaData* read_meta_root(common::FileReadBuffer& buffer, bool xml)
{
    MetaData* root = nullptr;
    try {
        if (xml) {
            common::ZelkSerializeReaderXml<common::FileReadBuffer> reader(buffer);
            reader.strict_names = true;
            reader.skip_header();
            register_all_rnn(reader);
            reader.serialize("meta_data", root);
            reader.read_document_end();
        } else {
            common::ZelkSerializeReaderBinary<common::FileReadBuffer> reader(buffer);
            register_all_rnn(reader);
            reader.serialize("meta_data", root);
        }
    } catch (...) {
        delete_root(root);
        throw;
    }
    if (!root)
        throw common::DocumentError(kEmptyRoot);
    return root;
}

template <class Base>
std::vector<char> write_root(const Base& object, const std::string& root_name, bool xml)
{
    common::FileWriteBuffer buffer(boost::filesystem::path(), true);
    Base* root = const_cast<Base*>(&object); // only read
    if (xml) {
        common::ZelkSerializeWriterXml<common::FileWriteBuffer> writer(buffer);
        register_all_rnn(writer);
        writer.serialize(root_name.c_str(), zs::make_virtual_pointer(root));
    } else {
        common::ZelkSerializeWriterBinary<common::FileWriteBuffer> writer(buffer);
        register_all_rnn(writer);
        zs::serialize_registered(writer, root, 0);
    }
    return std::move(buffer.data);
}

void write_file(const boost::filesystem::path& path, std::vector<char> bytes)
{
    common::FileWriteBuffer buffer(path, true);
    buffer.data = std::move(bytes);
    buffer.finish();
}

// Reads the file; its own failures and the reader's end as load errors naming the path.
template <class Read>
auto load_file(const boost::filesystem::path& requested, const char* prefix, Read read)
{
    const boost::filesystem::path path = change_extension_if_file_does_not_exists_rnn(requested);
    const bool xml = is_xml(path, prefix);
    const std::string where = common::path_to_utf8_string(path);
    std::unique_ptr<common::FileReadBuffer> buffer;
    try {
        buffer = std::make_unique<common::FileReadBuffer>(path, true);
    } catch (const common::KitError& e) {
        throw RnnError(RnnFailure::ModelUnusable,
            e.what() + std::string(" while loading file : ") + common::path_to_utf8_string(requested),
            RNN_LOAD_READ_FAILED);
    }
    try {
        return read(*buffer, xml);
    } catch (...) {
        throw_load_error(where);
    }
}

template <class Base>
void load_searched(boost::shared_ptr<Base>& target, const std::string& root_name, const boost::filesystem::path& path,
                   const std::vector<boost::filesystem::path>& folders)
{
    boost::filesystem::path found;
    try {
        found = common::search_file(path, folders.begin(), folders.end(), path.extension() == ".xml" ? ".bin" : ".xml");
    } catch (const common::KitError& e) {
        throw RnnError(RnnFailure::ModelUnusable,
            " while loading file : " + common::path_to_utf8_string(path) + " " + e.what(), RNN_LOAD_READ_FAILED);
    }
    load_registered_rnn(target, root_name, found);
}

} // namespace

boost::filesystem::path change_extension_if_file_does_not_exists_rnn(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    if (boost::filesystem::exists(path, error))
        return path;
    const std::string ext = path.extension().string();
    if (ext != ".xml" && ext != ".bin")
        return path;
    boost::filesystem::path twin = path;
    twin.replace_extension(ext == ".xml" ? ".bin" : ".xml");
    return boost::filesystem::exists(twin, error) ? twin : path;
}

template <class Base>
boost::shared_ptr<Base> parse_registered_rnn(const std::string& root_name, const void* bytes, size_t size, bool xml,
                                             const std::string& label)
{
    try {
        common::FileReadBuffer buffer(bytes, size);
        return boost::shared_ptr<Base>(read_root<Base>(buffer, root_name, xml));
    } catch (...) {
        throw_load_error(label);
    }
}

boost::shared_ptr<MetaData> parse_meta_data_rnn(const void* bytes, size_t size, bool xml, const std::string& label)
{
    try {
        common::FileReadBuffer buffer(bytes, size);
        return boost::shared_ptr<MetaData>(read_meta_root(buffer, xml));
    } catch (...) {
        throw_load_error(label);
    }
}

template <class Base>
std::vector<char> write_registered_rnn(const Base& object, const std::string& root_name, bool xml)
{
    return write_root(object, root_name, xml);
}

std::vector<char> write_meta_data_rnn(const MetaData& metadata, bool xml)
{
    common::FileWriteBuffer buffer(boost::filesystem::path(), true);
    MetaData* root = const_cast<MetaData*>(&metadata); // only read
    if (xml) {
        common::ZelkSerializeWriterXml<common::FileWriteBuffer> writer(buffer);
        register_all_rnn(writer);
        writer.serialize("meta_data", root);
    } else {
        common::ZelkSerializeWriterBinary<common::FileWriteBuffer> writer(buffer);
        register_all_rnn(writer);
        writer.serialize("meta_data", root);
    }
    return std::move(buffer.data);
}

template <class Base>
void load_registered_rnn(boost::shared_ptr<Base>& target, const std::string& root_name,
                         const boost::filesystem::path& path)
{
    Base* root = load_file(path, "error while loading file: ", [&](common::FileReadBuffer& buffer, bool xml) {
        return read_root<Base>(buffer, root_name, xml);
    });
    target.reset(root);
}

template <class Base>
void save_registered_rnn(const Base& object, const std::string& root_name, const boost::filesystem::path& path)
{
    const std::string ext = path.extension().string();
    if (ext != ".xml" && ext != ".bin")
        throw common::KitError(std::string("error while saving heuritic to file: ") + common::path_to_utf8_string(path)
            + " extention " + ext + " is not supported, supported extensions are 'bin' and 'xml'");
    // The whole document is made first: a write that fails leaves the file untouched.
    write_file(path, write_root(object, root_name, ext == ".xml"));
}

template boost::shared_ptr<OCREngine> parse_registered_rnn<OCREngine>(const std::string&, const void*, size_t, bool,
                                                                      const std::string&);
template boost::shared_ptr<OCRResult> parse_registered_rnn<OCRResult>(const std::string&, const void*, size_t, bool,
                                                                      const std::string&);
template boost::shared_ptr<AlphabetAndOrientationEngine> parse_registered_rnn<AlphabetAndOrientationEngine>(
    const std::string&, const void*, size_t, bool, const std::string&);
template std::vector<char> write_registered_rnn<OCREngine>(const OCREngine&, const std::string&, bool);
template std::vector<char> write_registered_rnn<OCRResult>(const OCRResult&, const std::string&, bool);
template std::vector<char> write_registered_rnn<AlphabetAndOrientationEngine>(const AlphabetAndOrientationEngine&,
                                                                              const std::string&, bool);
template void load_registered_rnn<OCREngine>(boost::shared_ptr<OCREngine>&, const std::string&,
                                             const boost::filesystem::path&);
template void load_registered_rnn<OCRResult>(boost::shared_ptr<OCRResult>&, const std::string&,
                                             const boost::filesystem::path&);
template void load_registered_rnn<AlphabetAndOrientationEngine>(boost::shared_ptr<AlphabetAndOrientationEngine>&,
                                                                const std::string&, const boost::filesystem::path&);

void load_rnn(boost::shared_ptr<OCREngine>& engine, const boost::filesystem::path& path)
{
    load_registered_rnn(engine, "ocr_engine", path);
}

void load_rnn(boost::shared_ptr<OCREngine>& engine, const boost::filesystem::path& path,
              const std::vector<boost::filesystem::path>& folders)
{
    load_searched(engine, "ocr_engine", path, folders);
}

void load_rnn(boost::shared_ptr<OCRResult>& result, const boost::filesystem::path& path)
{
    load_registered_rnn(result, "ocr_result", path);
}

void load_rnn(boost::shared_ptr<AlphabetAndOrientationEngine>& engine, const boost::filesystem::path& path)
{
    load_registered_rnn(engine, "alphabet_orientation_engine", path);
}

void load_rnn(boost::shared_ptr<AlphabetAndOrientationEngine>& engine, const boost::filesystem::path& path,
              const std::vector<boost::filesystem::path>& folders)
{
    load_searched(engine, "alphabet_orientation_engine", path, folders);
}

void load_rnn(boost::shared_ptr<MetaData>& metadata, const boost::filesystem::path& path)
{
    MetaData* root = load_file(path, "error while loading heuritic to file: ",
                               [](common::FileReadBuffer& buffer, bool xml) { return read_meta_root(buffer, xml); });
    metadata.reset(root);
}

void save_rnn(const OCREngine& engine, const boost::filesystem::path& path)
{
    save_registered_rnn(engine, "ocr_engine", path);
}

void save_rnn(const OCRResult& result, const boost::filesystem::path& path)
{
    save_registered_rnn(result, "ocr_result", path);
}

void save_rnn(const AlphabetAndOrientationEngine& engine, const boost::filesystem::path& path)
{
    save_registered_rnn(engine, "alphabet_orientation_engine", path);
}

void save_rnn(const MetaData& metadata, const boost::filesystem::path& path)
{
    const std::string ext = path.extension().string();
    if (ext != ".xml" && ext != ".bin")
        throw common::KitError(std::string("error while saving heuritic to file: ") + common::path_to_utf8_string(path)
            + " extention " + ext + " is not supported, supported extensions are 'bin' and 'xml'");
    write_file(path, write_meta_data_rnn(metadata, ext == ".xml"));
}

} // namespace ocr
