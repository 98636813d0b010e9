// For scripts that drive the program from outside as a user would (the walkthrough test): while
// SOLVIK_WIDGET_MAP names a file, the program writes to it, five times a second, one line per
// named widget shown on screen: its window, its name, its screen rectangle, whether it is
// enabled and whether it shows a picture (a label with one). A script finds there where to move
// the pointer and click. The first line, "#<tab>generation<tab>N", counts the writes.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class WidgetMap : public QObject {
public:
    explicit WidgetMap(QString file, QObject* parent = nullptr);
    // The map of the windows now on screen, as written.
    static QString describeScreen();

private:
    void write();
    QString file_;
    QTimer timer_;
    quint64 generation_ = 0;
};
