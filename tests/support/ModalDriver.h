#pragma once
// Acts on the next modal dialog once its event loop runs: tests of forms
// that are shown with exec(). A dialog of another class fails the test and
// is closed, so that the test never hangs. The form is active when it acts.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

template <class Form>
void WhenModalShown(std::function<void(Form *)> act, int waited = 0)
{
    QTimer::singleShot(waited == 0 ? 0 : 10, [act, waited] {
        QWidget *modal = QApplication::activeModalWidget();
        // A window that prepares itself before it is shown (and lets events
        // run meanwhile) is waited for.
        if (!modal && waited < 2000) {
            WhenModalShown<Form>(act, waited + 1);
            return;
        }
        auto *form = qobject_cast<Form *>(modal);
        if (!form) {
            ADD_FAILURE() << "no modal " << Form::staticMetaObject.className();
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->done(0);
            return;
        }
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        act(form);
    });
}

// Acts on a modal dialog of the class once one is shown (a dialog the
// window opens by itself a moment after showing); gives up after a while.
template <class Form>
void WhenModalAppears(std::function<void(Form *)> act)
{
    auto *poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, act] {
        if (auto *form = qobject_cast<Form *>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            poll->stop();
            act(form);
        } else if (++*tries > 500) {
            ADD_FAILURE() << "no modal " << Form::staticMetaObject.className();
            poll->deleteLater();
            poll->stop();
        }
    });
    poll->start(20);
}
