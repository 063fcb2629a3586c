#pragma once
// The XML replies of WebDAV servers, read by namespace "DAV:" and local
// name, whatever prefix the server writes ("d:", "D:", "lp1:" or none).
#include <QByteArray>
#include <QList>
#include <QString>

#include <string>

#include <utility>

struct TDavNode {
    TDavNode() = default;
    TDavNode(const TDavNode &) = default;
    TDavNode(TDavNode &&) noexcept = default;
    TDavNode &operator=(const TDavNode &) = default;
    TDavNode &operator=(TDavNode &&) noexcept = default;
    // Frees the subtree without recursion, however deep it is.
    ~TDavNode();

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
// properties, quota); the rest is passed over unstored. A reader of its
// own on the UTF-8 bytes: elements, namespace declarations, the character
// data of the kept values with its references, CDATA; comments and
// processing instructions passed over; a document type refused (no
// entities are ever expanded); elements nested deeper than kDavMaxDepth
// refused.
constexpr qsizetype kDavMaxDepth = 64;
class TDavXmlReader {
public:
    void addData(const char *data, qint64 size);
    // After the last bytes: the tree, false when the input was not
    // well-formed XML or ended early.
    bool finish(TDavNode &root);

private:
    struct TDavOpenElement {
        std::string qname; // short names need no allocation
        qsizetype scope;  // the namespace declarations before it
        TDavNode *node;   // nullptr when passed over
        bool hasText;     // its text is kept
        QByteArray raw;   // that text as it stands, references unresolved
    };
    // Reads what is complete; the unread rest.
    QByteArrayView readAvailable(QByteArrayView buf);
    void startElement(QByteArrayView tag);
    void endElement(QByteArrayView qname);
    QByteArray pending_; // bytes not read yet (an unfinished markup)
    TDavNode root_;
    QList<TDavOpenElement> open_; // the path from the root to the element being read
    QList<std::pair<QByteArray, QByteArray>> namespaces_; // prefix → URI, innermost last
    bool started_ = false;
    bool seenRoot_ = false;
    bool failed_ = false;
};

// The whole document at once (see TDavXmlReader).
bool ParseDavXml(const QByteArray &xml, TDavNode &root);

// A response's href decoded to a server path ("/a b/"), without scheme and host.
QString DavHrefPath(const QString &href);
// The last segment of a decoded href path, trailing "/" ignored.
QString DavHrefName(const QString &path);
