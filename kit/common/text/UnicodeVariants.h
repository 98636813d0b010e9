// Compiled-in lookups from a character to related characters: the variant forms of a CJK
// ideograph, and the compatibility replacement (NFKC) of a character.
#pragma once

#include <string>
#include <unordered_map>

namespace common {

// Rows: a zero-terminated line, the key then its value, padded with zeros.
extern const wchar_t unicode_variants[][12];
extern const size_t unicode_variants_rows;
extern const wchar_t unicode_default_substitutions[][20];
extern const size_t unicode_default_substitutions_rows;

class UnicodeVariants {
public:
    UnicodeVariants() { add_all_variants(); }
    void add_all_variants();
    // The first character is the key, the rest its value; an empty line is refused.
    void add_variant_from_file_line(const std::wstring& line);
    std::wstring get_variants(wchar_t c) const;

private:
    std::unordered_map<wchar_t, std::wstring> map_;
};

class UnicodeSubstitutions {
public:
    UnicodeSubstitutions() { add_all_substitutions(); }
    void add_all_substitutions();
    void add_substitutions_from_file_line(const std::wstring& line);
    std::wstring get_substitutions(wchar_t c) const;

private:
    std::unordered_map<wchar_t, std::wstring> map_;
};

} // namespace common
