// Fills the Visualizer's device calls from the camera link (devices): discovery lists, the
// UVC check, the access-point query, and, until the device finder sheet is built, a finder
// that enumerates the USB devices on a worker and reports the search finished.
#pragma once

struct VisualizerHooks;

void installDeviceHooks(VisualizerHooks& hooks);
// Waits for a search the stand-in finder started (at exit).
void joinDeviceSearch();
