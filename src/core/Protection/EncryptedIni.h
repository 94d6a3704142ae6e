#pragma once
// The encrypted INI files of the password manager and the secure notes. For a base name B
// ("…/passwords.vlt"), the file is B + "2", with one backup generation in B + "2.backup"; an
// older file B is read when B + "2" does not exist. B + "2" is written in the authenticated
// block format (SealedFormat.h); one in the IDEA format of earlier versions is still read.

#include "core/Protection/SealedFormat.h"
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

// The codes of LoadEncryptedIni beyond 0 (loaded), 1 (failed) and 2 (the password does not open
// a file of the IDEA format, which cannot tell a wrong password from damage).
inline constexpr int kIniDamaged = 3;    // a file of ours, damaged or cut short
inline constexpr int kIniWrongKind = 4;  // a file of ours holding another list than the one asked for
inline constexpr int kIniKeyRefused = 5; // a file of ours whose key check fails under the password

// The code of LoadEncryptedIni for what opening a sealed file gave (0 when it opened).
int IniCodeOfOpenResult(TOpenResult result);

// The INI in the bytes of a B + "2" file (either format); the codes of LoadEncryptedIni. kind is
// the list the file must hold (TSealKind::Block: any).
int OpenEncryptedIniBytes(QByteArrayView file, const QString &Password, std::unique_ptr<IniFile> &Ini,
                          TSealKind kind = TSealKind::Block);

// Reads B + "2", else B (the stream format, through LoadEncryptedFile). 0: loaded, Ini set;
// 1: failed (an empty password, no file, a file that cannot be read); 2: the password does not
// open it; or one of the codes above.
int LoadEncryptedIni(const QString &B, const QString &Password, std::unique_ptr<IniFile> &Ini,
                     TSealKind kind = TSealKind::Block);

// Writes Ini (with the save-test section added at its end) to B + "2" in the authenticated
// format, sealed as kind. The new file replaces the old one only when it is complete and
// flushed; once it reads back as written, B + "2.backup" is rewritten to the same content, so no
// file keeps what the save took out. False when the password or B is empty or a file cannot be
// written (error says which: B + "2" is then the old file or the new one, whole).
bool SaveEncryptedIni(IniFile &Ini, const QString &B, const QString &Password, QString *error = nullptr,
                      TSealKind kind = TSealKind::Block);

// Puts B + "2.backup" back as B + "2" when it opens under the password as kind: 0 done, else the
// code of the backup (1 when there is none or it cannot be written).
int RestoreEncryptedIniBackup(const QString &B, const QString &Password, TSealKind kind,
                              QString *error = nullptr);

// The words for a code of LoadEncryptedIni (other than 0) about the file at path; what names
// the list ("password list") is said when the file holds another one.
QString EncryptedIniProblem(int code, const QString &path, const QString &what);

} // namespace qv
