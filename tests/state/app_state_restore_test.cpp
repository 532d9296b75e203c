/*
 * Checks what a new AppState takes over from the settings: the term list, the match counts and the
 * bookmark of the last file. A restart is played by letting one state go out of scope and making
 * another on the same harness, whose settings live on. Other tests plant stored data by hand
 * before the state is made, since restoring happens while it is being built. Write counts and
 * comparisons of the stored data show whether restoring changed anything, because data that cannot
 * be read has to stay as it was until the next edit.
 */
#include <gtest/gtest.h>

#include "platform/file_identity.h"
#include "state/app_state.h"
#include "state/security_scoped_access.h"
#include "state/state_harness.h"

namespace velkano {
namespace {

using testing::StateHarness;

TEST(AppStateRestore, TermsComeBackWithIdsTextsSwitchesAndOrder) {
  StateHarness h;
  std::vector<SearchTerm> terms;
  {
    // This state ends with the inner scope, so the next one can learn about the terms only from
    // the settings.
    auto s = h.make();
    s->addTerm("beta");
    s->addTerm("alpha");
    s->setTermEnabled(StateHarness::idOf(*s, "beta"), false);
    terms = s->searchTerms();
  }
  auto restarted = h.make();
  // Comparing whole terms covers id, text, switch and order in one step.
  EXPECT_EQ(restarted->searchTerms(), terms);
  EXPECT_EQ(restarted->status(), "Import a PDF to begin.");
  EXPECT_FALSE(restarted->inputURL());
}

TEST(AppStateRestore, ListWithAnIncompleteElementRestoresNothingAndStaysStored) {
  StateHarness h;
  // The second element has no "enabled". That one gap rejects the whole list, including the
  // complete first element.
  std::string saved = R"([{"id":"00000000-0000-0000-0000-00000000000A","text":"a","enabled":true},)"
                      R"({"id":"00000000-0000-0000-0000-00000000000B","text":"b"}])";
  h.settings.setData(AppState::searchTermsKey, saved);
  nlohmann::json before = h.settings.contents;
  std::size_t writes = h.settings.writes;
  auto s = h.make();
  EXPECT_TRUE(s->searchTerms().empty());
  EXPECT_EQ(h.settings.writes, writes);
  EXPECT_EQ(h.settings.contents, before);
  s->addTerm("c");  // the next edit overwrites it
  // One element: the new term alone, with nothing merged in from the rejected list.
  EXPECT_EQ(SearchTerm::decodeList(*h.settings.data(AppState::searchTermsKey))->size(), 1u);
}

TEST(AppStateRestore, UnknownKeysAreDroppedAndLowerCaseIdsRead) {
  StateHarness h;
  h.settings.setData(AppState::searchTermsKey,
                     R"([{"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","text":"a",)"
                     R"("enabled":false,"colour":"red"}])");
  auto s = h.make();
  ASSERT_EQ(s->searchTerms().size(), 1u);
  // The id was stored in lower case and comes out in upper case. The saved form below has it that
  // way too, with the keys in alphabetical order and "colour" gone.
  EXPECT_EQ(s->searchTerms()[0].id.uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_FALSE(s->searchTerms()[0].enabled);
  // Written back once in the writer's form.
  EXPECT_EQ(*h.settings.data(AppState::searchTermsKey),
            R"([{"enabled":false,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"a"}])");
}

TEST(AppStateRestore, BadListsAreIgnored) {
  // The lists fail for different reasons: text that is not JSON, an object in place of an array,
  // an id that is not a UUID, a number as the text, and deeply nested brackets.
  for (const std::string bad :
       {"not json", "{}", R"([{"id":"x","text":"a","enabled":true}])",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":1,)"
        R"("enabled":true}])",
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
        "[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
        "]]]]]]]]]]]]]]]]]]]]]"}) {
    // A new harness for each list keeps the settings of one case out of the next.
    StateHarness h;
    h.settings.setData(AppState::searchTermsKey, bad);
    auto s = h.make();
    EXPECT_TRUE(s->searchTerms().empty()) << bad;
  }
}

TEST(AppStateRestore, CountsKeepTheirNumbers) {
  StateHarness h;
  // Fractions are cut towards zero, so 3.9 gives 3 and -1.5 gives -1; true counts as 1. The string
  // "4" and the array are dropped, not converted. 1e300 does not fit into 64 bits and is held at
  // the largest value.
  h.settings.setDictionary(AppState::matchCountsKey, {{"a", 3.9},
                                                      {"b", "4"},
                                                      {"c", 2},
                                                      {"d", true},
                                                      {"e", -1.5},
                                                      {"f", nlohmann::json::array({1})},
                                                      {"g", 1e300}});
  std::size_t writes = h.settings.writes;
  auto s = h.make();
  EXPECT_EQ(s->termMatchCounts(),
            (std::map<std::string, std::int64_t>{{"a", 3},
                                                 {"c", 2},
                                                 {"d", 1},
                                                 {"e", -1},
                                                 {"g", std::numeric_limits<std::int64_t>::max()}}));
  EXPECT_EQ(s->matchCount("a"), 3);
  EXPECT_EQ(h.settings.writes, writes);  // not written back
}

TEST(AppStateRestore, LastFileIsReopenedAndAnalysed) {
  StateHarness h;
  std::filesystem::path file = h.document("a.pdf", {{"alpha beta"}, {"alpha"}});
  {
    auto s = h.make();
    s->addTerm("alpha");
    s->addTerm("beta");
    h.open(*s, file);
    // Switching beta off takes its hit away but leaves its count of 1 in the settings.
    s->setTermEnabled(StateHarness::idOf(*s, "beta"), false);
  }
  // No open call follows: making the state is enough to find the file through its bookmark and
  // analyse it.
  auto s = h.make();
  EXPECT_EQ(s->inputURL(), file);
  EXPECT_EQ(s->scopedURL, file);
  EXPECT_EQ(s->status(), "Restored the last file from its saved file reference.");
  EXPECT_EQ(s->pageCount(), 2);
  // alpha's 2 comes with the new analysis, one match on each page. beta is off and is not scanned,
  // so its 1 is the number saved before the restart.
  EXPECT_EQ(s->termMatchCounts(), (std::map<std::string, std::int64_t>{{"alpha", 2}, {"beta", 1}}));
  EXPECT_EQ(s->termHits().size(), 2u);
  EXPECT_EQ(s->selectedHitIDs().size(), 2u);
  EXPECT_TRUE(h.dialogs.shown.size() == 1u);  // no panel at start-up
}

TEST(AppStateRestore, MovedInputGivesNoDocumentAndKeepsTheBookmark) {
  StateHarness h;
  std::filesystem::path file = h.document("a.pdf", {{"alpha"}});
  {
    auto s = h.make();
    h.open(*s, file);
  }
  std::optional<std::string> bookmark = h.settings.data(SecurityScopedAccess::bookmarkKey);
  // The same file under another name. The restore does not follow it there and starts with no
  // document.
  std::filesystem::rename(file, h.dir.path() / "moved.pdf");
  auto s = h.make();
  EXPECT_FALSE(s->inputURL());
  EXPECT_FALSE(s->scopedURL);
  EXPECT_EQ(s->status(), "Import a PDF to begin.");
  EXPECT_EQ(h.settings.data(SecurityScopedAccess::bookmarkKey), bookmark);
}

TEST(AppStateRestore, ReplacedFileIsRestoredAndItsNewIdentityStored) {
  StateHarness h;
  std::filesystem::path file = h.document("a.pdf", {{"alpha"}});
  {
    auto s = h.make();
    h.open(*s, file);
  }
  // A new file renamed over the old path: same path, new inode.
  std::filesystem::path other = h.document("b.pdf", {{"beta"}, {"beta"}});
  std::filesystem::rename(other, file);
  // Taken after the rename, because this is the identity the restore has to store.
  std::optional<FileIdentity> fresh = FileIdentity::of(file);
  ASSERT_TRUE(fresh);
  std::optional<FileIdentity> old =
      FileIdentity::decode(*h.settings.data(SecurityScopedAccess::bookmarkKey));
  ASSERT_TRUE(old);
  // If both identities were equal, an untouched bookmark would pass the final check and prove
  // nothing.
  ASSERT_NE(*old, *fresh);

  auto s = h.make();
  EXPECT_EQ(s->inputURL(), file);
  // The replaced file had one page, so 2 shows that the new content was read.
  EXPECT_EQ(s->pageCount(), 2);
  EXPECT_EQ(FileIdentity::decode(*h.settings.data(SecurityScopedAccess::bookmarkKey)), fresh);
  EXPECT_TRUE(h.logger.lines.empty());
}

TEST(AppStateRestore, UnreadableBookmarkGivesNoFile) {
  StateHarness h;
  // Text that does not decode as a file identity gives no document, and it is left in place, not
  // erased.
  h.settings.setData(SecurityScopedAccess::bookmarkKey, "garbage");
  auto s = h.make();
  EXPECT_FALSE(s->inputURL());
  EXPECT_EQ(*h.settings.data(SecurityScopedAccess::bookmarkKey), "garbage");
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

TEST(AppStateRestore, SettingsFileStaysByteIdenticalUntilTheNextEdit) {
  testing::StateHarness h;
  SettingsFile file(h.dir.path() / "velkano");
  // The element lacks "enabled", so the list is rejected. A start must not rewrite it in that
  // case.
  file.setData(AppState::searchTermsKey,
               R"([{"id":"00000000-0000-0000-0000-00000000000A","text":"a"}])");
  file.setDictionary(AppState::matchCountsKey, {{"a", 2}});
  std::string before = testing::readFile(file.file());
  AppServices services = h.services();
  // The harness's services with the settings swapped for a real file. The values are matched by
  // position, so their order has to follow the fields of AppServices.
  AppServices onFile{
      services.mainQueue, services.runner,        services.clock,       file,
      services.logger,    services.uuids,         services.fileBrowser, services.dialogs,
      services.clipboard, services.scopeConfirmer};
  {
    // A first state is made and destroyed here, so the byte comparison below covers its end as
    // well as two starts.
    AppState s(onFile);
    EXPECT_TRUE(s.searchTerms().empty());
    EXPECT_EQ(s.matchCount("a"), 2);
  }
  AppState s(onFile);
  EXPECT_EQ(testing::readFile(file.file()), before);
  s.addTerm("b");
  EXPECT_NE(testing::readFile(file.file()), before);
  EXPECT_EQ(SearchTerm::decodeList(*file.data(AppState::searchTermsKey))->size(), 1u);
}

}  // namespace
}  // namespace velkano
