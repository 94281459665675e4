// The SQLite database's files made unwritable: SQLite writes its -shm file through a mapping,
// and a write to a mapping of a file that cannot be written is a SIGBUS. The service refuses to
// start on such files, and answers 503 when they become unwritable while it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/services/service_fixture.hpp"

namespace quillora::services::testing {
namespace {

// Makes `file` unwritable for this process: its mode for anyone but root, the immutable flag for
// root (whom the mode does not stop). False where neither can be done (root on a file system
// without the flag).
bool MakeUnwritable(const std::filesystem::path& file) {
    if (::geteuid() != 0) return ::chmod(file.c_str(), 0444) == 0;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    const bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    ::close(fd);
    return done;
}

void MakeWritable(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    ::chmod(file.c_str(), 0600);
}

std::string Record() { return R"({"text":"Hello","score":80})"; }

class DatabaseFilesTest : public ::testing::Test {
protected:
    void SetUp() override { dataDir_ = MakeTempDir(); }
    void TearDown() override {
        MakeWritable(Shm());
        std::error_code ignored;
        std::filesystem::remove_all(dataDir_, ignored);
    }
    std::filesystem::path Shm() const { return dataDir_ / "quillora-services.sqlite3-shm"; }
    ServerOptions Options() const {
        ServerOptions options;
        options.withScorer = false;
        options.dataDir = dataDir_;
        return options;
    }
    std::filesystem::path dataDir_;
};

TEST_F(DatabaseFilesTest, AStartOnAnUnwritableShmFileIsRefusedWithTheFileNamed) {
    std::ofstream(Shm()).put('\0');
    if (!MakeUnwritable(Shm())) GTEST_SKIP() << "cannot make a file unwritable here";
    std::string error;
    const auto server = ServiceServer::Create(Options(), &error);
    EXPECT_EQ(server, nullptr);
    EXPECT_NE(error.find(Shm().string() + " cannot be written"), std::string::npos) << error;
}

TEST_F(DatabaseFilesTest, AShmFileThatBecomesUnwritableMakesRequestsAnswer503) {
    RunningService service(Options());
    ASSERT_TRUE(service.Started());
    auto client = service.Client();
    const httplib::Headers headers{{"X-HTTP-Method-Override", "POST"},
                                   {"Authorization", "Bearer " + service.DemoToken()}};
    const std::string path = "/SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS";
    const auto first = client.Post(path, headers, Record(), "application/json");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);
    ASSERT_TRUE(std::filesystem::exists(Shm()));
    if (!MakeUnwritable(Shm())) GTEST_SKIP() << "cannot make a file unwritable here";
    const auto refused = client.Post(path, headers, Record(), "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "1");
    MakeWritable(Shm());
    const auto again = client.Post(path, headers, Record(), "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200) << "served again once the file can be written";
}

}  // namespace
}  // namespace quillora::services::testing
