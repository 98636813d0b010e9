// Countries (by calling code) and the languages the engine expects in each.
#pragma once

#include "text/Languages.h"

#include <vector>

namespace common {

enum CountryE : int {
    UNITED_STATES = 1,
    CANADA = 2,
    RUSSIA = 7,
    EGYPT = 20,
    SOUTH_AFRICA = 27,
    GREECE = 30,
    NETHERLANDS = 31,
    BELGIUM = 32,
    FRANCE = 33,
    SPAIN = 34,
    HUNGARY = 36,
    ITALY = 39,
    ROMANIA = 40,
    SWITZERLAND = 41,
    AUSTRIA = 43,
    UNITED_KINGDOM = 44,
    DENMARK = 45,
    SWEDEN = 46,
    NORWAY = 47,
    POLAND = 48,
    GERMANY = 49,
    PERU = 51,
    MEXICO = 52,
    ARGENTINA = 54,
    BRAZIL = 55,
    CHILE = 56,
    COLOMBIA = 57,
    VENEZUELA = 58,
    MALAYSIA = 60,
    AUSTRALIA = 61,
    INDONESIA = 62,
    PHILIPPINES = 63,
    NEW_ZEALAND = 64,
    SINGAPORE = 65,
    THAILAND = 66,
    JAPAN = 81,
    SOUTH_KOREA = 82,
    VIET_NAM = 84,
    PRCHINA = 86,
    TURKEY = 90,
    INDIA = 91,
    PAKISTAN = 92,
    MOROCCO = 212,
    ALGERIA = 213,
    TUNISIA = 216,
    LIBYA = 218,
    KENYA = 254,
    ZIMBABWE = 263,
    FAEROE_ISLANDS = 298,
    PORTUGAL = 351,
    LUXEMBOURG = 352,
    IRELAND = 353,
    ICELAND = 354,
    ALBANIA = 355,
    FINLAND = 358,
    BULGARIA = 359,
    LITHUANIA = 370,
    LATVIA = 371,
    ESTONIA = 372,
    BELARUS = 375,
    MONACO = 377,
    UKRAINE = 380,
    SERBIA = 381,
    CROATIA = 385,
    SLOVENIA = 386,
    MACEDONIA = 389,
    CZECH = 420,
    SLOVAKIA = 421,
    LIECHTENSTEIN = 423,
    BELIZE = 501,
    GUATEMALA = 502,
    EL_SALVADOR = 503,
    HONDURAS = 504,
    NICARAGUA = 505,
    COSTA_RICA = 506,
    PANAMA = 507,
    BOLIVIA = 591,
    ECUADOR = 593,
    PARAGUAY = 595,
    URUGUAY = 598,
    BRUNEI_DARUSSALAM = 673,
    HONG_KONG = 852,
    MACAU = 853,
    TAIWAN = 886,
    LEBANON = 961,
    JORDAN = 962,
    SYRIA = 963,
    IRAQ = 964,
    KUWAIT = 965,
    SAUDI_ARABIA = 966,
    YEMEN = 967,
    OMAN = 968,
    UAE = 971,
    ISRAEL = 972,
    BAHRAIN = 973,
    QATAR = 974,
    IRAN = 981,
    PUERTO_RICO = 1787,
    DOMINICAN_REPUBLIC = 1829,
    TRINIDAD_Y_TOBAGO = 1868,
    JAMAICA = 1876,
    JAPAN_ASIAN = 4177,
    SOUTH_KOREA_ASIAN = 4178,
    PRCHINA_ASIAN = 4182,
    TAIWAN_ASIAN = 4982,
    ALL_COUNTRY = 8192,
};

struct CountryTag {
    using type = CountryE;
};

using Country = enums::Enum<CountryTag, std::string>;

extern const enums::pair<CountryE, char> countriesStringsArray[106];
extern const enums::pair<CountryE, wchar_t> countriesWideStringsArray[106];

boost::shared_ptr<enums::EnumToString<Country, std::string>> countries();
// Appends the languages of the country; nothing is cleared or merged.
void spokenLanguages(Country country, std::vector<Language>& languages);

} // namespace common

namespace enums {
void init(boost::shared_ptr<EnumToString<common::Country, std::string>>& target);
void init(boost::shared_ptr<EnumToString<Enum<common::CountryTag, std::wstring>, std::wstring>>& target);
} // namespace enums
