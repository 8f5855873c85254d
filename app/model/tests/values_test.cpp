#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include "tovi/model/activity.h"
#include "tovi/model/agent_client.h"
#include "tovi/model/decoding_error.h"
#include "tovi/model/recorder_status.h"
#include "tovi/model/software_update.h"
#include "tovi_qt_printers.h"

namespace {

using namespace tovi::model;
using Json = nlohmann::json;

TEST(AppRef, JsonWritesBothTextsAndNeedsThemBack) {
  const AppRef firefox("org.mozilla.firefox", "Firefox");
  EXPECT_EQ(nlohmann::ordered_json(firefox).dump(),
            R"({"bundleID":"org.mozilla.firefox","name":"Firefox"})");
  EXPECT_EQ(
      Json::parse(R"({"name":"Firefox","extra":1,"bundleID":"org.mozilla.firefox"})").get<AppRef>(),
      firefox);
  for (const char* bad : {R"({"bundleID":"a"})", R"({"bundleID":"a","name":1})",
                          R"({"bundleID":null,"name":"A"})", "[]"}) {
    EXPECT_THROW(Json::parse(bad).get<AppRef>(), std::exception) << bad;
  }
  // Same identity, different values.
  const AppRef renamed("org.mozilla.firefox", "Firefox ESR");
  EXPECT_EQ(renamed.id(), firefox.id());
  EXPECT_NE(renamed, firefox);
}

TEST(TextLine, BoxesCompareAsRectanglesAndHashAlike) {
  const TextLine flipped{"Total", QRectF(0.5, 0.25, -0.25, 0.125)};
  const TextLine plain{"Total", QRectF(0.25, 0.25, 0.25, 0.125)};
  EXPECT_EQ(flipped, plain);
  EXPECT_EQ(qHash(flipped), qHash(plain));
  EXPECT_NE(plain,
            (TextLine{"Total", QRectF(0.25, 0.25, 0.25, 0.1251)}));  // exact, not approximate
  EXPECT_NE(plain, (TextLine{"total", plain.box}));
  const TextLine negativeZero{"x", QRectF(-0.0, 0, 0.5, 0.5)};
  const TextLine zero{"x", QRectF(0.0, 0, 0.5, 0.5)};
  EXPECT_EQ(negativeZero, zero);
  EXPECT_EQ(qHash(negativeZero), qHash(zero));
}

TEST(Moments, IdentityIsNotEquality) {
  Moment a{1, QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC), AppRef("a", "A"), QString("One"),
           std::nullopt};
  Moment b = a;
  b.windowTitle = "Two";
  EXPECT_NE(a, b);
  b.windowTitle.reset();
  EXPECT_NE(a, b);  // absent differs from present

  SearchHit hit{a, {TextLine{"x", QRectF()}}, a.capturedAt, a.capturedAt};
  SearchHit other = hit;
  other.matchedLines.clear();
  EXPECT_EQ(hit.id(), other.id());
  EXPECT_NE(hit, other);
  EXPECT_EQ(QSet<SearchHit>({hit, hit, other}).size(), 2);

  SearchQuery query("invoice");
  const SearchQuery original = query;
  EXPECT_FALSE(query.app || query.range);
  query.app = AppRef("a", "A");
  EXPECT_NE(query, original);
  query.app.reset();
  EXPECT_EQ(query, original);
}

TEST(ActivityCategory, JsonIsAnObjectWithExactlyOneKnownMember) {
  EXPECT_EQ(nlohmann::ordered_json(ActivityCategory::reading).dump(), R"({"reading":{}})");
  EXPECT_EQ(Json::parse(R"({"reading":{}})").get<ActivityCategory>(), ActivityCategory::reading);
  EXPECT_EQ(Json::parse(R"({"reading":{"x":1},"note":2})").get<ActivityCategory>(),
            ActivityCategory::reading);
  for (const char* bad : {"{}", R"({"reading":{},"other":{}})", R"({"writing":{}})"}) {
    try {
      Json::parse(bad).get<ActivityCategory>();
      ADD_FAILURE() << bad;
    } catch (const DecodingError& e) {
      EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.") << bad;
    }
  }
  EXPECT_THROW(Json::parse(R"({"reading":1})").get<ActivityCategory>(), std::exception);
  EXPECT_EQ(displayName(ActivityCategory::building), "Building");
}

TEST(ActivityValues, TotalsAndEquality) {
  EXPECT_EQ(ActivityBucket{}.total(), 0);
  ActivityBucket bucket;
  bucket.byCategory = {{ActivityCategory::building, 60}, {ActivityCategory::reading, 30}};
  EXPECT_EQ(bucket.total(), 90);

  const AppTotal a{AppRef("a", "A"), 10};
  EXPECT_EQ(a.id(), (AppTotal{AppRef("a", "A"), 20}).id());
  EXPECT_NE(a, (AppTotal{AppRef("a", "A"), 20}));
  EXPECT_EQ(qHash(AppTotal{AppRef("a", "A"), -0.0}), qHash(AppTotal{AppRef("a", "A"), 0.0}));

  StorageReport unlimited;
  StorageReport zeroLimit;
  zeroLimit.limitBytes = 0;
  EXPECT_NE(unlimited, zeroLimit);
}

TEST(RecorderStatus, PauseDatesTakePartInEquality) {
  const QDateTime noon = QDateTime::fromMSecsSinceEpoch(43'200'000, Qt::UTC);
  EXPECT_EQ(RecorderStatus(), RecorderStatus::stopped());
  EXPECT_EQ(RecorderStatus::paused(std::nullopt), RecorderStatus::paused(std::nullopt));
  EXPECT_NE(RecorderStatus::paused(std::nullopt), RecorderStatus::paused(noon));
  EXPECT_EQ(RecorderStatus::paused(noon),
            RecorderStatus::paused(noon.toTimeZone(QTimeZone("Asia/Tokyo"))));
  EXPECT_EQ(qHash(RecorderStatus::paused(noon)),
            qHash(RecorderStatus::paused(noon.toTimeZone(QTimeZone("Asia/Tokyo")))));
  EXPECT_NE(RecorderStatus::recording(), RecorderStatus::stopped());
}

TEST(SoftwareUpdate, OfferOnlyWhileAnUpdateIsUnderWay) {
  const SoftwareUpdateOffer offer{"1.2", {"Faster search", "Fixes"}, 5'000'000, std::nullopt};
  using P = SoftwareUpdatePhase;
  EXPECT_EQ(P(P::Available{offer}).offer(), offer);
  EXPECT_EQ(P(P::Downloading{offer, 100, std::nullopt}).offer(), offer);
  EXPECT_EQ(P(P::Preparing{offer}).offer(), offer);
  EXPECT_EQ(P(P::Ready{offer}).offer(), offer);
  EXPECT_EQ(P(P::Installing{offer}).offer(), offer);
  EXPECT_EQ(P(P::UpToDate{}).offer(), std::nullopt);
  EXPECT_EQ(P(P::Checking{}).offer(), std::nullopt);
  EXPECT_EQ(P(P::Failed{"The download failed.", std::nullopt}).offer(), std::nullopt);

  EXPECT_EQ(P(P::UpToDate{}), P(P::UpToDate{}));
  EXPECT_NE(P(P::UpToDate{}), P(P::UpToDate{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)}));
  EXPECT_NE(offer,
            (SoftwareUpdateOffer{"1.2", {"Fixes", "Faster search"}, 5'000'000, std::nullopt}));
}

TEST(AgentClient, KindsInOrderAndByExactRawText) {
  std::vector<QString> raw;
  for (auto kind : allAgentKinds) raw.push_back(rawValue(kind));
  EXPECT_EQ(raw, (std::vector<QString>{"claudeCode", "codex", "cursor"}));
  EXPECT_EQ(agentKindFromRaw("codex"), AgentClient::Kind::codex);
  EXPECT_EQ(agentKindFromRaw("Codex"), std::nullopt);
  EXPECT_EQ(agentKindFromRaw("Claude Code"), std::nullopt);
}

}  // namespace
