// Records that a host holds as handles: each lives in a block of a manager, aligned inside it.
//
// Such a record has the members `memory` and `block`, which say how it is given back.
#pragma once

#include <memory>

#include <velmora/memory.h>

#include "platform/buffer.h"

namespace velmora {

struct DestroyRecord {
  template <class Record>
  void operator()(Record* record) const {
    void* const memory = record->memory;
    void* const block = record->block;
    std::destroy_at(record);
    MMemFree(memory, block);
  }
};

template <class Record>
using OwnedRecord = std::unique_ptr<Record, DestroyRecord>;

// Null without memory.
template <class Record>
[[nodiscard]] OwnedRecord<Record> create_record(void* memory) {
  void* block = MMemAlloc(memory, sizeof(Record) + kAlignmentSlack<Record>);
  if (!block) return nullptr;
  OwnedRecord<Record> record(std::construct_at(align_for<Record>(block)));
  record->memory = memory;
  record->block = block;
  return record;
}

}  // namespace velmora
