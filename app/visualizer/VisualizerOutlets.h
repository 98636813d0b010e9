// The outlets of the Visualizer window: every view and control the controller reaches, with its
// kind and the outlet it stands in (empty: the window's content view).
#pragma once

#include <string>
#include <vector>

enum class OutletKind {
    View, Button, PlainButton, Label, ImageView, ScrollView, ClipView, PopUp, Slider, ColorWell, Table, Collection,
    Progress, Layer
};

struct OutletSpec {
    const char* name;
    OutletKind kind;
    const char* parent;
};

namespace VisualizerOutlets {
const std::vector<OutletSpec>& specs();
const std::vector<std::string>& all();
} // namespace VisualizerOutlets
