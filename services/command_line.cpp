/*
 * Turns the argument list and the environment into one CommandLine, or into no result and an error
 * text. ParseCommandLine lets ReadEnvironment fill the fields first and then walks the arguments
 * once from left to right, so an option overwrites what a variable set. The numeric limits live in
 * one table that the environment pass, the option loop and UsageText share. Both sources go
 * through the same helpers for limits and proxies, which write to the CommandLine only after the
 * value has passed its check.
 */
#include "services/command_line.hpp"

#include <charconv>
#include <cstdlib>

#include "services/client_address.hpp"

namespace quillora::services {
namespace {

// The whole text has to be the number: from_chars stops at the first character it can't use, so
// "12x" ends at the x and is refused, as are a leading space or plus sign. In that case `out`
// already holds 12, so a caller must not use it after false.
bool ParseInt(const std::string& text, int& out) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

// Works as ParseInt does, for the wider range the limits use. A number too large for long long
// comes back as an error code and so as false, not as a wrapped value.
bool ParseLong(const std::string& text, long long& out) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

// A limit: its option, its variable, its range and where it goes.
struct Setting {
    const char* option;
    const char* variable;
    // Both bounds are inclusive.
    long long min;
    long long max;
    // A pointer to member, so that a table row can name the field it fills and SetLimit needs no
    // branch for each limit.
    std::optional<long long> CommandLine::*field;
    // The number in brackets is only text for the reader; nothing in this code applies it. An
    // unset limit stays an empty optional.
    const char* help;
};

// A new row is enough to give a limit its option, its variable, its range check and its help line.
// The synopsis at the top of UsageText is written by hand and needs its own change. Only
// --drain-seconds accepts 0.
constexpr Setting kSettings[] = {
    {"--max-connections-per-client", "QUILLORA_MAX_CONNECTIONS_PER_CLIENT", 1, 1000000,
     &CommandLine::maxConnectionsPerClient, "connections one client address holds at once (128)"},
    {"--max-scorings-per-client", "QUILLORA_MAX_SCORINGS_PER_CLIENT", 1, 1000000,
     &CommandLine::maxScoringsPerClient, "scorings of one client address under way or waiting (8)"},
    {"--scoring-queue", "QUILLORA_SCORING_QUEUE", 1, 1000000, &CommandLine::scoringQueue,
     "scorings under way or waiting, all clients (twice the cores)"},
    {"--database-pool", "QUILLORA_DATABASE_POOL", 1, 10000, &CommandLine::databasePool,
     "database connections this process keeps at most (16)"},
    {"--database-timeout-ms", "QUILLORA_DATABASE_TIMEOUT_MS", 100, 600000, &CommandLine::databaseTimeoutMs,
     "how long a request waits for the database before a 503 (5000)"},
    {"--drain-seconds", "QUILLORA_DRAIN_SECONDS", 0, 3600, &CommandLine::drainSeconds,
     "on SIGTERM, how long requests under way may take to finish (10)"},
};

// `from` is the option or variable the text came from, so the error names what the operator has to
// change. For example, "50" for --database-timeout-ms is below 100 and gives
// "--database-timeout-ms needs a number from 100 to 600000".
bool SetLimit(CommandLine& line, const Setting& setting, const std::string& text, const std::string& from,
              std::string* error) {
    long long value = 0;
    if (!ParseLong(text, value) || value < setting.min || value > setting.max) {
        if (error) {
            *error = from + " needs a number from " + std::to_string(setting.min) + " to " +
                     std::to_string(setting.max);
        }
        return false;
    }
    // Reached only with a value in range, so a field that is set never holds a refused number.
    line.*setting.field = value;
    return true;
}

// Parses the list only to check it: `check` is thrown away and the text itself is kept. Each call
// appends, so lists from repeated options join the one from the environment instead of replacing
// it.
bool AddTrustedProxies(CommandLine& line, const std::string& list, const std::string& from,
                       std::string* error) {
    TrustedProxies check;
    std::string why;
    // An empty list is refused before Add sees it; the message then ends at the colon, because
    // `why` is still empty.
    if (list.empty() || !check.Add(list, &why)) {
        if (error) *error = from + " needs addresses or networks (127.0.0.1, ::1, 10.0.0.0/8): " + why;
        return false;
    }
    line.trustedProxies.push_back(list);
    return true;
}

// The environment first: whatever the command line says replaces it.
bool ReadEnvironment(CommandLine& line, const Environment& environment, std::string* error) {
    // A variable set to an empty text counts as unset. One with a bad value fails the whole parse,
    // even when the command line gives the same limit a good value, because the options are read
    // later.
    for (const auto& setting : kSettings) {
        if (const auto value = environment(setting.variable); value && !value->empty()) {
            if (!SetLimit(line, setting, *value, setting.variable, error)) return false;
        }
    }
    // Not a row of kSettings because `threads` is a plain int, where 0 means that nobody gave a
    // number. The parse writes straight into the field before the range is checked; that does no
    // harm, since false makes ParseCommandLine drop the whole CommandLine.
    if (const auto threads = environment("QUILLORA_THREADS"); threads && !threads->empty()) {
        if (!ParseInt(*threads, line.threads) || line.threads < 1 || line.threads > 1024) {
            if (error) *error = "QUILLORA_THREADS needs a number from 1 to 1024";
            return false;
        }
    }
    if (const auto list = environment("QUILLORA_TRUSTED_PROXIES"); list && !list->empty()) {
        if (!AddTrustedProxies(line, *list, "QUILLORA_TRUSTED_PROXIES", error)) return false;
    }
    // The address may hold a password: an environment file (mode 0600) keeps it off `ps`.
    if (const auto url = environment("QUILLORA_DATABASE"); url && !url->empty()) {
        if (!IsDatabaseUrl(*url)) {
            if (error) *error = "QUILLORA_DATABASE needs sqlite:PATH or a postgresql:// address";
            return false;
        }
        line.databaseUrl = *url;
    }
    return true;
}

}  // namespace

// The lookup happens at each call of the returned function, not when it is made. The value is
// copied into a string, so the result does not depend on the environment's own storage.
Environment ProcessEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());  // NOLINT(concurrency-mt-unsafe): read at start
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

// rfind with position 0 is a test for a prefix. "sqlite:" has 7 characters, so a longer text has
// at least one character of path. For PostgreSQL only the scheme is looked at; a mistake in the
// rest shows when the connection is opened.
bool IsDatabaseUrl(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) return url.size() > 7;
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

// Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8780" gives
// "[::1]" and "8780", and the brackets are then cut off to leave "::1". `host` and `port` change
// only on success.
bool ParseListen(const std::string& text, std::string& host, int& port) {
    const auto colon = text.rfind(':');
    // A colon in first place, as in ":8780", means an empty host. Refusing it here also keeps
    // front() below from being called on an empty string.
    if (colon == std::string::npos || colon == 0) return false;
    std::string address = text.substr(0, colon);
    if (address.front() == '[') {
        // Three characters are the least that leave something between the brackets, so "[]" is
        // refused.
        if (address.size() < 3 || address.back() != ']') return false;
        address = address.substr(1, address.size() - 2);
    } else if (address.find(':') != std::string::npos) {
        return false;  // an IPv6 address needs brackets
    }
    int value = 0;
    if (!ParseInt(text.substr(colon + 1), value) || value < 0 || value > 65535) return false;
    host = address;
    port = value;
    return true;
}

// Stops at the first argument it can't accept. When an option is repeated the last one wins,
// except --trusted-proxy, which collects. `error` may be null.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string* error,
                                            const Environment& environment) {
    CommandLine line;
    // Lets a branch set the message and leave with no result in one statement.
    const auto fail = [&](const std::string& what) -> std::optional<CommandLine> {
        if (error) *error = what;
        return std::nullopt;
    };
    // An empty function stands for the process's own environment. ReadEnvironment has already
    // written the error when it returns false.
    if (!ReadEnvironment(line, environment ? environment : ProcessEnvironment(), error)) return std::nullopt;
    const std::string tokenUsage =
        "usage: quillora-services [--data DIR] [--database URL] token add NAME | token list | "
        "token revoke ID | token revoke --learner NAME";
    // These two flags keep server options and commands apart in either order: a command after a
    // server option is refused by the first flag, a server option after a command by the second.
    bool serveOptionSeen = false;
    bool commandSeen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument whatever it looks like, even one that starts with a dash, and
        // moves `i` past it so that the loop does not read it as an option. Gives none only at the
        // end of the list, so call it once per option.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            // Returns at once, so arguments after --help are not checked.
            line.action = CommandLine::Action::Help;
            return line;
        }
        // "token …" and "sweep" may come before or after --data and --database.
        if (arg == "token" || arg == "sweep") {
            if (commandSeen) return fail(tokenUsage);
            if (serveOptionSeen) return fail(arg + " takes only --data and --database");
            commandSeen = true;
            if (arg == "sweep") {
                line.action = CommandLine::Action::Sweep;
                continue;
            }
            // Gives an empty string past the end, so the tests below can look up to three words
            // ahead without checking the length.
            const auto word = [&](std::size_t at) -> std::string { return at < args.size() ? args[at] : ""; };
            const std::string what = word(i + 1);
            if (what == "list") {
                line.action = CommandLine::Action::ListTokens;
                // Skips the words that belong to the command; the loop's own ++i steps over
                // "token". With "token add NAME --data DIR", `i` goes from 0 to 2 and then to 3,
                // which is --data.
                i += 1;
            } else if (what == "add" && !word(i + 2).empty() && word(i + 2).front() != '-') {
                line.action = CommandLine::Action::AddToken;
                line.learnerName = word(i + 2);
                i += 2;
            } else if (what == "revoke" && word(i + 2) == "--learner" && !word(i + 3).empty()) {
                line.action = CommandLine::Action::RevokeToken;
                line.learnerName = word(i + 3);
                i += 3;
            } else if (long long id = 0; what == "revoke" && ParseLong(word(i + 2), id) && id > 0) {
                line.action = CommandLine::Action::RevokeToken;
                line.tokenId = id;
                i += 2;
            } else {
                return fail(tokenUsage);
            }
            continue;
        }
        // --media-cache counts as a store option only once "sweep" has been read, so for that
        // command it has to come after the word.
        const bool storeOption = arg == "--data" || arg == "--database" ||
                                 (line.action == CommandLine::Action::Sweep && arg == "--media-cache");
        if (!storeOption) {
            if (commandSeen)
                return fail("token and sweep take only --data and --database (sweep: --media-cache)");
            serveOptionSeen = true;
        }
        const Setting* setting = nullptr;
        for (const auto& s : kSettings) {
            if (arg == s.option) setting = &s;
        }
        if (setting != nullptr) {
            const auto v = value();
            // Two failures with different messages: a missing value is reported here, while for a
            // bad one SetLimit has already written the text, which must not be overwritten.
            if (!v || !SetLimit(line, *setting, *v, arg, error)) {
                if (!v) return fail(arg + " needs a number");
                return std::nullopt;
            }
        } else if (arg == "--trusted-proxy") {
            const auto v = value();
            // As with the limits, AddTrustedProxies has written its own message unless the value
            // is missing.
            if (!v || !AddTrustedProxies(line, *v, arg, error)) {
                if (!v) return fail("--trusted-proxy needs an address or a network");
                return std::nullopt;
            }
        } else if (arg == "--listen") {
            const auto v = value();
            if (!v || !ParseListen(*v, line.host, line.port)) return fail("--listen needs ADDR:PORT");
        } else if (arg == "--data") {
            const auto v = value();
            if (!v || v->empty()) return fail("--data needs a directory");
            line.dataDir = *v;
        } else if (arg == "--database") {
            const auto v = value();
            if (!v || !IsDatabaseUrl(*v)) {
                return fail("--database needs sqlite:PATH or a postgresql:// address");
            }
            line.databaseUrl = *v;
        } else if (arg == "--content") {
            const auto v = value();
            if (!v || v->empty()) return fail("--content needs a directory");
            line.contentDir = *v;
        } else if (arg == "--public-url") {
            const auto v = value();
            // Only the scheme is checked; the rest of the address is taken as given.
            if (!v || (v->rfind("http://", 0) != 0 && v->rfind("https://", 0) != 0)) {
                return fail("--public-url needs an http:// or https:// address");
            }
            line.publicUrl = *v;
        } else if (arg == "--threads") {
            const auto v = value();
            if (!v || !ParseInt(*v, line.threads) || line.threads < 1 || line.threads > 1024) {
                return fail("--threads needs a number from 1 to 1024");
            }
        } else if (arg == "--role") {
            const auto v = value();
            if (!v || (*v != "all" && *v != "api" && *v != "scorer"))
                return fail("--role needs all, api or scorer");
            line.role = *v;
        } else if (arg == "--media-cache") {
            const auto v = value();
            if (!v || v->empty()) return fail("--media-cache needs a directory");
            line.mediaCache = *v;
        } else if (arg == "--scorer-token") {
            const auto v = value();
            if (!v || v->empty()) return fail("--scorer-token needs a file holding the token");
            // Keeps the path only. The file is not opened here, so a missing one does not fail the
            // parse.
            line.scorerTokenFile = *v;
        } else if (arg == "--no-scorer") {
            line.withScorer = false;
        } else {
            return fail("unknown argument: " + arg);
        }
    }
    // Options that were not given leave their fields at the defaults, where an empty path or an
    // unset limit tells the caller to choose.
    return line;
}

std::string UsageText() {
    std::string text =
        "usage: quillora-services [--listen ADDR:PORT] [--data DIR] [--database URL]\n"
        "                         [--content DIR] [--public-url URL] [--threads N] [--no-scorer]\n"
        "                         [--role all|api|scorer] [--media-cache DIR] [--trusted-proxy LIST]\n"
        "                         [--max-connections-per-client N] [--max-scorings-per-client N]\n"
        "                         [--scoring-queue N] [--database-pool N] [--database-timeout-ms MS]\n"
        "                         [--drain-seconds S] [--scorer-token FILE]\n"
        "       quillora-services [--data DIR] [--database URL] token add NAME\n"
        "       quillora-services [--data DIR] [--database URL] token list\n"
        "       quillora-services [--data DIR] [--database URL] token revoke ID | token revoke --learner "
        "NAME\n"
        "       quillora-services sweep [--data DIR] [--media-cache DIR]\n"
        "\n"
        "Serves the lesson service (/SarvettoAPI/api/), the daily sentence store\n"
        "(/dailysentence/), lesson media (/media/) and, when built in, the scorer (/api/).\n"
        "  --listen      address to listen on (default 127.0.0.1:8780)\n"
        "  --data        data directory (default $XDG_DATA_HOME/quillora-services)\n"
        "  --database    sqlite:PATH or postgresql://... (default sqlite: in the data directory;\n"
        "                also QUILLORA_DATABASE)\n"
        "  --content     lessons and daily sentences (default: the source tree's content/)\n"
        "  --public-url  address the replies' media links start with (default http://ADDR:PORT/)\n"
        "  --threads     worker threads kept ready (default 64; also QUILLORA_THREADS)\n"
        "  --no-scorer   start without the scoring service\n"
        "  --role        all (default), api (lesson service, daily store, media) or scorer (/api/ERS)\n"
        "  --media-cache a directory the replicas share for speech files and kept recordings\n"
        "  --trusted-proxy  addresses or networks (comma-separated, repeatable; also\n"
        "                QUILLORA_TRUSTED_PROXIES) whose X-Forwarded-For / X-Real-IP name the client\n"
        "  --scorer-token  a file holding a token that every scoring must bring\n"
        "                (Authorization: Bearer; a learner's token also does where the lesson\n"
        "                service runs in the same process); without it scoring asks for none\n";
    // These lines come from the same table the parser reads, so a limit's option, variable and
    // help can't drift apart from what is accepted.
    for (const auto& s : kSettings) {
        text += "  " + std::string(s.option) + "  " + s.help + "; also " + s.variable + "\n";
    }
    text +=
        "GET /livez answers 200 while the process serves; /readyz (and /healthz) 200 while it can\n"
        "serve its role (503 while the database cannot be reached, the scorer's queue is full or\n"
        "the process is draining); /metrics the counters in the Prometheus text format.\n"
        "token add NAME   adds learner NAME if new and prints a new access token for them once\n"
        "token list       each token's id, learner and creation time (never the token)\n"
        "token revoke ID  removes that token (--learner NAME: every token of the learner)\n"
        "sweep            removes the scorer's kept recordings and pictures older than 7 days\n";
    return text;
}

}  // namespace quillora::services
