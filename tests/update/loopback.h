#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/pdf_builder.h"
#include "update/update_settings.h"

namespace velkano::testing {

// Host names the test certificate covers: the update host, a subdomain and a look-alike
// that only ends with the same letters.
inline constexpr const char* updateHost = "updates.velkano.test";
inline constexpr const char* subdomainHost = "cdn.updates.velkano.test";
inline constexpr const char* lookalikeHost = "notupdates.velkano.test";

// A throwaway Ed25519 key made with openssl for one test.
struct SigningKey {
  std::filesystem::path privatePem;
  std::filesystem::path publicPem;
  std::string publicBase64;  // the 32 raw bytes, as the key setting takes them
};
SigningKey makeSigningKey(const std::filesystem::path& folder, const std::string& name);

// Signs the package statement with openssl (independent of our signer) into `<deb>.sig`.
void signPackage(const std::filesystem::path& deb,
                 const std::string& packageName,
                 const std::string& version,
                 const SigningKey& key);

// A Debian package built by dpkg-deb with the given control fields.
std::filesystem::path buildPackage(const std::filesystem::path& folder,
                                   const std::string& name,
                                   const std::string& package,
                                   const std::string& version);

// The loopback HTTPS server of tests/update (python3), on 127.0.0.1 and a port the system
// picks, with a certificate from a test CA made for this test alone. It stops when the object
// goes, and on its own after 120 s.
class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  // Files served under /files/, /nolength/, /overlong/ and /trickle/.
  const std::filesystem::path& files() const { return files_; }
  const std::filesystem::path& folder() const { return dir_.path(); }

  // Settings that trust the test CA and send every host to the server; the feed is at `path`.
  UpdateSettings settings(const std::string& feedPath = "/feed/ok") const;
  std::string url(const std::string& path, const std::string& host = updateHost) const;

 private:
  TempDir dir_;
  std::filesystem::path files_;
  std::FILE* pipe_ = nullptr;
  pid_t pid_ = -1;
  int port_ = 0;
};

// The permission bits of a path itself (links not followed).
unsigned modeOf(const std::filesystem::path& path);

// A port on 127.0.0.1 that nothing listens on (bound to port 0 and closed again).
int closedPort();

}  // namespace velkano::testing
