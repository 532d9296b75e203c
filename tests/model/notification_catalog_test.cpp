/*
 * Checks how a notification code becomes an event with action, message and locale, and when the
 * catalog compiled into the program stands in for one read from disk. The tests take the built-in
 * catalog or load one from text in a temporary folder, ask it for an event by code, and compare
 * the fields. Events are then handed back to isConsistent together with the catalog they came
 * from. The last two tests tie the built-in table to the JSON file in the resources folder, so a
 * change to one has to be made in the other as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/notification_catalog.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Hands back a reference, so entries bound from it, such as `requested` below, stay valid after
// the statement that fetched them.
const CatalogFile& builtIn() {
  return NotificationCatalog::builtInCatalog();
}

// Every call targets the same path in the caller's folder, so one TempDir serves one catalog text
// at a time. The result goes through loadFrom and therefore includes its fallback: unusable text
// yields the built-in catalog, not an error.
CatalogFile loadText(TempDir& dir, const std::string& text) {
  std::filesystem::path path = dir.path() / "notifications.catalog.json";
  writeFile(path, text);
  return NotificationCatalog::loadFrom(path);
}

TEST(NotificationCatalog, BuiltInCatalogHoldsTheCodesRaisedByTheSystem) {
  EXPECT_EQ(builtIn().catalog_version, "1.0");
  EXPECT_EQ(builtIn().default_locale, "en");
  // Adding or removing a built-in code changes this count, and the shipped JSON compared further
  // down has to follow.
  EXPECT_EQ(builtIn().codes.size(), 17u);
  const CatalogEntry& requested = builtIn().codes.at("strict_requested");
  EXPECT_EQ(requested.action, "strict");
  // Compared with another entry instead of a literal, so the two codes must keep the same
  // severity, whatever it is.
  EXPECT_EQ(requested.severity, builtIn().codes.at("strict_size_limit").severity);
  EXPECT_FALSE(requested.copy.at("en").empty());
}

TEST(NotificationCatalog, EventFromBuiltInCatalog) {
  NotificationEvent e = NotificationCatalog::event(builtIn(), "encryption_owner", std::nullopt);
  EXPECT_EQ(e.code, "encryption_owner");
  EXPECT_EQ(e.action, "proceed");
  EXPECT_EQ(e.locale, "en");
  // With std::nullopt the detail stays unset; it does not become part of the message either.
  EXPECT_FALSE(e.detail);
  EXPECT_EQ(e.message,
            "This PDF is encrypted with an owner/permissions password only. Processing removes "
            "the encryption; the output will no longer be protected by the original password.");
  EXPECT_EQ(NotificationCatalog::event(builtIn(), "strict_failed", "p. 2").detail, "p. 2");
}

TEST(NotificationCatalog, StrictRequestedIsAConsistentStrictNotice) {
  NotificationEvent e = NotificationCatalog::event(builtIn(), "strict_requested", std::nullopt);
  EXPECT_EQ(e.action, "strict");
  // A message equal to the code is the mark of the fallback for unknown codes, so this shows that
  // a real entry was found.
  EXPECT_NE(e.message, "strict_requested");
  EXPECT_TRUE(NotificationCatalog::isConsistent(builtIn(), {e}));
}

TEST(NotificationCatalog, UnknownCodeProceedsWithTheCodeAsMessage) {
  NotificationEvent e = NotificationCatalog::event(builtIn(), "no_such_code", std::nullopt);
  EXPECT_EQ(e.action, "proceed");
  EXPECT_EQ(e.message, "no_such_code");
  EXPECT_EQ(e.locale, "en");
  // The fallback event has no entry behind it, so it fails the check even against the catalog that
  // produced it.
  EXPECT_FALSE(NotificationCatalog::isConsistent(builtIn(), {e}));
}

TEST(NotificationCatalog, IsConsistent) {
  NotificationEvent good =
      NotificationCatalog::event(builtIn(), "malformed_repaired", std::nullopt);
  NotificationEvent otherDetail = good;
  // The detail is free text that the catalog does not hold, so changing it must not make the event
  // inconsistent.
  otherDetail.detail = "qpdf reconstructed the document.";
  NotificationEvent oneCharOff = good;
  // Same length, last character changed: the message has to match in full, not just by length or
  // prefix.
  oneCharOff.message.back() = '!';
  NotificationEvent wrongAction = good;
  wrongAction.action = "strict";
  NotificationEvent wrongLocale = good;
  wrongLocale.locale = "de";
  // With no events there is nothing to contradict the catalog, so the empty list passes.
  EXPECT_TRUE(NotificationCatalog::isConsistent(builtIn(), {}));
  EXPECT_TRUE(NotificationCatalog::isConsistent(builtIn(), {good, otherDetail}));
  // One bad event fails the whole list, even when a good one comes before it.
  EXPECT_FALSE(NotificationCatalog::isConsistent(builtIn(), {good, oneCharOff}));
  EXPECT_FALSE(NotificationCatalog::isConsistent(builtIn(), {wrongAction}));
  EXPECT_FALSE(NotificationCatalog::isConsistent(builtIn(), {wrongLocale}));
}

TEST(NotificationCatalog, LoadFallsBackToBuiltInCatalog) {
  TempDir dir;
  EXPECT_EQ(NotificationCatalog::loadFrom(dir.path() / "missing.json"), builtIn());
  EXPECT_EQ(NotificationCatalog::loadFrom(dir.path()), builtIn());  // a folder
  // These range from no JSON at all to one wrong field type deep inside. The object cases carry
  // version 2 while the built-in catalog has "1.0", so accepting any part of them would show up as
  // a difference. In the sixth text entry "a" is complete, yet the fault in "b" discards the whole
  // file.
  const char* broken[] = {
      "",
      "{",
      "[]",
      R"({"catalog_version":"2","default_locale":"en"})",
      R"({"catalog_version":2,"default_locale":"en","codes":{}})",
      // one entry lacks "trigger"
      R"({"catalog_version":"2","default_locale":"en","codes":{
          "a":{"action":"proceed","severity":"info","trigger":"t","copy":{"en":"A"}},
          "b":{"action":"proceed","severity":"info","copy":{"en":"B"}}}})",
      R"({"catalog_version":"2","default_locale":"en","codes":{
          "a":{"action":"proceed","severity":"info","trigger":"t","copy":{"en":1}}}})",
  };
  for (const char* text : broken) {
    EXPECT_EQ(loadText(dir, text), builtIn()) << text;
  }
}

TEST(NotificationCatalog, LoadedCatalogReplacesBuiltInOneUnmerged) {
  TempDir dir;
  // The unknown keys "extra" and "x" are ignored, unlike a missing or mistyped known key, which
  // rejects the file.
  CatalogFile c = loadText(dir, R"({"catalog_version":"2","default_locale":"en","extra":1,
      "codes":{"a":{"action":"refuse","severity":"blocking","trigger":"t","copy":{"en":"A"},"x":0}}})");
  EXPECT_EQ(c.catalog_version, "2");
  ASSERT_EQ(c.codes.size(), 1u);
  EXPECT_EQ(NotificationCatalog::event(c, "a", std::nullopt).action, "refuse");
  // This code exists in the built-in catalog but not in the loaded one, so it is treated as
  // unknown: entries are not filled in from the built-in table.
  NotificationEvent gone = NotificationCatalog::event(c, "encryption_owner", std::nullopt);
  EXPECT_EQ(gone.message, "encryption_owner");
  EXPECT_EQ(gone.action, "proceed");
}

TEST(NotificationCatalog, GermanOnlyEntryUsesDefaultLocaleButStaysInconsistent) {
  TempDir dir;
  CatalogFile c = loadText(dir, R"({"catalog_version":"1.0","default_locale":"de","codes":{
      "encryption_owner":{"action":"proceed","severity":"info","trigger":"owner password",
                          "copy":{"de":"Verschlüsselt."}}}})");
  // The entry has no "en" copy, so the text comes from the default locale "de". The event still
  // reports "en", and isConsistent rejects it although this very catalog produced it.
  NotificationEvent e = NotificationCatalog::event(c, "encryption_owner", std::nullopt);
  EXPECT_EQ(e.message, "Verschlüsselt.");
  EXPECT_EQ(e.locale, "en");
  EXPECT_FALSE(NotificationCatalog::isConsistent(c, {e}));
}

TEST(NotificationCatalog, ShippedResourceMatchesBuiltInCatalog) {
  std::filesystem::path source =
      std::filesystem::path(VELKANO_SOURCE_DIR) / "resources" / "notifications.catalog.json";
  // ASSERT stops the test here when decoding fails, before the next line dereferences the result.
  ASSERT_TRUE(NotificationCatalog::decode(readFile(source)));
  EXPECT_EQ(*NotificationCatalog::decode(readFile(source)), builtIn());
}

TEST(NotificationCatalog, CatalogInUseIsLoadedBesideTheExecutable) {
  // The test binary sits in <build>/tests, and the build copies the resource to
  // <build>/resources.
  std::filesystem::path path = NotificationCatalog::resourcePath();
  EXPECT_EQ(path.filename(), "notifications.catalog.json");
  EXPECT_EQ(path.parent_path().filename(), "resources");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  // Equal addresses mean that repeated calls return the same object instead of loading the file
  // again into a new one.
  EXPECT_EQ(&NotificationCatalog::catalog(), &NotificationCatalog::catalog());
  EXPECT_EQ(NotificationCatalog::catalog(), builtIn());
  // No catalog is passed here. An unknown code would give "proceed", so "strict" shows the entry
  // was found.
  EXPECT_EQ(NotificationCatalog::event("strict_requested").action, "strict");
}

}  // namespace
}  // namespace velkano
