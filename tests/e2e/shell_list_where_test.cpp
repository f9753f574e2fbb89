// The shell commands --list and --where of the real program on temporary
// drives: the options and sets as text and as JSON, where each file a run
// uses lies on the host, their statuses, and that they write nothing.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/shell_commands_test.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::DataFile;

// Runs the built program on drives filled for the occasion and holds its --list and --where output
// against expected text. Each test lays out the files first, then sets options_ where the run
// needs another folder or environment, calls Run, and checks status and streams. Listings are
// matched as raw text for layout and parsed as JSON for values. Two of the tests take a snapshot
// after the last write and compare it after the runs, which shows that the commands change
// nothing. This first one runs once on a folder and once on an image.
TEST_P(ShellCommandsOnDrives, ListShowsOptionsAndSets) {
  WriteDrive();
  const DriveSnapshot before = AgeAndSnapshot();
  const RunResult text = Run({"--list"});
  EXPECT_EQ(text.status, 0) << text.err;
  const std::string head = "Options:\n  A  on   Mouse\n  B  off\n  C  off\n";
  // Only the front of the output is held fixed. When the output is shorter than head, substr
  // returns what there is, so the comparison fails instead of throwing.
  EXPECT_EQ(text.out.substr(0, head.size()), head);
  // The leading line break ties the match to the start of a row, and the closing one shows that
  // nothing follows: set 0 has neither a name nor letters.
  EXPECT_NE(text.out.find("\nSets:\n  0  unnamed\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n  3  Games                 BD\n"), std::string::npos) << text.out;

  const RunResult json = Run({"--list", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  // Four backslashes in the literal are two in the output, which is how JSON writes the single one
  // in C:\KELMAR.DAT.
  EXPECT_NE(json.out.find("\"dataFile\": \"C:\\\\KELMAR.DAT\""), std::string::npos) << json.out;
  // Matching raw text across two lines also fixes the order of the keys and the indent of two,
  // which a parsed document would not show.
  EXPECT_NE(json.out.find("\"dataFile\": \"C:\\\\KELMAR.DAT\",\n  \"dataFileHostPath\": \"" +
                          ShownPath("KELMAR.DAT") + "\""),
            std::string::npos)
      << json.out;
  EXPECT_NE(
      json.out.find("\"letter\": \"A\",\n      \"on\": true,\n      \"description\": \"Mouse\""),
      std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"digit\": \"3\",\n      \"name\": \"Games\",\n      \"letters\": [\n"
                          "        \"B\",\n        \"D\"\n      ]"),
            std::string::npos)
      << json.out;
  // Covers the text run and the JSON run together, since the snapshot was taken before both.
  EXPECT_EQ(Snapshot(), before);

  // An unknown word after --list is an error, not something to skip: status 2 and an empty
  // standard output, so a reader of the output gets no partial list.
  const RunResult wrong = Run({"--list", "--yaml"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
}

// An option or a set's letter is on for every flag byte but 0, in the text,
// in the JSON and in the files a run would write alike.
TEST_F(ShellCommandsTest, ListTakesEveryFlagByteButZeroAsOn) {
  struct Flag {
    std::uint8_t byte;
    bool on;
  };
  // The values tell "not 0" from narrower tests: 2 and 0x80 have the lowest bit clear, 0x80 and
  // 0xFF are negative as signed bytes, and 0x7F is the largest that is not.
  const Flag flags[] = {{0, false}, {1, true}, {2, true}, {0x7F, true}, {0x80, true}, {0xFF, true}};
  DataFile data;
  std::string config;
  std::string setLetters;
  // Entry i belongs to the letter 'A' + i, so A gets 0, B gets 1 and F gets 0xFF. The checking
  // loop below relies on the same pairing.
  for (std::size_t i = 0; i < std::size(flags); ++i) {
    const char letter = static_cast<char>('A' + i);
    // The same byte goes to the option itself and to that letter in set 5, so one table serves
    // both listings.
    data.Flag(letter, flags[i].byte).SetFlag(5, letter, flags[i].byte);
    // One template line per letter, such as "B LINE B": the first column names the option it
    // depends on, and the rest is what a preview shows when that option is on.
    config += std::string(1, letter) + " LINE " + letter + "\r\n";
    // Ends up as "BCDEF", since only A has the byte 0.
    if (flags[i].on) setLetters += letter;
  }
  Write("KELMAR.DAT", data.Bytes());
  Write("CONFIG.OPT", config);

  const RunResult text = Run({"--list"});
  EXPECT_EQ(text.status, 0) << text.err;
  const RunResult json = Run({"--list", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  // The last argument turns exceptions off: text that is no JSON gives a discarded value, which
  // the next line reports along with the output.
  const nlohmann::json list = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_FALSE(list.is_discarded()) << json.out;
  // Has to be an ASSERT: the loop below indexes this array, and indexing a constant array past its
  // end is undefined.
  ASSERT_EQ(list["options"].size(), 26u);
  const RunResult preview = Run({"--preview"});
  EXPECT_EQ(preview.status, 0) << preview.err;

  for (std::size_t i = 0; i < std::size(flags); ++i) {
    const char letter = static_cast<char>('A' + i);
    SCOPED_TRACE("flag byte " + std::to_string(flags[i].byte));
    // The line break right after the state also demands that no description follows, as none was
    // given to these letters.
    EXPECT_NE(text.out.find(std::string("\n  ") + letter + (flags[i].on ? "  on\n" : "  off\n")),
              std::string::npos)
        << text.out;
    EXPECT_EQ(list["options"][i]["letter"], std::string(1, letter));
    EXPECT_EQ(list["options"][i]["on"], flags[i].on);
    // Both sides are booleans, so a line that shows for an option that is off fails just as a
    // missing one does. The template ends its lines with CR LF, but the preview prints LF alone.
    EXPECT_EQ(preview.out.find(std::string("LINE ") + letter + "\n") != std::string::npos,
              flags[i].on)
        << preview.out;
  }
  EXPECT_NE(text.out.find("\n  5  unnamed               " + setLetters + "\n"), std::string::npos)
      << text.out;
  std::string jsonLetters;
  // The JSON holds the letters as an array of one-letter strings. Joined, they compare with the
  // text listing's letters in content and in order.
  for (const auto& letter : list["sets"][5]["letters"]) jsonLetters += letter.get<std::string>();
  EXPECT_EQ(jsonLetters, setLetters);
}

// A host folder whose name is no UTF-8 shows in the JSON with U+FFFD where
// its bytes are; the rest stays as it is.
TEST_F(ShellCommandsTest, ListJsonTakesHostPathsThatAreNoUtf8) {
  // The byte 0xFF occurs nowhere in valid UTF-8, so this name cannot go into JSON unchanged.
  const std::string folder = root_ + "/dos\xFF";
  fs::create_directory(folder);
  WriteWholeFile(folder + "/kelmar.dat", DataFile().Bytes());
  options_.workingDirectory = folder;
  const RunResult json = Run({"--list", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  const nlohmann::json list = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_FALSE(list.is_discarded()) << json.out;
  // The host path keeps its lower case, while the DOS path below shows the same names in upper
  // case. Only the one bad byte is replaced, in both.
  EXPECT_EQ(list["dataFileHostPath"], fs::canonical(root_).string() + "/dos\uFFFD/kelmar.dat");
  EXPECT_EQ(list["dataFile"], "C:\\DOS\uFFFD\\KELMAR.DAT");
}

// --where: status 2 where a template that is there cannot be read (named on
// standard error, as the other commands name it), and 0 where a folder
// stands where a file belongs: each is said in its line.
TEST_F(ShellStatusTest, WhereSaysWhatIsThereAndTroubleIsTwo) {
  enum Make { NoReadPermission, Pipe, Folder };
  struct Case {
    const char* name;
    Make make;
    const char* file;
    std::string state;
    int status;
  };
  // The two unreadable templates give status 2. A folder in a file's place gives 0, for a template
  // and for a start-up file alike.
  const Case cases[] = {
      {"a template without read permission", NoReadPermission, "CONFIG.OPT", "unreadable", 2},
      {"a template that is a pipe", Pipe, "AUTOEXEC.OPT", "unreadable", 2},
      {"a folder named as the template", Folder, "CONFIG.OPT", "a folder", 0},
      {"a folder where the start-up file goes", Folder, "AUTOEXEC.BAT", "a folder", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDrive();
    // Clears the name whatever the fresh drive put there, because mkfifo and the folder need it
    // free. A name that is not there is no error here.
    fs::remove(Path(c.file));
    if (c.make == NoReadPermission) {
      // The file must be written before its permission is taken away.
      Write(c.file, " X\r\n");
      MakeUnreadable(c.file);
    } else if (c.make == Pipe) {
      // Nothing ever writes to this pipe. A plain open for reading would wait for a writer, so a
      // program that did not look at the kind of file first would hang here.
      mkfifo(Path(c.file).c_str(), 0644);
    } else {
      fs::create_directory(Path(c.file));
    }
    const RunResult run = Run({"--where"});
    EXPECT_EQ(run.status, c.status);
    // A pipe has no host reason: it is refused for what it is.
    EXPECT_EQ(run.err, c.status == 0 ? ""
                       : c.make == Pipe
                           ? std::string("quentaro: C:\\") + c.file + ": cannot be read\n"
                           : CannotBeRead(c.file));
    // The line of the file, with runs of blanks as one.
    std::string collapsed;
    // Drops a blank that follows a blank, so the check does not depend on column widths, which
    // vary with the other rows. Line breaks stay, so the match below still ends at the end of a
    // row.
    for (const char ch : run.out) {
      if (ch != ' ' || collapsed.empty() || collapsed.back() != ' ') collapsed += ch;
    }
    const std::string line = std::string(" ") + c.file + " " + c.state + " C:\\" + c.file + " " +
                             fs::canonical(root_).string() + "/" + c.file + "\n";
    EXPECT_NE(collapsed.find(line), std::string::npos) << run.out;
    // Gives the permissions back before the next round clears the drive. The mode has the execute
    // bits because the entry may be a folder.
    chmod(Path(c.file).c_str(), 0755);
  }
  options_.user = -1;
}

// The help file a run finds among the program's own data, as the program
// names it.
std::string BuiltHelpFile() {
  // The result is absolute and free of symbolic links. canonical throws when the file does not
  // exist, so a missing help file fails the test at once.
  return fs::canonical(QUENTARO_HELP_FILE).string();
}

// The drive map, the current directory, and each file a run would touch:
// its DOS path, the host path it is (or, new, would be: upper case), and
// whether it is there, on drives mapped by the default and by
// QUENTARO_DRIVES, deep below the root, where names have twins differing
// in case, and where the files are not there yet.
TEST_F(ShellCommandsTest, WhereNamesTheHostFileOfEachFileARunUses) {
  // Resolved once for all cases: the loop removes and makes the folder again under the same name,
  // so the path stays right.
  const std::string root = fs::canonical(root_).string();
  struct Case {
    const char* name;
    std::vector<std::string> folders;          // made below the root
    std::map<std::string, std::string> files;  // written below the root
    std::string drives;                        // QUENTARO_DRIVES ("" unset), "@" is the root
    std::string path;                          // QUENTARO_PATH
    std::string cwd;                           // below the root
    std::string out;                           // "@" is the root, "HELP" the built help file
  };
  const std::string data = DataFile().Bytes();
  // Rows depend on what is there: a start-up file is listed when it or its template exists, and
  // lies in the root of its template's drive. The state column is as wide as its longest word, so
  // "there" is followed by two blanks in the first case and by six where "not there" occurs. The
  // very long path in the two-drive case does not widen the column for the other rows.
  const Case cases[] = {
      {"the default mapping, every file there",
       {},
       {{"KELMAR.DAT", data},
        {"CONFIG.OPT", " X\r\n"},
        {"AUTOEXEC.OPT", " X\r\n"},
        {"CONFIG.SYS", ""},
        {"AUTOEXEC.BAT", ""}},
       "",
       "",
       "",
       "Drives (the default: C: is the current directory):\n"
       "  C:  folder @\n"
       "Current directory: C:\\  @\n"
       "Files:\n"
       "  KELMAR.DAT    there  C:\\KELMAR.DAT    @/KELMAR.DAT\n"
       "  CONFIG.OPT    there  C:\\CONFIG.OPT    @/CONFIG.OPT\n"
       "  CONFIG.SYS    there  C:\\CONFIG.SYS    @/CONFIG.SYS\n"
       "  AUTOEXEC.OPT  there  C:\\AUTOEXEC.OPT  @/AUTOEXEC.OPT\n"
       "  AUTOEXEC.BAT  there  C:\\AUTOEXEC.BAT  @/AUTOEXEC.BAT\n"
       "  QUENTARO.DAT  there  -                HELP\n"},
      {"start-up files without templates: listed, with what makes templates of them",
       {},
       {{"CONFIG.SYS", "FILES=30\r\n"}, {"AUTOEXEC.BAT", "@ECHO OFF\r\n"}},
       "",
       "",
       "",
       "Drives (the default: C: is the current directory):\n"
       "  C:  folder @\n"
       "Current directory: C:\\  @\n"
       "Files:\n"
       "  KELMAR.DAT    new        C:\\KELMAR.DAT    @/KELMAR.DAT\n"
       "  CONFIG.OPT    not there  C:\\CONFIG.OPT    @/CONFIG.OPT\n"
       "  AUTOEXEC.OPT  not there  C:\\AUTOEXEC.OPT  @/AUTOEXEC.OPT\n"
       "  CONFIG.SYS    there      C:\\CONFIG.SYS    @/CONFIG.SYS\n"
       "  AUTOEXEC.BAT  there      C:\\AUTOEXEC.BAT  @/AUTOEXEC.BAT\n"
       "  QUENTARO.DAT  there      -                HELP\n"
       "C:\\CONFIG.SYS and C:\\AUTOEXEC.BAT have no template, so no run writes them: quentaro "
       "--import makes templates of them.\n"},
      {"nothing there yet: new files get upper-case names in the current directory",
       {"c/Work/Deep er"},
       {},
       "C=@/c",
       "C:\\",
       "c/Work/Deep er",
       "Drives (from QUENTARO_DRIVES):\n"
       "  C:  folder @/c\n"
       "Current directory: C:\\WORK\\DEEP ER  @/c/Work/Deep er\n"
       "Files:\n"
       "  KELMAR.DAT    new        C:\\WORK\\DEEP ER\\KELMAR.DAT    @/c/Work/Deep er/KELMAR.DAT\n"
       "  CONFIG.OPT    not there  C:\\WORK\\DEEP ER\\CONFIG.OPT    @/c/Work/Deep er/CONFIG.OPT\n"
       "  AUTOEXEC.OPT  not there  C:\\WORK\\DEEP ER\\AUTOEXEC.OPT  @/c/Work/Deep er/AUTOEXEC.OPT\n"
       "  QUENTARO.DAT  there      -                             HELP\n"},
      {"two drives, deep folders, files along PATH and on another drive",
       {"c/dos/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z", "d/util"},
       {{"d/util/kelmar.dat", data},
        {"c/dos/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/Config.Opt", " X\r\n"},
        {"d/util/FDAUTO.OPT", " X\r\n"},
        {"d/FDAUTO.BAT", ""}},
       "D=@/d;C=@/c",
       "D:\\UTIL;C:"
       "\\DOS\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\M\\N\\O\\P\\Q\\R\\S\\T\\U\\V\\W\\X\\Y\\Z",
       "c/dos",
       "Drives (from QUENTARO_DRIVES):\n"
       "  C:  folder @/c\n"
       "  D:  folder @/d\n"
       "Current directory: C:\\DOS  @/c/dos\n"
       "Files:\n"
       "  KELMAR.DAT    there      D:\\UTIL\\KELMAR.DAT   @/d/util/kelmar.dat\n"
       "  CONFIG.OPT    there      "
       "C:"
       "\\DOS\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\M\\N\\O\\P\\Q\\R\\S\\T\\U\\V\\W\\X\\Y\\Z\\CONFIG"
       ".OPT  "
       "@/c/dos/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/Config.Opt\n"
       "  CONFIG.SYS    new        C:\\CONFIG.SYS        @/c/CONFIG.SYS\n"
       "  AUTOEXEC.OPT  not there  C:\\DOS\\AUTOEXEC.OPT  @/c/dos/AUTOEXEC.OPT\n"
       "  FDAUTO.OPT    there      D:\\UTIL\\FDAUTO.OPT   @/d/util/FDAUTO.OPT\n"
       "  FDAUTO.BAT    there      D:\\FDAUTO.BAT        @/d/FDAUTO.BAT\n"
       "  QUENTARO.DAT  there      -                    HELP\n"},
      {"control bytes escaped, UTF-8 names taking one column a character",
       {"\x1B[31m", "caf\xC3\xA9"},
       {{"caf\xC3\xA9/CONFIG.OPT", " X\r\n"}, {"\x1B[31m/AUTOEXEC.OPT", " X\r\n"}},
       "C=@",
       "C:\\caf\xC3\xA9",
       "\x1B[31m",
       "Drives (from QUENTARO_DRIVES):\n"
       "  C:  folder @\n"
       "Current directory: C:\\\\x1B[31M  @/\\x1B[31m\n"
       "Files:\n"
       "  KELMAR.DAT    new    C:\\\\x1B[31M\\KELMAR.DAT    @/\\x1B[31m/KELMAR.DAT\n"
       "  CONFIG.OPT    there  C:\\CAF\xC3\xA9\\CONFIG.OPT        @/caf\xC3\xA9/CONFIG.OPT\n"
       "  CONFIG.SYS    new    C:\\CONFIG.SYS             @/CONFIG.SYS\n"
       "  AUTOEXEC.OPT  there  C:\\\\x1B[31M\\AUTOEXEC.OPT  @/\\x1B[31m/AUTOEXEC.OPT\n"
       "  AUTOEXEC.BAT  new    C:\\AUTOEXEC.BAT           @/AUTOEXEC.BAT\n"
       "  QUENTARO.DAT  there  -                         HELP\n"},
      {"case twins: the file a run takes, the user's own help file",
       {"work", "WORK"},
       {{"work/KELMAR.DAT", data},
        {"WORK/KELMAR.DAT", data},
        {"CONFIG.OPT", " X\r\n"},
        {"config.opt", " X\r\n"},
        {"autoexec.opt", " X\r\n"},
        {"Autoexec.bat", ""},
        {"work/quentaro.dat", ""}},
       "C=@",
       "C:\\",
       "work",
       "Drives (from QUENTARO_DRIVES):\n"
       "  C:  folder @\n"
       "Current directory: C:\\WORK  @/work\n"
       "Files:\n"
       "  KELMAR.DAT    there  C:\\WORK\\KELMAR.DAT    @/work/KELMAR.DAT\n"
       "  CONFIG.OPT    there  C:\\CONFIG.OPT         @/CONFIG.OPT\n"
       "  CONFIG.SYS    new    C:\\CONFIG.SYS         @/CONFIG.SYS\n"
       "  AUTOEXEC.OPT  there  C:\\AUTOEXEC.OPT       @/autoexec.opt\n"
       "  AUTOEXEC.BAT  there  C:\\AUTOEXEC.BAT       @/Autoexec.bat\n"
       "  QUENTARO.DAT  there  C:\\WORK\\QUENTARO.DAT  @/work/quentaro.dat\n"},
  };
  // Fills in the table's placeholders, for the drive mapping and the expected output only. File
  // contents do not pass through here, so the "@" of "@ECHO OFF" stays.
  const auto replaced = [&](std::string text) {
    // Searches from the start after each replacement, so it ends only if the help file's path does
    // not itself contain "HELP".
    for (std::size_t at; (at = text.find("HELP")) != std::string::npos;) {
      text.replace(at, 4, BuiltHelpFile());
    }
    // Continues behind the inserted root, so an "@" within the root's own path is not expanded
    // again. With the root /tmp/x, "C=@/c" has its "@" at 2, becomes "C=/tmp/x/c", and the search
    // goes on at 8.
    for (std::size_t at = 0; (at = text.find('@', at)) != std::string::npos; at += root.size()) {
      text.replace(at, 1, root);
    }
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from an empty root, since a file left by the case before would turn "new"
    // or "not there" into "there".
    RemoveFolderTree(root_);
    fs::create_directory(root_);
    // Folders come before files, which are written into them. Missing parents are made too, as the
    // 27 levels of the deep case need.
    for (const std::string& folder : c.folders) fs::create_directories(root + "/" + folder);
    for (const auto& [name, bytes] : c.files) WriteWholeFile(root + "/" + name, bytes);
    // An empty mapping in the table means that the variable is absent, which is what brings up the
    // "default" heading. The list is cleared first, or a later case's mapping would be unset as
    // well.
    options_.unset.clear();
    if (c.drives.empty()) {
      options_.unset.push_back("QUENTARO_DRIVES");
    } else {
      options_.environment["QUENTARO_DRIVES"] = replaced(c.drives);
    }
    options_.environment["QUENTARO_PATH"] = c.path;
    // An empty cwd leaves a slash at the end, yet the expected output shows the root without one.
    options_.workingDirectory = root + "/" + c.cwd;
    // Taken after the last write of the case and before the run, so a difference can only come
    // from the run.
    const DriveSnapshot before = AgeAndSnapshot();
    const RunResult run = Run({"--where"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Compares the whole output, so a row too many, a changed order or a shifted column fails as
    // well.
    EXPECT_EQ(run.out, replaced(c.out));
    EXPECT_EQ(Snapshot(), before) << "nothing is written";
  }
}

}  // namespace
}  // namespace quentaro::e2e
