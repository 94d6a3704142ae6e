#pragma once
// The base of the handlers of files that hold other files (archives, compressed files, mail
// folders): their findings are never their own but their members', reported by the members'
// handlers, so such a file is never offered to vault, shred or open; and they are read member by
// member, at any size on disk.

#include "core/Scan/ScanTypes.h"

namespace qv {

class TContainerHandler : public IExtensionHandler {
public:
    bool AllowVault() override { return false; }
    bool AllowShred() override { return false; }
    bool AllowOpen() override { return false; }
    bool IsContainer() const override { return true; }
    void Finalize() override {}
};

} // namespace qv
