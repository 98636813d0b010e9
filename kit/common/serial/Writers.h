// Writers of the serialization documents: the same field visits as the readers, producing the
// XML form (one element per field, one TAB per nesting level) or the binary form (values in
// machine width, little-endian, no names).
#pragma once

#include "serial/FileBuffers.h"
#include "serial/Serialization.h"
#include "serial/XmlText.h"
#include "base/Utf8.h"

#include <boost/make_shared.hpp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace common {

class ZelkSerializeWriterBase {
public:
    static constexpr bool is_reader = false;

protected:
    // Objects are numbered per kind, from 0, in the order they are first met.
    int next_pointer_index_ = 0;
    int next_shared_index_ = 0;
    std::unordered_map<const void*, int> pointer_indices_;
    std::unordered_map<const void*, int> shared_indices_;

    // Returns the index and whether the object is met for the first time.
    std::pair<int, bool> number(std::unordered_map<const void*, int>& indices, int& next, const void* address)
    {
        auto [it, fresh] = indices.emplace(address, next);
        if (fresh)
            ++next;
        return { it->second, fresh };
    }
};

namespace serial_detail {

std::string format_double(double v);
// Checks that a text fits the 16-bit length field and every character the 16-bit code unit.
void check_string_length(size_t n);
void check_wide_text(const std::wstring& text);

} // namespace serial_detail

template <class Writer>
class ZelkSerializeWriterCommon : public ZelkSerializeWriterBase, public zelk_serialization::LoaderTable<Writer>
{
public:
    template <class T>
    void serialize_pointer(T*& pointer)
    {
        bool allocated = pointer != nullptr;
        self().serialize("is_allocated", allocated);
        if (!allocated)
            return;
        auto [index, fresh] = number(pointer_indices_, next_pointer_index_, pointer);
        self().serialize("pointer_index", index);
        if (fresh)
            self().serialize("pointer_value", *pointer);
    }

    template <class T>
    void serialize_shared_pointer(boost::shared_ptr<T>& pointer)
    {
        bool allocated = pointer != nullptr;
        self().serialize("is_allocated", allocated);
        if (!allocated)
            return;
        auto [index, fresh] = number(shared_indices_, next_shared_index_, pointer.get());
        self().serialize("shared_pointer_index", index);
        if (fresh)
            self().serialize("shared_pointer_value", *pointer);
    }

    void check_count(unsigned) const {}

private:
    Writer& self() { return static_cast<Writer&>(*this); }
};

// ---- XML ------------------------------------------------------------------------------------

template <class Buffer>
class ZelkSerializeWriterXml : public ZelkSerializeWriterCommon<ZelkSerializeWriterXml<Buffer>> {
public:
    static constexpr bool is_binary = false;
    explicit ZelkSerializeWriterXml(Buffer& out) : out_(out)
    {
        write_string_without_size_of_buffer(
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<!--DOCTYPE zelk_serialization-->\n"
            "<zelk_serialization version=\"1\">");
        depth_ = 1;
    }
    ~ZelkSerializeWriterXml() { write_string_without_size_of_buffer("\n</zelk_serialization>"); }
    ZelkSerializeWriterXml(const ZelkSerializeWriterXml&) = delete;
    ZelkSerializeWriterXml& operator=(const ZelkSerializeWriterXml&) = delete;

    template <class T>
    ZelkSerializeWriterXml& serialize(const char* name, const T& constValue)
    {
        T& value = const_cast<T&>(constValue);
        out_.put('\n');
        insert_correct_number_of_indent_characters();
        out_.put('<');
        write_string_without_size_of_buffer(name);
        if constexpr (zelk_serialization::is_class_value<T>)
            write_version_number(zelk_serialization::class_version<T>::value);
        out_.put('>');
        ++depth_;
        zelk_serialization::serialize_content(*this, value, zelk_serialization::class_version<T>::value);
        --depth_;
        if (!value_written_) {
            out_.put('\n');
            insert_correct_number_of_indent_characters();
        }
        value_written_ = false;
        write_string_without_size_of_buffer("</");
        write_string_without_size_of_buffer(name);
        out_.put('>');
        return *this;
    }

    template <class T>
    void serialize_primary_type(const T& value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            out_.put(value ? '1' : '0');
        } else if constexpr (std::is_same_v<T, double>) {
            write_string_without_size_of_buffer(serial_detail::format_double(value));
        } else if constexpr (std::is_same_v<T, std::string>) {
            write_string_without_size_of_buffer(filter_for_xml(value, 0));
        } else if constexpr (std::is_same_v<T, std::wstring>) {
            serial_detail::check_wide_text(value);
            write_string_without_size_of_buffer(filter_for_xml(encode_utf8(value), 0));
        } else if constexpr (std::is_same_v<T, wchar_t>) {
            serial_detail::check_wide_text(std::wstring(1, value));
            if (value != 0)
                write_string_without_size_of_buffer(filter_for_xml(encode_utf8(value), 0));
        } else {
            write_string_without_size_of_buffer(std::to_string(value));
        }
        value_written_ = true;
    }

    void insert_correct_number_of_indent_characters()
    {
        for (int i = 0; i < depth_; ++i)
            out_.put('\t');
    }
    void write_version_number(unsigned version)
    {
        write_string_without_size_of_buffer(" version=\"" + std::to_string(version) + "\"");
    }
    void write_string_without_size_of_buffer(const std::string& text) { out_.write(text); }

    [[noreturn]] void throw_unregistered(const zelk_serialization::ClassNames& n) const
    {
        throw common::DocumentError(std::string("The loader corresponding to the string ") + n.first + "_" + n.second
            + " , has not been registred");
    }

private:
    Buffer& out_;
    int depth_ = 0;
    bool value_written_ = false;
};

// ---- binary ---------------------------------------------------------------------------------

template <class Buffer>
class ZelkSerializeWriterBinary : public ZelkSerializeWriterCommon<ZelkSerializeWriterBinary<Buffer>> {
public:
    static constexpr bool is_binary = true;
    explicit ZelkSerializeWriterBinary(Buffer& out) : out_(out) {}

    template <class T>
    ZelkSerializeWriterBinary& serialize(const char* /*name*/, const T& constValue)
    {
        T& value = const_cast<T&>(constValue);
        if constexpr (zelk_serialization::is_class_value<T>)
            out_ << static_cast<uint32_t>(zelk_serialization::class_version<T>::value);
        zelk_serialization::serialize_content(*this, value, zelk_serialization::class_version<T>::value);
        return *this;
    }

    template <class T>
    void serialize_primary_type(const T& value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            out_.put(value ? 1 : 0);
        } else if constexpr (std::is_same_v<T, short>) {
            out_ << static_cast<uint16_t>(value);
        } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, unsigned>) {
            out_ << static_cast<uint32_t>(value);
        } else if constexpr (std::is_same_v<T, long>) {
            out_ << static_cast<uint64_t>(value);
        } else if constexpr (std::is_same_v<T, double>) {
            uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            out_ << bits;
        } else if constexpr (std::is_same_v<T, wchar_t>) {
            serial_detail::check_wide_text(std::wstring(1, value));
            out_ << static_cast<uint16_t>(value);
        } else if constexpr (std::is_same_v<T, std::string>) {
            serial_detail::check_string_length(value.size());
            out_ << static_cast<uint16_t>(value.size());
            out_.write(value);
        } else if constexpr (std::is_same_v<T, std::wstring>) {
            serial_detail::check_string_length(value.size());
            serial_detail::check_wide_text(value);
            out_ << static_cast<uint16_t>(value.size());
            for (wchar_t c : value)
                out_ << static_cast<uint16_t>(c);
        }
    }

    [[noreturn]] void throw_unregistered(const zelk_serialization::ClassNames& n) const
    {
        throw common::DocumentError(std::string("The classes corresponding to the string ") + n.first + "_" + n.second
            + " , have not been registred \nUse the function register_classes(...) before calling load/save");
    }

private:
    Buffer& out_;
};

} // namespace common
