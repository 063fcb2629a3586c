// The SQL console on a real catalogue: tables, templates, the grid, F5 on a
// selection, failures, pragmas, BLOB values and changing a value.
#include "support/CatalogueBuilder.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"

#include "catalogue/engine/CompressedText.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "main/DebugSQLFrm.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives the SQL console through its own widgets on a catalogue holding one task and one log
// record. The helpers pick a table or a cell as a user would, the form runs the SQL, and the tests
// read the grid, the text fields and the recorded boxes. The form works on a borrowed connection,
// which SetUp hands over before showing it. Boxes are kept as "kind|text", so one string
// comparison covers both the sort of message and its wording.
class DebugSQLFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        task_ = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("Documents")}});
        AddLog(cn_.get(), task_, QStringLiteral("first line\r\nsecond line"));
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes_ << BoxKindName(r.kind) + QLatin1Char('|') + r.text;
            return BoxAnswer{kBoxResultOk};
        });
        form_.cn = cn_.get();
        form_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    }
    void TearDown() override { SetMessageBoxHandler(nullptr); }
    void choose(const QString &table)
    {
        const int i = form_.cbTables->findText(table);
        ASSERT_GE(i, 0);
        // Changing the index from code does not emit activated, which Qt keeps for choices made by
        // the user, so the signal is sent by hand.
        form_.cbTables->setCurrentIndex(i);
        emit form_.cbTables->activated(i);
    }
    void clickCell(int row, int column)
    {
        const QModelIndex index = form_.grid->model()->index(row, column);
        form_.grid->setCurrentIndex(index);
        // Setting the current index is not a click; the form gets the clicked signal separately,
        // with the cell already current.
        emit form_.grid->clicked(index);
    }
    // Finds a column by its header text, so the tests do not depend on the order of columns in the
    // catalogue. Gives -1 when there is none.
    int column(const QString &name) const
    {
        for (int c = 0; c < form_.grid->model()->columnCount(); ++c)
            if (form_.grid->model()->headerData(c, Qt::Horizontal).toString() == name)
                return c;
        return -1;
    }

    TestDir dir_;
    TestInstallation installation_{dir_};
    std::unique_ptr<TSQLiteConnection> cn_;
    int task_ = 0;
    QStringList boxes_;
    // Declared last and so destroyed first, while the connection it points to still exists.
    TDebugSQLForm form_;
};

} // namespace

TEST_F(DebugSQLFrmTest, AChosenTableFillsGridAndTemplates)
{
    // SQLite's own bookkeeping table is left out of the list of tables.
    EXPECT_EQ(form_.cbTables->findText(QStringLiteral("sqlite_sequence")), -1);
    choose(QStringLiteral("Tasks"));
    EXPECT_EQ(form_.memSQL->toPlainText(), QStringLiteral("SELECT * FROM Tasks"));
    EXPECT_EQ(form_.MemoDDL->toPlainText(),
              QStringLiteral("UPDATE Tasks SET field=  WHERE id=\nDELETE FROM Tasks WHERE id="));
    EXPECT_EQ(form_.lblCount->text(), QStringLiteral("Records: 1"));
    EXPECT_EQ(form_.grid->model()->rowCount(), 1);
    const int name = column(QStringLiteral("name"));
    ASSERT_GE(name, 0);
    EXPECT_EQ(form_.grid->model()->index(0, name).data().toString(), QStringLiteral("Documents"));
    // Columns are widened to fit their content, but the loop below holds them to 800 pixels at
    // most.
    EXPECT_GE(form_.grid->columnWidth(name), form_.grid->fontMetrics().horizontalAdvance(QStringLiteral("Documents")));
    for (int c = 0; c < form_.grid->model()->columnCount(); ++c)
        EXPECT_LE(form_.grid->columnWidth(c), 800);
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(QLatin1Char('\n')).toStdString();
    SaveTestShot(&form_, QStringLiteral("TDebugSQLForm"));
}

TEST_F(DebugSQLFrmTest, F5RunsTheSelectionAndFailuresKeepTheGrid)
{
    form_.memSQL->setPlainText(QStringLiteral("SELECT id, name FROM Tasks\nSELECT * FROM NoSuchTable"));
    QTextCursor first = form_.memSQL->textCursor();
    // Selects the first line alone. Had F5 run the whole text, the unknown table in the second
    // line would have brought an error box.
    first.movePosition(QTextCursor::Start);
    first.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    form_.memSQL->setTextCursor(first);
    QTest::keyClick(form_.memSQL, Qt::Key_F5);
    EXPECT_EQ(form_.grid->model()->columnCount(), 2);
    EXPECT_TRUE(boxes_.isEmpty());

    // The whole text: the second statement fails; the grid keeps its rows.
    form_.memSQL->selectAll();
    form_.memSQL->setPlainText(QStringLiteral("SELECT * FROM NoSuchTable"));
    form_.btnExecute->click();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("error|"))) << boxes_[0].toStdString();
    EXPECT_TRUE(boxes_[0].contains(QStringLiteral("no such table"))) << boxes_[0].toStdString();
    // Still the two columns and one row of the earlier SELECT: a failing statement does not empty
    // the grid.
    EXPECT_EQ(form_.grid->model()->columnCount(), 2);
    EXPECT_EQ(form_.grid->model()->rowCount(), 1);

    boxes_.clear();
    form_.memSQL->setPlainText(QStringLiteral("PRAGMA integrity_check"));
    form_.btnExecute->click();
    EXPECT_EQ(boxes_, QStringList({QStringLiteral("info|Completed!")}));
    EXPECT_EQ(form_.grid->model()->columnCount(), 2);
}

TEST_F(DebugSQLFrmTest, ABlobIsUnpackedAndAChangedLogIsStoredCompressed)
{
    choose(QStringLiteral("Log"));
    const int log = column(QStringLiteral("log"));
    ASSERT_GE(log, 0);
    // The grid shows a placeholder for binary values; the content is unpacked on request in the
    // value field.
    EXPECT_EQ(form_.grid->model()->index(0, log).data().toString(), QStringLiteral("(BLOB)"));
    clickCell(0, log);
    EXPECT_EQ(form_.memValue->toPlainText(), QStringLiteral("<BLOB>. Click \"Uncompress\" to display all the text."));
    EXPECT_TRUE(form_.btnUncompress->isVisible());
    form_.btnUncompress->click();
    // The editor holds line breaks as a single \n, so the stored \r\n does not show here.
    EXPECT_EQ(form_.memValue->toPlainText(), QStringLiteral("first line\nsecond line\n"));
    EXPECT_FALSE(form_.btnUncompress->isVisible());
    SaveTestShot(&form_, QStringLiteral("TDebugSQLForm_blob"));

    // The editor turns this \r\n into \n, yet the stored text below has \r\n again: the update
    // restores the line breaks before it compresses.
    form_.memValue->setPlainText(QStringLiteral("changed line\r\n"));
    form_.btnUpdate->click();
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(QLatin1Char('\n')).toStdString();
    // Reads the column past the form, straight from the catalogue. Unpacking without an error
    // proves that the new value was stored compressed and not as plain text.
    TSQLiteQuery q(cn_.get());
    q.SQL = QStringLiteral("SELECT log FROM Log");
    q.Open();
    QString text, error;
    ZLibDecompressString(q.Fields(0).AsBytes(), text, error);
    EXPECT_EQ(error, QString());
    EXPECT_EQ(text, QStringLiteral("changed line\r\n"));

    // A NULL value.
    form_.memSQL->setPlainText(QStringLiteral("SELECT id, NULL AS nothing FROM Tasks"));
    form_.btnExecute->click();
    // Column 1 is the NULL one. It gets its own marker, which tells it from an empty text, and
    // offers no unpacking.
    clickCell(0, 1);
    EXPECT_EQ(form_.memValue->toPlainText(), QStringLiteral("<NULL>"));
    EXPECT_FALSE(form_.btnUncompress->isVisible());
}
