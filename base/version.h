// The program's name and version, in one place for the code, the resources
// and the build (CMakeLists.txt reads TESMIRA_VERSION_STRING from here).
//
// Plain #defines only: the resource compiler reads this file too.
#pragma once

#define TESMIRA_PRODUCT_NAME "Tesmira"
#define TESMIRA_VERSION_STRING "1.03"  // as the window caption shows it

// The four-part file version 1.0.3.0 of the version resource.
#define TESMIRA_VERSION_MAJOR 1
#define TESMIRA_VERSION_MINOR 0
#define TESMIRA_VERSION_PATCH 3
#define TESMIRA_VERSION_BUILD 0
#define TESMIRA_FILE_VERSION_STRING "1.0.3.0"

// The notice of LICENSE, as --version and the version resources give it.
#define TESMIRA_COPYRIGHT "Copyright (c) 2026 The Tesmira authors"
#define TESMIRA_LICENSE "MIT"
// What --version prints after the program's name and version.
#define TESMIRA_VERSION_NOTICE TESMIRA_COPYRIGHT "\nЛицензия: " TESMIRA_LICENSE "\n"

#define TESMIRA_APP_TITLE TESMIRA_PRODUCT_NAME " " TESMIRA_VERSION_STRING
