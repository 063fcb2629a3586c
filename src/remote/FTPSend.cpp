/*
 * Speaks the client side of FTP over two sockets: Sock carries commands and replies, DSock the
 * data of one transfer. Apart from the aborts, commands go through FTPCommand, which leaves the
 * outcome in ResultCode, ResultString and FullResult, so callers must use these before the next
 * command. A transfer prepares DSock, sends its command, expects a 1xx reply, moves the bytes,
 * closes DSock and then reads the closing reply. Login must come first, since it connects Sock and
 * finds out CanResume and MyFeat, which the transfers rely on.
 */
#include "remote/FTPSend.h"

#include "catalogue/stores/IniFile.h"
#include "foundation/files/AtomicFileWriter.h"
#include "foundation/diagnostics/TraceLog.h"
#include "platform/DriveTable.h"
#include "remote/RemoteClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <exception>
#include <optional>

// Milliseconds, so 300000 is five minutes. Returned by reference so that a caller can change what
// the constructor picks up.
int &FTPSendDefaultTimeout()
{
    static int timeout = 300000;
    return timeout;
}

// 128 MiB, or 134217728 bytes; a listing of exactly this size still passes, one byte more is
// refused.
qint64 &FTPListingLimit()
{
    static qint64 limit = qint64(128) * 1024 * 1024;
    return limit;
}

namespace {

// The first digit of a reply code: 350 gives 3. The 0 of a missing reply gives 0, which matches no
// class the callers test for.
int replyClass(int code) { return code / 100; }

// Arguments go to the server unquoted: a line break or NUL inside one
// would end the command early and start another.
bool holdsCommandBreak(const QString &value)
{
    return value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')) || value.contains(QChar(0));
}

} // namespace

TFTPSend::TFTPSend()
    : Password(QStringLiteral("anonymous@") + QHostInfo::localHostName()), Timeout(FTPSendDefaultTimeout())
{
    DataStream.open(QIODevice::ReadWrite);
}

TFTPSend::~TFTPSend() = default;

// Only the exact text "UTF8" selects UTF-8. Any other value means the installation's ANSI code
// page, with Latin-1 as the fallback when Qt has no converter for it. decode must choose in the
// same way, or names would not survive the round trip.
QByteArray TFTPSend::encode(const QString &text) const
{
    if (MyCodePage == QLatin1String("UTF8"))
        return text.toUtf8();
    QStringEncoder ansi(IniAnsiCodePage().toLatin1().constData());
    return ansi.isValid() ? QByteArray(ansi.encode(text)) : text.toLatin1();
}

QString TFTPSend::decode(const QByteArray &bytes) const
{
    if (MyCodePage == QLatin1String("UTF8"))
        return QString::fromUtf8(bytes);
    QStringDecoder ansi(IniAnsiCodePage().toLatin1().constData());
    return ansi.isValid() ? ansi.decode(bytes) : QString::fromLatin1(bytes);
}

// response is true for a line from the server and false for a command sent.
void TFTPSend::status(bool response, const QString &value)
{
    if (OnStatus)
        OnStatus(response, value);
}

// Reads one whole reply and returns its code, or 0 when the reply did not complete. ResultString
// holds the last line read and FullResult all of them, unless the reply was refused: then both
// hold the reason.
int TFTPSend::readResult()
{
    TFTPReplyCollector reply;
    QByteArray raw;
    bool complete = false;
    qint64 bytes = 0;
    QString refused;
    QElapsedTimer elapsed;
    elapsed.start();
    // With a Timeout of 300000 and 299 seconds gone, the next line gets 1000 ms. Once the time is
    // spent it still gets 1, because 0 is passed only when Timeout itself is not positive.
    while (!complete) {
        // One wait for the whole reply: a server that sends a line now and then never holds it longer.
        const qint64 left = Timeout > 0 ? std::max<qint64>(Timeout - elapsed.elapsed(), 1) : 0;
        if (!Sock.RecvString(int(left), raw, kFTPMaxReplyLine)) {
            if (Sock.LastError == EMSGSIZE)
                refused = QStringLiteral("Reply refused: a line longer than %1 bytes").arg(kFTPMaxReplyLine);
            break;
        }
        // Two more for the line end, so that empty lines count towards the byte limit too.
        bytes += raw.size() + 2;
        const QString line = decode(raw);
        ResultString = line;
        complete = reply.Add(line);
        status(true, ServerQuote(line));
        // Tested only while the reply is open: a closing line that just reaches a limit still
        // completes it.
        if (!complete && (reply.Lines.size() >= kFTPMaxReplyLines || bytes > kFTPMaxReplyBytes)) {
            refused = QStringLiteral("Reply refused: more than %1 lines or %2 bytes")
                          .arg(kFTPMaxReplyLines)
                          .arg(kFTPMaxReplyBytes);
            break;
        }
    }
    // A reply begun and not ended in the time (a server trickling its lines).
    if (!complete && refused.isEmpty() && !reply.Lines.isEmpty() && Sock.LastError == ETIMEDOUT)
        refused = QStringLiteral("No complete reply within %1 s").arg(Timeout / 1000.0);
    FullResult = reply.Lines;
    // A broken reply counts as code 0 even if its first line carried a code, so a half-read "230-"
    // never looks like success.
    ResultCode = complete ? reply.Code() : 0;
    if (!refused.isEmpty()) {
        // The rest of that reply would be read as the next ones: the connection ends here.
        ResultString = refused;
        FullResult = QStringList{refused};
        Sock.CloseSocket();
        Sock.ResetLastError();
    }
    return ResultCode;
}

// Sends one command line and returns the code of its reply; 0 means that it was refused here or
// that no complete reply came.
int TFTPSend::FTPCommand(const QString &Value)
{
    // Cleared for each command, so that a later look at DSock.LastError sees only what happened
    // since.
    DSock.ResetLastError();
    if (holdsCommandBreak(Value)) {
        ResultCode = 0;
        ResultString = QStringLiteral("Command refused: its argument holds a line break or a NUL character");
        FullResult = QStringList{ResultString};
        return 0;
    }
    Sock.Purge();
    Sock.SendString(encode(Value) + "\r\n");
    // Keeps secrets out of the status output: "PASS abc" is reported as "PASS ***". The server has
    // been sent the full text by then.
    static const QRegularExpression secretCommand(QStringLiteral("^(PASS|ACCT) .*"),
                                                  QRegularExpression::CaseInsensitiveOption);
    status(false, secretCommand.match(Value).hasMatch() ? Value.left(4) + QStringLiteral(" ***") : Value);
    return readResult();
}

bool TFTPSend::Login()
{
    // Reset before anything can fail, so that a failed login does not keep the answer of an
    // earlier server.
    CanResume = false;
    Sock.CloseSocket();
    if (!Sock.Bind(IPInterface, QStringLiteral("0")) || !Sock.Connect(TargetHost, TargetPort))
        return false;
    // Preliminary replies ("120 Service ready in n minutes") before the greeting, a few at most.
    for (int preliminary = 0; preliminary < 8; ++preliminary)
        if (replyClass(readResult()) != 1)
            break;
    // Eight preliminary replies in a row leave a 1xx code here and end the login, as does a lost
    // connection with its 0.
    if (replyClass(ResultCode) != 2)
        return false;
    // A 3xx reply asks for the next item, and 2xx at any step means logged in: a 230 straight
    // after USER skips PASS and ACCT. A server still asking after ACCT cannot be satisfied.
    int x = replyClass(FTPCommand(QStringLiteral("USER ") + UserName));
    if (x == 3) {
        x = replyClass(FTPCommand(QStringLiteral("PASS ") + Password));
        if (x == 3) {
            x = replyClass(FTPCommand(QStringLiteral("ACCT ") + Account));
            if (x == 3)
                return false;
        }
    }
    if (x != 2)
        return false;
    // The replies to these three are not looked at. File structure and stream mode are FTP's
    // defaults anyway, and the transfers send their own TYPE.
    FTPCommand(QStringLiteral("TYPE I"));
    FTPCommand(QStringLiteral("STRU F"));
    FTPCommand(QStringLiteral("MODE S"));
    // Both offsets must be accepted, since a server might take 0 and yet be unable to resume. The
    // last REST 0 takes back the probe's offset of 1, which could otherwise make the next transfer
    // skip a byte.
    if (FTPCommand(QStringLiteral("REST 0")) == 350 && FTPCommand(QStringLiteral("REST 1")) == 350) {
        FTPCommand(QStringLiteral("REST 0"));
        CanResume = true;
    }
    // List later searches this text for MLST to choose between MLSD and LIST.
    if (FTPCommand(QStringLiteral("FEAT")) == 211)
        MyFeat = FullResult.join(QStringLiteral("\r\n"));
    return true;
}

bool TFTPSend::Logout()
{
    const bool ok = replyClass(FTPCommand(QStringLiteral("QUIT"))) == 2;
    Sock.CloseSocket();
    return ok;
}

// DataPort must be set before. The proxy settings are copied first because the connection made
// here has to take the same route as the control connection.
bool TFTPSend::connectData(const QString &host)
{
    DSock.CopyProxyFrom(Sock);
    return DSock.Bind(IPInterface, QStringLiteral("0")) && DSock.Connect(host, DataPort);
}

// Records a refusal as an error of the data socket and returns false, so that a caller can return
// it directly. The next FTPCommand clears the error code again.
bool TFTPSend::refuseData(const QString &text)
{
    DSock.LastError = EPROTO;
    DSock.LastErrorDesc = text;
    return false;
}

// Asks the server for a port with EPSV or PASV and connects to it. False means that the server
// declined, its reply was unusable or the connection failed.
bool TFTPSend::passiveDataSocket()
{
    const auto portOf = [](const QString &text, int &port) {
        bool ok = false;
        port = text.trimmed().toInt(&ok);
        return ok && port >= 1 && port <= 65535;
    };
    int port = 0;
    // Data goes only to the host of the control connection, whatever address the server names.
    const QString peer = Sock.SocksIP.isEmpty() ? Sock.RemoteIP() : TargetHost;
    if (Sock.IsIPv6() && !ForceOldPort) {
        if (replyClass(FTPCommand(QStringLiteral("EPSV 2"))) != 2)
            return false;
        // From "(|||5001|)" the text between the parentheses is "|||5001|". Dropping the last
        // delimiter and walking back over the digits leaves 5001, whatever character the server
        // uses as delimiter.
        QString inner = ResultString.trimmed();
        inner = inner.mid(inner.indexOf(QLatin1Char('(')) + 1);
        inner = inner.left(inner.indexOf(QLatin1Char(')')));
        inner.chop(1);
        qsizetype start = inner.size();
        while (start > 0 && inner[start - 1].isDigit())
            --start;
        if (!portOf(inner.mid(start), port))
            return refuseData(QStringLiteral("EPSV reply refused: no data port in 1..65535"));
        DataIP = peer;
    } else {
        // PASV can only name an IPv4 address, so an IPv6 connection that gets here through
        // ForceOldPort fails without asking.
        if (Sock.IsIPv6() || replyClass(FTPCommand(QStringLiteral("PASV"))) != 2)
            return false;
        QString numbers;
        // Some servers leave out the parentheses; then the text after the last blank is taken as
        // the numbers.
        const qsizetype open = ResultString.indexOf(QLatin1Char('('));
        const qsizetype close = ResultString.indexOf(QLatin1Char(')'), open + 1);
        if (open >= 0 && close > open)
            numbers = ResultString.mid(open + 1, close - open - 1);
        else
            numbers = ResultString.mid(ResultString.lastIndexOf(QLatin1Char(' ')) + 1);
        const QStringList parts = numbers.split(QLatin1Char(','));
        if (parts.size() < 6)
            return false;
        int numbersRead[6] = {};
        // Four numbers for the address and two for the port, each a byte: a reply ending in 19,137
        // means port 19 * 256 + 137 = 5001.
        for (int i = 0; i < 6; ++i) {
            bool ok = false;
            numbersRead[i] = parts[i].trimmed().toInt(&ok);
            if (!ok || numbersRead[i] < 0 || numbersRead[i] > 255)
                return refuseData(QStringLiteral("PASV reply refused: \"%1\" is not an address and port")
                                      .arg(ServerQuote(numbers)));
        }
        DataIP = parts.mid(0, 4).join(QLatin1Char('.')).remove(QLatin1Char(' '));
        if (!portOf(QString::number(numbersRead[4] * 256 + numbersRead[5]), port))
            return refuseData(QStringLiteral("PASV reply refused: data port 0"));
    }
    DataPort = QString::number(port);
    // The tolerant comparison treats an IPv4 address and its IPv6-mapped form as equal. The text
    // comparison covers a peer that is a host name, which QHostAddress cannot parse.
    const bool replaced =
        !QHostAddress(DataIP).isEqual(QHostAddress(peer), QHostAddress::TolerantConversion) && DataIP != peer;
    if (replaced) {
        TraceLog(QStringLiteral("FTP: the passive data address %1 is not the server's; %2 is used instead")
                     .arg(DataIP, peer));
        DataIP = peer;
    }
    // Success is read from DSock.LastError, which the EPSV or PASV command cleared before the
    // connection was tried.
    if (connectData(DataIP) && replaced)
        SuccessIP = peer;
    return DSock.LastError == 0;
}

// Opens a listening port and tells the server about it. Bind and Listen come first because the
// port number is known only then; the server's connection is taken later, in acceptDataSocket.
bool TFTPSend::activeDataSocket()
{
    DSock.CloseSocket();
    if (!DSock.Bind(Sock.LocalIP(), ForceDefaultPort ? QStringLiteral("20") : QStringLiteral("0")))
        return false;
    DSock.SetLinger(true, 10000);
    if (!DSock.Listen())
        return false;
    DataIP = DSock.LocalIP();
    DataPort = QString::number(DSock.LocalPort());
    const int port = DataPort.toInt();
    const bool v6 = QHostAddress(DataIP).protocol() == QAbstractSocket::IPv6Protocol;
    // EPRT names the address family, 1 for IPv4 and 2 for IPv6. If it is refused, an IPv4 address
    // can still go out with PORT, but an IPv6 address has no such form.
    if (Sock.IsIPv6() && !ForceOldPort &&
        replyClass(FTPCommand(QStringLiteral("EPRT |%1|%2|%3|").arg(v6 ? QStringLiteral("2") : QStringLiteral("1"), DataIP, DataPort))) == 2)
        return true;
    if (v6)
        return false;
    // PORT wants the address with commas and the port as two bytes: 5001 is sent as 19,137.
    return replyClass(FTPCommand(QStringLiteral("PORT %1,%2,%3")
                                     .arg(QString(DataIP).replace(QLatin1Char('.'), QLatin1Char(',')))
                                     .arg(port / 256)
                                     .arg(port % 256))) == 2;
}

// Must run before the transfer command. In passive mode the connection stands on return; in active
// mode the socket is only listening.
bool TFTPSend::dataSocket()
{
    DSock.CloseSocket();
    DSock.ResetLastError();
    return PassiveMode ? passiveDataSocket() : activeDataSocket();
}

bool TFTPSend::acceptDataSocket()
{
    // Only the server (or the proxy in between) may connect to the data port.
    return PassiveMode || DSock.Accept(Timeout, Sock.RemoteIP());
}

// Leaves a name list in DataStream and a full listing in FtpList.Lines. The sink gets the lines of
// a full listing only, and gets them before the transfer is known to succeed.
bool TFTPSend::List(const QString &Directory, bool NameList, TFTPListingSink *sink)
{
    DataStream.buffer().clear();
    DataStream.seek(0);
    FtpList.Clear();
    // Without a directory the command goes out bare, and the server lists its current one.
    const QString arg = Directory.isEmpty() ? QString() : QLatin1Char(' ') + Directory;
    FTPCommand(QStringLiteral("TYPE A"));
    if (!dataSocket())
        return false;
    const QString command = NameList ? QStringLiteral("NLST")
                            : MyFeat.contains(QLatin1String("MLST")) ? QStringLiteral("MLSD")
                                                                      : QStringLiteral("LIST");
    if (replyClass(FTPCommand(command + arg)) != 1)
        return false;
    // A name list is kept as received; a listing's lines are read while it
    // arrives, so that reading them costs little more than the transfer.
    QByteArray &names = DataStream.buffer();
    QStringList lines;
    FTPListingLineReader reader([&lines, sink](const QString &line) {
        lines << line;
        if (sink)
            sink->Line(line);
    });
    bool tooLarge = false;
    std::exception_ptr failure;
    const bool received = acceptDataSocket() && DSock.RecvToEnd(Timeout, [&](const char *block, qint64 size) {
                              // Counts the new block before it is stored, so that what is kept
                              // never grows past the limit.
                              tooLarge = (NameList ? names.size() : reader.Size()) + size > FTPListingLimit();
                              if (tooLarge)
                                  return false;
                              if (NameList) {
                                  names.append(block, size);
                                  return true;
                              }
                              try {
                                  reader.Read(block, size);
                              } catch (...) {
                                  // Thrown on after the transfer's end, so that the connection stays usable.
                                  failure = std::current_exception();
                                  return false;
                              }
                              return true;
                          });
    DSock.CloseSocket();
    if (tooLarge) {
        // Clearing alone may keep the memory, hence the squeeze; a new reader drops the pieces
        // gathered by the old one.
        names.clear();
        names.squeeze();
        reader = FTPListingLineReader(nullptr);
        lines.clear();
        refuseData(QStringLiteral("Listing refused: larger than %1 bytes").arg(FTPListingLimit()));
    }
    // readResult stands first so that it runs even after a failed transfer. Skipped, the closing
    // reply would be left for the next command to read as its own.
    const bool ok = replyClass(readResult()) == 2 && received;
    if (failure)
        std::rethrow_exception(failure);
    if (ok && !NameList) {
        // Finish comes before Utf8 is asked, since a last line without a line end may be the one
        // that proves the bytes are not UTF-8.
        reader.Finish();
        if (reader.Utf8()) {
            FtpList.Lines = std::move(lines);
        } else {
            FtpList.Lines = DecodeListingLines(reader.Bytes());
            // The sink may hold lines from before the first undecodable one, so it starts afresh
            // and gets the whole listing again.
            if (sink) {
                sink->Restart();
                for (const QString &line : std::as_const(FtpList.Lines))
                    sink->Line(line);
            }
        }
    }
    DataStream.seek(0);
    return ok;
}

// Downloads into DirectFileName or DataStream. Restore asks to continue after the bytes already
// there, and is ignored when the server cannot resume.
bool TFTPSend::RetrieveFile(const QString &FileName, bool Restore)
{
    if (FileName.isEmpty() || !dataSocket())
        return false;
    const bool resume = Restore && CanResume;
    // A whole download into a file goes to a temporary name that replaces
    // the file only when complete, so a failure leaves an earlier file as it was.
    std::optional<AtomicFileWriter> fresh;
    QFile resumed;
    if (DirectFile) {
        const QString host = platform::ToHostPath(DirectFileName);
        if (resume && QFile::exists(host)) {
            resumed.setFileName(host);
            // In Qt WriteOnly alone would truncate the file; ReadWrite keeps the part that is to
            // be continued.
            if (!resumed.open(QIODevice::ReadWrite) || !resumed.seek(resumed.size()))
                return false;
        } else {
            // The writer's calls answer with a text, and an empty one means success.
            fresh.emplace(DirectFileName);
            if (!fresh->Open(QFile::exists(host)).isEmpty())
                return false;
        }
    }
    FTPCommand(BinaryMode ? QStringLiteral("TYPE I") : QStringLiteral("TYPE A"));
    if (resume) {
        // With 1000 bytes already there, "REST 1000" makes the server send from byte 1000 on. A
        // refusal ends the download, since the whole file would otherwise be added behind the
        // part. REST comes last before RETR because FTP ties it to the command that follows.
        qint64 size = 0;
        if (DirectFile)
            size = resumed.isOpen() ? resumed.size() : 0;
        else
            size = DataStream.size(), DataStream.seek(size);
        if (replyClass(FTPCommand(QStringLiteral("REST ") + QString::number(size))) != 3)
            return false;
    } else if (!DirectFile) {
        DataStream.buffer().clear();
        DataStream.seek(0);
    }
    if (replyClass(FTPCommand(QStringLiteral("RETR ") + FileName)) != 1)
        return false;
    const bool received =
        acceptDataSocket() && DSock.RecvToEnd(Timeout, [&](const char *block, qint64 size) {
            if (fresh)
                return fresh->Write(block, size).isEmpty();
            if (resumed.isOpen())
                return resumed.write(block, size) == size;
            return DataStream.write(block, size) == size;
        });
    DSock.CloseSocket();
    bool ok = replyClass(readResult()) == 2 && received;
    if (fresh) {
        // The temporary file takes the real name only when the bytes arrived and the server
        // confirmed them. A resumed file has no such step: it keeps what it got, and a later
        // attempt can go on from there.
        if (ok)
            ok = fresh->Commit().isEmpty();
        else
            fresh->Abort();
    }
    if (!DirectFile)
        DataStream.seek(0);
    return ok;
}

// The common part of STOR, STOU and APPE. restartPoint is how many bytes the server already has;
// only StoreFile passes anything but 0.
bool TFTPSend::storeData(const QString &command, const QString &FileName, qint64 restartPoint)
{
    QFile local;
    QIODevice *source = &DataStream;
    if (DirectFile) {
        local.setFileName(platform::ToHostPath(DirectFileName));
        if (!local.open(QIODevice::ReadOnly))
            return false;
        source = &local;
    }
    if (!dataSocket())
        return false;
    FTPCommand(BinaryMode ? QStringLiteral("TYPE I") : QStringLiteral("TYPE A"));
    if (!CanResume)
        restartPoint = 0;
    const qint64 size = source->size();
    // All 5000 of 5000 bytes there means nothing to send. An empty source is excluded, so that an
    // empty file is still created.
    if (size > 0 && size == restartPoint) {
        DSock.CloseSocket();
        return true;
    }
    // A remote file longer than the local one cannot be its beginning, so the upload starts over.
    if (restartPoint > size)
        restartPoint = 0;
    FTPCommand(QStringLiteral("ALLO ") + QString::number(size - restartPoint));
    if (CanResume && replyClass(FTPCommand(QStringLiteral("REST ") + QString::number(restartPoint))) != 3)
        return false;
    source->seek(restartPoint);
    if (replyClass(FTPCommand(command + (FileName.isEmpty() ? QString() : QLatin1Char(' ') + FileName))) != 1)
        return false;
    bool sent = acceptDataSocket();
    std::vector<char> block(256 * 1024);
    // A read of 0 bytes is the end of the source and leaves sent true; a negative one is a read
    // error and clears it.
    while (sent) {
        const qint64 n = source->read(block.data(), qint64(block.size()));
        if (n < 0)
            sent = false;
        if (n <= 0)
            break;
        sent = DSock.SendBuffer(block.data(), n);
    }
    // In stream mode the closed connection is what marks the end of the file, so this must precede
    // the wait for the closing reply.
    DSock.CloseSocket();
    // An upload broken off halfway also ends in a closed connection, which the server may confirm
    // with 2xx; hence sent and the socket's error count as well.
    return replyClass(readResult()) == 2 && sent && DSock.LastError == 0;
}

bool TFTPSend::StoreFile(const QString &FileName, bool Restore)
{
    if (FileName.isEmpty())
        return false;
    qint64 restartPoint = 0;
    if (Restore && CanResume) {
        // Many servers refuse SIZE in ASCII mode, so a failure is tried once more after TYPE I. If
        // the size stays unknown, the whole file is sent.
        restartPoint = FileSize(FileName);
        if (restartPoint == -1) {
            FTPCommand(QStringLiteral("TYPE I"));
            restartPoint = FileSize(FileName);
        }
        if (restartPoint == -1)
            restartPoint = 0;
    }
    return storeData(QStringLiteral("STOR"), FileName, restartPoint);
}

bool TFTPSend::StoreUniqueFile() { return storeData(QStringLiteral("STOU"), QString(), 0); }

bool TFTPSend::AppendFile(const QString &FileName) { return storeData(QStringLiteral("APPE"), FileName, 0); }

// The new name is sent only after a 3xx reply to the old one.
bool TFTPSend::RenameFile(const QString &OldName, const QString &NewName)
{
    return replyClass(FTPCommand(QStringLiteral("RNFR ") + OldName)) == 3 &&
           replyClass(FTPCommand(QStringLiteral("RNTO ") + NewName)) == 2;
}

bool TFTPSend::DeleteFile(const QString &FileName)
{
    return replyClass(FTPCommand(QStringLiteral("DELE ") + FileName)) == 2;
}

// "213 5000" gives 5000, and a text behind the number is cut off at the next blank. -1 means
// unknown, as distinct from 0 for an empty file.
qint64 TFTPSend::FileSize(const QString &FileName)
{
    if (replyClass(FTPCommand(QStringLiteral("SIZE ") + FileName)) != 2)
        return -1;
    QString text = ResultString.mid(ResultString.indexOf(QLatin1Char(' ')) + 1);
    text = text.left(text.indexOf(QLatin1Char(' '))).trimmed();
    bool ok = false;
    const qint64 size = text.toLongLong(&ok);
    return ok && size >= 0 ? size : -1;
}

bool TFTPSend::NoOp() { return replyClass(FTPCommand(QStringLiteral("NOOP"))) == 2; }

bool TFTPSend::ChangeWorkingDir(const QString &Directory)
{
    return replyClass(FTPCommand(QStringLiteral("CWD ") + Directory)) == 2;
}

bool TFTPSend::ChangeToParentDir() { return replyClass(FTPCommand(QStringLiteral("CDUP"))) == 2; }

bool TFTPSend::ChangeToRootDir() { return ChangeWorkingDir(QStringLiteral("/")); }

bool TFTPSend::DeleteDir(const QString &Directory)
{
    return replyClass(FTPCommand(QStringLiteral("RMD ") + Directory)) == 2;
}

bool TFTPSend::CreateDir(const QString &Directory)
{
    return replyClass(FTPCommand(QStringLiteral("MKD ") + Directory)) == 2;
}

// The path is the text between the first two quotes: 257 "/pub" is current gives /pub. A refusal
// or a reply without two quotes gives an empty text.
QString TFTPSend::GetCurrentDir()
{
    if (replyClass(FTPCommand(QStringLiteral("PWD"))) != 2)
        return QString();
    const QStringList parts = ResultString.split(QLatin1Char('"'));
    return parts.size() >= 3 ? parts[1].trimmed() : QString();
}

// Bypasses FTPCommand: no reply is awaited here, and the result fields stay as they were.
void TFTPSend::Abort()
{
    Sock.SendString("ABOR\r\n");
    DSock.Stop();
}

// The four bytes must reach the server ahead of the ABOR line that Abort sends.
void TFTPSend::TelnetAbort()
{
    Sock.SendString(QByteArray("\xFF\xF4\xFF\xF2", 4));
    Abort();
}
