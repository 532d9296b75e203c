/*
 * Decides whether a downloaded package is accepted, and words the reason when it is not. Control
 * runs from verify through check to checkSignature, and the first failure ends the chain. The
 * signed text is rebuilt from the configured package name, the expected version, and the digest
 * and size measured from the file, so a difference in one of them makes the signature fail. After
 * that dpkg-deb is asked for the package's own name and version, and the cache takes the package
 * last. Results carry either a path or an error, and no state is kept between calls.
 */
#include "update/update_verifier.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/base64.h"
#include "platform/child_process.h"
#include "platform/descriptor.h"
#include "platform/hex.h"
#include "platform/number_text.h"

namespace velkano {

// The sentences of a failed verification. Where the package's check is the one the panel has
// always named, its sentence stays, with this system's names for the container and its tool
// (an installer package read by dpkg-deb). Two checks give no number the system could add:
// the signing keys are decoded and measured by us, not by a call with an error status, and an
// Ed25519 signature either verifies or does not. Opening and reading the files gives errno.
std::string UpdateVerificationError::description() const {
  switch (kind) {
    case Kind::packageUnreadable:
      return "The installer package could not be read. " +
             (message.empty() ? std::string("dpkg-deb failed.") : message);
    case Kind::keyUnavailable:
      return "The code requirement could not be created.";
    case Kind::codeCreation:
      // The number is absent when the file opened but was not a regular one, or when OpenSSL
      // rather than a system call failed while hashing.
      return status ? "The downloaded app could not be inspected (errno " +
                          NumberText::integer(*status) + ")."
                    : std::string("The downloaded app could not be inspected.");
    case Kind::signature:
      return "The downloaded app failed signature verification.";
    case Kind::versionMismatch:
      // A package without a usable Version field has no actual value: with 1.2.0 expected, the
      // sentence reads "The downloaded app version is unknown, expected 1.2.0."
      return "The downloaded app version is " + actual.value_or("unknown") + ", expected " +
             expected + ".";
    case Kind::missingApp:
      return "The installer package does not contain Velkano.";
    case Kind::cacheFailed:
      return "The verified installer could not be stored.";
  }
  // Reached only by a value outside the enumeration, since each enumerator returns above.
  return {};
}

std::string UpdateVerifier::statement(std::string_view packageName,
                                      std::string_view version,
                                      std::string_view sha256Hex,
                                      std::int64_t size) {
  // The signer must produce these exact bytes, so changing the order, the first line or the line
  // ends invalidates existing signatures. The line end after each part keeps neighbours apart:
  // name "ab" with version "c" gives a different text from "a" with "bc".
  std::string text = "velkano-update-v1\n";
  text.append(packageName).append("\n");
  text.append(version).append("\n");
  text.append(sha256Hex).append("\n");
  text.append(NumberText::integer(size)).append("\n");
  return text;
}

namespace {

using Kind = UpdateVerificationError::Kind;

// This deleter and the next let unique_ptr free the OpenSSL objects on every early return.
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

UpdateVerificationResult failure(Kind kind, std::optional<int> status = std::nullopt) {
  UpdateVerificationResult result;
  // The initialiser is positional (kind, message, expected, actual, status) and must follow the
  // member order of the struct. Callers with more to say fill in the other members afterwards.
  result.error = UpdateVerificationError{kind, {}, {}, std::nullopt, status};
  return result;
}

// A regular file, opened without following a final link; invalid otherwise, with `error` the
// errno of the failing call (none for a file that opens but is not a regular file).
Descriptor openRegular(const std::filesystem::path& path,
                       struct stat& info,
                       std::optional<int>& error) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_CLOEXEC
  // keeps the descriptor out of the dpkg-deb child. The type is then read from the open
  // descriptor, not from the path, so it describes the very file that will be read.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid() || ::fstat(file.fd, &info) != 0) {
    // When the open fails, fstat is skipped, so errno still belongs to the call that failed.
    error = errno;
    return Descriptor();
  }
  if (!S_ISREG(info.st_mode)) {
    error.reset();
    return Descriptor();
  }
  return file;
}

// Every configured key, or none at all when one of them is not a 32-byte Ed25519 key.
std::vector<Key> loadKeys(const std::vector<std::string>& texts) {
  // An empty list of texts gives the same empty result as a bad key, and checkSignature reports
  // both as keyUnavailable. One unusable key therefore stops verification even if another would
  // have matched.
  std::vector<Key> keys;
  for (const std::string& text : texts) {
    std::optional<std::string> raw = Base64::decode(text);
    if (!raw || raw->size() != 32) {
      return {};
    }
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                        reinterpret_cast<const unsigned char*>(raw->data()),
                                        raw->size()));
    if (!key) {
      return {};
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

// SHA-256 (lower-case hex) and length of what the descriptor reads; `error` is the errno of
// a failed read.
std::optional<std::pair<std::string, std::int64_t>> digestOf(int fd, std::optional<int>& error) {
  // Reads from the descriptor's current position to the end in blocks of 64 KiB, so memory use
  // does not grow with the package. When an OpenSSL call fails, `error` is left as the caller
  // passed it.
  DigestContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return std::nullopt;
  }
  std::int64_t size = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A read interrupted by a signal has delivered nothing, so it is simply repeated.
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      error = errno;
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    // The size is summed from the bytes hashed instead of taken from fstat, so digest and size
    // describe the same data.
    size += got;
    if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) {
      return std::nullopt;
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    return std::nullopt;
  }
  return std::make_pair(hexEncode(std::string_view(reinterpret_cast<char*>(digest), length)), size);
}

// Ed25519 hashes the message itself, so no digest is named and the whole text goes into a single
// EVP_DigestVerify call. Only a return of 1 means success; zero and negative values both count as
// no match. Each key gets a fresh context.
bool verifiesUnder(const Key& key, const std::string& signature, const std::string& text) {
  DigestContext context(EVP_MD_CTX_new());
  return context &&
         EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(text.data()),
                          text.size()) == 1;
}

std::string trimmed(std::string text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // Text made only of blanks is emptied here, so the second loop then has nothing to skip.
  while (!text.empty() && blank(text.back())) {
    text.pop_back();
  }
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) {
    ++start;
  }
  return text.substr(start);
}

// The value of "<field>: value" lines in dpkg-deb's output.
std::optional<std::string> fieldValue(const std::string& output, std::string_view field) {
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    std::string_view line(output.data() + start,
                          (end == std::string::npos ? output.size() : end) - start);
    // The colon must follow the name directly, so "Version" does not match "Version-Extra: 1", and
    // something must follow the colon. For "Version: 1.2" the length 12 exceeds 8, position 7
    // holds the colon, and " 1.2" is trimmed to "1.2". The first matching line wins.
    if (line.size() > field.size() + 1 && line.starts_with(field) && line[field.size()] == ':') {
      return trimmed(std::string(line.substr(field.size() + 1)));
    }
    // The last line may lack a line end; it has been examined by now.
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::string, std::int64_t>> UpdateVerifier::digest(
    const std::filesystem::path& file) {
  struct stat info {};
  std::optional<int> error;
  Descriptor opened = openRegular(file, info, error);
  if (!opened.valid()) {
    return std::nullopt;
  }
  // The errno is dropped: the caller learns only that there is no digest.
  return digestOf(opened.fd, error);
}

UpdateVerificationResult UpdateVerifier::checkSignature(const std::filesystem::path& package,
                                                        const std::string& version,
                                                        const UpdateSettings& settings) {
  // Keys come first, so an unusable key setting is reported before either file is opened.
  std::vector<Key> keys = loadKeys(settings.keys);
  if (keys.empty()) {
    return failure(Kind::keyUnavailable);
  }
  struct stat packageInfo {};
  struct stat signatureInfo {};
  std::optional<int> error;
  Descriptor packageFile = openRegular(package, packageInfo, error);
  if (!packageFile.valid()) {
    return failure(Kind::codeCreation, error);
  }
  Descriptor signatureFile = openRegular(package.string() + ".sig", signatureInfo, error);
  if (!signatureFile.valid()) {
    return failure(Kind::codeCreation, error);
  }
  // Longer files are refused as well as shorter ones; a signature stored as text or with a final
  // line end does not have the 64 raw bytes.
  if (signatureInfo.st_size != static_cast<off_t>(signatureSize)) {
    return failure(Kind::signature);
  }
  std::string signature(signatureSize, '\0');
  ssize_t got = ::pread(signatureFile.fd, signature.data(), signature.size(), 0);
  // A failed read (-1) and a short one both end here as a signature failure, without an errno.
  if (got != static_cast<ssize_t>(signatureSize)) {
    return failure(Kind::signature);
  }
  // Hashing goes through the descriptor opened above, so the file found to be regular is the one
  // measured, even if the path is renamed meanwhile.
  std::optional<std::pair<std::string, std::int64_t>> digest = digestOf(packageFile.fd, error);
  if (!digest) {
    return failure(Kind::codeCreation, error);
  }
  std::string text = statement(settings.packageName, version, digest->first, digest->second);
  bool verified = false;
  for (const Key& key : keys) {
    // One matching key is enough, so several can be configured side by side; after a match `||`
    // skips the remaining ones.
    verified = verified || verifiesUnder(key, signature, text);
  }
  if (!verified) {
    return failure(Kind::signature);
  }
  UpdateVerificationResult result;
  result.package = package;
  return result;
}

UpdateVerificationResult UpdateVerifier::check(const std::filesystem::path& package,
                                               const std::string& version,
                                               const UpdateSettings& settings) {
  if (UpdateVerificationResult signatureCheck = checkSignature(package, version, settings);
      signatureCheck.error) {
    return signatureCheck;
  }
  // Only a package signed by the maker reaches dpkg-deb.
  ChildResult fields =
      ChildProcess::run(settings.dpkgDeb, {"--field", package.string(), "Package", "Version"},
                        {"LC_ALL=C", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, maximumToolOutput);
  // A tool that could not start and one that exited with an error are treated alike. If its error
  // text is blank, description() falls back to "dpkg-deb failed."
  if (!fields.started || fields.exitStatus != 0) {
    UpdateVerificationResult result = failure(Kind::packageUnreadable);
    result.error->message = trimmed(fields.errors);
    return result;
  }
  // An absent field compares unequal to any string, so output without a Package line is refused
  // here too.
  if (fieldValue(fields.output, "Package") != settings.packageName) {
    return failure(Kind::missingApp);
  }
  std::optional<std::string> actual = fieldValue(fields.output, "Version");
  // The texts must be identical: "1.2" does not pass for "1.2.0", although a reader might take
  // them for the same version.
  if (actual != version) {
    UpdateVerificationResult result = failure(Kind::versionMismatch);
    result.error->expected = version;
    result.error->actual = actual;
    return result;
  }
  UpdateVerificationResult result;
  result.package = package;
  return result;
}

UpdateVerificationResult UpdateVerifier::verify(const std::filesystem::path& package,
                                                const std::string& version,
                                                const UpdateSettings& settings,
                                                const UpdateCache& cache) {
  UpdateVerificationResult result = check(package, version, settings);
  if (result.error) {
    return result;
  }
  std::error_code error;
  // Storing comes after all the checks, so a refused package never enters the cache through this
  // call. The error code is not passed on, as cacheFailed has a fixed sentence.
  std::optional<std::filesystem::path> stored = cache.storeVerified(package, version, error);
  if (!stored) {
    return failure(Kind::cacheFailed);
  }
  // Replaces the download path that check returned with the place in the cache, which is where
  // callers must look from now on.
  result.package = stored;
  return result;
}

}  // namespace velkano
