"""A small scripted client for zorvet-lsp: frames, requests, notifications and
waiting for what the server sends."""
import json
import os
import select
import subprocess
import time
import urllib.parse


def uri_of(path):
    return "file://" + urllib.parse.quote(path)


def frame(message):
    body = json.dumps(message).encode() if not isinstance(message, bytes) else message
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


class Client:
    def __init__(self, cmd, cwd=None, env=None):
        self.proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.buffer = b""
        self.next_id = 1
        self.seen = []  # every message received, in order

    def write(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def notify(self, method, params=None):
        msg = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            msg["params"] = params
        self.write(frame(msg))

    def request(self, method, params=None, wait=20):
        """Sends a request and returns its answer (the whole response)."""
        rid = self.next_id
        self.next_id += 1
        msg = {"jsonrpc": "2.0", "id": rid, "method": method}
        if params is not None:
            msg["params"] = params
        self.write(frame(msg))
        return self.wait_for(lambda m: m.get("id") == rid and "method" not in m, wait)

    def receive(self, deadline):
        fd = self.proc.stdout.fileno()
        while True:
            head, sep, rest = self.buffer.partition(b"\r\n\r\n")
            if sep:
                lengths = [h.split(b":", 1)[1] for h in head.split(b"\r\n")
                           if h.lower().startswith(b"content-length:")]
                if len(lengths) != 1:
                    raise AssertionError("bad header from the server: %r" % head)
                length = int(lengths[0])
                if len(rest) >= length:
                    self.buffer = rest[length:]
                    msg = json.loads(rest[:length])
                    self.seen.append(msg)
                    return msg
            wait = deadline - time.time()
            if wait <= 0 or not select.select([fd], [], [], wait)[0]:
                return None
            chunk = os.read(fd, 65536)
            if not chunk:
                return None
            self.buffer += chunk

    def wait_for(self, test, wait=20):
        """The first message (already received or coming) that passes test."""
        for m in self.seen:
            if test(m) and not m.get("_taken"):
                m["_taken"] = True
                return m
        deadline = time.time() + wait
        while True:
            m = self.receive(deadline)
            if m is None:
                return None
            if test(m):
                m["_taken"] = True
                return m

    def diagnostics(self, uri, wait=20):
        """The next diagnostics published for uri."""
        m = self.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                          and m["params"]["uri"] == uri, wait)
        return None if m is None else m["params"]["diagnostics"]

    def initialize(self, root=None, options=None, capabilities=None):
        params = {"processId": os.getpid(), "capabilities": capabilities or {},
                  "rootUri": uri_of(root) if root else None}
        if options is not None:
            params["initializationOptions"] = options
        r = self.request("initialize", params)
        self.notify("initialized", {})
        return r

    def open(self, path, text, language="latex"):
        uri = uri_of(path)
        self.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": language, "version": 1, "text": text}})
        return uri

    def open_file(self, path, language="latex"):
        """Opens a file with its text as an editor reads it: UTF-8, else Latin-1."""
        with open(path, "rb") as f:
            data = f.read()
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            text = data.decode("latin-1")
        return self.open(path, text, language)

    def close_input(self):
        self.proc.stdin.close()

    def finish(self, wait=20):
        """Waits for the server to end; its exit status and standard error."""
        try:
            status = self.proc.wait(wait)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            status = None
        err = self.proc.stderr.read().decode("utf-8", "replace")
        return status, err

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
