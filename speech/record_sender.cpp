/*
 * Keeps learning records in a queue on disk and sends the due ones again from a single endless
 * task. Queue stores a record before its first sending, Report enters how a sending ended and
 * wakes the task, and SendDue picks one due record at a time, then sleeps until something can
 * change. Times all come from Now, so the queue and the sleeps run at the same pace. RefreshLine
 * tells listeners when the text about long-waiting records changes.
 */
#include "speech/record_sender.hpp"

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <limits>
#include <utility>

#include "app/system_loading_ctrl.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/element.hpp"
#include "platform/core/engine.hpp"
#include "speech/learning_record.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Until clock time `until` (infinity: none), or sooner once `*wake` is set. A timed wait, so an
// idle app sleeps through it.
class WakeOrTime {
public:
    // Clock and flag are held by address, so both must outlive the wait; SendDue passes the
    // engine's clock and the sender's own member.
    WakeOrTime(const FrameClock& clock, double until, const bool& wake)
        : clock_(&clock), until_(until), wake_(&wake) {}
    bool await_ready() const { return *wake_ || clock_->Time() >= until_; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        h.promise().WaitUntil(h, until_, [clock = clock_, until = until_, wake = wake_] {
            return *wake || clock->Time() >= until;
        });
    }
    void await_resume() const noexcept {}

private:
    const FrameClock* clock_;
    double until_;
    const bool* wake_;
};

bool HoldsToken() { return SystemLoadingCtrl::token.has_value() && !SystemLoadingCtrl::token->empty(); }

}  // namespace

std::string WaitingRecordsLine(std::size_t waiting) {
    return std::to_string(waiting) + " 筆練習紀錄尚未送達，稍後會自動補送";
}

// The wall clock is read once, on the first call, and frame time is added from there: first called
// at wall 1000 and frame time 5, it gives 1007 at frame time 12. A system clock changed during the
// run therefore moves nothing.
double RecordSender::Now() {
    const double clock = TheEngine().Clock().Time();
    if (!wallAtStart_) {
        wallAtStart_ = WallSeconds();
        clockAtStart_ = clock;
    }
    return *wallAtStart_ + (clock - clockAtStart_);
}

RecordOutbox* RecordSender::Box() {
    if (!held_.tried) {
        // Set before opening, so a failed opening is not tried again and later calls get null.
        held_.tried = true;
        auto box = std::make_unique<RecordOutbox>(
            TheEngine().Files().DataDir(), [this](std::string_view line) { TheEngine().Log().Write(line); });
        // Without its file the app still sends each record once, as it did before it kept them.
        if (box->Open()) {
            box->NoteToken(SystemLoadingCtrl::TokenArrival(), Now());
            held_.box = std::move(box);
        }
    }
    return held_.box.get();
}

void RecordSender::Start() {
    // SendDue dereferences the queue without a check, so the task is started just when there is
    // one.
    if (Box() == nullptr) return;
    RefreshLine();
    StartTask(SendDue());
}

std::optional<std::int64_t> RecordSender::Queue(const std::string& moduleId, std::int32_t sentenceNum,
                                                const std::string& body) {
    RecordOutbox* box = Box();
    if (box == nullptr) return std::nullopt;
    // FirstSendingSeconds holds the record back from SendDue while the caller's own first sending
    // may still be under way.
    const auto id = box->Add(moduleId, sentenceNum, body, Now(), FirstSendingSeconds);
    RefreshLine();
    return id;
}

void RecordSender::Report(std::int64_t id, const HttpResponse& reply) {
    RecordOutbox* box = Box();
    if (box == nullptr) return;
    // Status 0 on a failed reply means that no answer came from the service; with a status, the
    // outcome is judged by that status.
    const bool transportFailed = reply.Failed() && reply.status == 0;
    box->Report(id, RecordOutbox::OutcomeOf(reply.status, transportFailed), Now(), reply.error);
    // Its next try may come before the sender meant to look again.
    wake_ = true;
    RefreshLine();
}

std::size_t RecordSender::Waiting() {
    RecordOutbox* box = Box();
    return box != nullptr ? box->Count() : 0;
}

std::optional<double> RecordSender::OldestWaitSeconds() {
    RecordOutbox* box = Box();
    if (box == nullptr) return std::nullopt;
    const auto oldest = box->OldestQueuedAt();
    if (!oldest) return std::nullopt;
    // A record kept in an earlier run can lie ahead of Now if the wall clock was set back since;
    // its wait then counts as 0.
    return std::max(0.0, Now() - *oldest);
}

void RecordSender::RefreshLine() {
    std::string line;
    if (const auto waited = OldestWaitSeconds(); waited && *waited > RecordOutbox::LongWaitSeconds)
        line = WaitingRecordsLine(Waiting());
    if (line == line_) return;
    line_ = std::move(line);
    WaitingLineChanged.Emit(line_);
}

// The entry is taken by value, so the coroutine owns it across the wait for the reply.
Task<> RecordSender::SendOne(RecordOutbox::Entry entry) {
    const HttpResponse reply =
        co_await PostLearningRecord(TheEngine(), entry.moduleId, entry.sentenceNo, entry.body);
    Report(entry.id, reply);
}

Task<> RecordSender::SendDue() {
    RecordOutbox& box = *Box();
    const FrameClock& clock = TheEngine().Clock();
    for (;;) {
        // Cleared before the queue is looked at, not after: a Report arriving later leaves the
        // flag set, and the sleep below then ends at once instead of missing it.
        wake_ = false;
        const bool token = HoldsToken();
        if (token) {
            const auto due = box.Due(Now(), 1);
            if (!due.empty()) {
                co_await SendOne(due.front());
                // Back to the queue after each sending, as the report has changed what is due.
                continue;
            }
        }
        RefreshLine();
        // Asleep until the next record is due, or the oldest turns a day old (the line).
        double wait = std::numeric_limits<double>::infinity();
        const double now = Now();
        // Without a token the due time is left out, since waking for it would find nothing that
        // may be sent.
        if (const auto next = box.NextDue(now); token && next) wait = *next;
        if (const auto oldest = box.OldestQueuedAt()) {
            const double toLong = *oldest + RecordOutbox::LongWaitSeconds - now;
            // RefreshLine wants strictly more than the long wait, so the task wakes a second after
            // the mark: with 10 seconds left it sleeps at most 11.
            if (toLong > 0) wait = std::min(wait, toLong + 1);
        }
        WakeOrTime sleep(clock, clock.Time() + wait, wake_);
        co_await sleep;
    }
}

RecordSender& BuildRecordSender(Element& root) {
    return kit::Place(root, "RecordSender", {0, 0}, {0, 0}).AddComponent<RecordSender>();
}

void ShowWaitingRecords(Element& line, RecordSender& sender, Color ink) {
    kit::Text(line, "", style::CaptionFont, ink, TextAlign::Center);
    // Hidden to match the sender's line, which starts empty and is not signalled until it changes.
    line.Hide();
    sender.WaitingLineChanged.Connect(line, [](Element& e, std::string text) {
        e.GetLabel()->text = std::move(text);
        if (e.GetLabel()->text.empty()) {
            e.Hide();
        } else {
            e.Show();
        }
    });
}

}  // namespace quillora
