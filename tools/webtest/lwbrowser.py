"""Headless Chromium driven over the DevTools protocol, and a small local web server.

Only the Python standard library: the browser is Debian's `chromium` (or LW_CHROMIUM), spoken to
through --remote-debugging-pipe (file descriptors 3 and 4, JSON messages ended by a NUL byte), so
there is no port to find and nothing to install.
"""
import base64
import fcntl
import functools
import gzip
import http.server
import json
import os
import select
import shutil
import socketserver
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib


class BrowserError(Exception):
    pass


class PageBroken(Exception):
    """The page threw an uncaught error or crashed: it will not finish what it was doing."""


# ---------------------------------------------------------------------------------------------
# The web server: the build folder on 127.0.0.1, the types a browser needs for WebAssembly.

MIME_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".json": "application/json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".css": "text/css; charset=utf-8",
    ".ico": "image/x-icon",
}

# What a server compresses on the way (a static host's usual gzip); the wasm and data files are
# where the bytes are.
COMPRESSED_TYPES = (".html", ".js", ".wasm", ".data", ".json", ".svg", ".css")


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **MIME_TYPES)

    def __init__(self, *args, gzip_cache=None, **kwargs):
        self._gzip_cache = gzip_cache
        super().__init__(*args, **kwargs)

    def end_headers(self):
        # Every load is a real download: the benchmark and the tests never see a cached copy.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        accepts = self.headers.get("Accept-Encoding", "")
        if (self._gzip_cache is None or "gzip" not in accepts or not os.path.isfile(path)
                or not path.endswith(COMPRESSED_TYPES)):
            return super().send_head()
        body = self._gzip_cache.get(path)
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        import io
        return io.BytesIO(body)

    def log_message(self, fmt, *args):
        pass


class GzipCache:
    """The gzip form of each served file: the build's .gz copy (scripts/web makes them), else
    gzip -6 made once per file version, as a server that compresses on the fly would send it."""

    def __init__(self):
        self._lock = threading.Lock()
        self._cache = {}

    def get(self, path):
        st = os.stat(path)
        key = (path, st.st_mtime_ns, st.st_size)
        with self._lock:
            body = self._cache.get(key)
        if body is None:
            # The build's own .gz beside the file, as scripts/web serves it, when it is current.
            gz = path + ".gz"
            if os.path.isfile(gz) and os.path.getmtime(gz) >= st.st_mtime:
                with open(gz, "rb") as f:
                    body = f.read()
            else:
                with open(path, "rb") as f:
                    body = gzip.compress(f.read(), compresslevel=6, mtime=0)
            with self._lock:
                self._cache[key] = body
        return body


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class Server:
    """Serves FOLDER on http://127.0.0.1:PORT/ in a thread until closed. The port stays the same
    for the server's life, so the page keeps one origin (and its storage) across browsers."""

    def __init__(self, folder, port=0, compress=True):
        if not os.path.isdir(folder):
            raise BrowserError(f"{folder}: no such folder to serve")
        handler = functools.partial(_Handler, directory=folder,
                                    gzip_cache=GzipCache() if compress else None)
        self._httpd = _Server(("127.0.0.1", port), handler)
        self.port = self._httpd.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}/"
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        self._httpd.shutdown()
        self._httpd.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# ---------------------------------------------------------------------------------------------
# The browser.

def find_chromium():
    """LW_CHROMIUM, else the first of chromium / chromium-browser on PATH."""
    configured = os.environ.get("LW_CHROMIUM")
    if configured:
        found = shutil.which(configured)
        if not found:
            raise BrowserError(f"LW_CHROMIUM={configured}: not an executable")
        return found
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    raise BrowserError("no chromium on PATH (install Debian's chromium, or set LW_CHROMIUM)")


def chromium_flags(profile, width, height):
    flags = [
        "--headless",
        # WebGL without a GPU: ANGLE on SwiftShader's Vulkan, which Chromium allows only when asked.
        "--use-angle=swiftshader",
        "--enable-unsafe-swiftshader",
        "--ignore-gpu-blocklist",
        f"--user-data-dir={profile}",
        f"--window-size={width},{height}",
        "--remote-debugging-pipe",
        # Nothing but our page on the network, nothing of the browser's own running on the side.
        "--disable-quic",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-default-apps",
        "--disable-extensions",
        "--disable-domain-reliability",
        "--disable-client-side-phishing-detection",
        "--disable-features=Translate,MediaRouter,OptimizationHints,DialMediaRouteProvider",
        "--metrics-recording-only",
        "--password-store=basic",
        "--mute-audio",
        # The page is the only one: never throttled as a background tab would be.
        "--disable-background-timer-throttling",
        "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows",
        # Containers often have a small /dev/shm.
        "--disable-dev-shm-usage",
    ]
    # The sandbox stays on, except where Chromium refuses to start with it: as root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")
    return flags


def _above_nine(fd):
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
    os.close(fd)
    return moved


class Browser:
    """One headless Chromium with one page. Collects the page's console lines, uncaught errors
    and failed loads; `log()` gives them back for a failure message."""

    def __init__(self, profile=None, width=1280, height=720, chromium=None, extra_flags=()):
        self.width, self.height = width, height
        self._own_profile = profile is None
        self.profile = profile or tempfile.mkdtemp(prefix="lw-chromium-")
        os.makedirs(self.profile, exist_ok=True)
        exe = chromium or find_chromium()
        self._stderr = tempfile.TemporaryFile()
        to_child_r, self._to_child = os.pipe()
        self._from_child, from_child_w = os.pipe()
        # The child's ends move above 9, clear of the 3 and 4 they are given as.
        to_child_r, from_child_w = (_above_nine(fd) for fd in (to_child_r, from_child_w))
        args = [exe] + chromium_flags(self.profile, width, height) + list(extra_flags) + ["about:blank"]
        # The browser reads commands from fd 3 and writes answers to fd 4: a shell puts the pipe
        # ends there (bash: dash takes only one-digit descriptors) and becomes the browser.
        shell = f'exec "$0" "$@" 3<&{to_child_r} 4>&{from_child_w} {to_child_r}<&- {from_child_w}>&-'
        self._proc = subprocess.Popen(["bash", "-c", shell] + args, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=self._stderr,
                                      pass_fds=(to_child_r, from_child_w), start_new_session=True)
        os.close(to_child_r)
        os.close(from_child_w)
        self._buffer = b""
        self._next_id = 0
        self._log = []
        self.broken = None  # why the page cannot go on: it threw, or crashed
        self.session = None
        self._closed = False
        try:
            self._open_page()
        except Exception:
            self.close()
            raise

    # -- protocol ----------------------------------------------------------------------------

    def _write(self, message):
        data = json.dumps(message).encode() + b"\0"
        while data:
            try:
                n = os.write(self._to_child, data)
            except BrokenPipeError:
                raise BrowserError("the browser closed its pipe" + self._stderr_tail())
            data = data[n:]

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self._from_child], [], [], left)
            if not ready:
                return None
            chunk = os.read(self._from_child, 1 << 20)
            if not chunk:
                raise BrowserError("the browser exited" + self._stderr_tail())
            self._buffer += chunk
        raw, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(raw)

    def _handle_event(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            parts = []
            for arg in params.get("args", []):
                if "value" in arg:
                    value = arg["value"]
                    parts.append(value if isinstance(value, str) else json.dumps(value))
                else:
                    parts.append(arg.get("description", arg.get("type", "?")))
            self._log.append(f"console.{params.get('type', 'log')}: " + " ".join(parts))
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            exc = details.get("exception", {})
            text = exc.get("description", details.get("text", "?"))
            self._log.append("uncaught: " + text)
            self.broken = self.broken or f"the page threw: {text.splitlines()[0] if text else '?'}"
        elif method == "Log.entryAdded":
            entry = params.get("entry", {})
            # (the browser asks for a site icon the game has none of)
            if entry.get("level") in ("error", "warning") and not entry.get("url", "").endswith("/favicon.ico"):
                where = f" ({entry['url']})" if entry.get("url") else ""
                self._log.append(f"browser {entry['level']}: {entry.get('text', '')}{where}")
        elif method in ("Inspector.targetCrashed", "Target.targetCrashed"):
            self._log.append("the page crashed")
            self.broken = self.broken or "the page crashed"

    def pump(self, seconds=0.0):
        """Reads events for up to `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            message = self._read_message(deadline)
            if message is None:
                return
            if "id" not in message:
                self._handle_event(message)

    def send(self, method, params=None, session=True, timeout=30.0):
        self._next_id += 1
        wanted = self._next_id
        message = {"id": wanted, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        self._write(message)
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer is None:
                raise BrowserError(f"{method}: no answer within {timeout:g} s")
            if answer.get("id") == wanted:
                if "error" in answer:
                    raise BrowserError(f"{method}: {answer['error'].get('message', answer['error'])}")
                return answer.get("result", {})
            if "id" not in answer:
                self._handle_event(answer)

    def _open_page(self):
        targets = self.send("Target.getTargets", session=False)["targetInfos"]
        pages = [t for t in targets if t.get("type") == "page"]
        target = pages[0]["targetId"] if pages else \
            self.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        for domain in ("Runtime", "Page", "Log", "Inspector"):
            self.send(f"{domain}.enable")
        # The page has the focus, as the one page of a window in front would.
        self.send("Emulation.setFocusEmulationEnabled", {"enabled": True})
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": self.width, "height": self.height, "deviceScaleFactor": 1, "mobile": False})

    # -- the page ----------------------------------------------------------------------------

    def navigate(self, url):
        self._log.append(f"-- open {url}")
        self.broken = None
        result = self.send("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise BrowserError(f"{url}: {result['errorText']}")

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (JSON-able values only)."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression}: {result['exceptionDetails'].get('text', 'threw')}")
        return result.get("result", {}).get("value")

    def wait_for(self, expression, timeout, poll=0.05):
        """Polls `expression` until it is neither null nor undefined nor false; returns its value,
        or None after `timeout` seconds. Raises PageBroken as soon as the page throws or crashes."""
        deadline = time.monotonic() + timeout
        while True:
            if self.broken:
                raise PageBroken(self.broken)
            try:
                value = self.evaluate(expression)
            except BrowserError:
                value = None  # the page is between two documents
            if value not in (None, False):
                return value
            if time.monotonic() >= deadline:
                return None
            self.pump(poll)

    def wait_log(self, text, timeout):
        """Waits for a console or error line of the current page containing TEXT; True when
        one came within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            start = max(i for i, line in enumerate(self._log) if line.startswith("-- open "))
            if any(text in line for line in self._log[start:]):
                return True
            if time.monotonic() >= deadline:
                return False
            self.pump(0.05)

    def tap(self, x, y, touch=False):
        """A tap at page pixels (x, y): a left click of the mouse, or a finger's touch."""
        if touch:
            self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
            point = [{"x": x, "y": y, "id": 1}]
            self.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
            self.pump(0.1)
            self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
            return
        self.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                   "buttons": 1 if kind == "mousePressed" else 0,
                                                   "clickCount": 1})
            self.pump(0.1)

    def screenshot_png(self, scale=1.0):
        params = {"format": "png"}
        if scale != 1.0:
            params["clip"] = {"x": 0, "y": 0, "width": self.width, "height": self.height, "scale": scale}
        result = self.send("Page.captureScreenshot", params)
        return base64.b64decode(result["data"])

    def log(self):
        return list(self._log)

    def _stderr_tail(self, lines=15):
        try:
            self._stderr.seek(0)
            text = self._stderr.read().decode(errors="replace").strip().splitlines()
        except (OSError, ValueError):
            return ""
        return ("\nbrowser stderr:\n  " + "\n  ".join(text[-lines:])) if text else ""

    def close(self):
        """Closes the browser the way a person would (so it writes its storage out), then makes
        sure it is gone."""
        if self._closed:
            return
        self._closed = True
        try:
            self._write({"id": self._next_id + 1, "method": "Browser.close", "params": {}})
        except BrowserError:
            pass
        try:
            self._proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(self._proc.pid, 15)
                self._proc.wait(timeout=5)
            except (subprocess.TimeoutExpired, ProcessLookupError):
                os.killpg(self._proc.pid, 9)
                self._proc.wait()
        for fd in (self._to_child, self._from_child):
            try:
                os.close(fd)
            except OSError:
                pass
        self._stderr.close()
        if self._own_profile:
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# ---------------------------------------------------------------------------------------------
# PNG reading (8-bit RGB/RGBA, as Chromium writes its screenshots).

def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise BrowserError("not a PNG")
    return struct.unpack(">II", data[16:24])


def png_pixels(data):
    """(width, height, channels, rows) with rows a list of bytes objects."""
    width, height = png_size(data)
    pos, idat = 8, []
    depth = colour = interlace = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            depth, colour, interlace = body[8], body[9], body[12]
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
        pos += 12 + length
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise BrowserError(f"PNG of depth {depth}, colour type {colour}, interlace {interlace}: not read here")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = prev[i]
                c = prev[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows


def block_means(data, columns, rows_out):
    """The picture as columns x rows_out blocks, each the mean (r, g, b) of its pixels."""
    width, height, channels, rows = png_pixels(data)
    sums = [[0, 0, 0, 0] for _ in range(columns * rows_out)]
    for y, line in enumerate(rows):
        by = y * rows_out // height
        for x in range(0, width):
            bx = x * columns // width
            cell = sums[by * columns + bx]
            i = x * channels
            cell[0] += line[i]
            cell[1] += line[i + 1]
            cell[2] += line[i + 2]
            cell[3] += 1
    return [(s[0] / s[3], s[1] / s[3], s[2] / s[3]) for s in sums]


# How far two screenshots of one scene may be apart (see picture_distance): the page's own
# buttons over the game's picture change a block or two; a picture upside down (36), in swapped
# channels (31) or without the girl on the sofa (4.8) goes over.
SHOT_TOLERANCE = 3.0          # mean block difference, 0..255
SHOT_BLOCKS_OFF = 3           # blocks allowed to differ by more than SHOT_BLOCK_OFF
SHOT_BLOCK_OFF = 24.0


def block_differences(a, b):
    """Per block of a 32x18 grid, the mean absolute difference of the two pictures' block means
    over the three channels, in 0..255."""
    ma, mb = block_means(a, 32, 18), block_means(b, 32, 18)
    return [sum(abs(x - y) for x, y in zip(p, q)) / 3 for p, q in zip(ma, mb)]


def picture_distance(a, b):
    """The mean of block_differences."""
    d = block_differences(a, b)
    return sum(d) / len(d)


def log_text(lines, limit=80):
    shown = lines[-limit:]
    skipped = len(lines) - len(shown)
    head = [f"  ... {skipped} earlier lines"] if skipped else []
    return "\n".join(head + ["  " + line for line in shown])


def eprint(*args):
    print(*args, file=sys.stderr, flush=True)
