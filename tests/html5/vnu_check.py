#!/usr/bin/env python3
"""Checks html5 pages with the Nu Html Checker: no error and no warning, except the
checker's guess at the natural language of the text (comments may be in any language).

Usage: vnu_check.py VNU_JAR PAGE_OR_FOLDER...
Exit status 0 when every page passes, 1 when one does not, 77 (skipped) when the
checker or Java is missing (scripts/setup.sh vnu and scripts/npm-tools.sh install them).
"""
import json
import pathlib
import shutil
import subprocess
import sys

# The language guess: "This document appears to be written in ..." and the advice to
# declare a lang attribute.
LANGUAGE_GUESS = ("This document appears to be written in", "Consider adding a “lang” attribute")


def main():
    jar, targets = pathlib.Path(sys.argv[1]), sys.argv[2:]
    java = shutil.which("java")
    if not jar.is_file() or java is None:
        print(f"vnu_check: skipped: {'java' if java is None else jar} is missing "
              "(scripts/setup.sh vnu; scripts/npm-tools.sh BUILD_DIR)")
        return 77
    pages = []
    for t in map(pathlib.Path, targets):
        pages += sorted(t.rglob("*.html")) + sorted(t.rglob("*.htm")) if t.is_dir() else [t]
    pages = [p for p in pages if p.is_file()]
    if not pages:
        print("vnu_check: no pages to check")
        return 1
    result = subprocess.run([java, "-Xss16m", "-jar", str(jar), "--also-check-css", "--format", "json",
                             *map(str, pages)], capture_output=True, text=True)
    messages = json.loads(result.stderr or '{"messages": []}')["messages"]
    bad = [m for m in messages
           if not (m.get("type") == "info" and m.get("subType") == "warning"
                   and m.get("message", "").startswith(LANGUAGE_GUESS))]
    for m in bad:
        where = m.get("url", "").removeprefix("file:")
        print(f"{where}:{m.get('lastLine', '?')}: {m.get('type')}/{m.get('subType', '')}: {m.get('message')}")
    print(f"vnu_check: {len(pages)} pages, {len(bad)} problems")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
