// Property lists (XML and binary on read, XML on write) as a plain value tree over libplist.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class PValue {
public:
    using Dict = std::vector<std::pair<std::string, PValue>>; // keeps the file's key order
    using Array = std::vector<PValue>;
    struct Data {
        std::vector<uint8_t> bytes;
        bool operator==(const Data&) const = default;
    };
    struct Date {
        int64_t secondsSince2001 = 0; // the plist epoch
        bool operator==(const Date&) const = default;
    };

    PValue() : v_(Dict{}) {}
    PValue(std::string s) : v_(std::move(s)) {}
    PValue(const char* s) : v_(std::string(s)) {}
    PValue(int64_t i) : v_(i) {}
    PValue(int i) : v_(int64_t(i)) {}
    PValue(double d) : v_(d) {}
    PValue(bool b) : v_(b) {}
    PValue(Dict d) : v_(std::move(d)) {}
    PValue(Array a) : v_(std::move(a)) {}
    PValue(Data d) : v_(std::move(d)) {}
    PValue(Date d) : v_(d) {}

    static PValue dict() { return PValue(Dict{}); }
    static PValue array() { return PValue(Array{}); }

    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isInteger() const { return std::holds_alternative<int64_t>(v_); }
    bool isReal() const { return std::holds_alternative<double>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isDict() const { return std::holds_alternative<Dict>(v_); }
    bool isArray() const { return std::holds_alternative<Array>(v_); }
    bool isData() const { return std::holds_alternative<Data>(v_); }
    bool isDate() const { return std::holds_alternative<Date>(v_); }

    // Typed reads: empty when the value is of another type.
    std::optional<std::string> asString() const;
    std::optional<int64_t> asInteger() const; // integers, and strings that hold one
    std::optional<double> asReal() const;
    std::optional<bool> asBool() const;
    const Dict* asDict() const { return std::get_if<Dict>(&v_); }
    Dict* asDict() { return std::get_if<Dict>(&v_); }
    const Array* asArray() const { return std::get_if<Array>(&v_); }
    Array* asArray() { return std::get_if<Array>(&v_); }
    const Data* asData() const { return std::get_if<Data>(&v_); }
    const Date* asDate() const { return std::get_if<Date>(&v_); }

    // Dictionary access. find() gives null for a missing key or a non-dictionary.
    const PValue* find(const std::string& key) const;
    PValue* find(const std::string& key);
    // Follows a path of keys ({"Settings", "General", "Language", "Current"}).
    const PValue* findPath(std::initializer_list<std::string> keys) const;
    // Sets (or replaces in place) a key; turns a non-dictionary into an empty dictionary first.
    PValue& set(const std::string& key, PValue value);
    bool remove(const std::string& key);

    bool operator==(const PValue& other) const { return v_ == other.v_; }

private:
    std::variant<Dict, Array, std::string, int64_t, double, bool, Data, Date> v_;
};

struct PlistError {
    std::string message;
};

// Reads an XML or binary property list. A missing, truncated or corrupt file is an error.
std::variant<PValue, PlistError> readPropertyList(const std::filesystem::path& path);
std::variant<PValue, PlistError> parsePropertyList(const std::string& bytes);
// What can still be read of a damaged XML list (cut off, or garbage from some point on): the
// values that were complete before the damage, their containers closed there. A key whose value
// is lost is left out. Empty when nothing before the damage is a dictionary or an array.
std::optional<PValue> salvagePropertyList(const std::string& bytes);
// The file's bytes when it is a regular file that can be read; nothing otherwise.
std::optional<std::string> readPropertyListBytes(const std::filesystem::path& path, PlistError* error = nullptr);
// Writes XML atomically: a temporary file in the same folder, flushed, then renamed over the
// target. On failure the file on disk is left as it was.
std::optional<PlistError> writePropertyList(const std::filesystem::path& path, const PValue& root);
std::string toXml(const PValue& root);

} // namespace platform
