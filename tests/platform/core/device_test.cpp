/*
 * Exercises the engine's dealings with the system around it: local dates, random ranges, private
 * directories, web addresses and messages from the host. Most tests build a fresh TestEngine or
 * TempDir, so they share little beyond the process itself. The two that change the environment
 * save the old value first and put it back before their checks run, because later tests in the
 * same process read the same variables. Ownership checks that need another user's files come last
 * in their test, after those an ordinary user can run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/core/engine.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TempDir;
using testing::TestEngine;

TEST(Device, LocalDateFormats) {
    TestEngine t;
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so 118 and 4 mean May 2018, which must print as
    // "05".
    tm.tm_year = 2018 - 1900;
    tm.tm_mon = 4;
    tm.tm_mday = 1;
    // tm_isdst stays 0, so mktime may shift the hour by one where summer time is in force. From
    // noon that still leaves 1 May.
    tm.tm_hour = 12;
    t->SetFixedLocalTime(std::mktime(&tm));
    EXPECT_EQ(t->FormatLocalTime("yyyy"), "2018");
    EXPECT_EQ(t->FormatLocalTime("MM"), "05");
    EXPECT_EQ(t->FormatLocalTime("dd"), "01");
    EXPECT_EQ(t->FormatLocalTime("yyyy/MM/dd"), "2018/05/01");
}

TEST(Device, RandomStaysInRangeAndVersionIsTheProjects) {
    TestEngine t;
    std::set<int> seen;
    // The upper bound is excluded, so the possible values are 3, 4, 5 and 6. With even draws, 500
    // of them make missing one of the four practically impossible.
    for (int i = 0; i < 500; ++i) {
        const int v = t->RandomRange(3, 7);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 7);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 4u);
    // An empty range gives back its lower bound.
    EXPECT_EQ(t->RandomRange(5, 5), 5);
    EXPECT_FALSE(Engine::AppVersion().empty());
    EXPECT_NE(Engine::AppVersion().find('.'), std::string::npos);
}

TEST(Device, DirectoriesArePrivate) {
    TempDir dir;
    // The parent "a" has not been made here, so missing parents must be created too.
    Files files(dir.Path() / "a" / "data", dir.Path() / "cache");
    struct stat st {};
    ASSERT_EQ(stat(files.DataDir().c_str(), &st), 0);
    // st_mode also carries the file type; the mask leaves just the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(files.CacheDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Device, DirectoriesFromTheEnvironmentAreAbsoluteAndOurOwn) {
    TempDir dir;
    const auto cwd = std::filesystem::current_path();
    // The relative cache path below is resolved against the working directory, so that has to be a
    // known place.
    std::filesystem::current_path(dir.Path());
    setenv("QUILLORA_CACHE_DIR", "relative-cache", 1);
    setenv("QUILLORA_DATA_DIR", "", 1);
    setenv("XDG_DATA_HOME", "not-absolute", 1);
    const char* home = std::getenv("HOME");
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    const std::string savedHome = home != nullptr ? home : "";
    setenv("HOME", dir.Path().c_str(), 1);
    const Files files = Files::FromEnvironment();
    // A HOME that was unset is removed again, not left behind as an empty one.
    if (home != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    unsetenv("QUILLORA_CACHE_DIR");
    unsetenv("QUILLORA_DATA_DIR");
    unsetenv("XDG_DATA_HOME");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(files.CacheDir(), dir.Path() / "relative-cache");
    // A relative XDG directory does not count: the home's default is used.
    EXPECT_EQ(files.DataDir(), dir.Path() / ".local/share/quillora");

    // An existing directory open to others is closed.
    const auto open = dir.Path() / "open";
    std::filesystem::create_directory(open);
    // Set explicitly, since the umask may have narrowed the mode at creation.
    chmod(open.c_str(), 0777);
    EXPECT_TRUE(Files::CreatePrivateDirectory(open));
    struct stat st {};
    ASSERT_EQ(stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Device, ALinkCountsOnlyWhenItAndItsDirectoryAreOurOwn) {
    TempDir dir;
    const auto own = dir.Path() / "own";
    std::filesystem::create_directory(own);
    // Starts wider than 0700, so the mode read back from the target shows that the call worked
    // through the link.
    chmod(own.c_str(), 0755);
    const auto link = dir.Path() / "link";
    std::filesystem::create_directory_symlink(own, link);
    EXPECT_TRUE(Files::CreatePrivateDirectory(link));
    struct stat st {};
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A link to a file, or to nothing, is no directory.
    std::ofstream(dir.Path() / "file") << "x";
    std::filesystem::create_symlink(dir.Path() / "file", dir.Path() / "to-file");
    EXPECT_FALSE(Files::CreatePrivateDirectory(dir.Path() / "to-file"));
    std::filesystem::create_symlink(dir.Path() / "gone", dir.Path() / "dangling");
    EXPECT_FALSE(Files::CreatePrivateDirectory(dir.Path() / "dangling"));

    // Someone else's link, or a link to someone else's directory, is refused. Only the
    // superuser can make those for a test.
    constexpr uid_t other = 54321;
    const auto planted = dir.Path() / "planted";
    std::filesystem::create_directory_symlink(own, planted);
    const auto theirs = dir.Path() / "theirs";
    std::filesystem::create_directory(theirs);
    const auto toTheirs = dir.Path() / "to-theirs";
    std::filesystem::create_directory_symlink(theirs, toTheirs);
    // lchown changes the link itself; chown would follow it and give away "own" instead.
    if (lchown(planted.c_str(), other, other) != 0 || chown(theirs.c_str(), other, other) != 0)
        GTEST_SKIP() << "not the superuser: no files of another user to test with";
    // The three cases differ in what is foreign: the link alone, the link's target alone, then a
    // plain directory. The superuser could open them all, so the refusal must come from comparing
    // owners, not from a permission error.
    EXPECT_FALSE(Files::CreatePrivateDirectory(planted));
    EXPECT_FALSE(Files::CreatePrivateDirectory(toTheirs));
    EXPECT_FALSE(Files::CreatePrivateDirectory(theirs));
}

TEST(Device, OnlyWebAddressesAreOpened) {
    // The scheme is matched without regard to case, and a line break spoils even an http address.
    // "-h" could be read as an option by a launcher program.
    const std::pair<const char*, bool> cases[] = {{"https://example.org/index.asp", true},
                                                  {"HTTP://example.org", true},
                                                  {"file:///etc/passwd", false},
                                                  {"javascript:alert(1)", false},
                                                  {"-h", false},
                                                  {"http://a\nb", false},
                                                  {"", false}};
    for (auto [url, ok] : cases) EXPECT_EQ(IsWebAddress(url), ok) << url;
    // Declared before the engine, which is given a pointer to it, so it is destroyed after the
    // engine.
    RecordingUrlOpener opener;
    EngineServices services;
    services.urlOpener = &opener;
    TestEngine t(services);
    EXPECT_TRUE(t->OpenUrl("https://example.org/"));
    EXPECT_FALSE(t->OpenUrl("file:///x"));
    // One entry means the refused file address did not reach the opener.
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.org/"}));
}

// The browser launcher that cannot be started says why: the program and the system's reason.
TEST(Device, ABrowserThatCannotStartSaysWhy) {
    const char* saved = std::getenv("PATH");
    const std::string before = saved != nullptr ? saved : "";
    TempDir empty;
    // With an empty directory as the whole PATH, the launcher program cannot be found.
    setenv("PATH", empty.Path().c_str(), 1);
    BrowserUrlOpener browser;
    std::string why;
    const bool opened = browser.Open("https://example.org/", why);
    setenv("PATH", before.c_str(), 1);
    EXPECT_FALSE(opened);
    EXPECT_NE(why.find("xdg-open"), std::string::npos) << why;
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;
    // Emptied so that the next reason cannot be text left from the first failure.
    why.clear();
    EXPECT_FALSE(browser.Open("file:///etc/passwd", why));
    EXPECT_EQ(why, "not an http or https address");
}

// Records each message as "method:argument", with "-" for no argument. It accepts whatever reaches
// it, so a false from SendMessage cannot be its answer.
struct Probe : ComponentOf<Probe> {
    static constexpr std::string_view ComponentName = "Probe";
    std::vector<std::string> calls;
    bool OnHostMessage(std::string_view method, const std::optional<std::string>& arg) override {
        calls.push_back(std::string(method) + ":" + arg.value_or("-"));
        return true;
    }
};

TEST(Device, HostOperationsAreAddressedByElementAndLimitedToKnownNames) {
    TestEngine t;
    auto& probe = t->Root().AddChild("Receiver").AddComponent<Probe>();
    EXPECT_TRUE(t->SendMessage("Receiver", "UnityMethod2", std::string("hi")));
    EXPECT_TRUE(t->SendMessage("Receiver", "OnOpenUrl", std::nullopt));
    // The receiver exists and its probe would accept "Quit", so the refusal happens before the
    // component is asked.
    EXPECT_FALSE(t->SendMessage("Receiver", "Quit", std::nullopt));
    EXPECT_FALSE(t->SendMessage("Nobody", "UnityMethod1", std::nullopt));
    // The exact list also proves that neither refused message was delivered.
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"UnityMethod2:hi", "OnOpenUrl:-"}));
}

}  // namespace
}  // namespace quillora
