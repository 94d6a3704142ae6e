#pragma once
// Whether a criterion can end a number of its kind at all: the characters a layout of the kind
// has at its end (separators aside) decide, so a social security criterion of letters, which no
// such number ends in, is refused where it is entered rather than never found.

#include "core/Scan/IdTypes.h"

#include <QStringView>

namespace qv {

// True when the criterion's characters (spaces and hyphens in it aside) are accepted, one by
// one, by the last characters (as many as the criterion has, spaces and hyphens of the layout
// skipped) of at least one layout of the type. Always true for ptCustom and for a type outside the 13 (they have no layout to
// end in); false for an empty criterion of a built-in type.
bool CriterionFitsLayouts(TPrivacySearchItemType type, QStringView criterion);

} // namespace qv
