// Keys from the terminal: bytes read in raw mode, decoded into PC BIOS key
// words and queued like the BIOS type-ahead buffer. Every wait shows the
// screen first and runs what the signal handlers asked for.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/bios_keys.h"
#include "platform/host/terminal/key_decoder.h"
#include "platform/host/terminal/terminal.h"
#include "platform/program.h"

namespace quentaro::platform {

namespace {

// The PC's type-ahead holds 15 keys; a little more costs nothing here. What
// does not fit waits undecoded, and then unread in the terminal: typing
// ahead, a long paste included, loses nothing.
constexpr int MaxQueuedKeys = 32;
// Undecoded bytes: more than the longest sequence the decoder keeps.
constexpr std::size_t MaxPendingBytes = 256;
// Read errors in a row after which the terminal counts as lost.
constexpr int MaxReadFailures = 8;
// Esc keys given in a row for a lost terminal before the program is ended:
// a caller that does not take Esc for an answer must not spin.
constexpr int MaxLostTerminalKeys = 100;
constexpr int DefaultEscapeDelay = 25;  // milliseconds

struct InputRecord {
  std::uint16_t queue[MaxQueuedKeys] = {};
  int first = 0;
  int count = 0;
  std::uint8_t pending[MaxPendingBytes] = {};
  std::size_t pendingLength = 0;
  long partialSince = -1;       // when the undecoded bytes began to wait, in ms
  bool insideSequence = false;  // skipping the rest of a sequence too long to keep
  int readFailures = 0;
  bool lost = false;
  int lostTerminalKeys = 0;
  int escapeDelay = -1;
  void (*breakHandler)() = nullptr;
};

InputRecord Input;

long NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// ESCDELAY in the environment, in milliseconds, as curses programs read it.
int EscapeDelay() {
  if (Input.escapeDelay < 0) {
    Input.escapeDelay = DefaultEscapeDelay;
    const char* text = std::getenv("ESCDELAY");
    if (text != nullptr && *text != '\0') {
      char* end = nullptr;
      const long value = std::strtol(text, &end, 10);
      if (*end == '\0' && value >= 0 && value <= 10000) Input.escapeDelay = static_cast<int>(value);
    }
  }
  return Input.escapeDelay;
}

void CallBreakHandler() {
  if (Input.breakHandler != nullptr) Input.breakHandler();
}

bool QueueFull() {
  return Input.count == MaxQueuedKeys;
}

// Pre: the queue is not full.
void QueueKey(std::uint16_t key) {
  // Ctrl+Break reaches the break handler as well as the type-ahead, as on the PC.
  if (key == key::CtrlBreak) CallBreakHandler();
  Input.queue[(Input.first + Input.count) % MaxQueuedKeys] = key;
  ++Input.count;
}

std::uint16_t TakeQueuedKey() {
  const std::uint16_t key = Input.queue[Input.first];
  Input.first = (Input.first + 1) % MaxQueuedKeys;
  --Input.count;
  return key;
}

// Decodes what can be decoded while the queue has room; a sequence begun
// stays pending unless moreMayFollow is false.
void DecodePending(bool moreMayFollow) {
  KeyDecoderSettings settings;
  settings.eraseCharacter = TerminalEraseCharacter();
  settings.utf8 = TerminalUsesUtf8();
  settings.localeCharacters = TerminalLocaleCharacters();
  std::size_t used = 0;
  while (used < Input.pendingLength && !QueueFull()) {
    if (Input.insideSequence) {
      const SequenceRest rest = SkipSequenceRest(
          std::span<const std::uint8_t>(Input.pending + used, Input.pendingLength - used));
      used += rest.length;
      Input.insideSequence = !rest.ended;
      continue;
    }
    const KeyDecodeResult result =
        DecodeKey(std::span<const std::uint8_t>(Input.pending + used, Input.pendingLength - used),
                  moreMayFollow, settings);
    if (result.status == KeyDecodeStatus::Partial) break;
    if (result.status == KeyDecodeStatus::Accepted) QueueKey(result.key);
    Input.insideSequence = result.sequenceContinues;
    used += result.length;
  }
  std::memmove(Input.pending, Input.pending + used, Input.pendingLength - used);
  Input.pendingLength -= used;
  if (Input.pendingLength == 0) {
    Input.partialSince = -1;
  } else if (Input.partialSince < 0 || used > 0) {
    Input.partialSince = NowMilliseconds();  // a new sequence begins to wait
  }
}

// Keys still waiting go with the terminal: the run ends as Esc ends it,
// not as the keys typed before would have gone on with it.
void LoseTerminal() {
  Input.lost = true;
  Input.count = 0;
  Input.pendingLength = 0;
  Input.insideSequence = false;
  MarkTerminalLost();
}

// Reads what the terminal has sent; false when nothing came. With the
// queue full nothing is read: the bytes wait in the terminal.
bool ReadBytes() {
  if (QueueFull()) return false;
  if (Input.pendingLength == MaxPendingBytes) DecodePending(false);
  const ssize_t n = read(STDIN_FILENO, Input.pending + Input.pendingLength,
                         MaxPendingBytes - Input.pendingLength);
  if (n > 0) {
    Input.readFailures = 0;
    Input.pendingLength += static_cast<std::size_t>(n);
    DecodePending(true);
    return true;
  }
  if (n == 0) {
    LoseTerminal();  // end of input: the terminal has gone
  } else if (errno != EINTR && errno != EAGAIN && ++Input.readFailures >= MaxReadFailures) {
    LoseTerminal();
  }
  return false;
}

// A lone Esc, or a sequence cut short, that waited its time is what it is.
void SettleOldPartial() {
  if (Input.pendingLength > 0 && Input.partialSince >= 0 &&
      NowMilliseconds() - Input.partialSince >= EscapeDelay()) {
    DecodePending(false);
  }
}

// Runs what the signal handlers left: resume after a stop, a new window
// size, a Ctrl+Break, a hang-up. Nothing of this happens inside a handler.
void RunSignalRequests() {
  if (TakeResumeRequest()) ResumeTerminal();
  if (TakeResizeRequest()) FollowWindowSize();
  if (TakeBreakRequest()) CallBreakHandler();
  if (TakeHangUpRequest()) LoseTerminal();
}

// Waits up to timeout milliseconds (-1: no limit) for bytes, a signal or the
// end of the terminal. The signals that leave requests are let in only
// here, with open as the signal mask while it waits.
void WaitForInput(int timeout, const sigset_t& open) {
  pollfd poll_fd{STDIN_FILENO, POLLIN, 0};
  timespec limit{timeout / 1000, static_cast<long>(timeout % 1000) * 1000000L};
  const int ready = ppoll(&poll_fd, 1, timeout < 0 ? nullptr : &limit, &open);
  if (ready < 0) {
    if (errno != EINTR && errno != EAGAIN && ++Input.readFailures >= MaxReadFailures) {
      LoseTerminal();
    }
    return;
  }
  if (ready == 0) {
    SettleOldPartial();
    return;
  }
  if ((poll_fd.revents & POLLIN) != 0) {
    ReadBytes();
  } else if ((poll_fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    LoseTerminal();
  }
}

// Esc for a terminal that has gone or never was: the program ends its run
// as Esc ends it; a caller that keeps asking ends the program.
std::uint16_t NoTerminalKey() {
  if (++Input.lostTerminalKeys > MaxLostTerminalKeys) Halt(0);
  return key::Esc;
}

}  // namespace

std::uint16_t ReadTerminalKey() {
  if (!TakeOverTerminal()) return NoTerminalKey();
  // A request signal that came between the look at the requests and the
  // wait would otherwise be seen only after the next key.
  const sigset_t open = HoldRequestSignals();
  bool found = false;
  std::uint16_t key = 0;
  for (;;) {
    RunSignalRequests();
    if (Input.count == 0) DecodePending(true);  // what a full queue left undecoded
    if (Input.count > 0) {
      key = TakeQueuedKey();
      found = true;
      break;
    }
    if (Input.lost) break;
    PresentScreen();
    int timeout = -1;
    if (Input.pendingLength > 0 && Input.partialSince >= 0) {
      const long waited = NowMilliseconds() - Input.partialSince;
      timeout = waited >= EscapeDelay() ? 0 : static_cast<int>(EscapeDelay() - waited);
    }
    WaitForInput(timeout, open);
  }
  sigprocmask(SIG_SETMASK, &open, nullptr);
  if (!found) return NoTerminalKey();
  Input.lostTerminalKeys = 0;
  return key;
}

bool TerminalKeyWaiting() {
  if (!TakeOverTerminal()) return false;
  RunSignalRequests();
  if (Input.count == 0) DecodePending(true);
  if (Input.count == 0 && !Input.lost) {
    pollfd poll_fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&poll_fd, 1, 0) > 0 && (poll_fd.revents & POLLIN) != 0) ReadBytes();
    SettleOldPartial();
  }
  return Input.count > 0;
}

void WaitMilliseconds(std::uint16_t milliseconds) {
  if (TakeOverTerminal()) PresentScreen();
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    RunSignalRequests();
    if (TerminalTakenOver()) PresentScreen();
  }
}

void SetBreakHandler(void (*handler)()) {
  Input.breakHandler = handler;
}

}  // namespace quentaro::platform
