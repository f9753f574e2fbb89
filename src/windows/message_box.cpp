#include "windows/message_box.h"

#include <algorithm>
#include <string>

#include "platform/counted_string.h"
#include "screen/keyboard.h"
#include "services/text.h"
#include "windows/overlay.h"

namespace quentaro {

namespace {

struct BoxShape {
  int lineCount = 0;
  int longest = 0;  // counted characters, inline codes included
};

// Every "|" closes a line; the text is expected to end with one.
BoxShape MeasureBox(std::string_view text) {
  BoxShape shape;
  int current = 0;
  for (char c : text) {
    if (c == '|') {
      ++shape.lineCount;
      shape.longest = std::max(shape.longest, current);
      current = 0;
    } else {
      ++current;
    }
  }
  return shape;
}

bool KeyAccepted(std::string_view keys) {
  if (keys == AnyKeyMarker) return true;
  return keys.find(static_cast<char>(LastKeyChar)) != std::string_view::npos;
}

}  // namespace

void MessageBox(std::string_view text, std::string_view keys, ColorPair frameColor,
                ColorPair bodyColor) {
  CountedString<255> box(text);
  const CountedString<255> keyCopy(keys);
  if (keyCopy == AnyKeyMarker) box.Append("|Press ANYKEY to continue|");
  if (keyCopy == std::string_view(" ")) box.Append("|Press SPACEBAR to continue|");
  // The closing bar may go beyond the 255 characters: a text that fills them
  // all still has its last line closed, measured and shown.
  std::string lines = box.Str();
  if (lines.empty() || lines.back() != '|') lines += '|';

  const BoxShape shape = MeasureBox(lines);
  const int height = 2 * shape.lineCount + 3;
  const int width = shape.longest + 4;
  WindowFrame = SingleFrame;
  OpenWindow((25 - height) / 2, (80 - width) / 2, height, width, "", frameColor, bodyColor);

  std::string_view rest = lines;
  for (int row = 2; !rest.empty(); row += 2) {
    const std::size_t bar = rest.find('|');
    WriteCentred(row, rest.substr(0, bar));
    rest.remove_prefix(bar + 1);
  }
  if (keyCopy.Empty()) return;

  const CountedString<255> accepted = UpperCase(keyCopy.View());
  do {
    WaitKey();
    LastKeyChar = UpCase(LastKeyChar);
  } while (!KeyAccepted(accepted.View()));
  CloseWindow();
}

void KeyPrompt(std::string_view text, std::string_view keys) {
  MessageBox(text, keys, GetPaletteEntry(MessageFrameEntry), GetPaletteEntry(MessageBodyEntry));
}

}  // namespace quentaro
