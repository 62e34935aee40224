#include "window/controls.h"

#include <algorithm>

namespace tesmira {
namespace {

void AppendInKeyboardOrder(int parent, std::vector<const ControlSpec*>& order) {
  std::vector<const ControlSpec*> children;
  for (const ControlSpec& spec : kControls) {
    if (spec.parent == parent) children.push_back(&spec);
  }
  std::stable_sort(children.begin(), children.end(), [](const ControlSpec* a, const ControlSpec* b) {
    return a->tabOrder < b->tabOrder;
  });
  for (const ControlSpec* child : children) {
    order.push_back(child);
    AppendInKeyboardOrder(child->id, order);
  }
}

}  // namespace

std::vector<const ControlSpec*> ControlsInCreationOrder() {
  std::vector<const ControlSpec*> order;
  order.reserve(kControls.size());
  AppendInKeyboardOrder(kNoParent, order);
  return order;
}

}  // namespace tesmira
