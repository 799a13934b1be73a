#pragma once

#include "PodBehaviour.h"

// What the program on the other side will conclude from the Pod's behaviour, so that the Pod
// expects what the program sends.
namespace ProgramChoice {

// Whether the program will send data records whole (true) or byte by byte (false): the
// program's version query played against the version answer. Each answer is
// taken to arrive before the program judges it, in one burst or piece by piece when the
// output goes in pieces. RecordMode::Byte and ::WholeLine override the judgement.
bool WholeLines(const PodBehaviour& behaviour);

}  // namespace ProgramChoice
