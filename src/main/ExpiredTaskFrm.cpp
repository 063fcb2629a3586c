/*
 * Asks the user what to do with each missed planned run and applies the answers. Init loads the
 * rows and remembers the moment they were looked up for; the first show turns them into lines of
 * controls, and OK hands each row's choice with that moment to ApplyExpiredChoice. Init therefore
 * has to come before the window is shown. Each row holds the pointer to its own choice box, which
 * done deletes on closing, so choices must be read before that.
 */
#include "main/ExpiredTaskFrm.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/Translate.h"
#include "ui/ControlHelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Unscaled column widths, passed through MyScale wherever they are used. The header labels and the
// rows take them from here, which keeps the columns aligned. Their sum is 682, and the constructor
// makes the form 60 wider: 742.
constexpr int kExpiredTypeWidth = 90;
constexpr int kExpiredNameWidth = 260;
constexpr int kExpiredTimeWidth = 190;
constexpr int kExpiredComboWidth = 142;

} // namespace

// rows_ is the one member control made without a parent: setWidget below hands it to the scroll
// area, which owns it from then on.
TExpiredTaskForm::TExpiredTaskForm(QWidget *parent)
    : QDialog(parent), lblTaskType(new QLabel(this)), lblTaskName(new QLabel(this)), lblTime(new QLabel(this)),
      lblAction(new QLabel(this)), ScrollBox(new QScrollArea(this)), btnRunAll(new QPushButton(this)),
      btnIgnoreAll(new QPushButton(this)), btnCancel(new QPushButton(this)), btnOK(new QPushButton(this)),
      rows_(new QWidget)
{
    setObjectName(QStringLiteral("TExpiredTaskForm"));
    for (auto [w, name] : std::initializer_list<std::pair<QObject *, const char *>>{
             {lblTaskType, "lblTaskType"}, {lblTaskName, "lblTaskName"}, {lblTime, "lblTime"}, {lblAction, "lblAction"},
             {ScrollBox, "ScrollBox"}, {btnRunAll, "btnRunAll"}, {btnIgnoreAll, "btnIgnoreAll"},
             {btnCancel, "btnCancel"}, {btnOK, "btnOK"}})
        w->setObjectName(QLatin1String(name));
    setWindowTitle(GV.AppName + QStringLiteral(". ") + Tr(QStringLiteral("[988]Просроченные задания")));
    // setWindowFlags replaces the whole set, so Qt::Dialog and the title and close button hints
    // have to be named again beside the stay-on-top one.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

    auto *box = new QGroupBox(this);
    auto *explanation = new QLabel(Tr(QStringLiteral("[619]Имеются просроченные задания/группы, которые по какой-либо "
                                                     "причине не были запущены вовремя. Выберите действия справа которые "
                                                     "необходимо выполнить.")),
                                   box);
    explanation->setWordWrap(true);
    (new QVBoxLayout(box))->addWidget(explanation);
    lblTaskType->setText(Tr(QStringLiteral("[918]Тип")));
    lblTaskName->setText(Tr(QStringLiteral("[859]Наименование")));
    lblTime->setText(Tr(QStringLiteral("[611]Плановое время")));
    lblAction->setText(Tr(QStringLiteral("[609]Действие")));
    QFont bold = lblTaskType->font();
    bold.setBold(true);
    for (QLabel *l : {lblTaskType, lblTaskName, lblTime, lblAction})
        l->setFont(bold);
    // The last column, lblAction, gets no fixed width: nothing stands to its right that it would
    // have to line up with.
    lblTaskType->setFixedWidth(MyScale(kExpiredTypeWidth, this));
    lblTaskName->setFixedWidth(MyScale(kExpiredNameWidth, this));
    lblTime->setFixedWidth(MyScale(kExpiredTimeWidth, this));
    btnRunAll->setText(Tr(QStringLiteral("[614]Выполнить все")));
    btnIgnoreAll->setText(Tr(QStringLiteral("[615]Пропустить все")));
    btnCancel->setText(Tr(QStringLiteral("[616]Отложить запрос")));
    btnOK->setText(Tr(QStringLiteral("[810]ОК")));
    ScrollBox->setWidget(rows_);
    // Keeps rows_ at the size FillList gives it. With true the area would fit it to the viewport,
    // and as the rows are placed without a layout there would be no size hint to make it scroll.
    ScrollBox->setWidgetResizable(false);
    // Wheel events that the row controls ignore travel up to the viewport, where eventFilter takes
    // them before the scroll area does.
    ScrollBox->viewport()->installEventFilter(this);

    auto *header = new QHBoxLayout;
    // The rows are placed edge to edge, so a gap between the labels would shift the header against
    // them.
    header->setSpacing(0);
    for (QLabel *l : {lblTaskType, lblTaskName, lblTime, lblAction})
        header->addWidget(l);
    header->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnRunAll);
    buttons->addWidget(btnIgnoreAll);
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(header);
    layout->addWidget(ScrollBox, 1);
    layout->addLayout(buttons);
    resize(MyScale(kExpiredTypeWidth + kExpiredNameWidth + kExpiredTimeWidth + kExpiredComboWidth + 60, this),
           MyScale(360, this));

    connect(btnRunAll, &QPushButton::clicked, this, &TExpiredTaskForm::btnRunAllClick);
    connect(btnIgnoreAll, &QPushButton::clicked, this, &TExpiredTaskForm::btnIgnoreAllClick);
    connect(btnOK, &QPushButton::clicked, this, &TExpiredTaskForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

// Only loads the data and makes no controls. The moment is kept so that btnOKClick applies the
// choices for the same time the list was made for, however long the window stays open.
bool TExpiredTaskForm::Init(TDateTime moment)
{
    moment_ = moment;
    return InitExpiredTasks(ExpiredTasks, moment);
}

bool TExpiredTaskForm::Init() { return Init(NowDT()); }

// Places row i at i * step. Unscaled, row 2 starts at y = 60 and is 26 high, with the name at x =
// 90, the time at 350 and the choice box at 540. It adds to what rows_ already holds, so it must
// run once per filled list; showEvent sees to that.
void TExpiredTaskForm::FillList()
{
    const int step = MyScale(kRowStep, this);
    const int typeW = MyScale(kExpiredTypeWidth, this), nameW = MyScale(kExpiredNameWidth, this);
    const int timeW = MyScale(kExpiredTimeWidth, this), comboW = MyScale(kExpiredComboWidth, this);
    for (int i = 0; i < ExpiredTasks.size(); ++i) {
        TExpiredItem &item = ExpiredTasks[i];
        const auto edit = [&](const QString &name, const QString &text, int left, int width) {
            auto *e = new QLineEdit(text, rows_);
            e->setObjectName(name + QString::number(i));
            e->setReadOnly(true);
            e->setGeometry(left, i * step, width, step - 4);
            // rows_ is already visible when showEvent calls this, and Qt does not show children
            // added to a visible widget by itself.
            e->show();
        };
        edit(QStringLiteral("edTaskType"), ExpiredTypeText(item), 0, typeW);
        edit(QStringLiteral("edName"), item.Name, typeW, nameW);
        edit(QStringLiteral("edTime"), ExpiredTimeText(item), typeW + nameW, timeW);
        auto *combo = new QComboBox(rows_);
        combo->setObjectName(QStringLiteral("ComboAction%1").arg(i));
        // The order of the items has to match the ec constants: the index is set from them and
        // passed on as the choice.
        combo->addItems({Tr(QStringLiteral("[105]Выполнить")), Tr(QStringLiteral("[79]Пропустить")),
                         Tr(QStringLiteral("[616]Спросить позже"))});
        combo->setCurrentIndex(ecRun);
        combo->setGeometry(typeW + nameW + timeW, i * step, comboW, step - 4);
        combo->show();
        item.ComboAction = combo;
    }
    // This size alone sets the scroll range: five rows at the unscaled step make 150.
    rows_->resize(typeW + nameW + timeW + comboW, int(ExpiredTasks.size()) * step);
    btnOK->setFocus();
}

// Null for a row outside the list or one without a choice box, so callers have to test the result.
QComboBox *TExpiredTaskForm::ComboAction(int row) const
{
    return row >= 0 && row < ExpiredTasks.size() ? qobject_cast<QComboBox *>(ExpiredTasks[row].ComboAction) : nullptr;
}

// Presses OK itself, so the two "all" buttons apply their choice along the same path as single
// choices and close the window too.
void TExpiredTaskForm::setAllChoices(int choice)
{
    for (int i = 0; i < ExpiredTasks.size(); ++i)
        if (QComboBox *combo = ComboAction(i))
            combo->setCurrentIndex(choice);
    btnOK->click();
}

void TExpiredTaskForm::btnRunAllClick() { setAllChoices(ecRun); }

void TExpiredTaskForm::btnIgnoreAllClick() { setAllChoices(ecSkip); }

void TExpiredTaskForm::btnOKClick()
{
    // A zero moment_ means that Init has not set one; the current time stands in.
    const TDateTime moment = moment_ != 0 ? moment_ : NowDT();
    for (int i = 0; i < ExpiredTasks.size(); ++i) {
        QComboBox *combo = ComboAction(i);
        // A row without a choice box counts as "ask later", so it is neither run nor skipped
        // without an answer.
        ApplyExpiredChoice(GV.cnSQLite, ExpiredTasks[i], combo ? combo->currentIndex() : ecAskLater, moment);
    }
    accept();
}

void TExpiredTaskForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // No children means the first show. Later show events keep the rows and the choices made in
    // them.
    if (rows_->children().isEmpty())
        FillList();
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    raise();
    activateWindow();
}

// Every way out (OK, postpone, Esc) ends here: the rows' choice boxes go.
void TExpiredTaskForm::done(int result)
{
    // Deleting a child takes it off its parent, so rows_ does not delete the box a second time.
    // The list is cleared next, which drops the old pointers.
    for (TExpiredItem &item : ExpiredTasks)
        delete item.ComboAction;
    ExpiredTasks.clear();
    QDialog::done(result);
}

void TExpiredTaskForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpTopicAddress(189));
        return;
    }
    QDialog::keyPressEvent(event); // Esc rejects
}

// The wheel scrolls the rows by half its delta.
bool TExpiredTaskForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ScrollBox->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = ScrollBox->verticalScrollBar();
        // One usual wheel notch is 120, so it moves the bar by 60, two rows at the unscaled step.
        // Turning away from the user is positive and moves towards the top; setValue keeps the
        // result within the bar's range.
        bar->setValue(bar->value() - wheel->angleDelta().y() / 2);
        // Stops the event here; otherwise the scroll area would scroll once more on its own.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
