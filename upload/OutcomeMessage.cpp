#include "OutcomeMessage.h"

#include "Outcome.h"
#include "TrimmedOfControls.h"

namespace {

QString Hex(uint value, int digits) {
  return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

OutcomeMessage Warning(quint8 code, const QString& file) {
  switch (code) {
    case Outcome::Burned:
      return {QStringLiteral("Burn Successful"), "File " + file + " burned successfully!", true};
    case Outcome::ExtraCommands:
      return {QStringLiteral("Extra Commands"),
              "Warning - File " + file + " contains commands after final command.", false};
    default:
      return {QStringLiteral("Undefined Warning"),
              "Warning - Undefined warning " + Hex(code, 2) + " occurred.", false};
  }
}

OutcomeMessage ProgramError(quint8 code, const QString& file, quint16 address) {
  switch (code) {
    case Outcome::NoCommands:
      return {QStringLiteral("No Commands"), "Error - File " + file + " contains no commands.",
              false};
    case Outcome::BadAddress:
      return {QStringLiteral("Address Error"),
              "Error - Pod reported bad address; should be " + Hex(address, 4) + ".", false};
    case Outcome::BadChecksum:
      return {QStringLiteral("Checksum Error"),
              QStringLiteral("Error - Pod returned bad checksum."), false};
    case Outcome::NoProgramMode:
      return {QStringLiteral("Fail To Program"),
              QStringLiteral("Error - Could not get program-mode response from pod."), false};
    case Outcome::BadFinalLine:
      return {QStringLiteral("Bad Final Line"), "Error - File " + file + " has a bad final line.",
              false};
    case Outcome::NoVersion:
      return {QStringLiteral("Error"), QStringLiteral("Error - Pod did not return version number."),
              false};
    case Outcome::BurningStopped:
      return {QStringLiteral("Burning Stopped"), QStringLiteral("Error - Burning was stopped."),
              false};
    case Outcome::BurningNotBegun:
      return {QStringLiteral("Burning Failed"), QStringLiteral("Error - Burning failed to begin."),
              false};
    case Outcome::NoFinalChecksum:
      return {QStringLiteral("Error"), QStringLiteral("Error - Did not receive final checksum."),
              false};
    case Outcome::Uninterpretable:
      return {QStringLiteral("Error"),
              QStringLiteral("Error - Received information not interprable."), false};
    case Outcome::Aborted:
      return {QStringLiteral("Abort"), QStringLiteral("Programming aborted."), true};
    default:
      return {QStringLiteral("Undefined Error"),
              "Error - Undefined error " + Hex(code, 2) + " occurred.", false};
  }
}

OutcomeMessage Compose(quint8 kind, quint8 code, const QString& fileName, quint16 address) {
  const QString file = '"' + fileName + '"';
  switch (kind) {
    case Outcome::Warning:
      return Warning(code, file);
    case Outcome::ProgramFound:
      return ProgramError(code, file, address);
    case Outcome::PodReported:
      return {QStringLiteral("Pod Reported Error"),
              "Error - Pod reported error " + Hex(code, 2) + ".", false};
    default:
      return {QStringLiteral("Undefined Error Kind"),
              "Error - Error " + Hex(code, 2) + " of undefined kind " + Hex(kind, 2) + " occurred.",
              false};
  }
}

}  // namespace

OutcomeMessage MessageForOutcome(quint8 OutcomeKind, quint8 OutcomeCode, const QString& FileName,
                                 quint16 Address) {
  OutcomeMessage message = Compose(OutcomeKind, OutcomeCode, FileName, Address);
  message.Text = TrimmedOfControls(message.Text);
  message.Kind = Outcome::Kind(OutcomeKind);
  message.Code = OutcomeCode;
  return message;
}
