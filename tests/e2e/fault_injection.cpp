// Preloaded into the program by end-to-end tests, after the dynamic loader
// is done: takes every free descriptor, or sets a file-size limit, so the
// program meets "too many open files" and "disk full" on real files.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void InjectFaults() {
  if (getenv("QUENTARO_TEST_EXHAUST_DESCRIPTORS") != nullptr) {
    struct rlimit limit = {64, 64};
    setrlimit(RLIMIT_NOFILE, &limit);
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
  }
  if (const char* size = getenv("QUENTARO_TEST_FILE_SIZE_LIMIT")) {
    const rlim_t bytes = static_cast<rlim_t>(atol(size));
    struct rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
}

}  // namespace
