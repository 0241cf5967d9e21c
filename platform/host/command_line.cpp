#include "platform/host/command_line.h"

#include <charconv>
#include <optional>

namespace host {

namespace {

std::optional<long> ParseCount(const std::string& text, long most) {
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || stop != end || value < 0 || value > most) return std::nullopt;
    return value;
}

}  // namespace

std::string Usage() {
    return "usage: bbshost --module FILE --path DIR [--name NAME] [--caller NAME] [--menu NAME]\n"
           "               [--config FILE] [--log FILE] [--runs N] [--every SECONDS]\n"
           "               [--keys TEXT] [-- ARG...]\n";
}

std::variant<SessionSettings, CommandLineError> ParseCommandLine(
    const std::vector<std::string>& args) {
    SessionSettings settings;
    bool haveModule = false, havePath = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            settings.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
            break;
        }
        if (!arg.starts_with("--")) return CommandLineError{"unexpected argument '" + arg + "'"};
        std::string option = arg.substr(2);
        std::optional<std::string> value;
        if (const auto equals = option.find('='); equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
        }
        static const char* const kOptions[] = {"module", "path",  "name", "caller", "menu", "config",
                                               "log",    "runs", "every", "keys"};
        bool known = false;
        for (const char* name : kOptions) known = known || option == name;
        if (!known) return CommandLineError{"unknown option '--" + option + "'"};
        if (!value) {
            if (i + 1 >= args.size()) return CommandLineError{"option --" + option + " needs a value"};
            value = args[++i];
        }
        if (option == "module") {
            settings.module = *value;
            haveModule = true;
        } else if (option == "path") {
            settings.hostPath = *value;
            havePath = true;
        } else if (option == "name") {
            settings.name = *value;
        } else if (option == "caller") {
            settings.caller = *value;
        } else if (option == "menu") {
            settings.menu = *value;
        } else if (option == "config") {
            settings.config = *value;
        } else if (option == "log") {
            settings.log = *value;
        } else if (option == "runs") {
            const auto runs = ParseCount(*value, 1000000);
            if (!runs || *runs < 1) {
                return CommandLineError{"--runs needs a whole number of at least 1, not '" +
                                        *value + "'"};
            }
            settings.runs = static_cast<int>(*runs);
        } else if (option == "every") {
            const auto every = ParseCount(*value, 86400L * 366);
            if (!every) {
                return CommandLineError{"--every needs a whole number of seconds, not '" +
                                        *value + "'"};
            }
            settings.every = std::chrono::seconds(*every);
        } else {
            settings.keys = *value;
        }
    }
    if (!haveModule || settings.module.empty()) return CommandLineError{"--module FILE is required"};
    if (!havePath || settings.hostPath.empty()) return CommandLineError{"--path DIR is required"};
    if (settings.args.size() > 100) return CommandLineError{"too many module arguments"};
    return settings;
}

}  // namespace host
