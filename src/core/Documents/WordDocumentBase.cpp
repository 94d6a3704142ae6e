/*
 * Resets a Word document to empty: the base class clears its part first, then the story lists,
 * properties and macro project go.
 */
#include "core/Documents/WordDocumentBase.h"

namespace qv {

void TMSCustomWordDocument::ClearDocument()
{
    TMSWBaseDocument::ClearDocument();
    MacroText.Clear();
    FootNoteText.Clear();
    HeaderText.Clear();
    FooterText.Clear();
    AnnotationText.Clear();
    EndNoteText.Clear();
    TextBoxText.Clear();
    SummaryInformation.Clear();
    VBAProject.clear();
    VBAMacroSource.clear();
    VBAProjectItems.clear();
}

} // namespace qv
