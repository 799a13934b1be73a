/*
 * Turns outcome numbers into their enumerators' names and back through Qt's meta-object data, so
 * the enum declarations themselves are the name table.
 */
#include "Outcome.h"

#include <QMetaEnum>

namespace {

template <typename Enum>
const char* Name(quint8 value) {
  // valueToKey gives null for a value without an enumerator, and KindName and CodeName pass that
  // on.
  return QMetaEnum::fromType<Enum>().valueToKey(value);
}

}  // namespace

const char* Outcome::KindName(quint8 kind) { return Name<Kind>(kind); }

std::optional<quint8> Outcome::KindNamed(const QString& name) {
  const QMetaEnum kinds = QMetaEnum::fromType<Kind>();
  for (int i = 0; i < kinds.keyCount(); ++i)
    if (name == QLatin1String(kinds.key(i))) return quint8(kinds.value(i));
  return std::nullopt;
}

const char* Outcome::CodeName() const {
  switch (OutcomeKind) {
    case Warning:
      return Name<WarningCode>(OutcomeCode);
    case ProgramFound:
      return Name<ProgramCode>(OutcomeCode);
    default:
      return nullptr;
  }
}
