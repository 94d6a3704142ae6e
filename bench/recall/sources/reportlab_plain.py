"""A plain reportlab text document set with a text object (one TJ line per row)."""
import sys
from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

out = sys.argv[1] if len(sys.argv) > 1 else 'reportlab_plain.pdf'
c = canvas.Canvas(out, pagesize=A4)
t = c.beginText(60, 780)
t.setFont('Courier', 10)
for i in range(40):
    t.textLine('Line %02d: account %08d holder record %03d-%02d-%04d checked' % (i, 10000000 + i, 100 + i, 10 + i, 1000 + i))
t.setFont('Times-Italic', 12)
t.setCharSpace(1.5)
t.textLine('Character spaced italic words stay words')
t.setCharSpace(0)
t.setWordSpace(4)
t.textLine('Word spaced roman words stay words too')
c.drawText(t)
c.showPage()
c.save()
