#include "ui/TreeColumns.h"

#include "ui/ControlHelpers.h"

#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

QList<VTColumn> ReadVTColumns(QHeaderView *header)
{
    QList<VTColumn> columns;
    const bool updates = header->updatesEnabled();
    header->setUpdatesEnabled(false);
    for (int i = 0; i < header->count(); ++i) {
        VTColumn c;
        c.position = header->visualIndex(i);
        c.visible = !header->isSectionHidden(i);
        if (c.visible) {
            c.width = header->sectionSize(i);
        } else {
            // A hidden section reports no size; it keeps the one it had.
            header->showSection(i);
            c.width = header->sectionSize(i);
            header->hideSection(i);
        }
        columns << c;
    }
    header->setUpdatesEnabled(updates);
    return columns;
}

void ApplyVTColumns(QHeaderView *header, const QList<VTColumn> &columns)
{
    const int count = std::min<int>(header->count(), columns.size());
    for (int i = 0; i < count; ++i) {
        header->showSection(i);
        // A width stored under another language may be narrower than this
        // language's caption: the caption always shows whole.
        header->resizeSection(i, std::max(columns[i].width, header->sectionSizeHint(i)));
        if (!columns[i].visible)
            header->hideSection(i);
    }
    // Moved in the order of their target positions, each column ends at its own.
    QList<int> order;
    for (int i = 0; i < count; ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return columns[a].position < columns[b].position; });
    for (int logical : order) {
        const int target = columns[logical].position;
        if (target >= 0 && target < header->count())
            header->moveSection(header->visualIndex(logical), target);
    }
}

QString GetPackedVTColumns(QTreeView *tree, const QString &key, int dpi)
{
    return GetPackedVTColumns(ReadVTColumns(tree->header()), key, dpi);
}

bool PackVTColumns(QTreeView *tree, const QString &key, QStringList &lines, int dpi)
{
    return PackVTColumns(ReadVTColumns(tree->header()), key, lines, dpi);
}

void ParseVTColumns_apply(const QString &text, QTreeView *tree, const QString &key, int dpi)
{
    QList<VTColumn> columns = ReadVTColumns(tree->header());
    if (!ParseVTColumns_apply(text, columns, key, dpi))
        return;
    ApplyVTColumns(tree->header(), columns);
    tree->viewport()->update();
}

void SetDefaultColumns(QTreeView *tree, const QList<int> &widths, const QWidget *form)
{
    QHeaderView *header = tree->header();
    header->setStretchLastSection(true);
    const int count = std::min<int>(header->count(), widths.size());
    for (int i = 0; i < count; ++i)
        header->resizeSection(i, std::max(MyScale(widths[i], form), header->sectionSizeHint(i)));
}

void WidenColumnToContents(QTreeView *tree, int column)
{
    // The view's measure of the shown rows (QTreeView hides it, its base offers it).
    const int needed = static_cast<const QAbstractItemView *>(tree)->sizeHintForColumn(column);
    if (tree->header()->sectionSize(column) < needed)
        tree->header()->resizeSection(column, needed);
}

void SetDefaultVTcolumns(QTreeView *tasks, QTreeView *backups, QTreeView *timeTable, QTreeView *runLog,
                          const QWidget *form)
{
    // Name, comment, backup type, sources, source size, storage places,
    // schedule, copies, size of the copies, previous run.
    if (tasks)
        SetDefaultColumns(tasks, {220, 200, 170, 260, 110, 260, 240, 90, 110, 150}, form);
    // Full path, created, type, data size, files, archive size, ratio,
    // skipped, volumes, comment.
    if (backups)
        SetDefaultColumns(backups, {340, 140, 110, 110, 80, 110, 80, 90, 70, 200}, form);
    if (timeTable)
        SetDefaultColumns(timeTable, {170, 150, 170}, form);
    if (runLog)
        SetDefaultColumns(runLog, {150, 150}, form);
}
