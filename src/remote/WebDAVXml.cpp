#include "remote/WebDAVXml.h"

#include <QUrl>
#include <QXmlStreamReader>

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

static bool davElementKept(QStringView name)
{
    static const QStringList kept = {
        QStringLiteral("response"),         QStringLiteral("href"),          QStringLiteral("propstat"),
        QStringLiteral("status"),           QStringLiteral("prop"),          QStringLiteral("displayname"),
        QStringLiteral("resourcetype"),     QStringLiteral("collection"),    QStringLiteral("getcontentlength"),
        QStringLiteral("getlastmodified"),  QStringLiteral("quota-available-bytes"), QStringLiteral("quota-used-bytes")};
    return kept.contains(name);
}

bool ParseDavXml(const QByteArray &xml, TDavNode &root)
{
    root = TDavNode();
    QXmlStreamReader reader(xml);
    QList<TDavNode *> open; // the path from the root to the element being read
    bool seenRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Elements the client never reads (locks, etags, other namespaces)
            // are passed over unstored: a large listing stays cheap.
            if (!open.isEmpty() && !(reader.namespaceUri() == kDavNamespace && davElementKept(reader.name()))) {
                reader.skipCurrentElement();
                break;
            }
            TDavNode *node = nullptr;
            if (open.isEmpty()) {
                if (seenRoot)
                    return false;
                seenRoot = true;
                node = &root;
            } else {
                open.last()->children.append(TDavNode());
                node = &open.last()->children.last();
            }
            node->ns = reader.namespaceUri().toString();
            node->name = reader.name().toString();
            open.append(node);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.last()->text = open.last()->text.trimmed();
            open.removeLast();
            break;
        case QXmlStreamReader::Characters:
            if (!open.isEmpty())
                open.last()->text += reader.text();
            break;
        default: break;
        }
    }
    return !reader.hasError() && seenRoot;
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
