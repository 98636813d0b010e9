// Fills the Visualizer's preview calls from the live preview (app/preview): each Visualizer
// window gets one VisualizerPreview, made at its first preview call and ended with the window,
// whose pictures go into the window's "ImageView_RenderPreview_Visualizer".
#pragma once

class MainViewController;
struct VisualizerHooks;

namespace preview {
class VisualizerPreview;
}

void installPreviewHooks(VisualizerHooks& hooks);

// The preview of a Visualizer window's controller; made on first use when create is true (main
// thread only). Null when the controller's view is not a Visualizer window.
preview::VisualizerPreview* visualizerPreview(MainViewController& controller, bool create = true);
