#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "update/installer_opener.h"
#include "update/update_downloader.h"

namespace velkano::testing {

// Remembers every file it was asked to open and answers `answer`.
struct RecordingOpener : InstallerOpener {
  std::vector<std::filesystem::path> opened;
  bool answer = true;
  bool open(const std::filesystem::path& package) override {
    opened.push_back(package);
    return answer;
  }
};

// A downloader that transfers nothing: it keeps the handlers of every start, so that a test
// can report for any transfer, late ones included, from its own thread.
struct DownloaderDouble : UpdateDownloader {
  struct Start {
    std::string url;
    std::string version;
    Progress onProgress;
    Completion onCompletion;
  };
  std::vector<Start> starts;
  int cancels = 0;

  DownloaderDouble() : UpdateDownloader(UpdateSettings{}, UpdateCache(std::filesystem::path())) {}
  void start(const std::string& url, const std::string& version) override {
    starts.push_back(Start{url, version, onProgress, onCompletion});
  }
  void cancel() override { ++cancels; }
};

}  // namespace velkano::testing
