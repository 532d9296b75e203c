// The side panel sections' refresh, offscreen: 50 search terms, one of them with hits on 2,000
// pages and expanded (2,000 page group rows), and 500 regions. Timed: the refresh (with the
// layout pass it asks for) after one keystroke in a term field, and after a rescan, which
// makes every hit anew. The state is filled directly (terms, counts, hits as a scan leaves
// them) rather than by scanning a 2,000-page file.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "qt_application.h"
#include "ui/side_panel_host.h"

namespace velkano {
namespace {

constexpr int kTerms = 50;
constexpr int kPages = 2000;
constexpr int kRegions = 500;

struct Panel {
  testing::SidePanelHost host;
  UUID expanded;
  UUID typed;  // the term whose field takes the keystrokes

  Panel() {
    AppState& state = host.state;
    std::vector<SearchTerm> terms;
    std::map<std::string, std::int64_t> counts;
    for (int i = 0; i < kTerms; ++i) {
      SearchTerm term{host.h.paper.uuids.next(), i == 0 ? "Alpha" : "Term " + std::to_string(i),
                      true};
      counts[term.text] = i == 0 ? kPages : i % 3 == 0 ? 0 : 3;
      terms.push_back(term);
    }
    expanded = terms[0].id;
    typed = terms[1].id;
    state.searchTerms = terms;
    state.termMatchCounts = counts;
    scan();
    std::vector<RegionSelection> regions;
    for (int i = 0; i < kRegions; ++i) {
      const double x = (i % 10) * 0.09;
      regions.push_back(RegionSelection::rectangle(i % 40, {x, 0.1}, {x + 0.05, 0.2}, std::nullopt,
                                                   i % 4 != 0, false));
    }
    state.selectionStore.add(regions);
    host.view.expandedTermIDs.insert(expanded);
    host.window.show();
    settle();
  }

  // What a scan leaves: new hits for every listed term, all selected.
  void scan() {
    std::vector<TermHit> hits;
    std::set<UUID> selected;
    for (int page = 0; page < kPages; ++page) {
      hits.emplace_back("Alpha", page, "… Alpha …", std::vector<Rect>{Rect{72, 700, 30, 12}});
    }
    for (int i = 1; i < kTerms; ++i) {
      if (i % 3 != 0) {
        for (int k = 0; k < 3; ++k) {
          hits.emplace_back("Term " + std::to_string(i), k, "…", std::vector<Rect>{});
        }
      }
    }
    for (TermHit& hit : hits) {
      hit.id = host.h.paper.uuids.next();
      selected.insert(hit.id);
    }
    host.state.termHits = hits;
    host.state.selectedHitIDs = selected;
    host.state.focusedHitID = std::nullopt;
  }

  // The refresh and the layout and paint events it posts.
  void refresh() {
    host.refreshAll();
    settle();
  }

  static void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
};

Panel& panel() {
  bench::application();
  static std::unique_ptr<Panel> p = std::make_unique<Panel>();
  return *p;
}

// One key typed into another term's field while the large one is expanded: the rename, then
// the refresh.
void BM_PanelRefreshAfterKeystroke(benchmark::State& state) {
  Panel& p = panel();
  std::string text = "Term 1";
  for (auto _ : state) {
    text += "x";
    if (text.size() > 40) {
      text = "Term 1";
    }
    p.host.state.renameTerm(p.typed, text);
    p.refresh();
  }
  p.host.state.renameTerm(p.typed, "Term 1");
  p.refresh();
  state.counters["page_groups"] = kPages;
  state.counters["regions"] = kRegions;
}
BENCHMARK(BM_PanelRefreshAfterKeystroke)->Unit(benchmark::kMillisecond);

// Every hit made anew (new ids), then the refresh.
void BM_PanelRefreshAfterRescan(benchmark::State& state) {
  Panel& p = panel();
  for (auto _ : state) {
    state.PauseTiming();
    p.scan();
    state.ResumeTiming();
    p.refresh();
  }
}
BENCHMARK(BM_PanelRefreshAfterRescan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velkano
