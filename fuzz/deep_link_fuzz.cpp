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

// C0, DEL and C1 (as UTF-8): what the log writes as escapes.
bool HasControl(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quillora::SystemLoadingCtrl;
    quillora::Engine& engine = TheFuzzEngine();
    auto* receiver = engine.Root().Find("UrlReceiver")->GetComponent<quillora::UrlReceiver>();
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
        // The log writes control characters as escapes: a line never holds one raw, and an
        // identifier without any is logged as it is.
        const std::string id = SystemLoadingCtrl::LessonID.value_or("");
        FUZZ_CHECK(!HasControl(lines[0]));
        if (!HasControl(id)) FUZZ_CHECK(lines[0].substr(0, 1000) == id.substr(0, 1000));
    }
    return 0;
}
