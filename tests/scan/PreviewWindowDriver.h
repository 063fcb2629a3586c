#pragma once
#include "scan/ui/FilesListFram.h"
#include "scan/ui/ScanFrm.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

// Starts a scan in the preview window and waits for its end; false when it did not end in time.
inline bool RunPreviewScan(TScanForm &form, int timeoutMs = 20000)
{
    form.btnStart->click();
    QElapsedTimer t;
    t.start();
    while (form.Scanning() && t.elapsed() < timeoutMs)
        QTest::qWait(10);
    return !form.Scanning();
}

// The tree's index of an entry below the first root (one folder level down at most).
inline QModelIndex PreviewNode(TScanForm &form, const QString &name)
{
    QTreeView *view = form.FilesListFrame->vtFilesList;
    QAbstractItemModel *m = view->model();
    const QModelIndex top = m->index(0, 0);
    for (int i = 0; i < m->rowCount(top); ++i) {
        const QModelIndex c = m->index(i, 0, top);
        if (c.data().toString() == name)
            return c;
        view->expand(c);
        for (int j = 0; j < m->rowCount(c); ++j)
            if (m->index(j, 0, c).data().toString() == name)
                return m->index(j, 0, c);
    }
    return {};
}
