#pragma once
// Drives the main window's modal task editor: the wizard of a new task from
// a local folder to a local folder, and quick edits of a stored task. Boxes
// are answered by their texts and recorded.
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "support/ModalDriver.h"
#include "taskeditor/TaskPages.h"
#include "taskeditor/ui/TaskFormOpeners.h"
#include "taskeditor/ui/TaskFrm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

// Answers every box: the first rule whose text part the box's text holds
// gives the answer (and the check box's state); other boxes are declined.
// The save's question about a new task without notices is answered Yes.
struct EditorBoxAnswers {
    struct Rule {
        QString part;
        int result;
        bool check = false;
        std::function<void()> then; // runs before the answer goes back
    };
    QList<Rule> rules;
    QList<BoxRequest> asked;
    EditorBoxAnswers()
    {
        rules << Rule{Tr(QStringLiteral("[1005]При создании задания вы не настроили уведомления.<br>В случае каких-либо "
                                         "ошибок/предупреждений при выполнении задания, вы не будете оперативно "
                                         "уведомлены о них."))
                          .left(20),
                      kBoxResultYes, false, {}};
        SetMessageBoxHandler([this](const BoxRequest &r) {
            asked << r;
            BoxAnswer a;
            a.result = BoxRefusal(r);
            for (const Rule &rule : rules)
                if (r.text.contains(rule.part)) {
                    a.result = rule.result;
                    a.checkState = rule.check;
                    if (rule.then)
                        rule.then();
                    break;
                }
            return a;
        });
    }
    ~EditorBoxAnswers() { SetMessageBoxHandler(nullptr); }
    int count(const QString &part) const
    {
        int n = 0;
        for (const BoxRequest &r : asked)
            n += r.text.contains(part) ? 1 : 0;
        return n;
    }
    QString texts() const
    {
        QStringList t;
        for (const BoxRequest &r : asked)
            t << r.text;
        return t.join(QLatin1Char('|'));
    }
};

// Acts once ready holds, polling without blocking the dialog's own loop
// (a wait inside the dialog's event handlers would hold up its work); a
// failure after timeoutMs (generous: the sanitizer build on a busy machine
// is many times slower), and then acts all the same so that no dialog stays open.
inline void ActWhenReady(QObject *context, std::function<bool()> ready, std::function<void()> act, int timeoutMs = 60000)
{
    auto *poll = new QTimer(context);
    auto left = std::make_shared<int>(timeoutMs / 20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, left, ready, act] {
        const bool ok = ready();
        if (!ok && --*left > 0)
            return;
        EXPECT_TRUE(ok) << "not ready in time";
        poll->stop();
        poll->deleteLater();
        act();
    });
    poll->start(20);
}

// The task editor's source and destination dialogs answer with host folders.
inline void AnswerEditorFolders(const QString &sourceHost, const QString &destinationHost)
{
    TaskFormOpeners().ChooseLocalSources = [sourceHost](QWidget *, const QString &) -> std::optional<TMassSourceData> {
        TSourceData sd;
        sd.FullPath = platform::FromHostPath(sourceHost);
        sd.ObjectType = otFolder;
        return TMassSourceData{sd};
    };
    TaskFormOpeners().LocalProperties = [](QWidget *, const TSourceData &sd) -> std::optional<TSourceData> { return sd; };
    TaskFormOpeners().ChooseDestinationFolder = [destinationHost](QWidget *, const TDestinationFolderCall &) {
        TStoragePath p;
        p.FullPath = platform::FromHostPath(destinationHost);
        return std::optional<TStoragePath>(p);
    };
}

// Goes through the wizard of the new task shown: name, copies, the source
// folder, the destination folder, no schedule; the last Next saves.
inline void FinishNewTaskWizard(TTaskForm *f, const QString &name)
{
    QStringList seen;
    for (int step = 0; step < 15 && f->isVisible(); ++step) {
        const QString page = f->ActivePage();
        if (!seen.contains(page)) {
            seen << page;
            if (page == kPageTaskName)
                f->edName->setText(name);
            else if (page == kPageBackupType)
                f->rbCopies->click();
            else if (page == kPageSourceData)
                f->ItemLocalFilesFoldersClick();
            else if (page == kPageArchive)
                f->rbPlainCopy->click();
            else if (page == kPageStorages)
                f->ItemLocalStorageClick();
            else if (page == kPageSchedule)
                f->rbNoSchedule->click();
        }
        f->NextClick();
        if (f->isVisible() && f->ActivePage() == page) {
            ADD_FAILURE() << "the page check of " << page.toStdString() << " failed";
            f->QDialog::done(QDialog::Rejected); // without the closing question
            return;
        }
    }
}

// Sets the count quota of full copies of the stored task shown (0: off) and saves.
inline void SetCountLimitAndSave(TTaskForm *f, int limit)
{
    f->GoToPage(kPageStorages);
    f->chkDeleteOld->setChecked(limit > 0);
    f->chkQuotaCount->setChecked(limit > 0);
    if (limit > 0)
        f->spQuotaCount->setValue(limit);
    f->btnOK->click();
    if (f->isVisible()) {
        ADD_FAILURE() << "the editor did not save";
        f->QDialog::done(QDialog::Rejected); // without the closing question
    }
}
