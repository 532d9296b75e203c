// velkano-dev update: sign, verify and fetch through the driver, as a release would.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "loopback.h"
#include "support/external_tools.h"

namespace velkano {
namespace {

// Builds one shell line with the environment assignments in front of the quoted program path. The
// arguments go in as they are, so callers must quote their own paths. Error output is merged into
// standard output, which lets the tests search a single string for messages.
std::string dev(const std::string& arguments, const std::string& environment = "") {
  return environment + " " + testing::shellQuoted(testing::velkanoDevPath().string()) + " " +
         arguments + " 2>&1";
}

// The steps build on each other: signing leaves the .sig file that verify and fetch need, and the
// last part removes it again.
TEST(UpdateCommand, SignVerifyAndFetch) {
  testing::LoopbackServer server;
  ASSERT_TRUE(server.running());
  testing::SigningKey key = testing::makeSigningKey(server.folder(), "release");
  testing::SigningKey other = testing::makeSigningKey(server.folder(), "other");
  // The package is built inside the folder the server hands out, so it and the signature written
  // beside it can both be fetched under /files/ without copying.
  std::filesystem::path deb =
      testing::buildPackage(server.files(), "Velkano.deb", "velkano", "1.4.0");
  std::string q = testing::shellQuoted(deb.string());

  testing::CommandResult signing =
      testing::runCommand(dev("update sign " + q + " 1.4.0 --package velkano --key " +
                              testing::shellQuoted(key.privatePem.string())));
  ASSERT_EQ(signing.exitStatus, 0) << signing.output;
  EXPECT_TRUE(signing.output.starts_with("velkano-update-v1\nvelkano\n1.4.0\n")) << signing.output;
  EXPECT_NE(signing.output.find("VELKANO_UPDATE_KEYS=" + key.publicBase64 + "\n"),
            std::string::npos)
      << signing.output;
  EXPECT_EQ(std::filesystem::file_size(deb.string() + ".sig"), 64u);
  // openssl, as an independent reader, accepts the signature over the printed statement.
  std::string statement = signing.output.substr(0, signing.output.find("VELKANO_UPDATE_KEYS="));
  // The signature covers exact bytes, so the statement is cut right before the key line and keeps
  // its final newline. One byte more or less would make openssl refuse it.
  testing::writeFile(server.folder() / "statement", statement);
  EXPECT_EQ(testing::runCommand("openssl pkeyutl -verify -rawin -pubin -inkey " +
                                testing::shellQuoted(key.publicPem.string()) + " -in " +
                                testing::shellQuoted((server.folder() / "statement").string()) +
                                " -sigfile " + testing::shellQuoted(deb.string() + ".sig") +
                                " >/dev/null 2>&1")
                .exitStatus,
            0);

  std::string pub = " --key " + testing::shellQuoted(key.publicPem.string());
  testing::CommandResult verified = testing::runCommand(dev("update verify " + q + " 1.4.0" + pub));
  EXPECT_EQ(verified.exitStatus, 0) << verified.output;
  // The package, version and signature are the same as before and only the key differs, so the
  // refusal can come from nothing else.
  testing::CommandResult wrongKey = testing::runCommand(
      dev("update verify " + q + " 1.4.0 --key " + testing::shellQuoted(other.publicPem.string())));
  EXPECT_EQ(wrongKey.exitStatus, 1);
  EXPECT_NE(wrongKey.output.find("The downloaded app failed signature verification."),
            std::string::npos)
      << wrongKey.output;

  testing::TempDir cacheHome;
  // Moving the cache home to a temporary folder keeps the run away from the user's real cache.
  std::string environment = "XDG_CACHE_HOME=" + testing::shellQuoted(cacheHome.path().string());
  // In curl's connect-to form an empty host and port match any, so every connection goes to the
  // loopback port while the URL keeps its name. The certificate is still checked, against the test
  // server's own authority.
  std::string transport = " --ca " + testing::shellQuoted((server.folder() / "ca.pem").string()) +
                          " --connect-to ::127.0.0.1:" + std::to_string(server.port());
  testing::CommandResult fetched = testing::runCommand(
      dev("update fetch " + server.url("/files/Velkano.deb") + " 1.4.0" + pub + transport,
          environment));
  ASSERT_EQ(fetched.exitStatus, 0) << fetched.output;
  // The stored file takes its name from the version, Velkano-1.4.0.deb, not from the Velkano.deb
  // in the URL.
  std::filesystem::path verifiedFolder = cacheHome.path() / "velkano/updates/Verified/1.4.0";
  EXPECT_NE(fetched.output.find("progress "), std::string::npos) << fetched.output;
  EXPECT_NE(fetched.output.find((verifiedFolder / "Velkano-1.4.0.deb").string() + "\n"),
            std::string::npos)
      << fetched.output;
  EXPECT_EQ(testing::readFile(verifiedFolder / "Velkano-1.4.0.deb"), testing::readFile(deb));
  EXPECT_TRUE(std::filesystem::is_regular_file(verifiedFolder / "Velkano-1.4.0.deb.sig"));
  // Each level is checked by itself, since a private folder inside an open one would not be
  // enough. Downloads is still there after the package has ended up in Verified.
  for (const char* folder : {"velkano", "velkano/updates", "velkano/updates/Verified",
                             "velkano/updates/Verified/1.4.0", "velkano/updates/Downloads"}) {
    EXPECT_EQ(testing::modeOf(cacheHome.path() / folder), 0700u) << folder;
  }

  // No signature on the server: the signature's own request fails, and nothing stays.
  std::filesystem::remove(deb.string() + ".sig");
  // A new cache home is needed here, because the first one already holds a verified 1.4.0. The
  // package itself is still served, so the 404 belongs to the signature.
  testing::TempDir emptyHome;
  testing::CommandResult unsigned_ = testing::runCommand(
      dev("update fetch " + server.url("/files/Velkano.deb") + " 1.4.0" + pub + transport,
          "XDG_CACHE_HOME=" + testing::shellQuoted(emptyHome.path().string())));
  EXPECT_EQ(unsigned_.exitStatus, 1);
  EXPECT_NE(unsigned_.output.find("The download server returned HTTP 404."), std::string::npos)
      << unsigned_.output;
  EXPECT_FALSE(std::filesystem::exists(emptyHome.path() / "velkano/updates/Downloads/1.4.0"));
  EXPECT_FALSE(std::filesystem::exists(emptyHome.path() / "velkano/updates/Verified/1.4.0"));
}

// Nothing listens on the chosen port, so the check fails without needing a server. The printed
// state still carries the version given with --current, and the exit status is 1.
TEST(UpdateCommand, CheckPrintsTheCheckersState) {
  testing::TempDir cacheHome;
  testing::CommandResult result =
      testing::runCommand(dev("update check --current 1.4.0 --connect-to ::127.0.0.1:" +
                                  std::to_string(testing::closedPort()),
                              "XDG_CACHE_HOME=" + testing::shellQuoted(cacheHome.path().string())));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.output.find(R"("case":"checkFailed")"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("No network connection to the update service."), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find(R"("currentVersion":"1.4.0")"), std::string::npos);
}

}  // namespace
}  // namespace velkano
