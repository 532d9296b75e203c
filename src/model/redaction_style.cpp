/*
 * Maps the redaction enumerations to their stored text, their display labels and their gray
 * levels. Raw values and labels are separate sets, so a label can be reworded without touching the
 * text that fromRawValue matches.
 */
#include "model/redaction_style.h"

namespace velkano {

// fromRawValue compares these strings exactly, so they must stay distinct within the enumeration,
// and text holding an old spelling stops matching once one is changed.
std::string_view rawValue(TextRedactionStyle style) {
  switch (style) {
    case TextRedactionStyle::remove:
      return "remove";
    case TextRedactionStyle::blackBar:
      return "black_bar";
    case TextRedactionStyle::outlinedBlank:
      return "outlined_blank";
  }
  // Reached only by a value outside the enumerators, for instance from a cast. Leaving out a
  // default case lets compilers warn when a new enumerator is not handled.
  return "remove";
}

std::string_view rawValue(BarTone tone) {
  switch (tone) {
    case BarTone::black:
      return "black";
    case BarTone::darkGray:
      return "dark_gray";
    case BarTone::mediumGray:
      return "medium_gray";
  }
  return "black";
}

// The parameter is unnamed because the enumeration has a single case; a second one would need a
// switch here.
std::string_view rawValue(ImageRedactionStyle) {
  return "solid_fill";
}

std::string_view rawValue(ImageFillColor color) {
  switch (color) {
    case ImageFillColor::black:
      return "black";
    case ImageFillColor::darkGray:
      return "dark_gray";
  }
  return "black";
}

std::string_view label(TextRedactionStyle style) {
  switch (style) {
    case TextRedactionStyle::remove:
      return "Remove";
    case TextRedactionStyle::blackBar:
      return "Black bar";
    case TextRedactionStyle::outlinedBlank:
      return "Outlined blank";
  }
  return "Remove";
}

std::string_view label(BarTone tone) {
  switch (tone) {
    case BarTone::black:
      return "Black";
    case BarTone::darkGray:
      return "Dark gray";
    case BarTone::mediumGray:
      return "Gray";
  }
  return "Black";
}

std::string_view label(ImageFillColor color) {
  switch (color) {
    case ImageFillColor::black:
      return "Black";
    case ImageFillColor::darkGray:
      return "Dark gray";
  }
  return "Black";
}

std::string_view label(Channel) {
  return "Direct build";
}

// The levels rise with lightness, so mediumGray at 0.5 is lighter than darkGray at 0.25.
double grayLevel(BarTone tone) {
  switch (tone) {
    case BarTone::black:
      return 0.0;
    case BarTone::darkGray:
      return 0.25;
    case BarTone::mediumGray:
      return 0.5;
  }
  return 0.0;
}

double grayLevel(ImageFillColor color) {
  switch (color) {
    case ImageFillColor::black:
      return 0.0;
    case ImageFillColor::darkGray:
      return 0.25;
  }
  return 0.0;
}

}  // namespace velkano
