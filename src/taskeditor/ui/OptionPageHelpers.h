#pragma once
// Helpers of the task editor's option pages: small edits of the page layouts
// for the code that regroups a page's controls into panels after the pages
// are built, and an event hook for keys and focus of single controls.
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLayoutItem>
#include <QWidget>
#include <functional>
#include <initializer_list>

namespace pagelayout {

template <typename W>
W *Named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The page's own vertical layout.
inline QBoxLayout *PageBox(QWidget *page) { return static_cast<QBoxLayout *>(page->layout()); }

// True when the item is w or a layout holding w at any depth.
inline bool ItemHolds(QLayoutItem *item, QWidget *w)
{
    if (item->widget() == w)
        return true;
    if (QLayout *l = item->layout())
        for (int i = 0; i < l->count(); ++i)
            if (ItemHolds(l->itemAt(i), w))
                return true;
    return false;
}

// Deletes a taken item: its layouts and spacers go, its widgets stay (unlaid)
// except blank labels that only indented the row.
inline void DropItem(QLayoutItem *item)
{
    if (QLayout *l = item->layout())
        while (QLayoutItem *child = l->takeAt(0)) {
            auto *spacer = qobject_cast<QLabel *>(child->widget());
            if (spacer && spacer->objectName().isEmpty() && spacer->text().trimmed().isEmpty()) {
                delete child;
                delete spacer;
                continue;
            }
            DropItem(child);
        }
    delete item;
}

// Takes the item of the page layout that holds w out of it; its position, -1 when none does.
inline int TakeRowOf(QBoxLayout *box, QWidget *w)
{
    for (int i = 0; i < box->count(); ++i)
        if (ItemHolds(box->itemAt(i), w)) {
            DropItem(box->takeAt(i));
            return i;
        }
    return -1;
}

// Empties the page layout below its first item (the page title).
inline void ClearBelowTitle(QBoxLayout *box)
{
    while (box->count() > 1)
        DropItem(box->takeAt(1));
}

// A row of widgets followed by a stretch.
inline QHBoxLayout *Row(std::initializer_list<QWidget *> widgets, int indent = 0)
{
    auto *r = new QHBoxLayout;
    if (indent > 0)
        r->addSpacing(indent);
    for (QWidget *w : widgets)
        r->addWidget(w);
    r->addStretch(1);
    return r;
}

// A named container with a vertical layout without margins.
inline QWidget *Panel(QWidget *parent, const char *name, QWidget *panel = nullptr)
{
    QWidget *p = panel ? panel : new QWidget(parent);
    p->setObjectName(QLatin1String(name));
    auto *l = new QVBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    return p;
}

// Calls back on every event of the watched control; true from the callback eats the event.
class EventHook : public QObject {
public:
    EventHook(QObject *watched, std::function<bool(QEvent *)> onEvent)
        : QObject(watched), onEvent_(std::move(onEvent))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override { return onEvent_(event); }

private:
    std::function<bool(QEvent *)> onEvent_;
};

} // namespace pagelayout
