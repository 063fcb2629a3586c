/*
 * Connects a tree view to a TVTModel in both directions and draws the model's rows. A binder owned
 * by the view passes the model's focus, selection and expansion changes to the view and reports
 * the user's changes back, with a busy flag that keeps one from echoing as the other. The delegate
 * turns the model's roles into icon, font and colour, and asks the model for hint texts. The
 * functions at the end drop a view's hints, switch pages by name and save a column layout.
 */
#include "ui/VTView.h"
#include "catalogue/stores/ColumnLayoutParam.h"
#include "mainlists/VTModel.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "ui/ImgListSmall.h"
#include "ui/TreeColumns.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>

namespace {

std::function<QIcon(int)> &animationFrameIcon()
{
    // One function shared by all the delegates, created on first use; it stays empty until
    // SetAnimationFrameIcon is called.
    static std::function<QIcon(int)> icon;
    return icon;
}

// Keeps a bound view and its model in step; lives as the view's child.
class TVTViewBinder : public QObject {
public:
    TVTViewBinder(QTreeView *view, TVTModel *model) : QObject(view), view_(view), model_(model)
    {
        // The model has to be set before connectSelection runs, because setModel gives the view a
        // new selection model and connections to an earlier one would not follow.
        view->setModel(model);
        view->setItemDelegate(new TVTLookDelegate(view));
        view->installEventFilter(this);
        view->setUniformRowHeights(true);
        connect(model, &TVTModel::focusSetByModel, this, &TVTViewBinder::focusFromModel);
        connect(model, &TVTModel::selectionSetByModel, this, &TVTViewBinder::selectionFromModel);
        connect(model, &TVTModel::expandSetByModel, this, [this](const QModelIndex &index, bool expanded) {
            guarded([&] { view_->setExpanded(index, expanded); });
        });
        connect(model, &TVTModel::scrollRequested, view, [this](const QModelIndex &index) { view_->scrollTo(index); });
        connect(model, &TVTModel::treeLinesChanged, this, &TVTViewBinder::treeLines);
        connect(model, &TVTModel::focusViewRequested, view, [this] { view_->setFocus(); });
        // The view connected its own reset handler in setModel, so it has already dropped its
        // expanded state when afterReset runs.
        connect(model, &QAbstractItemModel::modelReset, this, &TVTViewBinder::afterReset);
        connect(view, &QTreeView::expanded, this, [this](const QModelIndex &index) { expandedFromView(index, true); });
        connect(view, &QTreeView::collapsed, this, [this](const QModelIndex &index) { expandedFromView(index, false); });
        connect(view, &QAbstractItemView::doubleClicked, model, [this] { model_->DblClick(); });
        connectSelection();
        treeLines();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == view_ && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // The model sees each key before the view does; a key it handles is consumed and the
            // view's own navigation does not act on it.
            if (model_->KeyDown(key->key(), key->modifiers()))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    template <class F>
    void guarded(F &&f)
    {
        // The earlier value is restored instead of false, so a nested call does not lift the guard
        // of the outer one.
        const bool was = busy_;
        busy_ = true;
        f();
        busy_ = was;
    }

    void connectSelection()
    {
        QItemSelectionModel *sm = view_->selectionModel();
        connect(sm, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
            // The current cell may be in any column, so it is taken to column 0 to find its node.
            // Changes made under guarded came from the model and are not sent back.
            if (!busy_)
                model_->ViewFocusChanged(model_->NodeOf(current.siblingAtColumn(0)));
        });
        connect(sm, &QItemSelectionModel::selectionChanged, this, [this] {
            if (busy_)
                return;
            QList<TVTNode *> nodes;
            // selectedRows lists only rows selected in all their columns. The model gets the whole
            // selection each time, not the difference.
            for (const QModelIndex &i : view_->selectionModel()->selectedRows(0))
                if (TVTNode *n = model_->NodeOf(i))
                    nodes << n;
            model_->ViewSelectionChanged(nodes);
        });
    }

    void focusFromModel()
    {
        guarded([this] {
            const QModelIndex index = model_->IndexOf(model_->FocusedNode());
            // NoUpdate moves the current index without touching the selection, which
            // selectionFromModel handles separately.
            view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        });
    }

    void selectionFromModel()
    {
        guarded([this] {
            QItemSelection selection;
            model_->ForEach([&](TVTNode *n) {
                // Ranges run from the first to the last column so that selectedRows recognises the
                // rows. They are gathered first and applied in one call that replaces the old
                // selection.
                if (n->selected)
                    selection.select(model_->IndexOf(n, 0), model_->IndexOf(n, model_->columnCount() - 1));
            });
            view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        });
    }

    void expandedFromView(const QModelIndex &index, bool expanded)
    {
        // setExpanded makes the view emit expanded or collapsed, so without this test an expansion
        // set by the model would return to it as a user's action.
        if (!busy_)
            model_->ViewExpandedChanged(model_->NodeOf(index), expanded);
    }

    void treeLines()
    {
        view_->setRootIsDecorated(model_->TreeLines());
        // Indents under 10 are replaced by 5: 9 gives 5, while 10 stays 10.
        view_->setIndentation(model_->Indent() < 10 ? 5 : model_->Indent());
    }

    void afterReset()
    {
        guarded([this] {
            model_->ForEach([this](TVTNode *n) {
                // Expansion is kept in the nodes, so it can be put back after a reset; the guard
                // keeps these calls from being reported as the user's.
                if (n->expanded)
                    view_->setExpanded(model_->IndexOf(n), true);
            });
        });
    }

    QTreeView *view_;
    // Not owned here. The event filter uses it on each key press, so the model has to live as long
    // as the view receives events.
    TVTModel *model_;
    bool busy_ = false;
};

} // namespace

void BindTreeView(QTreeView *view, TVTModel *model)
{
    // The view owns the binder as its parent. Bind a view once: a second binder would leave the
    // first one's connections and event filter working beside it.
    new TVTViewBinder(view, model);
}

// The grey and the unscaled height hold until SetupOneTree calls SetGrid; it keeps this delegate
// because the class derives from TGridLineDelegate.
TVTLookDelegate::TVTLookDelegate(QTreeView *view) : TGridLineDelegate(QColor(Qt::lightGray), kTreeNodeHeight, view) {}

void TVTLookDelegate::SetAnimationFrameIcon(std::function<QIcon(int)> icon)
{
    animationFrameIcon() = std::move(icon);
}

void TVTLookDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant frame = index.data(VTAnimationFrameRole);
    QIcon icon;
    // An animation frame takes precedence over the row's image; without a frame function the fixed
    // running picture is shown.
    if (frame.isValid()) {
        icon = animationFrameIcon() ? animationFrameIcon()(frame.toInt()) : ImgListSmall().Icon(SmallImage::Running);
    } else {
        const QVariant image = index.data(VTImageIndexRole);
        if (image.isValid() && image.toInt() >= 0)
            icon = ImgListSmall().Icon(image.toInt());
    }
    // With no icon found, whatever the base class took from the model stays in place.
    if (!icon.isNull()) {
        option->icon = icon;
        // The style draws and reserves room for an icon only when this flag is set.
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(16, 16);
    }
    if (index.data(VTBoldRole).toBool())
        option->font.setBold(true);
    const QVariant colour = index.data(VTTextColorRole);
    if (colour.isValid()) {
        const QColor c = QColor::fromRgb(QRgb(colour.toUInt()));
        option->palette.setColor(QPalette::Text, c);
        // The highlighted text gets the same colour, so a coloured row keeps it while selected.
        option->palette.setColor(QPalette::HighlightedText, c);
    }
}

bool TVTLookDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return TGridLineDelegate::helpEvent(event, view, option, index);
    const auto *model = qobject_cast<const TVTModel *>(index.model());
    auto *tree = qobject_cast<QTreeView *>(view);
    if (!model || !tree)
        return TGridLineDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem opt = option;
    // Fills in the row's font, since bold text is wider and would be measured too short with the
    // view's plain font.
    initStyleOption(&opt, index);
    const int textWidth = QFontMetrics(opt.font).horizontalAdvance(index.data(Qt::DisplayRole).toString());
    // Sizes of Qt widgets are device independent: the hint's rule counts at 96 DPI.
    const QString hint = model->Hint(index, textWidth, tree->columnWidth(index.column()), 96);
    if (hint.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        // The event counts as handled even without a hint, so the base class does not show a tool
        // tip of its own.
        return true;
    }
    // Paths may hold "<": the hint is shown as plain text, never as markup.
    QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(hint, Qt::WhiteSpaceNoWrap), view);
    return true;
}

namespace {

// Drops the tool tip requests of a view whose hint handler was removed.
class TVTHintDropper : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true stops the event here; all other types pass on to the viewport.
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::ToolTip; }
};

} // namespace

void RemoveVTHintHandler(QTreeView *view)
{
    // Tool tip events arrive at the viewport, not at the view itself. The filter installed last
    // runs first, so the request is dropped before the view can answer it.
    view->viewport()->installEventFilter(new TVTHintDropper(view->viewport()));
    QToolTip::hideText();
}

void SetActivePage(QStackedWidget *pages, const QString &name)
{
    if (!pages)
        return;
    for (int i = 0; i < pages->count(); ++i) {
        QWidget *page = pages->widget(i);
        // The first page whose name matches, ignoring case, is shown; an unknown name leaves the
        // current page as it is.
        if (page->objectName().compare(name, Qt::CaseInsensitive) == 0) {
            if (pages->currentIndex() != i)
                pages->setCurrentIndex(i);
            return;
        }
    }
}

bool SaveVTColumns_IfNeeded(QTreeView *tree, const QString &name, int dpi)
{
    // Takes the layout from the live header and leaves the decision to save, and the result, to
    // the overload that works on a column list.
    return SaveVTColumns_IfNeeded(GV.cnSQLite, ReadVTColumns(tree->header()), name, dpi);
}
