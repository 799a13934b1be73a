/*
 * Writes a copy of a firmware file that the Pod takes and proves it by reading it back. Write
 * loads the original, has PodCopy work out the lines, and opens the target only once a copy is
 * known to be possible. It then closes the file, and ReadBack compares it with the lines held in
 * memory. Write does not repeat the check of the two names that Refusal makes, so a caller has to
 * make that one first.
 */
#include "PodCopyFile.h"

#include "CheckRecordLines.h"
#include "FirmwareFile.h"
#include "HexRecord.h"
#include "JsonSchema.h"
#include "OutputFile.h"
#include "PodCopy.h"
#include "UploadError.h"

#include <QStringList>

#include <optional>

namespace {

PodCopyFile::Result Failed(int status, const QString& text) { return {status, false, text}; }

// What the copy changed of the original, a sentence each.
QString Changes(const PodCopy& copy) {
  // A count of zero adds no sentence, so the text is empty when there is nothing to tell, and
  // Write then leaves out the line break too.
  QStringList changes;
  if (copy.AddressRecordsLeftOut() > 0)
    changes << QStringLiteral("Extended or start address records left out: %1.")
                   .arg(copy.AddressRecordsLeftOut());
  if (copy.Rewritten() > 0)
    changes << QStringLiteral(
                   "Data records that a base moves, written at their own addresses with "
                   "their checksums: %1.")
                   .arg(copy.Rewritten());
  if (copy.EndRecordReplaced())
    changes << QStringLiteral("The end record written as %1.")
                   .arg(QString::fromLatin1(HexRecord::EndRecord.toByteArray()));
  if (copy.LinesAfterTheEnd() > 0)
    changes << QStringLiteral(
                   "Record lines after the end record left out, as a run does not send "
                   "them: %1.")
                   .arg(copy.LinesAfterTheEnd());
  if (!copy.Overlaps().isEmpty()) {
    QStringList ranges;
    for (const PodCopy::Range& range : copy.Overlaps()) ranges << PodCopy::Addresses(range);
    changes << QStringLiteral(
                   "Records overlap at %1: they stay as they are, and the Pod burns "
                   "them in file order, as it would the original.")
                   .arg(ranges.join(QStringLiteral(", ")));
  }
  return changes.join('\n');
}

// The copy as the run will read it: the same record lines, and nothing left for a copy to do.
QString ReadBack(const QString& name, const PodCopy& copy) {
  try {
    const FirmwareFile file = FirmwareFile::Load(name);
    // Returns nothing that is used here, so a refusal can only arrive as an exception, which the
    // handlers below turn into text.
    CheckRecordLines(file);
    QList<QByteArray> lines;
    for (qsizetype index = 0; index < file.Count(); ++index)
      lines << file.Line(index).toByteArray();
    // Compares number, order and bytes of the lines, so a missing, added or moved line counts as a
    // difference too.
    if (lines != copy.Lines())
      return QStringLiteral("\"%1\" read back holds other record lines than were written")
          .arg(name);
  } catch (const NothingSentError& error) {
    return error.Finding();
  } catch (const UploadError& error) {
    return QString::fromStdString(error.what());
  }
  return {};
}

}  // namespace

QString PodCopyFile::Refusal(const QString& copy, const QString& file) {
  if (const QString refusal = OutputFile::Refusal(copy); !refusal.isEmpty()) return refusal;
  // An empty identity says nothing about which file it is: without the test for it, two empty ones
  // would compare equal and refuse a good name.
  const QString identity = OutputFile::Identity(copy);
  if (!identity.isEmpty() && identity == OutputFile::Identity(file))
    return QStringLiteral("\"%1\" is the firmware file \"%2\": the copy is a file of its own")
        .arg(copy, file);
  return {};
}

PodCopyFile::Result PodCopyFile::Write(const QString& copyName, const QString& fileName) {
  std::optional<PodCopy> copy;
  try {
    copy.emplace(PodCopy::Of(FirmwareFile::Load(fileName)));
  } catch (const RecordRefusal& refusal) {
    // The status tells the cases apart: a record that rules a copy out gives kNoCopy, a finding
    // about the file itself gives NoOutcome. Both return before the target is opened.
    return Failed(PodCopyFile::kNoCopy, refusal.Finding() + QStringLiteral(" No copy was "
                                                                           "written."));
  } catch (const NothingSentError& error) {
    return Failed(int(ExitStatus::NoOutcome), error.Finding());
  }
  if (!copy->Possible())
    return Failed(PodCopyFile::kNoCopy, QStringLiteral("\"%1\": %2 Nothing was written to \"%3\".")
                                            .arg(fileName, copy->Why(), copyName));

  OutputFile out;
  QString reason;
  // Write runs only after a successful Open, so reason comes from the step that failed. From here
  // on the target may have been changed, which is why the texts warn against programming it.
  if (!out.Open(copyName, OutputFile::Mode::Replace, reason) || !out.Write(copy->Text(), reason)) {
    return Failed(int(ExitStatus::LogNotWritten),
                  QStringLiteral("The copy \"%1\" could not be written: %2. Do not program it.")
                      .arg(copyName, reason));
  }
  // Closed before ReadBack opens the same name, so that the check sees the finished file.
  out.Close();
  if (const QString wrong = ReadBack(copyName, *copy); !wrong.isEmpty())
    return Failed(int(ExitStatus::LogNotWritten),
                  QStringLiteral("The copy \"%1\" did not read back as written: %2. Do not "
                                 "program it.")
                      .arg(copyName, wrong));

  // All three values go into one arg call, which fills the places in a single pass: a "%2" inside
  // a file name stays as it is. The count is made a string for that reason.
  QString text = QStringLiteral(
                     "Wrote \"%1\": %2 record lines, the data records of \"%3\" in "
                     "file order and the end record, read back the same.")
                     .arg(copyName, QString::number(copy->Lines().size()), fileName);
  if (const QString changes = Changes(*copy); !changes.isEmpty()) text += '\n' + changes;
  return {0, true, text};
}

// The exit status is not part of the object; a script tells success from "written".
QJsonObject PodCopyFile::Json(const QString& copy, const QString& file, const Result& result) {
  return {{"schema", kJsonSchema}, {"type", "pod_copy"},        {"file", file},
          {"copy", copy},          {"written", result.Written}, {"text", result.Text}};
}
