// The derived values of the side panel sections, without a display.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/regions_list_values.h"
#include "ui/search_terms_values.h"

namespace velkano {
namespace {

using Group = SearchTermsValues::Group;

// Gives a fixed UUID for a small non-negative n: id(7) ends in "000000000007". The zero padding
// makes the text order of these ids the same as the order of n, which the region order test relies
// on. The buffer holds the 36 characters of a UUID and the closing null.
UUID id(int n) {
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", n);
  return *UUID::parse(text);
}

// Reduces terms to their texts in the order given, so one comparison checks both membership and
// order.
std::vector<std::string> texts(const std::vector<SearchTerm>& terms) {
  std::vector<std::string> out;
  for (const SearchTerm& term : terms) {
    out.push_back(term.text);
  }
  return out;
}

TEST(SearchTermsValues, GroupsFollowTheCountsInListOrder) {
  const std::vector<SearchTerm> terms{{id(1), "Beta", true},   {id(2), "", true},
                                      {id(3), "Alpha", false}, {id(4), "Gamma", true},
                                      {id(5), "", false},      {id(6), "Delta", true}};
  // "Delta" is left out on purpose: the lookup below turns a missing entry into 0, so a term
  // without a count and one counted as 0 ("Gamma") are both covered.
  const std::map<std::string, std::int64_t> counts{{"Alpha", 3}, {"Beta", 1}, {"Gamma", 0}};
  auto count = [&](const std::string& text) {
    auto found = counts.find(text);
    return found == counts.end() ? std::int64_t{0} : found->second;
  };
  SearchTermsValues::TermGroups groups = SearchTermsValues::termGroups(terms, count);
  // "Alpha" is off yet still lands here, so the count picks the group and the enabled flag does
  // not. It also follows "Beta" despite its higher count, because list order is kept rather than
  // sorted by count.
  EXPECT_EQ(texts(groups.matched), (std::vector<std::string>{"Beta", "Alpha"}));
  // Terms with empty text get their own group whether on (id 2) or off (id 5), instead of joining
  // the terms with zero matches.
  EXPECT_EQ(texts(groups.blank), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(texts(groups.zeroMatch), (std::vector<std::string>{"Gamma", "Delta"}));
}

TEST(SearchTermsValues, HeldRowKeepsItsGroupAndPlace) {
  // "Alpha" is being retyped into "Alphab": the new text has no count yet.
  const std::vector<SearchTerm> terms{
      {id(1), "Beta", true}, {id(2), "Alphab", true}, {id(3), "Gamma", true}};
  // "Alphab" falls through to 0, so without a hold it would leave the matched group in the middle
  // of typing.
  auto count = [](const std::string& text) { return text == "Gamma" ? 0 : text == "Beta" ? 2 : 0; };
  struct Case {
    const char* name;
    std::optional<SearchTermsValues::HeldRow> held;
    std::vector<std::string> matched;
    std::vector<std::string> zeroMatch;
  };
  // The expected lists follow from where the hold puts id 2. Place 0 sets it before "Beta". Place
  // 7 lies beyond the single other matched row, so it goes to the end. A hold on id 9, which no
  // term has, changes nothing, and "Alphab" falls back to its count of 0.
  const std::vector<Case> cases{
      {"not held", std::nullopt, {"Beta"}, {"Alphab", "Gamma"}},
      {"held first in matched",
       SearchTermsValues::HeldRow{id(2), Group::matched, 0},
       {"Alphab", "Beta"},
       {"Gamma"}},
      {"held past the end",
       SearchTermsValues::HeldRow{id(2), Group::matched, 7},
       {"Beta", "Alphab"},
       {"Gamma"}},
      {"held id gone",
       SearchTermsValues::HeldRow{id(9), Group::matched, 0},
       {"Beta"},
       {"Alphab", "Gamma"}},
  };
  for (const Case& c : cases) {
    SearchTermsValues::TermGroups groups = SearchTermsValues::termGroups(terms, count, c.held);
    EXPECT_EQ(texts(groups.matched), c.matched) << c.name;
    EXPECT_EQ(texts(groups.zeroMatch), c.zeroMatch) << c.name;
    EXPECT_TRUE(groups.blank.empty()) << c.name;
  }
  // An emptied field that is held stays where it was too.
  const std::vector<SearchTerm> emptied{{id(1), "", true}, {id(2), "Beta", true}};
  // By its empty text id 1 would belong to the blank group; the hold outranks that rule as well as
  // the count.
  SearchTermsValues::TermGroups groups = SearchTermsValues::termGroups(
      emptied, count, SearchTermsValues::HeldRow{id(1), Group::matched, 0});
  EXPECT_EQ(texts(groups.matched), (std::vector<std::string>{"", "Beta"}));
  // placeOf goes the other way, from grouped terms to the group and index of one id, which is the
  // form a hold takes. "Beta" sits after the held row, hence index 1; an id found in no group
  // gives no value.
  std::optional<SearchTermsValues::HeldRow> place = SearchTermsValues::placeOf(groups, id(2));
  ASSERT_TRUE(place);
  EXPECT_EQ(place->group, Group::matched);
  EXPECT_EQ(place->place, 1u);
  EXPECT_FALSE(SearchTermsValues::placeOf(groups, id(7)));
}

TEST(SearchTermsValues, CountTextsAndOpacity) {
  struct Case {
    SearchTerm term;
    std::int64_t count;
    std::string countText;
    double opacity;
  };
  // Opacity drops to 0.55 for a term that is off, and for one that is on with text but a count of
  // 0. An enabled blank term stays at 1.0 although its count is 0 too. In the texts just a count
  // of 1 takes the singular, so 0 reads "0 matches".
  const std::vector<Case> cases{
      {{id(1), "a", true}, 1, "1 match", 1.0},
      {{id(1), "a", true}, 0, "0 matches", 0.55},
      {{id(1), "a", true}, 12, "12 matches", 1.0},
      {{id(1), "a", false}, 3, "3 matches \u00B7 off", 0.55},
      {{id(1), "", true}, 0, "0 matches", 1.0},
      {{id(1), "", false}, 0, "0 matches \u00B7 off", 0.55},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchTermsValues::countText(c.count, c.term.enabled), c.countText);
    EXPECT_DOUBLE_EQ(SearchTermsValues::rowOpacity(c.term, c.count), c.opacity) << c.countText;
  }
  EXPECT_EQ(SearchTermsValues::hitsText(1), "1 hit");
  EXPECT_EQ(SearchTermsValues::hitsText(40), "40 hits");
  EXPECT_EQ(SearchTermsValues::zeroMatchText(1), "1 term with no matches");
  EXPECT_EQ(SearchTermsValues::offDetailsText(3),
            "Off: skipped by scans and exports. The last count (3 matches) is kept; turning it on "
            "rescans and selects its pages again.");
  EXPECT_EQ(SearchTermsValues::offDetailsText(1).find("(1 match)") != std::string::npos, true);
  // The term is quoted as typed, with no escaping of its angle brackets, so the string is to be
  // treated as plain text.
  EXPECT_EQ(SearchTermsValues::noMatchText("<b>x</b>"),
            "No exact match for \"<b>x</b>\" in this file.");
}

TEST(SearchTermsValues, PageGroupsByPageInHitOrder) {
  std::vector<TermHit> hits{TermHit("Alpha", 3, "c1", {}),    TermHit("alpha", 0, "c2", {}),
                            TermHit("Alpha", 0, "c3", {}),    TermHit("Alpha", 3, "c4", {}),
                            TermHit("Alphabet", 1, "c5", {}), TermHit("Alpha", 2, "c6", {})};
  // Page 1 has no group because its one hit belongs to "Alphabet": a longer term that starts with
  // the same letters does not count as the same term.
  std::vector<TermPageGroup> groups = SearchTermsValues::termPageGroups(hits, "Alpha");
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].page, 0);
  EXPECT_EQ(groups[1].page, 2);
  EXPECT_EQ(groups[2].page, 3);
  ASSERT_EQ(groups[2].hits.size(), 2u);
  // Pages are sorted, but hits within a page keep their order in the input: c1 comes before c4
  // although hits of page 0 stand between them.
  EXPECT_EQ(groups[2].hits[0]->context, "c1");
  EXPECT_EQ(groups[2].hits[1]->context, "c4");
  EXPECT_TRUE(SearchTermsValues::termPageGroups(hits, "Zeta").empty());
  // Counts distinct pages over all terms, so the "Alphabet" hit on page 1 brings the total to 4
  // where "Alpha" alone has 3 groups.
  EXPECT_EQ(SearchTermsValues::hitPageCount(hits), 4u);
  // A row spelled in another canonically equivalent way lists the same hits: the state scans
  // the text once, under the first term's spelling.
  std::vector<TermHit> cafe{TermHit("caf\xC3\xA9", 1, "c7", {})};
  // The hit spells its last letter as one code point, the query as "e" plus a combining accent.
  // The bytes differ, so a plain string comparison would find no group here.
  EXPECT_EQ(SearchTermsValues::termPageGroups(cafe, "cafe\xCC\x81").size(), 1u);
}

TEST(SearchTermsValues, ScanReasonFirstRuleThatApplies) {
  struct Case {
    bool running;
    bool active;
    bool terms;
    std::optional<std::string> reason;
  };
  // A running process wins over the other two flags, as the first two rows show. After that an
  // active term means scanning is possible, which is expressed by no reason at all. The last two
  // rows tell a list with all terms off from an empty list.
  const std::vector<Case> cases{
      {true, true, true, "Processing\u2026 please wait."},
      {true, false, false, "Processing\u2026 please wait."},
      {false, true, true, std::nullopt},
      {false, false, true, "No term is on: turn one on to scan."},
      {false, false, false, "No search terms yet: add a term to scan."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchTermsValues::scanUnavailableReason(c.running, c.active, c.terms), c.reason);
  }
}

TEST(SearchTermsValues, RescanMessage) {
  struct Case {
    std::size_t terms, hits, pages;
    std::string message;
  };
  // Terms, matches and pages each choose singular or plural on their own number. With 0 matches
  // the part about pages is dropped. Zero enabled terms can still come with hits, as in the last
  // row.
  const std::vector<Case> cases{
      {1, 3, 2, "Last scan: 1 enabled term in a.pdf, 3 matches on 2 pages."},
      {2, 0, 0, "Last scan: 2 enabled terms in a.pdf, 0 matches."},
      {1, 1, 1, "Last scan: 1 enabled term in a.pdf, 1 match on 1 page."},
      {0, 5, 1, "Last scan: 0 enabled terms in a.pdf, 5 matches on 1 page."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchTermsValues::rescanMessage(c.terms, "a.pdf", c.hits, c.pages), c.message);
  }
}

// Builds a rectangle from two corners and then overwrites its id with a known one, so the tests
// can predict order and identity.
RegionSelection box(int n, std::int64_t page, Point a, Point b, bool included = true) {
  RegionSelection r = RegionSelection::rectangle(page, a, b, std::nullopt, included, false);
  r.id = id(n);
  return r;
}

TEST(RegionsListValues, OrderByPageThenIdText) {
  // The rectangles are identical, so just page and id can decide the order: id 5 comes first for
  // page 0, then 3 before 9 on page 4.
  const std::vector<RegionSelection> store{box(9, 4, {0.1, 0.1}, {0.2, 0.2}),
                                           box(3, 4, {0.1, 0.1}, {0.2, 0.2}),
                                           box(5, 0, {0.1, 0.1}, {0.2, 0.2})};
  std::vector<RegionSelection> ordered = RegionsListValues::regionOrder(store);
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].id, id(5));
  EXPECT_EQ(ordered[1].id, id(3));
  EXPECT_EQ(ordered[2].id, id(9));
  EXPECT_EQ(store[0].id, id(9));  // the store's order is kept
}

TEST(RegionsListValues, HeaderCounts) {
  struct Case {
    std::vector<RegionSelection> selections;
    std::string text;
  };
  // In the last case the region that is not included still counts, both in the total of 3 and for
  // its page 0.
  const std::vector<Case> cases{
      {{}, "0 on 0 pages"},
      {{box(1, 2, {0, 0}, {0.5, 0.5})}, "1 on 1 page"},
      {{box(1, 4, {0, 0}, {0.5, 0.5}), box(2, 4, {0, 0}, {0.5, 0.5}),
        box(3, 0, {0, 0}, {0.5, 0.5}, false)},
       "3 on 2 pages"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegionsListValues::headerCount(c.selections), c.text);
  }
}

TEST(RegionsListValues, RowCoordinatesOfTheBoundingBox) {
  struct Case {
    RegionSelection selection;
    std::string text;
  };
  RegionSelection polygon(id(4), 1, RegionSelection::Shape::polygon,
                          {{0.5, 0.2}, {0.9, 0.6}, {0.3, 0.7}}, std::nullopt, true, false);
  // The second box swaps the corners of the first and must read the same. Values are rounded to
  // one decimal: 0.12345 gives 12.3%, 0.00049 gives 0.0%, and the width 0.37655 gives 37.7%. The
  // polygon spans x from 0.3 to 0.9 and y from 0.2 to 0.7, hence 60.0% by 50.0%.
  const std::vector<Case> cases{
      // Each name is held to its value by a no-break space.
      {box(1, 0, {0.1, 0.25}, {0.6, 0.3}), "x\u00a010.0%  y\u00a025.0%  w\u00a050.0%  h\u00a05.0%"},
      {box(2, 0, {0.6, 0.3}, {0.1, 0.25}), "x\u00a010.0%  y\u00a025.0%  w\u00a050.0%  h\u00a05.0%"},
      {box(3, 0, {0, 0}, {1, 1}), "x\u00a00.0%  y\u00a00.0%  w\u00a0100.0%  h\u00a0100.0%"},
      {box(5, 0, {0.12345, 0.00049}, {0.5, 0.9}),
       "x\u00a012.3%  y\u00a00.0%  w\u00a037.7%  h\u00a090.0%"},
      {polygon, "x\u00a030.0%  y\u00a020.0%  w\u00a060.0%  h\u00a050.0%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegionsListValues::rowCoordinates(c.selection), c.text);
  }
  EXPECT_EQ(RegionsListValues::shapeName(polygon.shape), "Polygon");
  EXPECT_EQ(RegionsListValues::shapeSymbol(polygon.shape), "pentagon");
  EXPECT_EQ(RegionsListValues::shapeSymbol(RegionSelection::Shape::rectangle), "rectangle.dashed");
  // Page indexes start at 0, labels at 1.
  EXPECT_EQ(RegionsListValues::pageLabel(4), "P5");
  EXPECT_DOUBLE_EQ(RegionsListValues::rowOpacity(false), 0.55);
  EXPECT_DOUBLE_EQ(RegionsListValues::rowOpacity(true), 1.0);
}

}  // namespace
}  // namespace velkano
