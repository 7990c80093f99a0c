// The user window's texts in the faces the design names, measured with the real fonts: each fits
// the place the design gives it.

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>

#include "formtest.h"
#include "support/userswindow.h"

namespace {

class FontsTest : public formtest::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    ui::PixelFont();  // adds the Wine faces to the program's fonts
    ASSERT_TRUE(QFontDatabase::hasFamily("MS Sans Serif") && QFontDatabase::hasFamily("Tahoma"))
        << "the Wine faces are not in /usr/share/wine/fonts (fonts-wine is not installed)";
  }
  void TearDown() override {
    testsupport::CloseUsersWindow();
    FormTest::TearDown();
  }
  static QString Family(const QWidget* w) { return QFontInfo(w->font()).family(); }
  static int TextWidth(const QWidget* w, const QString& text) {
    return w->fontMetrics().horizontalAdvance(text);
  }
};

TEST_F(FontsTest, StatusBarButtonsAndTheCaptionLineAtASevenDigitCodeFitTheirDesignedWidths) {
  // The last user of the demonstration database of a million users.
  db_.InsertUser(1000000, "USUÁRIO DE DEMONSTRAÇÃO 1000000", "demo1000000@orvo.local");
  TFCadUsuario* f = testsupport::OpenUsersWindow();

  EXPECT_EQ(Family(f->LabInfo), "MS Sans Serif");
  ASSERT_EQ(f->LabInfo->text(), "1000000 - USUÁRIO DE DEMONSTRAÇÃO 1000000");
  EXPECT_EQ(f->LabInfo->size(), QSize(277, 16));
  EXPECT_LE(TextWidth(f->LabInfo, f->LabInfo->text()), f->LabInfo->contentsRect().width());

  for (int i = 0; i < f->StatusBar1->PanelCount(); ++i) {
    const QLabel* panel = f->StatusBar1->Panels(i);
    SCOPED_TRACE(panel->text().toStdString());
    EXPECT_EQ(Family(panel), "Tahoma");
    EXPECT_LE(TextWidth(panel, panel->text()), panel->contentsRect().width());
  }
  EXPECT_EQ(f->StatusBar1->Panels(5)->text(), "Esc - Fechar");
  EXPECT_EQ(f->StatusBar1->Panels(5)->width(), 70);

  for (ui::BitBtn* b : {f->btNovo, f->btAlterar, f->btExcluir, f->btSalvar, f->btCancelar}) {
    SCOPED_TRACE(b->text().toStdString());
    EXPECT_EQ(Family(b), "Liberation Sans");
    // Glyph, caption and the style's margins.
    EXPECT_LE(b->sizeHint().width(), b->width());
  }

  // Every label but the caption line and the notice line (boxes of a fixed size; the notice wraps
  // onto a second line) shows its whole text.
  EXPECT_EQ(Family(f->Label2), "MS Sans Serif");
  for (auto* label : f->findChildren<ui::Label*>()) {
    if (label == f->LabInfo || label == f->LabAviso) continue;
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_GE(label->width(), TextWidth(label, label->text()));
  }
}

TEST_F(FontsTest, ALabelRenamedByTheLayoutFileShowsItsWholeText) {
  db_.InsertUser(7, "ANA", "ana@orvo.com");
  WriteLayout("FCadUsuario", "[LABELS]\nLabel5=Nome completo:\nLabInfo=Registro\n");
  TFCadUsuario* f = testsupport::OpenUsersWindow();
  ASSERT_EQ(f->Label5->text(), "Nome completo:");
  EXPECT_EQ(f->Label5->pos(), QPoint(100, 9));
  EXPECT_GE(f->Label5->width(), TextWidth(f->Label5, "Nome completo:"));
  // The caption line keeps its designed size, whatever its text.
  EXPECT_EQ(f->LabInfo->text(), "Registro");
  EXPECT_EQ(f->LabInfo->size(), QSize(277, 16));
}

}  // namespace
