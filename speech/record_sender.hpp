#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/component.hpp"
#include "platform/http/http.hpp"
#include "progress/record_outbox.hpp"

namespace quillora {

class Element;

// The learning records the lesson service has not taken yet, and their sending again: one in
// each main scene. Every record is kept (RecordOutbox, in the data directory) before its first
// sending and stays until the service answers 2xx; after a failure it goes again, the same
// request with the same record id (the service keeps one record per id), once its wait is over
// (1 s growing to 5 min), also in a later run of the app. A record refused for its token waits
// for a link with another one; one the service refused for what it is (400, 409, …) is dropped
// with a log line. Records go one at a time, oldest first, and only while a token is held.
// The learner hears of none of this unless a record has waited for more than a day.
class RecordSender : public ComponentOf<RecordSender> {
public:
    static constexpr std::string_view ComponentName = "RecordSender";
    // A record's first sending may take this long (its request's deadline, and a margin) before
    // it is taken for failed and sent again.
    static constexpr double FirstSendingSeconds =
        static_cast<double>(RequestDeadlines::LearningRecord.count()) + 10;

    // The quiet line for the learner about records waiting for more than a day ("" once none
    // does), each time it changes.
    Signal<std::string> WaitingLineChanged{this, "WaitingLineChanged"};

    void Start() override;

    // Keeps a record whose first sending starts now; none when it cannot be kept (that sending
    // goes on all the same).
    std::optional<std::int64_t> Queue(const std::string& moduleId, std::int32_t sentenceNum,
                                      const std::string& body);
    // What the sending of kept record `id` came to.
    void Report(std::int64_t id, const HttpResponse& reply);

    // Records waiting, and how long the oldest has (none when none waits).
    std::size_t Waiting();
    std::optional<double> OldestWaitSeconds();
    // The line WaitingLineChanged last told.
    const std::string& WaitingLine() const { return line_; }

    // Seconds of the wall clock, going on with the frame clock: the waits between sendings are
    // frame time (virtual in a headless run), the queue's times must pass with them.
    double Now();

private:
    Task<> SendDue();
    Task<> SendOne(RecordOutbox::Entry entry);
    RecordOutbox* Box();
    void RefreshLine();

    // The queue is this sender's own; a copy of the component opens its own.
    struct Held {
        std::unique_ptr<RecordOutbox> box;
        bool tried = false;
        Held() = default;
        Held(const Held&) {}
        Held& operator=(const Held&) = delete;
    };
    Held held_;
    std::optional<double> wallAtStart_;
    double clockAtStart_ = 0;
    bool wake_ = false;
    std::string line_;
};

// The line for `waiting` records, the oldest of them more than a day old.
std::string WaitingRecordsLine(std::size_t waiting);

// The sender on an element of its own under `root`.
RecordSender& BuildRecordSender(Element& root);

// Makes `line` the quiet line that follows `sender`: a small label in `ink`, shown only while a
// record has waited for more than a day.
void ShowWaitingRecords(Element& line, RecordSender& sender, Color ink);

}  // namespace quillora
