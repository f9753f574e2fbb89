// The fetch of an image's files into the staging folder. The first file
// that is opened is fetched with every file the run said it will read
// (ExpectToRead: the data file, the templates, the start-up files it
// compares), one "mcopy -m" for each directory they lie in (so each copy
// carries its file's DOS date and time), side by side, so a run reads its
// files with one wait. No other file is fetched: a directory can hold
// thousands, and what it holds besides is not what the run needs.
#include "platform/host/files/image/image_fetch.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/files/file_internals.h"
#include "platform/host/files/image/image_listing.h"
#include "platform/host/files/image/image_staging.h"
#include "platform/host/files/image/image_state.h"
#include "platform/host/files/image/mtools_runs.h"
#include "platform/host/files/image/name_patterns.h"

namespace quentaro::platform {

namespace {

// How many directory entries one fetching mcopy may go through, the names it
// is given times the entries of their directory.
constexpr std::size_t EntriesSearchedPerRun = 1000;

// Where the files fetched through a pattern arrive (in the folder of their
// host copies), under the names mtools makes of the pattern: no name of a
// copy is in lower case.
constexpr const char* FetchingFolder = ".fetching";

// Files that may come along when the files of a directory are fetched
// through one pattern, which also matches them; with more, each file is
// fetched by its name.
constexpr std::size_t MostFilesAlong = 4;
constexpr std::uint64_t MostBytesAlong = 64 * 1024;

// The host folder of a directory (DOS names below the root) of an image drive.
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
  const ImageDrive& image = ImageDriveOf(drive);
  for (const std::string& key : image.expected) {
    if (key == wantedKey || image.fetched.contains(key)) continue;
    std::vector<std::string> folder = SplitComponents(key, true);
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
  const ImageDrive& image = ImageDriveOf(drive);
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
  ImageDrive& image = ImageDriveOf(drive);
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
      return DeviceErrorResult(device);
    }
  }
}

}  // namespace

void ImageExpect(const DriveFile& file) {
  if (!file.names.empty()) ImageDriveOf(file.drive).expected.insert(DosKey(file.names));
}

std::uint16_t ImageReadyForReading(const DriveFile& file) {
  return FetchFile(file.drive, file.names);
}

}  // namespace quentaro::platform
