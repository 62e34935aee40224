// The program's icon: a calendar leaf, in every size the build drew with
// scripts/make-icon.py (embedded as Qt resources), else the installed icon
// theme's "tesmira", else the same leaf drawn here.
#pragma once

#include <QtGui/QIcon>

namespace tesmira {

QIcon AppIcon();

}  // namespace tesmira
