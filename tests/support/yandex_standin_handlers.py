"""Replies of the Yandex Disk REST interface for https_test_server.py
(--handlers), over a temporary tree; they follow our reading of the
service's API. Environment:
  YD_STANDIN_ROOT   the folder that stands for the disk
  YD_STANDIN_LINKS  the base of the transfer links ("https://other.localhost:PORT"),
                    a second host name of this server
  YD_STANDIN_TOKEN  the one token accepted (others: 401)
Links are served under /link/ without a token; the request log shows
whether one came anyway. A path holding "locked" gets 423 for its upload
link.
Hostile replies: the folder "/hostile-names" lists "ok.txt" beside names
with "/" and "..", "/hostile-size-huge" and "/hostile-size-negative" a file
of size 2^64 or -5, "/hostile-body" a body of 1 MB that is no JSON; with a
file ".hostile-space" on the disk, the disk's total space is 2^70.
A path that leads out of the disk (by ".." or a link), and deleting the
disk itself, get 403: nothing outside the stand-in's root is touched.
"""
import json
import os
import shutil
from datetime import datetime, timezone
from urllib.parse import parse_qs, quote

ROOT = os.environ.get("YD_STANDIN_ROOT", "/nonexistent")
LINKS = os.environ.get("YD_STANDIN_LINKS", "")
TOKEN = os.environ.get("YD_STANDIN_TOKEN", "")
JSON = {"Content-Type": "application/json"}


def reply(status, obj):
    return status, JSON, json.dumps(obj).encode()


class OutsideDisk(Exception):
    """A disk path that leads out of ROOT (by "..", or through a link)."""


def local(disk_path):
    path = disk_path[5:] if disk_path.startswith("disk:") else disk_path
    full = os.path.join(ROOT, path.lstrip("/"))
    root = os.path.realpath(ROOT)
    real = os.path.realpath(full)
    if real != root and not real.startswith(root + os.sep):
        raise OutsideDisk(disk_path)
    return full


def describe(full):
    st = os.stat(full)
    modified = datetime.fromtimestamp(st.st_mtime, timezone.utc).isoformat(timespec="seconds")
    item = {"name": os.path.basename(full.rstrip("/")), "modified": modified,
            "type": "dir" if os.path.isdir(full) else "file"}
    if item["type"] == "file":
        item["size"] = st.st_size
    return item


def hostile_listing(path):
    path = path[5:] if path.startswith("disk:") else path
    file = {"type": "file", "modified": "2021-03-02T04:05:06+00:00"}
    items = {
        "/hostile-names": [dict(file, name=n, size=1) for n in ("ok.txt", "../escape.txt", "a/b", "..")],
        "/hostile-size-huge": [dict(file, name="big", size=2**64)],
        "/hostile-size-negative": [dict(file, name="neg", size=-5)],
    }
    if path.rstrip("/") == "/hostile-body":
        return 200, JSON, b"<" * (1024 * 1024)
    if path.rstrip("/") not in items:
        return None
    return reply(200, {"name": path.strip("/"), "type": "dir", "_embedded": {"items": items[path.rstrip("/")]}})


def handle(req):
    try:
        return handle_inside_disk(req)
    except OutsideDisk:
        return reply(403, {"error": "ForbiddenError"})


def handle_inside_disk(req):
    q = {k: v[0] for k, v in parse_qs(req.query, keep_blank_values=True).items()}
    if req.path.startswith("/link/"):
        full = local(q.get("p", ""))
        if req.method == "GET":
            if not os.path.isfile(full):
                return 404, {}, b"no file\n"
            with open(full, "rb") as f:
                return 200, {"Content-Type": "application/octet-stream"}, f.read()
        if req.method == "PUT":
            with open(full, "wb") as f:
                f.write(req.body)
            return 201, {}, b""
        return None
    if not req.path.startswith("/v1/disk/"):
        return None
    if req.headers.get("Authorization") != "OAuth " + TOKEN:
        return reply(401, {"error": "UnauthorizedError"})
    if req.path == "/v1/disk/":
        total = 2**70 if os.path.exists(os.path.join(ROOT, ".hostile-space")) else 10 * 2**30
        return reply(200, {"user": {"login": "tester"}, "total_space": total, "used_space": 2**30})
    hostile = hostile_listing(q.get("path", ""))
    if hostile is not None and req.method == "GET" and req.path == "/v1/disk/resources":
        return hostile
    full = local(q.get("path", ""))
    if req.path == "/v1/disk/resources":
        if req.method == "GET":
            if not os.path.exists(full):
                return reply(404, {"error": "DiskNotFoundError"})
            item = describe(full)
            if item["type"] == "dir":
                item["_embedded"] = {"items": [describe(os.path.join(full, n)) for n in sorted(os.listdir(full))]}
            return reply(200, item)
        if req.method == "PUT":
            if os.path.exists(full):
                return reply(409, {"error": "DiskPathPointsToExistentDirectoryError"})
            if not os.path.isdir(os.path.dirname(full.rstrip("/"))):
                return reply(409, {"error": "DiskPathDoesntExistsError"})
            os.mkdir(full)
            return reply(201, {"href": "x"})
        if req.method == "DELETE":
            if os.path.realpath(full) == os.path.realpath(ROOT):
                return reply(403, {"error": "ForbiddenError"})  # the disk itself stays
            if not os.path.exists(full):
                return reply(404, {"error": "DiskNotFoundError"})
            shutil.rmtree(full) if os.path.isdir(full) else os.remove(full)
            return 204, {}, b""
    if req.path == "/v1/disk/resources/move" and req.method == "POST":
        source = local(q.get("from", ""))
        if not os.path.exists(source):
            return reply(404, {"error": "DiskNotFoundError"})
        os.replace(source, full)
        return reply(201, {"href": "x"})
    if req.path == "/v1/disk/resources/download":
        if not os.path.isfile(full):
            return reply(404, {"error": "DiskNotFoundError"})
        return reply(200, {"href": LINKS + "/link/download?p=" + quote(q["path"], safe="")})
    if req.path == "/v1/disk/resources/upload":
        if "locked" in full:
            return reply(423, {"error": "LockedError"})
        return reply(200, {"href": LINKS + "/link/upload?p=" + quote(q["path"], safe="")})
    return None
