// The first-run page that asks for the output folder: Browse picks a folder, OK stores it
// under "OutputPath_Final" and leads on to the Visualizer ("Segue_SetOutput_to_Main").
#pragma once

#include "shell/SegueController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class SetOutputViewController : public SegueController, public std::enable_shared_from_this<SetOutputViewController> {
public:
    ~SetOutputViewController() override;

    // The folder panel: the chosen folder, or nothing when cancelled.
    std::function<std::optional<std::string>()> chooseFolder;
    // Shows the page's texts and the OK button's state.
    std::function<void()> updateView;

    void viewDidLoad();
    void Button_Browse_click();
    void Button_OK_click();
    void threadFunc_Segue2Main();
    void func_Segue2Main();

    std::string Label_Title, Label_SetupOutputDescription, Label_Output, Button_Browse, Button_OK;
    bool isOKEnabled = false;
};
