#!/usr/bin/env python3
"""What the command-line converter says, as a table: the arguments, the stderr lines
expected (all of them, in order) and the exit status; some rows also name the files of
the scratch folder, what stdout gets or where it goes, and what must be on disk after.
{s} in an expected line stands for the seconds of the summary. Rows marked tty run with
stderr on a terminal (a pseudo-terminal): there the progress line is drawn and erased,
and the lines compared are what the terminal shows at the end.

Usage: messages_test.py TARNWICK CASE...    (one CTest test per case)
       messages_test.py --list
"""
import os
import pathlib
import pty
import re
import resource
import select
import signal
import subprocess
import sys
import tempfile
import time

TRY = "Try 'tarnwick --help'."
LISP = b'(defun c:hi () (princ "hi"))\r\n'
GIF = b"GIF89a\x01\x00\x01\x00"


class Link:
    """A symbolic link to `target` in the case's files."""

    def __init__(self, target):
        self.target = target


def row(args, err, exit, files=None, **more):
    return dict(args=args, err=err, exit=exit, files=files or {}, **more)


CASES = {
    # Usage errors: the option or value named, a pointer to --help, status 2.
    "unknown_option": row(["-x", "a.lsp"], ["tarnwick: unknown option '-x'", TRY], 2),
    "unknown_option_without_source": row(["-x"], ["tarnwick: unknown option '-x'", TRY], 2),
    "unknown_long_option": row(["--frobnicate", "a.lsp"], ["tarnwick: unknown option '--frobnicate'", TRY], 2),
    "unknown_option_in_a_cluster": row(["-rx", "a.lsp"], ["tarnwick: unknown option '-x'", TRY], 2),
    "jobs_not_a_number": row(["-j", "abc", "a.lsp"], ["tarnwick: -j: 'abc' is not a number", TRY], 2),
    "jobs_long_not_a_number": row(["--jobs=4x", "a.lsp"], ["tarnwick: --jobs: '4x' is not a number", TRY], 2),
    "jobs_out_of_range": row(["-j", "0", "a.lsp"], ["tarnwick: -j: '0' is not between 1 and 1024", TRY], 2),
    "jobs_too_many": row(["-j", "99999999999999999999", "a.lsp"],
                         ["tarnwick: -j: '99999999999999999999' is not between 1 and 1024", TRY], 2),
    "option_without_its_value": row(["a.lsp", "-o"], ["tarnwick: option '-o' needs a value", TRY], 2),
    "empty_value_after_equals": row(["--output=", "src", "a.lsp"], ["tarnwick: option '--output' needs a value", TRY], 2,
                                    files={"a.lsp": LISP, "src/b.lsp": LISP}, absent=["src/a.htm", "a.htm"]),
    "empty_output_folder": row(["-o", "", "a.lsp"], ["tarnwick: -o: '' is not a folder name", TRY], 2,
                               files={"a.lsp": LISP}, absent=["a.htm"]),
    "empty_background": row(["--background", "", "a.lsp"], ["tarnwick: --background: '' is not a file name", TRY], 2,
                            files={"a.lsp": LISP}, absent=["a.htm"]),
    "value_option_given_twice_takes_the_last": row(
        ["-v", "-o", "one", "--output=two", "--format", "html5", "--format=classic", "-j", "2", "-j1", "a.lsp"],
        ["tarnwick: 1 page written, 0 failed, {s} s"], 0, files={"a.lsp": LISP}, stdout=["two/a.htm"],
        absent=["one"]),
    "no_source": row([], ["tarnwick: no SOURCE given", TRY], 2),
    "quiet_and_verbose": row(["-q", "-v", "a.lsp"], ["tarnwick: -q and -v cannot be used together", TRY], 2),
    "quiet_and_verbose_long": row(["--verbose", "--quiet", "a.lsp"],
                                  ["tarnwick: --quiet and --verbose cannot be used together", TRY], 2),
    "dash_dash_ends_the_options": row(["--", "-x.lsp"],
                                      ["tarnwick: -x.lsp: Unable to open input file. (No such file or directory)"], 1),
    "value_not_in_the_list": row(["--format", "xml", "a.lsp"],
                                 ["tarnwick: --format: 'xml' is not one of classic, html5", TRY], 2),
    "html5_option_without_html5": row(["--theme", "dark", "a.lsp"],
                                      ["tarnwick: --theme needs --format html5", TRY], 2),
    "help": row(["--help"], [], 0, stdout_starts="Usage: tarnwick [OPTION]... SOURCE...\n",
                stdout_has=["\nWhat to convert:\n", "\nWhere to write:\n", "\nHow it looks:\n",
                            "\nHow it runs:\n", "\nExamples:\n", "\nExit status: 0 ",
                            "  -o, --output DIR  ", "  -j, --jobs N  ",
                            "A SOURCE of - (alone) reads standard input and\nwrites its page to standard output."],
                stdout_lacks=["REQUIRED", "UINT", "TEXT:", ":{", "[1 - 1024]", "POSITIONALS", "OPTIONS:"]),
    "version": row(["--version"], [], 0, stdout_starts="tarnwick 1."),

    # A source that cannot be opened: the job's message, then the system's cause.
    "missing_source": row(["missing.lsp"],
                          ["tarnwick: missing.lsp: Unable to open input file. (No such file or directory)"], 1),
    "source_is_a_folder_of_sources": row(["-v", "src.lsp/a.lsp/"],
                                         ["tarnwick: src.lsp/a.lsp/: Unable to open input file. (Not a directory)",
                                          "tarnwick: 0 pages written, 1 failed, {s} s"], 1,
                                         files={"src.lsp/a.lsp": LISP}),

    "html5_page_that_is_its_source": row(["--format", "html5", "a.htm"],
                                         ["tarnwick: a.htm: Unable to open output file. (the page is the source "
                                          "itself)"], 1, files={"a.htm": LISP}, present={"a.htm": LISP}),

    # A shared stylesheet never takes the place of a source, a page or a file of the site.
    "stylesheet_named_as_its_source": row(
        ["--format", "html5", "--stylesheet", "a.LSP", "a.LSP"],
        ["tarnwick: --stylesheet: 'a.LSP': a name ending in .lsp is the name of a source", TRY], 2,
        files={"a.LSP": LISP}, present={"a.LSP": LISP}, absent=["a.htm"]),
    "stylesheet_named_as_a_source_of_another_name": row(
        ["--format", "html5", "--stylesheet", "notes", "notes"],
        ["tarnwick: --stylesheet: 'notes': it would take the place of the source notes", TRY], 2,
        files={"notes": LISP}, present={"notes": LISP}, absent=["nohtm"]),
    "stylesheet_named_as_a_page": row(
        ["--format", "html5", "--stylesheet", "a.htm", "-o", "out", "a.lsp"],
        ["tarnwick: --stylesheet: 'a.htm': it would take the place of the page of a.lsp", TRY], 2,
        files={"a.lsp": LISP}, absent=["out"]),
    "stylesheet_named_as_the_site_index": row(
        ["--site", "--stylesheet", "index.html", "-o", "out", "a.lsp"],
        ["tarnwick: --stylesheet: 'index.html': the site writes its own index.html", TRY], 2,
        files={"a.lsp": LISP}, absent=["out"]),
    "stylesheet_named_as_the_background_copy": row(
        ["--format", "html5", "-b", "img/p.gif", "--stylesheet", "p.gif", "-o", "out", "a.lsp"],
        ["tarnwick: --stylesheet: 'p.gif': the background image's copy has that name", TRY], 2,
        files={"a.lsp": LISP, "img/p.gif": GIF}, absent=["out"]),

    # The summary counts distinct pages, and sources refused while planning as failed.
    "names_that_give_one_page": row(["-v", "a", "ab", "abc", ".ls"],
                                    ["tarnwick: warning: ab and a map to the same page ./htm; ab wins",
                                     "tarnwick: warning: abc and ab map to the same page ./htm; abc wins",
                                     "tarnwick: warning: .ls and abc map to the same page ./htm; .ls wins",
                                     "tarnwick: 1 page written, 0 failed, {s} s"], 0,
                                    files={"a": LISP, "ab": LISP, "abc": LISP, ".ls": LISP}, stdout=["./htm"]),
    "page_that_is_another_source": row(["-v", "-j", "1", "a.lsp", "b.lsp", "a.htm"],
                                       ["tarnwick: a.lsp: Unable to open output file. (its page ./a.htm is the "
                                        "source a.htm)",
                                        "tarnwick: a.htm: Unable to open input file. (No such file or directory)",
                                        "tarnwick: 1 page written, 2 failed, {s} s"], 1,
                                       files={"a.lsp": LISP, "b.lsp": LISP}, stdout=["./b.htm"]),

    # The same file named twice is converted once, silently.
    "same_file_named_twice": row(["-v", "-o", "out", "src", "src/", "src/a.lsp", "./src/a.lsp", "src/link.lsp"],
                                 ["tarnwick: 1 page written, 0 failed, {s} s"], 0,
                                 files={"src/a.lsp": LISP, "src/link.lsp": Link("a.lsp")},
                                 stdout=["out/a.htm"]),

    # A folder scan takes every name that ends in .lsp, any case, hidden or not.
    "folder_scan_rule": row(["-v", "-j", "1", "-o", "out", "src"], ["tarnwick: 4 pages written, 0 failed, {s} s"], 0,
                            files={"src/a.lsp": LISP, "src/.lsp": LISP, "src/.hidden.lsp": LISP,
                                   "src/x.LSP": LISP, "src/notes.txt": LISP, "src/a.lsp.bak": LISP,
                                   "src/lsp": LISP},
                            stdout=["out/.hidden.htm", "out/.htm", "out/a.htm", "out/x.htm"]),

    # -b IMAGE: read before any page, copied beside the pages.
    "background_missing": row(["-o", "out", "-b", "img/none.gif", "a.lsp"],
                              ["tarnwick: img/none.gif: cannot read the background image: No such file or directory"],
                              1, files={"a.lsp": LISP}, absent=["out", "out/a.htm"]),
    "background_a_folder": row(["-o", "out", "-b", "img", "a.lsp"],
                               ["tarnwick: img: cannot read the background image: Is a directory"],
                               1, files={"a.lsp": LISP, "img/x": b""}, absent=["out"]),
    "background_copied_per_folder": row(["-r", "-o", "out", "-b", "img/paper.gif", "src"], [], 0,
                                        files={"src/a.lsp": LISP, "src/sub/b.lsp": LISP, "img/paper.gif": GIF},
                                        present={"out/paper.gif": GIF, "out/sub/paper.gif": GIF}),
    "background_replaces_another_image": row(["-o", "out", "-b", "img/paper.gif", "a.lsp"], [], 0,
                                             files={"a.lsp": LISP, "img/paper.gif": GIF, "out/paper.gif": b"old"},
                                             present={"out/paper.gif": GIF}),
    "background_copy_fails": row(["-o", "out", "-b", "img/paper.gif", "a.lsp"],
                                 ["tarnwick: out/paper.gif: cannot copy the background image: Is a directory"], 1,
                                 files={"a.lsp": LISP, "img/paper.gif": GIF, "out/paper.gif/x": b""},
                                 absent=["out/paper.gif.tarnwick-new"]),
    "background_already_beside_the_pages": row(["-b", "paper.gif", "a.lsp"], [], 0,
                                               files={"a.lsp": LISP, "paper.gif": GIF},
                                               present={"paper.gif": GIF}),

    "background_copy_over_a_source": row(["-b", "img/a.lsp", "a.lsp"],
                                         ["tarnwick: -b: 'img/a.lsp': its copy would take the place of the source "
                                          "a.lsp", TRY], 2,
                                         files={"a.lsp": LISP, "img/a.lsp": GIF}, present={"a.lsp": LISP},
                                         absent=["a.htm"]),
    "background_copy_over_a_page": row(["-r", "-b", "img/b.htm", "-o", "out", "src"],
                                       ["tarnwick: -b: 'img/b.htm': its copy would take the place of the page of "
                                        "src/sub/b.lsp", TRY], 2,
                                       files={"src/a.lsp": LISP, "src/sub/b.lsp": LISP, "img/b.htm": GIF},
                                       absent=["out"]),

    # Standard output that cannot be written fails the run.
    "stdout_full": row(["-v", "a.lsp"], ["tarnwick: 1 page written, 0 failed, {s} s",
                                         "tarnwick: write error: No space left on device"], 1,
                       files={"a.lsp": LISP}, stdout_to="full"),
    "stdout_closed": row(["-v", "a.lsp"], ["tarnwick: 1 page written, 0 failed, {s} s",
                                           "tarnwick: write error: Bad file descriptor"], 1,
                         files={"a.lsp": LISP}, stdout_to="closed"),
    "help_to_full_stdout": row(["--help"], ["tarnwick: write error: No space left on device"], 1, stdout_to="full"),

    # "-": standard input to standard output; what cannot be read or written is named
    # with its cause.
    "stdin_is_a_folder": row(["-"], ["tarnwick: standard input: Is a directory"], 1, stdin="folder"),
    "stdin_closed": row(["-"], ["tarnwick: standard input: Bad file descriptor"], 1, stdin="closed"),
    "stdin_page_to_full_stdout": row(["-"], ["tarnwick: write error: No space left on device"], 1,
                                     stdin=LISP, stdout_to="full"),
    "stdin_html5_page_to_full_stdout": row(["--format", "html5", "-"],
                                           ["tarnwick: write error: No space left on device"], 1,
                                           stdin=LISP, stdout_to="full"),
    "stdin_nul_byte": row(["-"], ["tarnwick: stdin: NUL byte at offset 5: the 8 bytes from it on are not in the page"],
                          0, stdin=b"(a)\r\n\0garbage", stdout_to="null"),
    "stdin_html5_nul_byte": row(["--format", "html5", "--title", "t.lsp", "-"],
                                ["tarnwick: t.lsp: NUL byte at offset 5: the 8 bytes from it on are not in the page"],
                                0, stdin=b"(a)\r\n\0garbage", stdout_to="null"),
    "stdin_classic_title_outside_its_folder": row(
        ["--title", "../x.lsp", "-"],
        ["tarnwick: --title: '../x.lsp' is not a relative file name, which the classic page's title must be", TRY],
        2, stdin=LISP, stdout_to="null"),
    "stdin_classic_title_of_a_folder": row(
        ["--title", ".", "-"],
        ["tarnwick: --title: '.' is not a relative file name, which the classic page's title must be", TRY],
        2, stdin=LISP, stdout_to="null"),
    "stdin_classic_title_with_folders": row(["--title", "lib/a.lsp", "-"], [], 0, stdin=LISP, stdout_to="null"),
    "stdin_html5_title_of_any_text": row(["--format", "html5", "--title", "../x", "-"], [], 0, stdin=LISP,
                                         stdout_to="null"),
    "stdin_classic_page_without_a_temporary_folder": row(
        ["-"], ["tarnwick: cannot create a temporary folder: the folder of temporary files (TMPDIR) is not usable: "
                "Not a directory"], 1,
        files={"plain": b""}, stdin=LISP, env={"TMPDIR": "{root}/plain"}, stdout_to="null"),
    "stdin_nul_byte_quiet": row(["-q", "-"], [], 0, stdin=b"(a)\r\n\0garbage", stdout_to="null"),

    # A NUL byte ends the text, with a warning.
    "nul_byte": row(["a.lsp"], ["tarnwick: a.lsp: NUL byte at offset 5: the 8 bytes from it on are not in the page"],
                    0, files={"a.lsp": b"(a)\r\n\0garbage"}),
    "nul_byte_quiet": row(["-q", "a.lsp"], [], 0, files={"a.lsp": b"(a)\r\n\0garbage"}),
    "nul_byte_last": row(["a.lsp"], ["tarnwick: a.lsp: NUL byte at offset 3: the 1 byte from it on is not in the page"],
                         0, files={"a.lsp": b"(a)\0"}),
    "html5_nul_byte_last": row(["--format", "html5", "a.lsp"],
                               ["tarnwick: a.lsp: NUL byte at offset 3: the 1 byte from it on is not in the page"],
                               0, files={"a.lsp": b"(a)\0"}),

    # Control characters in names: quoted on a terminal, as they are on a pipe.
    "control_characters_on_a_terminal": row(
        ["-j", "1", "a\x1b[2Jb.lsp", "new\nline.lsp", "it's\t\x7f\\.lsp", "it's plain.lsp"],
        ["tarnwick: $'a\\033[2Jb.lsp': Unable to open input file. (No such file or directory)",
         "tarnwick: $'new\\nline.lsp': Unable to open input file. (No such file or directory)",
         "tarnwick: $'it\\'s\\t\\177\\\\.lsp': Unable to open input file. (No such file or directory)",
         "tarnwick: it's plain.lsp: Unable to open input file. (No such file or directory)",
         "tarnwick: 0 pages written, 4 failed, {s} s"], 1, tty=True),
    "control_characters_in_an_html5_write_error": row(
        ["--format", "html5", "-o", "out", "a\x1b[1mb.lsp"],
        ["tarnwick: $'out/a\\033[1mb.htm': File too large (converting $'a\\033[1mb.lsp')",
         "tarnwick: 0 pages written, 1 failed, {s} s"], 1,
        files={"a\x1b[1mb.lsp": LISP * 10000}, tty=True, file_limit=64 * 1024),
    "control_characters_in_a_folder_not_made": row(
        ["-o", "x\x1b[1m/out", "a.lsp"],
        ["tarnwick: $'x\\033[1m/out': cannot create folder: Not a directory",
         "tarnwick: a.lsp: Unable to open output file. (Not a directory)",
         "tarnwick: 0 pages written, 1 failed, {s} s"], 1,
        files={"x\x1b[1m": b"", "a.lsp": LISP}, tty=True),
    "control_characters_in_the_pages_of_a_site": row(
        ["--site", "-v", "-o", "out", "a\x1b[1mb.lsp"],
        ["$'out/a\\033[1mb.htm' (UTF-8)", "out/index.html", "out/symbols.json",
         "tarnwick: 1 page written, 0 failed, {s} s"], 0,
        files={"a\x1b[1mb.lsp": LISP}, tty="both"),
    "control_characters_in_the_failures_of_a_site": row(
        ["--site", "-j", "1", "-o", "out", "a\x1b[2Jb.lsp", "c\x1b[1md.lsp"],
        ["tarnwick: $'a\\033[2Jb.lsp': Unable to open input file. (No such file or directory)",
         "tarnwick: $'out/c\\033[1md.htm': File too large (converting $'c\\033[1md.lsp')",
         "tarnwick: 0 pages written, 2 failed, {s} s"], 1,
        files={"c\x1b[1md.lsp": LISP + b";" * 100000}, tty=True, file_limit=64 * 1024),
    "control_characters_on_a_pipe": row(
        ["-j", "1", "a\x1b[2Jb.lsp"],
        ["tarnwick: a\x1b[2Jb.lsp: Unable to open input file. (No such file or directory)"], 1),
}

# The Ctrl-C row is a test of its own below: its source count is large and its stderr
# is checked as the terminal received it.
CASE_NAMES = list(CASES) + ["interrupt_leaves_a_fresh_line"]


def expected_regex(line):
    return re.escape(line).replace(re.escape("{s}"), r"[0-9]+\.[0-9]{2}")


def make_files(root, files):
    for rel, content in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, Link):
            os.symlink(content.target, path)
        else:
            path.write_bytes(content)


def run_on_terminal(args, cwd, stdout=subprocess.DEVNULL, until=None, timeout=60, file_limit=None):
    """Runs with stderr on a pseudo-terminal; returns (status, bytes the terminal got).
    `until(data, process)` is called as output arrives (to send a signal, say). `stdout`
    "terminal" puts stdout on the same terminal; `file_limit` is a ulimit -f in bytes."""
    master, slave = pty.openpty()
    if stdout == "terminal":
        stdout = slave
    limit = None
    if file_limit is not None:
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, resource.RLIM_INFINITY))
    p = subprocess.Popen(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout, stderr=slave, preexec_fn=limit)
    os.close(slave)
    data = b""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the other side closed
                break
            if not chunk:
                break
            data += chunk
            if until:
                until(data, p)
        elif p.poll() is not None:
            break
    os.close(master)
    return p.wait(timeout=timeout), data


def screen_lines(data):
    """The lines a terminal shows at the end: carriage return and erase-line undone."""
    text = data.decode("utf-8", "surrogateescape").replace("\r\n", "\n")
    lines = []
    for line in text.split("\n"):
        line = line.split("\r\x1b[K")[-1].split("\r")[-1]
        if line:
            lines.append(line)
    return lines


def check_case(name, tarnwick):
    case = CASES[name]
    with tempfile.TemporaryDirectory(prefix="tarnwick-messages-") as tmp:
        root = pathlib.Path(tmp)
        make_files(root, case["files"])
        args = [tarnwick, *case["args"]]
        out = b""
        if case.get("tty"):
            status, data = run_on_terminal(args, root, stdout="terminal" if case["tty"] == "both" else subprocess.DEVNULL,
                                           file_limit=case.get("file_limit"))
            lines = screen_lines(data)
        else:
            target = case.get("stdout_to")
            if target == "full":
                stdout = open("/dev/full", "wb")
            elif target == "closed":
                stdout = None
            elif target == "null":
                stdout = subprocess.DEVNULL
            else:
                stdout = subprocess.PIPE
            source = case.get("stdin")
            if isinstance(source, bytes):
                stdin = subprocess.PIPE
            elif source == "folder":
                stdin = os.open(root, os.O_RDONLY)
            else:
                stdin = subprocess.DEVNULL
            env = dict(os.environ, **{k: v.format(root=root) for k, v in case.get("env", {}).items()})
            kwargs = dict(cwd=root, stdin=stdin, stderr=subprocess.PIPE, timeout=60, env=env)
            if isinstance(source, bytes):
                kwargs["input"] = source
                del kwargs["stdin"]
            closing = (" >&-" if target == "closed" else "") + (" <&-" if source == "closed" else "")
            if closing:
                r = subprocess.run(["sh", "-c", 'exec "$0" "$@"' + closing, *args], stdout=stdout, **kwargs)
            else:
                r = subprocess.run(args, stdout=stdout, **kwargs)
            if target == "full":
                stdout.close()
            if source == "folder":
                os.close(stdin)
            status, out = r.returncode, r.stdout or b""
            lines = r.stderr.decode("utf-8", "surrogateescape").split("\n")
            assert lines[-1] == "", f"stderr does not end with a line end: {r.stderr!r}"
            lines = lines[:-1]

        problems = []
        shown = " ".join(case["args"])
        if case.get("tty"):
            # Nothing reaches the terminal but text, line ends and the progress line's own
            # erase: a name's control characters are all quoted, in the progress line too.
            rest = data.replace(b"\r\x1b[K", b"").replace(b"\r\n", b"")
            stray = sorted({c for c in rest if c < 0x20 or c == 0x7F})
            if stray:
                problems.append(f"control bytes reached the terminal: {stray}")
        if status != case["exit"]:
            problems.append(f"exit status {status}, expected {case['exit']}")
        if len(lines) != len(case["err"]) or not all(
                re.fullmatch(expected_regex(e), l) for e, l in zip(case["err"], lines)):
            problems.append("stderr:\n  " + "\n  ".join(map(repr, lines)) +
                            "\nexpected:\n  " + "\n  ".join(map(repr, case["err"])))
        text_out = out.decode("utf-8", "surrogateescape")
        if "stdout" in case and text_out.splitlines() != case["stdout"]:
            problems.append(f"stdout {text_out.splitlines()}, expected {case['stdout']}")
        if "stdout_starts" in case and not text_out.startswith(case["stdout_starts"]):
            problems.append(f"stdout does not start with {case['stdout_starts']!r}: {text_out[:200]!r}")
        for part in case.get("stdout_has", []):
            if part not in text_out:
                problems.append(f"stdout lacks {part!r}")
        for part in case.get("stdout_lacks", []):
            if part in text_out:
                problems.append(f"stdout holds {part!r}")
        if any(len(line) > 80 for line in text_out.splitlines()):
            problems.append("a line of stdout is wider than 80 columns")
        for rel in case.get("absent", []):
            if os.path.lexists(root / rel):
                problems.append(f"{rel} exists")
        for rel, content in case.get("present", {}).items():
            if not (root / rel).is_file() or (root / rel).read_bytes() != content:
                problems.append(f"{rel} does not hold the expected bytes")
        if problems:
            print(f"tarnwick {shown!r}:\n" + "\n".join(problems))
            return 1
        return 0


def check_interrupt(tarnwick):
    """Ctrl-C during a batch on a terminal: the progress line is erased and the summary and
    'interrupted' stand on lines of their own, with nothing drawn after them."""
    with tempfile.TemporaryDirectory(prefix="tarnwick-messages-") as tmp:
        root = pathlib.Path(tmp)
        block = LISP * 4096
        make_files(root, {f"src/s{i:04}.lsp": block for i in range(2000)})
        sent = []

        def interrupt_once_drawn(data, p):
            if not sent and b"\x1b[K[" in data:
                p.send_signal(signal.SIGINT)
                sent.append(True)

        status, data = run_on_terminal([tarnwick, "-j", "2", "-o", "out", "src"], root,
                                       until=interrupt_once_drawn, timeout=120)
        problems = []
        if not sent:
            problems.append("no progress line was drawn")
        if status != -signal.SIGINT:
            problems.append(f"status {status}, expected the end by SIGINT")
        text = data.decode("utf-8", "surrogateescape")
        tail = re.search(r"\r\x1b\[K(tarnwick: [0-9]+ pages? written, 0 failed, [0-9.]+ s\r\n"
                         r"tarnwick: interrupted\r\n)$", text)
        if tail is None:
            problems.append(f"the terminal's last bytes: {text[-300:]!r}")
        elif "\x1b" in tail.group(1):
            problems.append("something was drawn after the summary")
        if problems:
            print("\n".join(problems))
            return 1
        return 0


def main(argv):
    if argv[1:] == ["--list"]:
        print("\n".join(CASE_NAMES))
        return 0
    if len(argv) < 3:
        sys.exit(__doc__)
    tarnwick = os.path.abspath(argv[1])
    status = 0
    for name in argv[2:]:
        if name == "interrupt_leaves_a_fresh_line":
            status |= check_interrupt(tarnwick)
        elif name in CASES:
            status |= check_case(name, tarnwick)
        else:
            sys.exit(f"no such case: {name}")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
