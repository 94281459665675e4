/*
 * Exercises ReadJson and WriteJson on two small records whose Visit templates hand each key and
 * field to a visitor. The reading tests parse literal texts into a Sample, mostly through Read,
 * and compare the fields with the defaults in the struct, so those defaults are part of the
 * expectations. The writing tests look for exact output text, and two of them feed it back through
 * ReadJson. The nesting test also calls NestedWithin directly with MaxJsonDepth. Tests build their
 * own records, so they share no state.
 */
#include "platform/json/json_record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

// An aggregate: tests build it as Inner{"in", 2}, so the order of the members matters as well as
// the order in Visit.
struct Inner {
    std::optional<std::string> label;
    std::int32_t count = 0;

    // The same Visit serves reading and writing. The order of the calls is the key order that the
    // exact-text writing test expects.
    template <class V>
    void Visit(V& v) {
        v("label", label);
        v("count", count);
    }
};

// The defaults "keep" and 7 are neither empty nor zero, so a test can tell a field left alone from
// one overwritten with an empty value.
struct Sample {
    std::optional<std::string> id;
    std::string plain = "keep";
    std::int32_t number = 7;
    bool flag = false;
    float ratio = 0;
    std::optional<Inner> inner;
    std::optional<std::vector<Inner>> items;
    std::optional<std::vector<float>> scores;

    template <class V>
    void Visit(V& v) {
        v("id", id);
        v("plain", plain);
        v("number", number);
        v("flag", flag);
        v("ratio", ratio);
        v("inner", inner);
        v("items", items);
        v("scores", scores);
    }
};

Sample Read(const std::string& text) {
    Sample s;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a failed
    // read the caller still gets the record and goes on.
    EXPECT_TRUE(ReadJson(text, s, &error)) << text << ": " << error;
    return s;
}

TEST(JsonRead, FillsEveryKindOfField) {
    const Sample s = Read(R"({"id":"a1","plain":"p","number":-12,"flag":true,"ratio":72.5,
        "inner":{"label":"x","count":3},"items":[{"label":"y"},{"count":9}],"scores":[1,2.5]})");
    EXPECT_EQ(s.id, "a1");
    EXPECT_EQ(s.plain, "p");
    EXPECT_EQ(s.number, -12);
    EXPECT_TRUE(s.flag);
    EXPECT_FLOAT_EQ(s.ratio, 72.5f);
    ASSERT_TRUE(s.inner);
    EXPECT_EQ(s.inner->label, "x");
    EXPECT_EQ(s.inner->count, 3);
    ASSERT_TRUE(s.items);
    // The size is asserted, not just expected, because the lines below index the list without a
    // bounds check.
    ASSERT_EQ(s.items->size(), 2u);
    EXPECT_EQ((*s.items)[0].label, "y");
    EXPECT_EQ((*s.items)[0].count, 0);
    EXPECT_EQ((*s.items)[1].label, std::nullopt);
    EXPECT_EQ((*s.items)[1].count, 9);
    EXPECT_EQ(s.scores, (std::vector<float>{1.0f, 2.5f}));
}

TEST(JsonRead, KeysMatchInAnyLetterCase) {
    const Sample s = Read(R"({"ID":"a","NUMBER":4,"Flag":true,"iNNer":{"LABEL":"l"},"Items":[{"Count":2}]})");
    EXPECT_EQ(s.id, "a");
    EXPECT_EQ(s.number, 4);
    EXPECT_TRUE(s.flag);
    ASSERT_TRUE(s.inner);
    EXPECT_EQ(s.inner->label, "l");
    ASSERT_TRUE(s.items);
    EXPECT_EQ(s.items->at(0).count, 2);
}

TEST(JsonRead, ExactKeyWinsOverOtherCase) {
    // Whichever order the members come in, the exact spelling is the one taken.
    EXPECT_EQ(Read(R"({"ID":"upper","id":"exact"})").id, "exact");
    // Here the exact key comes first, above it comes last, so neither "first match wins" nor "last
    // match wins" would pass both lines.
    EXPECT_EQ(Read(R"({"id":"exact","Id":"mixed"})").id, "exact");
}

TEST(JsonRead, NumberForTextHoldsItsDigits) {
    struct Case {
        const char* json;
        const char* text;
    };
    // 18446744073709551615 is 2^64 - 1, which a double cannot hold exactly, so its digits survive
    // only if the number is not turned into text by way of a double. A null `text` marks the row
    // that checks `plain` instead of `id`.
    const Case cases[] = {
        {R"({"id":42})", "42"},
        {R"({"id":-3})", "-3"},
        {R"({"id":18446744073709551615})", "18446744073709551615"},
        {R"({"id":1.5})", "1.5"},
        {R"({"plain":7})", nullptr},
    };
    for (const Case& c : cases) {
        const Sample s = Read(c.json);
        if (c.text != nullptr) {
            EXPECT_EQ(s.id, c.text) << c.json;
        } else {
            EXPECT_EQ(s.plain, "7") << c.json;
        }
    }
}

TEST(JsonRead, MissingKeysKeepDefaultsAndUnknownKeysAreIgnored) {
    const Sample s = Read(R"({"extra":{"deep":[1,2,3]},"other":null,"ratio":0.25})");
    EXPECT_EQ(s.id, std::nullopt);
    EXPECT_EQ(s.plain, "keep");
    EXPECT_EQ(s.number, 7);
    EXPECT_FALSE(s.flag);
    EXPECT_FLOAT_EQ(s.ratio, 0.25f);
    EXPECT_FALSE(s.inner);
    EXPECT_FALSE(s.items);
    EXPECT_FALSE(s.scores);
}

TEST(JsonRead, NullGivesNoValue) {
    // The optionals are filled first, so the test shows that null clears a value and does not
    // merely leave an empty one empty.
    Sample s;
    s.id = "old";
    s.inner = Inner{};
    s.scores = std::vector<float>{1};
    ASSERT_TRUE(ReadJson(R"({"id":null,"inner":null,"scores":null,"number":null})", s));
    EXPECT_EQ(s.id, std::nullopt);
    EXPECT_FALSE(s.inner);
    EXPECT_FALSE(s.scores);
    EXPECT_EQ(s.number, 7);  // an integer has no "no value": it keeps what it had
}

TEST(JsonRead, ValuesOfTheWrongKindKeepDefaults) {
    // Text is not wrong for a number as such: "15" is accepted in NumbersInOtherShapes, while "x7"
    // is refused here because it is no number.
    const Sample s = Read(R"({"id":{"a":1},"number":"x7","flag":"yes","ratio":[1],"inner":"text",
        "items":{"label":"not a list"},"scores":"1,2"})");
    EXPECT_EQ(s.id, std::nullopt);
    EXPECT_EQ(s.number, 7);
    EXPECT_FALSE(s.flag);
    EXPECT_EQ(s.ratio, 0.0f);
    EXPECT_FALSE(s.inner);
    EXPECT_FALSE(s.items);
    EXPECT_FALSE(s.scores);
}

TEST(JsonRead, NumbersInOtherShapes) {
    struct Case {
        const char* json;
        std::int32_t number;
        float ratio;
    };
    // Fractions are cut toward zero: -9.9 gives -9, where rounding down would give -10. 2147483647
    // is the largest int32, so one more keeps the default 7 instead of wrapping or clamping. Rows
    // without a ratio expect its default, 0.
    const Case cases[] = {
        {R"({"number":"15","ratio":"2.5"})", 15, 2.5f},
        {R"({"number":9.9,"ratio":3})", 9, 3.0f},
        {R"({"number":-9.9})", -9, 0.0f},
        {R"({"number":2147483647})", 2147483647, 0.0f},
        {R"({"number":2147483648})", 7, 0.0f},  // out of range: default kept
        {R"({"number":-2147483649})", 7, 0.0f},
        {R"({"number":1e300})", 7, 0.0f},
    };
    for (const Case& c : cases) {
        const Sample s = Read(c.json);
        EXPECT_EQ(s.number, c.number) << c.json;
        EXPECT_FLOAT_EQ(s.ratio, c.ratio) << c.json;
    }
}

TEST(JsonRead, ListEntriesOfTheWrongKindKeepTheirPlace) {
    const Sample s = Read(R"({"items":[null,{"count":2},5],"scores":[1,"x",null,3]})");
    ASSERT_TRUE(s.items);
    ASSERT_EQ(s.items->size(), 3u);
    EXPECT_EQ(s.items->at(1).count, 2);
    EXPECT_EQ(s.items->at(2).count, 0);
    // The text and the null become 0 instead of being dropped, so the 3 stays at index 3. In
    // `items` the null and the 5 likewise become default entries.
    EXPECT_EQ(s.scores, (std::vector<float>{1, 0, 0, 3}));
}

// Each level of nesting is memory before any record sees it: 8 MiB of "[" were gigabytes.
TEST(JsonRead, ReplyNestedDeeperThanTheLimitIsRefusedBeforeParsing) {
    using json_detail::MaxJsonDepth;
    using json_detail::NestedWithin;
    // The outer object counts as one level, so only depth - 1 brackets are added: nested(3) ends
    // in "items":[[]]}. `depth` must be at least 1, or the cast turns -1 into a huge length.
    const auto nested = [](int depth, const std::string& inside = "") {
        return R"({"id":"deep","items":)" + std::string(static_cast<std::size_t>(depth) - 1, '[') + inside +
               std::string(static_cast<std::size_t>(depth) - 1, ']') + "}";
    };
    Sample at;
    EXPECT_TRUE(ReadJson(nested(MaxJsonDepth), at));
    EXPECT_EQ(at.id, "deep");
    std::string why;
    Sample beyond;
    EXPECT_FALSE(ReadJson(nested(MaxJsonDepth + 1), beyond, &why));
    // The id stands before the deep list in the text, so finding it unset shows that nothing was
    // stored ahead of the refusal.
    EXPECT_EQ(beyond.id, std::nullopt);
    // The limit is spelled out in this message, so a change to MaxJsonDepth needs a change here
    // too.
    EXPECT_NE(why.find("deeper than 64"), std::string::npos) << why;
    EXPECT_FALSE(ReadJson(std::string(8u << 20, '['), beyond));
    // Brackets inside texts are no nesting, escaped quotes included.
    struct Case {
        std::string text;
        bool within;
    };
    // Well over the limit of 64, so counting these brackets by mistake changes the result.
    const std::string many(200, '[');
    for (const Case& c :
         {Case{R"({"id":")" + many + R"("})", true}, Case{R"({"id":"a \")" + many + R"("})", true},
          Case{R"({"id":"a \\", "items":)" + many + "}", false}, Case{"[]", true}}) {
        EXPECT_EQ(NestedWithin(c.text, MaxJsonDepth), c.within) << c.text.substr(0, 40);
    }
    Sample quoted;
    EXPECT_TRUE(ReadJson(R"({"id":")" + many + R"("})", quoted));
    EXPECT_EQ(quoted.id, many);
}

TEST(JsonRead, ReplyThatIsNotAnObjectFailsAndLeavesTheRecord) {
    // The row with "trailing" holds a complete object whose id is "a". The record must still say
    // "before", so fields may be stored only once the whole reply has been accepted.
    const char* replies[] = {"",
                             "   ",
                             "[1,2]",
                             "\"text\"",
                             "42",
                             "null",
                             "<html>404</html>",
                             "{\"id\":",
                             "{\"id\":\"a\"} trailing",
                             "{'id':'a'}"};
    for (const char* reply : replies) {
        Sample s;
        s.id = "before";
        std::string error;
        EXPECT_FALSE(ReadJson(reply, s, &error)) << reply;
        EXPECT_FALSE(error.empty()) << reply;
        EXPECT_EQ(s.id, "before") << reply;
    }
}

TEST(JsonRead, BlankLinesAroundTheObjectAreFine) { EXPECT_EQ(Read("\r\n\n  {\"id\":\"x\"}\n\n").id, "x"); }

TEST(JsonRead, DeepNestingIsAFailureNotACrash) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    Sample s;
    EXPECT_FALSE(ReadJson(deep, s));
    // A member the record does not read is nesting all the same: the whole reply is refused, and
    // the record keeps what it had.
    const std::string deepMember = "{\"extra\":" + deep + ",\"id\":\"ok\"}";
    // This text is balanced and has an object at the top, so depth is the only ground for refusing
    // it.
    EXPECT_FALSE(ReadJson(deepMember, s));
    EXPECT_EQ(s.id, std::nullopt);
}

TEST(JsonRead, FieldsMissingFromTheReplyKeepTheCallersValues) {
    // A missing key differs from a null: it leaves even an optional field as the caller set it,
    // where null would clear it.
    Sample s;
    s.id = "mine";
    s.number = 99;
    ASSERT_TRUE(ReadJson(R"({"flag":true})", s));
    EXPECT_EQ(s.id, "mine");
    EXPECT_EQ(s.number, 99);
    EXPECT_TRUE(s.flag);
}

TEST(JsonWrite, CompactInDeclarationOrderWithNulls) {
    Sample s;
    EXPECT_EQ(
        WriteJson(s),
        R"({"id":null,"plain":"keep","number":7,"flag":false,"ratio":0.0,"inner":null,"items":null,"scores":null})");
    s.id = "x";
    s.inner = Inner{"in", 2};
    s.items = std::vector<Inner>{{std::nullopt, 1}, {"b", 0}};
    // An empty list is a value and is written as [], unlike the null of an optional that holds
    // nothing.
    s.scores = std::vector<float>{};
    EXPECT_EQ(WriteJson(s), R"({"id":"x","plain":"keep","number":7,"flag":false,"ratio":0.0,)"
                            R"("inner":{"label":"in","count":2},"items":[{"label":null,"count":1},)"
                            R"({"label":"b","count":0}],"scores":[]})");
}

TEST(JsonWrite, FloatsInShortestFormWithAPointOnWholeNumbers) {
    struct Case {
        float value;
        const char* text;
    };
    // 0.1f must be printed as a float: widened to double it would come out as 0.10000000149011612.
    // Negative zero keeps its sign, and forms with an exponent get no added point.
    const Case cases[] = {
        {90.0f, "90.0"},
        {72.5f, "72.5"},
        {0.1f, "0.1"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {100.0f, "100.0"},
        {-3.0f, "-3.0"},
        {59.99f, "59.99"},
        {1e20f, "1e+20"},
        {1.5e-7f, "1.5e-07"},
        {16777216.0f, "16777216.0"},
    };
    for (const Case& c : cases) {
        Sample s;
        s.ratio = c.value;
        s.scores = std::vector<float>{c.value};
        const std::string text = WriteJson(s);
        // The comma, and the bracket below, pin the end of the number; without them "0.1" would
        // also match a longer run of digits.
        EXPECT_NE(text.find(std::string("\"ratio\":") + c.text + ","), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("\"scores\":[") + c.text + "]"), std::string::npos) << text;
    }
}

TEST(JsonWrite, NonFiniteFloatsBecomeNull) {
    Sample s;
    s.ratio = std::numeric_limits<float>::quiet_NaN();
    s.scores = std::vector<float>{std::numeric_limits<float>::infinity()};
    const std::string text = WriteJson(s);
    // JSON has no spelling for NaN or infinity, so null stands in and the text stays parseable.
    EXPECT_NE(text.find("\"ratio\":null"), std::string::npos) << text;
    EXPECT_NE(text.find("\"scores\":[null]"), std::string::npos) << text;
}

TEST(JsonWrite, TextIsEscapedAndInvalidUtf8DoesNotThrow) {
    Sample s;
    // The space after \x01 is needed: a hex escape takes every hex digit that follows, so
    // "\x01caf" would swallow the letters c, a and f.
    s.id = "say \"hi\"\\\n\t\x01 caf\xc3\xa9";
    // The bytes FF and FE never occur in UTF-8. Each is replaced by its own U+FFFD (EF BF BD),
    // hence two replacements below.
    s.plain = std::string("bad \xff\xfe byte");
    std::string text;
    ASSERT_NO_THROW(text = WriteJson(s));
    EXPECT_NE(text.find(R"("id":"say \"hi\"\\\n\t\u0001 café")"), std::string::npos) << text;
    // The broken bytes are replaced, so the text is valid JSON that reads back.
    EXPECT_NE(text.find("\"plain\":\"bad \xef\xbf\xbd\xef\xbf\xbd byte\""), std::string::npos) << text;
    Sample back;
    ASSERT_TRUE(ReadJson(text, back));
    // Only `id` is compared, since `plain` comes back with the replacement characters and not its
    // first bytes.
    EXPECT_EQ(back.id, s.id);
}

TEST(JsonWrite, RoundTripKeepsEveryField) {
    Sample s;
    s.id = "7";
    s.plain = "";
    // The smallest int32, written as a subtraction because 2147483648 does not fit an int before
    // the minus is applied.
    s.number = -2147483647 - 1;
    s.flag = true;
    s.ratio = 0.3f;
    s.inner = Inner{"é", 5};
    s.items = std::vector<Inner>{{"a", 1}};
    s.scores = std::vector<float>{0.1f, 33.333f, 1e-30f};
    Sample back;
    ASSERT_TRUE(ReadJson(WriteJson(s), back));
    // Inner has no operator==, so the records are compared as text. A loss that both writes share
    // would not show there, so scores and number are also compared directly, the floats for exact
    // equality.
    EXPECT_EQ(WriteJson(back), WriteJson(s));
    EXPECT_EQ(back.scores, s.scores);
    EXPECT_EQ(back.number, s.number);
}

}  // namespace
}  // namespace quillora
