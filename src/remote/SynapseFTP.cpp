/*
 * Lists folders, checks for objects, reads and sets dates, and deletes trees over one FTP
 * connection, whose state the caller owns and passes in. SetSynapseFTPsettings prepares the client
 * before connecting, and SynapseFTP_CloseConnect ends its use. Listing and existence checks lean
 * on each other: an empty listing is settled by looking for the folder in its parent, and that
 * look is itself a listing. These routines change the client's last reply, and some change its
 * working folder, so an error text must be taken before the next command is sent.
 */
#include "remote/SynapseFTP.h"

#include "foundation/stored/StoredTexts.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/Translate.h"
#include "remote/FTPListParsers.h"
#include "remote/FTPSend.h"
#include "remote/RemoteClient.h"

namespace {

QString appendSentence(const QString &text, const QString &more)
{
    // Either part may be empty, and no separator is left over then: "A" and "B" give "A. B", while
    // "" and "B" give "B".
    if (more.isEmpty())
        return text;
    return text.isEmpty() ? more : text + QStringLiteral(". ") + more;
}

QString ftpListingCommand(const TFTPSend &client)
{
    // A server announcing MLST also supports MLSD, the machine-readable folder listing; the name
    // is needed for the dump's text.
    return client.MyFeat.contains(QLatin1String("MLST")) ? QStringLiteral("MLSD") : QStringLiteral("LIST");
}

// The entries are parsed while the listing arrives.
class ListingParserSink : public TFTPListingSink {
public:
    ListingParserSink(const QString &feat, TDateTime now, const QString &folder) : parser(feat, now, folder) {}
    void Line(const QString &line) override { parser.Add(line); }
    void Restart() override { parser.Restart(); }
    FTPListingParser parser;
};

} // namespace

QString TFTPListClass::List(TFTPSend &FTPClient, const QString &FTPFolder)
{
    Files.clear();
    ListingParserSink sink(FTPClient.MyFeat, NowDT(), FTPFolder);
    if (!FTPClient.List(FTPFolder, false, &sink)) {
        // The error text is built before NoOp, which sends a command of its own and would replace
        // the reply being reported. NoOp then tells a refused listing from a dead connection.
        QString error = QStringLiteral("FTPClient.List: ") + GetFTPErrorString(FTPClient);
        if (!FTPClient.NoOp())
            error += QStringLiteral(", ") + ConnectionLostText(ckFTP);
        return error;
    }
    // No lines can mean an empty folder or a missing one, as servers answer both this way. The
    // parent's listing decides. If that is empty too, the question moves up one folder at a time
    // and ends at "/", which counts as existing.
    if (FTPClient.FtpList.Lines.isEmpty()) {
        QString existsError;
        const bool exists = FTPObjectExists(FTPClient, FTPFolder, existsError);
        // The check listed the parent through the same client, so its lines are dropped here;
        // otherwise they would stand as the listing of this folder.
        FTPClient.FtpList.Clear();
        if (exists)
            return QString();
        if (FTPClient.NoOp())
            return Format(Tr(QStringLiteral("[1214]Папка \"%s\" не найдена.")), RemoteWithoutTrailingSlash(FTPFolder));
        return ConnectionLostText(ckFTP);
    }
    const bool unlistable = sink.parser.HasUnlistable();
    // Finish gets a way to ask the server about a path: a path with a size is a file. This sends
    // commands, so it has to wait until the listing transfer is over.
    Files = sink.parser.Finish([&FTPClient](const QString &path) { return TryGetFileSize(FTPClient, path); });
    if (unlistable)
        DropDotEntries(Files);
    return QString();
}

void TFTPListClass::SaveListingToFile(const TFTPSend &FTPClient, const QString &Dir) const
{
    WriteListingDump(FTPListingDumpLines(FTPClient.MyFeat, ftpListingCommand(FTPClient), Dir, Files));
}

void SetSynapseFTPsettings(TFTPSend &FTPClient, const QString &FTPsettings)
{
    // Declared outside the try so that the handlers can report it: the resolved string once
    // resolving has worked, before that the text as given.
    QString access = FTPsettings;
    try {
        access = ResolveAccessString(FTPsettings);
        auto val = [&access](const char *key) { return GetVal(access, QString::fromLatin1(key)); };
        const QString codePage = val("CodePage");
        FTPClient.MyCodePage = codePage == QLatin1String("UTF8") || codePage.contains(QLatin1String("UTF-8"))
                                   ? QStringLiteral("UTF8")
                                   : QStringLiteral("ANSI");
        // Both describe the server of an earlier connection and must not carry over to the new
        // one.
        FTPClient.MyFeat.clear();
        FTPClient.SuccessIP.clear();
        bool ok = false;
        int timeout = val("Timeout").toInt(&ok);
        // Only an unreadable number falls back to 15 seconds; a stored 0 stays 0.
        if (!ok)
            timeout = 15;
        platform::TBlockSocket &sock = FTPClient.Sock;
        // An empty host switches the proxy off, and the other proxy values are then left as they
        // are.
        sock.SocksIP = val("ProxyHost");
        if (!sock.SocksIP.isEmpty()) {
            sock.SocksType_ = val("ProxyType") == QLatin1String("SOCKS5") ? platform::TBlockSocket::socks5
                                                                          : platform::TBlockSocket::socks4;
            sock.SocksPort = val("ProxyPort");
            sock.SocksUsername = val("ProxyUsername");
            sock.SocksPassword = DecryptLightQK(val("ProxyPassword"));
            sock.SocksResolver = val("ProxyResolver") == QLatin1String("1");
        }
        FTPClient.TargetHost = val("FTPAddress");
        const QString port = val("FTPport");
        FTPClient.TargetPort = port.isEmpty() ? QStringLiteral("21") : port;
        FTPClient.UserName = val("FTPlogin");
        FTPClient.Password = DecryptLightQK(val("FTPpassword"));
        sock.ConnectionTimeoutMs = timeout * 1000;
        FTPClient.PassiveMode = val("IsPassiveMode") == QLatin1String("1");
        FTPClient.DirectFile = true;
        const int bandWidth = val("BandWidth").toInt(&ok);
        // The stored number counts units of 1024 bytes: 500 gives 512000. The cast comes before
        // the multiplication because 3000000 * 1024 no longer fits an int. An unreadable value
        // gives 0.
        FTPClient.DSock.MaxRecvBandwidth = FTPClient.DSock.MaxSendBandwidth = ok ? qint64(bandWidth) * 1024 : 0;
    } catch (const QKError &e) {
        // QKError has its own handler because its message is already a QString; other exceptions
        // carry local 8-bit text that needs converting.
        RaiseApplyError(QStringLiteral("SynapseFTP.SetSynapseFTPsettings"), QStringLiteral("FTPsettings"), access,
                        e.message());
    } catch (const std::exception &e) {
        RaiseApplyError(QStringLiteral("SynapseFTP.SetSynapseFTPsettings"), QStringLiteral("FTPsettings"), access,
                        QString::fromLocal8Bit(e.what()));
    }
}

QString GetFTPErrorString(const TFTPSend &FTPClient)
{
    // Integer division leaves the reply's class: 550 / 100 is 5 and is quoted, 226 / 100 is 2 and
    // is left out. The data socket's text is added only when it differs from the control socket's,
    // so one cause is not told twice. With a 2xx reply and no socket errors the result is empty.
    QString text = FTPClient.ResultCode / 100 != 2 ? ServerQuote(FTPClient.ResultString) : QString();
    text = appendSentence(text, FTPClient.Sock.LastErrorDesc);
    if (FTPClient.DSock.LastErrorDesc != FTPClient.Sock.LastErrorDesc)
        text = appendSentence(text, FTPClient.DSock.LastErrorDesc);
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

bool TryGetFileSize(TFTPSend &FTPClient, const QString &Path)
{
    try {
        // A file of 0 bytes counts as having a size; a negative result or an exception means none
        // could be had.
        return FTPClient.FileSize(Path) >= 0;
    } catch (...) {
        return false;
    }
}

bool FTPObjectExists(TFTPSend &FTPClient, const QString &Path, QString &ErrorText)
{
    // The root has no parent to list. This is also where the recursion through List ends.
    if (Path == QLatin1String("/"))
        return true;
    ErrorText.clear();
    const QString path = RemoteWithoutTrailingSlash(Path);
    const QString parent = RemoteParentFolder(path);
    const QString name = RemoteNameOf(path);
    // A parent that cannot be entered gives false with an empty ErrorText, which callers read as
    // "not there" rather than "could not find out".
    if (!FTPClient.ChangeWorkingDir(parent))
        return false;
    TFTPListClass listing;
    const QString error = listing.List(FTPClient, parent);
    if (!error.isEmpty()) {
        ErrorText = QStringLiteral("FTPObjectExists.List: ") + error;
        return false;
    }
    const ListedName found = FindListedName(listing.Files, name);
    // An exact match or no match is final; a name found in another case still has to be put to the
    // server.
    if (found != ListedName::CaseOnly)
        return found == ListedName::Exact;
    // A server that ignores case serves the asked spelling too; a case-sensitive one refuses it.
    if (FTPClient.FileSize(path) >= 0)
        return true;
    const bool isFolder = FTPClient.ChangeWorkingDir(path);
    if (isFolder)
        FTPClient.ChangeWorkingDir(parent);
    return isFolder;
}

void GetModifiedDate(TFTPSend &FTPClient, const QString &Path, TDateTime &ModifDate, QString &ErrorText)
{
    // 0 stands for "no date yet" throughout: it triggers the fallback to the listing, and a caller
    // still finding it knows that neither way gave a date.
    ModifDate = 0;
    ErrorText.clear();
    if (FTPClient.MyFeat.contains(QLatin1String("MDTM"))) {
        const int code = FTPClient.FTPCommand(QStringLiteral("MDTM ") + Path);
        if (code != 213 || !FTPClient.ResultString.startsWith(QLatin1String("213 "))) {
            ErrorText = QStringLiteral("MDTM FTP Code: %1, %2. %3")
                            .arg(code)
                            .arg(FTPClient.Sock.LastErrorDesc, FTPClient.DSock.LastErrorDesc);
        } else {
            // What follows "213 " is fourteen digits: year 4, then month, day, hour, minute and
            // second 2 each. Anything after them, such as a fraction of a second, is ignored.
            const QString st = FTPClient.ResultString.mid(FTPClient.ResultString.indexOf(QLatin1Char(' ')) + 1);
            if (st.size() < 14) {
                ErrorText = QStringLiteral("length(st)<14");
            } else {
                bool ok[6];
                const int y = st.mid(0, 4).toInt(&ok[0]), mo = st.mid(4, 2).toInt(&ok[1]),
                          d = st.mid(6, 2).toInt(&ok[2]), h = st.mid(8, 2).toInt(&ok[3]),
                          mi = st.mid(10, 2).toInt(&ok[4]), s = st.mid(12, 2).toInt(&ok[5]);
                // An impossible date or time leaves ModifDate at 0, so the listing is tried next.
                if (std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) && QDate::isValid(y, mo, d) &&
                    h < 24 && mi < 60 && s < 60)
                    ModifDate = EncodeDateTime(y, mo, d, h, mi, s);
            }
        }
    }
    if (ModifDate != 0)
        return;
    const QString path = RemoteWithoutTrailingSlash(Path);
    TFTPListClass listing;
    // A failed listing adds no text; an MDTM error noted above stays in ErrorText.
    if (!listing.List(FTPClient, RemoteParentFolder(path)).isEmpty())
        return;
    const QString name = RemoteNameOf(path);
    for (const TNetRec &rec : std::as_const(listing.Files)) {
        // The name must match in case as well, and other kinds of entries with the same name are
        // passed over.
        if ((rec.ObjectType == 2 || rec.ObjectType == 4) && rec.Objectname == name) {
            ModifDate = rec.Modified_date;
            ErrorText.clear();
            return;
        }
    }
}

QString SetAttrs_SynapseFTP(TFTPSend &FTPClient, const QString &FileName, const QString &Permission,
                            TDateTime ModifDate)
{
    QString result;
    try {
        // A failed CHMOD does not stop the date from being set. When both commands fail, the MFMT
        // text replaces the CHMOD one.
        if (!Permission.isEmpty() &&
            FTPClient.FTPCommand(QStringLiteral("SITE CHMOD ") + Permission + QLatin1Char(' ') + FileName) / 100 != 2)
            result = GetFTPErrorString(FTPClient);
        // The whole part of the value counts days, so a bare time such as 0.75 becomes 0 and no
        // date is sent.
        if (int(ModifDate) > 0) {
            const DateTimeParts p = DecodeDateTime(ModifDate);
            const QString stamp = QString::asprintf("%04d%02d%02d%02d%02d%02d", p.year, p.month, p.day, p.hour,
                                                    p.minute, p.second);
            if (FTPClient.FTPCommand(QStringLiteral("MFMT ") + stamp + QLatin1Char(' ') + FileName) / 100 != 2)
                result = GetFTPErrorString(FTPClient);
        }
    } catch (const std::exception &e) {
        result = QString::fromLocal8Bit(e.what());
    }
    return result;
}

void SynapseFTPDeleteDirRecur(TFTPSend &FTPClient, const QString &Folder, bool DeleteItself, QString &ErrorText,
                              const bool *Cancel, const RemoteTreeHooks &hooks)
{
    // Only the FTP commands are supplied here; DeleteRemoteTree does the walking. The callbacks
    // hold the client by reference, which is fine as they are used within this call.
    RemoteTreeOps ops;
    ops.hooks = hooks;
    ops.list = RemoteListOp<TFTPListClass>(FTPClient);
    ops.isGone = [&FTPClient](const QString &folder) {
        QString existsError;
        // A folder is gone only if it was not found and the check itself met no error; otherwise a
        // broken connection would pass for a finished deletion.
        return !FTPObjectExists(FTPClient, folder, existsError) && existsError.isEmpty();
    };
    ops.removeFile = [&FTPClient](const QString &path) {
        return FTPClient.DeleteFile(path) ? QString() : GetFTPErrorString(FTPClient);
    };
    ops.removeFolder = [&FTPClient](const QString &folder) {
        return FTPClient.DeleteDir(folder) ? QString() : GetFTPErrorString(FTPClient);
    };
    DeleteRemoteTree(ops, Folder, DeleteItself, ErrorText, Cancel);
}

void SynapseFTP_CloseConnect(TFTPSend &FTPClient)
{
    // Detached first, so that Abort and the closing sockets send no more status events to the
    // receiver.
    FTPClient.OnStatus = nullptr;
    try {
        // Exceptions stop here because both sockets must be closed even when the server no longer
        // answers.
        FTPClient.Abort();
    } catch (...) {
    }
    FTPClient.Sock.CloseSocket();
    FTPClient.DSock.CloseSocket();
}
