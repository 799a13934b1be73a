#include "MainForm.h"

#include "ui_MainForm.h"

TMainForm::TMainForm(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::MainForm>()) {
  ui->setupUi(this);
}

TMainForm::~TMainForm() = default;
