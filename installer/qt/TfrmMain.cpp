// TfrmMain.cpp -- the installer window's Qt face: its widgets, the component and the logic behind them.
#include "installer/qt/TfrmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "archive/KSProperties.h"
#include "archive/Kestrel.h"
#include "installer/core/KestrelInstallArchive.h"
#include "installer/qt/LinuxOsServices.h"
#include "installer/qt/TfrmUjMappa.h"
#include "platform/KSException.h"
#include "ui_frmMain.h"

// The icon lives in the face library's resources, which a static library must register itself.
static void InitInstallerResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, hence this wrapper at file scope.
    Q_INIT_RESOURCE(installer);
}

namespace ks {

TfrmMain* frmMain = nullptr;

// Only buttons that exist at the time of the call get the colour, so it must run after setupUi.
void ShowDisabledButtons(QWidget* Form) {
    for (QPushButton* B : Form->findChildren<QPushButton*>()) {
        QPalette Pal = B->palette();
        Pal.setColor(QPalette::Disabled, QPalette::ButtonText, DisabledTextColour);
        B->setPalette(Pal);
    }
}

namespace {
QString Q(const AnsiString& S) {
    return QString::fromStdString(S);
}
} // namespace

// When no Os is given, the Linux services are used.
TfrmMain::TfrmMain(std::span<const uint8_t> Payload, std::unique_ptr<inst::IOsServices> Os, QWidget* Parent)
    : QWidget(Parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TfrmMain>()), FOs(Os ? std::move(Os) : std::make_unique<TLinuxOsServices>()) {
    // The layouts ask for "MS Sans Serif"; where it is missing, a sans face of about its width
    // keeps the texts inside their controls.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    ui->setupUi(this);
    ShowDisabledButtons(this);
    setFixedSize(601, 334);
    // The caption is two blanks, which the layout file's reader trims away.
    setWindowTitle(QStringLiteral("  "));
    // The labels are sized to their texts once setupUi has set them.
    for (QWidget* L : {static_cast<QWidget*>(ui->Label1), static_cast<QWidget*>(ui->Label3),
                       static_cast<QWidget*>(ui->lblWait)})
        L->adjustSize();
    // The resources must be registered before the ":/" paths below can load.
    InitInstallerResources();
    ui->Image1->setPixmap(QPixmap(QStringLiteral(":/ferrovan/icon32.png")));
    setWindowIcon(QIcon(QStringLiteral(":/ferrovan/icon32.png")));

    // The order matters: the component exists first, then takes the settings stored on the form,
    // then the archive wraps it, and the logic holds references to this view, the services and the
    // archive.
    FKestrel = std::make_unique<TKestrel>(nullptr);
    FKestrel->SetName("Kestrel");
    Kestrel = FKestrel.get();
    // Reads the form's dynamic properties whose names begin with "Kestrel."; for example,
    // "Kestrel.Foo" = "x" sets the component's property Foo to "x".
    ApplyStoredKestrelSettings();
    FArchive = std::make_unique<inst::TKestrelInstallArchive>(*FKestrel);
    FLogic = std::make_unique<inst::TMainLogic>(*this, *FOs, *FArchive, Payload,
                                                [this](const AnsiString& P) { return ShowUjMappa(P, *FOs); });

    // A change of drive in the combo box moves the directory list to that drive.
    connect(ui->Drive, &TDriveComboBox::DriveChanged, ui->Dir, &TDirectoryListBox::SetDrive);
    connect(ui->btnRun, &QPushButton::clicked, this, &TfrmMain::btnRunClick);
    connect(ui->btnExit, &QPushButton::clicked, this, &TfrmMain::btnExitClick);
    connect(ui->btnUjMappa, &QPushButton::clicked, this, &TfrmMain::btnUjMappaClick);

    // FormCreate runs only after every connection is made, so the logic starts on a fully wired
    // view.
    FLogic->FormCreate();
    // Label2 gets its caption in FormCreate and sizes itself to it.
    ui->Label2->adjustSize();
    if (QScreen* S = screen())
        move(S->geometry().center() - rect().center());
}

// The objects are freed in this order because each holds references to the ones reset after it.
TfrmMain::~TfrmMain() {
    FLogic.reset();
    FArchive.reset();
    FKestrel.reset();
}

void TfrmMain::ApplyStoredKestrelSettings() {
    static const QByteArray Prefix("Kestrel.");
    for (const QByteArray& Name : dynamicPropertyNames())
        if (Name.startsWith(Prefix))
            KSSetPropertyByName(*FKestrel, Name.mid(Prefix.size()).toStdString(),
                                property(Name.constData()).toString().toStdString());
}

void TfrmMain::SetLabel2Caption(const AnsiString& Text) {
    ui->Label2->setText(Q(Text));
}
void TfrmMain::SetUpdatePanelVisible(bool Visible) {
    ui->pnlUpdate->setVisible(Visible);
    // The folder chooser under the update page cannot be reached, not even with the keyboard.
    ui->Panel4->setVisible(!Visible);
}
// isHidden follows the setVisible call even while the window is not yet shown, whereas isVisible
// would be false then.
bool TfrmMain::UpdatePanelVisible() const {
    return !ui->pnlUpdate->isHidden();
}
void TfrmMain::SetPathCaption(const AnsiString& Text) {
    ui->lblPath->setText(Q(Text));
}
AnsiString TfrmMain::PathCaption() const {
    return ui->lblPath->text().toStdString();
}
void TfrmMain::SetDrive(const AnsiString& Root) {
    // The block keeps DriveChanged, including the one SetDrive emits by hand, from moving the
    // directory list; the logic sets the list through SetDirDrive instead.
    const QSignalBlocker Block(ui->Drive);
    ui->Drive->SetDrive(Q(Root));
}
AnsiString TfrmMain::Drive() const {
    return ui->Drive->Drive().toStdString();
}
void TfrmMain::SetDirDrive(const AnsiString& Root) {
    ui->Dir->SetDrive(Q(Root));
}
void TfrmMain::SetDirDirectory(const AnsiString& Path) {
    ui->Dir->SetDirectory(Q(Path));
}
AnsiString TfrmMain::DirDirectory() const {
    return ui->Dir->Directory().toStdString();
}
void TfrmMain::DirUpdate() {
    ui->Dir->Update();
}
void TfrmMain::SetWaitVisible(bool Visible) {
    ui->lblWait->setVisible(Visible);
}
void TfrmMain::SetRunEnabled(bool Enabled) {
    ui->btnRun->setEnabled(Enabled);
}
void TfrmMain::SetExitEnabled(bool Enabled) {
    ui->btnExit->setEnabled(Enabled);
}
void TfrmMain::SetUjMappaEnabled(bool Enabled) {
    ui->btnUjMappa->setEnabled(Enabled);
}
bool TfrmMain::ShortcutChecked() const {
    return ui->chkShortcut->isChecked();
}
void TfrmMain::SetWindowEnabled(bool Enabled) {
    setEnabled(Enabled);
}
// Handling pending events lets the window repaint and respond during a long run.
void TfrmMain::ProcessMessages() {
    QApplication::processEvents();
}
void TfrmMain::ShowMessage(const AnsiString& Text) {
    QMessageBox Box(QMessageBox::NoIcon, QApplication::applicationName(), Q(Text), QMessageBox::Ok, this);
    Box.setObjectName(QStringLiteral("ShowMessageBox"));
    Box.exec();
}
void TfrmMain::CloseWindow() {
    close();
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
    // FLogic is checked because it may already be gone; while CanClose refuses, the close request
    // is ignored.
    if (FLogic && !FLogic->CanClose())
        Event->ignore();
    else
        QWidget::closeEvent(Event);
}

void TfrmMain::btnRunClick() {
    try {
        // Any std::exception from the run is shown in an error box instead of leaving the slot.
        FLogic->btnRunClick();
    } catch (const std::exception& E) {
        // The application's error box: the error's own text.
        QMessageBox Box(QMessageBox::Critical, QApplication::applicationName(), QString::fromUtf8(E.what()),
                        QMessageBox::Ok, this);
        Box.setObjectName(QStringLiteral("ErrorBox"));
        Box.exec();
    }
}
void TfrmMain::btnExitClick() {
    FLogic->btnExitClick();
}
void TfrmMain::btnUjMappaClick() {
    FLogic->btnUjMappaClick();
}

} // namespace ks
