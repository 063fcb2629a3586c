// The first-start dialog: import, skip, cancel.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/i18n/PrlTranslate.h"
#include "main/OfferSelectSettingsFileForm.h"
#include "support/ModalDriver.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

// Runs the first-start dialog through its outcomes over a temporary installation: Escape, Skip, an
// abandoned file choice, a successful import and a failed one. Each modal pass registers its
// actions with WhenModalShown before exec(), because exec() blocks until the dialog ends. Message
// boxes go to a handler that records their text, so the final count of one also shows that the
// earlier passes raised none. The global state is saved first and put back last, since the test
// points it at local objects.
TEST(OfferSelectSettingsFile, ImportSkipAndCancel)
{
    const TGlobalVariables saved = GV;
    TestDir dir;
    {
        TestInstallation installation(dir);
        TPrlTranslate translator;
        ASSERT_EQ(translator.InitDictionary(ProgramDir() + QStringLiteral("/qk.lng")), QString());
        GV.Translator = &translator;
        GV.AppName = QStringLiteral("Varnok Backup Summit");
        QStringList boxes;
        SetMessageBoxHandler([&](const BoxRequest &r) { boxes << r.text; return BoxAnswer{}; });

        {
            TOfferSelectSettingsFileForm form;
            EXPECT_TRUE(form.lblText->text().contains(form.btnSelectTid->text()));
            EXPECT_TRUE(form.btnSkip->text().endsWith(QStringLiteral(" >")));
            form.show();
            EXPECT_TRUE(SaveTestShot(&form, QStringLiteral("OfferSelectSettingsFileForm")));
        }
        // Esc cancels; Skip goes on.
        for (const auto &[act, result] : {std::pair{0, int(QDialog::Rejected)}, std::pair{1, int(QDialog::Accepted)}}) {
            TOfferSelectSettingsFileForm form;
            // The init-capture copies act, because a structured binding cannot be captured by a
            // lambda under C++17 rules.
            WhenModalShown<TOfferSelectSettingsFileForm>([act = act](TOfferSelectSettingsFileForm *f) {
                if (act == 0)
                    QTest::keyClick(f, Qt::Key_Escape);
                else
                    f->btnSkip->click();
            });
            EXPECT_EQ(form.exec(), result) << act;
        }
        // The file dialog abandoned: the form stays; a file chosen: copied, OK.
        const QString source = dir.write(QStringLiteral("old/VarnokBackup.tid"), "catalogue bytes");
        TOfferSelectSettingsFileForm form;
        QString chosen;
        // The chooser reads chosen by reference: it is empty at the first click, which stands for
        // an abandoned file dialog, and holds the source path at the second.
        form.SetFileChooser([&](QWidget *, const QString &, const QString &filter) {
            EXPECT_TRUE(filter.endsWith(QStringLiteral("(*.tid)"))) << filter.toStdString();
            return chosen;
        });
        WhenModalShown<TOfferSelectSettingsFileForm>([&](TOfferSelectSettingsFileForm *f) {
            f->btnSelectTid->click();
            EXPECT_TRUE(f->isVisible());
            chosen = source;
            f->btnSelectTid->click();
        });
        EXPECT_EQ(form.exec(), int(QDialog::Accepted));
        EXPECT_EQ(dir.read(QStringLiteral("VarnokBackup.tid")), QByteArray("catalogue bytes"));
        // A copy that fails: its box, then Cancel.
        TOfferSelectSettingsFileForm failing;
        // No nothing.tid was ever written, so the copy has no source. The form must then end as
        // Rejected, not Accepted.
        failing.SetFileChooser([&](QWidget *, const QString &, const QString &) { return dir.file(QStringLiteral("nothing.tid")); });
        WhenModalShown<TOfferSelectSettingsFileForm>([](TOfferSelectSettingsFileForm *f) { f->btnSelectTid->click(); });
        EXPECT_EQ(failing.exec(), int(QDialog::Rejected));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("nothing.tid")));

        // The handler holds a reference to boxes and GV.Translator points at a local, so both are
        // detached before the block destroys them.
        SetMessageBoxHandler(nullptr);
        GV.Translator = nullptr;
    }
    GV = saved;
}
