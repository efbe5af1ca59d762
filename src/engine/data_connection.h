#pragma once
#include <QSqlDatabase>
#include <string>
#include <string_view>

#include "engine/data_components.h"

namespace orv {

// Opens the database a URL names, as a Qt SQL connection with a name of its
// own (so several may be open at once):
//   sqlite:/path/file.db, sqlite:relative.db, sqlite:///path, sqlite::memory:
//   postgresql://user:password@host:port/dbname (or postgres://)
//   postgresql://user@/dbname?host=/socket/dir  (libpq's query keys: host,
//   port, user, password, dbname; any other key is passed on to libpq)
// SQLite files are opened read-only and must exist. Raises orv::Error for an
// unknown scheme, a missing Qt driver, or a failed connection (with the
// database's reason; a password is never repeated in a message).
QSqlDatabase openDatabaseUrl(std::string_view url);
// Closes the connection and forgets its name. Every query over it must be
// gone by then.
void closeDatabase(QSqlDatabase& database);

// Registers a data set given as "NAME=SQL" (a query over `database`) or
// "NAME=csv:FILE" under NAME, the name a band's data-source text uses.
// `database` may be null when no query is given. Raises orv::Error for a
// malformed text or a name that cannot be used.
TfrDBDataSet& addDatasetDefinition(TfrDataComponents& components, std::string_view definition,
                             const QSqlDatabase* database);

// What one run of a report reads: at most one database and the data sets
// given for it, kept so that the data sets are gone before the connection
// they use is closed.
class DataSources {
 public:
  DataSources() = default;
  DataSources(const DataSources&) = delete;
  DataSources& operator=(const DataSources&) = delete;
  ~DataSources();

  // Opens the database the URL names (openDatabaseUrl); a second one is an
  // error, as the data sets would not say which they mean.
  void connect(std::string_view url);
  bool connected() const { return database_.isValid(); }
  // Registers "NAME=SQL" or "NAME=csv:FILE" (addDatasetDefinition).
  TfrDBDataSet& addDataset(std::string_view definition);

  TfrDataComponents& components() { return components_; }

 private:
  QSqlDatabase database_;
  TfrDataComponents components_;
};

}  // namespace orv
