// The shared look of the windows' controls, rendered offscreen.

#include <QApplication>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

#include "ui/ui_style.h"

namespace velkano::testing {
namespace {

// The mean colour of the button's middle, away from its frame and its title.
QColor faceColor(QPushButton& button) {
  button.resize(160, 32);
  QImage image = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
  double r = 0;
  double g = 0;
  double b = 0;
  int n = 0;
  // A strip on the left edge of the face, where the centred title does not reach.
  for (int y = image.height() / 3; y < 2 * image.height() / 3; ++y) {
    for (int x = 6; x < 16; ++x) {
      QColor c = image.pixelColor(x, y);
      r += c.red();
      g += c.green();
      b += c.blue();
      ++n;
    }
  }
  return QColor(int(r / n), int(g / n), int(b / n));
}

int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

TEST(UiStyleTest, AProminentButtonLosesItsAccentColoursWhileDisabled) {
  const QColor accent = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
  ASSERT_GT(accent.hsvSaturation(), 80) << "the palette's accent is a colour";
  QPushButton* prominent = UiStyle::button("Export redacted PDF…", true, false);
  QPushButton* plain = UiStyle::button("Preview", false, false);

  // Enabled: a face in the accent's hue (the style shades it).
  const QColor enabled = faceColor(*prominent);
  EXPECT_GT(enabled.hsvSaturation(), 80) << enabled.name().toStdString();
  EXPECT_LT(std::abs(enabled.hsvHue() - accent.hsvHue()), 20) << enabled.name().toStdString();

  // Disabled: grey, as any disabled button.
  prominent->setEnabled(false);
  plain->setEnabled(false);
  const QColor disabled = faceColor(*prominent);
  const QColor plainDisabled = faceColor(*plain);
  EXPECT_LT(disabled.hsvSaturation(), 20) << disabled.name().toStdString();
  EXPECT_LT(distance(disabled, plainDisabled), 30)
      << disabled.name().toStdString() << " " << plainDisabled.name().toStdString();
  EXPECT_NE(prominent->palette().color(QPalette::Disabled, QPalette::ButtonText),
            prominent->palette().color(QPalette::Active, QPalette::ButtonText));

  // Enabled again, the accent comes back.
  prominent->setEnabled(true);
  EXPECT_GT(faceColor(*prominent).hsvSaturation(), 80);
  delete prominent;
  delete plain;
}

}  // namespace
}  // namespace velkano::testing
