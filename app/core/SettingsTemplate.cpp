#include "core/SettingsTemplate.h"

#include <array>
#include <string_view>

using platform::PValue;

namespace {

// The recognition languages offered for Document/OCRLanguage, in the index order the OCR road
// maps to engine language codes: 0 is Auto, 1 to 125 are single languages in alphabetical
// order, 126 and 127 are the two Chinese scripts with English.
constexpr std::array<std::string_view, 128> kOcrLanguages = {
    "Auto", "Afrikaans", "Albanian", "Arabic", "Armenian", "Aymara", "Azerbaijani", "Basque", "Belarusian",
    "Bemba", "Blackfoot", "Breton", "Bugotu", "Bulgarian", "Catalan", "Cebuano", "Chamorro", "Chechen",
    "Corsican", "Croatian", "Crow", "Czech", "Dakota", "Danish", "Dargwa", "Delaware", "Dutch", "English",
    "Esperanto", "Estonian", "Even", "Faroese", "Fijian", "Finnish", "French", "Frisian", "Friulian",
    "Gaelic", "Galician", "German", "Greek", "Guarani", "Hani", "Hausa", "Hawaiian", "Hebrew", "Hungarian",
    "Icelandic", "Ido", "Indonesian", "Ingush", "Interlingua", "Irish", "Italian", "Japanese", "Kabardian",
    "Kashubian", "Kazakh", "Kikuyu", "Kongo", "Korean", "Koryak", "Kpelle", "Kumyk", "Kurdish", "Kyrgyz",
    "Lak", "Latin", "Latvian", "Lezgi", "Lithuanian", "Luxembourgish", "Macedonian", "Malagasy", "Malay",
    "Maltese", "Maori", "Mari", "Mohawk", "Moldavian", "Mongolian", "Nahuatl", "Nenets", "Norwegian",
    "Nyanja", "Occitan", "Ojibway", "Ossetian", "Papiamento", "Polish", "Portuguese", "Quechua", "Romanian",
    "Russian", "Sami", "Samoan", "Scottish Gaelic", "Serbian", "Simplified Chinese", "Slovak", "Slovenian",
    "Somali", "Sorbian", "Sotho", "Spanish", "Sundanese", "Swahili", "Swazi", "Swedish", "Tagalog",
    "Tahitian", "Tajik", "Tatar", "Traditional Chinese", "Turkish", "Turkmen", "Tuvan", "Udmurt", "Uighur",
    "Ukrainian", "Uzbek", "Vietnamese", "Welsh", "Wolof", "Xhosa", "Zulu", "Simplified Chinese + English",
    "Traditional Chinese + English"};
static_assert(kOcrLanguages.size() == 128);

PValue strings(std::initializer_list<std::string_view> items)
{
    PValue::Array a;
    for (auto s : items)
        a.emplace_back(std::string(s));
    return PValue(std::move(a));
}

// A setting record: Current and Default, and Contents for a pop-up choice.
PValue record(const char* value, std::optional<PValue> contents = std::nullopt)
{
    PValue r = PValue::dict();
    r.set("Current", value);
    r.set("Default", value);
    if (contents)
        r.set("Contents", std::move(*contents));
    return r;
}

PValue fileNameSettings(const char* prefix)
{
    PValue f = PValue::dict();
    f.set("Prefix", record(prefix));
    f.set("NamedBy", record("0", strings({"Serial Number", "Date and Time"})));
    return f;
}

PValue qualities() { return strings({"Low", "Middle", "High"}); }

} // namespace

platform::PValue makeSettingsTemplate()
{
    PValue root = PValue::dict();
    root.set("Version", PValue(int64_t(kSettingsTemplateVersion)));

    PValue app = PValue::dict();
    app.set("StartConnectionType", record("0"));
    PValue visualizer = PValue::dict();
    visualizer.set("Resolution", "1920 x 1080");
    app.set("Visualizer", std::move(visualizer));
    app.set("StopMotion_FPS_Index", "4");
    PValue color = PValue::dict();
    color.set("isSet", "0");
    color.set("Color", PValue::Data{});
    app.set("ColorOption", std::move(color));
    app.set("USB_Main_Cap_New", "1");
    PValue logins = PValue::dict();
    logins.set("Count", "0");
    app.set("STALogin", std::move(logins));
    root.set("App", std::move(app));

    PValue settings = PValue::dict();

    PValue general = PValue::dict();
    general.set("ShowTooltip", record("1"));
    general.set("EnablePTZView", record("0"));
    general.set("WifiAutoConnection", record("0"));
    settings.set("General", std::move(general));

    PValue pip = PValue::dict();
    pip.set("CaptureWithMerge", record("1"));
    pip.set("MergePosition", record("4"));
    settings.set("PIP", std::move(pip));

    PValue document = PValue::dict();
    document.set("Multipage_DeleteImagesAfterSaving", record("0"));
    document.set("EnableMultipleCropping", record("0"));
    document.set("ColorMode", record("0", strings({"As Captured", "Color Document", "Grayscale", "Black and White",
                                                  "Grayscale Document"})));
    document.set("OutputFormat", record("0", strings({"JPG", "PDF", "Searchable PDF", "Searchable PDF (JPEG)",
                                                     "TXT", "XLSX", "DOCX"})));
    document.set("Quality", record("2", qualities()));
    document.set("PDFUlvo_Image", record("0", strings({"Middle", "Low", "High"})));
    document.set("PDFUlvo_Searchable", record("0", strings({"Middle", "Low", "High", "No Compression"})));
    document.set("PaperSize", record("0", strings({"A4", "Letter", "Legal", "A3", "A5", "B5"})));
    {
        PValue::Array languages;
        for (auto name : kOcrLanguages)
            languages.emplace_back(std::string(name));
        document.set("OCRLanguage", record("0", PValue(std::move(languages))));
    }
    document.set("FileNameSettings", fileNameSettings("Document_"));
    document.set("Multipage_OutputFormat", record("0", strings({"PDF", "Searchable PDF"})));
    settings.set("Document", std::move(document));

    PValue snapshot = PValue::dict();
    snapshot.set("OutputFormat", record("0", strings({"JPG", "BMP", "PNG", "TIFF"})));
    snapshot.set("Quality", record("2", qualities()));
    snapshot.set("Annotations", record("1"));
    snapshot.set("FileNameSettings", fileNameSettings("Snapshot_"));
    settings.set("Snapshot", std::move(snapshot));

    PValue recording = PValue::dict();
    recording.set("OutputFormat", record("1", strings({"MOV", "MP4"})));
    recording.set("VideoQuality", record("1", qualities()));
    recording.set("EnableMic", record("1"));
    recording.set("FileNameSettings", fileNameSettings("Record_"));
    settings.set("Recording", std::move(recording));

    PValue stopMotion = PValue::dict();
    stopMotion.set("OutputFormat", record("1", strings({"MOV", "MP4"})));
    stopMotion.set("VideoQuality", record("1", qualities()));
    stopMotion.set("FileNameSettings", fileNameSettings("StopMotion_"));
    settings.set("StopMotion", std::move(stopMotion));

    settings.set("ExportLog", record("0"));
    root.set("Settings", std::move(settings));
    return root;
}
