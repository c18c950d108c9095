#!/usr/bin/env python3
"""Kills each changing verb of velmora-tool with SIGKILL at random instants and
checks that nothing is lost.

    scripts/kill-harness.py [--build DIR] [--kills N] [--seed S] [--verbs V,...]

For every kill: no file under a final name is partial; the change record reads
back and restoring to before the killed action gives back exactly the state
captured before it (registry values, files, their attributes); a partial
download resumes to the byte-identical file or is discarded; a published
folder is the old catalogue or the new one as a whole; the next run of the
verb succeeds and leaves no temporary file behind. The kill delay is drawn
from 0 to 1.3 times the verb's measured run time, so kills fall before,
during and after its writes. The same seed gives the same kill delays.

Prints one line per verb: kills, the instants covered (the fifths of the run
time a kill fell in, and what the kill left), failures. Exit 1 on any failure,
77 when a verb cannot run in this build (no icon library, no nginx).
"""
import argparse
import hashlib
import io
import json
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

TEMPORARY = re.compile(r".+\.[0-9a-f]{16}\.tmp$")
SKIP = 77


def sha(data):
    return hashlib.sha256(data).hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# ---- fixtures: real pictures, cursors and ZIP packages ----------------------

def bmp(width, height, seed):
    """A 24-bit BMP with a pattern of its own."""
    row = bytearray()
    for x in range(width):
        row += bytes(((x * 7 + seed) & 255, (x * 3 + seed * 5) & 255, (seed * 11) & 255))
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = bytes(row) * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def cur(seed):
    """A 32x32 monochrome .cur the simulated Windows loads."""
    dib = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 256, 0, 0, 2, 0)
    dib += struct.pack("<II", 0, 0xFFFFFF)
    dib += b"".join(struct.pack("<I", (0xFFFF << (seed % 16)) & 0xFFFFFFFF if r < 16 else 0)
                    for r in range(32))
    dib += b"".join(struct.pack("<I", 0xFFFF0000 if r < 16 else 0xFFFFFFFF) for r in range(32))
    return struct.pack("<HHHBBBBHHII", 0, 2, 1, 32, 32, 0, 0, 1, 1, len(dib), 22) + dib


ROLES = ["pointer", "help", "work", "busy", "Cross", "Text", "Hand", "Unavailiable", "Vert",
         "Horz", "Dgn1", "Dgn2", "move", "alternate", "link"]


def zip_bytes(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return out.getvalue()


def theme_package(name, seed):
    theme = ("[Theme]\r\nDisplayName=%s\r\n[Control Panel\\Desktop]\r\n"
             "Wallpaper=%%WinDir%%\\Resources\\Themes\\%s\\wall.bmp\r\nWallpaperStyle=2\r\n"
             "TileWallpaper=0\r\n[Control Panel\\Cursors]\r\nDefaultValue=%s\r\n"
             "Arrow=%%WinDir%%\\Resources\\Themes\\%s\\arrow.cur\r\n" % (name, name, name, name))
    return [(name + ".theme", theme.encode()),
            (name + "/wall.bmp", bmp(1600, 1000, seed)),
            (name + "/arrow.cur", cur(seed)),
            (name + "/extra.bmp", bmp(800, 600, seed + 1))]


def cursor_package(seed):
    inf = "[Strings]\r\n" + "".join('%s="%s.cur"\r\n' % (r, r) for r in ROLES)
    return [("setup.inf", inf.encode())] + [(r + ".cur", cur(seed + i)) for i, r in enumerate(ROLES)]


def saver_package(name, seed):
    return [(name + ".scr", b"MZ" + bytes((seed + i) & 255 for i in range(300000)))]


# ---- the simulated Windows' state -------------------------------------------

# What the tool keeps for itself, not the desktop's state.
STATE_FILES = {"journal.log", "files.json", "HKCU.reg", "denied.txt"}


def registry_values(root):
    """Every value of HKCU.reg as (key, name) -> raw text; keys without values
    are no state a person sees."""
    try:
        text = read(os.path.join(root, "HKCU.reg")).decode("utf-8", "replace")
    except FileNotFoundError:
        return {}
    values, key, pending = {}, None, ""
    for line in text.split("\r\n"):
        if pending:
            line, pending = pending + line.strip(), ""
        if line.endswith("\\") and key is not None:
            pending = line[:-1]
            continue
        if line.startswith("[") and line.endswith("]"):
            key = line[1:-1].lower()
        elif key is not None and "=" in line:
            m = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
            if m:
                values[(key, m.group(1).lower())] = m.group(2)
    return values


def attributes(root, paths):
    """The attributes the simulated Windows reports for each path: what it
    keeps in files.json for the file the record still belongs to, otherwise
    what follows from the file (archive for a file), read-only from the
    mode."""
    try:
        doc = json.loads(read(os.path.join(root, "files.json")))
    except (FileNotFoundError, ValueError):
        doc = {}
    records = doc.get("files", {})
    out = {}
    for path in paths:
        try:
            st = os.lstat(path)
        except OSError:
            continue
        dev = (os.major(st.st_dev) << 32) | os.minor(st.st_dev)
        r = records.get(path)
        is_dir = os.path.isdir(path)
        if r and "attr" in r and r.get("dev") == dev and r.get("ino") == st.st_ino:
            attr = r["attr"] & (1 | 2 | 4 | 32)
        else:
            attr = 0 if is_dir else 32
        if not is_dir:
            attr = (attr & ~1) | (0 if st.st_mode & 0o222 else 1)
        out[path] = attr or 128
    return out


def tree(top, skip_top=()):
    """path -> ("dir",) or ("file", digest) below top."""
    out = {}
    for dirpath, dirs, files in os.walk(top):
        rel = os.path.relpath(dirpath, top)
        if rel == ".":
            dirs[:] = [d for d in dirs if d not in skip_top]
            files = [f for f in files if f not in skip_top and not f.endswith(".lock")]
        for d in dirs:
            out[os.path.join(dirpath, d)] = ("dir",)
        for f in files:
            p = os.path.join(dirpath, f)
            out[p] = ("file", sha(read(p)))
    return out


def snapshot(root, extra):
    files = tree(root, STATE_FILES | {"history"})
    for top in extra:
        files.update(tree(top))
    attrs = attributes(root, list(files) + list(extra))
    state = {p: v + (attrs.get(p, 0),) for p, v in files.items()}
    for top in extra:
        state[top] = ("top", attrs.get(top, 0))
    return {"registry": registry_values(root), "files": state}


def difference(a, b):
    lines = []
    for part in ("registry", "files"):
        for k in sorted(set(a[part]) | set(b[part]), key=str):
            if a[part].get(k) != b[part].get(k):
                lines.append("%s %s: %s -> %s" % (part, k, a[part].get(k), b[part].get(k)))
    return lines


def temporaries(*tops):
    found = []
    for top in tops:
        for dirpath, _, files in os.walk(top):
            found += [os.path.join(dirpath, f) for f in files if TEMPORARY.match(f)]
    return found


def scratch_left(h):
    """What runs of the tool left in its temporary folder (the verbs' scratch
    folders): none once a run has ended."""
    # Qt makes its runtime folder there when the environment names none.
    return sorted(n for n in os.listdir(h.tool.env["TMPDIR"]) if not n.startswith("runtime-"))


# ---- running the tool --------------------------------------------------------

class Tool:
    def __init__(self, path, env):
        self.path, self.env = path, env

    def run(self, args, check=None):
        r = subprocess.run([self.path] + args, capture_output=True, env=self.env, timeout=300)
        if check is not None and r.returncode != check:
            raise Failure("%s exited %d: %s%s" % (" ".join(args), r.returncode,
                                                  r.stdout.decode(errors="replace"),
                                                  r.stderr.decode(errors="replace")))
        return r

    def killed(self, args, delay):
        """Runs the verb and kills it after delay seconds; whether it had
        ended by itself first."""
        p = subprocess.Popen([self.path] + args, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, env=self.env)
        time.sleep(delay)
        ended = p.poll() is not None
        if not ended:
            os.kill(p.pid, signal.SIGKILL)
        p.wait()
        return ended


class Failure(Exception):
    pass


class SystemVerb:
    """A verb that changes the simulated Windows: killed, then checked
    against the change record."""

    def __init__(self, h, name, args, setup=None, extra=()):
        self.h, self.name, self.args, self.setup, self.extra = h, name, args, setup, list(extra)

    def history(self):
        r = self.h.tool.run(["history", "--system", self.h.root])
        try:
            entries = json.loads(r.stdout)
        except ValueError:
            raise Failure("the change record does not read back: %s" % r.stdout[:300])
        if r.returncode != 0 or os.path.exists(self.h.root + "/history") and any(
                n.startswith("record.damaged") for n in os.listdir(self.h.root + "/history")):
            raise Failure("the change record was set aside as damaged")
        return entries

    def last_id(self):
        entries = self.history()
        return max((e["id"] for e in entries), default=0)

    def restore(self, entry):
        r = self.h.tool.run(["restore", str(entry), "--system", self.h.root])
        if r.returncode != 0:
            raise Failure("restore %d exited %d: %s" % (entry, r.returncode,
                                                        r.stdout.decode(errors="replace")))

    def partial_files(self):
        bad = []
        for top in [self.h.root] + self.extra:
            for dirpath, dirs, files in os.walk(top):
                if dirpath == self.h.root:
                    dirs[:] = [d for d in dirs if d != "history"]
                for f in files:
                    p = os.path.join(dirpath, f)
                    if TEMPORARY.match(f) or f.endswith(".lock") or (
                            dirpath == self.h.root and f in STATE_FILES):
                        continue
                    if sha(read(p)) not in self.h.whole:
                        bad.append(p)
        reg = read(os.path.join(self.h.root, "HKCU.reg"))
        if not reg.startswith(b"Windows Registry Editor Version 5.00") or not reg.endswith(b"\r\n"):
            bad.append("HKCU.reg")
        try:
            json.loads(read(os.path.join(self.h.root, "files.json")) or b"{}")
        except FileNotFoundError:
            pass
        except ValueError:
            bad.append("files.json")
        return bad

    def learn(self):
        """Everything a finished run leaves is whole."""
        for top in [self.h.root] + self.extra:
            for p, v in tree(top, {"history"}).items():
                if v[0] == "file":
                    self.h.whole.add(v[1])

    def calibrate(self):
        times = []
        for _ in range(3):
            if self.setup:
                self.setup()
                self.learn()  # what a finished setup leaves is whole too
            before = self.last_id()
            start = time.monotonic()
            self.h.tool.run(self.args(), check=0)
            times.append(time.monotonic() - start)
            self.learn()
            new = [e["id"] for e in self.history() if e["id"] > before]
            if new:
                self.restore(min(new))
        return sorted(times)[1]

    def kill_once(self, delay):
        if self.setup:
            self.setup()
            self.learn()
        before_id = self.last_id()
        s0 = snapshot(self.h.root, self.extra)
        ended = self.h.tool.killed(self.args(), delay)
        failures = []
        bad = self.partial_files()
        if bad:
            failures.append("partial files under final names: %s" % bad[:5])
        entries = self.history()
        new = [e for e in entries if e["id"] > before_id]
        if ended:
            phase = "ended"
        elif not new:
            phase = "before the record"
        elif all(e["finished"] for e in new):
            phase = "after the change"
        else:
            phase = "during the change"
        if new:
            self.restore(min(e["id"] for e in new))
        diff = difference(s0, snapshot(self.h.root, self.extra))
        if diff:
            failures.append("restoring to before it did not give back the state: %s" % diff[:5])
        # The next run of the verb, from the state before the kill.
        start_id = self.last_id()
        r = self.h.tool.run(self.args())
        if r.returncode != 0:
            failures.append("the next run exited %d: %s" % (r.returncode, r.stdout[-300:]))
        left = temporaries(self.h.root, *self.extra) + scratch_left(self.h)
        if left:
            failures.append("temporaries left after the next run: %s" % left[:5])
        new = [e["id"] for e in self.history() if e["id"] > start_id]
        if new:
            self.restore(min(new))
        return phase, failures


class GetVerb:
    """`get` from nginx, killed with and without the partial data of an
    earlier kill; the served file changes now and then."""

    def __init__(self, h, name, with_partial):
        self.h, self.name, self.with_partial = h, name, with_partial
        self.out = os.path.join(h.work, "download", "pkg.zip")

    def url(self):
        return "http://127.0.0.1:%d/pkg.zip" % self.h.nginx_port

    def clean(self):
        shutil.rmtree(os.path.dirname(self.out), ignore_errors=True)
        os.makedirs(os.path.dirname(self.out))

    def calibrate(self):
        times = []
        for _ in range(3):
            self.clean()
            start = time.monotonic()
            self.h.tool.run(["get", self.url(), self.out], check=0)
            times.append(time.monotonic() - start)
        return sorted(times)[1]

    def check_left(self, failures):
        served = [read(p) for p in self.h.versions]
        if os.path.exists(self.out) and read(self.out) != read(self.h.served):
            failures.append("the package is not the served file")
        part = self.out + ".part"
        if os.path.exists(part):
            data = read(part)
            if not any(v.startswith(data) for v in served):
                failures.append("the partial data is no prefix of a served file")
            if not os.path.exists(self.out + ".resume"):
                failures.append("partial data without its record")

    def kill_once(self, delay):
        failures = []
        if self.with_partial:
            # What a kill early in the download keeps.
            self.clean()
            self.h.tool.killed(["get", self.url(), self.out], self.h.rng.uniform(0.1, 0.5) * self.h.get_time)
            if self.h.rng.random() < 0.4:
                self.h.switch_version()
        else:
            self.clean()
        had_part = os.path.exists(self.out + ".part")
        ended = self.h.tool.killed(["get", self.url(), self.out], delay)
        self.check_left(failures)
        phase = ("ended" if ended else "package whole" if os.path.exists(self.out)
                 else "partial kept" if os.path.exists(self.out + ".part") else "nothing kept")
        if self.with_partial:
            phase += " (from a partial)" if had_part else " (no partial)"
        r = self.h.tool.run(["get", self.url(), self.out, "--sha256", sha(read(self.h.served))])
        if r.returncode != 0:
            failures.append("the next download exited %d" % r.returncode)
        elif read(self.out) != read(self.h.served):
            failures.append("the next download is not byte-identical to the served file")
        left = [f for f in os.listdir(os.path.dirname(self.out)) if f != "pkg.zip"]
        if left:
            failures.append("left beside the package: %s" % left)
        return phase, failures


class PublishVerb:
    """`publish SRC OUT` alternating between two sources."""

    def __init__(self, h):
        self.h, self.name = h, "publish"
        self.out = os.path.join(h.work, "published")
        self.turn = 0

    def source(self):
        return self.h.sources[self.turn % 2]

    def calibrate(self):
        times = []
        for i in range(4):
            self.turn = i
            start = time.monotonic()
            r = self.h.tool.run(["publish", self.source(), self.out])
            if r.returncode != 0:
                raise Failure("publish exited %d: %s" % (r.returncode, r.stderr[-300:]))
            times.append(time.monotonic() - start)
            for p, v in tree(self.out).items():
                if v[0] == "file":
                    self.h.whole.add(v[1])
        return sorted(times)[2]

    def listed(self):
        """The catalogue OUT serves as the program reads it: every package it
        lists with the digest and size it gives."""
        doc = os.path.join(self.out, "softdata", "win7", "config.txt")
        if not os.path.exists(doc):
            return None
        r = self.h.tool.run(["catalog", doc, "--base", "http://x"], check=0)
        cat = json.loads(r.stdout)
        items = [i for g in cat["themes"] for i in g["items"]] + cat["cursors"] + cat["screensave"]
        return {i["name"]: (i.get("sha256"), i.get("size"), i) for i in items}

    def kill_once(self, delay):
        failures = []
        before = self.listed()
        self.turn += 1
        ended = self.h.tool.killed(["publish", self.source(), self.out], delay)
        after = self.listed()
        r = self.h.tool.run(["publish", self.out, "--check"])
        missing = [l for l in r.stderr.decode(errors="replace").splitlines()
                   if l.startswith(("missing:", "changed:", "softdata/win7/config.txt is not"))]
        if r.returncode != 0 and missing:
            failures.append("the served catalogue is a mix: %s" % missing[:5])
        for p, v in tree(self.out).items():
            if v[0] == "file" and not TEMPORARY.match(p) and v[1] not in self.h.whole:
                failures.append("partial file under its final name: %s" % p)
        phase = ("ended" if ended else "old catalogue" if after == before
                 else "new catalogue")
        r = self.h.tool.run(["publish", self.source(), self.out])
        if r.returncode != 0:
            failures.append("the next publish exited %d" % r.returncode)
        r = self.h.tool.run(["publish", self.out, "--check"])
        if r.returncode != 0:
            failures.append("the next publish does not check: %s" % r.stdout[-300:])
        left = temporaries(self.out) + scratch_left(self.h)
        if left:
            failures.append("temporaries left after the next publish: %s" % left[:5])
        return phase, failures


# ---- the harness --------------------------------------------------------------

class Harness:
    def __init__(self, args):
        self.rng = random.Random(args.seed)
        self.work = tempfile.mkdtemp(prefix="velmora-kill-")
        # nginx's workers may run as another user: they read the served files.
        os.chmod(self.work, 0o755)
        self.root = os.path.join(self.work, "windows")
        env = dict(os.environ)
        # The tool's scratch folders go to a folder of this run.
        env["TMPDIR"] = os.path.join(self.work, "tmp")
        os.makedirs(env["TMPDIR"])
        self.tool = Tool(args.tool, env)
        self.exe_dir = args.exe_dir
        self.whole = set()
        self.nginx = None
        self.fixtures()

    def fixtures(self):
        pk = os.path.join(self.work, "packages")
        self.theme = os.path.join(pk, "Kill Theme.zip")
        self.cursor = os.path.join(pk, "Kill Cursors.zip")
        self.saver = os.path.join(pk, "KillSaver.zip")
        self.pictures = [os.path.join(pk, "wall%d.bmp" % i) for i in range(2)]
        for path, entries in ((self.theme, theme_package("Kill Theme", 3)),
                              (self.cursor, cursor_package(5)),
                              (self.saver, saver_package("KillSaver", 9))):
            write(path, zip_bytes(entries))
            self.whole.update(sha(d) for _, d in entries)
        for i, p in enumerate(self.pictures):
            write(p, bmp(1920, 1200, 40 + i))
            self.whole.add(sha(read(p)))
        self.folder = os.path.join(self.work, "Photos")
        os.makedirs(os.path.join(self.folder, "inside"))
        # Two sources to publish in turn: one package changed, one only in the first.
        self.sources = []
        for n in range(2):
            src = os.path.join(self.work, "src%d" % n)
            write(os.path.join(src, "themes", "风景", "Kill Theme.zip"),
                  zip_bytes(theme_package("Kill Theme", 3 + n)))
            write(os.path.join(src, "cursors", "Kill Cursors.zip"), read(self.cursor))
            if n == 0:
                write(os.path.join(src, "screensavers", "KillSaver.zip"), read(self.saver))
            self.sources.append(src)

    def start_nginx(self):
        if not shutil.which("nginx"):
            return False
        srv = os.path.join(self.work, "nginx")
        os.makedirs(os.path.join(srv, "root"))
        os.makedirs(os.path.join(srv, "logs"))
        self.versions = []
        for v in range(2):
            p = os.path.join(srv, "v%d.zip" % v)
            write(p, bytes(self.rng.getrandbits(8) for _ in range(4 << 20)))
            self.versions.append(p)
        self.served = os.path.join(srv, "root", "pkg.zip")
        self.current = 1
        self.switch_version()
        import socket
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        self.nginx_port = s.getsockname()[1]
        s.close()
        conf = os.path.join(srv, "nginx.conf")
        with open(conf, "w") as f:
            f.write("""daemon off; worker_processes 1; pid %(d)s/nginx.pid; error_log %(d)s/logs/error.log;
events { worker_connections 64; }
http { access_log off; default_type application/octet-stream;
  client_body_temp_path %(d)s/logs; proxy_temp_path %(d)s/logs; fastcgi_temp_path %(d)s/logs;
  uwsgi_temp_path %(d)s/logs; scgi_temp_path %(d)s/logs;
  server { listen 127.0.0.1:%(p)d; root %(d)s/root; limit_rate 8m; } }
""" % {"d": srv, "p": self.nginx_port})
        self.nginx = subprocess.Popen(["nginx", "-p", srv, "-c", conf],
                                      stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.nginx_port), 0.2).close()
                return True
            except OSError:
                time.sleep(0.05)
        return False

    def switch_version(self):
        """Another version of the package, as a publisher replaces it: a new
        modification time, so a new validator."""
        self.current = 1 - self.current
        tmp = self.served + ".new"
        shutil.copyfile(self.versions[self.current], tmp)
        t = time.time() - self.rng.randint(1, 10 ** 6)
        os.utime(tmp, (t, t))
        os.rename(tmp, self.served)

    def icon(self):
        r = self.tool.run(["icons", "--exe-dir", self.exe_dir, "--system", self.root], check=0)
        for c in json.loads(r.stdout)["categories"]:
            if c["icons"]:
                return c["name"], c["icons"][0]
        return None

    def verbs(self):
        t = self.tool
        root = ["--system", self.root]

        def installed(kind, package, name):
            def setup():
                if t.run(["install", package, "--kind", kind] + root).returncode != 0:
                    raise Failure("cannot install %s" % name)
            return setup

        def with_entry():
            # An action to undo: the restore's own setup.
            t.run(["install", self.cursor, "--kind", "cursor"] + root, check=0)
            self.restore_id = max(e["id"] for e in json.loads(
                t.run(["history"] + root, check=0).stdout))

        v = {
            "install-theme": SystemVerb(self, "install-theme", lambda: [
                "install", self.theme, "--kind", "theme"] + root),
            "uninstall-theme": SystemVerb(self, "uninstall-theme", lambda: [
                "uninstall", "Kill Theme", "--kind", "theme"] + root,
                installed("theme", self.theme, "the theme")),
            "install-cursor": SystemVerb(self, "install-cursor", lambda: [
                "install", self.cursor, "--kind", "cursor"] + root),
            "uninstall-cursor": SystemVerb(self, "uninstall-cursor", lambda: [
                "uninstall", "Kill Cursors", "--kind", "cursor"] + root,
                installed("cursor", self.cursor, "the cursors")),
            "install-screensave": SystemVerb(self, "install-screensave", lambda: [
                "install", self.saver, "--kind", "screensave"] + root),
            "uninstall-screensave": SystemVerb(self, "uninstall-screensave", lambda: [
                "uninstall", "KillSaver", "--kind", "screensave"] + root,
                installed("screensave", self.saver, "the screen saver")),
            "wallpaper": SystemVerb(self, "wallpaper", lambda: [
                "wallpaper", self.rng.choice(self.pictures)] + root),
            "restore": SystemVerb(self, "restore", lambda: [
                "restore", str(self.restore_id)] + root, with_entry),
            "get": GetVerb(self, "get", False),
            "get-partial": GetVerb(self, "get-partial", True),
            "publish": PublishVerb(self),
        }
        icon = self.icon() if os.path.isdir(self.exe_dir) else None
        if icon:
            v["folder-icon-set"] = SystemVerb(self, "folder-icon-set", lambda: [
                "folder-icon", "set", self.folder, "--category", icon[0], "--icon", icon[1],
                "--exe-dir", self.exe_dir] + root, extra=[self.folder])
            v["folder-icon-restore"] = SystemVerb(self, "folder-icon-restore", lambda: [
                "folder-icon", "restore", self.folder] + root, lambda: t.run([
                    "folder-icon", "set", self.folder, "--category", icon[0], "--icon", icon[1],
                    "--exe-dir", self.exe_dir] + root, check=0), extra=[self.folder])
        return v

    def close(self, keep):
        if self.nginx:
            self.nginx.terminate()
            self.nginx.wait()
        if not keep:
            shutil.rmtree(self.work, ignore_errors=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(here, "..", "build"))
    ap.add_argument("--tool", help="velmora-tool (default BUILD/tools/velmora-tool)")
    ap.add_argument("--exe-dir", help="program folder with the icon library (default BUILD/app)")
    ap.add_argument("--kills", type=int, default=20, help="kills per verb")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--verbs", help="comma-separated verbs (default all)")
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    args = ap.parse_args()
    args.tool = args.tool or os.path.join(args.build, "tools", "velmora-tool")
    args.exe_dir = args.exe_dir or os.path.join(args.build, "app")

    h = Harness(args)
    status = 0
    try:
        verbs = h.verbs()
        wanted = args.verbs.split(",") if args.verbs else list(verbs)
        if any(w.startswith("get") for w in wanted):
            if not h.start_nginx():
                print("get: skipped, nginx does not start")
                return SKIP
        for w in wanted:
            if w not in verbs:
                print("%s: skipped, not available in this build" % w)
                status = status or SKIP
                continue
            verb = verbs[w]
            if w.startswith("get"):
                h.get_time = verbs["get"].calibrate()
            span = verb.calibrate()
            fifths, phases, failures = set(), {}, []
            for k in range(args.kills):
                delay = h.rng.uniform(0, 1.3 * span)
                fifths.add(min(int(delay / span * 5), 6))
                try:
                    phase, found = verb.kill_once(delay)
                except Failure as e:
                    phase, found = "harness stopped", [str(e)]
                phases[phase] = phases.get(phase, 0) + 1
                for f in found:
                    failures.append("kill %d at %.1f ms: %s" % (k + 1, delay * 1000, f))
            print("%s: %d kills over %.1f ms, %d/7 fifths of the run covered, %s; %d failures" % (
                w, args.kills, span * 1000, len(fifths),
                ", ".join("%s %d" % kv for kv in sorted(phases.items())), len(failures)))
            for f in failures[:10]:
                print("  " + f)
            if failures:
                status = 1
    finally:
        h.close(args.keep or status == 1)
        if status == 1:
            print("work folder kept: %s" % h.work)
    return status


if __name__ == "__main__":
    sys.exit(main())
