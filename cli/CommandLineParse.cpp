/*
 * Turns a command line that CLI11 rejects into a message naming its fault. ParseCommandLine lets
 * CLI11 parse, hands help and version requests to app.exit, and on any other parse error asks
 * UnknownArgument, then MissingValue, and falls back to CLI11's own text. Both scanners walk argv
 * left to right and stop at "--". A word before any subcommand that names one switches the scan to
 * that subcommand. Option names are looked up through Find, which climbs from the current
 * subcommand to its parents.
 */
#include "CommandLineParse.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// A number such as -1 is a value CLI11 gives to an option, not an option.
bool IsNumber(const std::string& text)
{
    // strtod must take at least one character and reach the end: "-1" and "-0.5" are numbers,
    // while "-" and "-1x" are not.
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

const CLI::Option* Find(CLI::App* command, const std::string& name)
{
    // An option CLI11 does not find in a subcommand goes on to its parent.
    for (; command != nullptr; command = command->get_parent()) {
        if (const CLI::Option* option = command->get_option_no_throw(name))
            return option;
    }
    return nullptr;
}

bool Knows(CLI::App* command, const std::string& name)
{
    return Find(command, name) != nullptr;
}

bool LooksLikeOption(const std::string& argument)
{
    // A lone "-" is no option, since the size must be at least 2.
    return argument.size() >= 2 && argument[0] == '-' && !IsNumber(argument);
}

// "--name=value" and "-ovalue" name "--name" and "-o".
std::string OptionName(const std::string& argument)
{
    // Callers pass only arguments of two or more characters that start with '-'. Without '=', find
    // returns npos and the whole argument is kept.
    return argument[1] == '-' ? argument.substr(0, argument.find('=')) : argument.substr(0, 2);
}

// What an option takes, said as a thing ("a folder"), from the last word of its type.
std::string ValueNoun(const CLI::Option& option)
{
    std::string type = option.get_type_name();
    // Without a colon, rfind gives npos and npos + 1 wraps to 0, so the whole type name is kept:
    // "TEXT:DIR" gives "DIR".
    type = type.substr(type.rfind(':') + 1);
    static const std::pair<const char*, const char*> kNouns[] = {
        {"DIR", "a folder"}, {"FILE", "a file"}, {"RATE", "a rate"}, {"POSITIVE", "a number"},
        {"INT", "a number"}, {"UINT", "a number"}, {"N", "a number"}};
    for (const auto& [word, noun] : kNouns) {
        if (type == word)
            return noun;
    }
    return "a value";
}

} // namespace

std::string MissingValue(CLI::App& app, int argc, char** argv)
{
    CLI::App* command = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--")
            break;
        if (!LooksLikeOption(argument)) {
            if (command == &app) {
                const auto named = app.get_subcommands([&](CLI::App* sub) { return sub->check_name(argument); });
                if (!named.empty())
                    command = named.front();
            }
            continue;
        }
        const std::string name = OptionName(argument);
        const CLI::Option* option = Find(command, name);
        // A name shorter than its argument means the value is attached ("--folder=x" or "-fx").
        if (option == nullptr || name.size() != argument.size() || option->get_items_expected_min() == 0)
            continue; // unknown, its value attached, or a flag
        // The next argument is taken as the value unless it looks like an option or is "--", so
        // "--limit -1" has its value.
        if (i + 1 < argc && !LooksLikeOption(argv[i + 1]) && std::string(argv[i + 1]) != "--") {
            ++i;
            continue;
        }
        return name + " needs " + ValueNoun(*option);
    }
    return {};
}

std::string UnknownArgument(CLI::App& app, int argc, char** argv)
{
    CLI::App* command = &app;
    // A word that names no subcommand is an unknown command only when app has subcommands at all.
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
        const std::string name = OptionName(argument);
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
        // An unknown name is reported before a missing value, whichever CLI11 met first.
        std::string what = UnknownArgument(app, argc, argv);
        if (what.empty())
            what = MissingValue(app, argc, argv);
        return UsageError(app, what.empty() ? error.what() : what);
    }
}

int UsageError(const CLI::App& app, const std::string& what)
{
    std::fprintf(stderr, "%s: %s (try --help)\n", app.get_name().c_str(), what.c_str());
    return kUsageError;
}
