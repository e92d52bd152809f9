// Aliases: the aliases file, ODBC data sources, the messages for databases
// that cannot be opened, a server reached through the ODBC driver, and the
// Chinook sample database through an alias.

#include "DbConnection.h"
#include "SqlFixture.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The ODBC driver manager caches what it read from its files for the life of
// the process, and unloads the driver before the leak check runs; loaded for
// good, both are named in the leak report and their caches suppressed below.
void KeepOdbcLibrariesLoaded() {
    for (const char* lib : {"libodbcinst.so.2", "libodbc.so.2", "libsqlite3odbc.so"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
}

} // namespace

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libodbcinst\nleak:libodbc.so\nleak:libsqlite3odbc\n";
}

class Aliases : public SqlFixture {
protected:
    // The message Open raises for an alias; empty when it opens.
    QString OpenFailure(const QString& alias) {
        TDatabase db;
        db.SetDatabaseName(u"probe"_s);
        db.SetAliasName(alias);
        try {
            db.Open();
        } catch (const EDatabaseError& e) {
            return e.message();
        }
        return {};
    }
};

TEST_F(Aliases, AliasFileSectionsAndDataSources) {
    const QString odbcIni = Dir.filePath(u"odbc.ini"_s);
    TestUtil::WriteFile(odbcIni,
                        "[ODBC Data Sources]\nShopDSN=SQLite3\n\n[ShopDSN]\nDriver=SQLite3\n");
    setenv("ODBCINI", QFile::encodeName(odbcIni).constData(), 1);
    WriteAliases("; test aliases\n[TESTDB]\nDriver=sqlite\nDatabase=sales.db\n"
                 "[Office]\nDRIVER=postgres\nHost=db.example.com\nPort=5433\nDatabase=office\n"
                 "User=clerk\n[demo]\nDriver=sqlite\nDatabase=other.db\n");
    const QStringList names = TSession::Default().AliasNames();
    unsetenv("ODBCINI");
    // DEMO first, then the file in its order, then the data sources; a
    // name given twice is listed once.
    ASSERT_GE(names.size(), 4);
    EXPECT_EQ(names.mid(0, 4), QStringList({u"DEMO"_s, u"TESTDB"_s, u"Office"_s, u"ShopDSN"_s}));

    TAliasInfo info;
    ASSERT_TRUE(TSession::Default().FindAlias(u"office"_s, &info));
    EXPECT_EQ(info.Driver, u"postgres"_s); // keys and values of any case
    EXPECT_EQ(info.Host, u"db.example.com"_s);
    EXPECT_EQ(info.Port, 5433);
    EXPECT_EQ(info.User, u"clerk"_s);
    // A relative database file lies beside the aliases file.
    ASSERT_TRUE(TSession::Default().FindAlias(u"TESTDB"_s, &info));
    EXPECT_EQ(info.Database, QDir(Dir.path()).filePath(u"sales.db"_s));
    // The built-in demo cannot be redefined by the file.
    ASSERT_TRUE(TSession::Default().FindAlias(u"Demo"_s, &info));
    EXPECT_EQ(info.Database, DemoDatabasePath());
    EXPECT_FALSE(TSession::Default().FindAlias(u"Nowhere"_s));
}

TEST_F(Aliases, DatabasesThatCannotBeOpened) {
    const QString missing = Dir.filePath(u"missing.db"_s);
    const QString garbage = Dir.filePath(u"garbage.db"_s);
    TestUtil::WriteFile(garbage, QByteArray(4096, 'x'));
    WriteAliases("[TESTDB]\nDriver=sqlite\nDatabase=sales.db\n"
                 "[MISSING]\nDriver=sqlite\nDatabase=missing.db\n"
                 "[GARBAGE]\nDriver=sqlite\nDatabase=garbage.db\n"
                 "[NOFILE]\nDriver=sqlite\n"
                 "[ODD]\nDriver=dbase\nDatabase=x\n");
    struct Row {
        const char16_t* Alias;
        QString Message;
    };
    const Row rows[] = {
        {u"Nowhere", u"Unknown database alias: Nowhere"_s},
        {u"", u"No database alias given for probe"_s},
        {u"MISSING", u"Database file not found: "_s + missing},
        {u"GARBAGE", u"Cannot open database "_s + garbage + u": file is not a database"_s},
        {u"NOFILE", u"No database file given"_s},
        {u"ODD", u"Unknown driver 'dbase' for the database alias ODD"_s},
    };
    for (const Row& r : rows)
        EXPECT_EQ(OpenFailure(QString::fromUtf16(r.Alias)), r.Message);
    // A missing file is never created by trying to open it.
    EXPECT_FALSE(QFile::exists(missing));
}

// An aliases file another user replaced by a FIFO or a link to /dev/zero
// would hang the program or fill its memory: it is refused, by name.
TEST_F(Aliases, SpecialAliasesFilesAreRefusedNotRead) {
    const QString fifo = Dir.filePath(u"fifo.ini"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = Dir.filePath(u"zero.ini"_s);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, zero));
    for (const QString& file : {fifo, zero}) {
        qputenv("VEXAL_ALIASES", QFile::encodeName(file));
        EXPECT_THROW(TSession::Default().AliasNames(), EDatabaseError);
        EXPECT_TRUE(OpenFailure(u"TESTDB"_s).contains(file))
            << OpenFailure(u"TESTDB"_s).toStdString();
        // The demo needs no aliases file.
        TAliasInfo info;
        EXPECT_TRUE(TSession::Default().FindAlias(u"DEMO"_s, &info));
    }
}

TEST_F(Aliases, LockedDatabase) {
    // Another program holds the file in an exclusive transaction.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(DbPath).constData(), &other), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE Sales SET Qty = 0", nullptr, nullptr, nullptr),
        SQLITE_OK);
    const int saved = SqliteBackend::BusyTimeoutMs;
    SqliteBackend::BusyTimeoutMs = 100;
    const QString message = OpenFailure(u"TESTDB"_s);
    SqliteBackend::BusyTimeoutMs = saved;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(message.contains(u"locked"_s)) << message.toStdString();
    EXPECT_TRUE(message.startsWith(u"Cannot open database "_s)) << message.toStdString();
}

TEST_F(Aliases, ServerThroughOdbcDataSource) {
    // A data source of the SQLite ODBC driver, registered in private files.
    const QString file = Dir.filePath(u"odbc-target.db"_s);
    MakeDatabase(file, "CREATE TABLE Goods(Id INTEGER, Name TEXT, Price REAL);"
                       "INSERT INTO Goods VALUES(1, 'Хляб', 1.5);"
                       "INSERT INTO Goods VALUES(2, 'Мляко', 2.25);");
    const QString odbcDir = Dir.filePath(u"odbc"_s);
    QDir().mkpath(odbcDir);
    TestUtil::WriteFile(odbcDir + u"/odbcinst.ini"_s,
                        "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\n");
    TestUtil::WriteFile(odbcDir + u"/odbc.ini"_s,
                        "[VexalOdbc]\nDriver=SQLite3\nDatabase=" + QFile::encodeName(file) + "\n");
    setenv("ODBCSYSINI", QFile::encodeName(odbcDir).constData(), 1);
    setenv("ODBCINI", QFile::encodeName(odbcDir + u"/odbc.ini"_s).constData(), 1);
    KeepOdbcLibrariesLoaded();

    EXPECT_TRUE(TSession::Default().AliasNames().contains(u"VexalOdbc"_s));
    TDatabase db;
    db.SetDatabaseName(u"server"_s);
    db.SetAliasName(u"VexalOdbc"_s);
    db.SetParams({u"USER NAME=DBA"_s, u"PASSWORD=WVK"_s});
    db.Open();
    EXPECT_EQ(db.Connection()->Driver(), u"odbc"_s);
    TQuery q;
    q.SetDatabaseName(u"server"_s);
    q.SetSQLText(u"SELECT Name, Price FROM Goods WHERE Id >= :id ORDER BY Id"_s);
    q.ParamByName(u"id"_s)->SetAsInteger(1);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.Fields(0)->AsString(), u"Хляб"_s);
    EXPECT_TRUE(q.Fields(1)->IsNumeric());
    q.Next();
    EXPECT_EQ(q.Fields(1)->DisplayText(), u"2.25"_s);
    q.Close();
    // Forward-only and statements without rows go the same way.
    q.SetSQLText(u"UPDATE Goods SET Price = Price * 2"_s);
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 2);
    q.SetSQLText(u"SELECT SUM(Price) FROM Goods"_s);
    q.SetUniDirectional(true);
    q.Open();
    EXPECT_DOUBLE_EQ(q.Fields(0)->AsFloat(), 7.5);
    q.Close();
    // The server's own message comes through.
    q.SetSQLText(u"SELECT * FROM Nowhere"_s);
    try {
        q.Open();
        ADD_FAILURE() << "a missing table opened";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(u"Nowhere"_s)) << e.message().toStdString();
    }
    db.Close();
    unsetenv("ODBCSYSINI");
    unsetenv("ODBCINI");
}

TEST_F(Aliases, ChinookThroughAnAliasesFile) {
    QTemporaryDir dir;
    const QString chinook = TestUtil::CopyChinook(dir);
    WriteAliases("[CHINOOK]\nDriver=sqlite\nDatabase=" + QFile::encodeName(chinook) + "\n");
    TDatabase db;
    db.SetDatabaseName(u"music"_s);
    db.SetAliasName(u"CHINOOK"_s);
    db.Open();
    TQuery q;
    q.SetDatabaseName(u"music"_s);
    // A grouped inquiry as the inquiry window composes it: aliases in
    // GROUP BY and ORDER BY, a quoted number in HAVING.
    q.SetSQL({u"SELECT Genre.Name \"Жанр\", COUNT(*) \"Брой\", SUM(Track.UnitPrice) \"Сума\""_s,
              u"FROM Track,Genre"_s, u"WHERE Track.GenreId = Genre.GenreId"_s,
              u"GROUP BY \"Жанр\""_s, u"HAVING COUNT(*) >='1000'"_s, u"ORDER BY \"Брой\" DESC"_s});
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(u"Жанр"_s)->AsString(), u"Rock"_s);
    EXPECT_EQ(q.FieldByName(u"Брой"_s)->AsInteger(), 1297);
    q.FieldByName(u"Сума"_s)->SetDisplayFormat(u"#,##0.00"_s);
    EXPECT_EQ(q.FieldByName(u"Сума"_s)->DisplayText(), u"1,284.03"_s);

    // Declared DATETIME and NUMERIC columns.
    q.SetSQLText(u"SELECT InvoiceDate, Total FROM Invoice WHERE InvoiceId = 1"_s);
    q.Open();
    EXPECT_EQ(q.Fields(0)->DataType(), TFieldType::DateTime);
    EXPECT_EQ(q.Fields(0)->DisplayText(), u"01.01.2021"_s);
    EXPECT_TRUE(q.Fields(1)->IsFloat());
    EXPECT_EQ(q.Fields(1)->DisplayText(), u"1.98"_s);
    q.SetSQLText(u"SELECT COUNT(*) FROM Invoice WHERE InvoiceDate >= '01.01.2025'"_s);
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 80);
}

// A PostgreSQL server when one is named: VEXAL_TEST_PG=host:port:database:user.
TEST_F(Aliases, ServerThroughPostgres) {
    const QStringList server = QString::fromLocal8Bit(qgetenv("VEXAL_TEST_PG")).split(u':');
    if (server.size() != 4)
        GTEST_SKIP() << "no PostgreSQL server named in VEXAL_TEST_PG";
    WriteAliases("[PG]\nDriver=postgres\nHost=" + server[0].toUtf8() +
                 "\nPort=" + server[1].toUtf8() + "\nDatabase=" + server[2].toUtf8() + "\n");
    TDatabase db;
    db.SetDatabaseName(u"pg"_s);
    db.SetAliasName(u"PG"_s);
    db.SetParams({u"USER NAME="_s + server[3]});
    db.Open();
    EXPECT_EQ(db.Connection()->Driver(), u"postgres"_s);
    TQuery q;
    q.SetDatabaseName(u"pg"_s);
    q.SetSQLText(u"CREATE TEMP TABLE Sales(N INTEGER, Client VARCHAR(20), Amount NUMERIC(10,2), "
                 "SaleDate DATE)"_s);
    q.ExecSQL();
    q.SetSQLText(u"INSERT INTO Sales VALUES(:n, :client, 12.5, DATE '2005-02-01')"_s);
    q.ParamByName(u"n"_s)->SetAsInteger(1);
    q.ParamByName(u"client"_s)->SetAsString(u"Иванов"_s);
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 1);
    q.SetSQLText(u"SELECT N, Client, Amount, SaleDate FROM Sales"_s);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(u"client"_s)->AsString(), u"Иванов"_s);
    EXPECT_TRUE(q.Fields(0)->IsWhole());
    EXPECT_EQ(q.Fields(3)->DataType(), TFieldType::Date);
    EXPECT_EQ(q.Fields(3)->DisplayText(), u"01.02.2005"_s);
    q.Close();
    db.StartTransaction();
    q.SetSQLText(u"DELETE FROM Sales"_s);
    q.ExecSQL();
    db.Rollback();
    q.SetSQLText(u"SELECT COUNT(*) FROM Sales"_s);
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 1);
}

// The alias's own User=/Password= win over the login parameters wherever a
// connection is made (the database, the describe command's ODBC catalogue).
TEST(AliasLogin, TheAliasWinsOverTheLoginParameters) {
    const QStringList params = {u"USER NAME=DBA"_s, u"PASSWORD=WVK"_s};
    struct Row {
        const char16_t* User;
        const char16_t* Password;
        const char16_t* ExpectedUser;
        const char16_t* ExpectedPassword;
    };
    const Row rows[] = {
        {u"clerk", u"secret", u"clerk", u"secret"},
        // A user without a password keeps the empty one: the client library
        // then reads its own password file, never the built-in WVK.
        {u"clerk", u"", u"clerk", u""},
        {u"", u"", u"DBA", u"WVK"},
    };
    for (const Row& r : rows) {
        TAliasInfo alias;
        alias.User = QString::fromUtf16(r.User);
        alias.Password = QString::fromUtf16(r.Password);
        const TLogin login = AliasLogin(alias, params);
        EXPECT_EQ(login.User, QString::fromUtf16(r.ExpectedUser));
        EXPECT_EQ(login.Password, QString::fromUtf16(r.ExpectedPassword));
    }
}

// An aliases file that holds a password gets one line on standard error when
// other users may read it, and none when only its owner may.
TEST_F(Aliases, ReadablePasswordIsWarnedOf) {
    struct Row {
        const char* Name;
        QByteArray Ini;
        QFileDevice::Permissions Mode;
        bool Warned;
    };
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const Row rows[] = {
        {"a.ini", "[PG]\nDriver=postgres\nUser=clerk\nPassword=secret\n",
         owner | QFileDevice::ReadGroup | QFileDevice::ReadOther, true},
        {"b.ini", "[PG]\nDriver=postgres\nUser=clerk\nPassword=secret\n", owner, false},
        {"c.ini", "[PG]\nDriver=postgres\nUser=clerk\n", owner | QFileDevice::ReadOther, false},
    };
    for (const Row& r : rows) {
        const QString path = Dir.filePath(QString::fromLatin1(r.Name));
        TestUtil::WriteFile(path, r.Ini);
        QFile::setPermissions(path, r.Mode);
        setenv("VEXAL_ALIASES", QFile::encodeName(path).constData(), 1);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(TSession::Default().FindAlias(u"PG"_s));
        ASSERT_TRUE(TSession::Default().FindAlias(u"PG"_s));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("holds a password") != std::string::npos, r.Warned) << r.Name;
        // Once per file, on one line.
        EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << r.Name;
    }
}

// SSLMode= reaches the driver: "require" fails against a server without
// SSL, "disable" connects, and a value libpq does not know is refused.
TEST_F(Aliases, SslModeReachesTheDriver) {
    const QStringList server = QString::fromLocal8Bit(qgetenv("VEXAL_TEST_PG")).split(u':');
    if (server.size() != 4)
        GTEST_SKIP() << "no PostgreSQL server named in VEXAL_TEST_PG";
    const QByteArray base = "Driver=postgres\nHost=" + server[0].toUtf8() +
                            "\nPort=" + server[1].toUtf8() + "\nDatabase=" + server[2].toUtf8() +
                            "\nUser=" + server[3].toUtf8() + "\n";
    WriteAliases("[PLAIN]\n" + base + "SSLMode=disable\n[SSL]\n" + base +
                 "SSLMode=require\n[BAD]\n" + base + "SSLMode=sometimes\n[ROOT]\n" + base +
                 "SSLMode=verify-full\nSSLRootCert=" + Dir.filePath(u"no ca.crt"_s).toUtf8() +
                 "\n");
    EXPECT_EQ(OpenFailure(u"PLAIN"_s), QString());
    EXPECT_TRUE(OpenFailure(u"SSL"_s).contains(u"SSL"_s, Qt::CaseInsensitive))
        << OpenFailure(u"SSL"_s).toStdString();
    EXPECT_TRUE(OpenFailure(u"BAD"_s).contains(u"SSLMode=sometimes"_s))
        << OpenFailure(u"BAD"_s).toStdString();
    // A certificate path with a blank is quoted for libpq: the connection
    // fails for want of SSL, not on a malformed option.
    const QString root = OpenFailure(u"ROOT"_s);
    EXPECT_TRUE(root.contains(u"SSL"_s, Qt::CaseInsensitive)) << root.toStdString();
    EXPECT_FALSE(root.contains(u"connection option"_s) || root.contains(u"missing \"=\""_s))
        << root.toStdString();
}

// A password in the demo's URL would stand in every user's process list.
TEST(DemoOnAServer, UrlWithAPasswordIsRefused) {
    try {
        CreateDemoDatabase(u"postgres://clerk:secret@127.0.0.1:1/office"_s);
        ADD_FAILURE() << "a URL with a password was taken";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(u"PGPASSWORD"_s)) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(u"secret"_s));
    }
}
