// The naming of backup copies in the task editor: the template box rebuilt
// from the task name, the example name, the suffix of differential and
// incremental copies, and the name field's own rules.
#include "foundation/stored/CatalogueCodes.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/Translate.h"
#include "taskeditor/NamingTemplates.h"
#include "taskeditor/ui/OptionPageHelpers.h"
#include "taskeditor/ui/TaskFrm.h"
#include "ui/ControlHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

constexpr int kStorageOptionsSyncIndent = 10;

// An editable box that keeps its typed text as it is.
QComboBox *editableBox(QWidget *parent, const char *name, QLineEdit *edit)
{
    auto *box = pagelayout::Named(new QComboBox(parent), name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setLineEdit(edit);
    return box;
}

} // namespace

void TTaskForm::bindNaming()
{
    using namespace pagelayout;
    QWidget *p = Page(kPageStorages);
    auto *box = static_cast<QBoxLayout *>(pnlStoragesBackup->layout());
    const int at = TakeRowOf(box, edTemplateNaming);
    pnlBackupNaming = Panel(p, "pnlBackupNaming");
    cbTemplateNaming = editableBox(pnlBackupNaming, "cbTemplateNaming", edTemplateNaming);
    btnNoDateTime = Named(new QPushButton(Tr(QStringLiteral("[1139]Без даты и времени")), pnlBackupNaming), "btnNoDateTime");
    lblBackupNameResult = Named(new QLabel(pnlBackupNaming), "lblBackupNameResult");
    auto *nl = static_cast<QBoxLayout *>(pnlBackupNaming->layout());
    nl->addWidget(new QLabel(Tr(QStringLiteral("[9741]Имя резервной копии")), pnlBackupNaming));
    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(cbTemplateNaming, 1);
    templateRow->addWidget(btnNoDateTime);
    nl->addLayout(templateRow);
    nl->addWidget(lblBackupNameResult);
    box->insertWidget(at, pnlBackupNaming);

    // The suffix box stands in the storage options panel (laid out with the other storage options).
    cbAppendToTemplateNaming = editableBox(p, "cbAppendToTemplateNaming", edAppendToTemplateNaming);
    lblAppendToTemplateNaming = Named(new QLabel(p), "lblAppendToTemplateNaming");

    connect(cbTemplateNaming, &QComboBox::editTextChanged, this, &TTaskForm::Print_BackupNameResult);
    connect(btnNoDateTime, &QPushButton::clicked, this, &TTaskForm::btnNoDateTimeClick);
    // A "'" typed in the name becomes a double quote at once.
    connect(edName, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!text.contains(QLatin1Char('\'')))
            return;
        edName->setText(QString(text).replace(QLatin1Char('\''), QLatin1Char('"')));
        edName->setCursorPosition(int(edName->text().size()));
    });
    new EventHook(edName, [this](QEvent *e) {
        if (e->type() == QEvent::FocusOut)
            edNameExit();
        return false;
    });
}

void TTaskForm::RebuildTemplateNaming()
{
    const QSignalBlocker detach(cbTemplateNaming);
    const QString oldText = cbTemplateNaming->currentText();
    // An item counts as selected only while the box still shows it unchanged.
    const int current = cbTemplateNaming->currentIndex();
    const int oldIndex = current >= 0 && cbTemplateNaming->itemText(current) == oldText ? current : -1;
    const TNamingList list = RebuildNamingTemplates(oldText, oldIndex, edName->text(), Editor.IsNew, Editor.OldTaskName);
    cbTemplateNaming->clear();
    cbTemplateNaming->addItems(list.items);
    if (list.selected >= 0)
        cbTemplateNaming->setCurrentIndex(list.selected);
    else
        cbTemplateNaming->setEditText(list.freeText);
    SetIsArchToTempFirst();
}

void TTaskForm::btnNoDateTimeClick()
{
    if (cbTemplateNaming->count() == 0)
        RebuildTemplateNaming();
    cbTemplateNaming->setCurrentIndex(0);
    Print_BackupNameResult();
}

void TTaskForm::edNameExit()
{
    const QString now = cbTemplateNaming->currentText();
    const QString renamed = TemplateAfterNameLeft(IsSyncChosen(), now, Editor.OldTaskName, edName->text());
    if (renamed != now)
        cbTemplateNaming->setEditText(renamed);
}

void TTaskForm::Print_BackupNameResult()
{
    const int kind = rb7z->isChecked() ? ak7z : rbZip->isChecked() ? akZip : akPlainCopy;
    const QString ext = chkArchiveExt->isChecked() ? edArchiveExt->text() : QString();
    lblBackupNameResult->setText(BackupNameExample(IsSyncChosen(), cbTemplateNaming->currentText(), kind, ext, NowDT()));
}

void TTaskForm::FillAppendToTemplateNaming()
{
    const bool sync = IsSyncChosen();
    pnlStorageOptions->layout()->setContentsMargins(sync ? MyScale(kStorageOptionsSyncIndent, this) : 0, 0, 0, 0);
    const int type = rbInc->isChecked() ? bkIncremental : rbDiff->isChecked() ? bkDifferential : bkFull;
    // A synchronisation makes no differential or incremental copies, so it has no suffix either.
    const TAppendChoice c = AppendToTemplateChoice(sync ? bkFull : type, Editor.IsNew);
    lblAppendToTemplateNaming->setVisible(c.visible);
    cbAppendToTemplateNaming->setVisible(c.visible);
    if (!c.visible)
        return;
    lblAppendToTemplateNaming->setText(c.caption);
    // The items change only with the copy type, so that a suffix chosen stays while the page is shown again.
    if (appendItemsType_ == type)
        return;
    appendItemsType_ = type;
    const QSignalBlocker detach(cbAppendToTemplateNaming);
    const QString text = cbAppendToTemplateNaming->currentText();
    cbAppendToTemplateNaming->clear();
    cbAppendToTemplateNaming->addItems(c.items);
    if (c.preselect >= 0)
        cbAppendToTemplateNaming->setCurrentIndex(c.preselect);
    else
        cbAppendToTemplateNaming->setEditText(text);
}
