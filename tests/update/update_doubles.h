#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/background_runner.h"
#include "platform/clock.h"
#include "platform/key_value_store.h"
#include "platform/logger.h"
#include "platform/main_queue.h"
#include "platform/uuid_source.h"
#include "update/feed_client.h"
#include "update/installer_opener.h"
#include "update/update_checker.h"
#include "update/update_downloader.h"

namespace velkano::testing {

// Answers every fetch with `answer` and counts the fetches.
struct FeedDouble : FeedClient {
  FeedAnswer answer;
  int calls = 0;
  bool sawCancelled = false;  // the stop flag was set at the last fetch
  FeedAnswer fetch(const std::atomic<bool>& cancelled) override {
    ++calls;
    sawCancelled = cancelled.load();
    return answer;
  }
};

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

// The services of a checker under test: a queue and a clock that move when the test says,
// a runner that holds every run, and the doubles above. Outlives the checker made on it.
struct CheckerServices {
  ManualQueue queue;
  ManualClock clock{queue};
  HeldRunner runner{queue};
  MemoryKeyValueStore defaults;
  RecordingLogger logger;
  CountingUuidSource uuids;
  std::shared_ptr<FeedDouble> feedClient = std::make_shared<FeedDouble>();
  FeedDouble& feed = *feedClient;
  RecordingOpener opener;

  UpdateServices services() {
    return UpdateServices{queue, clock, runner, defaults, logger, uuids, feedClient, opener};
  }
};

}  // namespace velkano::testing
