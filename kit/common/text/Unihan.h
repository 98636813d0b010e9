// Normalization of characters and texts that read the same: fullwidth ASCII, curly quotes,
// look-alike signs, Unihan Z-variants ("Unihan_Variants.txt"), and for texts the ellipsis,
// parenthesized numbers, runs of middle dots and Arabic presentation forms.
#pragma once

#include "text/Languages.h"

#include <boost/filesystem/path.hpp>
#include <string>
#include <unordered_map>

namespace common {

class UnihanVariants {
public:
    UnihanVariants() = default;
    explicit UnihanVariants(const boost::filesystem::path& file) { load(file); }
    void load(const boost::filesystem::path& file);
    void load_one_line(const std::wstring& line);
    wchar_t getkZVariants(wchar_t c) const;
    wchar_t get_kZvariant_normalized_character(wchar_t c) const;
    size_t size() const { return map_.size(); }

private:
    std::unordered_map<wchar_t, wchar_t> map_;
};

wchar_t get_unique_form_of_character(wchar_t c, Language language);
wchar_t normalize_single_character(wchar_t c);
std::wstring normalize(const std::wstring& text);

// Where the normalizers find "Unihan_Variants.txt" (the common resource folder when set).
void set_unihan_variants_file(const boost::filesystem::path& file);

} // namespace common
