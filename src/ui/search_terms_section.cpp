#include "ui/search_terms_section.h"

#include <utility>

namespace velkano {

SearchTermsSection::SearchTermsSection(WorkspaceContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName("searchTermsSection");
}

void SearchTermsSection::refresh() {}

QWidget* SearchTermsSection::rowFor(const UUID&) const {
  return nullptr;
}

}  // namespace velkano
