#include "catalogue/stores/IniFile.h"
#include "foundation/text/TextLines.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/QKError.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>

IniFileRetries &IniFileRetrySettings()
{
    static IniFileRetries r;
    return r;
}

QString IniAnsiCodePage() { return InstallSetting(QStringLiteral("AnsiCodePage"), QStringLiteral("windows-1251")); }

namespace {

const QString kSection = QStringLiteral("var");

// The file holds a few short keys; a file far larger is refused, not read
// (a line of hundreds of megabytes held every reader for a minute).
constexpr qint64 kMaxIniFileBytes = 1 << 20;

// The error of a file too large to be read, empty when its size is fine.
QString iniSizeError(const QString &path, qint64 size)
{
    if (size <= kMaxIniFileBytes)
        return {};
    return QStringLiteral("The file \"%1\" is larger than %2 bytes").arg(path).arg(kMaxIniFileBytes);
}

// The lines of a text with any of CR LF, LF and CR as line breaks.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

// The file as lines, with what is needed to write it back as it was.
struct IniText {
    QStringList lines;
    bool utf8 = true;
    bool bom = false;
    bool crlf = true;

    // Raises QKError when the file cannot be read or decoded.
    void load(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw QKError(f.errorString());
        if (const QString tooLarge = iniSizeError(path, f.size()); !tooLarge.isEmpty())
            throw QKError(tooLarge);
        const QByteArray data = f.readAll();
        if (const QString tooLarge = iniSizeError(path, data.size()); !tooLarge.isEmpty())
            throw QKError(tooLarge); // grown while being read
        if (f.error() != QFileDevice::NoError)
            throw QKError(f.errorString());
        bom = data.startsWith(kUtf8Bom);
        QStringDecoder utf(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf(bom ? data.mid(3) : data);
        utf8 = !utf.hasError();
        if (!utf8) {
            QStringDecoder ansi(IniAnsiCodePage().toLatin1().constData());
            if (!ansi.isValid())
                throw QKError(QStringLiteral("Unknown code page ") + IniAnsiCodePage());
            text = ansi(data);
        }
        crlf = text.contains(QLatin1String("\r\n")) || !text.contains(QLatin1Char('\n'));
        lines = splitLines(text);
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast(); // the line break after the last line
    }

    void save(const QString &path) const
    {
        const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
        const QString text = lines.isEmpty() ? QString() : lines.join(eol) + eol;
        QByteArray data;
        if (utf8) {
            data = (bom ? kUtf8Bom : QByteArray()) + text.toUtf8();
        } else {
            QStringEncoder ansi(IniAnsiCodePage().toLatin1().constData());
            data = ansi(text);
        }
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
            throw QKError(f.errorString());
    }

    // The line of the key in section "var", or -1.
    int find(const QString &key) const
    {
        bool inSection = false;
        for (int i = 0; i < lines.size(); ++i) {
            const QString line = lines[i].trimmed();
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                inSection = line.mid(1, line.size() - 2).trimmed().compare(kSection, Qt::CaseInsensitive) == 0;
                continue;
            }
            const int eq = line.indexOf(QLatin1Char('='));
            if (inSection && eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QString value(int line) const
    {
        const QString &l = lines[line];
        return l.mid(l.indexOf(QLatin1Char('=')) + 1).trimmed();
    }
};

QString iniPath() { return platform::ToHostPath(GV.IniFile); }

} // namespace

QString Read_INI_file(const QString &key, const QString &defaultValue)
{
    const QString path = iniPath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return defaultValue;
    // A file too large is no passing state: it is reported once, not retried.
    if (const QString tooLarge = iniSizeError(path, QFileInfo(path).size()); !tooLarge.isEmpty()) {
        TraceLog(QStringLiteral("Read_INI_file(") + key + QStringLiteral("): ") + tooLarge);
        return defaultValue;
    }
    const IniFileRetries &r = IniFileRetrySettings();
    for (int attempt = 1; attempt <= r.tries; ++attempt) {
        try {
            IniText ini;
            ini.load(path);
            const int line = ini.find(key);
            return line < 0 ? defaultValue : ini.value(line);
        } catch (const std::exception &) {
        }
        if (attempt < r.tries)
            QThread::msleep(r.pauseMs);
    }
    return defaultValue;
}

void DeleteParam_INI_file(const QString &key, QString &error)
{
    error.clear();
    const QString path = iniPath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return; // nothing to delete; the file is not created for it
    try {
        IniText ini;
        ini.load(path);
        const int line = ini.find(key);
        if (line < 0)
            return;
        ini.lines.removeAt(line);
        ini.save(path);
    } catch (const std::exception &e) {
        error = QStringLiteral("Unable to delete the \"") + key + QStringLiteral("\" parameter. ") + QString::fromUtf8(e.what());
    }
}
