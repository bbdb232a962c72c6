#!/usr/bin/env python3
"""How pages reach the disk, tried with hostile set-ups through the command-line converter.

A page is written to a temporary in its own folder and takes its name only when whole.
Each case plants what a user or another program could have left (links in the page's
place, a full disk, a broken source, signals, a file-size limit, a second run) and then
checks, besides its own expectations, that every file outside the output folder (the
sources, the files that links lead to) is byte-identical afterwards, that each page is
either the previous page byte-identical or a whole new page, and that no temporary is
left anywhere.

Usage: write_path_test.py TARNWICK [unittest options, e.g. WritePath.test_hard_link]
"""
import glob
import hashlib
import os
import pathlib
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from scratch_mounts import mount_tmpfs, unmount_all

TARNWICK = None

HEAD = b"<HTML>\r\n<HEAD>\r\n<TITLE>"
TAIL = b"</PRE></BODY></HTML>"
OLD_PAGE = b"<HTML>the previous page, which must survive every failure</HTML>\r\n"
LISP = (b'(defun c:demo (/ pt r) ; draws a circle\r\n'
        b'  (setq pt (getpoint "\\nCentre: ") r 12.5)\r\n'
        b'  (if (and (> r 0) (<= r 100)) (princ "ok & \\"fine\\"") (princ)))\r\n')


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def whole(data):
    return data.startswith(HEAD) and data.endswith(TAIL)


class Fixture:
    def __init__(self, test, wrap=()):
        self.test = test
        self.wrap = list(wrap)  # a command that runs tarnwick, given as its arguments
        self.tmp = tempfile.TemporaryDirectory(prefix="tarnwick-write-path-")
        self.root = pathlib.Path(self.tmp.name)
        self.mounts = []
        test.addCleanup(self.close)

    def path(self, rel):
        return self.root / rel

    def write(self, rel, data):
        p = self.root / rel
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_bytes(data)
        return rel

    def write_large(self, rel, mib):
        p = self.root / rel
        p.parent.mkdir(parents=True, exist_ok=True)
        block = LISP * 4096
        with open(p, "wb") as f:
            for _ in range((mib << 20) // len(block) + 1):
                f.write(block)
        return rel

    def mount_tmpfs(self, rel, options):
        return mount_tmpfs(self.test, self.root / rel, options, self.mounts)

    def close(self):
        unmount_all(self.mounts)
        self.tmp.cleanup()

    def snapshot(self, skip="out"):
        """Digests of every regular file below the fixture, except below `skip`."""
        files = {}
        for dirpath, dirs, names in os.walk(self.root):
            rel = pathlib.Path(dirpath).relative_to(self.root)
            if rel.parts[:1] == (skip,):
                continue
            for n in names:
                p = pathlib.Path(dirpath) / n
                if stat.S_ISREG(os.lstat(p).st_mode):
                    files[p] = digest(p)
        return files

    def temporaries(self):
        # The layer's own names, and any other name a temporary beside the page could have.
        return [p for p in self.root.rglob("*.tarnwick-*")]

    def run(self, *args, **kw):
        kw.setdefault("timeout", 120)
        return subprocess.run([*self.wrap, TARNWICK, *args], cwd=self.root, capture_output=True,
                              stdin=subprocess.DEVNULL, **kw)

    def start(self, *args, **kw):
        return subprocess.Popen([*self.wrap, TARNWICK, *args], cwd=self.root, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, bufsize=0, **kw)

    def page_begun(self, proc):
        """Whether the process holds a page's temporary open: a named one, or an unnamed
        file in the output folder (shown by /proc as deleted)."""
        if self.temporaries():
            return True
        out = str(self.root / "out") + "/"
        try:
            for fd in os.listdir(f"/proc/{proc.pid}/fd"):
                target = os.readlink(f"/proc/{proc.pid}/fd/{fd}")
                if target.startswith(out) and (target.endswith(" (deleted)") or ".tarnwick-" in target):
                    return True
        except OSError:
            pass
        return False

    def wait_for_temporary(self, proc, seconds=60):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.page_begun(proc):
                return
            if proc.poll() is not None:
                self.test.fail("tarnwick ended before its page was begun")
            time.sleep(0.002)
        self.test.fail("no temporary appeared")


class WritePath(unittest.TestCase):
    wrap = ()
    # The format: its options, how a whole page begins and ends, the files a run writes
    # beside the pages, and the cases that apply to it (None: all).
    options = ()
    head, tail = HEAD, TAIL
    side_files = ()
    cases = None

    def setUp(self):
        if self.cases is not None and self._testMethodName.removeprefix("test_") not in self.cases:
            self.skipTest("not a case of this format")
        self.fx = Fixture(self, self.wrap)

    def whole(self, data):
        return data.startswith(self.head) and data.endswith(self.tail)

    def guard(self):
        """Remember everything outside out/; afterwards it must be unchanged."""
        self.before = self.fx.snapshot()

    def assert_untouched_and_clean(self):
        after = self.fx.snapshot()
        for p, sha in self.before.items():
            self.assertEqual(after.get(p), sha, f"{p} changed")
        self.assertEqual(self.fx.temporaries(), [], "temporaries left behind")

    def assert_old_or_whole(self, pages):
        """Each page is the previous one byte for byte or a whole new one; how many are new."""
        new = 0
        for page in pages:
            data = page.read_bytes()
            if data != OLD_PAGE:
                self.assertTrue(whole(data), f"{page}: neither the previous page nor whole ({len(data)} bytes)")
                new += 1
        return new

    # --- Links and other entries in the page's place -----------------------------------

    def test_links_in_the_pages_place_are_replaced(self):
        # Each name in out/ leads somewhere else; the page replaces the entry, and what it
        # led to stays as it was.
        fx = self.fx
        fx.write("src/a.lsp", LISP)
        fx.write("src/b.lsp", LISP)
        fx.write("src/c.lsp", b"(princ \"c is no source of this run\")\r\n")
        fx.write("elsewhere/x.htm", OLD_PAGE)
        (fx.path("elsewhere/folder")).mkdir()
        for name in "abdef":
            fx.write(f"src/{name}.lsp", LISP)
        fx.path("out").mkdir()
        os.link(fx.path("src/c.lsp"), fx.path("out/a.htm"))                 # a hard link to another source
        os.symlink("../elsewhere/x.htm", fx.path("out/b.htm"))              # a planted link out of -o
        os.symlink(str(fx.path("elsewhere/x.htm")), fx.path("out/d.htm"))   # the same, absolute
        os.symlink("../elsewhere/missing.htm", fx.path("out/e.htm"))        # a dangling link
        os.symlink("../elsewhere/folder", fx.path("out/f.htm"))             # a link to a folder
        for name in self.side_files:                                        # the site's own files
            os.symlink("../elsewhere/x.htm", fx.path(f"out/{name}"))
        self.guard()
        r = fx.run(*self.options, "-o", "out", *(f"src/{n}.lsp" for n in "abdef"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"")
        for name in "abdef":
            page = fx.path(f"out/{name}.htm")
            st = os.lstat(page)
            self.assertTrue(stat.S_ISREG(st.st_mode), f"{page} is still a link")
            self.assertEqual(st.st_nlink, 1, f"{page} still shares its file")
            self.assertTrue(self.whole(page.read_bytes()), page)
        for name in self.side_files:
            self.assertTrue(stat.S_ISREG(os.lstat(fx.path(f"out/{name}")).st_mode), f"out/{name} is still a link")
        self.assertFalse(os.path.lexists(fx.path("elsewhere/missing.htm")))
        self.assertEqual(os.listdir(fx.path("elsewhere/folder")), [])
        self.assert_untouched_and_clean()

    def test_entries_in_the_place_of_later_pages_of_a_batch(self):
        # A batch takes a folder's names once, after its first few pages: the entries
        # that a later page's name finds are refused or replaced as when a page looks
        # at its name alone, with one worker and with several.
        fx = self.fx
        names = [f"p{i:02d}" for i in range(40)]
        for name in names:
            fx.write(f"src/{name}.lsp", LISP)
        fx.write("src/other.txt", b"(princ \"no source of this run\")\r\n")
        fx.write("elsewhere/x.htm", OLD_PAGE)
        for jobs in ("1", "4"):
            with self.subTest(jobs=jobs):
                shutil.rmtree(fx.path("out"), ignore_errors=True)
                fx.path("out").mkdir()
                os.link(fx.path("src/other.txt"), fx.path("out/p30.htm"))   # another file: replaced
                os.symlink("../elsewhere/x.htm", fx.path("out/p31.htm"))    # a link out of -o: replaced
                fx.path("out/p32.htm").mkdir()                               # a folder: refused
                os.link(fx.path("src/p33.lsp"), fx.path("out/p33.htm"))    # the page's own source: refused
                fx.write("out/p34.htm", OLD_PAGE)                            # an old page: replaced
                self.guard()
                r = fx.run("-j", jobs, "-o", "out", "src")
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(sorted(r.stderr.decode().splitlines()),
                                 ["tarnwick: src/p32.lsp: Unable to open output file. (Is a directory)",
                                  "tarnwick: src/p33.lsp: Unable to open output file. (the page is the source itself)"])
                for name in names:
                    page = fx.path(f"out/{name}.htm")
                    if name == "p32":
                        self.assertEqual(os.listdir(page), [])
                        continue
                    st = os.lstat(page)
                    self.assertTrue(stat.S_ISREG(st.st_mode), f"{page} is not a file")
                    if name == "p33":
                        self.assertEqual(page.read_bytes(), LISP)
                        continue
                    self.assertEqual(st.st_nlink, 1, f"{page} still shares its file")
                    self.assertTrue(self.whole(page.read_bytes()), page)
                self.assert_untouched_and_clean()

    def test_hard_link_beside_the_source(self):
        # Without -o: `ln c.lsp a.htm; tarnwick a.lsp` must not turn c.lsp into HTML.
        fx = self.fx
        fx.write("a.lsp", LISP)
        fx.write("c.lsp", b"(princ \"c\")\r\n")
        os.link(fx.path("c.lsp"), fx.path("a.htm"))
        self.guard()
        del self.before[fx.path("a.htm")]  # the page itself
        r = fx.run("a.lsp")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(whole(fx.path("a.htm").read_bytes()))
        self.assertEqual(fx.path("c.lsp").read_bytes(), b"(princ \"c\")\r\n")
        self.assert_untouched_and_clean()

    def test_replaced_page_keeps_its_permissions(self):
        fx = self.fx
        fx.write("src/a.lsp", LISP)
        fx.write("out/a.htm", OLD_PAGE)
        os.chmod(fx.path("out/a.htm"), 0o640)
        r = fx.run("-o", "out", "src/a.lsp")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(whole(fx.path("out/a.htm").read_bytes()))
        self.assertEqual(stat.S_IMODE(os.stat(fx.path("out/a.htm")).st_mode), 0o640)

    # --- Failures inside a page ----------------------------------------------------------

    def test_disk_full_mid_page(self):
        # A source of 1 MiB, and one of 9 MiB, whose page is converted on several threads.
        fx = self.fx
        small = fx.mount_tmpfs("out", "size=256k")
        fx.write("src/good.lsp", LISP)
        for mib in (1, 9):
            with self.subTest(mib=mib):
                (small / "big.htm").write_bytes(OLD_PAGE)
                (small / "good.htm").write_bytes(OLD_PAGE)
                fx.write_large("src/big.lsp", mib)
                self.guard()
                r = fx.run(*self.options, "-j", "1", "-o", "out", "src/big.lsp", "src/good.lsp")
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(b"tarnwick: out/big.htm: No space left on device (converting src/big.lsp)", r.stderr)
                self.assertEqual((small / "big.htm").read_bytes(), OLD_PAGE)
                self.assertTrue(self.whole((small / "good.htm").read_bytes()), "the failure stopped the next page")
                self.assert_untouched_and_clean()

    def test_read_error_of_the_source(self):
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
            self.skipTest("no file here fails its reads (sysfs autosuspend_delay_ms)")
        fx = self.fx
        fx.write("out/autosuspend_delayhtm", OLD_PAGE)
        self.guard()
        r = fx.run("-o", "out", path)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(f"tarnwick: {path}: Input/output error".encode(), r.stderr)
        self.assertEqual(fx.path("out/autosuspend_delayhtm").read_bytes(), OLD_PAGE)
        self.assert_untouched_and_clean()

    def test_file_size_limit(self):
        # ulimit -f: past the limit the page fails alone with "File too large" (no SIGXFSZ
        # ends the run), the previous page stays, the small page is written. A source of
        # 2 MiB, and one of 9 MiB, whose page is converted on several threads.
        fx = self.fx
        fx.write("src/good.lsp", LISP)

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, resource.RLIM_INFINITY))
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)

        for mib in (2, 9):
            with self.subTest(mib=mib):
                fx.write_large("src/big.lsp", mib)
                fx.write("out/big.htm", OLD_PAGE)
                self.guard()
                r = fx.run("-j", "1", "-o", "out", "src/big.lsp", "src/good.lsp", preexec_fn=limit)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(b"tarnwick: out/big.htm: File too large (converting src/big.lsp)", r.stderr)
                self.assertEqual(fx.path("out/big.htm").read_bytes(), OLD_PAGE)
                self.assertTrue(whole(fx.path("out/good.htm").read_bytes()))
                self.assert_untouched_and_clean()

    # --- Signals ---------------------------------------------------------------------------

    def batch_with_previous_pages(self, count=300):
        fx = self.fx
        for i in range(count):
            fx.write(f"src/batch/s{i:04}.lsp", LISP * 800)
            fx.write(f"out/s{i:04}.htm", OLD_PAGE)
        return [fx.path(f"out/s{i:04}.htm") for i in range(count)]

    def test_signals_end_a_batch_like_ctrl_c(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name):
                self.fx = Fixture(self, self.wrap)
                pages = self.batch_with_previous_pages()
                self.guard()
                p = self.fx.start("-v", "-j", "2", "-o", "out", "src/batch")
                first = p.stdout.readline()
                self.assertTrue(first.endswith(b".htm\n"), first)
                p.send_signal(sig)
                out, err = p.communicate(timeout=120)
                self.assertEqual(p.returncode, -sig, err)
                self.assertIn(b"tarnwick: interrupted", err)
                reported = {first.decode().strip(), *out.decode().split()}
                new = self.assert_old_or_whole(pages)
                self.assertLess(new, len(pages), "the signal did not stop the batch")
                self.assertEqual(new, len(reported), "pages replaced differ from those reported written")
                self.assert_untouched_and_clean()

    def test_signal_during_a_large_page(self):
        # The running job finishes: its page is whole, the other keeps the previous one.
        fx = self.fx
        fx.write_large("src/big.lsp", 40)
        fx.write("src/next.lsp", LISP)
        fx.write("out/big.htm", OLD_PAGE)
        fx.write("out/next.htm", OLD_PAGE)
        self.guard()
        p = fx.start(*self.options, "-j", "1", "-o", "out", "src/big.lsp", "src/next.lsp")
        fx.wait_for_temporary(p)
        p.send_signal(signal.SIGTERM)
        _, err = p.communicate(timeout=120)
        self.assertEqual(p.returncode, -signal.SIGTERM, err)
        self.assertTrue(self.whole(fx.path("out/big.htm").read_bytes()))
        self.assertEqual(fx.path("out/next.htm").read_bytes(), OLD_PAGE)
        self.assert_untouched_and_clean()

    def test_second_ctrl_c_abandons_the_running_page(self):
        fx = self.fx
        fx.write_large("src/big.lsp", 40)
        fx.write("out/big.htm", OLD_PAGE)
        self.guard()
        p = fx.start(*self.options, "-o", "out", "src/big.lsp")
        fx.wait_for_temporary(p)
        p.send_signal(signal.SIGINT)
        # Two interrupts pending at once count as one (a loaded machine may not run the
        # process in between): interrupt again until one counts as the second.
        while p.poll() is None:
            time.sleep(0.01)
            p.send_signal(signal.SIGINT)
        _, err = p.communicate(timeout=120)
        self.assertEqual(p.returncode, -signal.SIGINT, err)
        self.assertEqual(fx.path("out/big.htm").read_bytes(), OLD_PAGE)
        self.assert_untouched_and_clean()

    def test_reader_of_the_page_list_goes_away(self):
        # `tarnwick -v ... | head -1`: SIGPIPE ends the batch like Ctrl-C.
        pages = self.batch_with_previous_pages()
        self.guard()
        p = self.fx.start("-v", "-j", "2", "-o", "out", "src/batch")
        first = p.stdout.readline()
        self.assertTrue(first.endswith(b".htm\n"), first)
        p.stdout.close()
        err = p.stderr.read()
        p.wait(timeout=120)
        self.assertEqual(p.returncode, -signal.SIGPIPE, err)
        new = self.assert_old_or_whole(pages)
        self.assertLess(new, len(pages), "SIGPIPE did not stop the batch")
        self.assert_untouched_and_clean()

    def test_signal_ends_a_run_blocked_on_its_output(self):
        # -v into a pipe that nobody reads: once it is full the run waits on it. SIGTERM
        # lets running jobs finish, but a run that no longer reads or writes a file ends
        # after a few seconds (it waited for ever), as at a second interrupt.
        fx = self.fx
        for i in range(6000):
            fx.write(f"src/many/s{i:04}.lsp", b"(princ)\n")
        self.guard()
        p = fx.start(*self.options, "-v", "-j", "2", "-o", "out", "src/many")
        try:
            count, stable = -1, 0
            while stable < 10:  # no new page for a second: the pipe is full
                time.sleep(0.1)
                now = len(os.listdir(fx.path("out"))) if fx.path("out").is_dir() else 0
                stable = stable + 1 if now == count and now > 0 else 0
                count = now
            self.assertIsNone(p.poll(), "the run was not held by its output")
            p.send_signal(signal.SIGTERM)
            p.wait(timeout=60)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            p.stdout.close()
            p.stderr.close()
        self.assertEqual(p.returncode, -signal.SIGTERM)
        self.assertLess(count, 6000)
        for page in fx.path("out").iterdir():
            if page.name not in self.side_files:
                self.assertTrue(self.whole(page.read_bytes()), page)
        self.assert_untouched_and_clean()

    # --- Two runs, odd sources -------------------------------------------------------------

    def test_two_runs_into_one_folder(self):
        # Both write the same pages at once; each page is whole and wholly one run's.
        fx = self.fx
        names = [f"p{i}" for i in range(6)]
        for run in ("one", "two"):
            for n in names:
                fx.write_large(f"{run}/{n}.lsp", 8)
        for run in ("one", "two"):
            r = fx.run(*self.options, "-q", "-o", f"ref-{run}", run)
            self.assertEqual(r.returncode, 0, r.stderr)
        files = [f"{n}.htm" for n in names] + list(self.side_files)
        refs = {run: {f: fx.path(f"ref-{run}/{f}").read_bytes() for f in files} for run in ("one", "two")}
        self.guard()
        for _ in range(3):
            runs = [fx.start(*self.options, "-q", "-j", "3", "-o", "out", run) for run in ("one", "two")]
            for p in runs:
                _, err = p.communicate(timeout=120)
                self.assertEqual(p.returncode, 0, err)
            for f in files:
                data = fx.path(f"out/{f}").read_bytes()
                self.assertTrue(data in (refs["one"][f], refs["two"][f]), f"out/{f} mixes the runs")
        self.assert_untouched_and_clean()

    def test_source_whose_reported_size_is_zero(self):
        fx = self.fx
        expected = pathlib.Path("/proc/version").read_bytes()
        if os.stat("/proc/version").st_size != 0 or not expected:
            self.skipTest("/proc/version reports its size here")
        r = fx.run("-o", "out", "/proc/version")
        self.assertEqual(r.returncode, 0, r.stderr)
        page = fx.path("out/vershtm").read_bytes()
        self.assertTrue(whole(page))
        body = page[page.index(b"<PRE>\r\n") + 7:-len(TAIL)]
        text = body.replace(b"&lt;", b"<").replace(b"&gt;", b">").replace(b"&quot;", b'"').replace(b"&amp;", b"&")
        text = re.sub(rb'<FONT COLOR="#[0-9A-F]{6}">|</FONT>|</?[BI]>', b"", text)
        self.assertEqual(text, expected.rstrip(b"\n").replace(b"\n", b"\r\n") + b"\r\n")


class WritePathNamedTemporaries(WritePath):
    """The same cases where a page's temporary cannot be an unnamed file: without /proc
    (in a mount namespace of its own) each temporary has a name in the page's folder."""
    wrap = ("unshare", "--mount", "--propagation", "private", "sh", "-c", 'umount -l /proc && exec "$0" "$@"')

    def setUp(self):
        if shutil.which("unshare") is None:
            self.skipTest("no unshare command")
        probe = subprocess.run([*self.wrap, "true"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest(f"no mount namespace here: {probe.stderr.decode().strip()}")
        super().setUp()

    def test_source_whose_reported_size_is_zero(self):
        self.skipTest("needs /proc")


OTHER_FORMAT_CASES = {"links_in_the_pages_place_are_replaced", "disk_full_mid_page", "signal_during_a_large_page",
                      "second_ctrl_c_abandons_the_running_page", "signal_ends_a_run_blocked_on_its_output",
                      "two_runs_into_one_folder"}


class Html5(WritePath):
    """The html5 format's pages, through the same file layer."""
    options = ("--format", "html5")
    head, tail = b"<!DOCTYPE html>\n", b"</html>\n"
    cases = OTHER_FORMAT_CASES


class Site(Html5):
    """A site's pages, index.html and symbols.json."""
    options = ("--site",)
    side_files = ("index.html", "symbols.json")


class Html5NamedTemporaries(WritePathNamedTemporaries, Html5):
    pass


class SiteNamedTemporaries(WritePathNamedTemporaries, Site):
    pass


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    TARNWICK = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])
