#pragma once

#include "PodBehaviour.h"

// The Pod's firmware revision, which it gives in program mode as two hexadecimal digits in
// answer to "V".
namespace PodRevision {

// From this revision on the Pod takes each data record as a whole line; before it, byte by byte.
constexpr int kWholeLines = 0x30;

// Whether the Pod expects whole lines. RecordMode::Byte and ::WholeLine decide outright;
// otherwise the revision it answers does. An answer that is not a two-digit revision (none,
// longer, garbage) stands for an older Pod answering oddly, and such a Pod takes bytes.
bool TakesWholeLines(const VersionOptions& version);

}  // namespace PodRevision
