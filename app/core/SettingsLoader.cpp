#include "core/SettingsLoader.h"

#include "core/GlobalVar.h"
#include "core/Log.h"

#include <cstdlib>
#include <string>
#include <vector>

using platform::PValue;

namespace {

using Path = std::initializer_list<std::string>;

std::string text(const PValue& v)
{
    if (auto s = v.asString())
        return *s;
    if (v.isInteger())
        return std::to_string(*v.asInteger());
    if (auto b = v.asBool())
        return *b ? "1" : "0";
    return {};
}

std::vector<std::string> list(const std::optional<PValue>& v)
{
    std::vector<std::string> out;
    if (v)
        if (auto* a = v->asArray())
            for (auto& item : *a)
                out.push_back(text(item));
    return out;
}

struct Loader {
    GlobalVar& gv;
    // One copy taken under the document's lock: the walk sees one consistent tree.
    std::optional<PValue> tree = gv.plistSettingsData();

    std::string str(Path path) const { return value(std::vector<std::string>(path)); }

    // One setting record: Current, Default and, for pop-up choices, Contents.
    template <class SetC, class SetD>
    void record(Path prefix, SetC setCurrent, SetD setDefault) const
    {
        std::vector<std::string> keys(prefix);
        auto at = [&](const char* last) {
            auto k = keys;
            k.push_back(last);
            return k;
        };
        (gv.*setCurrent)(value(at("Current")));
        (gv.*setDefault)(value(at("Default")));
    }
    template <class SetC, class SetD, class SetA>
    void record(Path prefix, SetC setCurrent, SetD setDefault, SetA setContents) const
    {
        record(prefix, setCurrent, setDefault);
        std::vector<std::string> k(prefix);
        k.push_back("Contents");
        (gv.*setContents)(list(lookup(k)));
    }

    std::optional<PValue> lookup(const std::vector<std::string>& keys) const
    {
        if (!tree)
            return std::nullopt;
        const PValue* at = &*tree;
        for (auto& k : keys)
            if (!(at = at->find(k)))
                return std::nullopt;
        return *at;
    }
    std::string value(const std::vector<std::string>& keys) const
    {
        auto v = lookup(keys);
        return v ? text(*v) : std::string();
    }
};

} // namespace

void getSettingsPlist_ToGlobalVar()
{
    auto& gv = GlobalVar::sharedInstance();
    Loader l{gv};
    using G = GlobalVar;

    gv.setStrApp_StartConnectionType_Current(l.str({"App", "StartConnectionType", "Current"}));
    gv.setNConnectionType(int32_t(integerValue(gv.strApp_StartConnectionType_Current())));
    // SOLVIK_START_CONNECTION_TYPE (0 USB, 1 access point, 2 station) chooses the connection of
    // this run without changing the settings: ./run.sh uses the simulated camera through it.
    if (const char* t = std::getenv("SOLVIK_START_CONNECTION_TYPE"); t && t[0] >= '0' && t[0] <= '2' && !t[1])
        gv.setNConnectionType(int32_t(t[0] - '0'));
    gv.setStrApp_StartConnectionType_Default(l.str({"App", "StartConnectionType", "Default"}));
    gv.setStrApp_Visualizer_Resolution(l.str({"App", "Visualizer", "Resolution"}));
    gv.setStrApp_StopMotion_FPS_Index(l.str({"App", "StopMotion_FPS_Index"}));
    gv.setStrApp_ColorOption_isSet(l.str({"App", "ColorOption", "isSet"}));
    {
        auto color = l.lookup({"App", "ColorOption", "Color"});
        const PValue::Data* data = color ? color->asData() : nullptr;
        gv.setDataApp_ColorOption_Color(data ? data->bytes : std::vector<uint8_t>{});
    }
    gv.setStrApp_USB_Main_CapNew(l.str({"App", "USB_Main_Cap_New"}));

    l.record({"Settings", "General", "ShowTooltip"}, &G::setStrSettings_General_ShowTooltip_Current,
             &G::setStrSettings_General_ShowTooltip_Default);
    l.record({"Settings", "General", "EnablePTZView"}, &G::setStrSettings_General_EnablePTZView_Current,
             &G::setStrSettings_General_EnablePTZView_Default);
    l.record({"Settings", "General", "WifiAutoConnection"}, &G::setStrSettings_General_WifiAutoConnection_Current,
             &G::setStrSettings_General_WifiAutoConnection_Default);

    l.record({"Settings", "PIP", "CaptureWithMerge"}, &G::setStrSettings_PIP_CaptureWithMerge_Current,
             &G::setStrSettings_PIP_CaptureWithMerge_Default);
    l.record({"Settings", "PIP", "MergePosition"}, &G::setStrSettings_PIP_MergePosition_Current,
             &G::setStrSettings_PIP_MergePosition_Default);

    l.record({"Settings", "Document", "Multipage_DeleteImagesAfterSaving"},
             &G::setStrSettings_Document_Multipage_DeleteImagesAfterSaving_Current,
             &G::setStrSettings_Document_Multipage_DeleteImagesAfterSaving_Default);
    l.record({"Settings", "Document", "EnableMultipleCropping"},
             &G::setStrSettings_Document_EnableMultipleCropping_Current,
             &G::setStrSettings_Document_EnableMultipleCropping_Default);
    l.record({"Settings", "Document", "ColorMode"}, &G::setStrSettings_Document_ColorMode_Current,
             &G::setStrSettings_Document_ColorMode_Default, &G::setArraySettings_Document_ColorMode_Contents);
    l.record({"Settings", "Document", "OutputFormat"}, &G::setStrSettings_Document_OutputFormat_Current,
             &G::setStrSettings_Document_OutputFormat_Default, &G::setArraySettings_Document_OutputFormat_Contents);
    l.record({"Settings", "Document", "Quality"}, &G::setStrSettings_Document_Quality_Current,
             &G::setStrSettings_Document_Quality_Default, &G::setArraySettings_Document_Quality_Contents);
    l.record({"Settings", "Document", "PDFUlvo_Image"}, &G::setStrSettings_Document_PDFUlvo_Image_Current,
             &G::setStrSettings_Document_PDFUlvo_Image_Default, &G::setArraySettings_Document_PDFUlvo_Image_Content);
    l.record({"Settings", "Document", "PDFUlvo_Searchable"}, &G::setStrSettings_Document_PDFUlvo_Searchable_Current,
             &G::setStrSettings_Document_PDFUlvo_Searchable_Default,
             &G::setArraySettings_Document_PDFUlvo_Searchable_Content);
    l.record({"Settings", "Document", "PaperSize"}, &G::setStrSettings_Document_PaperSize_Current,
             &G::setStrSettings_Document_PaperSize_Default, &G::setArraySettings_Document_PaperSize_Contents);
    l.record({"Settings", "Document", "OCRLanguage"}, &G::setStrSettings_Document_OCRLanguage_Current,
             &G::setStrSettings_Document_OCRLanguage_Default, &G::setArraySettings_Document_OCRLanguage_Contents);
    l.record({"Settings", "Document", "FileNameSettings", "Prefix"},
             &G::setStrSettings_Document_FileNameSettings_Prefix_Current,
             &G::setStrSettings_Document_FileNameSettings_Prefix_Default);
    l.record({"Settings", "Document", "FileNameSettings", "NamedBy"},
             &G::setStrSettings_Document_FileNameSettings_NamedBy_Current,
             &G::setStrSettings_Document_FileNameSettings_NamedBy_Default,
             &G::setArraySettings_Document_FileNameSettings_NamedBy_Contents);
    l.record({"Settings", "Document", "Multipage_OutputFormat"},
             &G::setStrSettings_Document_Multipage_OutputFormat_Current,
             &G::setStrSettings_Document_Multipage_OutputFormat_Default,
             &G::setArraySettings_Document_Multipage_OutputFormat_Contents);

    l.record({"Settings", "Snapshot", "OutputFormat"}, &G::setStrSettings_Snapshot_OutputFormat_Current,
             &G::setStrSettings_Snapshot_OutputFormat_Default, &G::setArraySettings_Snapshot_OutputFormat_Contents);
    l.record({"Settings", "Snapshot", "Quality"}, &G::setStrSettings_Snapshot_Quality_Current,
             &G::setStrSettings_Snapshot_Quality_Default, &G::setArraySettings_Snapshot_Quality_Contents);
    l.record({"Settings", "Snapshot", "Annotations"}, &G::setStrSettings_Snapshot_Annotations_Current,
             &G::setStrSettings_Snapshot_Annotations_Default);
    l.record({"Settings", "Snapshot", "FileNameSettings", "Prefix"},
             &G::setStrSettings_Snapshot_FileNameSettings_Prefix_Current,
             &G::setStrSettings_Snapshot_FileNameSettings_Prefix_Default);
    l.record({"Settings", "Snapshot", "FileNameSettings", "NamedBy"},
             &G::setStrSettings_Snapshot_FileNameSettings_NamedBy_Current,
             &G::setStrSettings_Snapshot_FileNameSettings_NamedBy_Default,
             &G::setArraySettings_Snapshot_FileNameSettings_NamedBy_Contents);

    l.record({"Settings", "Recording", "OutputFormat"}, &G::setStrSettings_Recording_OutputFormat_Current,
             &G::setStrSettings_Recording_OutputFormat_Default, &G::setArraySettings_Recording_OutputFormat_Contents);
    l.record({"Settings", "Recording", "VideoQuality"}, &G::setStrSettings_Recording_VideoQuality_Current,
             &G::setStrSettings_Recording_VideoQuality_Default, &G::setArraySettings_Recording_VideoQuality_Contents);
    l.record({"Settings", "Recording", "EnableMic"}, &G::setStrSettings_Recording_EnableMicrophone_Current,
             &G::setStrSettings_Recording_EnableMicrophone_Default);
    l.record({"Settings", "Recording", "FileNameSettings", "Prefix"},
             &G::setStrSettings_Recording_FileNameSettings_Prefix_Current,
             &G::setStrSettings_Recording_FileNameSettings_Prefix_Default);
    l.record({"Settings", "Recording", "FileNameSettings", "NamedBy"},
             &G::setStrSettings_Recording_FileNameSettings_NamedBy_Current,
             &G::setStrSettings_Recording_FileNameSettings_NamedBy_Default,
             &G::setArraySettings_Recording_FileNameSettings_NamedBy_Contents);

    l.record({"Settings", "StopMotion", "OutputFormat"}, &G::setStrSettings_StopMotion_OutputFormat_Current,
             &G::setStrSettings_StopMotion_OutputFormat_Default, &G::setArraySettings_StopMotion_OutputFormat_Contents);
    l.record({"Settings", "StopMotion", "VideoQuality"}, &G::setStrSettings_StopMotion_VideoQuality_Current,
             &G::setStrSettings_StopMotion_VideoQuality_Default,
             &G::setArraySettings_StopMotion_VideoQuality_Contents);
    l.record({"Settings", "StopMotion", "FileNameSettings", "Prefix"},
             &G::setStrSettings_StopMotion_FileNameSettings_Prefix_Current,
             &G::setStrSettings_StopMotion_FileNameSettings_Prefix_Default);
    l.record({"Settings", "StopMotion", "FileNameSettings", "NamedBy"},
             &G::setStrSettings_StopMotion_FileNameSettings_NamedBy_Current,
             &G::setStrSettings_StopMotion_FileNameSettings_NamedBy_Default,
             &G::setArraySettings_StopMotion_FileNameSettings_NamedBy_Contents);

    l.record({"Settings", "ExportLog"}, &G::setStrSettings_ExportLog_Current, &G::setStrSettings_ExportLog_Default);
}
