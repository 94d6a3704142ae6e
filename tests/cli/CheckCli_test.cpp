// The verdict of each finding on the command line: the JSON "check" field, the marked rows of
// the human output, --passing, and that no part of a number found reaches the output.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CheckCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        tree = tmp.path() + "/tree";
        QDir().mkpath(tree);
    }
    qvtest::ProcessResult Run(QStringList args)
    {
        args.prepend("scan");
        args << "--no-progress" << tree;
        return qvtest::RunProgram(
            qvtest::BinPath("quorvane-cli"), args,
            {"QUORVANE_DATA_DIR=" + tmp.path() + "/data", "XDG_CONFIG_HOME=" + tmp.path() + "/config"},
            60000);
    }
    void Make(const QString &rel, const QByteArray &bytes) { qvtest::WriteFile(tree + "/" + rel, bytes); }
    static QStringList Lines(const QByteArray &out)
    {
        return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir tmp;
    QString tree;
};

// The numbers as their issuers print them are all found, each with its verdict.
TEST_F(CheckCliTest, PrintedNumbersAreFoundWithTheirVerdictInJson)
{
    Make("a.txt", "AB 12 34 56 C\n"         // NINO in pairs: passes
                  "QQ123456 C\n"            // Q is never a first letter: fails
                  "1 85 05 78 004 684 36\n" // NIR in groups: passes
                  "GB18 WEST 1234 5612 3455 01\n"
                  "53 346 297 319\n"
                  "Y2345678Z\n"
                  "ZSC21TN\n"            // the 2026 NHI: no rule yet
                  "3056 930009 4242\n"); // a 14-digit card that fails Luhn
    const auto r = Run({"--json", "--criterion", "uk-nin:456C", "--criterion", "fr-insee:8436", "--criterion",
                        "bank-account:5501", "--criterion", "de-tin:7319", "--criterion", "es-dni:678Z",
                        "--criterion", "nz-nhi:21TN", "--criterion", "credit-card:4242"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList got;
    for (const QString &line : Lines(r.out)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o["event"] == "found")
            got << o["type"].toString() + " " + o["check"].toString();
    }
    EXPECT_EQ(got, (QStringList{"uk-nin pass", "uk-nin fail", "fr-insee pass", "bank-account pass",
                                "de-tin pass", "es-dni pass", "nz-nhi none", "credit-card fail"}));
}

// A row passes when any of its numbers passes; a row whose numbers all fail is listed after the
// others with the reason; --passing leaves failing findings out altogether.
TEST_F(CheckCliTest, RowsWhoseNumbersAllFailAreMarkedAndPassingLeavesThemOut)
{
    Make("mixed.txt", "QQ 12 34 56 C then AB 12 34 56 C\n");
    Make("wrong.txt", "QQ 12 34 56 C\n");
    Make("ok.txt", "AB 12 34 56 C\n");
    const auto all = Run({"--threads", "1", "--criterion", "uk-nin:456C"});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    QStringList lines = Lines(all.out);
    ASSERT_EQ(lines.size(), 4) << all.out.toStdString();
    EXPECT_EQ(lines[2], "UK NIN  456C  " + tree + "/wrong.txt  (fails the NINO rules)");
    lines = lines.mid(0, 2);
    lines.sort();
    EXPECT_EQ(lines,
              (QStringList{"UK NIN  456C  " + tree + "/mixed.txt", "UK NIN  456C  " + tree + "/ok.txt"}));

    const auto passing = Run({"--passing", "--criterion", "uk-nin:456C"});
    ASSERT_EQ(passing.exitCode, 0);
    EXPECT_FALSE(passing.out.contains("wrong.txt")) << passing.out.toStdString();
    EXPECT_TRUE(passing.out.contains("2 rows (2 findings)")) << passing.out.toStdString();
    const auto json = Run({"--passing", "--json", "--criterion", "uk-nin:456C"});
    EXPECT_FALSE(json.out.contains("\"check\":\"fail\"")) << json.out.toStdString();
    EXPECT_TRUE(json.out.contains("\"findings\":2")) << json.out.toStdString();

    // Only failing numbers: nothing is passed on, the exit status says nothing was found.
    QFile::remove(tree + "/mixed.txt");
    QFile::remove(tree + "/ok.txt");
    EXPECT_EQ(Run({"--passing", "--criterion", "uk-nin:456C"}).exitCode, 1);
}

// Neither the JSON nor the rows carry any part of the number found beyond the criterion.
TEST_F(CheckCliTest, NoPartOfTheNumberReachesTheOutput)
{
    const QString digits = "4539148803436467";
    Make("card.txt", "4539 1488 0343 6467\n4539-1488-0343-6467\n" + digits.toLatin1() + "\n");
    for (const QStringList &mode : {QStringList{"--json"}, QStringList{}}) {
        const auto r = Run(mode + QStringList{"--criterion", "credit-card:6467"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString out = QString::fromUtf8(r.out).remove(tree);
        EXPECT_TRUE(out.contains("6467"));
        for (qsizetype i = 0; i + 4 <= digits.size() - 4; ++i)
            EXPECT_FALSE(out.contains(digits.mid(i, 4))) << out.toStdString();
    }
}

} // namespace
