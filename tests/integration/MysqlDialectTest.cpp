// The translation of the program's SQL texts for MariaDB and MySQL, without a
// server: what each rewrite makes of a text, and what it leaves alone.

#include "MysqlDialect.h"
#include "Database.h"
#include "Exception.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::StringLiterals;
using SqlDialect::TStatement;

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// A connection with the variables kzmGodina (whole number) and kzmDen
// (date), the system variable sql_mode, and no table DUMMY.
MysqlDialect::TConnectionState State() {
    MysqlDialect::TConnectionState s;
    s.IsVariable = [](const QString& n) {
        return n.compare("kzmGodina"_L1, Qt::CaseInsensitive) == 0 ||
               n.compare("kzmDen"_L1, Qt::CaseInsensitive) == 0;
    };
    s.VariableType = [](const QString& n) {
        return n.compare("kzmGodina"_L1, Qt::CaseInsensitive) == 0 ? u"SIGNED"_s : u"DATE"_s;
    };
    s.IsSetting = [](const QString& n) { return n == "sql_mode"_L1; };
    return s;
}

TStatement One(const QString& sql, const QSet<QString>& readAs = {}) {
    return MysqlDialect::Translate(SqlDialect::Tokenize(sql), State(), readAs);
}

TEST(MysqlDialect, RewritesWhatTheServerLacksOrReadsOtherwise) {
    struct Case {
        const char* In;
        QString Out;
    } const cases[] = {
        {"SELECT kzmConnectID FROM DUMMY",
         u"SELECT kzmConnectID FROM (SELECT 1 AS dummy_col) AS DUMMY"_s},
        {"SELECT Connection_property('Number')", u"SELECT CONNECTION_ID()"_s},
        {"SELECT current date, CURRENT TIME, today(), getdate()",
         u"SELECT CURRENT_DATE, CURRENT_TIME, CURRENT_DATE, CURRENT_TIMESTAMP"_s},
        // The server's ISNULL(x) is a test; the program's picks a value.
        {"SELECT isnull(a, 0), ISNULL(b) FROM t", u"SELECT COALESCE(a, 0), ISNULL(b) FROM t"_s},
        // CAST to the types the server's CAST knows.
        {"SELECT CAST(a AS TEXT), CAST(b AS integer), CAST(c AS NUMERIC(10, 2)), CAST(d AS DATE)",
         u"SELECT CAST(a AS CHAR), CAST(b AS SIGNED), CAST(c AS DECIMAL(10,2)), CAST(d AS DATE)"_s},
        // Characters by Unicode code, not bytes; a cast's CHAR stays a type.
        {"SELECT char(1071, 1040), CAST(x AS CHAR(3)) FROM t",
         u"SELECT CONVERT(CHAR(1071, 1040 USING utf32) USING utf8mb4), CAST(x AS CHAR(3)) FROM t"_s},
        // LIKE over lower-case texts compared by code, no backslash escape.
        {"SELECT 1 FROM t WHERE t.a NOT LIKE 'аБ%'",
         u"SELECT 1 FROM t WHERE LOWER(CONVERT(CAST((t.a) AS CHAR) USING utf8mb4)) COLLATE "
         "utf8mb4_bin NOT LIKE LOWER('аБ%') ESCAPE CHAR(1)"_s},
        {"SELECT 1 FROM t WHERE a LIKE 'x!_%' ESCAPE '!'",
         u"SELECT 1 FROM t WHERE LOWER(CONVERT(CAST((a) AS CHAR) USING utf8mb4)) COLLATE "
         "utf8mb4_bin LIKE LOWER('x!_%') ESCAPE '!'"_s},
        // Program dates beside comparisons and in BETWEEN: ISO texts, so the
        // column stays bare and its index serves.
        {"SELECT 1 FROM Sales WHERE SaleDate >= '1.12.2024' AND SaleDate < '02.01.2025 8:30'",
         u"SELECT 1 FROM Sales WHERE SaleDate >= '2024-12-01' AND SaleDate < '2025-01-02 "
         "08:30:00'"_s},
        {"SELECT 1 FROM Sales WHERE SaleDate BETWEEN '01.12.2024' AND '31.12.2024'",
         u"SELECT 1 FROM Sales WHERE SaleDate BETWEEN '2024-12-01' AND '2024-12-31'"_s},
        // Not a date, or not compared: left alone.
        {"SELECT '01.12.2024', 1 FROM t WHERE a = '41.12.2024'",
         u"SELECT '01.12.2024', 1 FROM t WHERE a = '41.12.2024'"_s},
        // A quoted number against a total loses its quotes.
        {"SELECT a FROM t GROUP BY a HAVING SUM(q) >= '5000.5'",
         u"SELECT a FROM t GROUP BY a HAVING SUM(q) >= 5000.5"_s},
        // Variables: @name always, a bare name once the server called it unknown.
        {"SELECT @kzmGodina + 1, @other", u"SELECT @kzmGodina + 1, @other"_s},
        {"SELECT @kzmDen", u"SELECT CAST(@kzmDen AS DATE)"_s},
    };
    for (const Case& c : cases) {
        const TStatement st = One(QString::fromUtf8(c.In));
        EXPECT_EQ(st.K, TStatement::Sql) << c.In;
        EXPECT_EQ(st.Text, c.Out) << c.In;
    }
    EXPECT_EQ(One(u"SELECT kzmDen, t.kzmDen FROM t"_s, {u"KZMDEN"_s}).Text,
              u"SELECT CAST(@kzmDen AS DATE), t.kzmDen FROM t"_s);
}

TEST(MysqlDialect, StringWritesTheProgramsFormsOfEveryArgument) {
    const QString text = One(u"SELECT String('a', d) FROM t"_s).Text;
    EXPECT_TRUE(text.startsWith(u"SELECT CONCAT(COALESCE(REGEXP_REPLACE("_s)) << text.toStdString();
    EXPECT_EQ(text.count(u"COALESCE("_s), 2);
    EXPECT_TRUE(text.contains(u"'\\3.\\2.\\1'"_s)) << "single backslashes: the session has "
                                                      "NO_BACKSLASH_ESCAPES";
    EXPECT_EQ(One(u"SELECT String()"_s).Text, u"SELECT ''"_s);
}

TEST(MysqlDialect, StatementsOfVariablesAndUnitsOfWork) {
    struct Case {
        const char* In;
        TStatement::Kind K;
        const char* Name;
        QString Text;
    } const cases[] = {
        {"SET kzmGodina = kzmGodina + 1", TStatement::SetVariable, "kzmGodina", u"kzmGodina + 1"_s},
        {"SET @x = current date", TStatement::SetVariable, "x", u"CURRENT_DATE"_s},
        {"CREATE VARIABLE kzmSum NUMERIC(10,2) = char(65)", TStatement::CreateVariable, "kzmSum",
         u"CONVERT(CHAR(65 USING utf32) USING utf8mb4)"_s},
        {"DROP VARIABLE IF EXISTS kzmSum", TStatement::DropVariable, "kzmSum", QString()},
        {"COMMIT WORK", TStatement::Commit, "", QString()},
        {"ROLLBACK WORK", TStatement::Rollback, "", QString()},
        // The server's own system variable stays the server's.
        {"SET sql_mode = 'ANSI'", TStatement::Sql, "", u"SET sql_mode = 'ANSI'"_s},
        {"SET NAMES utf8mb4", TStatement::Sql, "", u"SET NAMES utf8mb4"_s},
    };
    for (const Case& c : cases) {
        const TStatement st = One(QString::fromUtf8(c.In));
        EXPECT_EQ(st.K, c.K) << c.In;
        if (c.K != TStatement::Sql) {
            EXPECT_EQ(st.Name, QString::fromUtf8(c.Name)) << c.In;
        }
        EXPECT_EQ(st.Text, c.Text) << c.In;
    }
}

TEST(MysqlDialect, VariableTypesAndReferences) {
    struct Case {
        const char* Declared;
        const char* Cast;
        const char* Read; // how @v is read back
    } const cases[] = {
        {"INTEGER", "SIGNED", "@v"},
        {"numeric(10, 2)", "DECIMAL(10,2)", "CAST(@v AS DECIMAL(10,2))"},
        {"DATE", "DATE", "CAST(@v AS DATE)"},
        {"DATETIME", "DATETIME", "CAST(@v AS DATETIME)"},
        {"TIMESTAMP", "DATETIME", "CAST(@v AS DATETIME)"},
        {"DATETIME(3)", "DATETIME(3)", "CAST(@v AS DATETIME(3))"},
        {"TIME", "TIME", "CAST(@v AS TIME)"},
        {"VARCHAR(20)", "CHAR", "@v"},
        {"LONG VARCHAR", "CHAR", "@v"},
        {"DOUBLE", "DOUBLE", "@v"},
    };
    for (const Case& c : cases) {
        const QString cast = MysqlDialect::CastType(QString::fromUtf8(c.Declared));
        EXPECT_EQ(cast, QString::fromUtf8(c.Cast)) << c.Declared;
        EXPECT_EQ(MysqlDialect::VariableReference(u"v"_s, cast), QString::fromUtf8(c.Read))
            << c.Declared;
    }
    // A name of other characters is quoted, a backquote in it doubled.
    EXPECT_EQ(MysqlDialect::UserVariable(u"година`x"_s), u"@`година``x`"_s);
    EXPECT_EQ(MysqlDialect::ValueSql(u"1 + 1"_s, u"SIGNED"_s),
              u"SELECT vx.v, CAST(vx.v AS SIGNED) FROM (SELECT (1 + 1) AS v) AS vx"_s);
    EXPECT_EQ(MysqlDialect::ValueSql(QString(), QString()),
              u"SELECT vx.v FROM (SELECT (NULL) AS v) AS vx"_s);
}

} // namespace

// --create-demo on a MariaDB URL: a password in the URL (which every user of
// the machine can read in the process list) or a URL without a database is
// refused before anything connects.
TEST(MysqlDemo, UrlsThatCannotBeUsedAreRefusedBeforeConnecting) {
    struct Case {
        const char* Url;
        const char* Expected;
    } const cases[] = {
        {"mariadb://clerk:secret@127.0.0.1:1/books", "MYSQL_PWD"},
        {"mysql://clerk:secret@127.0.0.1:1/books", "MYSQL_PWD"},
        {"mariadb://clerk@127.0.0.1:1", "names no database"},
    };
    for (const Case& c : cases) {
        try {
            CreateDemoDatabase(QString::fromUtf8(c.Url), 10);
            ADD_FAILURE() << c.Url << " was accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.Expected)))
                << c.Url << ": " << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(u"secret"_s)) << c.Url;
        }
    }
}
