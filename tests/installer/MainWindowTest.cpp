// The installer window on the offscreen platform: controls, texts, colours, geometry, tab order,
// the stored component settings and the two modes.
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "archive/KSProperties.h"
#include "archive/Kestrel.h"
#include "installer/core/KestrelSettings.h"
#include "installer/qt/DirectoryListBox.h"
#include "installer/qt/DriveComboBox.h"
#include "installer/qt/Payload.h"
#include "installer/qt/TfrmMain.h"
#include "ui_frmMain.h"

namespace ks::inst::test {
namespace {

// The dark green is used for the form's edge, the Panel5 rule and several text colours. Colours
// are compared as lowercase hex names.
const char* Green = "#265527";

// Clears and syncs the Larkspur/Ferrovan settings. A TfrmMain built right after therefore finds no
// stored AppPath and starts in folder choice mode.
void ClearSettings() {
    QSettings S(QStringLiteral("Larkspur"), QStringLiteral("Ferrovan"));
    S.clear();
    S.sync();
}

// Each case is one expected control: its object name, its parent's object name, its geometry, its
// caption (nullptr means not checked), bold or not, and point size.
struct ControlCase {
    const char* Name;
    const char* Parent;
    QRect Geometry; // width/height 0: the control sizes itself, only the position is given
    const char* Text;
    bool Bold;
    int PointSize;
};

// Panel4 and pnlUpdate take the same rectangle inside Panel1, between the Panel3 header and the
// Panel2 button strip.
const ControlCase Controls[] = {
    {"Panel4", "Panel1", {0, 37, 597, 235}, nullptr, false, 8},
    {"Label1", "Panel4", {8, 9, 0, 0}, "Válassza ki, hová települjön a program", true, 8},
    {"btnUjMappa", "Panel4", {408, 209, 185, 22}, "Új mappa", false, 8},
    {"Drive", "Panel4", {240, 6, 209, 19}, nullptr, false, 8},
    {"Dir", "Panel4", {8, 30, 585, 177}, nullptr, false, 8},
    {"pnlUpdate", "Panel1", {0, 37, 597, 235}, nullptr, false, 8},
    {"Label4", "pnlUpdate", {16, 32, 569, 57}, nullptr, true, 8},
    {"Label5", "pnlUpdate", {16, 136, 569, 17}, "A telepítés helye:", true, 8},
    {"lblPath", "pnlUpdate", {16, 152, 569, 81}, nullptr, true, 12},
    {"Panel5", "pnlUpdate", {8, 109, 585, 2}, nullptr, false, 8},
    {"Panel2", "Panel1", {0, 272, 597, 58}, nullptr, false, 8},
    {"lblWait", "Panel2", {8, 19, 0, 0}, "Kérem várjon...", true, 12},
    {"btnRun", "Panel2", {325, 14, 163, 33}, "Telepítés indítása", true, 12},
    {"btnExit", "Panel2", {493, 14, 99, 33}, "Kilépés", true, 12},
    {"chkShortcut", "Panel2", {16, 3, 305, 17}, "Ikon létrehozása az asztalon", true, 8},
    {"Panel3", "Panel1", {0, 0, 597, 37}, nullptr, false, 8},
    {"Label2", "Panel3", {40, 2, 0, 0}, "GRAV Elektronikus pályázat kitöltő", true, 12},
    {"Label3", "Panel3", {56, 21, 0, 0}, "Telepítő", true, 8},
    {"Image1", "Panel3", {6, 3, 32, 32}, nullptr, false, 8},
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test starts from empty settings and a new form built from the payload bytes, so
        // the form is always in folder choice mode here.
        ClearSettings();
        Form = std::make_unique<TfrmMain>(PayloadBytes());
    }
    // Finds a child widget by object name, or null if there is none. The form itself is not among
    // its children.
    QWidget* W(const char* Name) { return Form->findChild<QWidget*>(QString::fromLatin1(Name)); }
    std::unique_ptr<TfrmMain> Form;
};

TEST_F(MainWindowTest, ControlsArePlacedCaptionedAndNested) {
    for (const ControlCase& C : Controls) {
        SCOPED_TRACE(C.Name);
        QWidget* Ctl = W(C.Name);
        ASSERT_NE(Ctl, nullptr);
        ASSERT_NE(Ctl->parentWidget(), nullptr);
        EXPECT_EQ(Ctl->parentWidget()->objectName().toStdString(), C.Parent);
        EXPECT_EQ(Ctl->pos(), C.Geometry.topLeft());
        // A zero width in the table means that only the position is checked.
        if (C.Geometry.width() > 0) {
            EXPECT_EQ(Ctl->size(), C.Geometry.size());
        }
        if (C.Text) {
            // The caption is read from a label or a button. Any other widget type leaves T empty,
            // so a caption given for it would fail.
            QString T;
            if (auto* L = qobject_cast<QLabel*>(Ctl))
                T = L->text();
            else if (auto* B = qobject_cast<QAbstractButton*>(Ctl))
                T = B->text();
            EXPECT_EQ(T.toStdString(), C.Text);
        }
        EXPECT_EQ(Ctl->font().bold(), C.Bold);
        EXPECT_EQ(Ctl->font().pointSize(), C.PointSize);
        // The layout asks for the classic dialog font; the toolkit falls back where it is missing.
        EXPECT_EQ(Ctl->font().family().toStdString(), "MS Sans Serif");
    }
    // Label4 has no text in the table, so its long two-paragraph text is checked here.
    EXPECT_EQ(
        Form->ui->Label4->text().toStdString(),
        "Az Ön számítógépén telepítve van a kitöltőprogram korábbi verziója. Az új verzió telepítése "
        "automatikusan lecseréli a régi verziót.\n\nA korábbi verzióval kitöltött adatlapok megmaradnak.");
    EXPECT_TRUE(Form->ui->Label4->wordWrap());
    EXPECT_TRUE(Form->ui->lblPath->wordWrap());
    EXPECT_TRUE(Form->ui->lblPath->alignment() & Qt::AlignHCenter);
}

TEST_F(MainWindowTest, WindowFrameAndHiddenControls) {
    EXPECT_EQ(Form->windowTitle().toStdString(), "  ");
    EXPECT_EQ(Form->size(), QSize(601, 334));
    // Equal minimum and maximum sizes fix the window at 601×334.
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
    const Qt::WindowFlags F = Form->windowFlags();
    EXPECT_FALSE(F & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(F & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(F & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(F & Qt::WindowSystemMenuHint);
    EXPECT_EQ(W("Panel1")->geometry(), QRect(2, 2, 597, 330)); // the form colour shows as a 2-pixel frame
    EXPECT_TRUE(Form->ui->chkShortcut->isChecked());
    EXPECT_TRUE(Form->ui->chkShortcut->isHidden());
    EXPECT_TRUE(Form->ui->lblWait->isHidden());
    // The header picture has to be loaded at 32×32, the same size as Image1's rectangle.
    EXPECT_EQ(Form->ui->Image1->pixmap().size(), QSize(32, 32));
}

TEST_F(MainWindowTest, Colours) {
    struct {
        const char* Name;
        QPalette::ColorRole Role;
        const char* Hex;
    } Cases[] = {
        {"TfrmMain", QPalette::Window, Green},   {"Panel1", QPalette::Window, "#c8e3fd"},
        {"Panel4", QPalette::Window, "#e4ecd0"}, {"pnlUpdate", QPalette::Window, "#e4ecd0"},
        {"Panel5", QPalette::Window, Green},     {"Panel2", QPalette::Window, "#c5da9e"},
        {"Panel3", QPalette::Window, "#c5da9e"}, {"Drive", QPalette::Base, "#d8edb4"},
        {"Dir", QPalette::Base, "#d8edb4"},      {"chkShortcut", QPalette::Window, "#ffff00"},
        {"Label1", QPalette::WindowText, Green}, {"lblPath", QPalette::WindowText, Green},
        {"btnRun", QPalette::ButtonText, Green}, {"Label2", QPalette::WindowText, Green},
    };
    for (const auto& C : Cases) {
        // The form is handled apart from the rest, because W searches only among the children.
        QWidget* Ctl = C.Name == std::string("TfrmMain") ? Form.get() : W(C.Name);
        ASSERT_NE(Ctl, nullptr) << C.Name;
        EXPECT_EQ(Ctl->palette().color(C.Role).name().toLower().toStdString(),
                  QString(C.Hex).toLower().toStdString())
            << C.Name;
    }
}

// During the run the buttons are disabled, and they must look it: another text colour, and
// another picture.
TEST_F(MainWindowTest, DisabledButtonsLookDisabled) {
    // The form is shown so that grab renders real pixels for each button.
    Form->show();
    for (QPushButton* B : {Form->ui->btnRun, Form->ui->btnExit, Form->ui->btnUjMappa}) {
        SCOPED_TRACE(B->objectName().toStdString());
        EXPECT_EQ(B->palette().color(QPalette::Active, QPalette::ButtonText).name().toStdString(), Green);
        EXPECT_NE(B->palette().color(QPalette::Disabled, QPalette::ButtonText).name().toStdString(), Green);
        const QImage On = B->grab().toImage();
        B->setEnabled(false);
        // The disabled button has to render different pixels from the enabled one, not only a
        // different palette entry.
        EXPECT_NE(B->grab().toImage(), On);
        B->setEnabled(true);
    }
}

TEST_F(MainWindowTest, TabOrder) {
    const QStringList Want = {"btnRun", "btnExit", "chkShortcut", "btnUjMappa", "Drive", "Dir"};
    QStringList Seen;
    QWidget* Cur = Form->ui->btnRun;
    // The loop follows the focus chain from btnRun and records each wanted name the first time it
    // appears. The 200-step cap ends the loop if the chain goes round without showing every name.
    for (int i = 0; i < 200 && Seen.size() < Want.size(); ++i, Cur = Cur->nextInFocusChain())
        if (Want.contains(Cur->objectName()) && !Seen.contains(Cur->objectName()))
            Seen << Cur->objectName();
    EXPECT_EQ(Seen, Want);
}

TEST_F(MainWindowTest, StoredComponentSettingsAreApplied) {
    ASSERT_NE(Form->Kestrel, nullptr);
    EXPECT_EQ(Form->Kestrel->Name(), "Kestrel");
    // Every stored setting is in force on the window's component (Boolean texts in any case).
    for (const auto& [Name, Value] : inst::KestrelSettings)
        EXPECT_EQ(QString::fromStdString(KSGetPropertyByName(*Form->Kestrel, Name)).toLower().toStdString(),
                  QString::fromUtf8(Value).toLower().toStdString())
            << Name;
}

TEST_F(MainWindowTest, FolderChoiceModeStartsBesideTheDocuments) {
    EXPECT_TRUE(Form->ui->pnlUpdate->isHidden());
    // The folder list starts at the cleaned home folder.
    EXPECT_EQ(Form->ui->Dir->Directory(), QDir::cleanPath(TestHome));
    EXPECT_FALSE(Form->ui->Drive->Drive().isEmpty());
    // The folder list's root matches the drive box's choice once that choice is cleaned.
    EXPECT_EQ(Form->ui->Dir->Drive(), QDir::cleanPath(Form->ui->Drive->Drive()));
    // isVisibleTo checks visibility relative to the form, so it works without showing the window.
    EXPECT_TRUE(Form->ui->btnUjMappa->isVisibleTo(Form.get()));
}

TEST(MainWindowMode, UpdateModeShowsTheStoredFolder) {
    // The accented name and trailing slash check that the label shows the stored text exactly.
    const QString App = TestHome + "/Régi telepítés/";
    QDir().mkpath(App);
    // The first pass stores AppPath with no program in it and must stay in folder choice mode. The
    // second pass adds Ferrovan.exe and must switch to update mode.
    for (bool WithExe : {false, true}) {
        if (WithExe) {
            QFile F(App + "Ferrovan.exe");
            // Opening for writing creates an empty file; the mode only needs the file to exist.
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        }
        {
            QSettings S(QStringLiteral("Larkspur"), QStringLiteral("Ferrovan"));
            S.setValue("AppPath", App);
        }
        // The form is built after the setting is written, so it sees the stored folder when it is
        // created.
        TfrmMain Form(PayloadBytes());
        EXPECT_EQ(!Form.ui->pnlUpdate->isHidden(), WithExe);
        if (WithExe) {
            EXPECT_EQ(Form.ui->lblPath->text(), App);
            EXPECT_FALSE(Form.ui->btnUjMappa->isVisibleTo(&Form));
        }
    }
    // The program and the settings are removed so that other tests start in folder choice mode.
    QFile::remove(App + "Ferrovan.exe");
    ClearSettings();
}

TEST(DirectoryList, MovesReReadsAndReRoots) {
    const QString Base = TestHome + "/dirlist";
    QDir().mkpath(Base + "/alfa");
    TDirectoryListBox Dir;
    Dir.SetDirectory(Base);
    EXPECT_EQ(Dir.Directory(), Base);
    auto Names = [&] {
        QStringList L;
        for (int i = 0; i < Dir.count(); ++i)
            L << Dir.item(i)->text().trimmed();
        return L;
    };
    EXPECT_TRUE(Names().contains("alfa"));
    // The list's first item is the root, here "/".
    EXPECT_EQ(Dir.item(0)->text(), "/");
    QDir().mkpath(Base + "/béta");
    // The list does not follow the disk on its own; only Update reads it again.
    EXPECT_FALSE(Names().contains("béta"));
    Dir.Update();
    EXPECT_TRUE(Names().contains("béta"));
    Dir.SetDirectory(Base + "/nincs ilyen"); // a missing folder leaves the list where it is
    EXPECT_EQ(Dir.Directory(), Base);
    // Activating an item opens it. MatchEndsWith is used because item texts may carry leading
    // spaces, which Names trims away.
    emit Dir.itemActivated(Dir.findItems("alfa", Qt::MatchEndsWith).value(0));
    EXPECT_EQ(Dir.Directory(), Base + "/alfa");
    Dir.SetDrive(Base + "/béta"); // a root the current folder is not below
    EXPECT_EQ(Dir.Directory(), Base + "/béta");
    // After re-rooting, the first item shows the root's last name, not its full path.
    EXPECT_EQ(Dir.item(0)->text(), "béta");

    TDriveComboBox Drive;
    ASSERT_GT(Drive.count(), 0);
    // The first entry of the drive box holds "/" as its data.
    EXPECT_EQ(Drive.itemData(0).toString(), "/");
    QStringList Seen;
    QObject::connect(&Drive, &TDriveComboBox::DriveChanged, [&](const QString& R) { Seen << R; });
    Drive.SetDrive(Base);
    EXPECT_EQ(Drive.Drive(), Base);
    // SetDrive emits DriveChanged exactly once, with the new root.
    EXPECT_EQ(Seen, QStringList{Base});
}

} // namespace
} // namespace ks::inst::test
