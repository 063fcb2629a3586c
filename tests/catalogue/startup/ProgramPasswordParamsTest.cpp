// The program password and control answer in the catalogue: older stored
// forms are accepted and replaced by their hashes when first read.
#include "support/CatalogueFixture.h"

#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/stores/ProgramPasswordParams.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/ProgramPassword.h"
#include "foundation/text/Scramble.h"

class ProgramPasswordParamsTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        ProgramPasswordIterations() = 1000;
    }
    void TearDown() override
    {
        ProgramPasswordIterations() = kProgramPasswordIterations;
        CatalogueTest::TearDown();
    }
    QString stored(const QString &name) const
    {
        // Reads the table itself, past the values GetParam returns. The name goes into the SQL
        // unescaped, so it must not hold a quote.
        return scalar(QStringLiteral("SELECT value FROM Ini WHERE name='") + name + QStringLiteral("'")).toString();
    }
};

TEST_F(ProgramPasswordParamsTest, OldFormsAreAcceptedAndReplacedByHashes)
{
    // Two older forms at once: the password is scrambled with EncryptLightQK, the answer is plain
    // text.
    ASSERT_TRUE(RunSQLite(cn_.get(),
                          QStringLiteral("INSERT INTO Ini (name, value) VALUES ('p', '") + EncryptLightQK(QStringLiteral("old pwd"))
                              + QStringLiteral("'), ('q', 'Cat?'), ('a', 'Tom Cat')"),
                          true, false));
    LoadParams(cn_.get());
    EXPECT_TRUE(IsProgramPasswordSet());
    EXPECT_FALSE(CheckStoredProgramPassword(cn_.get(), QStringLiteral("old")));
    for (const QString &name : {QStringLiteral("p"), QStringLiteral("a")}) {
        EXPECT_TRUE(IsPasswordHash(stored(name))) << name.toStdString();
        EXPECT_EQ(stored(name), GetParam(name, QString()));
    }
    // The question stays readable, since it has to be shown to the user.
    EXPECT_EQ(stored(QStringLiteral("q")), QStringLiteral("Cat?"));
    const QString hashed = stored(QStringLiteral("p"));
    EXPECT_TRUE(CheckStoredProgramPassword(cn_.get(), QStringLiteral("old pwd")));
    // Case and spaces do not count, so "TOMCAT" matches "Tom Cat", but the part "Tom" is not
    // enough.
    EXPECT_TRUE(CheckStoredControlAnswer(cn_.get(), QStringLiteral("TOMCAT")));
    EXPECT_FALSE(CheckStoredControlAnswer(cn_.get(), QStringLiteral("Tom")));
    EXPECT_EQ(stored(QStringLiteral("p")), hashed) << "a hash is not hashed again";
}

TEST_F(ProgramPasswordParamsTest, AnEmptyPasswordIsNoPasswordAndAnEmptyAnswerOpensNothing)
{
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Ini (name, value) VALUES ('p', ''), ('a', '')"), true,
                          false));
    LoadParams(cn_.get());
    EXPECT_FALSE(IsProgramPasswordSet());
    // The typed answer equals the stored one here, both being empty, and must still be refused.
    EXPECT_FALSE(CheckStoredControlAnswer(cn_.get(), QString()));
    EXPECT_TRUE(stored(QStringLiteral("p")).isEmpty());
}

TEST_F(ProgramPasswordParamsTest, TheLoginOpensWithTheRightPasswordOrAnswer)
{
    ASSERT_TRUE(RunSQLite(cn_.get(),
                          QStringLiteral("INSERT INTO Ini (name, value) VALUES ('p', '") + EncryptLightQK(QStringLiteral("old pwd"))
                              + QStringLiteral("'), ('q', 'Cat?'), ('a', 'Tom Cat')"),
                          true, false));
    LoadParams(cn_.get());
    TSQLiteConnection *saved = GV.cnSQLite;
    // TestSecurityToDB takes no connection, so the global one has to point at the test catalogue.
    GV.cnSQLite = cn_.get();
    // Each login prompt answers with the next typed text; "?" + text answers the question.
    QStringList typed;
    int prompts = 0;
    SetMessageBoxHandler([&](const BoxRequest &r) {
        BoxAnswer a;
        if (r.kind != BoxKind::Login) {
            a.result = kBoxResultOk;
            return a;
        }
        ++prompts;
        // takeFirst needs a text left, so each case lists as many texts as it expects prompts.
        const QString text = typed.takeFirst();
        a.result = kBoxResultOk;
        if (text.startsWith(QLatin1Char('?')))
            a.answeredQuestion = r.checkAnswer(text.mid(1));
        else
            a.inputText = text;
        return a;
    });
    TDM dm;
    // A wrong answer uses up a try just as a wrong password does: "?dog", "x" and "y" make three
    // prompts and a refusal.
    const struct {
        QStringList typed;
        bool opens;
        int prompts;
    } cases[] = {
        {{QStringLiteral("wrong"), QStringLiteral("old pwd")}, true, 2},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, false, 3},
        {{QStringLiteral("?tomcat")}, true, 1},
        {{QStringLiteral("?dog"), QStringLiteral("x"), QStringLiteral("y")}, false, 3},
    };
    for (const auto &c : cases) {
        typed = c.typed;
        prompts = 0;
        EXPECT_EQ(dm.TestSecurityToDB(), c.opens) << c.typed.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_TRUE(IsPasswordHash(stored(QStringLiteral("p"))));
    }
    SetMessageBoxHandler(nullptr);
    GV.cnSQLite = saved;
}
