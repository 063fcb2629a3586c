#pragma once
// A program file that carries its publisher's signature at its end: the
// program's bytes, an Ed25519 signature over exactly those bytes, then a
// trailer of 12 bytes: the signature's length (4 bytes, little-endian) and
// the marker "VBSIGNED". The program runs as it is: the host's loader reads
// none of the appended bytes.
#include <QByteArray>
#include <QString>

inline constexpr char kSignedProgramMarker[] = "VBSIGNED";
inline constexpr int kSignedProgramTrailerSize = 12;
// A signature longer than this is no signature of ours.
inline constexpr quint32 kSignedProgramMaxSignature = 4096;

// The bytes of a signed file: the program, its signature and the trailer.
QByteArray SignedProgramBytes(const QByteArray &program, const QByteArray &signature);

// Splits a signed file into the program's bytes and the signature; false
// with the reason when the file carries no readable trailer.
bool SplitSignedProgram(const QByteArray &file, QByteArray &program, QByteArray &signature, QString *reason = nullptr);

// True when the bytes carry a signature that the publisher's key
// (VerifyPublisherSignature) accepts; else false with the reason.
bool VerifySignedProgram(const QByteArray &file, QString *reason = nullptr);
// The same for a file on disk (a host path).
bool VerifySignedProgramFile(const QString &hostPath, QString *reason = nullptr);
