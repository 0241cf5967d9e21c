/*
 * Turns the argument list into a request with its session settings, and builds the synopsis, the
 * help and the option list from the same table. A row of kOptions that takes a value either points
 * at a string setting, which the parser fills as it stands, or names an Apply function that
 * converts and checks the value first. Parsing goes left to right and ends at the first error.
 * What concerns the settings as a whole, the required values and the number of module arguments,
 * is checked only after the last argument.
 */
#include "platform/host/command_line.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#ifndef BBS_PROJECT_VERSION
#error "the build gives BBS_PROJECT_VERSION, the project's version"
#endif

namespace host {

namespace {

// The rows for --runs and --every in kOptions spell these limits out as text (86400 * 366 =
// 31622400), so a change here needs the same change there.
constexpr long kMostRuns = 1000000;
constexpr long kMostEvery = 86400L * 366;
constexpr std::size_t kMostModuleArguments = 100;

// Accepts a decimal number only when it fills the whole text and lies within least and most, both
// included. from_chars skips no blanks and takes no plus sign, so " 3" and "+3" fail, as do an
// empty text and a number too large for long.
std::optional<long> ParseCount(const std::string& text, long least, long most) {
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    // Comparing stop with end refuses trailing characters: "3x" parses as 3 but stops before the
    // x.
    if (ec != std::errc{} || stop != end || value < least || value > most) return std::nullopt;
    return value;
}

// Puts an option's value into the settings, or says why it cannot.
using Applied = platform::Result<void, CommandLineError>;
using ApplyValue = Applied (*)(SessionSettings& settings, const std::string& value);

// Stores the value as given, an empty one too; the file is not looked at here.
Applied ApplyConfig(SessionSettings& settings, const std::string& value) {
    settings.config = value;
    return {};
}

Applied ApplyRuns(SessionSettings& settings, const std::string& value) {
    const auto runs = ParseCount(value, 1, kMostRuns);
    if (!runs) {
        return CommandLineError{"--runs needs a whole number from 1 to " +
                                std::to_string(kMostRuns) + ", not '" + value + "'"};
    }
    // The cast to int loses nothing, because ParseCount has already held the number to kMostRuns.
    settings.runs = static_cast<int>(*runs);
    return {};
}

Applied ApplyEvery(SessionSettings& settings, const std::string& value) {
    const auto every = ParseCount(value, 0, kMostEvery);
    if (!every) {
        return CommandLineError{"--every needs a whole number of seconds from 0 to " +
                                std::to_string(kMostEvery) + ", not '" + value + "'"};
    }
    settings.every = std::chrono::seconds(*every);
    return {};
}

// One hour. It must stay a whole number of seconds, since the error message and the check of the
// whole part divide it by 1000.
constexpr long kMostGraceMilliseconds = 3600L * 1000;

// Seconds with at most three decimals ("10", "0.25"), as milliseconds.
std::optional<long> ParseMilliseconds(const std::string& text, long most) {
    // Without a point, find gives npos and substr(0, npos) is the whole text.
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // Digits are needed on both sides of a point, so ".5" and "5." are refused, and so is a fourth
    // decimal, which milliseconds could not hold.
    if (whole.empty() || (point != std::string::npos && fraction.empty()) || fraction.size() > 3) {
        return std::nullopt;
    }
    // Padding on the right gives the digits their place value: "0.25" has the fraction "25", which
    // becomes "250" and so 250 ms, while "05" becomes "050", 50 ms. With no fraction it is "000".
    fraction.resize(3, '0');
    const auto seconds = ParseCount(whole, 0, most / 1000);
    const auto thousandths = ParseCount(fraction, 0, 999);
    // The digit test is needed beside ParseCount, which takes a minus sign: the fraction "-0" is
    // padded to "-00" and would pass as zero.
    if (!seconds || !thousandths || fraction.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const long value = *seconds * 1000 + *thousandths;
    // The whole part alone may equal the limit, so the sum is checked again: "3600.5" passes with
    // 3600 seconds but makes 3600500, above 3600000.
    if (value > most) return std::nullopt;
    return value;
}

Applied ApplyGrace(SessionSettings& settings, const std::string& value) {
    const auto grace = ParseMilliseconds(value, kMostGraceMilliseconds);
    if (!grace) {
        return CommandLineError{"--grace needs a number of seconds from 0 to " +
                                std::to_string(kMostGraceMilliseconds / 1000) +
                                " (at most three decimals), not '" + value + "'"};
    }
    settings.grace = std::chrono::milliseconds(*grace);
    return {};
}

// A row with a value name sets exactly one of text and apply; the parser calls apply without a
// null check whenever text is null. A row without a value name leaves both null.
struct Option {
    std::string_view name;       // without the leading "--"
    std::string_view valueName;  // "" for an option without a value (--help, --version)
    bool required;               // the session needs a value that is not empty
    std::string_view meaning;    // for the help
    std::string SessionSettings::*text;  // a text option: the setting it sets as it stands
    ApplyValue apply;                    // any other option with a value
};

using S = SessionSettings;

// The options of bbshost, in the order of the synopsis.
constexpr Option kOptions[] = {
    {"module", "FILE", true, "the plug-in module (a shared object)", &S::module, nullptr},
    {"path", "DIR", true, "the host path", &S::hostPath, nullptr},
    {"name", "NAME", false, "the module's argv[0] and configuration section", &S::name, nullptr},
    {"caller", "NAME", false, "the caller's name (Sysop)", &S::caller, nullptr},
    {"menu", "NAME", false, "the menu name (MAIN)", &S::menu, nullptr},
    {"config", "FILE", false, "the configuration file", nullptr, &ApplyConfig},
    {"log", "FILE", false, "the host log, appended to (bbshost.log)", &S::log, nullptr},
    {"runs", "N", false, "the number of events, 1 to 1000000 (1)", nullptr, &ApplyRuns},
    {"every", "SECONDS", false, "the seconds between events, 0 to 31622400 (0)", nullptr,
     &ApplyEvery},
    {"grace", "SECONDS", false, "the time an event may finish after a signal (10)", nullptr,
     &ApplyGrace},
    {"keys", "TEXT", false, "keystrokes typed at the local keyboard first", &S::keys, nullptr},
    {"help", "", false, "print this help and end", nullptr, nullptr},
    {"version", "", false, "print the version and end", nullptr, nullptr},
};

bool TakesValue(const Option& option) { return !option.valueName.empty(); }

// Matches the whole name, so "run" does not find "runs". The pointer leads into the constant table
// and stays valid; null means there is no such option.
const Option* FindOption(std::string_view name) {
    for (const Option& option : kOptions) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

// "--name VALUE" as the synopsis shows it, in brackets when optional.
std::string Synopsis(const Option& option) {
    std::string text = "--" + std::string(option.name);
    if (!option.valueName.empty()) text += " " + std::string(option.valueName);
    return option.required ? text : "[" + text + "]";
}

// What the session would not run without: a value of each required option.
platform::Result<void, CommandLineError> CheckRequired(const SessionSettings& settings) {
    for (const Option& option : kOptions) {
        // Only text options can be checked here: a required row that used apply would be passed
        // over without an error.
        if (!option.required || option.text == nullptr) continue;
        // The setting is tested, not whether the option was given, so "--module=" is refused just
        // like a missing --module.
        if ((settings.*option.text).empty()) {
            return CommandLineError{"--" + std::string(option.name) + " " +
                                    std::string(option.valueName) + " is required"};
        }
    }
    return {};
}

}  // namespace

// Builds two forms: the options with a value, wrapped at kWidth columns, then the options that
// stand alone.
std::string Usage() {
    constexpr std::size_t kWidth = 78;
    const std::string start = "usage: bbshost";
    std::string out = start;
    std::size_t lineStart = 0;
    const auto add = [&](const std::string& word) {
        // The 1 is the space before the word. The line starts at 14 columns and reaches 69 with
        // --caller; "[--menu NAME]" would make 69 + 1 + 13 = 83, over 78, so it opens the next
        // line. An option and its value name are one word and are not parted.
        if (out.size() - lineStart + 1 + word.size() > kWidth) {
            out += "\n";
            lineStart = out.size();
            out += std::string(start.size(), ' ');
        }
        out += " " + word;
    };
    for (const Option& option : kOptions) {
        if (TakesValue(option)) add(Synopsis(option));
    }
    add("[-- ARG...]");
    // Seven spaces, the width of "usage: ", put the second bbshost under the first.
    out += "\n       bbshost";
    bool first = true;
    for (const Option& option : kOptions) {
        if (TakesValue(option)) continue;
        out += first ? " --" : " | --";
        out += option.name;
        first = false;
    }
    return out + "\n";
}

std::string Help() {
    const auto line = [](std::string left, std::string_view meaning) {
        // Meanings start at column 20, or two spaces after a left part longer than 18 characters,
        // so that the two never touch.
        left.resize(std::max<std::size_t>(left.size() + 2, 20), ' ');
        return left + std::string(meaning) + "\n";
    };
    std::string out = Usage() + "\n";
    for (const Option& option : kOptions) {
        std::string left = "  --" + std::string(option.name);
        if (TakesValue(option)) left += " " + std::string(option.valueName);
        out += line(std::move(left), option.meaning);
    }
    return out + line("  -- ARG...", "the module's arguments, argv[1] onwards (at most " +
                                             std::to_string(kMostModuleArguments) + ")");
}

// The views point into the string literals of the table, so the list may be kept for as long as
// the program runs.
std::vector<OptionSpelling> OptionSpellings() {
    std::vector<OptionSpelling> spellings;
    for (const Option& option : kOptions) {
        spellings.push_back({option.name, option.valueName, option.required, option.meaning});
    }
    return spellings;
}

std::string VersionText() { return std::string("bbshost ") + BBS_PROJECT_VERSION + "\n"; }

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    SessionSettings settings;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Tested before the option syntax, since "--" would otherwise be looked up as an option
        // with an empty name.
        if (arg == "--") {
            // When "--" is the last argument, i + 1 equals the size and the range is empty: the
            // module gets no arguments.
            settings.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
            break;
        }
        if (!arg.starts_with("--")) return CommandLineError{"unexpected argument '" + arg + "'"};
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        // Split at the first '=', so that a value may hold more of them: "--keys=a=b" gives "a=b".
        // "--keys=" gives an empty value, which still counts as given, and the next argument is
        // not taken for it.
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const Option* option = FindOption(name);
        if (option == nullptr) return CommandLineError{"unknown option '--" + name + "'"};
        if (!TakesValue(*option)) {
            if (value) return CommandLineError{"option --" + name + " takes no value"};
            // Returns at once: later arguments are not looked at and required options are not
            // missed, though an error further left has already won. Any name but help means
            // version here, so a third option without a value needs its own case.
            return CommandLine{
                name == "help" ? CommandLineRequest::help : CommandLineRequest::version, {}};
        }
        if (!value) {
            if (i + 1 >= args.size()) return CommandLineError{"option --" + name + " needs a value"};
            // The next argument is taken whatever it looks like: "--name --help" sets the name to
            // "--help". Advancing i keeps the loop from reading it as an option.
            value = args[++i];
        }
        if (option->text != nullptr) {
            settings.*option->text = *value;
        } else if (Applied applied = option->apply(settings, *value); !applied) {
            return std::move(applied).Error();
        }
    }
    // Must wait for the end of the loop, because required options may stand anywhere before "--".
    if (auto required = CheckRequired(settings); !required) return std::move(required).Error();
    if (settings.args.size() > kMostModuleArguments) {
        return CommandLineError{"too many module arguments"};
    }
    return CommandLine{CommandLineRequest::session, std::move(settings)};
}

}  // namespace host
