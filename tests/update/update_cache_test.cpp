/*
 * Checks the update cache on real folders: where it puts packages, what pruning keeps, and which
 * versions, links and folder modes it refuses. Each case works in its own temporary folder and
 * fills the cache through place(), which downloads into one area and may then store into the
 * other. Storing takes the files out of Downloads, so a test that wants a version in both areas
 * must place it in Verified first. Removal calls are judged by what is left on disk afterwards.
 */
#include "update/update_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "loopback.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

// Puts a package and its signature of `version` into area/version through the cache itself.
void place(const UpdateCache& cache, const std::string& area, const std::string& version) {
  // Comes first because the two files below are written by path and need their folder to exist.
  Descriptor folder = cache.openDownloadFolder(version, true);
  ASSERT_TRUE(folder.valid());
  std::filesystem::path download = cache.downloadFileURL(version);
  // The content names the version, so a test can tell which package it reads back.
  testing::writeFile(download, "deb " + version);
  testing::writeFile(download.string() + ".sig", "sig " + version);
  // Another area name leaves the pair in Downloads.
  if (area == "Verified") {
    std::error_code error;
    ASSERT_TRUE(cache.storeVerified(download, version, error)) << error.message();
  }
}

TEST(UpdateCache, FoldersArePrivateAndStoreMovesBothFiles) {
  testing::TempDir dir;
  UpdateCache cache(dir.path() / "home");
  // The path is computed from the version alone; nothing has been created yet.
  EXPECT_EQ(cache.downloadFileURL("1.4.0"),
            dir.path() / "home/velkano/updates/Downloads/1.4.0/Velkano-1.4.0.deb");
  EXPECT_FALSE(cache.verifiedInstallerURL("1.4.0"));
  place(cache, "Verified", "1.4.0");
  std::optional<std::filesystem::path> installer = cache.verifiedInstallerURL("1.4.0");
  ASSERT_TRUE(installer);
  EXPECT_EQ(*installer, dir.path() / "home/velkano/updates/Verified/1.4.0/Velkano-1.4.0.deb");
  EXPECT_EQ(testing::readFile(*installer), "deb 1.4.0");
  EXPECT_EQ(testing::readFile(installer->string() + ".sig"), "sig 1.4.0");
  // Storing moves the package, so no copy stays in Downloads.
  EXPECT_FALSE(std::filesystem::exists(cache.downloadFileURL("1.4.0")));
  // Checks each level down to both version folders; the emptied download folder is still expected
  // to exist.
  for (const char* folder :
       {"velkano", "velkano/updates", "velkano/updates/Verified", "velkano/updates/Verified/1.4.0",
        "velkano/updates/Downloads", "velkano/updates/Downloads/1.4.0"}) {
    EXPECT_EQ(testing::modeOf(dir.path() / "home" / folder), 0700u) << folder;
  }
  // A second store replaces the first; a package without its signature is not verified.
  place(cache, "Verified", "1.4.0");
  // The path from the first store still fits, since the same version maps to the same path.
  std::filesystem::remove(installer->string() + ".sig");
  EXPECT_FALSE(cache.verifiedInstallerURL("1.4.0"));
}

TEST(UpdateCache, PruneKeepsOnlyTheGivenVersion) {
  testing::TempDir dir;
  UpdateCache cache(dir.path() / "home");
  cache.prune(std::nullopt);  // no root: nothing happens
  EXPECT_FALSE(std::filesystem::exists(cache.root()));
  // Verified goes before Downloads: in the other order, storing would move the download away and
  // leave that area without its package.
  for (const char* version : {"1.3.0", "1.4.0", "2.0.0"}) {
    place(cache, "Verified", version);
    place(cache, "Downloads", version);
  }
  // Neither entry is named like a version: a hidden file, and a nested tree that needs recursive
  // removal.
  testing::writeFile(cache.root() / "Downloads/.stray", "x");
  std::filesystem::create_directories(cache.root() / "Verified/deep/a/b/c");
  cache.pruneVerifiedAfterUpgrade("1.4.0");
  EXPECT_TRUE(cache.verifiedInstallerURL("1.4.0"));
  // The given version survives in both areas, not just in Verified.
  EXPECT_TRUE(std::filesystem::exists(cache.downloadFileURL("1.4.0")));
  EXPECT_FALSE(cache.verifiedInstallerURL("1.3.0"));
  // 2.0.0 is newer than 1.4.0 and goes all the same: pruning asks whether the version is equal,
  // not which is higher.
  EXPECT_FALSE(std::filesystem::exists(cache.root() / "Downloads/2.0.0"));
  EXPECT_FALSE(std::filesystem::exists(cache.root() / "Downloads/.stray"));
  EXPECT_FALSE(std::filesystem::exists(cache.root() / "Verified/deep"));
  // Without a version to keep, both areas are emptied, but the area folders themselves stay.
  cache.prune(std::nullopt);
  EXPECT_TRUE(std::filesystem::is_empty(cache.root() / "Verified"));
  EXPECT_TRUE(std::filesystem::is_empty(cache.root() / "Downloads"));
  // The version is already gone here, so both calls must cope with nothing to remove.
  cache.removeVerified("1.4.0");
  cache.pruneVerifiedAfterUpgrade("9.0.0");
  EXPECT_TRUE(std::filesystem::is_directory(cache.root() / "Verified"));
}

TEST(UpdateCache, VersionsOutsideTheRuleAreRefused) {
  testing::TempDir dir;
  UpdateCache cache(dir.path() / "home");
  place(cache, "Downloads", "1.4.0");
  // Covers climbing out of the area, too few numbers, an extra path part, an empty text and a
  // trailing space.
  for (const char* version : {"..", "../1.4.0", "1.4", "1.4.0/x", "", "1.4.0 "}) {
    EXPECT_TRUE(cache.downloadFileURL(version).empty()) << version;
    EXPECT_FALSE(cache.openDownloadFolder(version, true).valid()) << version;
    EXPECT_FALSE(cache.verifiedInstallerURL(version)) << version;
    // Gives no result to check, so the assertion after the loop does it: joined unchecked,
    // "../1.4.0" would lead out of Downloads, and the real download must survive.
    cache.removeDownload(version);
  }
  EXPECT_TRUE(std::filesystem::exists(cache.downloadFileURL("1.4.0")));
}

TEST(UpdateCache, PlantedLinksAndSharedFoldersFailTheStep) {
  // From the top folder down to both version folders; with a link and an open mode for each, this
  // makes twelve runs, each in a fresh cache.
  const std::vector<std::string> levels = {"velkano",
                                           "velkano/updates",
                                           "velkano/updates/Downloads",
                                           "velkano/updates/Downloads/1.3.0",
                                           "velkano/updates/Verified",
                                           "velkano/updates/Verified/1.3.0"};
  for (const std::string& level : levels) {
    for (bool link : {true, false}) {
      testing::TempDir dir;
      std::filesystem::path home = dir.path() / "home";
      UpdateCache cache(home);
      place(cache, "Verified", "1.3.0");
      place(cache, "Downloads", "1.3.0");
      // Outside: a copy of what lies below the level, which following the link would reach.
      std::filesystem::path outside = dir.path() / "outside";
      // Must happen before the level is replaced, while its content is still there.
      std::filesystem::copy(home / level, outside, std::filesystem::copy_options::recursive);
      testing::writeFile(outside / "victim", "keep me");
      // Counts the baseline with the victim file included. For Downloads/1.3.0 that is three
      // entries: package, signature and victim.
      std::size_t before = 0;
      for ([[maybe_unused]] const auto& entry :
           std::filesystem::recursive_directory_iterator(outside)) {
        ++before;
      }
      // Either the level becomes a link to the outside copy, or it stays a real folder that
      // everyone may write to.
      if (link) {
        std::filesystem::remove_all(home / level);
        std::filesystem::create_directory_symlink(outside, home / level);
      } else {
        ::chmod((home / level).c_str(), 0777);
      }
      // A level is on the way to an area unless its path names the other one. "velkano/updates" is
      // on both ways, so both checks run; "velkano/updates/Downloads/1.3.0" affects downloads
      // alone.
      bool verifiedChain = level.find("Downloads") == std::string::npos;
      bool downloadChain = level.find("Verified") == std::string::npos;
      if (verifiedChain) {
        EXPECT_FALSE(cache.verifiedInstallerURL("1.3.0")) << level;
        std::error_code error;
        // Package and signature are both present outside the cache, so the refusal comes from the
        // target folder and not from a missing file.
        testing::writeFile(dir.path() / "new.deb", "n");
        testing::writeFile(dir.path() / "new.deb.sig", "s");
        EXPECT_FALSE(cache.storeVerified(dir.path() / "new.deb", "1.3.0", error)) << level;
      }
      if (downloadChain) {
        EXPECT_FALSE(cache.openDownloadFolder("1.3.0", true).valid()) << level;
      }
      // These calls may refuse or remove what is inside the cache; the test asks only that nothing
      // outside changes.
      cache.prune(std::nullopt);
      cache.prune(std::string("1.3.0"));
      cache.removeDownload("1.3.0");
      cache.removeVerified("1.3.0");
      cache.pruneVerifiedAfterUpgrade("2.0.0");
      std::size_t after = 0;
      for ([[maybe_unused]] const auto& entry :
           std::filesystem::recursive_directory_iterator(outside)) {
        ++after;
      }
      // A removal that followed the link would lower the count, and a file written through it
      // would raise it.
      EXPECT_EQ(after, before) << level << (link ? " link" : " shared");
      EXPECT_EQ(testing::readFile(outside / "victim"), "keep me");
    }
  }
}

TEST(UpdateCache, LinkedFilesAreNotInstallersAndRemovalUnlinksThem) {
  testing::TempDir dir;
  UpdateCache cache(dir.path() / "home");
  place(cache, "Verified", "1.3.0");
  testing::writeFile(dir.path() / "victim.deb", "keep me");
  // The path is fetched while the package is still valid, because the lookup gives nothing once
  // the file is gone.
  std::filesystem::path installer = *cache.verifiedInstallerURL("1.3.0");
  std::filesystem::remove(installer);
  std::filesystem::create_symlink(dir.path() / "victim.deb", installer);
  // The signature is still in place and the link leads to a readable file, so the link itself is
  // the reason for the refusal.
  EXPECT_FALSE(cache.verifiedInstallerURL("1.3.0"));
  cache.removeVerified("1.3.0");
  // The version folder goes with the link in it, while the file the link points to keeps its
  // content.
  EXPECT_FALSE(std::filesystem::exists(cache.root() / "Verified/1.3.0"));
  EXPECT_EQ(testing::readFile(dir.path() / "victim.deb"), "keep me");
}

}  // namespace
}  // namespace velkano
