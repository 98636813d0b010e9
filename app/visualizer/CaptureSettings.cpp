#include "visualizer/CaptureSettings.h"

#include "devices/DeviceRecords.h"

namespace visualizer {

static int64_t integerOr(const std::string& text, int64_t fallback)
{
    auto v = settingInteger(text);
    return v ? *v : fallback;
}

SnapshotFileSettings snapshotFileSettings(const GlobalVar& gv)
{
    SnapshotFileSettings s;
    s.outputFolder = gv.stringOfPath_Output();
    s.outputFormat = gv.strSettings_Snapshot_OutputFormat_Current();
    s.quality = gv.strSettings_Snapshot_Quality_Current();
    s.prefix = gv.strSettings_Snapshot_FileNameSettings_Prefix_Current();
    s.namedBy = gv.strSettings_Snapshot_FileNameSettings_NamedBy_Current();
    return s;
}

SnapshotGeometry snapshotGeometry(const GlobalVar& gv, int liveW, int liveH, bool pipShown)
{
    SnapshotGeometry g;
    g.liveWidth = liveW;
    g.liveHeight = liveH;
    g.zoom = gv.fZoomValue_Visualizer();
    if (!(g.zoom >= 1.f && g.zoom <= 3.f))
        g.zoom = 1.f;
    g.rotateIndex = gv.indexOfSelectedRotate_Visualizer();
    g.mergePip = pipShown && integerOr(gv.strSettings_PIP_CaptureWithMerge_Current(), 0) == 1;
    g.mergePosition = int(integerOr(gv.strSettings_PIP_MergePosition_Current(), 1));
    return g;
}

bool snapshotAnnotationsOn(const GlobalVar& gv) { return integerOr(gv.strSettings_Snapshot_Annotations_Current(), 0) == 1; }

bool stillsFromRing(const GlobalVar& gv) { return integerOr(gv.strApp_USB_Main_CapNew(), 0) != 0; }

RecordingRequest recordingRequest(const GlobalVar& gv, int formatW, int formatH, bool softwareRotation, bool hasVideo,
                                  bool hasAudio)
{
    RecordingRequest r;
    r.outputFormat = gv.strSettings_Recording_OutputFormat_Current();
    r.videoQuality = gv.strSettings_Recording_VideoQuality_Current();
    r.prefix = gv.strSettings_Recording_FileNameSettings_Prefix_Current();
    r.namedBy = gv.strSettings_Recording_FileNameSettings_NamedBy_Current();
    r.outputFolder = gv.stringOfPath_Output();
    r.temporaryFolder = gv.stringOfPath_SharedPublicTemp();
    r.formatWidth = formatW;
    r.formatHeight = formatH;
    r.rotateIndex = int(gv.indexOfSelectedRotate_Visualizer());
    r.softwareRotation = softwareRotation;
    r.wifi = gv.nConnectionType() != kConnectionUSB;
    r.hasVideo = hasVideo;
    r.hasAudio = hasAudio;
    return r;
}

bool recordSound(const GlobalVar& gv) { return gv.strSettings_Recording_EnableMicrophone_Current() == "1"; }

StopMotionExportRequest stopMotionExportRequest(const GlobalVar& gv, int formatW, int formatH, int64_t fpsIndex)
{
    StopMotionExportRequest r;
    r.outputFormat = gv.strSettings_StopMotion_OutputFormat_Current();
    r.videoQuality = gv.strSettings_StopMotion_VideoQuality_Current();
    r.prefix = gv.strSettings_StopMotion_FileNameSettings_Prefix_Current();
    r.namedBy = gv.strSettings_StopMotion_FileNameSettings_NamedBy_Current();
    r.outputFolder = gv.stringOfPath_Output();
    r.formatWidth = formatW;
    r.formatHeight = formatH;
    r.rotateIndex = gv.indexOfSelectedRotate_Visualizer();
    r.fpsIndex = fpsIndex;
    return r;
}

std::shared_ptr<MyVideoFormat2> selectedFormat(const GlobalVar& gv)
{
    return gv.nConnectionType() != kConnectionUSB ? gv.mySelectedWiFiDevFormat_Visualizer() : gv.mySelectedVideoFormat_Visualizer();
}

DocumentCaptureState documentCaptureState(const GlobalVar& gv, const preview::RectD& renderRect)
{
    DocumentCaptureState s;
    s.zoom = gv.fZoomValue_Visualizer();
    s.rotateIndex = gv.indexOfSelectedRotate_Visualizer();
    s.manualCrop = gv.isDocumentCrop_ManualCrop();
    s.handles = {gv.pt_PerspectiveCorrection_BL(), gv.pt_PerspectiveCorrection_BR(), gv.pt_PerspectiveCorrection_TR(),
                 gv.pt_PerspectiveCorrection_TL()};
    s.rectangles = gv.arrayVNRectangleObservation_withPrevOffset();
    s.renderRect = renderRect;
    s.scale = gv.fDocScaleValue();
    s.multipleCropping = settingsInt(gv.strSettings_Document_EnableMultipleCropping_Current()) != 0;
    if (auto f = selectedFormat(gv)) {
        s.swInterpolation = f->isSWInterpolationFormat;
        s.formatWidth = f->width;
        s.formatHeight = f->height;
        s.dependWidth = f->nDependWidth;
        s.dependHeight = f->nDependHeight;
    }
    return s;
}

} // namespace visualizer
