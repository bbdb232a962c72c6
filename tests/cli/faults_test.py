#!/usr/bin/env python3
"""Faults and hostile input through the command-line converter, as a user meets them.

Each case of the table sets up files, runs the real binary and checks three things: the
lines on stderr (each names the path and the cause), the exit status, and what is on disk
afterwards (pages complete, partial, absent or untouched). Every case also checks that
no file under src/ changed. A SIGINT during a large batch has a test of its own.

Usage: faults_test.py TARNWICK [CASE...]   runs the named cases, or all of them
       faults_test.py --list               lists the cases, "slow" after those that take seconds
A run whose every case was skipped exits with status 77.
Runs as root in CI: unwritable targets are made in ways that hold for root (a folder in
the page's place, a read-only or full mount, an immutable file); a case that needs what
the machine refuses is skipped with its reason.
"""
import glob
import hashlib
import os
import pathlib
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

from page_text import FRAME_HEAD, TAIL, body_lines, body_of, source_lines
from scratch_mounts import mount_tmpfs, unmount_all

TARNWICK = None
IS_ROOT = os.geteuid() == 0

LISP = (b'(defun c:demo (/ pt r) ; draws a circle\r\n'
        b'  (setq pt (getpoint "\\nCentre: ") r 12.5)\r\n'
        b'  (command "_.CIRCLE" pt r) #\'(lambda (x) (* x 0x1F))\r\n'
        b'  (if (and (> r 0) (<= r 100)) (princ "ok & \\"fine\\"") (princ)))\r\n')


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


class Fixture:
    """A scratch folder (the working directory of the run) with helpers for the cases."""

    def __init__(self, test):
        self.test = test
        self.tmp = tempfile.TemporaryDirectory(prefix="tarnwick-faults-")
        self.root = pathlib.Path(self.tmp.name)
        (self.root / "src").mkdir()
        self.mounts, self.immutable = [], []

    def write(self, rel, data):
        path = self.root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        return rel

    def mount_tmpfs(self, rel, options):
        return mount_tmpfs(self.test, self.root / rel, options, self.mounts)

    def make_immutable(self, rel):
        r = subprocess.run(["chattr", "+i", str(self.root / rel)], capture_output=True, text=True) \
            if shutil.which("chattr") else None
        if r is None or r.returncode != 0:
            self.test.skipTest("cannot make a file immutable here (chattr)")
        self.immutable.append(self.root / rel)

    def close(self):
        for path in self.immutable:
            subprocess.run(["chattr", "-i", str(path)], capture_output=True)
        unmount_all(self.mounts)
        self.tmp.cleanup()


# --- What is on disk afterwards -------------------------------------------------------

def complete(source=None):
    """A page written whole: frame, one body line per source line giving it back, tail."""
    def check(t, fx, page, before):
        data = page.read_bytes()
        t.assertTrue(data.startswith(FRAME_HEAD), f"{page}: no page head")
        t.assertTrue(data.endswith(TAIL), f"{page}: page not complete")
        if source is None:
            return
        src = (fx.root / source).read_bytes()
        expected = source_lines(src)
        body = body_of(data)
        if len(src) > 8 << 20:
            t.assertEqual(body.count(b"\r\n"), len(expected), f"{page}: body line count")
        else:
            t.assertEqual(body_lines(body), expected, f"{page}: body does not give back {source}")
    return check


def holds(text):
    def check(t, fx, page, before):
        t.assertIn(text, page.read_bytes(), f"{page}")
    return check


def all_of(*checks):
    def check(t, fx, page, before):
        for c in checks:
            c(t, fx, page, before)
    return check


def absent(t, fx, page, before):
    t.assertFalse(os.path.lexists(page), f"{page}: exists")


def unchanged(t, fx, page, before):
    t.assertEqual(digest(page), before.get(page), f"{page}: changed")


def folder(t, fx, page, before):
    t.assertTrue(page.is_dir(), f"{page}: no longer a folder")


# --- The cases --------------------------------------------------------------------------
# Each setup returns the case: args (run in the scratch folder), exit, err (regular
# expressions that the stderr lines must match one to one, in any order), disk (path:
# check), and optionally timeout and stdout (expected lines).

GOOD = "src/good.lsp"
SLOW = set()


def slow(setup):
    """Marks a case that takes seconds (large sources): CTest labels it "slow"."""
    SLOW.add(setup.__name__)
    return setup


def with_good(fx):
    fx.write(GOOD, LISP)


def missing_source(fx):
    with_good(fx)
    return dict(args=["-o", "out", "src/missing.lsp", GOOD], exit=1,
                err=[r"tarnwick: src/missing\.lsp: Unable to open input file\. \(No such file or directory\)"],
                disk={"out/missing.htm": absent, "out/good.htm": complete(GOOD)})


def source_through_a_file(fx):
    # A file where a folder is expected: src/good.lsp/x.lsp.
    with_good(fx)
    return dict(args=["-o", "out", "src/good.lsp/x.lsp", GOOD], exit=1,
                err=[r"tarnwick: src/good\.lsp/x\.lsp: Unable to open input file\. \(Not a directory\)"],
                disk={"out/x.htm": absent, "out/good.htm": complete(GOOD)})


def folder_in_the_pages_place(fx):
    # A folder where a file is expected: the page path is a folder.
    with_good(fx)
    fx.write("src/other.lsp", LISP)
    (fx.root / "out/good.htm").mkdir(parents=True)
    return dict(args=["-o", "out", GOOD, "src/other.lsp"], exit=1,
                err=[r"tarnwick: src/good\.lsp: Unable to open output file\. \(Is a directory\)"],
                disk={"out/good.htm": folder, "out/other.htm": complete("src/other.lsp")})


def output_folder_is_a_file(fx):
    with_good(fx)
    fx.write("out", b"not a folder")
    return dict(args=["-o", "out", GOOD], exit=1,
                err=[r"tarnwick: out: cannot create folder: Not a directory",
                     r"tarnwick: src/good\.lsp: Unable to open output file\. \(Not a directory\)"],
                disk={"out": unchanged})


def output_folder_missing(fx):
    with_good(fx)
    return dict(args=["-o", "new/deeper", GOOD], exit=0, err=[],
                disk={"new/deeper/good.htm": complete(GOOD)})


def output_folder_read_only(fx):
    with_good(fx)
    fx.write("src/other.lsp", LISP)
    fx.mount_tmpfs("ro", "ro,size=1m")
    return dict(args=["-o", "ro", GOOD, "src/other.lsp"], exit=1,
                err=[r"tarnwick: src/good\.lsp: Unable to open output file\. \(Read-only file system\)",
                     r"tarnwick: src/other\.lsp: Unable to open output file\. \(Read-only file system\)"],
                disk={"ro/good.htm": absent})


def unreadable_sources(fx):
    # For root, nothing is unreadable by its mode: a FIFO without a writer (which must
    # not block the batch), a device and a folder named like a source are what is left.
    with_good(fx)
    os.mkfifo(fx.root / "src/fifo.lsp")
    fx.write("src/dir.lsp/inner.txt", b"")
    return dict(args=["-o", "out", "-j", "1", "src/fifo.lsp", "/dev/zero", "src/dir.lsp/", GOOD], exit=1,
                err=[r"tarnwick: src/fifo\.lsp: Unable to open input file\. \(not a regular file\)",
                     r"tarnwick: /dev/zero: Unable to open input file\. \(not a regular file\)",
                     r"tarnwick: src/dir\.lsp/: warning: no \*\.lsp files in this folder"],
                disk={"out/fifo.htm": absent, "out/zhtm": absent, "out/good.htm": complete(GOOD)},
                timeout=30)


def unreadable_sources_html5(fx):
    # The html5 page and the site read through the same refusal (they waited for ever on
    # the FIFO, and read /dev/zero until memory ran out).
    case = unreadable_sources(fx)
    case["args"] = ["--format", "html5", *case["args"]]
    case["disk"]["out/good.htm"] = holds(b"<!DOCTYPE html>")
    return case


def unreadable_sources_site(fx):
    case = unreadable_sources(fx)
    case["args"] = ["--site", *case["args"]]
    case["disk"]["out/good.htm"] = holds(b"<!DOCTYPE html>")
    case["disk"]["out/index.html"] = holds(b"not a regular file")
    return case


def unreadable_by_mode(fx):
    if IS_ROOT:
        fx.test.skipTest("root reads a file whatever its mode")
    with_good(fx)
    fx.write("src/secret.lsp", LISP)
    os.chmod(fx.root / "src/secret.lsp", 0)
    return dict(args=["-o", "out", "src/secret.lsp", GOOD], exit=1,
                err=[r"tarnwick: src/secret\.lsp: Unable to open input file\. \(Permission denied\)"],
                disk={"out/secret.htm": absent, "out/good.htm": complete(GOOD)})


def empty_and_nul_sources(fx):
    fx.write("src/empty.lsp", b"")
    fx.write("src/nul.lsp", b"\0" * 4096)
    fx.write("src/after_nul.lsp", b"(setq a 1)\r\n\0(setq b 2)\r\n")
    # The page ends where the text does, at the first NUL; a warning says what is left out.
    return dict(args=["-o", "out", "src/empty.lsp", "src/nul.lsp", "src/after_nul.lsp"], exit=0,
                err=[r"tarnwick: src/nul\.lsp: NUL byte at offset 0: the 4096 bytes from it on are not in the page",
                     r"tarnwick: src/after_nul\.lsp: NUL byte at offset 12: the 13 bytes from it on are not in "
                     r"the page"],
                disk={"out/empty.htm": complete("src/empty.lsp"), "out/nul.htm": complete("src/nul.lsp"),
                      "out/after_nul.htm": complete("src/after_nul.lsp")})


def garbage_sources(fx):
    rng = random.Random(4)
    fx.write("src/garbage.lsp", bytes(rng.randrange(256) for _ in range(1 << 20)))
    fx.write("src/high.lsp", bytes(range(0x80, 0x100)) * 64 + b"\r\n" + LISP.replace(b" ", b"\xa0\xff"))
    fx.write("src/lf_cr.lsp", b"(a)\n(b)\r(c)\r\r\n\n\r")
    return dict(args=["-o", "out", "src/garbage.lsp", "src/high.lsp", "src/lf_cr.lsp"], exit=0,
                err=[r"tarnwick: src/garbage\.lsp: NUL byte at offset [0-9]+: the [0-9]+ bytes from it on are "
                     r"not in the page"],
                disk={"out/garbage.htm": complete("src/garbage.lsp"), "out/high.htm": complete("src/high.lsp"),
                      "out/lf_cr.htm": complete("src/lf_cr.lsp")})


@slow
def large_source(fx):
    path = fx.root / "src/big.lsp"
    with open(path, "wb") as f:
        block = LISP * 64
        for _ in range((200 << 20) // len(block) + 1):
            f.write(block)
    return dict(args=["-o", "out", "src/big.lsp"], exit=0, err=[],
                disk={"out/big.htm": complete("src/big.lsp")},
                timeout=600)


def one_line_source(fx):
    unit = b'(setq x "a<b" n 12) ; '
    fx.write("src/one_line.lsp", unit * ((50 << 20) // len(unit) + 1))
    return dict(args=["-o", "out", "src/one_line.lsp"], exit=0, err=[],
                disk={"out/one_line.htm": complete("src/one_line.lsp")},
                timeout=600)


def page_is_the_source(fx):
    # Through a symbolic link and a hard link in the output folder.
    fx.write("src/viasym.htm", LISP)
    fx.write("src/viahard.htm", LISP)
    with_good(fx)
    (fx.root / "out").mkdir()
    os.symlink("../src/viasym.htm", fx.root / "out/viasym.htm")
    os.link(fx.root / "src/viahard.htm", fx.root / "out/viahard.htm")
    return dict(args=["-o", "out", "src/viasym.htm", "src/viahard.htm", GOOD], exit=1,
                err=[r"tarnwick: src/viasym\.htm: Unable to open output file\. \(the page is the source itself\)",
                     r"tarnwick: src/viahard\.htm: Unable to open output file\. \(the page is the source itself\)"],
                disk={"out/viahard.htm": unchanged, "out/good.htm": complete(GOOD)})


def self_page_without_output_folder(fx):
    # Directly: without -o each page goes beside its source, so foo.htm would be itself.
    fx.write("src/page.htm", LISP)
    return dict(args=["src/page.htm"], exit=1,
                err=[r"tarnwick: src/page\.htm: Unable to open output file\. \(the page is the source itself\)"],
                disk={"src/page.htm": unchanged})


def read_only_page(fx):
    with_good(fx)
    fx.write("src/other.lsp", LISP)
    fx.write("out/good.htm", b"an older page")
    fx.make_immutable("out/good.htm")
    return dict(args=["-o", "out", GOOD, "src/other.lsp"], exit=1,
                err=[r"tarnwick: src/good\.lsp: Unable to open output file\. \(Operation not permitted\)"],
                disk={"out/good.htm": unchanged, "out/other.htm": complete("src/other.lsp")})


def two_sources_one_page_in_parallel(fx):
    fx.write("src/a.lsp", b"(princ \"from lsp\")\r\n")
    fx.write("src/a.txt", b"(princ \"from txt\")\r\n")
    many = [fx.write(f"src/m{i:03}.lsp", LISP) for i in range(40)]
    return dict(args=["-j", "8", "-o", "out", "src/a.lsp", *many, "src/a.txt"], exit=0,
                err=[r"tarnwick: warning: src/a\.txt and src/a\.lsp map to the same page out/a\.htm; "
                     r"src/a\.txt wins"],
                disk={"out/a.htm": complete("src/a.txt"), "out/m039.htm": complete(many[-1])})


def device_full_dev_full(fx):
    # A device in the page's place is written directly (a link there would be replaced).
    if not os.path.exists("/dev/full"):
        fx.test.skipTest("no /dev/full on this system")
    with_good(fx)
    fx.write("src/full.lsp", LISP)
    (fx.root / "out").mkdir()
    try:
        os.mknod(fx.root / "out/full.htm", 0o666 | stat.S_IFCHR, os.stat("/dev/full").st_rdev)
    except (OSError, FileNotFoundError) as e:
        fx.test.skipTest(f"cannot make a device node here: {e}")
    return dict(args=["-v", "-j", "1", "-o", "out", "src/full.lsp", GOOD], exit=1,
                err=[r"tarnwick: out/full\.htm: No space left on device \(converting src/full\.lsp\)",
                     r"tarnwick: 1 page written, 1 failed, [0-9.]+ s"],
                stdout=["out/good.htm"],
                disk={"out/good.htm": complete(GOOD)})


def device_full_tmpfs(fx):
    # The page outgrows a small mount: the error names it, it is never reported written,
    # and no part of it is left.
    fx.mount_tmpfs("small", "size=64k")
    fx.write("src/big.lsp", LISP * 4000)
    with_good(fx)
    return dict(args=["-v", "-j", "1", "-o", "small", "src/big.lsp", GOOD], exit=1,
                err=[r"tarnwick: small/big\.htm: No space left on device \(converting src/big\.lsp\)",
                     r"tarnwick: 1 page written, 1 failed, [0-9.]+ s"],
                stdout=["small/good.htm"],
                disk={"small/big.htm": absent, "small/good.htm": complete(GOOD)})


def read_error_mid_source(fx):
    # A sysfs attribute that stats as a 4 KiB file but fails every read with EIO.
    for path in sorted(glob.glob("/sys/devices/system/cpu/cpu*/power/autosuspend_delay_ms")):
        try:
            fd = os.open(path, os.O_RDONLY)
        except OSError:
            continue
        try:
            os.pread(fd, 4096, 0)
        except OSError:
            break
        finally:
            os.close(fd)
    else:
        fx.test.skipTest("no file here fails its reads (sysfs autosuspend_delay_ms)")
    with_good(fx)
    return dict(args=["-o", "out", "-j", "1", path, GOOD], exit=1,
                err=[re.escape(f"tarnwick: {path}: Input/output error")],
                disk={"out/autosuspend_delay_ms"[:-3] + "htm": absent, "out/good.htm": complete(GOOD)})


def recursive_with_symlink_loop(fx):
    fx.write("src/tree/a.lsp", LISP)
    fx.write("src/tree/sub/b.LSP", LISP)
    os.symlink("..", fx.root / "src/tree/sub/loop")
    os.symlink("../tree", fx.root / "src/tree/sub/loop2")
    return dict(args=["-r", "-o", "out", "src/tree"], exit=0, err=[],
                disk={"out/a.htm": complete("src/tree/a.lsp"), "out/sub/b.htm": complete("src/tree/sub/b.LSP"),
                      "out/sub/loop": absent},
                timeout=60)


def very_deep_tree(fx):
    rel = "src/deep/" + "/".join(f"d{i}" for i in range(300))
    fx.write(rel + "/leaf.lsp", LISP)
    fx.write("src/deep/top.lsp", LISP)
    out_rel = "out/" + rel[len("src/deep/"):]
    return dict(args=["-r", "-o", "out", "src/deep"], exit=0, err=[],
                disk={out_rel + "/leaf.htm": complete(rel + "/leaf.lsp"), "out/top.htm": complete("src/deep/top.lsp")})


ODD_NAMES = ["a b.lsp", 'say "hi".lsp', "fish&chips.lsp", "a<b>.lsp", os.fsdecode(b"\xff\xfe caf\xe9.lsp")]


def odd_names(fx):
    # As a folder argument and as file arguments; the heading carries the name escaped.
    for name in ODD_NAMES:
        fx.write("src/odd/" + name, LISP)
        fx.write("src/files/x " + name, LISP)
    return dict(args=["-o", "out", "src/odd", *("src/files/x " + n for n in ODD_NAMES)], exit=0, err=[],
                disk={**{"out/" + n[:-3] + "htm": complete("src/odd/" + n) for n in ODD_NAMES},
                      **{"out/x " + n[:-3] + "htm": complete("src/files/x " + n) for n in ODD_NAMES},
                      "out/a<b>.htm": all_of(complete("src/odd/a<b>.lsp"),
                                             holds(b"<CENTER><H1>a&lt;b&gt;.lsp</H1></CENTER>")),
                      'out/say "hi".htm': all_of(complete('src/odd/say "hi".lsp'),
                                                 holds(b"<TITLE>src/odd/say &quot;hi&quot;.lsp</TITLE>"))})


CASES = [missing_source, source_through_a_file, folder_in_the_pages_place, output_folder_is_a_file,
         output_folder_missing, output_folder_read_only, unreadable_sources, unreadable_sources_html5,
         unreadable_sources_site, unreadable_by_mode,
         empty_and_nul_sources, garbage_sources, large_source, one_line_source, page_is_the_source,
         self_page_without_output_folder, read_only_page, two_sources_one_page_in_parallel,
         device_full_dev_full, device_full_tmpfs, read_error_mid_source, recursive_with_symlink_loop,
         very_deep_tree, odd_names]


def snapshot(root):
    files = {}
    for dirpath, _, names in os.walk(root / "src"):
        for n in names:
            p = pathlib.Path(dirpath) / n
            if p.is_file() and not p.is_symlink():
                files[p] = digest(p)
    return files


class FaultTable(unittest.TestCase):
    def run_case(self, setup):
        fx = Fixture(self)
        try:
            case = setup(fx)
            before = snapshot(fx.root)
            for rel in case["disk"]:
                p = fx.root / rel
                if p.is_file():
                    before[p] = digest(p)
            r = subprocess.run([TARNWICK, *case["args"]], cwd=fx.root, capture_output=True,
                               timeout=case.get("timeout", 120), stdin=subprocess.DEVNULL)
            shown = " ".join(case["args"])
            err = r.stderr.decode("utf-8", "surrogateescape")
            self.assertEqual(r.returncode, case["exit"], f"tarnwick {shown}\n{err}")
            lines = err.splitlines()
            patterns = list(case["err"])
            for line in lines:
                hit = next((p for p in patterns if re.fullmatch(p, line)), None)
                self.assertIsNotNone(hit, f"unexpected stderr line: {line!r}\nexpected: {case['err']}")
                patterns.remove(hit)
            self.assertEqual(patterns, [], f"missing stderr lines; got:\n{err}")
            if "stdout" in case:
                self.assertEqual(r.stdout.decode("utf-8", "surrogateescape").splitlines(), case["stdout"])
            for rel, check in case["disk"].items():
                check(self, fx, fx.root / rel, before)
            for path, sha in snapshot(fx.root).items():
                if path in before:
                    self.assertEqual(sha, before[path], f"source changed: {path}")
        finally:
            fx.close()

    def test_interrupt_during_a_large_batch(self):
        fx = Fixture(self)
        try:
            count = 1500
            block = LISP * 256  # about 64 KiB a source
            for i in range(count):
                fx.write(f"src/batch/s{i:04}.lsp", block)
            p = subprocess.Popen([TARNWICK, "-v", "-j", "2", "-o", "out", "src/batch"], cwd=fx.root, bufsize=0,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
            # Wait for the first page on the raw pipe and keep every byte read: a buffered
            # readline() would take more than the line and hide the rest from communicate().
            early = b""
            while b"\n" not in early:
                chunk = os.read(p.stdout.fileno(), 1 << 16)
                if not chunk:
                    break
                early += chunk
            self.assertTrue(early.split(b"\n", 1)[0].endswith(b".htm"), early)
            p.send_signal(signal.SIGINT)  # at once: the whole batch takes well under a second
            out, err = p.communicate(timeout=120)
            # The conventional status: the process ends by the signal (130 to a shell).
            self.assertEqual(p.returncode, -signal.SIGINT, err)
            self.assertIn(b"tarnwick: interrupted", err)
            reported = (early + out).decode().split()
            self.assertLess(len(reported), count, "the interrupt did not stop the batch")
            pages = sorted((fx.root / "out").glob("*.htm"))
            self.assertEqual(sorted(str(p.relative_to(fx.root)) for p in pages), sorted(reported),
                             "pages on disk differ from those reported written")
            for page in pages:
                complete()(self, fx, page, {})
        finally:
            fx.close()


def add_case(setup):
    setattr(FaultTable, "test_" + setup.__name__, lambda self: self.run_case(setup))


for _setup in CASES:
    add_case(_setup)

SKIPPED = 77  # the exit status of a run whose every case was skipped (CTest: SKIP_RETURN_CODE)


def case_names():
    """The cases in table order, then the tests of their own."""
    table = [setup.__name__ for setup in CASES]
    others = [n[len("test_"):] for n in unittest.TestLoader().getTestCaseNames(FaultTable)]
    return table + [n for n in others if n not in table]


def main(argv):
    if argv[1:] == ["--list"]:
        for name in case_names():
            print(name + (" slow" if name in SLOW else ""))
        return 0
    if len(argv) < 2 or argv[1].startswith("-"):
        sys.exit(__doc__)
    global TARNWICK
    TARNWICK = os.path.abspath(argv[1])
    names = argv[2:] or case_names()
    unknown = [n for n in names if n not in case_names()]
    if unknown:
        sys.exit(f"no such case: {', '.join(unknown)}")
    suite = unittest.TestSuite(FaultTable("test_" + n) for n in names)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    return SKIPPED if len(result.skipped) == result.testsRun else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
