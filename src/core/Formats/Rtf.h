#pragma once
// The RTF handler: the document's text as a rich-edit control shows it.

#include "Formats/Common.h"

namespace qv {

namespace Rtf {

class TFormatHandler : public TTextBasedFormatHandler {
public:
    bool AllowVault() override { return true; }
    bool AllowShred() override { return true; }
    bool AllowOpen() override { return true; }
    // Lets go of the converter kept for the scan.
    void Finalize() override;

protected:
    // The converter's text, split into lines; a file that is not RTF is read as plain text.
    void LoadText(QIODevice &Stream) override;
};

} // namespace Rtf

inline const char *const kRtfExtensions[] = {".rtf"};
IExtensionHandlerPtr MakeRtfHandler();

} // namespace qv
