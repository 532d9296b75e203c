#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target from the test fixtures.

    seeds.py SOURCE_ROOT CORPUS_ROOT SEEDS_TOOL

Each PDF under tests/fixtures (and resources/sample.pdf) is read with qpdf (streams decoded
as far as the general filters go): its content streams and forms seed content_tokenizer,
its ToUnicode maps to_unicode, its embedded CFF and TrueType programs the subsetters, its
images raw_image (JPEG and JPEG 2000 ones, were there any, the decoders). The fixtures' gray
picture, coded by SEEDS_TOOL, seeds jpeg and jpeg2000; the fixture records seed record.
Seeds are named seed-*; other files in CORPUS_ROOT/TARGET (what the fuzzer added) stay.
"""

import json
import pathlib
import struct
import subprocess
import sys
import tempfile

TARGETS = ["content_tokenizer", "to_unicode", "cff_subsetter", "truetype_subsetter", "jpeg",
           "jpeg2000", "raw_image", "record"]

# raw_image's selectors (see fuzz/raw_image_fuzz.cpp).
BITS = {8: 0, 1: 1, 2: 2, 4: 3}
GRAY, RGB, CMYK, LAB, INDEXED_GRAY = 0, 1, 2, 6, 8
FLAG_IMAGE_MASK, FLAG_SOFT_MASK, FLAG_FLATE, FLAG_DARK_GRAY, FLAG_TRIANGLE = 1, 2, 16, 32, 128


def raw_image_seed(width, height, bits, space, samples, flags=0, decode=0, high=0, placement=0):
    # The region covers the middle of the image: 0.25 ... 0.65 of each side.
    box = bytes([73, 73, 157, 157])
    return (struct.pack(">HHBBBB", width, height, BITS[bits], space, decode, flags) + box +
            bytes([high, placement]) + samples)


def stream_refs(value):
    """Object references ("N G R") in a JSON value, in order."""
    if isinstance(value, str) and value.endswith(" R"):
        return [value]
    if isinstance(value, list):
        return [ref for item in value for ref in stream_refs(item)]
    return []


def read_pdf(pdf, work):
    prefix = work / pdf.stem
    out = subprocess.run(["qpdf", "--json=2", "--json-stream-data=file",
                          "--json-stream-prefix=" + str(prefix), "--decode-level=generalized",
                          str(pdf)], check=True, capture_output=True).stdout
    objects = json.loads(out)["qpdf"][1]
    streams = {}
    for key, value in objects.items():
        if key.startswith("obj:") and "stream" in value:
            streams[key[4:]] = value["stream"]
    return objects, streams


def classify(objects, streams):
    roles = {}  # reference -> role

    def mark(ref, role):
        if ref in streams:
            roles.setdefault(ref, role)

    for value in objects.values():
        dictionary = value.get("value") if "value" in value else value.get("stream", {}).get("dict")
        if not isinstance(dictionary, dict):
            continue
        if dictionary.get("/Type") == "/Page":
            for ref in stream_refs(dictionary.get("/Contents")):
                mark(ref, "content")
        for ref in stream_refs(dictionary.get("/ToUnicode")):
            mark(ref, "to_unicode")
        for ref in stream_refs(dictionary.get("/FontFile2")):
            mark(ref, "truetype")
        for ref in stream_refs(dictionary.get("/FontFile3")):
            mark(ref, "cff")
    for ref, stream in streams.items():
        subtype = stream["dict"].get("/Subtype")
        if subtype == "/Form":
            mark(ref, "content")
        elif subtype == "/Image":
            mark(ref, "image")
    return roles


def main():
    source, corpus, tool = (pathlib.Path(a) for a in sys.argv[1:4])
    dirs = {t: corpus / t for t in TARGETS}
    for d in dirs.values():
        d.mkdir(parents=True, exist_ok=True)
        for old in d.glob("seed-*"):
            old.unlink()

    def seed(target, name, data):
        (dirs[target] / ("seed-" + name)).write_bytes(data)

    pdfs = sorted((source / "tests" / "fixtures").rglob("*.pdf")) + [source / "resources" / "sample.pdf"]
    gray_picture = None
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        for pdf in pdfs:
            objects, streams = read_pdf(pdf, work)
            for ref, role in classify(objects, streams).items():
                stream = streams[ref]
                data = pathlib.Path(stream["datafile"]).read_bytes()
                name = pdf.stem + "-" + ref.split()[0]
                d = stream["dict"]
                if role == "content":
                    seed("content_tokenizer", name, data)
                elif role == "to_unicode":
                    seed("to_unicode", name, data)
                elif role == "cff":
                    # All names, then none (only glyph 0 kept).
                    seed("cff_subsetter", name + "-all", b"\x7f\xff" + data)
                    seed("cff_subsetter", name + "-none", b"\x00\x00" + data)
                elif role == "truetype":
                    seed("truetype_subsetter", name + "-low", struct.pack(">4H", 1, 2, 3, 4) + data)
                    seed("truetype_subsetter", name + "-spread", struct.pack(">4H", 5, 17, 29, 41) + data)
                elif role == "image":
                    filters = d.get("/Filter")
                    filters = filters if isinstance(filters, list) else [filters]
                    if "/DCTDecode" in filters:
                        seed("jpeg", name, b"\x00" + data)
                        continue
                    if "/JPXDecode" in filters:
                        seed("jpeg2000", name, data)
                        continue
                    if filters != [None]:
                        continue  # a filter the redactor does not decode
                    w, h, bpc = d.get("/Width"), d.get("/Height"), d.get("/BitsPerComponent")
                    if d.get("/ColorSpace") != "/DeviceGray":
                        continue
                    if bpc == 8 and w < 1024 and h < 1024:
                        if gray_picture is None:
                            gray_picture = (w, h, data)
                        seed("raw_image", name + "-gray", raw_image_seed(w, h, 8, GRAY, data))
                        seed("raw_image", name + "-indexed",
                             raw_image_seed(w, h, 8, INDEXED_GRAY, data, high=255))
                        seed("raw_image", name + "-rgb", raw_image_seed(w // 3, h, 8, RGB, data))
                        seed("raw_image", name + "-lab", raw_image_seed(w // 3, h, 8, LAB, data))
                        seed("raw_image", name + "-cmyk",
                             raw_image_seed(w // 4, h, 8, CMYK, data, flags=FLAG_DARK_GRAY))
                        seed("raw_image", name + "-gray4", raw_image_seed(2 * w, h, 4, GRAY, data))
                        seed("raw_image", name + "-masked-flate",
                             raw_image_seed(w, h, 8, GRAY, data,
                                            flags=FLAG_SOFT_MASK | FLAG_FLATE | FLAG_TRIANGLE,
                                            placement=1))
                    elif bpc == 1:
                        # 64 rows of the page scan's text area, its first 1016 columns.
                        row = (w + 7) // 8
                        crop = b"".join(data[y * row:y * row + 127] for y in range(300, 364))
                        seed("raw_image", name + "-scan", raw_image_seed(1016, 64, 1, GRAY, crop))
                        seed("raw_image", name + "-stencil",
                             raw_image_seed(1016, 64, 1, GRAY, crop, flags=FLAG_IMAGE_MASK, decode=2))

        if gray_picture is None:
            sys.exit("seeds.py: no 8-bit gray image in the fixtures")
        w, h, data = gray_picture
        samples = work / "gray.samples"
        samples.write_bytes(data[:w * h])
        subprocess.run([str(tool), str(samples), str(w), str(h), str(work / "jpeg"),
                        str(work / "jpeg2000")], check=True)
        for target in ("jpeg", "jpeg2000"):
            for f in sorted((work / target).iterdir()):
                seed(target, f.stem, f.read_bytes())

    keys = set()

    def collect(value):
        if isinstance(value, dict):
            for k, v in value.items():
                keys.add(k)
                collect(v)
        elif isinstance(value, list):
            for v in value:
                collect(v)

    for record in sorted((source / "tests" / "fixtures").rglob("*.record.json")):
        data = record.read_bytes()
        seed("record", record.parent.name + "-" + record.name, data)
        collect(json.loads(data))
    # The fixture records' keys, as a dictionary for the record target.
    (corpus / "record.dict").write_text("".join('"\\"%s\\""\n' % k for k in sorted(keys)))

    for target in TARGETS:
        if not any(dirs[target].glob("seed-*")):
            sys.exit("seeds.py: no seeds for " + target)


if __name__ == "__main__":
    main()
