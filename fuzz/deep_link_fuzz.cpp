// The deep link, as the host hands it over: any text at all.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/system_loading_ctrl.hpp"
#include "app/url_receiver.hpp"
#include "fuzz/fuzz_check.hpp"
#include "platform/core/engine.hpp"

namespace {

// Built on the first input and never deleted, so all inputs share one engine and one loaded scene,
// and whatever an input leaves behind has to be cleared before the next.
quillora::Engine& TheFuzzEngine() {
    static quillora::Engine* engine = [] {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char dir[] = "/tmp/quillora-fuzz-XXXXXX";
        const char* made = ::mkdtemp(dir);
        auto* e = new quillora::Engine(
            {}, quillora::Files(std::string(made) + "/data", std::string(made) + "/cache"));
        e->Log().SetEcho(false);
        e->RegisterScene("TitleLoading", [](quillora::Engine&, quillora::Element& root) {
            // The name has to match the one looked up for each input.
            root.AddChild("UrlReceiver").AddComponent<quillora::UrlReceiver>();
        });
        e->LoadScene("TitleLoading");
        return e;
    }();
    return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quillora::SystemLoadingCtrl;
    quillora::Engine& engine = TheFuzzEngine();
    auto* receiver = engine.Root().Find("UrlReceiver")->GetComponent<quillora::UrlReceiver>();
    // The results are static and the log belongs to the shared engine; without emptying both,
    // values from an earlier link could trip the checks below.
    SystemLoadingCtrl::ResetForTests();
    engine.Log().TakeLines();
    const std::string link(reinterpret_cast<const char*>(data), size);
    receiver->OnOpenUrl(link);
    const auto lines = engine.Log().TakeLines();
    if (SystemLoadingCtrl::LessonID) {
        // A value is one piece's text between its first and second "=".
        FUZZ_CHECK(SystemLoadingCtrl::LessonID->find('&') == std::string::npos);
        FUZZ_CHECK(SystemLoadingCtrl::LessonID->find('=') == std::string::npos);
        FUZZ_CHECK(link.find(*SystemLoadingCtrl::LessonID) != std::string::npos);
    }
    if (SystemLoadingCtrl::token) {
        FUZZ_CHECK(SystemLoadingCtrl::token->find('&') == std::string::npos);
        FUZZ_CHECK(SystemLoadingCtrl::token->find('=') == std::string::npos);
    }
    // Either nothing happened, or exactly the lesson identifier was logged; the token never.
    if (link.size() < 16)
        FUZZ_CHECK(lines.empty() && !SystemLoadingCtrl::LessonID && !SystemLoadingCtrl::token);
    if (!lines.empty()) {
        FUZZ_CHECK(lines.size() == 1);
        // Only the first 1000 bytes are compared, so a longer identifier may differ from its log
        // line after that. Without an identifier, a logged line would have to be empty.
        FUZZ_CHECK(lines[0].substr(0, 1000) == SystemLoadingCtrl::LessonID.value_or("").substr(0, 1000));
    }
    return 0;
}
