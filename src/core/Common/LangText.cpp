/*
 * Keeps two pieces of process-wide state: the loaded language texts, and the data folder, which is
 * settled on first use or set explicitly. Lookups before a load find an empty file and give their
 * defaults. The folder has a mutex but the texts have none, so a load must not overlap lookups on
 * another thread.
 */
#include "core/Common/LangText.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <memory>

#include <sys/stat.h>

namespace qv {

namespace {

IniFile &LanguageFileStorage()
{
    static IniFile file;
    return file;
}

// An empty folder means none has been chosen yet.
struct DataFolderState {
    QMutex mutex; // the scan thread asks for the folder too
    QString folder;
};

DataFolderState &DataFolder()
{
    static DataFolderState state;
    return state;
}

QString WithTrailingSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// The data folder holds the secure storage: a folder we create is the user's alone (0700); its
// missing parents are made as usual.
void MakeDataFolder(const QString &folder)
{
    // Must be asked before mkpath, which would make the answer always true; a folder that was
    // already there keeps its permissions.
    const bool existed = QFileInfo(folder).isDir();
    QDir().mkpath(folder);
    if (!existed)
        ::chmod(QFile::encodeName(QDir::cleanPath(folder)).constData(), S_IRWXU);
}

} // namespace

QString ProductName()
{
    return QStringLiteral("Quorvane");
}

QString LanguageFileName(int languageNumber)
{
    static const char *const names[] = {
        "English.ini", "French.ini", "German.ini", "Spanish.ini", "Italian.ini",
        "Portuguese.ini", "Danish.ini", "Dutch.ini", "Swedish.ini", "Polish.ini",
        "Russian.ini", "Brazilian.ini", "Finnish.ini", "Norwegian.ini", "Czech.ini",
    };
    // Guards the array index: 1 gives names[0], 15 gives names[14], and 0 or 16 gives an empty
    // name.
    if (languageNumber < 1 || languageNumber > 15)
        return {};
    return QString::fromLatin1(names[languageNumber - 1]);
}

void LoadLanguageFile(const QString &programFolder, int languageNumber)
{
    IniFile &file = LanguageFileStorage();
    // Cleared before any early return, so a failed switch leaves no texts of the previous
    // language.
    file.clear();
    const QString name = LanguageFileName(languageNumber);
    if (name.isEmpty())
        return;
    const QString besideProgram = programFolder + QLatin1Char('/') + name;
    const QString installed = programFolder + QLatin1String("/../share/quorvane/") + name;
    // The first file that exists wins, and the other is not tried even if loading it fails. For
    // the program folder /opt/q/bin the second candidate lies in /opt/q/share/quorvane.
    for (const QString &candidate : {besideProgram, installed}) {
        if (QFileInfo(candidate).isFile()) {
            file.load(candidate);
            return;
        }
    }
}

const IniFile &LanguageFile()
{
    return LanguageFileStorage();
}

QString ReadLangText(const QString &section, const QString &key, const QString &defaultText)
{
    return LanguageFileStorage().readString(section, key, defaultText);
}

QString UserDataFolder()
{
    DataFolderState &state = DataFolder();
    // Held until the folder is made, so threads calling first at the same time get the same one.
    QMutexLocker lock(&state.mutex);
    if (state.folder.isEmpty()) {
        QString folder = qEnvironmentVariable("QUORVANE_DATA_DIR");
        if (folder.isEmpty()) {
            QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            if (documents.isEmpty())
                documents = QDir::homePath() + QLatin1String("/Documents");
            folder = WithTrailingSlash(documents) + ProductName();
        }
        // A relative folder is fixed against the current directory now, so a later change of
        // directory does not move it.
        state.folder = WithTrailingSlash(QDir::cleanPath(QDir(folder).absolutePath()));
        MakeDataFolder(state.folder);
    }
    return state.folder;
}

bool LiesInUserDataFolder(const QString &path)
{
    const QString folder = QFileInfo(UserDataFolder()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    // The nearest existing folder on the way decides: a file not made yet lies where its folder is.
    QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    QString canonical = info.canonicalFilePath();
    QString rest;
    // Climbs to the nearest existing ancestor, collecting the missing names. For new/a.ini below
    // the data folder, with new missing, rest grows to "/a.ini", then "/new/a.ini", and is
    // appended to the resolved folder.
    while (canonical.isEmpty() && !info.isRoot() && !info.filePath().isEmpty()) {
        rest = QLatin1Char('/') + info.fileName() + rest;
        info = QFileInfo(info.path());
        canonical = info.canonicalFilePath();
    }
    if (canonical.isEmpty())
        return false;
    canonical += rest;
    // The added slash keeps a sibling such as Quorvane2 from matching Quorvane.
    return canonical == folder || canonical.startsWith(folder + QLatin1Char('/'));
}

// Once set, the environment variable and the Documents folder are no longer consulted. Files in an
// earlier folder are not moved.
void SetUserDataFolder(const QString &folder)
{
    DataFolderState &state = DataFolder();
    QMutexLocker lock(&state.mutex);
    state.folder = WithTrailingSlash(QDir::cleanPath(QDir(folder).absolutePath()));
    MakeDataFolder(state.folder);
}

QString ReadLangText(const char *section, const char *key, const char *defaultText)
{
    return ReadLangText(QString::fromUtf8(section), QString::fromUtf8(key), QString::fromUtf8(defaultText));
}

} // namespace qv
