/*
 * Draws one weighted action for each non-empty reply while chaos is on, and passes the reply to
 * the wrapped output unchanged, altered, cut up, delayed, replaced or not at all. Send makes the
 * draw, reports it through OnAction and carries it out as a series of Hold and Send calls on that
 * output, whose order is the order of silences and bytes. Every draw comes from the one generator
 * that Configure seeds, so the same calls after the same seed repeat the same choices. After a
 * vanish, Send and Hold do nothing until Configure runs again.
 */
#include "ChaosOutput.h"

#include "PodInterface.h"
#include "PodReplies.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace {

struct Weighted {
  ChaosOutput::Action action;
  // A share relative to the sum of all weights; Pick adds them up itself, so they need not come to
  // 100.
  int weight;
};

// Most replies go right, so that runs also get far into the dialogue; vanishing ends a run's
// line, so it stays rare.
constexpr std::array<Weighted, 8> kActions{{{ChaosOutput::Action::Right, 60},
                                            {ChaosOutput::Action::Wrong, 8},
                                            {ChaosOutput::Action::Pieces, 10},
                                            {ChaosOutput::Action::Late, 6},
                                            {ChaosOutput::Action::Noise, 5},
                                            {ChaosOutput::Action::Report, 5},
                                            {ChaosOutput::Action::Silent, 5},
                                            {ChaosOutput::Action::Vanish, 1}}};

// How long the program waits for the Pod: a quiet check, a byte's echo, a prompt (as long as a
// burn start or a dot), the end record's checksum. A late reply comes just inside or just
// outside one of them.
constexpr std::array<int, 4> kLimitsMs{
    int(PodInterface::SilenceLimit), int(PodInterface::ByteEchoLimit),
    int(PodInterface::PromptLimit), int(PodInterface::ChecksumLimit)};
// Taken in whole milliseconds: a limit of 1000 gives replies at 970 or 1030, while a limit below
// 34 would get no margin at all.
constexpr int kMarginPercent = 3;

const char kHexDigits[] = "0123456789ABCDEF";

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

}  // namespace

ChaosOutput::ChaosOutput(PodOutput& output) : m_output(output) {}

void ChaosOutput::Configure(const ChaosOptions& options) {
  m_options = options;
  m_random.seed(options.seed);
  m_vanished = false;
}

QString ChaosOutput::Name(Action action) {
  switch (action) {
    case Action::Right:
      return QStringLiteral("right");
    case Action::Wrong:
      return QStringLiteral("wrong");
    case Action::Pieces:
      return QStringLiteral("pieces");
    case Action::Late:
      return QStringLiteral("late");
    case Action::Noise:
      return QStringLiteral("noise");
    case Action::Report:
      return QStringLiteral("report");
    case Action::Silent:
      return QStringLiteral("silent");
    case Action::Vanish:
      return QStringLiteral("vanish");
  }
  return {};
}

// The floor of 1 keeps a zero or negative scale from dividing by zero or turning delays negative.
int ChaosOutput::Scaled(int ms) const { return ms / std::max(1, m_options.timeScale); }

ChaosOutput::Action ChaosOutput::Pick() {
  int total = 0;
  for (const Weighted& each : kActions) total += each.weight;
  // The roll is used up weight by weight: 63 is not below the 60 of Right, leaves 3, and 3 is
  // below the 8 of Wrong.
  int roll = std::uniform_int_distribution<int>(0, total - 1)(m_random);
  for (const Weighted& each : kActions) {
    if (roll < each.weight) return each.action;
    roll -= each.weight;
  }
  return Action::Right;
}

QByteArray ChaosOutput::Wrong(QByteArray bytes) {
  // A digit changed makes a wrong address, checksum or version; a letter changed a wrong word.
  std::vector<qsizetype> digits, letters;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (IsHexDigit(bytes[i]))
      digits.push_back(i);
    else if (IsLetter(bytes[i]))
      letters.push_back(i);
  }
  // Hex digits go first, and A to F count as such even inside words: in "PROGRAMMING" the A is the
  // only place that can change.
  const std::vector<qsizetype>& places = digits.empty() ? letters : digits;
  // A reply without digits or letters still has to come out wrong, so ">" becomes ">X".
  if (places.empty()) return bytes + 'X';
  const qsizetype at =
      places[std::uniform_int_distribution<size_t>(0, places.size() - 1)(m_random)];
  const char was = bytes[at];
  // Drawn again until it differs in more than case, since "a" for "A" would still be the same hex
  // digit.
  do {
    bytes[at] = IsHexDigit(was) ? kHexDigits[std::uniform_int_distribution<int>(0, 15)(m_random)]
                                : char('A' + std::uniform_int_distribution<int>(0, 25)(m_random));
  } while (std::toupper(static_cast<unsigned char>(bytes[at])) ==
           std::toupper(static_cast<unsigned char>(was)));
  return bytes;
}

void ChaosOutput::InPieces(const QByteArray& bytes) {
  for (qsizetype at = 0; at < bytes.size();) {
    // A reply of 10 bytes goes out in pieces of 1 to 5; mid() cuts the last one short where fewer
    // bytes are left.
    const qsizetype size = std::uniform_int_distribution<qsizetype>(
        1, std::max<qsizetype>(1, bytes.size() / 2))(m_random);
    if (at > 0) m_output.Hold(std::uniform_int_distribution<int>(1, 40)(m_random));
    m_output.Send(bytes.mid(at, size));
    at += size;
  }
}

void ChaosOutput::Send(const QByteArray& bytes) {
  // Leaving before Pick means an empty reply uses up no random number and does not shift later
  // choices.
  if (m_vanished || bytes.isEmpty()) return;
  if (!m_options.enabled) return m_output.Send(bytes);
  const Action action = Pick();
  if (OnAction) OnAction(action, bytes);
  switch (action) {
    case Action::Right:
      return m_output.Send(bytes);
    case Action::Wrong:
      return m_output.Send(Wrong(bytes));
    case Action::Pieces:
      return InPieces(bytes);
    case Action::Late: {
      const int limit =
          kLimitsMs[std::uniform_int_distribution<size_t>(0, kLimitsMs.size() - 1)(m_random)];
      const int margin = limit * kMarginPercent / 100;
      const bool inside = std::uniform_int_distribution<int>(0, 1)(m_random) == 0;
      // Goes straight to the wrapped output, because this class's own Hold would scale the time a
      // second time.
      m_output.Hold(Scaled(inside ? limit - margin : limit + margin));
      return m_output.Send(bytes);
    }
    case Action::Noise: {
      QByteArray noise(std::uniform_int_distribution<int>(1, 16)(m_random), Qt::Uninitialized);
      for (char& c : noise) c = char(std::uniform_int_distribution<int>(0, 255)(m_random));
      return m_output.Send(noise);
    }
    case Action::Report:
      return m_output.Send(
          PodReplies::ErrorReport(quint8(std::uniform_int_distribution<int>(0, 255)(m_random))));
    case Action::Silent:
      return;
    case Action::Vanish:
      // Set before the callback, so that whatever the owner sends from within OnVanish is already
      // swallowed.
      m_vanished = true;
      m_output.Drop();
      if (OnVanish) OnVanish();
      return;
  }
}

void ChaosOutput::Hold(int ms) {
  if (m_vanished) return;
  m_output.Hold(m_options.enabled ? Scaled(ms) : ms);
}

void ChaosOutput::Drop() { m_output.Drop(); }
