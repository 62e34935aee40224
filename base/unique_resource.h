// UniqueResource: owns one OS resource (a descriptor, a handle, a key) and
// gives it back when it goes out of scope, on every path out of a function.
//
// The traits say what the resource is:
//
//   struct FdTraits {
//     using Handle = int;
//     static constexpr int Invalid() noexcept { return -1; }
//     static bool IsValid(int fd) noexcept { return fd >= 0; }
//     static bool Close(int fd) noexcept { return ::close(fd) == 0; }
//   };
//   using UniqueFd = UniqueResource<FdTraits>;
//
//   UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
//   if (!fd.valid()) return std::nullopt;
//   ::read(fd.get(), ...);                 // closed when fd goes
//
// Movable, not copyable. Close() closes at once and says whether that worked,
// for the resources whose close can report a lost write; release() hands the
// resource on without closing it.
//
// Portable: base/unique_fd.h and base/unique_handle_win.h hold the two kinds
// the program uses.
#pragma once

#include <utility>

namespace tesmira {

template <typename Traits>
class UniqueResource {
 public:
  using Handle = typename Traits::Handle;

  UniqueResource() noexcept : handle_(Traits::Invalid()) {}
  explicit UniqueResource(Handle handle) noexcept : handle_(handle) {}
  ~UniqueResource() { reset(); }

  UniqueResource(UniqueResource&& other) noexcept : handle_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  [[nodiscard]] bool valid() const noexcept { return Traits::IsValid(handle_); }
  Handle get() const noexcept { return handle_; }

  // Gives the resource up without closing it.
  [[nodiscard]] Handle release() noexcept { return std::exchange(handle_, Traits::Invalid()); }

  // Closes the one held, if any, and takes `handle` instead.
  void reset(Handle handle = Traits::Invalid()) noexcept {
    const Handle old = std::exchange(handle_, handle);
    if (Traits::IsValid(old)) (void)Traits::Close(old);
  }

  // Closes now; false when the close failed or nothing was held.
  [[nodiscard]] bool Close() noexcept {
    const Handle old = release();
    return Traits::IsValid(old) && Traits::Close(old);
  }

 private:
  Handle handle_;
};

}  // namespace tesmira
