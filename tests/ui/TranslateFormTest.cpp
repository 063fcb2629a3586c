// Real forms translated with the program's language file.
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/text/CommonStrings.h"
#include "ui/TranslateForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Makes a child control that its parent owns and gives it the object name that translation depends
// on. Names go through Latin-1, so they must stay within that character set.
template <typename W>
W *add(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    // The check is made at compile time because types such as QComboBox and QTreeWidget have no
    // setText and would not compile. For those types a text passed in is dropped silently.
    if constexpr (std::is_base_of_v<QLabel, W> || std::is_base_of_v<QAbstractButton, W>)
        w->setText(text);
    return w;
}

// A form with one control of each kind; names follow the program's forms.
struct TestForm {
    // The window owns every control below directly or through a parent, so the raw pointers stay
    // valid just as long as this object lives.
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    QLabel *lblData, *lblInner, *lblSkip, *lblTip, *lblState;
    QPushButton *btnOK, *btnRun;
    QComboBox *cbDays;
    QListWidget *lstDays;
    QTreeWidget *treeTasks, *treeFixed;
    QTableWidget *tblLog;
    QTabWidget *pages;
    QAction *actRun;
    QMenu *mnuFile;
    QPlainTextEdit *memNote;
    QCheckBox *chkWarn;
    QRadioButton *rbNone;

    TestForm()
    {
        QMainWindow *w = window.get();
        w->setObjectName(QStringLiteral("TTestForm"));
        w->setWindowTitle(QStringLiteral("[425]Файл"));
        auto *central = add<QWidget>(w, "pnlMain");
        w->setCentralWidget(central);
        lblData = add<QLabel>(central, "lblData", QStringLiteral("[95]Объем данных"));
        lblData->setToolTip(QStringLiteral("[173]Размер"));
        btnOK = add<QPushButton>(central, "btnOK", QStringLiteral("&OK"));
        // The same number 105 appears here with an "&" and in actRun without one. Both end as
        // "Run", so the accelerator mark does not disturb the lookup.
        btnRun = add<QPushButton>(central, "btnRun", QStringLiteral("[105]&Выполнить"));
        // A control without a name is left alone, and so is all it owns.
        auto *unnamed = new QLabel(QStringLiteral("[425]Файл"), central);
        lblInner = add<QLabel>(unnamed, "lblInner", QStringLiteral("[425]Файл"));
        lblSkip = add<QLabel>(central, "lblSkip", QStringLiteral("[425]Файл"));
        lblTip = add<QLabel>(central, "lblTip", QStringLiteral("[425]Файл"));
        lblTip->setToolTip(QStringLiteral("[173]Размер"));

        cbDays = add<QComboBox>(central, "cbDays");
        cbDays->addItems({QStringLiteral("[339]Понедельник"), QStringLiteral("[340]Вторник"),
                          QStringLiteral("[341]Среда")});
        // A filled combo box starts at index 0. Choosing 2 lets the tests notice a translation
        // that clears and refills the items, since that would lose the selection.
        cbDays->setCurrentIndex(2);
        lstDays = add<QListWidget>(central, "lstDays");
        auto *day = new QListWidgetItem(QStringLiteral("[342]Четверг"), lstDays);
        // An item's hint is kept in the item and not in the list widget, so translating the
        // widget's own tooltip would not reach it.
        day->setToolTip(QStringLiteral("[343]Пятница"));

        treeTasks = add<QTreeWidget>(central, "treeTasks");
        treeTasks->setHeaderLabels({QStringLiteral("[859]Наименование"), QStringLiteral("[1053]Описание")});
        // Passing the tree as parent inserts the item and hands over its ownership. The second
        // column and the child below give the translation a text beyond column 0 and one beyond
        // the top level.
        auto *top = new QTreeWidgetItem(treeTasks, {QStringLiteral("[571]Ошибка"), QStringLiteral("[9]нет")});
        new QTreeWidgetItem(top, {QStringLiteral("[170]Готово")});
        // Header and item both carry a numbered text, so excluding the items can be told apart
        // from excluding the whole tree.
        treeFixed = add<QTreeWidget>(central, "treeFixed");
        treeFixed->setHeaderLabels({QStringLiteral("[918]Тип")});
        new QTreeWidgetItem(treeFixed, {QStringLiteral("[571]Ошибка")});

        tblLog = add<QTableWidget>(central, "tblLog");
        // The row and column counts come first because QTableWidget ignores header labels and
        // items that lie outside its current size.
        tblLog->setRowCount(1);
        tblLog->setColumnCount(2);
        tblLog->setHorizontalHeaderLabels({QStringLiteral("[663]Время запуска"), QStringLiteral("[918]Тип")});
        // Cell (0, 1) gets no item, so item(0, 1) is null while the form is translated.
        tblLog->setItem(0, 0, new QTableWidgetItem(QStringLiteral("[656]Ожидает")));

        pages = add<QTabWidget>(central, "pages");
        // The caption and the hint belong to the tab widget and not to the page. The hint is set
        // after addTab because index 0 does not exist before.
        pages->addTab(add<QWidget>(pages, "tabMain"), QStringLiteral("[589]&Расписание"));
        pages->setTabToolTip(0, QStringLiteral("[589]Расписание"));

        // The first call of menuBar() creates the bar, and later calls return the same one. It is
        // named on the next line because a nameless owner would keep its children out of the
        // translation.
        mnuFile = add<QMenu>(w->menuBar(), "mnuFile");
        w->menuBar()->setObjectName(QStringLiteral("mnuMain"));
        mnuFile->setTitle(QStringLiteral("[425]&Файл"));
        w->menuBar()->addMenu(mnuFile);
        // The window owns the action; adding it to the menu below only shows it there.
        actRun = new QAction(QStringLiteral("[105]Выполнить"), w);
        actRun->setObjectName(QStringLiteral("actRun"));
        actRun->setStatusTip(QStringLiteral("[19]Отменить"));
        mnuFile->addAction(actRun);

        w->setStatusBar(add<QStatusBar>(w, "sbMain"));
        // statusBar() would create a new bar if none were set, so the named one has to be
        // installed before this label is made.
        lblState = add<QLabel>(w->statusBar(), "lblState", QStringLiteral("[170]Готово"));
        w->statusBar()->addWidget(lblState);

        memNote = add<QPlainTextEdit>(central, "memNote");
        // Only the first line starts with a number. The second has a plain "&" that must survive,
        // unlike the one in the caption of btnOK.
        memNote->setPlainText(QStringLiteral("[9]нет\nR&D"));
        chkWarn = add<QCheckBox>(central, "chkWarn", QStringLiteral("[34]Внимание!"));
        rbNone = add<QRadioButton>(central, "rbNone", QStringLiteral("[9]нет"));
        // Text and hint are the same literal, so when just one of them is translated the cause can
        // only be an exclusion by property.
        rbNone->setToolTip(QStringLiteral("[9]нет"));
    }
};

// Googletest builds a new fixture for each test, so every test starts with its own engine and no
// exclusions from an earlier one. SetUp loads the dictionary but picks no language; the test must
// call SetLangID before it translates.
class TranslateFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallWidgetTranslation();
        // InitDictionary reports success by an empty string, and anything else is printed as the
        // failure. A fatal failure here also keeps the test body from running. With the variable
        // unset the path becomes "/qk.lng".
        ASSERT_EQ(engine_.InitDictionary(qEnvironmentVariable("VARNOK_PROGRAM_DIR") + QStringLiteral("/qk.lng")),
                  QString());
    }
    // Registers one exclusion of each scope: a whole control, one property of a control, the items
    // of a tree, a whole class and one property of a class. It needs the finished form for its
    // pointers and must run before TranslateForm, which uses the exclusions up.
    void excludeSome(TPrlTranslate &e, const TestForm &f)
    {
        e.NotTranslateComponentAdd(f.lblSkip);
        e.NotTranslateComponentPropertyAdd(f.lblTip, QStringLiteral("toolTip"));
        e.NotTranslateComponentPropertyAdd(f.treeFixed, QStringLiteral("Items"));
        e.NotTranslateClassAdd(QStringLiteral("QCheckBox"));
        e.NotTranslateClassPropertyAdd(QStringLiteral("QRadioButton"), QStringLiteral("text"));
    }
    TPrlTranslate engine_;
};

} // namespace

// Translates one form with exclusions and a second without them, using the same engine. Each
// expected text belongs to a literal set in TestForm, so a new control there needs its check here.
TEST_F(TranslateFormTest, FormInEnglish)
{
    ASSERT_TRUE(engine_.SetLangID(QStringLiteral("en")));
    TestForm f;
    excludeSome(engine_, f);
    engine_.TranslateForm(f.window.get());

    EXPECT_EQ(f.window->windowTitle(), QStringLiteral("File"));
    EXPECT_EQ(f.lblData->text(), QStringLiteral("Data size"));
    EXPECT_EQ(f.lblData->toolTip(), QStringLiteral("Size"));
    EXPECT_EQ(f.btnOK->text(), QStringLiteral("OK")); // "&" goes also from texts that are no literal
    EXPECT_EQ(f.btnRun->text(), QStringLiteral("Run"));
    // The window title has the same literal and became "File"; this label differs only in having
    // an owner without a name.
    EXPECT_EQ(f.lblInner->text(), QStringLiteral("[425]Файл"));

    EXPECT_EQ(f.cbDays->itemText(0), QStringLiteral("Monday"));
    EXPECT_EQ(f.cbDays->itemText(2), QStringLiteral("Wednesday"));
    // The item texts were replaced in place, or the selection was restored: Wednesday is still the
    // current day.
    EXPECT_EQ(f.cbDays->currentIndex(), 2);
    EXPECT_EQ(f.lstDays->item(0)->text(), QStringLiteral("Thursday"));
    EXPECT_EQ(f.lstDays->item(0)->toolTip(), QStringLiteral("Friday"));
    EXPECT_EQ(f.treeTasks->headerItem()->text(0), QStringLiteral("Name"));
    EXPECT_EQ(f.treeTasks->headerItem()->text(1), QStringLiteral("Description"));
    EXPECT_EQ(f.treeTasks->topLevelItem(0)->text(1), QStringLiteral("none"));
    EXPECT_EQ(f.treeTasks->topLevelItem(0)->child(0)->text(0), QStringLiteral("Done"));
    EXPECT_EQ(f.tblLog->horizontalHeaderItem(0)->text(), QStringLiteral("Start time"));
    EXPECT_EQ(f.tblLog->item(0, 0)->text(), QStringLiteral("Waiting"));
    // The source caption was "[589]&Расписание": the number picks the text, and neither the marker
    // nor the "&" is left.
    EXPECT_EQ(f.pages->tabText(0), QStringLiteral("Schedule"));
    EXPECT_EQ(f.pages->tabToolTip(0), QStringLiteral("Schedule"));
    EXPECT_EQ(f.mnuFile->title(), QStringLiteral("File"));
    EXPECT_EQ(f.actRun->text(), QStringLiteral("Run"));
    EXPECT_EQ(f.actRun->statusTip(), QStringLiteral("Cancel"));
    EXPECT_EQ(f.lblState->text(), QStringLiteral("Done"));
    EXPECT_EQ(f.memNote->toPlainText(), QStringLiteral("none\nR&D")); // lines keep their "&"

    // The exclusions.
    EXPECT_EQ(f.lblSkip->text(), QStringLiteral("[425]Файл"));
    // Excluding the hint does not protect the text of the same label.
    EXPECT_EQ(f.lblTip->text(), QStringLiteral("File"));
    EXPECT_EQ(f.lblTip->toolTip(), QStringLiteral("[173]Размер"));
    EXPECT_EQ(f.treeFixed->topLevelItem(0)->text(0), QStringLiteral("[571]Ошибка"));
    // "Items" covers the rows and not the header, so the column caption is translated while the
    // row keeps its number.
    EXPECT_EQ(f.treeFixed->headerItem()->text(0), QStringLiteral("Type"));
    EXPECT_EQ(f.chkWarn->text(), QStringLiteral("[34]Внимание!"));
    EXPECT_EQ(f.rbNone->text(), QStringLiteral("[9]нет"));
    // The class rule named only "text", so the hint with the same literal is still translated.
    EXPECT_EQ(f.rbNone->toolTip(), QStringLiteral("none"));

    // They held for that one form only.
    TestForm next;
    // The class rules are the telling ones: had they lasted, they would match the new check box
    // and radio button too, although these are different objects.
    engine_.TranslateForm(next.window.get());
    EXPECT_EQ(next.lblSkip->text(), QStringLiteral("File"));
    EXPECT_EQ(next.chkWarn->text(), QStringLiteral("Attention!"));
    EXPECT_EQ(next.rbNone->text(), QStringLiteral("none"));
}

// The controls already hold Russian text, so what changes is the removal of the number and of the
// "&": "[105]&Выполнить" becomes "Выполнить". No exclusions are set here.
TEST_F(TranslateFormTest, FormInRussian)
{
    ASSERT_TRUE(engine_.SetLangID(QStringLiteral("ru")));
    TestForm f;
    engine_.TranslateForm(f.window.get());
    EXPECT_EQ(f.window->windowTitle(), QStringLiteral("Файл"));
    EXPECT_EQ(f.btnRun->text(), QStringLiteral("Выполнить"));
    EXPECT_EQ(f.cbDays->itemText(1), QStringLiteral("Вторник"));
    EXPECT_EQ(f.cbDays->currentIndex(), 2);
    EXPECT_EQ(f.treeTasks->headerItem()->text(0), QStringLiteral("Наименование"));
    EXPECT_EQ(f.pages->tabText(0), QStringLiteral("Расписание"));
}

TEST_F(TranslateFormTest, ColumnCaptionsOfTheMainLists)
{
    ASSERT_TRUE(engine_.SetLangID(QStringLiteral("en")));
    // TranslateCommonStrings takes no engine, so the language has to be chosen first; the column
    // captions are set last.
    TranslateCommonStrings();
    QTreeWidget tasks, runLog;
    tasks.setColumnCount(10);
    runLog.setColumnCount(2);
    // A list with fewer columns than captions gets the ones it has.
    QTreeView backups;
    // A plain QTreeView has no header item. Its captions live in the model, so they are read back
    // through headerData.
    QStandardItemModel model(0, 6);
    backups.setModel(&model);
    // The third list is null, and the lists around it still get their captions.
    TranslateVTcolumns(&tasks, &backups, nullptr, &runLog);
    EXPECT_EQ(tasks.headerItem()->text(0), QStringLiteral("Name"));
    EXPECT_EQ(tasks.headerItem()->text(9), QStringLiteral("Previous run"));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Data size"));
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Files"));
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Archive size"));
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(runLog.headerItem()->text(0), QStringLiteral("Start time"));
    EXPECT_EQ(runLog.headerItem()->text(1), QStringLiteral("Type"));
}

// No TranslateForm call appears here: showing the form and asking for a hint must set off the
// translation by themselves, through the two switches turned on below.
TEST(TranslateFormHooks, ActiveFormAndHintAreTranslatedWhenAsked)
{
    InstallWidgetTranslation();
    TPrlTranslate engine;
    engine.SetTranslateOnActivateForm(true);
    engine.SetTranslateOnShowHint(true);
    ASSERT_EQ(engine.InitDictionary(qEnvironmentVariable("VARNOK_PROGRAM_DIR") + QStringLiteral("/qk.lng")),
              QString());
    ASSERT_TRUE(engine.SetLangID(QStringLiteral("en")));

    QWidget form;
    form.setObjectName(QStringLiteral("TLateForm"));
    form.setWindowTitle(QStringLiteral("[19]Отменить"));
    auto *label = add<QLabel>(&form, "lblLate", QStringLiteral("[170]Готово"));
    form.show();
    form.activateWindow();
    // Activation arrives from the window system through the event loop. This wait runs the loop,
    // and without it the texts would be checked before the form had become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Cancel"));
    EXPECT_EQ(label->text(), QStringLiteral("Done"));

    // The hint is set after the form was translated, so only the tooltip event below can account
    // for its translation.
    label->setToolTip(QStringLiteral("[9]нет"));
    QHelpEvent hint(QEvent::ToolTip, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
    // sendEvent delivers the event before it returns, so the new hint can be checked at once.
    QApplication::sendEvent(label, &hint);
    EXPECT_EQ(label->toolTip(), QStringLiteral("none"));
}
