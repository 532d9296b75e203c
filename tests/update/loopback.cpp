/*
 * Builds the fixtures of the update tests with command-line tools: signing keys, signed packages
 * and an HTTPS server on the loopback address. A test makes a key and a package first and signs
 * last, because the signed statement holds the digest and size of the finished package. The server
 * object writes its certificates into its own temporary folder, starts a script through a pipe and
 * learns the port and process id from the line it prints. settings() and url() build on that port,
 * and the destructor needs the process id to stop the script.
 */
#include "loopback.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/external_tools.h"

namespace velkano::testing {

namespace {

// The parentheses put a whole chain of commands under one redirection, so the stderr of each step
// reaches the failure text. ASSERT_EQ returns from this helper alone, and the caller goes on with
// its next line.
void run(const std::string& command) {
  CommandResult result = runCommand("(" + command + ") 2>&1");
  ASSERT_EQ(result.exitStatus, 0) << command << "\n" << result.output;
}

// Makes command output fit for embedding: "abc\r\n" becomes "abc", and inner line breaks stay.
std::string trimmedLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

SigningKey makeSigningKey(const std::filesystem::path& folder, const std::string& name) {
  SigningKey key;
  key.privatePem = folder / (name + ".key.pem");
  key.publicPem = folder / (name + ".pub.pem");
  run("openssl genpkey -algorithm ed25519 -out " + shellQuoted(key.privatePem.string()));
  // The public key is derived from the private file, so that file must exist first.
  run("openssl pkey -in " + shellQuoted(key.privatePem.string()) + " -pubout -out " +
      shellQuoted(key.publicPem.string()));
  // The DER form of an Ed25519 public key ends with its 32 raw bytes, which tail cuts out. With
  // -w0 the base64 text is one line of 44 characters.
  CommandResult raw = runCommand("openssl pkey -pubin -in " + shellQuoted(key.publicPem.string()) +
                                 " -outform DER | tail -c 32 | base64 -w0");
  key.publicBase64 = trimmedLine(raw.output);
  return key;
}

void signPackage(const std::filesystem::path& deb,
                 const std::string& packageName,
                 const std::string& version,
                 const SigningKey& key) {
  std::string quoted = shellQuoted(deb.string());
  // sha256sum prints the digest and then the file name; cut keeps the digest.
  std::string digest = trimmedLine(runCommand("sha256sum " + quoted + " | cut -d' ' -f1").output);
  std::string size = trimmedLine(runCommand("stat -c %s " + quoted).output);
  std::filesystem::path statement = deb.string() + ".statement";
  // The signature covers these exact bytes: five lines in this order, each ended by a newline, the
  // last one too. A change here must match what the verifying side rebuilds.
  writeFile(statement, "velkano-update-v1\n" + packageName + "\n" + version + "\n" + digest + "\n" +
                           size + "\n");
  // Ed25519 signs the message itself and not a digest made beforehand, hence -rawin.
  run("openssl pkeyutl -sign -rawin -inkey " + shellQuoted(key.privatePem.string()) + " -in " +
      shellQuoted(statement.string()) + " -out " + shellQuoted(deb.string() + ".sig"));
  std::filesystem::remove(statement);
}

std::filesystem::path buildPackage(const std::filesystem::path& folder,
                                   const std::string& name,
                                   const std::string& package,
                                   const std::string& version) {
  std::filesystem::path root = folder / (name + ".root");
  std::filesystem::create_directories(root / "DEBIAN");
  std::filesystem::create_directories(root / "usr/share/doc" / package);
  writeFile(root / "DEBIAN/control", "Package: " + package + "\nVersion: " + version +
                                         "\nArchitecture: all\nMaintainer: Velkano Tests "
                                         "<tests@velkano.test>\nDescription: test package\n");
  // Some bulk so that transfers report progress more than once.
  std::string text;
  // The product modulo 10007 scatters the numbers, so neighbouring lines differ: i = 1 gives 7919
  // and i = 2 gives 15838 - 10007 = 5831.
  for (int i = 0; i < 4000; ++i) {
    text += "line " + std::to_string(i * 7919 % 10007) + " of the test package\n";
  }
  writeFile(root / "usr/share/doc" / package / "README", text);
  std::filesystem::path deb = folder / name;
  // -Znone stores the content uncompressed, so the bulk above counts fully in the package size.
  // --root-owner-group records root as owner without the test running as root.
  run("dpkg-deb -Znone --build --root-owner-group " + shellQuoted(root.string()) + " " +
      shellQuoted(deb.string()) + " >/dev/null");
  std::filesystem::remove_all(root);
  return deb;
}

LoopbackServer::LoopbackServer() {
  const std::filesystem::path& dir = dir_.path();
  files_ = dir / "files";
  std::filesystem::create_directories(files_);
  // The last openssl step below reads this file, so it is written first. Clients match the host
  // name against the subjectAltName entries.
  writeFile(dir / "server.ext", std::string("subjectAltName=DNS:") + updateHost +
                                    ",DNS:" + subdomainHost + ",DNS:" + lookalikeHost +
                                    "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  std::string d = shellQuoted(dir.string());
  // Makes the CA, then the server key and request, then the certificate signed by that CA. The
  // names are relative, so the cd must come first, and && stops the chain at the first failure.
  // -nodes leaves the keys without a passphrase.
  run("cd " + d +
      " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key "
      "-out ca.pem -days 2 -subj '/CN=Velkano Test CA'"
      " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key "
      "-out server.csr -subj '/CN=" +
      std::string(updateHost) +
      "'"
      " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
      "-out server.pem -days 2 -extfile server.ext");
  std::string script = std::string(VELKANO_SOURCE_DIR) + "/tests/update/loopback_server.py";
  // exec replaces the shell that popen starts, so the script itself is the child that pclose waits
  // for.
  std::string command = "exec python3 " + shellQuoted(script) + " " +
                        shellQuoted((dir / "server.pem").string()) + " " +
                        shellQuoted((dir / "server.key").string()) + " " +
                        shellQuoted(files_.string()) + " " + updateHost + " " + lookalikeHost;
  pipe_ = ::popen(command.c_str(), "r");
  if (pipe_ == nullptr) {
    ADD_FAILURE() << "cannot start the loopback server";
    return;
  }
  char line[128] = {};
  // fgets blocks until the script prints a line or closes its output. "READY 40123 5120" sets
  // port_ to 40123 and pid_ to 5120; fewer than two numbers count as a failed start.
  if (std::fgets(line, sizeof line, pipe_) == nullptr ||
      std::sscanf(line, "READY %d %d", &port_, &pid_) != 2) {
    ADD_FAILURE() << "the loopback server did not start: " << line;
    // sscanf may have stored a port before it failed on the process id; zero makes running()
    // return false.
    port_ = 0;
  }
}

LoopbackServer::~LoopbackServer() {
  // pid_ stays -1 when no start line was read, and kill() with -1 would signal every process the
  // user may reach. The signal goes before pclose, which waits for the child to end.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
  }
  if (pipe_ != nullptr) {
    ::pclose(pipe_);
  }
}

UpdateSettings LoopbackServer::settings(const std::string& feedPath) const {
  UpdateSettings settings;
  settings.host = updateHost;
  settings.packageName = "velkano";
  settings.feedPath = feedPath;
  // The CA certificate, not the server's own, is the trust anchor.
  settings.caFile = dir_.path() / "ca.pem";
  // Every host and port goes to the loopback server, and nowhere else.
  settings.connectTo = {"::127.0.0.1:" + std::to_string(port_)};
  return settings;
}

std::string LoopbackServer::url(const std::string& path, const std::string& host) const {
  return "https://" + host + ":" + std::to_string(port_) + path;
}

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  // The mask drops the file type and keeps the set-id and sticky bits, so 040700 gives 0700. After
  // a failed lstat the zeroed struct yields 0.
  return info.st_mode & 07777;
}

int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then tells which port it was. If either call fails,
  // the result is 0.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace velkano::testing
