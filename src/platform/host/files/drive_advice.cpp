// What a QUENTARO_DRIVES entry that names nothing on the host was most
// likely meant to say, and what to write instead: the slips a shell and a
// copied path bring along ("~" that no shell expanded, "," for ";", the
// "@@OFFSET" form mtools and --where use for a place in an image, a path
// taken from some other current directory), or a folder or image that is
// simply not there.
#include <pwd.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/host/files/drives.h"
#include "platform/host/files/file_internals.h"
#include "platform/host/files/image/image_probe.h"

namespace quentaro::platform {

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

// The image of "IMAGE:N" (its partition named), or the value itself.
std::string ImageOfValue(const std::string& value) {
  const std::size_t colon = value.rfind(':');
  if (colon == std::string::npos || colon + 1 == value.size()) return value;
  for (std::size_t i = colon + 1; i < value.size(); ++i) {
    if (value[i] < '0' || value[i] > '9') return value;
  }
  return value.substr(0, colon);
}

// "C=/x;D=/y" from an entry whose value runs on after a comma into what
// reads as the next entry ("C=/x,D=/y"); "" when no comma does.
std::string WithSemicolons(const std::string& entry) {
  std::string fixed = entry;
  bool changed = false;
  for (std::size_t i = 2; i + 2 < fixed.size(); ++i) {
    const char letter = AsciiUpperChar(fixed[i + 1]);
    if (fixed[i] == ',' && letter >= 'A' && letter <= 'Z' && fixed[i + 2] == '=') {
      fixed[i] = ';';
      changed = true;
    }
  }
  return changed ? fixed : "";
}

// The ":N" whose FAT file system starts at offset in image; "" when no
// partition of it does.
std::string PartitionAt(const std::string& image, const std::string& offset) {
  for (int n = 1; n <= 16; ++n) {
    ImageLocation where;
    std::string error;
    if (ProbeImageDrive(image + ":" + std::to_string(n), where, error) && error.empty() &&
        std::to_string(where.offset) == offset) {
      return ":" + std::to_string(n);
    }
  }
  return "";
}

}  // namespace

std::string MissingDriveSourceAdvice(const std::string& entry) {
  const std::string letter = entry.substr(0, 2);  // "C="
  const std::string value = entry.substr(2);
  if (Exists(value)) return "";
  const std::string start = "QUENTARO_DRIVES: " + entry + ": ";
  const std::string fixed = WithSemicolons(entry);
  if (!fixed.empty()) {
    return start + "entries are separated by \";\", not \",\": write " + fixed + ".";
  }
  const std::size_t at = value.find("@@");
  if (at != std::string::npos) {
    const std::string image = value.substr(0, at);
    std::string offset = value.substr(at + 2);
    offset = offset.substr(0, offset.find(':'));
    // Offset 0 is a whole-file FAT (a floppy): the image alone names it.
    std::string instead =
        letter + image + ":N (partition N), or " + letter + image + " for its first FAT partition";
    if (Exists(image) && offset == "0") instead = letter + image;
    if (Exists(image) && offset != "0") {
      const std::string partition = PartitionAt(image, offset);
      if (!partition.empty()) instead = letter + image + partition;
    }
    return start + "\"@@" + offset +
           "\" is how mtools names a file system's place in an image; the drive names the " +
           "image and its partition number: write " + instead + ".";
  }
  if (!value.empty() && value.front() == '~') {
    // "~/dos" is the user's own home, "~name/dos" another's.
    const std::size_t slash = value.find('/');
    const std::string user = value.substr(1, slash == std::string::npos ? slash : slash - 1);
    const std::string rest = slash == std::string::npos ? "" : value.substr(slash);
    std::string home;
    if (user.empty()) {
      const char* own = std::getenv("HOME");
      if (own != nullptr) home = own;
    } else if (const passwd* other = getpwnam(user.c_str())) {
      home = other->pw_dir;
    }
    return start + "\"~\" is not expanded inside a variable's value; write the full path" +
           (home.empty() ? "" : ", " + letter + home + rest) +
           (user.empty()
                ? " (in the shell, " + letter + "$HOME" + rest + " without quotes around it)"
                : "") +
           ".";
  }
  const std::string image = ImageOfValue(value);
  const std::string what = image != value ? "image " + image : "folder or image " + value;
  if (value.empty() || value.front() != '/') {
    const std::string here = HostCurrentDirectory();
    return start + "there is no " + what + " in the current directory " + here +
           ", where a relative path starts; write the full path (" + letter + "/srv/dos/c, " +
           letter + "/vm/dos.img:1).";
  }
  return start + "there is no " + what + "; make it (mkdir -p " + image +
         " for a folder), or name one that is there.";
}

}  // namespace quentaro::platform
