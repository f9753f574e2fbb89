// F1 help: the help file of line records and the paged help window. The
// screens say which topic they show in HelpContext before they wait for
// keys; the F1 hot key hands it to the viewer, which pages through the
// topic and opens its related topic in a window of its own.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/counted_string.h"
#include "platform/record_files.h"
#include "screen/writer.h"

namespace quentaro {

// The help file: bound to its name by SetHelpFile, opened at the first
// request, never closed.
extern platform::RecordFile HelpFile;
extern CountedString<79> HelpFileName;
extern bool HelpOpened;
// ShowHelp calls in progress.
extern std::int16_t HelpDepth;

extern ColorPair HelpFrameColor;
extern ColorPair HelpTextColor;
extern ColorPair HelpMarkColor;
extern ColorPair HelpKeyColor;

// "QUENTARO" becomes QUENTARO.DAT: a name without a "." gets ".DAT".
void SetHelpFile(std::string_view name);
void SetHelpColors(ColorPair frame, ColorPair text, ColorPair mark, ColorPair key);

// Help for topic; 0 means there is none here.
void ShowHelp(std::uint16_t topic);

// The F1 hot key, for every window depth: outside help, F1 shows the topic
// of HelpContext and is swallowed.
void HelpHotKey(std::uint8_t& ch, bool& consumed);

// Start-up, after the windows and menus and before the error reporting.
void InitHelp();

}  // namespace quentaro
