#pragma once
// What the picture tests share: their fixture folder and the criterion their pictures answer.

#include "core/Scan/IdTypes.h"

#include <QString>

namespace qvtest {

inline QString PictureFixture(const QString &name)
{
    return QString(QV_FIXTURES_DIR) + "/pictures/" + name;
}

// The social security number the fixtures hold ends in 6789.
inline qv::TSearchItems SsnEndingIn6789()
{
    qv::TPrivacySearchItem item;
    item.ItemType = qv::ptSocialSecurity;
    item.setText("6789");
    item.Enabled = true;
    return {item};
}

} // namespace qvtest
