// The reader's tables: character and separator sets, field types, the plate codes, the serial
// numbers' manufacturer codes and the check-character weights.
#include "zuk_records.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace zuk
{

namespace
{

#define DIGITS u"0123456789"
#define CAPITALS_NO_O u"ABCDEFGHIJKLMNPQRSTUVWXYZ"
#define SMALL u"abcdefghijklmnopqrstuvwxyz"

constexpr char16_t p_uwx_charset_zuk_name[] = u"0" CAPITALS_NO_O SMALL u"\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF";
constexpr char16_t p_uwx_charset_zuk_address[]
    = DIGITS CAPITALS_NO_O SMALL u"\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF";
constexpr char16_t p_uwx_charset_zuk_serial[] = DIGITS u"ABCDEFGHJKLMNPRSTUVWXYZ";
constexpr char16_t p_uwx_charset_zuk_axleload[] = DIGITS;
constexpr char16_t p_uwx_charset_zuk_remarks[] = DIGITS CAPITALS_NO_O u"\u00C4\u00D6\u00DC\u00DF()*+,-./:;";
constexpr char16_t p_uwx_charset_zuk_descr[] = DIGITS CAPITALS_NO_O u"\u00C4\u00D6\u00DC\u00DF";
static_assert(std::size(p_uwx_charset_zuk_name) - 1 == 59 && std::size(p_uwx_charset_zuk_address) - 1 == 68);
static_assert(std::size(p_uwx_charset_zuk_serial) - 1 == 33 && std::size(p_uwx_charset_zuk_remarks) - 1 == 49);
static_assert(std::size(p_uwx_charset_zuk_descr) - 1 == 39);

constexpr char16_t p_uwx_charset_zuk_plate_p[] = u"-";
constexpr char16_t p_uwx_charset_zuk_address_p[] = u"\u0001-./";
constexpr char16_t p_uwx_charset_zuk_date_p[] = u".";
constexpr char16_t p_uwx_charset_zuk_serial_p[] = u"\u0001";
constexpr char16_t p_uwx_charset_zuk_descr_p[] = u"JL\u0001()*+,-./:;";

// Indexed by field type (entry 0 unused).
constexpr std::array<FieldType, MAX_FIELD + 1> FIELD_TYPES = { {
    { nullptr, nullptr, false, false }, { p_uwx_charset_zuk_plate, p_uwx_charset_zuk_plate_p, false, true }, // 1 plate
    { p_uwx_charset_zuk_name, p_uwx_charset_zuk_address_p, false, true }, // 2 name
    { p_uwx_charset_zuk_address, p_uwx_charset_zuk_address_p, false, true }, // 3 address
    { p_uwx_charset_zuk_axleload, p_uwx_charset_zuk_serial_p, false, true }, // 4 check character
    { p_uwx_charset_zuk_serial, p_uwx_charset_zuk_serial_p, false, true }, // 5 serial number
    { p_uwx_charset_zuk_name, p_uwx_charset_zuk_address_p, false, true }, // 6 name
    { p_uwx_charset_zuk_address, p_uwx_charset_zuk_address_p, false, true }, // 7 postcode and place
    { p_uwx_charset_zuk_address, p_uwx_charset_zuk_address_p, false, true }, // 8 postcode and place
    { p_uwx_charset_zuk_axleload, p_uwx_charset_zuk_date_p, true, true }, // 9 date
    { p_uwx_charset_zuk_axleload, p_uwx_charset_zuk_plate_p, true, false }, // 10 short number
    { p_uwx_charset_zuk_axleload, p_uwx_charset_zuk_plate_p, false, false }, // 11 number groups
    { p_uwx_charset_zuk_remarks, p_uwx_charset_zuk_plate_p, false, false }, // 12 remarks
    { p_uwx_charset_zuk_name, p_uwx_charset_zuk_address_p, false, true }, // 13 name
    { p_uwx_charset_zuk_address, p_uwx_charset_zuk_address_p, false, true }, // 14 postcode and place
    { p_uwx_charset_zuk_axleload, p_uwx_charset_zuk_serial_p, false, true }, // 15 check character
    { p_uwx_charset_zuk_axleload, p_uwx_charset_zuk_serial_p, true, false }, // 16 figures (4)
    { p_uwx_charset_zuk_axleload, p_uwx_charset_zuk_serial_p, true, false }, // 17 figures (2)
    { p_uwx_charset_zuk_axleload, p_uwx_charset_zuk_serial_p, true, false }, // 18 figures (4)
    { p_uwx_charset_zuk_serial, p_uwx_charset_zuk_serial_p, true, false }, // 19 three digits first
    { p_uwx_charset_zuk_descr, p_uwx_charset_zuk_descr_p, true, true }, // 20 description
    { p_uwx_charset_zuk_axleload, p_uwx_charset_zuk_date_p, true, true }, // 21 date
    { p_uwx_charset_zuk_axleload, p_uwx_charset_zuk_serial_p, false, true }, // 22 check character
    { p_uwx_charset_zuk_serial, p_uwx_charset_zuk_serial_p, false, true }, // 23 serial number
} };

// Weights of the check character, aligned on the last character of a text of up to 17.
constexpr std::array<int, 17> v_iix_w = { 9, 8, 7, 6, 5, 4, 3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2 };
constexpr int CHECK_MODULUS = 11;
constexpr int CHECK_MAX_LENGTH = 17;

// The plate codes of one, two and three letters, first letter first, blank-separated.
constexpr const char16_t* PLATE_CODES = u"A B C D E F G H J K L M N P Q R S V "
                                        u"W X Y Z AA AB AC AE AH AK AL AM AN AP AR AS AT AU "
                                        u"AW AZ AÖ BA BB BC BD BE BF BG BH BI BK BL BM BN BO BP "
                                        u"BR BS BT BU BW BZ BÖ CA CB CE CO CR CW DA DB DD DE DH "
                                        u"DI DL DM DN DO DS DT DU DW DZ EA EB ED EE EF EG EH EI "
                                        u"EL EM EN ER ES EU EW FB FD FF FG FH FI FK FL FN FO FR "
                                        u"FS FT FW FZ FÜ GA GC GD GE GF GG GI GK GL GM GN GP GR "
                                        u"GS GT GV GW GZ GÖ GÜ HA HB HC HD HE HF HG HH HI HL HM "
                                        u"HN HO HP HR HS HU HV HW HX HY HZ IK IL IN IS IZ JB JE "
                                        u"JL KA KB KC KE KF KG KH KI KK KL KM KN KO KR KS KT KU "
                                        u"KW KY LA LB LC LD LE LF LG LH LI LK LL LM LN LP LR LS "
                                        u"LU LÖ MA MB MC MD ME MG MH MI MK ML MM MN MO MQ MR MS "
                                        u"MT MW MY MZ MÜ NB ND NE NF NH NI NK NL NM NP NR NT NU "
                                        u"NW NY NZ NÖ OA OB OC OD OE OF OG OH OK OL OP OR OS OZ "
                                        u"PA PB PE PF PI PK PL PM PN PR PS PW PZ RA RC RD RE RG "
                                        u"RH RI RL RM RN RO RS RT RU RV RW RY RZ SB SC SD SE SF "
                                        u"SG SH SI SK SL SM SN SO SP SR ST SU SW SY SZ TE TF TG "
                                        u"TO TP TR TS TT TÜ UE UH UL UM UN VB VK VL VS WA WB WD "
                                        u"WE WF WG WI WK WL WM WN WO WR WS WT WW WZ WÜ ZE ZI ZP "
                                        u"ZR ZS ZW ZZ ÜB ABG AIB AIC ALF ALS ALZ ANA ANG ANK APD ARN ART ASD "
                                        u"ASL ASZ AUR AZE BAD BAR BBG BBL BCH BED BEI BEL BER BGD BGL BID BIN BIR "
                                        u"BIT BIW BKS BLB BLK BNA BOG BOH BOR BOT BRA BRB BRG BRI BRK BRL BRV BSB "
                                        u"BSK BTF BUL BWL BYL BZA BÜD BÜR BÜS BÜZ CAS CHA CLP CLZ COC COE CUX DAH "
                                        u"DAN DAU DBR DEG DEL DGF DIL DIN DIZ DKB DLG DON DUD DÜW EBE EBN EBS ECK "
                                        u"EHI EIC EIH EIL EIN EIS EMD EMS ERB ERH ERK ESA ESB ESW EUT FAL FDB FDS "
                                        u"FEU FFB FLÖ FOR FRG FRI FRW FTL FÜS GAN GAP GDB GEL GEM GEO GER GHA GHC "
                                        u"GLA GMN GNT GOA GOH GRA GRH GRI GRM GRS GRZ GTH GUB GUN GVM HAB HAL HAM "
                                        u"HAS HBN HBS HCH HDH HDL HEB HEF HEI HEL HER HET HGN HGW HHM HIG HIP HMÜ "
                                        u"HOG HOH HOL HOM HOR HOT HRO HSK HST HUS HVL HWI HÖS HÜN IGB ILL JEV JÜL "
                                        u"KAR KEH KEL KEM KIB KLE KLZ KRU KUS KYF KÖN KÖT KÖZ KÜN LAN LAT LAU LBS "
                                        u"LBZ LDK LDS LEO LER LEV LIB LIF LIN LIP LOH LOS LSA LSN LSZ LUK LWL LÖB "
                                        u"LÜD LÜN MAB MAI MAK MAL MAR MED MEG MEI MEK MEL MEP MER MES MET MGH MGN "
                                        u"MHL MIL MOD MOL MON MOS MSP MST MTK MTL MVL MYK MZG MÜB MÜL MÜN MÜR NAB "
                                        u"NAI NAU NDH NEA NEB NEC NEN NES NEU NEW NIB NMB NMS NOH NOL NOM NOR NRW "
                                        u"NRÜ NVP NWM OAL OBB OBG OCH OHA OHV OHZ OLD OPR OSL OTT OTW OVI OVL OVP "
                                        u"PAF PAN PAR PCH PEG PER PIR PLÖ PRÜ QFT QLB RDG REG REH REI RID RIE ROD "
                                        u"ROF ROH ROK ROL ROS ROT ROW RPL RSL RWL RÜD RÜG SAB SAD SAL SAN SAW SBG "
                                        u"SBK SCZ SDH SDL SDT SEB SEE SEF SEL SFA SFB SFT SGH SHA SHG SHK SHL SIG "
                                        u"SIM SLE SLF SLG SLN SLS SLZ SLÜ SMÜ SNH SOB SOG SOK SOL SON SPB SPN SPR "
                                        u"SRB SRO STA STB STD STE STH STL STO SUL SWA SZB SÄK SÖM SÜW TBB TET THL "
                                        u"THW TIR TUT TÖL TÖN UEM UER UFF USI VAI VEC VER VIB VIE VIT VOF VOH WAF "
                                        u"WAK WAM WAN WAR WAT WBS WDA WEB WEG WEL WEM WEN WER WES WHV WIL WIS WIT "
                                        u"WIZ WLG WMS WND WOB WOH WOL WOR WOS WRN WSF WST WSW WTL WTM WUG WUN WUR "
                                        u"WZL WÜM ZEL ZIG ÖHR ";
constexpr int PLATE_CODE_COUNT = 779;

// Manufacturer codes of serial numbers, in ascending order.
constexpr const char* SERIAL_MANUFACTURERS
    = "J81 J87 JA3 JA4 JA7 JAA JAB JAC JAL JB3 JB4 JB7 JD1 JD2 JDA JE3 JF1 JF2 JG1 JH2 "
      "JH4 JHB JHG JHM JHN JKA JKB JM1 JM2 JM3 JMA JMB JMP JMZ JN1 JN3 JN4 JN6 JN8 JNA "
      "JNK JNX JP3 JPA JS1 JS2 JS3 JS4 JSA JT1 JT2 JT3 JT4 JT5 JT7 JT8 JTE JTU JTY JW1 "
      "JW6 JYA KL2 KL7 KLA KM4 KM8 KMF KNA KND KNE KNJ KPH NLT NMB NMH SA9 SAB SAJ SAL "
      "SAR SAT SAX SAZ SBB SBC SBJ SBL SCA SCC SCE SCF SDB SDE SDF SDG SDH SDJ SDK SEY "
      "SFA SFD SHH SJN SKB SKF SLV SMA SMC SMT SMV SNE SNL SNZ SU9 SUA SUJ SUK SUL SUN "
      "SUS SWC SX9 TAW TK9 TLJ TM9 TMB TMK TMP TN1 TNG TRA TRC TW0 TYB UH9 UN1 UN2 UN3 "
      "UN9 UU3 V1Z V2Z V31 V32 V33 V39 VA0 VAB VAN VBK VF1 VF2 VF3 VF4 VF5 VF6 VF7 VF8 "
      "VF9 VFE VFN VGY VH1 VJ1 VJ4 VJY VNE VS1 VS5 VS6 VS7 VS8 VS9 VSA VSC VSE VSG VSK "
      "VSS VSU VSX VTA VTB VTH VTL VTM VTP VTR VTS VTT VWA VX1 VZ2 W09 W0L WAF WAG WAP "
      "WAU WB1 WBA WBC WBL WBS WBU WCJ WDB WDC WDT WEA WEB WEC WF0 WF1 WGA WHB WHE WJM "
      "WK0 WKE WKK WKN WMA WMI WMN WMU WP0 WSE WSM WTA WV1 WV2 WV3 WVM WVW WWW WXF XL9 "
      "XLA XLB XLC XLD XLE XLF XLG XLH XLK XLL XLR XLT XLV XLW XLY XMC XMD XMG XMH XTA "
      "XTB XTE XTF XTH YA1 YA3 YA9 YB1 YB2 YB4 YB6 YC1 YD3 YE1 YE2 YS2 YS3 YS4 YV1 YV2 "
      "YV3 Z2Z ZA9 ZAA ZAM ZAR ZBB ZBD ZC2 ZCF ZCM ZCZ ZDM ZFA ZFF ZGA ZGU ZHU ZLA ZX1 ";
constexpr int SERIAL_MANUFACTURER_COUNT = 300;

constexpr int PLATE_VALUES = 27000; // letter values 1..29 in three places of base 30
constexpr int PLATE_BASE = 30;

constexpr int letterValue(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 1;
    return c == u'\u00C4' ? 27 : c == u'\u00D6' ? 28 : c == u'\u00DC' ? 29 : 0;
}

// v_ubx_car: one bit per code value, bit 0 the most significant of byte 0.
constexpr std::array<uint8_t, PLATE_VALUES / 8> plateBits()
{
    std::array<uint8_t, PLATE_VALUES / 8> bits {};
    int value = 0, place = 1;
    for (const char16_t* p = PLATE_CODES; *p; ++p) {
        if (*p == u' ') {
            bits[size_t(value / 8)] |= uint8_t(0x80 >> (value % 8));
            value = 0;
            place = 1;
            continue;
        }
        value += place * letterValue(*p);
        place *= PLATE_BASE;
    }
    return bits;
}
constexpr std::array<uint8_t, PLATE_VALUES / 8> v_ubx_car = plateBits();

constexpr int countCodes()
{
    int n = 0;
    for (const char16_t* p = PLATE_CODES; *p; ++p)
        n += *p == u' ';
    return n;
}
static_assert(countCodes() == PLATE_CODE_COUNT && PLATE_CODE_COUNT == 779);
static_assert(
    std::string_view(SERIAL_MANUFACTURERS).size() == 4 * SERIAL_MANUFACTURER_COUNT && SERIAL_MANUFACTURER_COUNT == 300);

} // namespace

const char16_t p_uwx_charset_zuk_plate[] = DIGITS u"ABCDEFGHIJKLMNPQRSTUVWXYZ\u00C4\u00D6\u00DC\u00F6\u00FC";
static_assert(std::size(p_uwx_charset_zuk_plate) - 1 == 40);

const FieldType& fieldType(int type) { return FIELD_TYPES[size_t(std::clamp(type, 0, MAX_FIELD))]; }

void buildCharTable(const char16_t* set, CharTable& table)
{
    table.fill(0);
    for (const char16_t* p = set; p && *p; ++p)
        if (*p < CHARSET_EXTENT)
            table[*p] = 1;
}

char checkCharacter(const char* text, int length)
{
    if (length > CHECK_MAX_LENGTH)
        return 0;
    int sum = 0;
    for (int i = 0; i < length; ++i) {
        char c = text[i] == 'O' ? '0' : text[i];
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'A' && c <= 'I')
            value = c - 'A' + 1;
        else if (c >= 'J' && c <= 'R')
            value = c - 'J' + 1;
        else if (c >= 'S' && c <= 'Z')
            value = c - 'S' + 2;
        else
            return 'X';
        sum += value * v_iix_w[size_t(CHECK_MAX_LENGTH - length + i)];
    }
    const int r = sum % CHECK_MODULUS;
    return r == 10 ? 'X' : char('0' + r);
}

bool plateCodeValid(int value)
{
    return value > 0 && value < PLATE_VALUES && (v_ubx_car[size_t(value / 8)] & (0x80 >> (value % 8)));
}

bool manufacturerCodeKnown(const char* three)
{
    int lo = 0, hi = SERIAL_MANUFACTURER_COUNT - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = std::strncmp(SERIAL_MANUFACTURERS + 4 * mid, three, 3);
        if (c == 0)
            return true;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return false;
}

} // namespace zuk
