#include "kpr/core/string.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "kpr/core/check.h"

using namespace velmora;

namespace ivx {
namespace {

using size_type = string::size_type;

constexpr char kFile[] = "src/Modules/core/src/string";

// Blocks are multiples of 16 bytes, one of which holds the terminator.
constexpr size_type kBlockMask = 15;
constexpr size_type kMaxLength = (string::npos >> 1) - kBlockMask - 1;

size_type length_of(const char* text, size_type length) {
  if (!text) return 0;
  return length == string::npos ? static_cast<size_type>(std::strlen(text)) : length;
}

// A sum that does not wrap: npos is a length that no block can hold.
size_type add(size_type a, size_type b) { return b < string::npos - a ? a + b : string::npos; }

bool contains(const string& text, size_type pos, size_type length) {
  return pos <= text.size() && (length == string::npos || length <= text.size() - pos);
}

// The first `length` characters. A miss in them narrows from std's npos to ours.
std::string_view head(const string& text, size_type length = string::npos) {
  return {text.c_str(), std::min(length, text.size())};
}

}  // namespace

bool string::reserve_(size_type length, bool keep) {
  if (capacity_ >= length) return true;
  if (length > kMaxLength) return false;
  const size_type capacity = length | kBlockMask;
  auto* block = static_cast<char*>(std::malloc(capacity + 1));
  if (!block) return false;
  if (keep) {
    std::memcpy(block, c_str(), size_ + 1);
  } else {
    std::memset(block, 0, size_ + 1);
  }
  std::free(std::exchange(data_, block));
  capacity_ = capacity;
  return true;
}

void string::deallocate_() {
  std::free(std::exchange(data_, nullptr));
  capacity_ = size_ = 0;
}

void string::set_size(size_type size) {
  size_ = size;
  if (data_) data_[size] = '\0';
}

string& string::assign(const char* text, size_type length) {
  length = length_of(text, length);
  if (!reserve_(length, /*keep=*/false)) return *this;
  if (length > 0) std::memmove(data_, text, length);
  set_size(length);
  return *this;
}

string& string::assign(const string& other, size_type pos, size_type length) {
  pos = std::min(pos, other.size_);
  return assign(other.c_str() + pos, std::min(length, other.size_ - pos));
}

string& string::append(const char* text, size_type length) {
  length = length_of(text, length);
  if (length == 0) return *this;
  // Our own text moves when the block grows.
  const bool own = std::less_equal<>{}(data_, text) && std::less<>{}(text, data_ + size_);
  const ptrdiff_t offset = own ? text - data_ : 0;
  if (!reserve_(add(size_, length), /*keep=*/true)) return *this;
  std::memmove(data_ + size_, own ? data_ + offset : text, length);
  set_size(size_ + length);
  return *this;
}

string& string::append(const string& other, size_type pos, size_type length) {
  constexpr Site kSite{"ivx::string& ivx::string::append(const ivx::string&, size_t, size_t)",
                       kFile, 1};
  if (!check(contains(other, pos, length), "pos >= 0 && pos + len <= str.size_", kSite)) {
    return *this;
  }
  return append(other.c_str() + pos, std::min(length, other.size_ - pos));
}

string& string::append(size_type count, char ch) { return fill(size_, count, ch); }

string& string::fill(size_type pos, size_type count, char ch) {
  if (pos > size_ || !reserve_(add(pos, count), /*keep=*/true)) return *this;
  std::fill_n(data_ + pos, count, ch);
  set_size(pos + count);
  return *this;
}

string& string::replace(size_type pos, size_type length, const char* source, size_type count) {
  constexpr Site kSite{"ivx::string& ivx::string::replace(size_t, size_t, const char*, size_t)",
                       kFile, 2};
  if (!check(contains(*this, pos, length), "pos + len <= size_", kSite)) return *this;
  count = std::min({length_of(source, count), length, size_ - pos});
  if (count > 0) std::memmove(data_ + pos, source, count);
  return *this;
}

size_type string::find(const string& other, size_type pos) const {
  if (pos >= size_) return npos;
  return other.empty() ? 0 : static_cast<size_type>(head(*this).find(head(other), pos));
}

size_type string::find(const char* text, size_type pos, size_type length) const {
  if (pos >= size_ || length == 0) return npos;
  return text ? static_cast<size_type>(head(*this, add(pos, length)).find(text, pos)) : 0;
}

size_type string::find(char ch, size_type pos) const {
  return static_cast<size_type>(head(*this).find(ch, pos));
}

size_type string::rfind(char ch, size_type length) const {
  return static_cast<size_type>(head(*this, length).rfind(ch));
}

}  // namespace ivx
