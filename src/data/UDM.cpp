/*
 * Builds the data module in code: the connection and its transaction, four auxiliary queries on
 * that connection, and the users chain from the query fqUsuario through the provider dspUsuario to
 * the record set cdsUsuario and the data source dsUsuario. Make gives each object the module as
 * owner and its name. The record set's fields are defined here with labels, required flags and
 * visibility, and its new-record and before-post hooks fill the key, the status and the dates.
 * GerarID reaches this module through the global DM, so DM has to be set before a new user record
 * is started.
 */
#include "data/UDM.h"

#include <QDate>

#include "common/UFuncao.h"

// Set by whoever creates the module; GerarID reads its QuGerarID query through this pointer.
TDM* DM = nullptr;

namespace {

template <typename T>
T* Make(QObject* owner, const char* name) {
  auto* o = new T(owner);
  o->setObjectName(QString::fromLatin1(name));
  return o;
}

// Size counts for strings and is 0 for integers and dates; the password field alone is hidden, and
// it alone gets tag 1.
db::Field* AddField(db::DataSet* ds, const char* name, db::FieldType type, int size, const QString& label,
                    bool required, bool visible = true, int tag = 0) {
  db::Field* f = ds->AddField(QString::fromLatin1(name), type, size);
  f->SetDisplayLabel(label);
  f->SetRequired(required);
  f->SetVisible(visible);
  f->SetTag(tag);
  return f;
}

}  // namespace

TDM::TDM(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("DM"));
  Connection = Make<db::Connection>(this, "Connection");
  Transaction = Make<db::Transaction>(this, "Transaction");
  Transaction->SetConnection(Connection);

  QuGerarID = Make<db::SqlQuery>(this, "QuGerarID");
  QuBusca = Make<db::SqlQuery>(this, "QuBusca");
  QuBuscarString = Make<db::SqlQuery>(this, "QuBuscarString");
  QuBuscaCalcFields = Make<db::SqlQuery>(this, "QuBuscaCalcFields");
  for (db::SqlQuery* q : {QuGerarID, QuBusca, QuBuscarString, QuBuscaCalcFields})
    q->SetConnection(Connection);

  fqUsuario = Make<db::SqlQuery>(this, "fqUsuario");
  fqUsuario->SetConnection(Connection);
  fqUsuario->SQL << QStringLiteral("SELECT * FROM USUARIO");

  dspUsuario = Make<db::Provider>(this, "dspUsuario");
  dspUsuario->SetDataSet(fqUsuario);

  cdsUsuario = Make<db::RecordSet>(this, "cdsUsuario");
  cdsUsuario->CommandText = QStringLiteral("SELECT * FROM USUARIO");
  // The record set names its provider by the object name given to dspUsuario above, so the two
  // must stay equal.
  cdsUsuario->ProviderName = QStringLiteral("dspUsuario");
  cdsUsuario->OnNewRecord = [this](db::DataSet& ds) { cdsUsuarioNewRecord(ds); };
  cdsUsuario->BeforePost = [this](db::DataSet& ds) { cdsUsuarioBeforePost(ds); };

  using db::FieldType;
  cdsUsuarioUSU_COD = AddField(cdsUsuario, "USU_COD", FieldType::Integer, 0, QStringLiteral("Código"), true);
  cdsUsuarioUSU_NOME = AddField(cdsUsuario, "USU_NOME", FieldType::String, 150, QStringLiteral("Nome"), true);
  cdsUsuarioUSU_USUARIO =
      AddField(cdsUsuario, "USU_USUARIO", FieldType::String, 30, QStringLiteral("Usuário"), false);
  cdsUsuarioUSU_SENHA =
      AddField(cdsUsuario, "USU_SENHA", FieldType::String, 10, QStringLiteral("Senha"), false, false, 1);
  cdsUsuarioUSU_EMAIL =
      AddField(cdsUsuario, "USU_EMAIL", FieldType::String, 100, QStringLiteral("E-mail"), true);
  cdsUsuarioUSU_PAINEL =
      AddField(cdsUsuario, "USU_PAINEL", FieldType::String, 30, QStringLiteral("Painel"), true);
  cdsUsuarioUSU_DTCRIA =
      AddField(cdsUsuario, "USU_DTCRIA", FieldType::Date, 0, QStringLiteral("Criação"), false);
  cdsUsuarioUSU_DTATU =
      AddField(cdsUsuario, "USU_DTATU", FieldType::Date, 0, QStringLiteral("Última atualização"), false);
  cdsUsuarioUSU_STATUS =
      AddField(cdsUsuario, "USU_STATUS", FieldType::String, 10, QStringLiteral("Status"), false);

  dsUsuario = Make<db::DataSource>(this, "dsUsuario");
  dsUsuario->SetDataSet(cdsUsuario);
}

void TDM::cdsUsuarioNewRecord(db::DataSet& DataSet) {
  // The key comes from advancing GEN_USUARIO by one in the database; Convert turns the generator's
  // decimal text into the field's value before toInt.
  DataSet.FieldByName(QStringLiteral("USU_COD"))
      ->SetAsInteger(cdsUsuarioUSU_COD->Convert(GerarID(QStringLiteral("GEN_USUARIO"))).toInt());
  // "SIM" is the same active status that AddDemoUsers writes for its users.
  DataSet.FieldByName(QStringLiteral("USU_STATUS"))->SetAsString(QStringLiteral("SIM"));
  DataSet.FieldByName(QStringLiteral("USU_DTCRIA"))->SetAsDate(QDate::currentDate());
}

void TDM::cdsUsuarioBeforePost(db::DataSet& DataSet) {
  DataSet.FieldByName(QStringLiteral("USU_DTATU"))->SetAsDate(QDate::currentDate());
}
