/*
 * Checks how ParseCommandLine turns arguments into a CommandLine, and how ParseListen splits an
 * address into host and port. A good line gives a result whose action is either to serve or to add
 * a learner's token; a bad one gives a false result and a message in `error`. Options may stand
 * before or after the token command, but those that concern serving are refused with it.
 */
#include "services/command_line.hpp"

#include <gtest/gtest.h>

namespace quillora::services {
namespace {

TEST(CommandLine, DefaultsServeOnTheAppsAddress) {
    std::string error;
    // The list holds the arguments alone, without the program name, so an empty one means that
    // nothing was typed.
    const auto line = ParseCommandLine({}, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->action, CommandLine::Action::Serve);
    // The default is the loopback address, so the service can't be reached from other machines
    // unless --listen says otherwise.
    EXPECT_EQ(line->host, "127.0.0.1");
    EXPECT_EQ(line->port, 8780);
    EXPECT_TRUE(line->withScorer);
}

// Host, port and scorer differ from the defaults tested above, so an option that was read but not
// stored would fail. --no-scorer takes no value: the --database behind it must still be seen as an
// option. The public address keeps its final slash.
TEST(CommandLine, ReadsEveryOption) {
    std::string error;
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
    EXPECT_EQ(line->publicUrl, "https://q.example/");
    EXPECT_EQ(line->threads, 8);
    EXPECT_FALSE(line->withScorer);
    EXPECT_EQ(line->databaseUrl, "postgresql://q@db.example/quillora");
    EXPECT_EQ(line->role, "api");
    EXPECT_EQ(line->mediaCache, "/srv/q-media");
}

// The words "token add" and the name stay together, while --data and --database may come on either
// side and may both be given.
TEST(CommandLine, TokenAddTakesTheDataFolderOnEitherSide) {
    const std::vector<std::vector<std::string>> forms{{"token", "add", "mei", "--data", "/tmp/q"},
                                                      {"--data", "/tmp/q", "token", "add", "mei"}};
    for (const auto& args : forms) {
        // Declared inside the loop so that the message printed on failure belongs to this form.
        std::string error;
        const auto line = ParseCommandLine(args, &error);
        ASSERT_TRUE(line) << ::testing::PrintToString(args) << ": " << error;
        EXPECT_EQ(line->action, CommandLine::Action::AddToken);
        EXPECT_EQ(line->learnerName, "mei");
        EXPECT_EQ(line->dataDir, "/tmp/q");
    }
    std::string error;
    const auto line = ParseCommandLine(
        {"--database", "sqlite:/tmp/q.db", "token", "add", "mei", "--data", "/tmp/q"}, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->action, CommandLine::Action::AddToken);
    EXPECT_EQ(line->databaseUrl, "sqlite:/tmp/q.db");
}

// The refused lines fall into four groups: options without their value, values out of range or of
// the wrong form, incomplete or repeated token commands, and serving options such as --listen,
// --no-scorer or --role next to "token add", in either order.
TEST(CommandLine, RefusesWhatItCannotUse) {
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
        // EXPECT lets the loop go on after a failure, so the arguments are printed to show which
        // line was wrongly accepted.
        EXPECT_FALSE(ParseCommandLine(args, &error)) << ::testing::PrintToString(args);
        // The string is new for each line, so a message left from an earlier refusal can't satisfy
        // this.
        EXPECT_FALSE(error.empty());
    }
}

// The brackets mark where an IPv6 address ends and aren't part of the host: "[::1]:8781" gives
// "::1" and 8781. Port 0 is accepted; by convention it asks the system for a free port.
TEST(ParseListen, TakesIpv4AndBracketedIpv6) {
    std::string host;
    int port = 0;
    ASSERT_TRUE(ParseListen("[::1]:8781", host, port));
    EXPECT_EQ(host, "::1");
    EXPECT_EQ(port, 8781);
    // Reuses both variables, so the 8781 left from the first call must really be overwritten with
    // 0.
    ASSERT_TRUE(ParseListen("localhost:0", host, port));
    EXPECT_EQ(host, "localhost");
    EXPECT_EQ(port, 0);
}

}  // namespace
}  // namespace quillora::services
