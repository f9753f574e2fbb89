// The listing of an image's directories. What the run knows of a directory
// comes from "mdir -a" (DOS names, long names, sizes, directories, the
// volume label) and "mattrib" (read-only, hidden, system, archive), both
// started side by side, once per directory and run. A directory is first
// listed for the names the run said it will look for alone, through one
// pattern of names, where there are such names.
#include "platform/host/files/image/image_listing.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "platform/host/files/file_internals.h"
#include "platform/host/files/image/mtools_runs.h"
#include "platform/host/files/image/name_patterns.h"

namespace quentaro::platform {

namespace {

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

// What every listing of a directory through a pattern also finds: the
// temporary files, which a replacement needs (the leftovers it removes, the
// names it must not take).
constexpr const char* TemporaryPattern = "~Q??????.TMP";

std::set<std::string> LookedFor;  // upper case: the names the run said it will look for

std::string_view TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\r')) --end;
  return text.substr(0, end);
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

}  // namespace

bool Mentions(const std::string& output, std::string_view text) {
  return output.find(text) != std::string::npos;
}

// Whether a listing tells whether name is in its directory ("": every
// entry).
bool Covers(const Directory& listing, std::string_view name) {
  return listing.whole || (!name.empty() && listing.asked.contains(AsciiUpper(name)));
}

// The listing of a directory that tells of name ("": of every entry), read
// once per run; nullptr when it cannot be read. A directory is first listed
// only for the names the run said it will look for (with name), where there
// are such names: mtools' going through a directory of thousands of entries
// costs far less than what it shows of them. A name it was not listed for
// has the whole directory listed.
const Directory* ListingOf(std::uint8_t drive, const std::vector<std::string>& components,
                           std::string_view name) {
  ImageDrive& image = ImageDriveOf(drive);
  const std::string key = DosKey(components);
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

const ImageEntry* EntryAt(std::uint8_t drive, const std::vector<std::string>& components,
                          std::uint16_t& code) {
  code = 0;
  if (components.empty()) return nullptr;
  const std::vector<std::string> folder(components.begin(), components.end() - 1);
  const Directory* directory = ListingOf(drive, folder, components.back());
  if (directory == nullptr) {
    code = DeviceErrorResult(GeneralFailure);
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

void ExpectImageLookups(std::string_view name) {
  LookedFor.insert(AsciiUpper(name));
}

void ForgetImageLookups() {
  LookedFor.clear();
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

}  // namespace quentaro::platform
