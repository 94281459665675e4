#pragma once
// quillora-services [--listen ADDR:PORT] [--data DIR] [--database URL] [--content DIR]
//                   [--public-url URL] [--threads N] [--no-scorer] [--role all|api|scorer]
//                   [--media-cache DIR] [--trusted-proxy LIST] [limits...]
// quillora-services [--data DIR] token add NAME | token list | token revoke ID | token revoke --learner NAME
// quillora-services sweep [--data DIR] [--media-cache DIR]
//
// Every limit is also read from the environment (QUILLORA_…, see UsageText); the command line wins.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillora::services {

struct CommandLine {
    enum class Action { Serve, AddToken, ListTokens, RevokeToken, Sweep, Help };
    Action action = Action::Serve;
    std::string host = "127.0.0.1";
    int port = 8780;
    std::filesystem::path dataDir;          // empty: the default
    std::filesystem::path contentDir;       // empty: the default
    std::string databaseUrl;                // empty: sqlite: under the data directory
    std::string role = "all";               // all, api or scorer
    std::filesystem::path mediaCache;       // empty: under the data directory
    std::filesystem::path scorerTokenFile;  // empty: scoring asks for no token
    std::string publicUrl;
    int threads = 0;
    bool withScorer = true;
    std::string learnerName;           // token add, token revoke --learner
    std::optional<long long> tokenId;  // token revoke ID
    // Addresses and networks whose X-Forwarded-For / X-Real-IP are believed.
    std::vector<std::string> trustedProxies;
    // The limits; unset: the server's defaults.
    std::optional<long long> maxConnectionsPerClient;
    std::optional<long long> maxScoringsPerClient;
    std::optional<long long> scoringQueue;
    std::optional<long long> databasePool;
    std::optional<long long> databaseTimeoutMs;
    std::optional<long long> drainSeconds;
};

// `environment` looks a variable up (none: unset); by default the process's own environment.
using Environment = std::function<std::optional<std::string>(const std::string&)>;
Environment ProcessEnvironment();

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string* error,
                                            const Environment& environment = {});

// "sqlite:PATH", "postgresql://…" or "postgres://…".
bool IsDatabaseUrl(const std::string& url);

// "127.0.0.1:8780", "[::1]:8780"; port 0 means any free port.
bool ParseListen(const std::string& text, std::string& host, int& port);

std::string UsageText();

}  // namespace quillora::services
