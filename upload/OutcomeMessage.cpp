#include "OutcomeMessage.h"

#include "ByteNames.h"
#include "TrimmedOfControls.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int kAny = -1;

// One outcome's report. In the text, %f stands for the file name in double quotes, %a for the
// address in four hexadecimal digits, %c and %k for the code and the kind in two.
struct Row {
  int kind;         // kAny: every kind that has no row of its own
  int code;         // kAny: every code of the kind that has no row of its own
  const char* tag;  // null on a row with a code: the code's own name is its tag
  const char* caption;
  const char* text;
  bool information;
};

// Rows with a code come before their kind's fallback, and the kinds before the last fallback.
constexpr Row kRows[] = {
    {Outcome::Warning, Outcome::Burned, nullptr, "Burn Successful", "File %f burned successfully!",
     true},
    {Outcome::Warning, Outcome::ExtraCommands, nullptr, "Extra Commands",
     "Warning - File %f contains commands after final command.", false},
    {Outcome::Warning, kAny, "UndefinedWarning", "Undefined Warning",
     "Warning - Undefined warning %c occurred.", false},
    {Outcome::ProgramFound, Outcome::NoCommands, nullptr, "No Commands",
     "Error - File %f contains no commands.", false},
    {Outcome::ProgramFound, Outcome::BadAddress, nullptr, "Address Error",
     "Error - Pod reported bad address; should be %a.", false},
    {Outcome::ProgramFound, Outcome::BadChecksum, nullptr, "Checksum Error",
     "Error - Pod returned bad checksum.", false},
    {Outcome::ProgramFound, Outcome::NoProgramMode, nullptr, "Fail To Program",
     "Error - Could not get program-mode response from pod.", false},
    {Outcome::ProgramFound, Outcome::BadFinalLine, nullptr, "Bad Final Line",
     "Error - File %f has a bad final line.", false},
    {Outcome::ProgramFound, Outcome::NoVersion, nullptr, "Error",
     "Error - Pod did not return version number.", false},
    {Outcome::ProgramFound, Outcome::BurningStopped, nullptr, "Burning Stopped",
     "Error - Burning was stopped.", false},
    {Outcome::ProgramFound, Outcome::BurningNotBegun, nullptr, "Burning Failed",
     "Error - Burning failed to begin.", false},
    {Outcome::ProgramFound, Outcome::NoFinalChecksum, nullptr, "Error",
     "Error - Did not receive final checksum.", false},
    {Outcome::ProgramFound, Outcome::Uninterpretable, nullptr, "Error",
     "Error - Received information not interprable.", false},
    {Outcome::ProgramFound, Outcome::Aborted, nullptr, "Abort", "Programming aborted.", true},
    {Outcome::ProgramFound, kAny, "UndefinedError", "Undefined Error",
     "Error - Undefined error %c occurred.", false},
    {Outcome::PodReported, kAny, "PodError", "Pod Reported Error", "Error - Pod reported error %c.",
     false},
    {kAny, kAny, "UndefinedErrorKind", "Undefined Error Kind",
     "Error - Error %c of undefined kind %k occurred.", false},
};

const Row& RowFor(Outcome outcome) {
  const auto fits = [](int field, quint8 value) { return field == kAny || field == value; };
  return *std::find_if(std::begin(kRows), std::end(kRows), [&](const Row& row) {
    return fits(row.kind, outcome.OutcomeKind) && fits(row.code, outcome.OutcomeCode);
  });
}

}  // namespace

QString ErrorCaption() { return QStringLiteral("Kestrel"); }

QString OutcomeTag(Outcome outcome) {
  const char* tag = RowFor(outcome).tag;
  return QLatin1String(tag != nullptr ? tag : outcome.CodeName());
}

OutcomeMessage MessageForOutcome(Outcome outcome, const QString& fileName, quint16 address) {
  const Row& row = RowFor(outcome);
  // One pass, so that a file name is never read for marks.
  QString text;
  for (const char* c = row.text; *c != '\0'; ++c) {
    if (*c != '%') {
      text += QLatin1Char(*c);
      continue;
    }
    switch (*++c) {
      case 'f':
        text += '"' + fileName + '"';
        break;
      case 'a':
        text += QString::fromLatin1(HexWord(address));
        break;
      case 'c':
        text += QString::fromLatin1(HexByte(outcome.OutcomeCode));
        break;
      case 'k':
        text += QString::fromLatin1(HexByte(outcome.OutcomeKind));
        break;
    }
  }
  return {QLatin1String(row.caption), TrimmedOfControls(text), row.information};
}
