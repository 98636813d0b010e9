// The capture parts' requests filled from the shared state: the Snapshot, Recording and Stop
// Motion settings, the folders, zoom, rotation and picture-in-picture choices. The camera format
// (width and height) comes from the caller, who holds the selected format record.
#pragma once

#include "core/GlobalVar.h"
#include "visualizer/DocumentCapture.h"
#include "visualizer/Recorder.h"
#include "visualizer/Snapshot.h"
#include "visualizer/StopMotion.h"

namespace visualizer {

SnapshotFileSettings snapshotFileSettings(const GlobalVar& gv);

// The selected camera format: the Wi-Fi one when the connection is not USB.
std::shared_ptr<MyVideoFormat2> selectedFormat(const GlobalVar& gv);

// What a document capture reads after its frame: zoom, rotation, crop corners, the rectangles
// found, the display scale, multiple cropping and the selected format.
DocumentCaptureState documentCaptureState(const GlobalVar& gv, const preview::RectD& renderRect);

// The still part of the snapshot's geometry; the live picture's size is read at the still.
SnapshotGeometry snapshotGeometry(const GlobalVar& gv, int liveW, int liveH, bool pipShown);
bool snapshotAnnotationsOn(const GlobalVar& gv);

// App / USB_Main_Cap_New: a non-zero integer takes stills from the preview ring.
bool stillsFromRing(const GlobalVar& gv);

RecordingRequest recordingRequest(const GlobalVar& gv, int formatW, int formatH, bool softwareRotation, bool hasVideo,
                                  bool hasAudio);
bool recordSound(const GlobalVar& gv); // Recording / EnableMic is "1"

StopMotionExportRequest stopMotionExportRequest(const GlobalVar& gv, int formatW, int formatH, int64_t fpsIndex);

} // namespace visualizer
