// The output-folder chooser's window; its widgets carry the outlet names.
#pragma once

#include "shell/SetOutputViewController.h"

#include <QWidget>

#include <memory>

class QLabel;
class KlemAnswerButton;

class SetOutputWindow : public QWidget {
    Q_OBJECT
public:
    explicit SetOutputWindow(QWidget* parent = nullptr);
    SetOutputViewController& controller() { return *controller_; }

private:
    void refresh();

    std::shared_ptr<SetOutputViewController> controller_;
    QLabel* Label_Title;
    QLabel* Label_SetupOutputDescription;
    QLabel* Label_Output;
    KlemAnswerButton* Button_Browse;
    KlemAnswerButton* Button_OK;
};
