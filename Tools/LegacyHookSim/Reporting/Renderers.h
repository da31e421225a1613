// The report as a person reads it and as a program reads it.
#pragma once

#include <ostream>

#include "Tools/LegacyHookSim/Parsing/JsonFields.h"
#include "Tools/LegacyHookSim/Reporting/Report.h"

namespace lhs {

void RenderText(const Report &report, std::ostream &out);
Json RenderJson(const Report &report);

} // namespace lhs
