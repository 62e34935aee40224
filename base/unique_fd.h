// UniqueFd: a POSIX file descriptor, closed when it goes out of scope.
//
//   UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
//   if (!fd.valid()) return false;
//   if (!fd.Close()) return false;  // close() reports write-back errors some
//                                   // file systems (NFS) hold until then
#pragma once

#include <unistd.h>

#include "base/unique_resource.h"

namespace tesmira {

struct FdTraits {
  using Handle = int;
  static constexpr int Invalid() noexcept { return -1; }
  static constexpr bool IsValid(int fd) noexcept { return fd >= 0; }
  static bool Close(int fd) noexcept { return ::close(fd) == 0; }
};

using UniqueFd = UniqueResource<FdTraits>;

}  // namespace tesmira
