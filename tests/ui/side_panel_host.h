#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "canvas/page_view.h"
#include "canvas/region_pdf_controller.h"
#include "canvas/shown_document.h"
#include "support/scanned_pages.h"
#include "ui/regions_list.h"
#include "ui/search_terms_section.h"
#include "ui/state_refresh.h"
#include "ui/style_pickers.h"
#include "ui/ui_harness.h"
#include "ui/workspace_view_state.h"

namespace velkano::testing {

// Pages 1, 3 and 4 hold "Alpha" (twice, once, twice); page 2 is a scanned image.
inline std::filesystem::path alphaDocument(const TempDir& dir) {
  PdfBuilder b;
  auto text = [](const std::vector<std::string>& lines) {
    std::string content = "BT /F1 12 Tf 72 700 Td 20 TL";
    for (const std::string& line : lines) {
      content += " (" + line + ") '";
    }
    SimplePage page;
    page.content = content + " ET";
    return page;
  };
  std::vector<SimplePage> pages{text({"Alpha one", "and Alpha two"}),
                                scannedPage(b, ScannedPage{{"A scanned letter"}, 150}),
                                text({"Alpha three"}), text({"Alpha four", "Alpha five"})};
  return dir.write("alpha.pdf", buildSimpleDocument(b, pages));
}

// The three side panel sections on their own, over the harness's application state: a page
// view for the controller, the working area's view state, and a refresh of all three after
// every change of the state or of the view state (as the working area does).
struct SidePanelHost {
  UiHarness h;
  AppState& state;
  RegionPDFController controller;
  PageView pageView;
  WorkspaceViewState view;
  // The sections in a scrolling column, as in the side panel.
  QScrollArea window;
  QWidget* panel = new QWidget;
  SearchTermsSection* terms = nullptr;
  StylePickers* styles = nullptr;
  RegionsList* regions = nullptr;
  std::unique_ptr<StateRefresh> refresh;

  SidePanelHost() : state(h.start().state()) {
    controller.pdfView = &pageView;
    pageView.resize(600, 500);
    refresh = std::make_unique<StateRefresh>(state, h.queue, [this] { refreshAll(); });
    auto* layout = new QVBoxLayout(panel);
    terms = new SearchTermsSection(context(), panel);
    styles = new StylePickers(context(), panel);
    regions = new RegionsList(context(), panel);
    layout->addWidget(terms);
    layout->addWidget(styles);
    layout->addWidget(regions);
    layout->addStretch(1);
    window.setObjectName("sidePanel");
    window.setWidgetResizable(true);
    window.setWidget(panel);
    window.resize(350, 900);
  }

  WorkspaceContext context() {
    return WorkspaceContext{state, state.selectionStore,          controller,
                            view,  [this] { commitTypedTerm(); }, [this] { refresh->schedule(); }};
  }

  // What the working area does with the typed term.
  void commitTypedTerm() {
    const std::string typed = SearchTerm::trimmedText(view.newTermText);
    if (typed.empty()) {
      return;
    }
    state.addTerm(typed);
    view.newTermText.clear();
  }

  void refreshAll() {
    terms->refresh();
    styles->refresh();
    regions->refresh();
  }

  // Opens the file and shows it in the page view.
  void open(const std::filesystem::path& file) {
    h.open(file);
    pageView.setDocument(ShownDocument::open(file));
    UiHarness::settle();
  }

  std::filesystem::path alphaDocument() { return testing::alphaDocument(h.dir); }
};

}  // namespace velkano::testing
