/*
 * Gives the deletion lists a common look: result colours chosen by the start of the text, and
 * hints for cut-off cells through an event filter on the tree's viewport.
 */
#include "restore/ui/DeletionListLook.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QTreeWidget>

QBrush ResultTextBrush(const QString &text, const QPalette &palette)
{
    // The match is case-sensitive and only at the start, so "Error: disk" is red but "Disk Error:"
    // is not.
    if (text.startsWith(QLatin1String("Error:")))
        return QBrush(Qt::red);
    if (text.startsWith(QLatin1String("Warning:")))
        return QBrush(Qt::blue);
    return palette.brush(QPalette::Text);
}

namespace {

// The tree is its parent, so it is destroyed with the tree and tree_ does not outlive it.
class FittingHints : public QObject {
public:
    FittingHints(QTreeWidget *tree, int extra) : QObject(tree), tree_(tree), extra_(extra) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = tree_->indexAt(help->pos());
        QTreeWidgetItem *item = tree_->itemFromIndex(index);
        if (!item) {
            QToolTip::hideText();
            return true;
        }
        const QString text = item->text(index.column());
        // A text of 190 pixels in column 0 with extra 45 needs 241, so a column of 200 shows the
        // hint. In another column it needs 196 and gets none.
        const int needed = tree_->fontMetrics().horizontalAdvance(text) + 6 + (index.column() == 0 ? extra_ : 0);
        if (needed > tree_->header()->sectionSize(index.column()))
            QToolTip::showText(help->globalPos(), text, tree_->viewport());
        else
            QToolTip::hideText();
        return true;
    }

private:
    QTreeWidget *tree_;
    int extra_;
};

} // namespace

void InstallFittingHints(QTreeWidget *tree, int firstColumnExtra)
{
    // Item views receive tooltip events on the viewport, and indexAt expects viewport coordinates.
    tree->viewport()->installEventFilter(new FittingHints(tree, firstColumnExtra));
}
