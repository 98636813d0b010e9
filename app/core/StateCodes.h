// The integer codes that pass between the program's folders: kept in GlobalVar, in the camera
// link's records, or handed through the Visualizer controller's hooks. The values are the stored
// ones; code compares with these names only.
#pragma once

#include <cstdint>

// GlobalVar nConnectionType: how the camera is reached.
enum ConnectionType : int32_t {
    kConnectionNotChosen = -1,
    kConnectionUSB = 0,
    kConnectionWiFiAP = 1,  // the camera's own access point
    kConnectionWiFiSTA = 2, // the camera as a station of the user's network
};

// GlobalVar nMainMode: the working mode.
enum MainMode : int32_t { kModeVisualizer = 0, kModeSplitScreen = 1, kModeWhiteboard = 2 };

// GlobalVar nFuncExpandSelected: the function of the Visualizer's bottom panel.
enum CaptureFunction : int64_t { kDocumentCrop = 0, kSnapshot = 1, kStopMotion = 2, kRecord = 3 };

// GlobalVar nPreviewStatus_Visualizer and a pane's nPreviewStatus: how the live picture is shown.
enum PreviewStatus : int64_t { kPreviewFit = 0, kPreviewOneToOne = 1 };

// GlobalVar indexOfSelectedRotate_Visualizer and a pane's nSSRotate: the picture's turn or mirror.
enum RotateIndex : int64_t {
    kRotateNone = 0,
    kRotateCW = 1,  // a quarter turn clockwise
    kRotate180 = 2, // a half turn
    kRotateCCW = 3, // a quarter turn anticlockwise
    kFlipV = 4,     // mirrored upside down
    kFlipH = 5,     // mirrored left to right
};
inline bool isQuarterTurn(int64_t rotateIndex) { return rotateIndex == kRotateCW || rotateIndex == kRotateCCW; }

// GlobalVar fZoomValue_Visualizer: the zoom of the live picture and the step of the zoom buttons.
constexpr float kZoomValueMin = 1.0f;
constexpr float kZoomValueMax = 3.0f;
constexpr float kZoomValueStep = 0.1f;

// A camera record's nDeviceType.
enum DeviceType : int64_t {
    kDeviceTypeSupported = 0, // a camera of the supported-camera table
    kDeviceTypeBuiltIn = 1,   // the computer's own camera (or a phone)
    kDeviceTypeOther = 2,
};

// A Wi-Fi camera's nASICType: the chip family, told by its discovery reply or its query answer.
enum ASICType : int64_t { kASICTypeStandard = 0, kASICTypeHalvy = 1 };

// The access-point check (KestalCOM nAPQueryAllStatus).
enum APQueryStatus : int64_t {
    kAPQueryPending = -1,
    kAPQueryFailed = 0,
    kAPQueryAnswered = 1,
    kAPQueryAnsweredByHalvy = 2, // the reply names a "Halvy" camera
};
