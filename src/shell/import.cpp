/*
 * Turns the start-up files in the current drive's root into templates, options and sets.
 * ImportStartupFiles first makes the checks that can refuse and reads every file, then writes
 * copies of the originals, the templates and the data file in that order, and reports last. One
 * StartupFile for each file found carries its paths, lines, menu and translated text through these
 * stages, and the one boot menu allowed also steers the translation of the batch files. A failure
 * after writing has begun removes nothing but names what was written.
 */
#include "shell/import.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "core/driver.h"
#include "core/generator.h"
#include "core/option_store.h"
#include "errors/checked_file.h"
#include "errors/error_boxes.h"
#include "errors/report_lines.h"
#include "platform/files.h"
#include "platform/host_text.h"
#include "shell/menu_import.h"

namespace quentaro {

namespace {

// Long enough to tell how long an overlong line is, short enough that a
// file without line ends cannot fill the memory.
constexpr std::size_t ImportedLineLength = 65536;

// Filled in stages: the paths and isConfig when the file is found, lines and menu when it is read,
// imported just before its template is written. menu is read for .SYS files only.
struct StartupFile {
  std::string target;  // "CONFIG.SYS"
  std::string path;    // "C:\CONFIG.SYS"
  std::string templatePath;
  bool isConfig = false;
  std::vector<std::string> lines;
  BootMenu menu;
  ImportedTemplate imported;
};

// Returns true exactly when code ends as 0; otherwise code is the open or read error for the
// caller's message. The result of closing is fetched and dropped, since the lines are already
// read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, std::uint16_t& code) {
  platform::TextFile input;
  platform::OpenTextForReading(input, path);
  code = platform::FetchIoResult();
  if (code != 0) return false;
  code = platform::ReadTextLinesToEnd(input, ImportedLineLength, lines);
  platform::CloseText(input);
  platform::FetchIoResult();
  return code == 0;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines,
                std::uint16_t& code) {
  platform::TextFile output;
  platform::CreateTextForWriting(output, path);
  code = platform::FetchIoResult();
  if (code != 0) return false;
  for (const std::string& line : lines) {
    platform::WriteTextLine(output, line);
    code = platform::FetchIoResult();
    if (code != 0) {
      // The mark has to come before CloseText below. Leaving the loop keeps the first error, which
      // the next line's result would replace in code.
      platform::AbandonOnClose(output);
      break;
    }
  }
  platform::CloseText(output);
  const std::uint16_t closeCode = platform::FetchIoResult();
  if (code == 0) code = closeCode;
  return code == 0;
}

// Where the original of a start-up file is kept: "C:\\CONFIG.OLD".
std::string KeptCopyOf(const StartupFile& file) {
  return file.path.substr(0, file.path.rfind('.')) + ".OLD";
}

// Copies the bytes and the date and time of a file, replacing nothing.
bool CopyFile(const std::string& from, const std::string& to, std::uint16_t& code) {
  platform::BinaryFile input, output;
  platform::OpenBinaryForReading(input, from);
  code = platform::FetchIoResult();
  if (code != 0) return false;
  std::uint32_t stamp = 0;
  const bool stamped = platform::GetFileTime(input, stamp);
  platform::FetchIoResult();
  platform::CreateBinary(output, to);
  code = platform::FetchIoResult();
  if (code == 0) {
    char buffer[4096];
    // Each step runs only while code is 0, so the first error is the one returned. A 10000-byte
    // file goes in pieces of 4096, 4096 and 1808 when the reads come back full.
    while (code == 0 && !platform::AtEndBinary(input)) {
      const std::uint16_t got = platform::ReadBinary(input, buffer, sizeof buffer);
      code = platform::FetchIoResult();
      // A read that gives nothing without an error must end the loop, or it could turn forever
      // short of the end.
      if (code == 0 && got == 0) break;
      if (code == 0) platform::WriteBinary(output, buffer, got);
      if (code == 0) code = platform::FetchIoResult();
    }
    // Only after the last write, which would otherwise set the time anew.
    if (code == 0 && stamped) platform::SetFileTime(output, stamp);
    if (code == 0) code = platform::FetchIoResult();
    platform::CloseBinary(output);
    if (code == 0) code = platform::FetchIoResult();
    platform::FetchIoResult();
  }
  platform::CloseBinary(input);
  platform::FetchIoResult();
  return code == 0;
}

// A host path as a POSIX shell takes it, in single quotes where needed.
std::string ShellWord(const std::string& text) {
  const std::string escaped = platform::EscapeControlBytes(text);
  if (escaped.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                "/._-+@:,=") == std::string::npos) {
    return escaped;
  }
  std::string quoted = "'";
  // No single quote can stand inside single quotes, so each one closes them, adds an escaped quote
  // and opens them again: it's becomes 'it'\''s'.
  for (const char c : escaped) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The host commands that put the original back and take the template away:
// cp and rm on a folder drive, mcopy and mdel inside an image.
void PrintWayBack(std::ostream& out, const std::vector<StartupFile>& files) {
  out << "To go back, put the originals back and remove the templates:\n";
  for (const StartupFile& file : files) {
    const std::string copy = platform::HostPathOf(KeptCopyOf(file));
    const std::string original = platform::HostPathOf(file.path);
    const std::string templ = platform::HostPathOf(file.templatePath);
    if (platform::HasHostPath(file.path)) {
      out << "  cp -p " << ShellWord(copy) << ' ' << ShellWord(original) << " && rm "
          << ShellWord(templ) << '\n';
      continue;
    }
    // A path in an image reads like /vm/dos.img::/CONFIG.OLD. The part before the "::" goes to -i,
    // and the rest keeps its "::", by which mtools names that image.
    const std::size_t inside = copy.find("::");
    const std::string image = copy.substr(0, inside);
    const auto within = [&](const std::string& path) {
      return ShellWord(path.substr(path.find("::")));
    };
    out << "  mcopy -o -m -i " << ShellWord(image) << ' ' << within(copy) << ' ' << within(original)
        << " && mdel -i " << ShellWord(image) << ' ' << within(templ) << '\n';
  }
}

// Refuses to replace a template, also one a run would find elsewhere.
bool TemplateInTheWay(const std::string& root) {
  // Goes through all the targets, not only those present: an FDCONFIG.OPT refuses the import even
  // when the root has only CONFIG.SYS.
  for (const std::string_view target : StartupFiles) {
    std::string found = root + TemplateNameOf(target);
    std::string output;
    if (!NameExists(found) && !LocateTemplate(target, found, output)) continue;
    WriteReportLine(platform::FullDosPath(found) +
                    " is there already: --import replaces no template");
    return true;
  }
  return false;
}

// Only texts count. Flags that are on without a description or a set name do not stop the import,
// and StoreMenu may replace them.
bool StoreInUse() {
  for (const OptionEntry& option : OptionStore.options) {
    if (!option.description.Empty()) return true;
  }
  for (const OptionSet& set : OptionStore.sets) {
    if (!set.name.Empty()) return true;
  }
  return false;
}

// The name of what a set holds.
std::string TextOf(const BootMenu& menu, int item) {
  return item == EveryOptionOff ? menu.zeroText : menu.items[item].text;
}

// Changes OptionStore in memory only; SaveOptionStore has to follow. Item i becomes option i, so
// the menu may have no more items than there are options.
void StoreMenu(const BootMenu& menu) {
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    OptionStore.options[i].description = menu.items[i].text;
  }
  const std::array<int, SetCount> sets = SetItemsOf(menu);
  for (std::size_t k = 0; k < SetCount; ++k) {
    if (sets[k] == LeftAlone) continue;
    OptionSet& set = OptionStore.sets[k];
    set.name = TextOf(menu, sets[k]);
    for (int i = 0; i < OptionCount; ++i) set.flags[i] = i == sets[k] ? 1 : 0;
  }
  // Covers the options beyond the menu too, so a flag left on in the loaded store goes off and at
  // most the default item is on.
  for (int i = 0; i < OptionCount; ++i) {
    OptionStore.options[i].flag = menu.defaultItem == i ? 1 : 0;
  }
}

std::string WhatBecameOf(const StartupFile& file, const BootMenu& menu) {
  if (file.isConfig && file.menu.kind != MenuKind::None) {
    const std::size_t count = file.menu.items.size();
    return "a menu of " + std::to_string(count) + (count == 1 ? " item" : " items") +
           ", each an option";
  }
  if (file.isConfig || menu.kind == MenuKind::None) return "every line always written";
  if (file.imported.sectionsTranslated) {
    return "the GOTO %CONFIG% sections under the letters of their items";
  }
  return "every line always written, after CONFIG is set for the chosen item";
}

// Pads text (code page 437, one character a byte) to width characters.
std::string Padded(std::string_view pcText, std::size_t width) {
  std::string text = platform::HostTextOf(pcText);
  // The width is counted on the code page text, because the host text can take more bytes. A
  // 4-character text with one accented letter may be 5 bytes in UTF-8 and still gets 6 blanks for
  // a width of 10. Longer text is not cut.
  text.append(pcText.size() < width ? width - pcText.size() : 0, ' ');
  return text;
}

// Must come after StoreMenu: descriptions and sets are read back from OptionStore, so the report
// shows them as stored.
void PrintMenu(std::ostream& out, const BootMenu& menu) {
  out << "Options (" << platform::FullDosPath(DataFileName) << "):\n";
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    const OptionEntry& option = OptionStore.options[i];
    out << "  " << static_cast<char>('A' + i) << "  "
        << Padded(option.description.View(), option.description.Capacity())
        << "  CONFIG=" << platform::HostTextOf(menu.items[i].configValue) << '\n';
  }
  if (menu.zeroWithoutOption) {
    out << "  -  " << Padded(menu.zeroText.substr(0, 29), 29) << "  CONFIG=0 (every option off)\n";
  }
  out << "Sets:\n";
  const std::array<int, SetCount> sets = SetItemsOf(menu);
  for (std::size_t k = 0; k < SetCount; ++k) {
    if (sets[k] == LeftAlone) continue;
    const OptionSet& set = OptionStore.sets[k];
    const std::string letters = SetLetters(set);
    out << "  " << k << "  " << Padded(set.name.View(), set.name.Capacity()) << "  " << letters
        << (letters.empty() ? "-" : "")
        << (k == DefaultSetOf(menu) ? "  (the menu's default, and the options now)" : "") << '\n';
  }
}

int PrintFindings(std::ostream& out, const std::vector<StartupFile>& files) {
  int status = ImportDone;
  for (const StartupFile& file : files) {
    std::vector<ImportFinding> findings = file.imported.findings;
    if (file.isConfig) {
      findings.insert(findings.end(), file.menu.findings.begin(), file.menu.findings.end());
    }
    std::stable_sort(
        findings.begin(), findings.end(),
        [](const ImportFinding& a, const ImportFinding& b) { return a.line < b.line; });
    for (const ImportFinding& finding : findings) {
      out << file.path;
      if (finding.line != 0) out << ':' << finding.line;
      out << (finding.warning ? ": warning: " : ": note: ") << finding.text << '\n';
      if (finding.warning) status = ImportKeptLines;
    }
  }
  return status;
}

// A template a run from here would not find is of no use until it is. The
// folder's name comes as it may go to a terminal, control bytes escaped.
void NoteTemplatesNotFound(std::ostream& out, const std::vector<StartupFile>& files) {
  for (const StartupFile& file : files) {
    std::string found, output;
    if (LocateTemplate(file.target, found, output) && found == file.templatePath) continue;
    out << file.templatePath << ": note: a run in "
        << platform::EscapeControlBytes(platform::CurrentDosDirectory())
        << " does not find it (it looks in the current directory and along PATH)\n";
  }
}

// After a failure: the templates written before it stand in the way of
// the next import.
void SayWhatWasWritten(const std::vector<std::string>& written) {
  if (written.empty()) return;
  std::string names;
  for (const std::string& name : written) names += (names.empty() ? "" : ", ") + name;
  WriteReportLine("written before the failure: " + names + "; remove " +
                  (written.size() > 1 ? "them" : "it") + " to import again");
}

}  // namespace

int ImportStartupFiles(std::ostream& out) {
  // From C:\UTIL this gives C:\, so the import works on the current drive only.
  const std::string root = platform::CurrentDosDirectory().substr(0, 2) + "\\";
  std::vector<StartupFile> files;
  for (const std::string_view target : StartupFiles) {
    StartupFile file;
    file.target = target;
    file.path = root + std::string(target);
    if (!NameExists(file.path)) continue;
    file.templatePath = root + TemplateNameOf(target);
    file.isConfig = target.substr(target.size() - 4) == ".SYS";
    files.push_back(file);
  }
  if (files.empty()) {
    WriteReportLine("no start-up file (CONFIG.SYS, AUTOEXEC.BAT, FDCONFIG.SYS or FDAUTO.BAT) in " +
                    root);
    return ImportTrouble;
  }
  if (TemplateInTheWay(root)) return ImportTrouble;
  // All the names are checked before the first copy is made, so a clash at the last file leaves
  // nothing half done.
  for (const StartupFile& file : files) {
    if (!NameExists(KeptCopyOf(file))) continue;
    WriteReportLine(KeptCopyOf(file) + " is there already: --import keeps " + file.path +
                    " under that name and replaces nothing");
    return ImportTrouble;
  }

  LoadOptionStoreUnderLock();
  // A store that did not load could pass StoreInUse as unused and then be saved over.
  if (LastIoCode != 0 || DataFileLoadFailed) return ImportTrouble;
  if (StoreInUse()) {
    WriteReportLine(platform::FullDosPath(DataFileName) +
                    " holds descriptions or named sets already: --import replaces none");
    return ImportTrouble;
  }

  BootMenu menu;
  std::string menuFile;
  for (StartupFile& file : files) {
    std::uint16_t code = 0;
    if (!ReadLines(file.path, file.lines, code)) {
      WriteReportLine(file.path + ": cannot be read (" + ErrorMessageOf(code) + ")");
      return ImportTrouble;
    }
    if (!file.isConfig) continue;
    file.menu = ReadBootMenu(file.lines);
    if (file.menu.kind == MenuKind::None) continue;
    if (!menuFile.empty()) {
      WriteReportLine(menuFile + " and " + file.path +
                      " both hold a boot menu: --import takes one menu only");
      return ImportTrouble;
    }
    menu = file.menu;
    menuFile = file.path;
  }

  std::vector<std::string> written;
  // The copies come before any template: once a template is there, a run may write the start-up
  // file anew, and the original must be kept by then.
  for (const StartupFile& file : files) {
    std::uint16_t code = 0;
    if (!CopyFile(file.path, KeptCopyOf(file), code)) {
      WriteReportLine(KeptCopyOf(file) + ": cannot be written (" + ErrorMessageOf(code) + ")");
      SayWhatWasWritten(written);
      return ImportTrouble;
    }
    written.push_back(KeptCopyOf(file));
  }
  for (StartupFile& file : files) {
    // Batch files need the shared menu, which is complete only after the loop that read every
    // file.
    file.imported = file.isConfig ? ImportConfigLines(file.lines, file.menu)
                                  : ImportBatchLines(file.lines, menu);
    std::uint16_t code = 0;
    if (!WriteLines(file.templatePath, file.imported.lines, code)) {
      WriteReportLine(file.templatePath + ": cannot be written (" + ErrorMessageOf(code) + ")");
      SayWhatWasWritten(written);
      return ImportTrouble;
    }
    written.push_back(file.templatePath);
  }
  StoreMenu(menu);
  LastIoCode = 0;
  if (!SaveOptionStore()) {
    SayWhatWasWritten(written);
    return ImportTrouble;
  }

  for (const StartupFile& file : files) {
    out << file.path << " -> " << file.templatePath << ": " << WhatBecameOf(file, menu) << '\n';
  }
  if (!menu.items.empty()) PrintMenu(out, menu);
  const int status = PrintFindings(out, files);
  // Only adds notes; the status from PrintFindings stays as it is.
  NoteTemplatesNotFound(out, files);
  std::string copies;
  for (const StartupFile& file : files) copies += (copies.empty() ? "" : ", ") + KeptCopyOf(file);
  out << "The start-up files stay as they are until the next run, which writes them anew from "
         "the templates; their originals are kept as "
      << copies << ".\n";
  PrintWayBack(out, files);
  return status;
}

int RunImport(int, const char* const*) {
  return ImportStartupFiles(std::cout);
}

}  // namespace quentaro
