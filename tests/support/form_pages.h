#pragma once

#include <string>

namespace velkano::testing {

// A one-page Letter document whose text the canvas shows only through its annotations: a
// line of page text (Helvetica 14 at 72, 720), a filled-in text field (kFormFieldValue in
// its widget at [72 640 360 664], no appearance stream, the form asking viewers to make one)
// and a FreeText note (kFormNoteText at [72 560 360 590], no appearance stream).
inline constexpr const char* kFormFieldValue = "Account 4471 Falcon";
inline constexpr const char* kFormNoteText = "Falcon meeting on Tuesday";
std::string formDocument();

}  // namespace velkano::testing
