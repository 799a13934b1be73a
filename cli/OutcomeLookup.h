#pragma once

#include <QString>

#include <optional>

struct OutcomeMessage;

struct OutcomePair {
  quint8 Kind = 0;
  quint8 Code = 0;
};

// The outcome pair behind a box that a run showed for FileName. The run hands its view only
// the box, so the pair is found in the one table of messages rather than kept twice.
std::optional<OutcomePair> OutcomeOf(const OutcomeMessage& shown, const QString& FileName);
