// Feeds arbitrary bytes to the kit's text resource readers (character-set files, the Chinese
// and Japanese lists, the Unihan variants) and to the font-metrics document readers.
#include "base/basic_exception.h"
#include "serial/Load.h"
#include "text/AllFontMetrics.h"
#include "text/CharacterLists.h"
#include "text/CharacterSet.h"
#include "text/Unihan.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string temp_file(const uint8_t* data, size_t size)
{
    char name[] = "/tmp/fuzz-text-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return {};
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    close(fd);
    return name;
}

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
    const std::string file = temp_file(data, size);
    if (file.empty())
        return 0;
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
    std::remove(file.c_str());
    for (auto form : { zelk_serialization::DocumentForm::Binary, zelk_serialization::DocumentForm::Xml }) {
        common::FileReadBuffer buffer(data, size);
        common::AllFontMetrics::FontMap map;
        quietly([&] { zelk_serialization::load_from_buffer(map, "font_metrics", buffer, form); });
        for (const auto& [name, font] : map.values)
            font.get_character_metrics(L'a', 12);
    }
    return 0;
}
