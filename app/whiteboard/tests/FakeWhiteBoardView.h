// A Whiteboard view without widgets for the controller's tests: a fixed page size, counters of
// what was asked, and the messages told to the user.
#pragma once

#include "core/GlobalVar.h"
#include "whiteboard/WhiteBoardViewController.h"

#include <string>
#include <vector>

struct FakeWhiteBoardView : whiteboard::WhiteBoardView {
    QSize size{800, 600};
    int redraws = 0, reloads = 0, bars = 0;
    std::vector<std::string> messages;
    std::vector<const MyWBObj*> attached;
    int cursor = -1;

    QSize canvasSize() const override { return size; }
    void redrawPage() override { ++redraws; }
    void reloadPageList() override { ++reloads; }
    void updateBar() override { ++bars; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void createTextField(MyWBObj& obj) override { attached.push_back(&obj); }
    void attachObjectViews(MyWBObj& obj) override
    {
        if (std::find(attached.begin(), attached.end(), &obj) == attached.end())
            attached.push_back(&obj);
    }
    void detachObjectViews(MyWBObj& obj) override { std::erase(attached, &obj); }
    void setCursorKind(int kind) override { cursor = kind; }
};

// A fresh document in GlobalVar: no pages, no selection, no tool.
inline void resetWhiteboardState()
{
    auto& gv = GlobalVar::sharedInstance();
    gv.arrayWBPageObjs_ensure()->removeAll();
    gv.arrayWBSelectObjs_ensure()->removeAll();
    gv.setIndexOfSelectedWBPage(-1);
    gv.setCurrentWBPage(nullptr);
    gv.setMyWBObj(nullptr);
    gv.setNWB_BSideSelected_Thickness(6);
    gv.setNWB_BSideSelected_Shape(0);
    gv.setNWB_BSideSelected_Pen(0);
    gv.setNWB_BSideSelected_DisappearInk(0);
    gv.setIsWB_BSideSelected_Select(false);
    gv.setIsWB_BSideSelected_Shapes(false);
    gv.setIsWB_BSideSelected_Pen(false);
    gv.setIsWB_BSideSelected_Text(false);
    gv.setIsWB_BSideSelected_Eraser(false);
    gv.setIsWBVideoRecording(false);
}
