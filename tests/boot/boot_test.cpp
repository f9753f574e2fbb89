// A real DOS judges the start-up files the program writes: the FreeDOS
// kernel and shell of tests/boot/freedos, booted headless in QEMU from a
// copy of the disk that the freedos_disk fixture makes once per test run
// (boot.sh), show on the screen what the files carried out and leave the
// environment in a file, which compare.py sums up. The boots of a test run
// side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/host_files.h"
#include "e2e/run_binary.h"
#include "support/disk_images.h"

namespace quentaro::boot {
namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;

const std::string Harness = std::string(QUENTARO_SOURCE_DIR) + "/tests/boot/";
const std::string MadeDisk = QUENTARO_BOOT_DISK;  // by the test freedos_disk

// The disk's FAT partition starts at 1 MiB.
std::string Partition(const std::string& disk) {
  return disk + "@@1M";
}

std::string MissingBootTools() {
  const ts::ToolRun run = ts::RunTool({"bash", Harness + "boot.sh", "missing"});
  if (run.status != 0) return "bash";
  std::string missing = run.output;
  while (!missing.empty() && missing.back() == '\n') missing.pop_back();
  return missing;
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

struct Boot {
  std::string disk;
  std::string out;  // boot.sh's output folder
  std::string key;  // typed at the menu; "" lets MENUDEFAULT's timer decide
};

// What compare.py makes of a boot: its sections ("config-screen",
// "autoexec-screen", "environment (sorted)", ...) and their lines.
using Summary = std::map<std::string, std::vector<std::string>>;

Summary SummaryOf(const std::string& out) {
  const ts::ToolRun run = ts::RunTool({"python3", Harness + "compare.py", out});
  Summary summary;
  std::string section;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      summary[section];
    } else if (line.rfind("   ", 0) == 0) {
      summary[section].push_back(line.substr(3));
    }
  }
  return summary;
}

class BootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUENTARO_SKIP_WITHOUT(MissingBootTools());
    folder_ = e2e::MakeTempFolder("quentaro-boot");
    // Run outside CTest, the test makes a disk of its own.
    disk_ = MadeDisk;
    if (!fs::exists(disk_)) {
      disk_ = folder_ + "/freedos.img";
      const ts::ToolRun made = ts::RunTool({"bash", Harness + "boot.sh", "make", disk_});
      ASSERT_EQ(made.status, 0) << made.output;
    }
  }
  void TearDown() override {
    if (!folder_.empty()) e2e::RemoveFolderTree(folder_);
  }

  // A fresh copy of the bootable disk holding the given root files.
  std::string Disk(const std::string& name, const std::map<std::string, std::string>& files) {
    const std::string disk = folder_ + "/" + name + ".img";
    EXPECT_EQ(ts::RunTool({"cp", "--sparse=always", disk_, disk}).status, 0);
    for (const auto& [file, bytes] : files) {
      EXPECT_TRUE(ts::PutImageFile(Partition(disk), "::/" + file, bytes)) << file;
    }
    return disk;
  }

  std::string FileOf(const std::string& disk, const std::string& file) {
    return ts::GetImageFile(Partition(disk), "::/" + file).value_or("(not there)\n");
  }

  // The program in its command-line mode on the disk's partition as C:.
  e2e::RunResult Run(const std::string& disk, const std::vector<std::string>& arguments) {
    e2e::RunOptions options;
    options.workingDirectory = folder_;
    options.environment["QUENTARO_DRIVES"] = "C=" + disk + ":1";
    return e2e::RunProgram(arguments, options);
  }

  std::string Out(const std::string& name) { return folder_ + "/" + name; }

  // Boots every disk at once; each ends when its DONE.TXT appears (typed
  // at the first prompt with --probe).
  void BootAll(const std::vector<Boot>& boots) {
    std::vector<std::future<ts::ToolRun>> runs;
    for (const Boot& boot : boots) {
      std::vector<std::string> argv = {"bash",   Harness + "boot.sh", "run",       boot.disk,
                                       boot.out, "--probe",           "--timeout", "90"};
      if (!boot.key.empty()) argv.insert(argv.end(), {"--key", boot.key});
      runs.push_back(std::async(std::launch::async, [argv] { return ts::RunTool(argv); }));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const ts::ToolRun run = runs[i].get();
      EXPECT_EQ(run.status, 0) << boots[i].out << " did not end with its DONE.TXT:\n"
                               << run.output << e2e::ReadWholeFile(boots[i].out + "/screen.txt");
    }
  }

  std::string folder_;
  std::string disk_;  // the bootable disk the copies are made of
};

// ---------------------------------------------------------------------------
// The FreeDOS pair a run generates carries out exactly the template lines
// whose conditions hold, in the templates' order: each condition of the
// table stands before an ECHO and a SET in FDCONFIG.OPT and in FDAUTO.OPT,
// and every run of options A, B and C is booted.

struct Condition {
  const char* text;     // "" for a line that starts with a blank
  const char* holdsIn;  // the option states it holds in ("-" is all off)
};

const Condition Conditions[] = {
    {"", "- A B C AB AC BC ABC"},
    {"A", "A AB AC ABC"},
    {"a", "- B C BC"},
    {"BC", "B C AB AC BC ABC"},
    {"B&c", "B AB"},
    {"A|B&C", "AC BC ABC"},
    {"Bc", "- A B AB BC ABC"},
    {"A&B&C", "ABC"},
    {"Ab", "- A C AB AC ABC"},
    {"a&b", "- C"},
    {"aBc", "- A B C AB BC ABC"},
    {"b|c&A", "A AB AC"},
    {"A&", ""},
};

bool Holds(const Condition& condition, const std::string& state) {
  for (const std::string& word : Words(condition.holdsIn)) {
    if (word == state) return true;
  }
  return false;
}

std::string Line(const Condition& condition, const std::string& text) {
  return std::string(condition.text) + " " + text;
}

class GeneratedPairTest : public BootTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(GeneratedPairTest, CarriesOutTheLinesWhoseConditionsHold) {
  const std::string state = GetParam();
  std::vector<std::string> config, batch = {" @ECHO OFF"};
  std::vector<std::string> configScreen, batchScreen;
  std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM"};
  std::string last;
  for (std::size_t i = 0; i < std::size(Conditions); ++i) {
    const Condition& condition = Conditions[i];
    const std::string n = std::to_string(i + 1);
    config.push_back(Line(condition, "ECHO Config line " + n));
    config.push_back(Line(condition, "SET CFG" + n + "=on"));
    batch.push_back(Line(condition, "ECHO Batch line " + n));
    batch.push_back(Line(condition, "SET BAT" + n + "=on"));
    batch.push_back(Line(condition, "SET LAST=" + n));
    if (!Holds(condition, state)) continue;
    configScreen.push_back("Config line " + n);
    batchScreen.push_back("Batch line " + n);
    environment.push_back("CFG" + n + "=on");
    environment.push_back("BAT" + n + "=on");
    last = n;
  }
  environment.push_back("LAST=" + last);
  std::sort(environment.begin(), environment.end());
  // The generator ends the file after the line holding ".BAT".
  config.push_back(" SHELL=C:\\COMMAND.COM /E:1024 /P=C:\\FDAUTO.BAT");
  config.push_back(" ECHO Config line after the shell");

  const std::string disk =
      Disk("pair", {{"FDCONFIG.OPT", CrLf(config)}, {"FDAUTO.OPT", CrLf(batch)}});
  std::vector<std::string> arguments = {"/C"};
  for (const char letter : state) {
    if (letter != '-') arguments.push_back(std::string(1, letter) + "+");
  }
  const e2e::RunResult run = Run(disk, arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  BootAll({{disk, Out("boot"), ""}});
  Summary summary = SummaryOf(Out("boot"));
  const std::string files = FileOf(disk, "FDCONFIG.SYS") + FileOf(disk, "FDAUTO.BAT");
  EXPECT_EQ(summary["config-screen"], configScreen) << files;
  EXPECT_EQ(summary["autoexec-screen"], batchScreen) << files;
  EXPECT_EQ(summary["environment (sorted)"], environment) << files;
}

INSTANTIATE_TEST_SUITE_P(OptionStates, GeneratedPairTest,
                         ::testing::Values("-", "A", "B", "C", "AB", "AC", "BC", "ABC"),
                         [](const auto& info) {
                           return std::string(info.param) == "-" ? std::string("none")
                                                                 : std::string(info.param);
                         });

// ---------------------------------------------------------------------------
// A digit menu of FDCONFIG.SYS: every choice the kernel offers, booted from
// the original files with its key, carries out what the files --import and
// then a run with "/Ln" wrote carry out, booted with no menu; and the boot
// nobody touches (MENUDEFAULT decides) is that of a run that changes no
// option after the import.

struct DigitMenu {
  const char* name;
  std::vector<std::string> config;  // FDCONFIG.SYS
  std::vector<std::string> batch;   // FDAUTO.BAT
  const char* offered;              // the kernel's prompt: 0 and the digits of the lines
  const char* defaultKey;           // typed for the default: "" where a timer runs
  std::map<std::string, std::vector<std::string>> others = {};  // more files of the root
};

const std::string Shell = "SHELL=C:\\COMMAND.COM /E:1024 /P=C:\\FDAUTO.BAT";

// As the kernel and the shell treat these menus (seen in boots): the kernel
// offers 0 and the digits that prefix lines (not those of the MENU lines)
// and ignores any other key; without MENUDEFAULT no timer runs and Enter
// takes choice 0. The shell takes no label with a blank after its colon,
// and ends the batch file with a message at a GOTO to no label. Timers of
// three seconds leave a loaded machine time to take the key first.
const DigitMenu DigitMenus[] = {
    {"prefixes",
     {"MENU 1 - First", "MENU 2 - Second", "MENU 3 - Third", "MENUDEFAULT=2,3", "ECHO Plain line",
      "1?ECHO Only one", "23?ECHO Two or three", "123?SET ALL=yes", "0?ECHO Zero only",
      "!ECHO Never traced", "31?SET ODD=yes", Shell},
     {"@ECHO OFF", "ECHO Menu choice %CONFIG%"},
     "0123",
     ""},
    {"unused_default",
     {"MENU 1 - Network", "MENU 2 - Plain", "MENUDEFAULT=5,3", "1?SET NET=on", "2?ECHO Plain start",
      "12?ECHO Either", Shell},
     {"@ECHO OFF", "IF \"%CONFIG%\"==\"5\" ECHO The default that no line uses",
      "ECHO Chosen %CONFIG%"},
     "012",
     ""},
    {"no_default",
     {"MENU 1 - One", "MENU 3 - Three", "1?ECHO One", "3?ECHO Three", "0?ECHO None", Shell},
     {"@ECHO OFF", "ECHO Chosen %CONFIG%"},
     "013",
     "ret"},
    {"goto_sections",
     {"MENU 1 - Windows", "MENU 2 - Network", "MENU 3 - Safe mode", "MENUDEFAULT=3,3", Shell,
      "; memory for the first two", "12?SET HIMEM=loaded", "REM the safe one",
      "3?ECHO Safe configuration"},
     {"@ECHO OFF", "REM the same for every choice", "SET TEMP=C:\\TEMP", ":: then by choice",
      "GOTO %CONFIG%", ":1", "ECHO Starting Windows", "SET WIN=yes", ":2", "ECHO Network up",
      "GOTO END", ":3", "ECHO Safe mode", "GOTO END", ":0", "ECHO No choice", ":END",
      "ECHO Finished %CONFIG%"},
     "0123",
     ""},
    {"label_with_a_blank",
     {"MENU 1 - One", "MENU 2 - Two", "MENUDEFAULT=2,3", "1?SET ONE=yes", "2?SET TWO=yes", Shell},
     {"@ECHO OFF", "GOTO %CONFIG%", ":0", "ECHO Zero", "GOTO END", ": 1",
      "ECHO After a label with a blank", ":1", "ECHO Section one", "GOTO END", ":2",
      "ECHO Section two", ":END", "ECHO End %CONFIG%"},
     "012",
     ""},
    {"lower_case_and_blanks",
     {"menu 1 - One", "menu 2 - Two", "menudefault=2, 3", "1? set ONE=yes", "  2?echo Two chosen",
      "12?  echo Either", "shell=C:\\COMMAND.COM /E:1024 /P=C:\\FDAUTO.BAT"},
     {"@echo off", "echo Chosen %CONFIG%"},
     "012",
     ""},
    {"no_label_for_choice_0",
     {"MENU 1 - One", "MENU 2 - Two", "MENUDEFAULT=2,3", "1?SET ONE=yes", "2?SET TWO=yes", Shell},
     {"@ECHO OFF", "GOTO %CONFIG%", ":1", "ECHO Section one", ":2", "ECHO Section two"},
     "012",
     ""},
    {"call_in_a_section",
     {"MENU 1 - Local", "MENU 2 - Network", "MENUDEFAULT=2,3", "1?SET NET=off", "2?SET NET=on",
      Shell},
     {"@ECHO OFF", "GOTO %CONFIG%", ":0", ":1", "ECHO Local only", "GOTO END", ":2",
      "CALL C:\\NET.BAT", "ECHO Back from NET.BAT", ":END", "ECHO Done with %CONFIG%"},
     "012",
     "",
     {{"NET.BAT", {"@ECHO Network started by %0"}}}},
    {"bat_in_if_and_long_path",
     {"MENU 1 - Tools", "MENU 2 - Setup", "MENUDEFAULT=1,3", "1?SET MODE=tools", "2?SET MODE=setup",
      Shell},
     {"@ECHO OFF", "IF \"%0\"==\"C:\\FDAUTO.BAT\" SET STARTED=yes",
      "SET PATH=C:\\FREEDOS\\BIN;C:\\FREEDOS\\LINKS;C:\\TOOLS\\EDITORS;C:\\TOOLS\\ARCHIVE;"
      "C:\\DEVEL\\COMPILER\\BIN;C:\\DEVEL\\ASSEMBLR;C:\\NET\\CLIENT;C:\\GAMES\\ARCADE",
      "IF \"%CONFIG%\"==\"2\" ECHO Run SETUP.BAT next", "ECHO Path set for %CONFIG%",
      "SET AUTOFILE=%0"},
     "012",
     ""},
};

// One boot of a menu: a digit it offers, or 'd' for the default.
struct MenuBoot {
  std::size_t menu;
  char choice;
};

std::vector<MenuBoot> MenuBoots() {
  std::vector<MenuBoot> boots;
  for (std::size_t i = 0; i < std::size(DigitMenus); ++i) {
    for (const char* digit = DigitMenus[i].offered; *digit != '\0'; ++digit) {
      boots.push_back({i, *digit});
    }
    boots.push_back({i, 'd'});
  }
  return boots;
}

void PrintTo(const MenuBoot& boot, std::ostream* out) {
  *out << DigitMenus[boot.menu].name << " " << boot.choice;
}

class DigitMenuTest : public BootTest, public ::testing::WithParamInterface<MenuBoot> {};

TEST_P(DigitMenuTest, TheImportedSetBootsAsTheChoice) {
  const DigitMenu& menu = DigitMenus[GetParam().menu];
  const char choice = GetParam().choice;
  std::map<std::string, std::string> originals = {{"FDCONFIG.SYS", CrLf(menu.config)},
                                                  {"FDAUTO.BAT", CrLf(menu.batch)}};
  for (const auto& [name, lines] : menu.others) originals[name] = CrLf(lines);
  const std::string original = Disk("original", originals);
  const std::string imported = Disk("imported", originals);
  const e2e::RunResult import = Run(imported, {"--import"});
  ASSERT_LE(import.status, 1) << import.out << import.err;
  const std::string set = choice == 'd' ? "/NOS" : std::string("/L") + choice;
  const e2e::RunResult run = Run(imported, {set});
  ASSERT_EQ(run.status, 0) << run.err;

  const std::string key = choice == 'd' ? menu.defaultKey : std::string(1, choice);
  BootAll({{original, Out("original"), key}, {imported, Out("imported"), ""}});
  if (choice == 'd') {
    const std::string prompt = std::string("Select from Menu [") + menu.offered + "]";
    EXPECT_NE(e2e::ReadWholeFile(Out("original/transcript.txt")).find(prompt), std::string::npos)
        << "the kernel offers other choices than " << menu.offered << ":\n"
        << e2e::ReadWholeFile(Out("original/transcript.txt"));
  }
  const std::string menuFile = Out("FDCONFIG.SYS");
  e2e::WriteWholeFile(menuFile, originals.at("FDCONFIG.SYS"));
  const ts::ToolRun compared = ts::RunTool({"python3", Harness + "compare.py", "--menu-from",
                                            menuFile, Out("original"), Out("imported")});
  EXPECT_EQ(compared.status, 0) << "A: the original files with " << (key.empty() ? "no key" : key)
                                << ", B: after --import and " << set << "\n"
                                << compared.output << "--import said:\n"
                                << import.out << import.err << "FDCONFIG.SYS written:\n"
                                << FileOf(imported, "FDCONFIG.SYS") << "FDAUTO.BAT written:\n"
                                << FileOf(imported, "FDAUTO.BAT");
}

INSTANTIATE_TEST_SUITE_P(Menus, DigitMenuTest, ::testing::ValuesIn(MenuBoots()),
                         [](const auto& info) {
                           const MenuBoot& boot = info.param;
                           return std::string(DigitMenus[boot.menu].name) +
                                  (boot.choice == 'd' ? std::string("_default")
                                                      : std::string("_choice") + boot.choice);
                         });

}  // namespace
}  // namespace quentaro::boot
