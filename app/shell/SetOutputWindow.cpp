#include "shell/SetOutputWindow.h"

#include "platform/LocalizedStrings.h"
#include "settings/AppIcons.h"
#include "settings/KlemAnswerButton.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SetOutputWindow::SetOutputWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName("SetOutputViewController");
    setWindowTitle(QString::fromStdString(platform::tr("App_Title")));
    auto make = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setWordWrap(true);
        return l;
    };
    Label_Title = make("Label_Title");
    QFont big = Label_Title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    Label_Title->setFont(big);
    Label_SetupOutputDescription = make("Label_SetupOutputDescription");
    Label_Output = make("Label_Output");
    Label_Output->setStyleSheet("border: 1px solid #c4c5cc; padding: 6px; background: white;");
    Label_Output->setMinimumHeight(32);
    Button_Browse = new KlemAnswerButton(this);
    Button_Browse->setObjectName("Button_Browse");
    Button_Browse->setCanSelected(false);
    Button_Browse->setHasBorder(true);
    Button_OK = new KlemAnswerButton(this);
    Button_OK->setObjectName("Button_OK");
    Button_OK->setCanSelected(false);
    Button_OK->setHasBorder(true);
    for (auto* b : {Button_Browse, Button_OK})
        b->setMinimumSize(110, 34);
    setButtonIcon(*Button_Browse, "Folder", 20);
    setMinimumSize(520, 280);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 32, 40, 32);
    layout->setSpacing(16);
    layout->addWidget(Label_Title);
    layout->addWidget(Label_SetupOutputDescription);
    auto* row = new QHBoxLayout;
    row->addWidget(Label_Output, 1);
    row->addWidget(Button_Browse);
    layout->addLayout(row);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    layout->addLayout(buttons);
    resize(640, 320);

    controller_ = std::make_shared<SetOutputViewController>();
    controller_->updateView = [this] { refresh(); };
    controller_->chooseFolder = [this]() -> std::optional<std::string> {
        const QString dir = QFileDialog::getExistingDirectory(this, QString::fromStdString(platform::tr("Browse")));
        if (dir.isEmpty())
            return std::nullopt;
        return dir.toStdString();
    };
    controller_->onCloseWindow = [this] { close(); };
    connect(Button_Browse, &QAbstractButton::clicked, this, [this] { controller_->Button_Browse_click(); });
    connect(Button_OK, &QAbstractButton::clicked, this, [this] { controller_->Button_OK_click(); });
}

void SetOutputWindow::refresh()
{
    auto& c = *controller_;
    Label_Title->setText(QString::fromStdString(c.Label_Title));
    Label_SetupOutputDescription->setText(QString::fromStdString(c.Label_SetupOutputDescription));
    Label_Output->setText(QString::fromStdString(c.Label_Output));
    Button_Browse->setTitle(QString::fromStdString(c.Button_Browse));
    Button_OK->setTitle(QString::fromStdString(c.Button_OK));
    Button_OK->setEnabled(c.isOKEnabled);
}
