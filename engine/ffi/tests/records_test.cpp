// Value semantics of the engine's records, enumerations and ToviError.
#include <tovi/ffi/records.h>
#include <tovi/interface/value_hash.h>

#include <gtest/gtest.h>

#include <limits>

namespace tovi::ffi {
namespace {

// Equality compares floats with ==, not by bits: a NaN differs even from itself, while 0.0 and
// -0.0 are equal.
TEST(Records, EqualityComparesFloatsAsNumbers) {
  const FfiFrameStamp stamp{.id = 5, .captured_at_ms = 1000, .change_ratio = 0.5f};
  EXPECT_EQ(stamp, (FfiFrameStamp{.id = 5, .captured_at_ms = 1000, .change_ratio = 0.5f}));

  FfiFrameStamp nan = stamp;
  nan.change_ratio = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(nan == nan);

  FfiFrameStamp zero = stamp, negative_zero = stamp;
  zero.change_ratio = 0.0f;
  negative_zero.change_ratio = -0.0f;
  EXPECT_EQ(zero, negative_zero);
}

TEST(Records, SequencesAndOptionalsCompareMemberWise) {
  const FfiTextLine a{.text = "a", .source = FfiLineSource::Ocr};
  const FfiTextLine b{.text = "b", .source = FfiLineSource::Title};
  const FfiNewFrame one{.lines = {a, b}};
  FfiNewFrame other{.lines = {b, a}};
  // Sequences compare element by element in order, so the same two lines swapped make the records
  // unequal.
  EXPECT_NE(one, other) << "order of a sequence matters";
  other.lines = {a, b};
  EXPECT_EQ(one, other);
  other.window_title = "";
  // An optional compares presence first, so an empty title and a missing title differ.
  EXPECT_NE(one, other) << "an empty title is not an absent one";
}

TEST(Records, HashAgreesWithEquality) {
  const interface::ValueHash hash;
  const FfiTrackFrame a{.id = 1, .captured_at_ms = 2, .change_ratio = 0.0f, .segment = 3};
  FfiTrackFrame b = a;
  b.change_ratio = -0.0f;
  // Hash must follow equality: 0.0 and -0.0 are equal, so their records must hash alike.
  EXPECT_EQ(hash(a), hash(b));
  b.segment = 4;
  EXPECT_NE(hash(a), hash(b));
  const FfiSpan open{.id = 1, .bundle_id = "org.gnome.Terminal"};
  FfiSpan ended = open;
  // An ended_at_ms of 0 is present and must hash differently from an absent one.
  ended.ended_at_ms = 0;
  EXPECT_NE(hash(open), hash(ended));
  EXPECT_EQ(hash(ToviError::io("m")), hash(ToviError::io("m")));
  // Errors hash by kind as well as message, so equal messages of different kinds differ.
  EXPECT_NE(hash(ToviError::io("m")), hash(ToviError::database("m")));
}

TEST(Records, DefaultEnumerationValueIsTheFirstCase) {
  // Value-initialised records take the first case of each enumeration.
  EXPECT_EQ(FfiTextLine{}.source, FfiLineSource::Ocr);
  EXPECT_EQ(FfiSettings{}.compression, FfiCompression::Faster);
}

TEST(ToviError, CarriesKindAndMessage) {
  const auto error = ToviError::not_found("no frame with id 7");
  EXPECT_EQ(error.kind(), ToviError::Kind::NotFound);
  EXPECT_EQ(error.message(), "no frame with id 7");
  EXPECT_EQ(error, ToviError(ToviError::Kind::NotFound, "no frame with id 7"));
  EXPECT_NE(error, ToviError::invalid_input("no frame with id 7"));
  EXPECT_NE(error, ToviError::not_found("no frame with id 8"));
  EXPECT_EQ(ToviError::io("x").kind(), ToviError::Kind::Io);
  EXPECT_EQ(ToviError::database("x").kind(), ToviError::Kind::Database);
}

TEST(ToviError, DescriptionIsTheErrorWrittenAsADebugLiteral) {
  struct Case {
    ToviError error;
    std::string description;
  };
  const Case cases[] = {
      {ToviError::not_found("no frame with id 7"),
       R"(ToviCore.ToviError.NotFound(message: "no frame with id 7"))"},
      {ToviError::io(R"(say "hi" \ bye)"),
       R"(ToviCore.ToviError.Io(message: "say \"hi\" \\ bye"))"},
      {ToviError::database("a\nb\rc\td"), R"(ToviCore.ToviError.Database(message: "a\nb\rc\td"))"},
      {ToviError::invalid_input("bell\x07 \xC3\xA9"),
       "ToviCore.ToviError.InvalidInput(message: \"bell\\u{07} \xC3\xA9\")"},
      {ToviError::invalid_input(""), R"(ToviCore.ToviError.InvalidInput(message: ""))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.description(), c.description);
    EXPECT_STREQ(c.error.what(), c.description.c_str());
  }
}

}  // namespace
}  // namespace tovi::ffi
