#pragma once
// The rule command: the sea's rule at chance 10, under the thresholds asked
// for, as the rule table that cellular-automaton explorers load (a .rule
// file of a @RULE and a @TABLE of three states under the Moore
// neighbourhood), so that a run's sea written with --final-sea FILE.rle can
// be run on there.

#include "batch/base/StandardDescriptors.h"
#include "batch/cli/CommandLine.h"
#include "sea/PlaneSea.h"

#include <string>

struct RuleRequest {
    SeaRule rule;
    std::string out; // empty: stdout
};

// The rule file's text for `rule`.
std::string ExplorerRuleTable(SeaRule rule);

OptionChecks AddRuleOptions(CLI::App& command, RuleRequest& request);
int RunRuleCommand(const RuleRequest& request, const ClosedAtStart& closed);
