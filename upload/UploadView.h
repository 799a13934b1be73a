#pragma once

#include <QtGlobal>

struct OutcomeMessage;

// What a programming run reaches of the window. The window implements it; tests can too.
class UploadView {
 public:
  virtual ~UploadView() = default;
  virtual bool DetailsVisible() const = 0;
  virtual void SetUploadBar(int position) = 0;
  virtual void SetBurnBar(int position) = 0;
  virtual void SetGuidance(quint8 step) = 0;
  // Shows the outcome box and returns once the user has closed it.
  virtual void ShowOutcomeBox(const OutcomeMessage& message) = 0;
};
