/*
 * Carries one firmware file through a whole run and records how it ended. Run hands a single
 * RunResult down by reference: the history is opened, the firmware file checked, the port opened
 * and set to its rate, the log opened, the upload made, then the log and last the history written.
 * A stage that fails before the upload fills in the status and text and ends the attempt there; a
 * file that cannot be written afterwards changes only the status. Meanwhile the link's callbacks
 * feed the console and the traffic log.
 */
#include "ProgramRun.h"

#include "ConnectFailure.h"
#include "FileCheck.h"
#include "PortsHint.h"
#include "Progress.h"
#include "TrimmedOfControls.h"
#include "UploadError.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <exception>

namespace {

// A file the run must write cannot be opened: the run ends before anything is sent.
bool NotOpened(RunResult& result, const QString& error) {
  result.Status = ExitStatus::LogNotWritten;
  result.Caption = ErrorCaption();
  result.Text = TrimmedOfControls(error);
  return false;
}

// The outcome stands; the status says that a file it wrote is missing or cut short.
void NotWritten(RunResult& result, const QString& error) {
  std::fprintf(stderr, "kestrel-cli: %s\n", qPrintable(TrimmedOfControls(error)));
  result.Status = ExitStatus::LogNotWritten;
}

void Pump() {
  // WaitForMoreEvents puts the thread to sleep until an event arrives, so waiting inside the
  // upload does not spin; with no event to come, the call does not return.
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace

// m_console takes m_com and m_log, and m_uploader takes m_com, m_console and m_view. Members are
// initialised in the order the class declares them, so these must stay declared before their
// users.
ProgramRun::ProgramRun(const ProgramOptions& options, Progress& progress)
    : m_options(options),
      m_progress(progress),
      m_console(m_com, m_log.Sent(), m_log.Received()),
      m_view(progress, !options.LogFile.isEmpty()),
      m_uploader(m_com, m_console, m_view) {
  m_uploader.SendAsIs = options.SendAsIs;
  m_com.OnLine = [this](const QByteArray& line) { m_console.ReceivedLine(line); };
  m_com.OnRead = [this](const QByteArray& read) { m_log.RecordReceived(read); };
  QObject::connect(&m_com, &SerialLink::Stopped, [](const QString& reason) {
    std::fprintf(stderr, "kestrel-cli: the line was lost: %s\n", qPrintable(reason));
  });
}

RunResult ProgramRun::Run() {
  RunResult result;
  result.Started = LocalNow();
  result.File = m_options.File;
  result.Port = m_options.Port.Number;
  result.PortGiven = m_options.Port.Given;
  // A run that cannot open its history ends without a line. Past this point a refused file or a
  // port that does not open still reaches WriteHistory.
  if (!OpenHistory(result)) return result;
  if (!Refused(result)) Attempt(result);
  WriteHistory(result);
  return result;
}

bool ProgramRun::Refused(RunResult& result) const {
  try {
    const FileCheck check = FileCheck::Of(m_options.File);
    const QString refusal = StopRefusal(m_options.File, check, m_options.SendAsIs);
    if (refusal.isEmpty()) return false;
    result.Status = ExitStatus::NoOutcome;
    result.Caption = ErrorCaption();
    result.Text = refusal;
    result.Facts.FileSize = check.FileSize;
    result.Facts.FileSha256 = check.FileSha256;
    return true;
  } catch (const UploadError&) {
    return false;  // the run reads the file again and reports it in its own words
  }
}

void ProgramRun::Attempt(RunResult& result) {
  const bool opened = m_options.Port.Number >= 0 ? m_com.Open(quint8(m_options.Port.Number))
                                                 : m_com.Open(m_options.Port.Path);
  // Read before opened is tested, so that a failed port is reported with the device it resolved
  // to.
  result.Device = m_com.Device();
  if (!opened) {
    result.Status = ExitStatus::PortNotOpened;
    const ConnectFailure failure = ConnectFailure::Of(m_com.LastError());
    result.Caption = failure.Caption;
    result.Text = failure.Text;
    // The device the text names, though it is not there; and the ports that are.
    if (result.Device.isEmpty()) result.Device = m_options.Port.Named();
    if (const QString hint = PortsHint(m_options.Port); !hint.isEmpty())
      result.Text += QLatin1Char(' ') + hint;
    return;
  }
  if (!m_com.SetBaud(m_options.Baud)) {
    m_com.Close();
    result.Status = ExitStatus::Usage;
    result.Caption = QStringLiteral("kestrel-cli");
    result.Text = QStringLiteral("--baud: %1 cannot run at %2 baud. Nothing was sent to the Pod.")
                      .arg(m_options.Port.Label(), QString::number(m_options.Baud));
    return;
  }
  if (!OpenLog(result)) return;
  m_log.Start();
  Upload(result);
  // Finish needs the byte count that Upload stored, and it ends the bars' line before WriteLog can
  // print an error on stderr.
  m_com.Close();
  m_progress.Finish(result.BytesSent);
  WriteLog(result);
}

void ProgramRun::Abort(const QString& signalName) {
  // A second request returns here, which keeps the note to one; the call itself only sets the flag
  // and does not wait for the upload.
  if (m_uploader.AbortRequested) return;
  m_uploader.AbortRequested = true;
  m_progress.Note(
      QStringLiteral("kestrel-cli: %1: %2").arg(signalName, FirmwareUploader::AbortNote()));
}

bool ProgramRun::OpenLog(RunResult& result) {
  QString error;
  if (m_options.LogFile.isEmpty() || m_logFile.Open(m_options.LogFile, error)) return true;
  // The port is open by now, and Attempt returns without closing it when this fails.
  m_com.Close();
  return NotOpened(result, error);
}

void ProgramRun::WriteLog(RunResult& result) {
  QString error;
  if (m_options.LogFile.isEmpty()) return;
  const QString heading = QStringLiteral("Port %1 (given as \"%2\") on %3")
                              .arg(m_options.Port.Label(), m_options.Port.Given, result.Device);
  if (m_logFile.Write(m_log.Text(heading), error)) return;
  NotWritten(result, error);
}

bool ProgramRun::OpenHistory(RunResult& result) {
  QString error;
  if (m_options.History.isEmpty() || m_history.Open(m_options.History, error)) return true;
  return NotOpened(result, error);
}

void ProgramRun::WriteHistory(RunResult& result) {
  QString error;
  // ToJson runs before Append can fail, so the line holds the status as it stood then: a log that
  // could not be written shows in it, a failure of the history itself does not.
  if (m_options.History.isEmpty() || m_history.Append(result.ToJson(), error)) return;
  NotWritten(result, error);
}

void ProgramRun::Upload(RunResult& result) {
  QElapsedTimer clock;
  clock.start();
  UploadResult run;
  try {
    run = m_uploader.UploadFirmware(m_options.File, Pump);
  } catch (const std::exception& e) {
    run.End = RunError{QString::fromLocal8Bit(e.what())};
  }
  result.Seconds = clock.elapsed() / 1000.0;
  result.BytesSent = run.BytesSent;
  result.Facts = run.Facts;
  const RunOutcome* finished = run.Finished();
  // Status is left alone on this path and keeps the NoOutcome that RunResult starts with.
  if (!finished) {
    result.Caption = ErrorCaption();
    result.Text = TrimmedOfControls(run.Failed()->Text);
    return;
  }
  result.Ending = finished->Ending;
  result.Caption = finished->Message.Caption;
  result.Text = finished->Message.Text;
  result.Status = StatusForOutcome(finished->Ending);
}
