/*
 * Tests of reading keys, of the hot key chain and of the beeps, run against a fake platform that
 * supplies keystrokes and records tones, delays and interrupts. A test queues keys, calls ReadKey,
 * WaitKey or FlushKeys, and checks the result, the last key's scan code and character, the keys
 * left and the letters that handlers appended to Calls. WindowDepth has to be set before
 * AddHotKey, ReadKey and DropHotKeys, because each of them works with the depth in force at that
 * moment.
 */
#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "screen/display.h"
#include "services/probes.h"
#include "support/fake_platform.h"

namespace quentaro {
namespace {

using fake::key::F1;

// Handlers record who saw which key, so a test can tell the order of calls.
std::string Calls;

void HandlerA(std::uint8_t&, bool&) {
  Calls += 'A';
}
void HandlerB(std::uint8_t&, bool&) {
  Calls += 'B';
}
void HandlerC(std::uint8_t&, bool&) {
  Calls += 'C';
}
// Logs every key it is offered, swallowed or not, so Calls also shows how many keys were tried;
// only x is marked consumed.
void SwallowX(std::uint8_t& ch, bool& consumed) {
  Calls += 'X';
  if (ch == 'x') consumed = true;
}
void UpperA(std::uint8_t& ch, bool&) {
  if (ch == 'a') ch = 'A';
}
// Behaves as the help viewer's handler does: takes F1 and nothing else.
int HelpShown = 0;
void HelpKey(std::uint8_t&, bool& consumed) {
  // The test is on the whole code, since the character is 0 for F1 and for Shift-F1 alike.
  if (LastKeyCode() == 0x003B) {
    ++HelpShown;
    consumed = true;
  }
}

class KeyboardTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    Calls.clear();
    HelpShown = 0;
  }

  // The depths of the chain, front first.
  static std::vector<int> ChainDepths() {
    std::vector<int> depths;
    for (HotKeyNode* n = HotKeyChain; n != nullptr; n = n->next) depths.push_back(n->depth);
    return depths;
  }
  static std::vector<HotKeyHandler> ChainHandlers() {
    std::vector<HotKeyHandler> handlers;
    for (HotKeyNode* n = HotKeyChain; n != nullptr; n = n->next) handlers.push_back(n->handler);
    return handlers;
  }
};

TEST_F(KeyboardTest, ReadKeyKeepsScanAndCharacter) {
  fake::PushKeys("a");
  fake::PushKey(F1);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(LastKeyScan, 0x1E);
  EXPECT_EQ(LastKeyChar, 'a');
  // Character in the high byte, scan code in the low one: 0x61 and 0x1E here, 0x00 and 0x3B for F1
  // below.
  EXPECT_EQ(LastKeyCode(), 0x611E);
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(LastKeyScan, 0x3B);
  EXPECT_EQ(LastKeyChar, 0);
  EXPECT_EQ(LastKeyCode(), 0x003B);
}

TEST_F(KeyboardTest, CtrlBreakIsReadAsAnExtendedKey) {
  fake::PushKey(fake::key::CtrlBreak);
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(LastKeyScan, 0);
}

TEST_F(KeyboardTest, ASwallowedKeyIsReplacedByTheNext) {
  AddHotKey(SwallowX, AllDepths);
  fake::PushKeys("xxy");
  // One call takes all three keys: each x is consumed by the handler, so reading goes on until y
  // comes through.
  EXPECT_EQ(ReadKey(), 'y');
  EXPECT_EQ(LastKeyChar, 'y');
  EXPECT_EQ(Calls, "XXX");
  EXPECT_EQ(fake::KeysLeft(), 0u);
}

TEST_F(KeyboardTest, AHandlerMayChangeTheCharacter) {
  AddHotKey(UpperA, AllDepths);
  fake::PushKeys("a");
  EXPECT_EQ(ReadKey(), 'A');
  EXPECT_EQ(LastKeyChar, 'a');  // the key as read
}

TEST_F(KeyboardTest, HandlersAreBoundToDepths) {
  struct Case {
    std::int16_t depthWhenAdded;
    std::int16_t depthArgument;
    std::int16_t depthWhenRead;
    bool called;
  };
  // A handler is bound to WindowDepth at the time it is added plus the argument: added at 1 with
  // argument 1 it answers at 2 and not at 1. AllDepths answers everywhere, whatever the depth was
  // when it was added.
  const Case cases[] = {
      {0, 1, 1, true},         {0, 1, 0, false},        {0, 1, 2, false},
      {1, 0, 1, true},         {1, 1, 2, true},         {1, 1, 1, false},
      {0, AllDepths, 0, true}, {0, AllDepths, 3, true}, {2, AllDepths, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.depthWhenAdded << " + " << c.depthArgument << " read at " << c.depthWhenRead);
    // Each row expects at most one call, so the handler of the row before must be gone.
    fake::Reset();
    Calls.clear();
    WindowDepth = c.depthWhenAdded;
    AddHotKey(HandlerA, c.depthArgument);
    WindowDepth = c.depthWhenRead;
    fake::PushKeys("k");
    EXPECT_EQ(ReadKey(), 'k');
    EXPECT_EQ(Calls, c.called ? "A" : "");
  }
}

TEST_F(KeyboardTest, TheNewestHandlerSeesTheKeyFirst) {
  AddHotKey(HandlerA, AllDepths);
  AddHotKey(SwallowX, AllDepths);
  AddHotKey(HandlerB, AllDepths);
  fake::PushKeys("xy");
  EXPECT_EQ(ReadKey(), 'y');
  // x: B, then the swallowing handler, and A is not called; y: all three.
  EXPECT_EQ(Calls, "BXBXA");
}

TEST_F(KeyboardTest, TheHelpKeyIsTakenAndShiftF1IsNot) {
  AddHotKey(HelpKey, AllDepths);
  fake::PushKey(F1);
  fake::PushKey(fake::key::ShiftF1);
  // F1 is swallowed on the way, so this 0 belongs to Shift-F1.
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(LastKeyScan, 0x54);
  EXPECT_EQ(HelpShown, 1);
  WindowDepth = 3;
  fake::PushKey(F1);
  fake::PushKeys("q");
  EXPECT_EQ(ReadKey(), 'q');
  EXPECT_EQ(HelpShown, 2);
}

TEST_F(KeyboardTest, DropHotKeysRemovesOnlyTheCurrentDepth) {
  AddHotKey(HandlerA, AllDepths);  // -1
  WindowDepth = 1;
  AddHotKey(HandlerB, 0);  // 1
  WindowDepth = 2;
  AddHotKey(HandlerA, 0);  // 2
  AddHotKey(HandlerC, 1);  // 3
  AddHotKey(HandlerB, 0);  // 2
  AddHotKey(HandlerC, 0);  // 2
  // AddHotKey puts a node at the front, so the chain is the reverse of the calls above. An
  // AllDepths node stores -1 as its depth.
  ASSERT_EQ(ChainDepths(), (std::vector<int>{2, 2, 3, 2, 1, -1}));
  // The argument is a maximum count, taken from the front: of the four nodes at depth 2 only the
  // newest, HandlerC, goes.
  DropHotKeys(1);
  EXPECT_EQ(ChainDepths(), (std::vector<int>{2, 3, 2, 1, -1}));
  EXPECT_EQ(ChainHandlers().front(), HandlerB);
  // A count above what is there removes them all, and the search passes over the depth 3 node that
  // stands between them.
  DropHotKeys(999);
  EXPECT_EQ(ChainDepths(), (std::vector<int>{3, 1, -1}));
  EXPECT_EQ(ChainHandlers(), (std::vector<HotKeyHandler>{HandlerC, HandlerB, HandlerA}));
  WindowDepth = 5;
  DropHotKeys(999);  // nothing bound there
  EXPECT_EQ(ChainDepths(), (std::vector<int>{3, 1, -1}));
  // Depths 1 and 3 are emptied in turn; the -1 node equals neither and stays.
  WindowDepth = 1;
  DropHotKeys(999);
  WindowDepth = 3;
  DropHotKeys(999);
  EXPECT_EQ(ChainDepths(), (std::vector<int>{-1}));
  DropHotKeys(0);
  EXPECT_EQ(ChainDepths(), (std::vector<int>{-1}));
}

TEST_F(KeyboardTest, WaitKeyDropsTypedAheadKeys) {
  fake::PushKeys("abc");
  fake::PushLaterKeys("Y");
  // a, b and c are read and thrown away before the wait, so the answer is a key that arrives
  // afterwards; all four count as read.
  EXPECT_EQ(WaitKey(), 'Y');
  EXPECT_EQ(LastKeyChar, 'Y');
  EXPECT_EQ(fake::KeysRead().size(), 4u);
}

TEST_F(KeyboardTest, WaitKeyWithNofTakesTheFirstTypedAheadKey) {
  fake::Reset();
  fake::SetCommandTail(" /NOF");
  // The option takes effect here, so the command tail is set before this call and after the reset.
  InitScreen();
  ASSERT_FALSE(FlushTypeAhead);
  fake::PushKeys("abc");
  fake::PushLaterKeys("Y");
  EXPECT_EQ(WaitKey(), 'a');
  EXPECT_EQ(fake::KeysLeft(), 3u);
}

TEST_F(KeyboardTest, FlushKeysGivesUpTheTimeSliceOnceEmpty) {
  WindowsEnhanced = true;
  fake::PushKeys("abc");
  FlushKeys();
  EXPECT_EQ(fake::KeysLeft(), 0u);
  // Interrupt 2Fh with AX = 1680h releases the time slice under Windows. It is counted once, not
  // once for each of the three keys.
  EXPECT_EQ(fake::InterruptCount(0x2F, 0x1680), 1);
}

struct ToneCase {
  std::uint16_t frequency;
  std::uint32_t milliseconds;
};

TEST_F(KeyboardTest, BeepPatterns) {
  struct Case {
    std::uint8_t kind;
    std::vector<ToneCase> tones;
  };
  const Case cases[] = {
      {BeepClick, {{2250, 55}}},
      {BeepTone, {{1000, 275}}},
      {BeepTriple, {{2000, 110}, {2000, 110}, {2000, 110}}},
      {BeepAlarm, {{800, 165}, {400, 275}}},
      {BeepError, {{2500, 55}, {2000, 55}, {1500, 55}}},
      {BeepLow, {{60, 990}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    fake::ClearRecords();
    Beep(c.kind);
    EXPECT_EQ(fake::SoundPatterns(), 1);
    // Fatal on a mismatch, as the loop indexes both lists by the same i.
    ASSERT_EQ(fake::Tones().size(), c.tones.size());
    for (std::size_t i = 0; i < c.tones.size(); ++i) {
      EXPECT_EQ(fake::Tones()[i].frequency, c.tones[i].frequency) << i;
      EXPECT_EQ(fake::Tones()[i].milliseconds, c.tones[i].milliseconds) << i;
    }
    EXPECT_FALSE(fake::SpeakerIsOn());
  }
}

TEST_F(KeyboardTest, SweepRisesFrom600To1000Hertz) {
  Beep(BeepSweep);
  const auto& tones = fake::Tones();
  ASSERT_EQ(tones.size(), 101u);
  for (std::size_t i = 0; i < tones.size(); ++i) {
    // The last step is i = 100: 600 + 400 = 1000 Hz.
    EXPECT_EQ(tones[i].frequency, 600 + 4 * i);
    EXPECT_EQ(tones[i].milliseconds, 1u);
  }
  EXPECT_FALSE(fake::SpeakerIsOn());
  EXPECT_EQ(fake::SoundPatterns(), 1);
}

TEST_F(KeyboardTest, TripleSweepIsOnePattern) {
  Beep(BeepTripleSweep);
  EXPECT_EQ(fake::Tones().size(), 303u);
  EXPECT_EQ(fake::SoundPatterns(), 1);
  // Each of the three sweeps is 101 tones of 1 ms and a 10 ms pause, 333 ms in all. Delay 101 is
  // the first pause, and tone 101 starts the second sweep at 600 Hz again.
  EXPECT_EQ(fake::TotalDelay(), 3u * (101 + 10));
  EXPECT_EQ(fake::Delays()[101], 10);
  EXPECT_EQ(fake::Tones()[101].frequency, 600);
}

TEST_F(KeyboardTest, UnknownKindsAndSoundOffPlayNothing) {
  // 0, 9 and 255 lie outside the range 1 to 8 that the loop further down runs through.
  Beep(0);
  Beep(9);
  Beep(255);
  EXPECT_TRUE(fake::Tones().empty());
  EXPECT_EQ(fake::SoundPatterns(), 0);
  SoundOff = true;
  for (std::uint8_t kind = 1; kind <= 8; ++kind) Beep(kind);
  EXPECT_TRUE(fake::Tones().empty());
  EXPECT_EQ(fake::SoundPatterns(), 0);
  // With the sound off a beep must not cost time either.
  EXPECT_TRUE(fake::Delays().empty());
}

TEST_F(KeyboardTest, NosSilencesTheMessageBeepToo) {
  fake::Reset();
  fake::SetCommandTail(" /nos");
  InitScreen();
  ASSERT_TRUE(SoundOff);
  // With the sound on, -1 seconds would bring the triple beep.
  ShowMessage("Not saved", -1);
  EXPECT_TRUE(fake::Tones().empty());
  EXPECT_EQ(fake::SoundPatterns(), 0);
}

TEST_F(KeyboardTest, UnderDesqviewTonesGoThroughItButTheSweepDoesNot) {
  DesqviewPresent = true;
  fake::SetDesqview(true);
  Beep(BeepAlarm);
  ASSERT_EQ(fake::Tones().size(), 2u);
  EXPECT_TRUE(fake::Tones()[0].throughDesqview);
  EXPECT_EQ(fake::Tones()[0].frequency, 800);
  EXPECT_EQ(fake::Tones()[0].milliseconds, 165u);
  fake::ClearRecords();
  Beep(BeepSweep);
  ASSERT_EQ(fake::Tones().size(), 101u);
  EXPECT_FALSE(fake::Tones()[0].throughDesqview);
}

}  // namespace
}  // namespace quentaro
