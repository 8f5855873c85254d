#include "tovi/context/accessibility_text.h"

#include "tovi/runtime/manual_clock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QStringList>

#include <map>

namespace tovi::context {
namespace {

using atspi::Node;
using atspi::NodeKind;
using atspi::NodeRef;
using namespace std::chrono_literals;

// A window's tree held in memory: node 0 is the window.
class FakeTree final : public atspi::Tree {
 public:
  struct Entry {
    Node node;
    std::optional<QString> visible;  // a text area's visible text; none: the read fails
    bool unreadable = false;
  };

  NodeRef add(Node node, std::optional<QString> visible = std::nullopt) {
    entries_.push_back({std::move(node), std::move(visible)});
    return static_cast<NodeRef>(entries_.size() - 1);
  }
  Entry& at(NodeRef ref) { return entries_[ref]; }
  void child(NodeRef parent, NodeRef child) { entries_[parent].node.children.push_back(child); }

  NodeRef root() const override { return 0; }
  // Fetches children one at a time, as the bus does, within the budget.
  std::optional<Node> read(NodeRef ref, const atspi::ChildBudget& budget) override {
    ++reads;
    if (clock && perRead.count() > 0) clock->advance(perRead);
    if (entries_[ref].unreadable) return std::nullopt;
    Node node = entries_[ref].node;
    node.children.clear();
    if (node.managesDescendants) return node;
    for (NodeRef child : entries_[ref].node.children) {
      if (node.children.size() >= budget.count || budget.expired()) {
        node.childrenCut = true;
        break;
      }
      ++childFetches;
      if (clock && perChild.count() > 0) clock->advance(perChild);
      node.children.push_back(child);
    }
    return node;
  }
  std::optional<atspi::VisibleRange> visibleText(NodeRef ref, const QRectF&) override {
    if (!entries_[ref].visible) return std::nullopt;
    return atspi::VisibleRange{*entries_[ref].visible};
  }

  int reads = 0;
  int childFetches = 0;
  runtime::ManualClock* clock = nullptr;
  std::chrono::nanoseconds perRead{0};
  std::chrono::nanoseconds perChild{0};

 private:
  std::vector<Entry> entries_;
};

Node window(QRectF frame) { return Node{NodeKind::other, frame, false, false, {}, {}, {}}; }
Node value(QString text, std::optional<QRectF> frame) {
  return Node{NodeKind::value, frame, false, false, {}, text, {}};
}
Node caption(QString text, QRectF frame) {
  return Node{NodeKind::caption, frame, false, false, {}, {}, text};
}

const QRectF kDisplay(0, 0, 1000, 500);

struct Walked {
  AccessibilityReading reading;
  std::vector<QString> texts() const {
    std::vector<QString> out;
    for (const auto& l : reading.lines) out.push_back(l.text);
    return out;
  }
};

Walked walk(FakeTree& tree, AccessibilityLimits limits = {}, QRectF display = kDisplay) {
  runtime::ManualClock clock;
  if (!tree.clock) {
    tree.clock = &clock;
  }
  auto reading =
      AccessibilityTextReader::walk(tree, display, *tree.clock, tree.clock->now(), limits);
  if (tree.clock == &clock) tree.clock = nullptr;
  return {std::move(reading)};
}

TEST(AccessibilityWalk, ReadsValuesCaptionsAndTextAreasInDocumentOrderWithDisplayBoxes) {
  FakeTree tree;
  const NodeRef w = tree.add(window({100, 50, 500, 400}));
  const NodeRef label =
      tree.add(value(QStringLiteral("  Name:\n  first   last "), QRectF(110, 60, 100, 20)));
  const NodeRef button = tree.add(caption(QStringLiteral("Save"), {300, 60, 50, 20}));
  const NodeRef area =
      tree.add(Node{NodeKind::textArea, QRectF(110, 100, 400, 40), false, false, {}, {}, {}},
               QStringLiteral("alpha beta\n \t \ngamma"));
  tree.child(w, label);
  tree.child(w, button);
  tree.child(w, area);

  const auto walked = walk(tree);
  EXPECT_EQ(walked.texts(),
            (std::vector<QString>{"Name: first last", "Save", "alpha beta", "gamma"}));
  const auto& lines = walked.reading.lines;
  EXPECT_EQ(lines[0].box, QRectF(0.11, 0.12, 0.1, 0.04));
  EXPECT_TRUE(lines[0].boxIsExact);
  EXPECT_TRUE(lines[1].boxIsExact);
  // Two non-blank lines share the text area's height in equal bands; their boxes are not exact.
  EXPECT_EQ(lines[2].box, QRectF(0.11, 0.2, 0.4, 0.04));
  EXPECT_EQ(lines[3].box, QRectF(0.11, 0.24, 0.4, 0.04));
  EXPECT_FALSE(lines[2].boxIsExact);
  EXPECT_EQ(walked.reading.nodes, 4);
  EXPECT_FALSE(walked.reading.truncated);
}

TEST(AccessibilityWalk, NeverReadsPasswordFieldsHiddenOrOffscreenSubtrees) {
  FakeTree tree;
  const NodeRef w = tree.add(window({-200, 0, 600, 400}));  // partly off the display
  const NodeRef secure =
      tree.add(Node{NodeKind::secure, QRectF(10, 10, 100, 20), false, true, {}, {}, {}});
  const NodeRef secret = tree.add(value(QStringLiteral("hunter2"), QRectF(10, 10, 100, 20)));
  const NodeRef hidden =
      tree.add(Node{NodeKind::other, QRectF(10, 40, 100, 20), true, false, {}, {}, {}});
  const NodeRef hiddenText = tree.add(value(QStringLiteral("hidden"), QRectF(10, 40, 100, 20)));
  const NodeRef offscreen =
      tree.add(Node{NodeKind::other, QRectF(-190, 40, 100, 20), false, false, {}, {}, {}});
  const NodeRef offscreenText = tree.add(value(QStringLiteral("away"), QRectF(10, 40, 100, 20)));
  const NodeRef frameless = tree.add(Node{NodeKind::other, std::nullopt, false, false, {}, {}, {}});
  const NodeRef inside = tree.add(value(QStringLiteral("clipped"), QRectF(-50, 100, 100, 20)));
  tree.child(w, secure);
  tree.child(secure, secret);
  tree.child(w, hidden);
  tree.child(hidden, hiddenText);
  tree.child(w, offscreen);
  tree.child(offscreen, offscreenText);
  tree.child(w, frameless);
  tree.child(frameless, inside);

  const auto walked = walk(tree);
  ASSERT_EQ(walked.texts(), std::vector<QString>{"clipped"});
  EXPECT_EQ(walked.reading.lines[0].box, QRectF(0, 0.2, 0.05, 0.04));  // clipped to the display
  EXPECT_EQ(walked.reading.nodes, 6);  // the skipped subtrees' children were never taken up
}

TEST(AccessibilityWalk, CaptionsDuplicatesAndTinyBoxes) {
  FakeTree tree;
  const NodeRef w = tree.add(window({0, 0, 1000, 500}));
  const NodeRef withChild = tree.add(caption(QStringLiteral("Parent"), {0, 0, 50, 20}));
  const NodeRef icon =
      tree.add(Node{NodeKind::other, QRectF(0, 0, 10, 10), false, false, {}, {}, {}});
  tree.child(withChild, icon);
  const NodeRef a = tree.add(caption(QStringLiteral("OK"), {0, 100, 50, 20}));
  const NodeRef b = tree.add(caption(QStringLiteral("OK"), {0, 100, 50, 20}));
  const NodeRef c = tree.add(caption(QStringLiteral("OK"), {0, 200, 50, 20}));
  const NodeRef low = tree.add(value(QStringLiteral("low"), QRectF(0, 300, 50, 3.9)));
  const NodeRef tall = tree.add(value(QStringLiteral("tall"), QRectF(0, 310, 50, 4)));
  for (NodeRef n : {withChild, a, b, c, low, tall}) tree.child(w, n);
  EXPECT_EQ(walk(tree).texts(), (std::vector<QString>{"OK", "OK", "tall"}));
}

TEST(AccessibilityWalk, LimitsCutTheReadShortAndKeepWhatWasGathered) {
  struct Case {
    const char* name;
    int children;
    int depthChain;
    AccessibilityLimits limits;
    std::chrono::nanoseconds perRead;
    int expectNodes;
    std::size_t expectLines;
  };
  AccessibilityLimits fewNodes;
  fewNodes.nodes = 5;
  AccessibilityLimits shallow;
  shallow.depth = 3;
  const Case cases[] = {
      {"node budget", 10, 0, fewNodes, 0ns, 5, 4},
      // The window is read once for its frame before the walk: that read counts as well.
      {"time budget", 10, 0, {}, 140ms, 3, 2},
      {"depth", 0, 6, shallow, 0ns, 4, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTree tree;
    runtime::ManualClock clock;
    tree.clock = &clock;
    tree.perRead = c.perRead;
    const NodeRef w = tree.add(window({0, 0, 1000, 500}));
    for (int i = 0; i < c.children; ++i)
      tree.child(w, tree.add(value(QStringLiteral("line %1").arg(i), QRectF(0, 10 * i, 100, 8))));
    NodeRef parent = w;
    for (int i = 0; i < c.depthChain; ++i) {
      const NodeRef n =
          tree.add(value(QStringLiteral("level %1").arg(i + 1), QRectF(0, 10 * i, 100, 8)));
      tree.child(parent, n);
      parent = n;
    }
    const auto start = clock.now();
    const auto reading = AccessibilityTextReader::walk(tree, kDisplay, clock, start, c.limits);
    EXPECT_TRUE(reading.truncated);
    EXPECT_EQ(reading.nodes, c.expectNodes);
    EXPECT_EQ(reading.lines.size(), c.expectLines);
  }
}

// A list of 20,000 rows in front: the read fetches no more rows than the walk could take up or
// the time allows, and a list that makes its rows on demand is not fetched at all.
TEST(AccessibilityWalk, LargeListsCostNoMoreThanTheLimits) {
  struct Case {
    const char* name;
    bool managesDescendants;
    std::chrono::nanoseconds perChild;
    int maxFetches;
    bool truncated;
  };
  const Case cases[] = {
      {"node budget", false, 0ns, 3000, true},
      {"time budget", false, 1ms, 600, true},
      {"manages its descendants", true, 1ms, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTree tree;
    runtime::ManualClock clock;
    tree.clock = &clock;
    tree.perChild = c.perChild;
    const NodeRef w = tree.add(window({0, 0, 1000, 500}));
    const NodeRef title = tree.add(value(QStringLiteral("Inbox"), QRectF(0, 0, 100, 10)));
    Node listNode = window({0, 20, 1000, 480});
    listNode.managesDescendants = c.managesDescendants;
    const NodeRef list = tree.add(listNode);
    tree.child(w, title);
    tree.child(w, list);
    for (int i = 0; i < 20000; ++i)
      tree.child(list, tree.add(value(QStringLiteral("row %1").arg(i), QRectF(0, 20, 100, 10))));
    const auto reading =
        AccessibilityTextReader::walk(tree, kDisplay, clock, clock.now(), AccessibilityLimits{});
    EXPECT_LE(tree.childFetches, c.maxFetches + 2);  // the window's own two children
    EXPECT_EQ(reading.truncated, c.truncated);
    ASSERT_FALSE(reading.lines.empty());
    EXPECT_EQ(reading.lines.front().text, QStringLiteral("Inbox"));
  }
}

TEST(AccessibilityWalk, TextAreaLimits) {
  auto areaWith = [](int lines, double height) {
    auto tree = std::make_unique<FakeTree>();
    QStringList text;
    for (int i = 0; i < lines; ++i) text << QStringLiteral("row %1").arg(i);
    const NodeRef w = tree->add(window({0, 0, 1000, 2000}));
    tree->child(
        w, tree->add(Node{NodeKind::textArea, QRectF(0, 0, 500, height), false, false, {}, {}, {}},
                     text.join('\n')));
    return tree;
  };
  const QRectF tallDisplay(0, 0, 1000, 2000);
  {
    auto tree = areaWith(250, 1000);
    const auto walked = walk(*tree, {}, tallDisplay);
    EXPECT_EQ(walked.reading.lines.size(), 200u);
    EXPECT_EQ(walked.reading.lines.back().text, QStringLiteral("row 199"));
    EXPECT_TRUE(walked.reading.truncated);
  }
  {
    auto tree = areaWith(250, 799);  // bands under 4 points: no line at all
    const auto walked = walk(*tree, {}, tallDisplay);
    EXPECT_TRUE(walked.reading.lines.empty());
    EXPECT_TRUE(walked.reading.truncated);
  }
  {
    auto tree = areaWith(3, 100);
    tree->at(1).visible.reset();  // the visible range cannot be read
    const auto walked = walk(*tree, {}, tallDisplay);
    EXPECT_TRUE(walked.reading.lines.empty());
    EXPECT_FALSE(walked.reading.truncated);
  }
}

TEST(AccessibilityWalk, UnreadableElementsLoseOnlyTheirSubtree) {
  FakeTree tree;
  const NodeRef w = tree.add(window({0, 0, 1000, 500}));
  const NodeRef broken = tree.add(value(QStringLiteral("x"), QRectF(0, 0, 10, 10)));
  tree.at(broken).unreadable = true;
  tree.child(broken, tree.add(value(QStringLiteral("under"), QRectF(0, 0, 100, 10))));
  tree.child(w, broken);
  tree.child(w, tree.add(value(QStringLiteral("after"), QRectF(0, 20, 100, 10))));
  EXPECT_EQ(walk(tree).texts(), std::vector<QString>{"after"});
}

TEST(AccessibilityWalk, WindowOffTheDisplayGivesTheEmptyReading) {
  FakeTree tree;
  tree.child(tree.add(window({2000, 0, 500, 400})),
             tree.add(value(QStringLiteral("x"), QRectF(2010, 10, 100, 20))));
  EXPECT_EQ(walk(tree).reading, AccessibilityReading::empty());
  FakeTree frameless;
  frameless.add(Node{});
  EXPECT_EQ(walk(frameless).reading, AccessibilityReading::empty());
}

TEST(AccessibilityText, Normalize) {
  const QString words2500 = QString(QStringLiteral("abcd ")).repeated(500);
  const QString exact2000 = QString(QLatin1Char('x')).repeated(2000);
  struct Case {
    QString in;
    QString out;
    bool cut;
  } cases[] = {
      {QStringLiteral("  two\u00a0 \t words \n here  "), QStringLiteral("two words here"), false},
      {QString(), QString(), false},
      {exact2000, exact2000, false},
      {exact2000 + QLatin1Char('y'), exact2000, true},  // no space within: all 2000 stay
      {words2500, QString(QStringLiteral("abcd ")).repeated(400).chopped(1), true},
      // A user-perceived character made of two code points counts once.
      {QString(QStringLiteral("e\u0301")).repeated(2000),
       QString(QStringLiteral("e\u0301")).repeated(2000), false},
  };
  for (const auto& c : cases) {
    const auto n = AccessibilityTextReader::normalize(c.in);
    EXPECT_EQ(n.text, c.out) << c.in.left(40).toStdString();
    EXPECT_EQ(n.wasCut, c.cut) << c.in.left(40).toStdString();
  }
}

TEST(AccessibilityText, CutLineIsNotExactAndTruncatesTheReading) {
  FakeTree tree;
  tree.child(
      tree.add(window({0, 0, 1000, 500})),
      tree.add(value(QString(QStringLiteral("abcd ")).repeated(500), QRectF(0, 0, 100, 10))));
  const auto walked = walk(tree);
  ASSERT_EQ(walked.reading.lines.size(), 1u);
  EXPECT_FALSE(walked.reading.lines[0].boxIsExact);
  EXPECT_TRUE(walked.reading.truncated);
}

TEST(AccessibilityText, OwnWindowsAreKnownByIdOrProcess) {
  EXPECT_TRUE(AccessibilityTextReader::isOwnApplication(QStringLiteral("app.tovi.Tovi"), 1));
  EXPECT_TRUE(AccessibilityTextReader::isOwnApplication(QStringLiteral("app.tovi.Helper"), 1));
  // Run from a build without an installed desktop entry, Tovi's id is only its executable.
  EXPECT_TRUE(
      AccessibilityTextReader::isOwnApplication(QStringLiteral("exec:tovi-app"), ::getpid()));
  EXPECT_FALSE(
      AccessibilityTextReader::isOwnApplication(QStringLiteral("exec:tovi-app"), ::getpid() + 1));
  EXPECT_FALSE(AccessibilityTextReader::isOwnApplication(QStringLiteral("app.tovify"), 1));
}

}  // namespace
}  // namespace tovi::context
