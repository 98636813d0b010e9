// Feeds arbitrary bytes to the kit's text resource readers (character-set files, the Chinese
// and Japanese lists, the Unihan variants) and to the font-metrics document readers.
#include "base/basic_exception.h"
#include "serial/Load.h"
#include "text/AllFontMetrics.h"
#include "text/CharacterLists.h"
#include "text/CharacterSet.h"
#include "text/Unihan.h"

#include "scratch_folder.h"

#include <string>

namespace {

template <class F>
void quietly(F f)
{
    try {
        f();
    } catch (const common::KitError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFolder folder("fuzz-text");
    const ScratchFile scratch(folder.path() / "input", data, size);
    if (!folder.made() || !scratch.written())
        return 0;
    const std::string file = scratch.path().string();
    quietly([&] { common::CharacterSet s(boost::filesystem::path(file), false); });
    quietly([&] {
        common::SimplifiedVsTraditionalChinese lists;
        lists.load_format_2(file);
        lists.load_format_1(file);
        lists.load_characters_in_both_chinese(file);
    });
    quietly([&] {
        common::JapaneseCharacterList kanji;
        kanji.load(file);
    });
    quietly([&] { common::UnihanVariants variants(file); });
    for (auto form : { zelk_serialization::DocumentForm::Binary, zelk_serialization::DocumentForm::Xml }) {
        common::FileReadBuffer buffer(data, size);
        common::AllFontMetrics::FontMap map;
        quietly([&] { zelk_serialization::load_from_buffer(map, "font_metrics", buffer, form); });
        for (const auto& [name, font] : map.values)
            font.get_character_metrics(L'a', 12);
    }
    return 0;
}
