// The service's threads share a few heap arenas: many workers answering large replies at once
// cannot each keep an arena full of memory afterwards.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/services/service_fixture.hpp"

namespace quillora::services::testing {
namespace {

#if !defined(__SANITIZE_ADDRESS__)
// The heaps glibc has made so far, as malloc_info lists them.
std::size_t HeapArenas() {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    ::malloc_info(0, out);
    std::fclose(out);
    std::size_t count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++count;
    std::free(text);
    return count;
}
#endif

TEST(Heap, SixtyFourBusyWorkersShareAFewArenas) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer brings its own allocator";
#else
    const std::size_t before = HeapArenas();
    ServerOptions options;
    options.withScorer = false;
    RunningService service(options);
    ASSERT_TRUE(service.Started());
    // 64 threads holding large blocks at the same moment, as 64 workers answering large replies.
    std::atomic<int> holding{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 64; ++i) {
        threads.emplace_back([&holding] {
            std::vector<std::string> blocks;
            for (int k = 0; k < 64; ++k) blocks.emplace_back(16 * 1024, 'x');
            ++holding;
            while (holding < 64) std::this_thread::yield();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_LE(HeapArenas(), std::max(before, kMallocArenas));
#endif
}

}  // namespace
}  // namespace quillora::services::testing
