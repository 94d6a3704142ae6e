"""A statement drawn with cairo's PDF surface: text shown word by word and in runs."""
import os
import sys
import cairo

out = sys.argv[1] if len(sys.argv) > 1 else 'cairo_doc.pdf'
s = cairo.PDFSurface(out, 612, 792)
c = cairo.Context(s)
face = os.environ.get('CAIRO_FACE', 'DejaVu Sans')
c.select_font_face(face, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
c.set_font_size(12)
y = 72
for line in ['Monthly statement for account 12345678',
             'Social security number 123-45-6789 on file',
             'Card 4111 1111 1111 1111 expires soon',
             'Efficient offices fulfil difficult affidavits',
             'Café crème, naïve résumé']:
    c.move_to(72, y)
    c.show_text(line)
    y += 18
# Words placed one by one.
x = 72
for w in ['Placed', 'words', 'with', 'SSN', '078-05-1120', 'here']:
    c.move_to(x, y)
    c.show_text(w)
    x += c.text_extents(w).x_advance + 4
y += 18
# A bold last group.
c.move_to(72, y)
c.show_text('Number 536-22-')
c.select_font_face(face, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
c.show_text('8726')
c.show_page()
s.finish()
