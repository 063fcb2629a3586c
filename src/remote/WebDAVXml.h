#pragma once
// The XML replies of WebDAV servers, read by namespace "DAV:" and local
// name, whatever prefix the server writes ("d:", "D:", "lp1:" or none).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

#include <utility>

struct TDavNode {
    QString ns;   // namespace URI
    QString name; // local name
    QString text; // the element's own text, trimmed (only where the clients read one)
    QList<TDavNode> children;
    // The first child in "DAV:" with the local name, or nullptr.
    const TDavNode *child(QStringView localName) const;
    QString childText(QStringView localName) const;
};

// Reads a reply as its bytes arrive, so that a large listing is parsed
// while the server is still sending it. The tree holds the root and, below
// it, only the "DAV:" elements the clients read (multistatus answers,
// properties, quota); the rest is passed over unstored.
class TDavXmlReader {
public:
    void addData(const char *data, qint64 size);
    // After the last bytes: the tree, false when the input was not
    // well-formed XML or ended early.
    bool finish(TDavNode &root);

private:
    void readAvailable();
    QXmlStreamReader reader_;
    TDavNode root_;
    // The path from the root to the element being read; each with whether
    // its text is kept.
    QList<std::pair<TDavNode *, bool>> open_;
    int skipDepth_ = 0;      // > 0 inside an element that is passed over
    bool seenRoot_ = false;
    bool failed_ = false;
};

// The whole document at once (see TDavXmlReader).
bool ParseDavXml(const QByteArray &xml, TDavNode &root);

// A response's href decoded to a server path ("/a b/"), without scheme and host.
QString DavHrefPath(const QString &href);
// The last segment of a decoded href path, trailing "/" ignored.
QString DavHrefName(const QString &path);
