#pragma once

#include "state/text.h"

// The main window's layout as both shells build it: positions and sizes in pixels, whatever
// the screen's resolution setting, and the fonts.
namespace kr29::form_layout {

// Left and top in the parent's client area; width and height 0 for a label that sizes
// itself to its text.
struct Place {
  int left, top, width, height;
};

// Heights as Windows reads them: negative, the character height; positive, the cell height,
// internal leading included.
struct Font {
  const char16_t* family;
  int height;
  bool bold;
};

struct Control {
  Place place;
  Font font;
};

inline constexpr int kClientWidth = 568;
inline constexpr int kClientHeight = 207;
inline constexpr Font kWindowFont{u"Tahoma", -11, false};

inline constexpr Control B1{{5, 5, 371, 42}, {u"MS Sans Serif", -13, true}};
inline constexpr Control Pr1{{5, 53, 370, 16}, kWindowFont};
inline constexpr Control Label1{{11, 70, 0, 0}, {u"MS Sans Serif", -16, true}};
inline constexpr Control L33{{8, 107, 0, 0}, {u"Tahoma", 16, false}};
inline constexpr Control E1{{5, 129, 245, 21}, kWindowFont};
inline constexpr Control L44{{280, 107, 0, 0}, {u"Tahoma", 16, false}};
inline constexpr Control L3{{280, 129, 0, 0}, {u"Tahoma", 20, false}};
// Panel1 holds LB and Button1, whose places are inside it.
inline constexpr Control Panel1{{381, 0, 187, kClientHeight}, kWindowFont};
inline constexpr Control LB{{0, 0, 187, 182}, {u"Tahoma", -12, false}};
inline constexpr Control Button1{{0, 182, 187, 25}, kWindowFont};

// The event log's line height, and the room its text leaves on each side of a line.
inline constexpr int kLogLineHeight = 14;
inline constexpr int kLogTextMargin = 2;

// The character height in pixels. A Tahoma cell includes about 17% internal leading: cell 16
// is a 13-pixel character, cell 20 a 17-pixel one.
constexpr int CharacterHeight(const Font& font) {
  return font.height < 0 ? -font.height : font.height - (font.height * 17 + 50) / 100;
}

}  // namespace kr29::form_layout
