#pragma once
// Filling the handler table with every format handler the system has.

namespace qv {

// Registers every format handler's extensions with the scan driver, in the table's order.
// Called once by each program at start, before any scan (static initialisers would be dropped
// with the unused objects of a static library); later calls do nothing.
void RegisterFormatHandlers();

} // namespace qv
