#!/usr/bin/env python3
"""Opens pages made by the converter in headless Chromium and checks the DOM that the
browser built after the page's script ran: the "Last Modified" line the script writes,
the colours of the worked example as FONT elements, and the PRE text against the source.

Usage: browser_test.py TARNWICK [--screenshot PNG]
The browser runs with a fresh profile, no network and no background services.
"""
import datetime
import html.parser
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
TARNWICK = None
SCREENSHOT = None

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "wbr"}


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent, self.children = tag, dict(attrs), parent, []

    def text(self):
        return "".join(c if isinstance(c, str) else c.text() for c in self.children)

    def find_all(self, tag):
        for c in self.children:
            if isinstance(c, Node):
                if c.tag == tag:
                    yield c
                yield from c.find_all(tag)


class TreeBuilder(html.parser.HTMLParser):
    """The serialised DOM is well formed, so a plain stack rebuilds the tree."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node("#document", [], None)
        self.cur = self.root

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.cur)
        self.cur.children.append(node)
        if tag not in VOID:
            self.cur = node

    def handle_endtag(self, tag):
        node = self.cur
        while node is not self.root and node.tag != tag:
            node = node.parent
        if node is not self.root:
            self.cur = node.parent

    def handle_data(self, data):
        self.cur.children.append(data)


def chromium_command(profile, *args):
    binary = shutil.which("chromium") or shutil.which("chromium-browser")
    if binary is None:
        raise unittest.SkipTest("chromium is not installed (scripts/setup.sh browser)")
    cmd = [binary, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--disable-extensions", "--host-resolver-rules=MAP * ~NOTFOUND",
           "--proxy-server=127.0.0.1:9", f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        cmd.append("--no-sandbox")  # the sandbox refuses to start as root
    return cmd + list(args)


def browse(page, workdir, *args):
    profile = tempfile.mkdtemp(prefix="profile-", dir=workdir)
    result = subprocess.run(chromium_command(profile, *args, page.as_uri()), capture_output=True,
                            timeout=120, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise AssertionError(f"chromium failed ({result.returncode}): {result.stderr.decode(errors='replace')[-2000:]}")
    return result.stdout.decode("utf-8")


def dom_of(page, workdir):
    builder = TreeBuilder()
    builder.feed(browse(page, workdir, "--dump-dom"))
    builder.close()
    return builder.root


# The worked example of the scanner, with lines around it that reach the other colours.
WORKED = '(setq x "a<b" n 12) ; note'
SOURCE = (
    WORKED + "\r\n"
    ";;; header & <tags> \"quoted\"\r\n"
    "(defun c:demo (/ s)\r\n"
    "  (setq s \"first line\r\n"
    "second line; not a comment\")\r\n"
    "  (if (>= (strlen s) 0x1F) #t nil)\r\n"
    "  (princ \"a\\\"b\") (SETQ y (* 2 -3))\r\n"
    ")\r\n"
)


def convert(workdir, sources, *options):
    out = workdir / "pages"
    result = subprocess.run([TARNWICK, "-q", "-j", "1", "-o", str(out), *options, *map(str, sources)],
                            capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise AssertionError(f"tarnwick failed ({result.returncode}): {result.stderr}")
    return out


def browser_text(source_bytes):
    """The text a browser gives for a PRE body: it reads CR LF and a lone CR as LF."""
    text = source_bytes.decode("latin-1")
    return text.replace("\r\n", "\n").replace("\r", "\n")


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="tarnwick-browser-")
        cls.work = pathlib.Path(cls.tmp.name)
        src = cls.work / "src"
        src.mkdir()
        (src / "worked.lsp").write_bytes(SOURCE.encode("ascii"))
        cls.examples = sorted((ROOT / "examples").glob("*.lsp"))
        cls.pages = convert(cls.work, [src / "worked.lsp", *cls.examples], "--visual-lisp")
        cls.worked_page = cls.pages / "worked.htm"
        cls.worked_dom = dom_of(cls.worked_page, cls.work)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_script_writes_last_modified(self):
        body = next(self.worked_dom.find_all("body"))
        match = re.search(r"Last Modified: (\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)", body.text())
        self.assertIsNotNone(match, "the page script wrote no Last Modified line")
        # A file page's lastModified is the file's own time, in local time.
        shown = datetime.datetime.strptime(match.group(1), "%m/%d/%Y %H:%M:%S")
        mtime = datetime.datetime.fromtimestamp(self.worked_page.stat().st_mtime).replace(microsecond=0)
        self.assertLessEqual(abs((shown - mtime).total_seconds()), 1)

    def test_worked_example_colours(self):
        pre = next(self.worked_dom.find_all("pre"))
        first_line = []
        for node in pre.find_all("font"):
            if WORKED.find(node.text()) < 0:
                break
            first_line.append(node)
        got = [(f.attrs.get("color"), f.text(), f.parent.tag) for f in first_line]
        self.assertEqual(got, [
            ("#800000", "(", "pre"),
            ("#0000FF", "setq", "b"),
            ("#FF0000", '"a<b"', "pre"),
            ("#800080", "12", "pre"),
            ("#800000", ")", "pre"),
            ("#008000", "; note", "pre"),
        ])
        comment = first_line[-1]
        self.assertEqual([c.tag for c in comment.children if isinstance(c, Node)], ["i"])
        self.assertEqual(pre.text().split("\n")[0], WORKED)

    def test_other_colours(self):
        pre = next(self.worked_dom.find_all("pre"))
        fonts = [(f.attrs.get("color"), f.text()) for f in pre.find_all("font")]
        self.assertIn(("#008000", ';;; header & <tags> "quoted"'), fonts)
        self.assertIn(("#FF0000", '"first line\nsecond line; not a comment"'), fonts)
        self.assertIn(("#0000FF", "#"), fonts)
        self.assertIn(("#0000FF", "SETQ"), fonts)
        self.assertIn(("#FF0000", '"a\\"b"'), fonts)

    def test_pre_text_equals_source(self):
        for source in [self.work / "src" / "worked.lsp", *self.examples]:
            with self.subTest(source=source.name):
                page = self.pages / (source.name[:-3] + "htm")
                dom = dom_of(page, self.work)
                pre = next(dom.find_all("pre"))
                self.assertEqual(pre.text(), browser_text(source.read_bytes()))
                self.assertEqual(next(dom.find_all("h1")).text(), source.name)
                self.assertEqual(next(dom.find_all("title")).text(), str(source))

    def test_names_cannot_add_markup(self):
        # A file name and a background name that would be markup if written unescaped.
        name = "<img src=x onerror=\"document.title='injected'\">.lsp"
        background = 'bg.gif" onload="document.title=\'injected\''
        src = self.work / "names"
        src.mkdir()
        (src / name).write_bytes(b"(princ)\r\n")
        images = self.work / "img"
        images.mkdir()
        (images / background).write_bytes(b"GIF89a")
        pages = convert(self.work / "names", [src / name], "-b", str(images / background))
        dom = dom_of(pages / (name[:-3] + "htm"), self.work)
        self.assertEqual(list(dom.find_all("img")), [])
        self.assertEqual(next(dom.find_all("h1")).text(), name)
        self.assertEqual(next(dom.find_all("title")).text(), str(src / name))
        self.assertEqual(next(dom.find_all("body")).attrs, {"background": background})

    def test_screenshot(self):
        if SCREENSHOT is None:
            self.skipTest("no --screenshot given")
        page = self.pages / (self.examples[0].name[:-3] + "htm") if self.examples else self.worked_page
        target = pathlib.Path(SCREENSHOT).resolve()
        target.parent.mkdir(parents=True, exist_ok=True)
        browse(page, self.work, f"--screenshot={target}", "--window-size=1000,900", "--hide-scrollbars")
        self.assertTrue(target.exists() and target.stat().st_size > 1000, "no screenshot written")


if __name__ == "__main__":
    args = sys.argv[1:]
    if "--screenshot" in args:
        i = args.index("--screenshot")
        SCREENSHOT = args[i + 1]
        del args[i:i + 2]
    if not args:
        sys.exit(__doc__)
    TARNWICK = os.path.abspath(args[0])
    unittest.main(argv=[sys.argv[0], "-v"] + args[1:])
