#pragma once

#include "UploadView.h"

class Progress;

// What a run reaches of kestrel-cli: the bars go to a Progress. The outcome is reported from
// the run's result, so no box is shown. With the details shown the run echoes its traffic into
// the console's logs.
class CommandLineView : public UploadView {
 public:
  CommandLineView(Progress& progress, bool details) : m_progress(progress), m_details(details) {}

  bool DetailsVisible() const override { return m_details; }
  void SetUploadBar(int position) override;
  void SetBurnBar(int position) override;
  void ShowOutcomeBox(Outcome, const OutcomeMessage&) override {}

 private:
  Progress& m_progress;
  const bool m_details;
};
