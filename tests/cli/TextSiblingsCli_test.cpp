// Markdown, JSON and YAML files are read as plain text, like ".txt".
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(TextSiblingsCli, MarkdownJsonAndYamlAreScannedAsText)
{
    // The data folder and the scanned tree are two separate directories, so nothing kept in the
    // first can be counted among the scanned files.
    QTemporaryDir data, tree;
    const std::pair<const char *, QByteArray> files[] = {
        {"notes.md", "# Notes\n\n- SSN **212-34-3001** on file\n"},
        {"export.json", "{\"name\": \"Ann\", \"ssn\": \"212-34-3002\"}\n"},
        {"config.yaml", "owner:\n  ssn: 212-34-3003\n"},
        {"config.yml", "ssn: '212-34-3004'\n"},
        {"other.toml", "ssn = \"212-34-3005\"\n"}, // no handler reads this kind
    };
    for (const auto &[name, content] : files)
        qvtest::WriteFile(tree.filePath(QLatin1String(name)), content);

    // The JSON comes back byte for byte, braces and quotes included: it is passed on as text, not
    // taken apart into its values.
    const auto extract = qvtest::RunCli(data.path(), {"extract", tree.filePath("export.json")});
    EXPECT_EQ(extract.exitCode, 0) << extract.err.toStdString();
    EXPECT_EQ(extract.out, QByteArray("{\"name\": \"Ann\", \"ssn\": \"212-34-3002\"}\n"));

    QStringList args = {"scan", "--json", "--no-progress"};
    // One criterion for the number in each file. 3005 is asked for too, so the .toml file stays
    // out of the results because of its kind and not for want of a criterion.
    for (const char *last4 : {"3001", "3002", "3003", "3004", "3005"})
        args << "--criterion" << QStringLiteral("social-security:") + last4;
    const auto scan = qvtest::RunCli(data.path(), args << tree.path());
    ASSERT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    QStringList found;
    for (const QByteArray &line : scan.out.split('\n')) {
        if (line.contains("\"event\":\"found\""))
            found << QString::fromUtf8(line.mid(line.indexOf("\"location\":")));
    }
    found.sort();
    ASSERT_EQ(found.size(), 4) << scan.out.toStdString();
    for (const char *name : {"config.yaml", "config.yml", "export.json", "notes.md"})
        EXPECT_TRUE(found.join('\n').contains(QLatin1String(name))) << name;
    // Four and not five: the .toml file is not counted either.
    EXPECT_TRUE(scan.out.contains("\"files\":4")) << scan.out.toStdString();
}
