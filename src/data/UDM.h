#pragma once

#include <QObject>

#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/recordset.h"
#include "platform/db/sqlquery.h"

// The data module: the one database connection with its transaction, the auxiliary queries and
// the users record set with the provider that reads and writes table USUARIO.
class TDM : public QObject {
  Q_OBJECT
 public:
  explicit TDM(QObject* owner = nullptr);

  db::Connection* Connection;
  db::Transaction* Transaction;
  db::SqlQuery* QuGerarID;
  db::SqlQuery* QuBusca;
  db::SqlQuery* QuBuscarString;
  db::SqlQuery* QuBuscaCalcFields;
  db::RecordSet* cdsUsuario;
  db::DataSource* dsUsuario;
  db::Provider* dspUsuario;
  db::SqlQuery* fqUsuario;

  db::Field* cdsUsuarioUSU_COD;
  db::Field* cdsUsuarioUSU_NOME;
  db::Field* cdsUsuarioUSU_USUARIO;
  db::Field* cdsUsuarioUSU_SENHA;
  db::Field* cdsUsuarioUSU_EMAIL;
  db::Field* cdsUsuarioUSU_PAINEL;
  db::Field* cdsUsuarioUSU_DTCRIA;
  db::Field* cdsUsuarioUSU_DTATU;
  db::Field* cdsUsuarioUSU_STATUS;

  // New user: the next code from GEN_USUARIO, active, created today.
  void cdsUsuarioNewRecord(db::DataSet& DataSet);
  // Every save of a user stamps today as the date of the last update.
  void cdsUsuarioBeforePost(db::DataSet& DataSet);
};

extern TDM* DM;
