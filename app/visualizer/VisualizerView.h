// What the Visualizer controller asks of its window, by outlet name. The Qt window answers
// with the widget of that object name; tests answer with a plain record per outlet. Frames are
// in points in the parent's coordinates, origin bottom left.
#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

class VisualizerView {
public:
    virtual ~VisualizerView() = default;

    virtual bool hasOutlet(const std::string& outlet) const = 0;
    virtual void setHidden(const std::string& outlet, bool hidden) = 0;
    virtual bool isHidden(const std::string& outlet) const = 0;
    virtual void setEnabled(const std::string& outlet, bool enabled) = 0;
    virtual bool isEnabled(const std::string& outlet) const = 0;
    // A label's text or a button's title.
    virtual void setText(const std::string& outlet, const std::string& text) = 0;
    virtual std::string text(const std::string& outlet) const = 0;
    virtual void setToolTip(const std::string& outlet, const std::string& tip) = 0;
    virtual std::string toolTip(const std::string& outlet) const = 0;
    // What a screen reader or an automation tool reads for the control, whatever the tooltips.
    virtual void setAccessibleName(const std::string& /*outlet*/, const std::string& /*name*/) {}
    // KlemAnswerButton state and flags.
    virtual void setButtonState(const std::string& outlet, uint64_t state) = 0;
    virtual uint64_t buttonState(const std::string& outlet) const = 0;
    virtual void setButtonFlags(const std::string& outlet, bool canSelected, bool hasBorder) = 0;
    // Rounded plates.
    virtual void setCornerRadius(const std::string& outlet, double radius) = 0;
    // Pop-up buttons.
    virtual void setPopUpItems(const std::string& outlet, const std::vector<std::string>& items) = 0;
    virtual void selectPopUpItem(const std::string& outlet, int64_t index) = 0;
    virtual int64_t selectedPopUpItem(const std::string& outlet) const = 0;
    // Colours as 0xAARRGGBB: the colour well's colour, a swatch's background.
    virtual void setColor(const std::string& outlet, uint32_t argb) = 0;
    virtual uint32_t color(const std::string& outlet) const = 0;
    // A named image of the program's resources; empty clears it.
    virtual void setImageNamed(const std::string& outlet, const std::string& name) = 0;
    virtual std::string imageName(const std::string& outlet) const = 0;
    virtual void setAnimating(const std::string& outlet, bool animating) = 0;
    virtual void reloadData(const std::string& outlet) = 0;
    virtual void setNeedsDisplay(const std::string& outlet) = 0;
    virtual platform::CGRect frame(const std::string& outlet) const = 0;
    virtual void setFrameOrigin(const std::string& outlet, platform::CGPoint origin) = 0;
    // The window's frame size and the controller's (content) view size.
    virtual platform::CGSize windowFrameSize() const = 0;
    virtual platform::CGSize viewSize() const = 0;
    // A warning alert with the platform's default button; returns when dismissed.
    virtual void runWarningAlert(const std::string& message, const std::string& informative) = 0;
    // The visible origin of a scroll view's content.
    virtual platform::CGPoint scrollOrigin(const std::string& outlet) const = 0;
    virtual void setScrollOrigin(const std::string& outlet, platform::CGPoint origin) = 0;
    virtual void closeWindow() = 0;
};
