#pragma once

#include "PodBehaviour.h"

// The Pod's defaults (byte mode, prompt at the first "|"), burning with a dot every intervalMs.
inline PodBehaviour DotsEvery(int intervalMs) {
  PodBehaviour pod;
  pod.burn.dotIntervalMs = intervalMs;
  return pod;
}

// A Pod that answers at once, takes whole lines and burns with one quick dot.
inline PodBehaviour QuickPod() {
  PodBehaviour pod = DotsEvery(10);
  pod.version.answer = "30";
  pod.burn.dots = 1;
  return pod;
}

// pod, with change made to it.
template <typename Change>
PodBehaviour With(PodBehaviour pod, Change change) {
  change(pod);
  return pod;
}
