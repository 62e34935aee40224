/*
 * Flattens the control table into one list by a depth-first walk from the window's client area,
 * sorting each group of siblings by tabOrder before descending into them.
 */
#include "window/controls.h"

#include <algorithm>

namespace tesmira {
namespace {

void AppendInKeyboardOrder(int parent, std::vector<const ControlInfo*>& order) {
  std::vector<const ControlInfo*> children;
  for (const ControlInfo& info : kControls) {
    if (info.parent == parent) children.push_back(&info);
  }
  // Labels, at -1, come ahead of their siblings; the stable sort keeps them in table order.
  std::stable_sort(
      children.begin(), children.end(),
      [](const ControlInfo* a, const ControlInfo* b) { return a->tabOrder < b->tabOrder; });
  for (const ControlInfo* child : children) {
    order.push_back(child);
    AppendInKeyboardOrder(child->id, order);
  }
}

}  // namespace

std::vector<const ControlInfo*> ControlsInCreationOrder() {
  std::vector<const ControlInfo*> order;
  order.reserve(kControls.size());
  AppendInKeyboardOrder(kNoParent, order);
  return order;
}

}  // namespace tesmira
