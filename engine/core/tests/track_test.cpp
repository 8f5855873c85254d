#include "tovi/core/track.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using tovi::core::track::group_segments;
using tovi::core::track::is_web_scheme;
using tovi::core::track::SegmentKey;
using tovi::core::track::TrackPoint;
using tovi::core::track::TrackSegment;
using tovi::core::track::url_host;

struct HostCase {
  std::string address;
  std::optional<std::string> host;
};

TEST(UrlHost, Table) {
  const std::vector<HostCase> cases = {
      {"  HTTPS://User:Pw@WWW.Example.COM:8443/Path/x?q=1#frag \t\n", "example.com"},
      {"http://example.com", "example.com"},
      {"hTtP://example.com/a", "example.com"},
      {"https:example.com/path", "example.com"},
      {"http:localhost:3000", "localhost"},
      {"example.com", "example.com"},
      {"example.com:8080", "example.com"},
      {"example.com:8080/some/path", "example.com"},
      {"Sub.Example.com/path?x#y", "sub.example.com"},
      {"192.168.1.10:5000/x", "192.168.1.10"},
      {"http://192.168.1.10", "192.168.1.10"},
      {"localhost:3000", std::nullopt},
      {"http://localhost:3000/app", "localhost"},
      {"localhost", "localhost"},
      {"file:///Users/me/doc.pdf", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"about:blank", std::nullopt},
      {"http ://example.com", std::nullopt},
      {"http://[2001:db8::1]:8080/x", "2001:db8::1"},
      {"http://[2001:DB8::1", "2001:db8::1"},
      {"http://[]/x", std::nullopt},
      {"http://user@", std::nullopt},
      {"http://user@/path", std::nullopt},
      {"http://", std::nullopt},
      {"http://www.", std::nullopt},
      {"www.", std::nullopt},
      {"WWW.www.example.com", "www.example.com"},
      {"www.example.com", "example.com"},
      {"wwwexample.com", "wwwexample.com"},
      {"a@b@Host.com/x", "host.com"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\xE2\x80\x83\xC2\xA0", std::nullopt},  // em space, no-break space
      {"\xE3\x80\x80https://example.com\xE2\x80\xA8",
       "example.com"},                                          // ideographic space, line separator
      {"https://M\xC3\x9CNCHEN.de", "m\xC3\xBCnchen.de"},       // MÜNCHEN
      {"https://\xC4\xB0stanbul.com", "i\xCC\x87stanbul.com"},  // İ: root-locale full mapping
      {"https://\xCE\xA3\xCE\xA3.gr", "\xCF\x83\xCF\x83.gr"},   // ΣΣ
      {"https://ex%41mple.com", "ex%41mple.com"},               // no percent-decoding
      {"https://xn--mnchen-3ya.de", "xn--mnchen-3ya.de"},
      {"https://EX\xFF\xFEMPLE.com/", "ex\xFF\xFEmple.com"},  // ill-formed bytes pass through
      {"\xC3", "\xC3"},
      {"https://A\xE2\x80", "a\xE2\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_host(c.address), c.host) << "address: " << c.address;
  }
}

TEST(IsWebScheme, OnlyHttpAndHttpsInAnyAsciiCase) {
  for (const char* yes : {"http", "https", "HTTP", "HtTpS", "hTTp"})
    EXPECT_TRUE(is_web_scheme(yes)) << yes;
  for (const char* no : {"http ", " http", "htt", "h", "", "httpss", "httpx", "ftp", "file", "ws",
                         "\xC4\xB1ttp" /* dotless i */}) {
    EXPECT_FALSE(is_web_scheme(no)) << no;
  }
}

SegmentKey key(std::string bundle, std::optional<std::string> host = std::nullopt) {
  return SegmentKey{std::move(bundle), std::move(host)};
}

struct Piece {
  size_t first, last;
  bool starts_session;
  bool operator==(const Piece&) const = default;
};

std::vector<Piece> runs(const std::vector<TrackPoint>& frames) {
  std::vector<Piece> out;
  for (const TrackSegment& s : group_segments(frames))
    out.push_back({s.first, s.last, s.starts_session});
  return out;
}

TEST(GroupSegments, EmptyInputGivesNoSegments) { EXPECT_TRUE(group_segments({}).empty()); }

TEST(GroupSegments, SessionGapIsStrictlyLongerThanTenMinutes) {
  EXPECT_EQ(runs({{0, key("a")}, {600'000, key("a")}}), (std::vector<Piece>{{0, 1, true}}));
  EXPECT_EQ(runs({{0, key("a")}, {600'001, key("a")}}),
            (std::vector<Piece>{{0, 0, true}, {1, 1, true}}));
  // A new application right after a long gap is one segment marked as a new session.
  EXPECT_EQ(runs({{0, key("a")}, {700'000, key("b")}}),
            (std::vector<Piece>{{0, 0, true}, {1, 1, true}}));
}

TEST(GroupSegments, ChangeOfApplicationOrHostEndsTheSegmentWithoutNewSession) {
  auto segments = group_segments(std::vector<TrackPoint>{
      {1000, key("a")}, {2000, key("a")}, {3000, key("b")}, {4000, key("a")}});
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0], (TrackSegment{key("a"), 0, 1, 1000, 2000, true}));
  EXPECT_EQ(segments[1], (TrackSegment{key("b"), 2, 2, 3000, 3000, false}));
  EXPECT_EQ(segments[2], (TrackSegment{key("a"), 3, 3, 4000, 4000, false}));

  // Present host against absent host differs; equal hosts from different addresses do not.
  const auto h = [](const char* u) { return key("browser", url_host(u)); };
  EXPECT_EQ(runs({{0, h("https://Example.com/a")},
                  {1, h("http://www.example.com:80/b?c")},
                  {2, h("example.COM/x")},
                  {3, key("browser")},
                  {4, key("browser")},
                  {5, h("https://other.org")}}),
            (std::vector<Piece>{{0, 2, true}, {3, 4, false}, {5, 5, false}}));
}

TEST(GroupSegments, FramesWithoutApplicationGroupTogether) {
  EXPECT_EQ(runs({{0, key("")}, {10, key("")}, {20, key("", "x.com")}}),
            (std::vector<Piece>{{0, 1, true}, {2, 2, false}}));
}

TEST(GroupSegments, GapSaturatesAtExtremeTimes) {
  constexpr int64_t lo = std::numeric_limits<int64_t>::min();
  constexpr int64_t hi = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(runs({{lo, key("a")}, {hi, key("a")}, {0, key("a")}}),
            (std::vector<Piece>{{0, 0, true}, {1, 2, true}}));
}

}  // namespace
