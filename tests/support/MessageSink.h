#pragma once
// Records the private window messages sent or posted to it, in order,
// with their parameters; onMessage runs in the handler (a blocking sender
// waits for it).
#include "platform/WindowMessages.h"

#include <QList>
#include <QObject>
#include <functional>

class MessageSink : public QObject {
public:
    struct Message {
        int msg;
        qintptr wParam;
        qintptr lParam;
    };
    QList<int> received;
    QList<Message> messages;
    std::function<void(const Message &)> onMessage;
    bool event(QEvent *e) override
    {
        if (e->type() == platform::WindowMessageEvent::eventType()) {
            auto *m = static_cast<platform::WindowMessageEvent *>(e);
            received << m->msg;
            messages << Message{m->msg, m->wParam, m->lParam};
            if (onMessage)
                onMessage(messages.last());
            return true;
        }
        return QObject::event(e);
    }
};
