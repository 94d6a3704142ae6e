#pragma once
// The XML handler: the file read as text and stripped of its markup from the first character.

#include "Formats/Common.h"

namespace qv {

namespace Xml {

class TFormatHandler : public TTextBasedFormatHandler {
public:
    bool AllowVault() override { return true; }
    bool AllowShred() override { return true; }
    bool AllowOpen() override { return true; }

protected:
    void LoadText(QIODevice &Stream) override;
};

} // namespace Xml

inline const char *const kXmlExtensions[] = {".xml"};
IExtensionHandlerPtr MakeXmlHandler();

} // namespace qv
