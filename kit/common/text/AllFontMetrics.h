// The catalogue of every font whose metrics the engine knows: five maps, one per script group,
// each read from its file on first need. Every font gets a stable index in load order.
#pragma once

#include "text/FontMetrics.h"
#include "text/Languages.h"

#include <boost/filesystem/path.hpp>
#include <vector>

namespace common {

class AllFontMetrics {
public:
    enum E_Script { DEFAULT_SCRIPT = 0, KOREAN_SCRIPT = 1, JAPANESE_SCRIPT = 2, SCHINESE_SCRIPT = 3, TCHINESE_SCRIPT = 4 };
    using FontMap = FastReadOnlyHashMap<std::wstring, FontMetrics>;

    static void setResourcesFallbackFolder(boost::filesystem::path folder);
    static boost::filesystem::path resourcesFallbackFolder();

    void setResourceFilePath(E_Script group, const boost::filesystem::path& file);
    boost::filesystem::path resourceFilePath(E_Script group) const;

    void loadDefaultFontMetricsMap() { load(DEFAULT_SCRIPT); }
    void loadKoreanFontMetricsMap() { load(KOREAN_SCRIPT); }
    void loadJapaneseFontMetricsMap() { load(JAPANESE_SCRIPT); }
    void loadSChineseFontMetricsMap() { load(SCHINESE_SCRIPT); }
    void loadTChineseFontMetricsMap() { load(TCHINESE_SCRIPT); }

    std::vector<int> fontIndexesForLanguage(int language) const;
    int fontIndex(const std::wstring& name) const;
    const FontMetrics* fontMetrics(int index) const;
    const FontMetrics* fontMetrics(E_Script group, const std::wstring& name) const;
    const FontMetrics* fontMetrics(const std::wstring& family, bool bold, bool italic) const;

    size_t fontCount() const { return fonts_.size(); }

private:
    void load(E_Script group) const;
    static int group_index(E_Script g) { return g >= 1 && g <= 4 ? g : 0; }

    mutable boost::filesystem::path paths_[5];
    mutable FontMap maps_[5];
    mutable std::vector<std::pair<E_Script, std::wstring>> fonts_;
    mutable int timesIndex_ = -1;
    mutable int tahomaIndex_ = -1;
};

} // namespace common
