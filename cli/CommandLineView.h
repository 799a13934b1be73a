#pragma once

#include "OutcomeMessage.h"
#include "UploadView.h"

#include <optional>

class Progress;

// What a run reaches of kestrel-cli: the bars go to a Progress, the outcome box is kept for
// the report. With the details shown the run echoes its traffic into the console's logs.
class CommandLineView : public UploadView {
 public:
  CommandLineView(Progress& progress, bool details) : m_progress(progress), m_details(details) {}

  bool DetailsVisible() const override { return m_details; }
  void SetUploadBar(int position) override;
  void SetBurnBar(int position) override;
  void SetGuidance(quint8) override {}
  void ShowOutcomeBox(const OutcomeMessage& message) override { m_shown = message; }

  // The box the run showed, if it reached its outcome.
  const std::optional<OutcomeMessage>& Shown() const { return m_shown; }

 private:
  Progress& m_progress;
  const bool m_details;
  std::optional<OutcomeMessage> m_shown;
};
