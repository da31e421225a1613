// The report as a person reads it and as a program reads it.
#pragma once

#include <ostream>

#include "Tools/LegacyHookSim/Parsing/JsonFields.h"
#include "Tools/LegacyHookSim/Reporting/Report.h"

namespace lhs {

void RenderText(const Report &report, std::ostream &out);
Json RenderJson(const Report &report);

// The parts for the --invoke runs, each in its own file.
void RenderInvocationsText(const std::vector<InvocationReport> &invocations, std::ostream &out);
Json RenderInvocationsJson(const std::vector<InvocationReport> &invocations);
const char *EndName(sim::InvocationEnd end);
// The --idle-ticks part: null without the option.
void RenderIdleText(const std::optional<IdleReport> &idle, std::ostream &out);
Json RenderIdleJson(const std::optional<IdleReport> &idle);
const char *IdleEndName(sim::IdleEnd end);

// Entries of the machine's breach log, for the driver's part and for each
// invocation's.
Json RenderBreachesJson(const std::vector<sim::RuleBreach> &breaches);
void RenderBreachesText(const std::vector<sim::RuleBreach> &breaches, const char *indent,
                        std::ostream &out);

} // namespace lhs
