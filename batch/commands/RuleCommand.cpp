/*
 * Writes the sea's rule at birth chance 10 as text for a cellular-automaton explorer.
 * AddRuleOptions binds the two thresholds and the output name to a RuleRequest, which must be
 * filled by parsing before RunRuleCommand reads it. RunRuleCommand opens the output first and only
 * then has ExplorerRuleTable build the whole text in memory, to be written and committed. The
 * transitions in that text come from Next, tried on every mix of eight neighbours.
 */
#include "batch/commands/RuleCommand.h"

#include "batch/cli/Checks.h"
#include "batch/outputs/OutputFile.h"
#include "batch/outputs/OutputTarget.h"
#include "batch/run/SeaPalette.h"
#include "batch/run/SeaRunLength.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>

namespace {

// What a cell of `kind` becomes at chance 10 among `sharks` sharks and
// `minnows` minnows of its eight neighbours.
CellKind Next(CellKind kind, SeaRule rule, int sharks, int minnows) {
    switch (kind) {
    case Shark:
        // A threshold of 0 starves no shark, since no count is below 0.
        return minnows < rule.minnowsToLive ? Empty : Shark;
    case Minnow:
        // A threshold of 0 eats every minnow, even one with no shark beside it.
        return sharks >= rule.sharksToEat ? Empty : Minnow;
    case Empty:
        break;
    }
    // Only water gets here. A tie leaves it water: 2 sharks and 1 minnow give a shark, 2 and 2
    // give nothing.
    return sharks > minnows ? Shark : minnows > sharks ? Minnow : Empty;
}

} // namespace

std::string ExplorerRuleTable(SeaRule rule) {
    const std::string name = ExplorerRuleName(rule);
    const std::string live = std::to_string(rule.minnowsToLive);
    const std::string eat = std::to_string(rule.sharksToEat);
    std::string text = "@RULE " + name +
                       "\n\n"
                       "Sharks and minnows in a sea of water, as quorrin-batch runs them at birth "
                       "chance 10.\n"
                       "State 0 is water, 1 a shark and 2 a minnow.\n"
                       "A shark with fewer than " +
                       live +
                       " minnows among its eight neighbours starves.\n"
                       "A minnow with " +
                       eat +
                       " sharks or more among them is eaten.\n"
                       "Water with more sharks than minnows around it gets a shark, with more "
                       "minnows than sharks a minnow.\n"
                       "(minnows-to-live " +
                       live + ", sharks-to-eat " + eat +
                       ")\n\n"
                       "@TABLE\n"
                       "n_states:3\n"
                       "neighborhood:Moore\n"
                       "symmetries:permute\n"
                       "# C,N,NE,E,SE,S,SW,W,NW,C': each line stands for every order of its "
                       "neighbours; a cell whose neighbours no line lists stays as it is.\n";
    for (const CellKind kind : {Empty, Shark, Minnow}) {
        for (int sharks = 0; sharks <= 8; ++sharks) {
            // Neighbours that are neither shark nor minnow are water, so the two counts may sum to
            // less than 8: 45 mixes for each kind of cell.
            for (int minnows = 0; sharks + minnows <= 8; ++minnows) {
                const CellKind next = Next(kind, rule, sharks, minnows);
                // Leaving out unchanged cells relies on the explorer keeping a cell that no line
                // matches. With both thresholds 3, a shark gets 24 lines, those with 0, 1 or 2
                // minnows.
                if (next == kind) {
                    continue;
                }
                // The states are single digits.
                text += static_cast<char>('0' + kind);
                // Sharks come first, then minnows, then water; one order is enough under
                // symmetries:permute. A shark starving beside 2 minnows gives 1,2,2,0,0,0,0,0,0,0.
                // The digits 1 and 2 written here must agree with the CellKind values used for the
                // first and last state.
                for (int n = 0; n < 8; ++n) {
                    text += n < sharks ? ",1" : n < sharks + minnows ? ",2" : ",0";
                }
                text += ',';
                text += static_cast<char>('0' + next);
                text += '\n';
            }
        }
    }
    text += "\n@COLORS\n";
    for (const CellKind kind : {Empty, Shark, Minnow}) {
        // Red is taken without a mask, so the bits above the low 24 must be zero. For example,
        // 0x1E90FF would give 30 144 255.
        const std::uint32_t rgb = CellRgb(kind);
        text += std::to_string(kind) + " " + std::to_string(rgb >> 16) + " " +
                std::to_string((rgb >> 8) & 0xFF) + " " + std::to_string(rgb & 0xFF) + "\n";
    }
    return text;
}

OptionChecks AddRuleOptions(CLI::App& command, RuleRequest& request) {
    command.description(
        "Write the sea's rule at birth chance 10 as a rule table that cellular-automaton "
        "explorers load: save it as NAME.rule, NAME being the name on its first line "
        "(Quorrin-3-3 for the default thresholds), where the explorer looks for rules, and open "
        "a sea written with --final-sea FILE.rle. Example: quorrin-batch rule --out "
        "Quorrin-3-3.rule");
    // The default is what the request holds before parsing; the 3 in the help is plain text, to be
    // kept in step with it.
    command
        .add_option("--minnows-to-live", request.rule.minnowsToLive,
                    "A shark with fewer minnows than this around it starves, 0 to 8 (default 3). "
                    "Example: --minnows-to-live 2")
        ->transform(WholeNumber("--minnows-to-live", 0, LargestThreshold,
                                "the threshold is a whole number from 0 to 8"))
        ->type_name("N")
        ->group("Rule");
    command
        .add_option("--sharks-to-eat", request.rule.sharksToEat,
                    "A minnow with this many sharks or more around it is eaten, 0 to 8 (default "
                    "3). Example: --sharks-to-eat 4")
        ->transform(WholeNumber("--sharks-to-eat", 0, LargestThreshold,
                                "the threshold is a whole number from 0 to 8"))
        ->type_name("N")
        ->group("Rule");
    command
        .add_option("--out", request.out,
                    "The rule file (default stdout). Example: --out Quorrin-3-3.rule")
        ->type_name("FILE")
        ->group("Outputs");
    return {};
}

int RunRuleCommand(const RuleRequest& request, const ClosedAtStart& closed) {
    std::string problem;
    std::optional<OutputTarget> target = request.out.empty()
                                             ? StdoutTarget(closed, problem)
                                             : FindOutputTarget(request.out, closed, problem);
    std::unique_ptr<OutputFile> out;
    if (target) {
        out = OutputFile::Open(*target, problem);
    }
    // One test covers both failures: without a target nothing is opened, and `out` stays null.
    if (!out) {
        std::cerr << "quorrin-batch: rule: --out " << (request.out.empty() ? "-" : request.out)
                  << ": " << problem << "\n";
        // Status 2 means the output could not be opened, 1 that writing or committing it failed.
        return 2;
    }
    try {
        out->Write(ExplorerRuleTable(request.rule));
        out->Commit();
    } catch (const OutputError& error) {
        std::cerr << "quorrin-batch: rule: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
