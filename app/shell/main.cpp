// Program entry: the start-up sequence and the windows arrive with the shell.
#include "platform/DispatchQueue.h"

#include <Qune15/Qune15.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Solvik Visual");
    platform::MainThread::adopt();

    QMainWindow window;
    window.setWindowTitle("Solvik Visual");
    auto* label = new QLabel(QString("Solvik Visual — Qune %1").arg(qune::frameworkVersion()), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
