"""Real answers of `ovardx serve`, success and error, on every endpoint,
checked against the OpenAPI document the service itself publishes.

Each answer must have a status the document lists for its operation, the
content type it names, a body valid against its schema (JSON Schema 2020-12
through python3-jsonschema) and the headers it declares, valid too. The
tool comes from OVARDX_TOOL.
"""

import http.client
import json
import os
import re
import socket
import subprocess
import tempfile
import time
import unittest

try:
    import jsonschema
except ImportError as missing:  # the test must not pass unchecked
    raise SystemExit("python3-jsonschema is needed (scripts/install-deps.sh): %s" % missing)

TOOL = os.environ["OVARDX_TOOL"]
USERS = {16: "admin", 17: "web-service", 18: "forbidden", 19: "no-rights"}
PAGE_CAP = 1000  # far more pages than any demo export has at the page size used
MAX_BODY = 65536


def new_key():
    key, digest = subprocess.run([TOOL, "serve", "--new-key"], check=True, capture_output=True,
                                 text=True).stdout.split("\n")[:2]
    return key, digest


def pointer(*parts):
    return "/" + "/".join(str(p).replace("~", "~0").replace("/", "~1") for p in parts)


class Service:
    """`ovardx serve --foreground` on a demo database in a folder of its own."""

    def __init__(self, folder):
        self.database = os.path.join(folder, "demo.db")
        subprocess.run([TOOL, "demo-db", self.database], check=True, stdout=subprocess.DEVNULL)
        self.keys = {}
        config = ["[serve]", "listen = 127.0.0.1:0",
                  "connect-string = Provider=SQLite;Data Source=" + self.database,
                  "setup-type = standard", "max-body-bytes = %d" % MAX_BODY, "read-timeout = 1"]
        for user in USERS:
            key, digest = new_key()
            self.keys[user] = key
            config += ["", "[key:user-%d]" % user, "hash = " + digest, "user = %d" % user, "language = eng"]
        path = os.path.join(folder, "serve.ini")
        with open(path, "w") as file:
            file.write("\n".join(config) + "\n")
        self.log = open(os.path.join(folder, "serve.log"), "w+")
        self.process = subprocess.Popen([TOOL, "serve", "--config", path, "--foreground"],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.port = self.wait_for_port()

    def wait_for_port(self):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            self.log.seek(0)
            found = re.search(r"listening on http://127\.0\.0\.1:(\d+)", self.log.read())
            if found:
                return int(found.group(1))
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        self.log.seek(0)
        raise AssertionError("the service did not start:\n" + self.log.read())

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=60)
        self.log.close()


class Answer:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = {name.lower(): value for name, value in headers}
        self.body = body

    def json(self):
        return json.loads(self.body)


class OpenApiConformanceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.service = Service(cls.folder.name)
        answer = cls.request("GET", "/v1/openapi.json", user=None)
        assert answer.status == 200, answer.body
        cls.document = answer.json()
        cls.checked = set()

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.folder.cleanup()

    @classmethod
    def request(cls, method, target, user=17, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", cls.service.port, timeout=60)
        sent = dict(headers or {})
        if user is not None:
            sent["Authorization"] = "Bearer " + cls.service.keys[user]
        if body is not None:
            sent.setdefault("Content-Type", "application/xml")
        connection.request(method, target, body=body, headers=sent)
        response = connection.getresponse()
        answer = Answer(response.status, response.getheaders(), response.read())
        connection.close()
        return answer

    @classmethod
    def raw(cls, data):
        """Bytes sent as they are; the answer read until the service closes."""
        with socket.create_connection(("127.0.0.1", cls.service.port), timeout=60) as sock:
            sock.sendall(data)
            received = b""
            while True:
                chunk = sock.recv(65536)
                if not chunk:
                    break
                received += chunk
        head, _, body = received.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        headers = [tuple(part.strip() for part in line.split(":", 1)) for line in lines[1:]]
        return Answer(int(lines[0].split(" ")[1]), headers, body)

    def resolve(self, where):
        """The object at a JSON pointer, following one $ref: its pointer and value."""
        value = self.document
        for part in where.strip("/").split("/"):
            value = value[part.replace("~1", "/").replace("~0", "~")]
        if "$ref" in value:
            return self.resolve(value["$ref"][1:])
        return where, value

    def validate(self, where, instance, what):
        # The document itself is the root schema, so that its "#/components/..."
        # references resolve with any jsonschema from 4.0 on (Debian 12 has
        # 4.10); its other members are no schema keywords and are ignored.
        schema = dict(self.document, **{"$ref": "#" + where})
        validator = jsonschema.Draft202012Validator(schema)
        errors = sorted(validator.iter_errors(instance), key=lambda e: list(e.path))
        self.assertFalse(errors, "%s: %s" % (what, "; ".join(e.message for e in errors[:3])))

    def conforms(self, method, path, answer, head_read=True):
        """Checks an answer against the operation's documented response."""
        what = "%s %s %d %s" % (method, path, answer.status, answer.body[:300])
        operation = self.document["paths"][path][method.lower()]
        self.assertIn(str(answer.status), operation["responses"], what + ": status not documented")
        where, response = self.resolve(pointer("paths", path, method.lower(), "responses", str(answer.status)))
        content_type = answer.headers.get("content-type", "").split(";")[0]
        self.assertIn(content_type, response["content"], what + ": content type not documented")
        for name in response.get("headers", {}):
            header_where, header = self.resolve(where + pointer("headers", name))
            value = answer.headers.get(name.lower())
            if value is None:
                self.assertFalse(header.get("required", False), what + ": header %s missing" % name)
                continue
            schema = header["schema"]
            self.validate(header_where + "/schema", int(value) if schema.get("type") == "integer" else value,
                          what + ": header " + name)
        if head_read:
            self.assertIn("x-request-id", answer.headers, what)
        schema_where = where + pointer("content", content_type, "schema")
        if content_type == "application/json":
            body = answer.json()
            self.validate(schema_where, body, what)
            if answer.status >= 400:
                self.assertEqual(body["request_id"], answer.headers.get("x-request-id"), what)
                self.assertEqual(body["message"], body["description"], what)
        else:
            self.validate(schema_where, answer.body.decode("utf-8"), what)
        self.checked.add((method, path, answer.status))
        return answer

    def check(self, method, target, status, user=17, body=None, headers=None):
        answer = self.request(method, target, user, body, headers)
        self.assertEqual(answer.status, status, "%s %s: %s" % (method, target, answer.body[:300]))
        return self.conforms(method, target.split("?")[0], answer)

    def test_1_every_endpoint_answers_as_documented(self):
        self.check("GET", "/v1/health", 200, user=None)
        self.check("GET", "/v1/ready", 200, user=None)
        served = self.check("GET", "/v1/openapi.json", 200, user=None)
        self.assertEqual(served.json()["openapi"], "3.1.0")
        self.check("GET", "/v1/openapi.json?x=1", 400, user=None)
        metrics = self.request("GET", "/metrics", user=None)
        self.conforms("GET", "/metrics", metrics)

        pages = {"/v1/plan": "", "/v1/bills": "pre=0&", "/v1/contracts": "rp=1&", "/v1/deletions": "bill-type=3&"}
        for path, query in pages.items():
            bound, count = "", 0
            while True:  # every page, so the end of paging is what the document says it is
                answer = self.check("GET", "%s?%sper-count=7%s" % (path, query, bound), 200)
                count += 1
                self.assertLess(count, PAGE_CAP, path + ": paging did not end")
                next_bound = answer.headers["ovardx-timestamp"]
                if next_bound == "0x0000000000000000":
                    break
                bound = "&timestamp=" + next_bound
            self.check("GET", path + "?per-count=0", 400)
            self.check("GET", path, 401, user=None)
            self.check("GET", path + ("?bill-type=1" if path == "/v1/deletions" else ""), 403, user=18)
        self.check("GET", "/v1/deletions", 400)

        contracts = self.request("GET", "/v1/contracts?per-count=3").body
        saved = self.check("POST", "/v1/contracts?add-new-only=1", 200, body=contracts).json()
        self.assertEqual(saved["saved"], 0)
        self.check("POST", "/v1/contracts", 422, body=b"<Contract><Record>")
        self.check("POST", "/v1/contracts?validate-only=2", 400, body=contracts)
        self.check("POST", "/v1/contracts", 401, user=None, body=contracts)
        self.check("POST", "/v1/contracts", 403, user=19, body=contracts)
        self.check("POST", "/v1/deletions?bill-type=3", 200, body=b"<Delete/>")
        self.check("POST", "/v1/deletions?bill-type=3", 422, body=b"<Delete>")
        self.check("POST", "/v1/deletions", 400, body=b"<Delete/>")

        self.conforms("GET", "/v1/plan", self.request("DELETE", "/v1/plan"))  # 405, with Allow
        self.check("GET", "/v1/plan", 400, body=b"<x/>", headers={"Content-Type": "text/plain"})
        self.check("GET", "/v1/plan?name=%C3%28", 400)
        # Refusals of the server itself, on a socket as sent; a head it could
        # not read whole gets no request id.
        key = self.service.keys[17].encode()
        refusals = [
            (413, "POST", "/v1/contracts", b"POST /v1/contracts HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + key
             + b"\r\nContent-Length: %d\r\n\r\n" % (MAX_BODY + 1), True),
            (408, "POST", "/v1/contracts", b"POST /v1/contracts HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + key
             + b"\r\nContent-Length: 10\r\n\r\n<", True),
            (431, "GET", "/v1/plan", b"GET /v1/plan HTTP/1.1\r\nHost: x\r\nX-Filler: " + b"a" * 20000 + b"\r\n\r\n", False),
            (400, "GET", "/v1/plan", b"GET /v1/plan HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", False),
        ]
        for status, method, path, data, head_read in refusals:
            answer = self.raw(data)
            self.assertEqual(answer.status, status, answer.body)
            self.conforms(method, path, answer, head_read)
            self.assertEqual(answer.json()["kind"], "input")

        missing = self.request("GET", "/v1/nothing")
        self.assertEqual(missing.status, 404)
        self.conforms("GET", "/v1/plan", missing)  # an unknown path answers as any endpoint's 404

    def test_2_a_database_that_went_away_answers_503_as_documented(self):
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(self.service.database + suffix):
                os.remove(self.service.database + suffix)
        self.check("GET", "/v1/health", 503, user=None)
        self.check("GET", "/v1/ready", 503, user=None)
        unavailable = self.check("GET", "/v1/plan", 503)
        self.assertEqual(unavailable.json()["kind"], "unavailable")
        self.check("POST", "/v1/contracts", 503, body=b"<Contract/>")

    def test_3_every_documented_operation_was_met(self):
        for path, operations in self.document["paths"].items():
            for method in operations:
                self.assertTrue(any(m == method.upper() and p == path and s == 200 for m, p, s in self.checked)
                                or path == "/metrics", "%s %s was never answered 200" % (method, path))


if __name__ == "__main__":
    unittest.main()
