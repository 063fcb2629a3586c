// WebDAV replies from any bytes: the reader takes them whole and in pieces
// (the first byte chooses where they are cut) with the same verdict and the
// same tree, and a tree it gives is never deeper than its nesting limit.
#include "remote/WebDAVXml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool sameTree(const TDavNode &a, const TDavNode &b)
{
    std::vector<std::pair<const TDavNode *, const TDavNode *>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (x->ns != y->ns || x->name != y->name || x->text != y->text || x->children.size() != y->children.size())
            return false;
        for (qsizetype i = 0; i < x->children.size(); ++i)
            pending.push_back({&x->children[i], &y->children[i]});
    }
    return true;
}

qsizetype depthOf(const TDavNode &root)
{
    qsizetype deepest = 0;
    std::vector<std::pair<const TDavNode *, qsizetype>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const TDavNode &child : node->children)
            pending.push_back({&child, depth + 1});
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t step = 1 + data[0] % 17;
    const char *text = reinterpret_cast<const char *>(data + 1);
    const qint64 length = qint64(size - 1);

    TDavNode whole;
    const bool wholeOk = ParseDavXml(QByteArray(text, length), whole);

    TDavXmlReader reader;
    for (qint64 at = 0; at < length; at += qint64(step))
        reader.addData(text + at, std::min<qint64>(qint64(step), length - at));
    TDavNode pieces;
    const bool piecesOk = reader.finish(pieces);

    if (wholeOk != piecesOk || (wholeOk && !sameTree(whole, pieces)))
        std::abort();
    if (wholeOk && depthOf(whole) > kDavMaxDepth)
        std::abort();
    return 0;
}
