/*
 * Checks the life of a handle and the small calls around it: creation in a buffer that the host
 * supplies, release, the fusion count, the default records, the version and the calls that only
 * check pointers. Init places the context and Uninit clears the host's pointer to it. The records
 * are compared byte by byte, because hosts depend on their layout.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <velmora/zoom.h>

#include "context/context.h"
#include "platform/result.h"
#include "support/host.h"

namespace velmora::test {
namespace {

TEST(Handle, LivesInTheHostsBufferAtAnyAlignment) {
  std::vector<char> buffer(1 << 14);
  // Eight neighbouring starts cover every remainder of an address modulo 8, so the context has to
  // be placed by rounding up.
  for (int offset = 0; offset < 8; ++offset) {
    void* handle = nullptr;
    ASSERT_EQ(VTN_Init(buffer.data() + offset, 10000, nullptr, nullptr, &handle), kOk);
    EXPECT_LT(static_cast<char*>(handle) - buffer.data(), 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(handle) % alignof(Context), 0u);
    EXPECT_GE(static_cast<Context*>(handle)->worker_count, 4);

    // The buffer outlives the handle, so a kept copy of the pointer can still be examined and must
    // be refused, whereas a null handle is accepted.
    void* stale = handle;
    EXPECT_EQ(VTN_Uninit(&handle), kOk);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(VTN_Uninit(&handle), kOk);
    EXPECT_EQ(VTN_Uninit(&stale), kInvalidArgument);
  }
}

TEST(Handle, NeedsRoomInABufferThatHoldsAManager) {
  alignas(4) char buffer[64];
  void* handle = nullptr;
  EXPECT_EQ(VKT_Init(buffer, 64, nullptr, nullptr, nullptr), kInvalidArgument);
  EXPECT_EQ(VKT_Init(buffer, 64, nullptr, nullptr, &handle), kOutOfMemory);
  // 16 bytes cannot hold a manager, so the handle is made without memory of its own. 64 bytes are
  // put to use but leave too little room, which is why the larger buffer fails.
  ASSERT_EQ(VKT_Init(buffer, 16, nullptr, nullptr, &handle), kOk);
  EXPECT_EQ(static_cast<Context*>(handle)->memory, nullptr);
  EXPECT_EQ(VKT_Uninit(&handle), kOk);
}

TEST(Handle, ClampsTheFusionCount) {
  const TestHandle handle;
  // The range is 4 to 12.
  for (const auto& [asked, stored] : {std::pair{20, 12}, {1, 4}, {7, 7}}) {
    EXPECT_EQ(VTN_Set_FusionNum(handle.get(), asked), kOk);
    EXPECT_EQ(handle->fusion_count, stored);
  }
  EXPECT_EQ(VTN_Set_FusionNum(nullptr, 5), kInvalidArgument);
}

TEST(Handle, DefaultsAndVersionHaveTheLayoutThatHostsRead) {
  _tag_VKT_PARAM vkt;
  ASSERT_EQ(VKT_GetDefaultParam(&vkt), kOk);
  // The last word is the bit pattern of the float 400, in the place of the ISO figure.
  const int32_t vkt_words[] = {-10, 4, 8, 0, 0, 0, 0, 0, 0x3E000000, 0x43C80000};
  EXPECT_EQ(std::memcmp(&vkt, vkt_words, sizeof vkt), 0);

  _tag_VTN_PARAM vtn;
  ASSERT_EQ(VTN_GetDefaultParam(&vtn), kOk);
  // Here ISO is the integer 400 and stands before the crop.
  const int32_t vtn_words[] = {-10, 6, 4, 0, 400, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&vtn, vtn_words, sizeof vtn), 0);

  _tag_VKT_VERSION version;
  ASSERT_EQ(VTN_GetVersion(&version), &version);
  const int32_t version_words[] = {2, 2, 12021, 85};
  // Only the four leading numbers are compared as bytes; the texts after them are checked on their
  // own.
  EXPECT_EQ(std::memcmp(&version, version_words, sizeof version_words), 0);
  EXPECT_STREQ(version.version, "Velmora_Kestrelin_2.2.12021.85");
  EXPECT_EQ(std::strlen(version.notice), 49u);
}

TEST(Handle, TheCallsThatDoNoWorkStillCheckTheirPointers) {
  const TestHandle handle;
  // 13 frames, all null, would be refused by the enhancement call, yet this one looks only at the
  // pointers it is handed.
  _tag_VTN_INPUTINFO input{0, 13, {}};
  _tag_VTN_PARAM param{};
  EXPECT_EQ(VTN_PreProcess(handle.get(), &input, 0, &param), kOk);
  EXPECT_EQ(VTN_PreProcess(handle.get(), &input, 0, nullptr), kInvalidArgument);
  EXPECT_EQ(VTN_PreProcess(nullptr, &input, 0, &param), kInvalidArgument);
  EXPECT_EQ(VTN_BuildCLKernelBin(), kOk);
  EXPECT_EQ(VTN_SetCLKernelBin(&input), kOk);
  EXPECT_EQ(VTN_SetCLKernelBin(nullptr), kInvalidArgument);
  EXPECT_EQ(VTN_Set_Cpu_Model(~0u), kOk);
  EXPECT_EQ(VTN_Reset_Cpu_Model(), kOk);
  EXPECT_EQ(VTN_GetVersion(nullptr), nullptr);
}

}  // namespace
}  // namespace velmora::test
