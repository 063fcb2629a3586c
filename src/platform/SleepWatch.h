#pragma once
#include <QObject>
#include <QString>

namespace platform {

// Reports the host going to sleep and waking up: the login manager's
// PrepareForSleep signal on the system bus (see SystemBus.h), taken only
// from the owner of the login manager's name. Signals are emitted on the
// thread this object lives in.
class SleepWatch : public QObject {
    Q_OBJECT
public:
    explicit SleepWatch(QObject *parent = nullptr);
    ~SleepWatch() override;

    // Starts listening; an error text (empty on success) when the bus
    // cannot be reached.
    QString start();

signals:
    void goingToSleep();
    void resumed();

private slots:
    void prepareForSleep(bool start);

private:
    QString busName_;
};

} // namespace platform
