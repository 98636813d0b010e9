#include "shell/SetOutputViewController.h"

#include "platform/DispatchQueue.h"
#include "platform/LocalizedStrings.h"
#include "platform/UserDefaults.h"

using platform::tr;

SetOutputViewController::~SetOutputViewController() { joinSegueThread(); }

void SetOutputViewController::viewDidLoad()
{
    auto& gv = GlobalVar::sharedInstance();
    gv.closeWindowsSeguedFrom(this, &GlobalVar::isSegueFrom_SetOutput);

    Label_Title = tr("File Saving Location");
    Label_SetupOutputDescription = tr("Setup Output Description");
    Label_Output.clear();
    Button_Browse = tr("Browse");
    Button_OK = tr("OK");
    isOKEnabled = false;
    if (updateView)
        updateView();

    gv.setMyViewController_SetOutput(shared_from_this());
    gv.setIsSegueFrom_SetOutput(true);
}

void SetOutputViewController::Button_Browse_click()
{
    std::optional<std::string> folder = chooseFolder ? chooseFolder() : std::nullopt;
    if (!folder || folder->empty())
        return;
    auto& gv = GlobalVar::sharedInstance();
    gv.setStrGeneralSetting_Output(*folder);
    gv.setStringOfPath_Output(*folder);
    Label_Output = *folder;
    isOKEnabled = true;
    if (updateView)
        updateView();
}

void SetOutputViewController::Button_OK_click()
{
    if (!isOKEnabled)
        return;
    // The folder is kept as a path; whether it still exists and can be written is decided at
    // the next start.
    platform::UserDefaults::setString("OutputPath_Final", GlobalVar::sharedInstance().stringOfPath_Output());
    platform::UserDefaults::synchronize();
    startSegueThread("threadName_Segue2Main", [this] { threadFunc_Segue2Main(); });
}

void SetOutputViewController::threadFunc_Segue2Main()
{
    auto self = shared_from_this();
    platform::MainThread::runAndWait([self] { self->func_Segue2Main(); });
}

void SetOutputViewController::func_Segue2Main() { segue("Segue_SetOutput_to_Main"); }
