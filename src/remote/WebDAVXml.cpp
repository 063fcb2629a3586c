#include "remote/WebDAVXml.h"

#include <QUrl>

static const QString kDavNamespace = QStringLiteral("DAV:");

const TDavNode *TDavNode::child(QStringView localName) const
{
    for (const TDavNode &node : children)
        if (node.name == localName && node.ns == kDavNamespace)
            return &node;
    return nullptr;
}

QString TDavNode::childText(QStringView localName) const
{
    const TDavNode *node = child(localName);
    return node ? node->text : QString();
}

namespace {

struct DavKeptElement {
    QString name;
    bool hasText; // a value the clients read, not only a container
};

// The "DAV:" elements kept in the tree; the name is shared with the node.
const DavKeptElement *davKeptElement(QStringView name)
{
    static const DavKeptElement kept[] = {
        {QStringLiteral("response"), false},          {QStringLiteral("href"), true},
        {QStringLiteral("propstat"), false},          {QStringLiteral("status"), true},
        {QStringLiteral("prop"), false},              {QStringLiteral("displayname"), true},
        {QStringLiteral("resourcetype"), false},      {QStringLiteral("collection"), false},
        {QStringLiteral("getcontentlength"), true},   {QStringLiteral("getlastmodified"), true},
        {QStringLiteral("quota-available-bytes"), true}, {QStringLiteral("quota-used-bytes"), true}};
    for (const DavKeptElement &element : kept)
        if (element.name == name)
            return &element;
    return nullptr;
}

} // namespace

void TDavXmlReader::addData(const char *data, qint64 size)
{
    if (failed_ || size <= 0)
        return;
    reader_.addData(QByteArray(data, size));
    readAvailable();
}

void TDavXmlReader::readAvailable()
{
    while (!reader_.atEnd()) {
        switch (reader_.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (skipDepth_ > 0) {
                ++skipDepth_;
                break;
            }
            TDavNode *node = nullptr;
            bool hasText = false;
            if (open_.isEmpty()) {
                if (seenRoot_) {
                    failed_ = true;
                    return;
                }
                seenRoot_ = true;
                node = &root_;
                node->ns = reader_.namespaceUri().toString();
                node->name = reader_.name().toString();
            } else {
                // Elements the client never reads (locks, etags, other
                // namespaces) are passed over: a large listing stays cheap.
                const DavKeptElement *kept =
                    reader_.namespaceUri() == kDavNamespace ? davKeptElement(reader_.name()) : nullptr;
                if (!kept) {
                    skipDepth_ = 1;
                    break;
                }
                open_.last().first->children.append(TDavNode());
                node = &open_.last().first->children.last();
                node->ns = kDavNamespace;
                node->name = kept->name;
                hasText = kept->hasText;
            }
            open_.append({node, hasText});
            break;
        }
        case QXmlStreamReader::EndElement:
            if (skipDepth_ > 0) {
                --skipDepth_;
                break;
            }
            if (open_.last().second)
                open_.last().first->text = open_.last().first->text.trimmed();
            open_.removeLast();
            break;
        case QXmlStreamReader::Characters:
            // Only the elements with a value collect text (not the blanks
            // between the elements of a container).
            if (skipDepth_ == 0 && !open_.isEmpty() && open_.last().second)
                open_.last().first->text += reader_.text();
            break;
        default: break;
        }
    }
    if (reader_.hasError() && reader_.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        failed_ = true;
}

bool TDavXmlReader::finish(TDavNode &root)
{
    root = TDavNode();
    if (failed_ || reader_.hasError() || !seenRoot_ || !open_.isEmpty())
        return false;
    root = std::move(root_);
    return true;
}

bool ParseDavXml(const QByteArray &xml, TDavNode &root)
{
    TDavXmlReader reader;
    reader.addData(xml.constData(), xml.size());
    return reader.finish(root);
}

QString DavHrefPath(const QString &href)
{
    QString path = href.trimmed();
    // An absolute href ("https://host:port/a/") keeps its path only.
    if (const qsizetype scheme = path.indexOf(QLatin1String("://")); scheme > 0) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'), scheme + 3);
        path = slash < 0 ? QStringLiteral("/") : path.mid(slash);
    }
    return QUrl::fromPercentEncoding(path.toUtf8());
}

QString DavHrefName(const QString &path)
{
    QString p = path;
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}
