#include "PropertyList.h"

#include <plist/plist.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace platform {

std::optional<std::string> PValue::asString() const
{
    if (auto* s = std::get_if<std::string>(&v_))
        return *s;
    return std::nullopt;
}

std::optional<int64_t> PValue::asInteger() const
{
    if (auto* i = std::get_if<int64_t>(&v_))
        return *i;
    if (auto* s = std::get_if<std::string>(&v_)) {
        int64_t value = 0;
        auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), value);
        if (ec == std::errc() && end == s->data() + s->size() && !s->empty())
            return value;
    }
    return std::nullopt;
}

std::optional<double> PValue::asReal() const
{
    if (auto* d = std::get_if<double>(&v_))
        return *d;
    if (auto* i = std::get_if<int64_t>(&v_))
        return double(*i);
    return std::nullopt;
}

std::optional<bool> PValue::asBool() const
{
    if (auto* b = std::get_if<bool>(&v_))
        return *b;
    return std::nullopt;
}

const PValue* PValue::find(const std::string& key) const
{
    if (auto* d = asDict())
        for (auto& [k, v] : *d)
            if (k == key)
                return &v;
    return nullptr;
}

PValue* PValue::find(const std::string& key)
{
    return const_cast<PValue*>(std::as_const(*this).find(key));
}

const PValue* PValue::findPath(std::initializer_list<std::string> keys) const
{
    const PValue* at = this;
    for (auto& k : keys) {
        at = at->find(k);
        if (!at)
            return nullptr;
    }
    return at;
}

PValue& PValue::set(const std::string& key, PValue value)
{
    if (!isDict())
        v_ = Dict{};
    auto& d = std::get<Dict>(v_);
    for (auto& [k, v] : d)
        if (k == key) {
            v = std::move(value);
            return v;
        }
    d.emplace_back(key, std::move(value));
    return d.back().second;
}

bool PValue::remove(const std::string& key)
{
    auto* d = asDict();
    if (!d)
        return false;
    for (auto it = d->begin(); it != d->end(); ++it)
        if (it->first == key) {
            d->erase(it);
            return true;
        }
    return false;
}

namespace {

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

constexpr int kMaxDepth = 64; // a hostile file must not exhaust the stack

// libplist aborts the program when a dictionary key holds a NUL character, so lists with a NUL
// in any text are refused before it reads them. Such a list is corrupt anyway: XML forbids the
// character outright, and no program writes it into a binary list's keys or strings.
constexpr size_t kBinaryTrailerBytes = 32;
constexpr unsigned kAsciiString = 0x5, kUtf16String = 0x6, kIntegerObject = 0x1, kLengthFollows = 0xF;

uint64_t bigEndian(const uint8_t* p, unsigned n)
{
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// Whether the text object at `at` of a binary list holds a NUL. Objects too malformed to read
// are left to libplist, which refuses them.
bool binaryTextHoldsNul(const uint8_t* data, size_t size, uint64_t at)
{
    if (at >= size)
        return false;
    const unsigned kind = data[at] >> 4;
    if (kind != kAsciiString && kind != kUtf16String)
        return false;
    uint64_t length = data[at] & 0xF, start = at + 1;
    if (length == kLengthFollows) {
        if (start >= size || data[start] >> 4 != kIntegerObject || (data[start] & 0xF) > 3)
            return false;
        const unsigned n = 1u << (data[start] & 0xF);
        if (start + 1 + n > size)
            return false;
        length = bigEndian(data + start + 1, n);
        start += 1 + n;
    }
    const uint64_t unit = kind == kUtf16String ? 2 : 1;
    if (length > size || start + length * unit > size)
        return false;
    for (uint64_t i = 0; i < length; ++i)
        if (data[start + i * unit] == 0 && (unit == 1 || data[start + i * unit + 1] == 0))
            return true;
    return false;
}

bool binaryListHoldsNulText(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    if (size < kBinaryTrailerBytes)
        return false;
    const uint8_t* trailer = data + size - kBinaryTrailerBytes;
    const unsigned offsetBytes = trailer[6];
    const uint64_t count = bigEndian(trailer + 8, 8), table = bigEndian(trailer + 24, 8);
    if (offsetBytes < 1 || offsetBytes > 8 || table > size || count > (size - table) / offsetBytes)
        return false;
    for (uint64_t i = 0; i < count; ++i)
        if (binaryTextHoldsNul(data, size, bigEndian(data + table + i * offsetBytes, offsetBytes)))
            return true;
    return false;
}

// A raw NUL, or a character reference to it (&#0; &#x00; ...).
bool xmlHoldsNul(const std::string& text)
{
    // NUL padding after the document is harmless; libplist stops at the end of the document.
    const size_t end = text.find_last_not_of('\0');
    if (end != std::string::npos && text.find('\0') < end)
        return true;
    for (size_t at = text.find("&#"); at != std::string::npos; at = text.find("&#", at + 2)) {
        size_t i = at + 2;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        i += hex ? 1 : 0;
        const size_t first = i;
        while (i < text.size() && text[i] == '0')
            ++i;
        if (i > first && i < text.size() && text[i] == ';')
            return true;
    }
    return false;
}

std::optional<PValue> fromNode(plist_t node, int depth)
{
    if (!node || depth > kMaxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PValue(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return PValue(int64_t(u)); // libplist keeps negative integers as their 64-bit pattern
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return PValue(d);
    }
    case PLIST_STRING: {
        uint64_t len = 0;
        const char* s = plist_get_string_ptr(node, &len);
        return PValue(std::string(s ? s : "", s ? len : 0));
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char* p = plist_get_data_ptr(node, &len);
        PValue::Data data;
        if (p)
            data.bytes.assign(p, p + len);
        return PValue(std::move(data));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return PValue(PValue::Date{sec});
    }
    case PLIST_ARRAY: {
        PValue::Array out;
        uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) {
            auto item = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!item)
                return std::nullopt;
            out.push_back(std::move(*item));
        }
        return PValue(std::move(out));
    }
    case PLIST_DICT: {
        PValue::Dict out;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            auto v = fromNode(value, depth + 1);
            std::string k = key ? key : "";
            std::free(key);
            if (!v) {
                std::free(it);
                return std::nullopt;
            }
            out.emplace_back(std::move(k), std::move(*v));
        }
        std::free(it);
        return PValue(std::move(out));
    }
    default:
        return std::nullopt;
    }
}

plist_t toNode(const PValue& v)
{
    if (auto s = v.asString(); s && v.isString())
        return plist_new_string(s->c_str());
    if (v.isInteger())
        return plist_new_uint(uint64_t(*v.asInteger()));
    if (v.isReal())
        return plist_new_real(*v.asReal());
    if (v.isBool())
        return plist_new_bool(*v.asBool() ? 1 : 0);
    if (auto* d = v.asData())
        return plist_new_data(reinterpret_cast<const char*>(d->bytes.data()), d->bytes.size());
    if (auto* d = v.asDate())
        return plist_new_date(int32_t(d->secondsSince2001), 0);
    if (auto* a = v.asArray()) {
        plist_t node = plist_new_array();
        for (auto& item : *a)
            plist_array_append_item(node, toNode(item));
        return node;
    }
    plist_t node = plist_new_dict();
    for (auto& [k, item] : *v.asDict())
        plist_dict_set_item(node, k.c_str(), toNode(item));
    return node;
}

} // namespace

std::variant<PValue, PlistError> parsePropertyList(const std::string& bytes)
{
    if (bytes.empty())
        return PlistError{"empty property list"};
    if (bytes.size() > UINT32_MAX)
        return PlistError{"property list too large"};
    const bool binary = bytes.rfind("bplist00", 0) == 0;
    if (binary ? binaryListHoldsNulText(bytes) : xmlHoldsNul(bytes))
        return PlistError{"property list holds a NUL character in a text"};
    plist_t raw = nullptr;
    if (binary)
        plist_from_bin(bytes.data(), uint32_t(bytes.size()), &raw);
    else
        plist_from_xml(bytes.data(), uint32_t(bytes.size()), &raw);
    PlistPtr root(raw);
    if (!root)
        return PlistError{"not a well-formed property list"};
    auto value = fromNode(root.get(), 0);
    if (!value)
        return PlistError{"property list holds an unsupported or too deeply nested value"};
    return std::move(*value);
}

std::variant<PValue, PlistError> readPropertyList(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return PlistError{"cannot open " + path.string() + ": " + std::strerror(errno)};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return PlistError{"cannot read " + path.string()};
    auto result = parsePropertyList(bytes);
    if (auto* e = std::get_if<PlistError>(&result))
        e->message = path.string() + ": " + e->message;
    return result;
}

std::string toXml(const PValue& root)
{
    PlistPtr node(toNode(root));
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(node.get(), &xml, &len);
    std::string out(xml ? xml : "", xml ? len : 0);
    plist_to_xml_free(xml);
    return out;
}

std::optional<PlistError> writePropertyList(const std::filesystem::path& path, const PValue& root)
{
    const std::string xml = toXml(root);
    if (xml.empty())
        return PlistError{"cannot encode property list"};
    std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return PlistError{"cannot create a temporary file in " + dir.string() + ": " + std::strerror(errno)};
    auto fail = [&](const std::string& what) {
        int err = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        return PlistError{what + " " + path.string() + ": " + std::strerror(err)};
    };
    size_t done = 0;
    while (done < xml.size()) {
        ssize_t n = ::write(fd, xml.data() + done, xml.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("cannot write");
        }
        done += size_t(n);
    }
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)
        return fail("cannot flush");
    if (::close(fd) != 0) {
        ::unlink(tmpl.c_str());
        return PlistError{"cannot close " + path.string()};
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        return PlistError{"cannot replace " + path.string() + ": " + std::strerror(err)};
    }
    return std::nullopt;
}

} // namespace platform
