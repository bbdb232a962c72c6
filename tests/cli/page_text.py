"""Reading a classic page back to its source, for the tests that run the real binary.

source_lines() cuts a source as the converter does; body_lines() takes the markup out of
a page body and gives its lines. A body that gives back its source holds no raw "<",
">", "&" or double quote: each must stand in a tag or an entity, and one that does not
fails the reading.
"""
import re

FRAME_HEAD = b"<HTML>\r\n<HEAD>\r\n<TITLE>"
BODY_START = b"<PRE>\r\n"
TAIL = b"</PRE></BODY></HTML>"

# The tags a body uses, the four entities, and any other byte.
PIECE = re.compile(rb'(<FONT COLOR="#(?:FF0000|008000|800000|800080|0000FF)">|</FONT>|</?[BI]>)'
                   rb'|&(lt|gt|quot|amp);|([<>&"])|[^<>&"]+', re.S)
ENTITY = {b"lt": b"<", b"gt": b">", b"quot": b'"', b"amp": b"&"}


def source_lines(data):
    """The lines the converter cuts: up to the first NUL, at LF, a CR before it dropped."""
    data = data.split(b"\0", 1)[0]
    if not data:
        return []
    lines = data.split(b"\n")
    last = lines.pop()  # the text after the last LF: a line of its own unless empty
    lines = [l[:-1] if l.endswith(b"\r") else l for l in lines]
    return lines + [last] if last else lines


def body_of(page):
    """The body of a whole page: from after the PRE tag to before the closing tags."""
    start = page.index(BODY_START) + len(BODY_START)
    assert page.endswith(TAIL), "page not complete"
    return page[start:len(page) - len(TAIL)]


def strip_markup(body):
    """The body with its tags taken out and its entities read back."""
    out = []
    for m in PIECE.finditer(body):
        tag, entity, raw = m.groups()
        if raw is not None:
            raise AssertionError(f"raw {raw!r} outside a tag or entity at byte {m.start()}: "
                                 f"{body[max(0, m.start() - 40):m.start() + 40]!r}")
        if entity is not None:
            out.append(ENTITY[entity])
        elif tag is None:
            out.append(m.group(0))
    return b"".join(out)


def body_lines(body):
    """The source lines a body gives back: markup stripped, cut at its CR LF line ends."""
    lines = strip_markup(body).split(b"\r\n")
    assert lines[-1] == b"", "body does not end with a line end"
    return lines[:-1]
