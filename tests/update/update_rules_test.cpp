/*
 * Pins down how text from outside becomes update data: version numbers, download and feed
 * addresses, release notes and the stored result of the last check. The rule functions are called
 * without shared state, mostly over tables of input and expected output, and text that breaks a
 * rule gives an empty optional, false or an empty list. The preferences tests first take the JSON
 * codec by itself in both directions. They then go through a memory store, where the check and the
 * last run version have a key each and a kind of value each, bytes or text.
 */
#include "update/update_rules.h"

#include <gtest/gtest.h>

#include "update/update_preferences.h"

namespace velkano {
namespace {

TEST(UpdateRules, VersionRule) {
  struct Case {
    const char* text;
    std::optional<VersionNumbers> numbers;
  };
  // Leading zeros are accepted and dropped, so "01.002.3" equals 1.2.3. The largest number allowed
  // is that of a signed 64-bit integer: 9223372036854775807 parses, while one more yields no
  // version instead of wrapping round. Digits must be ASCII, and spaces, signs, prefixes and
  // suffixes are refused, not trimmed.
  const Case cases[] = {
      {"1.2.3", VersionNumbers{1, 2, 3}},
      {"0.0.0", VersionNumbers{0, 0, 0}},
      {"01.002.3", VersionNumbers{1, 2, 3}},
      {"9223372036854775807.0.1", VersionNumbers{9223372036854775807, 0, 1}},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1..3", std::nullopt},
      {".1.2", std::nullopt},
      {"1.2.", std::nullopt},
      {"", std::nullopt},
      {" 1.2.3", std::nullopt},
      {"1.2.3\n", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1.2.3-beta", std::nullopt},
      {"+1.2.3", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"1.\xD9\xA1.3", std::nullopt},  // ARABIC-INDIC DIGIT ONE
      {"99999999999999999999.0.0", std::nullopt},
      {"9223372036854775808.0.0", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseVersion(c.text), c.numbers) << '"' << c.text << '"';
  }
}

TEST(UpdateRules, VersionOrder) {
  struct Case {
    const char* a;
    const char* b;
    bool older;
  };
  // Parts compare as numbers, so 1.2.9 is older than 1.2.10 although it sorts after it as text.
  // When either side does not parse, as with "0" or "1.4", the answer is false, so a malformed
  // version never counts as older here.
  const Case cases[] = {{"1.2.9", "1.2.10", true},  {"1.9.9", "1.10.0", true},
                        {"2.0.0", "2.0.0", false},  {"1.2.10", "1.2.9", false},
                        {"01.2.3", "1.2.3", false}, {"0", "9.0.0", false},
                        {"1.4.0", "1.4", false},    {"0.9.9", "1.0.0", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(isVersionTextOlder(c.a, c.b), c.older) << c.a << " < " << c.b;
  }
}

TEST(UpdateRules, SecureAndTrustedAddresses) {
  EXPECT_EQ(secureURL("https://dl.example.org/a.deb"), "https://dl.example.org/a.deb");
  EXPECT_EQ(secureURL("HTTPS://dl.example.org/a.deb"), "HTTPS://dl.example.org/a.deb");
  for (const char* bad : {"http://dl.example.org/a.deb", "https:///a.deb", "not a url", "",
                          "ftp://dl.example.org/a", "dl.example.org/a.deb"}) {
    EXPECT_FALSE(secureURL(bad)) << bad;
  }
  const std::string host = "updates.velkano.test";
  struct Case {
    const char* url;
    bool trusted;
  };
  // The host must equal the given one or end in a dot followed by it, ignoring case. The dot keeps
  // out "notupdates.velkano.test", and matching at the end keeps out
  // "updates.velkano.test.evil.example". A parent domain does not match either, while port and
  // query play no part.
  const Case cases[] = {
      {"https://updates.velkano.test/updates/velkano.json", true},
      {"https://UPDATES.Velkano.TEST/x", true},
      {"https://cdn.updates.velkano.test/x", true},
      {"https://a.b.updates.velkano.test:8443/x?y", true},
      {"HTTPS://updates.velkano.test/x", true},
      {"http://updates.velkano.test/x", false},
      {"https://notupdates.velkano.test/x", false},
      {"https://updates.velkano.test.evil.example/x", false},
      {"https://elsewhere.example.org/x", false},
      {"https://velkano.test/x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isTrustedFeedURL(c.url, host), c.trusted) << c.url;
  }
}

TEST(UpdateRules, SignatureAddressAppendsToThePath) {
  EXPECT_EQ(signatureURL("https://dl.example.org/v/Velkano.deb"),
            "https://dl.example.org/v/Velkano.deb.sig");
  // The suffix belongs to the path, so it goes before "?token=1#x"; added at the very end it would
  // become part of the fragment and the request would name the package itself.
  EXPECT_EQ(signatureURL("https://dl.example.org/v/Velkano.deb?token=1#x"),
            "https://dl.example.org/v/Velkano.deb.sig?token=1#x");
  EXPECT_FALSE(signatureURL("not a url"));
}

TEST(UpdateRules, ReleaseNotes) {
  struct Case {
    std::optional<std::string> text;
    std::vector<std::string> lines;
  };
  // Lines are trimmed, blank ones are dropped, and at most three remain, which is why "d" and
  // "four" are missing. U+0085, U+2028 and U+2029 break lines as well, and U+00A0 and U+3000 are
  // trimmed like spaces. The literal before "four" is split because "f" is a hex digit and would
  // otherwise be read as part of the escape \xA9.
  const Case cases[] = {
      {std::string("\n\n a \n\tb\r\n\n c\nd"), {"a", "b", "c"}},
      {std::nullopt, {}},
      {std::string("\n \t\n\xE2\x80\x83\n"), {}},
      {std::string("one\xC2\x85two\xE2\x80\xA8three\xE2\x80\xA9"
                   "four"),
       {"one", "two", "three"}},
      {std::string("\xC2\xA0x\xE3\x80\x80\vy\fz"), {"x", "y", "z"}},
      {std::string("a\r\rb"), {"a", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(releaseNotes(c.text), c.lines) << c.text.value_or("(none)");
  }
}

using Check = UpdatePreferences::LastSuccessfulCheck;
using Stored = UpdatePreferences::StoredUpdate;

TEST(UpdatePreferences, StoredJson) {
  struct Case {
    Check check;
    const char* json;
  };
  // The encoded text is compared as a whole, so key order and the escaped slashes count. A missing
  // update or fallback address leaves its key out, whereas empty notes are still written as [],
  // since decoding requires that key.
  const Case cases[] = {
      {Check{"1.4.0", std::nullopt}, R"({"version":"1.4.0"})"},
      {Check{"2.0.0", Stored{"2.0.0", "1.4.0", "https://d.example/a/b.deb", std::nullopt, {}}},
       R"({"version":"2.0.0","update":{"version":"2.0.0","currentVersion":"1.4.0",)"
       R"("downloadURL":"https:\/\/d.example\/a\/b.deb","notes":[]}})"},
      {Check{"2.0.0", Stored{"2.0.0",
                             "1.4.0",
                             "https://d.example/b.deb",
                             std::string("https://d.example/p"),
                             {"a/b", "c"}}},
       R"({"version":"2.0.0","update":{"version":"2.0.0","currentVersion":"1.4.0",)"
       R"("downloadURL":"https:\/\/d.example\/b.deb","fallbackURL":"https:\/\/d.example\/p",)"
       R"("notes":["a\/b","c"]}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpdatePreferences::encode(c.check), c.json);
    EXPECT_EQ(UpdatePreferences::decode(c.json), c.check) << c.json;
  }
  // The plain "/" reads as well, and unknown keys are ignored.
  EXPECT_EQ(UpdatePreferences::decode(
                R"({"x":1,"version":"2.0.0","update":{"version":"2.0.0","currentVersion":"1",)"
                R"("downloadURL":"https://d.example/b.deb","notes":[]}})"),
            (Check{"2.0.0", Stored{"2.0.0", "1", "https://d.example/b.deb", std::nullopt, {}}}));
  // A fault inside "update" rejects the whole check: the outer version 2.0.0 is well formed in the
  // last five texts, yet nothing is returned, not even a check without an update.
  for (
      const char* bad :
      {"", "[]", "{}", R"({"version":1})",
       R"({"version":"2.0.0","update":{"version":"2.0.0","currentVersion":"1","downloadURL":"https://d.example/b.deb"}})",
       R"({"version":"2.0.0","update":{"version":"2.0.0","currentVersion":"1","downloadURL":"not a url","notes":[]}})",
       R"({"version":"2.0.0","update":{"version":"2.0.0","currentVersion":"1","downloadURL":"https://d.example/b","fallbackURL":"::","notes":[]}})",
       R"({"version":"2.0.0","update":{"version":"2.0.0","currentVersion":"1","downloadURL":"https://d.example/b","notes":[1]}})",
       R"({"version":"2.0.0","update":"x"})"}) {
    EXPECT_FALSE(UpdatePreferences::decode(bad)) << bad;
  }
}

TEST(UpdatePreferences, StoreKeysAndKinds) {
  MemoryKeyValueStore store;
  UpdatePreferences preferences(store);
  EXPECT_FALSE(preferences.load());
  EXPECT_FALSE(preferences.lastRunVersion());
  preferences.setLastRunVersion("1.4.0");
  EXPECT_EQ(preferences.lastRunVersion(), "1.4.0");
  AvailableUpdate update{"2.0.0", "1.4.0", "https://d.example/b.deb", std::nullopt, {"n"}};
  preferences.save("2.0.0", update);
  ASSERT_TRUE(preferences.load());
  EXPECT_EQ(preferences.load()->update,
            (Stored{"2.0.0", "1.4.0", "https://d.example/b.deb", std::nullopt, {"n"}}));
  EXPECT_TRUE(store.data("Velkano.lastSuccessfulCheck"));
  // A text under the check's key is not bytes, so nothing is stored.
  store.setString("Velkano.lastSuccessfulCheck", R"({"version":"1.0.0"})");
  EXPECT_FALSE(preferences.load());
  // Bytes under the version's key are not text.
  store.setData("Velkano.lastRunVersion", "1.4.0");
  EXPECT_FALSE(preferences.lastRunVersion());
}

}  // namespace
}  // namespace velkano
