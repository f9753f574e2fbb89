// The example restart commands of data/examples/restart, run by the real
// program with "/R+": the QEMU monitor's reset makes a real QEMU machine
// reset, and the pid-file restart ends the machine it started and starts it
// again. Tools that may be missing on a developer's machine skip the test,
// never in CI.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/drive_test.h"
#include "e2e/host_files.h"
#include "e2e/run_binary.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;

const std::string Examples = std::string(QUENTARO_SOURCE_DIR) + "/data/examples/restart/";

bool Installed(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

bool InContinuousIntegration() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// The first of the tools that is not installed, or "".
std::string MissingTool(const std::vector<std::string>& tools) {
  for (const std::string& tool : tools) {
    if (!Installed(tool)) return tool;
  }
  return "";
}

// Skips the test where a tool is missing; in CI, where it is installed,
// fails it instead.
#define NEEDS_TOOLS(...)                                                                      \
  do {                                                                                        \
    const std::string missing = MissingTool({__VA_ARGS__});                                   \
    if (missing.empty()) break;                                                               \
    if (InContinuousIntegration()) FAIL() << missing << " is not installed (CI installs it)"; \
    GTEST_SKIP() << "needs " << missing << ", which is not installed";                        \
  } while (false)

// Reads what a Unix socket says until a line holds wanted or the deadline
// (steady milliseconds) passes; everything read so far goes to seen.
bool ReadUntil(int socket, const std::string& wanted, long long deadline, std::string& seen) {
  while (seen.find(wanted) == std::string::npos) {
    const long long left = deadline - SteadyMilliseconds();
    pollfd p = {socket, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(socket, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

int ConnectUnix(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

class RestartExamplesTest : public DriveTest {
 protected:
  RestartExamplesTest() : DriveTest("quentaro-restart-examples") {}
  void SetUp() override {
    DriveTest::SetUp();
    WriteWholeFile(Path("CONFIG.OPT"), "A DEVICE=A.SYS\r\n");
    // Short paths: a Unix socket's name has room for about 100 bytes.
    sockets_ = MakeTempFolder("qre");
  }
  void TearDown() override {
    for (const pid_t pid : machines_) kill(pid, SIGKILL);
    for (const pid_t pid : children_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    RemoveFolderTree(sockets_);
    DriveTest::TearDown();
  }

  // Starts a QEMU machine that runs nothing (held at its first instruction)
  // with its human monitor on monitor and QMP on qmp; false when its
  // sockets do not appear.
  bool StartQemu(const std::string& monitor, const std::string& qmp) {
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      execlp("qemu-system-i386", "qemu-system-i386", "-S", "-display", "none", "-nodefaults",
             "-monitor", ("unix:" + monitor + ",server,nowait").c_str(), "-qmp",
             ("unix:" + qmp + ",server,nowait").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    children_.push_back(child);
    const long long deadline = SteadyMilliseconds() + 30000;
    while (!(fs::exists(monitor) && fs::exists(qmp))) {
      if (SteadyMilliseconds() > deadline || waitpid(child, nullptr, WNOHANG) == child) {
        return false;
      }
      usleep(10000);
    }
    return true;
  }

  std::string sockets_;
  std::vector<pid_t> children_;  // started by the test
  std::vector<pid_t> machines_;  // started by a restart command
};

// "/R+" runs the monitor script after the files are written, and QEMU
// resets: QMP reports a RESET event. A socket that is not there ends the
// run with the script's status and its line on standard error, with no
// reset.
TEST_F(RestartExamplesTest, TheQemuMonitorScriptResetsTheMachine) {
  NEEDS_TOOLS("qemu-system-i386", "socat");
  const std::string monitor = sockets_ + "/monitor";
  const std::string qmpPath = sockets_ + "/qmp";
  ASSERT_TRUE(StartQemu(monitor, qmpPath)) << "QEMU did not start";
  const int qmp = ConnectUnix(qmpPath);
  ASSERT_GE(qmp, 0);
  std::string seen;
  const long long deadline = SteadyMilliseconds() + 30000;
  ASSERT_TRUE(ReadUntil(qmp, "\"QMP\"", deadline, seen)) << seen;
  const std::string capabilities = "{\"execute\": \"qmp_capabilities\"}\n";
  ASSERT_EQ(write(qmp, capabilities.data(), capabilities.size()),
            static_cast<ssize_t>(capabilities.size()));
  ASSERT_TRUE(ReadUntil(qmp, "\"return\"", deadline, seen)) << seen;

  struct Case {
    std::string socket;
    int status;
    std::string err;  // a part of it
    bool resets;
  };
  const Case cases[] = {
      {sockets_ + "/elsewhere", 1, "qemu-monitor-reset: " + sockets_ + "/elsewhere is no socket",
       false},
      {monitor, 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.socket);
    fs::remove(Path("CONFIG.SYS"));
    options_.environment["QUENTARO_RESTART"] = Examples + "qemu-monitor-reset " + c.socket;
    options_.timeLimitSeconds = 60;
    const RunResult run = Run({"A+", "/R+"});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(Path("CONFIG.SYS")), "DEVICE=A.SYS\r\n");
    seen.clear();
    const long long wait = SteadyMilliseconds() + (c.resets ? 30000 : 500);
    EXPECT_EQ(ReadUntil(qmp, "\"event\": \"RESET\"", wait, seen), c.resets) << seen;
  }
  close(qmp);
}

// Whether a process runs: one that has ended and not been collected (a
// zombie) does not.
bool Running(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(") ");
  return close == std::string::npos || stat.substr(close + 2, 1) != "Z";
}

// The pid-file script, as the restart command of two runs: the first finds
// no machine and starts one; the second ends it and starts another, away
// from the program's terminal and outputs (the run ends at once).
TEST_F(RestartExamplesTest, ThePidFileScriptEndsTheMachineAndStartsItAgain) {
  NEEDS_TOOLS("setsid");
  const std::string pidFile = sockets_ + "/machine.pid";
  const std::string start = sockets_ + "/start-machine";
  WriteWholeFile(start, "#!/bin/sh\necho started\nexec sleep 300\n");
  fs::permissions(start, fs::perms::owner_all);
  options_.environment["QUENTARO_RESTART"] =
      Examples + "restart-with-pidfile " + pidFile + " " + start;
  options_.timeLimitSeconds = 60;

  std::vector<pid_t> machines;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "the first start" : "the restart");
    const RunResult result = Run({"A+", "/R+"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const pid_t machine = std::atoi(ReadWholeFile(pidFile).c_str());
    ASSERT_GT(machine, 0);
    machines_.push_back(machine);
    machines.push_back(machine);
    const long long deadline = SteadyMilliseconds() + 30000;
    while (ReadWholeFile("/proc/" + std::to_string(machine) + "/cmdline").rfind("sleep", 0) != 0 &&
           SteadyMilliseconds() < deadline) {
      usleep(10000);
    }
    EXPECT_TRUE(Running(machine));
    EXPECT_EQ(getsid(machine), machine) << "a session of its own";
  }
  EXPECT_NE(machines[0], machines[1]);
  EXPECT_FALSE(Running(machines[0])) << "the first machine was ended";
  EXPECT_EQ(ReadWholeFile(pidFile + ".log"), "started\nstarted\n");
}

}  // namespace
}  // namespace quentaro::e2e
