/*
 * Keeps settings as one JSON object, in memory or in a file. A read loads the whole object, looks
 * up the key and checks the type; a write loads it, replaces one value and saves it all again,
 * with no cache in between. The storage classes supply only load and save. For the file, loading
 * limits size and nesting before parsing, and saving goes through a temporary file that is renamed
 * into place.
 */
#include "platform/key_value_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/base64.h"
#include "platform/random.h"

namespace velkano {

namespace {

// Nesting of brackets outside strings, so that a hostile file cannot make parsing or
// destruction go deep.
bool nestingWithin(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With limit 2, "[[[" fails at the third bracket, while {"a":"[["} only reaches depth 1.
      // Kinds of bracket are not matched here; that is left to the parser.
      if (++depth > limit) {
        return false;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// A file descriptor closed when it goes.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int value) : fd(value) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

// write may take only part of the bytes: if it takes 4 of 10, the next round offers the other 6.
// An interrupted call is simply repeated.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Makes the folders above `folder` that are missing (0700, as the base directory rules of
// the desktop ask) and then `folder` itself, and answers it open, with mode 0700.
int openPrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && !std::filesystem::exists(parent, error)) {
    std::filesystem::path partial;
    for (const std::filesystem::path& part : parent) {
      partial /= part;
      if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
      }
    }
  }
  // EEXIST also comes back for a plain file or a link of that name; O_DIRECTORY and O_NOFOLLOW
  // make the open below refuse those.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return -1;
  }
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  struct stat info {};
  // Works on the open descriptor, so the folder checked is the one answered. A mode of 0755 is
  // changed to 0700; an exact 0700 is left alone. On success the caller must close the descriptor.
  if (::fstat(fd, &info) != 0 || ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<std::string> JsonKeyValueStore::data(std::string_view key) const {
  nlohmann::json object = load();
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    return std::nullopt;
  }
  return Base64::decode(it->get_ref<const std::string&>());
}

std::optional<nlohmann::json> JsonKeyValueStore::dictionary(std::string_view key) const {
  nlohmann::json object = load();
  auto it = object.find(key);
  if (it == object.end() || !it->is_object()) {
    return std::nullopt;
  }
  return *it;
}

bool JsonKeyValueStore::setData(std::string_view key, std::string_view bytes) {
  return set(key, Base64::encode(bytes));
}

// Refuses other JSON types, which dictionary() would later report as absent.
bool JsonKeyValueStore::setDictionary(std::string_view key, const nlohmann::json& object) {
  if (!object.is_object()) {
    return false;
  }
  return set(key, object);
}

// Bytes and dictionaries share one set of keys, so storing either kind replaces the other under
// the same key. Other keys are carried over from load.
bool JsonKeyValueStore::set(std::string_view key, nlohmann::json value) {
  nlohmann::json object = load();
  object[std::string(key)] = std::move(value);
  return save(object);
}

bool MemoryKeyValueStore::save(const nlohmann::json& object) {
  contents = object;
  ++writes;
  return true;
}

std::filesystem::path SettingsFile::folderIn(const std::filesystem::path& configHome) {
  return configHome / "velkano";
}

std::filesystem::path SettingsFile::defaultFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    return folderIn(xdg);
  }
  const char* home = std::getenv("HOME");
  std::string base = home != nullptr ? home : "";
  if (base.empty() || base[0] != '/') {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A return of 0 with found still null means there is no such user, so both are tested. pw_dir
    // points into buffer, and base copies it before buffer goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
      base = found->pw_dir;
    }
  }
  return folderIn(std::filesystem::path(base) / ".config");
}

nlohmann::json SettingsFile::load() const {
  nlohmann::json empty = nlohmann::json::object();
  // O_NOFOLLOW makes the open fail when settings.json itself is a symbolic link, which then reads
  // as empty.
  Descriptor file(::open(this->file().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.fd < 0) {
    return empty;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return empty;
    }
    if (got == 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
    // Checked after each chunk, so reading stops at most one chunk past the limit; exactly
    // maximumBytes is accepted.
    if (text.size() > maximumBytes) {
      return empty;
    }
  }
  if (!nestingWithin(text, maximumDepth)) {
    return empty;
  }
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so becomes empty.
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : empty;
}

bool SettingsFile::save(const nlohmann::json& object) {
  // Text that is not valid UTF-8 is written with replacement characters, so the file can
  // always be written.
  std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  Descriptor folder(openPrivateFolder(folder_));
  if (folder.fd < 0) {
    return false;
  }
  std::string name;
  int fd = -1;
  // O_EXCL guarantees a new file. Only a name already taken leads to another try, at most 16 in
  // all; other errors give up at once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    name = ".settings.json." + randomHex(8) + ".tmp";
    fd = ::openat(folder.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0600);
    if (fd < 0 && errno != EEXIST) {
      return false;
    }
  }
  if (fd < 0) {
    return false;
  }
  // fchmod is needed because the umask may have removed bits from 0600. The data is synced before
  // the rename, so settings.json does not come to name a half-written file.
  bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
  // close stands first so that it runs even when ok is already false; the other way round would
  // leak the descriptor.
  ok = (::close(fd) == 0) && ok;
  // Both names are relative to the open folder, so the file stays there even if the folder's path
  // changes meanwhile.
  ok = ok && ::renameat(folder.fd, name.c_str(), folder.fd, "settings.json") == 0;
  if (!ok) {
    ::unlinkat(folder.fd, name.c_str(), 0);
    return false;
  }
  ::fsync(folder.fd);
  return true;
}

}  // namespace velkano
