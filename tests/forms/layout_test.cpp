#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <charconv>

#include "formtest.h"
#include "platform/ini/inifile.h"
#include "platform/ui/clock.h"
#include "support/widgets.h"

namespace {

// A window that offers the layout operations in its context menu, as a derived window would.
class TFLayout : public formtest::TFTeste {
 public:
  TFLayout() : TFTeste(DM->dsUsuario, "USUARIO", "USU_COD", "USU_NOME") {
    NovaGuia1 = Item("NovaGuia1", "Nova Guia", [this] { NovaGuia1Click(); });
    NovoCampoInteiro1 = Item("NovoCampoInteiro1", "Novo Campo Inteiro", [this] { NovoCampoInteiro1Click(); });
  }
  ui::MenuItem* NovaGuia1;
  ui::MenuItem* NovoCampoInteiro1;

 private:
  ui::MenuItem* Item(const char* name, const char* caption, std::function<void()> fn) {
    auto* item = Create<ui::MenuItem>(QString::fromLatin1(name), this);
    item->SetCaption(QString::fromUtf8(caption));
    item->OnClick(std::move(fn));
    PopupMenu1->Add(item);
    return item;
  }
};

// Month, second and millisecond, two, two and three digits.
QString StampOf(const QDateTime& t) {
  return QStringLiteral("%1%2%3")
      .arg(t.date().month(), 2, 10, QLatin1Char('0'))
      .arg(t.time().second(), 2, 10, QLatin1Char('0'))
      .arg(t.time().msec(), 3, 10, QLatin1Char('0'));
}

// True when `name` is `prefix`, the stamp of a millisecond from `from` to `to`, and `suffix`; a
// name already taken in that millisecond (two added within one) goes on with "_1", "_2"...
bool Stamped(const QString& name, const QString& prefix, const QDateTime& from, const QDateTime& to,
             const QString& suffix = {}) {
  static const QRegularExpression taken(QStringLiteral("_[1-9][0-9]*$"));
  QString stem = name;
  stem.remove(taken);
  for (QDateTime t = from; t <= to; t = t.addMSecs(1))
    if (name == prefix + StampOf(t) + suffix || stem == prefix + StampOf(t) + suffix) return true;
  return false;
}

class LayoutTest : public formtest::FormTest {
 protected:
  TFLayout* OpenLayout() {
    auto* f = static_cast<TFLayout*>(Open(new TFLayout));
    testsupport::ShowActive(f);
    return f;
  }
  QString LayoutPath() const { return exeDir_.filePath("FTeste_conf.afa"); }
  QByteArray LayoutBytes() const {
    QFile f(LayoutPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The file's line that starts with `key`.
  QString LayoutLine(const QString& key) const {
    for (const QString& line : QString::fromUtf8(LayoutBytes()).split('\n'))
      if (line.startsWith(key)) return line;
    return {};
  }
  // Adds an edit to `sheet`, the active page, and drags and resizes it with the mouse.
  void DragAnEdit(TFLayout* f, ui::TabSheet* sheet);
  // Adds a tab with the title typed; returns the name of the last page.
  QString AddTab(TFLayout* f, const QString& title) {
    dialogs_.ExpectInput(true, title);
    f->NovaGuia1->trigger();
    return f->pgGeral->Pages(f->pgGeral->PageCount() - 1)->objectName();
  }
};

TEST_F(LayoutTest, TheTitleDecidesWhetherATabIsAddedAndIsWrittenAsTyped) {
  WriteLayout("FTeste", "; guias\n[TABSHEET]\ntbsAntiga=Antiga\n");
  TFLayout* f = OpenLayout();
  ASSERT_EQ(f->pgGeral->PageCount(), 2);

  struct Case {
    const char* what;
    bool confirmed;
    const char* typed;
    bool adds;
  };
  const Case cases[] = {
      {"cancelled", false, "Endereço", false},    {"empty", true, "", false},
      {"blanks only", true, "  \t  ", false},     {"blanks around", true, "  Endereço  ", true},
      {"accents", true, "Ação Única çÇãõ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString typed = QString::fromUtf8(c.typed);
    const QByteArray fileBefore = LayoutBytes();
    const int pagesBefore = f->pgGeral->PageCount();
    dialogs_.Clear();
    dialogs_.ExpectInput(c.confirmed, typed);
    const QDateTime from = QDateTime::currentDateTime();
    f->NovaGuia1->trigger();
    const QDateTime to = QDateTime::currentDateTime();

    ASSERT_EQ(dialogs_.Count(), 1);  // the input dialog, and no error report
    EXPECT_EQ(dialogs_.Last().caption, "Título");
    EXPECT_EQ(dialogs_.Last().prompt, "Informe o Título:");
    EXPECT_EQ(dialogs_.Last().value, "");
    if (!c.adds) {
      EXPECT_EQ(f->pgGeral->PageCount(), pagesBefore);
      EXPECT_EQ(LayoutBytes(), fileBefore);
      continue;
    }
    ASSERT_EQ(f->pgGeral->PageCount(), pagesBefore + 1);
    ui::TabSheet* sheet = f->pgGeral->Pages(pagesBefore);
    const QString name = sheet->objectName();
    EXPECT_TRUE(Stamped(name, "tbs", from, to)) << name.toStdString();
    EXPECT_EQ(sheet->Caption(), typed);
    EXPECT_EQ(f->pgGeral->TabText(pagesBefore), typed);
    EXPECT_EQ(f->pgGeral->FindComponent(name), sheet);  // owned by the page control
    EXPECT_EQ(f->FindComponent(name), nullptr);
    // Written as typed, outer blanks included, beside what the file held.
    const QString line = LayoutLine(name);
    EXPECT_TRUE(QRegularExpression("^" + name + " ?= ?" + QRegularExpression::escape(typed) + "$")
                    .match(line)
                    .hasMatch())
        << line.toStdString();
    EXPECT_TRUE(LayoutBytes().startsWith("; guias\n"));
    EXPECT_EQ(ini::IniFile(LayoutPath()).ReadString("TABSHEET", "tbsAntiga", {}), "Antiga");
    // The reader drops outer blanks: a window opened again shows the title without them.
    EXPECT_EQ(ini::IniFile(LayoutPath()).ReadString("TABSHEET", name, {}), typed.trimmed());
  }
}

TEST_F(LayoutTest, AnAddedTabComesBackWhenTheWindowIsOpenedAgain) {
  WriteLayout("FTeste",
              "; leiaute de teste\n"
              "[LABELS]\n"
              "Label1=Cód.:\n"
              "[TABSHEET]\n"
              "tbsAntiga=Antiga\n"
              "[OUTRA]\n"
              "chave=valor\n");
  TFLayout* f = OpenLayout();
  const QString name = AddTab(f, "Endereço Comercial");
  Close(f);

  TFLayout* g = OpenLayout();
  ASSERT_EQ(g->pgGeral->PageCount(), 3);
  EXPECT_EQ(g->pgGeral->Pages(1)->objectName(), "tbsAntiga");
  EXPECT_EQ(g->pgGeral->Pages(1)->Caption(), "Antiga");
  EXPECT_EQ(g->pgGeral->Pages(2)->objectName(), name);
  EXPECT_EQ(g->pgGeral->Pages(2)->Caption(), "Endereço Comercial");
  EXPECT_EQ(g->Label1->text(), "Cód.:");
  const QByteArray file = LayoutBytes();
  EXPECT_TRUE(file.startsWith("; leiaute de teste\n"));
  EXPECT_EQ(ini::IniFile(LayoutPath()).ReadString("OUTRA", "chave", {}), "valor");
  Close(g);

  // A window without a layout file gets one.
  QFile::remove(LayoutPath());
  TFLayout* h = OpenLayout();
  const QString first = AddTab(h, "Primeira");
  EXPECT_EQ(ini::IniFile(LayoutPath()).ReadSectionValues("TABSHEET"), QStringList{first + "=Primeira"});
}

TEST_F(LayoutTest, AddingATabWritesItsLineAndLeavesEveryOtherByteOfTheFile) {
  // Written by hand in Latin-1 with CRLF: text before the first section, a line without "=",
  // blanks around "=", a duplicate key, comments inside and at the end, sections after.
  const QByteArray before = QString(
                                "; leiaute da janela de teste\r\n"
                                "linha sem igual\r\n"
                                "[LABELS]\r\n"
                                "Label1 = Cód.:\r\n"
                                "label1=Código:\r\n"
                                "[TABSHEET]\r\n"
                                "tbsA = Primeira Guia\r\n"
                                "; as guias acima vêm do arquivo\r\n"
                                "\r\n"
                                "[OUTRA]\r\n"
                                "x=y\r\n"
                                "; fim\r\n")
                                .toLatin1();
  WriteLayout("FTeste", before);
  TFLayout* f = OpenLayout();
  ASSERT_EQ(f->pgGeral->PageCount(), 2);
  const QString name = AddTab(f, "Endereço Comercial");

  QByteArray expected = before;
  const QByteArray previous = "tbsA = Primeira Guia\r\n";
  expected.insert(expected.indexOf(previous) + previous.size(),
                  (name + "=Endereço Comercial\r\n").toLatin1());
  EXPECT_EQ(LayoutBytes(), expected);
  Close(f);

  TFLayout* g = OpenLayout();
  ASSERT_EQ(g->pgGeral->PageCount(), 3);
  EXPECT_EQ(g->pgGeral->Pages(1)->Caption(), "Primeira Guia");
  EXPECT_EQ(g->pgGeral->Pages(2)->objectName(), name);
  EXPECT_EQ(g->pgGeral->Pages(2)->Caption(), "Endereço Comercial");
  EXPECT_EQ(g->Label1->text(), "Código:");  // the last of a duplicate key
}

TEST_F(LayoutTest, HostileLayoutFilesNeitherCrashNorKeepTheOperatorFromWorking) {
  QRandomGenerator random(12);
  const auto garbage = [&random](qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes) b = char(random.bounded(256));
    return bytes;
  };
  // `line` `times` times, each "%" in it replaced by the line's number. Filled in place: with an
  // allocation for each line, the sanitizer run (which takes a full stack for every allocation)
  // spent over a minute on the three million lines below.
  const auto repeat = [](const char* header, const char* line, int times) {
    const QByteArrayList parts = QByteArray(line).split('%');
    QByteArray text = header;
    text.reserve(text.size() + qsizetype(times) * (qstrlen(line) + (parts.size() - 1) * 10));
    char digits[16];
    for (int i = 0; i < times; ++i) {
      const qsizetype length = std::to_chars(digits, digits + sizeof digits, i).ptr - digits;
      for (qsizetype p = 0; p < parts.size(); ++p) {
        if (p > 0) text.append(digits, length);
        text.append(parts[p]);
      }
    }
    return text;
  };
  struct Case {
    const char* what;
    QByteArray file;
    bool refused;  // too large: a message naming the file, and the window opens without it
  };
  const Case cases[] = {
      {"empty", "", false},
      {"binary garbage", garbage(64 * 1024), false},
      {"garbage with sections", "[LABELS]\n" + garbage(4096) + "\n[TABSHEET]\n" + garbage(4096), false},
      {"NUL bytes", QByteArray(4096, '\0'), false},
      {"UTF-16", QString("[LABELS]\r\nLabel1=Cód.:\r\n").toUtf8().prepend("\xff\xfe"), false},
      {"huge garbage, 50 MB", garbage(50 << 20), true},
      {"huge and well formed, 50 MB", repeat("[TABSHEET]\n", "tbs%=Guia %\n", 3'000'000), true},
      {"ten thousand sections", repeat("", "[S%]\nLabel1=x%\n", 10'000), false},
      {"ten thousand labels", repeat("[LABELS]\n", "Label%=Rótulo %\n", 10'000), false},
      {"ten thousand tab sheets", repeat("[TABSHEET]\n", "tbs%=Guia %\n", 10'000), false},
      {"a caption of half a megabyte", "[LABELS]\nLabel1=" + QByteArray(512 * 1024, 'x') + "\n", false},
      {"nonsense masks", "[DBEDITMASK]\ndbPadrao=\\\\\\;;;;!<>\nDBEdit9=HHHH;\x01\nLabel1=999\npgGeral=AAA\n",
       false},
      {"a mask of a hundred thousand characters", "[DBEDITMASK]\ndbPadrao=" + QByteArray(100'000, '9') + "\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLayout("FTeste", c.file);
    if (c.refused) dialogs_.ExpectMessage();
    TFLayout* f = OpenLayout();
    EXPECT_TRUE(f->isVisible());
    if (c.refused) {
      ASSERT_EQ(dialogs_.Count(), 1);
      EXPECT_EQ(dialogs_.Last().kind, ui::MsgDlgType::mtWarning);
      EXPECT_TRUE(dialogs_.Last().text.contains(QDir::toNativeSeparators(LayoutPath())))
          << dialogs_.Last().text.toStdString();
      EXPECT_EQ(f->pgGeral->PageCount(), 1);
      EXPECT_EQ(f->Label1->text(), "Código:");
      // Nor is a tab sheet written into it.
      dialogs_.ExpectMessage();
      f->NovaGuia1->trigger();
      EXPECT_EQ(dialogs_.Count(), 2);
      EXPECT_EQ(dialogs_.Last().text, dialogs_.Calls().front().text);
      EXPECT_EQ(f->pgGeral->PageCount(), 1);
      EXPECT_EQ(QFileInfo(LayoutPath()).size(), c.file.size());
    } else {
      EXPECT_EQ(dialogs_.Count(), 0);
    }
    // The operator can still work: a new record takes typing, Cancel and Esc close the window.
    EXPECT_FALSE(f->pnPesquisa->isHidden());
    testsupport::PressKey(f, Qt::Key_F2);
    ASSERT_TRUE(f->pnPesquisa->isHidden());
    f->dbPadrao->setFocus();
    QTest::keyClicks(f->dbPadrao, "12");
    testsupport::PressKey(f->dbPadrao, Qt::Key_F5);
    EXPECT_FALSE(f->pnPesquisa->isHidden());
    testsupport::PressKey(f, Qt::Key_Escape);
    EXPECT_FALSE(f->isVisible());
    Close(f);
    DM->cdsUsuarioUSU_NOME->SetEditMask({});
    dialogs_.Clear();
  }
}

TEST_F(LayoutTest, ALayoutFileThatCannotBeWrittenIsReportedAndTheTabStays) {
  ASSERT_TRUE(QDir(exeDir_.path()).mkdir("FTeste_conf.afa"));  // a folder where the file should be
  TFLayout* f = OpenLayout();
  dialogs_.ExpectInput(true, "Contatos");
  dialogs_.ExpectMessage();
  f->NovaGuia1->trigger();
  ASSERT_EQ(dialogs_.Count(), 2);
  EXPECT_EQ(dialogs_.Last().kind, ui::MsgDlgType::mtError);
  EXPECT_TRUE(dialogs_.Last().text.contains("FTeste_conf.afa")) << dialogs_.Last().text.toStdString();
  ASSERT_EQ(f->pgGeral->PageCount(), 2);
  EXPECT_EQ(f->pgGeral->Pages(1)->Caption(), "Contatos");
}

TEST_F(LayoutTest, NamesAlreadyTakenGetASuffix) {
  TFLayout* f = OpenLayout();
  // The clock stands still, so every name the window stamps is that of one instant, and it is
  // taken: by a sheet of the page control (one added a minute earlier at the same second and
  // millisecond, or recreated from the file), by a file entry whose sheet did not load, and by an
  // edit of the sheet on display.
  const QDateTime at = QDateTime::currentDateTime();
  ui::SetClock([at] { return at; });
  f->pgGeral->Create<QObject>("tbs" + StampOf(at));
  WriteLayout("FTeste", "[TABSHEET]\ntbs" + StampOf(at).toLatin1() + "_1=Perdida\n");
  f->tsDadosGerais->Create<QObject>("dbe_" + StampOf(at));

  const QString first = AddTab(f, "Uma");
  const QString second = AddTab(f, "Outra");
  f->NovoCampoInteiro1->trigger();
  f->NovoCampoInteiro1->trigger();
  ui::SetClock({});
  const QString stamp = StampOf(at);

  EXPECT_EQ(dialogs_.Count(), 2);  // the two input dialogs, no error report
  // The plain stamp is held on the page control and "_1" in the file; the second sheet finds "_2"
  // held by the first.
  EXPECT_EQ(first, "tbs" + stamp + "_2");
  EXPECT_EQ(second, "tbs" + stamp + "_3");
  const ini::IniFile file(LayoutPath());
  EXPECT_EQ(file.ReadString("TABSHEET", "tbs" + stamp + "_1", {}), "Perdida");
  const QStringList written = file.ReadSectionValues("TABSHEET");
  EXPECT_TRUE(written.contains(first + "=Uma"));
  EXPECT_TRUE(written.contains(second + "=Outra"));

  QStringList edits;
  for (auto* e : f->tsDadosGerais->findChildren<ui::DBEdit*>(Qt::FindDirectChildrenOnly))
    if (e->objectName().startsWith("dbe_")) edits << e->objectName();
  edits.sort();
  EXPECT_EQ(edits, QStringList({"dbe_" + stamp + "_1", "dbe_" + stamp + "_2"}));
}

// On a sheet added at run time, and on "Dados Gerais" in browse mode (the sheet disabled) and in
// edit mode alike.
TEST_F(LayoutTest, ANewEditOnTheActiveSheetIsDraggedAndResizedWithTheMouse) {
  for (const char* where : {"added sheet", "browse mode", "edit mode"}) {
    SCOPED_TRACE(where);
    TFLayout* f = OpenLayout();
    dialogs_.Clear();
    ui::TabSheet* sheet = f->tsDadosGerais;
    if (where == std::string("added sheet")) {
      AddTab(f, "Campos");  // enabled until the next mode switch
      sheet = f->pgGeral->Pages(1);
    } else {
      f->ControlarPn(where == std::string("edit mode") ? 'N' : 'S');
    }
    f->pgGeral->SetActivePage(sheet);
    EXPECT_EQ(sheet->isEnabled(), where != std::string("browse mode"));
    DragAnEdit(f, sheet);
    f->ControlarPn('S');
    Close(f);
  }
}

void LayoutTest::DragAnEdit(TFLayout* f, ui::TabSheet* sheet) {
  const int dialogsBefore = dialogs_.Count();
  const auto before = sheet->findChildren<ui::DBEdit*>(Qt::FindDirectChildrenOnly);
  const QDateTime from = QDateTime::currentDateTime();
  f->NovoCampoInteiro1->trigger();
  const QDateTime to = QDateTime::currentDateTime();
  EXPECT_EQ(dialogs_.Count(), dialogsBefore);

  auto edits = sheet->findChildren<ui::DBEdit*>(Qt::FindDirectChildrenOnly);
  for (ui::DBEdit* old : before) edits.removeOne(old);
  ASSERT_EQ(edits.size(), 1);
  ui::DBEdit* e = edits[0];
  EXPECT_TRUE(Stamped(e->objectName(), "dbe_", from, to)) << e->objectName().toStdString();
  EXPECT_EQ(sheet->FindComponent(e->objectName()), e);  // owned by the sheet
  EXPECT_EQ(f->FindComponent(e->objectName()), nullptr);
  EXPECT_EQ(e->DataSource(), f->dbPadrao->DataSource());
  EXPECT_EQ(e->DataField(), "");
  EXPECT_FALSE(e->hasFrame());
  EXPECT_TRUE(e->isVisible());
  EXPECT_EQ(e->pos(), QPoint(0, 0));
  EXPECT_FALSE(LayoutBytes().contains("dbe_"));  // edits are not kept

  // Where the cursor is, in the sheet's coordinates, for a point given in the edit's.
  const auto onSheet = [e](QPoint p) { return e->mapTo(e->parentWidget(), p); };

  // A move with no press before it changes nothing.
  const QRect start = e->geometry();
  QMouseEvent hover(QEvent::MouseMove, QPointF(30, 12), e->mapToGlobal(QPointF(30, 12)), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(e, &hover);
  EXPECT_EQ(e->geometry(), start);
  EXPECT_EQ(ui::ScreenCursor(), ui::crDefault);

  QTest::mousePress(e, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
  EXPECT_TRUE(f->mover);
  EXPECT_EQ(QWidget::mouseGrabber(), e);

  // The grabbed point stays under the cursor, move after move.
  for (QPoint to : {QPoint(25, 16), QPoint(8, 9), QPoint(2, 3)}) {
    const QPoint cursor = onSheet(to);
    QTest::mouseMove(e, to);
    EXPECT_EQ(onSheet(QPoint(5, 6)), cursor);
    EXPECT_EQ(ui::ScreenCursor(), ui::crSizeAll);
  }
  EXPECT_EQ(e->size(), start.size());

  // Shift is read on every move: with it the bottom right corner follows the cursor.
  const QPoint topLeft = e->pos();
  QPoint cursor = onSheet(QPoint(150, 40));
  QTest::mouseEvent(QTest::MouseMove, e, Qt::NoButton, Qt::ShiftModifier, QPoint(150, 40));
  EXPECT_EQ(e->pos(), topLeft);
  EXPECT_EQ(e->geometry().bottomRight() + QPoint(1, 1), cursor);
  EXPECT_EQ(ui::ScreenCursor(), ui::crSizeNWSE);
  cursor = onSheet(QPoint(90, 30));
  QTest::mouseEvent(QTest::MouseMove, e, Qt::NoButton, Qt::ShiftModifier, QPoint(90, 30));
  EXPECT_EQ(e->geometry().bottomRight() + QPoint(1, 1), cursor);
  EXPECT_EQ(e->size(), QSize(90, 30));

  // ... and without it again in the same drag, the edit moves.
  cursor = onSheet(QPoint(15, 16));
  QTest::mouseMove(e, QPoint(15, 16));
  EXPECT_EQ(onSheet(QPoint(5, 6)), cursor);
  EXPECT_EQ(e->size(), QSize(90, 30));
  EXPECT_EQ(ui::ScreenCursor(), ui::crSizeAll);

  // Release ends the drag: the cursor is back, the mouse is free, and moves change nothing.
  const QRect dropped = e->geometry();
  QTest::mouseRelease(e, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
  EXPECT_FALSE(f->mover);
  EXPECT_EQ(ui::ScreenCursor(), ui::crDefault);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  QApplication::sendEvent(e, &hover);
  EXPECT_EQ(e->geometry(), dropped);
  EXPECT_NE(dropped.topLeft(), start.topLeft());
  EXPECT_EQ(e->isEnabled(), sheet->isEnabled());
}

}  // namespace

namespace {

// The settings in the user's folder, as an installed program has them: a new tab is written
// there, and nothing beside the executable.
TEST_F(LayoutTest, ANewTabGoesToTheSettingsFolderNotBesideTheExecutable) {
  QTemporaryDir user;
  ASSERT_TRUE(user.isValid());
  QFile settings(user.filePath("opcoes.txt"));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.close();
  SetSettingsPlaces({exeDir_.path(), user.path(), {}});
  const QStringList besideTheExecutable =
      QDir(exeDir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

  TFLayout* f = OpenLayout();
  const QString name = AddTab(f, "Endereço");
  ini::IniFile written(user.filePath("FTeste_conf.afa"));
  EXPECT_EQ(written.ReadString("TABSHEET", name, {}), "Endereço");
  EXPECT_EQ(QDir(exeDir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), besideTheExecutable);

  // The next time the window is shown, the tab comes back from there.
  Close(f);
  f = OpenLayout();
  EXPECT_EQ(f->pgGeral->Pages(f->pgGeral->PageCount() - 1)->objectName(), name);
}

}  // namespace
