// The column chooser on a live list: rows, moves, OK and Cancel, and the
// layout text afterwards.
#include "support/FakeTranslation.h"
#include "support/ModalDriver.h"
#include "support/QtPrinters.h"
#include "support/TestShots.h"
#include "ui/ColumnsFrm.h"
#include "ui/TreeColumns.h"

#include <QHeaderView>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// A main window with the list "vtTasks": columns Name, State, Schedule,
// Size; Size is hidden and Schedule shown first.
class ColumnsFrmTest : public ::testing::Test {
protected:
    // The starting layout is saved last, after the move and the hide, so before_ is what a
    // cancelled or unchanged run has to give back.
    void SetUp() override
    {
        // The form under test gets just the name of the list, not a pointer to it, so the names
        // have to be in place before a form is opened.
        window_.setObjectName(QStringLiteral("MainFormSmt"));
        tree_ = new QTreeView(&window_);
        tree_->setObjectName(QStringLiteral("vtTasks"));
        model_.setHorizontalHeaderLabels(
            {QStringLiteral("Name"), QStringLiteral("State"), QStringLiteral("Schedule"), QStringLiteral("Size")});
        tree_->setModel(&model_);
        window_.setCentralWidget(tree_);
        // moveSection takes screen positions, hideSection the model's column number. Moving
        // position 2 to 0 gives the screen order 2, 0, 1, 3; Size stays last, and 3 still means
        // Size for the hide.
        tree_->header()->moveSection(2, 0);
        tree_->header()->hideSection(3);
        before_ = GetPackedVTColumns(tree_, QStringLiteral("vtTasks"));
    }
    // Writes the rows top to bottom as one list that a test can compare at once; a trailing "-"
    // marks an unchecked row, so a hidden Size reads "Size-".
    QStringList rowTexts(const TColumnsForm *f) const
    {
        QStringList rows;
        for (const TColItem &r : f->Rows())
            rows << r.Name + (r.checked ? QString() : QStringLiteral("-"));
        return rows;
    }
    // The move buttons work on the current row, so a test calls this before it checks or clicks
    // them.
    void select(TColumnsForm *f, int row) const { f->vtColumns->setCurrentItem(f->vtColumns->topLevelItem(row)); }

    QMainWindow window_;
    QTreeView *tree_ = nullptr;
    QStandardItemModel model_;
    QString before_;
};

} // namespace

TEST_F(ColumnsFrmTest, RowsFollowTheScreenAndCancelChangesNothing)
{
    const FakeTranslation russian(QStringLiteral("ru"));
    // Has to be set up before exec(), which does not return until the dialog closes; the lambda
    // runs while the dialog is open and must end by closing it.
    WhenModalShown<TColumnsForm>([this](TColumnsForm *f) {
        EXPECT_EQ(rowTexts(f), QStringList({QStringLiteral("Schedule"), QStringLiteral("Name"), QStringLiteral("State"),
                                            QStringLiteral("Size-")}));
        // The hidden, unfocused row is grey; the others are not.
        EXPECT_EQ(f->vtColumns->topLevelItem(3)->foreground(0).color(), QColor(0x77, 0x77, 0x77));
        EXPECT_NE(f->vtColumns->topLevelItem(0)->foreground(0).color(), QColor(0x77, 0x77, 0x77));
        // On the top row there is nowhere to go up, so only the down button may be enabled.
        select(f, 0);
        EXPECT_FALSE(f->bToolMoveUp->isEnabled());
        EXPECT_TRUE(f->bToolMoveDown->isEnabled());
        // Both edits would show in the layout if Cancel applied them: Schedule would change places
        // with Name, and Size would become visible.
        f->bToolMoveDown->click();
        f->vtColumns->topLevelItem(3)->setCheckState(0, Qt::Checked);
        SaveTestShot(f, QStringLiteral("TColumnsForm"));
        f->btnCancel->click();
    });
    TColumnsForm form;
    form.vtName_in = QStringLiteral("vtTasks");
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    // The packed text covers order and visibility together, so one comparison is enough to show
    // that neither edit reached the list.
    EXPECT_EQ(GetPackedVTColumns(tree_, QStringLiteral("vtTasks")), before_);
}

TEST_F(ColumnsFrmTest, OkKeepsAHiddenColumnHiddenAndAppliesMovesThatSurviveTheLayoutText)
{
    // OK without a change: the layout stays as it was.
    WhenModalShown<TColumnsForm>([](TColumnsForm *f) { f->btnOK->click(); });
    TColumnsForm unchanged;
    unchanged.vtName_in = QStringLiteral("vtTasks");
    EXPECT_EQ(unchanged.exec(), QDialog::Accepted);
    EXPECT_EQ(GetPackedVTColumns(tree_, QStringLiteral("vtTasks")), before_);
    // The row of a hidden column is in the form too, unchecked, and accepting it that way must not
    // bring the column back.
    EXPECT_TRUE(tree_->header()->isSectionHidden(3));

    WhenModalShown<TColumnsForm>([this](TColumnsForm *f) {
        select(f, 3);
        EXPECT_TRUE(f->bToolMoveUp->isEnabled());
        EXPECT_FALSE(f->bToolMoveDown->isEnabled());
        // Qt ignores click() on a disabled button, so the row stays at 3 and the next click moves
        // it from there to 2.
        f->bToolMoveDown->click(); // nothing at the end
        f->bToolMoveUp->click();   // Size before State
        // After the move the rows are Schedule, Name, Size, State, so index 2 is now Size and
        // index 0 still Schedule.
        f->vtColumns->topLevelItem(2)->setCheckState(0, Qt::Checked);
        f->vtColumns->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(rowTexts(f), QStringList({QStringLiteral("Schedule-"), QStringLiteral("Name"), QStringLiteral("Size"),
                                            QStringLiteral("State")}));
        f->btnOK->click();
    });
    TColumnsForm form;
    form.vtName_in = QStringLiteral("vtTasks");
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    QHeaderView *h = tree_->header();
    // visualIndex takes the model's column number and gives the place on screen. Schedule (2) is
    // at 0, Name (0) at 1, Size (3) at 2 and State (1) at 3, the order of the rows in the form.
    EXPECT_EQ(h->visualIndex(2), 0);
    EXPECT_EQ(h->visualIndex(0), 1);
    EXPECT_EQ(h->visualIndex(3), 2);
    EXPECT_EQ(h->visualIndex(1), 3);
    EXPECT_TRUE(h->isSectionHidden(2));
    EXPECT_FALSE(h->isSectionHidden(3));

    // The layout text carries the choice to a fresh list.
    const QString text = GetPackedVTColumns(tree_, QStringLiteral("vtTasks"));
    QTreeView fresh;
    // Four columns without the captions of the first list: the header needs a section for each
    // column before the text is applied, and the match below shows that the text does not depend
    // on the captions.
    QStandardItemModel model(0, 4);
    fresh.setModel(&model);
    ParseVTColumns_apply(text, &fresh, QStringLiteral("vtTasks"));
    // Packing the fresh list again must give the same text, so nothing is lost between writing and
    // reading; the two checks after it look at the header itself.
    EXPECT_EQ(GetPackedVTColumns(&fresh, QStringLiteral("vtTasks")), text);
    EXPECT_TRUE(fresh.header()->isSectionHidden(2));
    EXPECT_EQ(fresh.header()->visualIndex(3), 2);
}
