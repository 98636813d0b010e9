#include "same_proba.h"
#include "base/basic_exception.h"
#include "serial/Load.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>

namespace ocr {

using common::ExtendedUnicode;

namespace {

bool char_less(const ExtendedUnicode& a, const ExtendedUnicode& b)
{
    return int32_t(a.code) != int32_t(b.code) ? int32_t(a.code) < int32_t(b.code) : (a.rotated < b.rotated);
}

std::string text_of(const std::wstring& w)
{
    std::string out;
    for (wchar_t c : w)
        out += common::encode_utf8(c);
    return out;
}

} // namespace

void SameProba::extract(const boost::filesystem::path& file, bool accept_fullwidth_forms,
                        const std::vector<std::pair<ExtendedUnicode, double>>* charset,
                        std::vector<ExtendedUnicode>* fullwidth_accepted, std::ostream* rejected_output)
{
    std::ifstream in(file.string(), std::ios::binary);
    if (!in)
        throw common::KitError("cannot open the same-probability source " + file.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw common::KitError("cannot read the same-probability source " + file.string());
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    std::wstring text;
    try {
        common::decode_utf8(bytes, text);
    } catch (const common::KitError&) {
        throw common::KitError("File encoding error (not utf8): " + file.string());
    }

    std::set<int32_t> allowed;
    if (charset)
        for (const auto& entry : *charset)
            allowed.insert(int32_t(entry.first.code));
    std::vector<int32_t> rejected;
    const std::wstring mono = L"#monodirectional:";

    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        size_t end = i;
        while (end < n && text[end] != L'\n' && text[end] != L'\r')
            ++end;
        size_t p = i;
        const size_t next = end + 1;
        bool monodirectional = false;
        if (text.compare(p, 2, L"//") == 0 && end - p >= 2) {
            i = next;
            continue;
        }
        if (end - p > mono.size() && text.compare(p, mono.size(), mono) == 0) {
            monodirectional = true;
            p += mono.size();
            while (p < end && text[p] == L' ')
                ++p;
        }
        // A marker followed by blanks only ends with its line: nothing to read.
        Group group;
        bool dropped = false;
        bool first = true;
        while (p < end && !dropped) {
            ExtendedUnicode member(text[p], false);
            size_t step = 1;
            if (text[p] == L'r' && n - p >= 10 && text.compare(p, 8, L"rotated(") == 0) {
                if (text[p + 9] != L')')
                    throw common::KitError("syntax error, found: " + text_of(text.substr(p, 10)));
                member = ExtendedUnicode(text[p + 8], true);
                step = 10;
            }
            p += step;
            bool keep = true;
            if (charset && !allowed.count(int32_t(member.code))) {
                const wchar_t c = member.code;
                if (accept_fullwidth_forms && c >= 0xFF01 && c <= 0xFF5E && allowed.count(int32_t(c - 0xFEE0))) {
                    if (fullwidth_accepted)
                        fullwidth_accepted->push_back(member);
                } else {
                    keep = false;
                    rejected.push_back(int32_t(c));
                    if (monodirectional && first)
                        dropped = true;
                }
            }
            if (keep)
                group.push_back(member);
            first = false;
        }
        if (!dropped && !group.empty()) {
            if (monodirectional) {
                add_or_insert_mapping(group.front(), group);
            } else {
                const Group members = group;
                for (const ExtendedUnicode& k : members)
                    add_or_insert_mapping(k, group);
            }
        }
        i = next;
    }

    if (rejected_output) {
        std::sort(rejected.begin(), rejected.end());
        rejected.erase(std::unique(rejected.begin(), rejected.end()), rejected.end());
        for (int32_t c : rejected) {
            *rejected_output << common::encode_utf8(wchar_t(c)) << '\n';
            rejected_output->flush();
        }
    }
    build_table();
}

void SameProba::add_or_insert_mapping(const ExtendedUnicode& key, const Group& group)
{
    auto it = build_.find(key);
    if (it != build_.end()) {
        Group& list = it->second;
        list.insert(list.end(), group.begin(), group.end());
        std::sort(list.begin(), list.end(), char_less);
        list.erase(std::unique(list.begin(), list.end()), list.end());
    } else {
        Group list = group;
        std::sort(list.begin(), list.end(), char_less);
        build_.emplace(key, std::move(list));
    }
}

void SameProba::build_table()
{
    std::vector<std::pair<ExtendedUnicode, Group>> pairs(build_.begin(), build_.end());
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return char_less(a.first, b.first); });
    // A bucket's count is 16 bits: the table refuses (throws) rather than wrap it.
    Table fresh;
    fresh.initialize_already_sorted(pairs.begin(), pairs.end(), int32_t(double(pairs.size()) * 1.5));
    table_ = std::move(fresh);
}

bool SameProba::are_same_proba(const ExtendedUnicode& a, const ExtendedUnicode& b) const
{
    if (a == b)
        return true;
    const Group* g = table_.find(a);
    return g && std::find(g->begin(), g->end(), b) != g->end();
}

std::wstring SameProba::normalize(const std::wstring& text) const
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const Group* g = table_.find(ExtendedUnicode(c, false));
        out.push_back(g && !g->empty() ? g->front().code : c);
    }
    return out;
}

common::CharacterSet SameProba::extend_character_set(const common::CharacterSet& set) const
{
    common::CharacterSet out = set;
    for (const auto& [key, group] : table_.values)
        if (set.allows(key))
            for (const ExtendedUnicode& m : group)
                out.push(m);
    return out;
}

void SameProba::print_structure_on_file(const boost::filesystem::path& path) const
{
    std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
    if (!out)
        throw common::KitError("cannot create " + path.string());
    for (const auto& entry : table_.values) {
        out << "#monodirectional: ";
        for (const ExtendedUnicode& m : entry.second)
            out << m;
        out << '\n';
    }
    out.flush();
    if (!out)
        throw common::KitError("cannot write " + path.string());
}

void SameProba::load(const boost::filesystem::path& path)
{
    zelk_serialization::load(*this, "same_probas", path);
}

void SameProba::load_from_memory(const void* bytes, size_t size, bool xml)
{
    common::FileReadBuffer buffer(bytes, size);
    try {
        zelk_serialization::load_from_buffer(*this, "same_probas", buffer,
                                             xml ? zelk_serialization::DocumentForm::Xml
                                                 : zelk_serialization::DocumentForm::Binary);
    } catch (...) {
        throw common::BasicException(zelk_serialization::read_error_text("memory", std::current_exception()),
                                     zelk_serialization::LOAD_READ_FAILED);
    }
}

void SameProba::save(const boost::filesystem::path& path) const
{
    zelk_serialization::document_form(path); // an unsupported extension creates no file
    for (const auto& [key, group] : table_.values) {
        bool wide = key.code < 0 || key.code > 0xFFFF;
        for (const ExtendedUnicode& m : group)
            wide = wide || m.code < 0 || m.code > 0xFFFF;
        if (wide)
            throw common::KitError("a same-probability table with characters above U+FFFF cannot be stored in " +
                                   path.string());
    }
    zelk_serialization::save(*this, "same_probas", path);
}

} // namespace ocr
