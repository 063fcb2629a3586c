#pragma once
// The XML replies of WebDAV servers, read by namespace "DAV:" and local
// name, whatever prefix the server writes ("d:", "D:", "lp1:" or none).
#include <QByteArray>
#include <QList>
#include <QString>

struct TDavNode {
    QString ns;   // namespace URI
    QString name; // local name
    QString text; // the element's own text, trimmed
    QList<TDavNode> children;
    // The first child in "DAV:" with the local name, or nullptr.
    const TDavNode *child(QStringView localName) const;
    QString childText(QStringView localName) const;
};

// The element tree of the document, holding the root and, below it, only the
// "DAV:" elements the clients read (multistatus answers, properties, quota);
// false when it is not well-formed XML.
bool ParseDavXml(const QByteArray &xml, TDavNode &root);

// A response's href decoded to a server path ("/a b/"), without scheme and host.
QString DavHrefPath(const QString &href);
// The last segment of a decoded href path, trailing "/" ignored.
QString DavHrefName(const QString &path);
