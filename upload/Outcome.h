#pragma once

#include <QtGlobal>

// How a programming run ends: a kind, and a code within that kind, 8 bits each. Both 0 is
// success. A kind or code without a name of its own is still reported, by its number.
struct Outcome {
  enum Kind : quint8 {
    Warning = 0,       // the burn is done: success, or a warning about the file
    ProgramFound = 1,  // an error that Kestrel found
    PodReported = 2,   // an error that the Pod reported; its code is the Pod's own number
  };

  // Codes of kind Warning.
  enum WarningCode : quint8 {
    Burned = 0,
    ExtraCommands = 1,  // record lines after the end record, never sent
  };

  // Codes of kind ProgramFound.
  enum ProgramCode : quint8 {
    NoCommands = 0,       // the file has no record line
    BadAddress = 1,       // a data byte's echo named another address
    BadChecksum = 2,      // the Pod's sum of the data differs from ours
    NoProgramMode = 3,    // no prompt after every way into program mode
    BadFinalLine = 4,     // the line that ends the data is not the end record
    NoVersion = 5,        // no version answer after every attempt
    BurningStopped = 6,   // the Pod fell silent during the burn
    BurningNotBegun = 7,  // the burn command was not answered by the start of the burn
    NoFinalChecksum = 8,  // no answer to the end record
    Uninterpretable = 9,  // an answer that is neither what was asked for nor an error report
    Aborted = 10,         // Abort Programming, seen at the start of a record
  };

  constexpr Outcome() = default;
  constexpr Outcome(quint8 kind, quint8 code) : OutcomeKind(kind), OutcomeCode(code) {}
  static constexpr Outcome Program(ProgramCode code) { return {ProgramFound, code}; }
  static constexpr Outcome Pod(quint8 code) { return {PodReported, code}; }

  quint8 OutcomeKind = Warning;
  quint8 OutcomeCode = Burned;

  constexpr bool Succeeded() const { return OutcomeKind == Warning && OutcomeCode == Burned; }
  friend constexpr bool operator==(Outcome a, Outcome b) {
    return a.OutcomeKind == b.OutcomeKind && a.OutcomeCode == b.OutcomeCode;
  }
};
