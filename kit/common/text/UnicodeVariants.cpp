#include "text/UnicodeVariants.h"

#include <stdexcept>

namespace common {

const wchar_t unicode_variants[][12] = {
#include "text/tables/UnicodeVariants.inc"
};
const size_t unicode_variants_rows = std::size(unicode_variants);

const wchar_t unicode_default_substitutions[][20] = {
#include "text/tables/UnicodeSubstitutions.inc"
};
const size_t unicode_default_substitutions_rows = std::size(unicode_default_substitutions);

namespace {

void store(std::unordered_map<wchar_t, std::wstring>& map, const std::wstring& line)
{
    if (line.empty())
        throw std::length_error("a variant line needs at least its key");
    map[line[0]] = line.substr(1);
}

template <size_t N>
void store_all(std::unordered_map<wchar_t, std::wstring>& map, const wchar_t (*rows)[N], size_t count)
{
    for (size_t i = 0; i < count; ++i)
        store(map, std::wstring(rows[i]));
}

std::wstring find(const std::unordered_map<wchar_t, std::wstring>& map, wchar_t c)
{
    auto it = map.find(c);
    return it == map.end() ? std::wstring() : it->second;
}

} // namespace

void UnicodeVariants::add_all_variants() { store_all(map_, unicode_variants, unicode_variants_rows); }
void UnicodeVariants::add_variant_from_file_line(const std::wstring& line) { store(map_, line); }
std::wstring UnicodeVariants::get_variants(wchar_t c) const { return find(map_, c); }

void UnicodeSubstitutions::add_all_substitutions()
{
    store_all(map_, unicode_default_substitutions, unicode_default_substitutions_rows);
}
void UnicodeSubstitutions::add_substitutions_from_file_line(const std::wstring& line) { store(map_, line); }
std::wstring UnicodeSubstitutions::get_substitutions(wchar_t c) const { return find(map_, c); }

} // namespace common
