# Handlers of the updater tests for https_test_server.py: the update check
# answers with info.json beside this file ("FAIL500" in it: status 500), the
# download with the file of files/ named by the form field FileName.
import os
import urllib.parse

FOLDER = os.path.dirname(os.path.abspath(__file__))


def handle(req):
    fields = dict(urllib.parse.parse_qsl(req.body.decode("utf-8")))
    if req.path == "/update/GetUpdateInfo.php":
        body = open(os.path.join(FOLDER, "info.json"), "rb").read()
        if body == b"FAIL500":
            return (500, {}, b"failure")
        return (200, {"Content-Type": "application/json"}, body)
    if req.path == "/update/GetUpdate.php":
        path = os.path.join(FOLDER, "files", os.path.basename(fields.get("FileName", "")))
        if not os.path.isfile(path):
            return (404, {}, b"no such file")
        return (200, {"Content-Type": "application/octet-stream"}, open(path, "rb").read())
    return None
