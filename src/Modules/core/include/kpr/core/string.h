// The vision library's string.
#pragma once

#include <cstdint>

#include <velmora/types.h>

namespace ivx {

// Its text lives on the system heap, never in the host's buffer. It never throws: an operation
// whose block cannot be had leaves the string as it was.
class VELMORA_API string {
 public:
  using size_type = uint32_t;
  static constexpr size_type npos = ~size_type{0};

  string() = default;
  string(const char* text) { assign(text); }
  string(const string& other) { assign(other); }
  string& operator=(const string& other) {
    if (this != &other) assign(other);
    return *this;
  }
  ~string() { deallocate_(); }

  size_type capacity() const { return capacity_; }
  size_type size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return data_; }  // null until the first allocation
  const char* c_str() const { return data_ ? data_ : ""; }

  // Makes room for `length` characters, keeping the text if asked to. False without memory.
  bool reserve_(size_type length, bool keep);
  void deallocate_();

  // A length of npos means "to the end". A null text is an empty one.
  string& assign(const char* text, size_type length = npos);
  string& assign(const string& other, size_type pos = 0, size_type length = npos);
  string& append(const char* text, size_type length = npos);
  string& append(const string& other, size_type pos = 0, size_type length = npos);
  string& append(size_type count, char ch);

  // Writes `count` copies of ch from pos, which is at most size(), and ends the text there.
  string& fill(size_type pos, size_type count, char ch);

  // Overwrites min(length, count) characters from pos; the size stays.
  string& replace(size_type pos, size_type length, const char* source, size_type count);

  // The first occurrence at or after pos, or npos; 0 for an empty `other` or a null `text`. The
  // second form looks only inside the `length` characters from pos.
  size_type find(const string& other, size_type pos = 0) const;
  size_type find(const char* text, size_type pos, size_type length) const;
  size_type find(char ch, size_type pos = 0) const;

  // The last ch among the first `length` characters, or npos.
  size_type rfind(char ch, size_type length = npos) const;

 private:
  void set_size(size_type size);

  size_type capacity_ = 0;
  size_type size_ = 0;
  char* data_ = nullptr;
};

}  // namespace ivx
