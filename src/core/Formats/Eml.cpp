/*
 * Turns one mail into scannable text and passes its attachments to other handlers as it meets
 * them. LoadText walks the parsed parts in order: an attachment becomes an in-memory stream given
 * to CheckFile with this mail's Path, SearchItems and Callback, while any other part with text
 * adds to Text. An attached mail can lead back into this code, so a nesting guard bounds the
 * recursion.
 */
#include "Formats/Eml.h"

#include "Common/Errors.h"
#include "Formats/Html.h"
#include "Formats/MimeMessage.h"
#include "Formats/Nesting.h"
#include "Privacy/ScanFiles.h"

#include <QBuffer>

namespace qv {

namespace Eml {

void TFormatHandler::LoadText(QIODevice &Stream)
{
    const TNestingGuard nesting;
    if (nesting.exceeded())
        throw EDocumentError(QStringLiteral("Mails and archives are nested too deeply"));

    TMimeMessage message;
    message.load(Stream);
    for (const TMimePart &part : message.parts()) {
        if (part.Attachment) {
            QString name = part.FileName;
            QString extension;
            IExtensionHandlerPtr handler;
            if (part.Message) {
                if (name.isEmpty())
                    name = QLatin1String(kUnnamedMessageName);
                // The name "x.eml" only selects the handler and sets extension; the attachment's
                // own name still goes to CheckFile.
                handler = GetExtensionHandler(QStringLiteral("x.eml"), &extension);
            } else if (!name.isEmpty()) {
                handler = GetExtensionHandler(name, &extension);
            }
            if (!handler)
                continue; // nothing reads it
            QBuffer content;
            content.setData(part.Content);
            content.open(QIODevice::ReadOnly);
            // The handler reports on its own; a failure in it is its own drFailed.
            handler->CheckFile(extension, Path, name, &content, SearchItems, Callback);
            continue;
        }
        if (part.Text.isEmpty())
            continue;
        // A substring test, so "application/xhtml+xml" is stripped as well as "text/html".
        if (part.ContentType.contains(QLatin1String("html")) ||
            part.ContentType.contains(QLatin1String("xml")))
            Text.add(StripTags(u"<body", part.Text));
        else
            Text.add(part.Text);
    }
}

} // namespace Eml

IExtensionHandlerPtr MakeEmlHandler()
{
    return std::make_shared<Eml::TFormatHandler>();
}

} // namespace qv
