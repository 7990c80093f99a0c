#pragma once

#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace data {

// Where a database lives and how to reach it: a file for the embedded engine, or a file on a
// server reached with a user and password.
struct DatabaseLocation {
  QString path;
  QString server;
  QString user;
  QString password;
};

// The schema's statements, in order.
QStringList SchemaStatements();

// Creates an empty database file (page size 16384) whose default character set is `charset`;
// raises orvo::Error when it exists already or cannot be created.
void CreateDatabaseFile(const DatabaseLocation& where, const QString& charset = QStringLiteral("UTF8"));

// Sets the connection up for the database at `where` (character set UTF8, calls waiting for the
// server without end) and opens it; raises orvo::Error saying why it failed.
void OpenDatabase(db::Connection& connection, const DatabaseLocation& where);

// Creates the database file and the schema in it.
void CreateDatabase(const DatabaseLocation& where);

// Adds `count` demonstration users with keys from GEN_USUARIO, in one statement run by the
// database itself; returns the highest key afterwards.
qint64 AddDemoUsers(db::Connection& connection, qint64 count);

}  // namespace data
