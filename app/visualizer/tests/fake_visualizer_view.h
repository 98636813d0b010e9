// A Visualizer window without widgets: one plain record per outlet, for the controller tests.
#pragma once

#include "visualizer/VisualizerOutlets.h"
#include "visualizer/VisualizerView.h"

#include <map>
#include <string>
#include <vector>

class FakeVisualizerView : public VisualizerView {
public:
    struct Outlet {
        bool hidden = false, enabled = true, animating = false;
        std::string text, toolTip, image;
        uint64_t state = 0;
        bool canSelected = true, hasBorder = false;
        double radius = 0;
        std::vector<std::string> items;
        int64_t selected = -1;
        uint32_t color = 0;
        platform::CGRect frame;
        platform::CGPoint scroll;
        int reloads = 0, redraws = 0;
    };

    FakeVisualizerView()
    {
        for (auto& name : VisualizerOutlets::all())
            outlets[name];
    }

    Outlet& at(const std::string& name) { return outlets.at(name); }
    const Outlet& at(const std::string& name) const { return outlets.at(name); }

    bool hasOutlet(const std::string& o) const override { return outlets.count(o) != 0; }
    void setHidden(const std::string& o, bool h) override { at(o).hidden = h; }
    bool isHidden(const std::string& o) const override { return at(o).hidden; }
    void setEnabled(const std::string& o, bool e) override { at(o).enabled = e; }
    bool isEnabled(const std::string& o) const override { return at(o).enabled; }
    void setText(const std::string& o, const std::string& t) override { at(o).text = t; }
    std::string text(const std::string& o) const override { return at(o).text; }
    void setToolTip(const std::string& o, const std::string& t) override { at(o).toolTip = t; }
    std::string toolTip(const std::string& o) const override { return at(o).toolTip; }
    void setButtonState(const std::string& o, uint64_t s) override { at(o).state = s; }
    uint64_t buttonState(const std::string& o) const override { return at(o).state; }
    void setButtonFlags(const std::string& o, bool c, bool b) override
    {
        at(o).canSelected = c;
        at(o).hasBorder = b;
    }
    void setCornerRadius(const std::string& o, double r) override { at(o).radius = r; }
    void setPopUpItems(const std::string& o, const std::vector<std::string>& i) override { at(o).items = i; }
    void selectPopUpItem(const std::string& o, int64_t i) override { at(o).selected = i; }
    int64_t selectedPopUpItem(const std::string& o) const override { return at(o).selected; }
    void setColor(const std::string& o, uint32_t c) override { at(o).color = c; }
    uint32_t color(const std::string& o) const override { return at(o).color; }
    void setImageNamed(const std::string& o, const std::string& n) override { at(o).image = n; }
    std::string imageName(const std::string& o) const override { return at(o).image; }
    void setAnimating(const std::string& o, bool a) override { at(o).animating = a; }
    void reloadData(const std::string& o) override { ++at(o).reloads; }
    void setNeedsDisplay(const std::string& o) override { ++at(o).redraws; }
    platform::CGRect frame(const std::string& o) const override { return at(o).frame; }
    void setFrameOrigin(const std::string& o, platform::CGPoint p) override { at(o).frame.origin = p; }
    platform::CGSize windowFrameSize() const override { return windowSize; }
    platform::CGSize viewSize() const override { return contentSize; }
    platform::CGPoint scrollOrigin(const std::string& o) const override { return at(o).scroll; }
    void setScrollOrigin(const std::string& o, platform::CGPoint p) override { at(o).scroll = p; }
    void runWarningAlert(const std::string& m, const std::string& i) override { alerts.push_back(m + " | " + i); }
    void closeWindow() override { ++closes; }

    std::map<std::string, Outlet> outlets;
    platform::CGSize windowSize{1280, 828}, contentSize{1280, 800};
    std::vector<std::string> alerts;
    int closes = 0;
};
