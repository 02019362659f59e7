/*
 * Runs initdb and pg_ctl from POSTGRES_BIN_DIR against a scratch folder the constructor makes.
 * Start creates the cluster once and then starts the server. Stop shuts it down at once. The
 * destructor stops a running server and deletes the folder. When a command fails, the last 2000
 * characters of commands.log become Problem(). Once a problem is set, Start refuses to run.
 */
#include "usbwriter/postgres_server.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "usbwriter/spawned_process.h"

namespace nvkit::test {

namespace {

using namespace std::chrono_literals;

constexpr const char* kUnprivilegedUser = "nobody";

std::string ServerProgram(const std::string& name) {
  return std::string(POSTGRES_BIN_DIR) + "/" + name;
}

// The command as the server's user: the server refuses to run as root.
std::vector<std::string> AsServerUser(std::vector<std::string> command) {
  // Only root gets the runuser prefix, so the command then runs as nobody.
  if (::geteuid() != 0) return command;
  command.insert(command.begin(), {"runuser", "-u", kUnprivilegedUser, "--"});
  return command;
}

std::string Tail(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

}  // namespace

PostgresServer::PostgresServer() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ledger-pg-XXXXXX").string();
  // On failure folder_ stays empty, and Start returns false.
  if (::mkdtemp(pattern.data()) == nullptr) return;
  folder_ = pattern;
  // As root, the folder goes to nobody, since the server runs as that user and must write there.
  if (::geteuid() == 0) {
    const passwd* user = ::getpwnam(kUnprivilegedUser);
    if (user == nullptr || ::chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0)
      problem_ = "cannot hand the scratch folder to the unprivileged user";
  }
}

PostgresServer::~PostgresServer() {
  if (running_) Stop();
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

bool PostgresServer::Run(const std::vector<std::string>& command, const std::string& what) {
  const std::string log = folder_ + "/commands.log";
  if (RunToEnd(AsServerUser(command), log, 60s) == 0) return true;
  problem_ = what + " failed: " + Tail(log);
  return false;
}

bool PostgresServer::Start() {
  if (folder_.empty() || !problem_.empty()) return false;
  const std::string data = folder_ + "/data";
  // initdb runs only the first time, so Restart reuses the same data.
  if (!created_) {
    if (!Run({ServerProgram("initdb"), "-D", data, "-U", "ledger", "--auth=trust", "-E", "UTF8",
              "--no-sync", "--no-instructions"},
             "initdb"))
      return false;
    created_ = true;
  }
  // -k puts the socket in the scratch folder and listen_addresses='' turns TCP off, which is why
  // Url gives the folder as host.
  running_ = Run({ServerProgram("pg_ctl"), "-D", data, "-l", folder_ + "/server.log", "-w", "-t",
                  "60", "-o",
                  "-k " + folder_ + " -c listen_addresses='' -c fsync=off -c max_connections=60",
                  "start"},
                 "pg_ctl start");
  return running_;
}

bool PostgresServer::Stop() {
  // Cleared first, so the destructor will not stop the server again even if this stop fails.
  running_ = false;
  return Run({ServerProgram("pg_ctl"), "-D", folder_ + "/data", "-m", "immediate", "-w", "stop"},
             "pg_ctl stop");
}

std::string PostgresServer::Url() const {
  return "postgresql:///postgres?host=" + folder_ + "&user=ledger";
}

}  // namespace nvkit::test
