#include "tovi/frontmost/focus_context.h"
#include "tovi/frontmost/accessibility_reader.h"

#include <gtest/gtest.h>

#include <map>

using namespace tovi::frontmost;

TEST(FocusContextTest, IdentityIgnoresProcessNameAndTime) {
  FocusContext a{"firefox",
                 "Firefox",
                 10,
                 QString("Docs"),
                 QUrl("https://example.org/a"),
                 QDateTime::fromMSecsSinceEpoch(1)};
  FocusContext b = a;
  b.processID = 11;
  b.appName = "Other";
  b.at = QDateTime::fromMSecsSinceEpoch(2);
  EXPECT_TRUE(a.hasSameIdentity(b));
  EXPECT_FALSE(a == b);
  struct Case {
    const char* what;
    void (*change)(FocusContext&);
  } cases[] = {
      {"title appears", [](FocusContext& c) { c.windowTitle.reset(); }},
      {"title differs", [](FocusContext& c) { c.windowTitle = QString("Mail"); }},
      {"address goes", [](FocusContext& c) { c.url.reset(); }},
      {"application", [](FocusContext& c) { c.bundleID = "chromium"; }},
  };
  for (const auto& c : cases) {
    FocusContext d = a;
    c.change(d);
    EXPECT_FALSE(a.hasSameIdentity(d)) << c.what;
  }
  FocusContext noTitle = a, noTitleEither = a;
  noTitle.windowTitle.reset();
  noTitleEither.windowTitle.reset();
  EXPECT_TRUE(noTitle.hasSameIdentity(noTitleEither));
  EXPECT_EQ(FocusEvent(FocusIdle{a.at}), FocusEvent(FocusIdle{a.at}));
  EXPECT_NE(FocusEvent(FocusIdle{a.at}), FocusEvent(FocusResumed{a.at}));
}

TEST(FrontmostAppTest, FallbackIdentifiers) {
  EXPECT_EQ(FrontmostApp::make(5, "org.gnome.Calculator", "", "Calculator"),
            (FrontmostApp{5, "org.gnome.Calculator", "Calculator"}));
  EXPECT_EQ(FrontmostApp::make(5, "", "tool", ""), (FrontmostApp{5, "exec:tool", "exec:tool"}));
  EXPECT_EQ(FrontmostApp::make(77, "", "", ""), (FrontmostApp{77, "pid:77", "pid:77"}));
  EXPECT_TRUE(browserBundleIDs().count("org.mozilla.firefox"));
  EXPECT_TRUE(browserBundleIDs().count("firefox-esr"));
  EXPECT_TRUE(browserBundleIDs().count("com.apple.Safari"));
  EXPECT_FALSE(browserBundleIDs().count("xterm"));
}

namespace {

// A tree of numbered nodes: children and web areas by table.
struct Tree {
  std::map<int, std::vector<int>> children;
  std::map<int, QString> webAreas;
  AddressSearch<int> search() const {
    AddressSearch<int> s;
    s.isWebArea = [this](const int& n) { return webAreas.count(n) > 0; };
    s.address = [this](const int& n) -> std::optional<QString> { return webAreas.at(n); };
    s.children = [this](const int& n) {
      auto it = children.find(n);
      return it == children.end() ? std::vector<int>{} : it->second;
    };
    return s;
  }
};

Tree chain(int length, int webAt, QString address) {
  Tree t;
  for (int i = 0; i < length; ++i) t.children[i] = {i + 1};
  t.webAreas[webAt] = std::move(address);
  return t;
}

}  // namespace

TEST(AddressSearchTest, BreadthFirstWithinItsLimits) {
  EXPECT_EQ(chain(20, 12, "https://deep.example/").search().run(0), QUrl("https://deep.example/"));
  EXPECT_FALSE(chain(20, 13, "https://too.deep/").search().run(0));
  // A web area whose text does not parse is passed over; the search goes on below it.
  Tree t = chain(5, 2, "not a url ::");
  t.webAreas[4] = "https://below.example/page";
  EXPECT_EQ(t.search().run(0), QUrl("https://below.example/page"));
  // Breadth first: the shallower of two web areas wins.
  Tree wide;
  wide.children[0] = {1, 2};
  wide.children[1] = {3};
  wide.webAreas[3] = "https://deeper.example/";
  wide.webAreas[2] = "https://shallow.example/";
  EXPECT_EQ(wide.search().run(0), QUrl("https://shallow.example/"));
  // At most 400 elements are examined.
  Tree flat;
  for (int i = 1; i <= 500; ++i) flat.children[0].push_back(i);
  flat.webAreas[399] = "https://in.reach/";
  EXPECT_EQ(flat.search().run(0), QUrl("https://in.reach/"));
  flat.webAreas.clear();
  flat.webAreas[400] = "https://out.of.reach/";
  EXPECT_FALSE(flat.search().run(0));
  // The deadline ends it.
  auto slow = wide.search();
  slow.limit = std::chrono::milliseconds(0);
  EXPECT_FALSE(slow.run(0));
}
