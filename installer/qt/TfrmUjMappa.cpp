// TfrmUjMappa.cpp -- the new-folder dialog's Qt face.
#include "installer/qt/TfrmUjMappa.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "installer/qt/TfrmMain.h"

#include "ui_frmUjMappa.h"

namespace ks {

TfrmUjMappa* frmUjMappa = nullptr;

TfrmUjMappa::TfrmUjMappa(QWidget* Parent)
    : QDialog(Parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TfrmUjMappa>()) {
    ui->setupUi(this);
    ShowDisabledButtons(this);
    ui->Label1->adjustSize();
    LayoutLabels();
    // The limit of 20 characters is applied by FilterEdit to the filtered text, as typing would
    // apply it; the edit box's own limit would cut pasted text before its forbidden characters
    // are taken out.
    ui->edtMappa->setMaxLength(32767);
    ui->edtMappa->installEventFilter(this);
    connect(ui->edtMappa, &QLineEdit::textEdited, this, &TfrmUjMappa::FilterEdit);
    connect(ui->edtMappa, &QLineEdit::textChanged, this, [this] { inst::edtMappaChange(*this); });
    connect(ui->btnLetrehoz, &QPushButton::clicked, this,
            [this] { done(static_cast<int>(inst::TModalResult::OK)); });
    connect(ui->btnMegsem, &QPushButton::clicked, this,
            [this] { done(static_cast<int>(inst::TModalResult::Cancel)); });
    if (QScreen* S = screen())
        move(S->geometry().center() - rect().center());
}

TfrmUjMappa::~TfrmUjMappa() = default;

void TfrmUjMappa::LayoutLabels() {
    // Fractional advances rounded up: the label wraps on the unrounded sum, and a line that the
    // rounding makes look a pixel narrower would wrap there after all.
    // Measured on the labels themselves: their screen's resolution decides the advances.
    const QFontMetricsF Normal(ui->Label2->font(), ui->Label2), Bold(ui->Label3->font(), ui->Label3);
    const inst::TUjMappaLabels L = inst::LayoutUjMappaLabels(
        [&](const AnsiString& T, bool IsBold) {
            return static_cast<int>(
                std::ceil((IsBold ? Bold : Normal).horizontalAdvance(QString::fromStdString(T))));
        },
        static_cast<int>(std::ceil(std::max(Normal.lineSpacing(), Bold.lineSpacing()))));
    ui->Label2->setText(QString::fromUtf8(inst::ForbiddenCharsIntro));
    ui->Label2->setGeometry(L.Label2.Left, L.Label2.Top, L.Label2.Width, L.Label2.Height);
    ui->Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui->Label3->setText(QString::fromUtf8(inst::ForbiddenCharsCaption));
    ui->Label3->adjustSize();
    ui->Label3->move(L.Label3.Left, L.Label3.Top);
    setFixedSize(404, L.ClientHeight);
}

void TfrmUjMappa::FilterEdit(const QString& New) {
    const inst::TNameEdit E = inst::FilterNameEdit(FText.toStdString(), New.toStdString());
    FText = QString::fromStdString(E.Text);
    if (FText != New) {
        const QSignalBlocker Block(ui->edtMappa); // textChanged follows below, once
        ui->edtMappa->setText(FText);
        // The cursor counts UTF-16 units, the filter characters.
        ui->edtMappa->setCursorPosition(
            static_cast<int>(QString::fromUcs4(reinterpret_cast<const char32_t*>(FText.toUcs4().constData()),
                                               static_cast<qsizetype>(E.Cursor))
                                 .size()));
        inst::edtMappaChange(*this);
    }
}

void TfrmUjMappa::showEvent(QShowEvent* Event) {
    // Shown, the labels have their final screen and style: measured once more.
    LayoutLabels();
    if (QScreen* S = screen())
        move(S->geometry().center() - rect().center());
    QDialog::showEvent(Event);
}

bool TfrmUjMappa::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ui->edtMappa && Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        char32_t Key = 0;
        if (K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter)
            Key = 13;
        else if (K->key() == Qt::Key_Escape)
            Key = 27;
        else if (!K->text().isEmpty())
            Key = K->text().toUcs4().value(0);
        if (Key == 0)
            return QDialog::eventFilter(Watched, Event);
        const char32_t Typed = Key;
        inst::edtMappaKeyPress(*this, Key);
        // Enter and Escape never reach the edit box or the dialog's own key handling.
        if (Key == 0 || Typed == 13 || Typed == 27)
            return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmUjMappa::SetText(const AnsiString& Text) {
    FText = QString::fromStdString(Text);
    ui->edtMappa->setText(FText);
    inst::edtMappaChange(*this); // setText does not signal when the text stays the same
}
AnsiString TfrmUjMappa::Text() const {
    return ui->edtMappa->text().toStdString();
}
void TfrmUjMappa::SetCreateEnabled(bool Enabled) {
    ui->btnLetrehoz->setEnabled(Enabled);
}
bool TfrmUjMappa::CreateEnabled() const {
    return ui->btnLetrehoz->isEnabled();
}
void TfrmUjMappa::ClickCreate() {
    ui->btnLetrehoz->click();
}
void TfrmUjMappa::ClickCancel() {
    ui->btnMegsem->click();
}
inst::TModalResult TfrmUjMappa::ShowModal() {
    const int R = exec();
    return R == static_cast<int>(inst::TModalResult::OK)       ? inst::TModalResult::OK
           : R == static_cast<int>(inst::TModalResult::Cancel) ? inst::TModalResult::Cancel
                                                               : inst::TModalResult::None;
}

AnsiString ShowUjMappa(const AnsiString& aPath, inst::IOsServices& Os) {
    // A fresh instance every time. Nothing refers to the previous one any more, so it goes now
    // rather than piling up until the program ends.
    delete frmUjMappa;
    frmUjMappa = new TfrmUjMappa(QApplication::activeWindow());
    return inst::ShowUjMappa(aPath, *frmUjMappa, Os);
}

} // namespace ks
