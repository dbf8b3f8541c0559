// The new-folder dialog on the offscreen platform: layout, key filter, length limit, the flow of
// ShowUjMappa with real folders.
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "installer/qt/LinuxOsServices.h"
#include "installer/qt/TfrmUjMappa.h"
#include "ui_frmUjMappa.h"

namespace ks::inst::test {
namespace {

TEST(UjMappaDialog, Layout) {
    TfrmUjMappa D;
    EXPECT_EQ(D.windowTitle().toStdString(), "Új mappa létrehozása");
    EXPECT_EQ(D.width(), 404);
    // The height is only a lower bound, because LayoutUjMappaLabels can make the client area
    // taller than 92 when the label lines are taller.
    EXPECT_GE(D.height(), 92);
    EXPECT_FALSE(D.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(D.palette().color(QPalette::Window).name(), "#e4ecd0");
    // One row per widget: its expected position and size, its text (nullptr skips the text check)
    // and whether its font is bold.
    struct {
        QWidget* W;
        QRect G; // width 0: sizes itself
        const char* Text;
        bool Bold;
    } Cases[] = {
        {D.ui->Label1, {8, 16, 0, 0}, "Adja meg az új mappa nevét", true},
        {D.ui->edtMappa, {8, 32, 386, 21}, nullptr, false},
        {D.ui->btnLetrehoz, {240, 60, 75, 25}, "Létrehoz", false},
        {D.ui->btnMegsem, {320, 60, 75, 25}, "Mégsem", false},
        // Label2 and Label3: placed from the measured text (LabelsNeverOverlap).
        {D.ui->Label2,
         {D.ui->Label2->x(), D.ui->Label2->y(), 0, 0},
         "A névben nem szerepelhetnek a következő karakterek:",
         false},
        {D.ui->Label3, {D.ui->Label3->x(), D.ui->Label3->y(), 0, 0}, "\\ / : * ? \" < > |", true},
    };
    // SCOPED_TRACE adds the widget's object name to any failure inside the loop, so a failed row
    // can be told from the others.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.W->objectName().toStdString());
        EXPECT_EQ(C.W->pos(), C.G.topLeft());
        // A zero width marks a widget that sizes itself, so only its position is compared.
        if (C.G.width()) {
            EXPECT_EQ(C.W->size(), C.G.size());
        }
        if (C.Text) {
            // Every row with text is either a label or a push button; qobject_cast gives null for
            // the other type, so the text is read through whichever cast succeeded.
            auto* L = qobject_cast<QLabel*>(C.W);
            auto* B = qobject_cast<QPushButton*>(C.W);
            EXPECT_EQ((L ? L->text() : B->text()).toStdString(), C.Text);
        }
        EXPECT_EQ(C.W->font().bold(), C.Bold);
        EXPECT_EQ(C.W->font().pointSize(), 8);
        EXPECT_EQ(C.W->palette().color(QPalette::WindowText).name(), "#265527");
    }
    EXPECT_EQ(D.ui->edtMappa->palette().color(QPalette::Base).name(), "#daedb6");
    // Neither button is the default one, so Return in the edit box is left to the dialog's own key
    // handling, which the UjMappaKeys cases check.
    EXPECT_FALSE(D.ui->btnLetrehoz->isDefault());
    EXPECT_FALSE(D.ui->btnMegsem->isDefault());
    // Tab order runs from the edit box to btnLetrehoz and then to btnMegsem.
    EXPECT_EQ(D.ui->edtMappa->nextInFocusChain(), D.ui->btnLetrehoz);
    EXPECT_EQ(D.ui->btnLetrehoz->nextInFocusChain(), D.ui->btnMegsem);
}

TEST(UjMappaDialog, KeyFilterAndLength) {
    TfrmUjMappa D;
    // SetText runs the change handler, so clearing the text disables btnLetrehoz before anything
    // is typed.
    D.SetText("");
    EXPECT_FALSE(D.ui->btnLetrehoz->isEnabled());
    // Each of the nine forbidden characters is refused as it is typed, leaving the ten letters.
    TypeText(D.ui->edtMappa, QString::fromUtf8("a\\b/c:d*e?f\"g<h>i|j"));
    EXPECT_EQ(D.ui->edtMappa->text(), "abcdefghij");
    EXPECT_TRUE(D.ui->btnLetrehoz->isEnabled());
    // Appending 12 characters to the 10 already there would make 22; the limit keeps 20, so the
    // last two digits are refused. Each accented letter counts as one character.
    TypeText(D.ui->edtMappa, QString::fromUtf8("őűáéíóüö0123"));
    EXPECT_EQ(D.ui->edtMappa->text().size(), 20);
    // The box is already full, so even a plain letter at the end is refused.
    TypeText(D.ui->edtMappa, "X"); // the 21st character
    EXPECT_EQ(D.ui->edtMappa->text().size(), 20);
    EXPECT_FALSE(D.ui->edtMappa->text().contains('X'));

    // A name of blanks alone trims to empty, so the button is disabled again.
    D.SetText("   ");
    EXPECT_FALSE(D.ui->btnLetrehoz->isEnabled());
}

// The forbidden-character line as the label draws it (Qt's own text layout, not the dialog's
// measurement): every line of Label2 shows, and none runs into Label3 or btnLetrehoz.
TEST(UjMappaDialog, LabelsNeverOverlap) {
    TfrmUjMappa D;
    // The dialog is shown so the label geometry is what the dialog uses on screen.
    D.show();
    QLabel* L2 = D.ui->Label2;
    QLabel* L3 = D.ui->Label3;
    // Qt's own layout of Label2's text, in its font and at its width, cross-checks the dialog's
    // measurement.
    QTextLayout Layout(L2->text(), L2->font(), L2);
    Layout.beginLayout();
    std::vector<QRectF> Lines;
    qreal Y = 0;
    for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
        Line.setLineWidth(L2->width());
        Line.setPosition(QPointF(0, Y));
        Y += Line.height();
        // Each rectangle is in dialog coordinates and uses the line's natural text width, not the
        // label width, so a short last line may legitimately sit beside Label3.
        Lines.push_back(QRectF(L2->x(), L2->y() + Line.y(), Line.naturalTextWidth(), Line.height()));
    }
    Layout.endLayout();
    ASSERT_FALSE(Lines.empty());
    // One pixel of slack covers rounding of the fractional line heights.
    EXPECT_LE(Y, L2->height() + 1) << "lines of Label2 are cut off";
    const QRectF R3(L3->geometry());
    EXPECT_GE(R3.width(), QFontMetrics(L3->font()).horizontalAdvance(L3->text()));
    // Each line is trimmed by a pixel at top and bottom so that a line merely touching Label3's
    // edge is not counted as an overlap.
    for (const QRectF& R : Lines)
        EXPECT_FALSE(R.adjusted(0, 1, 0, -1).intersects(R3))
            << "Label2 line at y " << R.y() << " width " << R.width() << " meets Label3 at x " << R3.x();
    for (QWidget* W : {static_cast<QWidget*>(L2), static_cast<QWidget*>(L3)}) {
        EXPECT_LE(W->geometry().right(), D.ui->btnLetrehoz->x()) << W->objectName().toStdString();
        EXPECT_LE(W->geometry().bottom(), D.height()) << W->objectName().toStdString();
    }
}

// Pasted, dropped and middle-clicked text goes through the typing filter and the limit of 20.
TEST(UjMappaDialog, PastedAndDroppedTextIsFiltered) {
    TfrmUjMappa D;
    D.show();
    D.SetText("");
    QLineEdit* E = D.ui->edtMappa;
    // Slashes, the colon, the star and the question mark are dropped while the dots are kept,
    // giving "..xyz".
    QApplication::clipboard()->setText(QStringLiteral("../x/y:z*?"));
    E->paste();
    EXPECT_EQ(E->text(), "..xyz");
    // Ctrl+V, over a selection, with more than the limit left after filtering.
    E->selectAll();
    // After the two stars are dropped the text is longer than 20 characters; the 20 kept are 9
    // letters, a blank and 10 more letters, replacing the whole selection.
    QApplication::clipboard()->setText(QString::fromUtf8("**Árvíztűrő tükörfúrógép és még"));
    QTest::keyClick(E, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(E->text(), QString::fromUtf8("Árvíztűrő tükörfúróg"));
    EXPECT_TRUE(D.ui->btnLetrehoz->isEnabled());
    // Full: a further paste inserts nothing.
    E->setCursorPosition(3);
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    E->paste();
    EXPECT_EQ(E->text(), QString::fromUtf8("Árvíztűrő tükörfúróg"));
    // Dropped text, with a line break, into a short name.
    D.SetText("ab");
    auto* Mime = new QMimeData;
    Mime->setText(QStringLiteral("c/d\ne|f"));
    // The drop point is near the right edge of the box, so the dropped text lands after "ab"; the
    // slash, line break and bar are dropped, leaving "cdef".
    const QPoint At(E->width() - 2, E->height() / 2);
    // Enter and move events come first, as a real drag delivers them, before the drop itself.
    QDragEnterEvent Enter(At, Qt::CopyAction, Mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(E, &Enter);
    QDragMoveEvent Move(At, Qt::CopyAction, Mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(E, &Move);
    QDropEvent Drop(QPointF(At), Qt::CopyAction, Mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(E, &Drop);
    EXPECT_EQ(E->text(), "abcdef");
    // The events do not own the mime data, so it is freed here after the last one.
    delete Mime;
    // A paste of forbidden characters alone leaves an empty name and the button disabled.
    D.SetText("");
    // All five characters are forbidden, so the name stays empty and btnLetrehoz stays disabled.
    QApplication::clipboard()->setText(QStringLiteral("\\/:*?"));
    E->paste();
    EXPECT_EQ(E->text(), "");
    EXPECT_FALSE(D.ui->btnLetrehoz->isEnabled());
}

// A disabled button is drawn with another text colour than an enabled one.
TEST(UjMappaDialog, DisabledButtonsLookDisabled) {
    TfrmUjMappa D;
    D.show();
    for (QPushButton* B : {D.ui->btnLetrehoz, D.ui->btnMegsem}) {
        EXPECT_NE(B->palette().color(QPalette::Disabled, QPalette::ButtonText),
                  B->palette().color(QPalette::Active, QPalette::ButtonText));
        // Rendering each button once enabled and once disabled checks that the palette difference
        // actually reaches the painted image.
        B->setEnabled(true);
        const QImage On = B->grab().toImage();
        B->setEnabled(false);
        const QImage Off = B->grab().toImage();
        EXPECT_NE(On, Off) << B->objectName().toStdString();
    }
}

struct KeyCase {
    const char* Name;
    const char* Text;
    Qt::Key Key;
    // Non-negative values are compared with QDialog::result() after the dialog has closed.
    int Result; // the dialog's result, -1: still open
};

// gtest uses this to print a case by its name in failure messages.
void PrintTo(const KeyCase& C, std::ostream* Os) {
    *Os << C.Name;
}

class UjMappaKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(UjMappaKeys, EnterAndEscapeClose) {
    const KeyCase& C = GetParam();
    TfrmUjMappa D;
    D.show();
    D.SetText(C.Text);
    // The key goes to the edit box, so its key handling decides whether the dialog closes.
    QTest::keyClick(D.ui->edtMappa, C.Key);
    if (C.Result < 0) {
        EXPECT_TRUE(D.isVisible());
    } else {
        EXPECT_FALSE(D.isVisible());
        EXPECT_EQ(D.result(), C.Result);
    }
}

// Return with an empty or blank name leaves the dialog open because btnLetrehoz is disabled, while
// Escape closes it either way; each instance is named from the Name field.
INSTANTIATE_TEST_SUITE_P(Keys, UjMappaKeys,
                         ::testing::Values(KeyCase{"EnterWithName", "uj", Qt::Key_Return, 1},
                                           KeyCase{"KeypadEnterWithName", "uj", Qt::Key_Enter, 1},
                                           KeyCase{"EnterWithBlanks", "   ", Qt::Key_Return, -1},
                                           KeyCase{"EnterEmpty", "", Qt::Key_Return, -1},
                                           KeyCase{"Escape", "uj", Qt::Key_Escape, 2},
                                           KeyCase{"EscapeEmpty", "", Qt::Key_Escape, 2}),
                         [](const auto& I) { return std::string(I.param.Name); });

// ShowUjMappa blocks in the modal dialog, so WhenModalShows registers the typing and the closing
// key to run once the dialog appears, and real folders are made under TestHome.
TEST(ShowUjMappa, CreatesTheTypedFolder) {
    TLinuxOsServices Os;
    const QString Parent = TestHome + "/ujmappa";
    // mkpath also succeeds when the parent is left over from an earlier run.
    QDir().mkpath(Parent);
    struct {
        const char* Typed;
        Qt::Key Key;
        QString Result;
    } Cases[] = {
        {"Új mappa", Qt::Key_Return, Parent + "/Új mappa"},
        {" szóköz ", Qt::Key_Return, Parent + "/ szóköz "},
        {"Új mappa", Qt::Key_Return, Parent + "/Új mappa"}, // exists now: still returned
        {"mégsem", Qt::Key_Escape, QString()},
        {"..", Qt::Key_Return, QString()}, // never the folder above
        {".", Qt::Key_Return, QString()},
    };
    // The rows run in order: the repeated "Új mappa" row relies on the first one having created
    // the folder.
    for (const auto& C : Cases) {
        WhenModalShows([&](QWidget* M) {
            auto* D = qobject_cast<TfrmUjMappa*>(M);
            ASSERT_NE(D, nullptr);
            // Every dialog must open with an empty name, even after an earlier call returned a
            // folder.
            EXPECT_TRUE(D->ui->edtMappa->text().isEmpty());
            TypeText(D->ui->edtMappa, QString::fromUtf8(C.Typed));
            QTest::keyClick(D->ui->edtMappa, C.Key);
        });
        const QString R = QString::fromStdString(ShowUjMappa(Parent.toStdString(), Os));
        EXPECT_EQ(R, C.Result) << C.Typed;
        // Any path returned must name an existing folder.
        if (!R.isEmpty()) {
            EXPECT_TRUE(QFileInfo(R).isDir());
        }
    }
    // The name typed before Escape must not have been created.
    EXPECT_FALSE(QFileInfo(Parent + "/mégsem").exists());
}

TEST(ShowUjMappa, CreationFailureGivesEmpty) {
    TLinuxOsServices Os;
    const QString Parent = TestHome + "/ujmappa-file";
    QFile F(Parent);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly)); // a file: no folder can be made below it
    F.close();
    // Typing "x" and pressing Return accepts the dialog, so the empty result comes from the failed
    // creation, not from a cancel.
    WhenModalShows([](QWidget* M) {
        auto* D = qobject_cast<TfrmUjMappa*>(M);
        TypeText(D->ui->edtMappa, "x");
        QTest::keyClick(D->ui->edtMappa, Qt::Key_Return);
    });
    EXPECT_EQ(ShowUjMappa(Parent.toStdString(), Os), "");
}

} // namespace
} // namespace ks::inst::test
