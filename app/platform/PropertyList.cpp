#include "PropertyList.h"

#include <plist/plist.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <vector>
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
constexpr uint64_t kMaxFileBytes = uint64_t(64) << 20; // far above any list the program keeps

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

// Nesting is measured before libplist builds its tree: libplist frees a tree recursively, so a
// file nested a few hundred thousand levels deep would overflow the stack in that free.
bool xmlNestedTooDeep(const std::string& text)
{
    int depth = 0;
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        if (text.compare(at, 4, "<!--") == 0) {
            at = text.find("-->", at + 4);
        } else if (text.compare(at, 9, "<![CDATA[") == 0) {
            at = text.find("]]>", at + 9);
        } else {
            const bool closing = at + 1 < text.size() && text[at + 1] == '/';
            const size_t name = at + (closing ? 2 : 1);
            if (text.compare(name, 5, "array") != 0 && text.compare(name, 4, "dict") != 0)
                continue;
            const size_t end = text.find('>', name);
            if (end == std::string::npos)
                return false; // cut off: libplist refuses it
            if (closing)
                --depth;
            else if (text[end - 1] != '/' && ++depth > kMaxDepth)
                return true;
            at = end;
        }
        if (at == std::string::npos)
            return false;
    }
    return false;
}

// The same for a binary list: the depth of its object graph, walked without recursion. A
// reference back to an object still being walked is a cycle, which no list can hold.
bool binaryNestedTooDeep(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    if (size < 8 + kBinaryTrailerBytes)
        return false;
    const uint8_t* trailer = data + size - kBinaryTrailerBytes;
    const unsigned offsetBytes = trailer[6], refBytes = trailer[7];
    const uint64_t count = bigEndian(trailer + 8, 8), top = bigEndian(trailer + 16, 8),
                   table = bigEndian(trailer + 24, 8);
    if (offsetBytes < 1 || offsetBytes > 8 || refBytes < 1 || refBytes > 8 || table > size ||
        count > (size - table) / offsetBytes || top >= count)
        return false; // malformed: libplist refuses it
    constexpr unsigned kArray = 0xA, kSet = 0xC, kDict = 0xD;
    // The references an object holds (for a dictionary, its keys and its values).
    auto children = [&](uint64_t object, uint64_t& first, uint64_t& n) {
        n = 0;
        const uint64_t at = bigEndian(data + table + object * offsetBytes, offsetBytes);
        if (at >= size)
            return;
        const unsigned kind = data[at] >> 4;
        if (kind != kArray && kind != kSet && kind != kDict)
            return;
        uint64_t length = data[at] & 0xF, start = at + 1;
        if (length == kLengthFollows) {
            if (start >= size || data[start] >> 4 != kIntegerObject || (data[start] & 0xF) > 3)
                return;
            const unsigned w = 1u << (data[start] & 0xF);
            if (start + 1 + w > size)
                return;
            length = bigEndian(data + start + 1, w);
            start += 1 + w;
        }
        const uint64_t refs = kind == kDict ? length * 2 : length;
        if (length > size || start > size || refs > (size - start) / refBytes)
            return;
        first = start;
        n = refs;
    };
    enum : uint8_t { kUnseen, kWalking, kDone };
    std::vector<uint8_t> state(count, kUnseen);
    struct Step {
        uint64_t object, first, n, next;
    };
    std::vector<Step> path;
    auto enter = [&](uint64_t object) {
        Step s{object, 0, 0, 0};
        children(object, s.first, s.n);
        state[object] = kWalking;
        path.push_back(s);
    };
    enter(top);
    while (!path.empty()) {
        if (path.size() > size_t(kMaxDepth) + 1)
            return true;
        Step& s = path.back();
        if (s.next == s.n) {
            state[s.object] = kDone;
            path.pop_back();
            continue;
        }
        const uint64_t child = bigEndian(data + s.first + s.next++ * refBytes, refBytes);
        if (child >= count)
            continue;
        if (state[child] == kWalking)
            return true;
        if (state[child] == kUnseen)
            enter(child);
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
    if (binary ? binaryNestedTooDeep(bytes) : xmlNestedTooDeep(bytes))
        return PlistError{"property list nested too deeply (more than " + std::to_string(kMaxDepth) + " levels)"};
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

std::optional<std::string> readPropertyListBytes(const std::filesystem::path& path, PlistError* error)
{
    auto failed = [&](std::string message) -> std::optional<std::string> {
        if (error)
            error->message = std::move(message);
        return std::nullopt;
    };
    // Opened first and checked on the open descriptor, so that what was checked is what is read.
    // A directory, a pipe or a device in the file's place is refused: reading them throws, waits
    // without end or never ends.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failed("cannot open " + path.string() + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return failed(path.string() + (S_ISDIR(st.st_mode) ? " is a folder, not a file" : " is not a regular file"));
    if (uint64_t(st.st_size) > kMaxFileBytes)
        return failed(path.string() + ": property list too large (" + std::to_string(st.st_size) + " bytes)");
    std::string bytes;
    bytes.reserve(size_t(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed("cannot read " + path.string() + ": " + std::strerror(errno));
        if (n == 0)
            return bytes;
        bytes.append(buffer, size_t(n));
        if (bytes.size() > kMaxFileBytes) // grew while it was read
            return failed(path.string() + ": property list too large");
    }
}

std::variant<PValue, PlistError> readPropertyList(const std::filesystem::path& path)
{
    PlistError error;
    auto bytes = readPropertyListBytes(path, &error);
    if (!bytes)
        return error;
    auto result = parsePropertyList(*bytes);
    if (auto* e = std::get_if<PlistError>(&result))
        e->message = path.string() + ": " + e->message;
    return result;
}

namespace {

// The tolerant reader behind salvagePropertyList: elements in order, stopping at the first one
// it cannot take; whatever was open then is closed as it stands.
class Salvager {
public:
    explicit Salvager(const std::string& text) : text_(text) {}

    std::optional<PValue> run()
    {
        while (step()) {
        }
        // Close what the damage left open, innermost first.
        while (!open_.empty())
            close();
        return std::move(result_);
    }

private:
    struct Open {
        PValue value;
        std::optional<std::string> key; // a dictionary's key waiting for its value
    };

    bool step()
    {
        const size_t lt = text_.find('<', at_);
        if (lt == std::string::npos)
            return false;
        if (text_.find_first_not_of(" \t\r\n", at_) < lt)
            return false; // text outside an element
        at_ = lt;
        if (starts("<?") || starts("<!DOCTYPE")) {
            return skipPast(">");
        }
        if (starts("<!--"))
            return skipPast("-->");
        std::string tag;
        if (!readTag(tag))
            return false;
        if (tag == "plist" || tag.rfind("plist ", 0) == 0 || tag == "/plist")
            return true;
        if (tag == "dict" || tag == "array") {
            if (open_.size() >= size_t(kMaxDepth))
                return false;
            open_.push_back({tag == "dict" ? PValue::dict() : PValue::array(), std::nullopt});
            return true;
        }
        if (tag == "/dict" || tag == "/array") {
            if (open_.empty() || open_.back().value.isDict() != (tag == "/dict"))
                return false;
            return close();
        }
        if (tag == "dict/")
            return add(PValue::dict());
        if (tag == "array/")
            return add(PValue::array());
        if (tag == "true/" || tag == "false/")
            return add(PValue(tag == "true/"));
        if (tag == "string/")
            return add(PValue(std::string()));
        if (tag == "data/")
            return add(PValue(PValue::Data{}));
        if (tag == "key" || tag == "string" || tag == "integer" || tag == "real" || tag == "data" || tag == "date") {
            std::string body;
            if (!readBody(tag, body))
                return false;
            if (tag == "key") {
                if (open_.empty() || !open_.back().value.isDict() || open_.back().key)
                    return false;
                open_.back().key = std::move(body);
                return true;
            }
            if (tag == "string")
                return add(PValue(std::move(body)));
            if (tag == "data") {
                PValue::Data data;
                return base64(body, data.bytes) && add(PValue(std::move(data)));
            }
            if (tag == "date") {
                std::tm t{};
                const char* end = strptime(body.c_str(), "%Y-%m-%dT%H:%M:%SZ", &t);
                if (!end || *end)
                    return false;
                constexpr int64_t kUnixSecondsAt2001 = 978307200;
                return add(PValue(PValue::Date{int64_t(timegm(&t)) - kUnixSecondsAt2001}));
            }
            if (tag == "integer") {
                int64_t v = 0;
                const char* b = body.c_str();
                auto [end, ec] = std::from_chars(b + (body[0] == '+'), b + body.size(), v);
                if (body.empty() || ec != std::errc() || end != b + body.size())
                    return false;
                return add(PValue(v));
            }
            char* end = nullptr;
            const double d = std::strtod(body.c_str(), &end);
            if (body.empty() || end != body.c_str() + body.size())
                return false;
            return add(PValue(d));
        }
        return false; // anything unknown ends the salvage
    }

    bool starts(const char* s) const { return text_.compare(at_, std::strlen(s), s) == 0; }

    bool skipPast(const char* s)
    {
        const size_t end = text_.find(s, at_);
        if (end == std::string::npos)
            return false;
        at_ = end + std::strlen(s);
        return true;
    }

    bool readTag(std::string& tag)
    {
        const size_t end = text_.find('>', at_);
        if (end == std::string::npos)
            return false;
        tag = text_.substr(at_ + 1, end - at_ - 1);
        while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t'))
            tag.pop_back();
        if (tag.size() > 1 && tag.back() == '/' && tag[tag.size() - 2] == ' ')
            tag.erase(tag.size() - 2, 1);
        at_ = end + 1;
        return true;
    }

    // The text up to the closing tag, its entities replaced.
    bool readBody(const std::string& tag, std::string& body)
    {
        const std::string closing = "</" + tag + ">";
        const size_t end = text_.find(closing, at_);
        if (end == std::string::npos)
            return false;
        const std::string raw = text_.substr(at_, end - at_);
        at_ = end + closing.size();
        if (raw.find('<') != std::string::npos)
            return false;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                body += raw[i];
                continue;
            }
            const size_t semi = raw.find(';', i);
            if (semi == std::string::npos)
                return false;
            const std::string name = raw.substr(i + 1, semi - i - 1);
            static const std::pair<const char*, char> kNamed[] = {
                {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
            bool known = false;
            for (auto& [n, c] : kNamed)
                if (name == n) {
                    body += c;
                    known = true;
                }
            if (!known && name.size() > 1 && name[0] == '#') {
                const bool hex = name[1] == 'x' || name[1] == 'X';
                const char* b = name.c_str() + (hex ? 2 : 1);
                uint32_t code = 0;
                auto [e, ec] = std::from_chars(b, name.c_str() + name.size(), code, hex ? 16 : 10);
                if (ec != std::errc() || e != name.c_str() + name.size() || code == 0 || code > 0x10FFFF)
                    return false;
                appendUtf8(body, code);
                known = true;
            }
            if (!known)
                return false;
            i = semi;
        }
        return true;
    }

    static bool base64(const std::string& text, std::vector<uint8_t>& out)
    {
        uint32_t bits = 0;
        int count = 0;
        for (char ch : text) {
            int v;
            if (ch >= 'A' && ch <= 'Z')
                v = ch - 'A';
            else if (ch >= 'a' && ch <= 'z')
                v = ch - 'a' + 26;
            else if (ch >= '0' && ch <= '9')
                v = ch - '0' + 52;
            else if (ch == '+')
                v = 62;
            else if (ch == '/')
                v = 63;
            else if (ch == '=' || ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n')
                continue;
            else
                return false;
            bits = bits << 6 | uint32_t(v);
            if ((count += 6) >= 8) {
                count -= 8;
                out.push_back(uint8_t(bits >> count));
            }
        }
        return true;
    }

    static void appendUtf8(std::string& s, uint32_t u)
    {
        if (u < 0x80) {
            s += char(u);
        } else if (u < 0x800) {
            s += char(0xC0 | (u >> 6)), s += char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            s += char(0xE0 | (u >> 12)), s += char(0x80 | ((u >> 6) & 0x3F)), s += char(0x80 | (u & 0x3F));
        } else {
            s += char(0xF0 | (u >> 18)), s += char(0x80 | ((u >> 12) & 0x3F));
            s += char(0x80 | ((u >> 6) & 0x3F)), s += char(0x80 | (u & 0x3F));
        }
    }

    // A finished value goes into the container around it, or becomes the result.
    bool add(PValue value)
    {
        if (open_.empty()) {
            if (result_ || !(value.isDict() || value.isArray()))
                return false;
            result_ = std::move(value);
            return false; // the document is whole
        }
        Open& into = open_.back();
        if (into.value.isDict()) {
            if (!into.key)
                return false;
            into.value.asDict()->emplace_back(std::move(*into.key), std::move(value));
            into.key.reset();
        } else {
            into.value.asArray()->push_back(std::move(value));
        }
        return true;
    }

    bool close()
    {
        PValue done = std::move(open_.back().value);
        open_.pop_back();
        add(std::move(done));
        return !open_.empty();
    }

    const std::string& text_;
    size_t at_ = 0;
    std::vector<Open> open_;
    std::optional<PValue> result_;
};

} // namespace

std::optional<PValue> salvagePropertyList(const std::string& bytes)
{
    if (bytes.rfind("bplist", 0) == 0)
        return std::nullopt; // a damaged binary list has lost its offset table with its end
    return Salvager(bytes).run();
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
    const std::string name = path.filename().string();
    std::string tmpl = (dir / ("." + name + ".XXXXXX")).string();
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
