#include "text/Unihan.h"

#include "base/resource_paths.h"

#include "text/Arabic.h"
#include "text/CharacterLists.h"
#include "text/Classification.h"
#include "text/TextFileSource.h"
#include "base/Utf8.h"

#include <boost/filesystem/operations.hpp>
#include <memory>
#include <mutex>

namespace common {

namespace {

// Reads a hexadecimal number as a stream in hexadecimal mode would: digits up to the first other
// character; no digit reads as 0. Values beyond 32 bits stop growing instead of wrapping.
wchar_t read_hex(const std::wstring& text)
{
    uint64_t v = 0;
    for (wchar_t c : text) {
        int d;
        if (c >= L'0' && c <= L'9')
            d = c - L'0';
        else if (c >= L'a' && c <= L'f')
            d = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            d = c - L'A' + 10;
        else
            break;
        v = std::min<uint64_t>(v * 16 + d, 0xFFFFFFFFu);
    }
    return static_cast<wchar_t>(v);
}

std::mutex& file_mutex()
{
    static std::mutex m;
    return m;
}

boost::filesystem::path& file_setting()
{
    static boost::filesystem::path file;
    return file;
}

boost::filesystem::path unihan_file()
{
    {
        std::lock_guard<std::mutex> lock(file_mutex());
        if (!file_setting().empty())
            return file_setting();
    }
    const boost::filesystem::path file = TestDatasStaticPath::get_resources("common") / "Unihan_Variants.txt";
    boost::system::error_code ec;
    if (boost::filesystem::exists(file, ec))
        return file;
    return get_compile_dir() / "additional_resources" / "Unihan_Variants.txt";
}

// Each normalizer keeps its own table, loaded on first use; a failed load is tried again.
struct Tables {
    std::mutex m;
    bool initialized = false;
    std::unique_ptr<UnihanVariants> variants;
    std::unique_ptr<ArabicPresentationFormConverter> converter;

    const UnihanVariants& ready(bool withConverter)
    {
        std::lock_guard<std::mutex> lock(m);
        if (!initialized) {
            auto table = std::make_unique<UnihanVariants>(unihan_file());
            variants = std::move(table);
            if (withConverter && !converter)
                converter = std::make_unique<ArabicPresentationFormConverter>();
            initialized = true;
        }
        return *variants;
    }
};

wchar_t fold(wchar_t c)
{
    c = get_equivalent_horizontal_character_from_rotated_presentation_character(c);
    if (c >= 0xFF01 && c <= 0xFF5E)
        c -= 0xFEE0;
    else if (c == 0x2018 || c == 0x2019)
        c = 0x0027;
    else if (c == 0x201C || c == 0x201D)
        c = 0x0022;
    else if (c == 0x3000)
        c = 0x0020;
    return get_unique_form_of_character(c, Language(ENGLISH));
}

wchar_t smaller_variant(const UnihanVariants& table, wchar_t c) { return table.get_kZvariant_normalized_character(c); }

} // namespace

void set_unihan_variants_file(const boost::filesystem::path& file)
{
    std::lock_guard<std::mutex> lock(file_mutex());
    file_setting() = file;
}

void UnihanVariants::load(const boost::filesystem::path& file)
{
    for_each_text_line(file, [&](std::string& line, int) {
        if (!line.empty() && line[0] != '#')
            load_one_line(decode_utf8(line));
    });
}

void UnihanVariants::load_one_line(const std::wstring& line)
{
    if (line.size() < 2 || line.compare(0, 2, L"U+") != 0)
        return;
    const size_t tab = line.find(L'\t', 2);
    const wchar_t code = read_hex(line.substr(2, tab == std::wstring::npos ? std::wstring::npos : tab - 2));
    if (tab == std::wstring::npos)
        return;
    const size_t tab2 = line.find(L'\t', tab + 1);
    const std::wstring field = line.substr(tab + 1, tab2 == std::wstring::npos ? std::wstring::npos : tab2 - tab - 1);
    if (field != L"kZVariant" || tab2 == std::wstring::npos || tab2 + 3 > line.size())
        return;
    map_[code] = read_hex(line.substr(tab2 + 3));
}

wchar_t UnihanVariants::getkZVariants(wchar_t c) const
{
    auto it = map_.find(c);
    return it == map_.end() ? c : it->second;
}

wchar_t UnihanVariants::get_kZvariant_normalized_character(wchar_t c) const { return std::min(c, getkZVariants(c)); }

wchar_t get_unique_form_of_character(wchar_t c, Language language)
{
    switch (c) {
    case 0x002A:
    case 0x2605:
        return 0xFF0A;
    case 0x00AD:
    case 0x2014:
    case 0xFF0D:
        return 0x002D;
    case 0x00B5:
        return 0x03BC;
    case 0x066A:
        return 0x0025;
    case 0x2018:
    case 0x2019:
        return 0x0027;
    case 0x201C:
    case 0x201D:
        return 0x0022;
    case 0x2022:
    case 0x25CB:
    case 0x25CE:
    case 0x25CF:
    case 0x30FB:
        return 0x00B7;
    case 0x301C:
    case 0xFF5E:
        return 0x007E;
    }
    if (c >= 0x25A0 && c <= 0x25A3)
        return 0x00B7;
    if (c >= 0x06F0 && c <= 0x06F9 && language.value != FARSI)
        return c - 0x06F0 + 0x0660;
    if (c >= 0x0660 && c <= 0x0669 && language.value == FARSI)
        return c - 0x0660 + 0x06F0;
    return c;
}

wchar_t normalize_single_character(wchar_t c)
{
    static Tables tables;
    const auto& variants = tables.ready(false);
    return smaller_variant(variants, fold(c));
}

std::wstring normalize(const std::wstring& text)
{
    static Tables tables;
    const auto& variants = tables.ready(true);
    const auto& converter = *tables.converter;
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == 0x2026) {
            out += L"...";
            continue;
        }
        if (c == 0x30FB && i + 1 < text.size()) {
            size_t run = 0;
            while (i + run < text.size() && text[i + run] == 0x30FB)
                ++run;
            if (run >= 4) {
                out.append(run, L'.');
                i += run - 1;
                continue;
            }
        }
        if (c >= 0x2474 && c <= 0x247C) {
            out += L'(';
            out += static_cast<wchar_t>(c - 0x2443);
            out += L')';
            continue;
        }
        if (c >= 0x247D && c <= 0x2486) {
            out += L"(1";
            out += static_cast<wchar_t>(c - 0x244D);
            out += L')';
            continue;
        }
        if (c == 0x2487) {
            out += L"(20)";
            continue;
        }
        if (c == 0x000A)
            continue;
        if (c == 0x0009) {
            out += L' ';
            continue;
        }
        const wchar_t g = smaller_variant(variants, fold(c));
        if ((g >= 0xFB50 && g <= 0xFDFD) || (g >= 0xFE70 && g <= 0xFEFC))
            out += converter.get_regular_form(g);
        else
            out += g;
    }
    return out;
}

} // namespace common
