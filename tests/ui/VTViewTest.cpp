// A list view bound to a catalogue list model: its hint handler and the
// removal of it before the window's data goes away.
#include "mainlists/VTModel.h"
#include "ui/VTView.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// One row; counts how often the view asks for a hint.
class HintCountingVTModel : public TVTModel {
public:
    HintCountingVTModel() : TVTModel(1) { AddChild(nullptr, std::make_unique<TVTNode>()); }
    mutable int hintsAsked = 0;
    QString Hint(const QModelIndex &, int, int, int) const override
    {
        ++hintsAsked;
        return QStringLiteral("the whole text");
    }

protected:
    QString CellText(const TVTNode *, int) const override { return QStringLiteral("the whole text"); }
    int CellImage(const TVTNode *, int) const override { return -1; }
};

void askHintOverFirstRow(QTreeView &view)
{
    const QPoint at = view.visualRect(view.model()->index(0, 0)).center();
    QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &help);
}

} // namespace

TEST(VTViewTest, RemovedHintHandlerNoLongerAsksTheModel)
{
    HintCountingVTModel model;
    QTreeView view;
    BindTreeView(&view, &model);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    askHintOverFirstRow(view);
    EXPECT_EQ(model.hintsAsked, 1);
    RemoveVTHintHandler(&view);
    askHintOverFirstRow(view);
    EXPECT_EQ(model.hintsAsked, 1);
}
