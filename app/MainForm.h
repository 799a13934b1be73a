#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class MainForm;
}

class TMainForm : public QWidget {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

 private:
  std::unique_ptr<Ui::MainForm> ui;
};
