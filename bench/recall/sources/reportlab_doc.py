"""reportlab documents: a Form XObject, a bold last group, a text annotation, form fields,
an outline and document information."""
import sys
from reportlab.lib.pagesizes import letter
from reportlab.pdfgen import canvas
from reportlab.pdfbase.pdfmetrics import stringWidth

out = sys.argv[1] if len(sys.argv) > 1 else 'reportlab_doc.pdf'
c = canvas.Canvas(out, pagesize=letter)
c.setTitle('Statement 219-09-9999')
c.setAuthor('Records Office')
c.setSubject('Annual statement')
c.setKeywords('statement records')

# A Form XObject holding the letterhead, drawn twice.
c.beginForm('letterhead')
c.setFont('Helvetica-Bold', 14)
c.drawString(72, 750, 'Letterhead of the Records Office')
c.setFont('Helvetica', 9)
c.drawString(72, 736, 'Reference 623-45-6789 printed in the form')
c.endForm()
c.doForm('letterhead')

c.setFont('Helvetica', 11)
c.drawString(72, 700, 'Dear customer, your statement follows.')
# A number whose last group is bold.
x = 72
c.drawString(x, 680, 'SSN 123-45-')
x += stringWidth('SSN 123-45-', 'Helvetica', 11)
c.setFont('Helvetica-Bold', 11)
c.drawString(x, 680, '6789')
c.setFont('Helvetica', 11)
# Words placed one by one.
x = 72
for w in ['Card', '4111', '1111', '1111', '1111', 'on', 'file']:
    c.drawString(x, 660, w)
    x += stringWidth(w, 'Helvetica', 11) + stringWidth(' ', 'Helvetica', 11)
c.setFont('Times-Roman', 11)
c.drawString(72, 640, 'Efficient offices fulfil difficult affidavits in Times.')
# A table of cells.
y = 610
for row in [('Name', 'Number', 'Amount'), ('Jane Roe', '536-22-8726', '1,234.56'),
            ('John Doe', '457-55-5462', '99.00')]:
    for i, cell in enumerate(row):
        c.drawString(72 + 150 * i, y, cell)
    y -= 16

c.bookmarkPage('p1')
c.addOutlineEntry('Outline entry 078-05-1120', 'p1', level=0)
c.textAnnotation('Annotation note 898-76-5432', Rect=(400, 500, 450, 550))
form = c.acroForm
c.drawString(72, 480, 'Holder:')
form.textfield(name='holder', value='Field value 321-54-9876', x=130, y=470, width=250, height=20)
form.choice(name='kind', value='Premium account', options=['Basic account', 'Premium account'],
            x=130, y=440, width=250, height=20)
c.showPage()

c.setFont('Helvetica', 11)
c.doForm('letterhead')
c.drawString(72, 700, 'Second page: reference 9876-5432 and a last line.')
c.showPage()
c.save()
