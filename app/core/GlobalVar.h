// The process-wide store of what more than one window needs: window and mode state, the live
// controllers of each mode, the working folders, the settings document and its string mirror,
// device lists and selections, tool states, annotation lists and document-crop state.
//
// Each field has a getter named after it and a setter "set" + the name with its first letter
// raised. Fields are read and written from the main thread, worker threads and capture queues,
// so every one is safe on its own: scalars are atomics, texts, geometry and value lists are
// copied in and out under a lock, records and shared lists are shared_ptr swapped under a lock.
// The lists themselves (SharedArray) lock each operation. The four split-screen panes' fields
// are one PaneState record each, reached by pane(1) ... pane(4).
#pragma once

#include "core/SharedArray.h"
#include "core/StateCodes.h"
#include "platform/Geometry.h"
#include "platform/PropertyList.h"

#include <QImage>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Records of the other folders, held here by reference only and defined where they are made:
// the camera link's records and channels, the Wi-Fi stand-ins CWWiFiClient,
// CWInterface and CWNetwork, annotation (MyVMObj, MySSObj), whiteboard (MyWBPageObjs, MyWBObj,
// MyWBSelectObj) and the output-folder lister (FindMyOutput).
class MyVideo2;
class MyVideoFormat2;
class MyAudio2;
class MyWiFiDevice2;
class FindMyDevice2;
class VVUVCController;
class KestalCOM;
class CWWiFiClient;
class CWInterface;
class CWNetwork;
class MyVMObj;
class MySSObj;
class MyWBPageObjs;
class MyWBObj;
class MyWBSelectObj;
class FindMyOutput;

// A controller that owns a window which the next mode's controller closes.
class AppViewController {
public:
    virtual ~AppViewController() = default;
    virtual void closeWindow() = 0;
};

// The mouse-tracking area of the current mode window: the rectangle it covers (view points)
// and the option bits it was made with.
struct TrackingArea {
    platform::CGRect rect;
    unsigned options = 0; // TrackingOption bits
    const void* owner = nullptr;
};
enum TrackingOption : unsigned {
    kTrackingMouseEnteredAndExited = 0x01,
    kTrackingMouseMoved = 0x02,
    kTrackingActiveInKeyWindow = 0x20,
    kTrackingInVisibleRect = 0x200, // follows the view's visible rectangle
};

// One rectangle found in a frame: corners normalised to 0..1 of the picture, origin bottom left.
struct VNRectangleObservation {
    platform::CGPoint topLeft, topRight, bottomRight, bottomLeft;
    float confidence = 0;
    bool operator==(const VNRectangleObservation&) const = default;
};

template <class T>
using RecordArray = SharedArray<std::shared_ptr<T>>;

namespace globalvar_detail {

template <class T>
class Locked {
public:
    T get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T v)
    {
        T old;
        {
            std::lock_guard lock(mutex_);
            std::swap(old, value_);
            value_ = std::move(v);
        }
        // The old value is released outside the lock: a record's destructor may reach GlobalVar.
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace globalvar_detail

#define GV_SCALAR(T, name, setter)                                                             \
public:                                                                                        \
    T name() const { return name##_.load(); }                                                  \
    void setter(T v) { name##_.store(v); }                                                     \
                                                                                               \
private:                                                                                       \
    std::atomic<T> name##_{};

#define GV_VALUE(T, name, setter)                                                              \
public:                                                                                        \
    T name() const { return name##_.get(); }                                                   \
    void setter(T v) { name##_.set(std::move(v)); }                                            \
                                                                                               \
private:                                                                                       \
    globalvar_detail::Locked<T> name##_;

#define GV_OBJECT(T, name, setter) GV_VALUE(std::shared_ptr<T>, name, setter)

// A shared list that starts absent (null), as the first user creates it. name_ensure() creates
// it when absent, as one step, and returns it.
#define GV_LIST(E, name, setter)                                                               \
public:                                                                                        \
    std::shared_ptr<SharedArray<E>> name() const { return name##_.get(); }                     \
    void setter(std::shared_ptr<SharedArray<E>> v) { name##_.set(std::move(v)); }              \
    std::shared_ptr<SharedArray<E>> name##_ensure()                                            \
    {                                                                                          \
        std::lock_guard lock(ensureMutex_);                                                    \
        auto list = name##_.get();                                                             \
        if (!list) {                                                                           \
            list = std::make_shared<SharedArray<E>>();                                         \
            name##_.set(list);                                                                 \
        }                                                                                      \
        return list;                                                                           \
    }                                                                                          \
                                                                                               \
private:                                                                                       \
    globalvar_detail::Locked<std::shared_ptr<SharedArray<E>>> name##_;

#define GV_ARRAY(T, name, setter) GV_LIST(std::shared_ptr<T>, name, setter)
#define GV_VALUE_ARRAY(E, name, setter) GV_LIST(E, name, setter)

// One split-screen pane: its camera (USB or Wi-Fi), format and camera link, and its view (preview
// state, fit scale, clip view, zoom, rotation, freeze, lamp, the picture opened in it). Each field
// is safe on its own, as GlobalVar's are.
class PaneState {
public:
    PaneState() = default;
    PaneState(const PaneState&) = delete;
    PaneState& operator=(const PaneState&) = delete;

    // Device and format
    GV_SCALAR(int64_t, indexOfSelectedSSDevice, setIndexOfSelectedSSDevice)
    GV_OBJECT(MyVideo2, mySelectedSSVideo, setMySelectedSSVideo)
    GV_ARRAY(MyVideoFormat2, arraySSVideoFormats, setArraySSVideoFormats)
    GV_SCALAR(int64_t, indexOfSelectedSSDeviceFormat, setIndexOfSelectedSSDeviceFormat)
    GV_OBJECT(MyVideoFormat2, mySelectedSSVideoFormat, setMySelectedSSVideoFormat)
    GV_OBJECT(VVUVCController, uvcSS, setUvcSS)
    GV_SCALAR(int64_t, indexOfSelectedSSWiFiDevice, setIndexOfSelectedSSWiFiDevice)
    GV_OBJECT(MyWiFiDevice2, mySelectedSSWiFiDevice, setMySelectedSSWiFiDevice)
    GV_ARRAY(MyVideoFormat2, arraySSWiFiFormats, setArraySSWiFiFormats)
    GV_SCALAR(int64_t, indexOfSelectedSSWiFiFormat, setIndexOfSelectedSSWiFiFormat)
    GV_OBJECT(MyVideoFormat2, mySelectedSSWiFiFormat, setMySelectedSSWiFiFormat)
    GV_OBJECT(KestalCOM, objKestal, setObjKestal)

    // Content and view state
    GV_SCALAR(int64_t, nStatus_Preview, setNStatus_Preview)
    GV_SCALAR(bool, isPreviewing, setIsPreviewing)
    GV_SCALAR(int64_t, nPreviewStatus, setNPreviewStatus)
    GV_SCALAR(int64_t, nPreviewStatus_bak, setNPreviewStatus_bak)
    GV_SCALAR(float, fSSFitScale, setFSSFitScale)
    GV_VALUE(platform::CGRect, rectSSClipView, setRectSSClipView)
    GV_VALUE(platform::CGSize, sizeSSClipView_bak, setSizeSSClipView_bak)
    GV_SCALAR(int64_t, lSSZoom, setLSSZoom)
    GV_SCALAR(float, fSSZoom, setFSSZoom)
    GV_SCALAR(int64_t, nSSRotate, setNSSRotate)
    GV_SCALAR(int64_t, nSSRotate_bak, setNSSRotate_bak)
    GV_SCALAR(bool, isSSFreeze, setIsSSFreeze)
    GV_SCALAR(int64_t, nSSLamp, setNSSLamp)
    GV_VALUE(std::string, stringOfOpenImage, setStringOfOpenImage)
    GV_VALUE(std::string, urlOfOpenImage, setUrlOfOpenImage)

private:
    std::mutex ensureMutex_;
};

class GlobalVar {
public:
    // The one instance, created on first use by any thread; never freed.
    static GlobalVar& sharedInstance();

    GlobalVar(const GlobalVar&) = delete;
    GlobalVar& operator=(const GlobalVar&) = delete;

    // A new mode window closes the window of the mode the user came from (whose segue flag is
    // set) and clears that flag; the caller's own window and its own flag are left alone.
    void closeWindowsSeguedFrom(const AppViewController* self, bool (GlobalVar::*ownFlag)() const);

    // Settings document. The whole tree read from the public copy; null when no dictionary could
    // be read (then every read yields nothing and every change is dropped). One lock serialises
    // every walk, change and save of the tree.
    std::optional<platform::PValue> plistSettingsData() const;
    void setPlistSettingsData(std::optional<platform::PValue> tree);
    // The value at a key path ({"Settings", "ExportLog", "Current"}); empty when any key is missing.
    std::optional<platform::PValue> plistSettingsValue(std::initializer_list<std::string> path) const;
    // The text at a key path: strings as they are, numbers in decimal; empty when missing.
    std::string plistSettingsString(std::initializer_list<std::string> path) const;
    // Sets the value under the last key of the path, in the dictionary the other keys lead to,
    // then saves the whole tree. A missing dictionary on the way changes nothing; the tree is
    // saved all the same. Returns whether the save succeeded.
    bool updatePlistSettings(std::initializer_list<std::string> path, platform::PValue value);
    // Runs edit on the tree (null when there is none) under the lock, then saves once.
    bool editPlistSettings(const std::function<void(platform::PValue* root)>& edit);
    // Writes the tree atomically to plistSettingsPath_SharedPublic.
    bool savePlistSettings();

    // Window and mode state
    GV_SCALAR(double, fWindowWidth, setFWindowWidth)
    GV_SCALAR(double, fWindowHeight, setFWindowHeight)
    GV_SCALAR(double, fViewWidth, setFViewWidth)
    GV_SCALAR(double, fViewHeight, setFViewHeight)
    GV_SCALAR(double, fViewWidth_bak, setFViewWidth_bak)
    GV_SCALAR(double, fViewHeight_bak, setFViewHeight_bak)
    GV_SCALAR(double, fView_DrawObjsLayer_W, setFView_DrawObjsLayer_W)
    GV_SCALAR(double, fView_DrawObjsLayer_H, setFView_DrawObjsLayer_H)
    GV_VALUE(platform::CGRect, rectWindowPos, setRectWindowPos)
    GV_SCALAR(bool, isWindowFullScreen, setIsWindowFullScreen)
    GV_SCALAR(bool, isChangeMode, setIsChangeMode)
    GV_SCALAR(int32_t, nMainMode, setNMainMode)
    GV_SCALAR(int32_t, nFuncExpandSelected, setNFuncExpandSelected)
    GV_SCALAR(int32_t, nConnectionType, setNConnectionType)

    // Controller references and segue flags
    GV_OBJECT(AppViewController, myViewController_Startup, setMyViewController_Startup)
    GV_SCALAR(bool, isSegueFrom_Startup, setIsSegueFrom_Startup)
    GV_OBJECT(AppViewController, myViewController_SetOutput, setMyViewController_SetOutput)
    GV_SCALAR(bool, isSegueFrom_SetOutput, setIsSegueFrom_SetOutput)
    GV_OBJECT(AppViewController, myViewController_Main, setMyViewController_Main)
    GV_SCALAR(bool, isSegueFrom_Main, setIsSegueFrom_Main)
    GV_OBJECT(AppViewController, myViewController_SplitScreen, setMyViewController_SplitScreen)
    GV_SCALAR(bool, isSegueFrom_SplitScreen, setIsSegueFrom_SplitScreen)
    GV_OBJECT(AppViewController, myViewController_WhiteBoard, setMyViewController_WhiteBoard)
    GV_SCALAR(bool, isSegueFrom_WhiteBoard, setIsSegueFrom_WhiteBoard)
    GV_OBJECT(AppViewController, myViewController_SelectConnection, setMyViewController_SelectConnection)

    // Folders and paths
    GV_VALUE(std::string, stringOfPath_SharedPublic, setStringOfPath_SharedPublic)
    GV_VALUE(std::string, stringOfPath_SharedPublicTemp, setStringOfPath_SharedPublicTemp)
    GV_VALUE(std::string, stringOfPath_SharedPublicStopMotion, setStringOfPath_SharedPublicStopMotion)
    GV_VALUE(std::string, stringOfPath_SharedPublicLog, setStringOfPath_SharedPublicLog)
    GV_VALUE(std::string, stringOfPath_LogFile, setStringOfPath_LogFile)
    GV_VALUE(std::string, stringOfPath_SharedPublicDocMulti, setStringOfPath_SharedPublicDocMulti)
    GV_VALUE(std::string, stringOfPath_Output, setStringOfPath_Output)

    // Settings document paths (the tree itself is below)
    GV_VALUE(std::string, plistSettingsPath_BuildIn, setPlistSettingsPath_BuildIn)
    GV_VALUE(std::string, plistSettingsPath_SharedPublic, setPlistSettingsPath_SharedPublic)
    // What the start-up found wrong with the settings file, told once by the first window shown
    // (which empties it); empty when the file was sound.
    GV_VALUE(std::string, settingsDocumentNotice, setSettingsDocumentNotice)

    // Discovery, capture and output
    GV_SCALAR(bool, isFindDevicesFinish, setIsFindDevicesFinish)
    GV_SCALAR(bool, isAVCaptureSessionErrorKey, setIsAVCaptureSessionErrorKey)
    GV_OBJECT(FindMyOutput, myOutput, setMyOutput)
    GV_OBJECT(TrackingArea, trackingArea_For_View_USide, setTrackingArea_For_View_USide)

    // Settings mirror
    GV_VALUE(std::string, strSettings_General_ShowTooltip_Current, setStrSettings_General_ShowTooltip_Current)
    GV_VALUE(std::string, strSettings_General_ShowTooltip_Default, setStrSettings_General_ShowTooltip_Default)
    GV_VALUE(std::string, strSettings_General_EnablePTZView_Current, setStrSettings_General_EnablePTZView_Current)
    GV_VALUE(std::string, strSettings_General_EnablePTZView_Default, setStrSettings_General_EnablePTZView_Default)
    GV_VALUE(std::string, strSettings_General_WifiAutoConnection_Current, setStrSettings_General_WifiAutoConnection_Current)
    GV_VALUE(std::string, strSettings_General_WifiAutoConnection_Default, setStrSettings_General_WifiAutoConnection_Default)
    GV_VALUE(std::string, strSettings_PIP_CaptureWithMerge_Current, setStrSettings_PIP_CaptureWithMerge_Current)
    GV_VALUE(std::string, strSettings_PIP_CaptureWithMerge_Default, setStrSettings_PIP_CaptureWithMerge_Default)
    GV_VALUE(std::string, strSettings_PIP_MergePosition_Current, setStrSettings_PIP_MergePosition_Current)
    GV_VALUE(std::string, strSettings_PIP_MergePosition_Default, setStrSettings_PIP_MergePosition_Default)
    GV_VALUE(std::string, strSettings_Snapshot_OutputFormat_Current, setStrSettings_Snapshot_OutputFormat_Current)
    GV_VALUE(std::string, strSettings_Snapshot_OutputFormat_Default, setStrSettings_Snapshot_OutputFormat_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Snapshot_OutputFormat_Contents, setArraySettings_Snapshot_OutputFormat_Contents)
    GV_VALUE(std::string, strSettings_Snapshot_Quality_Current, setStrSettings_Snapshot_Quality_Current)
    GV_VALUE(std::string, strSettings_Snapshot_Quality_Default, setStrSettings_Snapshot_Quality_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Snapshot_Quality_Contents, setArraySettings_Snapshot_Quality_Contents)
    GV_VALUE(std::string, strSettings_Snapshot_Annotations_Current, setStrSettings_Snapshot_Annotations_Current)
    GV_VALUE(std::string, strSettings_Snapshot_Annotations_Default, setStrSettings_Snapshot_Annotations_Default)
    GV_VALUE(std::string, strSettings_Snapshot_FileNameSettings_Prefix_Current, setStrSettings_Snapshot_FileNameSettings_Prefix_Current)
    GV_VALUE(std::string, strSettings_Snapshot_FileNameSettings_Prefix_Default, setStrSettings_Snapshot_FileNameSettings_Prefix_Default)
    GV_VALUE(std::string, strSettings_Snapshot_FileNameSettings_NamedBy_Current, setStrSettings_Snapshot_FileNameSettings_NamedBy_Current)
    GV_VALUE(std::string, strSettings_Snapshot_FileNameSettings_NamedBy_Default, setStrSettings_Snapshot_FileNameSettings_NamedBy_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Snapshot_FileNameSettings_NamedBy_Contents, setArraySettings_Snapshot_FileNameSettings_NamedBy_Contents)
    GV_VALUE(std::string, strSettings_Recording_OutputFormat_Current, setStrSettings_Recording_OutputFormat_Current)
    GV_VALUE(std::string, strSettings_Recording_OutputFormat_Default, setStrSettings_Recording_OutputFormat_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Recording_OutputFormat_Contents, setArraySettings_Recording_OutputFormat_Contents)
    GV_VALUE(std::string, strSettings_Recording_VideoQuality_Current, setStrSettings_Recording_VideoQuality_Current)
    GV_VALUE(std::string, strSettings_Recording_VideoQuality_Default, setStrSettings_Recording_VideoQuality_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Recording_VideoQuality_Contents, setArraySettings_Recording_VideoQuality_Contents)
    GV_VALUE(std::string, strSettings_Recording_EnableMicrophone_Current, setStrSettings_Recording_EnableMicrophone_Current)
    GV_VALUE(std::string, strSettings_Recording_EnableMicrophone_Default, setStrSettings_Recording_EnableMicrophone_Default)
    GV_VALUE(std::string, strSettings_Recording_FileNameSettings_Prefix_Current, setStrSettings_Recording_FileNameSettings_Prefix_Current)
    GV_VALUE(std::string, strSettings_Recording_FileNameSettings_Prefix_Default, setStrSettings_Recording_FileNameSettings_Prefix_Default)
    GV_VALUE(std::string, strSettings_Recording_FileNameSettings_NamedBy_Current, setStrSettings_Recording_FileNameSettings_NamedBy_Current)
    GV_VALUE(std::string, strSettings_Recording_FileNameSettings_NamedBy_Default, setStrSettings_Recording_FileNameSettings_NamedBy_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Recording_FileNameSettings_NamedBy_Contents, setArraySettings_Recording_FileNameSettings_NamedBy_Contents)
    GV_VALUE(std::string, strSettings_StopMotion_OutputFormat_Current, setStrSettings_StopMotion_OutputFormat_Current)
    GV_VALUE(std::string, strSettings_StopMotion_OutputFormat_Default, setStrSettings_StopMotion_OutputFormat_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_StopMotion_OutputFormat_Contents, setArraySettings_StopMotion_OutputFormat_Contents)
    GV_VALUE(std::string, strSettings_StopMotion_VideoQuality_Current, setStrSettings_StopMotion_VideoQuality_Current)
    GV_VALUE(std::string, strSettings_StopMotion_VideoQuality_Default, setStrSettings_StopMotion_VideoQuality_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_StopMotion_VideoQuality_Contents, setArraySettings_StopMotion_VideoQuality_Contents)
    GV_VALUE(std::string, strSettings_StopMotion_FileNameSettings_Prefix_Current, setStrSettings_StopMotion_FileNameSettings_Prefix_Current)
    GV_VALUE(std::string, strSettings_StopMotion_FileNameSettings_Prefix_Default, setStrSettings_StopMotion_FileNameSettings_Prefix_Default)
    GV_VALUE(std::string, strSettings_StopMotion_FileNameSettings_NamedBy_Current, setStrSettings_StopMotion_FileNameSettings_NamedBy_Current)
    GV_VALUE(std::string, strSettings_StopMotion_FileNameSettings_NamedBy_Default, setStrSettings_StopMotion_FileNameSettings_NamedBy_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_StopMotion_FileNameSettings_NamedBy_Contents, setArraySettings_StopMotion_FileNameSettings_NamedBy_Contents)
    GV_VALUE(std::string, strSettings_Document_EnableMultipleCropping_Current, setStrSettings_Document_EnableMultipleCropping_Current)
    GV_VALUE(std::string, strSettings_Document_EnableMultipleCropping_Default, setStrSettings_Document_EnableMultipleCropping_Default)
    GV_VALUE(std::string, strSettings_Document_ColorMode_Current, setStrSettings_Document_ColorMode_Current)
    GV_VALUE(std::string, strSettings_Document_ColorMode_Default, setStrSettings_Document_ColorMode_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Document_ColorMode_Contents, setArraySettings_Document_ColorMode_Contents)
    GV_VALUE(std::string, strSettings_Document_OutputFormat_Current, setStrSettings_Document_OutputFormat_Current)
    GV_VALUE(std::string, strSettings_Document_OutputFormat_Default, setStrSettings_Document_OutputFormat_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Document_OutputFormat_Contents, setArraySettings_Document_OutputFormat_Contents)
    GV_VALUE(std::string, strSettings_Document_Quality_Current, setStrSettings_Document_Quality_Current)
    GV_VALUE(std::string, strSettings_Document_Quality_Default, setStrSettings_Document_Quality_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Document_Quality_Contents, setArraySettings_Document_Quality_Contents)
    GV_VALUE(std::string, strSettings_Document_PDFUlvo_Image_Current, setStrSettings_Document_PDFUlvo_Image_Current)
    GV_VALUE(std::string, strSettings_Document_PDFUlvo_Image_Default, setStrSettings_Document_PDFUlvo_Image_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Document_PDFUlvo_Image_Content, setArraySettings_Document_PDFUlvo_Image_Content)
    GV_VALUE(std::string, strSettings_Document_PDFUlvo_Searchable_Current, setStrSettings_Document_PDFUlvo_Searchable_Current)
    GV_VALUE(std::string, strSettings_Document_PDFUlvo_Searchable_Default, setStrSettings_Document_PDFUlvo_Searchable_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Document_PDFUlvo_Searchable_Content, setArraySettings_Document_PDFUlvo_Searchable_Content)
    GV_VALUE(std::string, strSettings_Document_PaperSize_Current, setStrSettings_Document_PaperSize_Current)
    GV_VALUE(std::string, strSettings_Document_PaperSize_Default, setStrSettings_Document_PaperSize_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Document_PaperSize_Contents, setArraySettings_Document_PaperSize_Contents)
    GV_VALUE(std::string, strSettings_Document_OCRLanguage_Current, setStrSettings_Document_OCRLanguage_Current)
    GV_VALUE(std::string, strSettings_Document_OCRLanguage_Default, setStrSettings_Document_OCRLanguage_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Document_OCRLanguage_Contents, setArraySettings_Document_OCRLanguage_Contents)
    GV_VALUE(std::string, strSettings_Document_FileNameSettings_Prefix_Current, setStrSettings_Document_FileNameSettings_Prefix_Current)
    GV_VALUE(std::string, strSettings_Document_FileNameSettings_Prefix_Default, setStrSettings_Document_FileNameSettings_Prefix_Default)
    GV_VALUE(std::string, strSettings_Document_FileNameSettings_NamedBy_Current, setStrSettings_Document_FileNameSettings_NamedBy_Current)
    GV_VALUE(std::string, strSettings_Document_FileNameSettings_NamedBy_Default, setStrSettings_Document_FileNameSettings_NamedBy_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Document_FileNameSettings_NamedBy_Contents, setArraySettings_Document_FileNameSettings_NamedBy_Contents)
    GV_VALUE(std::string, strSettings_Document_Multipage_OutputFormat_Current, setStrSettings_Document_Multipage_OutputFormat_Current)
    GV_VALUE(std::string, strSettings_Document_Multipage_OutputFormat_Default, setStrSettings_Document_Multipage_OutputFormat_Default)
    GV_VALUE(std::vector<std::string>, arraySettings_Document_Multipage_OutputFormat_Contents, setArraySettings_Document_Multipage_OutputFormat_Contents)
    GV_VALUE(std::string, strSettings_Document_Multipage_DeleteImagesAfterSaving_Current, setStrSettings_Document_Multipage_DeleteImagesAfterSaving_Current)
    GV_VALUE(std::string, strSettings_Document_Multipage_DeleteImagesAfterSaving_Default, setStrSettings_Document_Multipage_DeleteImagesAfterSaving_Default)
    GV_VALUE(std::string, strSettings_ExportLog_Current, setStrSettings_ExportLog_Current)
    GV_VALUE(std::string, strSettings_ExportLog_Default, setStrSettings_ExportLog_Default)
    GV_VALUE(std::string, strApp_StartConnectionType_Current, setStrApp_StartConnectionType_Current)
    GV_VALUE(std::string, strApp_StartConnectionType_Default, setStrApp_StartConnectionType_Default)
    GV_VALUE(std::string, strApp_Visualizer_Resolution, setStrApp_Visualizer_Resolution)
    GV_VALUE(std::string, strApp_StopMotion_FPS_Index, setStrApp_StopMotion_FPS_Index)
    GV_VALUE(std::string, strApp_ColorOption_isSet, setStrApp_ColorOption_isSet)
    GV_VALUE(std::vector<uint8_t>, dataApp_ColorOption_Color, setDataApp_ColorOption_Color)
    GV_VALUE(std::string, strApp_USB_Main_CapNew, setStrApp_USB_Main_CapNew)

    // Working copies of the settings pages
    GV_VALUE(std::string, strGeneralSetting_Output, setStrGeneralSetting_Output)
    GV_VALUE(std::string, strGeneralSetting_ShowTooltip, setStrGeneralSetting_ShowTooltip)
    GV_VALUE(std::string, strGeneralSetting_EnablePTZView, setStrGeneralSetting_EnablePTZView)
    GV_VALUE(std::string, strGeneralSetting_WifiAutoConnection, setStrGeneralSetting_WifiAutoConnection)
    GV_VALUE(std::string, strPIPSetting_CaptureWithMerge, setStrPIPSetting_CaptureWithMerge)
    GV_VALUE(std::string, strPIPSetting_MergePosition, setStrPIPSetting_MergePosition)
    GV_VALUE(std::string, strSnapshotSetting_OutputFormat, setStrSnapshotSetting_OutputFormat)
    GV_VALUE(std::string, strSnapshotSetting_Quality, setStrSnapshotSetting_Quality)
    GV_VALUE(std::string, strSnapshotSetting_Annotations, setStrSnapshotSetting_Annotations)
    GV_VALUE(std::string, strSnapshotSetting_Prefix, setStrSnapshotSetting_Prefix)
    GV_VALUE(std::string, strSnapshotSetting_NamedBy, setStrSnapshotSetting_NamedBy)
    GV_VALUE(std::string, strRecordingSetting_OutputFormat, setStrRecordingSetting_OutputFormat)
    GV_VALUE(std::string, strRecordingSetting_VideoQuality, setStrRecordingSetting_VideoQuality)
    GV_VALUE(std::string, strRecordingSetting_EnableMicrophone, setStrRecordingSetting_EnableMicrophone)
    GV_VALUE(std::string, strRecordingSetting_Prefix, setStrRecordingSetting_Prefix)
    GV_VALUE(std::string, strRecordingSetting_NamedBy, setStrRecordingSetting_NamedBy)
    GV_VALUE(std::string, strStopMotionSetting_OutputFormat, setStrStopMotionSetting_OutputFormat)
    GV_VALUE(std::string, strStopMotionSetting_VideoQuality, setStrStopMotionSetting_VideoQuality)
    GV_VALUE(std::string, strStopMotionSetting_Prefix, setStrStopMotionSetting_Prefix)
    GV_VALUE(std::string, strStopMotionSetting_NamedBy, setStrStopMotionSetting_NamedBy)
    GV_VALUE(std::string, strDocumentSetting_EnableMultipleCropping, setStrDocumentSetting_EnableMultipleCropping)
    GV_VALUE(std::string, strDocumentSetting_ColorMode, setStrDocumentSetting_ColorMode)
    GV_VALUE(std::string, strDocumentSetting_OutputFormat, setStrDocumentSetting_OutputFormat)
    GV_VALUE(std::string, strDocumentSetting_Quality, setStrDocumentSetting_Quality)
    GV_VALUE(std::string, strDocumentSetting_PDFUlvo_Image, setStrDocumentSetting_PDFUlvo_Image)
    GV_VALUE(std::string, strDocumentSetting_PDFUlvo_Searchable, setStrDocumentSetting_PDFUlvo_Searchable)
    GV_VALUE(std::string, strDocumentSetting_PaperSize, setStrDocumentSetting_PaperSize)
    GV_VALUE(std::string, strDocumentSetting_OCRLanguage, setStrDocumentSetting_OCRLanguage)
    GV_VALUE(std::string, strDocumentSetting_Prefix, setStrDocumentSetting_Prefix)
    GV_VALUE(std::string, strDocumentSetting_NamedBy, setStrDocumentSetting_NamedBy)
    GV_VALUE(std::string, strExportLogEnable, setStrExportLogEnable)
    GV_SCALAR(int32_t, nPDFImageCompression, setNPDFImageCompression)
    GV_SCALAR(int32_t, nPDFSearchableCompression, setNPDFSearchableCompression)

    // Visualizer cameras and microphone (USB)
    GV_ARRAY(MyVideo2, arrayVideo_Visualizer, setArrayVideo_Visualizer)
    GV_SCALAR(int64_t, indexOfSelectedVideo_Visualizer, setIndexOfSelectedVideo_Visualizer)
    GV_OBJECT(MyVideo2, mySelectedVideo_Visualizer, setMySelectedVideo_Visualizer)
    GV_ARRAY(MyVideo2, arrayVideo_VisualizerPIP, setArrayVideo_VisualizerPIP)
    GV_SCALAR(int64_t, indexOfSelectedVideo_VisualizerPIP, setIndexOfSelectedVideo_VisualizerPIP)
    GV_OBJECT(MyVideo2, mySelectedVideo_VisualizerPIP, setMySelectedVideo_VisualizerPIP)
    GV_ARRAY(MyAudio2, arrayAudio_Visualizer, setArrayAudio_Visualizer)
    GV_SCALAR(int64_t, indexOfSelectedAudio, setIndexOfSelectedAudio)
    GV_OBJECT(MyAudio2, mySelectedAudio, setMySelectedAudio)
    GV_OBJECT(VVUVCController, uvcSelectedVideo_Visualizer, setUvcSelectedVideo_Visualizer)
    GV_ARRAY(MyVideoFormat2, arrayMySelectedVideoFormats_Visualizer, setArrayMySelectedVideoFormats_Visualizer)
    GV_SCALAR(int64_t, indexOfSelectedVideoFormat_Visualizer, setIndexOfSelectedVideoFormat_Visualizer)
    GV_OBJECT(MyVideoFormat2, mySelectedVideoFormat_Visualizer, setMySelectedVideoFormat_Visualizer)
    GV_ARRAY(MyVideoFormat2, arrayMySelectedVideoFormats_VisualizerPIP, setArrayMySelectedVideoFormats_VisualizerPIP)
    GV_SCALAR(int64_t, indexOfSelectedVideoFormat_VisualizerPIP, setIndexOfSelectedVideoFormat_VisualizerPIP)
    GV_OBJECT(MyVideoFormat2, mySelectedVideoFormat_VisualizerPIP, setMySelectedVideoFormat_VisualizerPIP)

    // Visualizer camera (Wi-Fi)
    GV_ARRAY(MyWiFiDevice2, arrayWiFiDev_Visualizer, setArrayWiFiDev_Visualizer)
    GV_SCALAR(int64_t, indexOfSelectedWiFiDev_Visualizer, setIndexOfSelectedWiFiDev_Visualizer)
    GV_OBJECT(MyWiFiDevice2, mySelectedWiFiDev_Visualizer, setMySelectedWiFiDev_Visualizer)
    GV_ARRAY(MyVideoFormat2, arrayMySelectedWiFiDevFormats_Visualizer, setArrayMySelectedWiFiDevFormats_Visualizer)
    GV_SCALAR(int64_t, indexOfSelectedWiFiDevFormat_Visualizer, setIndexOfSelectedWiFiDevFormat_Visualizer)
    GV_OBJECT(MyVideoFormat2, mySelectedWiFiDevFormat_Visualizer, setMySelectedWiFiDevFormat_Visualizer)

    // Visualizer view state
    GV_SCALAR(int64_t, nPreviewStatus_Visualizer, setNPreviewStatus_Visualizer)
    GV_SCALAR(int64_t, nPreviewStatus_Visualizer_backup, setNPreviewStatus_Visualizer_backup)
    GV_SCALAR(float, fZoomValue_Visualizer, setFZoomValue_Visualizer)
    GV_SCALAR(bool, isEnable_FreezeLiveVideo_Visualizer, setIsEnable_FreezeLiveVideo_Visualizer)
    GV_SCALAR(int64_t, indexOfSelectedRotate_Visualizer, setIndexOfSelectedRotate_Visualizer)
    GV_SCALAR(int64_t, indexOfSelectedRotate_Visualizer_backup, setIndexOfSelectedRotate_Visualizer_backup)
    GV_SCALAR(int64_t, indexOfSelectedLamp_Visualizer, setIndexOfSelectedLamp_Visualizer)
    GV_SCALAR(bool, isVideoRecording, setIsVideoRecording)
    GV_SCALAR(bool, isMENUVisualizer_DeviceChanged, setIsMENUVisualizer_DeviceChanged)

    // Whiteboard picture-in-picture camera and microphone
    GV_ARRAY(MyVideo2, arrayWBVideoPIPDevices, setArrayWBVideoPIPDevices)
    GV_SCALAR(int64_t, indexOfSelectedWBVideoPIP, setIndexOfSelectedWBVideoPIP)
    GV_OBJECT(MyVideo2, mySelectedWBVideoPIP, setMySelectedWBVideoPIP)
    GV_ARRAY(MyVideoFormat2, arrayMySelectedWBVideoPIPFormats, setArrayMySelectedWBVideoPIPFormats)
    GV_SCALAR(int64_t, indexOfSelectedWBVideoPIPFormat, setIndexOfSelectedWBVideoPIPFormat)
    GV_OBJECT(MyVideoFormat2, mySelectedWBVideoPIPFormat, setMySelectedWBVideoPIPFormat)
    GV_ARRAY(MyAudio2, arrayWBAudioDevices, setArrayWBAudioDevices)
    GV_SCALAR(int64_t, indexOfSelectedWBAudio, setIndexOfSelectedWBAudio)
    GV_SCALAR(bool, isWB_PIP_Open, setIsWB_PIP_Open)
    GV_SCALAR(bool, isWBVideoRecording, setIsWBVideoRecording)

    // Split-screen layout and shared lists
    GV_SCALAR(int64_t, nSplitMode, setNSplitMode)
    GV_ARRAY(MyVideo2, arraySSVideoDevices, setArraySSVideoDevices)
    GV_ARRAY(MyAudio2, arraySSAudioDevices, setArraySSAudioDevices)
    GV_SCALAR(int64_t, indexOfSelectedSSAudio, setIndexOfSelectedSSAudio)
    GV_OBJECT(MyAudio2, mySelectedSSAudio, setMySelectedSSAudio)
    GV_ARRAY(MyWiFiDevice2, arraySSWiFiDevices, setArraySSWiFiDevices)
    GV_SCALAR(bool, isSSVideoRecording, setIsSSVideoRecording)

public:
    // Split-screen panes, numbered 1 to 4; pane(n) throws std::out_of_range for other numbers.
    static constexpr int kPaneCount = 4;
    PaneState& pane(int number) { return panes_.at(size_t(number - 1)); }
    const PaneState& pane(int number) const { return panes_.at(size_t(number - 1)); }

    // Wi-Fi, discovery and login state
    GV_OBJECT(FindMyDevice2, myDevices2, setMyDevices2)
    GV_OBJECT(CWWiFiClient, wifiClient, setWifiClient)
    GV_OBJECT(CWInterface, currentInterface, setCurrentInterface)
    GV_ARRAY(CWNetwork, arrayScanAPResults, setArrayScanAPResults)
    GV_SCALAR(int64_t, indexOfSelectedScanAPResults, setIndexOfSelectedScanAPResults)
    GV_VALUE(std::string, strCurrentConnectedAP, setStrCurrentConnectedAP)
    GV_SCALAR(bool, isWaitingForAP, setIsWaitingForAP)
    GV_SCALAR(int64_t, indexOfSelectedSSWiFiDetect, setIndexOfSelectedSSWiFiDetect)
    GV_SCALAR(bool, isSTALoginDone, setIsSTALoginDone)
    GV_SCALAR(bool, isSTALoginOK, setIsSTALoginOK)
    GV_VALUE(std::string, stringOfDisplayDeviceName, setStringOfDisplayDeviceName)
    GV_SCALAR(int64_t, nSSNum_MenuDevice_STALogin, setNSSNum_MenuDevice_STALogin)
    GV_VALUE_ARRAY(std::string, arrayMacIPs, setArrayMacIPs)
    GV_VALUE_ARRAY(std::string, arrayBroadcastIPs, setArrayBroadcastIPs)
    GV_SCALAR(int64_t, nCount_UDPBroadcast, setNCount_UDPBroadcast)

    // Tool states: Visualizer left tool bar
    GV_SCALAR(bool, isLSideSelected_Mask, setIsLSideSelected_Mask)
    GV_SCALAR(int64_t, nLSideSelected_Mask, setNLSideSelected_Mask)
    GV_SCALAR(bool, isLSideSelected_Highlight, setIsLSideSelected_Highlight)
    GV_SCALAR(int64_t, nLSideSelected_Highlight, setNLSideSelected_Highlight)
    GV_SCALAR(bool, isLSideSelected_GridLines, setIsLSideSelected_GridLines)
    GV_SCALAR(int64_t, nLSideSelected_GridLines, setNLSideSelected_GridLines)
    GV_SCALAR(bool, isLSideSelected_Select, setIsLSideSelected_Select)
    GV_SCALAR(bool, isLSideSelected_Move, setIsLSideSelected_Move)
    GV_SCALAR(bool, isLSideSelected_Shape, setIsLSideSelected_Shape)
    GV_SCALAR(int64_t, nLSideSelected_Shape, setNLSideSelected_Shape)
    GV_SCALAR(bool, isLSideSelected_Pen, setIsLSideSelected_Pen)
    GV_SCALAR(int64_t, nLSideSelected_Pen, setNLSideSelected_Pen)
    GV_SCALAR(int64_t, nLSideSelected_Pen_DisappearInk, setNLSideSelected_Pen_DisappearInk)
    GV_SCALAR(bool, isLSideSelected_Eraser, setIsLSideSelected_Eraser)
    GV_SCALAR(int64_t, nLSideSelected_Eraser, setNLSideSelected_Eraser)
    GV_SCALAR(bool, isLSideSelected_LineOption, setIsLSideSelected_LineOption)
    GV_SCALAR(int64_t, nLSideSelected_LineOption, setNLSideSelected_LineOption)
    GV_SCALAR(bool, isLSideSelected_Text, setIsLSideSelected_Text)

    // Tool states: split-screen tool panel
    GV_SCALAR(bool, isSSLBtnSelected_Mask, setIsSSLBtnSelected_Mask)
    GV_SCALAR(int64_t, nSSLBtnSelected_Mask, setNSSLBtnSelected_Mask)
    GV_SCALAR(bool, isSSLBtnSelected_Highlight, setIsSSLBtnSelected_Highlight)
    GV_SCALAR(int64_t, nSSLBtnSelected_Highlight, setNSSLBtnSelected_Highlight)
    GV_SCALAR(bool, isSSLBtnSelected_GridLines, setIsSSLBtnSelected_GridLines)
    GV_SCALAR(int64_t, nSSLBtnSelected_GridLines, setNSSLBtnSelected_GridLines)
    GV_SCALAR(bool, isSSLBtnSelected_Select, setIsSSLBtnSelected_Select)
    GV_SCALAR(bool, isSSLBtnSelected_Move, setIsSSLBtnSelected_Move)
    GV_SCALAR(bool, isSSLBtnSelected_Shape, setIsSSLBtnSelected_Shape)
    GV_SCALAR(int64_t, nSSLBtnSelected_Shape, setNSSLBtnSelected_Shape)
    GV_SCALAR(bool, isSSLBtnSelected_Pen, setIsSSLBtnSelected_Pen)
    GV_SCALAR(int64_t, nSSLBtnSelected_Pen, setNSSLBtnSelected_Pen)
    GV_SCALAR(int64_t, nSSLBtnSelected_Pen_DisappearInk, setNSSLBtnSelected_Pen_DisappearInk)
    GV_SCALAR(bool, isSSLBtnSelected_Eraser, setIsSSLBtnSelected_Eraser)
    GV_SCALAR(bool, isSSLBtnSelected_LineOption, setIsSSLBtnSelected_LineOption)
    GV_SCALAR(int64_t, nSSLBtnSelected_LineOption, setNSSLBtnSelected_LineOption)
    GV_SCALAR(bool, isSSLBtnSelected_Text, setIsSSLBtnSelected_Text)

    // Tool states: Whiteboard bottom tool bar
    GV_SCALAR(bool, isWB_BSideSelected_AddPage, setIsWB_BSideSelected_AddPage)
    GV_SCALAR(int64_t, nWB_BSideSelected_AddPage, setNWB_BSideSelected_AddPage)
    GV_SCALAR(bool, isWB_BSideSelected_WhiteboardPaint, setIsWB_BSideSelected_WhiteboardPaint)
    GV_SCALAR(int64_t, nWB_BSideSelected_WhiteboardMode, setNWB_BSideSelected_WhiteboardMode)
    GV_SCALAR(bool, isWB_BSideSelected_Select, setIsWB_BSideSelected_Select)
    GV_SCALAR(bool, isWB_BSideSelected_Shapes, setIsWB_BSideSelected_Shapes)
    GV_SCALAR(int64_t, nWB_BSideSelected_Shape, setNWB_BSideSelected_Shape)
    GV_SCALAR(bool, isWB_BSideSelected_Pen, setIsWB_BSideSelected_Pen)
    GV_SCALAR(int64_t, nWB_BSideSelected_Pen, setNWB_BSideSelected_Pen)
    GV_SCALAR(int64_t, nWB_BSideSelected_DisappearInk, setNWB_BSideSelected_DisappearInk)
    GV_SCALAR(bool, isWB_BSideSelected_Thickness, setIsWB_BSideSelected_Thickness)
    GV_SCALAR(int64_t, nWB_BSideSelected_Thickness, setNWB_BSideSelected_Thickness)
    GV_SCALAR(bool, isWB_BSideSelected_Text, setIsWB_BSideSelected_Text)
    GV_SCALAR(bool, isWB_BSideSelected_Eraser, setIsWB_BSideSelected_Eraser)
    GV_SCALAR(int64_t, nWB_BSideSelected_Eraser, setNWB_BSideSelected_Eraser)

    // Annotation lists
    GV_ARRAY(MyVMObj, arrayMyVMObjs, setArrayMyVMObjs)
    GV_ARRAY(MyVMObj, arrayMyVMDisappearInkPenObjs, setArrayMyVMDisappearInkPenObjs)
    GV_OBJECT(MyVMObj, myVMObj, setMyVMObj)
    GV_SCALAR(uint64_t, indexOfCurrentPaintingObj, setIndexOfCurrentPaintingObj)
    GV_OBJECT(MyVMObj, myVMObj_SelectRect, setMyVMObj_SelectRect)
    GV_ARRAY(MyVMObj, arrayMyVMObjsOutput, setArrayMyVMObjsOutput)
    GV_VALUE(platform::CGPoint, location_Dragging, setLocation_Dragging) // the last picture drop, window points
    GV_ARRAY(MySSObj, arrayMySSObjs, setArrayMySSObjs)
    GV_ARRAY(MySSObj, arrayMySSDisappearInkPenObjs, setArrayMySSDisappearInkPenObjs)
    GV_OBJECT(MySSObj, mySSObj, setMySSObj)
    GV_SCALAR(uint64_t, indexOfCurrentSSPaintingObj, setIndexOfCurrentSSPaintingObj)
    GV_OBJECT(MySSObj, mySSObj_SelectRect, setMySSObj_SelectRect)
    GV_ARRAY(MySSObj, arrayMySSObjsOutput, setArrayMySSObjsOutput)

    // Whiteboard pages and selection
    GV_ARRAY(MyWBPageObjs, arrayWBPageObjs, setArrayWBPageObjs)
    GV_SCALAR(int64_t, indexOfSelectedWBPage, setIndexOfSelectedWBPage)
    GV_OBJECT(MyWBPageObjs, currentWBPage, setCurrentWBPage)
    GV_OBJECT(MyWBObj, myWBObj, setMyWBObj)
    GV_SCALAR(int64_t, indexOfWBObjProcess_beforeMouseUp, setIndexOfWBObjProcess_beforeMouseUp)
    GV_VALUE(platform::CGPoint, ptWBSelect_mouseDown, setPtWBSelect_mouseDown)
    GV_VALUE(platform::CGPoint, ptWBSelect_mouseUp, setPtWBSelect_mouseUp)
    GV_VALUE(platform::CGRect, rectWBSelectRange, setRectWBSelectRange)
    GV_ARRAY(MyWBSelectObj, arrayWBSelectObjs, setArrayWBSelectObjs)
    GV_VALUE(QImage, nsImage_FullScreenCapture, setNsImage_FullScreenCapture)

    // Stop motion
    GV_SCALAR(uint64_t, countOfStopMotionThumbList, setCountOfStopMotionThumbList)
    GV_SCALAR(int32_t, nExistStopMotionThumbW, setNExistStopMotionThumbW)
    GV_SCALAR(int32_t, nExistStopMotionThumbH, setNExistStopMotionThumbH)

    // Document-crop state
    GV_SCALAR(bool, isDocumentCrop_ManualCrop, setIsDocumentCrop_ManualCrop)
    GV_VALUE(platform::CGPoint, pt_PerspectiveCorrection_BL, setPt_PerspectiveCorrection_BL)
    GV_VALUE(platform::CGPoint, pt_PerspectiveCorrection_BR, setPt_PerspectiveCorrection_BR)
    GV_VALUE(platform::CGPoint, pt_PerspectiveCorrection_TR, setPt_PerspectiveCorrection_TR)
    GV_VALUE(platform::CGPoint, pt_PerspectiveCorrection_TL, setPt_PerspectiveCorrection_TL)
    GV_SCALAR(int64_t, nPreviewStatus_PerspectiveCorrection, setNPreviewStatus_PerspectiveCorrection)
    GV_SCALAR(float, fDocFitScaleValue, setFDocFitScaleValue)
    GV_SCALAR(int32_t, nDocFitDiffX, setNDocFitDiffX)
    GV_SCALAR(int32_t, nDocFitDiffY, setNDocFitDiffY)
    GV_SCALAR(float, fDocScaleValue, setFDocScaleValue)
    GV_SCALAR(bool, isPosIn_pt_PerspectiveCorrection_BL, setIsPosIn_pt_PerspectiveCorrection_BL)
    GV_SCALAR(bool, isPosIn_pt_PerspectiveCorrection_BR, setIsPosIn_pt_PerspectiveCorrection_BR)
    GV_SCALAR(bool, isPosIn_pt_PerspectiveCorrection_TR, setIsPosIn_pt_PerspectiveCorrection_TR)
    GV_SCALAR(bool, isPosIn_pt_PerspectiveCorrection_TL, setIsPosIn_pt_PerspectiveCorrection_TL)
    GV_SCALAR(bool, isPosIn_BoundingBox_DocManualCrop, setIsPosIn_BoundingBox_DocManualCrop)
    GV_VALUE(platform::CGRect, rectBoundingBox_DocManualCrop, setRectBoundingBox_DocManualCrop)
    GV_VALUE(std::vector<VNRectangleObservation>, arrayVNRectangleObservation, setArrayVNRectangleObservation)
    GV_VALUE(std::vector<VNRectangleObservation>, arrayVNRectangleObservation_withPrevOffset, setArrayVNRectangleObservation_withPrevOffset)
    GV_SCALAR(uint64_t, nTimes_VNRectDetect0, setNTimes_VNRectDetect0)
    GV_SCALAR(bool, isCIPerspectiveCorrection, setIsCIPerspectiveCorrection)
    GV_SCALAR(bool, isDocMultiPageScanSaving, setIsDocMultiPageScanSaving)
    GV_VALUE(platform::CGRect, rectWnd4DocMultiSave, setRectWnd4DocMultiSave)

private:
    GlobalVar();

    std::array<PaneState, kPaneCount> panes_;
    std::mutex ensureMutex_;
    mutable std::mutex settingsMutex_;
    std::optional<platform::PValue> plistSettingsData_;
    bool saveLocked();
};

#undef GV_SCALAR
#undef GV_VALUE
#undef GV_OBJECT
#undef GV_LIST
#undef GV_ARRAY
#undef GV_VALUE_ARRAY
