// Turns one action line of a body description into its action: a two-letter code (letter case
// does not matter), a comma, then the action's numbers separated by commas, each decimal or
// hexadecimal after "0x". Leading blanks are skipped; numbers past the action's count are ignored.
#pragma once

#include <memory>

#include "engine/actions/WriterAction.h"

namespace engine {

// Null for a line without a comma, with an unknown code or with fewer numbers than the action
// takes. The action's blank-section flag is 0.
std::unique_ptr<C_WriterAction> CreateWriterAction(const char* pszLine);

}  // namespace engine
