#include "batch/cli/CommandLine.h"

#include "batch/cli/Checks.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <utility>

namespace {

// --help as CLI11 writes it, with one blank line before each group of
// options rather than two between groups.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        if (mode == CLI::AppFormatMode::Sub) {
            return make_expanded(app);
        }
        return make_description(app) + make_usage(app, std::move(name)) + make_positionals(app) +
               Groups(*app) + make_subcommands(app, mode) + "\n" + make_footer(app);
    }

private:
    // The options but the positionals, group by group in the order of each
    // group's first option.
    std::string Groups(const CLI::App& app) const {
        std::string text;
        for (const std::string& group : app.get_groups()) {
            const std::vector<const CLI::Option*> options =
                app.get_options([&group](const CLI::Option* option) {
                    return option->get_group() == group && option->nonpositional();
                });
            if (!group.empty() && !options.empty()) {
                text += make_group(group, false, options);
            }
        }
        return text;
    }
};

// A command as it is read: the app its options are on, and what they leave
// for after the reading.
struct CommandRead {
    const Command* command;
    CLI::App* app;
    OptionChecks checks;
};

// Throws the bad argument of the first conflict that holds: its option given
// together with one that it excludes, or (with `needs`) without one that it
// needs.
void ThrowConflictHeld(const std::vector<CommandRead>& read, bool needs) {
    const auto given = [](const CLI::Option* option) { return option->count() > 0; };
    for (const CommandRead& command : read) {
        for (const Conflict& conflict : command.checks.conflicts) {
            const CLI::Option* option = command.app->get_option(conflict.option);
            const std::set<CLI::Option*> others =
                needs ? option->get_needs() : option->get_excludes();
            const bool held = needs ? !std::all_of(others.begin(), others.end(), given)
                                    : std::any_of(others.begin(), others.end(), given);
            if (given(option) && held) {
                const CLI::results_t& values = option->results();
                throw BadArgument(conflict.option, values.empty() ? std::string() : values.front(),
                                  conflict.allowed);
            }
        }
    }
}

// "merge and chart".
std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

} // namespace

Asked ReadCommandLine(int argc, const char* const* argv, const std::vector<Command>& commands) {
    CLI::App app{"", "quorrin-batch"};
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("--version", "quorrin-batch " QUORRIN_VERSION);

    // The command without a name first: its options are the tool's own, and
    // each named command starts with what it set for the tool (its footer).
    std::vector<CommandRead> read;
    const auto unnamed = std::find_if(commands.begin(), commands.end(),
                                      [](const Command& command) { return command.name.empty(); });
    read.push_back({&*unnamed, &app, unnamed->addOptions(app)});
    std::vector<std::string> names;
    for (const Command& command : commands) {
        if (!command.name.empty()) {
            CLI::App* own = app.add_subcommand(command.name);
            read.push_back({&command, own, command.addOptions(*own)});
            names.push_back(command.name);
        }
    }

    try {
        try {
            app.parse(argc, argv);
        } catch (const CLI::ExcludesError&) {
            ThrowConflictHeld(read, false);
            throw;
        } catch (const CLI::RequiresError&) {
            ThrowConflictHeld(read, true);
            throw;
        }
        const auto named =
            std::find_if(read.begin() + 1, read.end(),
                         [](const CommandRead& command) { return command.app->parsed(); });
        if (named == read.end()) {
            if (read.front().checks.afterReading) {
                read.front().checks.afterReading();
            }
            return {read.front().command};
        }
        // The tool's own options have no say in a named command.
        for (const CLI::Option* option : app.get_options()) {
            if (option->count() > 0) {
                throw BadArgument(option->get_name(), option->results().front(),
                                  Listed(names) +
                                      (names.size() == 1 ? " takes only its own options"
                                                         : " take only their own options") +
                                      ", after them");
            }
        }
        for (auto command = named; command != read.end(); ++command) {
            if (command->app->parsed() && command->checks.afterReading) {
                command->checks.afterReading();
            }
        }
        return {named->command};
    } catch (const CLI::CallForHelp& help) {
        return {nullptr, app.exit(help)};
    } catch (const CLI::CallForVersion& version) {
        return {nullptr, app.exit(version)};
    } catch (const CLI::ParseError& error) {
        std::cerr << BadArgumentLine(error.what());
        return {nullptr, 2};
    }
}
