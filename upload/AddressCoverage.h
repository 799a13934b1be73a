#pragma once

#include <QList>
#include <QtGlobal>

#include <map>
#include <optional>

// The addresses that data records write, as merged ranges, and those written more than once.
// Its size follows the file's runs of data, whatever addresses they name.
class AddressCoverage {
 public:
  struct Range {
    quint64 First;
    quint64 Last;
  };

  // Adds [first, last]; true when it meets addresses already covered.
  bool Add(quint64 first, quint64 last);

  bool IsEmpty() const { return m_ranges.empty(); }
  std::optional<quint64> Lowest() const;
  std::optional<quint64> Highest() const;
  QList<Range> Ranges() const { return List(m_ranges); }
  QList<Range> Overlaps() const { return List(m_overlaps); }

 private:
  using Map = std::map<quint64, quint64>;  // first -> last, apart and not touching

  // Adds [first, last] to ranges; what of it was covered already goes to overlaps, if given.
  static bool Merge(Map& ranges, quint64 first, quint64 last, Map* overlaps);
  static QList<Range> List(const Map& ranges);

  Map m_ranges;
  Map m_overlaps;
};
