// velkano-dev update: the updater on the real network and file system: one feed check, a
// download with verification, signing a package for release, and verifying one.

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dev_command.h"
#include "dev_text.h"
#include "platform/background_runner.h"
#include "platform/base64.h"
#include "platform/clock.h"
#include "platform/key_value_store.h"
#include "platform/logger.h"
#include "platform/run_loop.h"
#include "platform/uuid_source.h"
#include "update/update_checker.h"
#include "update/update_downloader.h"
#include "update/update_rules.h"
#include "update/update_verifier.h"

namespace velkano::dev {

namespace {

// The diagnostic checks and fetches; it never hands a package to an installer.
struct RefusingOpener : InstallerOpener {
  // Answers false for any path, so no route through the checker can start an installation from
  // this tool.
  bool open(const std::filesystem::path&) override { return false; }
};

struct KeyDeleter {
  // unique_ptr calls its deleter only for a pointer that is not null, so a failed read needs no
  // special case here or in FileCloser.
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// Answers null alike for a missing file, unreadable PEM and a key of another type, so callers have
// a single failure to report. The caller owns the key.
Key readKey(const std::string& path, bool isPrivate) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return nullptr;
  }
  // The two PEM forms are not interchangeable, so the caller says which one it expects. Without a
  // callback, OpenSSL itself asks for the passphrase of an encrypted private key.
  Key key(isPrivate ? PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr)
                    : PEM_read_PUBKEY(file.get(), nullptr, nullptr, nullptr));
  // A valid RSA or other EC key is turned away here, since settings and signatures deal in Ed25519
  // only.
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    return nullptr;
  }
  return key;
}

// The key's setting form: base64 of the 32 raw public bytes.
std::optional<std::string> settingForm(const Key& key) {
  unsigned char raw[32];
  std::size_t length = sizeof raw;
  // length goes in as the room available and comes back as the bytes written. The call also works
  // on a private key, from which it takes the public half; runSign relies on that.
  if (EVP_PKEY_get_raw_public_key(key.get(), raw, &length) != 1 || length != sizeof raw) {
    return std::nullopt;
  }
  return Base64::encode(std::string_view(reinterpret_cast<char*>(raw), length));
}

// Positional arguments, and the options "--name value" (repeatable) after them.
struct Arguments {
  // parse accepts positionals and options in any mixture; only the order within each list is kept.
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;
  // When this is not empty, parsing stopped early and the two lists are incomplete, so callers
  // test it before they use them.
  std::string error;

  // Values come back in command-line order, so a caller can let the last one win or use them all.
  std::vector<std::string> all(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : options) {
      if (key == name) {
        values.push_back(value);
      }
    }
    return values;
  }
};

// Starts at from, which the subcommands set to 1 to step over their own name, and accepts only the
// option names in known, written there without the dashes.
Arguments parse(const std::vector<std::string>& args,
                std::size_t from,
                const std::vector<std::string>& known) {
  Arguments parsed;
  for (std::size_t i = from; i < args.size(); ++i) {
    if (!args[i].starts_with("--")) {
      parsed.positional.push_back(args[i]);
      continue;
    }
    std::string name = args[i].substr(2);
    // Every option takes a value, so one in last place is an error.
    if (std::find(known.begin(), known.end(), name) == known.end() || i + 1 >= args.size()) {
      parsed.error = "unknown option or missing value: " + args[i];
      return parsed;
    }
    // The next argument is taken as the value whatever it looks like: after "--key", even "--ca"
    // would be read as a path.
    parsed.options.emplace_back(name, args[++i]);
  }
  return parsed;
}

// The build's settings with the test-only CA file and connect-to entries of the command line,
// and public keys when given.
std::optional<UpdateSettings> settingsFrom(const Arguments& parsed, std::string& error) {
  // Begins with the build's values and changes only what the command line names. Subcommands that
  // do not list an option in known never get this far with it.
  UpdateSettings settings = UpdateSettings::fromBuild();
  for (const std::string& ca : parsed.all("ca")) {
    // Each --ca replaces the one before, whereas --connect-to entries add up.
    settings.caFile = ca;
  }
  for (const std::string& entry : parsed.all("connect-to")) {
    settings.connectTo.push_back(entry);
  }
  std::vector<std::string> keys = parsed.all("key");
  if (!keys.empty()) {
    // Given keys take the place of the built-in ones instead of joining them, so a package signed
    // with a build key does not pass unless that key is named too. One bad file fails the whole
    // set.
    settings.keys.clear();
    for (const std::string& path : keys) {
      Key key = readKey(path, false);
      std::optional<std::string> text = key ? settingForm(key) : std::nullopt;
      if (!text) {
        error = "not an Ed25519 public key: " + path;
        return std::nullopt;
      }
      settings.keys.push_back(*text);
    }
  }
  return settings;
}

nlohmann::json updateJson(const AvailableUpdate& update) {
  // A braced list of pairs that each begin with a string becomes a JSON object, not an array.
  return {{"version", update.version},
          {"currentVersion", update.currentVersion},
          {"downloadURL", update.downloadURL},
          {"fallbackURL", update.fallbackURL ? nlohmann::json(*update.fallbackURL) : nullptr},
          {"notes", update.notes}};
}

// Turns what the checker exposes into one object. Absent parts are written as null, so the
// top-level keys are the same in every output.
nlohmann::json checkerJson(const UpdateChecker& checker) {
  nlohmann::json j = nlohmann::json::object();
  j["currentVersion"] = checker.currentVersion();
  j["isChecking"] = checker.isChecking();
  j["menuTitle"] = checker.menuTitle();
  j["isMenuItemDisabled"] = checker.isMenuItemDisabled();
  j["stored"] = checker.stored()
                    ? nlohmann::json::parse(UpdatePreferences::encode(*checker.stored()))
                    : nlohmann::json(nullptr);
  std::optional<AvailableUpdate> available = checker.availableUpdate();
  j["availableUpdate"] = available ? updateJson(*available) : nlohmann::json(nullptr);
  if (!checker.panel()) {
    // Without a panel there is no case to describe, so the function ends here.
    j["panel"] = nullptr;
    return j;
  }
  const UpdatePanelState& panel = *checker.panel();
  nlohmann::json p = {{"case", UpdatePanelState::caseName(panel.kind)}, {"id", panel.id()}};
  switch (panel.kind) {
    case UpdatePanelState::Case::upToDate:
      p["currentVersion"] = panel.currentVersion;
      break;
    case UpdatePanelState::Case::checkFailed:
      p["message"] = panel.message;
      p["fallbackURL"] = panel.fallbackURL ? nlohmann::json(*panel.fallbackURL) : nullptr;
      break;
    case UpdatePanelState::Case::ready:
      p["installer"] = panel.installer;
      p["update"] = updateJson(panel.update);
      break;
    // The cases not named above are shown by their update alone; a new case that carries other
    // data needs its own branch.
    default:
      p["update"] = updateJson(panel.update);
      break;
  }
  j["panel"] = std::move(p);
  return j;
}

// Builds the updater on the real clock, threads and network, with preferences in memory only, runs
// one check to its end and prints the checker as JSON.
int runCheck(const std::vector<std::string>& args) {
  Arguments parsed = parse(args, 1, {"current", "ca", "connect-to"});
  std::string error = parsed.error;
  if (!error.empty() || !parsed.positional.empty()) {
    return fail(error.empty() ? "update check takes no file" : error);
  }
  std::optional<UpdateSettings> settings = settingsFrom(parsed, error);
  if (!settings) {
    return fail(error);
  }
  std::optional<std::string> current;
  // The last --current wins; without one the optional stays empty and is passed on like that.
  for (const std::string& version : parsed.all("current")) {
    current = version;
  }
  RunLoop loop;
  SystemClock clock(loop);
  ThreadRunner runner(loop);
  // The diagnostic keeps the user's settings as they are.
  MemoryKeyValueStore defaults;
  StderrLogger logger;
  RandomUuidSource uuids;
  auto feed = std::make_shared<CurlFeedClient>(*settings);
  RefusingOpener opener;
  UpdateChecker checker(UpdateServices{loop, clock, runner, defaults, logger, uuids, feed, opener},
                        *settings, UpdateCache(UpdateCache::defaultCacheHome()), current);
  checker.check(true);
  // check only sets the work going. The loop has to run until idle before the JSON is built, or
  // the output would show a check still under way.
  loop.runUntilIdle();
  out(checkerJson(checker).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  // Only a failed check gives 1; being up to date and finding an update both give 0, and the JSON
  // tells them apart.
  return checker.panel() && checker.panel()->kind == UpdatePanelState::Case::checkFailed ? 1 : 0;
}

// Downloads, waits, then verifies, and prints the package path only when all of it succeeded. The
// failure paths after the download remove it from the cache.
int runFetch(const std::vector<std::string>& args) {
  Arguments parsed = parse(args, 1, {"key", "ca", "connect-to"});
  std::string error = parsed.error;
  if (!error.empty() || parsed.positional.size() != 2) {
    return fail(error.empty() ? "usage: update fetch URL VERSION [--key PUB.pem ...]" : error);
  }
  std::optional<UpdateSettings> settings = settingsFrom(parsed, error);
  if (!settings) {
    return fail(error);
  }
  const std::string& url = parsed.positional[0];
  const std::string& version = parsed.positional[1];
  // Refused before the downloader exists, so no request goes out for such an address.
  if (!secureURL(url)) {
    return fail("not an https address: " + url);
  }
  UpdateCache cache(UpdateCache::defaultCacheHome());
  UpdateDownloader downloader(*settings, cache);
  std::mutex lock;
  std::promise<UpdateDownloadResult> finished;
  // The guard keeps progress lines whole if reports come from more than one thread. A dash stands
  // for the fraction when it is not known.
  downloader.onProgress = [&lock](std::optional<double> fraction, std::int64_t bytes) {
    std::lock_guard<std::mutex> guard(lock);
    out("progress " + (fraction ? number(*fraction) : std::string("-")) + " " + number(bytes) +
        "\n");
  };
  // A promise takes one value, and a second set_value would throw, so this relies on a single
  // completion for each start.
  downloader.onCompletion = [&finished](const UpdateDownloadResult& result) {
    finished.set_value(result);
  };
  // Both handlers are set by now; a quick download could otherwise finish unheard and leave the
  // wait below hanging.
  downloader.start(url, version);
  // Blocks this thread until the completion handler delivers the result.
  UpdateDownloadResult result = finished.get_future().get();
  if (result.error || !result.package) {
    cache.removeDownload(version);
    return fail(result.error ? result.error->description() : "no package");
  }
  UpdateVerificationResult verified =
      UpdateVerifier::verify(*result.package, version, *settings, cache);
  if (verified.error) {
    cache.removeDownload(version);
    return fail(verified.error->description());
  }
  // The path printed is the one the verifier answers, not the one the download reported.
  out(verified.package->string() + "\n");
  return 0;
}

// Signs a statement about the package rather than its bytes: name, version and both parts of the
// digest are joined by UpdateVerifier::statement, the function that defines the text to be signed.
// The signature goes into a file beside the package.
int runSign(const std::vector<std::string>& args) {
  Arguments parsed = parse(args, 1, {"key", "package"});
  std::vector<std::string> keys = parsed.all("key");
  // Exactly one key is required, since one signature file is written.
  if (!parsed.error.empty() || parsed.positional.size() != 2 || keys.size() != 1) {
    return fail(parsed.error.empty() ? "usage: update sign DEB VERSION --key PRIV.pem"
                                     : parsed.error);
  }
  std::filesystem::path deb = parsed.positional[0];
  const std::string& version = parsed.positional[1];
  // The build's package name is the default and --package replaces it. The name is part of the
  // signed statement, so another name gives another signature.
  std::string packageName = UpdateSettings::fromBuild().packageName;
  for (const std::string& name : parsed.all("package")) {
    packageName = name;
  }
  Key key = readKey(keys[0], true);
  // Worked out before signing because it is printed at the end; it also covers a key that could
  // not be read.
  std::optional<std::string> publicText = key ? settingForm(key) : std::nullopt;
  if (!publicText) {
    return fail("not an Ed25519 private key: " + keys[0]);
  }
  std::optional<std::pair<std::string, std::int64_t>> digest = UpdateVerifier::digest(deb);
  if (!digest) {
    return fail("cannot read " + deb.string());
  }
  std::string statement =
      UpdateVerifier::statement(packageName, version, digest->first, digest->second);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  unsigned char signature[UpdateVerifier::signatureSize];
  std::size_t length = sizeof signature;
  // The digest argument is null because Ed25519 hashes internally and takes the message in one
  // call, with no separate update steps. length enters as the buffer size and has to come back
  // unchanged, which proves a full signature.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &length,
                     reinterpret_cast<const unsigned char*>(statement.data()),
                     statement.size()) != 1 ||
      length != sizeof signature) {
    return fail("signing failed");
  }
  // Appended to the full name, so app.deb gives app.deb.sig in the same folder.
  std::filesystem::path target = deb.string() + ".sig";
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(target.c_str(), "wb"));
  // Closing belongs to the test because buffered bytes may fail to reach the disk only then.
  // release hands the file over, so it is closed once; if the write falls short, release is not
  // reached and the unique_ptr closes it.
  if (!file || std::fwrite(signature, 1, length, file.get()) != length ||
      std::fclose(file.release()) != 0) {
    return fail("cannot write " + target.string());
  }
  // Prints exactly the text that was signed, then the public key in the form the settings use.
  out(statement);
  out("VELKANO_UPDATE_KEYS=" + *publicText + "\n");
  return 0;
}

int runVerify(const std::vector<std::string>& args) {
  Arguments parsed = parse(args, 1, {"key"});
  std::string error = parsed.error;
  if (!error.empty() || parsed.positional.size() != 2) {
    return fail(error.empty() ? "usage: update verify DEB VERSION [--key PUB.pem]" : error);
  }
  std::optional<UpdateSettings> settings = settingsFrom(parsed, error);
  if (!settings) {
    return fail(error);
  }
  // Unlike fetch, this calls check, which is given no cache, and the package is read from where it
  // lies.
  UpdateVerificationResult result =
      UpdateVerifier::check(parsed.positional[0], parsed.positional[1], *settings);
  if (result.error) {
    return fail(result.error->description());
  }
  out("verified " + parsed.positional[0] + "\n");
  return 0;
}

// Passes the arguments on with the subcommand still in front, which is why each handler starts
// parsing at index 1.
int runUpdate(const std::vector<std::string>& args) {
  std::string sub = args.empty() ? "" : args[0];
  if (sub == "check") {
    return runCheck(args);
  }
  if (sub == "fetch") {
    return runFetch(args);
  }
  if (sub == "sign") {
    return runSign(args);
  }
  if (sub == "verify") {
    return runVerify(args);
  }
  // Reached when the subcommand is missing as well as when it is unknown.
  return fail("update: expected check, fetch, sign or verify");
}

const DevCommand updateCommand{
    "update",
    "check [--current V --ca FILE --connect-to SPEC] | fetch URL VERSION [--key PUB.pem ...] | "
    "sign DEB VERSION --key PRIV.pem | verify DEB VERSION [--key PUB.pem]",
    "the updater: one user-initiated feed check (the checker's state as JSON); download and "
    "verify a package into the cache; sign a package (writes DEB.sig, prints the statement and "
    "the key setting); verify a package without storing it",
    runUpdate};

}  // namespace

}  // namespace velkano::dev
