// Download and verification of signed packages, from the loopback HTTPS server.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <future>
#include <mutex>

#include "loopback.h"
#include "support/external_tools.h"
#include "update/update_downloader.h"
#include "update/update_verifier.h"

namespace velkano {
namespace {

// Runs downloads from a loopback HTTPS server, and verification of the resulting packages, against
// real files in temporary folders. The download helper installs both callbacks on a downloader,
// starts it, blocks until completion and returns a copy of what was recorded. Served supplies the
// server, the signing key, a signed package and a cache directory; Verification supplies keys and
// a marked dpkg-deb for the tests that need no server. The downloader only places the package and
// its signature; the verifier judges them afterwards, so several tests expect a download to
// succeed and its verification to fail.
struct DownloadRun {
  std::vector<std::pair<std::optional<double>, std::int64_t>> progress;
  UpdateDownloadResult result;
  bool finished = false;
};

// One transfer; `onProgress` runs on the transfer thread after each report is kept.
DownloadRun download(UpdateDownloader& downloader,
                     const std::string& url,
                     const std::string& version,
                     std::function<void()> onProgress = {}) {
  // The callbacks stay installed on the downloader after this function returns, and a transfer may
  // still be running after a timeout. Shared ownership keeps the record, mutex and promise alive
  // for such late calls.
  auto run = std::make_shared<DownloadRun>();
  auto mutex = std::make_shared<std::mutex>();
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  downloader.onProgress = [run, mutex, onProgress](std::optional<double> fraction,
                                                   std::int64_t bytes) {
    {
      std::lock_guard<std::mutex> guard(*mutex);
      run->progress.emplace_back(fraction, bytes);
    }
    // Runs after the lock is released. A hook that calls cancel() may lead to completion on the
    // same thread, and taking the non-recursive mutex twice there would deadlock.
    if (onProgress) {
      onProgress();
    }
  };
  downloader.onCompletion = [run, mutex, done](const UpdateDownloadResult& result) {
    {
      std::lock_guard<std::mutex> guard(*mutex);
      run->result = result;
      run->finished = true;
    }
    // Comes last, so the waiting thread wakes to a stored result and a free mutex. A second
    // set_value would throw, so each call of this helper relies on a single completion.
    done->set_value();
  };
  downloader.start(url, version);
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a timeout the
  // test is marked as failed and whatever has arrived so far is still returned.
  EXPECT_EQ(finished.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // Still needed after the wait: on a timeout the transfer thread may be writing. The copy is made
  // before the guard is released.
  std::lock_guard<std::mutex> guard(*mutex);
  return *run;
}

// Folds a result into one string, with "ok" for no error, so that a single comparison checks the
// outcome and shows the actual error when it fails.
std::string errorText(const DownloadRun& run) {
  return run.result.error ? run.result.error->description() : "ok";
}

// A missing folder gives an empty list, so callers cannot tell it from an empty folder. The names
// are sorted because directory iteration has no defined order.
std::vector<std::string> entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  if (std::filesystem::exists(folder)) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A server with a signed velkano 1.4.0 package under /files/Velkano.deb.
struct Served {
  testing::LoopbackServer server;
  // Must stay declared after server, whose folder receives the key files; members are initialised
  // in declaration order.
  testing::SigningKey key = testing::makeSigningKey(server.folder(), "maker");
  std::filesystem::path deb;
  testing::TempDir cacheHome;

  Served() {
    deb = testing::buildPackage(server.files(), "Velkano.deb", "velkano", "1.4.0");
    // The signature lands beside the package, as its full name plus ".sig", so the server can
    // offer both.
    testing::signPackage(deb, "velkano", "1.4.0", key);
  }
  UpdateSettings settings() const {
    UpdateSettings settings = server.settings();
    // Replaces the configured keys, so that only a signature made with this fixture's key is
    // accepted.
    settings.keys = {key.publicBase64};
    return settings;
  }
  // Each call builds a new object over the same directory, so the downloader, the verifier and the
  // assertions all look at the same files.
  UpdateCache cache() const { return UpdateCache(cacheHome.path()); }
  std::filesystem::path downloads(const std::string& version = "1.4.0") const {
    return cache().root() / "Downloads" / version;
  }
};

TEST(UpdateTransfer, DownloadThenVerifyLeavesBothFilesVerified) {
  Served s;
  ASSERT_TRUE(s.server.running());
  // Left by an earlier attempt: a file at the package's place, and a link planted at the
  // signature's place; both are replaced, and what the link points at stays as it was.
  ASSERT_TRUE(s.cache().openDownloadFolder("1.4.0", true).valid());
  testing::writeFile(s.cache().downloadFileURL("1.4.0"), "old attempt");
  testing::writeFile(s.cacheHome.path() / "victim", "keep me");
  std::filesystem::create_symlink(s.cacheHome.path() / "victim",
                                  s.cache().downloadFileURL("1.4.0").string() + ".sig");
  UpdateDownloader downloader(s.settings(), s.cache());
  DownloadRun run = download(downloader, s.server.url("/files/Velkano.deb"), "1.4.0");
  ASSERT_EQ(errorText(run), "ok");
  ASSERT_TRUE(run.result.package);
  // Had the signature been written through the planted link, this file would now hold signature
  // bytes.
  EXPECT_EQ(testing::readFile(s.cacheHome.path() / "victim"), "keep me");
  // symlink_status does not follow links. Plain status would report a link to a regular file as
  // regular and miss one left in place.
  EXPECT_TRUE(std::filesystem::is_regular_file(
      std::filesystem::symlink_status(run.result.package->string() + ".sig")));
  EXPECT_EQ(*run.result.package, s.cache().downloadFileURL("1.4.0"));
  EXPECT_EQ(testing::readFile(*run.result.package), testing::readFile(s.deb));
  EXPECT_EQ(testing::modeOf(*run.result.package), 0600u);
  ASSERT_FALSE(run.progress.empty());
  // Exact comparison is sound here, since a full count divided by itself is exactly 1. An empty
  // optional compares unequal and fails.
  EXPECT_EQ(run.progress.back().first, 1.0);
  EXPECT_EQ(run.progress.back().second,
            static_cast<std::int64_t>(std::filesystem::file_size(s.deb)));

  // Verification moves the pair: afterwards Verified/1.4.0 holds both files and the download
  // folder has no entries.
  UpdateVerificationResult verified =
      UpdateVerifier::verify(*run.result.package, "1.4.0", s.settings(), s.cache());
  ASSERT_FALSE(verified.error) << verified.error->description();
  EXPECT_EQ(verified.package, s.cache().verifiedInstallerURL("1.4.0"));
  EXPECT_EQ(entries(s.cache().root() / "Verified/1.4.0"),
            (std::vector<std::string>{"Velkano-1.4.0.deb", "Velkano-1.4.0.deb.sig"}));
  EXPECT_TRUE(entries(s.downloads()).empty());
}

TEST(UpdateTransfer, ServerAnswersAndRedirects) {
  Served s;
  ASSERT_TRUE(s.server.running());
  // Copied without a signature beside it. The package itself can be fetched, so the 404 expected
  // for this case belongs to the ".sig" request.
  std::filesystem::copy_file(s.deb, s.server.files() / "Unsigned.deb");
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"/files/Unsigned.deb", "The download server returned HTTP 404."},
      {"/files/Missing.deb", "The download server returned HTTP 404."},
      {"/status/304", "The download server returned HTTP 304."},
      {"/status/500", "The download server returned HTTP 500."},
      {"/redirect-files/http/Velkano.deb", "The download was redirected to a non-secure address."},
      {"/redirect-files/upper/Velkano.deb", "ok"},
  };
  for (const Case& c : cases) {
    // A fresh cache for each case, so the files counted below can come only from this case's
    // transfer.
    testing::TempDir home;
    UpdateCache cache(home.path());
    UpdateDownloader downloader(s.settings(), cache);
    DownloadRun run = download(downloader, s.server.url(c.path), "1.4.0");
    EXPECT_EQ(errorText(run), c.expected) << c.path;
    std::vector<std::string> left = entries(cache.root() / "Downloads/1.4.0");
    if (c.expected == "ok") {
      // The package and its signature. In the failing cases nothing may remain, not even a package
      // whose signature was the only thing missing.
      EXPECT_EQ(left.size(), 2u);
    } else {
      EXPECT_TRUE(left.empty()) << c.path << ": " << left.size();
    }
  }
  // A changed copy, so the limit binds only the downloader built from it. The loop above never
  // touched s.cache(), which makes the empty folder below meaningful.
  UpdateSettings small = s.settings();
  small.packageLimit = 1000;
  UpdateDownloader limited(small, s.cache());
  EXPECT_EQ(errorText(download(limited, s.server.url("/files/Velkano.deb"), "1.4.0")),
            "The download is larger than any Velkano update.");
  EXPECT_TRUE(entries(s.downloads()).empty());
}

TEST(UpdateTransfer, WithoutLengthAndLongerThanAnnounced) {
  Served s;
  ASSERT_TRUE(s.server.running());
  {
    UpdateDownloader downloader(s.settings(), s.cache());
    DownloadRun run = download(downloader, s.server.url("/nolength/Velkano.deb"), "1.4.0");
    ASSERT_EQ(errorText(run), "ok");
    ASSERT_FALSE(run.progress.empty());
    std::int64_t last = 0;
    for (const auto& [fraction, bytes] : run.progress) {
      // Tests whether a fraction is present, not whether it is zero: without an announced length
      // there is nothing to divide by.
      EXPECT_FALSE(fraction);
      // Strictly greater, starting from 0, so both a repeated count and a report of 0 bytes would
      // fail.
      EXPECT_GT(bytes, last);
      last = bytes;
    }
    EXPECT_EQ(testing::readFile(*run.result.package), testing::readFile(s.deb));
  }
  {
    // Only the announced bytes are taken: the fraction never passes 1 and the short package
    // fails its signature.
    testing::TempDir home;
    UpdateCache cache(home.path());
    UpdateDownloader downloader(s.settings(), cache);
    DownloadRun run = download(downloader, s.server.url("/overlong/Velkano.deb"), "1.4.0");
    ASSERT_EQ(errorText(run), "ok");
    for (const auto& [fraction, bytes] : run.progress) {
      // ASSERT, because the next line dereferences the optional.
      ASSERT_TRUE(fraction);
      EXPECT_LE(*fraction, 1.0);
    }
    // The download reported "ok" because it does not check the signature; the shortened package is
    // first caught here.
    UpdateVerificationResult verified =
        UpdateVerifier::verify(*run.result.package, "1.4.0", s.settings(), cache);
    ASSERT_TRUE(verified.error);
    EXPECT_EQ(verified.error->description(), "The downloaded app failed signature verification.");
    EXPECT_FALSE(cache.verifiedInstallerURL("1.4.0"));
  }
}

TEST(UpdateTransfer, OnlyTheFinalResponseCountsAsProgress) {
  Served s;
  ASSERT_TRUE(s.server.running());
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(s.deb));
  // The redirect's own body ("moved", announced as 5 bytes) never shows as progress.
  for (const char* path :
       {"/redirect-files/upper/Velkano.deb", "/redirect-files/nolength/Velkano.deb"}) {
    SCOPED_TRACE(path);
    // Tells from the path whether the final response carries a length: "upper" does, so its
    // reports need a fraction, and "nolength" does not, so its reports must have none.
    const bool announced = std::string(path).find("nolength") == std::string::npos;
    testing::TempDir home;
    UpdateDownloader downloader(s.settings(), UpdateCache(home.path()));
    DownloadRun run = download(downloader, s.server.url(path), "1.4.0");
    ASSERT_EQ(errorText(run), "ok");
    ASSERT_FALSE(run.progress.empty());
    std::int64_t last = 0;
    for (const auto& [fraction, bytes] : run.progress) {
      EXPECT_GT(bytes, last);
      last = bytes;
      ASSERT_EQ(fraction.has_value(), announced) << bytes;
      if (fraction) {
        // Divides by the package's real size. Had the redirect's body been counted against its own
        // length, a report would read 5/5 = 1.0 where 5/size is expected.
        EXPECT_DOUBLE_EQ(*fraction, static_cast<double>(bytes) / static_cast<double>(size));
      }
    }
    EXPECT_EQ(last, size);
  }
}

TEST(UpdateTransfer, CancelledMidwayAndAfterPlacementLeaveNothing) {
  Served s;
  ASSERT_TRUE(s.server.running());
  {
    UpdateDownloader downloader(s.settings(), s.cache());
    UpdateDownloader* self = &downloader;
    // cancel() is called from inside the progress callback, on the transfer thread itself, so it
    // must not wait for that thread to end.
    DownloadRun run = download(downloader, s.server.url("/trickle/Velkano.deb"), "1.4.0",
                               [self] { self->cancel(); });
    EXPECT_EQ(errorText(run), "The download was cancelled.");
    EXPECT_TRUE(entries(s.downloads()).empty());
  }
  {
    UpdateDownloader downloader(s.settings(), s.cache());
    UpdateDownloader* self = &downloader;
    // Cancels once the files are already in place, so they have to be taken away again and the
    // result must not name a package.
    downloader.onPlacedForTesting = [self] { self->cancel(); };
    DownloadRun run = download(downloader, s.server.url("/files/Velkano.deb"), "1.4.0");
    EXPECT_EQ(errorText(run), "The download was cancelled.");
    EXPECT_FALSE(run.result.package);
    EXPECT_TRUE(entries(s.downloads()).empty());
  }
  {
    // A cancel before any start reports nothing; the next start runs normally.
    UpdateDownloader downloader(s.settings(), s.cache());
    downloader.cancel();
    EXPECT_EQ(errorText(download(downloader, s.server.url("/files/Velkano.deb"), "1.4.0")), "ok");
  }
}

// Verification alone, without the network: a dpkg-deb wrapper leaves a mark when it runs.
struct Verification {
  // Declared first because the keys and the mark path below are built from it.
  testing::TempDir dir;
  testing::SigningKey maker = testing::makeSigningKey(dir.path(), "maker");
  testing::SigningKey other = testing::makeSigningKey(dir.path(), "other");
  // Nothing but the wrapper script creates this file, so its existence proves that dpkg-deb was
  // called.
  std::filesystem::path mark = dir.path() / "dpkg-deb-ran";
  UpdateSettings settings;

  Verification() {
    std::filesystem::path wrapper = dir.path() / "dpkg-deb";
    // Touches the mark, then replaces itself with the real dpkg-deb. "$@" passes the arguments on
    // unchanged, and exec makes the real tool's output and exit status the wrapper's own.
    testing::writeFile(wrapper, "#!/bin/sh\ntouch " + testing::shellQuoted(mark.string()) +
                                    "\nexec /usr/bin/dpkg-deb \"$@\"\n");
    // Adds the execute permission, without which the script could not be started.
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    settings.packageName = "velkano";
    // Only maker is configured. A package signed with other carries a well-formed signature from a
    // key that is not accepted.
    settings.keys = {maker.publicBase64};
    settings.dpkgDeb = wrapper;
  }
};

TEST(UpdateVerifier, SignatureFirstThenPackageFields) {
  const std::string badSignature = "The downloaded app failed signature verification.";
  struct Case {
    std::string name;
    std::string package = "velkano";
    std::string built = "1.4.0";  // the package's Version field
    // The version the signature is made for, independent of the Version field in the package.
    // Cases set the two apart to show which check rejects them.
    std::string signedFor = "1.4.0";
    bool otherKey = false;
    // Applied after signing, so the signature still belongs to the undamaged package. Empty when
    // nothing is to be changed.
    std::function<void(const std::filesystem::path&)> damage;
    std::string expected;
    bool dpkgRuns;
  };
  std::vector<Case> cases;
  cases.push_back({"good", "velkano", "1.4.0", "1.4.0", false, {}, "ok", true});
  // Changes one bit in the middle of the package, leaving its size and signature file as they
  // were.
  cases.push_back({"flipped", "velkano", "1.4.0", "1.4.0", false,
                   [](const std::filesystem::path& deb) {
                     std::string bytes = testing::readFile(deb);
                     bytes[bytes.size() / 2] ^= 0x01;
                     testing::writeFile(deb, bytes);
                   },
                   badSignature, false});
  cases.push_back({"otherkey", "velkano", "1.4.0", "1.4.0", true, {}, badSignature, false});
  // The package and key are right, but the signature was made for 1.4.1 while 1.4.0 is asked for,
  // so a signature cannot be carried over to another version.
  cases.push_back({"otherversion", "velkano", "1.4.0", "1.4.1", false, {}, badSignature, false});
  cases.push_back({"shortsig", "velkano", "1.4.0", "1.4.0", false,
                   [](const std::filesystem::path& deb) {
                     std::string sig = testing::readFile(deb.string() + ".sig");
                     testing::writeFile(deb.string() + ".sig", sig.substr(0, 63));
                   },
                   badSignature, false});
  cases.push_back(
      {"nosig", "velkano", "1.4.0", "1.4.0", false,
       [](const std::filesystem::path& deb) { std::filesystem::remove(deb.string() + ".sig"); },
       "The downloaded app could not be inspected (errno " + std::to_string(ENOENT) + ").", false});
  // The link leads to the correct signature, so the refusal is due to the link alone. ELOOP is
  // what an open that refuses to follow links reports.
  cases.push_back(
      {"linkedsig", "velkano", "1.4.0", "1.4.0", false,
       [](const std::filesystem::path& deb) {
         std::filesystem::rename(deb.string() + ".sig", deb.string() + ".real");
         std::filesystem::create_symlink(deb.string() + ".real", deb.string() + ".sig");
       },
       "The downloaded app could not be inspected (errno " + std::to_string(ELOOP) + ").", false});
  // A folder in the signature's place is refused with a message that carries no errno.
  cases.push_back({"sigfolder", "velkano", "1.4.0", "1.4.0", false,
                   [](const std::filesystem::path& deb) {
                     std::filesystem::remove(deb.string() + ".sig");
                     std::filesystem::create_directory(deb.string() + ".sig");
                   },
                   "The downloaded app could not be inspected.", false});
  // The signature holds, so dpkg-deb runs, and the version field is then what fails: "1.4" does
  // not count as "1.4.0".
  cases.push_back({"shortversion",
                   "velkano",
                   "1.4",
                   "1.4.0",
                   false,
                   {},
                   "The downloaded app version is 1.4, expected 1.4.0.",
                   true});
  cases.push_back({"otherpackage",
                   "velkano-tools",
                   "1.4.0",
                   "1.4.0",
                   false,
                   {},
                   "The installer package does not contain Velkano.",
                   true});
  // The expected text stays empty because the end of the message is dpkg-deb's own wording; the
  // loop checks the beginning and the length instead.
  cases.push_back({"notadeb", "velkano", "1.4.0", "1.4.0", false,
                   [](const std::filesystem::path&) {}, "", true});
  for (Case& c : cases) {
    // New for each case. A mark left by an earlier case would look as if dpkg-deb had run in this
    // one.
    Verification v;
    std::filesystem::path deb;
    if (c.name == "notadeb") {
      // Signed, but no Debian package: dpkg-deb's own complaint is passed on.
      deb = v.dir.path() / "Velkano.deb";
      testing::writeFile(deb, "not an archive");
      c.expected = "";
    } else {
      deb = testing::buildPackage(v.dir.path(), "Velkano.deb", c.package, c.built);
    }
    testing::signPackage(deb, "velkano", c.signedFor, c.otherKey ? v.other : v.maker);
    if (c.damage) {
      c.damage(deb);
    }
    UpdateVerificationResult result = UpdateVerifier::check(deb, "1.4.0", v.settings);
    std::string text = result.error ? result.error->description() : "ok";
    if (c.name == "notadeb") {
      EXPECT_TRUE(text.starts_with("The installer package could not be read. ")) << text;
      // Longer than the fixed beginning, so some text from dpkg-deb must follow it.
      EXPECT_GT(text.size(), std::string("The installer package could not be read. ").size());
    } else {
      EXPECT_EQ(text, c.expected) << c.name;
    }
    // Pins the order of the checks: for "flipped" the mark must be absent, since a package with a
    // bad signature must not reach dpkg-deb at all.
    EXPECT_EQ(std::filesystem::exists(v.mark), c.dpkgRuns) << c.name;
  }
}

TEST(UpdateVerifier, KeysAndRotation) {
  Verification v;
  std::filesystem::path deb =
      testing::buildPackage(v.dir.path(), "Velkano.deb", "velkano", "1.4.0");
  testing::signPackage(deb, "velkano", "1.4.0", v.other);
  // Either of two configured keys suffices.
  v.settings.keys = {v.maker.publicBase64, v.other.publicBase64};
  EXPECT_FALSE(UpdateVerifier::check(deb, "1.4.0", v.settings).error);
  // No keys, a key that is not base64, one that decodes to just three bytes, and a usable key next
  // to that short one. The last list includes the key that signed the package, so one bad entry
  // rejects the whole list.
  for (const std::vector<std::string>& keys :
       {std::vector<std::string>{}, {"not base64"}, {"AAAA"}, {v.other.publicBase64, "AAAA"}}) {
    v.settings.keys = keys;
    UpdateVerificationResult result = UpdateVerifier::check(deb, "1.4.0", v.settings);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->description(), "The code requirement could not be created.");
  }
  // Pins the exact bytes: a fixed first line, then the four arguments in order, every line ended
  // by a newline, the last one included.
  EXPECT_EQ(UpdateVerifier::statement("velkano", "1.4.0", "ab", 12),
            "velkano-update-v1\nvelkano\n1.4.0\nab\n12\n");
}

TEST(UpdateVerifier, StoreFailureIsCacheFailed) {
  Verification v;
  std::filesystem::path deb =
      testing::buildPackage(v.dir.path(), "Velkano.deb", "velkano", "1.4.0");
  testing::signPackage(deb, "velkano", "1.4.0", v.maker);
  UpdateCache cache(v.dir.path() / "home");
  std::filesystem::create_directories(v.dir.path() / "home/velkano");
  // The package is valid and the link leads to an existing folder, so the expected failure can
  // come only from refusing to store through a link.
  std::filesystem::create_directory_symlink(v.dir.path(), v.dir.path() / "home/velkano/updates");
  UpdateVerificationResult result = UpdateVerifier::verify(deb, "1.4.0", v.settings, cache);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->description(), "The verified installer could not be stored.");
  // A failed store must leave the downloaded package where it was.
  EXPECT_TRUE(std::filesystem::exists(deb));
}

}  // namespace
}  // namespace velkano
