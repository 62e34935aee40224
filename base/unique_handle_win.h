// UniqueHandle: a Win32 kernel object handle (file, mutex, process, ...),
// closed with CloseHandle when it goes out of scope.
//
// Both failure values of the API count as "no handle": CreateFileW gives
// INVALID_HANDLE_VALUE, CreateMutexW and most others give nullptr.
//
//   UniqueHandle file(CreateFileW(path, GENERIC_READ, ...));
//   if (!file.valid()) return std::nullopt;
//   ReadFile(file.get(), ...);            // closed when file goes
#pragma once

#include <windows.h>

#include "base/unique_resource.h"

namespace tesmira {

struct HandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() noexcept { return nullptr; }
  static bool IsValid(Handle handle) noexcept {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  }
  static bool Close(Handle handle) noexcept { return CloseHandle(handle) != FALSE; }
};

using UniqueHandle = UniqueResource<HandleTraits>;

}  // namespace tesmira
