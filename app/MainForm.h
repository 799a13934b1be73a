#pragma once

#include "EnterPress.h"
#include "GuidanceRules.h"
#include "UploadResult.h"
#include "UploadView.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class Console;
class DetailsArea;
class FirmwareFileDialog;
class FirmwareUploader;
class GuidanceLabel;
class LogFrame;
class MemoLog;
class MessageBoxes;
class QKeyEvent;
class QLabel;
class QPushButton;
class SerialLink;

namespace Ui {
class MainForm;
}

// The one window: connection, console, file choice, programming and the details area.
class MainForm : public QWidget, public UploadView {
  Q_OBJECT

 public:
  explicit MainForm(QWidget* parent = nullptr);
  ~MainForm() override;

  GuidanceStep::Step Guidance() const { return m_guidance.Current(); }
  int SavedHeight() const;
  int CompactHeight() const;
  SerialLink& Com() { return *m_com; }
  FirmwareUploader& Uploader() { return *m_uploader; }
  // How the last run ended; before any run, an empty result.
  const UploadResult& LastRun() const { return m_lastRun; }
  // Takes path as the file dialog's choice (an empty path: none chosen).
  void ChooseFile(const QString& path);

  // UploadView
  bool DetailsVisible() const override;
  void SetUploadBar(int position) override;
  void SetBurnBar(int position) override;
  void ShowOutcomeBox(Outcome outcome, const OutcomeMessage& message) override;

  // A signal asked the program to end: a run is aborted as Abort Programming does, open boxes
  // stop waiting, and the window closes once the run is over.
  void EndBySignal();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetGuidance(GuidanceStep::Step step);
  void FormCreate();
  void FormActivate();

  void ConnectButtonClick();
  void DisconnectButtonClick();
  void BaudComboChange();
  void PortEditChange();
  // Whether the open port took the rate; the label keeps showing the rate in force otherwise.
  bool ApplyBaud(qint32 rate, const QString& rateInForce);

  void SendButtonClick();
  // Whether the key was taken (Enter); every other key goes on to the edit box.
  bool SendEditKeyPress(const QKeyEvent& key);
  void GreetButtonClick();
  void FirmButtonClick();

  void FileButtonClick();
  void DoProgramBtnClick();
  void StopProgramBtnClick();
  void BtnDetailsClick();
  void FormMouseWheelDown();
  void FormMouseWheelUp();

  // Connects a control's signal to a handler that runs guarded.
  template <typename Sender, typename Signal>
  void Bind(Sender* sender, Signal signal, void (MainForm::*handler)());
  // Runs a handler body; whatever it throws ends in the general error report.
  void Guarded(const std::function<void()>& handler);
  void LineStopped(const QString& reason);
  void ReportLostLine();
  void SetBold(QWidget* widget, bool bold);

  std::unique_ptr<Ui::MainForm> ui;
  std::unique_ptr<MessageBoxes> m_boxes;
  std::unique_ptr<FirmwareFileDialog> m_fileDialog;
  std::unique_ptr<DetailsArea> m_details;
  std::unique_ptr<SerialLink> m_com;
  std::unique_ptr<LogFrame> m_logFrame;
  std::unique_ptr<MemoLog> m_sentLog;
  std::unique_ptr<MemoLog> m_receivedLog;
  std::unique_ptr<Console> m_console;
  std::unique_ptr<FirmwareUploader> m_uploader;
  QLabel* m_connectionPanel = nullptr;
  GuidanceLabel* m_guidancePanel = nullptr;
  // What the window shows and its Connect button does: a line that stopped on its own stays
  // Connected until the window has reported it.
  enum class Connection { NotConnected, Connected };
  Connection m_connection = Connection::NotConnected;
  GuidanceRules m_guidance;
  EnterPress m_enterPress;
  bool m_activated = false;
  bool m_running = false;  // from PROGRAM until the run and its reports are over
  bool m_closeAfterRun = false;
  QString m_connectedPort;  // the port text that the open link was connected with
  QString m_lostLine;       // why the link stopped, until the window has said so
  UploadResult m_lastRun;
};
