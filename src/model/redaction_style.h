#pragma once

#include <array>
#include <string_view>

#include "model/raw_value.h"

namespace velkano {

// How removed text is marked on the page.
enum class TextRedactionStyle { remove, blackBar, outlinedBlank };
// The fill of the bars of TextRedactionStyle::blackBar.
enum class BarTone { black, darkGray, mediumGray };
// How image pixels under a region are redacted: overwritten with one flat colour.
enum class ImageRedactionStyle { solidFill };
// The colour written into redacted image pixels.
enum class ImageFillColor { black, darkGray };
// The distribution channel of the build; no raw value.
enum class Channel { direct, appStore };

std::string_view rawValue(TextRedactionStyle style);
std::string_view rawValue(BarTone tone);
std::string_view rawValue(ImageRedactionStyle style);
std::string_view rawValue(ImageFillColor color);

std::string_view label(TextRedactionStyle style);
std::string_view label(BarTone tone);
std::string_view label(ImageFillColor color);
std::string_view label(Channel channel);

// Gray component on a scale where 0 is black and 1 is white.
double grayLevel(BarTone tone);
double grayLevel(ImageFillColor color);

template <>
struct EnumCases<TextRedactionStyle> {
  static constexpr std::array all{TextRedactionStyle::remove, TextRedactionStyle::blackBar,
                                  TextRedactionStyle::outlinedBlank};
};
template <>
struct EnumCases<BarTone> {
  static constexpr std::array all{BarTone::black, BarTone::darkGray, BarTone::mediumGray};
};
template <>
struct EnumCases<ImageRedactionStyle> {
  static constexpr std::array all{ImageRedactionStyle::solidFill};
};
template <>
struct EnumCases<ImageFillColor> {
  static constexpr std::array all{ImageFillColor::black, ImageFillColor::darkGray};
};

}  // namespace velkano
