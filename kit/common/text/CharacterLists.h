// Process-wide character lists that tell the CJK scripts apart: the Japanese kanji, and the
// ideographs used only in simplified or only in traditional Chinese. Built once from resource
// files found in the first caller's folders, then only read.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace common {

class JapaneseCharacterList {
public:
    void load(const boost::filesystem::path& file);
    bool is_japanese_kanji(wchar_t c) const { return kanji_.count(c) != 0; }
    static boost::shared_ptr<JapaneseCharacterList> get_global(const std::vector<boost::filesystem::path>& folders);

private:
    std::unordered_set<wchar_t> kanji_;
};

class SimplifiedVsTraditionalChinese {
public:
    void load_format_1(const boost::filesystem::path& file); // S(T1T2) S(T)
    void load_format_2(const boost::filesystem::path& file); // S⇒T1,T2
    void load_characters_in_both_chinese(const boost::filesystem::path& file);
    bool is_only_simplified_chinese(wchar_t c) const { return simplified_to_traditional.count(c) != 0; }
    bool is_only_traditional_chinese(wchar_t c) const { return traditional_to_simplified.count(c) != 0; }
    static boost::shared_ptr<SimplifiedVsTraditionalChinese> get_global(
        const std::vector<boost::filesystem::path>& folders);

    std::unordered_map<wchar_t, wchar_t> simplified_to_traditional;
    std::unordered_map<wchar_t, wchar_t> traditional_to_simplified;
};

// The resource folder of the project "common" (TestDatasStaticPath); throws common::KitError when
// the project has no registered root or no resource folder.
std::vector<boost::filesystem::path> common_resource_folders();

} // namespace common
