/*
 * Pins the raw texts, labels, order and gray levels of the redaction enums, then the values that
 * RedactionSummary derives from its fields. The helpers raws and labels walk allCases, so one list
 * comparison covers content, count and order together. Later tests go the opposite way, from a
 * text or a picker index back to a case. The summary tests fill in a fresh object for each row, so
 * no row depends on another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/redaction_style.h"
#include "model/redaction_summary.h"
#include "model/support.h"

namespace velkano {
namespace {

// Adding, removing or moving an enum case changes this list, so the expected lists below have to
// be updated on purpose.
template <class E>
std::vector<std::string> raws() {
  std::vector<std::string> out;
  for (E e : allCases<E>()) {
    out.emplace_back(rawValue(e));
  }
  return out;
}

template <class E>
std::vector<std::string> labels() {
  std::vector<std::string> out;
  for (E e : allCases<E>()) {
    out.emplace_back(label(e));
  }
  return out;
}

using Texts = std::vector<std::string>;

TEST(RedactionValues, RawValuesAndLabelsInPickerOrder) {
  EXPECT_EQ(raws<TextRedactionStyle>(), (Texts{"remove", "black_bar", "outlined_blank"}));
  EXPECT_EQ(labels<TextRedactionStyle>(), (Texts{"Remove", "Black bar", "Outlined blank"}));
  EXPECT_EQ(raws<BarTone>(), (Texts{"black", "dark_gray", "medium_gray"}));
  // The third label is "Gray" while its raw value is "medium_gray", so neither text can be derived
  // from the other.
  EXPECT_EQ(labels<BarTone>(), (Texts{"Black", "Dark gray", "Gray"}));
  EXPECT_EQ(raws<ImageRedactionStyle>(), (Texts{"solid_fill"}));
  EXPECT_EQ(raws<ImageFillColor>(), (Texts{"black", "dark_gray"}));
  EXPECT_EQ(labels<ImageFillColor>(), (Texts{"Black", "Dark gray"}));
  EXPECT_EQ(raws<SupportMode>(), (Texts{"precision", "strict_only", "refuse"}));
  EXPECT_EQ(raws<Outcome>(), (Texts{"pass", "strict", "refuse", "fail", "error", "uncertain"}));
  EXPECT_EQ(label(Channel::direct), "Direct build");
  EXPECT_EQ(label(Channel::appStore), "Direct build");
}

TEST(RedactionValues, GrayLevels) {
  // Exact comparison works here because 0.0, 0.25 and 0.5 have exact binary representations.
  EXPECT_EQ(grayLevel(BarTone::black), 0.0);
  EXPECT_EQ(grayLevel(BarTone::darkGray), 0.25);
  EXPECT_EQ(grayLevel(BarTone::mediumGray), 0.5);
  EXPECT_EQ(grayLevel(ImageFillColor::black), 0.0);
  EXPECT_EQ(grayLevel(ImageFillColor::darkGray), 0.25);
}

TEST(RedactionValues, FromRawValueIsExact) {
  // Near misses in letter case, separator and surrounding spaces, plus a bare prefix and an empty
  // text: nothing is trimmed or folded before matching. "strict" is a valid Outcome, but that does
  // not make it a SupportMode.
  for (const char* text :
       {"Strict_Only", "strict-only", "strict_only ", " strict_only", "strict", ""}) {
    EXPECT_FALSE(fromRawValue<SupportMode>(text)) << '"' << text << '"';
  }
  EXPECT_EQ(fromRawValue<SupportMode>("strict_only"), SupportMode::strictOnly);
  EXPECT_EQ(fromRawValue<Outcome>("uncertain"), Outcome::uncertain);
  EXPECT_FALSE(fromRawValue<Outcome>("PASS"));
  EXPECT_EQ(fromRawValue<BarTone>("medium_gray"), BarTone::mediumGray);
  // Valid for BarTone but not for this enum; each type accepts just its own values.
  EXPECT_FALSE(fromRawValue<ImageFillColor>("medium_gray"));
  EXPECT_EQ(fromRawValue<TextRedactionStyle>("outlined_blank"), TextRedactionStyle::outlinedBlank);
}

TEST(RedactionValues, PickerIndexOfACaseAndTheCaseAtAnIndex) {
  EXPECT_EQ(caseIndex(BarTone::black), 0);
  EXPECT_EQ(caseIndex(BarTone::mediumGray), 2);
  EXPECT_EQ(caseAt<BarTone>(1), BarTone::darkGray);
  // An index outside the list is clamped to the nearest end: -1 gives the first case, and 3 gives
  // the last of the three.
  EXPECT_EQ(caseAt<BarTone>(-1), BarTone::black);
  EXPECT_EQ(caseAt<BarTone>(3), BarTone::mediumGray);
  EXPECT_EQ(caseAt<TextRedactionStyle>(caseIndex(TextRedactionStyle::outlinedBlank)),
            TextRedactionStyle::outlinedBlank);
}

TEST(RedactionSummary, SizeDelta) {
  struct Case {
    std::int64_t input, output, credit;
    double expected;
  };
  // The result is (output - credit - input) / input, so the second row gives (1300 - 200 - 1000) /
  // 1000 = 0.1. Output less credit cannot drop below zero: 700 - 800 counts as 0, which gives -1.0
  // and not -1.1. An input size of zero or less gives 0.0, which avoids a division by zero.
  const Case cases[] = {
      {1000, 1300, 0, 0.3},
      {1000, 1300, 200, 0.1},
      {1000, 700, 800, -1.0},
      {1000, 900, 0, -0.1},
      {0, 1300, 0, 0.0},
      {0, 0, 0, 0.0},
      {-5, 1300, 0, 0.0},
      // Extreme values saturate instead of overflowing.
      {1, INT64_MIN, INT64_MAX, -1.0},
      {1, INT64_MAX, INT64_MIN, static_cast<double>(INT64_MAX - 1)},
  };
  for (const Case& c : cases) {
    RedactionSummary s;
    s.inputBytes = c.input;
    s.outputBytes = c.output;
    s.sizeCreditBytes = c.credit;
    EXPECT_DOUBLE_EQ(s.sizeDelta(), c.expected) << c.input << " " << c.output << " " << c.credit;
  }
}

TEST(RedactionSummary, SetStylesKeepsTheBarToneOnlyForBars) {
  for (TextRedactionStyle style : {TextRedactionStyle::remove, TextRedactionStyle::blackBar,
                                   TextRedactionStyle::outlinedBlank}) {
    RedactionSummary s;
    // Set beforehand so that a tone left over from an earlier style would be noticed: for the two
    // styles without a bar, setStyles has to clear it.
    s.barTone = BarTone::black;
    s.setStyles(style, BarTone::mediumGray, ImageFillColor::darkGray);
    EXPECT_EQ(s.textStyle, style);
    // The image style is not a parameter of setStyles; it comes out the same for each text style.
    EXPECT_EQ(s.imageStyle, ImageRedactionStyle::solidFill);
    EXPECT_EQ(s.imageFill, ImageFillColor::darkGray);
    // The explicit optional is needed because a bare BarTone and std::nullopt have no common type
    // in a conditional expression.
    EXPECT_EQ(s.barTone, style == TextRedactionStyle::blackBar
                             ? std::optional<BarTone>(BarTone::mediumGray)
                             : std::nullopt);
  }
}

}  // namespace
}  // namespace velkano
