// What the pick menu tests share: a fixture that records the screen at every
// key, and a reader of the menu's list rows that tells which entries are
// shown, where the bar is and whether the scroll marks are right.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/keyboard.h"
#include "support/fake_platform.h"
#include "support/key_moments.h"
#include "windows/item_list.h"
#include "windows/overlay.h"
#include "windows/pick_menu.h"

namespace quentaro {

class MenuTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    InitWindows();
    InitMenus();
    fake::RecordEveryKey();
  }
  void TearDown() override {
    ReleaseMenuItems(PendingItems);
    while (WindowStack != nullptr) CloseWindow();
    FakePlatformTest::TearDown();
  }

  // The screen as it was when the n-th key was read (from 0).
  static const fake::ScreenImage& AtKey(std::size_t n) {
    const auto& moments = fake::KeyMoments();
    if (n >= moments.size()) {
      ADD_FAILURE() << "only " << moments.size() << " keys were read";
      static const fake::ScreenImage blank{std::string(4000, '\0')};
      return blank;
    }
    return moments[n].screen;
  }
  static const fake::ScreenImage& AtLastKey() { return AtKey(fake::KeyMoments().size() - 1); }
};

// Texts "<prefix>01" .. "<prefix>NN".
inline std::vector<std::string> Numbered(int count, const std::string& prefix = "Item ") {
  std::vector<std::string> texts;
  for (int i = 1; i <= count; ++i) {
    texts.push_back(prefix + (i < 10 ? "0" : "") + std::to_string(i));
  }
  return texts;
}

inline void AddItems(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) AddMenuItem(text);
}

// Where a menu is and what it shows.
struct MenuLayout {
  int row, col, rows, width;
  std::uint8_t bodyAttr = 0x47;
  std::uint8_t barAttr = 0x70;
  char edge = '\xB3';  // the frame's right edge
  int firstColumn = 1;
  // List row r (from 1) on the screen, its mark column and first text column.
  int ScreenRow(int r) const { return row + r; }
  int MarkCol() const { return col + 1; }
  int TextCol() const { return col + 2; }
  int EdgeCol() const { return col + width + 3; }
};

// The text an entry shows: from the first column on, cut or padded to width.
inline std::string Shown(const std::string& text, const MenuLayout& m) {
  std::string shown = text.size() >= static_cast<std::size_t>(m.firstColumn)
                          ? text.substr(static_cast<std::size_t>(m.firstColumn - 1))
                          : std::string();
  shown.resize(static_cast<std::size_t>(m.width), ' ');
  return shown;
}

// What the list rows of a screen show, read back against the entries.
struct ListView {
  int top = -1;  // index of the entry on row 1; -1: no entry shown
  int shown = 0;
  std::vector<int> bars;  // list rows drawn in the bar colour
  std::string problems;   // rows that are not a run of entries, wrong marks
};

inline ListView ReadList(const fake::ScreenImage& s, const std::vector<std::string>& entries,
                         const MenuLayout& m) {
  ListView v;
  const auto problem = [&](int r, const std::string& what) {
    v.problems += "row " + std::to_string(r) + ": " + what + "\n";
  };
  for (int r = 1; r <= m.rows; ++r) {
    const std::string text = s.Text(m.ScreenRow(r), m.TextCol(), m.width);
    const std::vector<std::uint8_t> attrs = s.Attrs(m.ScreenRow(r), m.TextCol(), m.width);
    if (attrs == std::vector<std::uint8_t>(m.width, m.barAttr)) v.bars.push_back(r);
    if (text == std::string(m.width, ' ') && v.top + v.shown >= static_cast<int>(entries.size())) {
      continue;  // past the end of the list
    }
    // Shifted texts may look alike: the entry due on this row comes first.
    int index = -1;
    const int due = v.top + r - 1;
    if (r > 1 && due < static_cast<int>(entries.size()) && Shown(entries[due], m) == text) {
      index = due;
    }
    for (std::size_t i = 0; index < 0 && i < entries.size(); ++i) {
      if (Shown(entries[i], m) == text) index = static_cast<int>(i);
    }
    if (index < 0) {
      problem(r, "shows \"" + text + "\"");
      continue;
    }
    if (v.top < 0 && r == 1) v.top = index;
    if (index != v.top + r - 1) problem(r, "shows entry " + std::to_string(index) + " out of turn");
    v.shown = r;
  }
  const int count = static_cast<int>(entries.size());
  const char upMark = v.top > 0 ? '\x18' : m.edge;
  const char downMark = v.top + v.shown < count ? '\x19' : m.edge;
  // A one-row list has one cell for both marks: the one at the bottom wins.
  if (m.rows > 1 && s.Ch(m.ScreenRow(1), m.EdgeCol()) != upMark) {
    problem(1, "wrong mark at the top");
  }
  if (s.Ch(m.ScreenRow(m.rows), m.EdgeCol()) != downMark)
    problem(m.rows, "wrong mark at the bottom");
  return v;
}

// The list shows the entries from index top on, with the bar on barRow only.
inline void ExpectView(const fake::ScreenImage& s, const std::vector<std::string>& entries,
                       const MenuLayout& m, int top, int barRow, const std::string& where) {
  const ListView v = ReadList(s, entries, m);
  EXPECT_EQ(v.problems, "") << where << "\n" << s.Dump();
  EXPECT_EQ(v.top, top) << where << "\n" << s.Dump();
  EXPECT_EQ(v.bars, std::vector<int>{barRow}) << where << "\n" << s.Dump();
}

// Every moment of a run shows a proper run of entries with one bar.
inline void ExpectEveryMomentSound(const std::vector<std::string>& entries, const MenuLayout& m,
                                   const std::string& where) {
  const auto& moments = fake::KeyMoments();
  for (std::size_t i = 0; i < moments.size(); ++i) {
    const ListView v = ReadList(moments[i].screen, entries, m);
    EXPECT_EQ(v.problems, "") << where << ", key " << i << "\n" << moments[i].screen.Dump();
    EXPECT_EQ(v.bars.size(), 1u) << where << ", key " << i << "\n" << moments[i].screen.Dump();
  }
}

}  // namespace quentaro
