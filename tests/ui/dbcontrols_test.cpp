#include <gtest/gtest.h>

#include <QClipboard>
#include <QTest>

#include "platform/db/memtable.h"
#include "platform/error.h"
#include "platform/ui/ui.h"
#include "support/dialogs.h"
#include "support/widgets.h"

namespace {

using State = db::DataSet::State;

// A window with data-bound controls on a memory table of two users.
class DataWindow : public ui::Form {
 public:
  DataWindow() {
    table.FieldDefs = {{"USU_NOME", db::FieldType::String, 10},
                       {"USU_EMAIL", db::FieldType::String, 60},
                       {"USU_PAINEL", db::FieldType::String, 5},
                       {"USU_STATUS", db::FieldType::String, 3},
                       {"USU_CPF", db::FieldType::String, 11}};
    table.CreateDataSet();
    table.AppendRecord({"ANA", "ana@xx.com", "ADMIN", "SIM", QVariant()});
    table.AppendRecord({"BIA", QVariant(), "USER", "NÃO", QVariant()});
    table.First();
    source.SetDataSet(&table);

    resize(400, 300);
    Nome = Bound<ui::DBEdit>("dbPadrao", "USU_NOME", 10);
    Nome->SetCharCase(ui::CharCase::UpperCase);
    Email = Bound<ui::DBEdit>("DBEdit3", "usu_email", 40);  // field names ignore letter case
    Email->SetCharCase(ui::CharCase::LowerCase);
    Cpf = Bound<ui::DBEdit>("DBEdit5", "USU_CPF", 70);
    Painel = Bound<ui::DBComboBox>("DBComboBox1", "USU_PAINEL", 100);
    Painel->SetItems({"ADMIN", "USER"});
    Ativo = Bound<ui::DBCheckBox>("DBCheckBox1", "USU_STATUS", 130);
    Ativo->SetValueChecked("SIM");
    Ativo->SetValueUnchecked("NÃO");
    Texto = Bound<ui::DBText>("DBText1", "USU_NOME", 160);
    Other = Create<QLineEdit>("EdOutro", this);
    Other->setGeometry(10, 190, 100, 24);
  }
  template <class T>
  T* Bound(const QString& name, const QString& field, int top) {
    auto* c = Create<T>(name, this);
    c->setGeometry(10, top, 200, 24);
    c->SetDataSource(&source);
    c->SetDataField(field);
    return c;
  }
  db::MemTable table;
  db::DataSource source;
  ui::DBEdit *Nome, *Email, *Cpf;
  ui::DBComboBox* Painel;
  ui::DBCheckBox* Ativo;
  ui::DBText* Texto;
  QLineEdit* Other;
};

TEST(DataControls, ShowTheCurrentRecordAndFollowIt) {
  DataWindow w;
  EXPECT_EQ(w.Nome->Field(), w.table.FieldByName("USU_NOME"));
  EXPECT_EQ(w.Email->Field(), w.table.FieldByName("USU_EMAIL"));
  EXPECT_EQ(w.Nome->text(), "ANA");
  EXPECT_EQ(w.Email->text(), "ana@xx.com");
  EXPECT_EQ(w.Painel->currentText(), "ADMIN");
  EXPECT_TRUE(w.Ativo->isChecked());
  EXPECT_EQ(w.Texto->text(), "ANA");

  w.table.Next();
  EXPECT_EQ(w.Nome->text(), "BIA");
  EXPECT_EQ(w.Email->text(), "");
  EXPECT_EQ(w.Painel->currentText(), "USER");
  EXPECT_FALSE(w.Ativo->isChecked());
  EXPECT_EQ(w.Texto->text(), "BIA");

  // Another field at run time, then none.
  w.Texto->SetDataField("USU_PAINEL");
  EXPECT_EQ(w.Texto->text(), "USER");
  w.Texto->SetDataField("NAO_EXISTE");
  EXPECT_EQ(w.Texto->Field(), nullptr);
  EXPECT_EQ(w.Texto->text(), "");

  w.table.Close();
  EXPECT_EQ(w.Nome->text(), "");
}

// Closing and opening again with the controls disabled, as a move to another record does: the
// listeners hear of it once, each control shows the new record once, and a control finds its
// field again among the new fields (the one it had is gone).
TEST(DataControls, ABurstOfChangesIsShownOnceWithTheFieldsFoundAgain) {
  DataWindow w;
  int structure = 0, state = 0, record = 0, names = 0;
  QObject::connect(&w.table, &db::DataSet::structureChanged, [&] { ++structure; });
  QObject::connect(&w.table, &db::DataSet::stateChanged, [&] { ++state; });
  QObject::connect(&w.table, &db::DataSet::recordChanged, [&] { ++record; });
  QObject::connect(w.Nome, &QLineEdit::textChanged, [&] { ++names; });

  w.table.WithControlsDisabled([&] {
    w.table.Close();
    w.table.FieldDefs = {{"USU_CPF", db::FieldType::String, 11}, {"USU_NOME", db::FieldType::String, 20}};
    w.table.WithControlsDisabled([&] { w.table.Open(); });  // nested: nothing told yet
    w.table.AppendRecord({"12345678901", "CID"});
    EXPECT_EQ(structure + state + record, 0);
    EXPECT_EQ(w.Nome->text(), "ANA");
  });
  EXPECT_EQ(structure, 1);
  EXPECT_EQ(state + record, 0);
  EXPECT_EQ(names, 1);
  EXPECT_EQ(w.Nome->text(), "CID");
  EXPECT_EQ(w.Nome->Field(), w.table.FieldByName("USU_NOME"));
  EXPECT_EQ(w.Cpf->text(), "12345678901");
  EXPECT_EQ(w.Email->Field(), nullptr);
  EXPECT_EQ(w.Email->text(), "");
  EXPECT_EQ(w.Painel->currentIndex(), -1);

  // A failure inside enables the controls all the same, and they show what happened before it.
  EXPECT_THROW(w.table.WithControlsDisabled([&] {
    w.table.Close();
    throw orvo::Error("falhou");
  }),
               orvo::Error);
  EXPECT_FALSE(w.table.ControlsDisabled());
  EXPECT_EQ(structure, 2);
  EXPECT_EQ(w.Nome->text(), "");
  EXPECT_EQ(w.Nome->Field(), nullptr);

  // Changes of state and record alone are told as such, once each.
  w.table.Open();
  w.table.AppendRecord({"1", "CID"});
  structure = state = record = 0;
  w.table.WithControlsDisabled([&] {
    w.table.Edit();
    w.table.FieldByName("USU_NOME")->SetAsString("DAVI");
    w.table.Post();
  });
  EXPECT_EQ(structure, 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(record, 1);
  EXPECT_EQ(w.Nome->text(), "DAVI");
}

// A move to a record with the same value leaves the edit as it is; an edit the operator typed into
// shows the value again when the change is cancelled, even when the value is the same as before.
TEST(DataControls, AnEditIsWrittenOnlyWhenWhatItShowsChanges) {
  DataWindow w;
  w.table.AppendRecord({"ANA", "outra@xx.com", "USER", "SIM", QVariant()});
  w.table.First();
  int names = 0, emails = 0;
  QObject::connect(w.Nome, &QLineEdit::textChanged, [&] { ++names; });
  QObject::connect(w.Email, &QLineEdit::textChanged, [&] { ++emails; });
  w.table.Last();
  EXPECT_EQ(names, 0);
  EXPECT_EQ(emails, 1);
  EXPECT_EQ(w.Email->text(), "outra@xx.com");

  w.table.Edit();
  w.Nome->setFocus();
  w.Nome->selectAll();
  QTest::keyClicks(w.Nome, "ze");
  EXPECT_EQ(w.Nome->text(), "ZE");
  w.table.Cancel();
  EXPECT_EQ(w.Nome->text(), "ANA");
  EXPECT_FALSE(w.Nome->isModified());
}

TEST(DataControls, EditsAreReadOnlyOutsideTheEditAndInsertStates) {
  DataWindow w;
  EXPECT_TRUE(w.Nome->isReadOnly());
  w.table.Edit();
  EXPECT_FALSE(w.Nome->isReadOnly());
  w.table.Cancel();
  EXPECT_TRUE(w.Nome->isReadOnly());
  w.table.Insert();
  EXPECT_FALSE(w.Nome->isReadOnly());
  EXPECT_EQ(w.Nome->text(), "");
  w.table.Cancel();
  EXPECT_EQ(w.Nome->text(), "ANA");

  ui::DBEdit unbound;
  unbound.SetDataSource(&w.source);
  w.table.Edit();
  EXPECT_TRUE(unbound.isReadOnly());  // no field to write into
}

TEST(DataControls, TypedTextIsCasedAndWrittenWhenTheFocusLeaves) {
  DataWindow w;
  testsupport::ShowActive(&w);
  w.table.Edit();
  w.Nome->setFocus();
  w.Nome->selectAll();
  QTest::keyClicks(w.Nome, "Jos");
  QTest::sendKeyEvent(QTest::Click, w.Nome, Qt::Key_unknown, QString("é"), Qt::NoModifier);
  EXPECT_EQ(w.Nome->text(), "JOSÉ");
  EXPECT_EQ(w.table.FieldByName("USU_NOME")->AsString(), "ANA");  // not yet
  w.Email->setFocus();
  EXPECT_EQ(w.table.FieldByName("USU_NOME")->AsString(), "JOSÉ");

  w.Email->selectAll();
  QTest::keyClicks(w.Email, "Jose@XX.com");
  EXPECT_EQ(w.Email->text(), "jose@xx.com");
  // Pasted text is cased as well.
  QGuiApplication::clipboard()->setText("Paste@XX.COM");
  w.Email->selectAll();
  QTest::keyClick(w.Email, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(w.Email->text(), "paste@xx.com");

  // Emptied: the field becomes null.
  w.Email->selectAll();
  QTest::keyClick(w.Email, Qt::Key_Delete);
  ui::SetFocus(w.Other);
  EXPECT_TRUE(w.table.FieldByName("USU_EMAIL")->IsNull());
}

TEST(DataControls, AStoredValueStaysAsStoredUnlessTheOperatorChangesIt) {
  DataWindow w;
  // As a database delivers them: a name longer than the field's size, an empty text (not null).
  const QString longName = QStringLiteral("MARIA APARECIDA");
  w.table.Load({{"USU_NOME", db::FieldType::String, 10}, {"USU_EMAIL", db::FieldType::String, 60}},
               {{longName, QString("")}});
  db::Field* email = w.table.FieldByName("USU_EMAIL");
  testsupport::ShowActive(&w);
  EXPECT_EQ(w.Nome->text(), longName) << "shown whole";
  w.table.Edit();

  // The focus passes through, and a text is typed and taken back: nothing is written.
  w.Nome->setFocus();
  w.Email->setFocus();
  QTest::keyClicks(w.Email, "x");
  QTest::keyClick(w.Email, Qt::Key_Backspace);
  ui::SetFocus(w.Other);
  EXPECT_FALSE(w.table.Modified());
  EXPECT_FALSE(email->IsNull());
  EXPECT_EQ(email->AsVariant(), QVariant(QString("")));

  // The long name cannot grow past what it holds; it can be corrected and shortened.
  w.Nome->setFocus();
  w.Nome->end(false);
  QTest::keyClicks(w.Nome, "XYZ");
  EXPECT_EQ(w.Nome->text(), longName);
  QTest::keyClick(w.Nome, Qt::Key_Backspace);
  QTest::keyClicks(w.Nome, "O");
  EXPECT_EQ(w.Nome->text(), "MARIA APARECIDO");
  ui::SetFocus(w.Other);
  EXPECT_EQ(w.table.FieldByName("USU_NOME")->AsString(), "MARIA APARECIDO");
  w.Nome->setFocus();
  w.Nome->selectAll();
  QTest::keyClicks(w.Nome, "ANA MARIA DE SOUZA");
  EXPECT_EQ(w.Nome->text(), "ANA MARIA DE SO") << "typing stops at the stored value's length";

  // The next record is held to the field's size again.
  w.table.Cancel();
  w.table.Load({{"USU_NOME", db::FieldType::String, 10}}, {{QString("ANA")}});
  w.table.Edit();
  w.Nome->setFocus();
  w.Nome->selectAll();
  QTest::keyClicks(w.Nome, "ANA MARIA DE SOUZA");
  EXPECT_EQ(w.Nome->text(), "ANA MARIA ");
}

TEST(DataControls, TheDataSourceAsksBeforeAPost) {
  DataWindow w;
  w.table.Edit();
  w.Nome->setText("RUI");
  w.Nome->setModified(true);  // as typing does
  w.table.Post();             // the edit still has the focus (none here): the post asks for it
  EXPECT_EQ(w.table.FieldByName("USU_NOME")->AsString(), "RUI");
  EXPECT_EQ(w.Nome->text(), "RUI");
}

TEST(DataControls, SetFocusWritesTheLeavingEditAlsoWhenTheWindowIsInactive) {
  DataWindow w;  // not shown, so no focus events at all
  w.table.Edit();
  w.Nome->setFocus();
  w.Nome->setText("LIA");
  w.Nome->setModified(true);
  ui::SetFocus(w.Email);
  EXPECT_EQ(w.table.FieldByName("USU_NOME")->AsString(), "LIA");
}

TEST(DataControls, MaxLengthAndInputMaskFollowTheField) {
  DataWindow w;
  db::Field* cpf = w.table.FieldByName("USU_CPF");
  cpf->SetEditMask("999.999.999-99;_");
  EXPECT_EQ(w.Cpf->inputMask(), "999.999.999-99;_");
  w.table.Edit();
  // Typing stops at the field's size.
  w.Nome->clear();
  QTest::keyClicks(w.Nome, "ABCDEFGHIJKL");
  EXPECT_EQ(w.Nome->text(), "ABCDEFGHIJ");
  cpf->SetAsString("12345678901");
  EXPECT_EQ(w.Cpf->text(), "123.456.789-01");

  // A mask left blank stores null; a half-filled one is refused.
  w.Cpf->clear();
  w.Cpf->setModified(true);
  w.Cpf->UpdateData();
  EXPECT_TRUE(cpf->IsNull());
  w.Cpf->setText("123");
  w.Cpf->setModified(true);
  EXPECT_THROW(w.Cpf->UpdateData(), orvo::Error);

  cpf->SetEditMask("");
  EXPECT_EQ(w.Cpf->inputMask(), "");
  w.Cpf->clear();
  QTest::keyClicks(w.Cpf, "1234567890123");
  EXPECT_EQ(w.Cpf->text(), "12345678901");
}

TEST(DataControls, KeyHookSeesEnterAsCharacter13AndCanSwallowIt) {
  DataWindow w;
  testsupport::ShowActive(&w);
  w.table.Edit();
  QList<int> seen;
  w.Nome->OnKeyPress = [&](QObject* sender, QChar& key) {
    EXPECT_EQ(sender, w.Nome);
    seen << key.unicode();
    if (key == QChar(13)) key = QChar(0);
    if (key == 'q') key = 'k';
  };
  w.Nome->setFocus();
  w.Nome->clear();
  QTest::keyClick(w.Nome, Qt::Key_Return);
  QTest::keyClicks(w.Nome, "aq");
  QTest::keyClick(w.Nome, Qt::Key_F5);  // types nothing: not offered to the hook
  EXPECT_EQ(seen, (QList<int>{13, 'a', 'q'}));
  EXPECT_EQ(w.Nome->text(), "AK");

  QList<int> comboKeys;
  w.Painel->OnKeyPress = [&](QObject*, QChar& key) {
    comboKeys << key.unicode();
    key = QChar(0);
  };
  w.Painel->setFocus();
  QTest::keyClick(w.Painel, Qt::Key_U);
  EXPECT_EQ(comboKeys, QList<int>{'u'});
  EXPECT_EQ(w.Painel->currentText(), "ADMIN");  // swallowed
}

// The generic controls run their key hooks as the data-bound ones do; the grid's hook only sees
// the key, and the grid goes on with it.
TEST(KeyHooks, EntriesAndTheGridRunTheirHooks) {
  DataWindow w;
  auto* entry = w.Create<ui::MaskEdit>("EdCons", &w);
  entry->SetCharCase(ui::CharCase::UpperCase);
  auto* grid = w.Create<ui::DBGrid>("DBGrid1", &w);
  grid->setGeometry(10, 220, 300, 70);
  grid->SetDataSource(&w.source);
  testsupport::ShowActive(&w);

  QList<int> seen;
  entry->OnKeyPress = [&](QObject* sender, QChar& key) {
    EXPECT_EQ(sender, entry);
    seen << key.unicode();
    if (key == QChar(13)) key = QChar(0);
    if (key == 'q') key = 'k';
  };
  entry->setFocus();
  QTest::keyClicks(entry, "aq");
  QTest::keyClick(entry, Qt::Key_Return);
  EXPECT_EQ(seen, (QList<int>{'a', 'q', 13}));
  EXPECT_EQ(entry->text(), "AK");

  // A hook that fails swallows the key, and its failure is shown.
  testsupport::ScriptedDialogs dialogs;
  entry->OnKeyPress = [](QObject*, QChar&) { throw orvo::Error("falhou"); };
  dialogs.ExpectMessage();
  QTest::keyClicks(entry, "z");
  EXPECT_EQ(entry->text(), "AK");
  EXPECT_EQ(dialogs.Last().text, "falhou");

  QList<int> gridKeys;
  grid->OnKeyPress = [&](QObject*, QChar& key) {
    gridKeys << key.unicode();
    key = QChar(0);
  };
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, 0));
  QTest::keyClicks(grid, "b");  // the grid's own search goes to the row that starts with it
  EXPECT_EQ(gridKeys, QList<int>{'b'});
  EXPECT_EQ(grid->currentIndex().row(), 1);
}

TEST(DataControls, ComboAndCheckBoxWriteWhenChosenInEditState) {
  DataWindow w;
  testsupport::ShowActive(&w);
  // Browse state: a choice is taken back.
  w.Painel->setFocus();
  QTest::keyClick(w.Painel, Qt::Key_Down);
  EXPECT_EQ(w.Painel->currentText(), "ADMIN");
  QTest::mouseClick(w.Ativo, Qt::LeftButton, {}, QPoint(8, 12));  // on the box
  EXPECT_TRUE(w.Ativo->isChecked());

  w.table.Edit();
  w.Painel->setFocus();
  QTest::keyClick(w.Painel, Qt::Key_Down);
  EXPECT_EQ(w.table.FieldByName("USU_PAINEL")->AsString(), "USER");
  QTest::mouseClick(w.Ativo, Qt::LeftButton, {}, QPoint(8, 12));  // on the box
  EXPECT_EQ(w.table.FieldByName("USU_STATUS")->AsString(), "NÃO");
  QTest::mouseClick(w.Ativo, Qt::LeftButton, {}, QPoint(8, 12));  // on the box
  EXPECT_EQ(w.table.FieldByName("USU_STATUS")->AsString(), "SIM");

  // A value that is no item selects none.
  w.table.FieldByName("USU_PAINEL")->SetAsString("OUTRO");
  EXPECT_EQ(w.Painel->currentIndex(), -1);
}

TEST(DataControls, ColourAndPasswordCharacter) {
  DataWindow w;
  w.Nome->SetColor(ui::cl3DLight);
  EXPECT_EQ(testsupport::Background(w.Nome), ui::cl3DLight);
  w.Painel->SetColor(ui::cl3DLight);
  EXPECT_EQ(testsupport::Background(w.Painel), ui::cl3DLight);
  w.Nome->SetPasswordChar('*');
  EXPECT_EQ(w.Nome->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w.Nome->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, w.Nome), '*');
  w.Nome->SetPasswordChar(QChar());
  EXPECT_EQ(w.Nome->echoMode(), QLineEdit::Normal);
}

TEST(DataControls, MouseHooksGetTheControlAndItsCoordinates) {
  DataWindow w;
  testsupport::ShowActive(&w);
  QStringList events;
  w.Nome->OnMouseDown = [&](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
    events << QString("down %1 %2 %3 %4 %5").arg(s == w.Nome).arg(int(b)).arg(int(m)).arg(x).arg(y);
  };
  w.Nome->OnMouseUp = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    events << QString("up %1 %2").arg(x).arg(y);
  };
  QTest::mousePress(w.Nome, Qt::LeftButton, Qt::ShiftModifier, QPoint(7, 5));
  QTest::mouseRelease(w.Nome, Qt::LeftButton, Qt::NoModifier, QPoint(9, 6));
  EXPECT_EQ(events, (QStringList{QString("down 1 1 %1 7 5").arg(int(Qt::ShiftModifier)), "up 9 6"}));
}

}  // namespace
