# The Qt of the Linux program, found once for shell/ (the services over Qt)
# and app/linux (the window). Qt 6 is preferred; Qt 5.15 builds it too
# (desktops that ship only Qt 5). -DTESMIRA_QT_VERSION=5 picks Qt 5 when both
# are installed. Sets tesmira_qt to Qt6 or Qt5, or leaves it empty: no Linux
# window then.
set(TESMIRA_QT_VERSION "" CACHE STRING
    "Qt major version for the Linux window: 6, 5 or empty (6, else 5)")
set(tesmira_qt_components Widgets DBus)
set(tesmira_qt "")
if(NOT TESMIRA_QT_VERSION STREQUAL "5")
  find_package(Qt6 QUIET COMPONENTS ${tesmira_qt_components})
endif()
if(Qt6_FOUND)
  set(tesmira_qt Qt6)
elseif(NOT TESMIRA_QT_VERSION STREQUAL "6")
  find_package(Qt5 5.15 QUIET COMPONENTS ${tesmira_qt_components})
  if(Qt5_FOUND)
    set(tesmira_qt Qt5)
  endif()
endif()

if(tesmira_qt)
  set(tesmira_qt_found ON)
else()
  set(tesmira_qt_found OFF)
endif()
option(TESMIRA_QT "Build the Linux window (needs Qt 6 or Qt 5.15 Widgets and DBus)"
       ${tesmira_qt_found})
if(NOT TESMIRA_QT)
  message(STATUS "tesmira: Qt Widgets not found or TESMIRA_QT off; no Linux window")
  set(tesmira_qt "")
elseif(NOT tesmira_qt)
  message(FATAL_ERROR "TESMIRA_QT is on but neither Qt 6 nor Qt 5.15 (Widgets, DBus) was found")
else()
  message(STATUS "tesmira: Linux window with ${tesmira_qt} ${${tesmira_qt}_VERSION}")
endif()
set(TESMIRA_QT_MAJOR "${tesmira_qt}" CACHE INTERNAL "Qt package of the Linux window")
