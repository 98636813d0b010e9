#pragma once
// A control panel held in arrays, so tests can read back what the capture code set.

#include "visualizer/CaptureControls.h"

#include <array>
#include <cstdint>

namespace visualizer::test {

class FakePanel : public ControlPanel {
public:
    FakePanel()
    {
        enabled.fill(true);
        hidden.fill(false);
        state.fill(0);
    }
    bool isEnabled(Control c) const override { return enabled[size_t(c)]; }
    void setEnabled(Control c, bool e) override { enabled[size_t(c)] = e; }
    bool isHidden(Control c) const override { return hidden[size_t(c)]; }
    void setHidden(Control c, bool h) override { hidden[size_t(c)] = h; }
    int64_t buttonState(Control c) const override { return state[size_t(c)]; }
    void setButtonState(Control c, int64_t s) override { state[size_t(c)] = s; }
    std::array<bool, size_t(Control::Count)> enabled, hidden;
    std::array<int64_t, size_t(Control::Count)> state;
};

} // namespace visualizer::test
