// Unattended runs: every box is logged as one line and answered from the
// given answers, then declined; nothing typed reaches the log.
#include "foundation/diagnostics/GlobalVariables.h"
#include "support/FakeTranslation.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "ui/MessageBoxUi.h"

#include <gtest/gtest.h>

// Installs a logging handler with three prepared answers, opens boxes through the ordinary box
// functions and compares the whole log with the expected text. The answers go out in the order of
// the calls: 6 to the question, 1 to the input box, 2 to the request box. The handler and
// GV.AppNameVer are global, so both are put back before the log is read.
TEST(MessageBoxLog, BoxesAreLoggedAndAnsweredInOrder)
{
    const FakeTranslation russian(QStringLiteral("ru"));
    TestDir dir;
    const QString log = dir.file(QStringLiteral("boxes.txt"));
    const QString savedName = GV.AppNameVer;
    // Boxes opened without a caption are logged under this name, so it gets a known value.
    GV.AppNameVer = QStringLiteral("Varnok Backup Summit 7.1");
    SetMessageBoxHandler(LoggingBoxHandler(log, {6, 1, 2}));

    EXPECT_EQ(QuestBox(QStringLiteral("Delete the task?")), kBoxResultYes);
    QString out;
    int result = 0;
    bool checked = false;
    // OK returns the default text as the input, which gives the last check a text that must be
    // absent from the log.
    MyInputBox(QStringLiteral("Password of the share:"), QStringLiteral("Share"), QStringLiteral("s3cret-default"), out,
               result, false, checked, QString(), true);
    EXPECT_EQ(result, kBoxResultOk);
    EXPECT_EQ(out, QStringLiteral("s3cret-default"));
    EXPECT_EQ(RequestBox(RequestBoxDefaults()).result, kRequestSecond);
    // The answers are used up: declined from here on.
    EXPECT_EQ(QuestBox(QStringLiteral("Again?")), kBoxResultNo);
    EXPECT_EQ(LoginBox(QStringLiteral("Pet?"), nullptr).result, kBoxResultCancel);
    EXPECT_EQ(RequestBox(RequestBoxDefaults()).result, kRequestCancelled);
    ErrorBox(QStringLiteral("Failed."), QStringLiteral("Catalogue"));
    SetMessageBoxHandler(nullptr);
    GV.AppNameVer = savedName;

    const QString text = QString::fromUtf8(dir.read(QStringLiteral("boxes.txt")));
    // Both request boxes log this same line.
    const QString request = QStringLiteral("request|Выход|") + RequestBoxDefaults().text + QLatin1Char('\n');
    EXPECT_EQ(text, QStringLiteral("question|Varnok Backup Summit 7.1|Delete the task?\n"
                                   "input|Share|Password of the share:\n")
                        + request
                        + QStringLiteral("question|Varnok Backup Summit 7.1|Again?\n"
                                         "login|Varnok Backup Summit 7.1|Введите пароль\n")
                        + request + QStringLiteral("error|Catalogue|Failed.\n"));
    EXPECT_FALSE(text.contains(QStringLiteral("s3cret")));
}
