#include "ProgramChoice.h"

#include "PodReplies.h"

namespace ProgramChoice {

bool WholeLines(const PodBehaviour& behaviour) {
  const VersionOptions& version = behaviour.version;
  if (version.recordMode == RecordMode::Byte) return false;
  if (version.recordMode == RecordMode::WholeLine) return true;

  // The program's Reply grows by whole answers, or piece by piece when the Pod sends pieces;
  // each wait ends as soon as it holds two characters, and Reply is never cleared in between.
  const int piece = behaviour.output.pieceSize;
  QByteArray reply, underway;
  int answered = 0;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    if (!version.answer.isEmpty() && (version.answerLimit < 0 || answered < version.answerLimit)) {
      underway += version.answer;
      ++answered;
    }
    while (reply.size() < 2 && !underway.isEmpty()) {
      const qsizetype take = piece > 0 ? piece : underway.size();
      reply += underway.left(take);
      underway.remove(0, take);
    }
    if (reply.size() < 2) continue;
    bool ok = false;
    const int value = PodReplies::HexValue(reply.left(2), &ok);
    // Two characters decide at once (a conversion error ends the run: no records follow).
    if (reply.size() == 2) return ok && value >= 0x30;
    if (attempt == 1 || !ok) continue;
    return value > 0x30;
  }
  return false;  // no version: the run ends before any record
}

}  // namespace ProgramChoice
