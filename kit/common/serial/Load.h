// Loading and saving one object as a serialization document; the file's extension, ".xml" or
// ".bin" exactly, selects the form.
#pragma once

#include "base/basic_exception.h"
#include "serial/Readers.h"
#include "serial/Writers.h"

#include <boost/filesystem/operations.hpp>
#include <exception>

namespace zelk_serialization {

enum class DocumentForm { Xml, Binary };

// The codes of the loaders' BasicException.
constexpr int32_t LOAD_UNSUPPORTED_EXTENSION = -15000; // neither ".xml" nor ".bin"
constexpr int32_t LOAD_FILE_NOT_FOUND = -15001;
constexpr int32_t LOAD_READ_FAILED = -15002; // the document could not be read; the text says why

// Throws common::BasicException LOAD_UNSUPPORTED_EXTENSION for any other extension.
DocumentForm document_form(const boost::filesystem::path& path);

// Reads a document from memory into an existing object; read failures pass as thrown.
template <class T>
void load_from_buffer(T& object, const std::string& rootName, common::FileReadBuffer& buffer, DocumentForm form)
{
    if (form == DocumentForm::Xml) {
        common::ZelkSerializeReaderXml<common::FileReadBuffer> reader(buffer);
        reader.skip_header();
        reader.serialize(rootName.c_str(), object);
    } else {
        common::ZelkSerializeReaderBinary<common::FileReadBuffer> reader(buffer);
        reader.serialize_root(object);
    }
}

std::string read_error_text(const boost::filesystem::path& path, std::exception_ptr error);

template <class T>
void load(T& object, const std::string& rootName, const boost::filesystem::path& path)
{
    const DocumentForm form = document_form(path);
    if (!boost::filesystem::exists(path))
        throw common::BasicException("file : " + path.string() + " not found", LOAD_FILE_NOT_FOUND);
    common::FileReadBuffer buffer(path, true);
    try {
        load_from_buffer(object, rootName, buffer, form);
    } catch (...) {
        throw common::BasicException(read_error_text(path, std::current_exception()), LOAD_READ_FAILED);
    }
}

template <class T>
void save_to_buffer(const T& object, const std::string& rootName, common::FileWriteBuffer& buffer, DocumentForm form)
{
    if (form == DocumentForm::Xml) {
        common::ZelkSerializeWriterXml<common::FileWriteBuffer> writer(buffer);
        writer.serialize(rootName.c_str(), object);
    } else {
        common::ZelkSerializeWriterBinary<common::FileWriteBuffer> writer(buffer);
        writer.serialize(rootName.c_str(), object);
    }
}

// The mirror of load: writes the whole document, then the file in one go.
template <class T>
void save(const T& object, const std::string& rootName, const boost::filesystem::path& path)
{
    const DocumentForm form = document_form(path);
    common::FileWriteBuffer buffer(path, true);
    save_to_buffer(object, rootName, buffer, form);
    buffer.finish();
}

} // namespace zelk_serialization
