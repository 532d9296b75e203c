#pragma once

#include "platform/background_runner.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/file_browser.h"
#include "platform/key_value_store.h"
#include "platform/logger.h"
#include "platform/main_queue.h"
#include "platform/uuid_source.h"
#include "state/export_scope_alert_assistant.h"
#include "state/file_dialogs.h"

namespace velkano {

// The platform services the application state runs on; all outlive the state.
struct AppServices {
  MainQueue& mainQueue;
  BackgroundRunner& runner;
  Clock& clock;
  KeyValueStore& settings;
  Logger& logger;
  UuidSource& uuids;
  FileBrowser& fileBrowser;
  FileDialogs& dialogs;
  Clipboard& clipboard;
  ScopeConfirmer& scopeConfirmer;
};

}  // namespace velkano
