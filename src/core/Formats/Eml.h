#pragma once
// The mail handler: ".eml" messages. Attachments go to the handler of their extension first,
// then the message's own text parts are scanned together.

#include "Formats/Common.h"

namespace qv {

namespace Eml {

class TFormatHandler : public TTextBasedFormatHandler {
public:
    bool AllowVault() override { return true; }
    bool AllowShred() override { return true; }
    bool AllowOpen() override { return true; }

protected:
    // Parses the message. Every attachment whose name has a handler is handed to it (with the
    // mail's path and the attachment's name, so its findings are located inside the mail); an
    // attached message goes to the mail handler whatever its name. Every other part with text
    // is one entry of Text; HTML and XML parts are stripped of their markup from "<body".
    // Mails nested in mails and archives deeper than kMaxNestingDepth fail.
    void LoadText(QIODevice &Stream) override;
};

} // namespace Eml

inline const char *const kEmlExtensions[] = {".eml"};
IExtensionHandlerPtr MakeEmlHandler();

// The archive name of an attached message that names no file.
inline constexpr char kUnnamedMessageName[] = "message.eml";

} // namespace qv
