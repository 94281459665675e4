#include "guide/first_help_ctrl.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "guide/first_help_ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/url_text.hpp"
#include "platform/http/http.hpp"

namespace quillora {

std::filesystem::path FirstHelpCtrl::MarkerPath(const std::filesystem::path& dataDir,
                                                const std::string& name) {
    return dataDir / name;
}

int FirstHelpCtrl::StepCount() const { return static_cast<int>(MyUI->FirstHelpStep.size()); }

void FirstHelpCtrl::Start() { StartTask(CheckFirstUse()); }

Task<> FirstHelpCtrl::CheckFirstUse() {
    isSave = false;
    StepNum = 0;
    const std::filesystem::path marker = MarkerPath(TheEngine().Files().DataDir(), MarkerName);
    bool found = false;
    if (TheEngine().HasHttp()) {
        // Read like every other file of the app's own; only whether the read succeeds counts.
        const HttpResponse reply = co_await TheEngine().Http().ReadLocal(FileAddress(marker));
        found = !reply.Failed();
    } else {
        std::error_code ec;
        found = std::filesystem::is_regular_file(marker, ec);
    }
    if (found) {
        isSave = true;
    } else {
        ActiveHelp();
    }
}

void FirstHelpCtrl::ActiveHelp() {
    StepNum = 0;
    FirstHelpUIObj->Show();
    MyUI->ResetStep();
}

void FirstHelpCtrl::EndHelp() {
    FirstHelpUIObj->Hide();
    if (!isSave) {
        saveUser();
        isSave = true;
    }
}

bool FirstHelpCtrl::NextStep() {
    // The last step has no next one: a second tap on the control while it slides away must
    // not leave the tour on a step that does not exist.
    if (StepNum >= StepCount() - 1) return false;
    ++StepNum;
    return true;
}

bool FirstHelpCtrl::LastStep() {
    if (StepNum <= 0) return false;
    --StepNum;
    return true;
}

void FirstHelpCtrl::saveUser() {
    const std::filesystem::path marker = MarkerPath(TheEngine().Files().DataDir(), MarkerName);
    // Created when missing, never truncated; a link planted in its place is not followed.
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        TheEngine().Log().Write("first-use marker not written: " + std::string(std::strerror(errno)));
        return;
    }
    static constexpr char text[] = " \n";
    const ssize_t written = ::write(fd, text, sizeof(text) - 1);
    if (written != static_cast<ssize_t>(sizeof(text) - 1)) {
        TheEngine().Log().Write("first-use marker not written completely");
    }
    ::close(fd);
}

}  // namespace quillora
