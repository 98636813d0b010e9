// The font families that results name and font-metrics files describe.
#pragma once

#include "text/Enums.h"

namespace common {
namespace enums_def {

enum E_FontFamily : int {
    FF_TIMES_NEW_ROMAN = 0,
    FF_ARIAL = 1,
    FF_COURIER_NEW = 2,
    FF_BATANG = 3,
    FF_MS_PMINCHO = 4,
    FF_SIMSUN = 5,
    FF_PMINGLIU = 6,
    FF_APPLEMYUNGJO = 7,
    FF_HIRAGINO_MINCHO_PRO_W3 = 8,
    FF_KAI = 9,
    FF_BIAUKAI = 10,
    FF_TAHOMA = 11,
    FF_VERDANA = 12,
    FF_GEORGIA = 13,
    FF_TREBUCHET_MS = 14,
    FF_CALIBRI = 15,
    FF_CANDARA = 16,
    FF_CORBEL = 17,
    FF_CAMBRIA = 18,
    FF_CONSTANTIA = 19,
    FF_CONSOLAS = 20,
    FF_COMIC_SANS_MS = 21,
    FF_MYRIAD_PRO = 22,
    FF_MINION_PRO = 23,
    FF_BOOKMAN_OLD_STYLE = 24,
    FF_GARAMOND = 25,
    FF_CENTURY_GOTHIC = 26,
    FF_ROCKWELL = 27,
    FF_GILL_SANS_MT = 28,
    FF_FRANKLIN_GOTHIC_BOOK = 29,
    FF_FRANKLIN_GOTHIC_DEMI = 30,
    FF_CENTURY_SCHOOLBOOK = 31,
    FF_TW_CEN_MT = 32,
    FF_UNKNOWN_FONT_FAMILY = 33,
};

} // namespace enums_def

struct FontFamilyTag {
    using type = enums_def::E_FontFamily;
};

using FontFamily = enums::Enum<FontFamilyTag, std::string>;

extern const enums::pair<enums_def::E_FontFamily, char> fontFamilieStringPairsArray[34];

// A new private table each call, shared with nobody.
boost::shared_ptr<enums::EnumToString<FontFamily, std::string>> fontFamilies();

} // namespace common

namespace enums {
void init(boost::shared_ptr<EnumToString<common::FontFamily, std::string>>& target);
} // namespace enums
