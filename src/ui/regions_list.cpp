#include "ui/regions_list.h"

#include <utility>

namespace velkano {

RegionsList::RegionsList(WorkspaceContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName("regionsList");
}

void RegionsList::refresh() {}

}  // namespace velkano
