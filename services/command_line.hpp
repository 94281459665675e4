#pragma once
// quillora-services [--listen ADDR:PORT] [--data DIR] [--database URL] [--content DIR]
//                   [--public-url URL] [--threads N] [--no-scorer] [--role all|api|scorer]
//                   [--media-cache DIR]
// quillora-services [--data DIR] token add NAME [--data DIR] [--database URL]
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillora::services {

struct CommandLine {
    enum class Action { Serve, AddToken, Help };
    Action action = Action::Serve;
    std::string host = "127.0.0.1";
    int port = 8780;
    std::filesystem::path dataDir;     // empty: the default
    std::filesystem::path contentDir;  // empty: the default
    std::string databaseUrl;           // empty: sqlite: under the data directory
    std::string role = "all";          // all, api or scorer
    std::filesystem::path mediaCache;  // empty: under the data directory
    std::string publicUrl;
    int threads = 0;
    bool withScorer = true;
    std::string learnerName;  // token add
};

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string* error);

// "sqlite:PATH", "postgresql://…" or "postgres://…".
bool IsDatabaseUrl(const std::string& url);

// "127.0.0.1:8780", "[::1]:8780"; port 0 means any free port.
bool ParseListen(const std::string& text, std::string& host, int& port);

std::string UsageText();

}  // namespace quillora::services
