#include "settings/DocMultiPageSaveDialog.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "settings/KlemAnswerButton.h"
#include "settings/SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace settings {

namespace {
QString localized(const std::string& key) { return QString::fromStdString(platform::tr(key)); }
constexpr int kNeverOfferedItem = 2;
} // namespace

DocMultiPageSaveDialog::DocMultiPageSaveDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("DocMultiPageSaveViewController");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(localized("Complete Multi-page Scanning"));
    auto& gv = GlobalVar::sharedInstance();
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 20, 24, 16);
    auto* heading = new QLabel(localized("Complete Multi-page Scanning"), this);
    heading->setObjectName("Label_Save");
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    heading->setFont(bold);
    auto* question = new QLabel(localized("Do you want to save the scanned images?"), this);
    question->setObjectName("Label_Save_Description");
    auto* formatRow = new QHBoxLayout;
    auto* formatLabel = new QLabel(localized("Output Format") + " : ", this);
    formatLabel->setObjectName("Label_OutputFormat");
    format_ = new QComboBox(this);
    format_->setObjectName("PopUpButton_OutputFormat");
    for (const auto& item : gv.arraySettings_Document_Multipage_OutputFormat_Contents())
        format_->addItem(localized(item));
    if (auto* list = qobject_cast<QListView*>(format_->view()); list && format_->count() > kNeverOfferedItem)
        list->setRowHidden(kNeverOfferedItem, true);
    const int64_t current = integerValue(gv.strSettings_Document_Multipage_OutputFormat_Current());
    format_->setCurrentIndex(current >= 0 && current < format_->count() ? int(current) : -1);
    formatRow->addWidget(formatLabel);
    formatRow->addWidget(format_, 1);
    delete_ = new QCheckBox(localized("Delete all scanned images after saving."), this);
    delete_->setObjectName("CheckBox_DeleteAfterSaving");
    delete_->setChecked(integerValue(gv.strSettings_Document_Multipage_DeleteImagesAfterSaving_Current()) == 1);
    cancel_ = new KlemAnswerButton(localized("Cancel"), this);
    cancel_->setObjectName("Button_Cancel");
    save_ = new KlemAnswerButton(localized("Save"), this);
    save_->setObjectName("Button_Save");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (auto* b : {cancel_, save_}) {
        b->setCanSelected(false);
        b->setHasBorder(true);
        b->setMinimumSize(100, 32);
        buttons->addWidget(b);
    }
    v->addWidget(heading);
    v->addWidget(question);
    v->addLayout(formatRow);
    v->addWidget(delete_, 0, Qt::AlignLeft);
    v->addSpacing(8);
    v->addLayout(buttons);

    connect(format_, &QComboBox::activated, this, [](int index) {
        const std::string value = std::to_string(index);
        GlobalVar::sharedInstance().setStrSettings_Document_Multipage_OutputFormat_Current(value);
        storeCurrent("Document", {"Multipage_OutputFormat"}, value);
    });
    connect(delete_, &QCheckBox::clicked, this, [](bool on) {
        const std::string value = on ? "1" : "0";
        GlobalVar::sharedInstance().setStrSettings_Document_Multipage_DeleteImagesAfterSaving_Current(value);
        storeCurrent("Document", {"Multipage_DeleteImagesAfterSaving"}, value);
    });
    auto answer = [this](const char* event) {
        platform::NotificationCenter::defaultCenter().post(event);
        close();
    };
    connect(save_, &QAbstractButton::clicked, this, [answer] { answer("event_DocMultiPageScan_Save"); });
    connect(cancel_, &QAbstractButton::clicked, this, [answer] { answer("event_DocMultiPageScan_Cancel"); });
}

void DocMultiPageSaveDialog::centreOn(const QRect& frame)
{
    adjustSize();
    move(frame.center() - QPoint(width() / 2, height() / 2));
}

} // namespace settings
