#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "progress/progress_store.hpp"

namespace quillora::testing {

// A lesson's row as the progress store knows it.
inline SentenceKey LessonRow(std::int32_t no, std::string text, std::string lesson,
                             TakeKind kind = TakeKind::Single) {
    SentenceKey k;
    k.kind = kind;
    k.lessonId = std::move(lesson);
    k.moduleId = "m1";
    k.no = no;
    k.text = std::move(text);
    return k;
}

// A daily sentence: its day's date key, its number and text.
inline SentenceKey DailySentence(std::int32_t day, std::int32_t no, std::string text) {
    SentenceKey k;
    k.kind = TakeKind::Daily;
    k.day = day;
    k.no = no;
    k.text = std::move(text);
    return k;
}

// A moment of the device's local clock, for a test engine's fixed time.
inline std::time_t LocalTimeOf(int year, int month, int day, int hour, int minute, int second = 0) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace quillora::testing
