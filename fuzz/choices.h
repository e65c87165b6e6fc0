// Turns a fuzzer's bytes into arguments. A fuzzer defines fuzz(), and states what must hold with
// GoogleTest's assertions: the first that fails is a finding.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <initializer_list>

#include "support/failing_heap.h"
#include "support/failing_threads.h"
#include "support/images.h"

namespace velmora::test {

// Bytes that have run out give the lowest value, the first option, and no rare event.
class Choices : public FuzzedDataProvider {
 public:
  using FuzzedDataProvider::FuzzedDataProvider;

  int between(int low, int high) { return ConsumeIntegralInRange(low, high); }
  bool one_in(int count) { return between(1, count) == count; }

  template <class T>
  T one_of(std::initializer_list<T> options) {
    return options.begin()[between(1, options.size()) - 1];
  }

  // In 0..high, with each power of two about as likely as the next.
  int magnitude(int high);
  // In low..high as a rule, but now and then any int.
  int usually_between(int low, int high);
  // Bytes after a row: none, a few or many.
  int padding() { return one_in(2) ? magnitude(70) : 0; }

  // A size of at most `max_area` pixels and any aspect, with sides from 1 to `max_side`.
  std::pair<int, int> size(int max_area, int max_side);
};

void fuzz(Choices& choices);

// What the images of one run show: from flat grey through a scene to pure noise.
class Content {
 public:
  explicit Content(Choices& choices);

  void draw(const Image& image, int dx = 0, int dy = 0);

 private:
  enum Kind { kScene, kFlat, kNoise, kChequers, kHalfFlat, kDots };

  int value(int x, int y);

  Kind kind_;
  int level_;
  int period_;
  int noise_;
  Random random_;
};

// What is denied to a call; by default, nothing but its threads. Most runs go without those, which
// are slow to start under the sanitizers and make a finding hard to repeat.
struct Denials {
  Denials() = default;
  explicit Denials(Choices& choices);

  bool heap_fails() const { return first_allocation != INT_MAX; }

  template <class Call>
  int during(Call call) const {
    const FailingThreads threads(first_thread);
    const FailingHeap heap(HeapRequests::kAll, first_allocation, last_allocation);
    return call();
  }

  int first_thread = 0;
  int first_allocation = INT_MAX;
  int last_allocation = INT_MAX;
};

// A copy of an image whose padding the address sanitizer guards against reads too, as far as its
// grain of 8 bytes allows. A packed image's padding is the library's to use.
class FencedImage : public TestImage {
 public:
  explicit FencedImage(const TestImage& image);
  FencedImage(FencedImage&&) = default;

  // Takes the fence away, and tells whether nothing got past it.
  bool held();

 private:
  void for_each_gap(void (*mark)(const volatile void*, size_t));

  Planes planes_;
};

}  // namespace velmora::test
