// The user window on databases that other programs made: other column types, character sets and
// stored values than our schema produces. Each variant is made here with DDL and filled with rows
// written as raw bytes; the window then deletes an untouched user, changes one, creates one and
// browses, and every row is read back byte for byte.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>

#include "common/UFuncao.h"
#include "data/UDM.h"
#include "data/database.h"
#include "forms/users/UCadUsuario.h"
#include "platform/db/connection.h"
#include "support/dialogs.h"
#include "support/userswindow.h"
#include "support/widgets.h"

namespace {

using testsupport::Press;

// Bytes as the test writes them: a text in UTF-8, Latin-1 / Windows-1252 (byte for character,
// through the escapes in the literal), and a fixed-width column's blank padding.
QByteArray U(const char* utf8) { return QByteArray(utf8); }
QByteArray Padded(QByteArray bytes, int chars, int width) { return bytes + QByteArray(width - chars, ' '); }
const QString kToday = QDate::currentDate().toString(Qt::ISODate);

// The users table as our schema declares it, with some column types replaced.
QString UsersTable(std::map<QString, QString> types = {}, const QString& extra = {}, bool primaryKey = true) {
  const char* columns[][2] = {{"USU_COD", "INTEGER NOT NULL"},
                              {"USU_NOME", "VARCHAR(150) NOT NULL"},
                              {"USU_USUARIO", "VARCHAR(30)"},
                              {"USU_SENHA", "VARCHAR(10)"},
                              {"USU_EMAIL", "VARCHAR(100) NOT NULL"},
                              {"USU_PAINEL", "VARCHAR(30) NOT NULL"},
                              {"USU_DTCRIA", "DATE"},
                              {"USU_DTATU", "DATE"},
                              {"USU_STATUS", "VARCHAR(10)"}};
  QStringList defs;
  for (const auto& [name, type] : columns)
    defs << QStringLiteral("%1 %2").arg(name, types.count(name) ? types[name] : QString(type));
  if (!extra.isEmpty()) defs << extra;
  if (primaryKey) defs << QStringLiteral("CONSTRAINT PK_USUARIO PRIMARY KEY (USU_COD)");
  return QStringLiteral("CREATE TABLE USUARIO (%1)").arg(defs.join(QStringLiteral(", ")));
}

// A stored value: raw bytes (bound as they are), an SQL expression (written into the statement,
// for dates and times), or null.
using Value = QVariant;
Value Sql(const char* expression) { return QString::fromUtf8(expression); }
using UserValues = std::map<QString, Value>;

class OperatorDatabase;

struct Variant {
  const char* name;
  const char* databaseCharset;
  const char* connectionCharset;  // the program's CharacterSet setting
  QStringList ddl;                // besides the generator
  UserValues special;             // users 2 and 3, over the plain values
  QString shownName;              // how the window shows their name
  QString typedName;              // the name the operator gives user 2
  QByteArray changedName;         // how that name is stored
  QByteArray newName;             // how "NOVO USUÁRIO" is stored
  QByteArray newEmail = "novo@orvo.com";
  QStringList alsoChanged = {};  // columns a save changes besides the name and the update date
  std::function<void(OperatorDatabase&)> more = {};  // further checks, on user 2 after the main task
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

const QString kNewName = QStringLiteral("NOVO USUÁRIO");

class OperatorDatabase : public ::testing::TestWithParam<Variant> {
 public:
  void SetUp() override { SetExecutableDir(exeDir_.path()); }
  void TearDown() override {
    testsupport::CloseUsersWindow();
    delete DM;
    DM = nullptr;
    admin_.reset();
    SetExecutableDir(QString());
  }

  // The database of the variant, users 1 to 3, and the data module connected as the variant says.
  void Make(const Variant& v) {
    path_ = dir_.filePath(QStringLiteral("operador.fdb"));
    data::CreateDatabaseFile({path_, {}, {}, {}}, QString::fromLatin1(v.databaseCharset));
    // Character set NONE: every text parameter is taken as the bytes bound, in the column's own
    // set, and the casts to OCTETS below come back as the bytes stored.
    admin_ = std::make_unique<db::Connection>();
    Configure(*admin_, "NONE");
    admin_->Open();
    for (const QString& statement : v.ddl) admin_->Execute(statement, {});
    admin_->Execute("CREATE SEQUENCE GEN_USUARIO", {});
    admin_->Execute("ALTER SEQUENCE GEN_USUARIO RESTART WITH 3", {});
    const UserValues plain = {{"USU_NOME", U("ANA")},
                              {"USU_USUARIO", U("ANA")},
                              {"USU_SENHA", U("X")},
                              {"USU_EMAIL", U("ana@orvo.com")},
                              {"USU_PAINEL", U("USER")},
                              {"USU_DTCRIA", Sql("DATE '2020-01-02'")},
                              {"USU_DTATU", Sql("DATE '2020-01-02'")},
                              {"USU_STATUS", U("SIM")}};
    Insert(1, plain);
    for (int code : {2, 3}) {
      UserValues user = plain;
      user["USU_EMAIL"] = QByteArray("u") + QByteArray::number(code) + "@orvo.com";
      for (const auto& [column, value] : v.special) user[column] = value;
      Insert(code, user);
    }
    DM = new TDM;
    Configure(*DM->Connection, v.connectionCharset);
    DM->Connection->Open();
  }
  void Configure(db::Connection& c, const char* charset) {
    c.SetParam("Database", path_);
    c.SetParam("DriverID", "FB");
    c.SetParam("CharacterSet", QString::fromLatin1(charset));
  }
  void Insert(int code, const UserValues& values) {
    QStringList names{"USU_COD"}, items{QString::number(code)};
    QVariantList params;
    for (const auto& [column, value] : values) {
      names << column;
      if (value.typeId() == QMetaType::QByteArray) {
        items << "?";
        params << value;
      } else {
        items << (value.isValid() ? value.toString() : QStringLiteral("NULL"));
      }
    }
    admin_->Execute(
        QStringLiteral("INSERT INTO USUARIO (%1) VALUES (%2)").arg(names.join(", "), items.join(", ")),
        params);
  }

  // Every column of a user as the bytes stored (numbers, dates and times as the database writes
  // them out), null for a null; empty when there is no such user.
  std::map<QString, QVariant> Stored(int code) {
    std::vector<db::RowValues> names;
    admin_->Execute(
        "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'USUARIO' "
        "ORDER BY RDB$FIELD_POSITION",
        {}, nullptr, &names);
    QStringList casts;
    for (const auto& n : names)
      casts << QStringLiteral("CAST(%1 AS VARCHAR(1000) CHARACTER SET OCTETS)").arg(n.value(0).toString());
    std::vector<db::RowValues> rows;
    admin_->Execute(QStringLiteral("SELECT %1 FROM USUARIO WHERE USU_COD = ?").arg(casts.join(", ")), {code},
                    nullptr, &rows);
    std::map<QString, QVariant> stored;
    if (rows.empty()) return stored;
    for (size_t i = 0; i < names.size(); ++i)
      stored[names[i].value(0).toString()] = rows.front().value(int(i));
    return stored;
  }
  // The stored user, without the columns named.
  std::map<QString, QVariant> StoredBut(int code, const QStringList& left) {
    auto stored = Stored(code);
    for (const QString& c : left) stored.erase(c);
    return stored;
  }

  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    testsupport::PressKeyOnFocus(FCadUsuario, key, mods);
  }
  // Types into the control that has the focus, in place of what it holds, character by character
  // (any character, as a keyboard layout would give it), then Enter.
  void Type(const QString& text) {
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(w, Qt::Key_Return);
  }
  bool InEditMode() const { return FCadUsuario->pnPesquisa->isHidden(); }

  QTemporaryDir dir_, exeDir_;
  QString path_;
  std::unique_ptr<db::Connection> admin_;
  testsupport::ScriptedDialogs dialogs_;
};

TEST_P(OperatorDatabase, EveryUserTheWindowShowsCanBeChangedAndDeleted) {
  const Variant& v = GetParam();
  ASSERT_NO_FATAL_FAILURE(Make(v));
  const auto user2 = Stored(2);
  const auto user1 = Stored(1);
  TFCadUsuario* f = testsupport::OpenUsersWindow();
  EXPECT_EQ(f->LabInfo->text(), "3 - " + v.shownName);
  EXPECT_EQ(f->dbPadrao->text(), v.shownName);

  // Delete the user on display, untouched.
  dialogs_.ExpectMessage(ui::mrYes);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(dialogs_.Count(), 1) << dialogs_.Last().text.toStdString();
  EXPECT_TRUE(Stored(3).empty()) << "user 3 was not deleted";
  EXPECT_EQ(f->LabInfo->text(), "2 - " + v.shownName);

  // Change the name of the next one.
  Key(Qt::Key_F3);
  ASSERT_EQ(QApplication::focusWidget(), f->dbPadrao);
  Type(v.typedName);
  Key(Qt::Key_F4);
  ASSERT_EQ(dialogs_.Count(), 1) << dialogs_.Last().text.toStdString();
  EXPECT_FALSE(InEditMode());
  const auto changed = Stored(2);
  EXPECT_EQ(changed.at("USU_NOME").toByteArray().toHex(' ').toStdString(),
            v.changedName.toHex(' ').toStdString());
  EXPECT_TRUE(changed.at("USU_DTATU").toByteArray().startsWith(kToday.toLatin1()));
  QStringList saved = QStringList{"USU_NOME", "USU_DTATU"} + v.alsoChanged;
  auto untouched = user2;
  for (const QString& c : saved) untouched.erase(c);
  EXPECT_EQ(StoredBut(2, saved), untouched) << "a column the operator did not change was written";
  EXPECT_EQ(f->dbPadrao->text(), v.typedName.toUpper());

  // A new user.
  Key(Qt::Key_F2);
  Type(kNewName);
  Type("NOVO@orvo.com");
  Key(Qt::Key_End);
  Key(Qt::Key_Return);
  Type("novo");
  Type("segredo");
  Key(Qt::Key_F4);
  ASSERT_EQ(dialogs_.Count(), 1) << dialogs_.Last().text.toStdString();
  EXPECT_FALSE(InEditMode());
  const auto created = Stored(4);
  ASSERT_FALSE(created.empty());
  EXPECT_EQ(created.at("USU_NOME").toByteArray().toHex(' ').toStdString(),
            v.newName.toHex(' ').toStdString());
  EXPECT_EQ(created.at("USU_EMAIL").toByteArray(), v.newEmail);
  EXPECT_EQ(f->LabInfo->text(), "4 - " + kNewName);

  // Browse: every user shows, and nothing else was written.
  Press(f->btPri);
  EXPECT_EQ(f->LabInfo->text(), "1 - ANA");
  Press(f->btProx);
  EXPECT_EQ(f->LabInfo->text(), "2 - " + v.typedName.toUpper());
  EXPECT_EQ(Stored(1), user1);
  EXPECT_EQ(dialogs_.Count(), 1) << dialogs_.Last().text.toStdString();
  if (v.more) v.more(*this);
}

// Changes user 2's field behind `edit` (Enter moves on from the name: 0 is the name itself) to
// `text` and saves; returns the refusal, or nothing.
QString SaveRefusal(OperatorDatabase& t, int edit, const QString& text) {
  const auto before = t.Stored(2);
  t.dialogs_.ExpectMessage();
  t.Key(Qt::Key_F3);
  for (int i = 0; i < edit; ++i) t.Key(Qt::Key_Return);
  t.Type(text);
  t.Key(Qt::Key_F4);
  EXPECT_TRUE(t.InEditMode());
  t.Key(Qt::Key_F5);
  EXPECT_EQ(t.Stored(2), before) << "nothing is written";
  return t.dialogs_.Count() == 2 ? t.dialogs_.Last().text : QString();
}
const QString kRefused = QStringLiteral("Não foi possível gravar o registro!\rErro: ");

// Bytes of a name in Windows-1252 / Latin-1: "JOSÉ “ZÉ” – 5€…" and the like are spelled with
// escapes below.
const Variant kVariants[] = {
    {"EmptyStringsInOptionalColumns",
     "UTF8",
     "UTF8",
     {UsersTable()},
     {{"USU_NOME", U("JOSÉ")}, {"USU_USUARIO", U("")}, {"USU_SENHA", U("")}, {"USU_STATUS", U("")}},
     "JOSÉ",
     "JOSÉ DA SILVA",
     U("JOSÉ DA SILVA"),
     U("NOVO USUÁRIO")},
    {"NullInEveryOptionalColumn",
     "UTF8",
     "UTF8",
     {UsersTable()},
     {{"USU_NOME", U("JOSÉ")},
      {"USU_USUARIO", {}},
      {"USU_SENHA", {}},
      {"USU_DTCRIA", {}},
      {"USU_DTATU", {}},
      {"USU_STATUS", {}}},
     "JOSÉ",
     "JOSÉ DA SILVA",
     U("JOSÉ DA SILVA"),
     U("NOVO USUÁRIO")},
    {"CharInsteadOfVarchar",
     "UTF8",
     "UTF8",
     {UsersTable({{"USU_NOME", "CHAR(150) NOT NULL"},
                  {"USU_USUARIO", "CHAR(30)"},
                  {"USU_SENHA", "CHAR(10)"},
                  {"USU_EMAIL", "CHAR(100) NOT NULL"},
                  {"USU_PAINEL", "CHAR(30) NOT NULL"},
                  {"USU_STATUS", "CHAR(10)"}})},
     {{"USU_NOME", U("JOSÉ")}},
     "JOSÉ",
     "JOSÉ DA SILVA",
     Padded(U("JOSÉ DA SILVA"), 13, 150),
     Padded(U("NOVO USUÁRIO"), 12, 150),
     Padded("novo@orvo.com", 13, 100),
     {},
     [](OperatorDatabase&) {
       // A fixed-width "SIM" is the active flag all the same.
       EXPECT_TRUE(FCadUsuario->DBCheckBox1->isChecked());
     }},
    {"DefaultCharacterSetNoneWithUtf8Bytes",
     "NONE",
     "UTF8",
     {UsersTable()},
     {{"USU_NOME", U("JOSÉ CONCEIÇÃO")}, {"USU_USUARIO", U("JOSÉ")}},
     "JOSÉ CONCEIÇÃO",
     "JOÃO CONCEIÇÃO",
     U("JOÃO CONCEIÇÃO"),
     U("NOVO USUÁRIO")},
    {"DefaultCharacterSetNoneWithLatin1Bytes",
     "NONE",
     "UTF8",
     {UsersTable()},
     {{"USU_NOME", QByteArray("JOS\xC9 CONCEI\xC7\xC3O")}, {"USU_USUARIO", QByteArray("JOS\xC9")}},
     "JOSÉ CONCEIÇÃO",
     "JOÃO CONCEIÇÃO",
     QByteArray("JO\xC3O CONCEI\xC7\xC3O"),  // written as it was read: one byte per character
     U("NOVO USUÁRIO")},                     // a new record: UTF-8
    {"Win1252DatabaseAndConnection",
     "WIN1252",
     "WIN1252",
     {UsersTable()},
     {{"USU_NOME", QByteArray("JOS\xC9 \x93Z\xC9\x94 \x96 5\x80\x85")}},
     "JOSÉ “ZÉ” – 5€…",
     "JOÃO “JÃO” – 10€…",
     QByteArray("JO\xC3O \x93J\xC3O\x94 \x96 10\x80\x85"),
     QByteArray("NOVO USU\xC1RIO")},
    {"Win1252DatabaseOnAUtf8Connection",
     "WIN1252",
     "UTF8",
     {UsersTable()},
     {{"USU_NOME", QByteArray("JOS\xC9 \x93Z\xC9\x94 \x96 5\x80\x85")}},
     "JOSÉ “ZÉ” – 5€…",
     "JOÃO “JÃO” – 10€…",
     QByteArray("JO\xC3O \x93J\xC3O\x94 \x96 10\x80\x85"),
     QByteArray("NOVO USU\xC1RIO")},
    {"Utf8DatabaseOnAWin1252Connection",
     "UTF8",
     "WIN1252",
     {UsersTable()},
     {{"USU_NOME", U("JOSÉ “ZÉ” – 5€…")}},
     "JOSÉ “ZÉ” – 5€…",
     "JOÃO “JÃO” – 10€…",
     U("JOÃO “JÃO” – 10€…"),
     U("NOVO USUÁRIO")},
    {"Iso8859_1DatabaseAndConnection",
     "ISO8859_1",
     "ISO8859_1",
     {UsersTable()},
     {{"USU_NOME", QByteArray("JOS\xC9 CONCEI\xC7\xC3O")}},
     "JOSÉ CONCEIÇÃO",
     "JOÃO CONCEIÇÃO",
     QByteArray("JO\xC3O CONCEI\xC7\xC3O"),
     QByteArray("NOVO USU\xC1RIO"),
     "novo@orvo.com",
     {},
     [](OperatorDatabase& t) {
       // A character the connection's set does not have is refused, not stored as "?".
       EXPECT_EQ(SaveRefusal(t, 0, "10€"), kRefused +
                                               "O texto \"10€\" tem o caractere \"€\", que o conjunto de "
                                               "caracteres ISO8859_1 não comporta");
     }},
    {"TimestampInsteadOfDate",
     "UTF8",
     "UTF8",
     {UsersTable({{"USU_DTCRIA", "TIMESTAMP"}, {"USU_DTATU", "TIMESTAMP"}})},
     {{"USU_NOME", U("JOSÉ")},
      {"USU_DTCRIA", Sql("TIMESTAMP '2020-01-03 10:30:15.1234'")},
      {"USU_DTATU", Sql("TIMESTAMP '2020-01-04 23:59:59.9999'")}},
     "JOSÉ",
     "JOSÉ DA SILVA",
     U("JOSÉ DA SILVA"),
     U("NOVO USUÁRIO"),
     "novo@orvo.com",
     {},
     [](OperatorDatabase&) { EXPECT_EQ(FCadUsuario->DBText1->text(), "03/01/2020"); }},
    {"TriggerChangesValuesOnInsertAndUpdate",
     "UTF8",
     "UTF8",
     {UsersTable(),
      "CREATE TRIGGER USUARIO_LOGIN FOR USUARIO BEFORE INSERT OR UPDATE AS BEGIN "
      "NEW.USU_USUARIO = LEFT(NEW.USU_NOME, 4); END"},
     {{"USU_NOME", U("JOSÉ")}},
     "JOSÉ",
     "JOÃO DA SILVA",
     U("JOÃO DA SILVA"),
     U("NOVO USUÁRIO"),
     "novo@orvo.com",
     {"USU_USUARIO"},
     [](OperatorDatabase&) {
       // The window shows what the trigger stored.
       EXPECT_EQ(FCadUsuario->DBEdit4->text(), "JOÃO");
     }},
    {"NoPrimaryKey",
     "UTF8",
     "UTF8",
     {UsersTable({}, {}, false)},
     {{"USU_NOME", U("JOSÉ")}, {"USU_USUARIO", U("")}},
     "JOSÉ",
     "JOSÉ DA SILVA",
     U("JOSÉ DA SILVA"),
     U("NOVO USUÁRIO")},
    {"ExtraColumnsWithDefaultsAndABlob",
     "UTF8",
     "UTF8",
     {UsersTable({},
                 "USU_OBS BLOB SUB_TYPE TEXT, USU_NIVEL INTEGER DEFAULT 5 NOT NULL, "
                 "USU_DESDE DATE DEFAULT '2001-02-03'")},
     {{"USU_NOME", U("JOSÉ")}, {"USU_OBS", U("observação longa")}, {"USU_NIVEL", Sql("7")}},
     "JOSÉ",
     "JOSÉ DA SILVA",
     U("JOSÉ DA SILVA"),
     U("NOVO USUÁRIO"),
     "novo@orvo.com",
     {},
     [](OperatorDatabase& t) {
       // The columns the window does not know take their defaults for a new user.
       const auto created = t.Stored(4);
       EXPECT_EQ(created.at("USU_NIVEL").toByteArray(), "5");
       EXPECT_EQ(created.at("USU_DESDE").toByteArray(), "2001-02-03");
       EXPECT_FALSE(created.at("USU_OBS").isValid());
     }},
    {"TextColumnsLongerAndShorterThanTheFields",
     "UTF8",
     "UTF8",
     {UsersTable({{"USU_NOME", "VARCHAR(300) NOT NULL"}, {"USU_USUARIO", "VARCHAR(8)"}})},
     {{"USU_NOME", U("JOSÉ ") + QByteArray(190, 'X')}},
     "JOSÉ " + QString(190, 'X'),
     "JOSÉ " + QString(189, 'X'),  // corrected within its own length
     U("JOSÉ ") + QByteArray(189, 'X'),
     U("NOVO USUÁRIO"),
     "novo@orvo.com",
     {},
     [](OperatorDatabase& t) {
       // A login longer than its column is refused by name, before the database sees it.
       EXPECT_EQ(SaveRefusal(t, 3, "LOGINLONGO"),
                 kRefused + "O campo \"Usuário\" aceita no máximo 8 caracteres, e o texto informado tem 10.");
     }},
};

INSTANTIATE_TEST_SUITE_P(Variants, OperatorDatabase, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
