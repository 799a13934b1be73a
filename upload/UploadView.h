#pragma once

#include "Outcome.h"

struct OutcomeMessage;

// What a programming run reaches of the window. The window implements it; tests can too.
class UploadView {
 public:
  // The upload bar counts percent; the burn bar counts the Pod's dots and is full at "DONE",
  // however many came.
  static constexpr int UploadBarFull = 100;
  static constexpr int BurnBarFull = 122;

  virtual ~UploadView() = default;
  virtual bool DetailsVisible() const = 0;
  virtual void SetUploadBar(int position) = 0;
  virtual void SetBurnBar(int position) = 0;
  // Shows the outcome's box and returns once the user has closed it.
  virtual void ShowOutcomeBox(Outcome outcome, const OutcomeMessage& message) = 0;
};
