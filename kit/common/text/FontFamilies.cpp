#include "text/FontFamilies.h"

namespace common {

const enums::pair<enums_def::E_FontFamily, char> fontFamilieStringPairsArray[34] = {
    {enums_def::FF_ARIAL, "Arial"},
    {enums_def::FF_TIMES_NEW_ROMAN, "Times New Roman"},
    {enums_def::FF_COURIER_NEW, "Courier New"},
    {enums_def::FF_VERDANA, "Verdana"},
    {enums_def::FF_GEORGIA, "Georgia"},
    {enums_def::FF_TREBUCHET_MS, "Trebuchet MS"},
    {enums_def::FF_CALIBRI, "Calibri"},
    {enums_def::FF_CANDARA, "Candara"},
    {enums_def::FF_CORBEL, "Corbel"},
    {enums_def::FF_CAMBRIA, "Cambria"},
    {enums_def::FF_CONSTANTIA, "Constantia"},
    {enums_def::FF_CONSOLAS, "Consolas"},
    {enums_def::FF_BATANG, "Batang"},
    {enums_def::FF_MS_PMINCHO, "MS PMincho"},
    {enums_def::FF_SIMSUN, "SimSun"},
    {enums_def::FF_PMINGLIU, "PMingLiU"},
    {enums_def::FF_APPLEMYUNGJO, "AppleMyungjo"},
    {enums_def::FF_HIRAGINO_MINCHO_PRO_W3, "Hiragino Mincho Pro W3"},
    {enums_def::FF_KAI, "Kai"},
    {enums_def::FF_BIAUKAI, "BiauKai"},
    {enums_def::FF_TAHOMA, "Tahoma"},
    {enums_def::FF_COMIC_SANS_MS, "Comic Sans MS"},
    {enums_def::FF_MYRIAD_PRO, "Myriad Pro"},
    {enums_def::FF_MINION_PRO, "Minion Pro"},
    {enums_def::FF_BOOKMAN_OLD_STYLE, "Bookman Old Style"},
    {enums_def::FF_GARAMOND, "Garamond"},
    {enums_def::FF_CENTURY_GOTHIC, "Century Gothic"},
    {enums_def::FF_ROCKWELL, "Rockwell"},
    {enums_def::FF_GILL_SANS_MT, "Gill Sans MT"},
    {enums_def::FF_FRANKLIN_GOTHIC_BOOK, "Franklin Gothic Book"},
    {enums_def::FF_FRANKLIN_GOTHIC_DEMI, "Franklin Gothic Demi"},
    {enums_def::FF_CENTURY_SCHOOLBOOK, "Century Schoolbook"},
    {enums_def::FF_TW_CEN_MT, "Tw Cen MT"},
    {enums_def::FF_UNKNOWN_FONT_FAMILY, "Unknown font family"},
};

boost::shared_ptr<enums::EnumToString<FontFamily, std::string>> fontFamilies()
{
    auto table = boost::make_shared<enums::EnumToString<FontFamily, std::string>>();
    table->populate(std::begin(fontFamilieStringPairsArray), std::end(fontFamilieStringPairsArray));
    return table;
}

} // namespace common

namespace enums {

void init(boost::shared_ptr<EnumToString<common::FontFamily, std::string>>& target)
{
    target = common::fontFamilies();
}

} // namespace enums
