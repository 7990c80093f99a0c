/*
 * Exercises the standard window TFPadrao through the fixture's TFTeste, mostly bound to the
 * USUARIO table of a temporary database. The four navigation buttons are pressed and the window is
 * checked for the shown record in the caption line LabInfo and for the enabled buttons given by
 * NavState. ControlarPn switches between browse mode 'S' and edit mode 'N', and the tests check
 * which bars, sheets and menu items follow. Other tests cover closing, shortcuts on windows
 * missing a record set or transaction, the layout file read at show and the design's geometry.
 * Dialogs are scripted: ExpectMessage lets one through, and the count proves nothing else
 * appeared.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QFile>
#include <QTest>

#include "formtest.h"
#include "platform/db/memtable.h"
#include "platform/error.h"
#include "support/widgets.h"

namespace {

using formtest::FormTest;
using formtest::NavState;
using formtest::Press;
using formtest::TabChain;
using formtest::TFTeste;

// Keys are inserted out of order and with gaps (1, 9, 5), so a move must follow key order rather
// than insertion order or a step of one.
TEST_F(FormTest, OpensOnTheHighestKeyAndNavigatesInKeyOrderAcrossGaps) {
  db_.InsertUser(1, "UM", "um@xx.com");
  db_.InsertUser(9, "NOVE", "nove@xx.com");
  db_.InsertUser(5, "CINCO", "cinco@xx.com");
  TFTeste* f = OpenUsers();
  EXPECT_EQ(f->LabInfo->text(), "9 - NOVE");
  // The four letters stand for First, Previous, Next and Last enabled, '-' for disabled; at the
  // highest key only First and Previous are enabled.
  EXPECT_EQ(NavState(f), "PA--");

  struct Step {
    ui::BitBtn* TFPadrao::*button;
    const char* shown;
    const char* buttons;
  };
  // A move past either end keeps the record and the pattern, with no dialog (checked after the
  // loop).
  const Step steps[] = {
      {&TFPadrao::btAnt, "5 - CINCO", "PAXU"},  // previous from 9 skips the gap
      {&TFPadrao::btAnt, "1 - UM", "--XU"},     // arrives at the first key
      {&TFPadrao::btAnt, "1 - UM", "--XU"},     // no previous: stays, pair still disabled
      {&TFPadrao::btProx, "5 - CINCO", "PAXU"},
      {&TFPadrao::btProx, "9 - NOVE", "PA--"},  // arrives at the last key
      {&TFPadrao::btProx, "9 - NOVE", "PA--"},  // no next: stays
      {&TFPadrao::btPri, "1 - UM", "--XU"},
      {&TFPadrao::btUlt, "9 - NOVE", "PA--"},
  };
  for (const Step& s : steps) {
    Press(f->*s.button);
    EXPECT_EQ(f->LabInfo->text(), s.shown);
    EXPECT_EQ(NavState(f), s.buttons) << "after " << (f->*s.button)->objectName().toStdString();
  }
  EXPECT_EQ(dialogs_.Count(), 0);
}

// With a single key both ends are the same record, so every move, whichever button, disables all
// four buttons and keeps key 3.
TEST_F(FormTest, WithOneRecordEveryMoveDisablesAllFourButtons) {
  db_.InsertUser(3, "TRES", "tres@xx.com");
  TFTeste* f = OpenUsers();
  for (ui::BitBtn* b : {f->btPri, f->btAnt, f->btProx, f->btUlt}) {
    Press(b);
    EXPECT_EQ(NavState(f), "----") << b->objectName().toStdString();
    EXPECT_EQ(f->LabInfo->text(), "3 - TRES");
  }
}

// btPriClick is sent a button tagged 7, outside the design's tags 0 to 3 of First, Previous, Next
// and Last. The record stays at 5, yet the buttons are recomputed: btPri, disabled by hand just
// before, comes back enabled.
TEST_F(FormTest, AButtonWithAnotherTagDoesNotMoveButRecomputesTheButtons) {
  db_.InsertUser(1, "UM", "um@xx.com");
  db_.InsertUser(5, "CINCO", "cinco@xx.com");
  db_.InsertUser(9, "NOVE", "nove@xx.com");
  TFTeste* f = OpenUsers();
  Press(f->btAnt);
  f->btPri->setEnabled(false);
  auto* other = f->Create<ui::BitBtn>("btOutro", f->pnPesquisa);
  ui::SetTag(other, 7);
  ui::OnClick(other, [f, other] { f->btPriClick(other); });
  Press(other);
  EXPECT_EQ(f->LabInfo->text(), "5 - CINCO");
  EXPECT_EQ(NavState(f), "PAXU");
}

// An empty table still opens the record set; the caption line stays empty and no move changes the
// buttons or shows a dialog.
TEST_F(FormTest, AnEmptyTableOpensWithoutARecordAndMovesEndSilently) {
  TFTeste* f = OpenUsers();
  EXPECT_TRUE(f->QUPai->Active());
  EXPECT_TRUE(f->QUPai->IsEmpty());
  EXPECT_EQ(f->LabInfo->text(), "");
  const std::string before = NavState(f);
  for (ui::BitBtn* b : {f->btPri, f->btAnt, f->btProx, f->btUlt}) Press(b);
  EXPECT_EQ(NavState(f), before);
  EXPECT_EQ(dialogs_.Count(), 0);
}

// Key 12 is inserted through a second connection after the window opened on 5. Last still reaches
// it, so the ends are read at each move, not kept from the opening.
TEST_F(FormTest, ARecordInsertedThroughAnotherConnectionIsReachedByTheNextMoves) {
  db_.InsertUser(1, "UM", "um@xx.com");
  db_.InsertUser(5, "CINCO", "cinco@xx.com");
  TFTeste* f = OpenUsers();
  EXPECT_EQ(NavState(f), "PA--");
  auto other = db_.Connect();
  db::SqlQuery q;
  q.SetConnection(other.get());
  q.SQL << "insert into USUARIO (USU_COD, USU_NOME, USU_EMAIL, USU_PAINEL) values (12, 'DOZE', 'd@xx.com', "
           "'USER')";
  q.ExecSQL();
  Press(f->btAnt);
  EXPECT_EQ(f->LabInfo->text(), "1 - UM");
  EXPECT_EQ(NavState(f), "--XU");
  Press(f->btUlt);
  EXPECT_EQ(f->LabInfo->text(), "12 - DOZE");
  EXPECT_EQ(NavState(f), "PA--");
  // ... and a table emptied meanwhile leaves the window without a record, not with an error.
  db_.Exec("delete from USUARIO");
  // Moving after the table was emptied empties the record set, but the caption line keeps the last
  // record shown.
  Press(f->btPri);
  EXPECT_TRUE(f->QUPai->IsEmpty());
  EXPECT_EQ(f->LabInfo->text(), "12 - DOZE");
}

// The caption line is "key - name" and is left empty when either is null, checked on a table TESTE
// through a local chain of query, provider, record set and data source.
TEST_F(FormTest, CaptionLineWithNullNameOrNullKey) {
  db_.Exec("CREATE TABLE TESTE (CODIGO INTEGER, NOME VARCHAR(30))");
  db_.Exec("INSERT INTO TESTE VALUES (1, 'UM')");
  db_.Exec("INSERT INTO TESTE VALUES (2, NULL)");
  db_.Exec("INSERT INTO TESTE VALUES (NULL, 'SEM CHAVE')");
  db::SqlQuery source;
  source.SetConnection(DM->Connection);
  db::Provider provider;
  provider.SetDataSet(&source);
  db::RecordSet cds;
  cds.SetProvider(&provider);
  db::DataSource ds;
  ds.SetDataSet(&cds);

  // The window opens on the highest key, 2, whose name is null.
  TFTeste* f = Open(new TFTeste(&ds, "TESTE", "CODIGO", "NOME"));
  EXPECT_EQ(f->LabInfo->text(), "");  // key 2 has no name
  Press(f->btPri);
  EXPECT_EQ(f->LabInfo->text(), "1 - UM");
  // The record set is reopened on the only row with a null key, and CarregarLabInfo redraws the
  // caption from it.
  cds.Close();
  cds.CommandText = "select * from TESTE where CODIGO is null";
  cds.Open();
  f->CarregarLabInfo();
  EXPECT_EQ(f->LabInfo->text(), "");
  // The window is deleted before the local objects it is bound to go out of scope, and forms_ is
  // cleared so the fixture keeps no pointer to it.
  delete f;
  forms_.clear();
}

// A sheet tagged 1 is added next to tsDadosGerais (tag 0): the tagged sheet is enabled only in
// browse mode, the data sheet only in edit mode.
TEST_F(FormTest, ModeSwitchSetsPanelsSheetsAndMenuItems) {
  TFTeste* f = OpenUsers();
  auto* browseSheet = new ui::TabSheet;
  f->pgGeral->AddComponent(browseSheet);
  ui::SetTag(browseSheet, 1);
  browseSheet->SetPageControl(f->pgGeral);

  struct Mode {
    char code;
    bool browse;
  };
  // Each mode is checked for the bars, both sheets and the menu items, the editing pair Salvar1
  // and Cancelar1 being enabled only in edit mode.
  for (Mode m : {Mode{'N', false}, Mode{'S', true}}) {
    SCOPED_TRACE(m.code);
    f->ControlarPn(m.code);
    EXPECT_EQ(!f->pnPesquisa->isHidden(), m.browse);
    EXPECT_EQ(!f->pnNovo->isHidden(), m.browse);
    EXPECT_EQ(!f->pnSalvar->isHidden(), !m.browse);
    EXPECT_EQ(f->tsDadosGerais->isEnabled(), !m.browse);
    EXPECT_EQ(browseSheet->isEnabled(), m.browse);
    for (ui::MenuItem* item : {f->Novo1, f->Alterar1, f->Excluir1, f->Pesquisar1, f->Localizar1, f->Fechar1})
      EXPECT_EQ(item->isEnabled(), m.browse) << item->objectName().toStdString();
    for (ui::MenuItem* item : {f->Salvar1, f->Cancelar1})
      EXPECT_EQ(item->isEnabled(), !m.browse) << item->objectName().toStdString();
  }
  // A disabled button keeps its menu item disabled in browse mode.
  f->btExcluir->setEnabled(false);
  // A menu item also follows its button: with btExcluir disabled, Excluir1 stays disabled in
  // browse mode while Alterar1 follows the mode.
  f->ControlarPn('S');
  EXPECT_FALSE(f->Excluir1->isEnabled());
  EXPECT_TRUE(f->Alterar1->isEnabled());
}

TEST_F(FormTest, CloseIsRefusedInEditModeAndClosesTheRecordSetInBrowseMode) {
  db_.InsertUser(1, "UM", "um@xx.com");
  TFTeste* f = OpenUsers();
  testsupport::ShowActive(f);
  f->ControlarPn('N');

  // Escape is the shortcut of Fechar1, which edit mode disables, so the key neither closes the
  // window nor shows a dialog.
  QTest::keyClick(f, Qt::Key_Escape);  // "Fechar" is disabled in edit mode: nothing happens
  EXPECT_TRUE(f->isVisible());
  dialogs_.ExpectMessage();
  // The frame's close box in edit mode is refused with one information message.
  f->close();  // the frame's close box
  EXPECT_TRUE(f->isVisible());
  ASSERT_EQ(dialogs_.Count(), 1);
  EXPECT_EQ(dialogs_.Last().text, QString("Salve ou Cancele a Operação!"));
  EXPECT_EQ(dialogs_.Last().kind, ui::MsgDlgType::mtInformation);
  // btSairClick in edit mode also leaves the window open and the record set active.
  f->btSairClick();
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->QUPai->Active());

  // In browse mode Escape closes the window and closes QUPai with it.
  f->ControlarPn('S');
  QTest::keyClick(f, Qt::Key_Escape);
  EXPECT_FALSE(f->isVisible());
  EXPECT_FALSE(f->QUPai->Active());

  // Reopened and shown again to check that the close box does the same in browse mode.
  f->QUPai->Open();
  testsupport::ShowActive(f);
  f->close();
  EXPECT_FALSE(f->isVisible());
  EXPECT_FALSE(f->QUPai->Active());
}

// Enter in a bound edit moves the focus to the next control, DBEdit9, instead of emitting
// returnPressed. "ab" is typed after the existing "UM" and shown as "UMAB" because dbPadrao is in
// upper case.
TEST_F(FormTest, EnterInABoundEditMovesToTheNextControlAndTypesNothing) {
  db_.InsertUser(1, "UM", "um@xx.com");
  TFTeste* f = OpenUsers();
  testsupport::ShowActive(f);
  f->ControlarPn('N');
  // The transaction and Edit are started by hand so the field can take the typed text.
  DM->Transaction->StartTransaction();
  f->QUPai->Edit();
  f->dbPadrao->setFocus();
  QTest::keyClicks(f->dbPadrao, "ab");
  bool returnPressed = false;
  QObject::connect(f->dbPadrao, &QLineEdit::returnPressed, [&] { returnPressed = true; });
  QTest::keyClick(f->dbPadrao, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), f->DBEdit9);
  EXPECT_FALSE(returnPressed);
  EXPECT_EQ(f->dbPadrao->text(), "UMAB");
  // The field receives the text only once the focus moved to DBEdit9.
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->AsString(), "UMAB");  // written when the focus left
}

// Without a data source, creating the window shows a custom message, and the shown window then
// hides itself; QTRY_VERIFY polls through the event loop for that.
TEST_F(FormTest, WithoutADataSourceTheWindowSaysSoAndCloses) {
  dialogs_.ExpectMessage();
  TFTeste* f = Open(new TFTeste(nullptr, "USUARIO", "USU_COD", "USU_NOME"));
  ASSERT_EQ(dialogs_.Count(), 1);
  EXPECT_EQ(dialogs_.Last().text, QString("DBPadrao sem vínculo com a Query!"));
  EXPECT_EQ(dialogs_.Last().kind, ui::MsgDlgType::mtCustom);
  f->show();
  QTRY_VERIFY(!f->isVisible());
}

// Each shortcut on a window missing its record set or transaction either shows the one error
// report or does nothing. Either way no transaction stays active and the record set stays in
// browse.
TEST_F(FormTest, AWindowWithoutRecordSetOrTransactionReportsOrDoesNothingButNeverCrashes) {
  // A derived window that can be opened for a new record, bound to the users or to nothing, with
  // or without a transaction.
  struct TFSolta : TFTeste {
    TFSolta(db::DataSource* ds, bool transaction)
        : TFTeste(ds, "USUARIO", "USU_COD", "USU_NOME"), transaction_(transaction) {}
    // With transaction false, Transacao is cleared after the base FormCreate has run, leaving a
    // record set without a transaction.
    void FormCreate() override {
      TFTeste::FormCreate();
      if (!transaction_) Transacao = nullptr;
    }
    // Supplying a caption lets this window be opened with the caption "Novo"; the plain TFTeste
    // throws instead (see the test below).
    void setCaption() override { SetCaption("Cadastro Solto"); }
    bool transaction_;
  };
  db_.InsertUser(1, "UM", "um@xx.com");
  const QString unbound = "A janela FTeste não está vinculada a um conjunto de dados e a uma transação.";
  struct Case {
    const char* what;
    bool recordSet, transaction;
    bool editMode;  // the mode the key is pressed in
    QKeySequence key;
    bool reported;  // the default error report; otherwise nothing at all
  };
  // F2 is New, F3 Change, F4 Save, F5 Cancel and Ctrl+Del Delete, as in the design's menu. F4 and
  // F5 are pressed in edit mode, where Save and Cancel are enabled. Without a record set New and
  // Save report while Change, Cancel and Delete are silent; without a transaction only Cancel is
  // silent.
  const Case cases[] = {
      {"no record set, F2", false, true, false, Qt::Key_F2, true},
      {"no record set, F3", false, true, false, Qt::Key_F3, false},
      {"no record set, F4", false, true, true, Qt::Key_F4, true},
      {"no record set, F5", false, true, true, Qt::Key_F5, false},
      {"no record set, Ctrl+Del", false, true, false, Qt::CTRL | Qt::Key_Delete, false},
      {"no transaction, F2", true, false, false, Qt::Key_F2, true},
      {"no transaction, F3", true, false, false, Qt::Key_F3, true},
      {"no transaction, F4", true, false, true, Qt::Key_F4, true},
      {"no transaction, F5", true, false, true, Qt::Key_F5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a record set the window reports at creation; the Clear that follows leaves only the
    // shortcut's dialog to be counted.
    if (!c.recordSet) dialogs_.ExpectMessage();  // "DBPadrao sem vínculo com a Query!"
    auto* f = static_cast<TFSolta*>(Open(new TFSolta(c.recordSet ? DM->dsUsuario : nullptr, c.transaction)));
    dialogs_.Clear();
    if (c.editMode) f->ControlarPn('N');
    if (c.reported) dialogs_.ExpectMessage();
    // The shortcut counts as handled even when the action is refused.
    EXPECT_TRUE(f->DispatchShortCut(c.key));
    if (c.reported) {
      ASSERT_EQ(dialogs_.Count(), 1);
      EXPECT_EQ(dialogs_.Last().kind, ui::MsgDlgType::mtError);
      EXPECT_EQ(dialogs_.Last().text, unbound);
    } else {
      EXPECT_EQ(dialogs_.Count(), 0);
    }
    // A refused New or Change leaves browse mode as it was; Cancel always leads back to it.
    if (!c.editMode || c.key == QKeySequence(Qt::Key_F5)) {
      // After a refused New or Change, and after Cancel, the search bar is visible.
      EXPECT_FALSE(f->pnPesquisa->isHidden());
    }
    EXPECT_FALSE(DM->Transaction->Active());
    if (c.recordSet) {
      EXPECT_EQ(f->QUPai->state(), db::DataSet::State::Browse);
    }
    // Back to browse mode before closing, because closing is refused in edit mode.
    f->ControlarPn('S');
    Close(f);
    dialogs_.Clear();
  }

  // Opened with the caption "Novo": the show step reports it and the window stays in browse mode.
  for (bool recordSet : {false, true}) {
    // With no transaction, with or without a record set, the caption "Novo" at show is reported as
    // unbound. The window keeps its own caption and stays in browse mode.
    SCOPED_TRACE(recordSet ? "no transaction, caption Novo" : "no record set, caption Novo");
    if (!recordSet) dialogs_.ExpectMessage();
    auto* f = static_cast<TFSolta*>(Open(new TFSolta(recordSet ? DM->dsUsuario : nullptr, false)));
    dialogs_.Clear();
    dialogs_.ExpectMessage();
    f->SetCaption("Novo");
    f->show();
    ASSERT_EQ(dialogs_.Count(), 1);
    EXPECT_EQ(dialogs_.Last().text, unbound);
    EXPECT_EQ(f->Caption(), "Cadastro Solto");
    EXPECT_FALSE(f->pnPesquisa->isHidden());
    Close(f);
    dialogs_.Clear();
  }
}

// The caption "Novo" at show starts a new record: the window replaces the caption through
// setCaption, hides the search bar and starts a transaction. It then inserts, with the key already
// set.
TEST_F(FormTest, AWindowOpenedWithTheCaptionNovoStartsOnANewRecord) {
  struct TFNovo : TFTeste {
    using TFTeste::TFTeste;
    void setCaption() override { SetCaption("Cadastro de Teste"); }
  };
  db_.InsertUser(1, "UM", "um@xx.com");
  TFTeste* f = Open(new TFNovo(DM->dsUsuario, "USUARIO", "USU_COD", "USU_NOME"));
  f->SetCaption("Novo");
  f->show();
  EXPECT_EQ(f->Caption(), "Cadastro de Teste");
  EXPECT_TRUE(f->pnPesquisa->isHidden());
  EXPECT_EQ(f->QUPai->state(), db::DataSet::State::Insert);
  EXPECT_TRUE(DM->Transaction->Active());
  EXPECT_FALSE(DM->cdsUsuarioUSU_COD->IsNull());

  // A window that does not supply the caption is not opened that way: asking it says so.
  TFTeste plain(DM->dsUsuario, "USUARIO", "USU_COD", "USU_NOME");
  // The base TFTeste has no caption of its own, so asking it throws orvo::Error.
  EXPECT_THROW(plain.setCaption(), orvo::Error);
}

// The show step puts the window name in capitals after "ID: " in the first status panel ("FTeste"
// gives "FTESTE") and paints the edits of required fields cl3DLight.
TEST_F(FormTest, TheShowStepPaintsRequiredFieldsAndNamesTheWindow) {
  TFTeste* f = OpenUsers();
  f->show();
  EXPECT_EQ(f->StatusBar1->Panels(0)->text(), "ID: FTESTE");
  EXPECT_EQ(testsupport::Background(f->dbPadrao), ui::cl3DLight);  // USU_NOME is required
  EXPECT_EQ(testsupport::Background(f->DBEdit9), ui::cl3DLight);   // USU_COD too
  EXPECT_TRUE(!f->pnPesquisa->isHidden() && f->pnSalvar->isHidden());
  EXPECT_EQ(f->dbPadrao->DataSource(), DM->dsUsuario);
}

// The layout file FTeste_conf.afa in the program's folder has sections LABELS, DBEDITMASK and
// TABSHEET, matched to names regardless of case (btNOVO, DBPADRAO). Lines are skipped when they
// are comments, have no "=", name no control of the right kind or an invalid sheet name, or sit in
// another section.
TEST_F(FormTest, LayoutFileRenamesMasksAndAddsSheets) {
  WriteLayout("FTeste",
              "; comentário\n"
              "[LABELS]\n"
              "label1=Cód.:\n"
              "btNOVO=\n"
              "Novo1=NÃO É CONTROLE\n"
              "quNavMin=consulta\n"
              "NaoExiste=x\n"
              "linha sem igual\n"
              "[DBEDITMASK]\n"
              "DBPADRAO=>LLL;_\n"
              "Label1=999\n"
              "[TABSHEET]\n"
              "tbsEndereco=Endereço Residencial\n"
              "tbsVazia=\n"
              "tsObs=Observações = notas\n"
              "1invalido=X\n"
              "com espaco=X\n"
              "[OUTRA]\n"
              "Label1=outra seção\n");
  TFTeste* f = OpenUsers();
  f->show();
  EXPECT_EQ(f->Label1->text(), "Cód.:");
  // An empty entry empties the button's caption, while Novo1, a menu item and not a control, keeps
  // "Novo".
  EXPECT_EQ(f->btNovo->text(), "");
  EXPECT_EQ(f->Novo1->Caption(), "Novo");
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->EditMask(), ">LLL;_");
  EXPECT_EQ(f->dbPadrao->inputMask(), ">LLL;_");
  // "Label1=999" under DBEDITMASK names no bound edit, so no field gets a mask from it.
  EXPECT_EQ(DM->cdsUsuarioUSU_COD->EditMask(), "");

  // The design's one page plus the three valid names; "1invalido" and "com espaco" add no sheet.
  ASSERT_EQ(f->pgGeral->PageCount(), 4);
  EXPECT_EQ(f->pgGeral->Pages(1)->objectName(), "tbsEndereco");
  EXPECT_EQ(f->pgGeral->Pages(1)->Caption(), "Endereço Residencial");
  // An empty title falls back to the sheet's name.
  EXPECT_EQ(f->pgGeral->Pages(2)->Caption(), "tbsVazia");
  EXPECT_EQ(f->pgGeral->Pages(3)->objectName(), "tsObs");
  // The title is all that follows the first "=".
  EXPECT_EQ(f->pgGeral->Pages(3)->Caption(), "Observações = notas");
  // The added sheet is not reached through the window's FindComponent.
  EXPECT_EQ(f->FindComponent("tbsEndereco"), nullptr);  // owned by the page control
  // Added after the show step's mode switch: enabled until the next one.
  EXPECT_TRUE(f->pgGeral->Pages(1)->isEnabled());
  // Like tsDadosGerais, the added sheets are disabled in browse mode and enabled in edit mode.
  f->ControlarPn('S');
  EXPECT_FALSE(f->pgGeral->Pages(1)->isEnabled());
  f->ControlarPn('N');
  EXPECT_TRUE(f->pgGeral->Pages(2)->isEnabled());
  f->ControlarPn('S');
  // The window is deleted and forms_ cleared, so the next OpenUsers reads the new file.
  delete f;
  forms_.clear();

  // The mask lives on the field: an empty entry removes it; a window without a file keeps all.
  WriteLayout("FTeste", "[DBEDITMASK]\ndbPadrao=\n");
  // The empty mask entry clears the mask that the previous window left on the field.
  f = OpenUsers();
  f->show();
  EXPECT_EQ(DM->cdsUsuarioUSU_NOME->EditMask(), "");
  EXPECT_EQ(f->dbPadrao->inputMask(), "");
  QFile::remove(exeDir_.filePath("FTeste_conf.afa"));
  // With the file removed and the window renamed FOutra, no layout file is read: the design's
  // "Código:" and its single page remain.
  TFTeste* g = OpenUsers();
  g->setObjectName("FOutra");
  g->show();
  EXPECT_EQ(g->Label1->text(), "Código:");
  EXPECT_EQ(g->pgGeral->PageCount(), 1);
}

// Checks the design of a bare TFPadrao, bound to no data: name, size, font, context menu on
// right-click and a frame without minimize or maximize buttons.
TEST_F(FormTest, DesignOfTheStandardForm) {
  TFPadrao f;
  EXPECT_EQ(f.Name(), "FPadrao");
  EXPECT_EQ(f.Caption(), "FPadrao");
  EXPECT_EQ(f.size(), QSize(547, 406));
  EXPECT_EQ(f.font().family(), "Arial");
  EXPECT_EQ(f.font().pixelSize(), 13);
  // A right-click in the window opens its context menu.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(300, 200), f.mapToGlobal(QPoint(300, 200)));
  QApplication::sendEvent(&f, &rightClick);
  EXPECT_TRUE(f.PopupMenu1->isVisible());
  f.PopupMenu1->hide();
  EXPECT_FALSE(f.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(f.windowFlags() & Qt::WindowSystemMenuHint);

  // Controls: where they are, their tag, and a glyph (an icon) or a caption.
  enum Look { None, Glyph, GlyphAndCaption, Caption };
  struct Control {
    const char* name;
    const char* parent;
    QRect place;
    int tag;
    Look look;
    const char* caption;
  };
  // Places are relative to each control's parent. The navigation buttons carry tags 0 to 3 for
  // First, Previous, Next and Last, the same codes MoveWithEnds takes.
  const Control controls[] = {
      {"pnPesquisa", "FPadrao", {0, 0, 547, 44}, 0, None, ""},
      {"btPesq", "pnPesquisa", {5, 4, 50, 36}, 0, Glyph, ""},
      {"btPri", "pnPesquisa", {63, 4, 50, 36}, 0, Glyph, ""},
      {"btAnt", "pnPesquisa", {113, 4, 50, 36}, 1, Glyph, ""},
      {"btProx", "pnPesquisa", {163, 4, 50, 36}, 2, Glyph, ""},
      {"btUlt", "pnPesquisa", {213, 4, 50, 36}, 3, Glyph, ""},
      {"LabInfo", "pnPesquisa", {267, 12, 277, 16}, 0, Caption, ""},
      {"pnSuperior", "FPadrao", {0, 44, 547, 40}, 0, None, ""},
      {"pnNovo", "pnSuperior", {1, 1, 328, 38}, 0, None, ""},
      {"btNovo", "pnNovo", {4, 2, 90, 32}, 0, GlyphAndCaption, "Novo"},
      {"btAlterar", "pnNovo", {103, 2, 90, 32}, 0, GlyphAndCaption, "Alterar"},
      {"btExcluir", "pnNovo", {203, 2, 90, 32}, 0, GlyphAndCaption, "Excluir"},
      {"pnSalvar", "pnSuperior", {329, 1, 288, 38}, 0, None, ""},
      {"btSalvar", "pnSalvar", {4, 2, 90, 32}, 0, GlyphAndCaption, "Salvar"},
      {"btCancelar", "pnSalvar", {104, 2, 100, 32}, 0, GlyphAndCaption, "Cancelar"},
      {"pgGeral", "FPadrao", {0, 84, 547, 303}, 0, None, ""},
      {"Label1", "tsDadosGerais", {11, 10, 49, 16}, 0, Caption, "Código:"},
      {"dbPadrao", "tsDadosGerais", {11, 28, 121, 24}, 0, Caption, ""},
      {"StatusBar1", "FPadrao", {0, 387, 547, 19}, 0, None, ""},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    auto* w = qobject_cast<QWidget*>(f.FindComponent(c.name));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), c.name);
    EXPECT_EQ(w->parentWidget()->objectName(), c.parent);
    if (auto* label = qobject_cast<ui::Label*>(w); label && label != f.LabInfo && label != f.LabAviso) {
      // A label that sizes itself to its text: the design's size is its text's in the design's
      // font, which the metric-compatible face gives within a pixel.
      EXPECT_EQ(w->pos(), c.place.topLeft());
      EXPECT_NEAR(w->width(), c.place.width(), 1);
      EXPECT_NEAR(w->height(), c.place.height(), 1);
    } else {
      EXPECT_EQ(w->geometry(), c.place);
    }
    EXPECT_EQ(ui::Tag(w), c.tag);
    auto* button = qobject_cast<ui::BitBtn*>(w);
    // A control is a BitBtn exactly when its look includes a glyph.
    EXPECT_EQ(button != nullptr, c.look == Glyph || c.look == GlyphAndCaption);
    if (button) {
      EXPECT_FALSE(button->icon().isNull());
      EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
      if (c.look == GlyphAndCaption) {
        EXPECT_TRUE(button->font().bold());
        EXPECT_EQ(button->font().family(), "Arial");
        EXPECT_EQ(button->font().pixelSize(), 13);
      }
    }
    if (c.look != None) {
      EXPECT_EQ(ui::Text(w), QString::fromUtf8(c.caption));
    }
  }
  EXPECT_TRUE(f.pnSalvar->isHidden());
  EXPECT_EQ(f.LabInfo->font().family(), "MS Sans Serif");
  EXPECT_TRUE(f.LabInfo->font().bold());
  EXPECT_EQ(f.LabInfo->font().pixelSize(), 13);
  EXPECT_TRUE(f.Label1->font().bold());
  // dbPadrao puts typed text in upper case, and in the design it is bound to no data source.
  EXPECT_EQ(f.dbPadrao->CharCase(), ui::CharCase::UpperCase);
  EXPECT_EQ(f.dbPadrao->DataSource(), nullptr);
  ASSERT_EQ(f.pgGeral->PageCount(), 1);
  EXPECT_EQ(f.pgGeral->Pages(0), f.tsDadosGerais);
  EXPECT_EQ(f.tsDadosGerais->Caption(), "Dados Gerais");
  EXPECT_EQ(ui::Tag(f.tsDadosGerais), 0);
  EXPECT_EQ(f.btNovo->property("Hint").toString(), "Novo | F2");

  // The six status panels.
  struct Panel {
    const char* text;
    int width;
    Qt::Alignment alignment;
  };
  // Panel 0 names the window; the other five list the shortcut keys.
  const Panel panels[] = {
      {"ID: FPadrao", 140, Qt::AlignLeft},     {"F2 - Novo", 70, Qt::AlignHCenter},
      {"F3 - Alterar", 78, Qt::AlignHCenter},  {"F4 - Salvar", 76, Qt::AlignHCenter},
      {"F5 - Cancelar", 80, Qt::AlignHCenter}, {"Esc - Fechar", 70, Qt::AlignHCenter},
  };
  ASSERT_EQ(f.StatusBar1->PanelCount(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.StatusBar1->Panels(i)->text(), panels[i].text);
    EXPECT_EQ(f.StatusBar1->Panels(i)->width(), panels[i].width);
    EXPECT_EQ(f.StatusBar1->Panels(i)->alignment() & Qt::AlignHorizontal_Mask, panels[i].alignment);
  }

  // The context menu, in order.
  struct Item {
    const char* name;
    const char* caption;  // nullptr: a separator
    QKeySequence key;
  };
  // The context menu has two separators, N2 and N3, and the shortcuts used by the shortcut tests
  // above.
  const Item items[] = {
      {"Novo1", "Novo", Qt::Key_F2},
      {"Alterar1", "Alterar", Qt::Key_F3},
      {"Excluir1", "Excluir", Qt::CTRL | Qt::Key_Delete},
      {"Salvar1", "Salvar", Qt::Key_F4},
      {"Cancelar1", "Cancelar", Qt::Key_F5},
      {"N2", nullptr, {}},
      {"Pesquisar1", "Pesquisar", Qt::CTRL | Qt::Key_F},
      {"Localizar1", "Localizar", Qt::CTRL | Qt::Key_L},
      {"N3", nullptr, {}},
      {"Fechar1", "Fechar", Qt::Key_Escape},
  };
  const QList<ui::MenuItem*> menu = f.PopupMenu1->Items();
  ASSERT_EQ(menu.size(), std::size(items));
  for (size_t i = 0; i < std::size(items); ++i) {
    SCOPED_TRACE(items[i].name);
    EXPECT_EQ(menu[i]->objectName(), items[i].name);
    EXPECT_EQ(menu[i]->isSeparator(), items[i].caption == nullptr);
    if (!items[i].caption) continue;
    EXPECT_EQ(menu[i]->Caption(), items[i].caption);
    EXPECT_EQ(menu[i]->ShortCut(), items[i].key);
  }

  // Tab goes through the search bar, the record bars, the tabs and then the first sheet.
  const QList<QWidget*> order = {f.btPesq,
                                 f.btPri,
                                 f.btAnt,
                                 f.btProx,
                                 f.btUlt,
                                 f.btNovo,
                                 f.btAlterar,
                                 f.btExcluir,
                                 f.btSalvar,
                                 f.btCancelar,
                                 f.pgGeral->TabBar(),
                                 f.dbPadrao};
  // Tab from btPesq runs through the whole list in this order.
  EXPECT_EQ(TabChain(f.btPesq, order), order);

  // Shown: the frame fills the sheet, the status bar names the window and btPesq has the focus.
  testsupport::ShowActive(&f);
  // Once shown, Bevel1 fills the data sheet and the first status panel holds the name in capitals.
  EXPECT_EQ(f.Bevel1->geometry(), f.tsDadosGerais->rect());
  EXPECT_EQ(f.StatusBar1->Panels(0)->text(), "ID: FPADRAO");
  EXPECT_EQ(QApplication::focusWidget(), f.btPesq);
  f.close();
}

// Where the bars, the page control and the status bar sit in each mode, before the window is
// shown and once it is: the hidden bars take no room and the window takes the height of the rest.
TEST_F(FormTest, TheFrameFollowsTheMode) {
  // A null QRect means the control is hidden in that mode.
  struct Place {
    QChar mode;
    int windowHeight;
    QRect pnPesquisa, pnSuperior, pnNovo, pnSalvar, pgGeral, statusBar;
  };
  // In 'N' the 44-pixel search bar is hidden, so the window shrinks from 406 to 362. Everything
  // below moves up by 44, and pnSalvar takes pnNovo's place at x 1 with width 288. The third row
  // returns to 'S' to check that the switch undoes itself.
  const Place places[] = {
      {'S', 406, QRect(0, 0, 547, 44), QRect(0, 44, 547, 40), QRect(1, 1, 328, 38), QRect(), QRect(0, 84, 547, 303),
       QRect(0, 387, 547, 19)},
      {'N', 362, QRect(), QRect(0, 0, 547, 40), QRect(), QRect(1, 1, 288, 38), QRect(0, 40, 547, 303),
       QRect(0, 343, 547, 19)},
      {'S', 406, QRect(0, 0, 547, 44), QRect(0, 44, 547, 40), QRect(1, 1, 328, 38), QRect(), QRect(0, 84, 547, 303),
       QRect(0, 387, 547, 19)},
  };
  TFPadrao f;
  // The same modes are run before and after showing, so the layout does not depend on the window
  // having been shown.
  for (bool shown : {false, true}) {
    if (shown) testsupport::ShowActive(&f);
    for (const Place& p : places) {
      SCOPED_TRACE(std::string(shown ? "shown, mode " : "not shown, mode ") + char(p.mode.unicode()));
      f.ControlarPn(p.mode);
      EXPECT_EQ(f.height(), p.windowHeight);
      EXPECT_EQ(f.width(), 547);
      const std::pair<QWidget*, QRect> controls[] = {{f.pnPesquisa, p.pnPesquisa}, {f.pnSuperior, p.pnSuperior},
                                                     {f.pnNovo, p.pnNovo},         {f.pnSalvar, p.pnSalvar},
                                                     {f.pgGeral, p.pgGeral},       {f.StatusBar1, p.statusBar}};
      for (const auto& [control, place] : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        // A control is hidden exactly when its expected place is null.
        EXPECT_EQ(control->isHidden(), place.isNull());
        if (!place.isNull()) {
          EXPECT_EQ(control->geometry(), place);
        }
      }
    }
  }
  f.close();
}

}  // namespace
