#!/usr/bin/env python3
"""The html5 format and standard input through the real command-line converter: the
options, the encodings with their warnings, the shared stylesheet, standard input and
output in both formats, and the usage errors. Every html5 page it writes is copied to
PAGE_DUMP for the markup checker.

Usage: html5_cli_test.py TARNWICK PAGE_DUMP
"""
import datetime
import html
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TARNWICK = None
DUMP = None

LISP = (b'(defun c:demo (/ pt) ; draws\r\n'
        b'  (setq pt (getpoint "\\nCentre: "))\r\n'
        b'  (princ "a & <b>"))\r\n')


def code_text(page):
    """The code part of a page with the tags out and the entities read."""
    code = page.split("<code>", 1)[1].rsplit("</code></pre>", 1)[0]
    return html.unescape(re.sub(r"<[^>]*>", "", code))


class Html5CliTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="tarnwick-html5-cli-")
        self.root = pathlib.Path(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, rel, data):
        path = self.root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        return path

    def run_cli(self, *args, stdin=b""):
        return subprocess.run([TARNWICK, *args], cwd=self.root, input=stdin, capture_output=True)

    def page(self, rel):
        data = (self.root / rel).read_bytes()
        name = self.id().rsplit(".", 1)[-1] + "-" + str(rel).replace("/", "-") + ".html"
        (DUMP / name).write_bytes(data)
        return data.decode("utf-8")

    def test_classic_stays_the_default_byte_for_byte(self):
        self.write("src/a.lsp", LISP)
        self.assertEqual(self.run_cli("-q", "-o", "plain", "src/a.lsp").returncode, 0)
        self.assertEqual(self.run_cli("-q", "--format", "classic", "-o", "named", "src/a.lsp").returncode, 0)
        plain = (self.root / "plain/a.htm").read_bytes()
        self.assertEqual(plain, (self.root / "named/a.htm").read_bytes())
        self.assertTrue(plain.startswith(b"<HTML>\r\n"))

    def test_html5_page(self):
        src = self.write("src/a.lsp", LISP)
        os.utime(src, (1766570676, 1766570676))
        self.write("img/paper 1.gif", b"GIF89a")
        r = self.run_cli("--format", "html5", "-o", "out", "-b", "img/paper 1.gif", "src/a.lsp")
        self.assertEqual(r.returncode, 0, r.stderr)
        page = self.page("out/a.htm")
        self.assertTrue(page.startswith('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'))
        self.assertNotIn("\r", page)
        self.assertIn("<h1>a.lsp</h1>", page)
        self.assertIn('<time datetime="2025-12-24T10:04:36Z">', page)
        self.assertIn('background-image:url(&quot;paper%201.gif&quot;)', page)
        self.assertEqual((self.root / "out/paper 1.gif").read_bytes(), b"GIF89a")
        self.assertEqual(code_text(page), LISP.decode().replace("\r\n", "\n"))
        self.assertIn('<a class="n" id="L3" href="#L3"></a>', page)
        self.assertIn('<span class="nc">c:demo</span>', page)

    def test_options_of_the_look(self):
        self.write("src/a.lsp", LISP + b"(vla-get-name x)\r\n")
        r = self.run_cli("--format", "html5", "-o", "out", "--theme", "dark", "--no-line-numbers",
                         "--visual-lisp", "src/a.lsp")
        self.assertEqual(r.returncode, 0, r.stderr)
        page = self.page("out/a.htm")
        self.assertNotIn('class="n"', page)
        self.assertIn('<a id="L4"></a>', page)
        self.assertIn('<span class="kv">vla-get-name</span>', page)
        self.assertNotIn("prefers-color-scheme", page)
        self.assertIn(":root{color-scheme:dark", page)

    def test_shared_stylesheet_written_once_and_linked_from_mirrored_folders(self):
        self.write("src/a.lsp", LISP)
        self.write("src/sub/deep/b.lsp", LISP)
        r = self.run_cli("--format", "html5", "-r", "-o", "out", "--stylesheet", "look.css", "--theme", "light", "src")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(p.relative_to(self.root / "out").as_posix() for p in (self.root / "out").rglob("*")
                                if p.is_file()), ["a.htm", "look.css", "sub/deep/b.htm"])
        css = (self.root / "out/look.css").read_text()
        self.assertIn(":root{color-scheme:light", css)
        top, deep = self.page("out/a.htm"), self.page("out/sub/deep/b.htm")
        for page, href in ((top, "look.css"), (deep, "../../look.css")):
            self.assertIn(f'<link rel="stylesheet" href="{href}">', page)
            self.assertNotIn("<style>", page)
        # Without -o, each folder that gets a page gets the stylesheet.
        r = self.run_cli("--format", "html5", "-r", "--stylesheet", "s.css", "src")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue((self.root / "src/s.css").is_file() and (self.root / "src/sub/deep/s.css").is_file())
        self.assertIn('href="s.css"', self.page("src/sub/deep/b.htm"))

    def test_encodings(self):
        sjis = '(setq s "表示") ; ソ\r\n'.encode("cp932")
        self.write("src/j.lsp", sjis)
        self.write("src/bad.lsp", b'(princ "\xff\xfe ok")\r\n; \xff\r\n')
        self.write("src/latin.lsp", "; Rayon du cercle (diamètre / 2) et périmètre\r\n(princ)\r\n".encode("cp1252"))
        self.write("src/mac.lsp", b"; caf\x8e \xdb\r\n")
        self.write("src/jis.lsp", '(princ "表示")\n'.encode("iso2022_jp"))
        self.write("src/hebrew.lsp", "; שלום\n".encode("iso8859_8"))
        cases = [
            (["--encoding", "macintosh"], "mac.lsp", r"\(macintosh\)", "; café €\n", None),
            (["--encoding", "iso-2022-jp"], "jis.lsp", r"\(ISO-2022-JP\)", '(princ "表示")\n', None),
            (["--encoding", "iso-8859-8-i"], "hebrew.lsp", r"\(ISO-8859-8-I\)", "; שלום\n", None),
            # args, source, the encoding -v names, the text shown, a warning (regex) or None
            (["--encoding", "shift_jis"], "j.lsp", r"\(Shift_JIS\)", '(setq s "表示") ; ソ\n', None),
            (["--encoding", "utf-8"], "bad.lsp", r"\(UTF-8\)", '(princ "\ufffd\ufffd ok")\n; \ufffd\n',
             r"^tarnwick: src/bad\.lsp: 3 byte sequences not valid in UTF-8, shown as U\+FFFD$"),
            ([], "latin.lsp", r"\(windows-125\d|ISO-8859-\d+, detected\)|\(windows-1252\)",
             "; Rayon du cercle (diamètre / 2) et périmètre\n(princ)\n", None),
        ]
        for args, name, chosen, text, warning in cases:
            with self.subTest(name=name):
                r = self.run_cli("--format", "html5", "-v", "-o", "out", *args, "src/" + name)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertRegex(r.stdout.decode(), r"out/" + re.escape(name[:-3]) + r"htm " + chosen)
                self.assertEqual(code_text(self.page("out/" + name[:-3] + "htm")), text)
                if warning:
                    self.assertRegex(r.stderr.decode(), re.compile(warning, re.M))
                else:
                    self.assertNotIn("U+FFFD", r.stderr.decode())
        # -q keeps the warning back.
        r = self.run_cli("--format", "html5", "-q", "--encoding", "utf-8", "-o", "q", "src/bad.lsp")
        self.assertEqual((r.returncode, r.stderr), (0, b""))

    def test_nul_and_closing_ctrl_z(self):
        self.write("src/n.lsp", b"(princ)\r\n\x1a\x00garbage")
        r = self.run_cli("--format", "html5", "-o", "out", "src/n.lsp")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"src/n.lsp: NUL byte at offset 10: the 8 bytes from it on are not in the page", r.stderr)
        self.assertEqual(code_text(self.page("out/n.htm")), "(princ)\n")

    def test_control_characters_of_a_file_name_shown_as_in_the_body(self):
        # In the title and the heading as the body shows them, so that the page stays valid.
        self.write("src/h\x1b[2Jx\x7f.lsp", b"(princ)\n")
        r = self.run_cli("--format", "html5", "-o", "out", "src/h\x1b[2Jx\x7f.lsp")
        self.assertEqual(r.returncode, 0, r.stderr)
        page = (self.root / "out/h\x1b[2Jx\x7f.htm").read_text(encoding="utf-8")
        (DUMP / "control-name.html").write_text(page, encoding="utf-8")
        self.assertIn("<title>h\u241b[2Jx\u2421.lsp</title>", page)
        self.assertIn("<h1>h\u241b[2Jx\u2421.lsp</h1>", page)
        r = self.run_cli("--format", "html5", "--title", b"t\x01\xe9.lsp", "-", stdin=b"(princ)")
        self.assertIn("<h1>t\u2401\ufffd.lsp</h1>", r.stdout.decode("utf-8"))

    def test_standard_input_and_output(self):
        r = self.run_cli("--format", "html5", "-", stdin=LISP)
        self.assertEqual(r.returncode, 0, r.stderr)
        page = r.stdout.decode()
        (DUMP / "stdin-html5.html").write_text(page)
        self.assertIn("<title>stdin</title>", page)
        self.assertEqual(code_text(page), LISP.decode().replace("\r\n", "\n"))
        r = self.run_cli("--format", "html5", "--title", "a <b>.lsp", "-", stdin=b"(princ)")
        self.assertIn("<h1>a &lt;b&gt;.lsp</h1>", r.stdout.decode())
        # Classic: the page a file of that name gives.
        self.write("stdin", LISP)
        self.assertEqual(self.run_cli("-q", "-o", "out", "stdin").returncode, 0)
        r = self.run_cli("-", stdin=LISP)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, (self.root / "out/sthtm").read_bytes())
        r = self.run_cli("--title", "demo.lsp", "-", stdin=LISP)
        self.assertIn(b"<TITLE>demo.lsp</TITLE>", r.stdout)
        self.assertEqual(list(self.root.iterdir()).count(self.root / "demo.lsp"), 0)

    def test_usage_errors(self):
        self.write("a.lsp", LISP)
        cases = [
            (["-", "a.lsp"], "goes alone"),
            (["-o", "out", "-"], "not to -o"),
            (["--title", "x", "a.lsp"], "--title is for"),
            (["--theme", "dark", "a.lsp"], "--theme needs --format html5"),
            (["--format", "html5", "--encoding", "klingon", "a.lsp"], "no encoding is named klingon"),
            (["--format", "html5", "--stylesheet", "css/a.css", "a.lsp"], "a file name without folders"),
            (["--format", "html5", "--theme", "blue", "a.lsp"], "blue"),
            (["--format", "html6", "a.lsp"], "html6"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = self.run_cli(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr.decode())
                self.assertFalse((self.root / "out").exists())


if __name__ == "__main__":
    TARNWICK = os.path.abspath(sys.argv[1])
    DUMP = pathlib.Path(sys.argv[2]) / "cli"
    DUMP.mkdir(parents=True, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v"])
