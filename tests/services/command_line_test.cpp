/*
 * Turns argument lists and environment lookups into CommandLine values and checks the fields, or
 * checks that a bad list is refused with a message. ParseCommandLine gets the words without a
 * program name, an error string to fill and, in some tests, a function that looks up variables; a
 * result that tests false means refusal. Settings flow from defaults through the environment to
 * the flags, and a later source replaces an earlier one, except that trusted proxies add up.
 * ParseListen, which splits a host from a port, is also tested directly.
 */
#include "services/command_line.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quillora::services {
namespace {

TEST(CommandLine, DefaultsServeOnTheAppsAddress) {
    std::string error;
    const auto line = ParseCommandLine({}, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->action, CommandLine::Action::Serve);
    // The loopback address means that a server started without options is reachable from the same
    // machine only.
    EXPECT_EQ(line->host, "127.0.0.1");
    EXPECT_EQ(line->port, 8780);
    EXPECT_TRUE(line->withScorer);
}

TEST(CommandLine, ReadsEveryOption) {
    std::string error;
    // --no-scorer takes no value, so the word after it, --database, has to be read as the next
    // option. If the flag swallowed a word, the database address would be left over as a stray
    // argument.
    const auto line = ParseCommandLine(
        {"--listen", "0.0.0.0:9000", "--data", "/var/lib/q", "--content", "/usr/share/q", "--public-url",
         "https://q.example/", "--threads", "8", "--no-scorer", "--database",
         "postgresql://q@db.example/quillora", "--role", "api", "--media-cache", "/srv/q-media"},
        &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->host, "0.0.0.0");
    EXPECT_EQ(line->port, 9000);
    EXPECT_EQ(line->dataDir, "/var/lib/q");
    EXPECT_EQ(line->contentDir, "/usr/share/q");
    // The address comes back as typed, with its trailing slash; code that joins paths to it has to
    // allow for that.
    EXPECT_EQ(line->publicUrl, "https://q.example/");
    EXPECT_EQ(line->threads, 8);
    EXPECT_FALSE(line->withScorer);
    EXPECT_EQ(line->databaseUrl, "postgresql://q@db.example/quillora");
    EXPECT_EQ(line->role, "api");
    EXPECT_EQ(line->mediaCache, "/srv/q-media");
}

TEST(CommandLine, TokenAddTakesTheDataFolderOnEitherSide) {
    // Options may stand before or after the action words, so the parser can't decide the action
    // from the first word alone. Both orders must give the same action, name and folder.
    const std::vector<std::vector<std::string>> forms{{"token", "add", "mei", "--data", "/tmp/q"},
                                                      {"--data", "/tmp/q", "token", "add", "mei"}};
    for (const auto& args : forms) {
        std::string error;
        const auto line = ParseCommandLine(args, &error);
        ASSERT_TRUE(line) << ::testing::PrintToString(args) << ": " << error;
        EXPECT_EQ(line->action, CommandLine::Action::AddToken);
        EXPECT_EQ(line->learnerName, "mei");
        EXPECT_EQ(line->dataDir, "/tmp/q");
    }
    std::string error;
    // A data folder and a database address may be given together, one on each side of the action;
    // neither rules the other out.
    const auto line = ParseCommandLine(
        {"--database", "sqlite:/tmp/q.db", "token", "add", "mei", "--data", "/tmp/q"}, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->action, CommandLine::Action::AddToken);
    EXPECT_EQ(line->databaseUrl, "sqlite:/tmp/q.db");
}

TEST(CommandLine, RefusesWhatItCannotUse) {
    // The rows cover a missing value, a value out of range, an unknown word and a bad combination.
    // For example, 99999 is above the highest port, 65535, and ::1:80 is an IPv6 address without
    // the brackets that would set its port apart. Options that only matter when serving, such as
    // --listen, --no-scorer and --role, are refused beside a token action on either side of it,
    // and so is a second action.
    const std::vector<std::vector<std::string>> bad{{"--listen"},
                                                    {"--listen", "8780"},
                                                    {"--listen", "127.0.0.1:"},
                                                    {"--listen", "h:99999"},
                                                    {"--listen", "::1:80"},
                                                    {"--threads", "0"},
                                                    {"--threads", "x"},
                                                    {"--public-url", "ftp://x"},
                                                    {"--bogus"},
                                                    {"token"},
                                                    {"token", "add"},
                                                    {"token", "remove", "x"},
                                                    {"token", "add", "x", "--listen", "1.2.3.4:5"},
                                                    {"--listen", "1.2.3.4:5", "token", "add", "x"},
                                                    {"--no-scorer", "token", "add", "x"},
                                                    {"token", "add", "x", "token", "add", "y"},
                                                    {"--data", "/tmp/q", "token", "add"},
                                                    {"--database", "mysql://x"},
                                                    {"--database", "sqlite:"},
                                                    {"--database"},
                                                    {"--role", "both"},
                                                    {"--role"},
                                                    {"--media-cache"},
                                                    {"token", "add", "x", "--role", "api"}};
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(ParseCommandLine(args, &error)) << ::testing::PrintToString(args);
        // The string is new in each pass, so a message left by an earlier row can't satisfy this
        // check.
        EXPECT_FALSE(error.empty());
    }
}

TEST(CommandLine, LimitsComeFromTheEnvironmentAndTheCommandLineWins) {
    const std::map<std::string, std::string> variables{{"QUILLORA_MAX_CONNECTIONS_PER_CLIENT", "300"},
                                                       {"QUILLORA_MAX_SCORINGS_PER_CLIENT", "3"},
                                                       {"QUILLORA_SCORING_QUEUE", "40"},
                                                       {"QUILLORA_DATABASE_POOL", "32"},
                                                       {"QUILLORA_DATABASE_TIMEOUT_MS", "2500"},
                                                       {"QUILLORA_DRAIN_SECONDS", "20"},
                                                       {"QUILLORA_THREADS", "12"},
                                                       {"QUILLORA_TRUSTED_PROXIES", "10.0.0.0/8"},
                                                       {"QUILLORA_DATABASE", "postgresql://q@db/quillora"}};
    // Stands in for the process environment, so the test neither sets real variables nor depends
    // on them. An unset name gives nullopt, which is different from a variable that is set but
    // empty.
    const Environment environment = [&](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
    std::string error;
    auto line = ParseCommandLine({}, &error, environment);
    ASSERT_TRUE(line) << error;
    // The limit is an optional, and an empty one never equals a number, so this also proves that
    // the variable was read.
    EXPECT_EQ(line->maxConnectionsPerClient, 300);
    EXPECT_EQ(line->maxScoringsPerClient, 3);
    EXPECT_EQ(line->scoringQueue, 40);
    EXPECT_EQ(line->databasePool, 32);
    EXPECT_EQ(line->databaseTimeoutMs, 2500);
    EXPECT_EQ(line->drainSeconds, 20);
    EXPECT_EQ(line->threads, 12);
    EXPECT_EQ(line->trustedProxies, std::vector<std::string>{"10.0.0.0/8"});
    EXPECT_EQ(line->databaseUrl, "postgresql://q@db/quillora");

    // The same environment is passed again, so each limit given here has two sources. The flag
    // wins: 300 becomes 5, 32 becomes 4 and 2500 becomes 900.
    line = ParseCommandLine({"--max-connections-per-client", "5", "--database-pool", "4", "--trusted-proxy",
                             "127.0.0.1", "--trusted-proxy", "::1", "--database-timeout-ms", "900"},
                            &error, environment);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->maxConnectionsPerClient, 5);
    EXPECT_EQ(line->databasePool, 4);
    EXPECT_EQ(line->databaseTimeoutMs, 900);
    EXPECT_EQ(line->maxScoringsPerClient, 3) << "what the command line leaves alone stays";
    // Lists add up instead of being replaced: the environment's entry comes first, then each
    // --trusted-proxy in the order given. A flag therefore can't remove a proxy that the
    // environment lists.
    EXPECT_EQ(line->trustedProxies, (std::vector<std::string>{"10.0.0.0/8", "127.0.0.1", "::1"}));

    const auto none = ParseCommandLine({}, &error, [](const std::string&) { return std::nullopt; });
    ASSERT_TRUE(none) << error;
    EXPECT_FALSE(none->maxConnectionsPerClient) << "unset: the server's own defaults";
    EXPECT_TRUE(none->trustedProxies.empty());
}

TEST(CommandLine, RefusesLimitsOutOfRange) {
    // An environment with nothing set is passed explicitly, so the flags alone decide the result.
    const auto empty = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    // A number can be well formed and still be refused: a timeout of 5 ms is too short here, while
    // the test above accepts 900. A proxy has to be an address or a network, so a host name fails,
    // and so does /99, because an IPv4 prefix has at most 32 bits.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--max-connections-per-client", "0"},
                                               {"--max-scorings-per-client", "-1"},
                                               {"--scoring-queue", "x"},
                                               {"--database-pool", "0"},
                                               {"--database-timeout-ms", "5"},
                                               {"--drain-seconds"},
                                               {"--trusted-proxy", "localhost"},
                                               {"--trusted-proxy", "10.0.0.0/99"},
                                               {"--trusted-proxy"}}) {
        std::string error;
        EXPECT_FALSE(ParseCommandLine(args, &error, empty)) << ::testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    // A bad value in the environment refuses the start instead of falling back to the default. The
    // message has to name the variable, since nothing on the command line would point to it.
    EXPECT_FALSE(ParseCommandLine({}, &error, [](const std::string& name) -> std::optional<std::string> {
        if (name == "QUILLORA_DATABASE_POOL") return "lots";
        return std::nullopt;
    }));
    EXPECT_NE(error.find("QUILLORA_DATABASE_POOL"), std::string::npos) << error;
}

TEST(CommandLine, TokenListAndRevoke) {
    std::string error;
    auto line = ParseCommandLine({"--database", "sqlite:/tmp/q.db", "token", "list"}, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->action, CommandLine::Action::ListTokens);
    // Tokens are revoked in two ways: by number, as here, or by learner name with --learner.
    // Exactly one of them has to be given.
    line = ParseCommandLine({"token", "revoke", "17", "--data", "/tmp/q"}, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->action, CommandLine::Action::RevokeToken);
    EXPECT_EQ(line->tokenId, 17);
    line = ParseCommandLine({"token", "revoke", "--learner", "mei"}, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->action, CommandLine::Action::RevokeToken);
    // The empty id is what tells the two forms apart, so code that acts on RevokeToken has to
    // check it before reading the number.
    EXPECT_FALSE(line->tokenId);
    EXPECT_EQ(line->learnerName, "mei");
    line = ParseCommandLine({"sweep", "--media-cache", "/srv/m"}, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->action, CommandLine::Action::Sweep);
    EXPECT_EQ(line->mediaCache, "/srv/m");
    // Token numbers start above 0, and --learner needs a name after it. An option that one action
    // accepts can be refused by another: sweep takes --media-cache but not --role. Two actions in
    // one call are refused even if each is valid alone.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"token", "revoke"},
                                               {"token", "revoke", "0"},
                                               {"token", "revoke", "x"},
                                               {"token", "revoke", "--learner"},
                                               {"token", "list", "--listen", "1.2.3.4:5"},
                                               {"sweep", "--role", "api"},
                                               {"token", "list", "sweep"}}) {
        EXPECT_FALSE(ParseCommandLine(args, &error)) << ::testing::PrintToString(args);
    }
}

TEST(ParseListen, TakesIpv4AndBracketedIpv6) {
    std::string host;
    int port = 0;
    // The brackets only separate the address from the port and are not part of the host that comes
    // back.
    ASSERT_TRUE(ParseListen("[::1]:8781", host, port));
    EXPECT_EQ(host, "::1");
    EXPECT_EQ(port, 8781);
    // Port 0 is accepted; binding to it lets the system pick a free port. The variable still holds
    // 8781 from the call above, so reading 0 afterwards proves that it was written.
    ASSERT_TRUE(ParseListen("localhost:0", host, port));
    EXPECT_EQ(host, "localhost");
    EXPECT_EQ(port, 0);
}

}  // namespace
}  // namespace quillora::services
