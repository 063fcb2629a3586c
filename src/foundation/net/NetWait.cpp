/*
 * Moves a blocking call off the main thread and returns only when it has ended.
 */
#include "foundation/net/NetWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <memory>

void RunWithoutFreezing(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::unique_ptr<QThread> worker(QThread::create(work));
    QEventLoop loop;
    // The signal is queued to this thread, so work that ends before exec begins still ends the
    // loop.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
}
