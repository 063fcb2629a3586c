#pragma once
#include <QApplication>

// The application object: an exception that escapes an event handler goes
// to the global exception handler, and the program goes on.
class QKApplication : public QApplication {
    Q_OBJECT
public:
    QKApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
