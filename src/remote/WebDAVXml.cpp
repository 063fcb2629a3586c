#include "remote/WebDAVXml.h"

#include <QUrl>

#include <vector>

static const QString kDavNamespace = QStringLiteral("DAV:");

TDavNode::~TDavNode()
{
    // The lists below this node are taken out one by one; a node's own list
    // is emptied before the node goes, so no destructor goes deeper.
    if (children.isEmpty())
        return;
    std::vector<QList<TDavNode>> pending;
    pending.push_back(std::move(children));
    while (!pending.empty()) {
        QList<TDavNode> list = std::move(pending.back());
        pending.pop_back();
        if (!list.isDetached())
            continue; // shared with a copy that keeps it: only the reference goes
        for (TDavNode &node : list)
            if (!node.children.isEmpty())
                pending.push_back(std::move(node.children));
    }
}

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
    QByteArray name;
    QString text; // the same as the node's name, shared
    bool hasText; // a value the clients read, not only a container
};

// The "DAV:" elements kept in the tree.
const DavKeptElement *davKeptElement(QByteArrayView name)
{
    static const DavKeptElement kept[] = {
        {"response", QStringLiteral("response"), false},
        {"href", QStringLiteral("href"), true},
        {"propstat", QStringLiteral("propstat"), false},
        {"status", QStringLiteral("status"), true},
        {"prop", QStringLiteral("prop"), false},
        {"displayname", QStringLiteral("displayname"), true},
        {"resourcetype", QStringLiteral("resourcetype"), false},
        {"collection", QStringLiteral("collection"), false},
        {"getcontentlength", QStringLiteral("getcontentlength"), true},
        {"getlastmodified", QStringLiteral("getlastmodified"), true},
        {"quota-available-bytes", QStringLiteral("quota-available-bytes"), true},
        {"quota-used-bytes", QStringLiteral("quota-used-bytes"), true}};
    for (const DavKeptElement &element : kept)
        if (element.name == name)
            return &element;
    return nullptr;
}

// A markup construct (tag, comment, instruction) longer than this is refused:
// an unfinished one is searched again as bytes arrive.
constexpr qsizetype kDavMaxMarkup = 1 << 20;

bool davBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

QByteArrayView davTrimmed(QByteArrayView v)
{
    while (!v.isEmpty() && davBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && davBlank(v.back()))
        v.chop(1);
    return v;
}

// Character data with its references resolved (the five named ones and
// numeric ones); false on any other "&".
bool davResolveReferences(QByteArrayView raw, QByteArray &out)
{
    out.clear();
    out.reserve(raw.size());
    qsizetype i = 0;
    while (i < raw.size()) {
        const qsizetype amp = raw.indexOf('&', i);
        if (amp < 0) {
            out += raw.sliced(i);
            break;
        }
        out += raw.sliced(i, amp - i);
        const qsizetype semi = raw.indexOf(';', amp);
        if (semi < 0 || semi - amp > 12)
            return false;
        const QByteArrayView name = raw.sliced(amp + 1, semi - amp - 1);
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.startsWith('#') && name.size() > 1) {
            const bool hex = name.size() > 2 && name[1] == 'x';
            bool ok = false;
            const uint code = name.sliced(hex ? 2 : 1).toByteArray().toUInt(&ok, hex ? 16 : 10);
            if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            const char32_t character = char32_t(code);
            out += QString::fromUcs4(&character, 1).toUtf8();
        } else {
            return false;
        }
        i = semi + 1;
    }
    return true;
}

} // namespace

void TDavXmlReader::addData(const char *data, qint64 size)
{
    if (failed_ || size <= 0)
        return;
    // The new bytes are read where they stand; only an unfinished markup at
    // their end is kept for the next ones.
    if (pending_.isEmpty()) {
        pending_ = readAvailable(QByteArrayView(data, size)).toByteArray();
    } else {
        pending_.append(data, size);
        pending_ = readAvailable(pending_).toByteArray();
    }
    if (pending_.size() > kDavMaxMarkup)
        failed_ = true;
}

// Markup from `at` ("<..."): its end (one past ">"), 0 when more bytes are
// needed, -1 when it is not markup this reader takes.
static qsizetype davMarkupEnd(QByteArrayView buf, qsizetype at)
{
    const QByteArrayView rest = buf.sliced(at);
    const auto endOf = [&](const char *closing, qsizetype from) -> qsizetype {
        const qsizetype found = rest.indexOf(QByteArrayView(closing), from);
        return found < 0 ? 0 : at + found + qsizetype(qstrlen(closing));
    };
    if ((rest.size() < 9 && QByteArrayView("<![CDATA[").startsWith(rest)) ||
        (rest.size() < 4 && QByteArrayView("<!--").startsWith(rest)))
        return 0; // too short to tell
    if (rest.startsWith("<!--"))
        return endOf("-->", 4);
    if (rest.startsWith("<![CDATA["))
        return endOf("]]>", 9);
    if (rest.startsWith("<?"))
        return endOf("?>", 2);
    if (rest.startsWith("<!"))
        return -1; // a document type: never part of a reply
    char quote = 0;
    for (qsizetype i = 1; i < rest.size(); ++i) {
        const char c = rest[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '<') {
            return -1;
        } else if (c == '>') {
            return at + i + 1;
        }
    }
    return 0;
}

QByteArrayView TDavXmlReader::readAvailable(QByteArrayView buf)
{
    qsizetype at = 0;
    if (!started_) {
        // A byte order mark may open the document.
        const QByteArrayView mark("\xEF\xBB\xBF");
        if (buf.size() < mark.size() && mark.startsWith(buf))
            return buf;
        started_ = true;
        if (buf.startsWith(mark))
            at = mark.size();
    }
    while (at < buf.size() && !failed_) {
        const qsizetype lt = buf.indexOf('<', at);
        // Character data up to the next markup.
        const QByteArrayView text = buf.sliced(at, (lt < 0 ? buf.size() : lt) - at);
        if (!text.isEmpty()) {
            if (open_.isEmpty()) {
                if (!davTrimmed(text).isEmpty())
                    failed_ = true; // text outside the root element
            } else if (open_.last().hasText) {
                open_.last().raw += text;
            }
        }
        if (lt < 0) {
            at = buf.size();
            break;
        }
        at = lt;
        const qsizetype end = davMarkupEnd(buf, at);
        if (end == 0)
            break; // the rest comes with the next bytes
        if (end < 0) {
            failed_ = true;
            break;
        }
        const QByteArrayView markup = buf.sliced(at, end - at);
        at = end;
        if (markup.startsWith("<![CDATA[")) {
            if (open_.isEmpty()) {
                failed_ = true;
            } else if (open_.last().hasText) {
                // Kept raw; its "&" must stay literal when references are resolved.
                const QByteArrayView content = markup.sliced(9, markup.size() - 12);
                open_.last().raw += content.toByteArray().replace("&", "&amp;");
            }
        } else if (markup.startsWith("</")) {
            endElement(davTrimmed(markup.sliced(2, markup.size() - 3)));
        } else if (!markup.startsWith("<!--") && !markup.startsWith("<?")) {
            startElement(markup.sliced(1, markup.size() - 2));
        }
    }
    return buf.sliced(at);
}

void TDavXmlReader::startElement(QByteArrayView tag)
{
    const bool empty = tag.endsWith('/');
    if (empty)
        tag.chop(1);
    qsizetype i = 0;
    while (i < tag.size() && !davBlank(tag[i]))
        ++i;
    const QByteArrayView qname = tag.first(i);
    if (qname.isEmpty() || (open_.isEmpty() && seenRoot_) || open_.size() >= kDavMaxDepth) {
        failed_ = true; // no name, a second root element, or nested too deep
        return;
    }
    // The namespace declarations among the attributes.
    const qsizetype scope = namespaces_.size();
    while (i < tag.size()) {
        while (i < tag.size() && davBlank(tag[i]))
            ++i;
        if (i >= tag.size())
            break;
        const qsizetype eq = tag.indexOf('=', i);
        if (eq < 0) {
            failed_ = true;
            return;
        }
        const QByteArrayView name = davTrimmed(tag.sliced(i, eq - i));
        qsizetype v = eq + 1;
        while (v < tag.size() && davBlank(tag[v]))
            ++v;
        if (v >= tag.size() || (tag[v] != '"' && tag[v] != '\'')) {
            failed_ = true;
            return;
        }
        const qsizetype close = tag.indexOf(tag[v], v + 1);
        if (close < 0) {
            failed_ = true;
            return;
        }
        if (name == "xmlns" || name.startsWith("xmlns:")) {
            QByteArray uri;
            if (!davResolveReferences(tag.sliced(v + 1, close - v - 1), uri)) {
                failed_ = true;
                return;
            }
            namespaces_.append({name == "xmlns" ? QByteArray() : name.sliced(6).toByteArray(), uri});
        }
        i = close + 1;
    }
    const qsizetype colon = qname.indexOf(':');
    const QByteArrayView prefix = colon < 0 ? QByteArrayView() : qname.first(colon);
    const QByteArrayView local = colon < 0 ? qname : qname.sliced(colon + 1);
    const QByteArray *uri = nullptr;
    for (qsizetype n = namespaces_.size() - 1; n >= 0 && !uri; --n)
        if (namespaces_[n].first == prefix)
            uri = &namespaces_[n].second;
    if (!prefix.isEmpty() && !uri) {
        failed_ = true; // a prefix that was never declared
        return;
    }
    TDavOpenElement element{std::string(qname.data(), size_t(qname.size())), scope, nullptr, false, {}};
    if (open_.isEmpty()) {
        seenRoot_ = true;
        element.node = &root_;
        root_.ns = uri ? QString::fromUtf8(*uri) : QString();
        root_.name = QString::fromUtf8(local);
    } else if (TDavNode *parent = open_.last().node) {
        // Elements the client never reads (locks, etags, other namespaces)
        // and all within them are passed over: a large listing stays cheap.
        const DavKeptElement *kept = uri && *uri == "DAV:" ? davKeptElement(local) : nullptr;
        if (kept) {
            parent->children.append(TDavNode());
            element.node = &parent->children.last();
            element.node->ns = kDavNamespace;
            element.node->name = kept->text;
            element.hasText = kept->hasText;
        }
    }
    open_.append(std::move(element));
    if (empty)
        endElement(qname);
}

void TDavXmlReader::endElement(QByteArrayView qname)
{
    if (open_.isEmpty() || QByteArrayView(open_.last().qname) != qname) {
        failed_ = true; // an end tag that closes no open element
        return;
    }
    TDavOpenElement &element = open_.last();
    if (element.hasText) {
        QByteArray text;
        if (!davResolveReferences(element.raw, text)) {
            failed_ = true;
            return;
        }
        element.node->text = QString::fromUtf8(text).trimmed();
    }
    namespaces_.resize(element.scope);
    open_.removeLast();
}

bool TDavXmlReader::finish(TDavNode &root)
{
    root = TDavNode();
    if (failed_ || !seenRoot_ || !open_.isEmpty() || !davTrimmed(pending_).isEmpty())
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
