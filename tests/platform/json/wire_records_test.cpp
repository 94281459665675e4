/*
 * Checks that the lesson, voice and daily records fill from replies whose key case, extra keys and
 * value kinds differ from the fields, and that VoiceRecord is written as one exact text. The
 * replies are literals in the tests, passed straight to ReadJson, so neither network nor files are
 * involved. Nested parts of these records are optional; where presence is in question an ASSERT
 * comes before the dereference, so a missing part ends the test with a message.
 */
#include <gtest/gtest.h>

#include <string>

#include "daily/daily_records.hpp"
#include "lesson/lesson_records.hpp"
#include "platform/json/json_record.hpp"
#include "speech/voice_records.hpp"

namespace quillora {
namespace {

TEST(LessonRecords, HeaderReplyWithLowerCaseKeysExtraKeysAndNumericId) {
    // The keys name_i18n and isfavorite differ in case from the fields name_i18N and isFavorite,
    // and the id is a number although the field holds text: 1024 must arrive as "1024".
    const std::string reply = R"({
      "data": {
        "id": 1024, "name": "At the airport",
        "name_i18n": [{"language": "zh-TW", "value": "在機場"}, {"language": "en", "value": "At the airport"}],
        "cover": "https://cdn.example.org/c.png", "level": "A2", "isfavorite": true,
        "modules": [{"id": "m-42", "type": "Speak", "weight": 3}, {"id": "m-43", "type": "Quiz"}],
        "tags": ["travel"]
      },
      "code": 500, "status": "error", "message": "partial", "traceId": "abc"
    })";
    LessonTop top;
    std::string error;
    ASSERT_TRUE(ReadJson(reply, top, &error)) << error;
    ASSERT_TRUE(top.data);
    EXPECT_EQ(top.data->id, "1024");
    EXPECT_EQ(top.data->name, "At the airport");
    ASSERT_TRUE(top.data->name_i18N);
    ASSERT_EQ(top.data->name_i18N->size(), 2u);
    EXPECT_EQ(top.data->name_i18N->front().value, "在機場");
    EXPECT_TRUE(top.data->isFavorite);
    ASSERT_TRUE(top.data->modules);
    ASSERT_EQ(top.data->modules->size(), 2u);
    EXPECT_EQ(top.data->modules->front().id, "m-42");
    // An error code in the body is plain data to the reader. ReadJson still returned true, so a
    // caller learns of the error from code and status, not from the result of the read.
    EXPECT_EQ(top.code, 500);
    EXPECT_EQ(top.status, "error");
    EXPECT_EQ(top.message, "partial");
}

TEST(LessonRecords, ModuleReplyFillsSentencesAndNestedLists) {
    // The first sentence has all the parts checked below; the second leaves out name, isFirst and
    // the slow time code and writes its normal time code in capitals. Together they show that one
    // entry's values do not carry over into the next.
    const std::string reply = R"({"data":{
      "type":"Dialog","id":"m-42","lesson_id":1024,"updatetime":"2019-05-01T10:00:00","createTime":"2019-04-01",
      "sentences":[
        {"no":1,"name":"Amy","name_I18N":[{"language":"zh-TW","value":"艾咪"}],"text":"Hi there.",
         "text_i18N":[{"language":"zh-TW","value":"嗨。"}],"isFirst":true,"audio":"http://h/s1.mp3",
         "timecode_normal":{"begin":0,"end":1200},"timeCode_Slow":{"begin":0,"end":2000}},
        {"no":2,"text":"Where is gate 5?","audio":"http://h/s2.mp3","TIMECODE_NORMAL":{"BEGIN":1200,"END":2600}}
      ],
      "vocabularies":[{"no":1,"name":"gate","pronouncing":"geɪt","partOfSpeech":"n.","audio":"http://h/v1.mp3",
         "examples":[{"text":"Go to gate 5.","text_i18N":[{"language":"zh-TW","value":"去五號登機門。"}],"audio":"x"}]}],
      "highlights":[{"no":1,"name":"Where is","content_i18N":[{"language":"zh-TW","value":"在哪裡"}],
         "audio":"http://h/h1.mp3","highlightType":"phrase"}],
      "video":"http://h/v.mp4","audio":"http://h/lesson.mp3","slowAudio":null,"explAudio":"","explVideo":null
    },"code":0,"status":"ok","message":null})";
    LessonDetail detail;
    std::string error;
    ASSERT_TRUE(ReadJson(reply, detail, &error)) << error;
    ASSERT_TRUE(detail.data);
    // Refers into detail, so it holds just as long as detail is neither read again nor changed.
    const LessonData& data = *detail.data;
    EXPECT_EQ(data.type, "Dialog");
    // Two differences at once: the key is lesson_id, and its value is the number 1024.
    EXPECT_EQ(data.lesson_Id, "1024");
    EXPECT_EQ(data.updateTime, "2019-05-01T10:00:00");
    ASSERT_TRUE(data.sentences);
    ASSERT_EQ(data.sentences->size(), 2u);
    const LessonSentences& first = data.sentences->at(0);
    EXPECT_EQ(first.no, 1);
    EXPECT_EQ(first.name, "Amy");
    ASSERT_TRUE(first.name_i18N);
    EXPECT_EQ(first.name_i18N->at(0).value, "艾咪");
    EXPECT_TRUE(first.isFirst);
    ASSERT_TRUE(first.timeCode_Normal);
    EXPECT_EQ(first.timeCode_Normal->end, 1200);
    ASSERT_TRUE(first.timeCode_Slow);
    EXPECT_EQ(first.timeCode_Slow->end, 2000);
    const LessonSentences& second = data.sentences->at(1);
    EXPECT_EQ(second.name, std::nullopt);  // no speaker: the screen builder fills it in
    EXPECT_FALSE(second.isFirst);
    ASSERT_TRUE(second.timeCode_Normal);
    // Both the outer key TIMECODE_NORMAL and the inner BEGIN are in capitals, so the case rule
    // applies inside the nested object as well.
    EXPECT_EQ(second.timeCode_Normal->begin, 1200);
    EXPECT_FALSE(second.timeCode_Slow);
    ASSERT_TRUE(data.vocabularies);
    EXPECT_EQ(data.vocabularies->at(0).pronouncing, "geɪt");
    ASSERT_TRUE(data.vocabularies->at(0).examples);
    // at() throws on an empty list, which the test framework reports as a failure, where plain
    // indexing would read past the end.
    EXPECT_EQ(data.vocabularies->at(0).examples->at(0).text_i18N->at(0).value, "去五號登機門。");
    ASSERT_TRUE(data.highlights);
    EXPECT_EQ(data.highlights->at(0).highlightType, "phrase");
    EXPECT_EQ(data.highlights->at(0).content_i18N->at(0).value, "在哪裡");
    EXPECT_EQ(data.audio, "http://h/lesson.mp3");
    // Null and an empty string stay apart: slowAudio was null and has no value, while explAudio
    // was "" and holds an empty text.
    EXPECT_EQ(data.slowAudio, std::nullopt);
    EXPECT_EQ(data.explAudio, "");
    EXPECT_EQ(detail.message, std::nullopt);
}

TEST(LessonRecords, HeaderWithoutModulesHasNoList) {
    LessonTop top;
    ASSERT_TRUE(ReadJson(R"({"data":{"id":"1"}})", top));
    ASSERT_TRUE(top.data);
    EXPECT_FALSE(top.data->modules);
    // Reads into the same record again. An empty list in the reply gives a list that is present
    // with no entries, unlike the missing key above, which gives no list.
    ASSERT_TRUE(ReadJson(R"({"data":{"id":"1","modules":[]}})", top));
    ASSERT_TRUE(top.data->modules);
    EXPECT_TRUE(top.data->modules->empty());
}

TEST(VoiceRecords, ScoringReplyInAnyCase) {
    VoiceResult result;
    std::string error;
    // The fields are spelled Id, AudioUrl and ImageUrl, so none of these three keys matches its
    // field exactly, and id is again a number going into text.
    ASSERT_TRUE(ReadJson(R"({"id":9912,"audiourl":"http://h/a.wav","ImageURL":"http://h/i.png",
                             "score":87.5,"wordscores":[90,85.25,0],"Duration":2.5})",
                         result, &error))
        << error;
    EXPECT_EQ(result.Id, "9912");
    EXPECT_EQ(result.AudioUrl, "http://h/a.wav");
    EXPECT_EQ(result.ImageUrl, "http://h/i.png");
    EXPECT_FLOAT_EQ(result.Score, 87.5f);
    // 90, 85.25 and 0 are exact in binary, so the lists can be compared without a tolerance.
    EXPECT_EQ(result.WordScores, (std::vector<float>{90.0f, 85.25f, 0.0f}));
}

TEST(VoiceRecords, EmptyReplyLeavesEverythingEmpty) {
    VoiceResult result;
    // An object with no members is a valid reply: the read succeeds and the defaults stay. An
    // empty text, by contrast, fails to read.
    ASSERT_TRUE(ReadJson("{}", result));
    EXPECT_EQ(result.Id, std::nullopt);
    EXPECT_EQ(result.Score, 0.0f);
    EXPECT_FALSE(result.WordScores);
}

TEST(VoiceRecords, LearningRecordBodyAsTheLessonServiceReadsIt) {
    VoiceRecord record;
    record.id = "9912";
    record.text = "It's \"fine\", café.";
    record.score = 90.0f;
    record.wordScores = std::vector<float>{90.0f, 72.5f, 0.1f};
    // The whole body is compared, which fixes the key order, the spelling wordScores, the lack of
    // spaces and the ".0" on whole numbers. Quotes are escaped, while é is written as it is.
    EXPECT_EQ(WriteJson(record),
              R"({"id":"9912","text":"It's \"fine\", café.","score":90.0,"wordScores":[90.0,72.5,0.1]})");

    VoiceRecord empty;
    empty.text = "Hi.";
    // Unset members are written as null and not left out, so the body has the same four keys
    // whatever was filled in.
    EXPECT_EQ(WriteJson(empty), R"({"id":null,"text":"Hi.","score":0.0,"wordScores":null})");
}

TEST(DailyRecords, DayFileWithExtraKeysAndNumberDate) {
    // The literals join into one text with blank lines around the object. The second entry has its
    // date as a number and its No as the text "2", the reverse of the field types; the third has
    // no TextCht.
    const std::string reply =
        "\n\n"
        R"({"data":[
        {"Date":"20180501","TextEn":"Good morning.","TextCht":"早安。","No":1,"Level":"easy"},
        {"date":20180501,"textEN":"See you.","TEXTCHT":"再見。","no":"2"},
        {"Date":"20180501","TextEn":"Thanks.","No":3}
      ],"Version":2})"
        "\r\n";
    AllSentence day;
    std::string error;
    ASSERT_TRUE(ReadJson(reply, day, &error)) << error;
    ASSERT_TRUE(day.Data);
    ASSERT_EQ(day.Data->size(), 3u);
    EXPECT_EQ(day.Data->at(0).TextCht, "早安。");
    EXPECT_EQ(day.Data->at(1).Date, "20180501");
    EXPECT_EQ(day.Data->at(1).TextEn, "See you.");
    EXPECT_EQ(day.Data->at(1).No, 2);
    EXPECT_EQ(day.Data->at(2).TextCht, std::nullopt);
    EXPECT_EQ(day.Data->at(2).No, 3);
}

TEST(DailyRecords, FileThatIsNotAnObjectFails) {
    AllSentence day;
    // The entries themselves are well formed, but the root is a list. The read fails and Data
    // stays without a value.
    EXPECT_FALSE(ReadJson(R"([{"Date":"20180501"}])", day));
    EXPECT_FALSE(day.Data);
}

}  // namespace
}  // namespace quillora
