// Fills the Visualizer's device calls from the camera link (devices): discovery lists, the
// UVC check, the access-point query, and the device search: the USB finder sheet over the
// window, or for a Wi-Fi connection a search on a worker that takes the first camera that
// answers and reports the search finished.
#pragma once

struct VisualizerHooks;

void installDeviceHooks(VisualizerHooks& hooks);
// Waits for a Wi-Fi search the device calls started (at exit).
void joinDeviceSearch();
