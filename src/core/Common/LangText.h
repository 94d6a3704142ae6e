#pragma once
// The language texts every window takes its visible strings from, and the names of the
// product and of the per-user data folder.

#include <QString>

namespace qv {

class IniFile;

// "Quorvane"
QString ProductName();

// The file name of a language number (1 "English.ini" ... 15 "Czech.ini"); empty for any
// other number.
QString LanguageFileName(int languageNumber);

// Loads the process-wide language file for the number from the program folder (falling back
// to <prefix>/share/quorvane beside it, where an installed program keeps its resources).
// A missing or unreadable file, or a number without a file, leaves an empty language file.
void LoadLanguageFile(const QString &programFolder, int languageNumber);

// The loaded language file (empty until LoadLanguageFile ran).
const IniFile &LanguageFile();

// The value of Key in Section of the language file; Default when the section or key is
// missing (also before any file was loaded). A key present with an empty value yields "".
// Names match without regard to case. Nothing is substituted.
QString ReadLangText(const QString &section, const QString &key, const QString &defaultText);
// The same for names and a default written as literals in the code (UTF-8).
QString ReadLangText(const char *section, const char *key, const char *defaultText);

// The folder the system keeps its data files in, with a trailing '/': "<Documents>/Quorvane/",
// or QUORVANE_DATA_DIR when set, or what SetUserDataFolder chose. Created (with any missing
// parents) on first use; a folder that cannot be created is not reported.
QString UserDataFolder();

// Replaces the data folder for the rest of the process (the command line's --data-dir, tests).
void SetUserDataFolder(const QString &folder);

// Whether path names the data folder or anything below it, through whatever links lead there
// (the files the system keeps its secrets and settings in are never the user's documents).
bool LiesInUserDataFolder(const QString &path);

} // namespace qv
