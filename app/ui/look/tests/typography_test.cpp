// The text styles: the faces weights are drawn with, the one table QML reads, and the staged
// faces the styles need (the bold of the first-run titles included).
#include <gtest/gtest.h>

#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtQml/QJSEngine>

#include "tovi/ui/look/theme.h"
#include "tovi/ui/look/typography.h"

namespace tovi::ui::look {
namespace {

TEST(Typography, WeightsPickTheirFace) {
  const struct {
    int weight, face;
  } cases[] = {
      {QFont::Thin, QFont::Normal},       {QFont::Light, QFont::Normal},
      {QFont::Normal, QFont::Normal},     {QFont::Medium, QFont::Medium},
      {QFont::DemiBold, QFont::DemiBold}, {QFont::Bold, QFont::Bold},
      {QFont::ExtraBold, QFont::Bold},    {QFont::Black, QFont::Bold},
  };
  for (const auto& c : cases) EXPECT_EQ(Typography::face(c.weight), c.face) << c.weight;
}

TEST(Typography, QmlReadsTheOneTable) {
  QJSEngine js;
  Theme* theme = Theme::forEngine(&js);
  const QVariantMap type = theme->type();
  ASSERT_EQ(type.size(), static_cast<qsizetype>(std::size(TextStyles::all)));
  for (const ToviTextStyle& s : TextStyles::all) {
    SCOPED_TRACE(s.name);
    const QVariantMap got = type.value(QString::fromLatin1(s.name)).toMap();
    EXPECT_EQ(got.value("size").toDouble(), s.size);
    EXPECT_EQ(got.value("weight").toInt(), s.weight);
    EXPECT_EQ(got.value("tracking").toDouble(), s.tracking);
  }
  // The styles the screens lacked, and the timeline's clock kept apart from the shared one.
  EXPECT_EQ(type.value("display").toMap().value("size").toDouble(), 56);
  EXPECT_EQ(type.value("stat").toMap().value("tracking").toDouble(), -0.52);
  EXPECT_EQ(type.value("eyebrow").toMap().value("tracking").toDouble(), 0.22);
  EXPECT_EQ(type.value("chipTitle").toMap().value("weight").toInt(), QFont::Medium);
  EXPECT_EQ(type.value("clock").toMap().value("tracking").toDouble(), -0.48);
  EXPECT_EQ(theme->timelineType().value("clock").toMap().value("tracking").toDouble(), -0.24);
  delete theme;
}

TEST(Typography, EveryFaceTheStylesUseIsStaged) {
  ASSERT_TRUE(Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS)));
  const QString family = QString::fromLatin1(Typography::interfaceFamily);
  for (const ToviTextStyle& s : TextStyles::all) {
    SCOPED_TRACE(s.name);
    const QFont font = Typography::font(s);
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), family);
    EXPECT_EQ(info.pixelSize(), static_cast<int>(s.size));
    // A face of its own, not the regular one made heavier by the rasteriser.
    EXPECT_EQ(QFontDatabase::weight(family, info.styleName()), Typography::face(s.weight))
        << info.styleName().toStdString();
    EXPECT_NEAR(font.letterSpacing(), s.tracking, 1.0 / 64);  // kept in 26.6 fixed point
  }
}

}  // namespace
}  // namespace tovi::ui::look
