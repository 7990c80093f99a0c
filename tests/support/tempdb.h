#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVariant>
#include <memory>

#include "platform/db/connection.h"

namespace testsupport {

// A fresh database with the program's schema in a temporary folder, removed with the object.
// On the embedded engine the first one of a test process is created with the schema and later
// ones copy it; on a server ("host" or "host/port") it is created there by SYSDBA.
class TempDatabase {
 public:
  TempDatabase();
  TempDatabase(const QString& server, const QString& password);
  ~TempDatabase();

  const QString& path() const { return path_; }
  QString dir() const { return dir_.path(); }

  // Sets a connection's parameters for this database.
  void Configure(db::Connection& c) const;
  // A new open connection of its own: "another desk".
  std::unique_ptr<db::Connection> Connect() const;

  // Statements and reads through the fixture's own connection, each in its own transaction.
  void Exec(const QString& sql, const QVariantList& params = {});
  QVariant Scalar(const QString& sql, const QVariantList& params = {});
  void InsertUser(int code, const QString& name, const QString& email, const QVariant& login = {},
                  const QString& panel = QStringLiteral("USER"));

 private:
  db::Connection& Admin();
  QTemporaryDir dir_;
  QString path_;
  QString server_, password_;
  std::unique_ptr<db::Connection> admin_;
};

// The data module DM connected to a fresh database for each test.
class DataModuleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TempDatabase db_;
};

}  // namespace testsupport
