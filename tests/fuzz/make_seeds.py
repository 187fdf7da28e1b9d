#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into tests/fuzz/seeds/.

Run it again after changing it; the fuzzers' own findings go to build-fuzz/corpus/.
"""
import hashlib
import os
import plistlib
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def manifest(payload, binary=True):
    body = plistlib.dumps(payload, fmt=plistlib.FMT_BINARY if binary else plistlib.FMT_XML)
    return b".md5" + struct.pack(">I", 1) + hashlib.md5(body).digest() + body


def keyed_archive(class_name, fields):
    objects = ["$null"]
    top = {}

    def add(obj):
        objects.append(obj)
        return plistlib.UID(len(objects) - 1)

    root_index = len(objects)
    objects.append(None)
    root = {}
    for key, value in fields.items():
        root[key] = add(value)
    cls = add({"$classname": class_name, "$classes": [class_name, "NSObject"]})
    root["$class"] = cls
    objects[root_index] = root
    top["root"] = plistlib.UID(root_index)
    return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": top, "$objects": objects},
                          fmt=plistlib.FMT_BINARY)


# Manifests: good ones in both payload forms, and near misses.
chunk = hashlib.md5(b"x" * 16).digest()
write("manifest", "good-binary", manifest(["Game.dmg", 3000000, chunk, 3, 1048576, [chunk] * 3]))
write("manifest", "good-xml", manifest(["Game.dmg", 2097152, chunk, 2, 1048576, [chunk] * 2], binary=False))
write("manifest", "count-mismatch", manifest(["Game.dmg", 3000000, chunk, 3, 1048576, [chunk] * 2]))
write("manifest", "header-only", b".md5\x00\x00\x00\x01" + b"\x00" * 16)

# XML-RPC replies as xmlrpc-c and other servers write them.
def reply(value):
    return ('<?xml version="1.0" encoding="UTF-8"?>\r\n<methodResponse>\r\n<params>\r\n<param><value>' + value +
            '</value></param>\r\n</params>\r\n</methodResponse>\r\n')

records = ('<?xml version="1.0" encoding="UTF-8"?>\n<Records><Record><ProductID>1001</ProductID>'
           '<Title>Harbour &amp; Lights</Title><DemoURL>https://store.example/dl/x.dmg</DemoURL></Record>'
           '<MetaRecord><Record><A>1</A></Record><Record><B/></Record></MetaRecord></Records>\n')
write("xmlrpc_reply", "string", reply("<string>" + records.replace("&", "&amp;").replace("<", "&lt;") + "</string>"))
write("xmlrpc_reply", "types", reply("<struct><member><name>a</name><value><i4>-7</i4></value></member>"
                                     "<member><name>b</name><value><array><data><value><double>2.5</double></value>"
                                     "<value><boolean>1</boolean></value><value><base64>AAEC</base64></value>"
                                     "<value><dateTime.iso8601>20240102T03:04:05</dateTime.iso8601></value>"
                                     "<value><i8>9223372036854775807</i8></value><value><nil/></value>"
                                     "</data></array></value></member></struct>"))
write("xmlrpc_reply", "fault", '<?xml version="1.0"?><methodResponse><fault><value><struct><member><name>faultCode'
                               '</name><value><int>4</int></value></member><member><name>faultString</name><value>'
                               '<string>No.</string></value></member></struct></value></fault></methodResponse>')
write("xmlrpc_reply", "i8-junk", reply("<i8>1x</i8>"))

write("reply_records", "records", records)
write("reply_records", "crlf", "<R><Record><T>a&#13;\nb</T><U><![CDATA[<b>]]></U></Record></R>")
write("reply_records", "damaged", "<R><Record><T>Tom & Jerry</T></Record>")

sample = {"string": "caf\u00e9 & <tags>", "int": 42, "negative": -7, "big": 1 << 40, "real": 2.25, "yes": True,
          "data": b"\x00\x01\x02\xff", "array": [1, "two", [], {}], "nested": {"k": [{"deep": "v"}]}}
import datetime
sample["date"] = datetime.datetime(2011, 3, 13, 7, 6, 40)
write("plist_xml", "sample", plistlib.dumps(sample, fmt=plistlib.FMT_XML))
write("plist_xml", "array", plistlib.dumps(["a", 1, 2.5, False], fmt=plistlib.FMT_XML))
write("plist_xml", "userinfo", plistlib.dumps({"VNTNewsToggle": 1, "Name": "VNT.Client.News.Toggle"},
                                              fmt=plistlib.FMT_XML))
write("plist_binary", "sample", plistlib.dumps(sample, fmt=plistlib.FMT_BINARY))
write("plist_binary", "array", plistlib.dumps(["a", "\u20ac", 1, 2.5, False, b""], fmt=plistlib.FMT_BINARY))
write("plist_binary", "uid", plistlib.dumps({"$top": {"root": plistlib.UID(1)}}, fmt=plistlib.FMT_BINARY))

game = keyed_archive("CLGame", {"productID": "1001", "title": "Harbour Lights", "status": "CLStatusGameReady",
                                "versionInt": "3", "isLocalGame": False, "lastPlayed": 12345.0})
write("keyed_archive", "game", game)
write("keyed_archive", "string-root", plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000,
                                                      "$top": {"root": plistlib.UID(1)},
                                                      "$objects": ["$null", "text"]}, fmt=plistlib.FMT_BINARY))
write("enciphered_blob", "game-as-is", b"\x00\x00" + game)
write("enciphered_blob", "game-enciphered", b"\x01\x00" + game)
write("enciphered_blob", "game-cut", b"\x02\x20" + game)
write("enciphered_blob", "game-changed", b"\x03\x11" + game)

write("request_file", "three", "pid=12%2C34%2C34")
write("request_file", "later-wins", "x=1&pid=9&pid=ab-c_D")
write("request_file", "raw-comma", "pid=12,34")

write("news_feed", "two-items", '[{"NewsID": 5, "Title": "Sale", "Image": "http://store.example/a.png"}, '
                                '{"FeedID": "7", "Body": "Text", "Nested": {"a": [1, 2.5, null, true]}}]')
write("news_feed", "one-item", '{"NewsID": "41", "Title": "One"}')
write("news_feed", "deep", '[{"x": ' + "[" * 70 + "]" * 70 + "}]")

write("header_cleaning", "store", "https://store.example/path\nx-vntclient-action: downloadfile\n"
                                  "X-VNTCLIENT-PID: 1001\nContent-Type: text/html\nSet-Cookie: a=1\n")
write("header_cleaning", "elsewhere", "https://elsewhere.example/\nX-VNTCLIENT-UID: 7\nX-VNTCLIENT-UID: 8\n")
write("header_cleaning", "plain-http", "http://store.example/\nX-VNTCLIENT-RESULT: 1\n")

def args(*items):
    out = bytes([len(items)])
    for kind, value in items:
        out += bytes([kind]) + value
    return out

write("format", "log-line", args((4, struct.pack("<q", 7)), (3, b"getProdu")) +
      b"[XR %d] Calling %-22s  (callback code: %d  delegate: %@)")
write("format", "numbers", args((2, struct.pack("<d", 12.345)), (0, struct.pack("<q", -5)),
                                (1, struct.pack("<Q", 2**64 - 1))) + b"%.02f%% %lld %llu %02x %*d")
write("format", "star", args((4, struct.pack("<q", -2**31)), (4, struct.pack("<q", 1))) + b"%*d %.*s %5s|%-6@|")
