#include "text/Vietnamese.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace common {

const int VietnameseCombinations[120][3] = {
#include "text/tables/Vietnamese.inc"
};

const int circumflexCombinations[8][3] = { { 0x00C2, 0x0041, 0x0302 }, { 0x1EAC, 0x1EA0, 0x0302 },
    { 0x00CA, 0x0045, 0x0302 }, { 0x00D4, 0x004F, 0x0302 }, { 0x00E2, 0x0061, 0x0302 }, { 0x1EAD, 0x1EA1, 0x0302 },
    { 0x00EA, 0x0065, 0x0302 }, { 0x00F4, 0x006F, 0x0302 } };

namespace {

// acute, grave, hook above, tilde, dot below, horn, circumflex, breve
constexpr wchar_t MARKS[8] = { 0x0301, 0x0300, 0x0309, 0x0303, 0x0323, 0x031B, 0x0302, 0x0306 };

std::vector<ExtendedUnicode> members(const CharacterSet& set)
{
    std::vector<ExtendedUnicode> v;
    set.export_to_unicode_vector(v);
    return v;
}

} // namespace

VietnameseToneMarksReplacement::VietnameseToneMarksReplacement()
{
    for (const auto& r : VietnameseCombinations) {
        split_[r[0]] = { static_cast<wchar_t>(r[1]), static_cast<wchar_t>(r[2]) };
        combine_[mark_table(r[2])][r[1]] = r[0];
    }
    combine_[5] = { { L'U', 0x01AF }, { L'O', 0x01A0 }, { L'u', 0x01B0 }, { L'o', 0x01A1 } };
    for (const auto& r : circumflexCombinations)
        combine_[6][r[1]] = r[0];
    combine_[7] = { { L'A', 0x0102 }, { L'a', 0x0103 } };
}

const VietnameseToneMarksReplacement& VietnameseToneMarksReplacement::Instance()
{
    static std::mutex m;
    static std::unique_ptr<VietnameseToneMarksReplacement> instance;
    std::lock_guard<std::mutex> lock(m);
    if (!instance)
        instance = std::make_unique<VietnameseToneMarksReplacement>();
    return *instance;
}

int VietnameseToneMarksReplacement::mark_table(wchar_t mark) const
{
    for (int k = 0; k < 8; ++k)
        if (MARKS[k] == mark)
            return k;
    return -1;
}

std::wstring VietnameseToneMarksReplacement::string_with_combined_tone_marks(
    const std::wstring& text, bool drop, const CharacterSet& allowed) const
{
    if (text.empty())
        return {};
    std::wstring out(1, text[0]);
    for (size_t i = 1; i < text.size(); ++i) {
        const wchar_t x = text[i];
        const wchar_t p = out.back();
        const int table = mark_table(x);
        if (table >= 0) {
            auto it = combine_[table].find(p);
            if (it != combine_[table].end()) {
                if (allowed.allows({ it->second, false }))
                    out.back() = it->second;
            } else if (!drop) {
                out.push_back(x);
            }
            continue;
        }
        out.push_back(x);
        if (x >= 0x0300 && x <= 0x036F)
            std::printf("Failed to combine mark 0x%2x with character 0x%2x (%c)\n", static_cast<unsigned>(x),
                static_cast<unsigned>(p), static_cast<char>(p));
    }
    return out;
}

std::wstring VietnameseToneMarksReplacement::string_with_split_tone_marks(const std::wstring& text) const
{
    std::wstring out;
    for (wchar_t c : text) {
        auto it = split_.find(c);
        if (it == split_.end()) {
            out.push_back(c);
        } else {
            out.push_back(it->second.first);
            out.push_back(it->second.second);
        }
    }
    return out;
}

CharacterSet VietnameseToneMarksReplacement::create_set_with_combined_tone_marks(const CharacterSet& set) const
{
    CharacterSet out(false);
    for (const auto& m : members(set)) {
        const int table = mark_table(m.code);
        if (table >= 0) {
            for (const auto& [base, composed] : combine_[table])
                if (set.contains({ base, false }))
                    out.push(ExtendedUnicode(composed));
            continue;
        }
        out.push(ExtendedUnicode(m.code));
        if (m.code >= 0x0300 && m.code <= 0x036F)
            std::printf("Failed to process combine mark 0x%2x \n", static_cast<unsigned>(m.code));
    }
    return out;
}

CharacterSet VietnameseToneMarksReplacement::create_set_with_split_tone_marks(const CharacterSet& set) const
{
    CharacterSet out(false);
    for (const auto& m : members(set)) {
        auto it = split_.find(m.code);
        if (it == split_.end()) {
            out.push(ExtendedUnicode(m.code));
        } else {
            out.push(ExtendedUnicode(it->second.first));
            out.push(ExtendedUnicode(it->second.second));
        }
    }
    return out;
}

bool VietnameseToneMarksReplacement::set_is_complete_wrt_composed_characters(const CharacterSet& set) const
{
    if (set.is_full())
        return true;
    for (const auto& m : members(set)) {
        auto it = split_.find(m.code);
        if (it != split_.end() && !set.contains({ it->second.first, false }))
            return false;
    }
    return true;
}

void VietnameseToneMarksReplacement::complete_charset_wrt_composed_characters(CharacterSet& set) const
{
    for (const auto& m : members(set)) {
        auto it = split_.find(m.code);
        if (it != split_.end() && !set.is_full() && !set.contains({ it->second.first, false }))
            set.push(ExtendedUnicode(it->second.first));
    }
}

namespace {
bool vietnamese(Language l) { return l.value == VIETNAMESE; }
} // namespace

std::wstring add_composed_characters(const std::wstring& text, Language language, bool drop, const CharacterSet& allowed)
{
    return vietnamese(language)
        ? VietnameseToneMarksReplacement::Instance().string_with_combined_tone_marks(text, drop, allowed)
        : text;
}

CharacterSet add_composed_characters(const CharacterSet& set, Language language)
{
    return vietnamese(language) ? VietnameseToneMarksReplacement::Instance().create_set_with_combined_tone_marks(set)
                                : set;
}

std::wstring remove_composed_characters(const std::wstring& text, Language language)
{
    return vietnamese(language) ? VietnameseToneMarksReplacement::Instance().string_with_split_tone_marks(text) : text;
}

CharacterSet remove_composed_characters(const CharacterSet& set, Language language)
{
    return vietnamese(language) ? VietnameseToneMarksReplacement::Instance().create_set_with_split_tone_marks(set) : set;
}

bool set_is_complete_wrt_composed_characters(const CharacterSet& set, Language language)
{
    return vietnamese(language)
        ? VietnameseToneMarksReplacement::Instance().set_is_complete_wrt_composed_characters(set)
        : true;
}

void complete_charset_wrt_composed_characters(CharacterSet& set, Language language)
{
    if (vietnamese(language))
        VietnameseToneMarksReplacement::Instance().complete_charset_wrt_composed_characters(set);
}

} // namespace common
