/*
 * Drives the CNPJ lookup dialog TFPesquisaIBO with simulated keys and clicks against a local
 * httplib server. LookupTest builds the data module on a fresh database and points servicos.txt at
 * the server. It routes /v1/cnpj/<entry> to a hostile reply, a scripted reply or a default object,
 * in that order. LookupDialogTest shows the dialog on its own, bound as the user window binds it,
 * and LookupFromUserWindowTest opens it through the window's Ctrl+F. The checks read the grid
 * model, column widths, requests the server recorded, the cursor seen during a request, and
 * message boxes counted by ScriptedDialogs, which a test announces with ExpectMessage.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <utility>

#include "common/UFuncao.h"
#include "common/UFuncaoForms.h"
#include "data/UDM.h"
#include "forms/users/UCadUsuario.h"
#include "lookup/UPesquisaIBO.h"
#include "net/testserver.h"
#include "support/dialogs.h"
#include "support/tempdb.h"
#include "support/userswindow.h"
#include "support/widgets.h"

namespace {

// Status and body sent for a scripted entry.
struct Reply {
  int status;
  std::string body;
};

// What the CNPJ service on 127.0.0.1 answers, by the last segment of the path; anything else gets
// a one-member object.
const std::map<std::string, Reply> kReplies = {
    {"OBJ", {200, R"({"nome": "ACME LTDA", "cnpj": "11222333000181", "abertura": "01/02/2003"})"}},
    {"ARR", {200, R"([{"a": "1"}, {"b": "2", "a": "3"}])"}},
    {"WIDE", {200, R"({"m1": "1", "m2": "2", "m3": "3", "m4": "4", "m5": "5", "m6": "6", "m7": "7", "m8": "8",
               "m9": "9", "m10": "10", "m11": "11", "m12": "12"})"}},
    {"TEXT", {200, "<html><body>Aguarde</body></html>"}},
    {"FAIL", {500, R"({"message": "falhou"})"}},
};

// The data module on a fresh database with two users, servicos.txt pointing at a CNPJ service on
// 127.0.0.1, and scripted message boxes.
class LookupTest : public testsupport::DataModuleTest {
 protected:
  // Order matters: the base data module first, then the executable folder, which must be set
  // before servicos.txt is written there. The route goes on the server before Start.
  void SetUp() override {
    DataModuleTest::SetUp();
    SetExecutableDir(exeDir_.path());
    server_.server().Get(R"(/v1/cnpj/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on a server thread while the GUI thread waits for the reply, so the
      // cursor it reads is the one shown during the request; the field is atomic for that reason.
      cursorDuringRequest_ = ui::ScreenCursor();
      if (const auto special = hostile_.find(req.matches[1].str()); special != hostile_.end()) {
        special->second(res);
        return;
      }
      const auto it = kReplies.find(req.matches[1].str());
      // An entry in neither map gets the one-member "situacao" object, which is why ordinary
      // searches show that column.
      const Reply reply = it != kReplies.end() ? it->second : Reply{200, R"({"situacao": "ATIVA"})"};
      res.status = reply.status;
      res.set_content(reply.body, "application/json");
    });
    server_.Start();
    WriteServices(Services());
    db_.InsertUser(1, "ANA", "ana@orvo.com", "ANA");
    db_.InsertUser(2, "BETO", "beto@orvo.com", "BETO");
  }
  void TearDown() override {
    // Releases a SLOW handler that may still be looping, before the server and fixture go away.
    slowReleased_ = true;
    DM->cdsUsuario->Close();
    SetExecutableDir(QString());
    DataModuleTest::TearDown();
  }

  // The timeout defaults to 5 seconds. TRICKLE uses Services(2), whose whole-response limit shows
  // as 4 s.
  QByteArray Services(int timeout = 5) const {
    return "[CNPJ]\nHost=" + server_.host().toUtf8() + "\nTimeout=" + QByteArray::number(timeout) + "\n";
  }

  // Replaces the entry's text by typing, then presses Enter or clicks "Pesquisar".
  static void Search(TFPesquisaIBO* f, const QString& typed, bool enter = true) {
    // Each character goes in as a key event, so the entry's own key handling, such as
    // upper-casing, applies as it would for a user.
    f->EdCons->clear();
    for (const QChar c : typed) {
      // Qt's key codes of Latin-1 letters are their upper-case code points.
      QTest::sendKeyEvent(QTest::Click, f->EdCons, Qt::Key(c.toUpper().unicode()), QString(c),
                          Qt::NoModifier);
    }
    if (enter)
      QTest::keyClick(f->EdCons, Qt::Key_Return);
    else
      QTest::mouseClick(f->BtPesquisar, Qt::LeftButton);
  }
  // Header texts of the grid's model, the names the user sees.
  static QStringList Columns(TFPesquisaIBO* f) {
    QStringList names;
    const QAbstractItemModel* m = f->DBGrid1->model();
    for (int c = 0; c < m->columnCount(); ++c) names << m->headerData(c, Qt::Horizontal).toString();
    return names;
  }
  static QList<QStringList> Rows(TFPesquisaIBO* f) {
    QList<QStringList> rows;
    const QAbstractItemModel* m = f->DBGrid1->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      QStringList row;
      for (int c = 0; c < m->columnCount(); ++c) row << m->index(r, c).data().toString();
      rows << row;
    }
    return rows;
  }
  // Widths in pixels, one per model column.
  static QList<int> Widths(TFPesquisaIBO* f) {
    QList<int> widths;
    for (int c = 0; c < f->DBGrid1->model()->columnCount(); ++c) widths << f->DBGrid1->columnWidth(c);
    return widths;
  }
  // Paths in the order the server received them.
  std::vector<std::string> Targets() const {
    std::vector<std::string> targets;
    for (const auto& r : server_.requests()) targets.push_back(r.target);
    return targets;
  }

  // Truncate, so a shorter settings text never keeps the tail of a longer earlier one.
  void WriteServices(const QByteArray& bytes) {
    QFile services(exeDir_.filePath("servicos.txt"));
    ASSERT_TRUE(services.open(QIODevice::WriteOnly | QIODevice::Truncate));
    services.write(bytes);
  }

  // Replies no sound service sends, by the entry that asks for them; the SLOW one queues
  // whileHeld_ on the GUI thread and waits until the test lets it go (or 8 s).
  std::function<void()> whileHeld_;
  // Counts SLOW requests; the Enter pressed while one runs must not make a second.
  std::atomic<int> slowCalls_ = 0;
  std::atomic<bool> slowReleased_ = false;
  // An upper bound on what HUGE has sent, since it counts the block being written.
  std::atomic<size_t> hugeSent_ = 0;
  const std::map<std::string, std::function<void(httplib::Response&)>> hostile_ = {
      {"SLOW",
       [this](httplib::Response& res) {
         ++slowCalls_;
         // Queued to the GUI thread because this runs on a server thread; it only runs if the GUI
         // handles events while its request waits.
         if (whileHeld_) QMetaObject::invokeMethod(qApp, whileHeld_, Qt::QueuedConnection);
         // Capped at 8 s, so a dialog that never lets the request go still lets the test end.
         const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
         while (!slowReleased_ && std::chrono::steady_clock::now() < until)
           std::this_thread::sleep_for(std::chrono::milliseconds(10));
         res.set_content(R"({"lenta": "1"})", "application/json");
       }},
      {"HUGE",  // 50 MB of one string, of no announced length
       [this](httplib::Response& res) {
         // Chunked, with no length announced. The first call opens the object and the string, then
         // 64 KB blocks follow until the offset reaches 50 MB, and the last call closes the string
         // and the object.
         res.set_chunked_content_provider("application/json", [this](size_t offset, httplib::DataSink& sink) {
           static const std::string block(64 * 1024, 'x');
           if (offset >= 50u * 1024 * 1024) {
             sink.write("\"}", 2);
             sink.done();
             return true;
           }
           hugeSent_ = offset + block.size();
           return offset == 0 ? sink.write("{\"a\": \"", 7) : sink.write(block.data(), block.size());
         });
       }},
      {"TRICKLE",  // a byte every 200 ms, for 15 s
       [](httplib::Response& res) {
         // 75 spaces 200 ms apart, then "1", about 15 s in all. Each byte comes well within a read
         // time-out, so only the whole-response limit can end it.
         res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
           if (offset >= 75) {
             sink.write("1", 1);
             sink.done();
             return true;
           }
           std::this_thread::sleep_for(std::chrono::milliseconds(200));
           return sink.write(" ", 1);
         });
       }},
      {"DEEP",
       [](httplib::Response& res) {
         // The value of "nivel" is an array 100000 levels deep; the expected row shows it empty
         // and "FUNDO" read after it.
         const std::string deep = std::string(100000, '[') + std::string(100000, ']');
         res.set_content(R"({"nivel": )" + deep + R"(, "nome": "FUNDO"})", "application/json");
       }},
      {"DEEPARRAY",
       [](httplib::Response& res) {
         // The only object lies 100000 arrays down, not in the top-level array, so the grid ends
         // empty with no message.
         res.set_content(std::string(100000, '[') + R"({"a": "1"})" + std::string(100000, ']'),
                         "application/json");
       }},
      {"BADUTF8",
       [](httplib::Response& res) {
         // Declared UTF-8 but with bytes that are not; the expected row has U+FFFD in their place
         // and keeps the rest.
         res.set_content(
             "{\"nome\": \"A\xFF\xFE"
             "B\xC3\"}",
             "application/json; charset=utf-8");
       }},
      {"LATIN1",
       [](httplib::Response& res) {
         res.set_content("{\"municipio\": \"S\xC3O JO\xC3O\"}", "application/json; charset=iso-8859-1");
       }},
      {"CUT",  // announces 100 bytes, sends 20 and hangs up
       [](httplib::Response& res) {
         // Returning false after fewer bytes than the 100 announced ends the reply early; the
         // client reports a communication failure rather than parsing the part.
         res.set_content_provider(100, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
           const std::string part = R"({"nome": "INCOMPLE)";
           sink.write(part.data(), part.size());
           return false;
         });
       }},
      {"CUTJSON",
       [](httplib::Response& res) { res.set_content(R"([{"a": "1"}, {"b": )", "application/json"); }},
      {"MANY",  // one object of 50,000 distinct members
       [](httplib::Response& res) {
         // Members m0 to m49999 with numeric values: 50000 columns and one row.
         std::string body = "{";
         for (int i = 0; i < 50000; ++i)
           body += (i ? ", \"m" : "\"m") + std::to_string(i) + "\": " + std::to_string(i);
         res.set_content(body + "}", "application/json");
       }},
  };

  QTemporaryDir exeDir_;
  testnet::TestServer server_;
  // Reset before a search, so a value left from an earlier request can't pass a check.
  std::atomic<Qt::CursorShape> cursorDuringRequest_{ui::crDefault};
  testsupport::ScriptedDialogs dialogs_;
};

// The dialog shown on its own, bound to the users record set on user 2, as the user window binds it.
class LookupDialogTest : public LookupTest {
 protected:
  void SetUp() override {
    LookupTest::SetUp();
    // Opened on user 2 alone, the record the dialog must leave alone.
    DM->cdsUsuario->CommandText = QStringLiteral("select * from USUARIO where USU_COD = 2");
    DM->cdsUsuario->Open();
    dialog_ = new TFPesquisaIBO;
    dialog_->DoCreate();
    Bind();
    testsupport::ShowActive(dialog_);
  }
  void TearDown() override {
    // QPointer::data() is null once the dialog is gone, and deleting null does nothing.
    delete dialog_.data();
    LookupTest::TearDown();
  }
  // The five properties the opener sets. It is called again after a close, because closing clears
  // NomeTabela.
  void Bind() {
    dialog_->Conexao = DM->Connection;
    dialog_->Descricao = QStringLiteral("Código");
    dialog_->Chave = QStringLiteral("USU_COD");
    dialog_->Query = DM->cdsUsuario;
    dialog_->NomeTabela = QStringLiteral("USUARIO");
  }
  // What the selection must leave alone: the opener's record set.
  QString OpenerState() const {
    // Active flag, SQL, record count and the current user's name, joined by "|".
    db::RecordSet* q = DM->cdsUsuario;
    return QStringLiteral("%1|%2|%3|%4")
        .arg(q->Active())
        .arg(q->CommandText)
        .arg(q->RecordCount())
        .arg(q->Active() && !q->IsEmpty() ? q->FieldByName("USU_NOME")->AsString() : QString());
  }

  QPointer<TFPesquisaIBO> dialog_;
};

TEST_F(LookupDialogTest, TheWindowItsBandsKeysAndTabOrder) {
  TFPesquisaIBO* f = dialog_;
  EXPECT_EQ(f->Caption(), "Consulta de");
  EXPECT_EQ(f->size(), QSize(672, 436));
  EXPECT_EQ(f->minimumSize(), f->maximumSize());  // fixed size
  EXPECT_EQ(f->font().family(), "Arial");
  EXPECT_EQ(f->font().pixelSize(), 13);

  // Five full-width bands, one below the other.
  struct Band {
    QWidget* band;
    int top, height;
  };
  // Each band starts where the one above ends: 0+57=57, 57+23=80, 80+298=378, 378+39=417, and
  // 417+19=436, the window's height.
  for (const Band& b : {Band{f->Panel1, 0, 57}, Band{f->Panel2, 57, 23}, Band{f->DBGrid1, 80, 298},
                        Band{f->Panel3, 378, 39}, Band{f->StatusBar1, 417, 19}}) {
    SCOPED_TRACE(b.band->objectName().toStdString());
    EXPECT_EQ(b.band->geometry(), QRect(0, b.top, 672, b.height));
  }
  EXPECT_EQ(f->EdCons->geometry(), QRect(8, 26, 321, 24));
  EXPECT_EQ(f->BtPesquisar->text(), "Pesquisar");
  EXPECT_EQ(f->Button1->text(), "Limpar Consulta");
  EXPECT_EQ(f->Gauge1->geometry(), f->Panel2->contentsRect());
  EXPECT_EQ(f->StatusBar1->Panels(0)->text(), "ID:FPesquisaIBO");
  EXPECT_EQ(f->StatusBar1->Panels(1)->text(), "Esc - Sair");
  EXPECT_TRUE(f->CbConsultarPor->isHidden());
  EXPECT_TRUE(f->CbTipo->isHidden());

  // The grid is read-only and selects whole rows.
  EXPECT_EQ(f->DBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(f->DBGrid1->selectionBehavior(), QAbstractItemView::SelectRows);

  // The keys live in the context menu.
  ASSERT_EQ(f->PopupMenu1->Items().size(), 2);
  EXPECT_EQ(f->Focarentrada1->Caption(), "Focar entrada");
  EXPECT_EQ(f->Focarentrada1->ShortCut(), QKeySequence(Qt::Key_F3));
  EXPECT_EQ(f->Sair1->Caption(), "Sair");
  EXPECT_EQ(f->Sair1->ShortCut(), QKeySequence(Qt::Key_Escape));

  // Shown with the focus in the entry; Tab goes entry, button, grid, "Limpar Consulta", entry.
  EXPECT_EQ(QApplication::focusWidget(), f->EdCons);
  // Each Tab goes to whatever has focus, and the last one must bring focus back to the entry.
  for (QWidget* next : {static_cast<QWidget*>(f->BtPesquisar), static_cast<QWidget*>(f->DBGrid1),
                        static_cast<QWidget*>(f->Button1), static_cast<QWidget*>(f->EdCons)}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
}

// An empty entry, clicked or entered, sends nothing and shows "Informe o CNPJ". Blanks only are
// sent and arrive trimmed to an empty segment. Letters appear upper-case in the entry and are sent
// that way.
TEST_F(LookupDialogTest, TheSearchSendsTheEntryAsTypedTrimmedAndUpperCased) {
  struct Case {
    const char* name;
    QString typed;
    bool enter;          // Enter in the entry; otherwise a click on "Pesquisar"
    QString shown;       // the entry's text once typed
    std::string target;  // as the server received it; empty: nothing sent
  };
  const Case cases[] = {
      {"empty, clicked", "", false, "", ""},
      {"empty, Enter", "", true, "", ""},
      {"blanks only", "   ", true, "   ", "/v1/cnpj/"},
      {"punctuation as typed", " 12.345.678/0001-90 ", true, " 12.345.678/0001-90 ",
       "/v1/cnpj/12.345.678/0001-90"},
      {"letters in upper case", "abc-1ç", false, "ABC-1Ç", "/v1/cnpj/ABC-1%C3%87"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = server_.requests().size();
    dialogs_.Clear();
    // Only the empty cases may show a box.
    if (c.target.empty()) dialogs_.ExpectMessage();
    QSignalSpy returnPressed(dialog_->EdCons, &QLineEdit::returnPressed);
    cursorDuringRequest_ = ui::crDefault;

    Search(dialog_, c.typed, c.enter);

    EXPECT_EQ(dialog_->EdCons->text(), c.shown);
    // returnPressed is never emitted, so no second handler sees the Enter.
    EXPECT_EQ(returnPressed.count(), 0);  // Enter is swallowed by the entry
    // The wait cursor set during the request is gone once Search returns.
    EXPECT_EQ(ui::ScreenCursor(), ui::crDefault);
    const auto received = server_.requests();
    if (c.target.empty()) {
      EXPECT_EQ(received.size(), before);
      ASSERT_EQ(dialogs_.Count(), 1);
      EXPECT_EQ(dialogs_.Last().text, "Informe o CNPJ");
      EXPECT_EQ(dialogs_.Last().kind, ui::MsgDlgType::mtInformation);
      EXPECT_EQ(dialogs_.Last().buttons, ui::MsgDlgButtons::mbOK);
    } else {
      ASSERT_EQ(received.size(), before + 1);
      EXPECT_EQ(received.back().method, "GET");
      EXPECT_EQ(received.back().target, c.target);
      EXPECT_EQ(received.back().Header("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
      EXPECT_EQ(received.back().Header("Accept-Charset"), "UTF-8, *;q=0.8");
      EXPECT_EQ(cursorDuringRequest_.load(), Qt::WaitCursor);
      EXPECT_EQ(dialogs_.Count(), 0);
      EXPECT_EQ(Columns(dialog_), QStringList{"situacao"});
    }
  }
}

// The users record set has nine fields, so the first nine grid columns are 50 pixels wide. Only
// WIDE has more: m10 to m12, columns 9 to 11, get other widths. TEXT gives no columns at all.
TEST_F(LookupDialogTest, EachReplyReplacesTheGridAndTheOpenersFieldCountSetsTheFirstWidths) {
  ASSERT_EQ(DM->cdsUsuario->FieldCount(), 9);
  struct Case {
    const char* entry;
    QStringList columns;
    QList<QStringList> rows;
  };
  const Case cases[] = {
      {"OBJ", {"nome", "cnpj", "abertura"}, {{"ACME LTDA", "11222333000181", "01/02/2003"}}},
      {"ARR", {"a", "b"}, {{"1", ""}, {"3", "2"}}},
      {"WIDE",
       {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10", "m11", "m12"},
       {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}}},
      {"TEXT", {}, {}},  // not JSON: an empty grid, and the width step has no column to set
      {"OBJ", {"nome", "cnpj", "abertura"}, {{"ACME LTDA", "11222333000181", "01/02/2003"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Search(dialog_, c.entry);  // any failure would show an unexpected error box
    EXPECT_EQ(Columns(dialog_), c.columns);
    EXPECT_EQ(Rows(dialog_), c.rows);
    const QList<int> widths = Widths(dialog_);
    for (int i = 0; i < widths.size(); ++i) {
      if (i < 9)
        EXPECT_EQ(widths[i], 50) << "column " << i;
      else
        EXPECT_NE(widths[i], 50) << "column " << i;
    }
  }
  EXPECT_EQ(dialogs_.Count(), 0);
}

// After OBJ, FAIL shows one error box naming 500, restores the cursor, and keeps the dialog and
// the OBJ grid; the next search works without another box.
TEST_F(LookupDialogTest, AServerFailureIsReportedAndTheDialogGoesOn) {
  Search(dialog_, "OBJ");
  dialogs_.ExpectMessage();
  Search(dialog_, "FAIL");
  ASSERT_EQ(dialogs_.Count(), 1);
  EXPECT_EQ(dialogs_.Last().kind, ui::MsgDlgType::mtError);
  EXPECT_TRUE(dialogs_.Last().text.contains("500")) << dialogs_.Last().text.toStdString();
  EXPECT_EQ(ui::ScreenCursor(), ui::crDefault);
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(Columns(dialog_), (QStringList{"nome", "cnpj", "abertura"}));  // the last reply stays

  Search(dialog_, "ARR");
  EXPECT_EQ(Rows(dialog_), (QList<QStringList>{{"1", ""}, {"3", "2"}}));
  EXPECT_EQ(dialogs_.Count(), 1);
}

// A double-click or Enter on a row neither closes the dialog nor touches the opener's record set.
// "Limpar Consulta" leaves the rows shown and QuConsulta2 open.
TEST_F(LookupDialogTest, SelectingARowAndLimparConsultaChangeNothing) {
  Search(dialog_, "ARR");
  const QString opener = OpenerState();
  ASSERT_EQ(opener, "1|select * from USUARIO where USU_COD = 2|1|BETO");
  const QList<QStringList> shown = Rows(dialog_);

  QTableView* grid = dialog_->DBGrid1;
  const QRect cell = grid->visualRect(grid->model()->index(1, 0));
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(OpenerState(), opener);
  EXPECT_TRUE(dialog_->isVisible());

  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(OpenerState(), opener);
  EXPECT_TRUE(dialog_->isVisible());

  QTest::mouseClick(dialog_->Button1, Qt::LeftButton);
  EXPECT_EQ(Rows(dialog_), shown);
  EXPECT_TRUE(dialog_->QuConsulta2->Active());
  EXPECT_EQ(OpenerState(), opener);
  EXPECT_EQ(dialogs_.Count(), 0);
}

// F3 from the grid, "Limpar Consulta" or "Pesquisar" focuses the entry. Each way of closing hides
// the dialog, clears NomeTabela and closes QuConsulta, while the opener's record set stays open.
TEST_F(LookupDialogTest, F3FocusesTheEntryAndEscOrTheCloseBoxCloses) {
  for (QWidget* from : {static_cast<QWidget*>(dialog_->DBGrid1), static_cast<QWidget*>(dialog_->Button1),
                        static_cast<QWidget*>(dialog_->BtPesquisar)}) {
    from->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), from);
    QTest::keyClick(from, Qt::Key_F3);
    EXPECT_EQ(QApplication::focusWidget(), dialog_->EdCons) << from->objectName().toStdString();
  }

  struct Case {
    const char* name;
    std::function<void()> close;
  };
  const Case cases[] = {
      {"Esc in the entry", [&] { QTest::keyClick(dialog_->EdCons, Qt::Key_Escape); }},
      {"Esc in the grid", [&] { QTest::keyClick(dialog_->DBGrid1, Qt::Key_Escape); }},
      {"close box", [&] { dialog_->close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // After a case closes the dialog, it is bound and shown again for the next one.
    if (!dialog_->isVisible()) {
      Bind();
      testsupport::ShowActive(dialog_);
    }
    ASSERT_TRUE(dialog_->isVisible());
    c.close();
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_TRUE(dialog_->NomeTabela.isEmpty());
    EXPECT_FALSE(dialog_->QuConsulta->Active());
  }
  EXPECT_TRUE(DM->cdsUsuario->Active());
}

TEST_F(LookupDialogTest, WhileARequestRunsTheWindowRepaintsAndEscClosesIt) {
  Search(dialog_, "ARR");
  const QList<QStringList> earlier = Rows(dialog_);

  // Once the server holds the request, a band is asked to repaint and Enter asks for a second
  // search (ignored while one runs); the band's next paint presses Esc. Both steps run only if
  // the window takes events while it waits: otherwise the search ends with the reply.
  struct PaintWatch : QObject {
    std::function<void()> onPaint;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint && onPaint)
        QMetaObject::invokeMethod(qApp, std::exchange(onPaint, {}), Qt::QueuedConnection);
      // False lets the paint go on as usual.
      return false;
    }
  } watch;
  dialog_->Panel3->installEventFilter(&watch);
  bool waitingAtEsc = false;
  whileHeld_ = [&] {
    watch.onPaint = [&] {
      // True only if Esc comes while the one SLOW request is still held by the server.
      waitingAtEsc = slowCalls_ == 1 && !slowReleased_;
      QTest::keyClick(dialog_->EdCons, Qt::Key_Escape);
    };
    dialog_->Panel3->update();
    QTest::keyClick(dialog_->EdCons, Qt::Key_Return);
  };

  Search(dialog_, "SLOW");
  // Cleared so no later SLOW request posts these steps again.
  whileHeld_ = nullptr;

  // Read before the release below, since releasing sets the same flag.
  const bool serverStillHolding = !slowReleased_;
  slowReleased_ = true;
  EXPECT_TRUE(waitingAtEsc);
  EXPECT_TRUE(serverStillHolding);  // the search ended on Esc, not on the reply
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_TRUE(dialog_->NomeTabela.isEmpty());
  EXPECT_EQ(ui::ScreenCursor(), ui::crDefault);
  EXPECT_EQ(dialogs_.Count(), 0);  // leaving is no failure to report
  EXPECT_EQ(Rows(dialog_), earlier);
  // The Enter pressed during the request did not start a second one.
  EXPECT_EQ(slowCalls_.load(), 1);
}

// Replies and settings files no sound service or operator would make: each one is shown or refused
// with a message, and the dialog goes on to the next search.
TEST_F(LookupDialogTest, HostileRepliesAndSettingsAreShownOrRefusedAndTheDialogGoesOn) {
  // Each case first searches OBJ, so the grid holds a known reply. It then writes the case's
  // servicos.txt and searches the hostile entry. A refused reply shows one error box and keeps the
  // OBJ grid; an accepted one replaces it silently.
  QStringList wide;
  QStringList wideValues;
  // The 50000 names and values MANY must produce.
  for (int i = 0; i < 50000; ++i) {
    wide << QStringLiteral("m%1").arg(i);
    wideValues << QString::number(i);
  }
  const QString host = server_.host();
  const QString services = exeDir_.filePath("servicos.txt");
  struct Case {
    const char* entry;
    QByteArray services;  // servicos.txt for this search; empty: the fixture's
    QStringList columns;  // the grid afterwards
    QList<QStringList> rows;
    QString failure;  // start of the message shown; empty: none
  };
  const QStringList objColumns = {"nome", "cnpj", "abertura"};
  const QList<QStringList> objRows = {{"ACME LTDA", "11222333000181", "01/02/2003"}};
  // HUGE is refused at the 4096 KB default, and TRICKLE with Timeout=2 stops at 4 s. In the last
  // case, NUL and control bytes after a sound line make the settings unreadable before anything is
  // sent.
  const Case cases[] = {
      {"HUGE",
       {},
       objColumns,
       objRows,
       QStringLiteral("A resposta do servidor %1 foi recusada: passa do tamanho máximo de 4096 KB.")
           .arg(host)},
      {"TRICKLE", Services(2), objColumns, objRows,
       QStringLiteral("Tempo esgotado: o servidor %1 não concluiu a resposta em 4 s.").arg(host)},
      {"DEEP", {}, {"nivel", "nome"}, {{"", "FUNDO"}}, {}},
      {"DEEPARRAY", {}, {}, {}, {}},
      {"BADUTF8", {}, {"nome"}, {{QStringLiteral("A\uFFFD\uFFFDB\uFFFD")}}, {}},
      {"LATIN1", {}, {"municipio"}, {{"SÃO JOÃO"}}, {}},
      {"CUTJSON", {}, {}, {}, {}},
      {"CUT", {}, objColumns, objRows, QStringLiteral("Falha na comunicação com o servidor %1.").arg(host)},
      {"MANY", {}, wide, {wideValues}, {}},
      {"OBJ", "[CNPJ]\nHost=" + host.toUtf8() + "\n" + QByteArray("\0\0\x01\x02", 4), objColumns, objRows,
       services + QStringLiteral(": o arquivo de configurações não pode ser lido")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Search(dialog_, "OBJ");
    dialogs_.Clear();
    // Written after the OBJ search, so that search always uses the fixture's file.
    WriteServices(c.services.isEmpty() ? Services() : c.services);
    if (!c.failure.isEmpty()) dialogs_.ExpectMessage();

    Search(dialog_, c.entry);

    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(ui::ScreenCursor(), ui::crDefault);
    if (c.failure.isEmpty()) {
      EXPECT_EQ(dialogs_.Count(), 0);
    } else {
      ASSERT_EQ(dialogs_.Count(), 1);
      EXPECT_EQ(dialogs_.Last().kind, ui::MsgDlgType::mtError);
      EXPECT_TRUE(dialogs_.Last().text.startsWith(c.failure)) << dialogs_.Last().text.toStdString();
    }
    EXPECT_EQ(Columns(dialog_), c.columns);
    EXPECT_EQ(Rows(dialog_), c.rows);
  }
  EXPECT_LT(hugeSent_.load(), 25u * 1024 * 1024);  // refused while it arrived, not once it was whole
}

// The user window's Ctrl+F runs the real search command.
class LookupFromUserWindowTest : public LookupTest {
 protected:
  // The users window closes before the base TearDown closes cdsUsuario.
  void TearDown() override {
    testsupport::CloseUsersWindow();
    LookupTest::TearDown();
  }
};

// Run twice: each Ctrl+F creates a new dialog, bound to the window's record set, and frees it when
// its modal run ends. The window then writes its caption line again and is still on user 2. Both
// runs send OBJ once.
TEST_F(LookupFromUserWindowTest, CtrlFOpensAFreshDialogAndTheCaptionLineIsRefreshedAfterIt) {
  testsupport::OpenUsersWindow();
  TFCadUsuario* users = FCadUsuario;
  ASSERT_EQ(users->LabInfo->text(), "2 - BETO");

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    testsupport::ShowActive(users);
    QPointer<TFPesquisaIBO> seen;
    testsupport::OnNextModal session([&](QWidget* modal) {
      // Taken first, so after the modal run the QPointer shows whether the dialog was freed.
      seen = FPesquisaIBO;
      ASSERT_EQ(modal, FPesquisaIBO);
      QApplication::setActiveWindow(modal);
      TFPesquisaIBO* f = FPesquisaIBO;
      // Earlier dialogs are gone, so this one has the plain name.
      EXPECT_EQ(f->Name(), "FPesquisaIBO");
      EXPECT_EQ(f->Conexao, DM->Connection);
      EXPECT_EQ(f->Descricao, users->Descricao);
      EXPECT_EQ(f->Chave, "USU_COD");
      EXPECT_EQ(f->NomeTabela, "USUARIO");
      EXPECT_EQ(f->Query, users->QUPai);
      EXPECT_EQ(QApplication::focusWidget(), f->EdCons);

      Search(f, "OBJ");
      EXPECT_EQ(Rows(f), (QList<QStringList>{{"ACME LTDA", "11222333000181", "01/02/2003"}}));
      // All three columns are 50 wide because the opener's field count covers them.
      EXPECT_EQ(Widths(f), (QList<int>{50, 50, 50}));
      f->DBGrid1->setFocus();
      QTest::keyClick(f->DBGrid1, Qt::Key_Return);
      EXPECT_TRUE(f->isVisible());

      users->LabInfo->setText(QStringLiteral("?"));  // the opener writes it again afterwards
      QTest::keyClick(f->DBGrid1, Qt::Key_Escape);
    });
    // Ctrl+F goes to the focused widget, or to the window when nothing in it has focus.
    QTest::keyClick(users->focusWidget() ? users->focusWidget() : users, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(session.Ran());
    EXPECT_EQ(FPesquisaIBO, nullptr);
    EXPECT_TRUE(seen.isNull());  // freed when its modal run ended
    EXPECT_EQ(ui::App()->FindComponent(QStringLiteral("FPesquisaIBO")), nullptr);
    EXPECT_EQ(users->LabInfo->text(), "2 - BETO");
    EXPECT_EQ(users->QUPai->FieldByName("USU_COD")->AsString(), "2");
  }
  // Exactly one OBJ request per run, and nothing else was sent.
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/v1/cnpj/OBJ", "/v1/cnpj/OBJ"}));
  EXPECT_EQ(dialogs_.Count(), 0);
}

}  // namespace
