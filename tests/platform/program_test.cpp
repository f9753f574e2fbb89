#include "platform/program.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace quentaro::platform {
namespace {

// The status the host sees is the low byte of the code, all eight bits.
TEST(ProgramEndDeathTest, TheStatusIsTheLowByteOfTheCode) {
  struct Case {
    std::uint16_t code;
    int status;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{127, 127}, Case{128, 128}, Case{203, 203},
                       Case{255, 255}, Case{256, 0}, Case{300, 44}}) {
    EXPECT_EXIT(Halt(c.code), testing::ExitedWithCode(c.status), "") << c.code;
  }
}

TEST(ProgramEndDeathTest, ARunTimeErrorEndsWithItsNumberAndLocation) {
  EXPECT_EXIT(RunError(203, 0x0012, 0xAB34), testing::ExitedWithCode(203),
              "Runtime error 203 at 0012:AB34\\.");
  EXPECT_EXIT(RunError(211, 0, 0), testing::ExitedWithCode(211), "Runtime error 211");
}

// Each hook puts back the one it replaced; the chain runs newest first, and
// every hook sees the code the program ends with.
ExitProcedure FirstPrevious = nullptr;
ExitProcedure SecondPrevious = nullptr;
void FirstHook() {
  ExitProc = FirstPrevious;
  std::fprintf(stderr, "first %u;", static_cast<unsigned>(ExitCode));
}
void SecondHook() {
  ExitProc = SecondPrevious;
  std::fprintf(stderr, "second %u;", static_cast<unsigned>(ExitCode));
}
void EndThroughTwoHooks(std::uint16_t code) {
  ExitProc = nullptr;
  FirstPrevious = ExitProc;
  ExitProc = FirstHook;
  SecondPrevious = ExitProc;
  ExitProc = SecondHook;
  Halt(code);
}

TEST(ProgramEndDeathTest, HooksRunNewestFirstWithTheCode) {
  EXPECT_EXIT(EndThroughTwoHooks(204), testing::ExitedWithCode(204), "second 204;first 204;");
}

// Lines held for the end come after everything the platform does last (the
// terminal is given back there), in the order they were given.
void GiveBackTheScreen() {
  std::fprintf(stderr, "screen given back;");
}
void EndWithClosingNotices() {
  AtPlatformExit(GiveBackTheScreen);
  AddClosingNotice("first notice;");
  AddClosingNotice("second notice;");
  Halt(1);
}

TEST(ProgramEndDeathTest, ClosingNoticesComeAfterThePlatformHasFinished) {
  EXPECT_EXIT(EndWithClosingNotices(), testing::ExitedWithCode(1),
              "^screen given back;first notice;second notice;$");
}

// Before a restart replaces the program, the end's last duties are done
// at once, and the end that may still follow does not repeat them.
void FinishEarlyThenEnd() {
  AddClosingNotice("held notice;");
  FinishFilesAndNotices();
  std::fprintf(stderr, "finished early;");
  Halt(0);
}

TEST(ProgramEndDeathTest, ClosingNoticesAreWrittenOnceWhenFinishedEarly) {
  EXPECT_EXIT(FinishEarlyThenEnd(), testing::ExitedWithCode(0), "^held notice;finished early;$");
}

// The end is announced before any exit hook runs, and not at all after a
// run-time error, whose box still waits for a key.
ExitProcedure HookBefore = nullptr;
void HookThatSaysSo() {
  ExitProc = HookBefore;
  std::fprintf(stderr, "hook;");
}
void SayTheEndBegins() {
  std::fprintf(stderr, "end begins;");
}
void EndAfterAnnouncing(bool runTimeError) {
  NormalEndBegins = SayTheEndBegins;
  ExitProc = nullptr;
  HookBefore = ExitProc;
  ExitProc = HookThatSaysSo;
  if (runTimeError) RunError(204, 0, 0);
  Halt(0);
}

TEST(ProgramEndDeathTest, TheNormalEndIsAnnouncedBeforeTheHooksButNotAfterARunTimeError) {
  EXPECT_EXIT(EndAfterAnnouncing(false), testing::ExitedWithCode(0), "^end begins;hook;$");
  EXPECT_EXIT(EndAfterAnnouncing(true), testing::ExitedWithCode(204), "^hook;Runtime error 204");
}

}  // namespace
}  // namespace quentaro::platform
