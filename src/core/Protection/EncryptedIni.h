#pragma once
// The encrypted INI files of the password manager and the secure notes. For a base name B
// ("…/passwords.vlt"), the file is B + "2", with one backup generation in B + "2.backup"; an
// older file B is read when B + "2" does not exist. B + "2" is written in the authenticated
// block format (SealedFormat.h); one in the IDEA format of earlier versions is still read.

#include "platform/IniFile.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace qv {

// The section every saved file ends with, and that a loaded INI never holds.
inline constexpr char16_t kSaveTestSection[] = u"SaveEncriptionTest";

// LF → "#10#", CR → "#13#", "=" → "#EQUAL#", in that order.
QString EscapeIniValue(const QString &value);
// The reverse, then every trailing character of code 32 or less removed.
QString UnescapeIniValue(const QString &value);
// The lines of a note (of an entry or a secure note) as one text, each line ended by CR LF, as
// it is escaped into its INI value.
QString JoinNote(const QStringList &lines);

// The INI in the bytes of a B + "2" file (either format); the codes of LoadEncryptedIni.
int OpenEncryptedIniBytes(QByteArrayView file, const QString &Password, std::unique_ptr<IniFile> &Ini);

// Reads B + "2", else B (the stream format, through LoadEncryptedFile). 0: loaded, Ini set;
// 1: failed (an empty password, no file, a damaged file); 2: the password does not open it.
int LoadEncryptedIni(const QString &B, const QString &Password, std::unique_ptr<IniFile> &Ini);

// Writes Ini (with the save-test section added at its end) to B + "2" in the authenticated
// format, keeping the previous B + "2" as B + "2.backup". The new file replaces the old one only
// when it is complete and flushed. False, with nothing changed, when the password or B is empty
// or a file cannot be written.
bool SaveEncryptedIni(IniFile &Ini, const QString &B, const QString &Password, QString *error = nullptr);

} // namespace qv
