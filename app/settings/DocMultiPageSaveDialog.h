// The question at the end of a multi-page scan: save the scanned pages or not, in which format,
// and whether the scanned pictures go afterwards. Both choices are stored at once in the
// settings document; the answer is a notification ("event_DocMultiPageScan_Save" or
// "event_DocMultiPageScan_Cancel") posted before the dialog closes.
#pragma once

#include <QDialog>

class KlemAnswerButton;
class QCheckBox;
class QComboBox;

namespace settings {

class DocMultiPageSaveDialog : public QDialog {
    Q_OBJECT
public:
    explicit DocMultiPageSaveDialog(QWidget* parent = nullptr);
    QComboBox* outputFormat() const { return format_; }
    QCheckBox* deleteAfterSaving() const { return delete_; }
    KlemAnswerButton* saveButton() const { return save_; }
    KlemAnswerButton* cancelButton() const { return cancel_; }
    // Centres the dialog on a frame given in screen coordinates.
    void centreOn(const QRect& frame);

private:
    QComboBox* format_ = nullptr;
    QCheckBox* delete_ = nullptr;
    KlemAnswerButton* save_ = nullptr;
    KlemAnswerButton* cancel_ = nullptr;
};

} // namespace settings
