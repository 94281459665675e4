/*
 * Turns the program's arguments into one CommandLine, or into nothing plus a message for the user.
 * ParseCommandLine walks the arguments once from left to right, and the helpers check the values
 * that need more than a simple comparison. The first bad argument ends the parse, so a caller
 * never gets a half-filled result. When an option is repeated, the last value wins.
 */
#include "services/command_line.hpp"

#include <charconv>

namespace quillora::services {
namespace {

// Accepts a number only if it fills the whole text: "80a" stops early at the letter and fails, as
// do an empty text, a leading space or plus sign, and a value too large for int. A minus sign
// passes, so callers check the range themselves.
bool ParseInt(const std::string& text, int& out) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

}  // namespace

// Only the prefix is checked, except that sqlite: must be followed by at least one character of
// path.
bool IsDatabaseUrl(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) return url.size() > 7;
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

// Splits at the last colon, because an IPv6 address has colons of its own. host and port are
// written only once everything has passed, so a failed call leaves both as they were.
bool ParseListen(const std::string& text, std::string& host, int& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string address = text.substr(0, colon);
    // "[::1]:8780" gives the address "[::1]", stored as "::1" without its brackets. "[]" is too
    // short and is refused.
    if (address.front() == '[') {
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

// Help returns at once, so arguments after it are not checked, while an error before it is still
// reported. error may be null.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string* error) {
    CommandLine line;
    const auto fail = [&](const std::string& what) -> std::optional<CommandLine> {
        if (error) *error = what;
        return std::nullopt;
    };
    const std::string tokenUsage =
        "usage: quillora-services [--data DIR] token add NAME [--data DIR] [--database URL]";
    // Set by any argument other than token, --data and --database. With the check on AddToken
    // further down, it makes the two forms exclude each other in either order: "--threads 4 token
    // add Ann" and "token add Ann --threads 4" both fail.
    bool serveOptionSeen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Consumes the option's value by moving i onto it, so the loop continues after it. At the
        // end of the list it gives none and i stays put.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            line.action = CommandLine::Action::Help;
            return line;
        }
        // "token add NAME" may come before or after --data, the one option it takes.
        if (arg == "token") {
            if (line.action == CommandLine::Action::AddToken) return fail(tokenUsage);
            if (serveOptionSeen) return fail("token add takes only --data and --database");
            // Both following words must exist before they are read. A name starting with a dash is
            // refused, so in "token add --data DIR" the option is not taken for a learner's name.
            if (i + 2 >= args.size() || args[i + 1] != "add" || args[i + 2].empty() ||
                args[i + 2].front() == '-') {
                return fail(tokenUsage);
            }
            line.action = CommandLine::Action::AddToken;
            line.learnerName = args[i + 2];
            // Skips "add" and the name; the loop's own step then passes "token".
            i += 2;
            continue;
        }
        if (arg != "--data" && arg != "--database") {
            if (line.action == CommandLine::Action::AddToken)
                return fail("token add takes only --data and --database");
            serveOptionSeen = true;
        }
        if (arg == "--listen") {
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
            if (!v || (v->rfind("http://", 0) != 0 && v->rfind("https://", 0) != 0)) {
                return fail("--public-url needs an http:// or https:// address");
            }
            line.publicUrl = *v;
        } else if (arg == "--threads") {
            const auto v = value();
            // ParseInt writes straight into line.threads, which is harmless because a failure
            // discards the whole line. An explicit 0 is refused, so 0 in the result means that the
            // option was not given.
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
        } else if (arg == "--no-scorer") {
            line.withScorer = false;
        } else {
            return fail("unknown argument: " + arg);
        }
    }
    return line;
}

std::string UsageText() {
    return "usage: quillora-services [--listen ADDR:PORT] [--data DIR] [--database URL]\n"
           "                         [--content DIR] [--public-url URL] [--threads N] [--no-scorer]\n"
           "                         [--role all|api|scorer] [--media-cache DIR]\n"
           "       quillora-services [--data DIR] token add NAME [--data DIR] [--database URL]\n"
           "\n"
           "Serves the lesson service (/SarvettoAPI/api/), the daily sentence store\n"
           "(/dailysentence/), lesson media (/media/) and, when built in, the scorer (/api/).\n"
           "  --listen      address to listen on (default 127.0.0.1:8780)\n"
           "  --data        data directory (default $XDG_DATA_HOME/quillora-services)\n"
           "  --database    sqlite:PATH or postgresql://... (default sqlite: in the data directory)\n"
           "  --content     lessons and daily sentences (default: the source tree's content/)\n"
           "  --public-url  address the replies' media links start with (default http://ADDR:PORT/)\n"
           "  --threads     worker threads (default 64)\n"
           "  --no-scorer   start without the scoring service\n"
           "  --role        all (default), api (lesson service, daily store, media) or scorer (/api/ERS)\n"
           "  --media-cache a directory the replicas share for speech files and kept recordings\n"
           "Every role answers GET /healthz (200, or 503 while the database cannot be reached).\n"
           "token add NAME  adds learner NAME if new and prints a new access token for them once\n";
}

}  // namespace quillora::services
