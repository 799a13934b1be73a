#include "ProgramRun.h"

#include "Progress.h"
#include "TrimmedOfControls.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <exception>

namespace {

// The window's titles for what is not an outcome box.
constexpr char kCantConnect[] = "Can't Connect";
constexpr char kErrorReport[] = "Kestrel";

void Pump() {
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace

ProgramRun::ProgramRun(const ProgramOptions& options, Progress& progress)
    : m_options(options),
      m_progress(progress),
      m_console(m_com, m_log.Sent(), m_log.Received()),
      m_view(progress, !options.LogFile.isEmpty()),
      m_uploader(m_com, m_console, m_view) {
  m_com.OnLine = [this](const QByteArray& line) { m_console.ReceivedLine(line); };
  m_com.OnStopped = [](const QString& reason) {
    std::fprintf(stderr, "kestrel-cli: the line was lost: %s\n", qPrintable(reason));
  };
}

RunResult ProgramRun::Run() {
  RunResult result;
  result.File = m_options.File;
  result.Port = m_options.Port;
  if (!m_com.Open(m_options.Port)) {
    result.Status = ExitStatus::PortNotOpened;
    result.Caption = QLatin1String(kCantConnect);
    result.Text = TrimmedOfControls(QStringLiteral("Failed to connect: ") + m_com.LastError());
    return result;
  }
  if (!m_com.SetBaud(m_options.Baud)) {
    m_com.Close();
    result.Status = ExitStatus::Usage;
    result.Caption = QStringLiteral("kestrel-cli");
    result.Text =
        QStringLiteral("--baud: COM%1 cannot run at %2 baud. Nothing was sent to the Pod.")
            .arg(m_options.Port)
            .arg(m_options.Baud);
    return result;
  }
  Upload(result);
  // The closing ESC is still queued; it leaves while events run.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  m_com.Close();
  m_progress.Finish();
  if (!m_options.LogFile.isEmpty()) {
    QString error;
    if (!m_log.Write(m_options.LogFile, error))
      std::fprintf(stderr, "kestrel-cli: %s\n", qPrintable(error));
  }
  return result;
}

void ProgramRun::Upload(RunResult& result) {
  QElapsedTimer clock;
  clock.start();
  UploadResult run;
  try {
    run = m_uploader.UploadFirmware(m_options.File, Pump);
  } catch (const std::exception& e) {
    run.Error = QString::fromLocal8Bit(e.what());
  }
  result.Seconds = clock.elapsed() / 1000.0;
  result.BytesSent = run.BytesSent;
  if (!run.Ending) {
    result.Caption = QLatin1String(kErrorReport);
    result.Text = TrimmedOfControls(run.Error);
    return;
  }
  result.Ending = run.Ending;
  result.Caption = run.Message.Caption;
  result.Text = run.Message.Text;
  result.Status = StatusForOutcome(*run.Ending);
}
