/*
 * Gives the connection dialogs their field checks and message texts, and measures how far a
 * server's clock differs from the local one. The measurement uploads a small file and compares the
 * time the server gives it with the local time. TDifferenceProbe carries the steps on the server
 * as callbacks, while MeasureTimeDifference fixes their order and turns the first error into an
 * error box. The message patterns pass through Tr before their placeholders are filled.
 */
#include "remote/ConnectionChecks.h"

#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/files/TempFiles.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "foundation/text/Validity.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QRandomGenerator>

#include <unistd.h>

namespace {

// Names tried for the server's test file before giving up.
constexpr int kTestNameTries = 5;

QString randomTestFileName()
{
    // A 32-bit number as eight hexadecimal digits with leading zeros: 255 gives
    // "/test-000000ff.tst".
    return QStringLiteral("/test-%1.tst").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

// The local file of the measurement, removed when the measurement ends.
class TLocalTestFile {
public:
    explicit TLocalTestFile(const QString &folder)
    {
        int fd = -1;
        // A text in return means failure; ok_ then stays false and the descriptor is not touched.
        if (!CreateUniqueFile(folder, QStringLiteral("test-"), QStringLiteral(".tst"), path_, fd).isEmpty())
            return;
        const QByteArray line("This is a test file\r\n");
        // A short write, as on a full disk, counts as failure just like an error.
        ok_ = ::write(fd, line.constData(), size_t(line.size())) == line.size();
        ::close(fd);
    }
    ~TLocalTestFile()
    {
        // Depends on the path and not on ok_, so a file that was created but not fully written is
        // removed too.
        if (!path_.isEmpty())
            QFile::remove(path_);
    }
    bool ok() const { return ok_ && QFile::exists(path_); }
    QString path() const { return path_; }

private:
    QString path_;
    bool ok_ = false;
};

TDifferenceOutcome failed(const QString &text)
{
    TDifferenceOutcome outcome;
    outcome.Box = {BoxKind::Error, text};
    return outcome;
}

} // namespace

QString FieldNotFilledText(const QString &caption) { return Format(Tr(QStringLiteral("[828]Поле \"%s\" не заполнено.")), caption); }

QString CheckServerAddress(const QString &address, const QString &caption)
{
    switch (IsValidServerName(address)) {
    case -1: return Tr(QStringLiteral("[879]Неверно указан адрес сервера."));
    case 0: return FieldNotFilledText(caption);
    default: return {};
    }
}

QString CheckIntegerField(const QString &text, const QString &caption)
{
    if (text.trimmed().isEmpty())
        return FieldNotFilledText(caption);
    bool ok = false;
    text.trimmed().toInt(&ok);
    // Only the form counts: a number beyond the range of int fails with the same message as
    // letters do.
    return ok ? QString() : Tr(QStringLiteral("[567]Необходимо ввести целое число."));
}

int StoredTimeout(const QString &stored)
{
    bool ok = false;
    const int timeout = stored.toInt(&ok);
    // "900" gives 500, "0" gives 1, and "abc" or an empty text gives 60.
    return ok ? qBound(1, timeout, 500) : 60;
}

// The fields are tried in the order given, which decides where the focus goes. As 0 means none, a
// field's own number must not be 0.
int FieldWithBreak(std::initializer_list<std::pair<int, QString>> fields)
{
    for (const auto &[field, text] : fields)
        if (text.contains(QLatin1Char('#')) || text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
            return field;
    return 0;
}

QString ConnectionFailedText(const QString &kind)
{
    QString pattern = Tr(QStringLiteral("[658]Не удалось установить соединение с %s сервером \"%s\""));
    // Cut out after translation, so a translated pattern must hold this exact sequence, with its
    // leading space and straight quotes; one placeholder is then left for the one argument.
    pattern.remove(QStringLiteral(" \"%s\""));
    return Format(pattern, kind);
}

QString ConnectionFailedAtText(const QString &kind, const QString &address)
{
    return Format(Tr(QStringLiteral("[658]Не удалось установить соединение с %s сервером \"%s\"")), kind, address);
}

QString ConnectionOkText(const QString &kind)
{
    return Tr(QStringLiteral("[716]Результат")) + QStringLiteral(" - OK\r\n")
           + Format(Tr(QStringLiteral("[485]Соединение с %s сервером установлено.")), kind);
}

QString ConnectingText(const QString &address)
{
    return Format(Tr(QStringLiteral("[309]Соединение с сервером \"%s\"")), address) + QStringLiteral(" ..");
}

QString HostFileNameText(const QString &remote) { return QStringLiteral(", HostFileName=\"") + remote + QLatin1Char('"'); }

QString MeasurementTempFolder()
{
    // The parameter is asked for only when MassParams() holds something; otherwise the fallback
    // folder is used.
    QString folder = MassParams().isEmpty() ? QString() : GetParam(QStringLiteral("TempFolder"), QString());
    if (folder.isEmpty())
        folder = TempFolderFallback();
    return platform::ToHostPath(folder);
}

TDifferenceOutcome MeasureTimeDifference(const TDifferenceProbe &probe)
{
    if (const QString error = probe.Connect(); !error.isEmpty())
        return failed(error);

    QString remote;
    // Stops at the first name the server does not have. If remote is still empty afterwards, all
    // the tries hit existing names, and nothing has been written on either side.
    for (int i = 0; i < kTestNameTries && remote.isEmpty(); ++i) {
        const QString name = randomTestFileName();
        // Starts as true, so a probe that leaves it unset counts the name as taken and the file is
        // not risked.
        bool exists = true;
        if (const QString error = probe.Exists(name, exists); !error.isEmpty())
            return failed(error);
        if (!exists)
            remote = name;
    }
    if (remote.isEmpty())
        return failed(Tr(QStringLiteral("[9491]Не удалось выбрать имя тестового файла, которого нет на сервере.")));

    // Removed by its destructor on each return below, so the error paths need no clean-up of their
    // own.
    const TLocalTestFile local(probe.TempFolder);
    if (!local.ok())
        return failed(QStringLiteral("Cannot create file: ") + (local.path().isEmpty() ? probe.TempFolder : local.path()));

    // Taken just before the upload, as close as possible to the moment the server stamps the file.
    const TDateTime localTime = NowDT();
    if (const QString error = probe.Upload(local.path(), remote); !error.isEmpty())
        return failed(error);
    TDateTime serverTime = 0;
    // The error is held back and not returned at once, since the removal below must run first.
    const QString modifiedError = probe.Modified(remote, serverTime);
    // The file goes in any case: it is ours.
    const QString removeError = probe.Remove(remote);
    // When both steps fail, the reading error is the one shown. A failed removal alone also ends
    // in an error box, and the time already read is not used.
    if (!modifiedError.isEmpty())
        return failed(modifiedError);
    if (!removeError.isEmpty())
        return failed(removeError);

    const TMeasuredDifference measured = DifferenceOfTimes(localTime, serverTime);
    if (!measured.Error.isEmpty())
        return failed(measured.Error);
    TDifferenceOutcome outcome;
    outcome.Measured = true;
    outcome.Choice = measured.Choice;
    outcome.Box = {BoxKind::Info, MeasuredDifferenceText(measured.Choice)};
    return outcome;
}

QString BareServerAddress(const QString &typed, std::initializer_list<const char *> schemes)
{
    QString address = typed.trimmed();
    if (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    for (const char *scheme : schemes)
        if (address.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            address.remove(0, int(qstrlen(scheme)));
    return address.trimmed();
}

QString SavedConnectionReference(int kind, const QString &reference, const QString &access, const QString &description,
                                 QString &error)
{
    bool isNew = false;
    QString saved;
    SaveConnection(reference, kind, access, true, description, isNew, saved);
    // error is written only on failure and is otherwise left as it was, so the caller passes it in
    // empty or judges by the returned reference.
    if (saved.isEmpty())
        error = Tr(QStringLiteral("[9492]Подключение не сохранено: каталог не вернул ссылку на запись."));
    return saved;
}

