/*
 * Keeps the settings in one process-wide store and carries changes between it and the table ini.
 * LoadParams fills the store, the getters and setters work on memory, and SaveParams later writes
 * the differences; some calls also change the table at once. One read-write lock guards the store
 * and is not held while SQL runs, so a slow catalogue does not block readers. The record of what
 * the table holds must therefore be brought up to date after each statement, under the lock again.
 */
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/stored/FilterDisplay.h"
#include "foundation/text/StrUtils.h"

#include <QHash>
#include <QReadWriteLock>
#include <QSet>

namespace {

// The list, an index of the first entry of each name, and what the table
// holds for each name as far as this program knows (loaded or written by
// it): SaveParams writes only where memory and table differ.
struct ParamStore {
    // Guards the three containers below; reindex and set take no lock themselves and rely on the
    // caller holding it for writing.
    QReadWriteLock lock;
    TMassParams list;
    QHash<QString, int> first;
    QHash<QString, QString> stored;

    // Runs backwards because a later insert replaces an earlier one: names A, B, A are inserted as
    // 2, 1, 0, which leaves A at 0. Needed after a removal or a rename, since positions shift or
    // another entry of a name becomes the first.
    void reindex()
    {
        first.clear();
        for (int i = list.size() - 1; i >= 0; --i)
            first.insert(list[i].Name, i);
    }
    void set(const QString &name, const QString &value)
    {
        const auto it = first.constFind(name);
        if (it != first.constEnd()) {
            list[*it].Value = value;
        } else {
            // The size before the append is the new entry's position: with 3 entries it gets index
            // 3. Other positions do not move, so no reindex is needed.
            first.insert(name, list.size());
            list.append({name, value});
        }
    }
};

// Created on first use, which the language makes safe when several threads arrive together.
ParamStore &store()
{
    static ParamStore s;
    return s;
}

QString insertSql(const QString &name, const QString &value)
{
    return QStringLiteral("INSERT INTO ini (name,value) VALUES (") + InQuote(name) + QLatin1Char(',') + InQuote(value)
           + QLatin1Char(')');
}

QString updateSql(const QString &name, const QString &value)
{
    return QStringLiteral("UPDATE ini SET value=") + InQuote(value) + QStringLiteral(" WHERE Name=") + InQuote(name);
}

} // namespace

void LoadParams(TSQLiteConnection *cn)
{
    std::unique_ptr<TSQLiteQuery> qr;
    if (!RunSQLite(cn, QStringLiteral("SELECT * FROM ini"), true, qr, true, false))
        return;
    TMassParams list;
    list.reserve(qr->RecordCount());
    QHash<QString, QString> stored;
    for (qr->First(); !qr->Eof(); qr->Next()) {
        TParam p{qr->FieldByName(QStringLiteral("Name")).AsString(), qr->FieldByName(QStringLiteral("Value")).AsString()};
        // Keeps the first row's value for a repeated name, as reindex does for the list, so that a
        // duplicate row does not look like a change to SaveParams.
        if (!stored.contains(p.Name))
            stored.insert(p.Name, p.Value);
        list.append(std::move(p));
    }
    ParamStore &s = store();
    // The rows were gathered in local containers, so readers see either the old settings or the
    // complete new ones.
    QWriteLocker lock(&s.lock);
    s.list = std::move(list);
    s.stored = std::move(stored);
    s.reindex();
    // Filter displays show the program-wide masks for "@" from here on.
    SetGlobalMasksSource([] {
        // Looks in the store at each call, so a value set after loading is seen too.
        ParamStore &st = store();
        QReadLocker readLock(&st.lock);
        const auto it = st.first.constFind(QStringLiteral("GlobalMasks"));
        return it == st.first.constEnd() ? QString() : st.list[*it].Value;
    });
    // Diagnostic trace lines follow "DiagnosticMode" from here on.
    SetDiagnosticModeReader([] {
        ParamStore &st = store();
        QReadLocker readLock(&st.lock);
        const auto it = st.first.constFind(QStringLiteral("DiagnosticMode"));
        return it != st.first.constEnd() && st.list[*it].Value == QLatin1String("1");
    });
}

QString GetParam(const QString &name, const QString &defaultValue)
{
    ParamStore &s = store();
    QReadLocker lock(&s.lock);
    // An empty list raises even though a default was given, so that settings read too early are
    // not mistaken for defaults.
    if (s.list.isEmpty())
        throw QKError(QStringLiteral("GetParam(") + name + QStringLiteral("): MassParams not loaded!"));
    const auto it = s.first.constFind(name);
    return it == s.first.constEnd() ? defaultValue : s.list[*it].Value;
}

// Raises like GetParam when nothing is loaded, instead of answering false.
bool IsParamExists(const QString &name)
{
    const QString marker = QStringLiteral("default");
    return GetParam(name, marker) != marker;
}

void SetParam(const QString &name, const QString &value, QString &error)
{
    error.clear();
    try {
        ParamStore &s = store();
        QWriteLocker lock(&s.lock);
        s.set(name, value);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
}

void SetParam(TSQLiteConnection *cn, const QString &name, const QString &value, bool saveToCatalogue, QString &error)
{
    // Memory changes first. If a statement below fails, the record of the table stays old, so the
    // difference remains and the next SaveParams tries to write it.
    SetParam(name, value, error);
    if (!saveToCatalogue)
        return;
    std::unique_ptr<TSQLiteQuery> qr;
    if (!RunSQLite(cn, QStringLiteral("SELECT * FROM ini WHERE Name=") + InQuote(name), true, qr, true, false))
        return;
    const bool exists = qr->RecordCount() > 0;
    if (!RunSQLite(cn, exists ? updateSql(name, value) : insertSql(name, value), true, false))
        return;
    ParamStore &s = store();
    QWriteLocker lock(&s.lock);
    s.stored.insert(name, value);
}

void RenameParam(TSQLiteConnection *cn, const QString &oldName, const QString &newName)
{
    {
        ParamStore &s = store();
        QWriteLocker lock(&s.lock);
        const auto it = s.first.constFind(oldName);
        if (it != s.first.constEnd()) {
            // Only the entry that counts is renamed; when the old name occurs again later, reindex
            // makes that entry its first.
            s.list[*it].Name = newName;
            s.reindex();
        }
    }
    RunSQLite(cn, QStringLiteral("UPDATE ini SET name=") + InQuote(newName) + QStringLiteral(" WHERE name=") + InQuote(oldName),
              true, false);
    ParamStore &s = store();
    QWriteLocker lock(&s.lock);
    // The record moves to the new name along with its value; otherwise SaveParams would see one
    // name removed and another added.
    if (s.stored.contains(oldName))
        s.stored.insert(newName, s.stored.take(oldName));
}

void DelParam(TSQLiteConnection *cn, const QString &name)
{
    {
        ParamStore &s = store();
        QWriteLocker lock(&s.lock);
        const auto it = s.first.constFind(name);
        // A name unknown to memory ends the call before any SQL.
        if (it == s.first.constEnd())
            return;
        s.list.removeAt(*it);
        s.reindex();
    }
    RunSQLite(cn, QStringLiteral("DELETE FROM ini WHERE name=") + InQuote(name), true, false);
    ParamStore &s = store();
    QWriteLocker lock(&s.lock);
    s.stored.remove(name);
}

void SaveParams(TSQLiteConnection *cn)
{
    // What differs between memory and table, taken under the lock; the
    // statements run without it.
    QList<TParam> changed;
    QStringList removed;
    {
        ParamStore &s = store();
        QReadLocker lock(&s.lock);
        for (int i = 0; i < s.list.size(); ++i) {
            const TParam &p = s.list[i];
            // Given entries A=1, B=2, A=3, the last has index 2 while A's first is 0, so only A=1
            // and B=2 are compared with the table.
            if (s.first.value(p.Name) != i)
                continue; // a later entry of a name: the first one counts
            const auto st = s.stored.constFind(p.Name);
            if (st == s.stored.constEnd() || *st != p.Value)
                changed.append(p);
        }
        // Only names recorded as being in the table can be listed for deletion; a row added by
        // another program and never loaded here is not among them.
        for (auto it = s.stored.constBegin(); it != s.stored.constEnd(); ++it)
            if (!s.first.contains(it.key()))
                removed.append(it.key());
    }
    if (changed.isEmpty() && removed.isEmpty())
        return;
    try {
        cn->StartTransaction();
        bool ok = true;
        for (const QString &name : removed)
            ok = ok && RunSQLite(cn, QStringLiteral("DELETE FROM ini WHERE name=") + InQuote(name), true, false);
        std::unique_ptr<TSQLiteQuery> qr;
        for (const TParam &p : changed) {
            if (!ok)
                break;
            // The row may have come or gone since loading, so the table decides: an UPDATE that
            // touches no row is followed by an INSERT.
            ok = RunSQLite(cn, updateSql(p.Name, p.Value), false, qr, true, false);
            if (ok && qr->RowsAffected() == 0)
                ok = RunSQLite(cn, insertSql(p.Name, p.Value), true, false);
        }
        if (!ok) {
            cn->Rollback();
            return;
        }
        cn->Commit();
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("SaveParams error: ") + QString::fromUtf8(e.what()));
        // The rollback can fail too, for instance when the transaction never began; that must not
        // escape from here.
        try {
            cn->Rollback();
        } catch (...) {
        }
        return;
    }
    ParamStore &s = store();
    QWriteLocker lock(&s.lock);
    for (const QString &name : removed)
        if (!s.first.contains(name))
            s.stored.remove(name);
    // Records the copied values that were written, not those now in memory. If a value was written
    // as "1" and set to "2" meanwhile, it still differs and the next call writes it.
    for (const TParam &p : changed)
        s.stored.insert(p.Name, p.Value);
}

TMassParams MassParams()
{
    ParamStore &s = store();
    QReadLocker lock(&s.lock);
    return s.list;
}

void ClearParams()
{
    ParamStore &s = store();
    QWriteLocker lock(&s.lock);
    s.list.clear();
    s.first.clear();
    // Must be emptied together with the list: with names left here and none in memory, SaveParams
    // would delete their rows.
    s.stored.clear();
}
