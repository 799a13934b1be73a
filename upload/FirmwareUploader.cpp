#include "FirmwareUploader.h"

#include "CheckRecordLines.h"
#include "Outcome.h"
#include "OutcomeReport.h"
#include "PodLine.h"
#include "ProgrammingDialogue.h"
#include "RunFacts.h"
#include "UploadEngine.h"
#include "UploadError.h"
#include "UploadRun.h"
#include "UploadView.h"

#include <QScopeGuard>

namespace {

// Detaches the run's reply from the line however the run ends.
class ReplyAttachment {
 public:
  explicit ReplyAttachment(PodLine& com) : m_com(com) {}
  ~ReplyAttachment() { m_com.AttachReceived(nullptr); }
  ReplyAttachment(const ReplyAttachment&) = delete;
  ReplyAttachment& operator=(const ReplyAttachment&) = delete;
  void Attach(QByteArray& reply) { m_com.AttachReceived(&reply); }

 private:
  PodLine& m_com;
};

}  // namespace

FirmwareUploader::FirmwareUploader(PodLine& com, Console& console, UploadView& view)
    : FirmwareUploader(com, console, view,
                       [](UploadRun& run, UploadEngine& engine, bool& abort, RunFacts& facts) {
                         return std::optional(ProgrammingDialogue(run, engine, abort).Run(facts));
                       }) {}

FirmwareUploader::FirmwareUploader(PodLine& com, Console& console, UploadView& view,
                                   Dialogue dialogue)
    : m_com(com), m_console(console), m_view(view), m_dialogue(std::move(dialogue)) {}

QString FirmwareUploader::AbortNote() {
  return QStringLiteral(
      "Aborting: the run stops at the next step it can (a burn under way runs to its end).");
}

UploadResult FirmwareUploader::UploadFirmware(const QString& fileName,
                                              const std::function<void()>& pump) {
  // A press that this run could not act on (during its checksum wait, its burn or its report)
  // is dropped with it: it must not stop the next run minutes later.
  const auto dropAbort = qScopeGuard([this] { AbortRequested = false; });
  UploadRun run;
  run.FileName = fileName;
  run.Pump = pump;
  UploadResult result;
  RunFacts facts;
  std::optional<Outcome> ending;
  try {
    ReplyAttachment sink(m_com);
    UploadEngine engine(run, m_com, m_console, m_view);
    run.RecordLines.emplace(FirmwareFile::Load(fileName));
    facts.FileSize = run.RecordLines->Size();
    facts.FileSha256 = run.RecordLines->Sha256();
    run.TotalChars = run.RecordLines->TotalChars();
    if (run.TotalChars == 0) {
      ending = Outcome::Program(Outcome::NoCommands);
    } else {
      CheckRecordLines(*run.RecordLines,
                       SendAsIs ? AddressRecords::SentAsIs : AddressRecords::Refused);
      run.ShowDetails = m_view.DetailsVisible();
      engine.AddSent(0);
      engine.AddBurn(0);
      sink.Attach(run.Reply);
      ending = m_dialogue(run, engine, AbortRequested, facts);
    }
    run.RecordLines.reset();
    // Only the Pod's DONE makes a success: a dialogue that stops without naming its outcome has
    // burned nothing that can be vouched for.
    if (!ending)
      throw UploadError(
          "The programming run stopped without an outcome: nothing tells whether "
          "the file was burned.");
    result.End = RunOutcome{*ending, ShowOutcome(*ending, run, engine, m_view)};
  } catch (const LineLostError& error) {
    result.End = RunError{error.Text(), true};
  } catch (const UploadError& error) {
    result.End = RunError{error.Text(), false};
  }
  result.BytesSent = run.BytesSent;
  result.Facts = facts;
  return result;
}
