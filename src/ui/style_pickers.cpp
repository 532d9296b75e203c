#include "ui/style_pickers.h"

#include <utility>

namespace velkano {

StylePickers::StylePickers(WorkspaceContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName("stylePickers");
}

void StylePickers::refresh() {}

}  // namespace velkano
