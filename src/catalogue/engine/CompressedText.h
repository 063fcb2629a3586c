#pragma once
#include <QByteArray>
#include <QString>

// The compressed text form of long text columns: the text as CR LF lines
// (ending with CR LF), UTF-8 with a byte-order mark, in one zlib stream at
// the default level. A byte array stands for the memory stream.

// Replaces stream by the compressed form of text; error empty on success.
void ZlibCompressString(const QString &text, QByteArray &stream, QString &error);
// Decompressed text columns stop with an error past this many bytes: the
// installation setting "MaxTextColumnMB" (256 MB when not set), so that a
// small hostile stream cannot take all memory.
qint64 MaxDecompressedTextBytes();
// Decompresses the whole stream; error empty on success. More than maxBytes
// of text is an error.
void ZLibDecompressString(const QByteArray &stream, QString &text, QString &error,
                          qint64 maxBytes = MaxDecompressedTextBytes());

// The text as CR LF lines in UTF-8 with a byte-order mark; an empty text
// gives an empty stream.
void TextToStream(const QString &text, QByteArray &stream);
// The stream read as UTF-8 lines (byte-order mark skipped); each line ends with CR LF.
QString StreamToText(const QByteArray &stream);

// Any line break becomes CR LF and the text ends with one (an empty text stays empty).
QString ToCRLFLines(const QString &text);
