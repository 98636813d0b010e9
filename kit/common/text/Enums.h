// Enumerations whose values have one name each, with one process-wide name table per
// enumeration and character width. Names are the persisted form of the values: they are
// matched exactly, case and blanks included.
#pragma once

#include "base/Utf8.h"
#include "base/basic_exception.h"

#include <algorithm>
#include <boost/shared_ptr.hpp>
#include <boost/make_shared.hpp>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace enums {

template <class First, class Char>
struct pair {
    First first;
    const Char* second;
};

template <class E, class String>
class EnumToString {
public:
    std::vector<E> values;
    std::unordered_map<E, String> valueToName;
    std::unordered_map<String, E> nameToValue;

    template <class PairPtr>
    void populate(PairPtr first, PairPtr last)
    {
        for (; first != last; ++first) {
            E v(first->first);
            values.push_back(v);
            valueToName[v] = String(first->second);
            nameToValue[String(first->second)] = v;
        }
        std::sort(values.begin(), values.end());
    }

    E enumValue(const String& name) const;
};

template <class Tag, class String = std::string>
struct Enum {
    using value_type = typename Tag::type;
    using table_type = EnumToString<Enum, String>;

    value_type value{};

    Enum() = default;
    Enum(value_type v) : value(v) {}
    explicit Enum(int v) : value(static_cast<value_type>(v)) {}
    operator value_type() const { return value; }

    bool operator==(const Enum& o) const { return value == o.value; }
    bool operator!=(const Enum& o) const { return value != o.value; }
    bool operator<(const Enum& o) const { return value < o.value; }

    static boost::shared_ptr<table_type> toString_;

    // The process-wide table, built once on first use.
    static boost::shared_ptr<table_type>& getGlobal()
    {
        static std::mutex m;
        std::unique_lock<std::mutex> lock(m);
        if (!toString_)
            init(toString_);
        return toString_;
    }

    String string() const
    {
        auto& table = getGlobal();
        auto it = table->valueToName.find(*this);
        return it == table->valueToName.end() ? String() : it->second;
    }

    // Stored by name: a "tag" element in XML, a length-prefixed string in binary.
    template <class Archive>
    void serialize(Archive& ar, unsigned /*version*/);
};

template <class Tag, class String>
boost::shared_ptr<typename Enum<Tag, String>::table_type> Enum<Tag, String>::toString_;

template <class E, class String>
E EnumToString<E, String>::enumValue(const String& name) const
{
    auto it = nameToValue.find(name);
    if (it != nameToValue.end())
        return it->second;
    if constexpr (std::is_same_v<String, std::string>) {
        std::string text = "could not convert string to enum: bad value \ngot: " + name + "\nexpected one of: ";
        for (const E& v : values)
            text += v.string() + " ";
        throw common::DocumentError(text);
    } else {
        String text = L"could not convert string to enum: bad value \ngot: " + name + L"\nexpected one of: ";
        for (const E& v : values)
            text += v.string() + L" ";
        throw common::DocumentError(common::encode_utf8(text));
    }
}

} // namespace enums

namespace std {
template <class Tag, class String>
struct hash<enums::Enum<Tag, String>> {
    size_t operator()(const enums::Enum<Tag, String>& e) const
    {
        return static_cast<size_t>(static_cast<long long>(static_cast<int>(e.value)));
    }
};
} // namespace std

namespace enums {

template <class Tag, class String>
template <class Archive>
void Enum<Tag, String>::serialize(Archive& ar, unsigned)
{
    if constexpr (Archive::is_reader) {
        std::string name;
        ar.serialize("tag", name);
        if constexpr (std::is_same_v<String, std::string>)
            *this = getGlobal()->enumValue(name);
        else
            *this = getGlobal()->enumValue(common::decode_utf8(name));
    } else {
        std::string name;
        if constexpr (std::is_same_v<String, std::string>)
            name = string();
        else
            name = common::encode_utf8(string());
        // A value without a name could not be read back: no document is written from it.
        if (name.empty())
            throw common::DocumentError(std::string("enumeration value ")
                + std::to_string(static_cast<long long>(value)) + " has no name and cannot be stored");
        ar.serialize("tag", name);
    }
}

} // namespace enums
