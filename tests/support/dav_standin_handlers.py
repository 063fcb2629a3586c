"""WebDAV replies for https_test_server.py (--handlers) that apache's
mod_dav does not give: a "d:" prefixed multistatus with display names, a
quota, and a full server (507). Paths:
  PROPFIND /d/          a listing: itself, folder "Sub", file "f.txt" (5 bytes)
  PROPFIND /            the quota: 12345 bytes available
  PUT /full/...         507 Insufficient Storage
  PROPFIND /deep/       a listing whose entry nests a million "d:prop" elements
  PROPFIND /negative/   a listing with a file of size -5
  PROPFIND /names/      a listing with "ok.txt" and display names "../x", "a/b"
  PROPFIND /endless/    a listing without end
  PROPFIND /big.bin     a file of 5 bytes; GET /big.bin: a body without end
  PROPFIND /strays/     a listing whose hrefs name other folders, a deeper
                        one, other servers and a name twice besides "ok.txt"
                        and "abs.txt" (an absolute href of this server)
"""
import itertools

LISTING = b"""<?xml version="1.0" encoding="utf-8"?>
<d:multistatus xmlns:d="DAV:">
<d:response><d:href>/d/</d:href><d:propstat><d:status>HTTP/1.1 200 OK</d:status><d:prop>
<d:displayname>d</d:displayname><d:resourcetype><d:collection/></d:resourcetype></d:prop></d:propstat></d:response>
<d:response><d:href>/d/Sub/</d:href><d:propstat><d:status>HTTP/1.1 200 OK</d:status><d:prop>
<d:displayname>Sub</d:displayname><d:resourcetype><d:collection/></d:resourcetype></d:prop></d:propstat></d:response>
<d:response><d:href>/d/f.txt</d:href><d:propstat><d:status>HTTP/1.1 200 OK</d:status><d:prop>
<d:displayname>f.txt</d:displayname><d:resourcetype/><d:getcontentlength>5</d:getcontentlength>
<d:getlastmodified>Tue, 02 Mar 2021 04:05:06 GMT</d:getlastmodified></d:prop></d:propstat></d:response>
</d:multistatus>
"""

QUOTA = b"""<?xml version="1.0" encoding="utf-8"?>
<d:multistatus xmlns:d="DAV:">
<d:response><d:href>/</d:href><d:propstat><d:status>HTTP/1.1 200 OK</d:status><d:prop>
<d:quota-available-bytes>12345</d:quota-available-bytes><d:quota-used-bytes>7</d:quota-used-bytes>
</d:prop></d:propstat></d:response>
</d:multistatus>
"""

XML = {"Content-Type": "application/xml; charset=utf-8"}


def listing_of(folder, files):
    """A multistatus of the folder and its files, each (display name, size)."""
    parts = [b'<?xml version="1.0" encoding="utf-8"?>\n<d:multistatus xmlns:d="DAV:">'
             b'<d:response><d:href>' + folder + b'</d:href><d:propstat><d:status>HTTP/1.1 200 OK</d:status>'
             b'<d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop></d:propstat></d:response>']
    for i, (name, size) in enumerate(files):
        parts.append(b'<d:response><d:href>' + folder + b'f%d</d:href><d:propstat><d:status>HTTP/1.1 200 OK'
                     b'</d:status><d:prop><d:displayname>' % i + name + b'</d:displayname><d:resourcetype/>'
                     b'<d:getcontentlength>' + size + b'</d:getcontentlength></d:prop></d:propstat></d:response>')
    parts.append(b"</d:multistatus>\n")
    return b"".join(parts)


DEPTH = 1000000
DEEP = (b'<?xml version="1.0" encoding="utf-8"?>\n<d:multistatus xmlns:d="DAV:"><d:response><d:href>/deep/x'
        b'</d:href><d:propstat>' + b"<d:prop>" * DEPTH + b"</d:prop>" * DEPTH +
        b"</d:propstat></d:response></d:multistatus>\n")


def endless_listing():
    yield b'<?xml version="1.0" encoding="utf-8"?>\n<d:multistatus xmlns:d="DAV:">'
    entry = (b'<d:response><d:href>/endless/x</d:href><d:propstat><d:status>HTTP/1.1 200 OK</d:status>'
             b'<d:prop><d:resourcetype/></d:prop></d:propstat></d:response>')
    for _ in itertools.count():
        yield entry * 500


def file_props(href, size):
    return (b'<?xml version="1.0" encoding="utf-8"?>\n<d:multistatus xmlns:d="DAV:"><d:response><d:href>' + href +
            b'</d:href><d:propstat><d:status>HTTP/1.1 200 OK</d:status><d:prop><d:resourcetype/>'
            b'<d:getcontentlength>' + size + b'</d:getcontentlength></d:prop></d:propstat></d:response>'
            b'</d:multistatus>\n')


def strays_listing(host):
    def entry(href, name=b""):
        shown = b"<d:displayname>" + name + b"</d:displayname>" if name else b""
        return (b'<d:response><d:href>' + href + b'</d:href><d:propstat><d:status>HTTP/1.1 200 OK</d:status>'
                b'<d:prop>' + shown + b'<d:resourcetype/><d:getcontentlength>1</d:getcontentlength></d:prop>'
                b'</d:propstat></d:response>')
    return (b'<?xml version="1.0" encoding="utf-8"?>\n<d:multistatus xmlns:d="DAV:">' +
            b'<d:response><d:href>/strays/</d:href><d:propstat><d:status>HTTP/1.1 200 OK</d:status><d:prop>'
            b'<d:resourcetype><d:collection/></d:resourcetype></d:prop></d:propstat></d:response>' +
            entry(b"/strays/ok.txt") + entry(b"/other/x.txt") + entry(b"/strays/sub/deep.txt") +
            entry(b"https://elsewhere.example/strays/y.txt") + entry(b"http://" + host + b"/strays/plain.txt") +
            entry(b"https://" + host + b"/strays/abs.txt") + entry(b"/strays/ok.txt") +
            entry(b"/strays/again.txt", b"ok.txt") + entry(b"/strayswide/z.txt") + b"</d:multistatus>\n")


def handle(req):
    if req.method == "PROPFIND" and req.path == "/endless/":
        return 207, XML, endless_listing()
    if req.method == "PROPFIND" and req.path == "/big.bin":
        return 207, XML, file_props(b"/big.bin", b"5")
    if req.method == "GET" and req.path == "/big.bin":
        return 200, {}, itertools.repeat(b"x" * 65536)
    if req.method == "PROPFIND" and req.path == "/strays/":
        return 207, XML, strays_listing(req.headers.get("Host", "").encode())
    if req.method == "PROPFIND" and req.path == "/d/":
        return 207, XML, LISTING
    if req.method == "PROPFIND" and req.path == "/deep/":
        return 207, XML, DEEP
    if req.method == "PROPFIND" and req.path == "/negative/":
        return 207, XML, listing_of(b"/negative/", [(b"neg", b"-5")])
    if req.method == "PROPFIND" and req.path == "/names/":
        return 207, XML, listing_of(b"/names/", [(b"ok.txt", b"1"), (b"../x", b"1"), (b"a/b", b"1")])
    if req.method == "PROPFIND" and req.path in ("", "/"):
        return 207, XML, QUOTA
    if req.method == "PUT" and req.path.startswith("/full/"):
        return 507, {}, b"full\n"
    return None
