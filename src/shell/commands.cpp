/*
 * Finds, refuses and runs the shell commands, all from the one table Rows. ShellCommandOf looks up
 * the first argument, RefusalReason judges the whole command line with the same lookups, and
 * RunShellCommand takes the row that was found and calls its function. The usage line, the help
 * text and the completion words are built by walking the same table, so a new row appears in them
 * as its shown and help fields say. Commands other than the Alone ones run with the system
 * services started and NameDeviceError installed for device errors.
 */
#include "shell/commands.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "errors/error_boxes.h"
#include "errors/report_lines.h"
#include "platform/files.h"
#include "services/probes.h"
#include "shell/check.h"
#include "shell/import.h"
#include "shell/list.h"
#include "shell/preview_diff.h"
#include "shell/where.h"

namespace quentaro {

namespace {

int PrintHelp(int, const char* const*) {
  std::cout << HelpText();
  return 0;
}

int PrintVersion(int, const char* const*) {
  std::cout << "quentaro " QUENTARO_VERSION "\n";
  return 0;
}

int PrintCompletionWords(int, const char* const*) {
  std::cout << CompletionWords();
  return 0;
}

// Shell commands have no error boxes: a device error (a failing disk,
// mtools failing on an image) is named on standard error and the operation
// fails, so the command ends with trouble instead of taking what it could
// not read for missing. Each drive's trouble is named once, however many
// operations meet it.
platform::CriticalAction NameDeviceError(const platform::CriticalErrorEvent& event) {
  // Kept for the whole process, so a later operation on the same bad drive stays quiet. The key is
  // the drive together with the code: another code on the same drive is reported as well.
  static std::vector<std::pair<std::uint8_t, std::uint8_t>> named;
  const std::pair<std::uint8_t, std::uint8_t> trouble{event.drive, event.code};
  if (std::find(named.begin(), named.end(), trouble) != named.end()) {
    return platform::CriticalAction::Fail;
  }
  named.push_back(trouble);
  const auto code = platform::DeviceErrorResult(event.code);
  // Drives count from 0, so drive 2 is reported as "C: " and the message.
  WriteReportLine(std::string(1, static_cast<char>('A' + event.drive)) + ": " +
                  ErrorMessageOf(code));
  return platform::CriticalAction::Fail;
}

// The row named word, or nullptr.
const ShellCommand* Named(std::string_view word) {
  const auto found =
      std::find_if(ShellCommands.begin(), ShellCommands.end(),
                   [&](const ShellCommand& command) { return command.name == word; });
  return found == ShellCommands.end() ? nullptr : &*found;
}

// The row whose flag word is, or nullptr.
const ShellCommand* FlagOwner(std::string_view word) {
  const auto found =
      std::find_if(ShellCommands.begin(), ShellCommands.end(), [&](const ShellCommand& command) {
        // Rows of the other kinds have an empty flag. Testing the kind first keeps an empty word
        // from matching one of them.
        return command.arguments == CommandArguments::Flag && command.flag == word;
      });
  return found == ShellCommands.end() ? nullptr : &*found;
}

// The command's name with what it takes, as the usage line or the help
// text names the option arguments.
std::string Synopsis(const ShellCommand& command, std::string_view optionsWord) {
  std::string synopsis(command.name);
  if (command.arguments == CommandArguments::Options) synopsis += " " + std::string(optionsWord);
  if (command.arguments == CommandArguments::Flag)
    synopsis += " [" + std::string(command.flag) + "]";
  return synopsis;
}

// Returns the first reason found, or "" for a command line that may go on. The loop judges the
// words with a dash by their place, and the code after it can then rely on a flag at argv[2] being
// the last word.
std::string RefusalReason(int argc, const char* const* argv) {
  // Null without a command, and also for an Alone command in company: "--help B-" gives null here
  // and is refused in the loop.
  const ShellCommand* const first = ShellCommandOf(argc, argv);
  // The words that start with "-", each where it stands.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // The empty test must come first, since front() on an empty string is undefined.
    if (argument.empty() || argument.front() != '-') continue;
    if (const ShellCommand* command = Named(argument)) {
      if (command->arguments == CommandArguments::Alone) {
        // With argc at 2 the word is the only argument. "--preview --help" has argc 3 and is
        // refused, naming --help.
        if (argc == 2) continue;
        return argument + " takes no other arguments";
      }
      if (i == 1) continue;
      return argument + " is known only as the first argument";
    }
    if (const ShellCommand* owner = FlagOwner(argument)) {
      // "--list --json" passes with i at 2 and argc at 3. "--list --json B-" has argc 4 and is
      // refused here at the flag, before B- is looked at.
      if (first == owner && i == 2 && argc == 3) continue;
      return argument + " is known only right after " + std::string(owner->name);
    }
    return "unknown argument " + argument;
  }
  // Then what follows the command's name.
  if (first == nullptr || argc == 2) return "";
  const std::string name(first->name);
  if (first->arguments == CommandArguments::None) return name + " takes no arguments";
  // argc is at least 3 here, so argv[2] exists. What can still differ from the flag is a word
  // without a dash or an empty one: "--list B-" gives "--list takes only --json, not B-".
  if (first->arguments == CommandArguments::Flag && argv[2] != first->flag) {
    return name + " takes only " + std::string(first->flag) + ", not " + argv[2];
  }
  // Reached with the right flag, or with an Options command, whose plain words are not judged
  // here.
  return "";
}

// The help text's column of descriptions.
constexpr std::size_t HelpColumn = 22;

// In the order the usage line, --help and the completion name them.
const ShellCommand Rows[] = {
    {"--check", CommandArguments::None, "", CommandShown::Everywhere,
     "report template lines that will not be written as meant\n"
     "(status 1 when there are findings, 2 when unreadable)",
     RunCheck},
    {"--preview", CommandArguments::Options, "", CommandShown::Everywhere,
     "print the start-up files a run with ARG... would write", RunPreview},
    {"--diff", CommandArguments::Options, "", CommandShown::Everywhere,
     "the same as a unified diff against the files there now\n"
     "(status 1 when something would change)",
     RunDiff},
    {"--list", CommandArguments::Flag, ListJsonFlag, CommandShown::Everywhere,
     "the options and the option sets", RunList},
    {"--where", CommandArguments::None, "", CommandShown::Everywhere,
     "the drives, and the host file of each file a run uses", RunWhere},
    {"--import", CommandArguments::None, "", CommandShown::Everywhere,
     "make templates, options and sets of the start-up files in\n"
     "the drive's root and of their boot menu; replaces nothing\n"
     "(status 1 when lines are kept as they are, 2 on trouble)",
     RunImport},
    {"--help", CommandArguments::Alone, "", CommandShown::Everywhere, "", PrintHelp},
    {"-h", CommandArguments::Alone, "", CommandShown::InCompletion, "", PrintHelp},
    {"--version", CommandArguments::Alone, "", CommandShown::Everywhere, "", PrintVersion},
    {"/?", CommandArguments::Alone, "", CommandShown::Nowhere, "", PrintHelp},
    {"--commands", CommandArguments::Alone, "", CommandShown::Nowhere, "", PrintCompletionWords},
};

}  // namespace

const std::span<const ShellCommand> ShellCommands = Rows;

const ShellCommand* ShellCommandOf(int argc, const char* const* argv) {
  if (argc < 2) return nullptr;
  const ShellCommand* const command = Named(argv[1]);
  if (command != nullptr && command->arguments == CommandArguments::Alone && argc != 2) {
    return nullptr;
  }
  return command;
}

std::string CommandLineRefusal(int argc, const char* const* argv) {
  const std::string reason = RefusalReason(argc, argv);
  return reason.empty() ? "" : reason + "\n" + UsageLine() + "\n";
}

std::string UsageLine() {
  std::string usage = "usage: quentaro [ARGUMENT...]";
  for (const ShellCommand& command : ShellCommands) {
    if (command.shown == CommandShown::Everywhere)
      usage += " | " + Synopsis(command, "ARGUMENT...");
  }
  return usage;
}

std::string HelpText() {
  std::string commands;
  for (const ShellCommand& command : ShellCommands) {
    // --help and --version are shown everywhere but have no help text, so the usage line names
    // them and this list leaves them out.
    if (command.shown != CommandShown::Everywhere || command.help.empty()) continue;
    std::string line = "  " + Synopsis(command, "ARG...");
    // Pads to column 22, or by one blank when the text already reaches it, since the unsigned
    // subtraction would wrap. "  --preview ARG..." is 18 characters and gets 4 blanks; with the
    // usage line's "ARGUMENT..." it would be 23 and push its description out of the column.
    line.append(line.size() < HelpColumn ? HelpColumn - line.size() : 1, ' ');
    for (const char c : command.help) {
      line += c;
      if (c == '\n') line.append(HelpColumn, ' ');
    }
    commands += line + "\n";
  }
  return "Usage: quentaro                 open the option editor\n"
         "       quentaro /A              open it only while Caps Lock is on\n"
         "       quentaro ARGUMENT...     change options, then regenerate the start-up files\n"
         "\n"
         "Arguments act in the order given:\n"
         "  B+  B-  B* (or B)   turn option B on, off, or over (any letter A..Z)\n"
         "  /Ln                 load option set n (0..9) into the options\n"
         "  /Sn                 save the options into option set n\n"
         "  /C                  turn every option off\n"
         "  /R  /R+  /R-        restart the machine at the end (/R+ without asking)\n"
         "  /BW  /NOS  /NOF     black-and-white colours, no sound, keep typed-ahead keys\n"
         "\n"
         "From a shell (first argument only; only --import writes files):\n" +
         commands +
         "Any other argument that starts with \"-\", and one of these out of its place,\n"
         "is refused with status 2 before anything is read or written.\n"
         "\n"
         "The options live in KELMAR.DAT; CONFIG.SYS and AUTOEXEC.BAT are written from\n"
         "CONFIG.OPT and AUTOEXEC.OPT, each found in the current directory or along PATH,\n"
         "and FDCONFIG.SYS and FDAUTO.BAT from FDCONFIG.OPT and FDAUTO.OPT where they are.\n"
         "Environment:\n"
         "  QUENTARO_DRIVES     the drives, C=/srv/dos/c;D=/vm/dos.img (unset: C: is here)\n"
         "  QUENTARO_CWD        the current DOS directory when it is on an image (C:\\UTIL)\n"
         "  QUENTARO_PATH       the DOS PATH word for word (unset: made of the host PATH)\n"
         "  QUENTARO_CAPSLOCK   on or off: the Caps Lock state that /A reads\n"
         "  QUENTARO_RESTART    the command that restarts the DOS machine (/R)\n"
         "  QUENTARO_PALETTE    terminal: the terminal's own 16 colours for the PC's\n"
         "  QUENTARO_MTOOLS_TRACE  a file that each mtools command run is added to\n"
         "  QUENTARO_MTOOLS_TIMEOUT  seconds an mtools command may take (30)\n"
         "  and PATH, HOME, TERM, NO_COLOR, ESCDELAY, TMPDIR as other programs read them\n"
         "See quentaro(1).\n";
}

std::string CompletionWords() {
  std::string words;
  for (const ShellCommand& command : ShellCommands) {
    // So "-h" is offered, while "/?" and "--commands" are not.
    if (command.shown != CommandShown::Nowhere) words += std::string(command.name) + "\n";
  }
  return words;
}

int RunShellCommand(const ShellCommand& command, int count, const char* const* arguments) {
  // Left before the services start, so help and version are printed even where no usable drive is
  // set up.
  if (command.arguments == CommandArguments::Alone) return command.run(count, arguments);
  // The command tail holds the arguments after the command's name.
  InitSystemServices();
  // In place before the command runs, so the first device error it meets is already named and
  // fails the operation.
  platform::CriticalErrorHandler = NameDeviceError;
  return command.run(count, arguments);
}

}  // namespace quentaro
