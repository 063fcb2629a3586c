#pragma once
#include <QByteArray>
#include <QString>

// Checks that data was signed by the publisher: an Ed25519 signature (64
// bytes, raw) of the data under the key of the installation setting
// "PublisherPublicKey". With no key configured, or a key that cannot be
// read, nothing verifies. Returns true when the signature is good; else
// false with the reason in `reason`.
bool VerifyPublisherSignature(const QByteArray &data, const QByteArray &signature, QString *reason = nullptr);
// The same check with the key given as PEM text.
bool VerifyEd25519Signature(const QString &publicKeyPem, const QByteArray &data, const QByteArray &signature,
                            QString *reason = nullptr);
