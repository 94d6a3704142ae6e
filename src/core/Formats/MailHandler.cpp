#include "core/Formats/FormatHandlers.h"

#include "core/Common/Errors.h"
#include "core/Documents/DocumentReader.h"
#include "core/Formats/Markup.h"
#include "core/Formats/MimeMessage.h"
#include "core/Scan/HandlerTable.h"
#include "core/Scan/Nesting.h"

#include <QBuffer>

namespace qv {

void TMailHandler::LoadText(TFileInProgress &File, QIODevice &Stream)
{
    const TNestingGuard nesting;
    if (nesting.exceeded())
        throw EDocumentError(QStringLiteral("Mails and archives are nested too deeply"));

    TMimeMessage message;
    message.load(Stream);
    for (const TMimePart &part : message.parts()) {
        if (part.Attachment) {
            if (!File.HandOnParts)
                continue;
            QString name = part.FileName;
            QString extension;
            IExtensionHandlerPtr handler;
            if (part.Message) {
                if (name.isEmpty())
                    name = QLatin1String(kUnnamedMessageName);
                handler = GetExtensionHandler(QStringLiteral("x.eml"), &extension);
            } else if (!name.isEmpty()) {
                handler = GetExtensionHandler(name, &extension);
            }
            if (!handler)
                continue; // nothing reads it
            QBuffer content;
            content.setData(part.Content);
            content.open(QIODevice::ReadOnly);
            // The handler reports on its own; a failure in it is its own drFailed (at the
            // attachment's location), except the budget running out, which passes through to
            // the file on disk.
            handler->CheckFile(extension, File.Path, File.MemberPath(name), &content, File.SearchItems,
                               File.Callback);
            continue;
        }
        if (part.Text.isEmpty())
            continue;
        if (part.ContentType.contains(QLatin1String("html")) ||
            part.ContentType.contains(QLatin1String("xml")))
            File.Text.add(StripTags(u"<body", part.Text));
        else
            File.Text.add(part.Text);
    }
    // The subject and the other headers a person reads are as exposed as the body.
    if (!message.headerFields().empty()) {
        File.Text.beginStory(QString::fromUtf16(story::HeaderFields));
        for (const TMimeHeaderField &field : message.headerFields())
            File.Text.addText(field.Name + QLatin1String(": ") + field.Text);
    }
}

} // namespace qv
