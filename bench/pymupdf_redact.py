#!/usr/bin/env python3
"""The peer row of the Precision benchmark: PyMuPDF (Debian's python3-fitz) redacting the
same terms on every page of the same file.

    pymupdf_redact.py INPUT OUTPUT TERMS_FILE STYLE

TERMS_FILE holds one term a line; STYLE is "remove" (no fill) or "black_bar". Prints the
seconds of open + search + add_redact_annot + apply_redactions + save, the import left out, as
the last line of its output (the bindings may print lines of their own before it).
Exits with 3 when the module is missing, so the benchmark can skip the row.
"""

import os
import re
import sys
import time

try:
    import fitz  # PyMuPDF
    from fitz import _fitz
except ImportError:
    sys.exit(3)

# Debian 12's python3-fitz 1.21.1, built with SWIG 4.1, sometimes hands back a bare SWIG pointer
# where a Page or Annot object is due, and then fails ("'SwigPyObject' object has no attribute
# 'thisown'"), on the first page with several redactions. The calls that return those objects are
# wrapped so that a bare pointer is put into its class again; a call that returns the object
# itself goes through unchanged.
_SWIG_TYPE = re.compile(r"<Swig Object of type '(\w+) \*'")


def _rewrapped(function):
    def call(*args):
        value = function(*args)
        if type(value).__name__ == "SwigPyObject":
            match = _SWIG_TYPE.match(repr(value))
            proxy = getattr(fitz, match.group(1), None) if match else None
            if isinstance(proxy, type):
                wrapped = proxy.__new__(proxy)
                wrapped.this = value
                return wrapped
        return value

    return call


for _name in ("Document_load_page", "Page__load_annot", "Page_first_annot", "Page_first_widget",
              "Page_delete_annot", "Page__get_textpage", "Page_get_displaylist",
              "Page_load_links", "Link_next", "Annot_next", "DisplayList_get_textpage",
              "DisplayList_get_pixmap", "Annot_get_pixmap", "Page__add_redact_annot"):
    if hasattr(_fitz, _name):
        setattr(_fitz, _name, _rewrapped(getattr(_fitz, _name)))


def main() -> int:
    source, target, terms_file, style = sys.argv[1:5]
    with open(terms_file, encoding="utf-8") as handle:
        terms = [line.rstrip("\n") for line in handle if line.rstrip("\n")]
    fill = (0, 0, 0) if style == "black_bar" else False
    start = time.perf_counter()
    document = fitz.open(source)
    for page in document:
        for term in terms:
            for rect in page.search_for(term):
                page.add_redact_annot(rect, fill=fill)
        page.apply_redactions(images=fitz.PDF_REDACT_IMAGE_NONE)
    document.save(target)
    document.close()
    print(f"{time.perf_counter() - start:.6f}", flush=True)
    return 0


if __name__ == "__main__":
    # Without the interpreter's teardown: the bindings print a line for each object they
    # cannot free, after the seconds, which must stay the last line.
    os._exit(main())
