// A PostgreSQL server of the test's own: initdb and pg_ctl into a scratch folder, listening on a
// socket in that folder only (no TCP), run by an unprivileged user when the test runs as root.
// Stopped and removed when the object ends, also when the test failed.
#pragma once

#include <string>
#include <vector>

namespace nvkit::test {

class PostgresServer {
 public:
  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // Creates the cluster and starts it; false with the reason in Problem().
  bool Start();
  // Stops at once, as a crash or a pulled plug would.
  bool Stop();
  bool Restart() { return Stop() && Start(); }
  // The connection string of the test database.
  std::string Url() const;
  const std::string& Problem() const { return problem_; }
  const std::string& Folder() const { return folder_; }

 private:
  bool Run(const std::vector<std::string>& command, const std::string& what);

  std::string folder_;
  std::string problem_;
  bool created_ = false;
  bool running_ = false;
};

}  // namespace nvkit::test
