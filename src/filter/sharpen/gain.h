// The gain of the unsharp masks: it leaves noise alone, and caps the change of any pixel.
#pragma once

#include <array>
#include <cstdint>

#include <velmora/types.h>

// Fills a table of 512 gains in 1/128, for the differences -255..255 around entry 256. The gain is
// symmetric and rises from 0 to `amount` as the difference passes `sigma`. A `limit` other than 0
// lowers it where a pixel would change by more grey levels than that.
VELMORA_C_API void compute_wei_amount(int32_t* table, int sigma, int amount, int limit);
VELMORA_API void compute_wei_amount_detail(int32_t* table, int sigma, int amount, int, int limit);

namespace velmora {

inline constexpr int kGainTableLength = 512;
inline constexpr int kGainCentre = 256;
inline constexpr int kGainBits = 7;

// The amplifiers take the table's centre, and keep a form of it in bytes for their vector loops.
// A row of `result` holds a smoothed row on entry, and on return the source with its difference
// from that amplified.
class DetailAmplifier {
 public:
  explicit DetailAmplifier(const int32_t* gain);

  void amplify(const uint8_t* source, uint8_t* result, int width) const;

 private:
  const int32_t* gain_;
  std::array<uint8_t, 256> rise_and_fall_;
  bool narrow_;
};

// The same with the mean of two amplified differences: from `result` and from `second`.
class TwoDetailAmplifier {
 public:
  explicit TwoDetailAmplifier(const int32_t* gain);

  void amplify(const uint8_t* source, const uint8_t* second, uint8_t* result, int width) const;

 private:
  const int32_t* gain_;
  std::array<uint8_t, 256> byte_gain_;
  bool narrow_;
};

}  // namespace velmora
