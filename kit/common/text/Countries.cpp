#include "text/Countries.h"

namespace common {

const enums::pair<CountryE, char> countriesStringsArray[106] = {
    {UNITED_STATES, "UNITED_STATES"},
    {CANADA, "CANADA"},
    {RUSSIA, "RUSSIA"},
    {EGYPT, "EGYPT"},
    {SOUTH_AFRICA, "SOUTH_AFRICA"},
    {GREECE, "GREECE"},
    {NETHERLANDS, "NETHERLANDS"},
    {BELGIUM, "BELGIUM"},
    {FRANCE, "FRANCE"},
    {SPAIN, "SPAIN"},
    {HUNGARY, "HUNGARY"},
    {ITALY, "ITALY"},
    {ROMANIA, "ROMANIA"},
    {SWITZERLAND, "SWITZERLAND"},
    {AUSTRIA, "AUSTRIA"},
    {UNITED_KINGDOM, "UNITED_KINGDOM"},
    {DENMARK, "DENMARK"},
    {SWEDEN, "SWEDEN"},
    {NORWAY, "NORWAY"},
    {POLAND, "POLAND"},
    {GERMANY, "GERMANY"},
    {PERU, "PERU"},
    {MEXICO, "MEXICO"},
    {ARGENTINA, "ARGENTINA"},
    {BRAZIL, "BRAZIL"},
    {CHILE, "CHILE"},
    {COLOMBIA, "COLOMBIA"},
    {VENEZUELA, "VENEZUELA"},
    {MALAYSIA, "MALAYSIA"},
    {AUSTRALIA, "AUSTRALIA"},
    {INDONESIA, "INDONESIA"},
    {PHILIPPINES, "PHILIPPINES"},
    {NEW_ZEALAND, "NEW_ZEALAND"},
    {SINGAPORE, "SINGAPORE"},
    {THAILAND, "THAILAND"},
    {JAPAN, "JAPAN"},
    {SOUTH_KOREA, "SOUTH_KOREA"},
    {VIET_NAM, "VIET_NAM"},
    {PRCHINA, "PRCHINA"},
    {TURKEY, "TURKEY"},
    {INDIA, "INDIA"},
    {PAKISTAN, "PAKISTAN"},
    {MOROCCO, "MOROCCO"},
    {ALGERIA, "ALGERIA"},
    {TUNISIA, "TUNISIA"},
    {LIBYA, "LIBYA"},
    {KENYA, "KENYA"},
    {ZIMBABWE, "ZIMBABWE"},
    {FAEROE_ISLANDS, "FAEROE_ISLANDS"},
    {PORTUGAL, "PORTUGAL"},
    {LUXEMBOURG, "LUXEMBOURG"},
    {IRELAND, "IRELAND"},
    {ICELAND, "ICELAND"},
    {ALBANIA, "ALBANIA"},
    {FINLAND, "FINLAND"},
    {BULGARIA, "BULGARIA"},
    {LITHUANIA, "LITHUANIA"},
    {LATVIA, "LATVIA"},
    {ESTONIA, "ESTONIA"},
    {BELARUS, "BELARUS"},
    {MONACO, "MONACO"},
    {UKRAINE, "UKRAINE"},
    {SERBIA, "SERBIA"},
    {CROATIA, "CROATIA"},
    {SLOVENIA, "SLOVENIA"},
    {MACEDONIA, "MACEDONIA"},
    {CZECH, "CZECH"},
    {SLOVAKIA, "SLOVAKIA"},
    {LIECHTENSTEIN, "LIECHTENSTEIN"},
    {BELIZE, "BELIZE"},
    {GUATEMALA, "GUATEMALA"},
    {EL_SALVADOR, "EL_SALVADOR"},
    {HONDURAS, "HONDURAS"},
    {NICARAGUA, "NICARAGUA"},
    {COSTA_RICA, "COSTA_RICA"},
    {PANAMA, "PANAMA"},
    {BOLIVIA, "BOLIVIA"},
    {ECUADOR, "ECUADOR"},
    {PARAGUAY, "PARAGUAY"},
    {URUGUAY, "URUGUAY"},
    {BRUNEI_DARUSSALAM, "BRUNEI_DARUSSALAM"},
    {HONG_KONG, "HONG_KONG"},
    {MACAU, "MACAU"},
    {TAIWAN, "TAIWAN"},
    {LEBANON, "LEBANON"},
    {JORDAN, "JORDAN"},
    {SYRIA, "SYRIA"},
    {IRAQ, "IRAQ"},
    {KUWAIT, "KUWAIT"},
    {SAUDI_ARABIA, "SAUDI_ARABIA"},
    {YEMEN, "YEMEN"},
    {OMAN, "OMAN"},
    {UAE, "UAE"},
    {ISRAEL, "ISRAEL"},
    {BAHRAIN, "BAHRAIN"},
    {QATAR, "QATAR"},
    {IRAN, "IRAN"},
    {PUERTO_RICO, "PUERTO_RICO"},
    {DOMINICAN_REPUBLIC, "DOMINICAN_REPUBLIC"},
    {TRINIDAD_Y_TOBAGO, "TRINIDAD_Y_TOBAGO"},
    {JAMAICA, "JAMAICA"},
    {JAPAN_ASIAN, "JAPAN_ASIAN"},
    {SOUTH_KOREA_ASIAN, "SOUTH_KOREA_ASIAN"},
    {PRCHINA_ASIAN, "PRCHINA_ASIAN"},
    {TAIWAN_ASIAN, "TAIWAN_ASIAN"},
    {ALL_COUNTRY, "ALL_COUNTRY"},
};

const enums::pair<CountryE, wchar_t> countriesWideStringsArray[106] = {
    {UNITED_STATES, L"UNITED_STATES"},
    {CANADA, L"CANADA"},
    {RUSSIA, L"RUSSIA"},
    {EGYPT, L"EGYPT"},
    {SOUTH_AFRICA, L"SOUTH_AFRICA"},
    {GREECE, L"GREECE"},
    {NETHERLANDS, L"NETHERLANDS"},
    {BELGIUM, L"BELGIUM"},
    {FRANCE, L"FRANCE"},
    {SPAIN, L"SPAIN"},
    {HUNGARY, L"HUNGARY"},
    {ITALY, L"ITALY"},
    {ROMANIA, L"ROMANIA"},
    {SWITZERLAND, L"SWITZERLAND"},
    {AUSTRIA, L"AUSTRIA"},
    {UNITED_KINGDOM, L"UNITED_KINGDOM"},
    {DENMARK, L"DENMARK"},
    {SWEDEN, L"SWEDEN"},
    {NORWAY, L"NORWAY"},
    {POLAND, L"POLAND"},
    {GERMANY, L"GERMANY"},
    {PERU, L"PERU"},
    {MEXICO, L"MEXICO"},
    {ARGENTINA, L"ARGENTINA"},
    {BRAZIL, L"BRAZIL"},
    {CHILE, L"CHILE"},
    {COLOMBIA, L"COLOMBIA"},
    {VENEZUELA, L"VENEZUELA"},
    {MALAYSIA, L"MALAYSIA"},
    {AUSTRALIA, L"AUSTRALIA"},
    {INDONESIA, L"INDONESIA"},
    {PHILIPPINES, L"PHILIPPINES"},
    {NEW_ZEALAND, L"NEW_ZEALAND"},
    {SINGAPORE, L"SINGAPORE"},
    {THAILAND, L"THAILAND"},
    {JAPAN, L"JAPAN"},
    {SOUTH_KOREA, L"SOUTH_KOREA"},
    {VIET_NAM, L"VIET_NAM"},
    {PRCHINA, L"PRCHINA"},
    {TURKEY, L"TURKEY"},
    {INDIA, L"INDIA"},
    {PAKISTAN, L"PAKISTAN"},
    {MOROCCO, L"MOROCCO"},
    {ALGERIA, L"ALGERIA"},
    {TUNISIA, L"TUNISIA"},
    {LIBYA, L"LIBYA"},
    {KENYA, L"KENYA"},
    {ZIMBABWE, L"ZIMBABWE"},
    {FAEROE_ISLANDS, L"FAEROE_ISLANDS"},
    {PORTUGAL, L"PORTUGAL"},
    {LUXEMBOURG, L"LUXEMBOURG"},
    {IRELAND, L"IRELAND"},
    {ICELAND, L"ICELAND"},
    {ALBANIA, L"ALBANIA"},
    {FINLAND, L"FINLAND"},
    {BULGARIA, L"BULGARIA"},
    {LITHUANIA, L"LITHUANIA"},
    {LATVIA, L"LATVIA"},
    {ESTONIA, L"ESTONIA"},
    {BELARUS, L"BELARUS"},
    {MONACO, L"MONACO"},
    {UKRAINE, L"UKRAINE"},
    {SERBIA, L"SERBIA"},
    {CROATIA, L"CROATIA"},
    {SLOVENIA, L"SLOVENIA"},
    {MACEDONIA, L"MACEDONIA"},
    {CZECH, L"CZECH"},
    {SLOVAKIA, L"SLOVAKIA"},
    {LIECHTENSTEIN, L"LIECHTENSTEIN"},
    {BELIZE, L"BELIZE"},
    {GUATEMALA, L"GUATEMALA"},
    {EL_SALVADOR, L"EL_SALVADOR"},
    {HONDURAS, L"HONDURAS"},
    {NICARAGUA, L"NICARAGUA"},
    {COSTA_RICA, L"COSTA_RICA"},
    {PANAMA, L"PANAMA"},
    {BOLIVIA, L"BOLIVIA"},
    {ECUADOR, L"ECUADOR"},
    {PARAGUAY, L"PARAGUAY"},
    {URUGUAY, L"URUGUAY"},
    {BRUNEI_DARUSSALAM, L"BRUNEI_DARUSSALAM"},
    {HONG_KONG, L"HONG_KONG"},
    {MACAU, L"MACAU"},
    {TAIWAN, L"TAIWAN"},
    {LEBANON, L"LEBANON"},
    {JORDAN, L"JORDAN"},
    {SYRIA, L"SYRIA"},
    {IRAQ, L"IRAQ"},
    {KUWAIT, L"KUWAIT"},
    {SAUDI_ARABIA, L"SAUDI_ARABIA"},
    {YEMEN, L"YEMEN"},
    {OMAN, L"OMAN"},
    {UAE, L"UAE"},
    {ISRAEL, L"ISRAEL"},
    {BAHRAIN, L"BAHRAIN"},
    {QATAR, L"QATAR"},
    {IRAN, L"IRAN"},
    {PUERTO_RICO, L"PUERTO_RICO"},
    {DOMINICAN_REPUBLIC, L"DOMINICAN_REPUBLIC"},
    {TRINIDAD_Y_TOBAGO, L"TRINIDAD_Y_TOBAGO"},
    {JAMAICA, L"JAMAICA"},
    {JAPAN_ASIAN, L"JAPAN_ASIAN"},
    {SOUTH_KOREA_ASIAN, L"SOUTH_KOREA_ASIAN"},
    {PRCHINA_ASIAN, L"PRCHINA_ASIAN"},
    {TAIWAN_ASIAN, L"TAIWAN_ASIAN"},
    {ALL_COUNTRY, L"ALL_COUNTRY"},
};

boost::shared_ptr<enums::EnumToString<Country, std::string>> countries()
{
    auto table = boost::make_shared<enums::EnumToString<Country, std::string>>();
    table->populate(std::begin(countriesStringsArray), std::end(countriesStringsArray));
    return table;
}

void spokenLanguages(Country country, std::vector<Language>& languages)
{
    switch (country.value) {
    case UNITED_STATES:
    case CANADA:
    case AUSTRALIA:
    case NEW_ZEALAND:
    case UNITED_KINGDOM:
    case IRELAND:
    case INDIA:
    case ISRAEL:
        languages.push_back(ENGLISH);
        break;
    case ARGENTINA:
    case BOLIVIA:
    case CHILE:
    case COLOMBIA:
    case COSTA_RICA:
    case DOMINICAN_REPUBLIC:
    case ECUADOR:
    case EL_SALVADOR:
    case GUATEMALA:
    case HONDURAS:
    case MEXICO:
    case NICARAGUA:
    case PANAMA:
    case PARAGUAY:
    case PERU:
    case PUERTO_RICO:
    case SPAIN:
    case TRINIDAD_Y_TOBAGO:
    case URUGUAY:
    case VENEZUELA:
        languages.push_back(SPANISH);
        break;
    case FRANCE:
    case MONACO:
        languages.push_back(FRENCH);
        break;
    case AUSTRIA:
    case GERMANY:
        languages.push_back(GERMAN);
        break;
    case BRAZIL:
    case PORTUGAL:
        languages.push_back(PORTUGUESE);
        break;
    case JAPAN:
    case JAPAN_ASIAN:
        languages.push_back(JAPANESE);
        break;
    case PRCHINA:
    case PRCHINA_ASIAN:
        languages.push_back(SCHINESE);
        break;
    case ALBANIA:
        languages.push_back(ALBANIAN);
        break;
    case NETHERLANDS:
        languages.push_back(DUTCH);
        break;
    case GREECE:
        languages.push_back(GREEK);
        break;
    case ITALY:
        languages.push_back(ITALIAN);
        break;
    case NORWAY:
        languages.push_back(NORWEGIAN);
        break;
    case POLAND:
        languages.push_back(POLISH);
        break;
    case ROMANIA:
        languages.push_back(ROMANIAN);
        break;
    case RUSSIA:
        languages.push_back(RUSSIAN);
        break;
    case TURKEY:
        languages.push_back(TURKISH);
        break;
    case DENMARK:
        languages.push_back(DANISH);
        languages.push_back(ENGLISH);
        break;
    case FINLAND:
        languages.push_back(FINNISH);
        languages.push_back(ENGLISH);
        break;
    case ICELAND:
        languages.push_back(ICELANDIC);
        languages.push_back(ENGLISH);
        break;
    case SWEDEN:
        languages.push_back(SWEDISH);
        languages.push_back(ENGLISH);
        break;
    case ALGERIA:
    case MOROCCO:
        languages.push_back(FRENCH);
        languages.push_back(ENGLISH);
        break;
    case SOUTH_AFRICA:
        languages.push_back(ENGLISH);
        languages.push_back(DUTCH);
        break;
    case HONG_KONG:
    case SINGAPORE:
    case TAIWAN:
    case TAIWAN_ASIAN:
        languages.push_back(SCHINESE);
        languages.push_back(ENGLISH);
        break;
    case LUXEMBOURG:
        languages.push_back(FRENCH);
        languages.push_back(GERMAN);
        languages.push_back(ENGLISH);
        break;
    case SWITZERLAND:
        languages.push_back(GERMAN);
        languages.push_back(FRENCH);
        languages.push_back(ITALIAN);
        break;
    case BELGIUM:
        languages.push_back(FRENCH);
        languages.push_back(DUTCH);
        languages.push_back(ENGLISH);
        languages.push_back(GERMAN);
        break;
    default:
        break;
    }
}

} // namespace common

namespace enums {

void init(boost::shared_ptr<EnumToString<common::Country, std::string>>& target)
{
    auto table = boost::make_shared<EnumToString<common::Country, std::string>>();
    table->populate(std::begin(common::countriesStringsArray), std::end(common::countriesStringsArray));
    target = std::move(table);
}

void init(boost::shared_ptr<EnumToString<Enum<common::CountryTag, std::wstring>, std::wstring>>& target)
{
    auto table = boost::make_shared<EnumToString<Enum<common::CountryTag, std::wstring>, std::wstring>>();
    table->populate(std::begin(common::countriesWideStringsArray), std::end(common::countriesWideStringsArray));
    target = std::move(table);
}

} // namespace enums
