// The boxes a user meets at start and around the service, the close question
// on a desktop without a tray and the captions of the task editor's dialogs,
// with the program's own language file in English and in Russian. Each is
// shown on its own form, checked whole and pictured as
// build/test-shots/<window>_<language>.png.
#include "MainWindowFixture.h"

#include "catalogue/startup/CriticalErrorReport.h"
#include "catalogue/stores/ProgramPasswordParams.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/service/SvcwardenStart.h"
#include "main/ServiceSettingsFrm.h"
#include "platform/DriveTable.h"
#include "support/LocaleEnv.h"
#include "support/ModalDriver.h"
#include "support/WindowFit.h"
#include "taskeditor/ui/BrowseFrm.h"
#include "taskeditor/ui/ObjectPropertiesFrm.h"
#include "taskeditor/ui/ScheduleTimeFrm.h"
#include "taskeditor/ui/SelectFolderFrm.h"
#include "taskeditor/ui/TaskFormOpeners.h"
#include "taskeditor/ui/TaskFrm.h"
#include "taskeditor/ui/TimeFrm.h"
#include "ui/CustomBoxForm.h"
#include "ui/LoginForm.h"
#include "ui/MessageBoxUi.h"
#include "ui/RequestForm.h"

#include <QRadioButton>

namespace {

class WindowPicturesBoxesTest : public MainWindowFixture, public ::testing::WithParamInterface<const char *> {
protected:
    WindowPicturesBoxesTest() { lang_ = QString::fromLatin1(GetParam()); }
    const char *locale() const { return lang_ == QLatin1String("en") ? "en_US.UTF-8" : "ru_RU.UTF-8"; }
    // The window whole, then its picture.
    void picture(QWidget *window, const QString &name)
    {
        const QStringList faults = WindowFitFaults(window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(SaveTestShot(window, name + QLatin1Char('_') + lang_));
    }
    // A message of the language file in the test's language.
    QString text(const char *literal) const { return GV.Translator->Translate(QString::fromUtf8(literal), lang_); }
    // The words of a message between two of its placeholders: they show
    // the language whatever the values are.
    QString between(const char *literal, int placeholder) const
    {
        return text(literal).section(QStringLiteral("%s"), placeholder, placeholder);
    }
    // Boxes on their own forms, as the program shows them.
    void showBoxes() { SetMessageBoxHandler(ShowBoxForm); }
    // The next box of the form: its text kept, the box pictured, then closed
    // by the button.
    template <class Form>
    void onNextBox(const QString &name, QString &shown, QLabel *Form::*text, QPushButton *Form::*close)
    {
        WhenModalShown<Form>([this, name, &shown, text, close](Form *f) {
            shown = (f->*text)->text();
            picture(f, name);
            (f->*close)->click();
        });
    }
};

} // namespace

// Before the catalogue names a language, a box speaks the locale's, without
// the text's number.
TEST_P(WindowPicturesBoxesTest, DamagedCatalogueAtStart)
{
    SetDM(nullptr);
    dm_.reset();
    QByteArray bytes = dir_.read(QStringLiteral("VarnokBackup.tid"));
    for (int i = 40; i < 60; ++i)
        bytes[i] = char(bytes[i] ^ 0x5a);
    dir_.write(QStringLiteral("VarnokBackup.tid"), bytes);

    const LocaleEnv localeEnv(locale());
    showBoxes();
    QString shown;
    onNextBox(QStringLiteral("StartBox_DamagedCatalogue"), shown, &TCustomBoxForm::lblPrompt, &TCustomBoxForm::btn1);
    dm_ = std::make_unique<TDM>(dmHooks_);
    dm_->DataModuleCreate({});
    EXPECT_FALSE(dm_->Ready());
    EXPECT_FALSE(shown.contains(QStringLiteral("[10280]"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(between("[10280]", 1))) << shown.toStdString();
}

// The service runs but made no buffers for this program's folder: the box
// says so in the session's language and what to do here, then the program ends.
TEST_P(WindowPicturesBoxesTest, ServiceWithoutBuffersForThisFolder)
{
    service_.reset();
    bus_.control(QStringLiteral("SetActiveState"), {kUnit, QStringLiteral("active")});
    int exitCode = -1;
    CriticalErrorStepsRef().exit = [&](int c) { exitCode = c; };
    showBoxes();
    QString shown;
    onNextBox(QStringLiteral("ServiceWithoutBuffers"), shown, &TCustomBoxForm::lblPrompt, &TCustomBoxForm::btn1);
    window_ = std::make_unique<TMainFormSmt>();
    window_->Init();
    CriticalErrorStepsRef().exit = nullptr;
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(shown.contains(between("[10480]", 1))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(SvcwardenPath() + QStringLiteral(" -install"))) << shown.toStdString();
    for (const char *platformWord : {"OpenFileMapping", "ErrorCode", "Global\\", ".exe"})
        EXPECT_FALSE(shown.contains(QLatin1String(platformWord))) << platformWord;
}

// Without a tray the Minimize button goes to the task bar, and the question says so.
TEST_P(WindowPicturesBoxesTest, CloseQuestionWithoutATray)
{
    trayAvailable_ = false;
    service_->create();
    bus_.control(QStringLiteral("SetActiveState"), {kUnit, QStringLiteral("active")});
    TMainFormSmt &w = open();
    ASSERT_TRUE(reaches(4));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    showBoxes();
    QString shown;
    onNextBox(QStringLiteral("CloseQuestionWithoutTray"), shown, &TRequestForm::lblText, &TRequestForm::btnClose);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(shown.endsWith(text("[10481]"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(text("[981]"))) << shown.toStdString();
}

// The service's own account on this system is root: the panel, the start
// question (no empty band under its text) and the service settings say so.
TEST_P(WindowPicturesBoxesTest, ServiceAccountIsRoot)
{
    TMainFormSmt &w = open();
    ASSERT_EQ(w.LastServiceState(), 1);
    QString error;
    ::SetParam(QStringLiteral("AskLocalSystemService"), QStringLiteral("1"), error);
    showBoxes();
    QString shown;
    WhenModalShown<TRequestForm>([&](TRequestForm *f) {
        shown = f->lblText->text();
        picture(f, QStringLiteral("StartServiceQuestion"));
        const int textHeight = f->lblText->heightForWidth(f->lblText->width());
        EXPECT_LE(f->lblText->height(), std::max(textHeight, f->Img1->sizeHint().height()));
        f->btnClose->click();
    });
    w.btnStartServiceClick();
    EXPECT_TRUE(shown.contains(QStringLiteral("root"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("LocalSystem"))) << shown.toStdString();

    TServiceSettingsForm settings(&w);
    ASSERT_TRUE(settings.Init());
    EXPECT_EQ(settings.rbLocalSystem->text(), text("[1152]"));
    for (const QString &t : {settings.rbLocalSystem->text(), settings.lblLocalSystemAttention->text()}) {
        EXPECT_TRUE(t.contains(QStringLiteral("root"))) << t.toStdString();
        EXPECT_FALSE(t.contains(QStringLiteral("LocalSystem"))) << t.toStdString();
    }

    ::SetParam(QStringLiteral("AskLocalSystemService"), QStringLiteral("0"), error);
    SetMessageBoxHandler([](const BoxRequest &) { return BoxAnswer{}; });
    service_->create();
    w.btnStartServiceClick();
    ASSERT_TRUE(reaches(4));
    EXPECT_TRUE(w.lblWarningService->text().contains(QStringLiteral("\"root\""))) << w.lblWarningService->text().toStdString();
}

// The task editor's dialogs carry their own captions, none starting or
// ending with a blank (the shared fit check looks at that too).
TEST_P(WindowPicturesBoxesTest, DialogCaptions)
{
    TMainFormSmt &w = open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    bool seen = false;
    WhenModalShown<TBrowseForm>([&](TBrowseForm *f) {
        EXPECT_EQ(f->windowTitle(), text("[10483]"));
        picture(f, QStringLiteral("TBrowseForm"));
        seen = true;
        f->reject();
    });
    TaskFormOpeners().ChooseLocalSources(&w, Tr(QStringLiteral("[900]Отметьте галочками файлы и папки")));
    EXPECT_TRUE(seen);

    seen = false;
    WhenModalShown<TTaskForm>([&](TTaskForm *f) {
        EXPECT_EQ(f->windowTitle(), text("[848]"));
        picture(f, QStringLiteral("TTaskForm_new"));
        WhenModalShown<TSelectFolderForm>([&](TSelectFolderForm *d) {
            EXPECT_TRUE(d->windowTitle().startsWith(text("[282]").left(5))) << d->windowTitle().toStdString();
            picture(d, QStringLiteral("TSelectFolderForm"));
            seen = true;
            d->reject();
        });
        f->ItemLocalStorageClick();
        f->QDialog::done(QDialog::Rejected); // without the closing question
    });
    w.AddEditTask(0, 1, QString());
    EXPECT_TRUE(seen);

    seen = false;
    WhenModalShown<TObjectPropertiesForm>([&](TObjectPropertiesForm *f) {
        EXPECT_EQ(f->windowTitle(), text("[875]").chopped(4).trimmed());
        picture(f, QStringLiteral("TObjectPropertiesForm"));
        seen = true;
        f->reject();
    });
    TSourceData folder;
    folder.FullPath = platform::FromHostPath(dir_.file(QStringLiteral("units")));
    TaskFormOpeners().LocalProperties(&w, folder);
    EXPECT_TRUE(seen);

    seen = false;
    TScheduleTimeForm times(&w);
    times.show();
    WhenModalShown<TTimeForm>([&](TTimeForm *f) {
        EXPECT_EQ(f->windowTitle(), text("[16]"));
        picture(f, QStringLiteral("TTimeForm"));
        seen = true;
        f->reject();
    });
    times.AddAction(ekFixedTime)->trigger();
    EXPECT_TRUE(seen);
}

// The program password's box: the program's name as its caption.
TEST_P(WindowPicturesBoxesTest, PasswordBoxCaption)
{
    open();
    QString error;
    ::SetParam(GV.cnSQLite, QStringLiteral("p"), QStringLiteral("secret"), true, error);
    ASSERT_TRUE(IsProgramPasswordSet());
    showBoxes();
    bool seen = false;
    WhenModalShown<TLoginForm>([&](TLoginForm *f) {
        EXPECT_EQ(f->windowTitle(), GV.AppNameVer);
        picture(f, QStringLiteral("TLoginForm"));
        seen = true;
        f->reject();
    });
    EXPECT_FALSE(DM()->TestSecurityToDB());
    EXPECT_TRUE(seen);
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowPicturesBoxesTest, ::testing::Values("en", "ru"),
                         [](const auto &info) { return std::string(info.param); });
