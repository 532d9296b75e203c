/*
 * Computes SHA-256 through OpenSSL, for files read in chunks and for bytes in memory, and writes
 * digests as lower-case hexadecimal. The file functions are layered: sha256Hex calls sha256, which
 * calls contents, so an unreadable file comes back as an absent value, while an OpenSSL failure is
 * thrown as a runtime_error. A Hasher is constructed, updated as often as needed and finished
 * once.
 */
#include "pdf/file_digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace velkano {

namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// One running SHA-256 computation; throws only when OpenSSL cannot start it.
class Hasher {
 public:
  Hasher() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
      throw std::runtime_error("SHA-256 could not be started");
    }
  }
  void update(const void* data, std::size_t size) {
    // An empty view may carry a null pointer, so a zero size skips the call; finishing then gives
    // the digest of empty input.
    if (size > 0 && EVP_DigestUpdate(context_.get(), data, size) != 1) {
      throw std::runtime_error("SHA-256 update failed");
    }
  }
  SHA256Digest finish() {
    SHA256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 ||
        length != digest.size()) {
      throw std::runtime_error("SHA-256 could not be finished");
    }
    return digest;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, ContextFree> context_;
};

}  // namespace

std::optional<FileDigest::Contents> FileDigest::contents(const std::filesystem::path& file) {
  std::unique_ptr<std::FILE, FileClose> stream(std::fopen(file.c_str(), "rb"));
  if (!stream) {
    return std::nullopt;
  }
  Hasher hasher;
  Contents result;
  std::array<unsigned char, 1 << 16> chunk{};
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), stream.get())) > 0) {
    hasher.update(chunk.data(), got);
    // Counts the bytes hashed, not a size asked from the file system, so size and digest describe
    // the same data.
    result.size += got;
  }
  // fread returns 0 both at the end and on an error. Without this test the digest of a partly read
  // file would pass for that of the whole.
  if (std::ferror(stream.get()) != 0) {
    return std::nullopt;
  }
  result.digest = hasher.finish();
  return result;
}

std::optional<SHA256Digest> FileDigest::sha256(const std::filesystem::path& file) {
  std::optional<Contents> read = contents(file);
  if (!read) {
    return std::nullopt;
  }
  return read->digest;
}

SHA256Digest FileDigest::sha256OfBytes(std::string_view bytes) {
  Hasher hasher;
  hasher.update(bytes.data(), bytes.size());
  return hasher.finish();
}

std::optional<std::string> FileDigest::sha256Hex(const std::filesystem::path& file) {
  std::optional<SHA256Digest> digest = sha256(file);
  if (!digest) {
    return std::nullopt;
  }
  return hexDigest(*digest);
}

std::vector<std::string> hexByteStrings(const SHA256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::vector<std::string> out;
  out.reserve(digest.size());
  for (std::uint8_t byte : digest) {
    // The high four bits come first: byte 0x3a gives "3a".
    out.push_back({kDigits[byte >> 4], kDigits[byte & 0x0f]});
  }
  return out;
}

std::string hexDigest(const SHA256Digest& digest) {
  std::string out;
  out.reserve(digest.size() * 2);
  for (const std::string& pair : hexByteStrings(digest)) {
    out += pair;
  }
  return out;
}

}  // namespace velkano
