#include "OutcomeLookup.h"

#include "OutcomeMessage.h"

std::optional<OutcomePair> OutcomeOf(const OutcomeMessage& shown, const QString& FileName) {
  for (int kind = 0; kind <= 255; ++kind) {
    for (int code = 0; code <= 255; ++code) {
      const auto k = quint8(kind);
      const auto c = quint8(code);
      const OutcomeMessage row = MessageForOutcome(k, c, FileName, 0);
      if (row.Caption != shown.Caption || row.Information != shown.Information) continue;
      if (row.Text == shown.Text) return OutcomePair{k, c};
      // A row whose text names the run's address is known by its caption alone.
      if (MessageForOutcome(k, c, FileName, 0xFFFF).Text != row.Text) return OutcomePair{k, c};
    }
  }
  return std::nullopt;
}
