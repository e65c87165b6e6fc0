/*
 * Reads and writes 8-bit images as BMP files, and moves raw bytes between files and memory.
 * Loading a BMP checks the header against the file's length before the output is created, then
 * fills the rows from the bottom up. Saving one builds the header first, and opens the file only
 * once the image is known to fit. Both go through File, which gathers failures until close()
 * reports them; loadBmp also tests each read itself.
 */
#include "kpr/core/bmpio.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

#include "kpr/core/matrix.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr char kFile[] = "src/Modules/core/src/bmpio";
constexpr Site kLoadBmpSite{"void ivx::loadBmp(const ivx::string&, ivx::OutArr)", kFile, 69};
constexpr Site kSaveBmpSite{"void ivx::saveBmp(const ivx::string&, ivx::InArr)", kFile, 122};
constexpr Site kLoadRawSite{"void ivx::loadRaw(const char*, ivx::uchar*, int)", kFile, 198};
constexpr Site kSaveBytesSite{"void ivx::saveRaw(const char*, const uchar*, int)", kFile, 206};
constexpr Site kSaveImageSite{"void ivx::saveRaw(const char*, ivx::InArr)", kFile, 216};

// A stream that remembers any failure, so that a run of operations is tested once, at its end.
class File {
 public:
  // A null path counts as a file that did not open. The other operations need an open stream, so
  // callers test is_open() first.
  File(const char* path, const char* mode) : stream_(path ? std::fopen(path, mode) : nullptr) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (stream_) std::fclose(stream_);
  }

  bool is_open() const { return stream_ != nullptr; }
  bool failed() const { return failed_ || std::ferror(stream_) != 0; }

  // How many of the bytes were there.
  size_t read_some(void* data, size_t size) {
    return size == 0 ? 0 : std::fread(data, 1, size, stream_);
  }
  // Whether all of the bytes were there.
  bool read(void* data, size_t size) { return read_some(data, size) == size; }
  void write(const void* data, size_t size) {
    failed_ |= size > 0 && std::fwrite(data, 1, size, stream_) != size;
  }
  void write_zeros(size_t count) {
    // Stops at the first failure, so a full disk does not cost a call for each remaining byte.
    for (; count > 0 && !failed_; --count) failed_ = std::fputc(0, stream_) == EOF;
  }
  void seek(long offset, int origin) { failed_ |= std::fseek(stream_, offset, origin) != 0; }

  // Negative where the file has no end to seek to.
  long length() { return std::fseek(stream_, 0, SEEK_END) == 0 ? std::ftell(stream_) : -1; }

  // Reports what failed since the file was opened. A full disk may show only now.
  void close(const Site& site) {
    // Asked before fclose, after which the stream can no longer be queried. The exchange leaves
    // null behind, so the destructor does not close it a second time.
    const bool had_failed = failed();
    if (std::fclose(std::exchange(stream_, nullptr)) != 0 || had_failed) {
      report(StsIOError, "", site);
    }
  }

 private:
  std::FILE* stream_;
  bool failed_ = false;
};

// Little-endian, so the byte 0x42, 'B', comes first in the file.
constexpr uint16_t kBmpType = 0x4D42;  // "BM"
constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kBitFields = 3;
constexpr int kGreyLevels = 256;
// Red, green, blue and no alpha, for two-channel images whose pixels are 16-bit words.
constexpr std::array<uint32_t, 4> kRgb565Masks = {0xF800, 0x07E0, 0x001F, 0};
constexpr int64_t kMaxFileSize = std::numeric_limits<int32_t>::max();  // as far as fseek reaches

// The file header and the information header, as they lie in the file.
struct [[gnu::packed]] BmpHeader {
  uint16_t type;
  uint32_t file_size;
  uint32_t reserved;
  uint32_t pixel_offset;

  uint32_t info_size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bit_count;
  uint32_t compression;
  uint32_t image_size;
  int32_t resolution[2];
  uint32_t colours_used;
  uint32_t colours_important;

  int channels() const { return bit_count / 8; }
  int64_t pixel_bytes() const { return int64_t{width} * channels(); }
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 3 channels take 9 bytes, stored as 12.
  int64_t row_size() const { return (pixel_bytes() + 3) / 4 * 4; }
  int64_t pixel_end() const { return pixel_offset + height * row_size(); }
  // The row is tested first: with it bounded, height times row size cannot overflow 64 bits in
  // pixel_end().
  bool fits() const { return row_size() <= kMaxFileSize && pixel_end() <= kMaxFileSize; }
};
// The header is read and written as raw bytes, so its layout and byte order must be exactly the
// file's.
static_assert(sizeof(BmpHeader) == 54 && std::endian::native == std::endian::little);

bool is_served(const BmpHeader& header) {
  // Depths below a byte, such as 1 or 4 bits, are refused here. A file of 8 bits is taken as grey,
  // since loadBmp skips its colour table.
  const bool whole_channels = header.bit_count % 8 == 0 && header.channels() >= 1;
  // A height below zero, which marks rows stored from the top down, is refused, and so are bit
  // fields. fits() comes last because it counts on positive sizes.
  return header.compression == kUncompressed && whole_channels && header.channels() <= 4 &&
         header.width > 0 && header.height > 0 && header.fits();
}

// False after a report, unless the header is one that we serve and the file holds all its pixels.
bool read_header(File& file, BmpHeader& header) {
  const auto refuse = [](int code, int line) {
    report(code, "", kLoadBmpSite.at(line));
    return false;
  };
  const size_t length = file.read_some(&header, sizeof header);
  // A file too short to hold the type is no other format, only a short one.
  const bool typed = length >= sizeof header.type && !file.failed();
  // Ten bytes that start with another type are an unsupported format; a single byte is an I/O
  // error.
  if (typed && header.type != kBmpType) return refuse(StsUnsupportedFormat, 77);
  if (length < sizeof header) return refuse(StsIOError, kLoadBmpSite.line);
  if (!is_served(header)) return refuse(StsUnsupportedFormat, 86);
  // Catches a truncated file before any pixels are allocated, and also a file without a length,
  // which gives -1. It leaves the position at the end, so the caller has to seek to the pixels.
  if (file.length() < header.pixel_end()) return refuse(StsIOError, kLoadBmpSite.line);
  return true;
}

BmpHeader header_for(const Mat& image) {
  BmpHeader header{};
  header.type = kBmpType;
  // 54 - 14 = 40 bytes: the information header without the file header before it.
  header.info_size = sizeof header - offsetof(BmpHeader, info_size);
  header.width = image.cols;
  header.height = image.rows;
  header.planes = 1;
  header.bit_count = 8 * image.channels();
  if (image.channels() == 1) {
    header.colours_used = header.colours_important = kGreyLevels;
  } else if (image.channels() == 2) {
    header.compression = kBitFields;
    header.colours_used = kRgb565Masks.size();
  }
  // The table lies between header and pixels: grey gives 54 + 256 * 4 = 1078, two channels 54 + 4
  // * 4 = 70, the others 54.
  header.pixel_offset = sizeof header + header.colours_used * sizeof(uint32_t);
  // May be cut for a huge image; saveBmp asks fits(), which works in 64 bits, before it writes the
  // header.
  header.file_size = static_cast<uint32_t>(header.pixel_end());
  return header;
}

void write_colour_table(File& file, int channels) {
  if (channels == 1) {
    for (uint32_t grey = 0; grey < kGreyLevels; ++grey) {
      // Repeats the level in the three colour bytes under a full top byte: 128 gives 0xFF808080.
      const uint32_t entry = 0xFF000000 | grey * 0x010101;
      file.write(&entry, sizeof entry);
    }
  } else if (channels == 2) {
    file.write(kRgb565Masks.data(), sizeof kRgb565Masks);
  }
}

bool check_buffer(const uchar* buffer, int length, const Site& site) {
  // A null buffer is accepted when there is nothing to copy; the file is still opened then.
  const bool valid = length == 0 || (length > 0 && buffer);
  if (!valid) report(StsBadArg, "The buffer is null, or its length is negative", site);
  return valid;
}

}  // namespace

void loadBmp(const string& path, OutArr img) {
  reporting_exceptions(kLoadBmpSite, [&] {
    File file(path.c_str(), "rb");
    if (!file.is_open()) return report(StsIOError, "", kLoadBmpSite);
    BmpHeader header{};
    if (!read_header(file, header)) return;
    // Empty when the output could not be created, which has been reported by then; the loop below
    // then has no rows to read.
    Mat image = output_matrix(img, Size(header.width, header.height), CV_8UC(header.channels()));

    // The cast loses nothing, as read_header has bounded the end of the pixels by kMaxFileSize.
    file.seek(static_cast<long>(header.pixel_offset), SEEK_SET);
    for (int y = image.rows - 1; y >= 0; --y) {
      uint32_t padding = 0;
      // The padding is at most 3 bytes, so it fits in the word. After a failed read the output
      // keeps the rows already filled.
      if (!file.read(image.ptr(y), header.pixel_bytes()) ||
          !file.read(&padding, header.row_size() - header.pixel_bytes())) {
        return report(StsIOError, "", kLoadBmpSite);
      }
    }
    file.close(kLoadBmpSite);
  });
}

void saveBmp(const string& path, InArr img) {
  reporting_exceptions(kSaveBmpSite, [&] {
    const Mat image = img.getMat();
    if (!check(image.depth() == CV_8U && !image.empty(), "img.depth() == TYPE_8U && !img.empty()",
               kSaveBmpSite.at(115))) {
      return;
    }
    const BmpHeader header = header_for(image);
    // Decided before the file is opened, because mode "wb" would empty an existing file even for
    // an image that is then refused.
    if (image.dims > 2 || !header.fits()) {
      return report(StsUnsupportedFormat, "", kSaveBmpSite.at(115));
    }

    File file(path.c_str(), "wb");
    if (!file.is_open()) return report(StsIOError, "", kSaveBmpSite);
    file.write(&header, sizeof header);
    write_colour_table(file, image.channels());
    for (int y = image.rows - 1; y >= 0; --y) {
      file.write(image.ptr(y), header.pixel_bytes());
      file.write_zeros(header.row_size() - header.pixel_bytes());
    }
    file.close(kSaveBmpSite);
  });
}

void loadRaw(const char* path, uchar* buffer, int length) {
  if (!check_buffer(buffer, length, kLoadRawSite)) return;
  File file(path, "rb");
  if (!check(file.is_open(), "fp", kLoadRawSite)) return;
  // A file shorter than the buffer is not reported, since reaching the end does not set the
  // stream's error flag; the rest of the buffer is left alone.
  file.read(buffer, length);
  file.close(kLoadRawSite);
}

void saveRaw(const char* path, const uchar* data, int length) {
  if (!check_buffer(data, length, kSaveBytesSite)) return;
  File file(path, "wb");
  if (!check(file.is_open(), "fp", kSaveBytesSite)) return;
  file.write(data, length);
  file.close(kSaveBytesSite);
}

void saveRaw(const char* path, InArr img) {
  reporting_exceptions(kSaveImageSite, [&] {
    const Mat image = img.getMat();
    File file(path, "wb");
    if (!check(file.is_open(), "fp", kSaveImageSite)) return;
    // An empty image still leaves a file, of no bytes.
    if (!image.empty()) {
      // A view's dataend is its parent's.
      const size_t strides = image.size[0] * image.step[0];
      // The last row may end before its stride does. With 4 rows of 50 bytes at a step of 64, 242
      // bytes are present and 14 zeros complete the 256.
      const size_t present = std::min<size_t>(strides, image.dataend - image.data);
      file.write(image.data, present);
      file.write_zeros(strides - present);
    }
    file.close(kSaveImageSite);
  });
}

}  // namespace ivx
