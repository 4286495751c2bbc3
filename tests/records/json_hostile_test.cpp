/*
 * Feeds hostile text to JsonToObject: deep nesting, huge or out-of-range numbers, broken UTF-8,
 * lone surrogates, a ten-megabyte string, truncated records and NUL characters. Each test expects
 * either a record with known field values or EConversionError. Some tests pass a record through
 * ObjectToJsonString and read it back, so writing and reading are checked on the same data.
 */
#include <gtest/gtest.h>

#include <string>

#include "records/json.h"

// Reading must survive anything the network can hand over: it either gives a
// record or raises the conversion error, and never crashes, hangs or leaks
// (the sanitizer build checks the last).
namespace {

// Builds n copies of a Latin-1 text, so runs of 100000 brackets need no long literal; an n of 0
// gives an empty string.
QString repeat(const char* s, int n) { return QString::fromLatin1(s).repeated(n); }

// A top-level array is no object, and a chain of 100000 unclosed "a" members never ends, so both
// texts must throw.
TEST(ReadHostile, DeepNestingAtTopLevelIsNoObject) {
    EXPECT_THROW(JsonToObject<TCovid19>(repeat("[", 100000)), EConversionError);
    EXPECT_THROW(JsonToObject<TCovid19>(repeat("{\"a\":", 100000)), EConversionError);
}

// Here "y" nests 100000 objects whose innermost member is named medico, and skipping must drop
// that member whole. Only the top-level medico of ok is read, and id keeps its default 0.
TEST(ReadHostile, DeepNestingInsideUnknownMemberIsSkippedWhole) {
    const QString json = QStringLiteral("{\"x\":") + repeat("[", 100000) + repeat("]", 100000) +
                         QStringLiteral(",\"y\":") + repeat("{\"medico\":", 100000) + QStringLiteral("1") +
                         repeat("}", 100000) + QStringLiteral(",\"medico\":\"ok\"}");
    const auto r = JsonToObject<TCovid19>(json);
    EXPECT_EQ(r->GetMedico(), QStringLiteral("ok"));
    EXPECT_EQ(r->GetId(), 0);
}

// Skipping an unknown member must still find its end, so 100000 brackets that are never closed
// make the whole text fail.
TEST(ReadHostile, UnclosedDeepNestingInsideMemberFails) {
    EXPECT_THROW(JsonToObject<TCovid19>(QStringLiteral("{\"x\":") + repeat("[", 100000)), EConversionError);
}

// Text fields keep the 301-digit number and the tiny exponent exactly as written. The same
// 301-digit number into id exceeds 32 bits and leaves 0.
TEST(ReadHostile, HugeNumbers) {
    const QString digits = QStringLiteral("1") + repeat("0", 300);
    const auto r = JsonToObject<TCovid19>(QStringLiteral("{\"medico\":%1,\"id\":%1,\"crmuf\":-1e-999999}").arg(digits));
    EXPECT_EQ(r->GetMedico(), digits);
    EXPECT_EQ(r->GetId(), 0);
    EXPECT_EQ(r->GetCRM(), QStringLiteral("-1e-999999"));
}

// The parser refuses numbers beyond the range of a double: such a text does not parse.
TEST(ReadHostile, NumbersBeyondDoubleRangeDoNotParse) {
    // Unlike the tiny exponent above, these values overflow a double. The first text fails even
    // though its member is unknown.
    EXPECT_THROW(JsonToObject<TCovid19>(QStringLiteral("{\"x\":1e999999}")), EConversionError);
    EXPECT_THROW(JsonToObject<TCovid19>(QStringLiteral("{\"medico\":1%1}").arg(repeat("0", 100000))), EConversionError);
}

// The test checks only that the replaced text survives reading: it must start with a and U+FFFD,
// and b must still be present.
TEST(ReadHostile, InvalidUtf8BecomesReplacementCharacters) {
    // The text arrives as UTF-16; undecodable bytes turned into U+FFFD on the way in.
    const QString json = QString::fromUtf8("{\"medico\":\"a\xff\xfe" "b\xc3\"}");
    const auto r = JsonToObject<TCovid19>(json);
    EXPECT_TRUE(r->GetMedico().startsWith(QStringLiteral("a\uFFFD")));
    EXPECT_TRUE(r->GetMedico().contains(QLatin1Char('b')));
}

// The test checks only the neighbours a and b and that no surrogate code unit is left. It does not
// check what replaced the lone surrogate.
TEST(ReadHostile, RawLoneSurrogateInTextDoesNotCrash) {
    const QString json = QStringLiteral("{\"medico\":\"a") + QChar(0xD800) + QStringLiteral("b\"}");
    const auto r = JsonToObject<TCovid19>(json);
    EXPECT_TRUE(r->GetMedico().startsWith(QLatin1Char('a')));
    EXPECT_TRUE(r->GetMedico().endsWith(QLatin1Char('b')));
    for (const QChar c : r->GetMedico()) EXPECT_FALSE(c.isSurrogate());
}

class ReadLoneSurrogateEscape : public testing::TestWithParam<const char*> {};

TEST_P(ReadLoneSurrogateEscape, IsNotValidJson) {
    EXPECT_THROW(JsonToObject<TCovid19>(QString::fromLatin1(GetParam())), EConversionError);
}

// The parameters cover a lone high or low surrogate escape, a high one followed by a
// non-surrogate, two high ones, a lone low one in a member name, and an escape with only two hex
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, ReadLoneSurrogateEscape,
                         testing::Values(R"({"medico":"\uD800"})", R"({"medico":"\uDC00"})",
                                         R"({"medico":"\uD800\u0041"})", R"({"medico":"\uD83D\uD83D"})",
                                         R"({"\uDFFF":1})", R"({"medico":"\u12"})"));

// 10485760 / 24 gives 436906 copies. The escaped input must decode to the plain text, and writing
// it and reading it again must give an equal record.
TEST(ReadHostile, TenMegabyteString) {
    constexpr int kCopies = 10 * 1024 * 1024 / 24;
    const QString big = repeat(R"(Texto longo / "citado" )", kCopies) + QStringLiteral("ação");
    const QString escaped = repeat(R"(Texto longo \/ \"citado\" )", kCopies) + QStringLiteral(R"(a\u00E7\u00E3o)");
    const auto r = JsonToObject<TCovid19>(QStringLiteral("{\"medico\":\"%1\"}").arg(escaped));
    EXPECT_EQ(r->GetMedico(), big);
    EXPECT_TRUE(*JsonToObject<TCovid19>(ObjectToJsonString(*r)) == *r);
}

// Every prefix json.left(n), from the empty text to one character short of the whole, must throw.
// The full text must read back equal to the record.
TEST(ReadHostile, EveryTruncationOfARecordFails) {
    TCovid19 r;
    r.SetId(-12);
    r.SetMedico(QStringLiteral("Ação \"x\" / \\ 😀"));
    r.SetMedicoSus(true);
    r.SetData_alteracao(43000.5);
    const QString json = ObjectToJsonString(r);
    for (qsizetype n = 0; n < json.size(); ++n)
        EXPECT_THROW(JsonToObject<TCovid19>(json.left(n)), EConversionError) << json.left(n).toStdString();
    EXPECT_TRUE(*JsonToObject<TCovid19>(json) == r);
}

TEST(ReadHostile, NulCharactersAreNoEndOfText) {
    EXPECT_THROW(JsonToObject<TCovid19>(QStringLiteral("{}") + QChar(0)), EConversionError);
    EXPECT_THROW(JsonToObject<TCovid19>(QStringLiteral("{\"medico\":\"a") + QChar(0) + QStringLiteral("\"}")),
                 EConversionError);
    EXPECT_EQ(JsonToObject<TCovid19>(QStringLiteral(R"({"medico":"a\u0000b"})"))->GetMedico(),
              QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
}

}  // namespace
