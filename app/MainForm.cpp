#include "MainForm.h"

#include "AdapterTip.h"
#include "Anchors.h"
#include "ComFolder.h"
#include "ComNumber.h"
#include "Console.h"
#include "DetailsArea.h"
#include "FirmwareFileDialog.h"
#include "FirmwareUploader.h"
#include "GuidanceLabel.h"
#include "GuidanceText.h"
#include "LogFrame.h"
#include "MemoLog.h"
#include "MessageBoxes.h"
#include "ScanInt.h"
#include "SerialLink.h"
#include "ui_MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QWheelEvent>

#include <exception>
#include <utility>

namespace {

QByteArray EditText(const QString& text) { return text.toLatin1(); }

constexpr int kNoteMs = 5000;

QString ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

QString ConversionErrorText(const QString& text) {
  return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

}  // namespace

MainForm::MainForm(QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::MainForm>()),
      m_boxes(std::make_unique<MessageBoxes>(*this)),
      m_fileDialog(std::make_unique<FirmwareFileDialog>()) {
  ui->setupUi(this);
  m_details =
      std::make_unique<DetailsArea>(*this, *ui->DetailsPanel, *ui->BtnDetails, *ui->StatusBar);
  ui->BurnBar->setMaximum(BurnBarFull);
  Anchors::Install(this);

  m_connectionPanel = new QLabel(QStringLiteral("Not Connected"), ui->StatusBar);
  m_connectionPanel->setObjectName(QStringLiteral("ConnectionPanel"));
  m_connectionPanel->setFixedWidth(120);
  m_guidancePanel = new GuidanceLabel(ui->StatusBar);
  m_guidancePanel->setObjectName(QStringLiteral("GuidancePanel"));
  ui->StatusBar->addWidget(m_connectionPanel);
  ui->StatusBar->addWidget(m_guidancePanel, 1);

  connect(ui->ConnectButton, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      if (m_connection == Connection::NotConnected)
        ConnectButtonClick();
      else
        DisconnectButtonClick();
    });
  });
  Bind(ui->BaudCombo, &QComboBox::currentTextChanged, &MainForm::BaudComboChange);
  Bind(ui->PortEdit, &QLineEdit::textChanged, &MainForm::PortEditChange);
  Bind(ui->SendButton, &QPushButton::clicked, &MainForm::SendButtonClick);
  Bind(ui->GreetButton, &QPushButton::clicked, &MainForm::GreetButtonClick);
  Bind(ui->FirmButton, &QPushButton::clicked, &MainForm::FirmButtonClick);
  Bind(ui->FileButton, &QPushButton::clicked, &MainForm::FileButtonClick);
  Bind(ui->DoProgramBtn, &QPushButton::clicked, &MainForm::DoProgramBtnClick);
  Bind(ui->StopProgramBtn, &QPushButton::clicked, &MainForm::StopProgramBtnClick);
  Bind(ui->BtnDetails, &QPushButton::clicked, &MainForm::BtnDetailsClick);
  // Enter presses the focused button, as Space does.
  for (QPushButton* button : findChildren<QPushButton*>()) button->installEventFilter(this);
  ui->SendEdit->installEventFilter(this);
  ui->BaudCombo->installEventFilter(this);
  ui->BaudCombo->lineEdit()->installEventFilter(this);
  // The box's editor holds the focus: a screen reader announces it, not the box, which Qt names
  // by its text and ties to its label only by relation.
  ui->BaudCombo->lineEdit()->setAccessibleName(ui->BaudLabel->text());
  new AdapterTip(*ui->PortEdit);

  FormCreate();
}

MainForm::~MainForm() = default;

void MainForm::FormCreate() {
  // Adapters plugged in before the window starts have their numbers before anyone asks.
  ComFolder().NumberAdapters();
  m_com = std::make_unique<SerialLink>();
  m_logFrame = std::make_unique<LogFrame>(this);
  m_sentLog = std::make_unique<MemoLog>(*ui->SentMemo, *m_logFrame);
  m_receivedLog = std::make_unique<MemoLog>(*ui->ReceivedMemo, *m_logFrame);
  m_console = std::make_unique<Console>(*m_com, *m_sentLog, *m_receivedLog);
  m_uploader = std::make_unique<FirmwareUploader>(*m_com, *m_console, *this);
  m_com->OnLine = [this](const QByteArray& line) { m_console->ReceivedLine(line); };
  m_com->OnError = [this](const QString& text) { m_boxes->ShowError(text); };
  // Told from inside the port's own error signal: the window answers from the event loop.
  connect(
      m_com.get(), &SerialLink::Stopped, this,
      [this](const QString& reason) { Guarded([this, reason] { LineStopped(reason); }); },
      Qt::QueuedConnection);
  // Every key applies the rate as typed: a completion would apply a rate nobody chose.
  ui->BaudCombo->setCompleter(nullptr);
  {
    // Picking the default rate from code is not the user's change.
    const QSignalBlocker quiet(ui->BaudCombo);
    ui->BaudCombo->setCurrentIndex(3);
  }
  // An empty text box already holds its one empty line.
  ui->SentMemo->clear();
  ui->ReceivedMemo->clear();
  SetGuidance(m_guidance.Current());
}

void MainForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Qt reports every return of the focus (from a dialog, a box, another program); only the
  // window's first activation is its activation.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_activated)
    Guarded([this] { FormActivate(); });
}

void MainForm::FormActivate() {
  setMinimumWidth(width());
  m_details->KeepCompactMinimum();
  if (m_activated) return;
  ui->BtnDetails->click();
  ui->ConnectButton->setFocus();
  m_activated = true;
}

void MainForm::closeEvent(QCloseEvent* event) {
  // A run in progress goes on to its end; the window closes once it has returned.
  if (m_running) {
    m_closeAfterRun = true;
    event->ignore();
    return;
  }
  // The port is free, and its queued bytes gone out, once the window has closed.
  m_com->Close();
  QWidget::closeEvent(event);
}

template <typename Sender, typename Signal>
void MainForm::Bind(Sender* sender, Signal signal, void (MainForm::*handler)()) {
  connect(sender, signal, this,
          [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
}

void MainForm::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    m_boxes->ShowError(ErrorText(std::current_exception()));
  }
}

void MainForm::EndBySignal() {
  Guarded([this] {
    m_boxes->SkipFromNowOn();
    if (m_running) StopProgramBtnClick();
    MessageBoxes::DismissOpen();
    close();
  });
}

// ---- Guidance

void MainForm::SetGuidance(GuidanceStep::Step step) {
  m_guidancePanel->SetGuidanceText(GuidanceText(step));
}

bool MainForm::DetailsVisible() const { return m_details->Visible(); }

// ---- Connection

void MainForm::ConnectButtonClick() {
  const ComNumber port = ComNumber::Read(ui->PortEdit->text());
  if (port.State == ComNumber::Reading::NotANumber) return;
  if (port.State == ComNumber::Reading::OutOfRange)
    return m_boxes->ShowConnectFailure(QStringLiteral("the port number must be from 0 to 255."));
  // Every Connect numbers adapters plugged in since, as the window's start does.
  ComFolder().NumberAdapters();
  if (!m_com->Open(static_cast<quint8>(port.Value)))
    return m_boxes->ShowConnectFailure(m_com->LastError());
  SetGuidance(m_guidance.PortOpened(DetailsVisible()));
  m_connectedPort = ui->PortEdit->text();
  m_connectionPanel->setText(QStringLiteral("Connected on COM") + m_connectedPort);
  ui->ConnectButton->setText(QStringLiteral("Disconnect"));
  m_connection = Connection::Connected;
  SetBold(ui->FileButton, true);
  ui->FileButton->setFocus();
  SetBold(ui->ConnectButton, false);
  SetBold(ui->DoProgramBtn, false);
  const ScanResult baud = ScanInt(ui->BaudStatic->text());
  if (!baud.IsValid())
    throw std::runtime_error(ConversionErrorText(ui->BaudStatic->text()).toStdString());
  const QString openingRate = QString::number(SerialLink::OpeningRate);
  if (!ApplyBaud(baud.Value, openingRate)) ui->BaudStatic->setText(openingRate);
  SetGuidance(m_guidance.Connected(ui->DoProgramBtn->isEnabled(), DetailsVisible()));
}

void MainForm::DisconnectButtonClick() {
  m_com->Close();
  ui->ConnectButton->setText(QStringLiteral("Connect"));
  SetGuidance(m_guidance.Disconnected());
  m_connectionPanel->setText(QStringLiteral("Not Connected"));
  m_connection = Connection::NotConnected;
}

void MainForm::LineStopped(const QString& reason) {
  // Nothing to tell when the user has disconnected, or connected again, in the meantime.
  if (m_com->IsOpen() || m_connection != Connection::Connected) return;
  m_lostLine = reason;
  // A run sees the dead line in its own waits and ends with its outcome; the window is told after.
  if (!m_running) ReportLostLine();
}

void MainForm::ReportLostLine() {
  if (m_lostLine.isEmpty()) return;
  const QString reason = std::exchange(m_lostLine, {});
  DisconnectButtonClick();
  m_boxes->ShowLostLine(m_connectedPort, reason);
}

void MainForm::BaudComboChange() {
  const QString text = ui->BaudCombo->currentText();
  if (m_com->IsOpen()) {
    const ScanResult baud = ScanInt(text);
    if (!baud.IsValid()) throw std::runtime_error(ConversionErrorText(text).toStdString());
    if (!ApplyBaud(baud.Value, ui->BaudStatic->text())) return;
  }
  ui->BaudStatic->setText(text);
  SetGuidance(m_guidance.BaudChosen());
}

bool MainForm::ApplyBaud(qint32 rate, const QString& rateInForce) {
  if (!m_com->SetBaud(rate)) {
    // Noted, not boxed: the user may still be typing.
    ui->StatusBar->showMessage(QStringLiteral("The port cannot run at %1 baud; it stays at %2.")
                                   .arg(QString::number(rate), rateInForce),
                               kNoteMs);
    return false;
  }
  ui->StatusBar->clearMessage();
  return true;
}

void MainForm::PortEditChange() {
  SetGuidance(m_guidance.PortTyped(ScanInt(ui->PortEdit->text()).IsValid()));
}

// ---- Console

void MainForm::SendButtonClick() {
  m_console->SendText(EditText(ui->SendEdit->text()));
  ui->SendEdit->clear();
  ui->SendEdit->setFocus();
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->SendEdit && event->type() == QEvent::KeyPress)
    return SendEditKeyPress(*static_cast<QKeyEvent*>(event));
  if (auto* button = qobject_cast<QPushButton*>(watched); button && EnterPress::IsEnter(*event)) {
    m_enterPress.Key(*button, *static_cast<QKeyEvent*>(event));
    return true;
  }
  if ((watched == ui->BaudCombo || watched == ui->BaudCombo->lineEdit()) &&
      event->type() == QEvent::Wheel && !ui->BaudCombo->hasFocus()) {
    // A wheel passing over the box must not retune the line: without the focus it is the
    // window's.
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool MainForm::SendEditKeyPress(const QKeyEvent& key) {
  if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return false;
  // The edit box never sees Enter: it sends the text as a command line.
  Guarded([this] {
    m_console->SendCommand(EditText(ui->SendEdit->text()));
    ui->SendEdit->clear();
  });
  return true;
}

void MainForm::GreetButtonClick() { m_console->SendCommand("H"); }
void MainForm::FirmButtonClick() { m_console->SendCommand("V"); }

// ---- File and programming

void MainForm::FileButtonClick() { ChooseFile(m_fileDialog->Ask(*this)); }

void MainForm::ChooseFile(const QString& path) {
  m_fileDialog->Remember(path);
  if (!path.isEmpty()) {
    ui->PathPanel->setText(path);
    SetBold(ui->FileButton, false);
    SetBold(ui->ConnectButton, false);
    ui->DoProgramBtn->setEnabled(true);
    SetBold(ui->DoProgramBtn, true);
    ui->DoProgramBtn->setFocus();
  } else {
    ui->PathPanel->setText(QStringLiteral("No File Selected"));
    ui->DoProgramBtn->setEnabled(false);
  }
  SetGuidance(m_guidance.FileDialogClosed(m_com->IsOpen(), !path.isEmpty(), DetailsVisible()));
}

void MainForm::DoProgramBtnClick() {
  if (!m_com->IsOpen()) {
    QApplication::beep();
    return;
  }
  ui->ComGroup->hide();
  ui->TransmissionGroup->hide();
  ui->StopProgramBtn->setEnabled(true);
  ui->FileButton->setEnabled(false);
  ui->DoProgramBtn->setEnabled(false);
  SetGuidance(m_guidance.RunStarted());
  m_running = true;
  QString failure;
  try {
    m_lastRun = m_uploader->UploadFirmware(ui->PathPanel->text(), [] {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    });
    // The lost line is the window's to report, once, below.
    if (const RunError* error = m_lastRun.Failed()) {
      if (error->LineLost)
        m_lostLine = m_com->StopReason();
      else
        failure = error->Text;
    }
  } catch (...) {
    failure = ErrorText(std::current_exception());
    m_lastRun = {};
    m_lastRun.End = RunError{failure};
  }
  ui->DoProgramBtn->setEnabled(true);
  ui->DoProgramBtn->setFocus();
  ui->FileButton->setEnabled(true);
  ui->StopProgramBtn->setEnabled(false);
  ui->TransmissionGroup->show();
  ui->ComGroup->show();
  // An abort note that the run's end did not replace gives way to the step in force.
  SetGuidance(m_guidance.Current());
  // The run's reports are answered before a close asked for meanwhile lets the window go.
  if (!failure.isEmpty()) m_boxes->ShowError(failure);
  m_running = false;
  ReportLostLine();
  if (m_closeAfterRun) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainForm::StopProgramBtnClick() {
  m_uploader->AbortRequested = true;
  m_guidancePanel->SetGuidanceText(FirmwareUploader::AbortNote());
}

void MainForm::SetUploadBar(int position) {
  ui->UploadBar->setValue(std::min(position, ui->UploadBar->maximum()));
}

void MainForm::SetBurnBar(int position) {
  ui->BurnBar->setValue(std::min(position, ui->BurnBar->maximum()));
}

void MainForm::ShowOutcomeBox(Outcome outcome, const OutcomeMessage& message) {
  // "Programming failed" stands while a failure's box is open; success is named once it closes.
  if (!outcome.Succeeded()) SetGuidance(m_guidance.OutcomeShown(outcome));
  m_boxes->ShowOutcome(message);
  if (outcome.Succeeded()) SetGuidance(m_guidance.OutcomeShown(outcome));
}

// ---- Details area and height

int MainForm::SavedHeight() const { return m_details->SavedHeight(); }

int MainForm::CompactHeight() const { return m_details->CompactHeight(); }

void MainForm::BtnDetailsClick() {
  m_details->Toggle();
  // A step that stays is not shown again: during a run it would cover an abort note.
  const GuidanceStep::Step before = m_guidance.Current();
  const GuidanceStep::Step step = m_guidance.DetailsToggled(DetailsVisible());
  if (step != before) SetGuidance(step);
}

void MainForm::wheelEvent(QWheelEvent* event) {
  const int notches = m_details->Notches(event->angleDelta().y());
  for (int notch = 0; notch < notches; ++notch) FormMouseWheelUp();
  for (int notch = 0; notch > notches; --notch) FormMouseWheelDown();
  QWidget::wheelEvent(event);
}

void MainForm::FormMouseWheelDown() { m_details->Taller(); }

void MainForm::FormMouseWheelUp() { m_details->Shorter(); }

void MainForm::SetBold(QWidget* widget, bool bold) {
  QFont font = widget->font();
  font.setBold(bold);
  widget->setFont(font);
}
