#pragma once
// Names of archive members (and mail attachments) as written by whoever made the archive. They
// are shown as they stand, but a name that climbs out of its archive ("../../etc/x", an
// absolute path) reads like another real path, so it is marked wherever it is shown. Such a
// name is never used to build a path on disk: every action on a finding works on the file on
// disk that holds it.

#include <QStringView>

namespace qv {

// Whether a member chain (member names joined with '/', as a finding's ArchiveName()) holds a
// name that climbs out of its archive: a ".." part (between '/' or '\' separators), or a name
// that starts with a separator or a drive ("C:"), so that the chain has an empty part.
bool IsUnsafeMemberName(QStringView chain);

// Whether a whole location (the file on disk, then its member chain, as a failed report gives
// it) holds such a name. The path of the file on disk is clean (no ".." and no empty parts), so a
// ".." part or an empty part past the leading '/' can only come from a member name. (A drive in
// a member name is not told apart here: a folder on disk may be named "C:".)
bool LocationHasUnsafeMemberName(QStringView location);

} // namespace qv
