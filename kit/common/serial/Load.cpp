#include "serial/Load.h"

#include "serial/Writers.h"

#include <charconv>
#include <cmath>

namespace zelk_serialization {

DocumentForm document_form(const boost::filesystem::path& path)
{
    const std::string ext = path.extension().string();
    if (ext == ".xml")
        return DocumentForm::Xml;
    if (ext == ".bin")
        return DocumentForm::Binary;
    throw common::BasicException(path.string() + " extention " + ext
            + " is not supported, supported extensions are 'bin' and 'xml'",
        LOAD_UNSUPPORTED_EXTENSION);
}

std::string read_error_text(const boost::filesystem::path& path, std::exception_ptr error)
{
    const std::string prefix = "The file " + path.string();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return prefix + " could not be read because of error : " + e.what();
    } catch (...) {
    }
    return prefix + " could not be read because of unknown error";
}

} // namespace zelk_serialization

namespace common::serial_detail {

std::string format_double(double v)
{
    if (std::isnan(v))
        return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    // As "%.17g", independent of the process's locale.
    char text[40];
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 17);
    return std::string(text, r.ptr);
}

void check_string_length(size_t n)
{
    if (n > 0xFFFF)
        throw common::DocumentError(
            std::string("text of ") + std::to_string(n) + " units does not fit the 16-bit length of a binary document");
}

void check_wide_text(const std::wstring& text)
{
    for (wchar_t c : text)
        if (c < 0 || c > 0xFFFF)
            throw common::DocumentError(std::string("character ") + std::to_string(static_cast<long>(c))
                + " is outside U+0000..U+FFFF and cannot be stored in a document");
}

} // namespace common::serial_detail
