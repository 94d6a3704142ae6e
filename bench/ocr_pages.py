#!/usr/bin/python3
"""Pictures of A4 pages with planted social security numbers, for measuring how many of them a
scan finds (recall) and how fast pictures are read.

    /usr/bin/python3 bench/ocr_pages.py OUT_DIR          # draws the pages, writes OUT_DIR/planted.tsv
    /usr/bin/python3 bench/ocr_pages.py --pdf OUT_DIR    # the same pages as scanned PDF documents
    /usr/bin/python3 bench/ocr_pages.py --bands N OUT_DIR  # the same, each page cut into N bands
    /usr/bin/python3 bench/ocr_pages.py --recall OUT_DIR QUORVANE_CLI

Every page is a letter of 24 lines in DejaVu Sans at 12 points with two numbers planted in it
("SSN 123-45-6789" and "social security no. 123 45 6789"), drawn at 150, 200 and 300 dpi in
these variants: clean PNG; noise (2 % of the pixels flipped); blur (Gaussian, radius 1 px at
300 dpi, scaled); turned by 1.5 to 3 degrees; upside down; JPEG at quality 50, 70 and 90; G4
TIFF (bilevel). With --pdf every page is a one-page PDF document instead, its page one image as a
scanner stores it: the JPEG variants as DCTDecode, the G4 variant as CCITT G4 fax data, the others
as grey samples through Flate. With --bands N every page is a one-page PDF whose page is N
horizontal bands of grey Flate samples drawn one under the other, as some scanners and writers
store a page (the JPEG and G4 variants as grey samples too). --recall scans OUT_DIR with one criterion per planted number and prints the share
found per resolution and variant. Needs Python's PIL (install-deps.sh --fixtures)."""
import json
import os
import random
import subprocess
import sys

FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
WORDS = ("account statement balance payment reference customer service period interest "
         "transfer date amount please keep this letter with your records office branch "
         "number holder address enclosed summary total previous due").split()
VARIANTS = ["clean", "noise", "blur", "turned", "upside_down", "jpeg50", "jpeg70", "jpeg90", "g4"]
DPIS = [150, 200, 300]
PAGES_PER_CELL = 3


def ssn(rng):
    area = rng.choice([a for a in range(1, 900) if a != 666])
    return "%03d-%02d-%04d" % (area, rng.randrange(1, 100), rng.randrange(1, 10000))


def write_pdf(path, objects):
    """Writes the objects (numbered from 1, the first the catalogue) as a PDF with its
    cross-reference table."""
    out = bytearray(b"%PDF-1.5\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def scanned_pdf(path, image_dict, data, dpi, size):
    """A one-page PDF whose page is the image, drawn over the whole A4 page."""
    width, height = size[0] * 72.0 / dpi, size[1] * 72.0 / dpi
    content = b"q %.2f 0 0 %.2f 0 0 cm /Im0 Do Q\n" % (width, height)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.2f %.2f] /Resources << /XObject << /Im0 5 0 R >> >> "
        b"/Contents 4 0 R >>" % (width, height),
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d " % size + image_dict
        + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream",
    ]
    write_pdf(path, objects)


def banded_pdf(page, path, dpi, bands):
    """A one-page PDF whose page is the picture cut into bands of grey Flate samples."""
    import zlib

    width, height = page.size[0] * 72.0 / dpi, page.size[1] * 72.0 / dpi
    rows = -(-page.size[1] // bands)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", None, None]
    content, names, top = b"", b"", 0
    while top < page.size[1]:
        band = page.crop((0, top, page.size[0], min(page.size[1], top + rows)))
        data = zlib.compress(band.convert("L").tobytes(), 6)
        objects.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                       b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n" % (band.size + (len(data),))
                       + data + b"\nendstream")
        k = len(objects) - 5
        names += b"/B%d %d 0 R " % (k, len(objects))
        content += b"q %.4f 0 0 %.4f 0 %.4f cm /B%d Do Q\n" % (
            width, band.size[1] * 72.0 / dpi, height - (top + band.size[1]) * 72.0 / dpi, k)
        top += rows
    objects[2] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.2f %.2f] /Resources << /XObject << " % (width, height)
                  + names + b">> >> /Contents 4 0 R >>")
    objects[3] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
    write_pdf(path, objects)


def save_as_pdf(page, path, variant, dpi):
    import io
    import zlib

    from PIL import Image

    if variant.startswith("jpeg"):
        data = io.BytesIO()
        page.save(data, "JPEG", quality=int(variant[4:]))
        scanned_pdf(path, b"/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode", data.getvalue(), dpi,
                    page.size)
    elif variant == "g4":
        # The coded black runs are PIL's 1 bits: the page is turned round before it is coded.
        from PIL import TiffImagePlugin

        bits = page.point(lambda v: 0 if v > 128 else 255).convert("1")
        data = io.BytesIO()
        TiffImagePlugin.STRIP_SIZE = 1 << 30  # the whole page in one strip, as a PDF holds it
        bits.save(data, "TIFF", compression="group4")
        tiff = Image.open(io.BytesIO(data.getvalue()))
        assert len(tiff.tag_v2[273]) == 1
        start, count = tiff.tag_v2[273][0], tiff.tag_v2[279][0]
        scanned_pdf(path, b"/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                    b"/DecodeParms << /K -1 /Columns %d /Rows %d >>" % page.size,
                    data.getvalue()[start:start + count], dpi, page.size)
    else:
        scanned_pdf(path, b"/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                    zlib.compress(page.tobytes(), 6), dpi, page.size)


def draw(out, pdf=False, bands=0):
    from PIL import Image, ImageDraw, ImageFilter, ImageFont

    rng = random.Random(2027)
    os.makedirs(out, exist_ok=True)
    planted = []
    for dpi in DPIS:
        font = ImageFont.truetype(FONT_PATH, round(12 * dpi / 72))
        size = (round(8.27 * dpi), round(11.69 * dpi))
        for variant in VARIANTS:
            for n in range(PAGES_PER_CELL):
                numbers = [ssn(rng), ssn(rng)]
                page = Image.new("L", size, 255)
                d = ImageDraw.Draw(page)
                step = round(size[1] * 0.8 / 26)
                where = sorted(rng.sample(range(2, 24), 2))
                for i in range(24):
                    y = round(size[1] * 0.08) + i * step
                    if i == where[0]:
                        line = "Your SSN %s is on file." % numbers[0]
                    elif i == where[1]:
                        line = "social security no. %s" % numbers[1].replace("-", " ")
                    else:
                        line = " ".join(rng.choice(WORDS) for _ in range(9)).capitalize() + "."
                    d.text((round(size[0] * 0.1), y), line, font=font, fill=0)
                if variant == "noise":
                    px = page.load()
                    for _ in range(size[0] * size[1] // 50):
                        x, y = rng.randrange(size[0]), rng.randrange(size[1])
                        px[x, y] = 255 - px[x, y]
                elif variant == "blur":
                    page = page.filter(ImageFilter.GaussianBlur(dpi / 300))
                elif variant == "turned":
                    page = page.rotate(rng.choice([-1, 1]) * rng.uniform(1.5, 3), fillcolor=255, expand=False)
                elif variant == "upside_down":
                    page = page.rotate(180)
                name = "p%d_%s_%d" % (dpi, variant, n)
                if bands:
                    name += ".pdf"
                    if variant == "g4":
                        page = page.point(lambda v: 255 if v > 128 else 0)
                    banded_pdf(page, os.path.join(out, name), dpi, bands)
                elif pdf:
                    name += ".pdf"
                    save_as_pdf(page, os.path.join(out, name), variant, dpi)
                elif variant.startswith("jpeg"):
                    name += ".jpg"
                    page.save(os.path.join(out, name), quality=int(variant[4:]), dpi=(dpi, dpi))
                elif variant == "g4":
                    name += ".tif"
                    page.point(lambda v: 255 if v > 128 else 0).convert("1").save(
                        os.path.join(out, name), compression="group4", dpi=(dpi, dpi))
                else:
                    name += ".png"
                    page.save(os.path.join(out, name), dpi=(dpi, dpi))
                for number in numbers:
                    planted.append((name, dpi, variant, number))
    with open(os.path.join(out, "planted.tsv"), "w") as f:
        for row in planted:
            f.write("\t".join(map(str, row)) + "\n")


def recall(out, cli):
    planted = [line.rstrip("\n").split("\t") for line in open(os.path.join(out, "planted.tsv"))]
    criteria = sorted({row[3][-4:] for row in planted})
    args = [cli, "scan", "--json", "--no-progress"]
    for c in criteria:
        args += ["--criterion", "social-security:" + c]
    result = subprocess.run(args + [os.path.abspath(out)], capture_output=True, text=True)
    found = set()
    for line in result.stdout.splitlines():
        event = json.loads(line)
        if event.get("event") == "found":
            found.add((os.path.basename(event["location"]), event["value"]))
    cells = {}
    for name, dpi, variant, number in planted:
        key = (int(dpi), variant)
        hit = (name, number[-4:]) in found
        total, hits = cells.get(key, (0, 0))
        cells[key] = (total + 1, hits + hit)
    print("dpi\tvariant\tplanted\tfound")
    for (dpi, variant), (total, hits) in sorted(cells.items()):
        print("%d\t%s\t%d\t%d" % (dpi, variant, total, hits))
    for label, keep in (("150 dpi", lambda d: d == 150), ("200 dpi and above", lambda d: d >= 200)):
        total = sum(t for (d, _), (t, _) in cells.items() if keep(d))
        hits = sum(h for (d, _), (_, h) in cells.items() if keep(d))
        print("%s: %d of %d found (%.1f %%)" % (label, hits, total, 100.0 * hits / total))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--recall":
        recall(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "--pdf":
        draw(sys.argv[2], pdf=True)
    elif len(sys.argv) == 4 and sys.argv[1] == "--bands" and sys.argv[2].isdigit() and int(sys.argv[2]) > 0:
        draw(sys.argv[3], bands=int(sys.argv[2]))
    elif len(sys.argv) == 2:
        draw(sys.argv[1])
    else:
        sys.exit(__doc__)
