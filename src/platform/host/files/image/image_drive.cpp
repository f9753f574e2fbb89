// The image drive backend. What it knows of an image comes from mtools and
// is kept for the run:
//
// - the listing of a directory: "mdir -a" (DOS names, long names, sizes,
//   directories, the volume label) and "mattrib" (read-only, hidden, system,
//   archive), both started side by side, once per directory and run;
// - the host copies of files: the first file that is opened is fetched
//   with every file the run said it will read (ExpectToRead: the data file,
//   the templates, the start-up files it compares), one "mcopy -m" for each
//   directory they lie in, side by side, so a run reads its files with one
//   wait. No other file is fetched: a directory can hold thousands, and
//   what it holds besides is not what the run needs.
//
// A file written on an image drive is complete in the staging folder before
// the image sees it; it is then copied into its directory in the image under
// a temporary name ("~Qnnnnnn.TMP") and moved over the old file with "mmove
// -o", so that a run killed at any moment leaves the file whole, old or new
// (a leftover temporary file is removed by the next replacement in that
// directory). The copy goes in with "mcopy -m": the file's DOS date and time
// are those of its host copy, which the file layer has stamped. The move is
// started beside the copy and held back until the copy is in the image and
// the image synced (a gated run, see mtools_runs.h).
//
// Whatever this run knows of an image is dropped when the run lock is taken
// and the image file was changed since it was read (another run wrote it).
//
// Before a file goes into an image, write_check makes sure that the image
// can take it: its file system sound (checked once, again after another
// run changed it) and room on the host for a sparse image's holes.
#include "platform/host/files/image/image_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "platform/host/files/file_internals.h"
#include "platform/host/files/image/mtools_runs.h"
#include "platform/host/files/image/name_patterns.h"
#include "platform/host/files/image/write_check.h"

namespace quentaro::platform {

namespace {

constexpr int DriveCount = 26;

// Beside a copy that is being written again: the copy as the image holds it.
constexpr const char* PreviousSuffix = ".previous";

// How many directory entries one fetching mcopy may go through, the names it
// is given times the entries of their directory.
constexpr std::size_t EntriesSearchedPerRun = 1000;

// What every listing of a directory through a pattern also finds: the
// temporary files, which a replacement needs (the leftovers it removes, the
// names it must not take).
constexpr const char* TemporaryPattern = "~Q??????.TMP";

// Where the files fetched through a pattern arrive (in the folder of their
// host copies), under the names mtools makes of the pattern: no name of a
// copy is in lower case.
constexpr const char* FetchingFolder = ".fetching";

// Files that may come along when the files of a directory are fetched
// through one pattern, which also matches them; with more, each file is
// fetched by its name.
constexpr std::size_t MostFilesAlong = 4;
constexpr std::uint64_t MostBytesAlong = 64 * 1024;

struct Directory {
  bool exists = false;
  // Every entry; else those whose names are in asked, found through a
  // pattern that matched them, and every temporary file.
  bool whole = false;
  std::set<std::string> asked;  // upper case
  std::vector<ImageEntry> entries;
};

struct ImageDrive {
  bool mapped = false;
  ImageLocation where;
  std::map<std::string, Directory> directories;  // by DOS path below the root ("" the root)
  std::set<std::string> fetched;                 // DOS paths of the files with a host copy
  std::set<std::string> expected;                // DOS paths of the files the run will read
  std::set<std::string> unlisted;  // directories whose listing failed and was not retried
  bool stamped = false;            // stamp holds the image file as it was read
  struct stat stamp = {};
  bool unsynced = false;  // written since the image file was last synced
  bool checked = false;   // its file system was found sound since it was read
};

std::array<ImageDrive, DriveCount> ImageDrives;
std::string StagingFolder;        // the run's own, made on first use
std::set<std::string> LookedFor;  // upper case: the names the run said it will look for

std::string_view TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\r')) --end;
  return text.substr(0, end);
}

std::string Joined(const std::vector<std::string>& components, char separator) {
  std::string text;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += separator;
    text += components[i];
  }
  return text;
}

// "::/UTIL/KELMAR.DAT": an mtools path in the image.
std::string ImagePath(const std::vector<std::string>& components) {
  return "::/" + Joined(components, '/');
}

std::vector<std::string> Command(std::uint8_t drive, std::initializer_list<std::string> words,
                                 std::initializer_list<std::string> paths) {
  const ImageLocation& where = ImageDrives[drive].where;
  std::vector<std::string> arguments(words);
  for (const std::string& word : ImageArguments(where.imagePath, where.offset)) {
    arguments.push_back(word);
  }
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  return arguments;
}

void RecordStamp(ImageDrive& image) {
  image.stamped = stat(image.where.imagePath.c_str(), &image.stamp) == 0;
}

bool StampChanged(const ImageDrive& image) {
  struct stat now;
  if (!image.stamped || stat(image.where.imagePath.c_str(), &now) != 0) return true;
  return now.st_mtim.tv_sec != image.stamp.st_mtim.tv_sec ||
         now.st_mtim.tv_nsec != image.stamp.st_mtim.tv_nsec || now.st_size != image.stamp.st_size ||
         now.st_ino != image.stamp.st_ino;
}

// ---- Listings ----------------------------------------------------------------

// The parts of text between separators (views into text); a separator at
// the end starts no part.
std::vector<std::string_view> PartsOf(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The lines of an mtools run's output, without their line ends (views: a
// listing can have thousands).
std::vector<std::string_view> LinesOf(const std::string& output) {
  return PartsOf(output, '\n');
}

// The volume label as an entry of the root: its eleven characters as a name
// and an extension.
ImageEntry VolumeLabelEntry(const std::string& label) {
  ImageEntry entry;
  std::string name(TrimRight(std::string_view(label).substr(0, 8)));
  if (label.size() > 8) {
    const std::string extension(TrimRight(std::string_view(label).substr(8)));
    if (!extension.empty()) name += "." + extension;
  }
  entry.shortName = AsciiUpper(name);
  entry.shownName = name;
  entry.attributes = AttrVolumeLabel;
  return entry;
}

// Reads mdir's listing of one directory: each entry line holds the name in
// eight columns, a blank, the extension in three, then the size or
// "<DIR>", the date, the time and, two blanks further, the long name.
void ParseDirectoryListing(const std::string& output, bool root, Directory& directory) {
  bool inEntries = false;
  const std::vector<std::string_view> lines = LinesOf(output);
  directory.entries.reserve(lines.size());
  for (const std::string_view line : lines) {
    if (root && line.starts_with(" Volume in drive ")) {
      const std::size_t is = line.find(" is ");
      if (is != std::string::npos) {
        const std::string label(TrimRight(line.substr(is + 4)));
        if (!label.empty()) directory.entries.push_back(VolumeLabelEntry(label));
      }
      continue;
    }
    if (line.starts_with("Directory for ")) {
      inEntries = true;
      continue;
    }
    if (!inEntries || line.empty()) continue;
    if (line.front() == ' ' || line.size() < 13 || line[8] != ' ') {
      inEntries = false;  // the summary
      continue;
    }
    const std::string_view base = TrimRight(line.substr(0, 8));
    const std::string_view extension = TrimRight(line.substr(9, 3));
    if (base == "." || base == "..") continue;
    ImageEntry entry;
    entry.shortName = AsciiUpper(base);
    if (!extension.empty()) entry.shortName.append(".").append(AsciiUpper(extension));
    // The fields after the name: size or <DIR>, date, time.
    std::size_t position = 12;
    std::string_view fields[3];
    for (std::string_view& field : fields) {
      while (position < line.size() && line[position] == ' ') ++position;
      const std::size_t fieldStart = position;
      while (position < line.size() && line[position] != ' ') ++position;
      field = line.substr(fieldStart, position - fieldStart);
    }
    if (fields[0] == "<DIR>") {
      entry.attributes = AttrDirectory;
    } else {
      std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), entry.size);
    }
    if (position + 2 < line.size()) entry.longName = TrimRight(line.substr(position + 2));
    // A short name is shown in the case its entry keeps for it.
    entry.shownName = entry.longName;
    if (entry.longName.empty()) {
      entry.shownName = base;
      if (!extension.empty()) entry.shownName.append(".").append(extension);
    }
    directory.entries.push_back(std::move(entry));
  }
}

// Whether mattrib's name for an entry is shown. Given "*", it shows the
// long name where there is one, else the short name in any case; given a
// pattern, the name that matched it, in the pattern's case where the
// pattern's characters matched.
bool ShownAs(const ImageEntry& entry, std::string_view shown, bool throughPattern) {
  if ((entry.attributes & AttrVolumeLabel) != 0) return false;
  if (throughPattern) {
    return SameIgnoringCase(entry.longName, shown) || SameIgnoringCase(entry.shortName, shown);
  }
  return entry.longName.empty() ? SameIgnoringCase(entry.shortName, shown)
                                : entry.longName == shown;
}

// Reads mattrib's lines ("  A  SHR     ::/UTIL/KELMAR.DAT") into the
// entries they name. mattrib goes through a directory in the order mdir
// does, so each line's entry is looked for from the one after the last
// line's, and a directory of thousands of entries costs no more than its
// lines (a name is never in a directory twice).
void ParseAttributeListing(const std::string& output, bool throughPattern, Directory& directory) {
  std::vector<ImageEntry>& entries = directory.entries;
  std::size_t next = 0;
  for (const std::string_view line : LinesOf(output)) {
    const std::size_t path = line.find("::/");
    if (path == std::string::npos || entries.empty()) continue;
    const std::string_view letters = line.substr(0, path);
    const std::string_view full = TrimRight(line.substr(path));
    const std::string_view shown = full.substr(full.rfind('/') + 1);
    std::size_t index = next;
    std::size_t looked = 0;
    while (looked < entries.size() && !ShownAs(entries[index], shown, throughPattern)) {
      index = (index + 1) % entries.size();
      ++looked;
    }
    if (looked == entries.size()) continue;
    next = (index + 1) % entries.size();
    ImageEntry& entry = entries[index];
    if (!throughPattern) entry.shownName = shown;
    if (letters.find('A') != std::string::npos) entry.attributes |= AttrArchive;
    if (letters.find('S') != std::string::npos) entry.attributes |= AttrSystem;
    if (letters.find('H') != std::string::npos) entry.attributes |= AttrHidden;
    if (letters.find('R') != std::string::npos) entry.attributes |= AttrReadOnly;
  }
}

// Retries a failed mtools step while the critical-error handler asks for it
// (general failure, 12, or not ready, 2, at the time limit). Returns whether
// it succeeded.
bool RunWithRetry(std::uint8_t drive, std::vector<MtoolsRun>& runs, std::uint16_t& code) {
  for (;;) {
    if (RunMtools(runs)) {
      code = 0;
      return true;
    }
    const int device = DeviceErrorOf(runs);
    if (!RetryAfterDeviceError(drive, device)) {
      code = static_cast<std::uint16_t>(DeviceErrorBase + device);
      return false;
    }
  }
}

bool Mentions(const std::string& output, std::string_view text) {
  return output.find(text) != std::string::npos;
}

// Whether a listing tells whether name is in its directory ("": every
// entry).
bool Covers(const Directory& listing, std::string_view name) {
  return listing.whole || (!name.empty() && listing.asked.contains(AsciiUpper(name)));
}

// Whether a run failed only because nothing matched its one pattern.
bool NothingMatched(const MtoolsRun& run, const std::string& pattern) {
  return run.status != 0 && Mentions(run.output, "File \"" + pattern + "\" not found") &&
         !Mentions(run.output, "Directory for ");
}

// Lists every entry of a directory; false when the critical-error handler
// gave the listing up.
bool ReadWholeListing(std::uint8_t drive, const std::vector<std::string>& components,
                      Directory& directory) {
  const std::string path = ImagePath(components);
  std::vector<MtoolsRun> runs(2);
  runs[0].arguments = Command(drive, {"mdir", "-a", "-f"}, {path});
  runs[1].arguments = Command(drive, {"mattrib"}, {path + (components.empty() ? "*" : "/*")});
  for (;;) {
    RunMtools(runs);
    directory = Directory{};
    directory.whole = true;
    // A directory that is not there is no failure of the medium.
    if (runs[0].status != 0 &&
        (Mentions(runs[0].output, "not found") || Mentions(runs[0].output, "not a directory") ||
         Mentions(runs[0].output, "Not a directory"))) {
      return true;
    }
    if (runs[0].status == 0) {
      directory.exists = Mentions(runs[0].output, "Directory for ");
      if (directory.exists) ParseDirectoryListing(runs[0].output, components.empty(), directory);
      // The attributes decide what may be replaced, so a listing without
      // them is no listing: mattrib finds nothing only in a root that holds
      // no file or directory (a volume label it does not list).
      const bool onlyLabels = std::all_of(
          directory.entries.begin(), directory.entries.end(),
          [](const ImageEntry& entry) { return (entry.attributes & AttrVolumeLabel) != 0; });
      if (runs[1].status == 0 || onlyLabels) {
        if (directory.exists) ParseAttributeListing(runs[1].output, false, directory);
        return true;
      }
    }
    if (!RetryAfterDeviceError(drive, DeviceErrorOf(runs))) return false;
  }
}

// Lists the entries of an existing directory that a pattern of names
// matches (names holds the temporary files' too): mtools then goes through
// the directory once, and what it shows is a few lines however many
// entries there are. A root of which nothing matched is listed whole: only
// a listing that shows something names the volume label. False when the
// critical-error handler gave the listing up.
bool ReadListingOfNames(std::uint8_t drive, const std::vector<std::string>& components,
                        const std::vector<std::string>& names, Directory& directory) {
  const std::string path = ImagePath(components);
  const NamePattern pattern = PatternOf(names);
  const std::string matching = (components.empty() ? path : path + "/") + PatternText(pattern);
  std::vector<MtoolsRun> runs(2);
  runs[0].arguments = Command(drive, {"mdir", "-a", "-f"}, {matching});
  runs[1].arguments = Command(drive, {"mattrib"}, {matching});
  for (;;) {
    RunMtools(runs);
    // mtools fails where its pattern matched nothing; only that is no failure.
    const bool noneMatching = NothingMatched(runs[0], matching);
    const bool entriesRead = runs[0].status == 0 || noneMatching;
    const bool attributesRead =
        noneMatching ? NothingMatched(runs[1], matching) : runs[1].status == 0;
    if (entriesRead && attributesRead) {
      if (noneMatching && components.empty()) {
        return ReadWholeListing(drive, components, directory);
      }
      directory = Directory{};
      directory.exists = true;
      for (const std::string& name : names) {
        if (PatternCanFind(name)) directory.asked.insert(name);
      }
      if (!noneMatching) {
        ParseDirectoryListing(runs[0].output, components.empty(), directory);
        ParseAttributeListing(runs[1].output, true, directory);
      }
      return true;
    }
    if (!RetryAfterDeviceError(drive, DeviceErrorOf(runs))) return false;
  }
}

// The listing of a directory that tells of name ("": of every entry), read
// once per run; nullptr when it cannot be read. A directory is first listed
// only for the names the run said it will look for (with name), where there
// are such names: mtools' going through a directory of thousands of entries
// costs far less than what it shows of them. A name it was not listed for
// has the whole directory listed.
const Directory* ListingOf(std::uint8_t drive, const std::vector<std::string>& components,
                           std::string_view name) {
  ImageDrive& image = ImageDrives[drive];
  const std::string key = Joined(components, '\\');
  const auto known = image.directories.find(key);
  if (known != image.directories.end() && Covers(known->second, name)) return &known->second;
  // The critical-error question has been answered for this listing: every
  // lookup of the run would ask it again.
  if (image.unlisted.contains(key)) return nullptr;
  if (!components.empty()) {
    // Only a directory of its parent's listing is listed: mtools would also
    // list a file, or find a directory by its long name.
    const std::vector<std::string> parentPath(components.begin(), components.end() - 1);
    const Directory* parent = ListingOf(drive, parentPath, components.back());
    if (parent == nullptr) return nullptr;
    bool isDirectory = false;
    for (const ImageEntry& entry : parent->entries) {
      if (entry.shortName == components.back()) {
        isDirectory = (entry.attributes & AttrDirectory) != 0;
      }
    }
    if (!isDirectory) {
      Directory& none = image.directories[key];
      none = Directory{};
      none.whole = true;
      return &none;
    }
  }
  if (!image.stamped) RecordStamp(image);

  std::vector<std::string> names;
  if (known == image.directories.end() && PatternCanFind(name) && !LookedFor.empty()) {
    names = {AsciiUpper(name), TemporaryPattern};
    for (const std::string& other : LookedFor) {
      if (other != names.front() && PatternCanFind(other)) names.push_back(other);
    }
  }
  Directory directory;
  const bool read = names.empty() ? ReadWholeListing(drive, components, directory)
                                  : ReadListingOfNames(drive, components, names, directory);
  if (!read) {
    image.unlisted.insert(key);
    return nullptr;
  }
  Directory& kept = image.directories[key];
  kept = std::move(directory);
  return &kept;
}

// The directory an entry's components lie in, and the entry (nullptr when
// missing); code is the result code of a missing one.
const ImageEntry* EntryAt(std::uint8_t drive, const std::vector<std::string>& components,
                          std::uint16_t& code) {
  code = 0;
  if (components.empty()) return nullptr;
  const std::vector<std::string> folder(components.begin(), components.end() - 1);
  const Directory* directory = ListingOf(drive, folder, components.back());
  if (directory == nullptr) {
    code = static_cast<std::uint16_t>(DeviceErrorBase + 12);
    return nullptr;
  }
  if (!directory->exists) {
    code = PathNotFound;
    return nullptr;
  }
  for (const ImageEntry& entry : directory->entries) {
    if (entry.shortName == components.back()) return &entry;
  }
  code = FileNotFound;
  return nullptr;
}

// ---- Host copies ---------------------------------------------------------------

bool MakeFolders(const std::string& path) {
  std::size_t slash = StagingFolder.size();
  for (;;) {
    slash = path.find('/', slash + 1);
    const std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

std::string DosKey(const std::vector<std::string>& components) {
  return Joined(components, '\\');
}

std::vector<std::string> ComponentsOfKey(const std::string& key) {
  const std::vector<std::string_view> parts = PartsOf(key, '\\');
  return std::vector<std::string>(parts.begin(), parts.end());
}

std::string HostFolderOf(std::uint8_t drive, const std::vector<std::string>& folder) {
  return ImageStagingRoot(drive) + (folder.empty() ? "" : "/" + Joined(folder, '/'));
}

// The files of one directory that are fetched together.
struct FetchBatch {
  std::vector<std::string> folder;
  std::vector<const ImageEntry*> entries;
  std::string pattern;  // one mcopy fetches them through it; "" where each goes by its name
};

// The files the run said it will read that have no copy yet, beside the one
// asked for (batches[0]), by directory: only directories already listed, so
// that looking for them lists nothing.
void AddExpectedFiles(std::uint8_t drive, const std::string& wantedKey,
                      std::vector<FetchBatch>& batches) {
  const ImageDrive& image = ImageDrives[drive];
  for (const std::string& key : image.expected) {
    if (key == wantedKey || image.fetched.contains(key)) continue;
    std::vector<std::string> folder = ComponentsOfKey(key);
    const std::string name = folder.back();
    folder.pop_back();
    const auto listed = image.directories.find(DosKey(folder));
    if (listed == image.directories.end() || !Covers(listed->second, name)) continue;
    const auto entry = std::find_if(
        listed->second.entries.begin(), listed->second.entries.end(), [&](const ImageEntry& e) {
          return e.shortName == name && (e.attributes & (AttrDirectory | AttrVolumeLabel)) == 0;
        });
    if (entry == listed->second.entries.end()) continue;
    auto batch = std::find_if(batches.begin(), batches.end(),
                              [&](const FetchBatch& b) { return b.folder == folder; });
    if (batch == batches.end()) batch = batches.insert(batches.end(), FetchBatch{folder, {}, ""});
    batch->entries.push_back(&*entry);
  }
}

// The pattern through which one mcopy fetches the files of batch from a
// directory listed for some names alone, going through the directory once
// (by their names it would go through it for each); "" where it would also
// fetch a directory, or more than a few small files besides.
std::string FetchPattern(const Directory& listing, const FetchBatch& batch) {
  if (listing.whole || batch.entries.size() < 2) return "";
  std::vector<std::string> names;
  for (const ImageEntry* entry : batch.entries) names.push_back(entry->shortName);
  const NamePattern pattern = PatternOf(names);
  std::size_t along = 0;
  std::uint64_t bytes = 0;
  for (const ImageEntry& entry : listing.entries) {
    if ((entry.attributes & AttrVolumeLabel) != 0 ||
        std::find(batch.entries.begin(), batch.entries.end(), &entry) != batch.entries.end()) {
      continue;
    }
    if (!PatternMatches(pattern, entry.shortName) &&
        (entry.longName.empty() || !PatternMatches(pattern, entry.longName))) {
      continue;
    }
    if ((entry.attributes & AttrDirectory) != 0) return "";
    ++along;
    bytes += entry.size;
  }
  if (along > MostFilesAlong || bytes > MostBytesAlong) return "";
  return PatternText(pattern);
}

// Gives the files fetched through a pattern the names of their host copies
// (mcopy names each as it matched the pattern, partly in the pattern's
// case); those that only came along go.
void TakeFetchedFiles(const std::string& hostFolder, const FetchBatch& batch) {
  const std::string incoming = hostFolder + "/" + FetchingFolder;
  if (DIR* listing = opendir(incoming.c_str())) {
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(listing);
    for (const std::string& name : names) {
      const std::string arrived = incoming + "/" + name;
      const auto entry =
          std::find_if(batch.entries.begin(), batch.entries.end(), [&](const ImageEntry* e) {
            return SameIgnoringCase(e->longName, name) || SameIgnoringCase(e->shortName, name);
          });
      if (entry == batch.entries.end() ||
          rename(arrived.c_str(), (hostFolder + "/" + (*entry)->shortName).c_str()) != 0) {
        unlink(arrived.c_str());
      }
    }
  }
  rmdir(incoming.c_str());
}

// The mcopy runs that fetch batches. mcopy goes through the whole directory
// for each name it is given: in a large directory the names are shared out
// among runs side by side, or fetched through one pattern. A directory
// listed for some names alone may be large.
std::vector<MtoolsRun> FetchRuns(std::uint8_t drive, const std::vector<FetchBatch>& batches) {
  const ImageDrive& image = ImageDrives[drive];
  std::vector<MtoolsRun> runs;
  for (const FetchBatch& batch : batches) {
    const std::string hostFolder = HostFolderOf(drive, batch.folder);
    if (!batch.pattern.empty()) {
      mkdir((hostFolder + "/" + FetchingFolder).c_str(), 0700);
      std::vector<std::string> path = batch.folder;
      path.push_back(batch.pattern);
      runs.emplace_back().arguments = Command(drive, {"mcopy", "-n", "-m"},
                                              {ImagePath(path), hostFolder + "/" + FetchingFolder});
      continue;
    }
    const Directory& listing = image.directories.find(DosKey(batch.folder))->second;
    const std::size_t listed = listing.whole ? listing.entries.size() : EntriesSearchedPerRun;
    const std::size_t namesPerRun = std::max<std::size_t>(1, EntriesSearchedPerRun / (listed + 1));
    for (std::size_t first = 0; first < batch.entries.size(); first += namesPerRun) {
      MtoolsRun& run = runs.emplace_back();
      run.arguments = Command(drive, {"mcopy", "-n", "-m"}, {});
      for (std::size_t i = first; i < std::min(first + namesPerRun, batch.entries.size()); ++i) {
        std::vector<std::string> path = batch.folder;
        path.push_back(batch.entries[i]->shortName);
        run.arguments.push_back(ImagePath(path));
      }
      run.arguments.push_back(hostFolder + "/");
    }
  }
  return runs;
}

// Fetches the file at components into the staging folder, with the files
// the run said it will read that have no copy yet.
std::uint16_t FetchFile(std::uint8_t drive, const std::vector<std::string>& components) {
  ImageDrive& image = ImageDrives[drive];
  const std::string key = DosKey(components);
  std::uint16_t code = 0;
  const ImageEntry* wanted = EntryAt(drive, components, code);
  if (wanted == nullptr) return code;
  if ((wanted->attributes & (AttrDirectory | AttrVolumeLabel)) != 0) return AccessDenied;
  const std::vector<std::string> folder(components.begin(), components.end() - 1);
  if (image.fetched.contains(key)) {
    struct stat info;
    if (lstat((HostFolderOf(drive, folder) + "/" + components.back()).c_str(), &info) == 0) {
      return 0;
    }
    image.fetched.erase(key);
  }
  if (!MakeFolders(HostFolderOf(drive, folder))) return AccessDenied;

  std::vector<FetchBatch> batches = {FetchBatch{folder, {wanted}, ""}};
  AddExpectedFiles(drive, key, batches);
  std::erase_if(batches, [&](const FetchBatch& batch) {
    return batch.folder != folder && !MakeFolders(HostFolderOf(drive, batch.folder));
  });
  for (FetchBatch& batch : batches) {
    batch.pattern = FetchPattern(image.directories.find(DosKey(batch.folder))->second, batch);
  }
  for (;;) {
    std::vector<MtoolsRun> runs = FetchRuns(drive, batches);
    RunMtools(runs);
    // The copies made are kept even when some other file failed; the one
    // asked for decides.
    bool wantedThere = false;
    bool missedThroughPattern = false;
    for (const FetchBatch& batch : batches) {
      const std::string hostFolder = HostFolderOf(drive, batch.folder);
      if (!batch.pattern.empty()) TakeFetchedFiles(hostFolder, batch);
      for (const ImageEntry* entry : batch.entries) {
        const std::string shown = hostFolder + "/" + entry->shownName;
        const std::string named = hostFolder + "/" + entry->shortName;
        if (batch.pattern.empty() && shown != named) rename(shown.c_str(), named.c_str());
        struct stat info;
        if (lstat(named.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
          missedThroughPattern = missedThroughPattern || !batch.pattern.empty();
          continue;
        }
        // The copy's permissions show the read-only attribute, as on a folder drive.
        chmod(named.c_str(), (entry->attributes & AttrReadOnly) != 0 ? 0400 : 0600);
        std::vector<std::string> path = batch.folder;
        path.push_back(entry->shortName);
        image.fetched.insert(DosKey(path));
        if (entry == wanted) wantedThere = true;
      }
    }
    if (wantedThere) return 0;
    // A file the pattern did not bring is fetched by its name, as it would
    // have been without the pattern.
    if (missedThroughPattern) {
      for (FetchBatch& batch : batches) batch.pattern.clear();
      continue;
    }
    const int device = DeviceErrorOf(runs);
    if (!RetryAfterDeviceError(drive, device)) {
      return static_cast<std::uint16_t>(DeviceErrorBase + device);
    }
  }
}

void SyncImageFile(ImageDrive& image) {
  const int fd = open(image.where.imagePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (fsync(fd) == 0) image.unsynced = false;
  close(fd);
}

// Write permission on the image file, as a write-protected disk when it has
// none (the critical-error handler may have it tried again).
std::uint16_t ImageWritable(std::uint8_t drive) {
  const std::string& imagePath = ImageDrives[drive].where.imagePath;
  for (;;) {
    struct stat info;
    const bool present = stat(imagePath.c_str(), &info) == 0;
    if (present && WritableByUser(info) && access(imagePath.c_str(), W_OK) == 0) return 0;
    // The host's reason goes beside the DOS words: the permission bits, or
    // what access found (a file system mounted read-only).
    NoteHostCause(imagePath, !present ? errno : !WritableByUser(info) ? EACCES : errno, true);
    const int device = present ? 0 : 2;
    if (!RetryAfterDeviceError(drive, device)) {
      return static_cast<std::uint16_t>(DeviceErrorBase + device);
    }
  }
}

bool IsTemporaryName(const std::string& name) {
  if (name.size() != 12 || !name.starts_with("~Q") || !name.ends_with(".TMP")) return false;
  for (std::size_t i = 2; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

std::string NewTemporaryName(const Directory& directory) {
  static unsigned counter = 0;
  for (;;) {
    const unsigned number = (static_cast<unsigned>(getpid()) * 31u + counter++) % 1000000u;
    char name[16];
    std::snprintf(name, sizeof name, "~Q%06u.TMP", number);
    bool taken = false;
    for (const ImageEntry& entry : directory.entries) taken = taken || entry.shortName == name;
    if (!taken) return name;
  }
}

// ---- The backend's procedures ----------------------------------------------------

void ImageExpect(std::uint8_t drive, const std::string& hostPath) {
  std::vector<std::string> components;
  if (ImageComponentsOf(drive, hostPath, components) && !components.empty()) {
    ImageDrives[drive].expected.insert(DosKey(components));
  }
}

std::uint16_t ImageReadyForReading(std::uint8_t drive, const std::string& hostPath) {
  std::vector<std::string> components;
  if (!ImageComponentsOf(drive, hostPath, components)) return PathNotFound;
  return FetchFile(drive, components);
}

std::uint16_t ImageReadyForWriting(std::uint8_t drive, const std::string& hostPath) {
  std::vector<std::string> components;
  if (!ImageComponentsOf(drive, hostPath, components) || components.empty()) return AccessDenied;
  std::uint16_t code = 0;
  const ImageEntry* target = EntryAt(drive, components, code);
  if (target == nullptr && code != FileNotFound) return code;
  if (target != nullptr &&
      (target->attributes & (AttrDirectory | AttrVolumeLabel | AttrReadOnly)) != 0) {
    return AccessDenied;
  }
  code = ImageWritable(drive);
  if (code != 0) return code;
  const std::string parent = ParentOf(hostPath);
  if (!MakeFolders(parent)) return AccessDenied;
  // The copy of the file as the image holds it moves aside, so that a file
  // written again as it was need not go into the image. Moved, not linked:
  // the new copy then takes a free name, and the host's file system has no
  // old file to replace (ext4 starts writing a file out when it is renamed
  // over another, and removing it at the end of the run then waits for
  // that). A copy that is needed again before the new one is complete is
  // fetched again.
  const std::string previous = hostPath + PreviousSuffix;
  unlink(previous.c_str());
  if (target != nullptr && ImageDrives[drive].fetched.contains(DosKey(components))) {
    rename(hostPath.c_str(), previous.c_str());
  }
  return 0;
}

// Whether the new file at hostPath is what the image holds already: the
// same bytes, the same time, and an entry that a write would leave as it is
// (the archive bit set, no long name to lose).
bool AlreadyInTheImage(const std::string& hostPath, const ImageEntry& entry) {
  const std::string previous = hostPath + PreviousSuffix;
  struct stat old, now;
  const bool comparable = (entry.attributes & AttrArchive) != 0 && entry.longName.empty() &&
                          stat(previous.c_str(), &old) == 0 && stat(hostPath.c_str(), &now) == 0 &&
                          old.st_size == now.st_size && old.st_mtim.tv_sec == now.st_mtim.tv_sec &&
                          old.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
  bool same = comparable && old.st_ino != now.st_ino;
  if (same) {
    std::ifstream a(previous, std::ios::binary), b(hostPath, std::ios::binary);
    same = std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>());
  }
  unlink(previous.c_str());
  return same;
}

std::uint16_t CarryIntoImage(std::uint8_t drive, const std::string& hostPath) {
  ImageDrive& image = ImageDrives[drive];
  std::vector<std::string> components;
  if (!ImageComponentsOf(drive, hostPath, components) || components.empty()) return AccessDenied;
  const std::vector<std::string> folder(components.begin(), components.end() - 1);
  const Directory* listing = ListingOf(drive, folder, components.back());
  if (listing == nullptr) return static_cast<std::uint16_t>(DeviceErrorBase + 12);
  if (!listing->exists) return PathNotFound;
  std::uint8_t kept = 0;  // hidden and system stay as they were
  // The file keeps its name as mtools shows it (a lower-case short name
  // stays lower case); a long name goes, as when DOS itself replaces a file.
  std::string targetName = components.back();
  std::vector<std::string> leftovers;
  bool unchanged = false;
  for (const ImageEntry& entry : listing->entries) {
    if (entry.shortName == components.back()) {
      kept = entry.attributes & (AttrHidden | AttrSystem);
      if (entry.longName.empty()) targetName = entry.shownName;
      unchanged = AlreadyInTheImage(hostPath, entry);
    }
    if (IsTemporaryName(entry.shortName)) leftovers.push_back(entry.shortName);
  }
  unlink((hostPath + PreviousSuffix).c_str());
  // Written as it was: the image already holds every byte, the time and
  // the entry a write would give it, so it is left alone.
  if (unchanged) return 0;
  const std::uint16_t refused =
      ImageReadyForChange(drive, image.where, image.checked, hostPath, components);
  if (refused != 0) return refused;
  // mmove gives the file the case of the moved entry's name: the temporary
  // name is written in the case of the target's name and of its extension.
  std::string temporaryName = NewTemporaryName(*listing);
  const std::size_t dot = targetName.find('.');
  auto hasLower = [](std::string_view part) {
    return part.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos;
  };
  if (hasLower(std::string_view(targetName).substr(0, dot))) temporaryName[1] = 'q';
  if (dot != std::string::npos && hasLower(std::string_view(targetName).substr(dot))) {
    temporaryName.replace(temporaryName.size() - 3, 3, "tmp");
  }
  std::vector<std::string> temporary = folder;
  temporary.push_back(temporaryName);

  std::uint16_t code = 0;
  if (!leftovers.empty()) {
    MtoolsRun removal;
    removal.arguments = Command(drive, {"mdel"}, {});
    for (const std::string& name : leftovers) {
      std::vector<std::string> path = folder;
      path.push_back(name);
      removal.arguments.push_back(ImagePath(path));
    }
    RunMtools(removal);
  }
  std::vector<std::string> target = folder;
  target.push_back(targetName);
  // The move starts beside the copy, gated: it touches the image only once
  // the copy has succeeded and the image is synced, but its start-up is
  // done by then.
  MtoolsRun early;
  early.arguments = {"mmove", "-o", GatedDrivePath(temporary), GatedDrivePath(target)};
  bool gated = GatedDriveCanName(image.where.imagePath) && StartGatedMtools(early);
  std::vector<MtoolsRun> copy(1);
  copy[0].arguments = Command(drive, {"mcopy", "-m", "-o"}, {hostPath, ImagePath(temporary)});
  for (;;) {
    if (RunMtools(copy)) break;
    // The gated move goes first, before anything that can wait (a clean-up
    // at its time limit, the critical-error handler's question): it would
    // wait for a copy that is not there. A copy tried again is moved
    // without a gate.
    if (gated) CancelGatedMtools(early);
    gated = false;
    // What a failed copy left under the temporary name goes; the old file
    // was never touched.
    // mtools's own words: its messages also name the image, whose name
    // may hold "full". A directory without a free entry (a full root of
    // FAT12 or FAT16) is a full disk to DOS as well.
    const bool full =
        Mentions(copy[0].output, "Disk full") || Mentions(copy[0].output, "No directory slots");
    const int device = DeviceErrorOf(copy);
    MtoolsRun removal;
    removal.arguments = Command(drive, {"mdel"}, {ImagePath(temporary)});
    RunMtools(removal);
    const bool retry = !full && RetryAfterDeviceError(drive, device);
    if (!retry) {
      image.directories.erase(DosKey(folder));  // listed again when next needed
      return full ? DiskFull : static_cast<std::uint16_t>(DeviceErrorBase + device);
    }
  }
  // The new file's clusters reach the disk before the move that makes them
  // the file's (the move itself is synced with the next file's copy or at
  // the end of the run).
  SyncImageFile(image);
  std::vector<MtoolsRun> move(1);
  move[0].arguments = Command(drive, {"mmove", "-o"}, {ImagePath(temporary), ImagePath(target)});
  const bool moved = gated && ReleaseGatedMtools(early, image.where.imagePath, image.where.offset);
  // A gated move that failed is tried again as any failed step is: when the
  // critical-error handler asks for it.
  const int device = DeviceErrorOf(early);
  const bool givenUp = !moved && gated && !RetryAfterDeviceError(drive, device);
  if (givenUp) code = static_cast<std::uint16_t>(DeviceErrorBase + device);
  if (!moved && (givenUp || !RunWithRetry(drive, move, code))) {
    image.directories.erase(DosKey(folder));
    return code;
  }
  if (kept != 0) {
    std::vector<MtoolsRun> attributes(1);
    attributes[0].arguments = Command(drive, {"mattrib"}, {});
    if ((kept & AttrHidden) != 0) attributes[0].arguments.push_back("+h");
    if ((kept & AttrSystem) != 0) attributes[0].arguments.push_back("+s");
    attributes[0].arguments.push_back(ImagePath(components));
    RunWithRetry(drive, attributes, code);
  }
  // The image holds what the host copy holds; the listing learns of it.
  image.unsynced = true;
  Directory& directory = image.directories[DosKey(folder)];
  std::erase_if(directory.entries, [&](const ImageEntry& entry) {
    return IsTemporaryName(entry.shortName) || entry.shortName == components.back();
  });
  ImageEntry written;
  written.shortName = components.back();
  written.shownName = targetName;
  written.attributes = static_cast<std::uint8_t>(AttrArchive | kept);
  struct stat info;
  if (stat(hostPath.c_str(), &info) == 0) written.size = static_cast<std::uint64_t>(info.st_size);
  directory.entries.push_back(written);
  image.fetched.insert(DosKey(components));
  RecordStamp(image);
  return 0;
}

// A file that did not go into the image leaves no copy behind: the staging
// copy holds the bytes the image refused, and the file is fetched again as
// the image holds it when it is next opened.
std::uint16_t ImageCarryOver(std::uint8_t drive, const std::string& hostPath) {
  const std::uint16_t code = CarryIntoImage(drive, hostPath);
  if (code != 0) {
    std::vector<std::string> components;
    if (ImageComponentsOf(drive, hostPath, components)) {
      ImageDrives[drive].fetched.erase(DosKey(components));
    }
    unlink(hostPath.c_str());
  }
  return code;
}

bool ImageAttributes(std::uint8_t drive, const std::string& hostPath, const struct stat&,
                     std::uint8_t& attributes, std::uint16_t& code) {
  std::vector<std::string> components;
  if (!ImageComponentsOf(drive, hostPath, components)) {
    code = PathNotFound;
    return false;
  }
  if (components.empty()) {
    attributes = AttrDirectory;  // the root
    code = 0;
    return true;
  }
  const ImageEntry* entry = EntryAt(drive, components, code);
  if (entry == nullptr) return false;
  attributes = entry->attributes;
  return true;
}

// Removes the folder name in folder with all it holds; the entry named last
// goes after all the others.
void RemoveTree(int folder, const char* name, std::string_view last = {}) {
  const int inner = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (inner >= 0) {
    if (DIR* listing = fdopendir(inner)) {
      std::vector<std::string> names;
      while (const dirent* entry = readdir(listing)) {
        const std::string_view entryName = entry->d_name;
        if (entryName != "." && entryName != "..") names.emplace_back(entryName);
      }
      std::stable_partition(names.begin(), names.end(),
                            [last](const std::string& entryName) { return entryName != last; });
      for (const std::string& entryName : names) {
        if (unlinkat(dirfd(listing), entryName.c_str(), 0) != 0) {
          RemoveTree(dirfd(listing), entryName.c_str());
        }
      }
      closedir(listing);
    } else {
      close(inner);
    }
  }
  unlinkat(folder, name, AT_REMOVEDIR);
}

constexpr const char* StagingPrefix = "quentaro-copies-";
// Made in every staging folder, under the folder's lock, before anything
// else: a folder of the staging name is taken for an abandoned one only
// when it holds the mark or nothing at all (a run killed between making it
// and marking it), and when no living run holds its lock.
constexpr const char* StagingMark = ".quentaro-copies";
int StagingLock = -1;

bool EmptyFolder(int folder) {
  const int again = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = again >= 0 ? fdopendir(again) : nullptr;
  if (listing == nullptr) {
    if (again >= 0) close(again);
    return false;
  }
  bool empty = true;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") empty = false;
  }
  closedir(listing);
  return empty;
}

// Removes the staging folders of this user's runs that were killed outright
// (SIGKILL, a power cut): those whose lock nobody holds. Each is removed
// under its lock, so that the run that is making a folder (which takes the
// lock before it marks it) never loses it to this.
void RemoveAbandonedStaging(const std::string& base) {
  DIR* listing = opendir(base.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> names;
  const std::string_view prefix = StagingPrefix;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) names.emplace_back(name);
  }
  const int parent = dirfd(listing);
  for (const std::string& name : names) {
    const int folder =
        openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    struct stat info, mark;
    if (fstat(folder, &info) == 0 && info.st_uid == geteuid() &&
        flock(folder, LOCK_EX | LOCK_NB) == 0 &&
        ((fstatat(folder, StagingMark, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode)) ||
         EmptyFolder(folder))) {
      RemoveTree(parent, name.c_str(), StagingMark);
    }
    close(folder);
  }
  closedir(listing);
}

// Makes the run's staging folder in base, locked and marked; "" when it
// cannot. Another run may remove the new folder while it is still empty and
// unlocked: then a new one is made.
std::string MakeStagingFolder(const std::string& base) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string pattern = base + "/" + StagingPrefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    const int folder = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    // Taken by another run that is removing it; where the host has no
    // locks, the folder goes unlocked, as it must.
    const bool locked = flock(folder, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    // The mark cannot be made in a folder removed meanwhile.
    const int mark =
        locked ? openat(folder, StagingMark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : -1;
    if (mark < 0) {
      if (locked) unlinkat(AT_FDCWD, pattern.c_str(), AT_REMOVEDIR);
      close(folder);
      continue;
    }
    close(mark);
    // Held for the run: a staging folder whose lock nobody holds was left
    // by a run that was killed outright.
    if (StagingLock >= 0) close(StagingLock);
    StagingLock = folder;
    return pattern;
  }
  return "";
}

}  // namespace

const DriveBackend ImageDriveBackend = {ImageReadyForReading, ImageReadyForWriting, ImageCarryOver,
                                        ImageAttributes,      LockImageFile,        false,
                                        ImageExpect};

void ResetImageDrives() {
  RemoveImageStaging();
  ImageDrives = {};
  LookedFor.clear();
}

void ExpectImageLookups(std::string_view name) {
  LookedFor.insert(AsciiUpper(name));
}

void MapImageDrive(std::uint8_t drive, const ImageLocation& where) {
  ImageDrive& image = ImageDrives[drive];
  image = ImageDrive{};
  image.mapped = true;
  image.where = where;
}

const ImageLocation& ImageLocationOf(std::uint8_t drive) {
  return ImageDrives[drive].where;
}

std::string ImageStagingRoot(std::uint8_t drive) {
  if (StagingFolder.empty()) {
    const char* variable = std::getenv("TMPDIR");
    const std::string base = variable != nullptr && *variable == '/' ? variable : "/tmp";
    RemoveAbandonedStaging(base);
    StagingFolder = MakeStagingFolder(base);
    if (StagingFolder.empty()) return "/nonexistent/quentaro-copies";
    static bool registered = false;
    if (!registered) std::atexit(RemoveImageStaging);
    registered = true;
  }
  return StagingFolder + "/" + static_cast<char>('A' + drive);
}

bool FindImageEntry(std::uint8_t drive, const std::vector<std::string>& directory,
                    const std::string& name, ImageEntry& found, bool& directoryExists) {
  directoryExists = false;
  const Directory* listing = ListingOf(drive, directory, name);
  if (listing == nullptr || !listing->exists) return false;
  directoryExists = true;
  for (const ImageEntry& entry : listing->entries) {
    if (SameIgnoringCase(entry.shortName, name)) {
      found = entry;
      return true;
    }
  }
  return false;
}

bool ImageComponentsOf(std::uint8_t drive, const std::string& hostPath,
                       std::vector<std::string>& components) {
  const std::string root = ImageStagingRoot(drive);
  if (hostPath.compare(0, root.size(), root) != 0) return false;
  if (hostPath.size() > root.size() && hostPath[root.size()] != '/') return false;
  components.clear();
  std::size_t start = root.size();
  while (start < hostPath.size()) {
    std::size_t slash = hostPath.find('/', start + 1);
    if (slash == std::string::npos) slash = hostPath.size();
    if (slash > start + 1) components.push_back(hostPath.substr(start + 1, slash - start - 1));
    start = slash;
  }
  return true;
}

void ForgetImageIfChanged(std::uint8_t drive) {
  ImageDrive& image = ImageDrives[drive];
  if (!image.mapped || !StampChanged(image)) return;
  image.directories.clear();
  image.fetched.clear();
  image.unlisted.clear();
  image.stamped = false;
  image.checked = false;
  if (!StagingFolder.empty()) {
    const int folder = open(StagingFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      const char name[2] = {static_cast<char>('A' + drive), '\0'};
      RemoveTree(folder, name);
      close(folder);
    }
  }
}

void SyncWrittenImages() {
  for (ImageDrive& image : ImageDrives) {
    if (image.mapped && image.unsynced) SyncImageFile(image);
  }
}

void RemoveImageStaging() {
  SyncWrittenImages();
  if (StagingFolder.empty()) return;
  // The mark last: a run killed while it removes its folder leaves it
  // marked, or empty, and the next run removes the rest.
  RemoveTree(AT_FDCWD, StagingFolder.c_str(), StagingMark);
  StagingFolder.clear();
  if (StagingLock >= 0) close(StagingLock);
  StagingLock = -1;
  for (ImageDrive& image : ImageDrives) {
    image.fetched.clear();
  }
}

}  // namespace quentaro::platform
