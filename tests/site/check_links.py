#!/usr/bin/env python3
"""Checks the links of a site: every href of every page (*.htm, *.html) below ROOT resolves to a
file of the site (no scheme, no way out of ROOT), every #fragment to an element with
that id in the file it names, and every popovertarget to an id of its own page.

Usage: check_links.py ROOT   (prints each dead link; exit status 1 when there is one)
"""
import html.parser
import pathlib
import sys
import urllib.parse


class LinkParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids, self.hrefs, self.popovers = set(), [], []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if "id" in a:
            self.ids.add(a["id"])
        if tag in ("a", "link", "area") and "href" in a:
            self.hrefs.append(a["href"])
        if "popovertarget" in a:
            self.popovers.append(a["popovertarget"])


def parse(path):
    p = LinkParser()
    p.feed(path.read_text(encoding="utf-8"))
    return p


def dead_links(root):
    root = pathlib.Path(root).resolve()
    parsed = {f: parse(f) for f in sorted(root.rglob("*")) if f.suffix in (".htm", ".html") and f.is_file()}
    dead = []
    for page, p in list(parsed.items()):
        where = page.relative_to(root)
        for href in p.hrefs:
            parts = urllib.parse.urlsplit(href)
            if parts.scheme or parts.netloc or parts.query:
                dead.append(f"{where}: {href}: not a link within the site")
                continue
            target = page
            if parts.path:
                target = (page.parent / urllib.parse.unquote(parts.path)).resolve()
                if root not in target.parents or not target.is_file():
                    dead.append(f"{where}: {href}: no such file of the site")
                    continue
            if parts.fragment:
                if target not in parsed:
                    parsed[target] = parse(target)
                if urllib.parse.unquote(parts.fragment) not in parsed[target].ids:
                    dead.append(f"{where}: {href}: no element with that id")
        for target in p.popovers:
            if target not in p.ids:
                dead.append(f"{where}: popovertarget {target}: no element with that id")
    return dead, len(parsed)


def main():
    dead, pages = dead_links(sys.argv[1])
    for line in dead:
        print(line)
    if not pages:
        print("no HTML files")
        return 1
    return 1 if dead else 0


if __name__ == "__main__":
    sys.exit(main())
