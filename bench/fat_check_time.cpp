// Times the consistency check a run makes before it first writes into an
// image: `bench_fat_check IMAGE ROUNDS` prints the median seconds of one
// check, the image in the page cache already (as after the run's reads).
// Fails when the image is not found sound.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/files/image/fat_check.h"
#include "platform/host/files/image/image_probe.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IMAGE ROUNDS\n", argv[0]);
    return 2;
  }
  using namespace quentaro::platform;
  ImageLocation where;
  std::string errorText;
  if (!ProbeImageDrive(argv[1], where, errorText) || !errorText.empty()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], errorText.c_str());
    return 1;
  }
  const std::string trouble = FatTroubleOfImage(where);  // and the page cache filled
  if (!trouble.empty()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], trouble.c_str());
    return 1;
  }
  std::vector<double> seconds;
  for (int round = 0; round < std::max(1, std::atoi(argv[2])); ++round) {
    const auto start = std::chrono::steady_clock::now();
    FatTroubleOfImage(where);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.9f\n", seconds[seconds.size() / 2]);
  return 0;
}
