/*
 * Gives the translation engine its knowledge of Qt widgets, and separately sets the column
 * captions of four trees. InstallWidgetTranslation registers two callbacks: translateObject, which
 * handles one object, and one that puts an event filter on the application. For each object the
 * engine's property pass runs first; then come the texts that are not properties, such as items,
 * headers and tab captions. This walk writes a text back only when its translation differs.
 * TranslateVTcolumns does not use the walk: it translates fixed captions through Tr and writes
 * them straight into the models.
 */
#include "ui/TranslateForm.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/text/CommonStrings.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QListWidget>
#include <QPointer>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBox>
#include <QTreeWidget>

namespace {

// Sets a model value to its translation when that differs.
template <typename Get, typename Set>
void translateValue(TPrlTranslate &engine, Get get, Set set)
{
    const QVariant value = get();
    // An unset role gives an invalid variant and a cell may hold a number. Both are left alone, so
    // a value never changes its type here.
    if (value.typeId() != QMetaType::QString)
        return;
    const QString text = value.toString();
    const QString translated = engine.Translate(text, QString());
    // Writing an unchanged text would still make some models report a change to their listeners.
    if (translated != text)
        set(translated);
}

// Items, nodes and cells: display text and tool tip, "&" kept.
void translateItems(TPrlTranslate &engine, QAbstractItemModel *model, const QModelIndex &parent = {})
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        for (int col = 0; col < model->columnCount(parent); ++col) {
            const QModelIndex index = model->index(row, col, parent);
            for (int role : {Qt::DisplayRole, Qt::ToolTipRole})
                translateValue(
                    engine, [&] { return model->data(index, role); },
                    [&](const QString &t) { model->setData(index, t, role); });
        }
        // Child rows are looked for under column 0 only, where Qt's item widgets keep them. The
        // recursion then covers every column of those rows.
        const QModelIndex first = model->index(row, 0, parent);
        if (model->hasChildren(first))
            translateItems(engine, model, first);
    }
}

void translateHeaders(TPrlTranslate &engine, QAbstractItemModel *model)
{
    for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
        // A section without a text of its own usually yields its number, for example the integer 1
        // for section 0. translateValue skips that because it is not a string.
        const int count = o == Qt::Horizontal ? model->columnCount() : model->rowCount();
        for (int section = 0; section < count; ++section)
            for (int role : {Qt::DisplayRole, Qt::ToolTipRole})
                translateValue(
                    engine, [&] { return model->headerData(section, o, role); },
                    [&](const QString &t) { model->setHeaderData(section, o, t, role); });
    }
}

// Tab captions are captions: "&" goes, as in every caption of the form.
template <typename Tabs>
void translateTabs(TPrlTranslate &engine, Tabs *tabs, QString (Tabs::*text)(int) const,
                   void (Tabs::*setText)(int, const QString &), QString (Tabs::*tip)(int) const,
                   void (Tabs::*setTip)(int, const QString &))
{
    // The accessors arrive as member pointers because QTabWidget and QToolBox name the same
    // operations differently, so one loop serves both. Captions go through TranslateCaption, while
    // tool tips take the plain Translate path.
    for (int i = 0; i < tabs->count(); ++i) {
        const QString caption = (tabs->*text)(i);
        if (const QString translated = engine.TranslateCaption(caption); translated != caption)
            (tabs->*setText)(i, translated);
        translateValue(
            engine, [&] { return QVariant((tabs->*tip)(i)); }, [&](const QString &t) { (tabs->*setTip)(i, t); });
    }
}

bool isItemWidget(QObject *o)
{
    return qobject_cast<QListWidget *>(o) || qobject_cast<QTreeWidget *>(o) || qobject_cast<QTableWidget *>(o);
}

void translateObject(QObject *object, TPrlTranslate &engine, const std::function<void()> &translateProperties)
{
    auto *combo = qobject_cast<QComboBox *>(object);
    // Read before anything is translated, since both the property pass and the rewriting of items
    // may move the selection. It is -1 when nothing is selected, and that state is restored too.
    const int selected = combo ? combo->currentIndex() : -1;
    // The combo box keeps its selected item, also when the walk fails.
    const auto keepSelection = qScopeGuard([&] {
        if (combo && combo->currentIndex() != selected)
            combo->setCurrentIndex(selected);
    });
    translateProperties();

    // The names "items", "columns" and "tabs" are exclusion keys checked per object, so a form can
    // keep its items untranslated and still have its headers done.
    const bool items = !engine.IsPropertyExcluded(object, QStringLiteral("items"));
    if (combo) {
        if (items)
            translateItems(engine, combo->model());
    } else if (auto *view = qobject_cast<QAbstractItemView *>(object)) {
        // A view without a model has neither items nor headers to visit.
        if (!view->model())
            return;
        // Only the item widgets hold the form's own fixed items; other views show data.
        if (items && isItemWidget(object))
            translateItems(engine, view->model());
        // Headers are translated for data views as well: their rows are left untouched, but the
        // column captions are treated as part of the form.
        if (!engine.IsPropertyExcluded(object, QStringLiteral("columns")))
            translateHeaders(engine, view->model());
    } else if (auto *tabs = qobject_cast<QTabWidget *>(object)) {
        if (!engine.IsPropertyExcluded(object, QStringLiteral("tabs")))
            translateTabs(engine, tabs, &QTabWidget::tabText, &QTabWidget::setTabText, &QTabWidget::tabToolTip,
                          &QTabWidget::setTabToolTip);
    } else if (auto *box = qobject_cast<QToolBox *>(object)) {
        if (!engine.IsPropertyExcluded(object, QStringLiteral("tabs")))
            translateTabs(engine, box, &QToolBox::itemText, &QToolBox::setItemText, &QToolBox::itemToolTip,
                          &QToolBox::setItemToolTip);
    }
}

// The active-form and show-hint handlers; they live as long as the engine.
class ApplicationHooks : public QObject {
public:
    explicit ApplicationHooks(TPrlTranslate &engine) : QObject(&engine), engine_(engine) {}

protected:
    // Installed on the application, this sees events for objects of many sorts, so anything that
    // is not a widget leaves at once. The filter runs before the widget handles the event, so a
    // hint is already translated when it is first shown. The result is false on every path,
    // because the event must still reach its widget.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        // Qt passes WindowActivate on to child widgets too. The isWindow test keeps the walk to
        // one per activated window instead of one per child.
        if (event->type() == QEvent::WindowActivate && engine_.TranslateOnActivateForm() && widget->isWindow())
            engine_.TranslateAllComponents(widget);
        else if (event->type() == QEvent::ToolTip && engine_.TranslateOnShowHint())
            translateValue(
                engine_, [&] { return QVariant(widget->toolTip()); }, [&](const QString &t) { widget->setToolTip(t); });
        return false;
    }

private:
    TPrlTranslate &engine_;
};

void setCaptions(QTreeView *tree, const QStringList &captions)
{
    if (!tree || !tree->model())
        return;
    QAbstractItemModel *model = tree->model();
    // The shorter side wins: with 10 captions and a model of 8 columns, only the first 8 are set.
    // Columns beyond the captions keep their headers.
    const int count = qMin(int(captions.size()), model->columnCount());
    for (int i = 0; i < count; ++i)
        model->setHeaderData(i, Qt::Horizontal, captions.at(i));
}

} // namespace

void InstallWidgetTranslation()
{
    TTranslateToolkit toolkit;
    toolkit.translateObject = translateObject;
    toolkit.installApplicationHooks = [](TPrlTranslate &engine) {
        // Checked when the engine runs the callback, not at registration, so
        // InstallWidgetTranslation may be called before the application object exists.
        if (qApp)
            qApp->installEventFilter(new ApplicationHooks(engine));
    };
    SetTranslateToolkit(toolkit);
}

// Each list follows the column order of its tree's model, as setCaptions matches by position
// alone. Moving or inserting a column in a model needs the same change here. A null tree, or one
// without a model, is skipped, and a repeated call overwrites the earlier captions.
void TranslateVTcolumns(QTreeView *tasks, QTreeView *backups, QTreeView *timeTable, QTreeView *runLog)
{
    // Translated once and shared by three trees: it is column 2 of backups and column 1 of
    // timeTable and runLog. The tasks tree has a longer caption of its own.
    const QString type = Tr(QStringLiteral("[918]Тип"));
    setCaptions(tasks, {
                           Tr(QStringLiteral("[859]Наименование")),
                           Tr(QStringLiteral("[1053]Описание")),
                           Tr(QStringLiteral("[953]Тип резервного копирования")),
                           Tr(QStringLiteral("[506]Исходные файлы и папки")),
                           Tr(QStringLiteral("[806]Объем исх.данных")),
                           Tr(QStringLiteral("[468]Хранение резервных копий")),
                           Tr(QStringLiteral("[589]Расписание")),
                           Tr(QStringLiteral("[69]Создано копий")),
                           Tr(QStringLiteral("[148]Объем рез.копий")),
                           Tr(QStringLiteral("[590]Предыдущий запуск")),
                       });
    setCaptions(backups, {
                             Tr(QStringLiteral("[863]Полный путь")),
                             Tr(QStringLiteral("[239]Создан")),
                             type,
                             DataSize_st,
                             FilesUpper_st,
                             Tr(QStringLiteral("[94]Размер архива")),
                             Tr(QStringLiteral("[96]Кф.сжатия")),
                             Tr(QStringLiteral("[177]Пропущено")),
                             Tr(QStringLiteral("[790]Томов")),
                             Tr(QStringLiteral("[1086]Примечание")),
                         });
    setCaptions(timeTable, {
                               Tr(QStringLiteral("[611]Плановое время")),
                               type,
                               Tr(QStringLiteral("[272]Фактическое время")),
                           });
    setCaptions(runLog, {Tr(QStringLiteral("[663]Время запуска")), type});
}
