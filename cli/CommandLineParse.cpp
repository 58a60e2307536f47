#include "CommandLineParse.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A number such as -1 is a value CLI11 gives to an option, not an option.
bool IsNumber(const std::string& text)
{
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

bool Knows(CLI::App* command, const std::string& name)
{
    // An option CLI11 does not find in a subcommand goes on to its parent.
    for (; command != nullptr; command = command->get_parent()) {
        if (command->get_option_no_throw(name) != nullptr)
            return true;
    }
    return false;
}

} // namespace

std::string UnknownArgument(CLI::App& app, int argc, char** argv)
{
    CLI::App* command = &app;
    const bool hasCommands = !app.get_subcommands([](CLI::App*) { return true; }).empty();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--")
            break;
        if (argument.size() < 2 || argument[0] != '-' || IsNumber(argument)) {
            if (command == &app) {
                const auto named = app.get_subcommands([&](CLI::App* sub) { return sub->check_name(argument); });
                if (!named.empty())
                    command = named.front();
                else if (hasCommands)
                    return "unknown command '" + argument + "'";
            }
            continue;
        }
        // "--name=value" and "-ovalue" name "--name" and "-o".
        const std::string name = argument[1] == '-' ? argument.substr(0, argument.find('=')) : argument.substr(0, 2);
        if (!Knows(command, name))
            return "unknown option '" + name + "'";
    }
    return {};
}

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv)
{
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp& request) {
        return app.exit(request);
    } catch (const CLI::CallForAllHelp& request) {
        return app.exit(request);
    } catch (const CLI::CallForVersion& request) {
        return app.exit(request);
    } catch (const CLI::ParseError& error) {
        const std::string unknown = UnknownArgument(app, argc, argv);
        return UsageError(app, unknown.empty() ? error.what() : unknown);
    }
}

int UsageError(const CLI::App& app, const std::string& what)
{
    std::fprintf(stderr, "%s: %s (try --help)\n", app.get_name().c_str(), what.c_str());
    return kUsageError;
}
