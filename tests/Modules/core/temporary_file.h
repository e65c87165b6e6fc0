// A file of a test's own, which starts empty and is removed at the end.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::test {

using Bytes = std::vector<uint8_t>;

class TemporaryFile {
 public:
  TemporaryFile() { close(mkstemp(path_.data())); }
  ~TemporaryFile() { unlink(path()); }

  const char* path() const { return path_.c_str(); }

  Bytes read() const {
    std::ifstream stream(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
  }

  void write(const Bytes& bytes) const {
    std::ofstream(path_, std::ios::binary) << std::string(bytes.begin(), bytes.end());
  }

 private:
  std::string path_ = ::testing::TempDir() + "velmora_XXXXXX";
};

}  // namespace velmora::test
