// The service settings' save plan (what goes to the service manager and to
// Svcwarden) and the e-mail part's checks and parameter text.
#include "support/FakeTranslation.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include "foundation/text/CommonStrings.h"
#include "settings/ServiceSettingsPlan.h"

#include <gtest/gtest.h>

// Each case makes one plan and asks for Svcwarden's arguments three times: after no error, after
// code 5 and after code 1057.
TEST(ServiceSavePlan, AccountAndStartTypeCases)
{
    const TServiceSnapshot system = ServiceSnapshot(QStringLiteral("LocalSystem"), 2);
    const TServiceSnapshot named = ServiceSnapshot(QStringLiteral("HOST\\bob"), 2);
    // A named account shows the placeholder in place of its password, which Windows does not give
    // out; LocalSystem has none to show.
    EXPECT_EQ(system.passwordText, QString());
    EXPECT_EQ(named.passwordText, kServicePasswordPlaceholder);
    const struct {
        const char *name;
        TServiceSnapshot snapshot;
        bool custom;
        QString user;
        // The chosen item of the start type list. The snapshots have type 2, so item 0 changes
        // nothing and item 1 asks for type 3.
        int item;
        bool taskExecuting;
        ServiceSaveStop stop;
        // Empty when the account stays as it is. A name without a domain gets f.domain in front:
        // "alice" becomes HOST\alice.
        QString account;
        // -1 leaves the start type alone, and is passed on to Svcwarden as such.
        int startType;
        bool change;
        QStringList argsWhenDone;    // Svcwarden after a direct change that worked
        // Where there is a change, Svcwarden gets all of it here. Unchanged parts travel as an
        // empty user name or -1, and a running task adds -isTaskExecuting at the end.
        QStringList argsWhenDenied;  // Svcwarden after "access denied"
    } cases[] = {
        {"system to a user typed without domain", system, true, QStringLiteral("alice"), 0, false,
         ServiceSaveStop::None, QStringLiteral("HOST\\alice"), -1, true,
         {"-config", "-username=HOST\\alice", "-password=", "-servicestartuptype=-1", "-RunFromQK"},
         {"-config", "-username=HOST\\alice", "-password=", "-servicestartuptype=-1", "-RunFromQK"}},
        {"only the start type, while a task runs", named, true, QStringLiteral("HOST\\bob"), 1, true,
         ServiceSaveStop::None, QString(), 3, true, {},
         {"-config", "-username=", "-password=", "-servicestartuptype=3", "-RunFromQK", "-isTaskExecuting"}},
        {"back to the system account", named, false, QString(), 0, false, ServiceSaveStop::None,
         QStringLiteral("LocalSystem"), -1, true, {},
         {"-config", "-username=LocalSystem", "-password=", "-servicestartuptype=-1", "-RunFromQK"}},
        {"nothing changed", system, false, QString(), 0, false, ServiceSaveStop::None, QString(), -1, false, {}, {}},
        {"empty user name", system, true, QString(), 0, false, ServiceSaveStop::UserNameEmpty, QString(), -1, false,
         {}, {}},
    };
    for (const auto &c : cases) {
        TServiceAccountFields f;
        f.customAccount = c.custom;
        f.userName = c.user;
        // The placeholder stands for a password the user did not touch. With passwordRow off it
        // does not stop the plan, even for a new account, and it must not end up in newPassword.
        f.password = c.custom ? kServicePasswordPlaceholder : QString();
        f.passwordRow = false;
        f.startTypeItem = c.item;
        f.domain = QStringLiteral("HOST");
        const TServiceSavePlan plan = PlanServiceSave(c.snapshot, f);
        EXPECT_EQ(plan.stop, c.stop) << c.name;
        EXPECT_EQ(plan.newAccount, c.account) << c.name;
        EXPECT_TRUE(plan.newPassword.isEmpty()) << c.name;
        EXPECT_EQ(plan.startType, c.startType) << c.name;
        EXPECT_EQ(plan.changeService, c.change) << c.name;
        EXPECT_EQ(SvcwardenArgsAfterChange(plan, QString(), c.taskExecuting), c.argsWhenDone) << c.name;
        // Code 5 is the Windows error for denied access, on which the change is handed over to
        // Svcwarden.
        EXPECT_EQ(SvcwardenArgsAfterChange(plan, QStringLiteral("ChangeServiceConfig: ErrorCode 5, Access is denied."),
                                           c.taskExecuting),
                  c.argsWhenDenied)
            << c.name;
        // Code 1057, an invalid account name, is no matter of rights, so the arguments equal those
        // after a change that worked.
        EXPECT_EQ(SvcwardenArgsAfterChange(plan, QStringLiteral("ChangeServiceConfig: ErrorCode 1057, x"), c.taskExecuting),
                  c.argsWhenDone)
            << c.name;
    }
}

// passwordRow keeps its default here, and the account moves from bob to carol. One set of fields
// goes through three states: the untouched placeholder stops with PasswordKept, an empty text with
// PasswordEmpty, and a typed password passes into the plan.
TEST(ServiceSavePlan, WithAPasswordRowTheTypedPasswordCounts)
{
    const TServiceSnapshot named = ServiceSnapshot(QStringLiteral("HOST\\bob"), 2);
    TServiceAccountFields f;
    f.customAccount = true;
    f.userName = QStringLiteral("carol");
    f.password = kServicePasswordPlaceholder;
    f.startTypeItem = 0;
    EXPECT_EQ(PlanServiceSave(named, f).stop, ServiceSaveStop::PasswordKept);
    f.password.clear();
    EXPECT_EQ(PlanServiceSave(named, f).stop, ServiceSaveStop::PasswordEmpty);
    f.password = QStringLiteral("s3cret");
    const TServiceSavePlan plan = PlanServiceSave(named, f);
    EXPECT_EQ(plan.stop, ServiceSaveStop::None);
    EXPECT_EQ(plan.newPassword, QStringLiteral("s3cret"));
    EXPECT_FALSE(SvcwardenArgsAfterChange(plan, QString(), false).join(QLatin1Char(' ')).contains(QStringLiteral("s3cret")))
        << "a password never goes on a command line";
}

TEST(ServiceMailPart, ChecksInOrderAndTheParameterText)
{
    TestDir dir;
    TestInstallation installation(dir);
    FakeTranslation russian(QStringLiteral("ru"));
    TranslateCommonStrings();
    const TServiceMailLabels labels{QStringLiteral("Тема"), QStringLiteral("Получатели"), QStringLiteral("Отправитель")};
    // Each refused case has one fault and is right in the other two fields, so the field reported
    // shows which check caught it. A text of blanks alone counts as empty, and connection 0 as
    // none chosen.
    const struct {
        QString subject, recipients;
        int connection;
        ServiceMailField field;
        QString message;
    } cases[] = {
        {QStringLiteral("  "), QStringLiteral("a@example.org"), 3, ServiceMailField::Subject,
         QStringLiteral("Поле \"Тема\" не заполнено.")},
        {QStringLiteral("s"), QStringLiteral(" "), 3, ServiceMailField::Recipients,
         QStringLiteral("Поле \"Получатели\" не заполнено.")},
        {QStringLiteral("s"), QStringLiteral("a@example.org; word"), 3, ServiceMailField::Recipients,
         QStringLiteral("Неверно указана строка получателей: a@example.org; word<br>E-mail адреса должны быть указаны "
                        "верно и следовать через запятую.")},
        {QStringLiteral("s"), QStringLiteral("a@example.org, SUPPORT@varnok.example"), 3, ServiceMailField::Recipients,
         QStringLiteral("Нельзя указывать e-mail адрес технической поддержки Varnok Backup.")},
        {QStringLiteral("s"), QStringLiteral("a@example.org, b@example.org"), 0, ServiceMailField::Connection,
         QStringLiteral("Поле \"Отправитель\" не заполнено.")},
        {QStringLiteral(" Error #1 "), QStringLiteral("a@example.org, b@example.org"), 3, ServiceMailField::None,
         QString()},
    };
    for (const auto &c : cases) {
        TServiceMailFields f{true, c.subject, c.recipients, c.connection};
        const TServiceMailCheck check = TestEmailNotification_fields(f, labels);
        EXPECT_EQ(check.field, c.field) << c.recipients.toStdString();
        EXPECT_EQ(check.message, c.message);
        if (check.field == ServiceMailField::None) {
            // The check cleans the subject in place. # separates the parts of the packed text, so
            // the subject may not hold one: it becomes a blank and the outer blanks go, which
            // turns " Error #1 " into "Error  1" with two blanks inside.
            EXPECT_EQ(f.subject, QStringLiteral("Error  1"));
            EXPECT_EQ(PackServiceMailSettings(f),
                      QStringLiteral("NeedSendErrorsFromService=1#Subject=Error  1#ToEmail=a@example.org, "
                                     "b@example.org#ConnectionId=@3;"));
            // The packed text has to survive the way back, with "@3;" read as connection 3 again.
            const TServiceMailFields back = UnpackServiceMailSettings(PackServiceMailSettings(f), QStringLiteral("S"));
            EXPECT_TRUE(back.send);
            EXPECT_EQ(back.connectionId, 3);
            EXPECT_EQ(back.recipients, f.recipients);
        }
    }
    // With sending off the empty fields are not checked and the packed text is empty. Read back,
    // an empty text means no sending, no connection and a default subject built with the name
    // passed in.
    TServiceMailFields off{false, QString(), QString(), 0};
    EXPECT_EQ(TestEmailNotification_fields(off, labels).field, ServiceMailField::None);
    EXPECT_EQ(PackServiceMailSettings(off), QString());
    const TServiceMailFields none = UnpackServiceMailSettings(QString(), QStringLiteral("Varnok Backup Summit"));
    EXPECT_FALSE(none.send);
    EXPECT_EQ(none.subject, QStringLiteral("Ошибка в службе Varnok Backup Summit"));
    EXPECT_EQ(none.connectionId, 0);
}
