/*
 * Checks how the sixteen PC colours become terminal colours: which number is sent, which RGB value
 * it shows, and which kind of palette is chosen. The first tests compare tables and a brute-force
 * search with the colour functions and need no outside state. The choice tests go through the
 * terminal database and the process environment, so each case holds an EnvironmentCase while it
 * asks for the palette and gets the old variables back afterwards. One group of them reads
 * descriptions compiled into a temporary folder, the other those installed on the machine, and
 * skips what is not there. The last two tests pass plain values to the choice by colour and pair
 * counts and to the rule for drawing blank cells.
 */
#include "platform/host/terminal/palette.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/disk_images.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

// The buffer fits seven characters and the terminator exactly, so each component has to stay
// within 0..255; a longer text would be cut short by snprintf.
std::string Hex(RgbColour colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
  return text;
}

// The squared distance, which orders colours just as the root would. #0000AA and #0000AF are 5 * 5
// = 25 apart, and the largest result, 3 * 255 * 255 = 195075, fits an int.
int Distance(RgbColour a, RgbColour b) {
  const int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

// What each PC colour is in each palette the program decides: the VGA
// colour, the fixed colour of the 256-colour palette and the RGB it shows,
// and the value sent with direct colour (xterm-direct, "CO" 8).
struct ColourRow {
  int pc;
  const char* vga;
  // From 16 up, as the numbers below belong to the terminal. PC 7 (#AAAAAA) takes grey 248
  // (#A8A8A8), at distance 3 * 2 * 2 = 12, and not cube colour 145 (#AFAFAF), at 3 * 5 * 5 = 75.
  int fixed;
  const char* fixedRgb;
  // The RGB value itself, except for black: 0 lies below "CO" 8 and would name a colour of the
  // terminal's own, so 0x000100 stands in for it.
  int direct;
};

const ColourRow Colours[] = {
    {0, "#000000", 16, "#000000", 0x000100},   {1, "#0000AA", 19, "#0000AF", 0x0000AA},
    {2, "#00AA00", 34, "#00AF00", 0x00AA00},   {3, "#00AAAA", 37, "#00AFAF", 0x00AAAA},
    {4, "#AA0000", 124, "#AF0000", 0xAA0000},  {5, "#AA00AA", 127, "#AF00AF", 0xAA00AA},
    {6, "#AA5500", 130, "#AF5F00", 0xAA5500},  {7, "#AAAAAA", 248, "#A8A8A8", 0xAAAAAA},
    {8, "#555555", 240, "#585858", 0x555555},  {9, "#5555FF", 63, "#5F5FFF", 0x5555FF},
    {10, "#55FF55", 83, "#5FFF5F", 0x55FF55},  {11, "#55FFFF", 87, "#5FFFFF", 0x55FFFF},
    {12, "#FF5555", 203, "#FF5F5F", 0xFF5555}, {13, "#FF55FF", 207, "#FF5FFF", 0xFF55FF},
    {14, "#FFFF55", 227, "#FFFF5F", 0xFFFF55}, {15, "#FFFFFF", 231, "#FFFFFF", 0xFFFFFF},
};

TEST(Palette, EveryPcColourHasItsVgaColourItsFixedColourAndItsDirectValue) {
  for (const ColourRow& row : Colours) {
    SCOPED_TRACE("PC colour " + std::to_string(row.pc));
    // Hex returns a std::string, so this compares the texts and not two pointers.
    EXPECT_EQ(Hex(VgaColour(row.pc)), row.vga);
    EXPECT_EQ(TerminalColourNumber(PaletteKind::Fixed256, row.pc), row.fixed);
    EXPECT_EQ(Hex(*ShownColour(PaletteKind::Fixed256, row.pc)), row.fixedRgb);
    EXPECT_EQ(TerminalColourNumber(PaletteKind::DirectColour, row.pc, 8), row.direct);
    const RgbColour shown = *ShownColour(PaletteKind::DirectColour, row.pc, 8);
    // Packs the shown colour again, to prove that it is the colour of the number sent and not the
    // plain VGA colour: black has to come back as green 1, which is 0x000100.
    EXPECT_EQ((shown.red << 16) | (shown.green << 8) | shown.blue, row.direct);
  }
}

// Finds the answer by trying every index from 16 to 255, independently of how NearestFixedColour
// gets it.
TEST(Palette, TheFixedColourIsTheNearestOfAllFixedColoursAndTiesGoToTheLowerIndex) {
  for (int pc = 0; pc < 16; ++pc) {
    int best = 16;
    for (int index = 17; index < 256; ++index) {
      // The strict comparison keeps the earlier index when two are equally near; with <= a tie
      // would go to the higher one.
      if (Distance(FixedColour(index), VgaColour(pc)) <
          Distance(FixedColour(best), VgaColour(pc))) {
        best = index;
      }
    }
    EXPECT_EQ(NearestFixedColour(pc), best) << "PC colour " << pc;
  }
}

// A cube index is 16 + 36 * red + 6 * green + blue with levels 0..5, so 145 is 16 + 108 + 18 + 3,
// level 3 (0xAF) in each. Greys start at 232 with 8 and rise by 10: 255 is 8 + 23 * 10 = 238, or
// 0xEE. The cases take both ends of each range.
TEST(Palette, FixedColoursAreTheCubeAndTheGreyRamp) {
  const std::vector<std::pair<int, const char*>> cases = {
      {16, "#000000"},  {17, "#00005F"},  {21, "#0000FF"},  {22, "#005F00"},  {52, "#5F0000"},
      {145, "#AFAFAF"}, {196, "#FF0000"}, {231, "#FFFFFF"}, {232, "#080808"}, {255, "#EEEEEE"}};
  for (const auto& [index, rgb] : cases) EXPECT_EQ(Hex(FixedColour(index)), rgb) << index;
}

TEST(Palette, DirectValuesNeverNameTheTerminalsOwnColours) {
  // xterm-direct16 keeps 0..15 for the terminal's palette, xterm-direct256
  // 0..255: PC blue (#0000AA, 170) would be palette colour 170 there.
  for (const int reserved : {8, 16, 256}) {
    for (int pc = 0; pc < 16; ++pc) {
      const int value = TerminalColourNumber(PaletteKind::DirectColour, pc, reserved);
      // A value equal to reserved is allowed, since the terminal's own colours are numbered 0 to
      // reserved - 1.
      EXPECT_GE(value, reserved) << "PC colour " << pc << ", CO " << reserved;
      // At most one component may move, and by one step, so that the replacement can't be told
      // from the VGA colour by eye.
      EXPECT_LE(Distance(*ShownColour(PaletteKind::DirectColour, pc, reserved), VgaColour(pc)), 1);
    }
  }
  // 0x0000AA is 170 and below 256; one step of green adds 256 and lifts it out of the reserved
  // range.
  EXPECT_EQ(TerminalColourNumber(PaletteKind::DirectColour, 1, 256), 0x0001AA);
}

TEST(Palette, TheTerminalsOwnColoursAreUsedInPcOrder) {
  // PC blue (1) is ANSI blue (4), PC red (4) is ANSI red (1), and so on.
  const int sixteen[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(TerminalColourNumber(PaletteKind::TerminalColours16, pc), sixteen[pc]) << pc;
    // With eight colours the bright bit is dropped: PC 12 gives 9 & 7 = 1, the same number as PC
    // 4.
    EXPECT_EQ(TerminalColourNumber(PaletteKind::TerminalColours8, pc), sixteen[pc] & 7) << pc;
    // The terminal decides what its own colours look like, so there is no RGB value to report and
    // the optional has to be empty.
    EXPECT_FALSE(ShownColour(PaletteKind::TerminalColours16, pc).has_value());
    EXPECT_FALSE(ShownColour(PaletteKind::TerminalColours8, pc).has_value());
  }
}

TEST(Palette, OnlyTerminalInAnyCaseAsksForTheTerminalsOwnColours) {
  EXPECT_TRUE(WantsTerminalPalette("terminal"));
  EXPECT_TRUE(WantsTerminalPalette("Terminal"));
  // Near misses on both sides: a shorter word, a longer one and a trailing space, so neither a
  // prefix match nor trimming would pass.
  for (const char* other : {"", "term", "terminals", "vga", "256", "terminal "}) {
    EXPECT_FALSE(WantsTerminalPalette(other)) << '"' << other << '"';
  }
  // getenv returns null for a variable that isn't set, so null has to be accepted and mean no.
  EXPECT_FALSE(WantsTerminalPalette(nullptr));
}

// The environment of one case, set for the case's length and given back.
class EnvironmentCase {
 public:
  // A null argument unsets the variable, while "" sets it to an empty value; the cases depend on
  // that difference.
  EnvironmentCase(const char* noColor, const char* colorTerm, const char* palette) {
    Set("NO_COLOR", noColor);
    Set("COLORTERM", colorTerm);
    Set("QUENTARO_PALETTE", palette);
  }
  ~EnvironmentCase() {
    for (const auto& [name, value] : saved_) {
      // A variable that was unset before is removed again and not left empty.
      if (value.has_value()) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  void Set(const char* name, const char* value) {
    const char* before = std::getenv(name);
    // The old value is copied before the change, because setenv and unsetenv may invalidate the
    // pointer getenv returned.
    saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Gives failures a readable name in place of a number. Without a default label, compilers that
// check switches over enums can point out a kind added later.
const char* KindName(PaletteKind kind) {
  switch (kind) {
    case PaletteKind::Monochrome:
      return "Monochrome";
    case PaletteKind::TerminalColours8:
      return "TerminalColours8";
    case PaletteKind::TerminalColours16:
      return "TerminalColours16";
    case PaletteKind::Fixed256:
      return "Fixed256";
    case PaletteKind::DirectColour:
      return "DirectColour";
  }
  return "?";
}

// Whether the terminal database describes type with colours: a type
// without a description answers Monochrome as one without colours does.
bool Described(const char* type) {
  // Clears the three variables first: a NO_COLOR set on the machine would make every type look
  // undescribed.
  const EnvironmentCase plain(nullptr, nullptr, nullptr);
  // The result is computed before plain is destroyed, so the question is asked in the cleared
  // environment.
  return PaletteOfTerminalType(type) != PaletteKind::Monochrome;
}

// One row for both choice tests. Null means the variable is unset, which is not the same as an
// empty string.
struct ChoiceCase {
  // Handed to PaletteOfTerminalType as an argument; the tests leave TERM in the environment alone.
  const char* term;
  const char* colorTerm;
  const char* palette;  // QUENTARO_PALETTE
  const char* noColor;
  PaletteKind expected;
};

// The rows fix the order of precedence: a non-empty NO_COLOR beats everything, then "terminal"
// asks for the terminal's own colours, and otherwise the description decides. Asking for the own
// colours never adds any: xterm stays at eight.
TEST(Palette, TheTerminalsDescriptionAndTheEnvironmentChooseThePalette) {
  using enum PaletteKind;
  const ChoiceCase cases[] = {
      {"xterm-256color", nullptr, nullptr, nullptr, Fixed256},
      {"rxvt-unicode-256color", nullptr, nullptr, nullptr, Fixed256},
      {"tmux-256color", nullptr, nullptr, nullptr, Fixed256},
      // curses sends what the description says: COLORTERM cannot add colours.
      {"xterm-256color", "truecolor", nullptr, nullptr, Fixed256},
      {"xterm-256color", "24bit", nullptr, nullptr, Fixed256},
      {"xterm-direct", nullptr, nullptr, nullptr, DirectColour},
      {"xterm-direct", "truecolor", nullptr, nullptr, DirectColour},
      {"tmux-direct", nullptr, nullptr, nullptr, DirectColour},
      {"xterm-256color", nullptr, "terminal", nullptr, TerminalColours16},
      {"rxvt-unicode-256color", nullptr, "TERMINAL", nullptr, TerminalColours16},
      // A direct-colour description keeps only "CO" colours of its palette.
      {"xterm-direct", nullptr, "terminal", nullptr, TerminalColours8},
      {"xterm-direct16", nullptr, "terminal", nullptr, TerminalColours16},
      // Values QUENTARO_PALETTE does not know leave the choice as if unset.
      {"xterm-256color", nullptr, "", nullptr, Fixed256},
      {"xterm-256color", nullptr, "vga", nullptr, Fixed256},
      {"xterm-direct", nullptr, "256", nullptr, DirectColour},
      {"xterm-16color", nullptr, nullptr, nullptr, TerminalColours16},
      {"xterm", nullptr, nullptr, nullptr, TerminalColours8},
      {"screen", nullptr, nullptr, nullptr, TerminalColours8},
      {"linux", nullptr, nullptr, nullptr, TerminalColours8},
      {"xterm", nullptr, "terminal", nullptr, TerminalColours8},
      {"vt100", nullptr, nullptr, nullptr, Monochrome},
      {"xterm-256color", nullptr, nullptr, "1", Monochrome},
      {"xterm-direct", "truecolor", nullptr, "1", Monochrome},
      {"xterm-256color", nullptr, "terminal", "1", Monochrome},
      // An empty NO_COLOR asks for nothing.
      {"xterm-256color", nullptr, nullptr, "", Fixed256},
      {"no-such-terminal-type", nullptr, nullptr, nullptr, Monochrome},
  };
  std::string missing;
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(std::string("TERM=") + c.term + " COLORTERM=" + (c.colorTerm ? c.colorTerm : "-") +
                 " QUENTARO_PALETTE=" + (c.palette ? c.palette : "-") +
                 " NO_COLOR=" + (c.noColor ? c.noColor : "-"));
    // Cases expecting Monochrome run even without a description, as a missing one gives the same
    // answer. Described has to finish before the case's own environment is set up below.
    if (c.expected != PaletteKind::Monochrome && !Described(c.term)) {
      // Names are kept with a space on both sides, as " a b ", so that each is listed once and
      // "xterm" isn't found inside "xterm-direct".
      if (missing.find(std::string(" ") + c.term + " ") == std::string::npos) {
        missing += std::string(missing.empty() ? " " : "") + c.term + " ";
      }
      continue;
    }
    // Needs a name to live to the end of the loop body; an unnamed temporary would restore the
    // variables before the palette is asked for.
    const EnvironmentCase environment(c.noColor, c.colorTerm, c.palette);
    const PaletteKind kind = PaletteOfTerminalType(c.term);
    // Both sides are C strings, so EXPECT_EQ would compare their addresses.
    EXPECT_STREQ(KindName(kind), KindName(c.expected));
  }
  // Descriptions beyond Debian's ncurses-base come with ncurses-term: the
  // cases of the others ran, and the test shows as skipped.
  QUENTARO_SKIP_WITHOUT(missing.empty()
                            ? ""
                            : "the descriptions of" + missing.substr(0, missing.size() - 1) +
                                  " (Debian: ncurses-term)");
}

// Descriptions of the test's own, compiled by tic into a private folder
// that TERMINFO names, so that nothing hangs on the descriptions this
// machine has: direct colour that keeps the terminal's own colours below
// "CO" (8 where it says nothing), "RGB" as a flag, a number and a string,
// and the palettes of 256, 16 and 8 colours.
class PrivateDescriptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    QUENTARO_SKIP_WITHOUT(testing_support::MissingTool("tic", "ncurses-bin"));
    folder_ = testing_support::MakeTempFolder();
    // Shared by the direct-colour entries: 0x1000000 is 2 to the 24th, one number for each 24-bit
    // RGB value.
    const std::string direct = "colors#0x1000000, pairs#0x10000, ";
    const std::string source =
        "qt-direct|direct colour saying nothing of its own palette,\n\t" + direct + "RGB,\n" +
        "qt-direct16|direct colour keeping 16 of its own,\n\t" + direct + "RGB, CO#16,\n" +
        "qt-direct256|direct colour keeping 256 of its own,\n\t" + direct + "RGB, CO#256,\n" +
        "qt-rgb-number|RGB as the bits of each primary,\n\t" + direct + "RGB#8, CO#16,\n" +
        "qt-rgb-string|RGB as the bits of each primary apart,\n\t" + direct +
        "RGB=8/8/8, CO#16,\n" + "qt-256|256 colours,\n\tcolors#256, pairs#0x10000,\n" +
        "qt-16|16 colours,\n\tcolors#16, pairs#256,\n" + "qt-8|8 colours,\n\tcolors#8, pairs#64,\n";
    testing_support::WriteHostFile(folder_ + "/source", source);
    // "RGB" and "CO" are not among the standard capabilities; without -x tic would leave them out
    // of the compiled entries. The -o option keeps the result out of the user's own terminfo
    // folder.
    const testing_support::ToolRun tic =
        testing_support::RunTool({"tic", "-x", "-o", folder_, folder_ + "/source"});
    ASSERT_EQ(tic.status, 0) << tic.output;
    const char* before = std::getenv("TERMINFO");
    // Copied into a string, since the setenv that follows may invalidate the pointer.
    if (before != nullptr) saved_ = before;
    setenv("TERMINFO", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_.has_value()) {
      setenv("TERMINFO", saved_->c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
    // An empty name means that no folder was made, so there is nothing to remove.
    if (!folder_.empty()) testing_support::RemoveHostFolder(folder_);
  }

  std::string folder_;
  std::optional<std::string> saved_;
};

// The "CO" number limits the terminal's own colours: nothing said gives 8, and 16 gives 16. 256
// gives 16 too, as the PC has no more colours than that. How RGB is written, as flag, number or
// string, makes no difference.
TEST_F(PrivateDescriptionsTest, DirectColourKeepsOnlyTheColoursBelowCoForTheTerminalsPalette) {
  using enum PaletteKind;
  const ChoiceCase cases[] = {
      {"qt-direct", nullptr, nullptr, nullptr, DirectColour},
      {"qt-direct", nullptr, "terminal", nullptr, TerminalColours8},
      {"qt-direct16", nullptr, nullptr, nullptr, DirectColour},
      {"qt-direct16", nullptr, "terminal", nullptr, TerminalColours16},
      {"qt-direct256", nullptr, "terminal", nullptr, TerminalColours16},
      {"qt-rgb-number", nullptr, nullptr, nullptr, DirectColour},
      {"qt-rgb-number", nullptr, "terminal", nullptr, TerminalColours16},
      {"qt-rgb-string", nullptr, nullptr, nullptr, DirectColour},
      {"qt-direct16", nullptr, "terminal", "1", Monochrome},
      {"qt-256", nullptr, nullptr, nullptr, Fixed256},
      {"qt-256", "truecolor", "terminal", nullptr, TerminalColours16},
      {"qt-16", nullptr, nullptr, nullptr, TerminalColours16},
      {"qt-8", nullptr, nullptr, nullptr, TerminalColours8},
  };
  // No case is skipped here, because SetUp has compiled every description the table names.
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(std::string("TERM=") + c.term + " QUENTARO_PALETTE=" +
                 (c.palette ? c.palette : "-") + " NO_COLOR=" + (c.noColor ? c.noColor : "-"));
    const EnvironmentCase environment(c.noColor, c.colorTerm, c.palette);
    EXPECT_STREQ(KindName(PaletteOfTerminalType(c.term)), KindName(c.expected));
  }
}

TEST(Palette, EnoughPairsForEveryAttributeOrTheTerminalsOwnColours) {
  using enum PaletteKind;
  // 128 pairs of its own for the VGA palettes, pair 0 being the terminal's.
  EXPECT_EQ(ChoosePalette({.colours = 256, .colourPairs = 129}), Fixed256);
  // One pair short, as pair 0 can't be used: 128 leaves 127. The choice then falls to eight
  // colours, not sixteen, for which 8 * 8 = 64 pairs are enough.
  EXPECT_EQ(ChoosePalette({.colours = 256, .colourPairs = 128}), TerminalColours8);
  EXPECT_EQ(ChoosePalette({.colours = 0x1000000, .colourPairs = 129, .directColour = true}),
            DirectColour);
  EXPECT_EQ(ChoosePalette({.colours = 16, .colourPairs = 129}), TerminalColours16);
  EXPECT_EQ(ChoosePalette({.colours = 16, .colourPairs = 64}), TerminalColours8);
  EXPECT_EQ(ChoosePalette({.colours = 8, .colourPairs = 64}), TerminalColours8);
  // Two colours can't hold even the eight basic ones, however many pairs there are.
  EXPECT_EQ(ChoosePalette({.colours = 2, .colourPairs = 64}), Monochrome);
}

struct DrawnCase {
  std::uint8_t character;
  std::uint8_t attribute;
  // The attribute drawn in the cell before this one, or -1 when there is none; an int, because
  // every byte value is a possible attribute.
  int previousDrawn;
  bool underCursor;
  bool monochrome;
  std::uint8_t drawn;
};

TEST(Palette, ABlankCellIsDrawnInTheForegroundBeforeItUnlessItsOwnShows) {
  // The high four bits come from the cell itself and the low four from the one before: 0x9F after
  // 0x17 keeps 0x90, blink and blue background, and takes 7, giving 0x97. Codes 0x00 and 0xFF
  // count as blanks like the space does.
  const DrawnCase cases[] = {
      // Blanks take the foreground before them, keeping background and blink.
      {' ', 0x17, 0x1E, false, false, 0x1E},
      {0x00, 0x17, 0x1F, false, false, 0x1F},
      {0xFF, 0x9F, 0x17, false, false, 0x97},
      {' ', 0x4F, 0x1E, false, false, 0x4E},
      // A glyph shows its foreground; so does the first column's blank, which
      // has no cell before it, and the blank under the cursor.
      {'A', 0x17, 0x1E, false, false, 0x17},
      {0xDB, 0x17, 0x1E, false, false, 0x17},
      {0xB0, 0x17, 0x1E, false, false, 0x17},
      {' ', 0x17, -1, false, false, 0x17},
      {' ', 0x17, 0x1E, true, false, 0x17},
      // On a monochrome screen an underlined (foreground 1) blank shows.
      {' ', 0x01, 0x07, false, true, 0x01},
      {' ', 0x07, 0x0F, false, true, 0x07},
  };
  for (const DrawnCase& c : cases) {
    // The bytes are widened to int for the message, as a stream would write a std::uint8_t as a
    // character.
    EXPECT_EQ(
        DrawnAttribute(c.character, c.attribute, c.previousDrawn, c.underCursor, c.monochrome),
        c.drawn)
        << "character " << int{c.character} << ", attribute " << int{c.attribute} << ", before it "
        << c.previousDrawn << (c.underCursor ? ", under the cursor" : "")
        << (c.monochrome ? ", monochrome" : "");
  }
}

}  // namespace
}  // namespace quentaro::platform
