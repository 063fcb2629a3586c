/*
 * Appends a signature to a program's bytes and takes it off again for checking. Verification runs
 * from the file on disk through the split at the trailer to VerifyPublisherSignature, which sees
 * the program's bytes alone.
 */
#include "foundation/net/SignedProgram.h"
#include "foundation/net/PublisherSignature.h"

#include <QFile>
#include <QtEndian>

namespace {

bool signedProgramFails(QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return false;
}

} // namespace

QByteArray SignedProgramBytes(const QByteArray &program, const QByteArray &signature)
{
    QByteArray length(4, '\0');
    qToLittleEndian<quint32>(quint32(signature.size()), length.data());
    // A program of 1000 bytes with a 64-byte signature gives 1000 + 64 + 4 + 8 = 1076 bytes. The
    // explicit 8 leaves out the marker's terminating zero.
    return program + signature + length + QByteArray(kSignedProgramMarker, 8);
}

bool SplitSignedProgram(const QByteArray &file, QByteArray &program, QByteArray &signature, QString *reason)
{
    if (file.size() < kSignedProgramTrailerSize || !file.endsWith(QByteArray(kSignedProgramMarker, 8)))
        return signedProgramFails(reason, QStringLiteral("The file carries no signature."));
    const quint32 length = qFromLittleEndian<quint32>(file.constData() + file.size() - kSignedProgramTrailerSize);
    // Computed in 64 bits so that an oversized length turns the result negative instead of
    // wrapping. For 1076 bytes: 1076 - 12 - 64 = 1000.
    const qint64 programSize = file.size() - kSignedProgramTrailerSize - qint64(length);
    if (length == 0 || length > kSignedProgramMaxSignature || programSize <= 0)
        return signedProgramFails(reason, QStringLiteral("The signature trailer of the file is damaged."));
    // The outputs are set only once the trailer has passed, so a refusal leaves them untouched.
    program = file.left(programSize);
    signature = file.mid(programSize, length);
    return true;
}

bool VerifySignedProgram(const QByteArray &file, QString *reason)
{
    QByteArray program, signature;
    if (!SplitSignedProgram(file, program, signature, reason))
        return false;
    return VerifyPublisherSignature(program, signature, reason);
}

bool VerifySignedProgramFile(const QString &hostPath, QString *reason)
{
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly))
        return signedProgramFails(reason, QStringLiteral("The file cannot be read: ") + f.errorString());
    return VerifySignedProgram(f.readAll(), reason);
}
