// Resource identifiers of tesmira.exe, shared by tesmira.rc and the code.
#pragma once

#define IDI_TESMIRA 1  // the application icon; the lowest id is the one Explorer shows
