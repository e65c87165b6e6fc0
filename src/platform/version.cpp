/*
 * Copies one constant version record into the caller's storage and returns the pointer it was
 * given, even if null.
 */
#include <velmora/enhancement.h>

namespace {

constexpr _tag_VKT_VERSION kVersion{
    .codebase = 2,
    .major = 2,
    .minor = 12021,
    .build = 85,
    .version = "Velmora_Kestrelin_2.2.12021.85",
    .date = "11/17/2017",
    .notice = "Copyright, the Velmora team. All rights reserved.",
};

}  // namespace

_tag_VKT_VERSION* VKT_GetVersion(_tag_VKT_VERSION* version) {
  if (version) *version = kVersion;
  return version;
}
