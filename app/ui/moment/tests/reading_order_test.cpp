// Screen text read the way a person reads it: rows, columns, the flat order and the blocks.
#include "tovi/ui/moment/reading_order.h"

#include "reading_test_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovi::ui {
namespace {

// Builds a line from normalized coordinates; texts and Q below turn results and expectations into
// QStringLists for comparison.
TextLine L(const char* text, double x, double y, double w, double h) {
  return TextLine{QString::fromUtf8(text), QRectF(x, y, w, h)};
}

QStringList texts(const std::vector<TextLine>& lines) {
  QStringList out;
  for (const TextLine& l : lines) out << l.text;
  return out;
}

QStringList Q(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* s : items) out << QString::fromUtf8(s);
  return out;
}

// ---- Rows ------------------------------------------------------------------------------------

TEST(TextRows, EmptyTinyAndSingle) {
  // Empty input gives no rows.
  EXPECT_TRUE(TextRows::readable({}).empty());
  // Boxes 0.002 and 0.0029 high are dropped, as is a box whose height is NaN.
  EXPECT_TRUE(
      TextRows::readable({L("a", 0.1, 0.1, 0.1, 0.002), L("b", 0.3, 0.1, 0.1, 0.0029)}).empty());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(TextRows::readable({L("n", 0.1, 0.1, 0.1, nan)}).empty());
  const TextLine one = L("Hello", 0.1, 0.2, 0.3, 0.02);
  EXPECT_EQ(TextRows::readable({one}), std::vector<TextLine>{one});
}

TEST(TextRows, JoinsFragmentsOfOneRow) {
  struct Case {
    const char* name;
    std::vector<TextLine> in;
    QStringList out;
  };
  // In heights of 0.02, the horizontal gaps below work out as follows. 0.005 is 0.25 and joins,
  // while 0.0125 is 0.625 and stays apart. An overlap of 0.008 (0.4) joins, and one of 0.012 (0.6)
  // stays apart.
  const double m = 0.02;
  const std::vector<Case> cases = {
      {"label and amount get a space",
       {L("Total", 0.10, 0.50, 0.10, m), L("$12", 0.205, 0.50, 0.025, m)},
       Q({"Total $12"})},
      {"touching words keep a space",
       {L("Hello", 0.10, 0.50, 0.10, m), L("World", 0.20, 0.50, 0.10, m)},
       Q({"Hello World"})},
      {"digits glue", {L("3", 0.10, 0.50, 0.01, m), L(".50", 0.11, 0.50, 0.03, m)}, Q({"3.50"})},
      {"punctuation glues",
       {L("abc", 0.10, 0.50, 0.03, m), L(",def", 0.13, 0.50, 0.04, m)},
       Q({"abc,def"})},
      {"single letter glues",
       {L("$", 0.10, 0.50, 0.01, m), L("12", 0.11, 0.50, 0.02, m)},
       Q({"$12"})},
      {"taller heading stays apart",
       {L("Body", 0.10, 0.50, 0.10, m), L("Head", 0.20, 0.4985, 0.10, 1.3 * m)},
       Q({"Body", "Head"})},
      {"wide gap stays apart",
       {L("Left", 0.10, 0.50, 0.10, m), L("Right", 0.2125, 0.50, 0.10, m)},
       Q({"Left", "Right"})},
      {"small overlap joins",
       {L("Left", 0.10, 0.50, 0.10, m), L("Right", 0.192, 0.50, 0.10, m)},
       Q({"Left Right"})},
      {"large overlap stays apart",
       {L("Left", 0.10, 0.50, 0.10, m), L("Right", 0.188, 0.50, 0.10, m)},
       Q({"Left", "Right"})},
      {"other rows stay apart",
       {L("Top", 0.10, 0.10, 0.10, m), L("Low", 0.20, 0.20, 0.10, m)},
       Q({"Top", "Low"})},
      {"order by leftmost fragment",
       {L("Top", 0.20, 0.10, 0.10, m), L("Bottom", 0.10, 0.90, 0.10, m)},
       Q({"Bottom", "Top"})},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(TextRows::readable(c.in)), c.out) << c.name;
}

TEST(TextRows, JoinedRowCoversBothBoxesAndPrefersRecentRows) {
  const auto rows =
      TextRows::readable({L("Total", 0.10, 0.50, 0.10, 0.02), L("$12", 0.205, 0.505, 0.025, 0.02)});
  ASSERT_EQ(rows.size(), 1u);
  // The joined row's box is the union of both: x from 0.10 to 0.205 + 0.025 = 0.23, y from 0.50 to
  // 0.505 + 0.02 = 0.525.
  EXPECT_DOUBLE_EQ(rows[0].box.x(), 0.10);
  EXPECT_DOUBLE_EQ(rows[0].box.right(), 0.23);
  EXPECT_DOUBLE_EQ(rows[0].box.y(), 0.50);
  EXPECT_DOUBLE_EQ(rows[0].box.bottom(), 0.525);

  // Both A and B would take C; B was created later and wins.
  const auto recent =
      TextRows::readable({L("A", 0.10, 0.500, 0.10, 0.02), L("B", 0.15, 0.502, 0.06, 0.02),
                          L("C", 0.21, 0.501, 0.05, 0.02)});
  // A stays alone because C went to B.
  EXPECT_EQ(texts(recent), Q({"A", "BC"}));
}

// ---- Columns ---------------------------------------------------------------------------------

std::vector<TextLine> twoColumnsUnderHeading() {
  std::vector<TextLine> lines = {
      L("A heading that spans both of the columns", 0.05, 0.05, 0.90, 0.03)};
  for (int i = 0; i < 4; ++i) {
    const double y = 0.15 + 0.04 * i;
    lines.push_back(L(qPrintable(QStringLiteral("Left column line number %1").arg(i + 1)), 0.05, y,
                      0.40, 0.02));
    lines.push_back(L(qPrintable(QStringLiteral("Right column line number %1").arg(i + 1)), 0.55, y,
                      0.40, 0.02));
  }
  return lines;
}

// Labels end at x 0.20 and rows are 0.03 apart. valueX sets the gap to the values in heights of
// 0.02: 0.30 gives 5 and 0.40 gives 10.
std::vector<TextLine> form(double valueX) {
  return {L("Name", 0.10, 0.10, 0.10, 0.02),  L("Alice", valueX, 0.10, 0.10, 0.02),
          L("Email", 0.10, 0.13, 0.10, 0.02), L("a@b.org", valueX, 0.13, 0.10, 0.02),
          L("Phone", 0.10, 0.16, 0.10, 0.02), L("555 0100", valueX, 0.16, 0.10, 0.02)};
}

TEST(TextColumns, EmptyOneAndSingleColumn) {
  // No lines give no columns; a single line gives one column of one piece with no values.
  EXPECT_TRUE(TextColumns::columnsOf({}).empty());
  const auto one = TextColumns::columnsOf({L("Only", 0.1, 0.1, 0.2, 0.02)});
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(one[0].size(), 1u);
  EXPECT_TRUE(one[0][0].values.empty());

  // Four lines never have bridges, however wide one of them is.
  const auto four = TextColumns::columnsOf(
      {L("a wide line across all", 0.05, 0.1, 0.9, 0.02), L("left one here", 0.05, 0.14, 0.4, 0.02),
       L("left two here", 0.05, 0.18, 0.4, 0.02), L("right one here", 0.55, 0.14, 0.4, 0.02)});
  ASSERT_EQ(four.size(), 1u);
  EXPECT_EQ(four[0].size(), 4u);
}

TEST(TextColumns, HeadingBridgingTwoColumnsGoesToTheLeftColumn) {
  const auto columns = TextColumns::columnsOf(twoColumnsUnderHeading());
  ASSERT_EQ(columns.size(), 2u);
  // The left column holds the heading plus its four lines, and the right column holds its four.
  ASSERT_EQ(columns[0].size(), 5u);
  ASSERT_EQ(columns[1].size(), 4u);
  EXPECT_EQ(columns[0][0].line.text, "A heading that spans both of the columns");
  EXPECT_EQ(columns[0][1].line.text, "Left column line number 1");
  EXPECT_EQ(columns[1][3].line.text, "Right column line number 4");
}

TEST(TextColumns, ValuesAttachToLabelsOnTheirRows) {
  const auto attached = TextColumns::columnsOf(form(0.30));
  // At a gap of five heights the values attach, leaving one column of three labelled pieces.
  ASSERT_EQ(attached.size(), 1u);
  ASSERT_EQ(attached[0].size(), 3u);
  EXPECT_EQ(texts(attached[0][1].values), Q({"a@b.org"}));

  // A gap of 0.20 is more than eight value heights: the values stay a column.
  const auto apart = TextColumns::columnsOf(form(0.40));
  ASSERT_EQ(apart.size(), 2u);
  EXPECT_TRUE(apart[0][0].values.empty());
}

TEST(TextColumns, ValueColumnRules) {
  struct Case {
    const char* name;
    std::vector<TextLine> in;
    std::size_t columns;
    std::vector<int> valueCounts;  // values per piece of the first column
  };
  // The last two cases differ only in count. With two labelled values out of three, none attach.
  // With three out of four, each of the three attaches to its label, and the unlabelled one at y
  // 0.19 forms the second column.
  const std::vector<Case> cases = {
      {"one value piece never attaches",
       {L("Name", 0.1, 0.1, 0.1, 0.02), L("Alice", 0.3, 0.1, 0.1, 0.02)},
       2,
       {0}},
      {"a 17 character value never attaches",
       {L("Name", 0.1, 0.1, 0.1, 0.02), L("Alice", 0.3, 0.1, 0.1, 0.02),
        L("Email", 0.1, 0.13, 0.1, 0.02), L("abcdefghijklmnopq", 0.3, 0.13, 0.1, 0.02)},
       2,
       {0, 0}},
      {"a four word value never attaches",
       {L("Name", 0.1, 0.1, 0.1, 0.02), L("Alice", 0.3, 0.1, 0.1, 0.02),
        L("Note", 0.1, 0.13, 0.1, 0.02), L("a b c d", 0.3, 0.13, 0.1, 0.02)},
       2,
       {0, 0}},
      {"two of three attach nothing",
       {L("Name", 0.1, 0.1, 0.1, 0.02), L("Alice", 0.3, 0.1, 0.1, 0.02),
        L("Email", 0.1, 0.13, 0.1, 0.02), L("a@b.org", 0.3, 0.13, 0.1, 0.02),
        L("stray", 0.3, 0.16, 0.1, 0.02)},
       2,
       {0, 0}},
      {"three of four attach, the fourth stays",
       {L("Name", 0.1, 0.1, 0.1, 0.02), L("Alice", 0.3, 0.1, 0.1, 0.02),
        L("Email", 0.1, 0.13, 0.1, 0.02), L("a@b.org", 0.3, 0.13, 0.1, 0.02),
        L("Phone", 0.1, 0.16, 0.1, 0.02), L("555", 0.3, 0.16, 0.1, 0.02),
        L("stray", 0.3, 0.19, 0.1, 0.02)},
       2,
       {1, 1, 1}},
  };
  for (const Case& c : cases) {
    const auto columns = TextColumns::columnsOf(c.in);
    ASSERT_EQ(columns.size(), c.columns) << c.name;
    ASSERT_EQ(columns[0].size(), c.valueCounts.size()) << c.name;
    for (std::size_t i = 0; i < c.valueCounts.size(); ++i)
      EXPECT_EQ(static_cast<int>(columns[0][i].values.size()), c.valueCounts[i])
          << c.name << " piece " << i;
  }
}

TEST(TextColumns, TwoValuesOnOneLabelAreOrderedByX) {
  // Two value columns on the same rows: the first attaches; the second then finds the labels too.
  const auto columns =
      TextColumns::columnsOf({L("Size", 0.1, 0.1, 0.1, 0.02), L("12", 0.25, 0.1, 0.05, 0.02),
                              L("MB", 0.35, 0.1, 0.05, 0.02), L("Used", 0.1, 0.13, 0.1, 0.02),
                              L("3", 0.25, 0.13, 0.05, 0.02), L("GB", 0.35, 0.13, 0.05, 0.02)});
  ASSERT_EQ(columns.size(), 1u);
  // The values on one label are ordered by x: 12 at 0.25 comes before MB at 0.35.
  EXPECT_EQ(texts(columns[0][0].values), Q({"12", "MB"}));
  EXPECT_EQ(texts(columns[0][1].values), Q({"3", "GB"}));
}

// ---- Order and blocks ------------------------------------------------------------------------

TEST(TextReadingOrder, EmptyAndSingle) {
  EXPECT_TRUE(TextReadingOrder::order({}).empty());
  EXPECT_TRUE(TextReadingOrder::blocks({L("x", 0.1, 0.1, 0.1, 0.001)}).empty());
  const TextLine one = L("Hello", 0.1, 0.1, 0.3, 0.02);
  EXPECT_EQ(TextReadingOrder::order({one}), std::vector<TextLine>{one});
  // A lone line becomes one unmarked text block.
  EXPECT_EQ(TextReadingOrder::blocks({one}),
            std::vector<ReadingBlock>{ReadingBlock::text({{QStringLiteral("Hello"), false}})});
}

TEST(TextReadingOrder, OrderReadsColumnsAndValuesAfterLabels) {
  // The heading comes first, then the whole left column, then the right one, although the rows
  // alternate between the columns.
  EXPECT_EQ(
      texts(TextReadingOrder::order(twoColumnsUnderHeading())),
      Q({"A heading that spans both of the columns", "Left column line number 1",
         "Left column line number 2", "Left column line number 3", "Left column line number 4",
         "Right column line number 1", "Right column line number 2", "Right column line number 3",
         "Right column line number 4"}));
  // Each value is read right after its label.
  EXPECT_EQ(texts(TextReadingOrder::order(form(0.30))),
            Q({"Name", "Alice", "Email", "a@b.org", "Phone", "555 0100"}));
}

// Lines are 0.02 high, and each starts h·(1 + gapInHeights) below the previous one; widths shrink
// from 0.5 to 0.4, so the first line is the widest.
std::vector<TextLine> paragraph(double gapInHeights,
                                const char* first = "The first line of a paragraph here") {
  const double h = 0.02;
  return {L(first, 0.1, 0.1, 0.5, h),
          L("the second line of the paragraph", 0.1, 0.1 + h * (1 + gapInHeights), 0.45, h),
          L("and the third line closes it.", 0.1, 0.1 + 2 * h * (1 + gapInHeights), 0.4, h)};
}

ReadingBlock textBlock(std::initializer_list<std::pair<const char*, bool>> lines) {
  std::vector<ReadingLine> out;
  for (const auto& [t, d] : lines) out.push_back({QString::fromUtf8(t), d});
  return ReadingBlock::text(out);
}

ReadingBlock itemBlock(std::initializer_list<const char*> items) {
  return ReadingBlock::itemList(Q(items));
}

TEST(TextReadingOrder, Blocks) {
  struct Case {
    const char* name;
    std::vector<TextLine> in;
    std::vector<ReadingBlock> out;
  };
  // Menu names are stacked at x 0.1, each 0.05 wide and 0.04 apart, which is a gap of one height.
  auto menu = [](std::vector<const char*> names) {
    std::vector<TextLine> out;
    for (std::size_t i = 0; i < names.size(); ++i)
      out.push_back(L(names[i], 0.1, 0.1 + 0.04 * i, 0.05, 0.02));
    return out;
  };
  // Rows are 0.10 apart, a gap of four heights, against 0.03 in the close form.
  auto farForm = [] {
    return std::vector<TextLine>{
        L("Name", 0.10, 0.10, 0.10, 0.02),  L("Alice", 0.30, 0.10, 0.10, 0.02),
        L("Email", 0.10, 0.20, 0.10, 0.02), L("a@b.org", 0.30, 0.20, 0.10, 0.02),
        L("Phone", 0.10, 0.30, 0.10, 0.02), L("555 0100", 0.30, 0.30, 0.10, 0.02)};
  };
  auto detailRun = [](bool third) {
    std::vector<TextLine> out = {
        L("Account", 0.10, 0.100, 0.10, 0.02), L("Alice", 0.30, 0.100, 0.10, 0.02),
        L("since 2020", 0.10, 0.125, 0.08, 0.02), L("admin", 0.10, 0.150, 0.08, 0.02)};
    double y = 0.175;
    if (third) {
      out.push_back(L("owner", 0.10, y, 0.08, 0.02));
      y += 0.025;
    }
    out.push_back(L("Plan", 0.10, y + 0.005, 0.10, 0.02));
    out.push_back(L("Pro", 0.30, y + 0.005, 0.10, 0.02));
    // A wider line far below keeps the short lines from counting as wrapped text.
    out.push_back(L("A wider line far below", 0.05, 0.5, 0.2, 0.02));
    return out;
  };
  // A gap of 0.3 heights joins the paragraph into one line, 1.0 keeps its lines within one block,
  // and 2.0 splits them into blocks. Marked lines are either a label and value joined by two
  // spaces, or a smaller line under a larger one: 0.02 under 0.03 is marked, while 0.025 is not.
  const std::vector<Case> cases = {
      {"wrapped paragraph",
       paragraph(0.3),
       {textBlock({{"The first line of a paragraph here the second line of the paragraph and the "
                    "third line closes it.",
                    false}})}},
      {"hyphen joins without a space",
       paragraph(0.3, "The first line of a para-"),
       {textBlock({{"The first line of a para-the second line of the paragraph and the third line "
                    "closes it.",
                    false}})}},
      {"gaps of one height are lines",
       paragraph(1.0),
       {textBlock({{"The first line of a paragraph here", false},
                   {"the second line of the paragraph", false},
                   {"and the third line closes it.", false}})}},
      {"gaps of two heights are blocks",
       paragraph(2.0),
       {textBlock({{"The first line of a paragraph here", false}}),
        textBlock({{"the second line of the paragraph", false}}),
        textBlock({{"and the third line closes it.", false}})}},
      {"menu is items",
       menu({"File", "Edit", "View", "Help"}),
       {itemBlock({"File", "Edit", "View", "Help"})}},
      {"two items are text",
       menu({"File", "Edit"}),
       {textBlock({{"File", false}, {"Edit", false}})}},
      {"four words are text",
       menu({"File", "Edit", "one two three four"}),
       {textBlock({{"File", false}, {"Edit", false}, {"one two three four", false}})}},
      {"29 characters are text",
       menu({"File", "Edit", "abcdefghijklmnopqrstuvwxyzabc"}),
       {textBlock({{"File", false}, {"Edit", false}, {"abcdefghijklmnopqrstuvwxyzabc", false}})}},
      {"form is entries",
       {L("Name", 0.10, 0.10, 0.10, 0.02), L("Alice", 0.30, 0.10, 0.10, 0.02),
        L("Email", 0.10, 0.13, 0.10, 0.02), L("a@b.org", 0.30, 0.13, 0.10, 0.02),
        L("Phone", 0.10, 0.16, 0.10, 0.02), L("555 0100", 0.30, 0.16, 0.10, 0.02)},
       {ReadingBlock::entryList(
           {{"Name", "Alice", {}}, {"Email", "a@b.org", {}}, {"Phone", "555 0100", {}}})}},
      {"far apart form rows are marked lines",
       farForm(),
       {textBlock({{"Name  Alice", true}}), textBlock({{"Email  a@b.org", true}}),
        textBlock({{"Phone  555 0100", true}})}},
      {"entry with two details",
       detailRun(false),
       {ReadingBlock::entryList(
            {{"Account", "Alice", Q({"since 2020", "admin"})}, {"Plan", "Pro", {}}}),
        textBlock({{"A wider line far below", false}})}},
      {"a third detail ends the entries",
       detailRun(true),
       {textBlock({{"Account  Alice", true},
                   {"since 2020", false},
                   {"admin", false},
                   {"owner", false},
                   {"Plan  Pro", true}}),
        textBlock({{"A wider line far below", false}})}},
      {"smaller lines are details",
       {L("Heading of the card", 0.1, 0.10, 0.3, 0.03), L("a smaller line", 0.1, 0.15, 0.2, 0.02),
        L("a line nearly as tall", 0.1, 0.19, 0.2, 0.025)},
       {textBlock({{"Heading of the card", false},
                   {"a smaller line", true},
                   {"a line nearly as tall", false}})}},
  };
  for (const Case& c : cases) {
    const auto blocks = TextReadingOrder::blocks(c.in);
    EXPECT_EQ(blocks, c.out) << c.name;
  }
}

}  // namespace
}  // namespace tovi::ui
