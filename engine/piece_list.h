// PieceList: the pieces a reading splits the typed text into, kept in the
// ConversionState (its `parts`) between conversions. A detail of the
// reading in engine/conversion.cpp, which fills it (SplitOnSeparator below is
// its split, open to the tests); the tests and the fuzz target read it back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace tesmira {

// The pieces of a split, in order: copies of the text between separators.
// The storage stays from one conversion to the next, so splitting a typical
// date allocates nothing.
class PieceList {
 public:
  PieceList() = default;
  PieceList(const PieceList& other) { *this = other; }
  PieceList& operator=(const PieceList& other) {
    if (this != &other) {
      clear();
      Reserve(other.used_);
      if (other.used_ != 0) std::memcpy(chars_.get(), other.chars_.get(), other.used_);
      used_ = other.used_;
      count_ = other.count_;
      spans_ = other.spans_;
    }
    return *this;
  }

  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  std::string_view operator[](std::size_t i) const noexcept {
    return std::string_view(chars_.get() + spans_[i].offset, spans_[i].length);
  }

  void clear() noexcept {
    count_ = 0;
    used_ = 0;
  }

  // Copies `text` as the text that the next Add calls take pieces of.
  void Snapshot(std::string_view text) {
    Reserve(used_ + text.size());
    base_ = used_;
    char* to = chars_.get() + used_;
    if (text.size() >= 8 && text.size() <= 16) {
      // A date's text: the first eight and the last eight characters cover
      // it, without a call.
      std::memcpy(to, text.data(), 8);
      std::memcpy(to + text.size() - 8, text.data() + text.size() - 8, 8);
    } else if (!text.empty()) {
      std::memcpy(to, text.data(), text.size());
    }
    used_ += text.size();
  }
  // The piece of the last snapshot at [offset, offset + length).
  void Add(std::size_t offset, std::size_t length) {
    if (count_ == spans_.size()) spans_.emplace_back();
    spans_[count_++] = {base_ + offset, length};
  }

  // The same as clear(), Snapshot(text) and an Add for each piece, for a
  // date's text of 8 to 16 characters split into three pieces; the pieces
  // are written in place.
  void SetDate(std::string_view text, std::size_t monthStart, std::size_t monthLength,
               std::size_t yearStart, std::size_t yearLength) {
    if (capacity_ < text.size() || spans_.size() < 3) MakeRoomForDate(text.size());
    std::memcpy(chars_.get(), text.data(), 8);
    std::memcpy(chars_.get() + text.size() - 8, text.data() + text.size() - 8, 8);
    used_ = text.size();
    base_ = 0;
    Span* span = spans_.data();
    span[0] = {0, monthStart - 1};
    span[1] = {monthStart, monthLength};
    span[2] = {yearStart, yearLength};
    count_ = 3;
  }

  friend bool operator==(const PieceList& a, const std::vector<std::string_view>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

 private:
  // Storage for SetDate's text of `size` characters and three pieces; out of
  // line, as only the first date needs it.
  void MakeRoomForDate(std::size_t size);
  void Reserve(std::size_t needed) {
    if (needed <= capacity_) return;
    const std::size_t capacity = std::max(needed, 2 * capacity_);
    auto chars = std::make_unique<char[]>(capacity);
    if (used_ != 0) std::memcpy(chars.get(), chars_.get(), used_);
    chars_ = std::move(chars);
    capacity_ = capacity;
  }

  struct Span {
    std::size_t offset, length;
  };
  std::unique_ptr<char[]> chars_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::size_t base_ = 0;
  std::size_t count_ = 0;    // the pieces: the first count_ spans
  std::vector<Span> spans_;  // never shrinks, so adding a piece rarely allocates
};

// Appends to `list` the pieces of the zero-terminated `buffer` between runs of
// `separator`, overwriting each separator that ends a piece with a terminator.
// Runs, leading and trailing separators give no empty pieces.
void SplitOnSeparator(PieceList& list, char* buffer, char separator);

}  // namespace tesmira
