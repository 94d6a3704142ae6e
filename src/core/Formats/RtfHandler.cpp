#include "core/Formats/FormatHandlers.h"

#include "core/Documents/DocumentReader.h"
#include "core/Scan/ScanBudget.h"
#include "platform/RichEdit.h"

namespace qv {

void TRtfHandler::Finalize()
{
    ReleaseRichEditConverter();
}

void TRtfHandler::LoadText(TFileInProgress &File, QIODevice &Stream)
{
    // The file is read in blocks; the text made of it is charged to the file's budget as it
    // grows (two bytes a character), so a huge document fails with the budget's reason
    // instead of taking the memory.
    TRtfDocument doc = RtfToStories(Stream, [](qint64 made) { TScanBudgetScope::ChargeBytes(2 * made); });
    File.Text.addText(std::move(doc[TRtfStory::Body]));
    static const std::pair<TRtfStory, const char16_t *> stories[] = {
        {TRtfStory::Headers, story::Headers},      {TRtfStory::Footers, story::Footers},
        {TRtfStory::Footnotes, story::Footnotes},  {TRtfStory::Endnotes, story::Endnotes},
        {TRtfStory::Annotations, story::Comments}, {TRtfStory::TextBoxes, story::TextBoxes},
        {TRtfStory::Properties, story::Properties}};
    for (const auto &[from, name] : stories) {
        if (doc[from].isEmpty())
            continue;
        File.Text.beginStory(QString::fromUtf16(name));
        File.Text.addText(QStringView(doc[from]));
    }
}

} // namespace qv
