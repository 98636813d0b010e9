// Readers of the serialization documents (XML and binary). Both read strictly forward from a
// FileReadBuffer and stop with a std::string failure at the first byte that does not fit:
// every count and length is checked against what is left of the document.
#pragma once

#include "serial/FileBuffers.h"
#include "serial/Serialization.h"
#include "serial/XmlText.h"
#include "base/Utf8.h"

#include <boost/make_shared.hpp>
#include <cstring>
#include <limits>
#include <typeindex>
#include <unordered_map>

namespace common {

class ZelkSerializeReaderBase {
public:
    static constexpr bool is_reader = true;

    template <class T>
    void add_shared_pointer(int index, const boost::shared_ptr<T>& p)
    {
        shared_pointers_.insert_or_assign(index, SharedEntry { boost::static_pointer_cast<void>(p), typeid(T) });
    }

protected:
    struct PlainEntry {
        void* object;
        std::type_index type;
    };
    struct SharedEntry {
        boost::shared_ptr<void> object;
        std::type_index type;
    };
    std::unordered_map<int, PlainEntry> pointers_;
    std::unordered_map<int, SharedEntry> shared_pointers_;
};

// What both readers share: the pointer protocols, the loader table and the nesting guard.
template <class Reader>
class ZelkSerializeReaderCommon : public ZelkSerializeReaderBase, public zelk_serialization::LoaderTable<Reader>
{
public:
    template <class T>
    void serialize_pointer(T*& pointer)
    {
        bool allocated = false;
        self().serialize("is_allocated", allocated);
        if (!allocated) {
            pointer = nullptr;
            return;
        }
        int index = 0;
        self().serialize("pointer_index", index);
        auto it = pointers_.find(index);
        if (it != pointers_.end() && it->second.object) {
            if (it->second.type != typeid(T))
                throw common::DocumentError(
                    std::string("pointer index ") + std::to_string(index) + " refers to an object of another class");
            pointer = static_cast<T*>(it->second.object);
            return;
        }
        pointer = new T();
        // Known before its fields are read, so that a cycle written once comes back as a cycle.
        pointers_.insert_or_assign(index, PlainEntry { pointer, typeid(T) });
        self().serialize("pointer_value", *pointer);
    }

    template <class T>
    void serialize_shared_pointer(boost::shared_ptr<T>& pointer)
    {
        bool allocated = false;
        self().serialize("is_allocated", allocated);
        if (!allocated) {
            pointer.reset();
            return;
        }
        int index = 0;
        self().serialize("shared_pointer_index", index);
        auto it = shared_pointers_.find(index);
        if (it != shared_pointers_.end() && it->second.object) {
            if (it->second.type != typeid(T))
                throw common::DocumentError(std::string("shared pointer index ") + std::to_string(index)
                    + " refers to an object of another class");
            pointer = boost::static_pointer_cast<T>(it->second.object);
            return;
        }
        pointer = boost::make_shared<T>();
        add_shared_pointer(index, pointer);
        self().serialize("shared_pointer_value", *pointer);
    }

protected:
    static constexpr int MAX_DEPTH = 256;
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d)
        {
            // Hostile documents could nest values until the stack overflows.
            if (++depth > MAX_DEPTH) {
                --depth;
                throw common::DocumentError("document nested too deeply");
            }
        }
        ~DepthGuard() { --depth; }
    };
    int depth_ = 0;

private:
    Reader& self() { return static_cast<Reader&>(*this); }
};

// ---- XML ------------------------------------------------------------------------------------

template <class Buffer>
class ZelkSerializeReaderXml : public ZelkSerializeReaderCommon<ZelkSerializeReaderXml<Buffer>> {
    using Common = ZelkSerializeReaderCommon<ZelkSerializeReaderXml<Buffer>>;

public:
    static constexpr bool is_binary = false;
    explicit ZelkSerializeReaderXml(Buffer& buffer) : buffer_(&buffer) {}

    int line_number = 0;

    // Moves past the three header lines.
    void skip_header()
    {
        for (int i = 0; i < 3; ++i) {
            while (next() != '\n') {
            }
            line_number = i + 1;
        }
    }

    // Fields are matched by position. With strict names (the model documents) an element must
    // be the one asked for and close under its own name, so that a missing or an extra element
    // is an error naming the field instead of shifting every later field by one.
    bool strict_names = false;

    template <class V>
    ZelkSerializeReaderXml& serialize(const char* name, V&& forwarded)
    {
        using T = std::remove_reference_t<V>;
        T& value = forwarded;
        typename Common::DepthGuard guard(this->depth_);
        // The start tag.
        skip_to_tag();
        const std::string tag = read_tag_text();
        if (strict_names) {
            const std::string found = tag.substr(0, tag.find_first_of(" \t\r\n/>"));
            if (found != name)
                throw common::DocumentError(std::string("Error line ") + std::to_string(line_number)
                    + ". expected the element <" + name + "> but found <" + found + ">");
        }
        int version = get_version_number_out_of_string(tag);
        if (version < 0)
            version = 0;
        text_closed_ = false;
        zelk_serialization::serialize_content(*this, value, static_cast<unsigned>(version));
        // The closing tag.
        if (!text_closed_) {
            skip_to_tag();
            ++line_number;
        }
        text_closed_ = false;
        const std::string end = read_tag_text();
        if (strict_names && end != std::string("/") + name + ">")
            throw common::DocumentError(std::string("Error line ") + std::to_string(line_number)
                + ". expected the end of <" + name + "> but found <" + end.substr(0, end.find_first_of(" \t\r\n>"))
                + ">");
        return *this;
    }

    // After the root: the end of the document element, so that a document cut short there
    // is not taken as whole.
    void read_document_end()
    {
        skip_to_tag();
        if (read_tag_text() != "/zelk_serialization>")
            throw common::DocumentError(std::string("Error line ") + std::to_string(line_number)
                + ". the document does not end after its root");
    }

    template <class T>
    void serialize_primary_type(T& value)
    {
        std::string raw;
        char c;
        while ((c = next()) != '<')
            raw.push_back(c);
        get_value_from_string(value, raw);
        text_closed_ = true;
    }

    template <class T>
    void get_value_from_string(T& value, const std::string& raw) const;

    int get_version_number_out_of_string(const std::string& tag) const
    {
        static const std::string KEY = " version=\"";
        size_t at = tag.find(KEY);
        if (at == std::string::npos)
            return -1;
        size_t from = at + KEY.size();
        size_t to = tag.find('"', from);
        unsigned v = 0;
        get_value_from_string(v, tag.substr(from, to == std::string::npos ? std::string::npos : to - from));
        return static_cast<int>(v);
    }

    void check_count(unsigned count) const
    {
        // Every element takes at least four bytes ("<", ">", "<", ">").
        if (count > buffer_->remaining() / 4)
            throw common::DocumentError(std::string("Error line ") + std::to_string(line_number) + ". count "
                + std::to_string(count) + " is larger than the rest of the document");
    }

    [[noreturn]] void throw_unregistered(const zelk_serialization::ClassNames& n) const
    {
        throw common::DocumentError(std::string("Error line ") + std::to_string(line_number) + ". "
            + "The loader corresponding to the string " + n.first + "_" + n.second + " , has not been registred");
    }

private:
    // Moves past the next '<'; in strict mode only blanks may stand before it.
    void skip_to_tag()
    {
        char c;
        while ((c = next_counting()) != '<') {
            if (strict_names && c != ' ' && c != '\t' && c != '\n' && c != '\r')
                throw common::DocumentError(std::string("Error line ") + std::to_string(line_number)
                    + ". text found where an element was expected");
        }
    }
    // The characters after '<' up to and including the next '>'.
    std::string read_tag_text()
    {
        std::string tag;
        char c;
        do {
            c = next_counting();
            tag.push_back(c);
        } while (c != '>');
        return tag;
    }

    char next()
    {
        if (buffer_->cursor >= buffer_->end)
            throw common::DocumentError(
                std::string("Error line ") + std::to_string(line_number) + ". unexpected end of the document");
        return *buffer_->cursor++;
    }
    char next_counting()
    {
        char c = next();
        if (c == '\n')
            ++line_number;
        return c;
    }

    Buffer* buffer_;
    bool text_closed_ = false;
};

namespace serial_detail {

bool parse_signed(const std::string& text, long long lo, long long hi, long long& out);
bool parse_unsigned(const std::string& text, unsigned& out);
bool parse_bool(const std::string& text, bool& out);
bool parse_double(const std::string& text, double& out);
std::string cast_error(const std::string& raw, int line);

} // namespace serial_detail

template <class Buffer>
template <class T>
void ZelkSerializeReaderXml<Buffer>::get_value_from_string(T& value, const std::string& raw) const
{
    const std::string text = xml_to_text(raw, 0);
    bool ok = true;
    if constexpr (std::is_same_v<T, std::string>) {
        value = text;
    } else if constexpr (std::is_same_v<T, std::wstring>) {
        decode_utf8(text, value);
    } else if constexpr (std::is_same_v<T, wchar_t>) {
        std::wstring w;
        decode_utf8(text, w);
        value = w.empty() ? wchar_t(0) : w[0];
    } else if constexpr (std::is_same_v<T, bool>) {
        ok = serial_detail::parse_bool(text, value);
    } else if constexpr (std::is_same_v<T, unsigned>) {
        ok = serial_detail::parse_unsigned(text, value);
    } else if constexpr (std::is_same_v<T, double>) {
        ok = serial_detail::parse_double(text, value);
    } else {
        static_assert(std::is_integral_v<T>);
        long long v = 0;
        ok = serial_detail::parse_signed(
            text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v);
        if (ok)
            value = static_cast<T>(v);
    }
    if (!ok)
        throw common::DocumentError(serial_detail::cast_error(raw, line_number));
}

// ---- binary ---------------------------------------------------------------------------------

template <class Buffer>
class ZelkSerializeReaderBinary : public ZelkSerializeReaderCommon<ZelkSerializeReaderBinary<Buffer>> {
    using Common = ZelkSerializeReaderCommon<ZelkSerializeReaderBinary<Buffer>>;

public:
    static constexpr bool is_binary = true;
    explicit ZelkSerializeReaderBinary(Buffer& buffer) : buffer_(&buffer) {}

    template <class V>
    ZelkSerializeReaderBinary& serialize(const char* /*name*/, V&& forwarded)
    {
        using T = std::remove_reference_t<V>;
        T& value = forwarded;
        typename Common::DepthGuard guard(this->depth_);
        unsigned version = 0;
        if constexpr (zelk_serialization::is_class_value<T>)
            version = read_le<uint32_t>();
        zelk_serialization::serialize_content(*this, value, version);
        return *this;
    }

    // The root of a document: its version word, then its fields.
    template <class T>
    void serialize_root(T& value)
    {
        unsigned version = read_le<uint32_t>();
        zelk_serialization::serialize_content(*this, value, version);
    }

    template <class T>
    void serialize_primary_type(T& value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            value = read_le<uint8_t>() != 0;
        } else if constexpr (std::is_same_v<T, short>) {
            value = static_cast<short>(read_le<uint16_t>());
        } else if constexpr (std::is_same_v<T, int>) {
            value = static_cast<int>(read_le<uint32_t>());
        } else if constexpr (std::is_same_v<T, unsigned>) {
            value = read_le<uint32_t>();
        } else if constexpr (std::is_same_v<T, long>) {
            value = static_cast<long>(read_le<uint64_t>());
        } else if constexpr (std::is_same_v<T, double>) {
            uint64_t bits = read_le<uint64_t>();
            std::memcpy(&value, &bits, sizeof value);
        } else if constexpr (std::is_same_v<T, wchar_t>) {
            value = static_cast<wchar_t>(read_le<uint16_t>());
        } else if constexpr (std::is_same_v<T, std::string>) {
            const size_t n = read_le<uint16_t>();
            need(n);
            value.assign(buffer_->cursor, n);
            buffer_->cursor += n;
        } else if constexpr (std::is_same_v<T, std::wstring>) {
            const size_t n = read_le<uint16_t>();
            need(2 * n);
            value.clear();
            value.reserve(n);
            for (size_t i = 0; i < n; ++i)
                value.push_back(static_cast<wchar_t>(read_le<uint16_t>()));
        }
    }

    void check_count(unsigned count) const
    {
        // Every value takes at least one byte.
        if (count > buffer_->remaining())
            throw common::DocumentError(
                std::string("count ") + std::to_string(count) + " is larger than the rest of the document");
    }

    [[noreturn]] void throw_unregistered(const zelk_serialization::ClassNames& n) const
    {
        throw common::DocumentError(std::string("The loader corresponding to the string ") + n.first + "_" + n.second
            + " , has not been registred");
    }

private:
    void need(size_t n) const
    {
        if (buffer_->remaining() < n)
            throw common::DocumentError("unexpected end of the document");
    }
    template <class U>
    U read_le()
    {
        need(sizeof(U));
        uint64_t v = 0;
        for (size_t i = 0; i < sizeof(U); ++i)
            v |= static_cast<uint64_t>(static_cast<unsigned char>(buffer_->cursor[i])) << (8 * i);
        buffer_->cursor += sizeof(U);
        return static_cast<U>(v);
    }

    Buffer* buffer_;
};

} // namespace common
