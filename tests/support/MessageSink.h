#pragma once
// Records the private window messages sent or posted to it, in order.
#include "platform/WindowMessages.h"

#include <QList>
#include <QObject>

class MessageSink : public QObject {
public:
    QList<int> received;
    bool event(QEvent *e) override
    {
        if (e->type() == platform::WindowMessageEvent::eventType()) {
            received << static_cast<platform::WindowMessageEvent *>(e)->msg;
            return true;
        }
        return QObject::event(e);
    }
};
