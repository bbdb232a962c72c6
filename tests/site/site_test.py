#!/usr/bin/env python3
"""Sites built by the real binary over the fixture tree (tests/data/site/src): the links,
globals and marks of every page, index.html and symbols.json against the expected files
in tests/data/site/expected/, no dead link, the same bytes whatever -j and order, a
source that cannot be read, and hostile file names.

Usage: site_test.py TARNWICK
The expected files change only on purpose: TARNWICK_REGENERATE_GOLDEN=1 rewrites them.
"""
import html.parser
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import check_links  # noqa: E402

ROOT = HERE.parents[1]
FIXTURE = ROOT / "tests" / "data" / "site"
TARNWICK = None
REGENERATE = os.environ.get("TARNWICK_REGENERATE_GOLDEN") == "1"
# Where the sites built here are copied for the Nu Html Checker (site_pages_valid).
DUMP = os.environ.get("TARNWICK_SITE_DUMP")


def dump(name, out):
    if DUMP:
        target = pathlib.Path(DUMP) / name
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(out, target)


def run(*args, cwd=None):
    return subprocess.run([TARNWICK, *map(str, args)], cwd=cwd, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=120)


class Marks(html.parser.HTMLParser):
    """The site's marks in a page's code, one line each: links (but the line numbers),
    globals and missing loads, with the line they stand on and their text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.line, self.open, self.marks, self.in_code = 0, [], [], False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "pre":
            self.in_code = True
        if not self.in_code:
            return
        if tag == "a" and (a.get("class") == "n" or ("class" not in a and a.get("id", "").startswith("L"))):
            self.line = int(a["id"][1:])
            self.open.append(None)
            return
        classes = set((a.get("class") or "").split())
        mark = None
        if tag == "a" and "href" in a:
            mark = f"L{self.line} link {a['href']} title={a.get('title', '')!r}"
        elif classes & {"gl", "gc", "ml"}:
            mark = f"L{self.line} {' '.join(sorted(classes & {'gl', 'gc', 'ml'}))} title={a.get('title', '')!r}"
        elif tag == "button":
            mark = f"L{self.line} button {a.get('popovertarget')}"
        self.open.append([mark, ""] if mark else None)

    def handle_endtag(self, tag):
        if tag == "pre":
            self.in_code = False
        if not self.in_code or tag not in ("a", "span", "button"):
            return
        item = self.open.pop() if self.open else None
        if item:
            self.marks.append(f"{item[0]} text={item[1]!r}")

    def handle_data(self, data):
        for item in self.open:
            if item:
                item[1] += data


def page_marks(out):
    lines = []
    for page in sorted(out.rglob("*.htm")):
        m = Marks()
        m.feed(page.read_text(encoding="utf-8"))
        lines += [f"{page.relative_to(out).as_posix()} {mark}" for mark in m.marks]
    return "\n".join(lines) + "\n"


def all_files(out):
    return {p.relative_to(out).as_posix(): p.read_bytes() for p in sorted(out.rglob("*")) if p.is_file()}


class FixtureSite(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.work = pathlib.Path(cls.tmp.name)
        # A copy, so that the pages' modification times are the copy's, the same for every run.
        cls.src = cls.work / "src"
        shutil.copytree(FIXTURE / "src", cls.src)
        cls.out = cls.work / "out"
        cls.result = run("--site", "-r", "-j", "4", "-o", cls.out, cls.src)
        dump("fixture", cls.out)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def check_expected(self, name, actual):
        path = FIXTURE / "expected" / name
        if REGENERATE:
            path.parent.mkdir(exist_ok=True)
            path.write_text(actual, encoding="utf-8", newline="")
        self.assertEqual(actual, path.read_text(encoding="utf-8"), f"{name} differs from tests/data/site/expected/")

    def test_build_is_clean(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        self.assertEqual(self.result.stderr, "")
        self.assertEqual(sorted(all_files(self.out)),
                         ["app/helpers.htm", "app/main.htm", "index.html", "lib/shapes.htm", "symbols.json"])

    def test_marks_index_and_symbols_are_as_expected(self):
        self.check_expected("marks.txt", page_marks(self.out))
        self.check_expected("index.html", (self.out / "index.html").read_text(encoding="utf-8"))
        symbols = (self.out / "symbols.json").read_text(encoding="utf-8")
        json.loads(symbols)
        self.check_expected("symbols.json", symbols)

    def test_every_link_resolves(self):
        dead, pages = check_links.dead_links(self.out)
        self.assertEqual(dead, [])
        self.assertEqual(pages, 4)

    def test_names_from_the_sources_are_escaped(self):
        index = (self.out / "index.html").read_text(encoding="utf-8")
        self.assertIn("a&lt;b&amp;c&gt;", index)
        self.assertNotIn("a<b&c>", index)
        symbols = (self.out / "symbols.json").read_text(encoding="utf-8")
        self.assertNotIn("<", symbols)
        self.assertIn('"a\\u003cb\\u0026c\\u003e"', symbols)

    def test_html5_options_reach_every_page(self):
        out = self.work / "styled"
        r = run("--site", "-r", "--stylesheet", "site.css", "--theme", "dark", "--no-line-numbers", "--visual-lisp",
                "-o", out, self.src)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue((out / "site.css").is_file())
        page = (out / "lib" / "shapes.htm").read_text(encoding="utf-8")
        self.assertIn('<link rel="stylesheet" href="../site.css">', page)
        self.assertIn(".gl,.gc{", page)  # the notes' style stays in the page
        self.assertIn('id="L6"', page)   # the anchors stay without the gutter
        self.assertEqual(check_links.dead_links(out)[0], [])
        self.assertEqual(page_marks(out), page_marks(self.out), "the same links and marks")
        dump("styled", out)

    def test_same_bytes_whatever_jobs_and_order(self):
        sequential = self.work / "seq"
        self.assertEqual(run("--site", "-r", "-j", "1", "-o", sequential, self.src).returncode, 0)
        self.assertEqual(all_files(sequential), all_files(self.out))
        # Files named one by one, in two orders: one flat site, the same either way.
        files = sorted(self.src.rglob("*.lsp"))
        flat = [self.work / "flat1", self.work / "flat2"]
        self.assertEqual(run("--site", "-j", "3", "-o", flat[0], *files).returncode, 0)
        self.assertEqual(run("--site", "-j", "2", "-o", flat[1], *reversed(files)).returncode, 0)
        self.assertEqual(all_files(flat[0]), all_files(flat[1]))
        self.assertEqual(check_links.dead_links(flat[0])[0], [])


class Faults(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.work = pathlib.Path(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def test_a_source_that_cannot_be_read_is_left_out_with_a_note(self):
        shutil.copytree(FIXTURE / "src", self.work / "src")
        r = run("--site", "-o", "out", "src/app/main.lsp", "src/app/gone.lsp", "src/lib/shapes.lsp", cwd=self.work)
        self.assertEqual(r.returncode, 1)
        cause = "Unable to open input file. (No such file or directory)"
        self.assertEqual(r.stderr, f"tarnwick: src/app/gone.lsp: {cause}\n")
        index = (self.work / "out" / "index.html").read_text(encoding="utf-8")
        self.assertIn(f"<h2>Sources not read</h2>\n<ul>\n<li><code>gone.lsp</code>: {cause}</li>", index)
        self.assertNotIn('href="gone.htm"', index)
        self.assertTrue((self.work / "out" / "main.htm").is_file())
        self.assertFalse((self.work / "out" / "gone.htm").exists())
        self.assertEqual(check_links.dead_links(self.work / "out")[0], [])

    def test_a_page_that_cannot_be_written_is_not_linked_from_the_index(self):
        # shapes.lsp defines a name that main.lsp calls and is loaded by it: its page is a
        # folder here (refused at open, as any page), so the index lists it with the sources not read and links it nowhere.
        shutil.copytree(FIXTURE / "src", self.work / "src")
        (self.work / "out" / "shapes.htm").mkdir(parents=True)
        r = run("--site", "-o", "out", "src/app/main.lsp", "src/lib/shapes.lsp", cwd=self.work)
        self.assertEqual(r.returncode, 1)
        self.assertIn("src/lib/shapes.lsp: Unable to open output file. (Is a directory)", r.stderr)
        index = (self.work / "out" / "index.html").read_text(encoding="utf-8")
        self.assertIn("<h2>Sources not read</h2>\n<ul>\n<li><code>shapes.lsp</code>: Unable to open output file. "
                      "(Is a directory)</li>", index)
        self.assertNotIn("shapes.htm", index)
        self.assertIn("<td>1 not read</td>", index)
        self.assertTrue((self.work / "out" / "main.htm").is_file())
        dead = [d for d in check_links.dead_links(self.work / "out")[0] if d.startswith("index.html:")]
        self.assertEqual(dead, [])

    def test_a_built_in_name_links_only_where_the_run_defines_it(self):
        (self.work / "b.lsp").write_text("(defun f () (princ 1) (+ 1 2) (undefined-here))\n", encoding="utf-8")
        (self.work / "a.lsp").write_text("(defun princ (x) x)\n", encoding="utf-8")
        cases = [(["b.lsp"], []), (["a.lsp", "b.lsp"], ["princ"])]
        for n, (files, linked) in enumerate(cases):
            with self.subTest(files=files):
                out = self.work / f"out{n}"
                r = run("--site", "-o", out, *files, cwd=self.work)
                self.assertEqual(r.returncode, 0, r.stderr)
                calls = json.loads((out / "symbols.json").read_text(encoding="utf-8"))["calls"]
                listed = {c["name"]: c["definitions"] for c in calls}
                self.assertEqual(listed, {"undefined-here": [], **{name: [0] for name in linked}})
                page = (out / "b.htm").read_text(encoding="utf-8")
                self.assertEqual('href="a.htm#L1"' in page, bool(linked))

    def test_hostile_file_names_become_encoded_links_and_escaped_text(self):
        src = self.work / "src" / 'we <"ird"> & #x%'
        src.mkdir(parents=True)
        (src / "a&b <c> #1.lsp").write_text('(defun c:x () (y))\n(load "a&b <c> #2")\n', encoding="utf-8")
        (src / "a&b <c> #2.lsp").write_text("(defun y () 1)\n", encoding="utf-8")
        (src / "ctl\x1b.lsp").write_text("(defun z () 1)\n", encoding="utf-8")
        r = run("--site", "-r", "-o", "out", "src", cwd=self.work)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = self.work / "out"
        self.assertEqual(check_links.dead_links(out)[0], [])
        index = (out / "index.html").read_text(encoding="utf-8")
        self.assertIn("we &lt;&quot;ird&quot;&gt; &amp; #x%/", index)
        self.assertIn('href="we%20%3C%22ird%22%3E%20%26%20%23x%25/a%26b%20%3Cc%3E%20%231.htm"', index)
        # A control character as the page's code shows it: its picture.
        self.assertIn('%23x%25/ctl%1B.htm">ctl\u241b.lsp</a>', index)
        # And in the page's title and heading, so that it passes the markup checker.
        dump("hostile", out)
        control = (out / 'we <"ird"> & #x%' / "ctl\x1b.htm").read_text(encoding="utf-8")
        self.assertIn("ctl\u241b.lsp</title>", control)
        self.assertIn("ctl\u241b.lsp</h1>", control)
        page = (out / 'we <"ird"> & #x%' / "a&b <c> #1.htm").read_text(encoding="utf-8")
        self.assertIn('href="a%26b%20%3Cc%3E%20%232.htm#L1"', page)

    def test_site_needs_an_output_folder(self):
        (self.work / "a.lsp").write_text("(defun f () 1)\n")
        r = run("--site", "a.lsp", cwd=self.work)
        self.assertEqual(r.returncode, 2)
        self.assertIn("--site needs an output folder", r.stderr)
        self.assertFalse((self.work / "a.htm").exists())


if __name__ == "__main__":
    TARNWICK = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
