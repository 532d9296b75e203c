#!/usr/bin/env python3
"""The peer row of the Precision benchmark: PyMuPDF (Debian's python3-fitz) redacting the
same terms on every page of the same file.

    pymupdf_redact.py INPUT OUTPUT TERMS_FILE STYLE

TERMS_FILE holds one term a line; STYLE is "remove" (no fill) or "black_bar". Prints the
seconds of open + search + add_redact_annot + apply_redactions + save, the import left out.
Exits with 3 when the module is missing, so the benchmark can skip the row.
"""

import sys
import time

try:
    import fitz  # PyMuPDF
except ImportError:
    sys.exit(3)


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
    print(f"{time.perf_counter() - start:.6f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
