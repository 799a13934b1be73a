/*
 * Settles the record mode from the setting or the version answer.
 */
#include "PodRevision.h"

#include "PodReplies.h"

namespace PodRevision {

bool TakesWholeLines(const VersionOptions& version) {
  switch (version.recordMode) {
    case RecordMode::Byte:
      return false;
    case RecordMode::WholeLine:
      return true;
    case RecordMode::FromVersion:
      break;
  }
  bool ok = false;
  const int revision = PodReplies::HexValue(version.answer, &ok);
  // The size check turns away answers such as "030", whose value alone would pass.
  return ok && version.answer.size() == 2 && revision >= kWholeLines;
}

}  // namespace PodRevision
