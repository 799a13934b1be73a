#pragma once

#include <QObject>
#include <QString>

#include <optional>

// How a programming run ends: a kind, and a code within that kind, 8 bits each. Both 0 is
// success. A kind or code without a name of its own is still reported, by its number. The
// enumerators' names are the names scripts and records read.
struct Outcome {
  Q_GADGET

 public:
  enum Kind : quint8 {
    Warning = 0,       // the burn is done: success, or a warning about the file
    ProgramFound = 1,  // an error that Kestrel found
    PodReported = 2,   // an error that the Pod reported; its code is the Pod's own number
  };
  Q_ENUM(Kind)

  // Codes of kind Warning.
  enum WarningCode : quint8 {
    Burned = 0,
    ExtraCommands = 1,  // record lines after the end record, never sent
  };
  Q_ENUM(WarningCode)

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
  Q_ENUM(ProgramCode)

  // Any kind with any code, for outcomes read back from a record; a run names its outcome by
  // one of the constructors below, so that no kind is paired with another kind's code.
  constexpr explicit Outcome(quint8 kind, quint8 code) : OutcomeKind(kind), OutcomeCode(code) {}
  static constexpr Outcome Warn(WarningCode code) { return Outcome(Warning, code); }
  static constexpr Outcome Program(ProgramCode code) { return Outcome(ProgramFound, code); }
  static constexpr Outcome Pod(quint8 code) { return Outcome(PodReported, code); }

  quint8 OutcomeKind;
  quint8 OutcomeCode;

  // The name of a kind, and of this outcome's code within its kind; null for a number without one.
  static const char* KindName(quint8 kind);
  static std::optional<quint8> KindNamed(const QString& name);
  const char* CodeName() const;

  constexpr bool Succeeded() const { return OutcomeKind == Warning && OutcomeCode == Burned; }
  friend constexpr bool operator==(Outcome a, Outcome b) {
    return a.OutcomeKind == b.OutcomeKind && a.OutcomeCode == b.OutcomeCode;
  }
};
